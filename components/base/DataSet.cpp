// The data-set base (see DataSet.h for the ring, the states and the order
// of events).
#include "components/base/DataSet.h"

#include <algorithm>

#include "components/base/DataSource.h"

namespace {

// Keeps a window of fetched records over a cursor that descendants supply, and runs opening,
// scrolling, editing and filtering on it. A fetch reads into a spare buffer behind the valid ones,
// which is then rotated into place. An edit works on the active buffer; after posting, cancelling
// or deleting, Resync rebuilds the window around the cursor. These paths share the state, the
// record indexes and the bof and eof flags, and DataEvent tells the attached data sources of
// changes. Scrolling and inserting begin with CheckBrowseMode, which first ends a pending edit.
const char* const kClosed = "Operation kann mit einer geschlossenen Datenmenge nicht ausgeführt werden";
const char* const kEmpty = "Operation kann mit einer leeren Datenmenge nicht ausgeführt werden";
const char* const kReadOnly = "Ein schreibgeschützte Datenmenge kann nicht geändert werden";
const char* const kNotEditing = "Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus";
const char* const kRecordNotFound = "Datensatz nicht gefunden";
const char* const kFieldReadOnly = "Feld '%s' kann nicht geändert werden";

}  // namespace

void Abort() { throw EAbort(); }

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

// The loop walks a copy of the list, so a source that takes itself out through RemoveDataSource
// does not disturb the iteration.
TDataSet::~TDataSet() {
  // Descendants close in their own destructors while their cursor and
  // their buffer functions are whole: the buffers are theirs to free.
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) source->SetDataSet(nullptr);
}

// ---- opening and closing -----------------------------------------------------

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    Fire(BeforeOpen, *this);
    try {
      OpenCursor(false);
    } catch (...) {
      // A half-opened cursor is closed again so the data set stays closed.
      state_ = dsInactive;
      // A second failure while closing is swallowed, so the caller gets the error that stopped the
      // open.
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    OpenCursorComplete();
  } else {
    // During destruction no close events are fired, as a handler would be given an object that is
    // already being taken apart.
    if ((ComponentState() & csDestroying) == 0) Fire(BeforeClose, *this);
    // The sources hear of the inactive state while the buffers still exist; CloseCursor frees them
    // afterwards.
    SetState(dsInactive);
    CloseCursor();
    if ((ComponentState() & csDestroying) == 0) Fire(AfterClose, *this);
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) {
    InternalInitFieldDefs();
    return;
  }
  // The state is assigned directly, so the sources get no event until OpenCursorComplete.
  state_ = dsOpening;
  DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Calculated fields alone (a grid's formula columns) leave the data
  // fields to the data set: it makes them as it would without any.
  defaultFields_ = true;
  for (int i = 0; i < fields_.Count(); ++i)
    if (!fields_[i]->Calculated()) defaultFields_ = false;
  // The flag stays false when InternalOpen throws or is never reached, and OpenCursorComplete then
  // does not go to browse.
  internalOpenComplete_ = false;
  InternalOpen();
  internalOpenComplete_ = true;
  bof_ = true;
  eof_ = true;
  // The state must be browse before the first fetch: descendants read it
  // to choose the buffer.
  state_ = dsBrowse;
  // This allocates the ring and fetches the first records into it.
  UpdateBufferCount();
  // The first fetch clears bof_ in ActivateBuffers, although the data set still stands at its
  // start, so the flag is set again.
  bof_ = true;
}

void TDataSet::OpenCursorComplete() {
  // DoInternalOpen has already left the state at dsBrowse. SetState does nothing for an unchanged
  // state, so going back to inactive first is what makes it send deUpdateState.
  state_ = dsInactive;
  if (!internalOpenComplete_) return;
  SetState(dsBrowse);
  Fire(AfterOpen, *this);
  if (!IsEmpty()) Fire(AfterScroll, *this);
}

void TDataSet::CloseCursor() {
  // The buffers go first, while the descendant's cursor is still open.
  FreeBuffers();
  InternalClose();
  internalOpenComplete_ = false;
  modified_ = false;
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& buffer : buffers_)
    if (buffer != nullptr) FreeRecordBuffer(buffer);
  buffers_.clear();
  bufferCount_ = 0;
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(kClosed);
}

// ---- states --------------------------------------------------------------------

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  // Every real change of state starts unmodified, so the return to browse after Post or Cancel
  // also clears what SetFieldValue marked.
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

// Goes around SetState: no event is sent and modified_ is kept. The caller must give the returned
// state to RestoreState on every path, exceptions included.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState old = state_;
  state_ = value;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) { state_ = value; }

void TDataSet::CheckBrowseModeOnly() const {
  CheckActive();
  if (state_ != dsBrowse) DatabaseError(kNotEditing);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // The sources may hand over pending input here through SetFieldValue, which sets modified_.
      // The event must therefore come before the test that chooses between Post and Cancel.
      DataEvent(deUpdateRecord, 0);
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(kReadOnly);
}

// ---- the ring --------------------------------------------------------------------

void TDataSet::UpdateBufferCount() {
  // A cursor opened for the field definitions only has no record layout
  // yet: buffers made now would be too small for the records fetched
  // after the open, which keeps them.
  if (!IsCursorOpen() || state_ == dsInactive || state_ == dsOpening) return;
  // There is at least one buffer even without a source, and the largest demand wins: sources
  // asking for 5 and 20 records give 20.
  int32_t count = 1;
  for (TDataSource* source : dataSources_) count = std::max(count, source->LinkBufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int32_t count) {
  if (count == bufferCount_ && !buffers_.empty()) return;
  // Shrinking drops records from the start of the ring, keeping the active
  // one inside it.
  if (count < recordCount_) {
    // With 10 records, record 7 active and a new count of 5, five are dropped and the active index
    // becomes 2. With record 2 active only two are dropped, the active index becomes 0, and the
    // surplus is cut from the end.
    const int32_t drop = std::min(recordCount_ - count, activeRecord_);
    for (int32_t i = 0; i < drop; ++i) MoveBuffer(0, static_cast<int32_t>(buffers_.size()) - 1);
    activeRecord_ -= drop;
    // If the record under the cursor was dropped, its index becomes -1, so the next
    // SetCurrentRecord really moves the cursor.
    if (currentRecord_ >= 0) currentRecord_ = currentRecord_ >= drop ? currentRecord_ - drop : -1;
    recordCount_ = std::min(recordCount_ - drop, count);
  }
  // The extra buffer is the spare one that fetches read into.
  const size_t wanted = static_cast<size_t>(count) + 1;
  while (buffers_.size() > wanted) {
    TRecordBuffer buffer = buffers_.back();
    buffers_.pop_back();
    FreeRecordBuffer(buffer);
  }
  while (buffers_.size() < wanted) buffers_.push_back(AllocRecordBuffer());
  bufferCount_ = count;
  if (state_ == dsBrowse || state_ == dsOpening) {
    const bool wasEmpty = recordCount_ == 0;
    GetNextRecords();
    // A ring that grows near the end of the data finds too few records ahead, so the rest comes
    // from before the first one. A ring that was empty is only filled forward.
    if (recordCount_ < bufferCount_ && !wasEmpty) GetPriorRecords();
  }
}

// Only the pointers change places. Moving 0 to 2 in A B C gives B C A.
void TDataSet::MoveBuffer(int32_t from, int32_t to) {
  if (from == to) return;
  TRecordBuffer buffer = buffers_[static_cast<size_t>(from)];
  buffers_.erase(buffers_.begin() + from);
  buffers_.insert(buffers_.begin() + to, buffer);
}

// Declares the buffer at index 0 the only valid record. It clears both end flags, so callers that
// stand at an end set theirs again afterwards.
void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

// Forgets the records but keeps the buffers allocated, unlike FreeBuffers.
void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

// Puts the cursor on the record held at a ring index. currentRecord_ remembers that index to save
// repeated moves, and -1 means the position is not known.
void TDataSet::SetCurrentRecord(int32_t index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    // Insert into an empty data set marks its record bfBOF and Append marks its record bfEOF. Such
    // a record has no place of its own yet, so the cursor goes to that end of the data.
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (recordCount_ > 0) {
    SetCurrentRecord(recordCount_ - 1);
    if (state_ == dsInsert && currentRecord_ == activeRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  // Reading into the spare buffer leaves the valid records untouched when there is nothing more to
  // fetch.
  const bool ok = GetRecord(SpareBuffer(), mode, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else if (recordCount_ < bufferCount_) {
    ++recordCount_;
  } else {
    // In a full ring the oldest record makes room: A B C with D in the spare buffer becomes B C D,
    // and A's buffer is the new spare.
    MoveBuffer(0, recordCount_);
  }
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  const bool ok = GetRecord(SpareBuffer(), gmPrior, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // The spare buffer moves to the front. In a full ring A B C, a fetched Z gives Z A B, and C's
    // buffer becomes the spare.
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      // While the ring grows, the active index follows its record. In a full ring it stays, and so
      // names the record before, which MoveBy relies on.
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int32_t TDataSet::GetNextRecords() {
  int32_t fetched = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++fetched;
  return fetched;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t fetched = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++fetched;
  return fetched;
}

void TDataSet::Resync(uint8_t mode) {
  // Exact mode fails when the record itself cannot be read. Otherwise the next and then the prior
  // record stand in for it, and the ring is emptied if there is none.
  if ((mode & rmExact) != 0) {
    CursorPosChanged();
    if (GetRecord(SpareBuffer(), gmCurrent, true) != grOK) DatabaseError(kRecordNotFound);
  } else if (GetRecord(SpareBuffer(), gmCurrent, false) != grOK && GetRecord(SpareBuffer(), gmNext, false) != grOK &&
             GetRecord(SpareBuffer(), gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // This is the number of records wanted before the current one. Centred in 9 buffers it is 4;
  // otherwise it is the old active index, which keeps the record at the same row of the window.
  int32_t count = (mode & rmCenter) != 0 ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Close to the end the forward fetch stops short, and the remaining buffers are filled from
    // before.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

// ---- navigation -------------------------------------------------------------------

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll, *this);
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  // The fetches above cleared bof_, so it is set once they are done; Last does the same with eof_.
  bof_ = true;
  DataEvent(deDataSetChange, 0);
  Fire(AfterScroll, *this);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll, *this);
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  eof_ = true;
  DataEvent(deDataSetChange, 0);
  Fire(AfterScroll, *this);
}

// Returns the distance really moved, negative when going back and shorter than asked when an end
// is reached. The active index walks inside the ring first, and a record is fetched only at its
// edge.
int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  int32_t moved = 0;
  Fire(BeforeScroll, *this);
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    const int32_t oldRecordCount = recordCount_;
    int32_t scrolled = 0;
    try {
      while (distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          // Must be read before the fetch, which may fill the last free buffer. A growing ring
          // leaves the other records in their rows; a full one moves them by one. In a full ring
          // of 3 with the last record active, MoveBy(2) reports a scroll of -2.
          const int32_t shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          scrolled -= shift;
          if (activeRecord_ < recordCount_ - 1) ++activeRecord_;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          const int32_t shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          scrolled += shift;
          if (activeRecord_ > 0) --activeRecord_;
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      DataEvent(recordCount_ != oldRecordCount ? deDataSetChange : deDataSetScroll, scrolled);
      throw;
    }
    // An offset describes the change only while the number of records is the same; otherwise the
    // sources are told to take everything anew.
    DataEvent(recordCount_ != oldRecordCount ? deDataSetChange : deDataSetScroll, scrolled);
  }
  Fire(AfterScroll, *this);
  return moved;
}

void TDataSet::Refresh() {
  Fire(BeforeRefresh, *this);
  CheckBrowseMode();
  // The cursor goes to the active record first, so that Resync finds its way back to it.
  UpdateCursorPos();
  try {
    InternalRefresh();
  } catch (...) {
    Resync(0);
    throw;
  }
  Resync(0);
  Fire(AfterRefresh, *this);
}

// ---- editing ------------------------------------------------------------------------

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent) {
  // Repeats the operation until it succeeds or the error handler gives up. Without a handler the
  // action stays daFail and the error goes on to the caller; daAbort ends in EAbort, and another
  // answer tries again.
  for (;;) {
    try {
      UpdateCursorPos();
      operation();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (errorEvent) errorEvent(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // There is nothing to edit in an empty data set, so a new record is begun instead.
  if (recordCount_ == 0) {
    CheckActive();
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit, *this);
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  // The state changes only after InternalEdit has succeeded, so a failed attempt leaves the data
  // set browsing.
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit, *this);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert, *this);
  Fire(BeforeScroll, *this);
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    Fire(OnNewRecord, *this);
  } catch (...) {
    // An error in OnNewRecord takes the new record back and returns to browse.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  // Values set by OnNewRecord do not count as a change, so CheckBrowseMode cancels an otherwise
  // untouched new record instead of posting it.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert, *this);
  Fire(AfterScroll, *this);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The bookmark is taken before the new buffer occupies the active index. The new record carries
  // it to mark where it was inserted.
  const TBookmark current = recordCount_ > 0 ? GetBookmarkData(ActiveBuffer()) : TBookmark();
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (recordCount_ == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else
    SetBookmarkData(buffer, current);
  if (recordCount_ < bufferCount_) ++recordCount_;
  // The record that fell off the end of a full ring is gone from it.
  if (currentRecord_ >= activeRecord_) currentRecord_ = currentRecord_ + 1 < recordCount_ ? currentRecord_ + 1 : -1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  // The bfEOF flag of the new record sends the cursor to the end, so the last existing records are
  // fetched in front of it and it ends up at the bottom.
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  DataEvent(deUpdateRecord, 0);
  if (state_ == dsEdit || state_ == dsInsert) {
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforePost, *this);
    // If posting fails, the exception skips the change of state below, and the record stays in
    // edit or insert with its values.
    CheckOperation([this] { InternalPost(); }, OnPostError);
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterPost, *this);
  } else if (state_ == dsSetKey) {
    SetState(dsBrowse);
  }
}

void TDataSet::Cancel() {
  if (state_ == dsEdit || state_ == dsInsert) {
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeCancel, *this);
    // Cancelling an insert makes another record active, hence the scroll events. The state must be
    // read here, before it changes to browse.
    const bool scrollEvents = state_ == dsInsert;
    if (scrollEvents) Fire(BeforeScroll, *this);
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterCancel, *this);
    if (scrollEvents) Fire(AfterScroll, *this);
  } else if (state_ == dsSetKey) {
    SetState(dsBrowse);
  }
}

void TDataSet::Delete() {
  CheckActive();
  // An inserted record that was never posted has nothing to delete, so it is only dropped.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(kEmpty);
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete, *this);
  Fire(BeforeScroll, *this);
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  // The deleted record can no longer be read, so Resync settles on the next one, or on the prior
  // one after deleting the last.
  Resync(0);
  Fire(AfterDelete, *this);
  Fire(AfterScroll, *this);
}

void TDataSet::SetRecordValues(const std::vector<TVlnVariant>& values) {
  // Values go by field position. Surplus values are ignored, fields without a value keep what they
  // have, and a calculated field uses up its position without being set.
  for (size_t i = 0; i < values.size() && i < static_cast<size_t>(fields_.Count()); ++i) {
    TField& field = *fields_[static_cast<int>(i)];
    if (!field.Calculated()) SetFieldValue(field, values[i]);
  }
}

void TDataSet::AppendRecord(const std::vector<TVlnVariant>& values) {
  Append();
  SetRecordValues(values);
  Post();
}

void TDataSet::InsertRecord(const std::vector<TVlnVariant>& values) {
  Insert();
  SetRecordValues(values);
  Post();
}

void TDataSet::CheckEditing() const {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(kNotEditing);
}

// ---- fields -------------------------------------------------------------------------

void TDataSet::SetFieldValue(TField& field, const TVlnVariant& value) {
  const bool calculating = state_ == dsCalcFields || state_ == dsInternalCalc;
  // While calculating, only calculated fields may be written; at other times the data set must be
  // in edit, insert or set-key state.
  if (calculating ? !field.Calculated() : (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey))
    DatabaseError(kNotEditing);
  // A read-only field (an auto-increment key) still takes a search key.
  if (!calculating && (field.Calculated() || (field.ReadOnly && state_ != dsSetKey)))
    DatabaseErrorFmt(kFieldReadOnly, field.FieldName().c_str());
  // Validation comes before the value is stored, so a handler can refuse it by throwing.
  if (field.OnValidate && !calculating) field.OnValidate(field);
  SetFieldData(field, value);
  if (!calculating) {
    modified_ = true;
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&field));
    if (field.OnChange) field.OnChange(field);
  }
}

TRecordBuffer TDataSet::GetActiveRecordBuffer() {
  switch (state_) {
    case dsBrowse:
    case dsEdit:
    case dsInsert:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
      // A calculation reads the record being filled, which during a fetch is not the active one.
      return calcBuffer_;
    default:
      return nullptr;
  }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (buffer == nullptr || calcFieldsSize_ == 0) return;
  // With AutoCalcFields off, the fields are calculated only while a record is edited or inserted.
  if (!AutoCalcFields && state_ != dsInsert && state_ != dsEdit) return;
  const TDataSetState old = SetTempState(dsCalcFields);
  TRecordBuffer oldBuffer = calcBuffer_;
  calcBuffer_ = buffer;
  try {
    // Ring buffers are reused, so results of an earlier record are cleared first.
    ClearCalcFields(buffer);
    for (int i = 0; i < fields_.Count(); ++i) {
      TField& field = *fields_[i];
      if (!field.Calculated()) continue;
      // The local shared pointer keeps the calculator alive during the call, even if the field is
      // given another one meanwhile.
      if (std::shared_ptr<TFieldCalculator> calculator = field.Calculator()) calculator->Calculate(field);
    }
    Fire(OnCalcFields, *this);
  } catch (...) {
    calcBuffer_ = oldBuffer;
    RestoreState(old);
    throw;
  }
  calcBuffer_ = oldBuffer;
  RestoreState(old);
}

void TDataSet::InitFieldDefs() {
  fieldDefs_.Clear();
  InternalInitFieldDefs();
  fieldDefs_.Updated = true;
}

void TDataSet::UpdateFieldDefs() {
  if (fieldDefs_.Updated) return;
  if (Active()) {
    InitFieldDefs();
    return;
  }
  OpenCursor(true);
  fieldDefs_.Updated = true;
}

TField* TDataSet::AddField(std::unique_ptr<TField> field) {
  field->dataSet_ = this;
  return fields_.Add(std::move(field));
}

void TDataSet::CreateFields() {
  // Before any calculated field: the data fields keep the definitions'
  // positions, which the value lists of InsertRecord and AppendRecord follow.
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_[i];
    auto made = std::make_unique<TField>(def.Name, def.DataType, def.Size);
    made->dataSet_ = this;
    TField* field = fields_.Insert(i, std::move(made));
    field->Required = def.Required;
  }
}

// The calculated fields were added from outside and stay for the next open.
void TDataSet::DestroyFields() {
  fields_.RemoveIf([](const TField& field) { return !field.Calculated(); });
}

void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  for (int i = 0; i < fields_.Count(); ++i) {
    TField& field = *fields_[i];
    field.dataSet_ = this;
    if (field.Calculated()) {
      field.fieldNo_ = -1;
      // Calculated fields lie one behind the other, each taking one byte more than its data. Data
      // sizes of 4 and 20 give offsets 0 and 5 and a total of 26.
      field.offset_ = calcFieldsSize_;
      calcFieldsSize_ += field.DataSize() + 1;
      continue;
    }
    if (!binding) continue;
    const int def = fieldDefs_.IndexOf(field.FieldName());
    if (def < 0) DatabaseErrorFmt("Feld '%s' nicht gefunden", field.FieldName().c_str());
    field.fieldNo_ = fieldDefs_[def].FieldNo;
  }
}

ThvStream* TDataSet::CreateBlobStream(TField&, TBlobStreamMode) { return nullptr; }

// ---- bookmarks -----------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
  return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() { return BookmarkAvailable() ? GetBookmarkData(ActiveBuffer()) : TBookmark(); }

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  Fire(BeforeScroll, *this);
  InternalGotoBookmark(bookmark);
  // Exact mode makes a bookmark whose record is gone an error instead of landing on a neighbour.
  Resync(rmExact | rmCenter);
  Fire(AfterScroll, *this);
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

// Only empty bookmarks are ordered here, after filled ones. Two filled ones compare as equal.
int32_t TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  return 0;
}

// ---- searching and filtering -------------------------------------------------------------

bool TDataSet::Locate(const std::string&, const std::vector<TVlnVariant>&, TLocateOptions) { return false; }

std::vector<TVlnVariant> TDataSet::Lookup(const std::string&, const std::vector<TVlnVariant>&, const std::string&) {
  TVlnVariant null;
  VlnVarSetNull(null);
  return {null};
}

bool TDataSet::FindRecord(bool, bool) { return false; }

void TDataSet::SetFiltered(bool value) {
  if (Active()) {
    CheckBrowseMode();
    if (filtered_ == value) return;
    filtered_ = value;
    // The ring still holds records fetched under the old setting, so it is filled again from the
    // start.
    First();
  } else {
    filtered_ = value;
  }
}

void TDataSet::SetFilterText(const std::string& text) {
  if (Active()) CheckBrowseMode();
  filterText_ = text;
  // While filtering is off, the text is only stored.
  if (Active() && filtered_) First();
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  if (Active()) CheckBrowseMode();
  filterOptions_ = options;
  if (Active() && filtered_) First();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active()) CheckBrowseMode();
  onFilterRecord_ = std::move(handler);
  if (Active() && filtered_) First();
}

// ---- data sources ----------------------------------------------------------------------

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // The ring is brought to size before the sources hear of the new state, so they find the records
  // they asked for.
  if (event == deUpdateState && state_ != dsInactive && state_ != dsOpening) UpdateBufferCount();
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) source->DataEvent(event, info);
}

void TDataSet::AddDataSource(TDataSource* source) {
  if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
    dataSources_.push_back(source);
  // The new source may show more records than the ring holds so far.
  if (Active() && state_ == dsBrowse) UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  // The ring keeps its size here; it is adjusted at the next UpdateBufferCount.
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
}
