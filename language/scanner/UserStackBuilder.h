// The argument frame: carries the arguments and the result of a call of a
// member of a language object (or of an external function) between the
// solver and the callee.
//
// A frame is a block of at most kUserStackEntries entries; the top of the
// stack is the last entry in use.  An entry owns what its value refers to: a
// zero-terminated UTF-16 buffer (type 18) or an array block (flag bit 2);
// popping it frees them.  A by-reference entry carries the number of the
// variable that receives its value back, and a by-reference text buffer has
// room for at least kUserStackRefTextRoom characters so that the callee may
// return a longer text than it was given.
//
// An array block is a 32-bit element count n followed by n 8-byte elements
// (doubles or 64-bit integers); the entry's value points at the first
// element, which is 8-byte aligned, with the count just before it.
//
// A push onto a full frame (or before NewFrame) is refused with -171 and
// changes nothing; a block that cannot be had is -99 and the entry is left
// without one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VlnVariant.h"
#include "foundation/hvObject.h"

constexpr int kUserStackEntries = 20;
constexpr size_t kUserStackRefTextRoom = 1024;

// Engine column type codes of the entries.
constexpr int16_t kUserStackEmpty = 0;
constexpr int16_t kUserStackFloat = 3;
constexpr int16_t kUserStackInt32 = 16;
constexpr int16_t kUserStackWideText = 18;
constexpr int16_t kUserStackInt64 = 20;

// Entry flags.
constexpr uint8_t kUserStackHasValue = 1;
constexpr uint8_t kUserStackByReference = 2;
constexpr uint8_t kUserStackOwnsArray = 4;

struct TUserStackEntry {
  uint16_t Number = 0;  // the variable of a by-reference entry
  int16_t Type = kUserStackEmpty;
  uint8_t Flags = 0;
  union {
    double Float;
    int64_t Integer;
    char16_t* Text;   // type 18 without kUserStackOwnsArray
    uint8_t* Array;   // the first element of an array block
    uint64_t Bits = 0;
  };
  // Characters the text buffer holds, its terminator included.
  size_t TextRoom = 0;

  // The element count of an array block; 0 without one.
  int32_t ArrayCount() const;
};

class TUserStackBuilder : public TObject {
 public:
  TUserStackBuilder() = default;
  ~TUserStackBuilder() override;
  TUserStackBuilder(const TUserStackBuilder&) = delete;
  TUserStackBuilder& operator=(const TUserStackBuilder&) = delete;

  // Frees the present frame and starts an empty one.
  void NewFrame();
  int PushEmpty();
  int PushDouble(double value);
  int PushDoubleRef(uint16_t number, double value);
  int PushInt32(int32_t value);
  int PushInt64(int64_t value);
  int PushInt64Ref(uint16_t number, int64_t value);
  int PushDoubleArray(const double* elements, int32_t n);
  int PushDoubleArrayRef(uint16_t number, const double* elements, int32_t n);
  int PushInt64Array(const int64_t* elements, int32_t n);
  int PushInt64ArrayRef(uint16_t number, const int64_t* elements, int32_t n);
  int PushText(const std::u16string& text);
  int PushTextRef(uint16_t number, const std::u16string& text);

  int Count() const { return count_; }
  bool HasFrame() const { return entries_ != nullptr; }
  // Entry i from the bottom (0); nullptr outside the entries in use.
  TUserStackEntry* Entry(int i);
  const TUserStackEntry* Top() const;

  // The variable number of the top entry; 0 for an empty stack.
  uint16_t TopNumber() const;
  // k + 1 zeroed slots; for an array of type 3 or 20 on top the highest
  // index (count - 1) goes into the first and is returned; -1 otherwise.
  int32_t TopArrayBounds(std::vector<int32_t>& bounds, int k) const;

  // The top entry's 8 bytes, then pops; 0 for an empty stack.
  uint64_t PopValue();
  // The text of a type 18 entry (empty for any other), then pops.
  std::u16string PopText();
  // A float for type 3, a string for type 18, an integer for type 20, null
  // otherwise; then pops.
  void PopVariant(TVlnVariant& value);
  uint16_t PopNumberedVariant(TVlnVariant& value);
  // The elements of the top entry's array block (none for an entry of
  // another type or without a block), then pops.
  void PopArray(std::vector<double>& elements);
  void PopArray(std::vector<int64_t>& elements);
  uint16_t PopNumberedArray(std::vector<double>& elements);
  uint16_t PopNumberedArray(std::vector<int64_t>& elements);
  // Frees what the top entry owns and removes it.
  void Pop();
  // Pops every entry and frees the block.
  void Clear();

 private:
  TUserStackEntry* PushSlot();
  int PushScalar(int16_t type, uint16_t number, uint8_t flags, uint64_t bits);
  int PushArray(int16_t type, uint16_t number, uint8_t flags, const void* elements, int32_t n);
  int PushTextEntry(uint16_t number, uint8_t flags, const std::u16string& text, size_t room);

  std::unique_ptr<std::array<TUserStackEntry, kUserStackEntries>> entries_;
  int count_ = 0;
};
