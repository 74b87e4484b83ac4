/*
 * Implements the owning list over a vector of pointers, and a locked wrapper that forwards each
 * call to an inner list. ownsObjects_ is read when an item leaves, so changing it also affects
 * items already held. Remove, Clear and a shrinking SetCount free through Delete or SetItem, which
 * keeps the ownership rule in few places.
 */
#include "foundation/hvObjectList.h"

#include <string>
#include <utility>

ThvObjectList::~ThvObjectList() {
  if (ownsObjects_)
    for (TObject* o : items_) delete o;
}

// limit is exclusive. Insert passes the count plus one, so that an index equal to the count
// appends.
void ThvObjectList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int ThvObjectList::Add(TObject* item) {
  items_.push_back(item);
  return GetCount() - 1;
}

void ThvObjectList::Insert(int index, TObject* item) {
  CheckIndex(index, GetCount() + 1);
  items_.insert(items_.begin() + index, item);
}

void ThvObjectList::SetItem(int index, TObject* item) {
  CheckIndex(index, GetCount());
  TObject*& slot = items_[static_cast<size_t>(index)];
  // Replacing an owned item by itself must not leave a dangling pointer.
  if (ownsObjects_ && slot != item) delete slot;
  slot = item;
}

// Compares addresses and returns the first match; asked for null, it finds the first empty slot.
int ThvObjectList::IndexOf(const TObject* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return static_cast<int>(i);
  return -1;
}

void ThvObjectList::Delete(int index) {
  CheckIndex(index, GetCount());
  TObject* o = items_[static_cast<size_t>(index)];
  // The slot is gone before the item's destructor runs.
  items_.erase(items_.begin() + index);
  if (ownsObjects_) delete o;
}

int ThvObjectList::Remove(TObject* item) {
  int i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

// Returns item even when the list did not hold it, so the result does not tell whether anything
// was removed.
TObject* ThvObjectList::Extract(TObject* item) {
  int i = IndexOf(item);
  if (i >= 0) items_.erase(items_.begin() + i);
  return item;
}

TObject* ThvObjectList::ExtractAt(int index) {
  CheckIndex(index, GetCount());
  TObject* o = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  return o;
}

void ThvObjectList::Exchange(int a, int b) {
  // Both indexes are checked before the swap, so a bad one changes nothing.
  CheckIndex(a, GetCount());
  CheckIndex(b, GetCount());
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void ThvObjectList::Clear() {
  // SetItem frees an owned item and nulls its slot; erasing the pointers alone would leak them.
  for (int i = 0; i < GetCount(); ++i) SetItem(i, nullptr);
  items_.clear();
}

// Reserves room only: the count stays, and an n of 0 or less is ignored.
void ThvObjectList::SetCapacity(int n) {
  if (n > 0) items_.reserve(static_cast<size_t>(n));
}

void ThvObjectList::SetCount(int n) {
  if (n < 0) throw EListError("List count out of bounds (" + std::to_string(n) + ")");
  while (GetCount() < n) items_.push_back(nullptr);
  while (GetCount() > n) Delete(GetCount() - 1);
}

int ThvSynchronizedObjectList::Add(TObject* item) {
  ThvLock l(lock_);
  return list_.Add(item);
}

TObject* ThvSynchronizedObjectList::Extract(TObject* item) {
  ThvLock l(lock_);
  return list_.Extract(item);
}

int ThvSynchronizedObjectList::GetCount() {
  ThvLock l(lock_);
  return list_.GetCount();
}

TObject* ThvSynchronizedObjectList::GetItem(int index) {
  // The lock covers the lookup, not the caller's later use of the returned object.
  ThvLock l(lock_);
  return list_.GetItem(index);
}

void ThvSynchronizedObjectList::SetOwnsObjects(bool owns) {
  ThvLock l(lock_);
  list_.SetOwnsObjects(owns);
}
