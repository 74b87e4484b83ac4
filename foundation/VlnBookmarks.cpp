/*
 * Holds three containers that share one out-of-range exception: a list of record numbers that
 * keeps removed entries as gaps, a growable array of raw fixed-size elements, and a doubly linked
 * list with a cursor. In the record list, calls that add entries reserve room before writing, and
 * loops stop at used_, because slots beyond it may hold old values. The array works in byte
 * offsets over one block, so growth can move the elements and end the life of pointers into it.
 * The linked list allocates each node separately and keeps current_ and position_ in step through
 * inserts, deletes and moves.
 */
#include "foundation/VlnBookmarks.h"

#include "foundation/hvMergeSort.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Counted in entries of four bytes, so the first block takes 4 KiB.
constexpr int32_t kFirstBlock = 1024;

[[noreturn]] void RaiseIndex(int32_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

// ---------------------------------------------------------------------------
// TVlnBookmarkList

// Every accessor holds a list and most never add to it: the first block is
// taken on the first entry, so opening an accessor writes no 4 KiB of zeros.
TVlnBookmarkList::TVlnBookmarkList(int32_t) {}

// Before the first entry there is no block yet, so the size that the first Add will take is
// reported.
int32_t TVlnBookmarkList::Capacity() const {
  return entries_.empty() ? kFirstBlock : static_cast<int32_t>(entries_.size());
}

// The limit is exclusive: access passes used_, while InsertAt passes used_ + 1 so that an index
// equal to used_ appends.
void TVlnBookmarkList::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit) RaiseIndex(index);
}

// Must run before any write at used_. On a new list 0 < 0 fails, so the first call allocates 1024
// slots; the 1025th entry then doubles them to 2048.
void TVlnBookmarkList::MakeRoom() {
  if (used_ < static_cast<int32_t>(entries_.size())) return;
  size_t grown = entries_.empty() ? kFirstBlock : entries_.size() * 2;
  entries_.resize(grown, 0);
}

void TVlnBookmarkList::Add(int32_t recordNumber) {
  MakeRoom();
  // An entry below 1 still takes a slot but is left out of count_.
  entries_[static_cast<size_t>(used_++)] = recordNumber;
  if (recordNumber > 0) ++count_;
}

void TVlnBookmarkList::InsertAt(int32_t index, int32_t recordNumber) {
  CheckIndex(index, used_ + 1);
  MakeRoom();
  // The ranges overlap, so copying runs from the back; going forwards would overwrite slots before
  // they were read.
  std::copy_backward(entries_.begin() + index, entries_.begin() + used_, entries_.begin() + used_ + 1);
  entries_[static_cast<size_t>(index)] = recordNumber;
  ++used_;
  if (recordNumber > 0) ++count_;
}

int32_t TVlnBookmarkList::GetItem(int32_t index) const {
  CheckIndex(index, used_);
  return entries_[static_cast<size_t>(index)];
}

void TVlnBookmarkList::SetItem(int32_t index, int32_t recordNumber) {
  CheckIndex(index, used_);
  entries_[static_cast<size_t>(index)] = recordNumber;
}

// Finds the first match only. Searching for 0 finds the first gap, as gaps are ordinary slots
// holding 0.
int32_t TVlnBookmarkList::IndexOf(int32_t recordNumber) const {
  auto end = entries_.begin() + used_;
  auto it = std::find(entries_.begin(), end, recordNumber);
  return it == end ? -1 : static_cast<int32_t>(it - entries_.begin());
}

// An index out of range or a slot that is already a gap is ignored without an exception, so count_
// drops once per entry. Clearing the 9 in {5, 0, 9} also trims the gap before it, which leaves
// used_ at 1.
void TVlnBookmarkList::ClearAt(int32_t index) {
  if (index < 0 || index >= used_ || entries_[static_cast<size_t>(index)] < 1) return;
  entries_[static_cast<size_t>(index)] = 0;
  --count_;
  while (used_ > 0 && entries_[static_cast<size_t>(used_ - 1)] < 1) --used_;
}

// With repeated numbers only the first goes: removing 5 from {5, 7, 5} gives {0, 7, 5}.
void TVlnBookmarkList::Remove(int32_t recordNumber) {
  int32_t i = IndexOf(recordNumber);
  if (i >= 0) ClearAt(i);
}

// A number toggled off and on again comes back at the end, not in its old slot.
void TVlnBookmarkList::Toggle(int32_t recordNumber) {
  int32_t i = IndexOf(recordNumber);
  if (i >= 0)
    ClearAt(i);
  else
    Add(recordNumber);
}

// The block is kept for reuse, so the capacity does not shrink.
void TVlnBookmarkList::Clear() {
  count_ = 0;
  used_ = 0;
}

void TVlnBookmarkList::Pack() {
  // Equal totals are taken to mean that there are no gaps, which saves the pass over the slots.
  if (used_ == count_) return;
  auto end = std::remove_if(entries_.begin(), entries_.begin() + used_, [](int32_t e) { return e < 1; });
  used_ = static_cast<int32_t>(end - entries_.begin());
  count_ = used_;
}

void TVlnBookmarkList::Assign(const TVlnBookmarkList& other) {
  // Clearing first would empty the source as well. Packing in place gives what a copy gives: the
  // same entries in order, without gaps.
  if (&other == this) {
    Pack();
    return;
  }
  Clear();
  for (int32_t i = 0; i < other.used_; ++i)
    if (other.entries_[static_cast<size_t>(i)] > 0) Add(other.entries_[static_cast<size_t>(i)]);
}

void TVlnBookmarkList::FromBitArray(const TVlnBitArray& bits) {
  Clear();
  const uint8_t* bytes = bits.Bytes();
  for (int32_t byte = 0; byte < bits.ByteCount(); ++byte) {
    if (!bytes[byte]) continue;
    for (int32_t bit = 0; bit < 8; ++bit) {
      // The lowest bit of a byte comes first: byte 2, bit 3 is index 19 and so record 20. The test
      // against BitCount drops padding bits in the last byte.
      int32_t i = byte * 8 + bit;
      if (i < bits.BitCount() && ((bytes[byte] >> bit) & 1)) Add(i + 1);
    }
  }
}

int32_t TVlnBookmarkList::FirstUsed() const {
  for (int32_t i = 0; i < used_; ++i)
    if (entries_[static_cast<size_t>(i)] != 0) return i;
  return -1;
}

int32_t TVlnBookmarkList::LastUsed() const {
  for (int32_t i = used_ - 1; i >= 0; --i)
    if (entries_[static_cast<size_t>(i)] != 0) return i;
  return -1;
}

// The start may itself be a gap: in {5, 0, 7, 9} both 0 and 1 lead to 2. An index outside the used
// slots answers -1 instead of raising.
int32_t TVlnBookmarkList::NextUsed(int32_t index) const {
  if (index < 0 || index >= used_) return -1;
  for (int32_t i = index + 1; i < used_; ++i)
    if (entries_[static_cast<size_t>(i)] != 0) return i;
  return -1;
}

int32_t TVlnBookmarkList::PriorUsed(int32_t index) const {
  if (index < 0 || index >= used_) return -1;
  for (int32_t i = index - 1; i >= 0; --i)
    if (entries_[static_cast<size_t>(i)] != 0) return i;
  return -1;
}

int32_t TVlnBookmarkList::OrdinalOf(int32_t recordNumber) const {
  // Without this test a search for 0 would match a gap.
  if (recordNumber < 1) return -1;
  int32_t ordinal = 0;
  for (int32_t i = 0; i < used_; ++i) {
    int32_t e = entries_[static_cast<size_t>(i)];
    if (e == recordNumber) return ordinal;
    // Gaps do not count, so in {5, 0, 7, 9} the ordinal of 9 is 2 although its slot is 3.
    if (e > 0) ++ordinal;
  }
  return -1;
}

void TVlnBookmarkList::Sort() { std::sort(entries_.begin(), entries_.begin() + used_); }

void TVlnBookmarkList::CopyTo(int32_t* target) const {
  for (int32_t i = 0; i < used_; ++i)
    if (entries_[static_cast<size_t>(i)] > 0) *target++ = entries_[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------
// TDynArray

TDynArray::TDynArray(int32_t capacity, int32_t elementSize) : elementSize_(elementSize < 1 ? 1 : elementSize) {
  SetCapacity(capacity < 1 ? 1 : capacity);
}

void TDynArray::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit) RaiseIndex(index);
}

void TDynArray::SetCapacity(int32_t n) {
  if (n < 0) n = 0;
  capacity_ = n;
  elements_.resize(Offset(n));
  if (n == 0) elements_.shrink_to_fit();
  // Keeps count_ from exceeding capacity_, on which the bounds checks rely.
  if (count_ > n) count_ = n;
}

void TDynArray::Grow() {
  if (count_ < capacity_) return;
  // Doubling 0 would stay at 0, so an array without capacity restarts at 1.
  SetCapacity(capacity_ < 1 ? 1 : capacity_ * 2);
}

int32_t TDynArray::AddSlot() {
  Grow();
  return count_++;
}

void TDynArray::InsertAt(int32_t index, const void* element) {
  CheckIndex(index, count_ + 1);
  Grow();
  // Taken after Grow, which may have moved the block.
  uint8_t* base = elements_.data();
  // Source and target overlap, hence memmove. Inserting at 1 among three 4-byte elements moves 8
  // bytes from offset 4 to offset 8.
  std::memmove(base + Offset(index + 1), base + Offset(index), Offset(count_ - index));
  std::memcpy(base + Offset(index), element, Offset(1));
  ++count_;
}

void TDynArray::SetElement(int32_t index, const void* element) {
  CheckIndex(index, count_);
  std::memcpy(elements_.data() + Offset(index), element, Offset(1));
}

void TDynArray::GetElement(int32_t index, void* target) const {
  CheckIndex(index, count_);
  std::memcpy(target, elements_.data() + Offset(index), Offset(1));
}

// The pointer holds only until the block is next resized.
uint8_t* TDynArray::ItemPtr(int32_t index) {
  CheckIndex(index, count_);
  return elements_.data() + Offset(index);
}

const uint8_t* TDynArray::ItemPtr(int32_t index) const {
  CheckIndex(index, count_);
  return elements_.data() + Offset(index);
}

void TDynArray::Delete(int32_t index) {
  CheckIndex(index, count_);
  uint8_t* base = elements_.data();
  // Deleting the last element moves 0 bytes; the capacity stays as it is.
  std::memmove(base + Offset(index), base + Offset(index + 1), Offset(count_ - index - 1));
  --count_;
}

int32_t TDynArray::IndexOf(const void* key) const {
  hvCheckPrecondition(compare_ != nullptr, "TDynArray has no compare");
  for (int32_t i = 0; i < count_; ++i)
    if (compare_(elements_.data() + Offset(i), key) == 0) return i;
  return -1;
}

bool TDynArray::Find(const void* key, int32_t& index) const {
  if (!sorted_) {
    index = IndexOf(key);
    if (index >= 0) return true;
    index = count_;
    return false;
  }
  hvCheckPrecondition(compare_ != nullptr, "TDynArray has no compare");
  // The range searched is low up to but not including high. With {10, 20, 30, 40, 50} and key 35
  // the middles are 2, 4 and 3, so index ends as 3.
  int32_t low = 0, high = count_, middle = 0;
  while (low < high) {
    middle = (low + high) / 2;
    int c = compare_(elements_.data() + Offset(middle), key);
    if (c == 0) {
      index = middle;
      return true;
    }
    if (c < 0)
      low = middle + 1;
    else
      high = middle;
  }
  index = middle;
  return false;
}

// The element goes to the end even in a sorted array, so callers must add in ascending order for
// the binary search to work.
void TDynArray::Add(const void* element) {
  if (sorted_ && !duplicates_) {
    int32_t at;
    if (Find(element, at)) throw EListError(std::string("Duplicates not allowed."));
  }
  // The element may lie inside this array: copy it before the block moves.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(element), static_cast<const uint8_t*>(element) + Offset(1));
  int32_t i = AddSlot();
  std::memcpy(elements_.data() + Offset(i), copy.data(), copy.size());
}

// ---------------------------------------------------------------------------
// TDoubleLinkedList

struct TDoubleLinkedList::Node {
  Node* prior;
  Node* next;
  // The element's bytes follow the node header in the same allocation, so one delete frees both.
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

TDoubleLinkedList::TDoubleLinkedList(int32_t elementSize) : elementSize_(elementSize < 0 ? 0 : elementSize) {}

TDoubleLinkedList::~TDoubleLinkedList() { Clear(); }

void TDoubleLinkedList::Insert(const void* element) {
  void* mem = ::operator new(sizeof(Node) + static_cast<size_t>(elementSize_));
  Node* n = new (mem) Node{nullptr, nullptr};
  if (elementSize_) std::memcpy(n->Data(), element, static_cast<size_t>(elementSize_));
  if (current_) {
    n->next = current_;
    // The old prior link must be read before current_->prior is redirected to the new node.
    n->prior = current_->prior;
    if (current_->prior)
      current_->prior->next = n;
    else
      first_ = n;
    current_->prior = n;
    ++count_;
    // The same node stays current but now stands one place further on.
    ++position_;
  } else {
    n->prior = last_;
    if (last_)
      last_->next = n;
    else
      first_ = n;
    last_ = n;
    ++count_;
    position_ = count_;
  }
}

void TDoubleLinkedList::DeleteCurrent() {
  Node* n = current_;
  if (!n) return;
  if (n->prior)
    n->prior->next = n->next;
  else
    first_ = n->next;
  if (n->next)
    n->next->prior = n->prior;
  else
    last_ = n->prior;
  // The successor moves into the deleted node's place, so position_ stays right unless the last
  // node went.
  current_ = n->next;
  --count_;
  if (!current_) position_ = count_;
  ::operator delete(n);
}

void TDoubleLinkedList::First() {
  current_ = first_;
  position_ = 0;
}

void TDoubleLinkedList::Last() {
  current_ = last_;
  position_ = count_ > 0 ? count_ - 1 : 0;
}

// Past the last node there is no current one and position_ equals count_; a further step wraps to
// the first. Prior mirrors this.
void TDoubleLinkedList::Next() {
  if (!current_) {
    First();
    return;
  }
  current_ = current_->next;
  position_ = current_ ? position_ + 1 : count_;
}

void TDoubleLinkedList::Prior() {
  if (!current_) {
    Last();
    return;
  }
  current_ = current_->prior;
  position_ = current_ ? position_ - 1 : count_;
}

// Both ends are reached directly and other targets by stepping from the current position. A target
// equal to count_ walks off the end and leaves no current node.
void TDoubleLinkedList::MoveTo(int32_t n) {
  if (n < 0 || n > count_) RaiseIndex(n);
  if (n == position_) return;
  if (n == 0) {
    First();
  } else if (n == count_ - 1) {
    Last();
  } else if (n > position_) {
    while (position_ != n) Next();
  } else {
    while (position_ != n) Prior();
  }
}

void* TDoubleLinkedList::CurrentData() const { return current_ ? current_->Data() : nullptr; }

void TDoubleLinkedList::Clear() {
  for (Node* n = first_; n;) {
    // Read before the node is freed.
    Node* next = n->next;
    ::operator delete(n);
    n = next;
  }
  first_ = last_ = current_ = nullptr;
  count_ = 0;
  position_ = 0;
}

// Only links change: the nodes are sorted as pointers and then chained again, so pointers to
// element data stay valid.
void TDoubleLinkedList::Sort(TListCompare compare, void* context) {
  std::vector<Node*> from;
  from.reserve(static_cast<size_t>(count_));
  for (Node* n = first_; n; n = n->next) from.push_back(n);
  hvStableMergeSort(from, [&](Node* a, Node* b) { return compare(context, a->Data(), b->Data()); });
  const size_t count = from.size();
  for (size_t i = 0; i < count; ++i) {
    from[i]->prior = i > 0 ? from[i - 1] : nullptr;
    from[i]->next = i + 1 < count ? from[i + 1] : nullptr;
  }
  first_ = count ? from[0] : nullptr;
  last_ = count ? from[count - 1] : nullptr;
  First();
}
