// The engine's one value type, TVlnVariant: expression results, operands on
// the evaluation stack, field values for conditions and calculations, SQL
// values and parameters of built-in functions.  TVlnVariantStack is the
// growable stack of them on which the solver evaluates.
//
// Layout by type code (VType):
//   0 none, 254 placeholder, 255 null: no payload
//   1 integer          Num (signed 64-bit)
//   2 float            Num holds the double's bits
//   3 string           Str
//   4 time             Num: ticks since midnight
//   5 date             Num: day number
//   6 timestamp        Ref: packed date, Num: milliseconds
//   7 object, 1000 and above (a class id): Ref, a 32-bit handle into the
//                      solver's object table (0 is the empty reference); a
//                      value never carries an object's address
//   8 OLE object       Intf, a shared reference to an automation interface
//                      (may be empty)
//   9 integer list     Ref: count; ListFirst/ListLast: the owned nodes
//  11 byte string      Str holds the bytes two to a unit (low byte first, the
//                      last unit's high byte 0 for an odd count), Num the count
//
// Invariant: after VlnVarClear the text and interface are empty, Num is 0 and
// no list nodes are held.  A value owns its text, interface reference and
// list nodes; copying a TVlnVariant copies them (VlnVarAssign), destroying it
// releases them, so values can live in arrays and containers safely.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/VlnDate.h"
#include "foundation/hvObject.h"

namespace ValueType {
constexpr uint16_t None = 0;
constexpr uint16_t Integer = 1;
constexpr uint16_t Float = 2;
constexpr uint16_t String = 3;
constexpr uint16_t Time = 4;
constexpr uint16_t Date = 5;
constexpr uint16_t TimeStamp = 6;
constexpr uint16_t Object = 7;
constexpr uint16_t OleObject = 8;
constexpr uint16_t IntList = 9;
constexpr uint16_t Bytes = 11;
constexpr uint16_t Placeholder = 254;
constexpr uint16_t Null = 255;
constexpr uint16_t FirstClassId = 1000;
}  // namespace ValueType

// An automation object reached through a value of type 8.  The language's
// automation layer derives the real interface from it; the value only keeps
// it alive and compares references.
class IVlnOleObject {
 public:
  virtual ~IVlnOleObject() = 0;
};
using TVlnOleRef = std::shared_ptr<IVlnOleObject>;

struct TVlnIntListNode {
  int32_t Value;
  TVlnIntListNode* Next;
};

struct TVlnVariant;
namespace vln_variant_detail {
// Frees the list nodes (the rare payload: out of line).
void FreeList(TVlnVariant& v);
}  // namespace vln_variant_detail

struct TVlnVariant {
  uint16_t VType = ValueType::None;
  std::u16string Str;
  TVlnOleRef Intf;
  int32_t Ref = 0;
  int64_t Num = 0;
  TVlnIntListNode* ListFirst = nullptr;
  TVlnIntListNode* ListLast = nullptr;

  TVlnVariant() = default;
  ~TVlnVariant() {
    if (ListFirst) vln_variant_detail::FreeList(*this);
  }
  TVlnVariant(const TVlnVariant& other);
  TVlnVariant& operator=(const TVlnVariant& other);
  TVlnVariant(TVlnVariant&& other) noexcept;
  TVlnVariant& operator=(TVlnVariant&& other) noexcept;
};

// Size of the value buffer of VlnVarToRaw.
constexpr size_t VlnRawValueSize = 512;

namespace vln_variant_detail {
// Releases the payload before the value takes another type.  Every
// evaluated value passes here, mostly holding no payload: only what is there
// is touched, and the string keeps its buffer for the next value.  Inline:
// the evaluator calls it for nearly every operand.
inline void Release(TVlnVariant& v) {
  if (!v.Str.empty()) v.Str.clear();
  if (v.Intf) v.Intf.reset();
  if (v.ListFirst) FreeList(v);
  v.Ref = 0;
  v.Num = 0;
}
}  // namespace vln_variant_detail

// Life cycle
void VlnVarInit(TVlnVariant& v);
inline void VlnVarClear(TVlnVariant& v) {
  vln_variant_detail::Release(v);
  v.VType = ValueType::None;
}
void VlnVarFinalize(TVlnVariant& v);
inline bool VlnVarIsEmpty(const TVlnVariant& v) { return v.VType == ValueType::None; }
inline bool VlnVarIsNull(const TVlnVariant& v) { return v.VType == ValueType::Null; }

// Setters: each releases the old payload first, except the time, date and
// timestamp setters on a value that already has their type.  A set null flag
// makes the value null instead.
inline void VlnVarSetNull(TVlnVariant& v) {
  vln_variant_detail::Release(v);
  v.VType = ValueType::Null;
}
inline void VlnVarSetInt64(TVlnVariant& v, bool isNull, int64_t value) {
  if (isNull) return VlnVarSetNull(v);
  vln_variant_detail::Release(v);
  v.VType = ValueType::Integer;
  v.Num = value;
}
inline void VlnVarSetFloat(TVlnVariant& v, bool isNull, uint16_t typeCode, double value) {
  if (isNull) return VlnVarSetNull(v);
  vln_variant_detail::Release(v);
  v.VType = typeCode;
  v.Num = std::bit_cast<int64_t>(value);
}
void VlnVarSetString(TVlnVariant& v, const std::u16string& text, bool isNull);
// A Windows-1252 text, converted straight into the value's own buffer.
void VlnVarSetAnsiString(TVlnVariant& v, std::string_view ansi, bool isNull);
// A counted wide string: an unsigned 16-bit count, then the UTF-16 units.
void VlnVarSetCounted(TVlnVariant& v, const uint8_t* counted);
void VlnVarSetTime(TVlnVariant& v, int64_t ticks);
void VlnVarSetDate(TVlnVariant& v, int64_t days);
void VlnVarSetTimeStamp(TVlnVariant& v, const TVlnTimeStamp& t);
// Type 7 or a class id with a 32-bit object handle.
void VlnVarSetOrdinal(TVlnVariant& v, uint16_t typeCode, uint32_t handle, bool isNull);
void VlnVarSetOleObject(TVlnVariant& v, TVlnOleRef intf, bool isNull);
// Returns the byte count (0 when made null).
int32_t VlnVarSetBytes(TVlnVariant& v, const void* bytes, int32_t count, bool isNull);
// The tag as the first unit, then the data (already packed two bytes to a
// unit); Num is dataLength + 2, which is returned (0 when made null).
int32_t VlnVarSetTaggedBytes(TVlnVariant& v, const std::u16string& data, uint16_t tag, int32_t dataLength,
                             bool isNull);
// Appends to an integer list, making the value one first when it is not.
void VlnVarAppendListItem(TVlnVariant& v, int32_t item);
// The zero value of a type code; a code without one leaves the value as it is.
void VlnVarSetDefault(TVlnVariant& v, uint16_t typeCode);

void VlnVarAssign(TVlnVariant& target, const TVlnVariant& source);

// Readers
double VlnVarAsFloat(const TVlnVariant& v);
bool VlnVarNegate(TVlnVariant& v);
// Exception "Variant is not a date/time value" for other types.
TVlnTimeStamp VlnVarToTimeStamp(const TVlnVariant& v);
std::string VlnVarToStr(const TVlnVariant& v);
// Type code, VlnRawValueSize bytes of value and the null flag.  A timestamp
// is reported under its own code 6 with the packed date and the
// milliseconds (4 bytes each, as in records); types without a raw form leave
// the outputs as they were.
void VlnVarToRaw(const TVlnVariant& v, uint16_t& typeCode, uint8_t* buffer, bool& isNull);

// The solver's value stack.  Slots beyond the count stay allocated and empty
// for reuse; growing keeps references to existing values valid.
class TVlnVariantStack : public TObject {
 public:
  // Room for count + 1 values; the new top value, empty.
  TVlnVariant& Push();
  // EhvPreconditionFailed on an empty stack.
  TVlnVariant& Top();
  // Clears the n top values (at most the count), from the top down.
  void Drop(int32_t n);
  // Makes room for n values: the length becomes count + 10, or n when that
  // is more.
  void Grow(int32_t n);
  // Makes the array at least n slots long.
  void SetCapacity(int32_t n);
  int32_t Count() const { return count_; }
  int32_t Length() const { return static_cast<int32_t>(values_.size()); }

 private:
  std::deque<TVlnVariant> values_;
  int32_t count_ = 0;
};
