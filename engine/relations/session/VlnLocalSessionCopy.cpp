// Copying the records of one table into another: which columns of two
// tables pair up by name and type, and the copy itself through the two
// slots' "Session_Default" accessors, under the source's read lock and the
// target's write lock, with a progress callback that can abort it.
//
// Invariants:
// - The copy holds both locks and the target's suspended notifications
//   from its start to its end, and gives all three back on every path.
// - The session's abort flag is clear before and after a copy.
#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// Columns are compared by group, not by type number, so two different types of one group pair
// without a rule of their own. kNone takes the type numbers GroupOf does not list.
enum TypeGroup { kNone = 0, kIntegerLike = 1, kFloat = 2, kText = 3, kTime = 4, kDate = 5, kTimestamp = 6, kBlob = 11 };

int GroupOf(int type) {
  switch (type) {
    case 2: case 4: case 5: case 8: case 9: case 10: case 14: case 16: case 20:
      return kIntegerLike;
    case 3:
      return kFloat;
    case 0: case 1: case 7: case 18: case 19: case 21:
      return kText;
    case 13:
      return kTime;
    case 6:
      return kDate;
    case 17:
      return kTimestamp;
    case 11:
      return kBlob;
    default:
      return kNone;
  }
}

// The groups TypesCompatible lets convert to and from text. A blob is not among them, so it pairs
// with another blob but not with text.
bool IsScalar(int group) {
  return group == kIntegerLike || group == kFloat || group == kTime || group == kDate || group == kTimestamp;
}

}  // namespace

// One-way: the source must be text and the target a link or relation column. The parameters run
// slot, slot, column, column, while TypesCompatible takes slot, column, slot, column; since they
// are plain ints, a mixed-up call still compiles.
bool TVlnLocalSession::IsLinkPair(int sourceSlot, int targetSlot, int sourceColumn, int targetColumn) {
  TVlnRelation* source = GetRelation(sourceSlot);
  TVlnRelation* target = GetRelation(targetSlot);
  if (!source || !target) return false;
  const int t = target->ColumnType(targetColumn);
  return GroupOf(source->ColumnType(sourceColumn)) == kText && (t == kTypeLink || t == kTypeRelation);
}

// One-way as well: the target must be a memo, while the source may be of any type in the text
// group.
bool TVlnLocalSession::IsMemoTextPair(int sourceSlot, int targetSlot, int sourceColumn, int targetColumn) {
  TVlnRelation* source = GetRelation(sourceSlot);
  TVlnRelation* target = GetRelation(targetSlot);
  if (!source || !target) return false;
  return GroupOf(source->ColumnType(sourceColumn)) == kText && target->ColumnType(targetColumn) == kTypeMemo;
}

// Equal groups pair at once; after that come the conversions: text with a scalar, timestamp with
// time or date, and float with integer-like, each in both directions. Time and date do not pair
// with each other. A slot without a relation answers false.
bool TVlnLocalSession::TypesCompatible(int sourceSlot, int sourceColumn, int targetSlot, int targetColumn) {
  TVlnRelation* source = GetRelation(sourceSlot);
  TVlnRelation* target = GetRelation(targetSlot);
  if (!source || !target) return false;
  const int from = GroupOf(source->ColumnType(sourceColumn));
  const int to = GroupOf(target->ColumnType(targetColumn));
  if (from == to) return true;
  if (IsLinkPair(sourceSlot, targetSlot, sourceColumn, targetColumn)) return true;
  if (IsMemoTextPair(sourceSlot, targetSlot, sourceColumn, targetColumn)) return true;
  if ((from == kText && IsScalar(to)) || (IsScalar(from) && to == kText)) return true;
  if (from == kTimestamp && (to == kTime || to == kDate)) return true;
  if ((from == kTime || from == kDate) && to == kTimestamp) return true;
  return (from == kFloat && to == kIntegerLike) || (from == kIntegerLike && to == kFloat);
}

// Builds the list CopyRecords reads: entry 0 is the number of pairs, entries 1 to count are source
// columns, and the target column of pair i stands at kMaxColumnPairs + i. Pairs follow the
// target's column order. If columns 2, 3 and 5 match on both sides, entry 0 is 3 and both halves
// begin 2, 3, 5.
void TVlnLocalSession::MatchColumnsByName(int sourceSlot, int targetSlot, bool includeRecordId,
                                          TVlnColumnPairList& pairs) {
  // Cleared before the slots are checked, so a missing relation leaves a list of no pairs rather
  // than the caller's old contents.
  pairs.fill(0);
  TVlnRelation* source = GetRelation(sourceSlot);
  TVlnRelation* target = GetRelation(targetSlot);
  if (!source || !target) return;
  int count = 0;
  for (int d = 1; d <= target->ColumnCount() && count < kMaxColumnPairs; ++d) {
    if (target->ColumnType(d) == kTypeRecordId && !includeRecordId) continue;
    const int c = source->FindColumnByName(target->ColumnName(d));
    if (c < 1 || !TypesCompatible(sourceSlot, c, targetSlot, d)) continue;
    ++count;
    pairs[static_cast<size_t>(count)] = static_cast<int16_t>(c);
    pairs[static_cast<size_t>(kMaxColumnPairs + count)] = static_cast<int16_t>(d);
  }
  pairs[0] = static_cast<int16_t>(count);
}

// Answers the number of records inserted, 0 after a cancel, or a negated error number. Records
// inserted before a cancel or a failure are not taken back here.
int32_t TVlnLocalSession::CopyRecords(int sourceSlot, int targetSlot, const TVlnCopyProgress& progress,
                                      const std::u16string& condition, const TVlnColumnPairList& pairs) {
  TVlnRelation* source = GetRelation(sourceSlot);
  TVlnRelation* target = GetRelation(targetSlot);
  TVlnAccessor* from = GetAccessor(sourceSlot);
  TVlnAccessor* to = GetAccessor(targetSlot);
  // Checked before anything is suspended or locked, so this return has nothing to give back.
  if (!source || !target || !from || !to) {
    services_->SetError(vleBadTableName, std::string());
    return -vleBadTableName;
  }
  // The count comes from the caller; clamping it keeps the index kMaxColumnPairs + i within the
  // list's second half.
  const int count = std::clamp<int>(pairs[0], 0, kMaxColumnPairs);
  bool copyIds = false;
  for (int i = 1; i <= count; ++i)
    if (target->GetIdColumn() > 0 && pairs[static_cast<size_t>(kMaxColumnPairs + i)] == target->GetIdColumn())
      copyIds = true;

  target->SuspendNotifications(false);
  int32_t status = source->ReadLock();
  if (status >= 0) {
    // A refused write lock has to hand back the read lock here, because the early return below
    // does not reach the releases at the end.
    status = target->WriteLock();
    if (status < 0) source->ReleaseReadLock();
  }
  if (status < 0) {
    target->SuspendNotifications(true);
    return status;
  }

  std::unique_ptr<TVlnCondition> test;
  if (copyIds) {
    // Copied ids were given out by the source, so the target's counter is raised to the source's
    // before the first insert, and is not lowered: 4 against 1 becomes 4, while 4 against 9 stays
    // 9.
    auto* table = dynamic_cast<TVlnTable*>(target);
    if (table && table->GetNextAutoIncValue() < source->GetNextAutoIncValue())
      status = table->SetAutoIncCounter(source->GetNextAutoIncValue());
  }
  if (status >= 0 && !condition.empty()) {
    try {
      test = VlnCreateCondition(services_.get(), condition, target->GetLevel());
      // A condition nobody can evaluate must not let every record through.
      if (!test) VlnRaiseEngineError(vleNotSupported, hvWideToAnsi(condition));
      // Prepared on the target's slot, so the condition sees the values after their conversion;
      // the loop therefore fills the target's buffer before it tests.
      test->Prepare(static_cast<int16_t>(targetSlot));
    } catch (const EVlnEngine& e) {
      services_->SetError(e.ErrorNumber(), e.Description());
      status = -e.ErrorNumber();
    }
  }

  const int32_t total = source->GetRecordCount();
  // About a hundred progress calls however large the source: 1000 records give a step of 10, and
  // fewer than 200 give a step of 1.
  const int32_t step = std::max<int32_t>(total / 100, 1);
  if (progress) progress(0, total);
  AbortFlag = false;
  int32_t inserted = 0, visited = 0;
  bool atEnd = false, cancelled = false;
  if (status >= 0) {
    const int16_t first = from->First();
    // An empty source is a normal end, not an error: the loop is skipped and the answer is 0.
    if (first == -vleRecordNotFound) atEnd = true;
    else if (first < 0) status = first;
  }
  while (status >= 0 && !atEnd && !AbortFlag) {
    status = to->ResetBuffer(!copyIds);
    if (status >= 0) status = to->CopyValuesFrom(*from, pairs);
    bool holds = true;
    if (status >= 0 && test) {
      try {
        holds = test->Test();
      } catch (const EVlnEngine& e) {
        services_->SetError(e.ErrorNumber(), e.Description());
        status = -e.ErrorNumber();
      }
    }
    if (status >= 0 && holds) {
      if (copyIds) target->NoteAutoIncValue(to->GetRecordBuffer());
      const int16_t insert = to->InsertRecord();
      if (insert >= 0) {
        // A duplicate of a unique key falls through both branches: it is not counted as inserted,
        // yet it still counts as visited, so progress keeps pace with the source.
        if (++inserted % 100 == 0) target->Flush();
      } else if (insert != -vleNotUnique) {
        status = insert;
      }
    }
    if (status < 0) {
      // Raising the flag also holds back the closing progress call below, which would report a
      // finished copy.
      AbortFlag = true;
      break;
    }
    ++visited;
    const int16_t next = from->Next();
    if (next == -vleRecordNotFound) {
      atEnd = true;
    } else if (next < 0) {
      status = next;
      AbortFlag = true;
    }
    // The last record is left to the closing call, so the total is not reported twice. An answer
    // of exactly 1 cancels; other answers let the copy go on.
    if (!atEnd && visited % step == 0 && !AbortFlag && progress && progress(visited, total) == 1) {
      cancelled = true;
      AbortFlag = true;
    }
  }
  // Stopped from outside (the abort flag) counts as cancelled.
  if (status >= 0 && !atEnd) cancelled = true;
  // Flushed while the write lock is still held; this covers the inserts since the last full
  // hundred.
  target->Flush();
  if (!AbortFlag && progress) progress(total, total);
  target->SuspendNotifications(true);
  target->ReleaseWriteLock();
  source->ReleaseReadLock();
  AbortFlag = false;
  if (status < 0) return status;
  // Looks the same to the caller as a copy that inserted nothing; a failure has already been
  // answered by the line before.
  if (cancelled) return 0;
  return inserted;
}
