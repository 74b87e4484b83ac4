// The argument frame; see UserStackBuilder.h.
#include "language/scanner/UserStackBuilder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"

namespace {

// The block: 4 bytes unused, the 32-bit count, then the elements from byte 8
// so that they are aligned for doubles and 64-bit integers.
constexpr size_t kArrayHeader = 8;

// A zero or negative n still yields a real block with count 0, so a null result means only that
// malloc failed. The pointer handed out lies past the header and has to go back through
// FreeArrayBlock, not straight to free. Three elements take 8 + 3 * 8 = 32 bytes.
uint8_t* NewArrayBlock(int32_t n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  auto* block = static_cast<uint8_t*>(std::malloc(kArrayHeader + count * 8));
  if (block == nullptr) return nullptr;
  ThvMemory::WriteInteger(block, 0, 0);
  // The stored count is the clamped one and fills bytes 4 to 7, directly before the first element,
  // where ArrayCount reads it.
  ThvMemory::WriteInteger(block, 4, static_cast<int32_t>(count));
  return block + kArrayHeader;
}

void FreeArrayBlock(uint8_t* first) {
  if (first != nullptr) std::free(first - kArrayHeader);
}

}  // namespace

int32_t TUserStackEntry::ArrayCount() const {
  if ((Flags & kUserStackOwnsArray) == 0 || Array == nullptr) return 0;
  return ThvMemory::ReadInteger(Array - 4, 0);
}

// The entries hold raw pointers, so destroying the entry block alone would leak their text buffers
// and arrays; Clear pops each entry first.
TUserStackBuilder::~TUserStackBuilder() { Clear(); }

void TUserStackBuilder::NewFrame() {
  Clear();
  entries_ = std::make_unique<std::array<TUserStackEntry, kUserStackEntries>>();
}

// The slot counts as used from here on, even if the caller then fails to get memory for it, so it
// is reset to an empty entry that Pop can release at any time.
TUserStackEntry* TUserStackBuilder::PushSlot() {
  if (!entries_ || count_ >= kUserStackEntries) return nullptr;
  TUserStackEntry& e = (*entries_)[count_++];
  e = TUserStackEntry();
  return &e;
}

int TUserStackBuilder::PushEmpty() { return PushSlot() ? 0 : -vleCapacityReached; }

int TUserStackBuilder::PushScalar(int16_t type, uint16_t number, uint8_t flags, uint64_t bits) {
  TUserStackEntry* e = PushSlot();
  if (!e) return -vleCapacityReached;
  e->Type = type;
  e->Number = number;
  e->Flags = flags;
  e->Bits = bits;
  return 0;
}

int TUserStackBuilder::PushDouble(double value) {
  return PushScalar(kUserStackFloat, 0, kUserStackHasValue, std::bit_cast<uint64_t>(value));
}

int TUserStackBuilder::PushDoubleRef(uint16_t number, double value) {
  return PushScalar(kUserStackFloat, number, kUserStackHasValue | kUserStackByReference,
                    std::bit_cast<uint64_t>(value));
}

int TUserStackBuilder::PushInt32(int32_t value) {
  // Widened through int64_t, so the sign fills the upper 32 bits: -1 is stored as 64 set bits.
  return PushScalar(kUserStackInt32, 0, kUserStackHasValue, static_cast<uint64_t>(int64_t{value}));
}

int TUserStackBuilder::PushInt64(int64_t value) {
  return PushScalar(kUserStackInt64, 0, kUserStackHasValue, static_cast<uint64_t>(value));
}

int TUserStackBuilder::PushInt64Ref(uint16_t number, int64_t value) {
  return PushScalar(kUserStackInt64, number, kUserStackHasValue | kUserStackByReference,
                    static_cast<uint64_t>(value));
}

int TUserStackBuilder::PushArray(int16_t type, uint16_t number, uint8_t flags, const void* elements, int32_t n) {
  TUserStackEntry* e = PushSlot();
  if (!e) return -vleCapacityReached;
  e->Type = type;
  e->Number = number;
  e->Flags = flags;
  uint8_t* first = NewArrayBlock(n);
  if (first == nullptr) {
    // The entry stays on the stack with a null pointer. Clearing the flag keeps the rule that an
    // entry marked as owning an array really has a block.
    e->Flags = static_cast<uint8_t>(flags & ~kUserStackOwnsArray);
    return -vleOutOfMemory;
  }
  if (n > 0 && elements != nullptr) std::memcpy(first, elements, static_cast<size_t>(n) * 8);
  e->Array = first;
  return 0;
}

int TUserStackBuilder::PushDoubleArray(const double* elements, int32_t n) {
  return PushArray(kUserStackFloat, 0, kUserStackHasValue | kUserStackOwnsArray, elements, n);
}

int TUserStackBuilder::PushDoubleArrayRef(uint16_t number, const double* elements, int32_t n) {
  return PushArray(kUserStackFloat, number, kUserStackHasValue | kUserStackByReference | kUserStackOwnsArray,
                   elements, n);
}

int TUserStackBuilder::PushInt64Array(const int64_t* elements, int32_t n) {
  return PushArray(kUserStackInt64, 0, kUserStackHasValue | kUserStackOwnsArray, elements, n);
}

int TUserStackBuilder::PushInt64ArrayRef(uint16_t number, const int64_t* elements, int32_t n) {
  return PushArray(kUserStackInt64, number, kUserStackHasValue | kUserStackByReference | kUserStackOwnsArray,
                   elements, n);
}

// The room counts characters with the terminator and must be at least text.size() + 1, since the
// copy below is not checked against it; both callers work it out that way.
int TUserStackBuilder::PushTextEntry(uint16_t number, uint8_t flags, const std::u16string& text, size_t room) {
  TUserStackEntry* e = PushSlot();
  if (!e) return -vleCapacityReached;
  e->Type = kUserStackWideText;
  e->Number = number;
  e->Flags = flags;
  // The trailing parentheses zero the whole buffer, which supplies the terminator and clears the
  // spare room behind the text.
  char16_t* buffer = new (std::nothrow) char16_t[room]();
  // The entry remains with a null Text, which PopText reads as an empty text and delete[] accepts.
  if (buffer == nullptr) return -vleOutOfMemory;
  std::copy(text.begin(), text.end(), buffer);
  e->Text = buffer;
  e->TextRoom = room;
  return 0;
}

int TUserStackBuilder::PushText(const std::u16string& text) {
  return PushTextEntry(0, kUserStackHasValue, text, text.size() + 1);
}

int TUserStackBuilder::PushTextRef(uint16_t number, const std::u16string& text) {
  return PushTextEntry(number, kUserStackHasValue | kUserStackByReference, text,
                       std::max(text.size() + 1, kUserStackRefTextRoom));
}

TUserStackEntry* TUserStackBuilder::Entry(int i) {
  // A count above zero implies an allocated block, because PushSlot refuses without one and Clear
  // pops everything before releasing it. The range check therefore covers a missing frame as well.
  return i >= 0 && i < count_ ? &(*entries_)[static_cast<size_t>(i)] : nullptr;
}

const TUserStackEntry* TUserStackBuilder::Top() const {
  return count_ > 0 ? &(*entries_)[static_cast<size_t>(count_ - 1)] : nullptr;
}

uint16_t TUserStackBuilder::TopNumber() const {
  const TUserStackEntry* top = Top();
  return top ? top->Number : 0;
}

int32_t TUserStackBuilder::TopArrayBounds(std::vector<int32_t>& bounds, int k) const {
  // A negative k is treated as 0, so bounds[0] exists on every path.
  bounds.assign(static_cast<size_t>(std::max(k, 0)) + 1, 0);
  const TUserStackEntry* top = Top();
  if (!top || (top->Flags & kUserStackOwnsArray) == 0 || top->Array == nullptr) return -1;
  if (top->Type != kUserStackFloat && top->Type != kUserStackInt64 && top->Type != kUserStackWideText) return -1;
  // An empty array also returns -1, like no array at all, but then bounds[0] holds -1 instead of
  // 0.
  bounds[0] = top->ArrayCount() - 1;
  return bounds[0];
}

uint64_t TUserStackBuilder::PopValue() {
  const TUserStackEntry* top = Top();
  const uint64_t bits = top ? top->Bits : 0;
  Pop();
  return bits;
}

std::u16string TUserStackBuilder::PopText() {
  const TUserStackEntry* top = Top();
  std::u16string text;
  if (top && top->Type == kUserStackWideText && (top->Flags & kUserStackOwnsArray) == 0 && top->Text != nullptr) {
    // The callee may have written the buffer: read no further than its room.
    size_t n = 0;
    while (n < top->TextRoom && top->Text[n] != 0) ++n;
    text.assign(top->Text, n);
  }
  // The characters must be copied out before this call, which deletes the buffer that top->Text
  // points to.
  Pop();
  return text;
}

uint16_t TUserStackBuilder::PopNumberedVariant(TVlnVariant& value) {
  const TUserStackEntry* top = Top();
  // Read before the branches, because Pop resets the entry that top refers to.
  const uint16_t number = top ? top->Number : 0;
  const bool array = top && (top->Flags & kUserStackOwnsArray) != 0;
  if (!top || array) {
    VlnVarSetNull(value);
    Pop();
  } else if (top->Type == kUserStackFloat) {
    VlnVarSetFloat(value, false, ValueType::Float, top->Float);
    Pop();
  } else if (top->Type == kUserStackInt64) {
    VlnVarSetInt64(value, false, top->Integer);
    Pop();
  } else if (top->Type == kUserStackWideText) {
    // PopText removes the entry itself; another Pop here would drop the entry beneath it.
    VlnVarSetString(value, PopText(), false);
  } else {
    // Empty entries and 32-bit integers end up here and give null.
    VlnVarSetNull(value);
    Pop();
  }
  return number;
}

void TUserStackBuilder::PopVariant(TVlnVariant& value) { PopNumberedVariant(value); }

namespace {

template <typename T>
uint16_t CopyArray(const TUserStackEntry* top, int16_t type, std::vector<T>& elements) {
  elements.clear();
  if (!top) return 0;
  // A type mismatch or an empty block leaves the vector empty, yet the entry's number is still
  // returned. The copy relies on T being 8 bytes wide, as the block's elements are.
  if (top->Type == type && top->ArrayCount() > 0) {
    elements.resize(static_cast<size_t>(top->ArrayCount()));
    std::memcpy(elements.data(), top->Array, elements.size() * sizeof(T));
  }
  return top->Number;
}

}  // namespace

uint16_t TUserStackBuilder::PopNumberedArray(std::vector<double>& elements) {
  // The copy has to come before Pop, which frees the block.
  const uint16_t number = CopyArray(Top(), kUserStackFloat, elements);
  Pop();
  return number;
}

uint16_t TUserStackBuilder::PopNumberedArray(std::vector<int64_t>& elements) {
  const uint16_t number = CopyArray(Top(), kUserStackInt64, elements);
  Pop();
  return number;
}

void TUserStackBuilder::PopArray(std::vector<double>& elements) { PopNumberedArray(elements); }

void TUserStackBuilder::PopArray(std::vector<int64_t>& elements) { PopNumberedArray(elements); }

void TUserStackBuilder::Pop() {
  if (count_ == 0) return;
  TUserStackEntry& e = (*entries_)[static_cast<size_t>(--count_)];
  // The flag is tested before the type because it decides which pointer the union holds. The two
  // releases cannot be swapped: an array pointer lies 8 bytes inside a malloc block, a text
  // pointer comes from new[].
  if (e.Flags & kUserStackOwnsArray) FreeArrayBlock(e.Array);
  else if (e.Type == kUserStackWideText) delete[] e.Text;
  e = TUserStackEntry();
}

void TUserStackBuilder::Clear() {
  while (count_ > 0) Pop();
  // Without a block pushes are refused again until NewFrame is called.
  entries_.reset();
}
