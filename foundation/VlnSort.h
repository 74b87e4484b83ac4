// An in-memory sorter of byte records: filled, sorted with a caller's compare
// and read back in order.  Its state can be saved on a TVlnStack so that sorts
// nest (an ORDER BY inside a procedure called while another sort is read).
//
// Every record sits on two chains: the insertion chain, which owns it and is
// only walked to free records, and the sort chain, which Sort relinks.  Sort
// is a bottom-up merge sort of the sort chain: no recursion, n log n compares
// whatever the input order, and records the compare never puts apart keep
// their insertion order.
//
// A saved state's records stay owned by the sorter (not by the stack): the
// stack holds a token for them, so unwinding the stack past a saved state
// cannot leak or dangle, and the destructor frees whatever is still saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/VlnStack.h"
#include "foundation/hvObject.h"

// Answers true when first must come before second.  first is the candidate
// from the later run; flag is an output byte that the sorter ignores.
using TVlnSortCompare = bool (*)(void* context, const uint8_t* first, const uint8_t* second, void* compareData,
                                 uint8_t* flag);

class TVlnSorter : public TObject {
 public:
  explicit TVlnSorter(TVlnStack* stack);
  ~TVlnSorter() override;
  TVlnSorter(const TVlnSorter&) = delete;
  TVlnSorter& operator=(const TVlnSorter&) = delete;

  // A negative size is a precondition failure.
  void AddRecord(const void* bytes, int16_t size);
  // A 16-bit count and the UTF-16 units; texts beyond 16,382 units are cut so
  // that the record fits its 16-bit size.
  void AddString(const std::u16string& text);
  void SetCompareData(void* data) { compareData_ = data; }
  void* CompareData() const { return compareData_; }
  int32_t Threshold() const { return threshold_; }
  void SetThreshold(int32_t value) { threshold_ = value; }

  void Sort(TVlnSortCompare compare, void* context);
  void First();
  bool Eof() const { return chains_.cursor == nullptr; }
  bool EndFlag() const { return endFlag_; }
  // Copies the current record (its full size) and advances; past the last
  // record it sets the end flag and leaves target alone.
  void ReadNext(void* target);
  std::u16string ReadString();
  int16_t CurrentSize() const;  // -1 past the last record
  void Clear();

  void SaveState();
  // EhvPreconditionFailed when the top of the stack is not this sorter's
  // latest saved state.
  void RestoreState();

 private:
  struct Record;
  struct Chains {
    Record* insertFirst = nullptr;
    Record* last = nullptr;  // last record added
    Record* sortFirst = nullptr;
    Record* sortLast = nullptr;
    Record* cursor = nullptr;
  };
  static void FreeChain(Record* first);
  void Append(Record* r);

  TVlnStack* stack_;
  Chains chains_;
  void* compareData_ = nullptr;
  bool endFlag_ = false;
  int32_t threshold_ = 20000;
  std::vector<std::pair<uint32_t, Chains>> saved_;
  uint32_t nextToken_ = 1;
};
