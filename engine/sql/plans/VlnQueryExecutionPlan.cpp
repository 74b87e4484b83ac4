// The query execution plan's nodes and walk (see the header for the
// invariants).  The walk is a nested loop per operator node: the left child
// is the outer loop, the right child restarts for every left row; right and
// full joins record which right rows matched and return the others with a
// NULL left side once the left side is exhausted.
#include "engine/sql/plans/VlnQueryExecutionPlan.h"

#include <stdexcept>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "engine/sql/plans/VlnTruePredicates.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace {
// SetMatchMode starts the match bits at this size. It is no limit: SetMatched grows the vector
// when a higher bit is set.
constexpr size_t kInitialMatchBits = 1000000;
// The record number is part of an index key. A low bound built with 1 and a high bound built with
// 2147483647 therefore enclose every record that shares the same column values.
constexpr int32_t kLowestRecordNo = 1;
constexpr int32_t kHighestRecordNo = 2147483647;
// The one negative step status that means the rows have run out. Other negative statuses are
// failures and become kPlanError.
constexpr int16_t kEndOfTable = -19;
}  // namespace

// Indexes belong to the wrapped table, so aliases are unwrapped first. The loop goes on until the
// relation is no longer an alias, because one alias may wrap another.
TVlnRelation& VlnIndexOwner(TVlnRelation& relation) {
  TVlnRelation* owner = &relation;
  while (auto* alias = dynamic_cast<TVlnVirtualRelation*>(owner)) owner = alias->GetWrapped();
  return *owner;
}

// ---------------------------------------------------------------------------
// Node base
// ---------------------------------------------------------------------------

void TVlnQueryExecNode::SetMatchMode(uint8_t mode) {
  // Mode 1 records which rows found a partner, mode 2 returns the rows that found none, and mode 0
  // does neither. Entering mode 1 clears the bits but keeps the size they have grown to. Entering
  // mode 2 must leave them alone, since they are what that pass reads.
  MatchMode = mode;
  if (mode == 1) {
    if (MatchBits.empty())
      MatchBits.assign(kInitialMatchBits, false);
    else
      std::fill(MatchBits.begin(), MatchBits.end(), false);
  }
  RowMark = 0;
}

// Negative bits are ignored. Growth at least doubles the vector, so ascending bits do not resize
// it at every step: bit 1000000 on 1000000 bits gives max(1000001, 2000000) = 2000000.
void TVlnQueryExecNode::SetMatched(int32_t bit) {
  if (bit < 0) return;
  const size_t at = static_cast<size_t>(bit);
  if (at >= MatchBits.size()) MatchBits.resize(std::max(at + 1, MatchBits.size() * 2), false);
  MatchBits[at] = true;
}

// ---------------------------------------------------------------------------
// Relation node
// ---------------------------------------------------------------------------

TVlnQueryRelationNode::TVlnQueryRelationNode(TVlnQueryExecutionPlan* plan, int slot, TVlnAccessor* accessor)
    : Slot(slot), Accessor(accessor) {
  Plan = plan;
}

TVlnQueryRelationNode::~TVlnQueryRelationNode() = default;

// A negative order names no index, so there is nothing to open. Otherwise the index is opened on
// the relation behind any alias, and a missing accessor or relation counts as failure.
bool TVlnQueryRelationNode::OpenIndexes() {
  if (Order < 0) return true;
  TVlnRelation* relation = Accessor ? Accessor->GetRelation() : nullptr;
  return relation && VlnIndexOwner(*relation).EnsureIndexOpen(Order, true);
}

// The node stands for a row of NULLs, as an outer join needs for a missing partner. Next then
// returns kPlanEnd until Restart clears the flag.
void TVlnQueryRelationNode::SetNullRow() {
  Accessor->SetNullRow();
  nullRow_ = true;
  RowMark = 0;
}

// Puts the node before its first row. The state of the last walk is cleared first, then the order
// is set, then the range on that order. Records are collected last, because collecting walks the
// finished range.
void TVlnQueryRelationNode::Restart() {
  nullRow_ = false;
  rangeExact_ = false;
  RowMark = 0;
  inRecordOrder_ = false;
  records_.clear();
  recordBits_.clear();
  nextRecord_ = 0;
  collectStatus_ = 0;
  Accessor->Unposition();
  // The rows without partner may lie outside the last outer row's key range, so this pass reads
  // the whole table by record and applies no range. Next then steps over the matched ones.
  if (MatchMode == 2) {
    Accessor->SetOrder(kOrderRecord, kNoIndex);
    Accessor->Unposition();
    return;
  }
  if (Order >= 0)
    Accessor->SetOrder(kOrderIndex, Order);
  else if (Order == kPlanNaturalOrder)
    Accessor->SetOrder(kOrderRecord, kNoIndex);
  else if (Order == kPlanBookmarkOrder)
    Accessor->SetOrder(kOrderBookmarks, kBookmarkIndex);
  // One source of the range applies, in this order: bound expressions, the keys of the outer row,
  // then fixed keys from SetKeyRange. The first two are worked out anew at each restart because
  // their values may depend on the current outer row.
  if (!RangeExpressions.empty())
    ApplyRangeExpressions();
  else if (OuterSlot != 0)
    ApplyLinkKeys();
  else if (HasKeyRange)
    Accessor->SetRange(Order, LowKey.data(), HighKey.data());
  Accessor->Unposition();
  if (Plan && Plan->WantsRecordOrder(*this)) inRecordOrder_ = CollectRangeRecords();
}

// Walks the range once by its keys, notes the record numbers, and then switches the accessor to
// record order for Next to fetch them ascending. False means more rows than the plan's bound; the
// range then stays set and is walked in index order.
bool TVlnQueryRelationNode::CollectRangeRecords() {
  const bool held = Plan->HoldsReadLock(Accessor->Slot());
  const size_t most = Plan->RecordOrderBound();
  // Past one number in 32 of the table's records, a bit for each record
  // takes less room than the list and needs no sort.
  const size_t tableRecords = static_cast<size_t>(std::max(Accessor->GetRelation()->GetRecordCount(), 0));
  // At 32 bits a number, this is where both forms cost the same: for 6400 records, 200 listed
  // numbers take 800 bytes, and so do 6400 bits.
  const size_t listMost = tableRecords / 32;
  size_t count = 0;
  // The walk needs the keys only.
  Accessor->SetReadOnStep(false);
  int16_t status;
  while ((status = held ? Accessor->NextLockHeld() : Accessor->Next()) >= 0) {
    // Rows on a strict bound are dropped before the count, so they do not use up the caller's
    // bound. The key test works here because inRecordOrder_ is still false during collection.
    if (OnStrictBound()) continue;
    // Leaving here keeps status at zero or above, which is how the code below tells too many rows
    // from a finished walk. With a bound of 2, two rows fit and the third one breaks off.
    if (count == most) break;
    ++count;
    const int32_t n = Accessor->CurrentRecord();
    if (recordBits_.empty() && records_.size() < listMost) {
      records_.push_back(n);
      continue;
    }
    // The first number that no longer fits the list moves the listed ones into bits. The extra
    // word keeps recordBits_ from being empty, which matters because an empty recordBits_ means
    // that the list is in use.
    if (recordBits_.empty()) {
      recordBits_.assign(tableRecords / 64 + 1, 0);
      for (int32_t listed : records_) MarkRecord(listed);
      std::vector<int32_t>().swap(records_);
    }
    MarkRecord(n);
  }
  // Stepping goes back to what the plan asked for, on the success path and on the path that falls
  // back to the index order.
  Accessor->SetReadOnStep(!Plan->PlacesRowsOnly());
  if (status >= 0) {
    // Too many to hold: the range is walked as the index orders it.
    std::vector<int32_t>().swap(records_);
    std::vector<uint64_t>().swap(recordBits_);
    Accessor->Unposition();
    return false;
  }
  // A failure in the middle of the walk is kept for Next, which reports kPlanError before giving
  // out any row, so a partly collected range is not taken for the whole one.
  if (status != kEndOfTable) collectStatus_ = status;
  std::sort(records_.begin(), records_.end());
  Accessor->SetOrder(kOrderRecord, kNoIndex);
  Accessor->Unposition();
  return true;
}

// Record n is bit n % 64 of word n / 64: record 70 is bit 6 of word 1. The words grow when a
// number lies beyond the record count they were sized from.
void TVlnQueryRelationNode::MarkRecord(int32_t n) {
  const size_t at = static_cast<size_t>(n);
  if (at / 64 >= recordBits_.size()) recordBits_.resize(at / 64 + 1, 0);
  recordBits_[at / 64] |= uint64_t{1} << (at % 64);
}

// Returns the next collected record number, ascending, or 0 when there are no more; record numbers
// start at 1, so 0 is free for that. nextRecord_ is a position in the list, but with bits it is
// the lowest record number still to be looked at.
int32_t TVlnQueryRelationNode::NextCollected() {
  if (recordBits_.empty()) return nextRecord_ < records_.size() ? records_[nextRecord_++] : 0;
  size_t word = nextRecord_ / 64;
  if (word >= recordBits_.size()) return 0;
  // The mask hides the bits already given out. After record 70, nextRecord_ is 71, so bits 0 to 6
  // of word 1 are cleared and the search goes on at bit 7.
  uint64_t bits = recordBits_[word] & (~uint64_t{0} << (nextRecord_ % 64));
  while (bits == 0) {
    if (++word >= recordBits_.size()) return 0;
    bits = recordBits_[word];
  }
  const size_t at = word * 64 + static_cast<size_t>(std::countr_zero(bits));
  nextRecord_ = at + 1;
  return static_cast<int32_t>(at);
}

// The smallest (or largest) key value of the column, NULL included below;
// false where the type has no exact extreme that the key order keeps
// (floats beyond the engine's bound, wide text above code 127).
static bool PutOpenBound(TVlnRelation& relation, uint8_t* record, int column, bool high) {
  const int type = relation.ColumnType(column);
  if (type == kTypeFloat) {
    if (relation.GetLevel() == 1) return false;
    const double infinity = std::numeric_limits<double>::infinity();
    relation.PutFloatOf(record, column, high ? infinity : -infinity,
                        !high && relation.IsColumnNullable(column) && relation.GetLevel() >= 4);
    return true;
  }
  // The high side of a wide text part has no extreme, so the caller leaves that side of the range
  // open. The low side still gets its bound below.
  if (high && type == kTypeWideString) return false;
  relation.PutKeyBound(record, column, high);
  return true;
}

// The lowest value a whole-number column holds.
static int64_t LowestWholeNumber(int type) {
  // Types not listed get the 64-bit minimum, whether or not they can hold it. The caller stores
  // the value, reads it back and gives up exactness when the two differ.
  switch (type) {
    case kTypeSmallInt:
      return INT16_MIN;
    case kTypeByte:
      return 0;
    case kTypeLongInt:
      return INT32_MIN;
    default:
      return INT64_MIN;
  }
}

// A bound side becomes a key from its given parts, each missing part taking
// the column's extreme on that side; when a part has no exact extreme the
// side is left open (the condition still filters every row, so a wider
// range never changes the result).
void TVlnQueryRelationNode::ApplyRangeExpressions() {
  // RangeExpressions holds two entries for each key part, the low one at 2 * part and the high one
  // at 2 * part + 1. On an index over (a, b), the entries 5, 5, 2 and none give a low key of (5,
  // 2) and a high key of 5 with b's highest value.
  TVlnRelation* relation = Accessor->GetRelation();
  if (!relation || Order < 0 || !relation->EnsureIndexOpen(Order, true)) return;
  const TVlnKeyDescriptor& descriptor = relation->GetIndex(Order)->Descriptor();
  const int parts = VlnKeyPartCount(descriptor);
  const int32_t keyLength = relation->GetIndex(Order)->KeyLength();
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()) + 1);
  std::vector<uint8_t> keys[2];
  // These describe the bounds of one restart. Images or outer records left from an earlier one
  // would make the exactness tests compare against the wrong bounds.
  strictLowImage_.clear();
  strictHighImage_.clear();
  boundReads_.clear();
  // Exact while every bound is a whole number the column holds as it is.
  bool exact = true;
  for (int side = 0; side < 2; ++side) {
    bool complete = parts > 0;
    std::fill(record.begin(), record.end(), 0);
    for (int part = 0; part < parts && complete; ++part) {
      const size_t at = static_cast<size_t>(2 * part + side);
      // For a <= 4 on a kTypeLongInt column, the low side becomes -2147483648 instead of the open
      // bound that includes NULL. Rows with NULL in a then lie below the range, as the condition
      // demands.
      if (side == 0 && part == CloseLowPart && (at >= RangeExpressions.size() || !RangeExpressions[at])) {
        // Only the condition's answer may leave NULL out of the range.
        const int column = VlnKeyFieldColumn(descriptor, part);
        TVlnVariant lowest;
        lowest.VType = ValueType::Integer;
        lowest.Num = LowestWholeNumber(relation->ColumnType(column));
        TVlnVariant stored;
        if (relation->SetFieldVariant(record.data(), column, lowest) < 0) {
          complete = false;
          continue;
        }
        // The value is read back because the column may not hold it as given. If it differs, the
        // range still applies but no longer counts as exact.
        relation->GetFieldVariant(record.data(), column, stored);
        exact = exact && stored.VType == ValueType::Integer && stored.Num == lowest.Num;
        continue;
      }
      if (at >= RangeExpressions.size() || !RangeExpressions[at]) {
        // In a descending part the larger values come first in the key order, so the two sides
        // trade extremes: the low side takes the column's highest value and the high side its
        // lowest.
        const uint16_t word = descriptor.Column(part);
        const bool descending = (word & kVlnKeyDescending) != 0;
        if ((word & 0xC000) == 0x4000 ||
            !PutOpenBound(*relation, record.data(), VlnKeyFieldColumn(descriptor, part), (side == 1) != descending))
          complete = false;
        continue;
      }
      TVlnVariant value;
      TVlnSqlPosition position = kSqlNoPosition;
      RangeExpressions[at]->Evaluate(value, position);
      // A bound that is just a column depends on the record its accessor stands on. That record is
      // noted so that StandsInExactRange can tell whether the range still belongs to the current
      // outer row.
      if (auto* factor = dynamic_cast<TVlnSimpleFactor*>(RangeExpressions[at]->LoneFactor());
          factor && factor->IsColumn() && factor->Accessor)
        boundReads_.emplace_back(factor->Accessor, factor->Accessor->CurrentRecord());
      if (value.VType == ValueType::Null || value.VType == ValueType::None) {
        // Nothing compares equal to NULL: the range holds no row.
        keys[0].assign(static_cast<size_t>(keyLength), 0);
        keys[1].assign(static_cast<size_t>(keyLength), 0);
        // The record numbers are crossed on purpose: the low key gets the highest and the high key
        // the lowest, so low lies above high and nothing fits between them. An empty range holds
        // no wrong row, hence it counts as exact.
        relation->BuildKey(record.data(), descriptor, kHighestRecordNo, keys[0].data());
        relation->BuildKey(record.data(), descriptor, kLowestRecordNo, keys[1].data());
        Accessor->SetRange(Order, keys[0].data(), keys[1].data());
        rangeExact_ = true;
        return;
      }
      const int column = VlnKeyFieldColumn(descriptor, part);
      if (relation->SetFieldVariant(record.data(), column, value) < 0) {
        complete = false;
      } else if (exact) {
        // The bound counts as exact if the column gives back the same whole number. A bound of 2.5
        // is no Integer value, so the range narrows the walk but the condition is still evaluated
        // on its rows.
        TVlnVariant stored;
        relation->GetFieldVariant(record.data(), column, stored);
        exact = value.VType == ValueType::Integer && stored.VType == ValueType::Integer && stored.Num == value.Num;
      }
    }
    // An incomplete side leaves its key empty, which SetRange receives as nullptr below, an open
    // side. The range may then hold rows the condition refuses, so it cannot be exact.
    if (!complete) {
      exact = false;
      continue;
    }
    keys[side].assign(static_cast<size_t>(keyLength), 0);
    relation->BuildKey(record.data(), descriptor, side == 0 ? kLowestRecordNo : kHighestRecordNo, keys[side].data());
  }
  Accessor->SetRange(Order, keys[0].empty() ? nullptr : keys[0].data(), keys[1].empty() ? nullptr : keys[1].data());
  rangeExact_ = exact;
  // The range includes the rows that hold a strict bound's own value, so those must be recognised
  // by key. With two parts of 4 bytes each and Strict.part 1, end is 12 and the image is bytes 4
  // to 11, the equal leading part together with the strict one.
  if (exact && Strict.Any() && Strict.part < parts) {
    // The parts' bytes follow the record number in the key, each as long
    // as its descriptor entry says.
    size_t end = 4;
    for (int part = 0; part <= Strict.part; ++part) end += static_cast<size_t>(descriptor.Length(part));
    auto image = [end](const std::vector<uint8_t>& key) {
      return key.size() >= end ? std::vector<uint8_t>(key.begin() + 4, key.begin() + static_cast<std::ptrdiff_t>(end))
                               : std::vector<uint8_t>();
    };
    if (Strict.low) strictLowImage_ = image(keys[0]);
    if (Strict.high) strictHighImage_ = image(keys[1]);
    // A side without its image cannot tell its bound's rows.
    rangeExact_ = (!Strict.low || !strictLowImage_.empty()) && (!Strict.high || !strictHighImage_.empty());
  }
}

// True while the row came from this node's own step and each outer record used as a bound is still
// the current one. If an outer table has moved on since the restart, the range was built for
// another row and proves nothing about this one.
bool TVlnQueryRelationNode::StandsInExactRange() const {
  if (!rangeExact_ || RangeExpressions.empty() || MatchMode != 0 || !StandsOnStep()) return false;
  for (const auto& [accessor, record] : boundReads_)
    if (accessor->IsNullRow() || accessor->CurrentRecord() != record) return false;
  return true;
}

// For a > 5 the range starts at 5 itself, and this finds the rows holding 5 by comparing the key's
// bytes after the record number with the bound's image. An empty image matches nothing, so a side
// that is not strict refuses no row.
bool TVlnQueryRelationNode::OnStrictBound() const {
  // The collected rows hold none of the bounds' own.
  if (inRecordOrder_) return false;
  const uint8_t* key = Accessor->GetKeyBuffer();
  const size_t length = static_cast<size_t>(Accessor->GetKeyLength());
  auto holds = [&](const std::vector<uint8_t>& image) {
    return !image.empty() && length >= image.size() + 4 && std::memcmp(key + 4, image.data(), image.size()) == 0;
  };
  return holds(strictLowImage_) || holds(strictHighImage_);
}

// The inner index has exactly the link's columns (Bind finds or creates it),
// so every key part takes the outer row's value.  A value that cannot be
// stored, or NULL, gives the empty range [high, low].
void TVlnQueryRelationNode::ApplyLinkKeys() {
  // Runs at each restart of the inner table, so the keys follow the outer row that is current at
  // that moment. The outer accessor must already stand on its row.
  TVlnRelation* relation = Accessor->GetRelation();
  TVlnAccessor* outer = Plan->GetAccessor(OuterSlot);
  if (!relation || !outer || Order < 0 || !relation->EnsureIndexOpen(Order, true)) return;
  const TVlnKeyDescriptor& descriptor = relation->GetIndex(Order)->Descriptor();
  const int32_t keyLength = relation->GetIndex(Order)->KeyLength();
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()) + 1, 0);
  bool stored = outer->CurrentRecord() > 0;
  for (int part = 0; stored && part < kVlnShortKeyDescriptorEntries; ++part) {
    // The mask takes off the top bit, which is not part of the column number. Column 0 ends the
    // list of link columns.
    const uint16_t outerColumn = OuterKeys.Column(part) & 0x7FFF;
    if (outerColumn == 0) break;
    TVlnVariant value;
    if (outer->GetFieldData(outerColumn, value) < 0 || value.VType == ValueType::Null ||
        value.VType == ValueType::None ||
        relation->SetFieldVariant(record.data(), VlnKeyFieldColumn(descriptor, part), value) < 0)
      stored = false;
  }
  LowKey.assign(static_cast<size_t>(keyLength), 0);
  HighKey.assign(static_cast<size_t>(keyLength), 0);
  // Both keys hold the same column values and differ in the record number, 1 against 2147483647,
  // so all duplicates of the link value lie between them. Swapping the two in SetRange below gives
  // the empty range.
  relation->BuildKey(record.data(), descriptor, kLowestRecordNo, LowKey.data());
  relation->BuildKey(record.data(), descriptor, kHighestRecordNo, HighKey.data());
  if (stored)
    Accessor->SetRange(Order, LowKey.data(), HighKey.data());
  else
    Accessor->SetRange(Order, HighKey.data(), LowKey.data());
}

int TVlnQueryRelationNode::Next(int skip) {
  if (FixedRecord > 0) {
    // A fixed record is given out once: when the accessor already stands on it, the node is
    // finished. Restart unpositions the accessor, which makes the record available again.
    if (nullRow_ || Accessor->CurrentRecord() == FixedRecord) return kPlanEnd;
    if (Accessor->GoToRecord(FixedRecord) < 0) return kPlanEnd;
    RowMark = FixedRecord;
    return kPlanRow;
  }
  if (nullRow_) return kPlanEnd;
  // A skip number below this node's own says that a table further out decided the refusal. Other
  // rows of this table cannot change that, so the node ends at once and lets the outer side step.
  if (skip != kPlanNoSkip && skip < NodeNumber) return kPlanEnd;
  // Inside the caller's lock a step of a long walk costs no lock of its own.
  const bool held = Plan && Plan->HoldsReadLock(Accessor->Slot());
  if (inRecordOrder_) {
    if (collectStatus_ < 0) return kPlanError;
    const int32_t n = NextCollected();
    if (n < 1) return kPlanEnd;
    if ((held ? Accessor->GoToRecordLockHeld(n) : Accessor->GoToRecord(n)) < 0) return kPlanError;
    RowMark = n;
    return kPlanRow;
  }
  auto step = [&] { return held ? Accessor->NextLockHeld() : Accessor->Next(); };
  int16_t status = step();
  // The bit tested is the record number minus one, the same one that the join's Finish sets
  // through SetMatched.
  if (MatchMode == 2)
    while (status >= 0 && IsMatched(Accessor->CurrentRecord() - 1)) status = step();
  if (status == kEndOfTable) return kPlanEnd;
  if (status < 0) return kPlanError;
  RowMark = Accessor->CurrentRecord();
  return kPlanRow;
}

// RowMark is the record that Next last stopped on. If something else has moved the accessor since,
// the two differ and the mark must not be used for the current row.
bool TVlnQueryRelationNode::StandsOnStep() const {
  return FixedRecord == 0 && !nullRow_ && RowMark > 0 && Accessor->CurrentRecord() == RowMark;
}

std::u16string TVlnQueryRelationNode::GetPlanText() {
  TVlnRelation* relation = Accessor->GetRelation();
  if (!relation) return u"";
  std::string name;
  relation->GetTableName(name);
  std::u16string text = hvAnsiToWide(name);
  if (Accessor->OrderKind() == kOrderIndex && relation->GetIndex(Accessor->IndexNo())) {
    std::u16string definition;
    relation->KeyDescriptorToText(relation->GetIndex(Accessor->IndexNo())->Descriptor(), true, false, 1, definition);
    text += u"(" + definition + u")";
  }
  return text;
}

// ---------------------------------------------------------------------------
// Operator node
// ---------------------------------------------------------------------------

TVlnQueryRelationNode* TVlnQueryOperatorNode::FindNode(int slot) {
  if (TVlnQueryRelationNode* node = Left->FindNode(slot)) return node;
  return Right->FindNode(slot);
}

void TVlnQueryOperatorNode::CollectSlots(std::vector<uint16_t>& slots) {
  Left->CollectSlots(slots);
  Right->CollectSlots(slots);
}

// Numbers run from the outermost table inwards: the right side starts one past the left side's
// last number, and the operator takes the right side's last. The skip test in Next relies on this
// order.
int32_t TVlnQueryOperatorNode::Number(int32_t first) {
  const int32_t left = Left->Number(first);
  return NodeNumber = Right->Number(left + 1);
}

// Tells whether the table's rows survive some join of this subtree without a partner: the left
// side of a left or full join, the right side of a right or full join.
bool TVlnQueryOperatorNode::IsPreserved(int slot) {
  if (Left->IsPreserved(slot) || Right->IsPreserved(slot)) return true;
  if ((JoinKind == kJoinLeft || JoinKind == kJoinFull) && Left->HoldsSlot(slot)) return true;
  return (JoinKind == kJoinRight || JoinKind == kJoinFull) && Right->HoldsSlot(slot);
}

// The children are asked first, so the link settles on the deepest join that has the two tables on
// opposite sides. A join that already has a kind takes no second link.
bool TVlnQueryOperatorNode::AttachLink(uint8_t kind, int slotA, const TVlnShortKeyDescriptor& keysOfB,
                                       const TVlnShortKeyDescriptor& keysOfA, int slotB) {
  if (Left->AttachLink(kind, slotA, keysOfB, keysOfA, slotB) || Right->AttachLink(kind, slotA, keysOfB, keysOfA, slotB))
    return true;
  if (JoinKind != kJoinNone) return false;
  if (Left->HoldsSlot(slotA) && Right->HoldsSlot(slotB)) {
    JoinKind = kind;
    OuterSlot = slotA;
    InnerSlot = slotB;
    OuterKeys = keysOfA;
    InnerKeys = keysOfB;
    return true;
  }
  if (Left->HoldsSlot(slotB) && Right->HoldsSlot(slotA)) {
    // Here slotB's table is on the left side, so left and right change places. If slotA's rows
    // were to be kept by a left join, it takes a right join to keep them from the right side.
    JoinKind = kind == kJoinLeft ? kJoinRight : kind == kJoinRight ? kJoinLeft : kind;
    OuterSlot = slotB;
    InnerSlot = slotA;
    OuterKeys = keysOfB;
    InnerKeys = keysOfA;
    return true;
  }
  return false;
}

bool TVlnQueryOperatorNode::IsLinked(int a, int b) {
  if (JoinKind != kJoinNone && ((OuterSlot == a && InnerSlot == b) || (OuterSlot == b && InnerSlot == a))) return true;
  return Left->IsLinked(a, b) || Right->IsLinked(a, b);
}

// Gives the inner table an index on the link's columns, and the outer slot and keys from which
// ApplyLinkKeys builds its range. A join without link columns needs no index: it reads the right
// side as it stands and tests its Condition, if it has one.
void TVlnQueryOperatorNode::Bind() {
  Left->Bind();
  Right->Bind();
  if (JoinKind == kJoinNone || InnerKeys.Column(0) == 0) return;
  TVlnQueryRelationNode* inner = Right->FindNode(InnerSlot);
  TVlnRelation* relation = inner ? inner->Accessor->GetRelation() : nullptr;
  const int index = relation ? VlnIndexOwner(*relation).FindIndexByDescriptor(InnerKeys, true, true) : -1;
  if (index < 0) throw std::runtime_error("Could not create index.");
  inner->Order = static_cast<int16_t>(index);
  inner->OuterSlot = OuterSlot;
  inner->OuterKeys = OuterKeys;
}

void TVlnQueryOperatorNode::Restart() {
  // The mode is set before the restarts because the right side's Restart depends on it. After a
  // finished right or full join the mode is still 2, which would start the right side on its
  // unmatched rows.
  Right->SetMatchMode(JoinKind == kJoinRight || JoinKind == kJoinFull ? 1 : 0);
  RowMark = 0;
  rightIsNull_ = false;
  Left->Restart();
  Right->Restart();
}

void TVlnQueryOperatorNode::SetNullRow() {
  Left->SetNullRow();
  Right->SetNullRow();
  RowMark = 0;
}

// Steps the right side until the join's own condition holds. In mode 2 the condition is not asked,
// since those rows have no left partner to be compared with.
int TVlnQueryOperatorNode::NextMatch(int skip) {
  for (;;) {
    const int answer = Right->Next(skip);
    if (answer != kPlanRow || Right->MatchMode == 2 || !Condition || Condition->IsTrue()) return answer;
  }
}

int TVlnQueryOperatorNode::Next(int skip) {
  if (Right->MatchMode == 2) return Finish(NextMatch(skip));
  // While the right side records matches every candidate must be visited,
  // so a skip never reaches into it.
  const int innerSkip = Right->MatchMode == 1 ? kPlanNoSkip : skip;
  // Goes on with the current left row if there is one and its right side is not the NULL row.
  // After a NULL row the left row is used up, so the loop below takes the next one.
  int answer = (Left->RowMark > 0 && !rightIsNull_) ? NextMatch(innerSkip) : kPlanEnd;
  rightIsNull_ = false;
  while (answer == kPlanEnd) {
    answer = Left->Next(skip);
    if (answer != kPlanRow) break;
    Right->Restart();
    // The skip was about the previous combination of rows. The left side has just moved, so the
    // right side starts without it.
    answer = NextMatch(kPlanNoSkip);
    if (answer == kPlanEnd && (JoinKind == kJoinLeft || JoinKind == kJoinFull)) {
      Right->SetNullRow();
      rightIsNull_ = true;
      answer = kPlanRow;
    }
  }
  return Finish(answer);
}

// Counts and marks each row given out. When the left side runs out in a right or full join, it
// switches to the unmatched right rows; since the mode is 2 from then on, the next end is final.
int TVlnQueryOperatorNode::Finish(int answer) {
  if (answer == kPlanRow) {
    ++RowMark;
    if (Right->MatchMode == 1 && !rightIsNull_ && Right->RowMark > 0) Right->SetMatched(Right->RowMark - 1);
    return answer;
  }
  if (answer == kPlanEnd && Right->MatchMode == 1) {
    Right->MatchMode = 2;
    Left->SetNullRow();
    Right->Restart();
    // The skip refused a row of the left side's records: the rows without
    // partner stand beside its NULL row.
    answer = NextMatch(kPlanNoSkip);
    if (answer == kPlanRow) ++RowMark;
  }
  return answer;
}

std::u16string TVlnQueryOperatorNode::GetPlanText() {
  static const char16_t* const kKinds[] = {u"", u"\r\nIJ ", u"\r\nLJ ", u"\r\nRJ ", u"\r\nFJ "};
  return Left->GetPlanText() + (JoinKind <= kJoinFull ? kKinds[JoinKind] : u"") + Right->GetPlanText();
}

// ---------------------------------------------------------------------------
// Plan
// ---------------------------------------------------------------------------

TVlnQueryExecutionPlan::TVlnQueryExecutionPlan(TVlnLocalSession* session) : session_(session) {}
TVlnQueryExecutionPlan::~TVlnQueryExecutionPlan() = default;

// Must come before the pushes: it drops the former tree and stack, and PushRelation takes its
// accessors from this context.
void TVlnQueryExecutionPlan::SetContext(TVlnDbContext* context) {
  context_ = context;
  root_.reset();
  stack_.clear();
  slotOrder_.clear();
}

void TVlnQueryExecutionPlan::PushRelation(int slot) {
  stack_.push_back(
      std::make_unique<TVlnQueryRelationNode>(this, slot, context_ ? context_->GetAccessor(slot) : nullptr));
  if (!static_cast<TVlnQueryRelationNode*>(stack_.back().get())->Accessor) {
    stack_.pop_back();
    throw std::runtime_error("Invalid link");
  }
}

// Joins the two topmost subtrees, the lower one as the left, outer side. The link is checked
// before anything leaves the stack, so a refused link leaves the stack as it was. Two zero slots
// mean a join without link keys.
void TVlnQueryExecutionPlan::PushJoin(uint8_t kind, int slotA, const TVlnShortKeyDescriptor& keysOfB,
                                      const TVlnShortKeyDescriptor& keysOfA, int slotB) {
  if (stack_.size() < 2) throw std::runtime_error("Invalid link");
  auto node = std::make_unique<TVlnQueryOperatorNode>();
  node->Plan = this;
  node->JoinKind = kind;
  TVlnQueryExecNode* left = stack_[stack_.size() - 2].get();
  TVlnQueryExecNode* right = stack_.back().get();
  if (slotA != 0 || slotB != 0) {
    if (left->HoldsSlot(slotA) && right->HoldsSlot(slotB)) {
      node->OuterSlot = slotA;
      node->InnerSlot = slotB;
      node->OuterKeys = keysOfA;
      node->InnerKeys = keysOfB;
    } else if (left->HoldsSlot(slotB) && right->HoldsSlot(slotA)) {
      // Unlike AttachLink, the kind is not mirrored here: it speaks of the stack's left and right
      // sides, not of slotA and slotB. Only the slots and keys are assigned the other way round.
      node->OuterSlot = slotB;
      node->InnerSlot = slotA;
      node->OuterKeys = keysOfB;
      node->InnerKeys = keysOfA;
    } else {
      throw std::runtime_error("Invalid link");
    }
  }
  node->Right = std::move(stack_.back());
  stack_.pop_back();
  node->Left = std::move(stack_.back());
  stack_.back() = std::move(node);
}

void TVlnQueryExecutionPlan::PushConditionJoin(uint8_t kind, TVlnSearchCondition* condition) {
  PushJoin(kind, 0, TVlnShortKeyDescriptor{}, TVlnShortKeyDescriptor{}, 0);
  static_cast<TVlnQueryOperatorNode*>(stack_.back().get())->Condition = condition;
}

// The pushes must have come down to a single subtree. Indexes are opened before the tables are
// collected and numbered from 0, and the result is the root's number.
int32_t TVlnQueryExecutionPlan::Finish() {
  if (stack_.size() != 1) throw std::runtime_error("Invalid link");
  root_ = std::move(stack_.back());
  stack_.clear();
  if (!root_->OpenIndexes()) throw std::runtime_error("Could not open indexes.");
  slotOrder_.clear();
  root_->CollectSlots(slotOrder_);
  return root_->Number(0);
}

void TVlnQueryExecutionPlan::PrepareSingle(TVlnDbContext* context, int slot) {
  SetContext(context);
  PushRelation(slot);
  Finish();
}

TVlnDbContext* TVlnQueryExecutionPlan::Prepare(TVlnAdlModel& model, TVlnDbContext* context, const TVlnTableSet& tables,
                                               const TVlnTableSet& optionalLinks) {
  TVlnTableSet left;
  VlnCollectLinkedTables(*session_, model, tables, left);
  // The walk starts at the root, which the parents' closure leaves out.
  const int root = model.GetPrimaryTable();
  if (root > 0) VlnSetInclude(left, root);
  SetContext(context);
  // PushRelation throws for a slot without an accessor, so the missing ones are added to the
  // context before the tree is built.
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
    if (VlnSetContains(left, slot) && !context->GetAccessor(slot))
      context->AddAccessor(new TVlnAccessor(session_->GetSessionNumber(), "plan", static_cast<uint16_t>(slot)));
  if (root > 0) BuildLinkSubtree(model, root, left, optionalLinks);
  // Tables that no link ties to the root are still in the set. They are added in slot order as
  // joins without a link, which pairs each of their rows with every row so far.
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
    if (!VlnSetContains(left, slot)) continue;
    VlnSetExclude(left, slot);
    PushRelation(slot);
    if (stack_.size() > 1) PushJoin(kJoinNone, 0, TVlnShortKeyDescriptor{}, TVlnShortKeyDescriptor{}, 0);
  }
  Finish();
  // The plan's tables first, in node order, then any other table of the
  // context in its former order.
  TVlnContextOrder order{};
  size_t n = 0;
  for (uint16_t slot : slotOrder_) order[n++] = slot;
  const TVlnContextOrder former = context->GetOrder();
  for (int i = 0; i < context->Count(); ++i)
    if (std::find(slotOrder_.begin(), slotOrder_.end(), former[static_cast<size_t>(i)]) == slotOrder_.end())
      order[n++] = former[static_cast<size_t>(i)];
  context->SetOrder(order);
  return context;
}

// Builds the tree depth first: a child's whole subtree lies on the stack before it is joined to
// its parent. For a table 1 with children 2 and 3, the order is 1, 2, join, 3, join. Taking the
// table out of the set before the loop keeps it from being added twice.
void TVlnQueryExecutionPlan::BuildLinkSubtree(TVlnAdlModel& model, int table, TVlnTableSet& left,
                                              const TVlnTableSet& optionalLinks) {
  PushRelation(table);
  VlnSetExclude(left, table);
  for (int child = kVlnFirstTableSlot; child <= kVlnLastTableSlot; ++child) {
    if (!VlnSetContains(left, child) || model.GetParentTable(child) != table) continue;
    BuildLinkSubtree(model, child, left, optionalLinks);
    TVlnShortKeyDescriptor parentSide, childSide;
    model.GetLinkFieldsIn(child, parentSide);
    model.GetLinkFieldsOut(child, childSide);
    // The parent is on the left, so a left join keeps parent rows that have no row in an optional
    // child. The child is passed as slotA, and PushJoin makes the parent the outer table.
    PushJoin(VlnSetContains(optionalLinks, child) ? kJoinLeft : kJoinInner, child, parentSide, childSide, table);
  }
}

void TVlnQueryExecutionPlan::SetNativeCondition(const std::u16string& text) {
  nativeCondition_.reset();
  if (text.empty() || !context_) return;
  auto condition = VlnCallConditionFactory(kVlnLanguageKind, session_->Services(), text);
  auto* contextCondition = dynamic_cast<TVlnContextCondition*>(condition.get());
  if (!contextCondition) return;
  // Ownership passes to nativeCondition_ only after the cast has succeeded; on the early return
  // above, the unique_ptr still deletes the object.
  condition.release();
  nativeCondition_.reset(contextCondition);
  nativeCondition_->Compile(context_);
}

void TVlnQueryExecutionPlan::SetRangeExpressions(int slot, int index,
                                                 std::vector<std::unique_ptr<TVlnExpression>> expressions) {
  TVlnQueryRelationNode* node = root_ ? root_->FindNode(slot) : nullptr;
  // The first order set on a node stays. Where one is set already, or the node has a fixed record,
  // the expressions are dropped and the node keeps its way of reading.
  if (!node || node->Order != kPlanOrderNotSet || node->FixedRecord > 0) return;
  node->Order = static_cast<int16_t>(index);
  node->RangeExpressions = std::move(expressions);
}

void TVlnQueryExecutionPlan::SetRangeAnswersCondition(int slot, int index, int closeLowPart,
                                                      const TVlnStrictBounds& strict) {
  TVlnQueryRelationNode* node = root_ ? root_->FindNode(slot) : nullptr;
  // A join checks its rows against other tables' rows as well; a node that
  // did not take the range reads other rows.
  if (!node || node != root_.get() || node->Order != index || node->RangeExpressions.empty()) return;
  // From here on Next may leave the condition out, but it still asks the node at each row whether
  // its current range is exact. Call this after SetRangeExpressions, because the check above needs
  // the node's order and expressions.
  answeringNode_ = node;
  answeringIndex_ = index;
  node->CloseLowPart = closeLowPart;
  node->Strict = strict;
}

// Reading on each step is switched off just for an answering node, so that node must be set first.
// CollectRangeRecords looks at the flag again when it restores the accessor.
void TVlnQueryExecutionPlan::PlaceRowsOnly(bool only) {
  placeRowsOnly_ = only;
  if (answeringNode_ && answeringNode_->Accessor) answeringNode_->Accessor->SetReadOnStep(!only);
}

void TVlnQueryExecutionPlan::SetRange(int slot, int32_t recordNo) {
  if (TVlnQueryRelationNode* node = root_ ? root_->FindNode(slot) : nullptr) node->FixedRecord = recordNo;
}

void TVlnQueryExecutionPlan::SetOrder(int slot, int index) {
  if (TVlnQueryRelationNode* node = root_ ? root_->FindNode(slot) : nullptr) node->Order = static_cast<int16_t>(index);
}

// The high key comes before the low key in the parameters. As with the range expressions, a node
// whose order is already set ignores the range.
void TVlnQueryExecutionPlan::SetKeyRange(int slot, int index, const std::vector<uint8_t>& highKey,
                                         const std::vector<uint8_t>& lowKey) {
  TVlnQueryRelationNode* node = root_ ? root_->FindNode(slot) : nullptr;
  if (!node || node->Order != kPlanOrderNotSet) return;
  node->Order = static_cast<int16_t>(index);
  node->LowKey = lowKey;
  node->HighKey = highKey;
  node->HasKeyRange = true;
}

void TVlnQueryExecutionPlan::Reset() {
  rowCount_ = 0;
  skip_ = kPlanNoSkip;
  if (!root_) return;
  if (!root_->OpenIndexes()) throw std::runtime_error("Could not open indexes.");
  root_->Bind();
}

void TVlnQueryExecutionPlan::Open() {
  Reset();
  // Matches each position in the context with its plan node, so that PlacedRecord needs no search
  // of the tree. Positions whose accessor does not belong to the plan get nullptr.
  contextNodes_.clear();
  if (!root_) return;
  for (int i = 0; context_ && i < context_->Count(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    TVlnQueryRelationNode* node = accessor ? root_->FindNode(accessor->Slot()) : nullptr;
    contextNodes_.push_back(node && node->Accessor == accessor ? node : nullptr);
  }
  // A plan over one table never meets the same record twice.
  truePredicates_.reset();
  if (onlyRead_ && condition_ && slotOrder_.size() > 1) {
    truePredicates_ = std::make_unique<TVlnTruePredicates>(*condition_);
    AnswerJoinEqualities();
  }
  root_->Restart();
}

void TVlnQueryExecutionPlan::AnswerJoinEqualities() {
  for (uint16_t slot : slotOrder_) {
    TVlnQueryRelationNode* node = root_->FindNode(slot);
    if (node && node->Order >= 0 && !node->RangeExpressions.empty()) truePredicates_->AnswerByRange(*node);
  }
}

// Takes effect at the next Open, which creates truePredicates_ for a plan with a condition over
// more than one table.
void TVlnQueryExecutionPlan::OnlyReadWhileWalking() { onlyRead_ = true; }

bool TVlnQueryExecutionPlan::Next() {
  if (!root_) return false;
  for (;;) {
    if (root_->Next(skip_) != kPlanRow) return false;
    // Counts the rows the tree delivers, including those that the condition refuses afterwards.
    ++rowCount_;
    int result = -1;
    if (condition_) {
      // The condition is evaluated unless the answering node reads an exact range. For a > 5 the
      // row holding 5 is then refused by its key alone; for a > 2.5 the range is not exact and
      // every row is evaluated.
      if (!answeringNode_ || !answeringNode_->ReadsExactRange(answeringIndex_))
        result = truePredicates_ ? truePredicates_->Evaluate() : condition_->Evaluate();
      else if (answeringNode_->OnStrictBound())
        result = kSqlNoPosition;
    } else if (nativeCondition_ && !nativeCondition_->Evaluate(context_))
      result = kSqlNoPosition;
    // A result of -1 accepts the row. Any other value becomes the skip for the next step, so that
    // nodes numbered above it end instead of trying further rows.
    if (result == -1) {
      skip_ = kPlanNoSkip;
      return true;
    }
    skip_ = result;
  }
}

TVlnAccessor* TVlnQueryExecutionPlan::GetAccessor(int slot) const {
  TVlnQueryRelationNode* node = root_ ? root_->FindNode(slot) : nullptr;
  if (node) return node->Accessor;
  // Until Finish has run there is no root, and the nodes are still on the stack.
  for (const auto& pending : stack_)
    if (TVlnQueryRelationNode* n = pending->FindNode(slot)) return n->Accessor;
  return nullptr;
}

// Uses the mark of the node's last step while the accessor still stands on it. Otherwise the
// accessor's own position counts, and an accessor without one gives 0.
int32_t TVlnQueryExecutionPlan::PlacedRecord(int i, TVlnAccessor& accessor) const {
  const TVlnQueryRelationNode* node =
      i >= 0 && static_cast<size_t>(i) < contextNodes_.size() ? contextNodes_[static_cast<size_t>(i)] : nullptr;
  if (node && node->Accessor == &accessor && node->StandsOnStep()) return node->RowMark;
  return accessor.IsPositioned() ? accessor.CurrentRecord() : 0;
}

int TVlnQueryExecutionPlan::GetTableCount() const { return context_ ? context_->Count() : 0; }

int TVlnQueryExecutionPlan::GetTableSlotAt(int i) const {
  TVlnAccessor* accessor = context_ ? context_->GetAccessorAt(i) : nullptr;
  return accessor ? accessor->Slot() : 0;
}

int32_t TVlnQueryExecutionPlan::GetNodeNumber(int slot) const {
  TVlnQueryRelationNode* node = root_ ? root_->FindNode(slot) : nullptr;
  return node ? node->NodeNumber : -1;
}
