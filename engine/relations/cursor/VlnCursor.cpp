// The cursor's record side: creation and its accessor's notifications,
// navigation, columns and raw records, piecewise blob transfer, insert and
// edit.  Every operation answers a flat-interface status (VlnCursorStatus.h);
// engine errors behind a failure stay recorded in the session's services.
#include "engine/relations/cursor/VlnCursor.h"

#include <algorithm>

#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// The accessor answers errors as negated numbers. This one means that there is no record to go to,
// which the cursor keeps apart from a failed read.
constexpr int16_t kNoRecord = -vleRecordNotFound;
constexpr int kBookmarkGrowth = 1000;
constexpr int kInvalidParameter = 49;

// A status of the accessor's navigation as the cursor answers it.
int16_t NavigationStatus(int16_t result, int16_t success) {
  // The success value differs by caller: First and Last answer 1, MoveBy answers 0.
  if (result >= 0) return success;
  return result == kNoRecord ? kCursorNoRecord : kCursorReadError;
}

}  // namespace

// A cursor without a session is allowed: handle and session number fall back to 0, and methods
// that need the relation test for null. The lists are made before the events are set, because the
// renumber handler uses both of them. The handlers capture this, so the accessor must not outlive
// the cursor.
TVlnCursor::TVlnCursor(int16_t handle, const std::string& name, uint16_t slot, TVlnLocalSession* session)
    : session_(session), slot_(slot), handle_(handle) {
  relationHandle_ = session_ ? session_->GetRelationHandle(slot) : 0;
  accessor_ = std::make_unique<TVlnAccessor>(session_ ? session_->GetSessionNumber() : 0, name, slot);
  markList_ = std::make_unique<TVlnBookmarkList>(kBookmarkGrowth);
  spareList_ = std::make_unique<TVlnBookmarkList>(kBookmarkGrowth);
  accessor_->SetRenumberEvent([this](TVlnAccessor&, int32_t newNo, int32_t oldNo) { OnRenumbered(newNo, oldNo); });
  // A change is just noted here and not acted on within the notification.
  accessor_->SetChangeEvent([this] { relinkPending_ = true; });
  accessor_->SetResetEvent([this] { Marks().Clear(); });
}

// The accessor has to go first, since its event handlers reach into the cursor's lists, and no
// notification may arrive once those are being destroyed.
TVlnCursor::~TVlnCursor() {
  // The accessor leaves its relation's listeners; the lists go with it.
  accessor_.reset();
}

TVlnServices* TVlnCursor::Services() const { return session_ ? session_->Services() : nullptr; }

TVlnRelation* TVlnCursor::GetRelation() const { return session_ ? session_->GetRelation(slot_) : nullptr; }

// While the marks are the order, they live in the accessor's bookmark list, otherwise in the
// cursor's own. Code that wants the marks in use has to ask here and not take markList_ directly.
TVlnBookmarkList& TVlnCursor::Marks() { return markOrder_ ? accessor_->GetBookmarkList() : *markList_; }

// Follows a deletion, after which record oldNo bears the number newNo. Just the cursor's own two
// lists are handled, as the accessor keeps its bookmark list in step itself.
void TVlnCursor::OnRenumbered(int32_t newNo, int32_t oldNo) {
  for (TVlnBookmarkList* list : {markList_.get(), spareList_.get()}) {
    // The entry of the deleted record must go before the moved one takes its number. With the list
    // 1, 6 and record 6 moved to 1, the entry 1 is removed and 6 becomes 1, leaving one entry; the
    // other way round, the list would hold 1 twice and could lose the moved record.
    list->Remove(newNo);
    const int32_t entry = list->IndexOf(oldNo);
    if (entry >= 0) list->SetItem(entry, newNo);
  }
  if (renumberCallback_)
    renumberCallback_(session_ ? session_->GetSessionNumber() : 0, handle_, newNo, oldNo);
}

// ==============================================================================
// Creation order and reset
// ==============================================================================

int16_t TVlnCursor::InitOrder() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kCursorBadAccess;
  VlnSetSingle(slot_, tableSet_);
  dependencySet_ = relation->LinkedTables;
  VlnSetInclude(dependencySet_, slot_);
  markOrder_ = false;
  // A negative count means that the relation cannot say how many records it has. The cursor then
  // goes by the index in IdSlot, unless that is 255, which stands for no such index.
  if (relation->GetRecordCount() < 0 && relation->IdSlot != 255)
    accessor_->SetOrder(kOrderIndex, relation->IdSlot);
  else
    accessor_->SetOrder(kOrderRecord, kNoIndex);
  return ApplyLink();
}

void TVlnCursor::Reset() {
  // An insert or edit in progress is dropped without being stored.
  accessor_->Cancel();
  markList_->Clear();
  spareList_->Clear();
}

// ==============================================================================
// Navigation and position
// ==============================================================================

int16_t TVlnCursor::First() {
  // The refresh comes before the move, so that the accessor looks for its first record in the
  // selection as the refresh leaves it.
  Refresh(true);
  return NavigationStatus(accessor_->First(), 1);
}

int16_t TVlnCursor::Last() {
  Refresh(true);
  const int16_t result = accessor_->Last();
  TVlnRelation* relation = GetRelation();
  // An empty selection is an ordinary answer and is not recorded. Any other failure is recorded
  // under its positive error number with the table's name, so a result of -77 becomes error 77.
  if (result < 0 && result != kNoRecord && Services())
    Services()->SetError(-result, relation ? relation->Name() : std::string());
  return NavigationStatus(result, 1);
}

int16_t TVlnCursor::MoveBy(int32_t n) {
  // A move by one is a scan's step: it reads the record it lands on under
  // the step's lock, where a longer move passes records over unread and
  // reads the one it lands on only when it is asked for, under a lock of
  // its own.
  const int16_t result = n == 1 ? accessor_->Next() : n == -1 ? accessor_->Prior() : accessor_->MoveBy(n);
  return NavigationStatus(result, 0);
}

int32_t TVlnCursor::GoToRecord(int32_t n) {
  // The accessor would take -1 as a request to stand on no record; the cursor lets no negative
  // number through.
  if (n < 0) return kCursorNoRecord;
  const int32_t previous = accessor_->CurrentRecord();
  if (accessor_->GoToRecord(n) < 0) return kCursorNoRecord;
  // The accessor goes to any existing record, even one outside the current range or bookmark list.
  // Such a record is not part of the cursor's selection, so the cursor returns to where it was and
  // reports no record.
  if (!accessor_->IsPositioned()) {
    accessor_->GoToRecord(previous);
    return kCursorNoRecord;
  }
  return n;
}

// The accessor answers the number of the record it reached, but the caller gets back the position
// asked for.
int32_t TVlnCursor::GoToPosition(int32_t n) { return accessor_->GoToPosition(n) > 0 ? n : kCursorNoRecord; }

int32_t TVlnCursor::GetRecordNo() const {
  // During an insert the accessor may have stepped to a stored record, as Prior from the new one
  // does; the cursor still reports 0, the new record.
  return accessor_->State() == kAccessorInserting ? 0 : accessor_->CurrentRecord();
}

int32_t TVlnCursor::GetSequenceNo() { return accessor_->GetPosition(); }

int32_t TVlnCursor::GetRecordCount() { return accessor_->GetRecordCount(); }

int32_t TVlnCursor::RecordCountCheck() {
  TVlnRelation* relation = GetRelation();
  if (!relation) return 0;
  const int32_t count = relation->GetRecordCount();
  // A known count is returned as it is. An unknown one, below 0, is also returned unchanged if
  // there is no index to count by.
  if (count >= 0 || relation->GetLastIndexNo() < relation->GetFirstIndexNo() || relation->IdSlot == 255)
    return count;
  // The index must be open before its entries can be counted; if it cannot be opened, the answer
  // is 0.
  if (!relation->EnsureIndexOpen(relation->IdSlot, true)) return 0;
  return VlnIndexEntryCount(*relation->GetIndex(relation->IdSlot));
}

// ==============================================================================
// Columns and records
// ==============================================================================

int TVlnCursor::ColumnCount() const {
  TVlnRelation* relation = GetRelation();
  return relation ? relation->ColumnCount() : 0;
}

int16_t TVlnCursor::ColumnType(int column) const {
  // A type and a status share the return value, so callers have to test for kCursorUnknownColumn
  // before using it as a type.
  TVlnRelation* relation = GetRelation();
  return relation && ColumnInRange(column) ? relation->ColumnType(column) : kCursorUnknownColumn;
}

int32_t TVlnCursor::GetRecordSize() const {
  TVlnRelation* relation = GetRelation();
  return relation ? relation->GetRecordSize() : 0;
}

int16_t TVlnCursor::GetColumnInfo(int column, TVlnFieldSpec& spec) {
  if (!ColumnInRange(column)) return kCursorUnknownColumn;
  GetRelation()->GetColumnInfo(column, spec);
  return 0;
}

int TVlnCursor::GetEnumOrdinal(int column, const std::string& valueName) {
  if (!ColumnInRange(column)) return kCursorUnknownColumn;
  return GetRelation()->EnumOrdinal(column, valueName);
}

int16_t TVlnCursor::GetLinkText(int column, int32_t recordId, std::u16string& text) {
  if (!ColumnInRange(column)) return kCursorUnknownColumn;
  const int16_t result = GetRelation()->GetLinkText(column, recordId, text);
  return result < 0 ? kCursorUnknownColumn : result;
}

int32_t TVlnCursor::FindLinkTarget(int column, const std::u16string& keyText, int32_t& id, int* match) {
  // The kind of match is cleared at once, so it reads 0 after any failure; id is written on
  // success alone and otherwise keeps the caller's value.
  if (match) *match = 0;
  TVlnRelation* relation = GetRelation();
  // The value -1 stands for a missing relation or a column out of range, so both end in the same
  // error as a column that is no link.
  const int type = relation && ColumnInRange(column) ? relation->ColumnType(column) : -1;
  if (type != kTypeLink && type != kTypeRelation) {
    if (Services()) Services()->SetError(kInvalidParameter, "#" + std::to_string(column));
    return kCursorUnknownColumn;
  }
  auto* definition = dynamic_cast<TVlnAdlColumnDef*>(relation->ColumnDef(column));
  // A link column's target is its linked table; a relation column's the
  // target beyond its link table.
  const int target = !definition ? 0 : type == kTypeLink ? definition->LinkSlot : definition->TargetSlot;
  TVlnRelation* targetRelation = target > 0 ? session_->GetRelation(target) : nullptr;
  if (!targetRelation) {
    if (Services()) Services()->SetError(vleTableNotFound, definition ? definition->LinkedTableName : std::string());
    return -1;
  }
  int how = 0;
  const int32_t found = targetRelation->FindRecordByKeyText(keyText, how);
  if (found < 0) return kCursorNoRecord;
  if (match) *match = how;
  id = found;
  return found;
}

int32_t TVlnCursor::GetMarkedRecords(std::vector<int32_t>& records) const {
  // CopyTo writes through a bare pointer, so the vector must have its full size beforehand.
  records.resize(static_cast<size_t>(markList_->Count()));
  markList_->CopyTo(records.data());
  return markList_->Count();
}

bool TVlnCursor::IsWritable() const {
  TVlnRelation* relation = GetRelation();
  return relation && (relation->GetOpenFlags() & 7) != 0;
}

int16_t TVlnCursor::GetRecord(uint8_t* buffer, int32_t size) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kCursorBadAccess;
  // A buffer that holds the record takes it directly; a shorter one gets
  // what fits of a copy.
  const int32_t recordSize = std::max(relation->GetRecordSize(), 0);
  if (size >= recordSize) return CopyRecord(*relation, buffer);
  // CopyRecord always writes a whole record and may then change blob references anywhere in it, so
  // a short buffer cannot be passed to it. With a record of 100 bytes and a size of 40, the caller
  // gets the first 40 bytes of the finished copy.
  std::vector<uint8_t> record(static_cast<size_t>(recordSize));
  const int16_t status = CopyRecord(*relation, record.data());
  if (status < 0) return status;
  std::copy_n(record.begin(), std::max(size, 0), buffer);
  return status;
}

// This form has no size to check: the buffer must hold at least GetRecordSize bytes.
int16_t TVlnCursor::GetRecord(uint8_t* buffer) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kCursorBadAccess;
  return CopyRecord(*relation, buffer);
}

int16_t TVlnCursor::CopyRecord(TVlnRelation& relation, uint8_t* buffer) {
  // The buffer is asked for before IsLoaded is tested, so that the test sees the outcome of a read
  // this call sets off.
  const uint8_t* source = accessor_->GetRecordBuffer();
  // A record that could not be read is no record to hand out.
  if (accessor_->State() == kAccessorBrowse && accessor_->CurrentRecord() > 0 && !accessor_->IsLoaded())
    return kCursorReadError;
  std::copy(source, source + relation.GetRecordSize(), buffer);
  // While browsing, no blob can be waiting to be stored, so the references are right as they
  // stand.
  if (accessor_->State() == kAccessorBrowse) return 0;
  // A memo or blob written in this edit and not yet stored shows as -1.
  for (int column = 1; column <= relation.ColumnCount(); ++column) {
    if (!IsBlobType(relation.ColumnType(column))) continue;
    int32_t reference = 0;
    relation.GetBlockRef(buffer, column, reference);
    // The mark goes into the caller's copy and not into the accessor's buffer. It tells a blob
    // that is written but has no block yet from an empty one; SetRecord turns it back into 0.
    if (reference < 1 && accessor_->HasPendingBlob(column)) relation.PutBlockRef(buffer, column, -1);
  }
  return 0;
}

int16_t TVlnCursor::SetRecord(const uint8_t* buffer) {
  TVlnRelation* relation = GetRelation();
  if (!relation) return kCursorBadAccess;
  uint8_t* target = accessor_->GetRecordBuffer();
  // The caller must supply a whole record of GetRecordSize bytes, as no length is passed along.
  std::copy(buffer, buffer + relation->GetRecordSize(), target);
  for (int column = 1; column <= relation->ColumnCount(); ++column) {
    if (!IsBlobType(relation->ColumnType(column))) continue;
    int32_t reference = 0;
    relation->GetBlockRef(target, column, reference);
    // A negative reference is the mark CopyRecord puts into records it hands out, not a block
    // number. Without this step, a record fetched and set again during an edit would carry it into
    // the table.
    if (reference < 0) relation->PutBlockRef(target, column, 0);
  }
  return 0;
}

// ==============================================================================
// Blob transfer
// ==============================================================================

int32_t TVlnCursor::OpenBlob(int column, int32_t wantedLength, uint16_t& tag) {
  if (!ColumnInRange(column)) return kCursorUnknownColumn;
  const int32_t result = accessor_->OpenBlob(column, wantedLength, tag);
  return result < 0 ? kCursorEngineFailure : result;
}

int32_t TVlnCursor::ReadBlobData(uint8_t* buffer, int32_t count) {
  const int16_t result = accessor_->ReadBlobPart(0, count, buffer);
  // The access is ended after one read, whether or not that read succeeded.
  accessor_->EndBlobAccess();
  return result < 0 ? kCursorEngineFailure : result;
}

int16_t TVlnCursor::BeginBlobWrite(int column, int32_t length) {
  if (!ColumnInRange(column)) return kCursorUnknownColumn;
  if (accessor_->State() == kAccessorBrowse) return kCursorNotEditing;
  const int type = ColumnType(column);
  // A wide memo consists of two-byte characters, so its length in bytes must be even: 8 is
  // accepted, 7 is refused.
  if (!IsBlobType(type) || (type == kTypeWideMemo && length % 2 != 0)) return kCursorUnknownColumn;
  const int16_t result = accessor_->SetBlobLength(column, length);
  return result < 0 ? kCursorEngineFailure : result;
}

int16_t TVlnCursor::WriteBlob(int column, const uint8_t* data, int32_t length) {
  const int16_t begun = BeginBlobWrite(column, length);
  // With a length below 1 there are no bytes to transfer, so setting the length was the whole job
  // and its status is the answer.
  if (begun < 0 || length < 1) return begun;
  const int16_t written = accessor_->WriteBlobPart(0, length, data);
  // The piecewise write is closed after a failure as well, so that it does not stay open behind
  // the error.
  accessor_->EndPiecewiseWrite();
  return written < 0 ? kCursorEngineFailure : 0;
}

// ==============================================================================
// Insert and edit
// ==============================================================================

int16_t TVlnCursor::StartNewRecord(bool copy) {
  return (copy ? accessor_->AppendCopy() : accessor_->Append()) < 0 ? kCursorCannotWrite : 0;
}

int16_t TVlnCursor::Append() { return StartNewRecord(false); }

int16_t TVlnCursor::AppendCopy() { return StartNewRecord(true); }

// Starts a new record and fills its link columns from the master cursor's current record, so that
// it belongs to that master. Without a master in the same session, a link model or a direct link
// between the two tables, it is a plain new record, and the answer is still 0.
int16_t TVlnCursor::AppendLinked(uint8_t masterHandle) {
  if (StartNewRecord(false) < 0) return kCursorCannotWrite;
  TVlnCursor* master = VlnGetCursor(masterHandle);
  TVlnAdlModel* model = session_->LinkModel();
  TVlnRelation* relation = GetRelation();
  if (master && model && master->Session() == session_) {
    // The link text joins the model for this question only: the model is
    // left as it was found.
    const int userLinks = model->GetUserLinkCount();
    const int previousPrimary = model->GetPrimaryTable();
    std::u16string condition;
    if (ModelLinkText(linkText_, condition)) model->AddUserLink(condition);
    // The model works out parents as seen from its primary table, so the master has to be that
    // table before the questions below are asked.
    model->SetPrimaryTable(master->Slot());
    const int index = model->LinkIndexOf(slot_);
    // A link index of 0 needs no index file and a negative one means that there is no link; any
    // other index has to be opened first.
    const bool open = index >= 0 && (index == 0 || relation->EnsureIndexOpen(index, true));
    TVlnRelation* parent = master->GetRelation();
    // Values are copied when the master is this table's immediate parent, and not when it is
    // linked through a third table.
    if (open && parent && model->GetParentTable(slot_) == master->Slot()) {
      TVlnShortKeyDescriptor mine{}, theirs{};
      model->GetLinkFieldsOut(slot_, mine);
      model->GetLinkFieldsIn(slot_, theirs);
      const uint8_t* masterRecord = master->Accessor().GetRecordBuffer();
      uint8_t* record = accessor_->GetRecordBuffer();
      for (int i = 0; i < kVlnShortKeyDescriptorEntries; ++i) {
        const uint16_t child = mine.Column(i), source = theirs.Column(i);
        // The two descriptors are read in pairs: entry i of the child takes its value from entry i
        // of the master. The first empty entry ends the list, and so does an expression, since it
        // names no column that could be read or written; pairs behind it are not copied.
        if (child == 0 || child == kVlnKeyExpressionColumn || source == 0 || source == kVlnKeyExpressionColumn) break;
        TVlnVariant value;
        // The column number is in the lower 15 bits of a descriptor entry, so 0x8003 means column
        // 3.
        parent->GetFieldVariant(masterRecord, source & 0x7FFF, value);
        relation->SetFieldVariant(record, child & 0x7FFF, value);
      }
    }
    // Nothing returns early between the changes to the model and this point, so the model is
    // restored whether or not a link was found.
    model->TrimUserLinks(userLinks);
    model->SetPrimaryTable(previousPrimary);
  }
  // The recalculation comes last, so that it works on a record that already has its link values.
  VlnRecalcRecord(session_->GetSessionNumber(), slot_, accessor_->GetRecordBuffer(), kRecalcBeforeStore);
  return 0;
}

// Starts a new record and writes the values of the key text into its key columns. If there is no
// index in IdSlot, it cannot be opened or the text does not convert, the new record stays without
// them and the answer is still 0.
int16_t TVlnCursor::AppendWithKey(const std::u16string& keyText) {
  if (StartNewRecord(false) < 0) return kCursorCannotWrite;
  TVlnRelation* relation = GetRelation();
  const int index = relation->IdSlot;
  if (index != 255 && relation->EnsureIndexOpen(index, true)) {
    // The length is taken from the index, which is why it is opened first; the buffer starts as
    // zeros.
    std::vector<uint8_t> key(static_cast<size_t>(relation->GetIndex(index)->KeyLength()), 0);
    if (relation->TextToKey(index, keyText, 0, u',', key.data()) >= 0)
      relation->KeyToRecord(index, key.data(), accessor_->GetRecordBuffer());
  }
  VlnRecalcRecord(session_->GetSessionNumber(), slot_, accessor_->GetRecordBuffer(), kRecalcBeforeStore);
  return 0;
}

// The expected state keeps the two ways of posting apart: PostInsert cannot store an edit, nor
// PostEdit an insert.
int16_t TVlnCursor::Post(uint8_t expectedState) {
  if (accessor_->State() != expectedState) return kCursorNotEditing;
  if (accessor_->Post() < 0) return kCursorCannotWrite;
  RefreshSelection(expectedState == kAccessorEditing);
  // The stored record may no longer belong to the selection, for instance when a name in a range
  // from K to M was changed to Zorn. The cursor then tries the next record, the previous one and
  // the first, and stands on none if all three report no record. Any other result, a read error
  // included, ends the search. The record is stored by then, so the answer is 0 in all these
  // cases.
  if (!accessor_->IsPositioned()) {
    if (accessor_->Next() == kNoRecord && accessor_->Prior() == kNoRecord && accessor_->First() == kNoRecord)
      accessor_->Unposition();
  }
  return 0;
}

int16_t TVlnCursor::PostInsert() { return Post(kAccessorInserting); }

int16_t TVlnCursor::CancelInsert() {
  if (accessor_->State() != kAccessorInserting) return kCursorNotEditing;
  accessor_->Cancel();
  return 0;
}

int16_t TVlnCursor::Edit() { return accessor_->Edit() < 0 ? kCursorTableBusy : 0; }

int16_t TVlnCursor::PostEdit() { return Post(kAccessorEditing); }

// Unlike CancelInsert, this does not test the state: it passes the cancel on and answers 0 even
// when nothing was being edited.
int16_t TVlnCursor::CancelEdit() {
  accessor_->Cancel();
  return 0;
}

// A refusal by the accessor, such as for a record that another accessor has already deleted, is
// answered with the same status as any other failure.
int16_t TVlnCursor::Delete() { return accessor_->Delete() < 0 ? kCursorCannotDelete : 0; }
