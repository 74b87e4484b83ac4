// The engine data set: opening and closing, the buffers, navigation,
// bookmarks, record and sequence numbers, the editing cycle and the
// renumbering notification (see VlnDataSet.h).
#include "components/dataset/VlnDataSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/api/VlnApiDispatch.h"
#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

// Drives one engine cursor for the base data set. Fetches move the cursor and copy its record into
// a buffer, which also holds the record number, sequence number, bookmark flag, deleted mark and
// cache slots. Because the cursor stays on a real record at either end of the data, position_
// separately remembers whether the data set is before the first record, on one, or after the last.
// Editing starts in the engine, changes the active buffer, and posting hands the record, then its
// blobs and relations, back to the engine. InternalOpen has to set layout_ before any buffer is
// allocated.
const char* const kDeleted = "This record has been deleted";
const char* const kReadOnly = "Ein schreibgeschützte Datenmenge kann nicht geändert werden";

// The engine's renumbering notification: every data set on that cursor of
// that session hears it.  Called from inside an engine call; nothing may
// unwind into the engine.
void RenumberNotification(int32_t session, int32_t cursor, int32_t a, int32_t b) {
  try {
    // The mutex is recursive, so a thread that already holds it and gets here through an engine
    // call does not block itself.
    std::lock_guard<std::recursive_mutex> guard(VlnDatabaseListLock());
    for (int i = 0; i < VlnDatabaseCount(); ++i) {
      auto* database = dynamic_cast<TVlnDatabase*>(VlnRegisteredDatabaseAt(i));
      // Cursor handles are compared only once the session matches, so an equal cursor number in
      // another session is left alone.
      if (database == nullptr || database->SessionHandle() != session) continue;
      for (int k = 0; k < database->DataSetCount(); ++k) {
        auto* dataSet = dynamic_cast<TVlnDataSet*>(database->DataSets(k));
        if (dataSet != nullptr && dataSet->CursorHandle() == cursor) dataSet->RecordRenumbered(a, b);
      }
    }
  } catch (...) {
    // The buffers keep their numbers; a later refill reads them anew.
  }
}

}  // namespace

// A record buffer refers to its cache entry by index into these 100 slots, and -1 stands for no
// entry. InternalClose restores both vectors to this size.
TVlnDataSet::TVlnDataSet(TComponent* owner)
    : TDataSet(owner), blobCaches_(100), relationCaches_(100), fieldDefsVln_(FieldDefs()) {}

TVlnDataSet::~TVlnDataSet() {
  BeginDestroy();
  try {
    if (Active()) Close();
  } catch (...) {
    // A destructor cannot report; the cursor is closed below all the same.
  }
  // After a normal Close cursor_ is already 0. It is still set when Close failed early, or when
  // OpenCursor opened it for an info query and the data set never became active.
  if (cursor_ > 0) {
    VlnCloseCursor(cursor_);
    cursor_ = 0;
  }
}

void TVlnDataSet::Assign(const TDataSet& source) {
  filtered_ = source.Filtered();
  const auto* other = dynamic_cast<const TVlnDataSet*>(&source);
  if (other == nullptr) return;
  // Going through the setter instead of copying the field means that an active data set is closed
  // and reopened when the name differs.
  SetDatabaseName(other->databaseName_);
  foreignKeyDefs_.Assign(other->foreignKeyDefs_);
  OnResolveLink = other->OnResolveLink;
  OnWriteFieldError = other->OnWriteFieldError;
  OnProgress = other->OnProgress;
  ResolveAllLinks = other->ResolveAllLinks;
}

// ---- properties and database --------------------------------------------------------

void TVlnDataSet::SetDatabaseName(const std::string& name) {
  std::string stored = name;
  // One trailing separator is dropped before comparing, so "C:\Data\" and "C:\Data" count as the
  // same name and cause no reopening.
  if (!stored.empty() && (stored.back() == '\\' || stored.back() == '/')) stored.pop_back();
  if (stored == databaseName_) return;
  // While the component is being loaded, only the name is kept. Nothing is closed or opened, and
  // the database is looked up when it is first needed.
  if ((ComponentState() & csReading) != 0) {
    database_ = nullptr;
    databaseName_ = stored;
    return;
  }
  const bool wasActive = Active();
  // Closing comes before the name changes, because InternalClose still has to unregister from the
  // old database_.
  if (wasActive) Close();
  database_ = nullptr;
  databaseName_ = stored;
  if (wasActive) Open();
}

std::string TVlnDataSet::Version() const {
  const int32_t v = VlnGetEngineVersion();
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d/%d.%d.%d", 5, 0, 17, v / 1000, (v % 1000) / 100, v % 10);
  return text;
}

TVlnDatabase* TVlnDataSet::GetDatabase() {
  ConnectDatabase();
  return database_;
}

// The lookup by name happens only while database_ is null. That is why a change of name has to
// clear the pointer; otherwise this would merely reconnect the old database.
void TVlnDataSet::ConnectDatabase() {
  if (database_ == nullptr) {
    database_ = VlnConnectDatabaseFor(databaseName_);
    return;
  }
  database_->SetConnected(true);
}

// Answers without connecting anything: it uses the database already held or a component found by
// name. If there is none, or it has no name, databaseName_ itself is taken as the directory.
std::string TVlnDataSet::GetTableDirectory() {
  TVlnDatabase* database = database_ != nullptr ? database_ : VlnFindDatabaseComponent(databaseName_);
  if (database == nullptr || database->DatabaseName().empty()) return databaseName_;
  if (database->DatabaseType() == dbtSingleFile) return "\\";
  return database->Location();
}

// Only negative values are errors. Zero and positive values pass, so calls that return a count or
// a size can be checked with it before the value is used.
void TVlnDataSet::Check(int32_t status, const std::string& text) {
  if (status < 0) VlnDatabaseError(Session(), text, status);
}

void TVlnDataSet::GetOrderName(std::string& name) { name = Filtered() ? "Markierung" : "Nummer"; }

// ---- opening and closing ---------------------------------------------------------------

void TVlnDataSet::OpenCursor(bool infoQuery) {
  // An info query does not go through InternalOpen first, yet InternalInitFieldDefs reads the
  // definitions through cursor_, so the cursor must exist before the base runs.
  if (infoQuery && cursor_ <= 0) OpenEngineCursor();
  TDataSet::OpenCursor(infoQuery);
}

void TVlnDataSet::InternalOpen() {
  OpenEngineCursor();
  if (cursor_ <= 0) DatabaseError("Kein Cursor geöffnet");
  canModify_ = VlnCanModify(cursor_) > 0;
  VlnSetRenumberCallback(cursor_, &RenumberNotification);
  if (database_ != nullptr) database_->RegisterClient(this);
  SetBookmarkSize(4);
  FieldDefs().Updated = false;
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  for (int i = 0; i < FieldCount(); ++i) {
    TField& field = *Fields()[i];
    // Only automatically created fields take the read-only flag from the definition; fields set up
    // beforehand keep their own. Fields without a positive field number are passed over.
    if (field.FieldNo() > 0 && DefaultFields()) field.ReadOnly = FieldDefOf(field).ReadOnly;
  }
  // Blob fields get consecutive indexes, other fields -1. For the fields number, memo, number,
  // blob the result is -1, 0, -1, 1 and the count is 2.
  blobFieldIndexes_.assign(static_cast<size_t>(FieldCount()), -1);
  blobFieldCount_ = 0;
  for (int i = 0; i < FieldCount(); ++i)
    if (IsBlobField(*Fields()[i])) blobFieldIndexes_[static_cast<size_t>(i)] = blobFieldCount_++;
  tableLevel_ = static_cast<int16_t>(VlnGetTableLevel(cursor_));
  const int32_t recordSize = VlnGetRecordSize(cursor_);
  // A negative size is an error status and must be caught before it goes into the layout, from
  // which the buffers are allocated.
  Check(recordSize, "Opening cursor");
  layout_.Set(recordSize, CalcFieldsSize());
  scratch_.assign(512, 0);
  // No record has been fetched yet, so the first gmNext asks for the first record instead of
  // moving on by one.
  position_ = psBeforeFirst;
}

// Replaces the cursor alone: fields, layout, buffers and position_ stay as they are. The new
// handle needs the renumbering callback again. cursor_ is zeroed before opening, so a failure does
// not leave the closed handle behind to be closed twice.
void TVlnDataSet::ReopenEngineCursor() {
  if (cursor_ > 0) VlnCloseCursor(cursor_);
  cursor_ = 0;
  OpenEngineCursor();
  if (cursor_ <= 0) DatabaseError("Kein Cursor geöffnet");
  VlnSetRenumberCallback(cursor_, &RenumberNotification);
}

void TVlnDataSet::InternalClose() {
  // The cursor goes first: an automatic database frees its session when
  // its last data set leaves it.
  if (cursor_ > 0) {
    VlnCloseCursor(cursor_);
    cursor_ = 0;
  }
  TVlnDatabase* database = database_;
  // The member is cleared so that it does not keep pointing at a database this data set has left.
  // The next opening finds one again by databaseName_.
  database_ = nullptr;
  if (database != nullptr) database->UnRegisterClient(this);
  scratch_.clear();
  // Clearing first matters: resizing a vector that already has 100 entries would keep their old
  // contents.
  relationCaches_.clear();
  relationCaches_.resize(100);
  blobCaches_.assign(100, {});
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

void TVlnDataSet::InternalInitFieldDefs() { VlnReadFieldDefs(cursor_, fieldDefsVln_); }

// ---- buffers -----------------------------------------------------------------------------

TRecordBuffer TVlnDataSet::AllocRecordBuffer() {
  auto* buffer = new uint8_t[static_cast<size_t>(layout_.BufferSize())]();
  // The allocation is zeroed, but 0 is a valid slot. Without -1 here, freeing or clearing the new
  // buffer would empty slot 0, which may belong to another buffer.
  layout_.SetBlobSlot(buffer, -1);
  layout_.SetRelationSlot(buffer, -1);
  return buffer;
}

void TVlnDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // The caches have to go before the memory, since the slot numbers that lead to them are stored
  // in the buffer.
  FreeBlobCache(buffer);
  FreeRelationCache(buffer);
  delete[] buffer;
  buffer = nullptr;
}

// A bookmark is the four-byte record number, copied out of the buffer. It therefore does not
// follow when RecordRenumbered later changes the buffer's number.
TBookmark TVlnDataSet::GetBookmarkData(TRecordBuffer buffer) {
  TBookmark bookmark(4);
  ThvMemory::WriteInteger(bookmark.data(), 0, layout_.RecordNo(buffer));
  return bookmark;
}

void TVlnDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
  if (bookmark.size() >= 4) layout_.SetRecordNo(buffer, ThvMemory::ReadInteger(bookmark.data(), 0));
}

TBookmarkFlag TVlnDataSet::GetBookmarkFlag(TRecordBuffer buffer) { return layout_.Flag(buffer); }
void TVlnDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { layout_.SetFlag(buffer, flag); }

void TVlnDataSet::ClearRecordBuffer(TRecordBuffer buffer) {
  // Only the record bytes and calculated fields are zeroed. The bookkeeping behind them is reset
  // through its own calls, because a zeroed slot number would mean slot 0 and not "none".
  std::fill(buffer, buffer + layout_.BlobIndexOffset(), 0);
  FreeBlobCache(buffer);
  FreeRelationCache(buffer);
  layout_.SetSequence(buffer, 0);
  // With this flag GetCurrentRecord refuses the buffer, as it accepts bfCurrent only.
  layout_.SetFlag(buffer, bfEOF);
  layout_.SetRecordNo(buffer, 0);
  layout_.SetDeleted(buffer, false);
}

void TVlnDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::fill(buffer + layout_.RecordSize, buffer + layout_.BlobIndexOffset(), 0);
}

void TVlnDataSet::FreeRelationCache(TRecordBuffer buffer) {
  const int32_t slot = layout_.RelationSlot(buffer);
  // The entry is emptied but stays in the vector, so the slot numbers held by other buffers remain
  // right.
  if (slot >= 0 && static_cast<size_t>(slot) < relationCaches_.size()) relationCaches_[static_cast<size_t>(slot)].clear();
  layout_.SetRelationSlot(buffer, -1);
}

void TVlnDataSet::InternalInitRecord(TRecordBuffer buffer) { ClearRecordBuffer(buffer); }

TRecordBuffer TVlnDataSet::GetActiveRecordBuffer() {
  switch (State()) {
    case dsBrowse:
      // An empty data set still has an active buffer. It is wiped so that its fields show no
      // values left over from an earlier record.
      if (IsEmpty()) {
        TRecordBuffer buffer = ActiveBuffer();
        if (buffer != nullptr) ClearRecordBuffer(buffer);
        return buffer;
      }
      return ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
      return CalcBuffer();
    case dsFilter:
      // This is the record GetRecord is just showing to the filter handler, which need not be the
      // active one.
      return filterBuffer_;
    default:
      return nullptr;
  }
}

// ---- fetching ----------------------------------------------------------------------------

TGetResult TVlnDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  TGetResult result;
  bool accepted;
  // Repeats the fetch until the filter handler accepts a record or the data ends. Going forward
  // from record 1 with record 2 rejected, the loop fetches 2, then 3, and returns 3.
  do {
    result = FetchRecord(buffer, mode, doCheck);
    accepted = true;
    if (result == grOK && Filtered() && OnFilterRecord()) {
      const TDataSetState old = SetTempState(dsFilter);
      // The handler runs in state dsFilter, where GetActiveRecordBuffer returns this pointer, so
      // its field reads see the candidate record.
      filterBuffer_ = buffer;
      try {
        OnFilterRecord()(*this, accepted);
      } catch (...) {
        RestoreState(old);
        throw;
      }
      RestoreState(old);
      // Fetching the current record again would give the same rejected record for ever, so a
      // rejection ends the loop as an error.
      if (!accepted && mode == gmCurrent) result = grError;
    }
  } while (!accepted && result == grOK);
  return result;
}

TGetResult TVlnDataSet::FetchRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  TGetResult result = grOK;
  int32_t status = 0;
  switch (mode) {
    case gmCurrent:
      status = VlnMoveBy(cursor_, 0);
      if (status == kVlnStatusNoRecord) {
        result = position_ == psBeforeFirst ? grBOF : grEOF;
      } else if (status < 0) {
        result = grError;
      } else {
        position_ = psOnRecord;
      }
      break;
    case gmNext:
      // InternalFirst leaves the cursor on the first record with the position before it. Moving by
      // one from there would skip that record, so it is fetched by name of its place.
      if (position_ == psBeforeFirst) {
        status = VlnFirstRecord(cursor_);
        // Going to the first or last record must return a positive value to succeed, while the
        // relative moves also accept 0.
        if (status > 0) {
          position_ = psOnRecord;
        } else if (status == kVlnStatusNoRecord) {
          result = grEOF;
          position_ = psAfterLast;
        } else {
          result = grError;
        }
      } else {
        status = VlnMoveBy(cursor_, 1);
        if (status == kVlnStatusNoRecord) {
          result = grEOF;
          position_ = psAfterLast;
        } else if (status < 0) {
          result = grError;
        } else {
          position_ = psOnRecord;
        }
      }
      break;
    case gmPrior:
      // The mirror of gmNext: after the last record, going back means the last record itself, not
      // the one before it.
      if (position_ == psAfterLast) {
        status = VlnLastRecord(cursor_);
        if (status > 0) {
          position_ = psOnRecord;
        } else if (status == kVlnStatusNoRecord) {
          result = grBOF;
          position_ = psBeforeFirst;
        } else {
          result = grError;
        }
      } else {
        status = VlnMoveBy(cursor_, -1);
        if (status == kVlnStatusNoRecord) {
          result = grBOF;
          position_ = psBeforeFirst;
        } else if (status < 0) {
          result = grError;
        } else {
          position_ = psOnRecord;
        }
      }
      break;
  }
  if (result != grOK) {
    ClearRecordBuffer(buffer);
    // A read failure is an error of its own, never the end of the data.
    if (status == kVlnStatusReadError) VlnDatabaseError(Session(), "Fetching record", status);
    // Other failures are raised only on request; without doCheck the caller receives grError.
    // Reaching either end is returned as a result and not raised.
    if (doCheck && result == grError) VlnDatabaseError(Session(), "Fetching record", status);
    return result;
  }
  ReadCurrentRecord(buffer);
  return result;
}

void TVlnDataSet::ReadCurrentRecord(TRecordBuffer buffer) {
  // The caches belong to the record the buffer held before, so they are dropped before the new one
  // is read.
  FreeBlobCache(buffer);
  FreeRelationCache(buffer);
  const int32_t status = VlnGetRecord(cursor_, buffer, layout_.RecordSize);
  if (status < 0) {
    // An unreadable record is raised, never shown as an empty row.
    ClearRecordBuffer(buffer);
    VlnDatabaseError(Session(), "Fetching record", status);
  }
  const int32_t n = VlnGetRecordNumber(cursor_);
  // Sequence 0 means "not known yet". GetRecNo works the numbers out when it meets a 0, which
  // spares every fetch that cost.
  layout_.SetSequence(buffer, 0);
  TBookmarkFlag flag = bfCurrent;
  if (position_ == psBeforeFirst)
    flag = bfBOF;
  else if (position_ == psAfterLast)
    flag = bfEOF;
  else if (n == 0)
    flag = bfInserted;
  layout_.SetFlag(buffer, flag);
  layout_.SetRecordNo(buffer, n);
  layout_.SetDeleted(buffer, false);
  // Comes last, because calculated fields are worked out from the record just read into this
  // buffer.
  GetCalcFields(buffer);
}

// ---- navigation -----------------------------------------------------------------------------

void TVlnDataSet::InternalFirst() {
  VlnFirstRecord(cursor_);
  // The cursor already stands on the first record; this position makes the next gmNext return that
  // record and not the second.
  position_ = psBeforeFirst;
}

void TVlnDataSet::InternalLast() {
  // During an insert the cursor goes to record 0, the number the new record carries until it is
  // posted.
  if (State() == dsInsert)
    VlnGoToRecord(cursor_, 0);
  else
    VlnLastRecord(cursor_);
  position_ = psAfterLast;
}

void TVlnDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  if (bookmark.size() < 4) return;
  const int32_t status = VlnGoToRecord(cursor_, ThvMemory::ReadInteger(bookmark.data(), 0));
  Check(status, "Going to bookmark");
  position_ = psOnRecord;
}

void TVlnDataSet::InternalSetToRecord(TRecordBuffer buffer) { PositionOnRecord(layout_.RecordNo(buffer)); }

void TVlnDataSet::PositionOnRecord(int32_t n) {
  if (VlnGetRecordNumber(cursor_) == n) {
    // A fetch past either end leaves the cursor on the edge record but the
    // position before the first or after the last; the next fetch from this
    // record would start over at that end and show the edge record twice.
    if (n > 0) position_ = psOnRecord;
    return;
  }
  if (n == 0) {
    VlnGoToRecord(cursor_, 0);
    return;
  }
  // Going by number finds the record in every order; the base keeps the
  // cursor on the ring's edge while scrolling, so this is rare.
  const int32_t reached = VlnGoToRecord(cursor_, n);
  // If the engine ends up anywhere but on n, the position counts as after the last record, and a
  // following gmPrior starts from the last one.
  position_ = reached == n ? psOnRecord : psAfterLast;
}

void TVlnDataSet::InternalRefresh() { VlnRefreshCursor(cursor_, 1); }

// ---- record and sequence numbers ------------------------------------------------------------

int32_t TVlnDataSet::GetCurrentRecordNo() {
  CheckActive();
  if (IsEmpty()) return -1;
  if (State() == dsInsert) return 0;
  TRecordBuffer buffer = GetActiveRecordBuffer();
  return buffer != nullptr ? layout_.RecordNo(buffer) : -1;
}

bool TVlnDataSet::IsSequenced() { return cursor_ > 0 && VlnIsSequenced(cursor_) == 1; }

void TVlnDataSet::UpdateSequenceNumbers() {
  const int32_t count = RecordCountInBuffers();
  if (!IsSequenced()) {
    // Without sequence numbers in the engine, the record number takes their place; SetRecNo reads
    // its argument the same way.
    for (int32_t i = 0; i < count; ++i) layout_.SetSequence(Buffer(i), layout_.RecordNo(Buffer(i)));
    return;
  }
  UpdateCursorPos();
  const int32_t s = VlnGetSequenceNo(cursor_);
  // The engine gives the number of the active record only, and the others are counted from it.
  // With s = 10 and active buffer 2, buffers 0 to 4 get 8 to 12. This needs the cursor on the
  // active record, hence UpdateCursorPos.
  for (int32_t i = 0; i < count; ++i) layout_.SetSequence(Buffer(i), s + i - ActiveRecord());
}

int32_t TVlnDataSet::GetRecNo() {
  CheckActive();
  for (int32_t i = 0; i < RecordCountInBuffers(); ++i) {
    // A single unknown number is enough to renumber all buffers, so the search stops there.
    if (layout_.Sequence(Buffer(i)) == 0) {
      UpdateSequenceNumbers();
      break;
    }
  }
  TRecordBuffer buffer = GetActiveRecordBuffer();
  return buffer != nullptr ? layout_.Sequence(buffer) : 0;
}

void TVlnDataSet::SetRecNo(int32_t n) {
  if (!IsSequenced()) {
    GotoRecordNo(n);
    return;
  }
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  const int32_t reached = VlnGoToPosition(cursor_, n);
  // A negative answer is an engine error and is reported with its status; any other mismatch means
  // there is no record at that position.
  if (reached != n) {
    if (reached < 0) VlnDatabaseErrorFmt(Session(), reached, "Positionieren auf Datensatz Nummer %d", n);
    DatabaseErrorFmt("Datensatz %d nicht gefunden", n);
  }
  // Set before Resync, because the fetches that refill the buffers choose their move by position_.
  position_ = psOnRecord;
  Resync(rmCenter);
  if (AfterScroll) AfterScroll(*this);
}

void TVlnDataSet::GotoRecordNo(int32_t n) {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  const int32_t reached = VlnGoToRecord(cursor_, n);
  if (reached != n) {
    if (reached < 0) VlnDatabaseErrorFmt(Session(), reached, "Positionieren auf Datensatz Nummer %d", n);
    DatabaseErrorFmt("Datensatz %d nicht gefunden", n);
  }
  position_ = psOnRecord;
  Resync(rmCenter);
  if (AfterScroll) AfterScroll(*this);
}

int32_t TVlnDataSet::GetRecordCount() {
  CheckActive();
  // The engine does not know the filter handler, so its count serves only without one. Otherwise
  // the records are fetched one by one and those accepted are counted: five records with two
  // rejected give 3.
  if (!(Filtered() && OnFilterRecord())) {
    const int32_t count = VlnGetRecordCount(cursor_);
    Check(count, "Counting records");
    return count;
  }
  TRecordBuffer buffer = AllocRecordBuffer();
  // Counting moves the cursor, so record and position are kept and put back on both the normal and
  // the failing path. The separate buffer leaves the displayed ones alone.
  const int32_t kept = VlnGetRecordNumber(cursor_);
  const TPositionState keptState = position_;
  int32_t count = 0;
  try {
    position_ = psBeforeFirst;
    while (GetRecord(buffer, gmNext, true) == grOK) ++count;
  } catch (...) {
    VlnGoToRecord(cursor_, kept);
    position_ = keptState;
    FreeRecordBuffer(buffer);
    throw;
  }
  VlnGoToRecord(cursor_, kept);
  position_ = keptState;
  FreeRecordBuffer(buffer);
  return count;
}

// ---- bookmarks ------------------------------------------------------------------------------

bool TVlnDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() < 4 || cursor_ <= 0) return false;
  const int32_t n = ThvMemory::ReadInteger(bookmark.data(), 0);
  // Checks the range against the table's own record count, not the cursor's. A number in range is
  // valid even if the filter would hide the record.
  return n > 0 && n <= VlnGetTableRecordCount(VlnGetCursorRelation(cursor_));
}

int32_t TVlnDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Two empty bookmarks are equal, and an empty one sorts after any other.
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  std::string order;
  GetOrderName(order);
  const int32_t answer = VlnCompareRecords(cursor_, ToEngineText(order).c_str(), ThvMemory::ReadInteger(a.data(), 0),
                                           ThvMemory::ReadInteger(b.data(), 0));
  Check(answer, "Comparing bookmarks");
  // The engine's answers 0, 1 and 2 become -1, 0 and 1. Negative answers are errors, so Check has
  // to see the value before the subtraction.
  return answer - 1;
}

bool TVlnDataSet::GetCurrentRecord(uint8_t* buffer) {
  if (IsEmpty() || layout_.Flag(ActiveBuffer()) != bfCurrent) return false;
  UpdateCursorPos();
  return VlnGetRecord(cursor_, buffer, layout_.RecordSize) == 0;
}

// ---- editing -----------------------------------------------------------------------------------

void TVlnDataSet::VerifyRemoteRecord(TRecordBuffer buffer) {
  // Only remote cursors need this comparison; for others the deleted mark set by RecordRenumbered
  // decides. The cursor is left on the record that was looked up.
  if (!IsRemoteCursor() || layout_.Deleted(buffer)) return;
  const int32_t n = layout_.RecordNo(buffer);
  if (n <= 0) return;
  std::vector<uint8_t> there(static_cast<size_t>(layout_.BufferSize()), 0);
  bool same = VlnGoToRecord(cursor_, n) == n && VlnGetRecord(cursor_, there.data(), layout_.RecordSize) == 0;
  if (same) {
    const int32_t id = GetRecordId(buffer);
    // A record number can be taken by another record, so the ids decide: if the buffer has id 7
    // and the same number now holds id 9, the buffer's record is gone. Without an id the record
    // bytes have to match.
    same = id != 0 ? GetRecordId(there.data()) == id
                   : std::memcmp(there.data(), buffer, static_cast<size_t>(layout_.RecordSize)) == 0;
  }
  if (!same) layout_.SetDeleted(buffer, true);
}

void TVlnDataSet::CheckNotDeleted(TRecordBuffer buffer) {
  VerifyRemoteRecord(buffer);
  if (layout_.Deleted(buffer)) DatabaseError(kDeleted);
}

void TVlnDataSet::InternalEdit() {
  TRecordBuffer buffer = ActiveBuffer();
  CheckNotDeleted(buffer);
  const int32_t reached = VlnGoToRecord(cursor_, layout_.RecordNo(buffer));
  // Going to the record takes over other sessions' changes: the record may
  // have been removed on the way.
  CheckNotDeleted(buffer);
  // Tested after the deleted check, so a record that was removed is reported as deleted and not as
  // a general read error.
  if (reached < 0) VlnDatabaseError(Session(), "Datensatz lesen", reached);
  const int32_t status = VlnEditRecord(cursor_);
  if (status < 0) VlnDatabaseError(Session(), "Datensatz lesen", status);
  position_ = psOnRecord;
  // Reads the record again once the engine is editing it, so that changes start from the engine's
  // content and not from an older copy.
  GetRecord(buffer, gmCurrent, true);
  FreeBlobCache(buffer);
}

void TVlnDataSet::InternalInsert() {
  int32_t status;
  // copySource_ is above 0 only while AppendCopy is running; otherwise a fresh record is appended.
  if (copySource_ > 0) {
    VlnGoToRecord(cursor_, copySource_);
    status = VlnAppendCopy(cursor_);
  } else {
    status = VlnAppendRecord(cursor_);
  }
  if (status < 0) VlnDatabaseErrorFmt(Session(), status, "Datensatz wird in Datenquelle %s eingefügt", Name().c_str());
  TRecordBuffer buffer = ActiveBuffer();
  Check(VlnGetRecord(cursor_, buffer, layout_.RecordSize), "Fetching record");
  layout_.SetSequence(buffer, 0);
  layout_.SetRecordNo(buffer, 0);
  layout_.SetDeleted(buffer, false);
  GetCalcFields(buffer);
}

void TVlnDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  int32_t status = VlnAppendRecord(cursor_);
  Check(status, "Datensatz anfügen");
  // The id of the new record is read before VlnSetRecord overwrites the whole record with the
  // caller's bytes, and is put back afterwards. Otherwise the record would carry whatever id the
  // buffer held.
  const int32_t id = VlnGetRecordId(cursor_);
  Check(VlnSetRecord(cursor_, buffer, layout_.RecordSize), "Datensatz anfügen");
  VlnPutIdValue(cursor_, id);
  status = VlnPostInsert(cursor_);
  if (status < 0) VlnDatabaseErrorFmt(Session(), status, "Datensatz anfügen");
  position_ = psOnRecord;
}

// Hands over the active buffer without posting it, which lets SyncCursor use it in the middle of
// an edit.
void TVlnDataSet::WriteRecordToEngine() {
  Check(VlnSetRecord(cursor_, ActiveBuffer(), layout_.RecordSize), "Writing record");
  WriteModifiedBlobs();
  WriteRelations();
}

void TVlnDataSet::PostInsertOrEdit(bool inserting) {
  TRecordBuffer buffer = ActiveBuffer();
  if (!inserting) {
    // The cursor may have moved since editing began, so it is brought back first. For an insert it
    // is not moved.
    const int32_t reached = VlnGoToRecord(cursor_, layout_.RecordNo(buffer));
    if (reached < 0)
      VlnDatabaseErrorFmt(Session(), reached, "Schreiben des Datensatzes in Datenmenge %s", Name().c_str());
  }
  WriteRecordToEngine();
  const int32_t status = inserting ? VlnPostInsert(cursor_) : VlnPostEdit(cursor_);
  if (status < 0) {
    if (inserting) VlnDatabaseErrorFmt(Session(), status, "Datensatz wird an Datenquelle %s angefügt", Name().c_str());
    VlnDatabaseErrorFmt(Session(), status, "Schreiben des Datensatzes in Datenmenge %s", Name().c_str());
  }
  if (inserting) position_ = psOnRecord;
}

void TVlnDataSet::InternalPost() {
  const bool inserting = State() == dsInsert;
  // The record and its relation pairs are one change: in a local session
  // they are written in one transaction, so a failure of either leaves
  // neither written.
  TVlnLocalSession* local = VlnApi::SessionKind(Session()) == VlnApi::kLocal ? VlnApi::LocalSession(Session()) : nullptr;
  bool hasRelations = false;
  const int32_t slot = layout_.RelationSlot(ActiveBuffer());
  if (slot >= 0 && static_cast<size_t>(slot) < relationCaches_.size())
    for (const auto& list : relationCaches_[static_cast<size_t>(slot)]) hasRelations = hasRelations || list != nullptr;
  // A transaction is opened only if there are relation lists to write and none is running. One
  // started by the caller is neither committed nor rolled back here.
  const bool own = hasRelations && local != nullptr && !local->InTransaction();
  if (own && local->StartTransaction() < 0) VlnDatabaseError(Session(), "Starting transaction", kVlnStatusTransactionFailed);
  try {
    PostInsertOrEdit(inserting);
  } catch (...) {
    if (own) local->EndTransaction(false);
    throw;
  }
  if (own) {
    const int16_t ended = local->EndTransaction(true);
    if (ended < 0) {
      // A failed commit is rolled back before the error is raised, so the session is not left in a
      // transaction.
      local->EndTransaction(false);
      VlnDatabaseErrorFmt(Session(), kVlnStatusTransactionFailed, "Schreiben des Datensatzes in Datenmenge %s",
                          Name().c_str());
    }
  }
  // The pairs are written: the lists now hold what the link table holds.
  if (slot >= 0 && static_cast<size_t>(slot) < relationCaches_.size()) {
    for (auto& list : relationCaches_[static_cast<size_t>(slot)]) {
      if (list == nullptr) continue;
      // An entry with stored id 0 and new id 5 becomes 5 and 5; one with stored id 5 and new id 0
      // is removed by the next step.
      for (TRelationEntry& entry : list->Entries) entry.StoredId = entry.NewId;
      std::erase_if(list->Entries, [](const TRelationEntry& e) { return e.NewId <= 0; });
    }
  }
}

void TVlnDataSet::InternalCancel() {
  if (State() == dsEdit) {
    Check(VlnCancelEdit(cursor_), "Cancelling record");
    return;
  }
  if (State() != dsInsert) return;
  TRecordBuffer buffer = ActiveBuffer();
  VlnSetRecord(cursor_, buffer, layout_.RecordSize);
  Check(VlnCancelInsert(cursor_), "Cancelling Record");
  position_ = psOnRecord;
  const TBookmarkFlag flag = layout_.Flag(buffer);
  // After a cancelled insert the cursor returns to the record the buffer names. Without a usable
  // number it goes to the last record, and if that fails the position is after the end.
  if (flag != bfBOF && flag != bfEOF && layout_.RecordNo(buffer) != 0) {
    InternalGotoBookmark(GetBookmarkData(buffer));
  } else if (VlnLastRecord(cursor_) < 0) {
    position_ = psAfterLast;
  }
}

void TVlnDataSet::InternalDelete() {
  if (!canModify_) DatabaseError(kReadOnly);
  TRecordBuffer buffer = ActiveBuffer();
  CheckNotDeleted(buffer);
  // Taking over other sessions' changes may tell of the record's removal.
  VlnGoToRecord(cursor_, layout_.RecordNo(buffer));
  CheckNotDeleted(buffer);
  // An edit still open in the engine is ended before its record is deleted.
  if (State() == dsEdit) VlnCancelEdit(cursor_);
  Check(VlnDeleteRecord(cursor_), "Datensatz löschen");
  if (VlnGetRecordCount(cursor_) == 0) position_ = psAfterLast;
}

void TVlnDataSet::AppendCopy() {
  UpdateCursorPos();
  // Append leads to InternalInsert, which reads this number. It is cleared on success and on
  // failure, or a later plain insert would become a copy too.
  copySource_ = VlnGetRecordNumber(cursor_);
  try {
    Append();
    // The copy counts as changed although no field has been edited yet.
    MarkModified();
  } catch (...) {
    copySource_ = 0;
    throw;
  }
  copySource_ = 0;
}

void TVlnDataSet::SyncCursor() {
  CheckActive();
  TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return;
  // Puts the engine cursor on the active record. During an edit or insert the unposted values
  // follow, so engine calls made next work with them.
  InternalSetToRecord(buffer);
  if (State() == dsEdit || State() == dsInsert) WriteRecordToEngine();
}

// ---- renumbering ----------------------------------------------------------------------------

void TVlnDataSet::RecordRenumbered(int32_t removed, int32_t moved) {
  if (moved < 0 || !Active()) return;
  const bool sequenced = IsSequenced();
  // All buffers, the spare one too: it may be the next one shown.
  const int32_t count = BufferCount() + 1;
  for (int32_t i = 0; i < count; ++i) {
    TRecordBuffer buffer = Buffer(i);
    // If record 3 is removed and record 10 takes its number, buffers holding 3 are marked deleted
    // here, and the second loop turns 10 into 3.
    if (layout_.RecordNo(buffer) == removed && !layout_.Deleted(buffer)) layout_.SetDeleted(buffer, true);
  }
  // The removed record was itself the one that would have moved, so no other buffer changes its
  // number.
  if (moved == removed) return;
  for (int32_t i = 0; i < count; ++i) {
    TRecordBuffer buffer = Buffer(i);
    // A removed record's buffer keeps its number: it names a record that
    // is gone, not the one that moves into its place.
    if (layout_.RecordNo(buffer) != moved || layout_.Deleted(buffer)) continue;
    layout_.SetRecordNo(buffer, removed);
    // Without engine sequence numbers the sequence is the record number, so both have to change
    // together.
    if (!sequenced) layout_.SetSequence(buffer, removed);
  }
}
