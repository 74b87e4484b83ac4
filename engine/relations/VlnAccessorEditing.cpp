// The record accessor's editing side: inserting, editing, posting,
// cancelling and deleting records, column values in several forms, pending
// memo and blob data, piecewise access, copying between accessors.  (Stubs
// until the session lands.)
#include "engine/relations/VlnAccessor.h"

// Returns -34 before any buffer is touched, the same code AppendCopy and InsertRecord give, so one
// test on the result covers every way of adding a record.
int16_t TVlnAccessor::Append() { return -34; }
int16_t TVlnAccessor::AppendCopy() { return -34; }
int16_t TVlnAccessor::InitNewRecord(uint8_t*) { return 0; }
void TVlnAccessor::ClearBuffer(uint8_t*) {}
int16_t TVlnAccessor::ResetBuffer(bool) { return 0; }
int16_t TVlnAccessor::InsertRecord() { return -34; }
// Answers with its own code, -160, apart from the -34 of the inserting calls and the -19 of Post,
// Delete, RewriteRecord and ModifyRecord. The number alone therefore tells a caller which kind of
// step was refused.
int16_t TVlnAccessor::Edit() { return -160; }
int16_t TVlnAccessor::Post() { return -19; }
void TVlnAccessor::Cancel() {}
int16_t TVlnAccessor::Delete() { return -19; }
int16_t TVlnAccessor::RewriteRecord(int32_t) { return -19; }
int16_t TVlnAccessor::ModifyRecord(uint8_t*) { return -19; }
// Hands out the pointer itself, not a copy, so bytes written through it land directly in the
// accessor's record.
uint8_t* TVlnAccessor::GetRecordBuffer() { return recordBuffer_; }
int16_t TVlnAccessor::ReadCurrentRecord() { return 0; }
void TVlnAccessor::CopyRecordTo(uint8_t*) {}
void TVlnAccessor::CopyRecordFrom(const uint8_t*) {}
// The caller gets back the pointer it passed in and recordBuffer_ stays as it was, so code that
// keeps the result as its spare buffer still holds its own memory.
uint8_t* TVlnAccessor::SwapEditBuffer(uint8_t* buffer) { return buffer; }
void TVlnAccessor::SetRecordBuffer(uint8_t*) {}
void TVlnAccessor::GetRecordId(int32_t& id) { id = 0; }
void TVlnAccessor::PutIdValue(int32_t) {}
int16_t TVlnAccessor::BuildKey(const TVlnKeyDescriptor&, uint8_t*) { return 0; }
// Returns 0 and leaves the variant as it was. The field getters below treat their output arguments
// the same way, so initialise the variable first and don't take 0 as a sign that a value arrived.
int16_t TVlnAccessor::GetFieldData(int, TVlnVariant&) { return 0; }
int16_t TVlnAccessor::GetFieldAsString(int, std::string&) { return 0; }
int16_t TVlnAccessor::GetFieldText(int, std::u16string&) { return 0; }
int TVlnAccessor::GetKeyOrFieldValue(int, int, TVlnVariant&) { return 0; }
int16_t TVlnAccessor::GetFieldString(int, int, uint8_t*, int32_t, bool&) { return 0; }
int16_t TVlnAccessor::GetFieldBytes(int, std::vector<uint8_t>&, bool&) { return 0; }
int16_t TVlnAccessor::SetFieldValue(int, const TVlnVariant&) { return 0; }
int16_t TVlnAccessor::PutFieldVariant(int, const TVlnVariant&) { return 0; }
int16_t TVlnAccessor::SetFieldAsString(int, const std::string&, bool) { return 0; }
int16_t TVlnAccessor::SetFieldAsWideString(int, const std::u16string&, bool) { return 0; }
int16_t TVlnAccessor::PutFieldValue(int, int, const uint8_t*, bool) { return 0; }
int16_t TVlnAccessor::SetFieldString(int, const std::string&, int) { return 0; }
// -1 means no entry for the column, which agrees with HasPendingBlob answering false.
int TVlnAccessor::FindBlobEntry(int) const { return -1; }
int TVlnAccessor::AddBlobEntry(int) { return 0; }
void TVlnAccessor::ClearPendingBlobs() {}
bool TVlnAccessor::HasPendingBlob(int) const { return false; }
// The tag is set before returning, so the caller has a defined tag next to the 0 result even if
// its variable was uninitialised.
int32_t TVlnAccessor::OpenBlob(int, int32_t, uint16_t& tag) {
  tag = 0;
  return 0;
}
int16_t TVlnAccessor::ReadBlobPart(int32_t, int32_t, uint8_t*) { return 0; }
void TVlnAccessor::EndBlobAccess() {}
int16_t TVlnAccessor::SetBlobLength(int, int32_t) { return 0; }
int16_t TVlnAccessor::WriteBlobPart(int32_t, int32_t, const uint8_t*) { return 0; }
void TVlnAccessor::EndPiecewiseWrite() {}
// A 0 result comes with the string untouched, so earlier contents survive the call; ReadBlob and
// ReadWideMemo behave alike.
int32_t TVlnAccessor::ReadMemo(int, std::string&, int32_t) { return 0; }
int32_t TVlnAccessor::ReadBlob(int, std::vector<uint8_t>&, int32_t) { return 0; }
int32_t TVlnAccessor::ReadWideMemo(int, std::u16string&, int32_t) { return 0; }
int16_t TVlnAccessor::WriteMemo(int, const std::string&) { return 0; }
int16_t TVlnAccessor::WriteBlob(int, const std::vector<uint8_t>&) { return 0; }
int16_t TVlnAccessor::WriteWideMemo(int, const std::u16string&) { return 0; }
int16_t TVlnAccessor::PutBlobVariant(int, const TVlnVariant&) { return 0; }
int32_t TVlnAccessor::GetBlobSize(int) { return 0; }
uint16_t TVlnAccessor::GetBlobFormatTag(int) { return 0; }
int16_t TVlnAccessor::CopyColumnValue(int, TVlnAccessor&, int) { return 0; }
int16_t TVlnAccessor::CopyColumnsFrom(TVlnAccessor&, const TVlnColumnPairList&, bool) { return 0; }
int16_t TVlnAccessor::CopyValuesFrom(TVlnAccessor&, const TVlnColumnPairList&) { return 0; }
int16_t TVlnAccessor::CopyValuesByPairs(TVlnAccessor&, const TVlnColumnPairList&, int) { return 0; }

int16_t VlnRecalcRecord(uint16_t, uint16_t, uint8_t*, uint8_t) { return 0; }
