// A list of objects that may own them.  When it owns its items, every path
// that takes an item out or overwrites it (Delete, Remove, Clear, SetItem,
// SetCount shrinking, the destructor) frees the item exactly once; Extract and
// ExtractAt hand it back unfreed.  Empty (null) slots are allowed.
#pragma once

#include <vector>

#include "foundation/hvCriticalSection.h"
#include "foundation/hvObject.h"

class ThvObjectList : public TObject {
 public:
  explicit ThvObjectList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
  ~ThvObjectList() override;
  ThvObjectList(const ThvObjectList&) = delete;
  ThvObjectList& operator=(const ThvObjectList&) = delete;

  int Add(TObject* item);
  void Insert(int index, TObject* item);
  // Inline: column and slot lists are read on every record.
  TObject* GetItem(int index) const {
    if (index < 0 || index >= GetCount()) [[unlikely]] CheckIndex(index, GetCount());
    return items_[static_cast<size_t>(index)];
  }
  void SetItem(int index, TObject* item);
  int GetCount() const { return static_cast<int>(items_.size()); }
  int IndexOf(const TObject* item) const;
  void Delete(int index);
  int Remove(TObject* item);
  TObject* Extract(TObject* item);
  TObject* ExtractAt(int index);
  void Exchange(int a, int b);
  void Clear();
  void SetCapacity(int n);
  void SetCount(int n);

  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

  // The item at index as T; an item of another class is an EInvalidCast.
  template <typename T>
  T* ItemAs(int index) const {
    TObject* o = GetItem(index);
    if (!o) return nullptr;
    T* t = dynamic_cast<T*>(o);
    if (!t) throw EInvalidCast(std::string("Invalid class typecast"));
    return t;
  }

 private:
  void CheckIndex(int index, int limit) const;

  std::vector<TObject*> items_;
  bool ownsObjects_;
};

// The same list behind a critical section; each call holds the lock for one
// inner operation.
class ThvSynchronizedObjectList : public TObject {
 public:
  ThvSynchronizedObjectList() : list_(true) {}
  int Add(TObject* item);
  TObject* Extract(TObject* item);
  int GetCount();
  TObject* GetItem(int index);
  void SetOwnsObjects(bool owns);

  void Acquire() { lock_.Enter(); }
  void Release() { lock_.Leave(); }

 private:
  ThvCriticalSection lock_;
  ThvObjectList list_;
};
