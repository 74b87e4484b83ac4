// The native call of an external procedure through libffi; see
// VlnExternalCalls.h for how arguments and results travel.
//
// Every argument gets a cell of its own here: the value in its native type,
// or for a by-reference scalar the native cell plus the pointer to it, so
// that the call never writes into the frame with a width the frame does not
// have.  Cells live in fixed vectors sized before the first address is taken.
#include <ffi.h>

#include <cstring>

#include "foundation/hvCodePage.h"
#include "language/external/VlnExternalCalls.h"

namespace VlnExternalCalls {

namespace {

constexpr size_t kMinAnsiBuffer = 255;

union NativeCell {
  int8_t i1;
  int16_t i2;
  int32_t i4;
  int64_t i8;
  uint8_t u1;
  uint16_t u2;
  uint32_t u4;
  uint64_t u8;
  float r4;
  double r8;
  void* pointer;
  ffi_arg returned;  // room for libffi's widened small integer results
};

ffi_type* FfiTypeOf(TVlnNativeType type) {
  switch (type) {
    case tntI1: return &ffi_type_sint8;
    case tntI2: return &ffi_type_sint16;
    case tntI4: return &ffi_type_sint32;
    case tntI8: return &ffi_type_sint64;
    case tntU1: return &ffi_type_uint8;
    case tntU2: return &ffi_type_uint16;
    case tntU4: return &ffi_type_uint32;
    case tntU8: return &ffi_type_uint64;
    case tntR4: return &ffi_type_float;
    case tntR8: return &ffi_type_double;
    case tntLPStr:
    case tntLPWStr: return &ffi_type_pointer;
    case tntNone: break;
  }
  return nullptr;
}

bool IsIntegerSlot(const TUserStackEntry& e) { return e.Type == kUserStackInt32 || e.Type == kUserStackInt64; }

// The native type an undeclared (tntNone) parameter takes from its slot.
TVlnNativeType DefaultFor(const TUserStackEntry& e) {
  if (e.Type == kUserStackFloat) return tntR8;
  if (e.Type == kUserStackWideText) return tntLPWStr;
  return tntI8;
}

void StoreNative(NativeCell& cell, TVlnNativeType type, const TUserStackEntry& e) {
  const bool isReal = e.Type == kUserStackFloat;
  const int64_t n = isReal ? static_cast<int64_t>(e.Float) : e.Integer;
  const double d = isReal ? e.Float : static_cast<double>(e.Integer);
  switch (type) {
    case tntI1: cell.i1 = static_cast<int8_t>(n); break;
    case tntI2: cell.i2 = static_cast<int16_t>(n); break;
    case tntI4: cell.i4 = static_cast<int32_t>(n); break;
    case tntU1: cell.u1 = static_cast<uint8_t>(n); break;
    case tntU2: cell.u2 = static_cast<uint16_t>(n); break;
    case tntU4: cell.u4 = static_cast<uint32_t>(n); break;
    case tntU8: cell.u8 = static_cast<uint64_t>(n); break;
    case tntR4: cell.r4 = static_cast<float>(d); break;
    case tntR8: cell.r8 = d; break;
    default: cell.i8 = n; break;
  }
}

// The native value as the slot's kind of number.
void LoadNative(const NativeCell& cell, TVlnNativeType type, TUserStackEntry& e) {
  int64_t n = 0;
  double d = 0;
  bool real = false;
  switch (type) {
    case tntI1: n = cell.i1; break;
    case tntI2: n = cell.i2; break;
    case tntI4: n = cell.i4; break;
    case tntU1: n = cell.u1; break;
    case tntU2: n = cell.u2; break;
    case tntU4: n = cell.u4; break;
    case tntU8: n = static_cast<int64_t>(cell.u8); break;
    case tntR4: d = cell.r4; real = true; break;
    case tntR8: d = cell.r8; real = true; break;
    default: n = cell.i8; break;
  }
  if (e.Type == kUserStackFloat) {
    e.Float = real ? d : static_cast<double>(n);
  } else {
    e.Integer = real ? static_cast<int64_t>(d) : n;
    if (e.Type == kUserStackInt32) e.Integer = static_cast<int32_t>(e.Integer);
  }
}

// libffi widens integer results below the register width into ffi_arg.
void NarrowResult(NativeCell& cell, TVlnNativeType type) {
  const ffi_arg r = cell.returned;
  switch (type) {
    case tntI1: cell.i1 = static_cast<int8_t>(r); break;
    case tntI2: cell.i2 = static_cast<int16_t>(r); break;
    case tntI4: cell.i4 = static_cast<int32_t>(r); break;
    case tntU1: cell.u1 = static_cast<uint8_t>(r); break;
    case tntU2: cell.u2 = static_cast<uint16_t>(r); break;
    case tntU4: cell.u4 = static_cast<uint32_t>(r); break;
    default: break;
  }
}

std::u16string TextOf(const TUserStackEntry& e) {
  if (!e.Text) return std::u16string();
  size_t n = 0;
  while (n < e.TextRoom && e.Text[n] != 0) ++n;
  return std::u16string(e.Text, n);
}

// The entry's text buffer (owned, made with new[]) replaced by one that just
// holds the text.
void ReplaceText(TUserStackEntry& e, const std::u16string& text) {
  auto* buffer = new char16_t[text.size() + 1]();
  std::copy(text.begin(), text.end(), buffer);
  delete[] e.Text;
  e.Text = buffer;
  e.TextRoom = text.size() + 1;
}

}  // namespace

int TExternalCalls::CallFunction(int number, TUserStackEntry* frame, int count) {
  if (number < 1 || number > static_cast<int>(list_.Functions.size())) return -2;
  TFunction& function = *list_.Functions[static_cast<size_t>(number - 1)];
  if (!function.EntryPoint) BindFunctions(function.LibraryIndex);
  if (!function.EntryPoint) return -2;

  const size_t parameters = function.NativeTypes.size() - 1;
  if (count < 2 + static_cast<int>(parameters)) return -1;
  const auto& signature = function.Attributes.Signature;
  auto byReference = [&](size_t i) { return i < signature.size() && signature[i].ReferenceKind != 0; };

  std::vector<NativeCell> cells(parameters);
  std::vector<void*> pointers(parameters);
  std::vector<void*> values(parameters);
  std::vector<ffi_type*> types(parameters);
  std::vector<std::string> ansi(parameters);
  std::vector<TVlnNativeType> natives(parameters);

  for (size_t i = 0; i < parameters; ++i) {
    TUserStackEntry& e = frame[i + 2];
    TVlnNativeType native = function.NativeTypes[i + 1];
    if (e.Flags & kUserStackOwnsArray) {
      // The elements by value; by reference the cell that points at them.
      cells[i].pointer = e.Array;
      types[i] = &ffi_type_pointer;
      values[i] = byReference(i + 1) ? static_cast<void*>(&pointers[i]) : static_cast<void*>(&cells[i].pointer);
      pointers[i] = &e.Array;
      continue;
    }
    if (e.Type == kUserStackWideText) {
      if (native == tntLPStr) {
        const std::string text = hvWideToAnsi(TextOf(e));
        ansi[i].assign(std::max(text.size(), kMinAnsiBuffer) + 1, '\0');
        std::memcpy(ansi[i].data(), text.data(), text.size());
        cells[i].pointer = ansi[i].data();
      } else {
        cells[i].pointer = e.Text;
      }
      types[i] = &ffi_type_pointer;
      values[i] = &cells[i].pointer;
      continue;
    }
    if (native == tntNone || native == tntLPStr || native == tntLPWStr) native = DefaultFor(e);
    natives[i] = native;
    StoreNative(cells[i], native, e);
    if (byReference(i + 1)) {
      pointers[i] = &cells[i];
      types[i] = &ffi_type_pointer;
      values[i] = &pointers[i];
    } else {
      types[i] = FfiTypeOf(native);
      values[i] = &cells[i];
    }
  }

  const TVlnNativeType resultNative = function.NativeTypes[0];
  ffi_type* resultType = FfiTypeOf(resultNative);
  if (!resultType) resultType = &ffi_type_void;
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(parameters), resultType, types.data()) != FFI_OK) {
    return -1;
  }
  NativeCell result{};
  try {
    ffi_call(&cif, FFI_FN(function.EntryPoint), &result, values.data());
  } catch (...) {
    return -1;
  }

  TUserStackEntry& resultSlot = frame[0];
  if (resultType != &ffi_type_void && resultNative != tntLPStr && resultNative != tntLPWStr &&
      (IsIntegerSlot(resultSlot) || resultSlot.Type == kUserStackFloat)) {
    NarrowResult(result, resultNative);
    LoadNative(result, resultNative, resultSlot);
  }
  for (size_t i = 0; i < parameters; ++i) {
    TUserStackEntry& e = frame[i + 2];
    if (e.Flags & kUserStackOwnsArray) continue;
    if (e.Type == kUserStackWideText) {
      if (!ansi[i].empty()) {
        const std::u16string back = hvAnsiToWide(ansi[i].c_str());
        ReplaceText(e, back);
      }
      continue;
    }
    if (byReference(i + 1)) LoadNative(cells[i], natives[i], e);
  }
  return 0;
}

}  // namespace VlnExternalCalls
