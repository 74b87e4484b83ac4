// MarkRel; see VlnRelationMarks.h.
#include "language/system/VlnRelationMarks.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnBookmarks.h"

namespace {

// Turns the links of one table's current record into bookmarks on the table at the other end. The
// checks come first and also run when nothing is executed, so a wrong slot is refused either way.
// A run then maps the other table's record ids to record numbers, picks the matching link entries
// through that map, and adds to, intersects or reduces the other table's marks. The current
// records of the tables are only read.
constexpr int kBadSlot = 58;

enum : int64_t { kModeAdd = 0, kModeIntersect = 1, kModeRemove = 2 };

bool IsIntegerColumn(int type) {
  return type == kTypeSmallInt || type == kTypeByte || type == kTypeLongInt || type == kTypeLargeInt;
}

int RecordIdColumn(TVlnRelation& relation) {
  for (int column = 1; column <= relation.ColumnCount(); ++column)
    if (relation.ColumnType(column) == kTypeRecordId) return column;
  return 0;
}

// A null reads as 0, so an entry without flags shares no bit with a mask.
int64_t IntegerAt(TVlnRelation& relation, const std::vector<uint8_t>& record, int column) {
  TVlnVariant v;
  relation.GetFieldVariant(record.data(), column, v);
  return VlnVarIsNull(v) ? 0 : v.Num;
}

// Record number of each record id of the table.
std::unordered_map<int64_t, int32_t> RecordNumbersById(TVlnRelation& table, int idColumn) {
  std::unordered_map<int64_t, int32_t> numbers;
  // The lower limit of 0 keeps a negative size from becoming a huge one in the cast to size_t.
  std::vector<uint8_t> record(static_cast<size_t>(std::max<int32_t>(table.GetRecordSize(), 0)));
  const int32_t count = table.GetRecordCount();
  // Records that cannot be read are left out, and emplace keeps the first number if an id occurs
  // twice.
  for (int32_t n = 1; n <= count; ++n)
    if (table.ReadRecord(n, record.data()) >= 0) numbers.emplace(IntegerAt(table, record, idColumn), n);
  return numbers;
}

}  // namespace

void VlnMarkRel(TVlnSystemCall& c, TVlnVariant& result) {
  // Mask 0 filters nothing, and a mode other than 1 and 2 works like adding.
  int64_t slot = 0, relationSlot = 0, mask = 0, mode = kModeAdd;
  if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 4) || !VlnArgInteger(c.Ctx, c.Args[0], slot) ||
      !VlnArgInteger(c.Ctx, c.Args[1], relationSlot) ||
      (c.Args.size() >= 3 && !VlnArgInteger(c.Ctx, c.Args[2], mask)) ||
      (c.Args.size() == 4 && !VlnArgInteger(c.Ctx, c.Args[3], mode)))
    return;
  TVlnDbContext* context = c.Host.DbContext();
  auto accessorAt = [&](int64_t s) -> TVlnAccessor* {
    // The range is tested before the slot is narrowed to int; 4294967297 would otherwise pass as
    // slot 1.
    TVlnAccessor* a = context && s >= 1 && s <= kVlnLastTableSlot ? context->GetAccessor(static_cast<int>(s)) : nullptr;
    return a && a->GetRelation() ? a : nullptr;
  };
  TVlnAccessor* table = accessorAt(slot);
  TVlnAccessor* links = accessorAt(relationSlot);
  auto* linkTable = links ? dynamic_cast<TVlnTable*>(links->GetRelation()) : nullptr;
  if (!table || !linkTable || linkTable->RelationTableMark == 0 || linkTable->ColumnCount() < 2)
    return c.Ctx.SetError(kBadSlot);
  auto* first = dynamic_cast<TVlnAdlColumnDef*>(linkTable->ColumnDef(1));
  auto* second = dynamic_cast<TVlnAdlColumnDef*>(linkTable->ColumnDef(2));
  if (!first || !second || first->ColumnType != kTypeLink || second->ColumnType != kTypeLink)
    return c.Ctx.SetError(kBadSlot);
  // With link columns naming slots 3 and 5, a call for slot 5 matches on column 2 and marks in
  // slot 3. If both columns name the same table, column 1 is the side matched.
  const bool fromFirst = first->LinkSlot == slot;
  const int fromColumn = fromFirst ? 1 : 2;
  const int toColumn = fromFirst ? 2 : 1;
  TVlnAccessor* other = accessorAt(fromFirst ? second->LinkSlot : first->LinkSlot);
  if (!other || (!fromFirst && second->LinkSlot != slot)) return c.Ctx.SetError(kBadSlot);
  VlnSetIntegerResult(result, 0);
  if (!c.Ctx.Executing) return;

  const int ownId = RecordIdColumn(*table->GetRelation());
  const int otherId = RecordIdColumn(*other->GetRelation());
  // Without record ids or a current record the answer is 0 and the marks stay, even when
  // intersecting.
  if (ownId == 0 || otherId == 0 || !table->IsPositioned()) return;
  TVlnVariant current;
  if (table->GetFieldData(ownId, current) < 0 || VlnVarIsNull(current)) return;
  const int flagsColumn = linkTable->ColumnCount() >= 3 && IsIntegerColumn(linkTable->ColumnType(3)) ? 3 : 0;

  // The linked records of the current record, in record-number order.
  const std::unordered_map<int64_t, int32_t> numbers = RecordNumbersById(*other->GetRelation(), otherId);
  std::vector<int32_t> linked;
  std::vector<uint8_t> record(static_cast<size_t>(std::max<int32_t>(linkTable->GetRecordSize(), 0)));
  const int32_t count = linkTable->GetRecordCount();
  for (int32_t n = 1; n <= count; ++n) {
    if (linkTable->ReadRecord(n, record.data()) < 0) continue;
    if (IntegerAt(*linkTable, record, fromColumn) != current.Num) continue;
    // One shared bit is enough: mask 3 accepts flags 1 and 2. Without a flags column a mask other
    // than 0 rejects each entry.
    if (mask != 0 && (flagsColumn == 0 || (IntegerAt(*linkTable, record, flagsColumn) & mask) == 0)) continue;
    const auto found = numbers.find(IntegerAt(*linkTable, record, toColumn));
    if (found != numbers.end()) linked.push_back(found->second);
  }
  std::sort(linked.begin(), linked.end());
  // unique drops only neighbouring equals, so the sort has to come first.
  linked.erase(std::unique(linked.begin(), linked.end()), linked.end());

  TVlnBookmarkList& marks = other->GetBookmarkList();
  TVlnBookmarkList before;
  // Intersecting empties the list before it is refilled, so membership is tested on this copy:
  // marks 1, 2, 3 with linked 2, 3, 4 leave 2 and 3 and count 2.
  before.Assign(marks);
  int64_t counted = 0;
  if (mode == kModeIntersect) marks.Clear();
  for (int32_t number : linked) {
    if (mode == kModeRemove) {
      if (before.IndexOf(number) >= 0) marks.Remove(number);
    } else if (mode == kModeIntersect) {
      if (before.IndexOf(number) >= 0 && marks.IndexOf(number) < 0) {
        marks.Add(number);
        ++counted;
      }
    } else if (marks.IndexOf(number) < 0) {
      marks.Add(number);
      ++counted;
    }
  }
  VlnSetIntegerResult(result, mode == kModeRemove ? 0 : counted);
}
