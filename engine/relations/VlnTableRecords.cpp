// The engine table's record operations and the upkeep that goes with them:
// reading and presetting records, calculated columns, append, modify and
// delete with unique-key, check-constraint and foreign-key tests and the
// session's integrity callbacks, index keys, full-text words, memo and blob
// chains, journal entries, listeners and the change log for the other
// sessions; emptying the table; auto-numbers; memo and blob contents.
// Record numbers stay without gaps: a deleted record's place is filled by
// the last record.  Every changing operation holds the write lock from its
// start to its end, and a journal entry reaches its file before any page
// holding the change can reach the data file.
#include "engine/relations/VlnTable.h"

#include "foundation/VlnErrors.h"

int16_t TVlnTable::ReadRecord(int32_t, uint8_t*) {
  return -vleNotSupported;  // TODO: zeros for 0, else read under the read lock.
}

int16_t TVlnTable::InitRecord(uint8_t*) {
  return -vleNotSupported;  // TODO: date defaults, then the auto-number.
}

int32_t TVlnTable::AppendRecord(uint8_t*, TVlnBlobDataList*) {
  return -vleNotSupported;  // TODO: the append sequence.
}

int16_t TVlnTable::ModifyRecord(uint8_t*, const uint8_t*, TVlnBlobDataList*, int32_t) {
  return -vleNotSupported;  // TODO: the modify sequence.
}

int16_t TVlnTable::DeleteRecord(const uint8_t*, int32_t) {
  return -vleNotSupported;  // TODO: the delete sequence, last record fills the gap.
}

int16_t TVlnTable::DeleteAllRecords() {
  return -vleNotSupported;  // TODO: empty data, memo, blob files and indexes.
}

int16_t TVlnTable::CalculateRecord(uint8_t*, uint8_t) {
  return -vleNotSupported;  // TODO: calculated columns until they settle.
}

int16_t TVlnTable::AssignAutoIncValue(uint8_t*) {
  return -vleNotSupported;  // TODO: draw the next auto-number.
}

int16_t TVlnTable::NoteAutoIncValue(const uint8_t*) {
  return -vleNotSupported;  // TODO: raise the counter past the record's id.
}

int16_t TVlnTable::ReturnAutoIncValue(int32_t) {
  return -vleNotSupported;  // TODO: take back the last drawn number.
}

int32_t TVlnTable::GetNextAutoIncValue() {
  return -vleNotSupported;  // TODO: the stored counter.
}

int16_t TVlnTable::WriteMemoText(uint8_t*, int, const std::string&) {
  return -vleNotSupported;  // TODO: replace the memo chain.
}

int16_t TVlnTable::WriteBlobData(uint8_t*, int, const std::vector<uint8_t>&) {
  return -vleNotSupported;  // TODO: replace the blob chain.
}

int16_t TVlnTable::WriteWideMemoText(uint8_t*, int, const std::u16string&) {
  return -vleNotSupported;  // TODO: replace the blob chain with UTF-16 bytes.
}

int16_t TVlnTable::ReadMemoText(int, int32_t, int32_t, bool, std::string&) {
  return -vleNotSupported;  // TODO: read from the memo file.
}

int16_t TVlnTable::ReadBlobData(int, int32_t, std::vector<uint8_t>&) {
  return -vleNotSupported;  // TODO: read from the blob file.
}

int16_t TVlnTable::ReadWideMemoText(int, int32_t, std::u16string&) {
  return -vleNotSupported;  // TODO: read the blob as UTF-16.
}

int32_t TVlnTable::GetMemoSize(int, int32_t) {
  return -vleNotSupported;  // TODO: under the read lock.
}

int32_t TVlnTable::GetBlobSize(int, int32_t) {
  return -vleNotSupported;  // TODO: under the read lock.
}

uint16_t TVlnTable::GetBlobFormatTag(int, int32_t) {
  // TODO: the first two data bytes, under the read lock.
  VlnRaiseEngineError(vleNotSupported, "GetBlobFormatTag");
}

int16_t TVlnTable::GetTextById(int32_t, std::u16string&) {
  return -vleNotSupported;  // TODO: the sys_Id key text of the record.
}

int16_t TVlnTable::CheckUniqueKeys(const uint8_t*, int32_t) {
  return -vleNotSupported;  // TODO: refuse a key another record holds.
}

int16_t TVlnTable::CheckConstraints(const uint8_t*) {
  return -vleNotSupported;  // TODO: test every check constraint.
}

int16_t TVlnTable::CheckForeignKeys(const uint8_t*) {
  return -vleNotSupported;  // TODO: the session's foreign-key callback per key.
}

int16_t TVlnTable::InsertKeys(const uint8_t*, int32_t) {
  return -vleNotSupported;  // TODO: insert into every index, undo on failure.
}

int16_t TVlnTable::UpdateKeys(const uint8_t*, const uint8_t*, int32_t) {
  return -vleNotSupported;  // TODO: replace changed keys.
}

int16_t TVlnTable::WritePendingBlobs(uint8_t*, const TVlnBlobDataList*) {
  return -vleNotSupported;  // TODO: write pending memo and blob contents.
}

void TVlnTable::CollectBlobData(const uint8_t*, bool, TVlnBlobDataList&, const TVlnBlobDataList*, bool) {
  // TODO: one entry per column with the wanted contents.
  VlnRaiseEngineError(vleNotSupported, "CollectBlobData");
}

void TVlnTable::ReadRecordBlobData(const uint8_t*, TVlnBlobDataList&) {
  // TODO: the texts of the full-text columns.
  VlnRaiseEngineError(vleNotSupported, "ReadRecordBlobData");
}

void TVlnTable::IndexRecordFulltext(const uint8_t*, const TVlnBlobDataList*, int32_t) {
  // TODO: add the record's words to every full-text index.
  VlnRaiseEngineError(vleNotSupported, "IndexRecordFulltext");
}

void TVlnTable::ReindexRecordFulltext(const uint8_t*, const TVlnBlobDataList*, int32_t) {
  // TODO: remove the record's words from every full-text index.
  VlnRaiseEngineError(vleNotSupported, "ReindexRecordFulltext");
}

void TVlnTable::FlushFulltextIndexes() {
  // TODO: flush every open index's keywords.
  VlnRaiseEngineError(vleNotSupported, "FlushFulltextIndexes");
}

void TVlnTable::SetFulltextRecordLimit(int32_t) {
  // TODO: the highest record number for every open index.
  VlnRaiseEngineError(vleNotSupported, "SetFulltextRecordLimit");
}

void TVlnTable::ClearFulltextBuffers() {
  // TODO: drop every open index's keyword buffer.
  VlnRaiseEngineError(vleNotSupported, "ClearFulltextBuffers");
}

int16_t TVlnTable::SetAutoIncCounter(int32_t) {
  return -vleNotSupported;  // TODO: store the counter under the write lock.
}

void TVlnTable::ResetAutoIncCounter() {
  // TODO: the counter from sys_Inr's last key.
  VlnRaiseEngineError(vleNotSupported, "ResetAutoIncCounter");
}
