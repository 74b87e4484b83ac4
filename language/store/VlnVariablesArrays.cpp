// The store's array operations; see VlnVariables.h and VlnVariable.h for the
// element layout.  Every access is checked against the bounds and against the
// buffer, so a damaged dimension block can never reach past the elements.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/VlnBookmarks.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnSort.h"
#include "foundation/hvMemory.h"
#include "language/store/VlnVariables.h"

namespace VlnVariables {

namespace {

// Bits are packed lowest first: position 10 is bit 2 of byte 1. There is no range check here, so a
// caller compares the position with ElementsInBuffer beforehand.
bool IsBitSet(const TVlnArrayValue& store, int64_t position) {
  return (store.Buffer[static_cast<size_t>(position / 8)] >> (position % 8)) & 1;
}

// Changes one bit and leaves the other seven of its byte alone: for position 10 the mask is 0x04
// in byte 1. As with IsBitSet, the position must already be known to lie in the buffer.
void SetBit(TVlnArrayValue& store, int64_t position, bool on) {
  uint8_t& byte = store.Buffer[static_cast<size_t>(position / 8)];
  const auto mask = static_cast<uint8_t>(1u << (position % 8));
  byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// Order callback for ArraySort. Each record is a 16-bit length followed by that many UTF-16 units,
// so unit i sits at byte 2 + 2 * i. Returns true only when the first text sorts strictly before
// the second; equal texts give false in both directions, as a sort's "less" needs.
bool TextCompare(void*, const uint8_t* first, const uint8_t* second, void*, uint8_t*) {
  const uint16_t n1 = ThvMemory::ReadWord(first, 0);
  const uint16_t n2 = ThvMemory::ReadWord(second, 0);
  std::u16string a(n1, u'\0');
  std::u16string b(n2, u'\0');
  for (uint16_t i = 0; i < n1; ++i) a[i] = ThvMemory::ReadWord(first, 2 + 2 * i);
  for (uint16_t i = 0; i < n2; ++i) b[i] = ThvMemory::ReadWord(second, 2 + 2 * i);
  return VlnCompareBufW(a.data(), n1, b.data(), n2, 0) < 0;
}

// The number of elements the buffer really holds (a damaged block may claim
// more than its buffer).
int64_t ElementsInBuffer(const TVlnArrayValue& store, uint16_t type) {
  // Whole bytes count, so this can exceed the declared number of elements: 10 declared bits in 2
  // bytes give 16.
  if (type == kVlnTypeBit) return static_cast<int64_t>(store.Buffer.size()) * 8;
  // Texts live outside Buffer, one entry per element, so the byte buffer says nothing about them.
  if (type == ValueType::String) return static_cast<int64_t>(store.Texts.size());
  const int32_t size = VlnArrayElementSize(type);
  // Integer division drops an incomplete last element: 20 bytes of 8-byte elements hold 2.
  return static_cast<int64_t>(store.Buffer.size()) / size;
}

}  // namespace

// Common entry of the array methods. Variable resolves a frame-relative handle first, so
// parameters called slot take the same path as those called handle. Callers must test for nullptr.
TVlnArrayVariable* TVlnVariables::ArrayOf(int handle) const {
  return VlnAsArray(Variable(handle));
}

// Dimensions count from 1. The result is the highest index, not a length: a bound of 9 means the
// ten elements 0..9. A result of 0 is therefore either a one-element dimension or a failed
// look-up.
int32_t TVlnVariables::ArrayBound(int handle, int dimension) const {
  const TVlnArrayVariable* a = ArrayOf(handle);
  if (!a || dimension < 1 || dimension > kVlnMaxDimensions) return 0;
  return a->Store().Block.bounds[static_cast<size_t>(dimension - 1)];
}

int64_t TVlnVariables::ArrayElementCount(int handle) const {
  const TVlnArrayVariable* a = ArrayOf(handle);
  return a ? a->Store().Block.ElementCount() : 0;
}

int TVlnVariables::ArrayDimensions(int handle) const {
  const TVlnArrayVariable* a = ArrayOf(handle);
  return a ? a->Store().Block.dimensions : 0;
}

// The pointer goes straight into the array's own buffer; ArrayReDim replaces that buffer, so fetch
// the pointer again afterwards. The texts of a string array are not reachable this way.
uint8_t* TVlnVariables::ArrayData(int handle) {
  TVlnArrayVariable* a = ArrayOf(handle);
  return a && !a->Store().Buffer.empty() ? a->Store().Buffer.data() : nullptr;
}

int32_t TVlnVariables::ArrayByteSize(int handle) const {
  const TVlnArrayVariable* a = ArrayOf(handle);
  return a ? static_cast<int32_t>(a->Store().Buffer.size()) : 0;
}

// Changes the bounds but never the number of dimensions; entries of bounds beyond it are ignored.
// Contents keep their linear position, not their indexes: with bounds (1,1) element (1,0) is at
// position 2, and after a change to (1,2) position 2 is element (0,2).
int TVlnVariables::ArrayReDim(int handle, const std::array<int32_t, kVlnMaxDimensions>& bounds) {
  TVlnArrayVariable* a = ArrayOf(handle);
  if (!a) return -vleTypeMismatch;
  TVlnArrayValue& store = a->Store();
  // Work on a copy, so that a rejected bound or size leaves the array as it was.
  TVlnDimensionBlock block = store.Block;
  for (int d = 0; d < block.dimensions; ++d) {
    if (bounds[static_cast<size_t>(d)] < 0) return -kVlnErrOutOfRange;
    block.bounds[static_cast<size_t>(d)] = bounds[static_cast<size_t>(d)];
  }
  const int64_t count = block.ElementCount();
  const int64_t size = VlnArrayBufferSize(a->Type(), count);
  // The block keeps its buffer size in 32 bits, so a larger result is refused before the narrowing
  // cast.
  if (size > INT32_MAX) return -kVlnErrOutOfRange;
  block.bufferSize = static_cast<int32_t>(size);
  // Zero-filled, so bytes gained by growing read as 0; when shrinking, the copy below stops at the
  // new size.
  std::vector<uint8_t> buffer(static_cast<size_t>(size), 0);
  std::copy_n(store.Buffer.begin(), std::min(buffer.size(), store.Buffer.size()), buffer.begin());
  store.Buffer = std::move(buffer);
  // Texts keep their linear position; those cut off are freed.
  if (a->Type() == ValueType::String) store.Texts.resize(static_cast<size_t>(count));
  store.Block = block;
  return 0;
}

int TVlnVariables::ArrayClear(int handle) {
  TVlnArrayVariable* a = ArrayOf(handle);
  if (!a) return -vleTypeMismatch;
  a->Clear();
  return 0;
}

// Turns indexes into a linear element number, not a byte offset; the last index runs fastest. With
// bounds (2,3) and indexes (1,2) the position goes 0, then 0 * 3 + 1 = 1, then 1 * 4 + 2 = 6.
// Callers scale it by the element size, or use it directly for bits and texts.
int TVlnVariables::ElementOffset(const TVlnArrayValue& store, const std::vector<int32_t>& indexes,
                                 int64_t& position) const {
  const TVlnDimensionBlock& block = store.Block;
  // The number of indexes must match exactly, and the limit on dimensions keeps the loop inside
  // the bounds array even if the block is damaged.
  if (indexes.size() != block.dimensions || block.dimensions > kVlnMaxDimensions) return -kVlnErrOutOfRange;
  position = 0;
  for (size_t d = 0; d < indexes.size(); ++d) {
    if (indexes[d] < 0 || indexes[d] > block.bounds[d]) return -kVlnErrOutOfRange;
    // Widened to 64 bits before adding 1, because a bound of INT32_MAX would overflow otherwise.
    position = position * (static_cast<int64_t>(block.bounds[d]) + 1) + indexes[d];
  }
  return 0;
}

int TVlnVariables::ArrayGetElement(int handle, const std::vector<int32_t>& indexes, TVlnVariant& value) const {
  const TVlnArrayVariable* a = ArrayOf(handle);
  if (!a) return -vleTypeMismatch;
  const TVlnArrayValue& store = a->Store();
  int64_t p = 0;
  if (const int status = ElementOffset(store, indexes, p); status != 0) return status;
  const uint16_t type = a->Type();
  // ElementOffset trusts the declared bounds only; this second check compares with what is really
  // stored.
  if (p >= ElementsInBuffer(store, type)) return -kVlnErrOutOfRange;
  const uint8_t* buffer = store.Buffer.data();
  // Meaningful for byte-addressed types only; the string and bit cases use p itself.
  const size_t offset = static_cast<size_t>(p * VlnArrayElementSize(type));
  switch (type) {
    case ValueType::Integer:
      VlnVarSetInt64(value, false, ThvMemory::ReadInt64(buffer, offset));
      break;
    case ValueType::Float:
      VlnVarSetFloat(value, false, ValueType::Float, ThvMemory::ReadDouble(buffer, offset));
      break;
    case ValueType::Time:
      VlnVarSetTime(value, ThvMemory::ReadInt64(buffer, offset));
      break;
    case ValueType::TimeStamp: {
      TVlnTimeStamp t;
      t.Date = ThvMemory::ReadInteger(buffer, offset);
      t.Time = ThvMemory::ReadInteger(buffer, offset + 4);
      VlnVarSetTimeStamp(value, t);
      break;
    }
    case ValueType::Date:
      VlnVarSetDate(value, ThvMemory::ReadInteger(buffer, offset));
      break;
    case ValueType::String: {
      // An element never assigned has no text object and reads as an empty string.
      const auto& text = store.Texts[static_cast<size_t>(p)];
      VlnVarSetString(value, text ? *text : std::u16string(), false);
      break;
    }
    case kVlnTypeBit:
      VlnVarSetInt64(value, false, IsBitSet(store, p) ? 1 : 0);
      break;
    default:
      if (VlnIsObjectType(type)) {
        VlnVarSetOrdinal(value, type, ThvMemory::ReadCardinal(buffer, offset), false);
      } else {
        // An element type without a reading rule gives a cleared value, still with status 0.
        VlnVarClear(value);
      }
  }
  return 0;
}

// Stores a value after limited conversion: Integer and Float convert into each other, an Integer
// may set a bit, and object types are interchangeable. Type is checked before the indexes, so a
// wrong type with a bad index reports the type mismatch.
int TVlnVariables::ArraySetElement(int handle, const std::vector<int32_t>& indexes, const TVlnVariant& value) {
  TVlnArrayVariable* a = ArrayOf(handle);
  if (!a) return -vleTypeMismatch;
  const uint16_t type = a->Type();
  const bool fits = value.VType == type || (type == kVlnTypeBit && value.VType == ValueType::Integer) ||
                    (type == ValueType::Float && value.VType == ValueType::Integer) ||
                    (type == ValueType::Integer && value.VType == ValueType::Float) ||
                    (VlnIsObjectType(type) && VlnIsObjectType(value.VType));
  if (!fits) return -vleTypeMismatch;
  TVlnArrayValue& store = a->Store();
  int64_t p = 0;
  if (const int status = ElementOffset(store, indexes, p); status != 0) return status;
  if (p >= ElementsInBuffer(store, type)) return -kVlnErrOutOfRange;
  uint8_t* buffer = store.Buffer.data();
  const size_t offset = static_cast<size_t>(p * VlnArrayElementSize(type));
  switch (type) {
    case ValueType::Integer: {
      int64_t n = value.Num;
      if (value.VType == ValueType::Float) {
        const double d = VlnVarAsFloat(value);
        // Written as a negation so that NaN is refused too. The limit stays just under 2^63 (about
        // 9.22e18), which keeps llround within range.
        if (!(std::fabs(d) < 9.2e18)) return -kVlnErrOutOfRange;
        // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        n = std::llround(d);
      }
      ThvMemory::WriteInt64(buffer, offset, n);
      break;
    }
    case ValueType::Float:
      ThvMemory::WriteDouble(buffer, offset,
                             value.VType == ValueType::Integer ? static_cast<double>(value.Num) : VlnVarAsFloat(value));
      break;
    case ValueType::Time:
      ThvMemory::WriteInt64(buffer, offset, value.Num);
      break;
    case ValueType::TimeStamp:
      // A time stamp variant carries its date in Ref and its time in Num; the order written here
      // must match the one ArrayGetElement reads.
      ThvMemory::WriteInteger(buffer, offset, value.Ref);
      ThvMemory::WriteInteger(buffer, offset + 4, static_cast<int32_t>(value.Num));
      break;
    case ValueType::Date:
      ThvMemory::WriteInteger(buffer, offset, static_cast<int32_t>(value.Num));
      break;
    case ValueType::String:
      // Longer texts are cut without an error; ArrayFindString cuts its key to the same length so
      // that such a text can still be found.
      store.Texts[static_cast<size_t>(p)] = std::make_unique<std::u16string>(value.Str.substr(0, kVlnMaxArrayText));
      break;
    case kVlnTypeBit:
      SetBit(store, p, value.Num != 0);
      break;
    default:
      // Only the reference is stored. Reading it back yields the array's declared type, not the
      // type of the value assigned.
      if (VlnIsObjectType(type)) ThvMemory::WriteCardinal(buffer, offset, static_cast<uint32_t>(value.Ref));
  }
  return 0;
}

// Copies at most what the array holds. If size is larger, the rest of the caller's buffer stays
// untouched and the status is still 0.
int TVlnVariables::ArrayReadRaw(int slot, uint8_t* buffer, int32_t size) const {
  const TVlnArrayVariable* a = ArrayOf(slot);
  if (!a || size < 0) return -vleTypeMismatch;
  const auto& source = a->Store().Buffer;
  std::copy_n(source.begin(), std::min<size_t>(static_cast<size_t>(size), source.size()), buffer);
  return 0;
}

int TVlnVariables::ArrayWriteRaw(int slot, const uint8_t* buffer, int32_t size) {
  TVlnArrayVariable* a = ArrayOf(slot);
  if (!a || size < 0) return -vleTypeMismatch;
  auto& target = a->Store().Buffer;
  const auto bufferSize = static_cast<int32_t>(target.size());
  std::copy_n(buffer, std::min(size, bufferSize), target.begin());
  // A surplus is reported as a negative byte count: 100 bytes offered to an 80-byte array give
  // -20, with the first 80 written. A shorter or equal input gives 0, and bytes after it keep
  // their old contents.
  return size < bufferSize ? 0 : bufferSize - size;
}

// Returns the linear position of the first match, counted from 0 over all dimensions, or -1 for no
// match or another element type.
int TVlnVariables::ArrayFindInteger(int slot, int64_t key) const {
  const TVlnArrayVariable* a = ArrayOf(slot);
  if (!a || a->Type() != ValueType::Integer) return -1;
  const auto& store = a->Store();
  const int64_t n = std::min(store.Block.ElementCount(), ElementsInBuffer(store, a->Type()));
  for (int64_t i = 0; i < n; ++i) {
    if (ThvMemory::ReadInt64(store.Buffer.data(), static_cast<size_t>(8 * i)) == key) return static_cast<int>(i);
  }
  return -1;
}

int TVlnVariables::ArrayFindReal(int slot, double key) const {
  const TVlnArrayVariable* a = ArrayOf(slot);
  if (!a || a->Type() != ValueType::Float) return -1;
  const auto& store = a->Store();
  const int64_t n = std::min(store.Block.ElementCount(), ElementsInBuffer(store, a->Type()));
  for (int64_t i = 0; i < n; ++i) {
    // Exact comparison without tolerance: a stored 0.1 + 0.2 is not found by the key 0.3, and NaN
    // is never found.
    if (ThvMemory::ReadDouble(store.Buffer.data(), static_cast<size_t>(8 * i)) == key) return static_cast<int>(i);
  }
  return -1;
}

int TVlnVariables::ArrayFindString(const std::u16string& key, int slot) const {
  const TVlnArrayVariable* a = ArrayOf(slot);
  if (!a || a->Type() != ValueType::String) return -1;
  const std::u16string wanted = key.substr(0, kVlnMaxArrayText);
  const auto& texts = a->Store().Texts;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::u16string text = texts[i] ? *texts[i] : std::u16string();
    // Compares code units exactly, not by the collation ArraySort uses. An empty key finds the
    // first unassigned or empty element.
    if (text == wanted) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::u16string> TVlnVariables::ArrayStrings(int handle) const {
  std::vector<std::u16string> list;
  const TVlnArrayVariable* a = ArrayOf(handle);
  if (!a || a->Type() != ValueType::String) return list;
  for (const auto& text : a->Store().Texts) {
    // Texts after a gap are not returned: "a", "", "b" gives just "a".
    if (!text || text->empty()) break;
    list.push_back(*text);
  }
  return list;
}

// Sorts elements 0..lastIndex in place through the session's sorter. Errors are positive here,
// unlike the negative ones of the other array methods. With sort false it only checks that the
// variable is a string array; a negative lastIndex succeeds before even that check.
int TVlnVariables::ArraySort(bool sort, int slot, int lastIndex) {
  if (lastIndex < 0) return 0;
  TVlnArrayVariable* a = ArrayOf(slot);
  if (!a || a->Type() != ValueType::String) return vleTypeMismatch;
  if (!sort) return 0;
  auto& texts = a->Store().Texts;
  // Only the first dimension's bound limits the range. With no texts stored, last becomes -1 and
  // both loops are skipped.
  const int64_t last = std::min<int64_t>({lastIndex, a->Store().Block.bounds[0],
                                          static_cast<int64_t>(texts.size()) - 1});
  TVlnSorter* sorter = Sorter();
  try {
    sorter->SaveState();
    for (int64_t i = 0; i <= last; ++i) {
      // Unassigned elements go in as empty strings, so exactly last + 1 strings are there to be
      // read back below.
      sorter->AddString(texts[static_cast<size_t>(i)] ? *texts[static_cast<size_t>(i)] : std::u16string());
    }
    sorter->Sort(TextCompare, nullptr);
    sorter->First();
    for (int64_t i = 0; i <= last; ++i) {
      std::u16string text = sorter->ReadString();
      auto& element = texts[static_cast<size_t>(i)];
      if (text.empty()) {
        // Empty results return to the unassigned form, which reads the same.
        element.reset();
      } else {
        element = std::make_unique<std::u16string>(std::move(text));
      }
    }
    sorter->RestoreState();
  } catch (const std::exception&) {
    return vleOutOfMemory;
  }
  return 0;
}

// Adds record numbers to marks without clearing the list first. Numeric arrays hold the numbers as
// values; in a bit array the position of each set bit is the number.
int TVlnVariables::ArrayToMarks(int handle, TVlnBookmarkList& marks) const {
  const TVlnArrayVariable* a = ArrayOf(handle);
  if (!a) return -vleTypeMismatch;
  const auto& store = a->Store();
  const int64_t n = std::min(store.Block.ElementCount(), ElementsInBuffer(store, a->Type()));
  switch (a->Type()) {
    case ValueType::Integer:
      for (int64_t i = 0; i < n; ++i) {
        const int64_t v = ThvMemory::ReadInt64(store.Buffer.data(), static_cast<size_t>(8 * i));
        // Zero is no record number, so zero-filled, unused elements add nothing.
        if (v > 0 && v <= INT32_MAX) marks.Add(static_cast<int32_t>(v));
      }
      break;
    case ValueType::Float:
      for (int64_t i = 0; i < n; ++i) {
        // Rounded before the test: 0.4 becomes 0 and is skipped, 2.5 becomes 3. NaN fails the
        // comparison and is skipped as well.
        const double v = std::round(ThvMemory::ReadDouble(store.Buffer.data(), static_cast<size_t>(8 * i)));
        if (v > 0 && v <= INT32_MAX) marks.Add(static_cast<int32_t>(v));
      }
      break;
    case kVlnTypeBit:
      // Starts at 1, since bit 0 would stand for record 0.
      for (int64_t i = 1; i < n && i <= INT32_MAX; ++i) {
        if (IsBitSet(store, i)) marks.Add(static_cast<int32_t>(i));
      }
      break;
    default:
      return -vleTypeMismatch;
  }
  return 0;
}

int TVlnVariables::ArrayFromMarks(int handle, const TVlnBookmarkList& marks) {
  TVlnArrayVariable* a = ArrayOf(handle);
  if (!a) return -vleTypeMismatch;
  const uint16_t type = a->Type();
  if (type == ValueType::Integer || type == ValueType::Float) {
    // Grows only when the marks do not fit and never shrinks. Five marks for a three-element array
    // set the first bound to 4; further dimensions get bound 0, so that they hold one element
    // each.
    if (a->Store().Block.ElementCount() < marks.Used()) {
      std::array<int32_t, kVlnMaxDimensions> bounds{};
      bounds[0] = std::max(marks.Used() - 1, 0);
      if (const int status = ArrayReDim(handle, bounds); status != 0) return status;
    }
    auto& store = a->Store();
    const int64_t n = ElementsInBuffer(store, type);
    int64_t i = 0;
    // i advances only with marks in use, so gaps in the list leave no gaps in the array. Elements
    // after the last mark keep their former values.
    for (int32_t m = marks.FirstUsed(); m >= 0 && i < n; m = marks.NextUsed(m), ++i) {
      const int32_t record = marks.GetItem(m);
      if (type == ValueType::Integer) {
        ThvMemory::WriteInt64(store.Buffer.data(), static_cast<size_t>(8 * i), record);
      } else {
        ThvMemory::WriteDouble(store.Buffer.data(), static_cast<size_t>(8 * i), record);
      }
    }
    return 0;
  }
  if (type == kVlnTypeBit) {
    auto& store = a->Store();
    const int64_t n = ElementsInBuffer(store, type);
    for (int32_t m = marks.FirstUsed(); m >= 0; m = marks.NextUsed(m)) {
      const int32_t record = marks.GetItem(m);
      // A bit array is not enlarged: records beyond its buffer are dropped. Bits already set stay
      // set, so the marks are merged in.
      if (record >= 0 && record < n) SetBit(store, record, true);
    }
    return 0;
  }
  return -vleTypeMismatch;
}

}  // namespace VlnVariables
