// The engine's list of record numbers and two small containers.
//
// TVlnBookmarkList: record numbers (1 and above) in slots.  A removed entry
// becomes 0 in place, so the positions of the others stay valid while the list
// is walked; trailing entries below 1 are trimmed, so after every removal the
// last used slot (if any) holds a record number.  Count is the number of
// entries above 0, Used the number of slots in use.
//
// TDynArray: a growable array of fixed-size elements with an optional compare.
// TDoubleLinkedList: a doubly linked list of fixed-size elements with a current
// position (equal to the count when no node is current) and a stable sort.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/VlnBitArray.h"
#include "foundation/hvObject.h"

class TVlnBookmarkList : public TObject {
 public:
  // The first block holds 1024 entries whatever capacity is asked for.
  explicit TVlnBookmarkList(int32_t capacity = 0);

  int32_t Count() const { return count_; }
  int32_t Used() const { return used_; }
  int32_t Capacity() const;

  void Add(int32_t recordNumber);
  // EListError unless 0 <= index <= Used.
  void InsertAt(int32_t index, int32_t recordNumber);
  // EListError unless 0 <= index < Used.  SetItem does not adjust the count.
  int32_t GetItem(int32_t index) const;
  void SetItem(int32_t index, int32_t recordNumber);
  int32_t IndexOf(int32_t recordNumber) const;
  void ClearAt(int32_t index);
  void Remove(int32_t recordNumber);
  void Toggle(int32_t recordNumber);
  void Clear();
  void Pack();
  void Assign(const TVlnBookmarkList& other);
  // Bit i stands for record i + 1.
  void FromBitArray(const TVlnBitArray& bits);
  int32_t FirstUsed() const;
  int32_t LastUsed() const;
  int32_t NextUsed(int32_t index) const;
  int32_t PriorUsed(int32_t index) const;
  int32_t OrdinalOf(int32_t recordNumber) const;
  // Ascending over the used slots.
  void Sort();
  // Writes the entries above 0, in order; target holds at least Count entries.
  void CopyTo(int32_t* target) const;

 private:
  void MakeRoom();
  void CheckIndex(int32_t index, int32_t limit) const;

  int32_t count_ = 0;
  int32_t used_ = 0;
  std::vector<int32_t> entries_;
};

// Below 0, 0 or above 0 as the element is below, equal to or above the key.
using TDynArrayCompare = int (*)(const void* element, const void* key);

class TDynArray : public TObject {
 public:
  // A capacity below 1 is taken as 1.
  TDynArray(int32_t capacity, int32_t elementSize);
  TDynArray(const TDynArray&) = delete;
  TDynArray& operator=(const TDynArray&) = delete;

  // Reallocates for n elements (0 frees the block); a count above n drops to n.
  void SetCapacity(int32_t n);
  // Index of a new last element whose bytes are not set.
  int32_t AddSlot();
  void InsertAt(int32_t index, const void* element);
  void SetElement(int32_t index, const void* element);
  void GetElement(int32_t index, void* target) const;
  uint8_t* ItemPtr(int32_t index);
  const uint8_t* ItemPtr(int32_t index) const;
  virtual void Delete(int32_t index);
  void Clear() { count_ = 0; }
  // First index whose element the compare answers 0 for, or -1.
  virtual int32_t IndexOf(const void* key) const;
  // Sorted: binary search; when absent, index is the last middle examined (0
  // for an empty array).  Unsorted: IndexOf, and the count when absent.
  bool Find(const void* key, int32_t& index) const;
  // In a sorted array without duplicates an element already there raises
  // EListError "Duplicates not allowed."; otherwise appends.
  virtual void Add(const void* element);

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t ElementSize() const { return elementSize_; }
  TDynArrayCompare Compare() const { return compare_; }
  void SetCompare(TDynArrayCompare compare) { compare_ = compare; }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted) { sorted_ = sorted; }
  bool Duplicates() const { return duplicates_; }
  void SetDuplicates(bool allowed) { duplicates_ = allowed; }

 private:
  void Grow();
  void CheckIndex(int32_t index, int32_t limit) const;
  size_t Offset(int32_t index) const { return static_cast<size_t>(index) * static_cast<size_t>(elementSize_); }

  int32_t capacity_ = 0;
  TDynArrayCompare compare_ = nullptr;
  int32_t count_ = 0;
  bool duplicates_ = false;
  int32_t elementSize_;
  std::vector<uint8_t> elements_;
  bool sorted_ = false;
};

// Answers whether the left element comes after the right one.
using TListCompare = bool (*)(void* context, const void* left, const void* right);

class TDoubleLinkedList : public TObject {
 public:
  explicit TDoubleLinkedList(int32_t elementSize);
  ~TDoubleLinkedList() override;
  TDoubleLinkedList(const TDoubleLinkedList&) = delete;
  TDoubleLinkedList& operator=(const TDoubleLinkedList&) = delete;

  // A copy goes before the current node, or at the end without one.
  void Insert(const void* element);
  void DeleteCurrent();
  void First();
  void Last();
  void Next();
  void Prior();
  // EListError unless 0 <= n <= Count.
  void MoveTo(int32_t n);
  // nullptr without a current node.
  void* CurrentData() const;
  bool IsEmpty() const { return first_ == nullptr; }
  void Clear();
  // Stable; afterwards the first node is current.
  void Sort(TListCompare compare, void* context);

  int32_t Count() const { return count_; }
  int32_t Position() const { return position_; }
  int32_t ElementSize() const { return elementSize_; }

 private:
  struct Node;

  int32_t elementSize_;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  Node* current_ = nullptr;
  int32_t count_ = 0;
  int32_t position_ = 0;
};
