// Changes through a result set: appends, changes and deletions are written
// to the base relation through the context's first accessor, and the rows
// follow the base table's renumbering when records are deleted (here or by
// another process); see VlnResultSet.h.
#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"

namespace {

constexpr int16_t kNoRow = -vleRecordNotFound;

}  // namespace

// A result over several tables carries no write right after Fill: whoever
// calls the relation directly meets the same refusal as an accessor.
int16_t TVlnResultSet::RefuseWithout(uint16_t right) {
  if ((OpenFlags & right) != 0) return 0;
  ReportError(vleNoPermission, std::string());
  return -vleNoPermission;
}

int16_t TVlnResultSet::WriteIntoBase(const uint8_t* record, TVlnBlobDataList* pending) {
  TVlnAccessor& base = BaseAccessor();
  TVlnRelation& relation = BaseRelation();
  uint8_t* target = base.GetRecordBuffer();
  for (int column = 1; column <= ColumnCount(); ++column) {
    const TVlnColumnDef* def = ColumnDef(column);
    if (def->Size <= 0 || Origin(column)->Kind != kOriginBaseColumn || def->SourceTable != base.Slot()) continue;
    if (!relation.ColumnDef(def->SourceColumn)) continue;
    relation.AssignField(record, *def, GetLevel(), target, def->SourceColumn);
  }
  if (!pending) return 0;
  for (const TVlnBlobData& entry : *pending) {
    if (entry.kind <= 0) continue;
    int sourceColumn = 0;
    if (SourceOf(entry.kind, sourceColumn) != &relation) continue;
    int16_t status = 0;
    switch (ColumnType(entry.kind)) {
      case kTypeMemo: status = base.WriteMemo(sourceColumn, entry.text); break;
      case kTypeBlob: status = base.WriteBlob(sourceColumn, std::vector<uint8_t>(entry.text.begin(), entry.text.end())); break;
      case kTypeWideMemo: status = base.WriteWideMemo(sourceColumn, entry.wideText); break;
      default: break;
    }
    if (status < 0) return status;
  }
  return 0;
}

int32_t TVlnResultSet::AppendRecord(uint8_t* record, TVlnBlobDataList* pending) {
  if (const int16_t refused = RefuseWithout(kOpenInsert)) return refused;
  try {
    TVlnAccessor& base = BaseAccessor();
    // The base record was prepared by InitRecord unless a read moved the
    // accessor since.
    if (base.CurrentRecord() != 0 || base.State() != kAccessorBrowse) {
      if (base.State() != kAccessorBrowse) base.Cancel();
      const int16_t status = base.ResetBuffer(true);
      if (status < 0) return status;
    }
    int16_t status = WriteIntoBase(record, pending);
    if (status >= 0) status = base.InsertRecord();
    base.ClearPendingBlobs();
    if (status < 0) return status;
    if (opened_) rows_.AppendFirst(base.CurrentRecord());
    return rows_.Count();
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}

int16_t TVlnResultSet::ModifyRecord(uint8_t* newRecord, const uint8_t*, TVlnBlobDataList* pending, int32_t n) {
  if (const int16_t refused = RefuseWithout(kOpenModify)) return refused;
  try {
    const int32_t recordNo = rows_.FirstRecord(n);
    if (recordNo <= 0) return kNoRow;
    TVlnAccessor& base = BaseAccessor();
    int16_t status = base.GoToRecord(recordNo);
    if (status < 0) return status;
    // The stored record, not a copy read before another process changed it.
    base.ClearLoaded();
    status = WriteIntoBase(newRecord, pending);
    if (status >= 0) status = base.RewriteRecord(recordNo);
    base.ClearPendingBlobs();
    return status;
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}

// With the record-change callback attached, the base table's deletion
// removes the row and tells the readers (OnBaseRecordChanged).
int16_t TVlnResultSet::DeleteRecord(const uint8_t*, int32_t n) {
  if (const int16_t refused = RefuseWithout(kOpenDelete)) return refused;
  try {
    // The lock first: taking it catches up with other processes, and only
    // then is the row's record number known to be right.  The table takes
    // the index keys from the stored record read under it; no accessor
    // needs to stand on the record or step off it.
    TVlnRelation& base = BaseRelation();
    RelationWriteScope lock(base);
    if (lock.status() < 0) return lock.status();
    const int32_t recordNo = rows_.FirstRecord(n);
    if (recordNo <= 0) return kNoRow;
    deleteImage_.resize(static_cast<size_t>(std::max<int32_t>(base.GetRecordSize(), 0)) + 1);
    int16_t status = base.ReadRecord(recordNo, deleteImage_.data());
    if (status >= 0) status = base.DeleteRecord(deleteImage_.data(), recordNo);
    return status;
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}

int16_t TVlnResultSet::DeleteAllRecords() {
  if (rows_.Count() == 0) return 0;
  if (const int16_t refused = RefuseWithout(kOpenDelete)) return refused;
  AttachCallbacks(false);
  // Highest base records first: the base table fills each gap with its last
  // record, whose number is above every row still to go.
  rows_.SortByFirstRecord();
  int16_t result = 0;
  // DeleteRecord reads the stored record under its own lock: building the
  // row first would read every record twice.
  for (int32_t n = rows_.Count(); n >= 1; --n) {
    // Without the callback the rows stay until all are done.
    result = DeleteRecord(nullptr, n);
    if (result < 0) break;
    NotifyRecordRenumbered(n, n);
  }
  rows_.Clear();
  AttachCallbacks(true);
  return result;
}

void TVlnResultSet::OnBaseRecordChanged(TVlnAccessor& accessor, int32_t a, int32_t b) {
  if (!context_ || context_->Count() < 1) return;
  TVlnAccessor* first = context_->GetAccessorAt(0);
  if (!first || accessor.Slot() != first->Slot()) return;
  const int32_t before = rows_.Count();
  const int32_t removedRow = rows_.FindFirstRecord(a);
  rows_.FirstRecordRenumbered(a, b);
  const int32_t removed = before - rows_.Count();
  if (removed > 1) {
    NotifyRecordsChanged();
  } else if (removed == 1) {
    // Row n is gone and every later row moved up by one: readers hear each
    // move, so that an accessor standing on a later row stays on it and
    // bookmarks follow their rows.
    NotifyRecordRenumbered(removedRow, removedRow);
    for (int32_t moved = removedRow + 1; moved <= before; ++moved) NotifyRecordRenumbered(moved - 1, moved);
  }
}

// --- memo and blob writes into the base record ------------------------------------------------------

// The base relation writes the data into the base accessor's record (its
// layout); the new block reference comes back into the result's record.
template <typename Write>
static int16_t WriteBlockThroughBase(TVlnResultSet& result, int column, uint8_t* record, TVlnRelation* source,
                                     int sourceColumn, TVlnAccessor& base, Write write) {
  uint8_t* target = base.GetRecordBuffer();
  const int16_t status = write(*source, target, sourceColumn);
  if (status >= 0)
    result.AssignField(target, *source->ColumnDef(sourceColumn), source->GetLevel(), record, column);
  return status;
}

int16_t TVlnResultSet::WriteMemoText(uint8_t* record, int column, const std::string& text) {
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  if (!source || source != &BaseRelation()) VlnRaiseEngineError(vleLevelUnsupported);
  return WriteBlockThroughBase(*this, column, record, source, sourceColumn, BaseAccessor(),
                               [&](TVlnRelation& r, uint8_t* t, int c) { return r.WriteMemoText(t, c, text); });
}

int16_t TVlnResultSet::WriteBlobData(uint8_t* record, int column, const std::vector<uint8_t>& data) {
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  if (!source || source != &BaseRelation()) VlnRaiseEngineError(vleLevelUnsupported);
  return WriteBlockThroughBase(*this, column, record, source, sourceColumn, BaseAccessor(),
                               [&](TVlnRelation& r, uint8_t* t, int c) { return r.WriteBlobData(t, c, data); });
}

int16_t TVlnResultSet::WriteWideMemoText(uint8_t* record, int column, const std::u16string& text) {
  int sourceColumn = 0;
  TVlnRelation* source = SourceOf(column, sourceColumn);
  if (!source || source != &BaseRelation()) VlnRaiseEngineError(vleLevelUnsupported);
  return WriteBlockThroughBase(*this, column, record, source, sourceColumn, BaseAccessor(),
                               [&](TVlnRelation& r, uint8_t* t, int c) { return r.WriteWideMemoText(t, c, text); });
}
