/*
 * Keeps a tagged value consistent while its type changes, and turns it into other forms: copies,
 * text, raw bytes and timestamps. A setter normally drops the old payload through Release, then
 * writes the type code and the fields that type uses, so nothing of the earlier type is read as
 * part of the new one. Copying goes through VlnVarAssign, which rebuilds the payload in the
 * target, while moving hands over the list nodes and leaves the source empty. The stack at the end
 * keeps its slots after a drop, so Push relies on Drop having cleared them.
 */
#include "foundation/VlnVariant.h"

#include <bit>
#include <cstring>

#include "foundation/VlnCommon.h"
#include "foundation/VlnDateText.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"

// A pure virtual destructor still needs this body, because the destructor of a derived class calls
// it.
IVlnOleObject::~IVlnOleObject() = default;

// Resets only the two list pointers. Ref, which counts the nodes, and the type code are left to
// the caller; Release zeroes Ref right afterwards.
void vln_variant_detail::FreeList(TVlnVariant& v) {
  for (TVlnIntListNode* n = v.ListFirst; n;) {
    // Next is read before the delete, as the node is gone afterwards.
    TVlnIntListNode* next = n->Next;
    delete n;
    n = next;
  }
  v.ListFirst = v.ListLast = nullptr;
}

namespace {

using vln_variant_detail::FreeList;
using vln_variant_detail::Release;

}  // namespace

// The member defaults already make a valid empty value, so VlnVarAssign finds no payload to
// release.
TVlnVariant::TVlnVariant(const TVlnVariant& other) { VlnVarAssign(*this, other); }

TVlnVariant& TVlnVariant::operator=(const TVlnVariant& other) {
  VlnVarAssign(*this, other);
  return *this;
}

TVlnVariant::TVlnVariant(TVlnVariant&& other) noexcept
    : VType(other.VType),
      Str(std::move(other.Str)),
      Intf(std::move(other.Intf)),
      Ref(other.Ref),
      Num(other.Num),
      ListFirst(other.ListFirst),
      ListLast(other.ListLast) {
  // The nodes now belong to this value. The source must forget them before VlnVarClear, which
  // would otherwise free them under their new owner. The clear then empties the moved-from string
  // and resets the type.
  other.ListFirst = other.ListLast = nullptr;
  VlnVarClear(other);
}

TVlnVariant& TVlnVariant::operator=(TVlnVariant&& other) noexcept {
  // Without this check a self-move would clear the value before reading it.
  if (this != &other) {
    VlnVarClear(*this);
    VType = other.VType;
    Str = std::move(other.Str);
    Intf = std::move(other.Intf);
    Ref = other.Ref;
    Num = other.Num;
    ListFirst = other.ListFirst;
    ListLast = other.ListLast;
    other.ListFirst = other.ListLast = nullptr;
    VlnVarClear(other);
  }
  return *this;
}

// Releases nothing: text, interface, Ref and list nodes stay as they are. A value that may hold a
// payload goes through VlnVarClear instead.
void VlnVarInit(TVlnVariant& v) {
  v.VType = ValueType::None;
  v.Num = 0;
}


void VlnVarFinalize(TVlnVariant& v) { VlnVarClear(v); }





void VlnVarSetString(TVlnVariant& v, const std::u16string& text, bool isNull) {
  if (isNull) return VlnVarSetNull(v);
  // Release empties v.Str, so a text that is the value's own string has to be copied first. The
  // inner call sees a different object and does not recurse again.
  if (&text == &v.Str) {
    std::u16string copy = text;
    return VlnVarSetString(v, copy, false);
  }
  Release(v);
  v.VType = ValueType::String;
  v.Str = text;
}

void VlnVarSetAnsiString(TVlnVariant& v, std::string_view ansi, bool isNull) {
  if (isNull) return VlnVarSetNull(v);
  Release(v);
  v.VType = ValueType::String;
  hvAnsiToWide(ansi, v.Str);
}

void VlnVarSetCounted(TVlnVariant& v, const uint8_t* counted) {
  std::u16string text;
  // A null pointer gives an empty string, not a null value.
  if (counted) {
    size_t n = ThvMemory::ReadWord(counted, 0);
    text.resize(n);
    // The units follow the two-byte count, so unit 2 is read at offset 6.
    for (size_t i = 0; i < n; ++i) text[i] = ThvMemory::ReadWord(counted, 2 + 2 * i);
  }
  VlnVarSetString(v, text, false);
}

void VlnVarSetTime(TVlnVariant& v, int64_t ticks) {
  // On a value that is already a time only Num is overwritten; Ref keeps whatever it held.
  if (v.VType != ValueType::Time) {
    Release(v);
    v.VType = ValueType::Time;
  }
  v.Num = ticks;
}

void VlnVarSetDate(TVlnVariant& v, int64_t days) {
  if (v.VType != ValueType::Date) {
    Release(v);
    v.VType = ValueType::Date;
  }
  v.Num = days;
}

void VlnVarSetTimeStamp(TVlnVariant& v, const TVlnTimeStamp& t) {
  if (v.VType != ValueType::TimeStamp) {
    Release(v);
    v.VType = ValueType::TimeStamp;
  }
  // Both halves of the payload are written each time, so nothing of an earlier timestamp survives
  // the skipped Release.
  v.Ref = t.Date;
  v.Num = t.Time;
}

void VlnVarSetOrdinal(TVlnVariant& v, uint16_t typeCode, uint32_t handle, bool isNull) {
  if (isNull) return VlnVarSetNull(v);
  Release(v);
  v.VType = typeCode;
  // The cast keeps the bits: 0xFFFFFFFF is stored as -1, and VlnVarToStr casts back to print
  // 4294967295.
  v.Ref = static_cast<int32_t>(handle);
}

void VlnVarSetOleObject(TVlnVariant& v, TVlnOleRef intf, bool isNull) {
  if (isNull) return VlnVarSetNull(v);
  // The parameter holds its own reference, so the object outlives this Release even when it is the
  // one v already refers to.
  Release(v);
  v.VType = ValueType::OleObject;
  v.Intf = std::move(intf);
}

int32_t VlnVarSetBytes(TVlnVariant& v, const void* bytes, int32_t count, bool isNull) {
  if (isNull) {
    VlnVarSetNull(v);
    return 0;
  }
  // A negative count is treated as empty, and bytes is then not read, so it may be null.
  if (count < 0) count = 0;
  std::u16string packed((static_cast<size_t>(count) + 1) / 2, u'\0');
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  // Even indexes fill the low byte and odd ones the high byte: 01 02 03 becomes 0x0201, 0x0003.
  // Packing into a separate string first also lets bytes point into the value's own text.
  for (int32_t i = 0; i < count; ++i)
    packed[static_cast<size_t>(i / 2)] |= static_cast<char16_t>(b[i] << (i % 2 ? 8 : 0));
  // A string or byte string keeps its text buffer.
  if (v.VType != ValueType::String && v.VType != ValueType::Bytes) Release(v);
  v.Str.assign(packed);
  v.VType = ValueType::Bytes;
  v.Num = count;
  return count;
}

int32_t VlnVarSetTaggedBytes(TVlnVariant& v, const std::u16string& data, uint16_t tag, int32_t dataLength,
                             bool isNull) {
  if (isNull) {
    VlnVarSetNull(v);
    return 0;
  }
  // Built before Release, since data may be the value's own string.
  std::u16string text;
  text.reserve(data.size() + 1);
  text += static_cast<char16_t>(tag);
  text += data;
  Release(v);
  v.VType = ValueType::Bytes;
  v.Str = std::move(text);
  // The length is passed in because the packed units cannot tell an odd count from an even one: 3
  // data bytes fill two units, and Num becomes 5.
  v.Num = static_cast<int64_t>(dataLength) + 2;
  return dataLength + 2;
}

void VlnVarAppendListItem(TVlnVariant& v, int32_t item) {
  // Release also zeroes Ref, so the node count starts from 0.
  if (v.VType != ValueType::IntList) {
    Release(v);
    v.VType = ValueType::IntList;
  }
  TVlnIntListNode* n = new TVlnIntListNode{item, nullptr};
  // ListLast lets an item be added without walking the list; it is null exactly when the list is
  // empty.
  if (v.ListLast)
    v.ListLast->Next = n;
  else
    v.ListFirst = n;
  v.ListLast = n;
  ++v.Ref;
}

void VlnVarSetDefault(TVlnVariant& v, uint16_t typeCode) {
  switch (typeCode) {
    case ValueType::None: VlnVarClear(v); break;
    case ValueType::Integer:
    // A placeholder has no zero value of its own and becomes the integer 0.
    case ValueType::Placeholder: VlnVarSetInt64(v, false, 0); break;
    case ValueType::Float: VlnVarSetFloat(v, false, ValueType::Float, 0.0); break;
    case ValueType::String: VlnVarSetString(v, std::u16string(), false); break;
    case ValueType::Time: VlnVarSetTime(v, 0); break;
    case ValueType::Date: VlnVarSetDate(v, 0); break;
    case ValueType::TimeStamp: VlnVarSetTimeStamp(v, TVlnTimeStamp{}); break;
    case ValueType::OleObject: VlnVarSetOleObject(v, nullptr, false); break;
    case ValueType::Bytes: VlnVarSetBytes(v, nullptr, 0, false); break;
    case ValueType::Null: VlnVarSetNull(v); break;
    default:
      if (VlnIsObjectType(typeCode)) VlnVarSetOrdinal(v, typeCode, 0, false);
      break;
  }
}

void VlnVarAssign(TVlnVariant& target, const TVlnVariant& source) {
  // The clear below would destroy the source if both were the same value.
  if (&target == &source) return;
  VlnVarClear(target);
  switch (source.VType) {
    case ValueType::None: break;
    case ValueType::Integer: VlnVarSetInt64(target, false, source.Num); break;
    case ValueType::Float: VlnVarSetFloat(target, false, source.VType, VlnVarAsFloat(source)); break;
    case ValueType::String: VlnVarSetString(target, source.Str, false); break;
    case ValueType::Time: VlnVarSetTime(target, source.Num); break;
    case ValueType::Date: VlnVarSetDate(target, source.Num); break;
    case ValueType::TimeStamp:
      VlnVarSetTimeStamp(target, TVlnTimeStamp{source.Ref, static_cast<int32_t>(source.Num)});
      break;
    case ValueType::OleObject: VlnVarSetOleObject(target, source.Intf, false); break;
    case ValueType::IntList:
      // Set before the loop so that an empty list keeps its type. The appends count Ref up again
      // from the 0 left by the clear.
      target.VType = ValueType::IntList;
      for (const TVlnIntListNode* n = source.ListFirst; n; n = n->Next) VlnVarAppendListItem(target, n->Value);
      break;
    case ValueType::Bytes:
      target.VType = ValueType::Bytes;
      target.Str = source.Str;
      target.Num = source.Num;
      break;
    case ValueType::Placeholder: target.VType = ValueType::Placeholder; break;
    case ValueType::Null: VlnVarSetNull(target); break;
    default:
      // For a code with no rule here the target stays empty, as cleared above.
      if (VlnIsObjectType(source.VType)) {
        target.VType = source.VType;
        target.Ref = source.Ref;
      }
      break;
  }
}

double VlnVarAsFloat(const TVlnVariant& v) {
  if (v.VType == ValueType::Integer) return static_cast<double>(v.Num);
  if (v.VType == ValueType::Float) return std::bit_cast<double>(v.Num);
  return 0;
}

bool VlnVarNegate(TVlnVariant& v) {
  switch (v.VType) {
    case ValueType::Integer:
      // Unsigned arithmetic wraps, so INT64_MIN negates to itself instead of overflowing.
      v.Num = static_cast<int64_t>(0 - static_cast<uint64_t>(v.Num));
      return true;
    case ValueType::Float:
      v.Num = std::bit_cast<int64_t>(-std::bit_cast<double>(v.Num));
      return true;
    // Null negated is null, which counts as success.
    case ValueType::Null: return true;
    default: return false;
  }
}

TVlnTimeStamp VlnVarToTimeStamp(const TVlnVariant& v) {
  switch (v.VType) {
    // The integer division drops the part below a millisecond.
    case ValueType::Time: return TVlnTimeStamp{0, static_cast<int32_t>(v.Num / VlnTicksPerMs)};
    case ValueType::Date: return TVlnTimeStamp{VlnDaysToDate(static_cast<int32_t>(v.Num)), 0};
    case ValueType::TimeStamp: return TVlnTimeStamp{v.Ref, static_cast<int32_t>(v.Num)};
    default: throw Exception(std::string("Variant is not a date/time value"));
  }
}

std::string VlnVarToStr(const TVlnVariant& v) {
  // Tested ahead of the switch because class ids form a range, not single codes.
  if (VlnIsObjectType(v.VType)) return std::to_string(static_cast<uint32_t>(v.Ref));
  switch (v.VType) {
    case ValueType::Integer: return std::to_string(v.Num);
    case ValueType::Float: return hvFloatToShortStr(VlnVarAsFloat(v));
    case ValueType::String: return hvWideToAnsi(v.Str);
    case ValueType::Time: return VlnTicksToTimeStr(4, v.Num);
    case ValueType::Date: return VlnDateToStr(VlnDaysToDate(static_cast<int32_t>(v.Num)));
    case ValueType::TimeStamp: return VlnTimeStampToStr(VlnVarToTimeStamp(v), 4);
    // An empty reference prints differently from the null value below: only the capital letter
    // separates them.
    case ValueType::OleObject: return v.Intf ? "<OleObject>" : "<Null>";
    case ValueType::Null: return "<null>";
    default: return std::string();
  }
}

void VlnVarToRaw(const TVlnVariant& v, uint16_t& typeCode, uint8_t* buffer, bool& isNull) {
  // Types without a raw form leave here, before an output is written.
  switch (v.VType) {
    case ValueType::None:
    case ValueType::Null:
    case ValueType::Integer:
    case ValueType::Float:
    case ValueType::String:
    case ValueType::TimeStamp: break;
    default: return;
  }
  // Clears the whole buffer, so it must have VlnRawValueSize bytes and no remains of an earlier
  // value follow a short one.
  std::memset(buffer, 0, VlnRawValueSize);
  typeCode = v.VType;
  isNull = v.VType == ValueType::Null;
  switch (v.VType) {
    case ValueType::Integer:
    case ValueType::Float: ThvMemory::WriteInt64(buffer, 0, v.Num); break;
    // The limit makes the longest text fill the buffer exactly: 2 bytes of count and 255 units of
    // 2 bytes are 512.
    case ValueType::String: ThvMemory::WriteShortLenWideStr(buffer, 0, v.Str, 255); break;
    case ValueType::TimeStamp:
      ThvMemory::WriteInteger(buffer, 0, v.Ref);
      ThvMemory::WriteInteger(buffer, 4, static_cast<int32_t>(v.Num));
      break;
    default: break;
  }
}

TVlnVariant& TVlnVariantStack::Push() {
  // Grow must run before the count rises, because it works out the new length from the count.
  Grow(count_ + 1);
  ++count_;
  return values_[static_cast<size_t>(count_ - 1)];
}

TVlnVariant& TVlnVariantStack::Top() {
  hvCheckPrecondition(count_ > 0, "Top of an empty value stack");
  return values_[static_cast<size_t>(count_ - 1)];
}

void TVlnVariantStack::Drop(int32_t n) {
  // Clearing keeps the slot ready for the next Push. A negative n does nothing, and an n beyond
  // the count stops at the empty stack.
  for (; n > 0 && count_ > 0; --n) VlnVarClear(values_[static_cast<size_t>(--count_)]);
}

void TVlnVariantStack::Grow(int32_t n) {
  if (Length() >= n) return;
  // With 10 values and room wanted for 11 the length becomes 20, so the next nine pushes do not
  // resize. A deque grown at its end leaves references to its elements valid, which a vector would
  // not.
  int32_t length = count_ + 10 > n ? count_ + 10 : n;
  values_.resize(static_cast<size_t>(length));
}

void TVlnVariantStack::SetCapacity(int32_t n) {
  if (n > Length()) values_.resize(static_cast<size_t>(n));
}
