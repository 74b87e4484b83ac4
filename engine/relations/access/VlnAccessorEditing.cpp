// The record accessor's editing side: inserting, editing, posting,
// cancelling and deleting records; column values of the current record in
// several forms; the memo and blob values an insert or edit collects until
// it is stored (the pending data), piecewise access to them; copying values
// between accessors of different tables.
//
// Invariants:
// - An edit holds the lock of the edited record from Edit until Post or
//   Cancel; every failing path of Edit gives the lock back.
// - Pending entries are keyed by column number; an entry whose column is 0
//   or below is free (the table skips it).  A piecewise read of a stored
//   value borrows an entry and frees it when the access ends.
// - The image handed to the table when a record is deleted is the stored
//   record read under the write lock, never edited values: the table takes
//   the record's index keys from it.
#include <algorithm>
#include <cstring>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// Methods here return a negative error number as their status; this one stands for "no such
// record" and also answers calls made while the accessor has no relation.
constexpr int16_t kNoRecord = -vleRecordNotFound;

// Values of these types are collected in pending_ and written with the record, so callers must
// branch on this before they touch the column's bytes in a record buffer.
bool IsBlobType(int type) { return type == kTypeMemo || type == kTypeBlob || type == kTypeWideMemo; }

// Blob bytes travel in wide texts one byte to a character.
std::u16string BytesToWide(const std::string& bytes) {
  std::u16string text(bytes.size(), u'\0');
  // The cast to an unsigned byte prevents sign extension: byte 0xE9 becomes 0x00E9, where a signed
  // char would give 0xFFE9.
  for (size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<uint8_t>(bytes[i]);
  return text;
}

// The reverse of BytesToWide. The high half of a character is dropped, so 0x0141 comes out as byte
// 0x41; the way back is exact for texts whose characters are all below 256.
std::string WideToBytes(const std::u16string& text) {
  std::string bytes(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(text[i] & 0xFF);
  return bytes;
}

// The bytes of a binary value record (two to a character, low byte first).
std::string BytesOfValue(const TVlnVariant& value) {
  // Num is the byte count and Str the carrier. The count is limited to what Str can hold, so a Num
  // that is too large cannot read past it. With Num 3 and Str {0x4241, 0x0043} the result is 0x41,
  // 0x42, 0x43. A value of another type, or a count of zero or less, gives no bytes.
  std::string bytes;
  if (value.VType != ValueType::Bytes || value.Num <= 0) return bytes;
  const size_t count = static_cast<size_t>(std::min<int64_t>(value.Num, static_cast<int64_t>(value.Str.size()) * 2));
  bytes.resize(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(i % 2 == 0 ? value.Str[i / 2] & 0xFF : value.Str[i / 2] >> 8);
  return bytes;
}

// Null and empty values both become an empty text, so the memo written from it is empty as well. A
// string keeps its wide characters, while other types go through their ANSI text form.
std::u16string WideTextOfValue(const TVlnVariant& value) {
  if (VlnVarIsNull(value) || VlnVarIsEmpty(value)) return std::u16string();
  if (value.VType == ValueType::String) return value.Str;
  return hvAnsiToWide(VlnVarToStr(value));
}

// The calculation of the record in the slot's relation: the buffer stands,
// for it, in the slot's own accessor, whose buffers stay as they are.
int16_t RecalcRecordOf(TVlnLocalSession* session, uint16_t slot, uint8_t* buffer, uint8_t mask) {
  TVlnRelation* relation = session ? session->GetRelation(slot) : nullptr;
  if (!relation) return kNoRecord;
  TVlnAccessor* own = session->GetAccessor(slot);
  // Nothing has to be lent when the buffer is already the one the slot's accessor reads from, or
  // when the slot has no accessor.
  if (!own || own->CurrentBuffer() == buffer) return relation->CalculateRecord(buffer, mask);
  // The calculation reads the record through the slot's own accessor: the
  // buffer stands in it for the calculation (lent, not copied, so that the
  // accessor's own record and edit stay as they are).
  uint8_t* previous = own->SwapEditBuffer(buffer);
  int16_t result;
  try {
    result = relation->CalculateRecord(buffer, mask);
  } catch (...) {
    // The lent buffer belongs to the caller and may be gone after the exception, so the accessor
    // gets its own back before the exception travels on.
    own->SetRecordBuffer(previous);
    throw;
  }
  own->SetRecordBuffer(previous);
  return result;
}

}  // namespace

// =====================================================================================
// Helpers
// =====================================================================================

std::string TVlnAccessor::TableName() {
  std::string name;
  if (TVlnRelation* relation = GetRelation()) relation->GetTableName(name);
  return name;
}

// Reports a negative status under the table's name and hands it back unchanged, so a failing path
// can report and return in one statement. Errors are reported as positive numbers, hence the
// changed sign.
int16_t TVlnAccessor::RecordError(int16_t status) {
  TVlnRelation* relation = GetRelation();
  if (status < 0 && relation) relation->ReportError(-status, TableName());
  return status;
}

bool TVlnAccessor::HasRight(uint16_t right) {
  // One matching bit is enough: a mask of several rights is answered with true when the relation
  // was opened with at least one of them.
  TVlnRelation* relation = GetRelation();
  return relation && (relation->GetOpenFlags() & right) != 0;
}

// Finds the entry by its column each time instead of keeping a pointer, because pending_ can grow
// or be cleared between two calls of a piecewise access. Null means that no access is open or its
// entry is gone.
TVlnBlobData* TVlnAccessor::PiecewiseEntry() {
  const int i = piecewiseColumn_ > 0 ? FindBlobEntry(piecewiseColumn_) : -1;
  return i >= 0 ? &pending_[static_cast<size_t>(i)] : nullptr;
}

// Buffers grow but do not shrink; true means that they grew. Growing can move the storage, so a
// pointer taken earlier from GetRecordBuffer no longer holds after this returns true.
bool TVlnAccessor::FitBuffers(TVlnRelation& relation) {
  const int32_t size = relation.GetRecordSize();
  if (size <= recordSize_) return false;
  // The accessor was made before its relation had its layout: its own
  // buffers grow to the record size (lent buffers are the lender's).
  const bool recordOwn = recordBuffer_ == ownRecordBuffer_.data();
  // Both ownership tests must come before the resizes: afterwards data() may be a new address, and
  // an own buffer would be mistaken for a lent one and left pointing at freed memory.
  const bool editOwn = editBuffer_ == ownEditBuffer_.data();
  ownRecordBuffer_.resize(static_cast<size_t>(size) + 1, 0);
  ownEditBuffer_.resize(static_cast<size_t>(size) + 1, 0);
  if (recordOwn) recordBuffer_ = ownRecordBuffer_.data();
  if (editOwn) editBuffer_ = ownEditBuffer_.data();
  recordSize_ = size;
  return true;
}

// The record buffer with the status of the read, which GetRecordBuffer drops. The memo and blob
// readers use it so that a failed read ends in an error and not in a value taken from a stale
// buffer. A running edit or insert is not read again; its edit buffer is returned.
const uint8_t* TVlnAccessor::FreshRecord(int16_t& status) {
  status = 0;
  if (current_ > 0 && current_ != edited_ && !loaded_) {
    status = ReadCurrentRecord();
    if (status < 0) return nullptr;
  }
  return GetRecordBuffer();
}

const uint8_t* TVlnAccessor::CurrentBuffer() const {
  // Edited number 0 is the insert and -1 means no edit, so the test for current_ >= 0 keeps a
  // negative current number from matching "no edit". Unlike GetRecordBuffer this does not read the
  // record, which lets RecalcRecordOf compare addresses without side effects.
  return current_ >= 0 && current_ == edited_ ? editBuffer_ : recordBuffer_;
}

// =====================================================================================
// Editing
// =====================================================================================

int16_t TVlnAccessor::Append() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  if (!HasRight(kOpenInsert)) {
    relation->ReportError(vleNoPermission, std::string());
    return -vleNoPermission;
  }
  // Cancel must run before saved_ is taken: during an insert current_ is 0, and cancelling puts
  // the earlier record number back. The other way round, saved_ would remember 0 and a later
  // Cancel would lose the place.
  if (state_ != kAccessorBrowse) Cancel();
  FitBuffers(*relation);
  saved_ = current_;
  loaded_ = false;
  const int16_t result = InitNewRecord(editBuffer_);
  if (result < 0) {
    // No insert runs: the accessor stays where it was.
    current_ = saved_;
    loaded_ = false;
    return result;
  }
  // Set after InitNewRecord, because clearing the buffer there also clears the pending data and
  // resets edited_ to -1. From here current_ and edited_ are both 0, and GetRecordBuffer yields
  // the edit buffer.
  edited_ = 0;
  state_ = kAccessorInserting;
  editBorrowed_ = false;
  return result;
}

// Clears the buffer, lets the relation fill in its initial values and then calculates the record.
// The order matters, since the calculation reads the values set before it. On failure current_ is
// already 0, and the caller has to put it back, as Append does.
int16_t TVlnAccessor::InitNewRecord(uint8_t* buffer) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  current_ = 0;
  ClearBuffer(buffer);
  int16_t result = relation->InitRecord(buffer);
  if (result >= 0) result = RecalcRecordOf(GetSession(), slot_, buffer, kRecalcNewRecord);
  if (result < 0) return result;
  // The calculation may have lent this buffer to the accessor, and taking it back marks the record
  // as not loaded. Without this line the next access would read again over the new record.
  loaded_ = true;
  return 0;
}

// Besides zeroing the bytes this drops the pending values and ends the link to an edited record,
// since ClearPendingBlobs sets edited_ to -1. Marking the buffer as loaded keeps the zeros from
// being replaced by a read.
void TVlnAccessor::ClearBuffer(uint8_t* buffer) {
  ClearPendingBlobs();
  std::memset(buffer, 0, static_cast<size_t>(recordSize_));
  loaded_ = true;
}

// Prepares an empty record in the record buffer, with or without the relation's initial values,
// and leaves the accessor on record number 0. No insert state is entered, so the rights check and
// saved_ of Append play no part.
int16_t TVlnAccessor::ResetBuffer(bool initialise) {
  if (TVlnRelation* relation = GetRelation()) FitBuffers(*relation);
  if (initialise) return InitNewRecord(recordBuffer_);
  ClearBuffer(recordBuffer_);
  current_ = 0;
  return 0;
}

// Begins an insert whose columns come from the current record. The stored image stays in
// recordBuffer_ while Append builds the new one in editBuffer_, and the loop copies from one to
// the other. A failure after Append has succeeded leaves the insert open, to be ended by Cancel.
int16_t TVlnAccessor::AppendCopy() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  if (!HasRight(kOpenInsert)) {
    relation->ReportError(vleNoPermission, std::string());
    return -vleNoPermission;
  }
  if (!loaded_ || current_ == edited_) {
    // The copy comes from the stored record.
    if (state_ != kAccessorBrowse) Cancel();
    const int16_t status = ReadCurrentRecord();
    if (status < 0) return status;
  }
  int16_t result = Append();
  if (result < 0) return result;
  std::unique_ptr<RelationLockScope> lock;
  for (int column = 1; column <= relation->ColumnCount() && result >= 0; ++column) {
    const int type = relation->ColumnType(column);
    // These columns keep what Append gave them: a copied record id would carry the number of the
    // source record into the new one.
    if (type == kTypeRecordId || type == kTypeRelation) continue;
    if (!IsBlobType(type)) {
      std::memcpy(editBuffer_ + relation->ColumnOffset(column), recordBuffer_ + relation->ColumnOffset(column),
                  static_cast<size_t>(relation->ColumnSize(column)));
      continue;
    }
    // The read lock is taken at the first memo or blob column and then held for the rest of the
    // loop, so a table without such columns is copied without it.
    if (!lock) {
      lock = std::make_unique<RelationLockScope>(*relation, false);
      if (lock->status() < 0) return lock->status();
    }
    // Copying the column's bytes would make two records refer to one stored value. The value is
    // therefore read from the source record and put into the pending data, from which the new
    // record gets its own.
    if (type == kTypeMemo) {
      std::string text;
      result = relation->ReadMemo(recordBuffer_, column, text, -1, false);
      if (result >= 0) result = WriteMemo(column, text);
    } else if (type == kTypeBlob) {
      std::vector<uint8_t> bytes;
      result = relation->ReadBlobOf(recordBuffer_, column, bytes);
      if (result >= 0) result = WriteBlob(column, bytes);
    } else {
      std::u16string text;
      result = relation->ReadWideMemo(recordBuffer_, column, text);
      if (result >= 0) result = WriteWideMemo(column, text);
    }
  }
  return result < 0 ? result : 0;
}

// Stores the current buffer as a new record with its pending values, after a last calculation so
// that calculated columns match what is stored. On success current_ is the new number. The pending
// data and the state are left to the caller: Post clears both, RewriteRecord clears the pending
// data.
int16_t TVlnAccessor::InsertRecord() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  if (!HasRight(kOpenInsert)) {
    relation->ReportError(vleNoPermission, std::string());
    return -vleNoPermission;
  }
  uint8_t* buffer = GetRecordBuffer();
  const int16_t status = RecalcRecordOf(GetSession(), slot_, buffer, kRecalcBeforeStore);
  if (status < 0) return status;
  const int32_t n = relation->AppendRecord(buffer, &pending_);
  // AppendRecord answers with a record number, or with an error in 32 bits. Errors are limited to
  // the 16-bit range before the cast: -40000 becomes -32768, where a plain cast would give the
  // positive 25536 and look like success. Zero is no record number and counts as failure.
  if (n <= 0) return n < 0 ? static_cast<int16_t>(std::max<int32_t>(n, INT16_MIN)) : kNoRecord;
  current_ = n;
  position_ = -1;
  loaded_ = false;
  // In index order the current key must be the new record's, or the next
  // step would start from the record that was current before the insert.
  if (orderKind_ == kOrderIndex) ReadCurrentRecord();
  return 0;
}

// Locks the current record, reads it afresh under the lock and copies it to the edit buffer. From
// then on recordBuffer_ holds the stored image and editBuffer_ the changes; Post needs both to
// modify the record.
int16_t TVlnAccessor::Edit() {
  // Edited once per row of a statement: the relation is looked up once.
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  if ((relation->GetOpenFlags() & kOpenModify) == 0) {
    relation->ReportError(vleNoModifyRight, TableName());
    return -vleNoModifyRight;
  }
  if (state_ != kAccessorBrowse) Cancel();
  // Taken after Cancel, which moves current_ back to saved_ when it ends an insert.
  const int32_t n = current_;
  if (n < 1) return kNoRecord;
  // The buffers are fitted by the read below, before the edit uses them.
  const bool wasDeleted = currentDeleted_;
  int16_t result = relation->LockRecord(n, this);
  if (result < 0) return RecordError(result);
  if (current_ != n || (currentDeleted_ && !wasDeleted)) {
    // Taking the lock caught up with another process that deleted or moved
    // the record: the number locked no longer holds what was current.
    relation->UnlockRecord(n);
    return RecordError(kNoRecord);
  }
  // The copy in the buffer may date from before the lock. It is read again now that others cannot
  // change the record, so that the edit starts from what is stored.
  loaded_ = false;
  result = ReadCurrentRecord(*relation);
  if (result < 0) {
    relation->UnlockRecord(n);
    return RecordError(result);
  }
  std::memcpy(editBuffer_, recordBuffer_, static_cast<size_t>(recordSize_));
  edited_ = current_;
  state_ = kAccessorEditing;
  editBorrowed_ = false;
  return 0;
}

// Stores what Append or Edit began and returns to browsing. When storing fails the state, the
// pending values and an edit's lock are kept, so the caller can correct the record and post again,
// or cancel.
int16_t TVlnAccessor::Post() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  if (state_ == kAccessorInserting) {
    const int16_t result = InsertRecord();
    if (result < 0) return result;
    ClearPendingBlobs();
    state_ = kAccessorBrowse;
    editBorrowed_ = false;
    loaded_ = false;
    return 0;
  }
  if (state_ != kAccessorEditing) return kNoRecord;
  // The write lock first: taking it catches up with other processes, and
  // only then is the edited record's number known to be right.
  RelationWriteScope lock(*relation);
  if (lock.status() < 0) return lock.status();
  // All of this is checked again under the write lock, because catching up can have shortened the
  // table, moved the current record or deleted it since Edit.
  if (edited_ < 1 || edited_ > relation->GetRecordCount() || edited_ != current_ || currentDeleted_)
    return RecordError(kNoRecord);
  // recordBuffer_ goes to ModifyRecord as the old image, so it must hold the stored record. It can
  // have been marked as not loaded since Edit, for example when a lent buffer was taken back.
  if (!loaded_) {
    const int16_t status = ReadCurrentRecord();
    if (status < 0) return status;
  }
  // Held here already, the write lock is not taken a second time.
  const int16_t result = relation->ModifyRecord(editBuffer_, recordBuffer_, &pending_, edited_);
  if (result < 0) return result;
  // A borrowed edit's lock is its owner's, who gives it back.
  if (!editBorrowed_) relation->UnlockRecord(edited_);
  ClearPendingBlobs();
  state_ = kAccessorBrowse;
  editBorrowed_ = false;
  loaded_ = false;
  // The edit may have changed the key: the order goes on from the record's
  // new place.
  if (orderKind_ == kOrderIndex) ReadCurrentRecord();
  return 0;
}

// Ends an edit or an insert without storing it; while browsing it just resets the borrowed mark,
// so it may be called in any state. The record lock and the auto number are given back first,
// because clearing the pending data forgets edited_.
void TVlnAccessor::Cancel() {
  TVlnRelation* relation = GetRelation();
  // A borrowed edit's lock and a borrowed insert's auto number are their
  // owner's to give back.
  if (state_ == kAccessorEditing) {
    if (relation && edited_ > 0 && !editBorrowed_) relation->UnlockRecord(edited_);
    ClearPendingBlobs();
    state_ = kAccessorBrowse;
  } else if (state_ == kAccessorInserting) {
    if (relation && relation->HasIdColumn() && !editBorrowed_) {
      int32_t id = 0;
      // An insert that is given up returns its auto number to the relation. Zero or less means
      // that the record had none.
      if (relation->GetIdValue(editBuffer_, id) >= 0 && id > 0) relation->ReturnAutoIncValue(id);
    }
    // An insert stands on record 0, so the place it started from is restored. The buffer is marked
    // as not loaded, so the next access reads that record.
    current_ = saved_;
    position_ = -1;
    ClearPendingBlobs();
    loaded_ = false;
    state_ = kAccessorBrowse;
  }
  editBorrowed_ = false;
}

// Deletes the current record and moves to a neighbour. The write lock comes first, since taking it
// can bring news that the record is already deleted. On success the accessor stands on the next
// record, else on the prior one, else on none.
int16_t TVlnAccessor::Delete() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  RelationLockScope outer(*relation, true);
  if (outer.status() < 0) return outer.status();
  if (currentDeleted_) {
    relation->ReportError(vleRecordNotFound, std::string());
    return kNoRecord;
  }
  // An edit of the record to be deleted ends first; its lock would refuse
  // the delete.
  if (state_ == kAccessorEditing && edited_ == current_) Cancel();
  if (current_ < 1) return kNoRecord;
  RelationLockScope inner(*relation, true);
  if (inner.status() < 0) return inner.status();
  FitBuffers(*relation);
  const int32_t n = current_;
  // The image goes into the edit buffer because the record buffer takes whatever record is read
  // after the step below.
  int16_t result = relation->ReadRecord(n, editBuffer_);
  if (result < 0) return result;
  // The step is made while the record still has its place in the order, from which its neighbours
  // are found. Prior is tried when there is no next record.
  if (Next() < 0 && Prior() < 0) Unposition();
  result = relation->DeleteRecord(editBuffer_, n);
  // The record is still there when the delete fails, so the accessor goes back from the neighbour
  // to it.
  if (result < 0) GoToRecord(n);
  return result;
}

// Writes the current buffer over record n, which need not be the current one; n 0 inserts it as a
// new record. A number that is negative or beyond the record count is refused. The pending values
// are used up in every case, also after a failure.
int16_t TVlnAccessor::RewriteRecord(int32_t n) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  int16_t result;
  if (n < 0 || n > relation->GetRecordCount()) {
    result = kNoRecord;
  } else if (n == 0) {
    result = InsertRecord();
  } else {
    FitBuffers(*relation);
    // The old image is read into a buffer of its own, because the accessor's buffer holds the new
    // values that are about to be written.
    std::vector<uint8_t> stored(static_cast<size_t>(recordSize_) + 1, 0);
    RelationLockScope lock(*relation, true);
    result = lock.status();
    if (result >= 0) result = relation->ReadRecord(n, stored.data());
    if (result >= 0) result = relation->ModifyRecord(GetRecordBuffer(), stored.data(), &pending_, n);
  }
  // Cleared by hand and not through ClearPendingBlobs, which would also reset edited_ and so cut a
  // running edit off from its buffer.
  pending_.clear();
  piecewiseColumn_ = 0;
  piecewiseWrite_ = piecewiseReadOnly_ = false;
  return result;
}

// Entry point for code that holds a session number and a slot rather than an accessor. An unknown
// session or an empty slot gives the "no record" status.
int16_t VlnRecalcRecord(uint16_t sessionNumber, uint16_t slot, uint8_t* buffer, uint8_t mask) {
  return RecalcRecordOf(VlnGetLocalSession(sessionNumber), slot, buffer, mask);
}

// =====================================================================================
// The record buffer
// =====================================================================================

uint8_t* TVlnAccessor::GetRecordBuffer() {
  if (current_ >= 0 && current_ == edited_) return editBuffer_;
  if (!loaded_) ReadCurrentRecord();
  return recordBuffer_;
}

int16_t TVlnAccessor::ReadCurrentRecord() {
  // No record is current, so the columns read as zero bytes. Marking this as loaded saves
  // repeating it at each access.
  if (current_ < 1) {
    std::memset(recordBuffer_, 0, static_cast<size_t>(recordSize_));
    loaded_ = true;
    return 0;
  }
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  return ReadCurrentRecord(*relation);
}

int16_t TVlnAccessor::ReadCurrentRecord(TVlnRelation& relation) {
  // Comes before the read, since the buffer must have the full record size and growing it can
  // change recordBuffer_.
  FitBuffers(relation);
  const int16_t result = relation.ReadRecord(current_, recordBuffer_);
  // The key a step found in the index is the one the record builds.
  const bool keyFromIndex = keyFromIndex_ == current_ && RecordOfKey(currentKey_.data()) == current_;
  // The mark counts for one read. Were it to stay, a later read of the same record could keep an
  // old key although the record had changed meanwhile.
  keyFromIndex_ = 0;
  if (result < 0) return result;
  loaded_ = true;
  // In index order the key has to follow the record, because steps start from it. It is built here
  // unless the step that came to this record already left the right one.
  if (orderKind_ == kOrderIndex && !keyFromIndex)
    if (TVlnIndexFile* index = OrderIndex(relation)) relation.BuildKey(recordBuffer_, index->Descriptor(), current_, currentKey_.data());
  return 0;
}

void TVlnAccessor::CopyRecordTo(uint8_t* buffer) {
  std::memcpy(buffer, GetRecordBuffer(), static_cast<size_t>(recordSize_));
}

void TVlnAccessor::CopyRecordFrom(const uint8_t* buffer) {
  // memmove, because the caller's buffer may be the accessor's own, in which case source and
  // target overlap.
  std::memmove(GetRecordBuffer(), buffer, static_cast<size_t>(recordSize_));
}

// Lends a buffer to the accessor in place of the one now in use and returns the old pointer. The
// caller must keep that pointer and hand it to SetRecordBuffer before the lent buffer goes away.
uint8_t* TVlnAccessor::SwapEditBuffer(uint8_t* buffer) {
  uint8_t* previous;
  if (current_ >= 0 && current_ == edited_) {
    previous = editBuffer_;
    editBuffer_ = buffer;
  } else {
    previous = recordBuffer_;
    recordBuffer_ = buffer;
    // The lent buffer counts as loaded; otherwise the next access would read the stored record
    // over the caller's data.
    loaded_ = true;
  }
  return previous;
}

void TVlnAccessor::SetRecordBuffer(uint8_t* buffer) {
  // The accessor's own storage goes back where it belongs, whatever the
  // state became meanwhile.
  bool intoEdit = current_ >= 0 && current_ == edited_;
  // The state may have changed between the swap and the return, for example when an edit ended.
  // The address of the own storage decides, so that the edit storage cannot end up as the record
  // buffer or the other way round.
  if (buffer == ownEditBuffer_.data()) intoEdit = true;
  if (buffer == ownRecordBuffer_.data()) intoEdit = false;
  if (intoEdit) {
    editBuffer_ = buffer;
  } else if (recordBuffer_ != buffer) {
    recordBuffer_ = buffer;
    // What the returned buffer holds may be out of date by now, so the record is read again at the
    // next access. A pointer that was already in place changes nothing.
    loaded_ = false;
  }
}

// Without a relation the id is 0.
void TVlnAccessor::GetRecordId(int32_t& id) {
  id = 0;
  if (TVlnRelation* relation = GetRelation()) relation->GetIdValue(GetRecordBuffer(), id);
}

void TVlnAccessor::PutIdValue(int32_t id) {
  if (TVlnRelation* relation = GetRelation()) relation->PutIdValue(GetRecordBuffer(), id);
}

int16_t TVlnAccessor::BuildKey(const TVlnKeyDescriptor& descriptor, uint8_t* key) {
  if (TVlnRelation* relation = GetRelation()) relation->BuildKey(GetRecordBuffer(), descriptor, current_, key);
  return 0;
}

// =====================================================================================
// Column values
// =====================================================================================

int16_t TVlnAccessor::GetFieldData(int column, TVlnVariant& value) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  if (IsNullRow()) {
    VlnVarSetNull(value);
    return 0;
  }
  const int type = relation->ColumnType(column);
  if (type == kTypeMemo || type == kTypeWideMemo) {
    std::u16string text;
    const int16_t result = GetFieldText(column, text);
    if (result < 0) return result;
    VlnVarSetString(value, text, false);
    return 0;
  }
  if (type == kTypeBlob) {
    std::vector<uint8_t> bytes;
    const int32_t result = ReadBlob(column, bytes, -1);
    if (result < 0) return static_cast<int16_t>(result);
    VlnVarSetBytes(value, bytes.data(), static_cast<int32_t>(bytes.size()), bytes.empty());
    return 0;
  }
  relation->GetFieldVariant(GetRecordBuffer(), column, value);
  return 0;
}

// Reads a memo, blob or wide memo to its full length. A wide memo arrives in wide and the other
// two in bytes; the output that was not used keeps its content. The type must be one that
// IsBlobType accepts, as anything else would be read as a blob.
int32_t TVlnAccessor::ReadWholeValue(int type, int column, std::string& bytes, std::u16string& wide) {
  if (type == kTypeMemo) return ReadMemo(column, bytes, -1);
  if (type == kTypeWideMemo) return ReadWideMemo(column, wide, -1);
  std::vector<uint8_t> blob;
  const int32_t result = ReadBlob(column, blob, -1);
  bytes.assign(blob.begin(), blob.end());
  return result;
}

int16_t TVlnAccessor::GetFieldAsString(int column, std::string& text) {
  TVlnRelation* relation = GetRelation();
  text.clear();
  if (!relation) return kNoRecord;
  const int type = relation->ColumnType(column);
  if (!IsBlobType(type)) return static_cast<int16_t>(relation->GetFieldAsString(GetRecordBuffer(), column, text));
  std::u16string wide;
  const int32_t result = ReadWholeValue(type, column, text, wide);
  if (type == kTypeWideMemo) text = hvWideToAnsi(wide);
  // For these types 1 means that there is text, 0 an empty value and a negative number an error.
  // Callers should therefore test for less than 0, not for unequal to 0.
  return !text.empty() ? int16_t{1} : static_cast<int16_t>(result);
}

int16_t TVlnAccessor::GetFieldText(int column, std::u16string& text) {
  TVlnRelation* relation = GetRelation();
  text.clear();
  if (!relation) return kNoRecord;
  const int type = relation->ColumnType(column);
  if (!IsBlobType(type)) return static_cast<int16_t>(relation->GetFieldAsWideString(GetRecordBuffer(), column, text));
  std::string bytes;
  const int32_t result = ReadWholeValue(type, column, bytes, text);
  if (type == kTypeMemo) text = hvAnsiToWide(bytes);
  // Each byte becomes one character, tag included, so SetFieldAsWideString can turn the text back
  // into the same bytes.
  if (type == kTypeBlob) text = BytesToWide(bytes);
  return !text.empty() ? int16_t{1} : static_cast<int16_t>(result);
}

int TVlnAccessor::GetKeyOrFieldValue(int mode, int column, TVlnVariant& value) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  return GetKeyOrFieldValue(*relation, mode, column, value);
}

// Tries the current index key first, which can spare reading the record. Mode 3 goes straight to
// the record and returns 0; in the other modes 0 means that the key supplied the value and 1 that
// the record did.
int TVlnAccessor::GetKeyOrFieldValue(TVlnRelation& relation, int mode, int column, TVlnVariant& value) {
  // The key speaks for the stored record only: not for a record being
  // edited or inserted.
  if (mode != 3 && orderKind_ == kOrderIndex && current_ > 0 && current_ != edited_ &&
      ThvMemory::ReadInteger(currentKey_.data(), 0) == current_ && OrderIndex() &&
      relation.KeyFieldValue(currentKey_.data(), index_, mode, column, value) == 1)
    return 0;
  // The column looked up once: every field an expression reads comes here.
  if (const TVlnColumnDef* def = relation.ColumnDef(column)) {
    if (IsBlobType(def->ColumnType)) {
      std::u16string text;
      GetFieldText(column, text);
      VlnVarSetString(value, text, false);
    } else {
      VlnFieldToVariant(GetRecordBuffer(), def->ColumnType, def->Offset, def->Size, def->IsNullable(),
                        relation.GetLevel(), value);
    }
  }
  return mode != 3 ? 1 : 0;
}

int16_t TVlnAccessor::GetFieldString(int column, int form, uint8_t* buffer, int32_t maximum, bool& notNull) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  return relation->GetFieldConverted(GetRecordBuffer(), column, form, buffer, maximum, notNull);
}

int16_t TVlnAccessor::GetFieldBytes(int column, std::vector<uint8_t>& bytes, bool& notNull) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  notNull = relation->GetFieldBytes(GetRecordBuffer(), column, bytes);
  return 0;
}

int16_t TVlnAccessor::SetFieldValue(int column, const TVlnVariant& value) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  uint8_t* buffer = GetRecordBuffer();
  if (IsBlobType(relation->ColumnType(column))) return PutBlobVariant(column, value);
  return relation->SetFieldVariant(buffer, column, value);
}

// Like SetFieldValue, but converts straight into the column's bytes in the buffer and reports
// failures itself. An unknown column is reported with its number.
int16_t TVlnAccessor::PutFieldVariant(int column, const TVlnVariant& value) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  const int type = relation->ColumnType(column);
  if (IsBlobType(type)) return PutBlobVariant(column, value);
  TVlnColumnDef* def = relation->ColumnDef(column);
  if (!def) {
    relation->ReportError(vleNotAField, std::to_string(column));
    return -vleNotAField;
  }
  int16_t result;
  try {
    result = VlnVariantToField(GetRecordBuffer(), type, def->Offset, def->Size, def->IsNullable(), relation->GetLevel(),
                               value);
  } catch (const EConvertError&) {
    // A value that cannot be converted throws. Here it becomes a status like the others, and the
    // next statement reports it.
    result = -55;
  }
  if (result < 0) relation->ReportError(-result, std::string());
  return result;
}

// nullWhenEmpty matters for ordinary columns. For memo and blob types an empty text becomes an
// empty pending value. For a blob the text is the raw bytes, beginning with the two-byte tag.
int16_t TVlnAccessor::SetFieldAsString(int column, const std::string& text, bool nullWhenEmpty) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  switch (relation->ColumnType(column)) {
    case kTypeMemo:
      return WriteMemo(column, text);
    case kTypeBlob:
      return WriteBlob(column, std::vector<uint8_t>(text.begin(), text.end()));
    case kTypeWideMemo:
      return WriteWideMemo(column, hvAnsiToWide(text));
    default:
      return relation->SetFieldFromText(GetRecordBuffer(), column, text, nullWhenEmpty && text.empty());
  }
}

int16_t TVlnAccessor::SetFieldAsWideString(int column, const std::u16string& text, bool nullWhenEmpty) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  switch (relation->ColumnType(column)) {
    case kTypeMemo:
      return WriteMemo(column, hvWideToAnsi(text));
    case kTypeBlob: {
      const std::string bytes = WideToBytes(text);
      return WriteBlob(column, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case kTypeWideMemo:
      return WriteWideMemo(column, text);
    default:
      return relation->SetFieldFromWideString(GetRecordBuffer(), column, text, nullWhenEmpty && text.empty());
  }
}

int16_t TVlnAccessor::PutFieldValue(int column, int form, const uint8_t* buffer, bool isNull) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  return relation->PutFieldValue(GetRecordBuffer(), column, form, buffer, isNull);
}

// Builds the buffer layout that the form asks for. "abc" becomes four bytes with a closing zero in
// form 3, a length byte 3 and three bytes in form 4, and eight bytes with a closing wide zero in
// form 5. Other forms are refused.
int16_t TVlnAccessor::SetFieldString(int column, const std::string& text, int form) {
  std::vector<uint8_t> buffer;
  if (form == 3) {
    buffer.assign(text.begin(), text.end());
    buffer.push_back(0);
  } else if (form == 4) {
    // The length has to fit in one byte, so a text of 300 characters is cut to 255.
    const size_t length = std::min<size_t>(text.size(), 255);
    buffer.push_back(static_cast<uint8_t>(length));
    buffer.insert(buffer.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  } else if (form == 5) {
    const std::u16string wide = hvAnsiToWide(text);
    buffer.resize((wide.size() + 1) * 2, 0);
    for (size_t i = 0; i < wide.size(); ++i) ThvMemory::WriteWord(buffer.data(), static_cast<int32_t>(2 * i), wide[i]);
  } else {
    return -vleNotAField;
  }
  return PutFieldValue(column, form, buffer.data(), false);
}

// =====================================================================================
// Memo and blob data
// =====================================================================================

int TVlnAccessor::FindBlobEntry(int column) const {
  // Free entries have column 0 or below, so a search for such a column would find a free entry and
  // take it for a value.
  if (column <= 0) return -1;
  for (size_t i = 0; i < pending_.size(); ++i)
    if (pending_[i].kind == column) return static_cast<int>(i);
  return -1;
}

// Returns an entry for the column, reusing a free one before the list grows. Growing can move the
// entries, so references into pending_ from before the call must not be used after it.
int TVlnAccessor::AddBlobEntry(int column) {
  for (size_t i = 0; i < pending_.size(); ++i) {
    TVlnBlobData& entry = pending_[i];
    if (entry.kind == column) return static_cast<int>(i);
    if (entry.kind <= 0) {
      entry.kind = column;
      entry.text.clear();
      entry.wideText.clear();
      return static_cast<int>(i);
    }
  }
  pending_.push_back(TVlnBlobData{column, std::string(), std::u16string()});
  return static_cast<int>(pending_.size() - 1);
}

void TVlnAccessor::ClearPendingBlobs() {
  pending_.clear();
  // Forgetting the edited record belongs to this step: GetRecordBuffer then returns the record
  // buffer again. Callers that still need edited_, to unlock the record for instance, must use it
  // before.
  edited_ = -1;
  piecewiseColumn_ = 0;
  piecewiseWrite_ = piecewiseReadOnly_ = false;
}

bool TVlnAccessor::HasPendingBlob(int column) const {
  return edited_ >= 0 && current_ == edited_ && FindBlobEntry(column) >= 0;
}

// Starts a piecewise read and returns the value's size in bytes. A pending value is used where it
// lies; a stored one is first read into a borrowed entry. A size above 0 has to be followed by
// EndBlobAccess. Zero or an error opens no access and leaves no borrowed entry behind.
int32_t TVlnAccessor::OpenBlob(int column, int32_t, uint16_t& tag) {
  tag = 0;
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  const int type = relation->ColumnType(column);
  auto sizeOf = [&](const TVlnBlobData& entry) -> int32_t {
    switch (type) {
      case kTypeMemo:
        return static_cast<int32_t>(entry.text.size());
      case kTypeBlob:
        if (entry.text.size() >= 2)
          tag = ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(entry.text.data()), 0);
        // Only a value longer than its tag has content; an empty blob has
        // size 0, never a negative one that would read as an error.
        return std::max<int32_t>(static_cast<int32_t>(entry.text.size()) - 2, 0);
      case kTypeWideMemo:
        return static_cast<int32_t>(entry.wideText.size() * 2);
      default:
        return 0;
    }
  };
  int i = FindBlobEntry(column);
  if (i >= 0) {
    const int32_t size = sizeOf(pending_[static_cast<size_t>(i)]);
    if (size > 0) {
      piecewiseColumn_ = static_cast<int16_t>(column);
      piecewiseWrite_ = piecewiseReadOnly_ = false;
    }
    return size;
  }
  if (!IsBlobType(type)) {
    relation->ReportError(vleBlobFieldExpected, std::string());
    return -vleBlobFieldExpected;
  }
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  int16_t status = 0;
  const uint8_t* record = FreshRecord(status);
  if (!record) return status;
  i = AddBlobEntry(column);
  TVlnBlobData& entry = pending_[static_cast<size_t>(i)];
  if (type == kTypeMemo) {
    status = relation->ReadMemo(record, column, entry.text, -1, false);
  } else if (type == kTypeBlob) {
    std::vector<uint8_t> bytes;
    status = relation->ReadBlobOf(record, column, bytes);
    entry.text.assign(bytes.begin(), bytes.end());
  } else {
    status = relation->ReadWideMemo(record, column, entry.wideText);
  }
  const int32_t size = status < 0 ? status : sizeOf(entry);
  // An empty or failed read gives its entry back at once. Left in place, it would pass for a
  // pending value of the edit and be handed to the table as one.
  if (size <= 0) {
    entry.kind = 0;
    entry.text.clear();
    entry.wideText.clear();
    return size;
  }
  piecewiseColumn_ = static_cast<int16_t>(column);
  piecewiseWrite_ = false;
  // Marks the entry as borrowed, so that EndBlobAccess frees it. A value collected by an edit does
  // not get this mark and outlives the read.
  piecewiseReadOnly_ = true;
  return size;
}

// Copies part of the opened value. The buffer is zeroed first, and bytes outside the value stay
// zero, so a read past the end is no error. The positions are computed in 64 bits, where offset
// plus count cannot overflow.
int16_t TVlnAccessor::ReadBlobPart(int32_t offset, int32_t count, uint8_t* buffer) {
  if (count <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(count));
  TVlnRelation* relation = GetRelation();
  TVlnBlobData* entry = PiecewiseEntry();
  if (!relation || !entry) return 0;
  const int type = relation->ColumnType(piecewiseColumn_);
  auto copy = [&](int64_t from, int64_t available, auto byteAt) {
    for (int64_t i = 0; i < count; ++i) {
      const int64_t at = from + i;
      if (at >= 0 && at < available) buffer[i] = byteAt(at);
    }
  };
  if (type == kTypeMemo || type == kTypeBlob) {
    // Offsets count from the content behind the tag, so offset -2 reaches the tag itself. ReadBlob
    // makes use of that: for a size of 8 it asks for 10 bytes from -2 and gets positions 0 to 9.
    const int64_t from = type == kTypeBlob ? int64_t{offset} + 2 : offset;
    copy(from, static_cast<int64_t>(entry->text.size()),
         [&](int64_t at) { return static_cast<uint8_t>(entry->text[static_cast<size_t>(at)]); });
  } else if (type == kTypeWideMemo) {
    copy(offset, static_cast<int64_t>(entry->wideText.size()) * 2, [&](int64_t at) {
      const char16_t c = entry->wideText[static_cast<size_t>(at / 2)];
      // Even positions are the low byte of a character and odd ones the high byte: position 3 is
      // the high byte of character 1.
      return static_cast<uint8_t>(at % 2 == 0 ? c & 0xFF : c >> 8);
    });
  }
  return 0;
}

void TVlnAccessor::EndBlobAccess() {
  // The entry is looked up through piecewiseColumn_, so it is freed before that is reset. An entry
  // that was not borrowed keeps its value for Post.
  if (piecewiseReadOnly_) {
    if (TVlnBlobData* entry = PiecewiseEntry()) {
      entry->kind = 0;
      entry->text.clear();
      entry->wideText.clear();
    }
  }
  piecewiseColumn_ = 0;
  piecewiseReadOnly_ = false;
}

// Creates or resizes the pending value of a column and opens it for WriteBlobPart. A length of 0
// still makes an entry, which is how an edit empties a stored value, but it opens no access.
// Negative lengths count as 0.
int16_t TVlnAccessor::SetBlobLength(int column, int32_t bytes) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  const int type = relation->ColumnType(column);
  if (!IsBlobType(type)) {
    relation->ReportError(vleBlobFieldExpected, std::string());
    return -vleBlobFieldExpected;
  }
  bytes = std::max(bytes, 0);
  TVlnBlobData& entry = pending_[static_cast<size_t>(AddBlobEntry(column))];
  if (type == kTypeWideMemo)
    entry.wideText.resize(static_cast<size_t>(bytes / 2), u'\0');
  else
    entry.text.resize(static_cast<size_t>(bytes), '\0');
  if (bytes > 0) {
    piecewiseColumn_ = static_cast<int16_t>(column);
    piecewiseWrite_ = true;
    piecewiseReadOnly_ = false;
  }
  return 0;
}

// Writes into the value opened by SetBlobLength and grows it where needed. For a blob, offset 0 is
// the first byte of the tag, unlike in ReadBlobPart, where 0 is the first byte of the content.
// With no access open nothing is written and the status is 0.
int16_t TVlnAccessor::WriteBlobPart(int32_t offset, int32_t count, const uint8_t* buffer) {
  TVlnRelation* relation = GetRelation();
  TVlnBlobData* entry = PiecewiseEntry();
  if (!relation || !entry || count <= 0) return 0;
  // Written as a subtraction because offset + count could overflow. With count 1 the largest
  // offset accepted is INT32_MAX - 1.
  if (offset < 0 || offset > INT32_MAX - count) {
    relation->ReportError(vleOutOfRange, std::string());
    return -vleOutOfRange;
  }
  const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(count);
  if (relation->ColumnType(piecewiseColumn_) == kTypeWideMemo) {
    // Rounded up to whole characters: a write that ends at byte 5 needs 3 of them.
    if (entry->wideText.size() * 2 < end) entry->wideText.resize((end + 1) / 2, u'\0');
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      const size_t at = static_cast<size_t>(offset) + i;
      char16_t& unit = entry->wideText[at / 2];
      // One half of the character is replaced and the other kept, so a part may begin or end in
      // the middle of a character.
      unit = at % 2 == 0 ? static_cast<char16_t>((unit & 0xFF00) | buffer[i])
                         : static_cast<char16_t>((unit & 0x00FF) | (buffer[i] << 8));
    }
  } else {
    if (entry->text.size() < end) entry->text.resize(end, '\0');
    std::memcpy(&entry->text[static_cast<size_t>(offset)], buffer, static_cast<size_t>(count));
  }
  return 0;
}

// Closes the access; the value stays in pending_ until the record is stored or the edit is
// cancelled.
void TVlnAccessor::EndPiecewiseWrite() {
  piecewiseColumn_ = 0;
  piecewiseWrite_ = false;
}

// The result is a status, not a length: 0 also for an empty memo. A negative maximum asks for the
// whole text, any other cuts it to that many bytes. A stored memo is read directly, a pending one
// through the piecewise access.
int32_t TVlnAccessor::ReadMemo(int column, std::string& text, int32_t maximum) {
  text.clear();
  TVlnRelation* relation = GetRelation();
  if (relation && relation->ColumnType(column) == kTypeMemo && FindBlobEntry(column) < 0) {
    // A stored memo goes straight into the caller's text: the piecewise
    // reading below would hold a copy of it for the whole read.
    RelationLockScope lock(*relation, false);
    if (lock.status() < 0) return lock.status();
    int16_t status = 0;
    const uint8_t* record = FreshRecord(status);
    if (!record) return status;
    status = relation->ReadMemo(record, column, text, -1, false);
    if (status < 0) {
      text.clear();
      return status;
    }
    if (maximum >= 0 && text.size() > static_cast<size_t>(maximum)) text.resize(static_cast<size_t>(maximum));
    if (!text.empty()) {
      // As the piecewise read ends: no piecewise access stays open.
      piecewiseColumn_ = 0;
      piecewiseWrite_ = piecewiseReadOnly_ = false;
    }
    return 0;
  }
  uint16_t tag = 0;
  const int32_t size = OpenBlob(column, 0, tag);
  if (size <= 0) return size;
  const int32_t n = maximum < 0 ? size : std::min(maximum, size);
  text.resize(static_cast<size_t>(n));
  ReadBlobPart(0, n, reinterpret_cast<uint8_t*>(text.data()));
  EndBlobAccess();
  return 0;
}

int32_t TVlnAccessor::ReadBlob(int column, std::vector<uint8_t>& bytes, int32_t maximum) {
  bytes.clear();
  uint16_t tag = 0;
  const int32_t size = OpenBlob(column, 0, tag);
  if (size <= 0) return size;
  // The tag is returned in front of the content, and maximum counts it too: with size 8 and
  // maximum 6 the result is the tag and four bytes of content.
  const int32_t total = size + 2;
  const int32_t n = maximum < 0 ? total : std::min(maximum, total);
  bytes.resize(static_cast<size_t>(n));
  ReadBlobPart(-2, n, bytes.data());
  EndBlobAccess();
  return 0;
}

int32_t TVlnAccessor::ReadWideMemo(int column, std::u16string& text, int32_t maximumChars) {
  text.clear();
  uint16_t tag = 0;
  const int32_t size = OpenBlob(column, 0, tag);
  if (size <= 0) return size;
  // OpenBlob gives bytes while the limit counts characters, so the size is halved here and doubled
  // again for the read.
  const int32_t chars = size / 2;
  const int32_t n = maximumChars < 0 ? chars : std::min(maximumChars, chars);
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * 2);
  ReadBlobPart(0, n * 2, bytes.data());
  EndBlobAccess();
  text.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) text[static_cast<size_t>(i)] = ThvMemory::ReadWord(bytes.data(), 2 * i);
  return 0;
}

int16_t TVlnAccessor::WriteMemo(int column, const std::string& text) {
  const int16_t result = SetBlobLength(column, static_cast<int32_t>(text.size()));
  if (result < 0) return result;
  if (!text.empty()) WriteBlobPart(0, static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
  EndPiecewiseWrite();
  return 0;
}

// The bytes are expected with the tag in front, as ReadBlob returns them, and go into the entry
// from position 0.
int16_t TVlnAccessor::WriteBlob(int column, const std::vector<uint8_t>& bytes) {
  const int16_t result = SetBlobLength(column, static_cast<int32_t>(bytes.size()));
  if (result < 0) return result;
  if (!bytes.empty()) WriteBlobPart(0, static_cast<int32_t>(bytes.size()), bytes.data());
  EndPiecewiseWrite();
  return 0;
}

int16_t TVlnAccessor::WriteWideMemo(int column, const std::u16string& text) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  if (!IsBlobType(relation->ColumnType(column))) {
    relation->ReportError(vleBlobFieldExpected, std::string());
    return -vleBlobFieldExpected;
  }
  // The text is assigned whole, so no piecewise access has to be opened or closed.
  pending_[static_cast<size_t>(AddBlobEntry(column))].wideText = text;
  return 0;
}

// Turns a variant into the pending value of the column. A null value empties it, and so does any
// value for a blob that is not a byte record. For other column types nothing happens and the
// status is 0.
int16_t TVlnAccessor::PutBlobVariant(int column, const TVlnVariant& value) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  switch (relation->ColumnType(column)) {
    case kTypeMemo:
      return WriteMemo(column, hvWideToAnsi(WideTextOfValue(value)));
    case kTypeBlob: {
      const std::string bytes = BytesOfValue(value);
      return WriteBlob(column, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case kTypeWideMemo:
      return WriteWideMemo(column, WideTextOfValue(value));
    default:
      return 0;
  }
}

int32_t TVlnAccessor::GetBlobSize(int column) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  const int type = relation->ColumnType(column);
  // During an edit or insert of the current record a collected value answers first, since the
  // stored one is about to be replaced. A column without an entry goes on to the stored value
  // below.
  if (state_ != kAccessorBrowse && current_ == edited_ && !pending_.empty()) {
    if (!IsBlobType(type)) return -vleUnknownFieldType;
    const int i = FindBlobEntry(column);
    if (i >= 0) {
      const TVlnBlobData& entry = pending_[static_cast<size_t>(i)];
      return type == kTypeWideMemo ? static_cast<int32_t>(entry.wideText.size() * 2)
                                   : static_cast<int32_t>(entry.text.size());
    }
  }
  if (!IsBlobType(type)) return -vleUnknownFieldType;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  int16_t status = 0;
  const uint8_t* record = FreshRecord(status);
  if (!record) return status;
  const int32_t size = type == kTypeMemo ? relation->FieldMemoSize(record, column) : relation->GetBlobInfo(record, column);
  if (size < 0) relation->ReportError(-size, TableName());
  return size;
}

// Yields the word in front of a blob's content, from the pending value if there is one. Other
// column types, values shorter than two bytes and failed reads all give 0, so 0 does not tell
// these cases apart.
uint16_t TVlnAccessor::GetBlobFormatTag(int column) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return 0;
  if (HasPendingBlob(column)) {
    const TVlnBlobData& entry = pending_[static_cast<size_t>(FindBlobEntry(column))];
    if (relation->ColumnType(column) == kTypeBlob && entry.text.size() >= 2)
      return ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(entry.text.data()), 0);
    return 0;
  }
  if (relation->ColumnType(column) != kTypeBlob) return 0;
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return 0;
  int16_t status = 0;
  const uint8_t* record = FreshRecord(status);
  return record ? relation->GetBlobFormatTagOf(record, column) : uint16_t{0};
}

// =====================================================================================
// Copying between accessors
// =====================================================================================

int16_t TVlnAccessor::CopyColumnValue(int targetColumn, TVlnAccessor& source, int sourceColumn) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  const int type = relation->ColumnType(targetColumn);
  if (type == kTypeMemo || type == kTypeBlob) {
    std::string text;
    const int16_t result = source.GetFieldAsString(sourceColumn, text);
    if (result < 0) return result;
    return SetFieldAsString(targetColumn, text, false);
  }
  if (type == kTypeWideMemo) {
    std::u16string text;
    const int16_t result = source.GetFieldText(sourceColumn, text);
    if (result < 0) return result;
    return SetFieldAsWideString(targetColumn, text, false);
  }
  TVlnVariant value;
  const int16_t result = source.GetFieldData(sourceColumn, value);
  if (result < 0) return result;
  TVlnColumnDef* def = relation->ColumnDef(targetColumn);
  if (!def || !VlnColumnAcceptsValue(*def, value)) {
    relation->ReportError(vleTypeMismatch, VlnTypeName(value.VType) + "->" + VlnColumnTypeName(type));
    return -vleTypeMismatch;
  }
  return PutFieldVariant(targetColumn, value);
}

int16_t TVlnAccessor::CopyColumnsFrom(TVlnAccessor& source, const TVlnColumnPairList& pairs, bool includeRecordId) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kNoRecord;
  // Element 0 is the number of pairs, limited to what the list can hold. Pair i has its source
  // column at i and its target column at kMaxColumnPairs + i.
  const int count = std::clamp<int>(pairs[0], 0, kMaxColumnPairs);
  for (int i = 1; i <= count; ++i) {
    const int target = pairs[static_cast<size_t>(kMaxColumnPairs + i)];
    if (relation->ColumnType(target) == kTypeRecordId && !includeRecordId) continue;
    const int16_t result = CopyColumnValue(target, source, pairs[static_cast<size_t>(i)]);
    // The first failure ends the copy; the columns before it already hold their new values in the
    // buffer, and the caller decides whether to cancel.
    if (result < 0) return result;
  }
  return 0;
}

// Copies in three passes around a calculation. The first fills the columns except text-to-link
// pairs. The calculation then overwrites the calculated columns, so the second pass puts their
// copied values back. The third sets the link pairs, when the other columns are in place, and the
// calculated columns once more.
int16_t TVlnAccessor::CopyValuesFrom(TVlnAccessor& source, const TVlnColumnPairList& pairs) {
  int16_t result = CopyValuesByPairs(source, pairs, 1);
  if (result < 0) return result;
  result = VlnRecalcRecord(sessionNumber_, slot_, GetRecordBuffer(), kRecalcBeforeStore);
  if (result < 0) return result;
  result = CopyValuesByPairs(source, pairs, 2);
  if (result < 0) return result;
  return CopyValuesByPairs(source, pairs, 3);
}

// A whole number between columns of one integer type goes across as the
// number: its text form, the way for every other pair, holds nothing more
// and costs a conversion each way (most of a copied row's time).  Empty
// stays empty, as through the text.  False for any other type.
bool TVlnAccessor::CopyWholeNumber(TVlnRelation& from, const uint8_t* record, int s, TVlnRelation& to, int t) {
  return CopyWholeNumberInto(from, record, s, to, GetRecordBuffer(), t);
}

// The same copy into any record buffer. The source column's type alone picks the branch, so the
// caller must have made sure that the target column has the same type.
bool TVlnAccessor::CopyWholeNumberInto(TVlnRelation& from, const uint8_t* record, int s, TVlnRelation& to,
                                       uint8_t* target, int t) {
  const TVlnColumnDef* def = from.ColumnDef(s);
  if (!def || !to.ColumnDef(t)) return false;
  switch (def->ColumnType) {
    case kTypeLongInt: {
      int32_t v = 0;
      // The last byte of a nullable column is its flag, 0 for null. In a column of size 5 at
      // offset 10 that is byte 14.
      const bool none = def->IsNullable() && record[def->Offset + def->Size - 1] == 0;
      if (!none) from.GetIntegerOf(record, s, v);
      to.PutIntegerOf(target, t, v, none);
      return true;
    }
    case kTypeSmallInt: {
      int16_t v = 0;
      const bool has = from.GetSmallIntOf(record, s, v);
      to.PutSmallIntOf(target, t, has ? v : int16_t{0}, !has);
      return true;
    }
    case kTypeByte: {
      uint8_t v = 0;
      const bool has = from.GetByteOf(record, s, v);
      to.PutByteOf(target, t, has ? v : uint8_t{0}, !has);
      return true;
    }
    default:
      return false;
  }
}

int16_t TVlnAccessor::CopyValuesByPairs(TVlnAccessor& source, const TVlnColumnPairList& pairs, int pass) {
  TVlnRelation* relation = GetRelation();
  TVlnRelation* sourceRelation = source.GetRelation();
  if (!relation || !sourceRelation) return kNoRecord;
  const int count = std::clamp<int>(pairs[0], 0, kMaxColumnPairs);
  int16_t result = 0;
  for (int i = 1; i <= count; ++i) {
    const int s = pairs[static_cast<size_t>(i)];
    const int t = pairs[static_cast<size_t>(kMaxColumnPairs + i)];
    const int sourceType = sourceRelation->ColumnType(s);
    const int targetType = relation->ColumnType(t);
    const bool linkPair = VlnIsTextType(sourceType) && (targetType == kTypeLink || targetType == kTypeRelation);
    // From the second pass on, ordinary columns are left alone. Calculated targets pass in both
    // later passes, link pairs in the third.
    if (pass >= 2 && !relation->ColumnHasFlag(t, kFlagCalculated) && !(pass == 3 && linkPair)) continue;
    // Passed on as a number, since a text form in between could round off digits.
    if (sourceType == kTypeFloat && targetType == kTypeFloat) {
      TVlnVariant value;
      result = source.GetFieldData(s, value);
      if (result >= 0) result = PutFieldVariant(t, value);
      continue;
    }
    if (sourceType == targetType && CopyWholeNumber(*sourceRelation, source.GetRecordBuffer(), s, *relation, t))
      continue;
    // Left for the third pass, whichever kind of target column the link is.
    if (linkPair && pass != 3) continue;
    // A wide source is read as wide text, because characters outside the ANSI code page would be
    // lost on the way.
    const bool wide = sourceType == kTypeWideString || sourceType == kTypeWideMemo;
    std::u16string wideText;
    std::string text;
    const int16_t read = wide ? source.GetFieldText(s, wideText) : source.GetFieldAsString(s, text);
    if (read < 0) {
      result = read;
      continue;
    }
    if (linkPair) {
      TVlnVariant value;
      const std::u16string linkText = wide ? wideText : hvAnsiToWide(text);
      // An empty text gives a null value here, so that the target holds no link.
      VlnVarSetString(value, linkText, linkText.empty());
      result = SetFieldValue(t, value);
    } else if (wide) {
      result = SetFieldAsWideString(t, wideText, true);
    } else {
      result = SetFieldAsString(t, text, true);
    }
  }
  return result;
}
