// Filling a result set: the sort order, the walk of the plan into rows, the
// row limit and the sort of the rows by a key built once per row through a
// sorter held to the session's cache share; see VlnResultSet.h.
#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnKeyComparePlan.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/plans/VlnExternalSort.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/plans/VlnRowImageFile.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"

namespace {

// An element of a compiled key description: slot, column word, length,
// type.
constexpr size_t kDescriptionElement = 8;
constexpr size_t kDescriptionTextOffset = 16;
constexpr size_t kDescriptorTextOffset = 10;

// The order of the sort key, made once for a fill: the relation's own key
// compare walks the descriptor and asks for each column's null rule at
// every one of the sort's compares.  Same order: parts in turn, then the
// key's record number (the plan position).
class SortKeyOrder {
 public:
  SortKeyOrder(TVlnRelation& relation, const TVlnKeyDescriptor& key) : services_(relation.Services()) {
    plan_.Follow(&key, relation.GetLevel());
    relation.MakeComparePlan(plan_);
  }
  bool operator()(const uint8_t* a, const uint8_t* b) const {
    uint8_t flag = 1;
    return plan_.Less(a, b, services_, flag);
  }
  // For a sorter: the image of the key's first part, where it has one.
  TVlnExternalSort::TKeyImage Image() const {
    if (!plan_.HasLeadingImage()) return nullptr;
    return [this](const uint8_t* key) { return plan_.LeadingImage(key); };
  }

 private:
  TVlnKeyComparePlan plan_;
  const TVlnServices* services_;
};

// A sort key of one whole-number column that a fill copies from its
// source record: its value is read there and compared as the key compares
// it (the number, turned round when descending), before the row is built.
// A row is left out only where both values are known; anything else (a
// NULL, a row without a record) goes the way of the key.
// (Column is the result set's own TRowColumn.)
template <class Column>
class WholeNumberKey {
 public:
  WholeNumberKey(const TVlnKeyDescriptor& key, const std::vector<Column>& built) {
    const uint16_t word = key.Column(0);
    if (word == 0 || key.Column(1) != 0 || built.size() != 1) return;
    const Column& c = built.front();
    if (word == kVlnKeyExpressionColumn || (word & 0x4000) != 0 || (word & 0x3FFF) != c.column) return;
    if (c.calculated || !c.copies || !c.accessor || (c.sourceFlag < 0) != (c.targetFlag < 0)) return;
    type_ = key.Type(0);
    if (type_ != kTypeByte && type_ != kTypeSmallInt && type_ != kTypeLongInt) return;
    // The part holds the whole value beside its null flag.
    if (type_ != c.sourceDef->ColumnType || key.Length(0) < c.size + (c.targetFlag >= 0 ? 1 : 0)) return;
    column_ = &c;
    descending_ = (word & kVlnKeyDescending) != 0;
  }
  bool Applies() const { return column_ != nullptr; }
  // The row's value, false for NULL or no record.
  bool Read(const std::vector<int32_t>& tuple, int64_t& value) const {
    if (tuple[column_->tupleAt] == 0) return false;
    const uint8_t* source = column_->accessor->GetRecordBuffer();
    if (column_->sourceFlag >= 0 && source[column_->sourceFlag] == 0) return false;
    const uint8_t* p = source + column_->sourceOffset;
    value = type_ == kTypeByte       ? int64_t{p[0]}
            : type_ == kTypeSmallInt ? int64_t{static_cast<int16_t>(ThvMemory::ReadWord(p, 0))}
                                     : int64_t{ThvMemory::ReadInteger(p, 0)};
    return true;
  }
  // Whether a row of this value, read after the last kept row of that
  // value, sorts after it and so never enters.
  bool ComesAfter(int64_t value, int64_t last) const { return descending_ ? value <= last : value >= last; }

 private:
  const Column* column_ = nullptr;
  int type_ = 0;
  bool descending_ = false;
};

}  // namespace

int16_t TVlnResultSet::SetSortOrder(const std::u16string& text) {
  sortKey_ = TVlnKeyDescriptor{};
  if (text.empty()) return 0;
  TVlnCoder* coder = session_ ? session_->GetCoder() : nullptr;
  if (!coder) {
    ReportError(vleLevelUnsupported, std::string());
    return -vleLevelUnsupported;
  }
  TVlnTableSet allowed{};
  if (context_) context_->GetTableSet(allowed);
  VlnSetInclude(allowed, GetSlot());
  TVlnKeyDescription description{};
  const int status = coder->CodeIndexDefinition(text, GetSlot(), allowed, description);
  if (status < 0) return static_cast<int16_t>(status);
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const size_t at = static_cast<size_t>(e) * kDescriptionElement;
    const uint16_t slot = ThvMemory::ReadWord(description.data(), at);
    const uint16_t word = ThvMemory::ReadWord(description.data(), at + 2);
    if (word == 0) break;
    if (slot == GetSlot()) {
      sortKey_.SetEntry(e, word, ThvMemory::ReadWord(description.data(), at + 4), description[at + 6]);
      if (word == kVlnKeyExpressionColumn) {
        // The expression's text follows the entry in both forms.
        const size_t length = description[kDescriptionTextOffset];
        std::memcpy(sortKey_.Data() + kDescriptorTextOffset, description.data() + kDescriptionTextOffset,
                    std::min(length + 1, sortKey_.bytes.size() - kDescriptorTextOffset));
        break;
      }
      continue;
    }
    // A source table's column stands for the result column that shows it.
    const uint16_t sourceColumn = word & 0x3FFF;
    int found = 0;
    for (int c = 1; c <= ColumnCount() && found == 0; ++c) {
      const TVlnColumnDef* def = ColumnDef(c);
      if (Origin(c)->Kind == kOriginBaseColumn && def->SourceTable == slot && def->SourceColumn == sourceColumn)
        found = c;
    }
    if (found == 0) {
      TVlnRelation* source = session_->GetRelation(slot);
      ReportError(50, source ? source->ColumnName(sourceColumn) : std::string());
      return -50;
    }
    sortKey_.SetEntry(e, static_cast<uint16_t>(found | (word & kVlnKeyDescending)),
                      static_cast<uint16_t>(ColumnSize(found)), static_cast<uint8_t>(ColumnType(found)));
  }
  return 0;
}

namespace {

// Only record numbers are kept while the plan places its rows; the steps
// read records again once the walk ends, also when it raises.
class PlacedRowsOnly {
 public:
  explicit PlacedRowsOnly(TVlnQueryExecutionPlan& plan) : plan_(plan) { plan_.PlaceRowsOnly(true); }
  ~PlacedRowsOnly() { plan_.PlaceRowsOnly(false); }
  PlacedRowsOnly(const PlacedRowsOnly&) = delete;
  PlacedRowsOnly& operator=(const PlacedRowsOnly&) = delete;

 private:
  TVlnQueryExecutionPlan& plan_;
};

}  // namespace

namespace {

// A row's record rides behind its key through the sort only while a batch
// of the sort still holds this many of them: a longer record would split
// the sort into runs of a handful of keys.
constexpr size_t kLeastCarriedRowsPerShare = 256;
// The most the file of sorted records holds in memory (its one block).
constexpr size_t kMostImageFileBlock = 64 * 1024;
// Records kept in memory in plan order are read back in sorted, that is
// random, order; beyond about what a processor's cache holds, each row
// then waits for memory, and the records read faster from a file in row
// order.
constexpr size_t kMostRowImagesInMemory = 2 * 1024 * 1024;

}  // namespace

// A join's walk has read its rows' records for its conditions when a row
// is placed: each row's record is kept then, in row order, while the
// images fit in the bound of the sorted fill's, so that reading the rows
// back is a copy instead of a second read of every source record.  Past
// the bound the rows are built from their records as they are read.
int16_t TVlnResultSet::CollectRows() {
  std::vector<int32_t> tuple(static_cast<size_t>(rows_.Width()), 0);
  const size_t budget = static_cast<size_t>(session_ ? session_->CacheShare : kVlnDefaultCacheShare) * 1024;
  const size_t imageBound = std::min(budget / 2, kMostRowImagesInMemory);
  size_t imageLength = context_->Count() > 1 && context_->Count() == rows_.Width() ? RowImageLength() : 0;
  std::vector<TRowColumn> columns;
  if (imageLength > 0) {
    columns = RowColumns(nullptr);
    KeepRowImageStamps();
  }
  uint8_t* record = RecordBuffer().data();
  plan_->Reset();
  plan_->Open();
  const PlacedRowsOnly placedOnly(*plan_);
  while ((maxRows_ <= 0 || rows_.Count() < maxRows_) && plan_->Next()) {
    for (int i = 0; i < context_->Count(); ++i) {
      TVlnAccessor* accessor = context_->GetAccessorAt(i);
      tuple[static_cast<size_t>(i)] = accessor ? plan_->PlacedRecord(i, *accessor) : 0;
    }
    rows_.Append(tuple.data(), static_cast<int>(tuple.size()));
    if (imageLength == 0) continue;
    if ((rowImages_.size() + imageLength) + (imagePositions_.size() + 1) * sizeof(uint32_t) > imageBound) {
      DropRowImages();
      imageLength = 0;
      continue;
    }
    BuildPlacedRow(record, columns, tuple);
    rowImages_.insert(rowImages_.end(), record, record + imageLength);
    imagePositions_.push_back(static_cast<uint32_t>(imagePositions_.size() + 1));
  }
  imageLength_ = imageLength;
  return 0;
}

// The records the context's accessors stand on after a step of the plan
// (0 for an accessor that stands on none).
void TVlnResultSet::PlacedTuple(std::vector<int32_t>& tuple) {
  std::fill(tuple.begin(), tuple.end(), 0);
  for (int i = 0; i < context_->Count() && static_cast<size_t>(i) < tuple.size(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    if (accessor) tuple[static_cast<size_t>(i)] = plan_->PlacedRecord(i, *accessor);
  }
}

// Only the key's columns are built for the key; an expression or a
// variable in the key may read any of them.
bool TVlnResultSet::SortKeyColumns(std::vector<bool>& columns) {
  columns.assign(static_cast<size_t>(ColumnCount()), false);
  bool everyColumn = false;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = sortKey_.Column(e);
    if (word == 0) break;
    const int column = word & 0x3FFF;
    if (word == kVlnKeyExpressionColumn || (word & 0x4000) != 0 || column < 1 || column > ColumnCount())
      everyColumn = true;
    else
      columns[static_cast<size_t>(column - 1)] = true;
  }
  return everyColumn;
}

// Groups by key in an ordered set of the keys met, compared as the sort
// compares them: a group is what the sort would make adjacent.  Each
// group keeps its key and its last tuple; a row of the group met last
// is found with one compare (an index order that delivers the key's order
// gives nothing else).  Over a whole-number key the groups are also found
// by the value read from the record: equal values build equal keys, so a
// value met before needs neither its key built nor the set searched.
int16_t TVlnResultSet::CollectGroups(const std::function<bool(size_t, bool)>& row, std::vector<size_t>& groups) {
  groups.clear();
  const bool keyed = VlnKeyLength(sortKey_) > 4;
  const size_t keyLength = keyed ? static_cast<size_t>(VlnKeyLength(sortKey_)) : 0;
  const size_t width = static_cast<size_t>(rows_.Width());
  std::vector<bool> keyColumns;
  const bool everyColumn = SortKeyColumns(keyColumns);
  const SortKeyOrder order(*this, sortKey_);
  // Group g's key at keys[g * keyLength], its last tuple at last[g * width];
  // the row's key goes into the slot after the last group.
  std::vector<uint8_t> keys;
  std::vector<int32_t> last;
  auto less = [&](size_t a, size_t b) { return order(keys.data() + a * keyLength, keys.data() + b * keyLength); };
  std::set<size_t, decltype(less)> known(less);
  std::vector<int32_t> tuple(width, 0);
  const std::vector<TRowColumn> built = RowColumns(everyColumn ? nullptr : &keyColumns);
  const WholeNumberKey<TRowColumn> number(sortKey_, built);
  std::unordered_map<int64_t, size_t> groupOfValue;
  uint8_t* record = RecordBuffer().data();
  size_t count = 0;
  size_t current = 0;
  plan_->Reset();
  plan_->Open();
  while (plan_->Next()) {
    PlacedTuple(tuple);
    size_t group = 0;
    bool opens = count == 0;
    if (keyed) {
      int64_t value = 0;
      const bool hasValue = number.Applies() && number.Read(tuple, value);
      const auto found = hasValue ? groupOfValue.find(value) : groupOfValue.end();
      if (found != groupOfValue.end()) {
        group = found->second;
        opens = false;
      } else {
        keys.resize((count + 1) * keyLength);
        BuildPlacedRow(record, built, tuple);
        BuildKey(record, sortKey_, 0, keys.data() + count * keyLength);
        if (count > 0 && !less(count, current) && !less(current, count)) {
          group = current;
          opens = false;
        } else {
          const auto [at, added] = known.insert(count);
          group = *at;
          opens = added;
        }
        if (hasValue) groupOfValue.emplace(value, group);
      }
    }
    if (opens) {
      ++count;
      last.resize(count * width);
    }
    std::copy(tuple.begin(), tuple.end(), last.begin() + static_cast<std::ptrdiff_t>(group * width));
    current = group;
    if (!row(group, opens)) return 1;
  }
  if (!keyed && count > 0) known.insert(0);
  for (size_t group : known) {
    rows_.Append(last.data() + group * width, static_cast<int>(width));
    groups.push_back(group);
  }
  return 0;
}

// The rows in plan order first; each row's key carries its plan position
// as the record number, which the sorted keys give back.  Where the rows'
// records fit in at most half the share and in the cache (as many rows as
// the base table holds), they are kept in plan order beside the sort,
// which has the rest of the share; the sorted rows then read them through
// their plan positions.  Where they do not, each row's tuple and record
// ride behind its key through the sort, and the sorted records go to a
// file in row order: reading the rows back then reads that file front to
// back instead of the source records at random.  A sort that stays in
// memory keeps them in memory in row order instead, where the share
// allows.
int16_t TVlnResultSet::CollectSortedRows() {
  const int32_t keyLength = VlnKeyLength(sortKey_);
  const size_t budget = static_cast<size_t>(session_ ? session_->CacheShare : kVlnDefaultCacheShare) * 1024;
  const SortKeyOrder order(*this, sortKey_);
  std::vector<bool> keyColumns;
  const bool everyColumn = SortKeyColumns(keyColumns);
  const size_t width = static_cast<size_t>(rows_.Width());
  if (maxRows_ > 0 && static_cast<size_t>(maxRows_) * (static_cast<size_t>(keyLength) + width * 4) * 2 <= budget)
    return CollectTopRows(keyColumns, everyColumn, budget);
  const int32_t estimate = BaseRelation().GetRecordCount();
  const size_t rowImage = RowImageLength();
  // What the images take in memory: each row's record and its plan
  // position.
  const size_t imageShare = (rowImage + sizeof(uint32_t)) * static_cast<size_t>(std::max(estimate, 0));
  size_t imageLength =
      rowImage > 0 && estimate >= 0 && imageShare <= std::min(budget / 2, kMostRowImagesInMemory) ? rowImage : 0;
  // A carried row's tuple rides along as well, so that the sorted keys
  // need no list of the tuples in plan order to look them up in.
  const size_t tupleBytes = width * sizeof(int32_t);
  const size_t entryLength = static_cast<size_t>(keyLength) + tupleBytes + rowImage;
  const bool carried = rowImage > 0 && imageLength == 0 && entryLength * kLeastCarriedRowsPerShare <= budget;
  // The file's block comes out of the share; the sorter has the rest.
  const size_t fileBlock = carried ? std::clamp(budget / 16, entryLength, kMostImageFileBlock) : 0;
  TVlnExternalSort sorter(
      static_cast<int32_t>(carried ? entryLength : static_cast<size_t>(keyLength)),
      imageLength > 0 ? budget - imageShare : budget - fileBlock,
      [&order](const uint8_t* a, const uint8_t* b) { return order(a, b); }, order.Image());
  if (imageLength > 0 || carried) KeepRowImageStamps();
  if (imageLength > 0) rowImages_.reserve(imageLength * static_cast<size_t>(estimate));
  TVlnResultRows planOrder(rows_.Width());
  std::vector<int32_t> tuple(width, 0);
  const std::vector<TRowColumn> allColumns = RowColumns(nullptr);
  const std::vector<TRowColumn> keyOnly = everyColumn ? allColumns : RowColumns(&keyColumns);
  // The key, then the tuple and the record where they ride along.
  std::vector<uint8_t> key(carried ? entryLength : static_cast<size_t>(keyLength), 0);
  uint8_t* carriedTuple = key.data() + keyLength;
  uint8_t* carriedImage = carriedTuple + tupleBytes;
  int32_t walked = 0;
  uint8_t* record = RecordBuffer().data();
  int16_t result = 0;
  plan_->Reset();
  plan_->Open();
  while (plan_->Next()) {
    PlacedTuple(tuple);
    if (carried)
      std::memcpy(carriedTuple, tuple.data(), tupleBytes);
    else
      planOrder.Append(tuple.data(), static_cast<int>(tuple.size()));
    BuildPlacedRow(record, imageLength > 0 || carried ? allColumns : keyOnly, tuple);
    BuildKey(record, sortKey_, ++walked, key.data());
    if (carried) std::memcpy(carriedImage, record, rowImage);
    if (imageLength > 0) {
      // More rows than the estimate (a join): the rows are read from their
      // records after all.
      if (rowImages_.size() + imageLength > rowImages_.capacity()) {
        DropRowImages();
        imageLength = 0;
      } else {
        rowImages_.insert(rowImages_.end(), record, record + imageLength);
      }
    }
    if (!sorter.Add(key.data())) break;
  }
  if (!sorter.Failed()) sorter.Sort();
  // A sort that stayed in memory keeps the sorted records there too, in
  // row order, where they fit in the share beside it: a file would only
  // copy them out and back.
  const size_t sortedRows =
      static_cast<size_t>(maxRows_ > 0 ? std::min<int64_t>(maxRows_, sorter.KeyCount()) : sorter.KeyCount());
  const bool sortedInMemory =
      carried && !sorter.Failed() && sorter.RunCount() == 0 && sorter.PeakBytes() + sortedRows * rowImage <= budget;
  if (sortedInMemory) {
    rowImages_.reserve(sortedRows * rowImage);
  } else if (carried && !sorter.Failed()) {
    // Without a file the rows are built from their records, as without
    // images.
    imageFile_ = std::make_unique<TVlnRowImageFile>(rowImage, fileBlock);
    if (imageFile_->Failed()) imageFile_.reset();
  }
  if (imageLength > 0) imagePositions_.reserve(static_cast<size_t>(sorter.KeyCount()));
  if (!sorter.Failed()) rows_.Reserve(static_cast<int32_t>(sortedRows));
  while (!sorter.Failed() && (maxRows_ <= 0 || rows_.Count() < maxRows_) && sorter.ReadNext(key.data())) {
    const int32_t position = ThvMemory::ReadInteger(key.data(), 0);
    if (carried) {
      std::memcpy(tuple.data(), carriedTuple, tupleBytes);
      rows_.Append(tuple.data(), rows_.Width());
    } else {
      const int32_t* row = planOrder.Row(position);
      if (!row) continue;
      rows_.Append(row, rows_.Width());
    }
    if (imageLength > 0) imagePositions_.push_back(static_cast<uint32_t>(position));
    if (sortedInMemory) rowImages_.insert(rowImages_.end(), carriedImage, carriedImage + rowImage);
    if (imageFile_ && !imageFile_->Append(carriedImage)) imageFile_.reset();
  }
  const size_t fileHeld = imageFile_ ? imageFile_->BlockBytes() : 0;
  if (sortedInMemory || (imageFile_ && imageFile_->Finish()))
    imageLength = rowImage;
  else if (carried)
    DropRowImages();
  imageLength_ = imageLength;
  lastSort_ = TVlnResultSortStats{
      sorter.KeyCount(), sorter.PeakBytes() + rowImages_.capacity() + imagePositions_.capacity() * 4 + fileHeld, budget,
      sorter.RunCount()};
  if (sorter.Failed()) {
    rows_.Clear();
    DropRowImages();
    ReportError(vleOutOfMemory, std::string());
    result = -vleOutOfMemory;
  }
  return result;
}

// TOP n of an ordered result: only the n rows that come first are kept, in
// a heap whose top is the last of them.  The plan position is the key's
// record number, so equal keys keep plan order as in the whole sort.
int16_t TVlnResultSet::CollectTopRows(const std::vector<bool>& keyColumns, bool everyColumn, size_t budget) {
  const size_t keyLength = static_cast<size_t>(VlnKeyLength(sortKey_));
  const size_t width = static_cast<size_t>(rows_.Width());
  const size_t limit = static_cast<size_t>(maxRows_);
  const SortKeyOrder less(*this, sortKey_);
  // Entry i: its key at keys[i * keyLength], its tuple at tuples[i * width].
  std::vector<uint8_t> keys;
  std::vector<int32_t> tuples;
  std::vector<uint32_t> heap;
  auto keyOf = [&](uint32_t i) { return keys.data() + i * keyLength; };
  auto heapLess = [&](uint32_t a, uint32_t b) { return less(keyOf(a), keyOf(b)); };
  std::vector<uint8_t> key(keyLength, 0);
  std::vector<int32_t> current(width, 0);
  const std::vector<TRowColumn> built = RowColumns(everyColumn ? nullptr : &keyColumns);
  const WholeNumberKey<TRowColumn> number(sortKey_, built);
  // Per entry its value where it has one (Read), for the quick look at the
  // last row kept.
  std::vector<int64_t> values;
  std::vector<uint8_t> known;
  uint8_t* record = RecordBuffer().data();
  int64_t added = 0;
  plan_->Reset();
  plan_->Open();
  while (plan_->Next()) {
    ++added;
    PlacedTuple(current);
    int64_t value = 0;
    const bool hasValue = number.Applies() && number.Read(current, value);
    if (hasValue && heap.size() >= limit && limit > 0 && known[heap.front()] &&
        number.ComesAfter(value, values[heap.front()]))
      continue;
    BuildPlacedRow(record, built, current);
    BuildKey(record, sortKey_, static_cast<int32_t>(added), key.data());
    uint32_t entry;
    if (heap.size() < limit) {
      entry = static_cast<uint32_t>(heap.size());
      keys.resize(keys.size() + keyLength);
      tuples.resize(tuples.size() + width);
      values.push_back(0);
      known.push_back(0);
    } else if (less(key.data(), keyOf(heap.front()))) {
      std::pop_heap(heap.begin(), heap.end(), heapLess);
      entry = heap.back();
      heap.pop_back();
    } else {
      continue;
    }
    std::memcpy(keyOf(entry), key.data(), keyLength);
    std::copy(current.begin(), current.end(), tuples.data() + entry * width);
    values[entry] = value;
    known[entry] = hasValue ? 1 : 0;
    heap.push_back(entry);
    std::push_heap(heap.begin(), heap.end(), heapLess);
  }
  std::sort_heap(heap.begin(), heap.end(), heapLess);
  for (uint32_t entry : heap) rows_.Append(tuples.data() + entry * width, static_cast<int>(width));
  lastSort_ = TVlnResultSortStats{added, keys.capacity() + tuples.capacity() * 4 + heap.capacity() * 4, budget, 0};
  return 0;
}

int16_t TVlnResultSet::Fill() {
  return FillWith([this] { return VlnKeyLength(sortKey_) > 4 ? CollectSortedRows() : CollectRows(); });
}

int16_t TVlnResultSet::FillGroups(const std::function<bool(size_t, bool)>& row, std::vector<size_t>& groups) {
  groups.clear();
  const int16_t result = FillWith([&] { return CollectGroups(row, groups); });
  if (result != 0) {
    rows_.Clear();
    groups.clear();
  }
  return result;
}

int16_t TVlnResultSet::FillWith(const std::function<int16_t()>& collect) {
  if (!context_ || !plan_) {
    ReportError(vleLevelUnsupported, std::string());
    return -vleLevelUnsupported;
  }
  rows_.Reset(std::max(1, context_->Count()));
  DropRowImages();
  plan_->OnlyReadWhileWalking();
  lastSort_ = TVlnResultSortStats{};
  if (RecordBuffer().size() < static_cast<size_t>(GetRecordSize()))
    RecordBuffer().assign(static_cast<size_t>(GetRecordSize()), 0);
  // Fill goes on without the lock when it is refused.
  const int16_t lock = ReadLock();
  if (lock >= 0 && readLocks_ > 0) plan_->WalkInsideReadLocks(tableSet_);
  // Locks and accessor orders are given back on every path, also when the
  // plan raises something other than an engine error.
  auto restore = [&] {
    plan_->WalkInsideReadLocks(TVlnTableSet{});
    if (lock >= 0) ReleaseReadLock();
    for (int i = 0; i < context_->Count(); ++i) {
      TVlnAccessor* accessor = context_->GetAccessorAt(i);
      if (!accessor) continue;
      accessor->SetOrder(kOrderRecord, kNoIndex);
      accessor->GetBookmarkList().Clear();
    }
  };
  int16_t result;
  try {
    result = collect();
    if (result == 0) {
      OpenFlags = context_->Count() > 1 ? kOpenIndexes : BaseRelation().GetOpenFlags();
      opened_ = true;
    }
  } catch (const EVlnEngine& e) {
    result = RecordError(e);
  } catch (...) {
    restore();
    NotifyRecordsChanged();
    throw;
  }
  restore();
  // Readers must not keep a row of the last fill as if it were current.
  NotifyRecordsChanged();
  return result;
}
