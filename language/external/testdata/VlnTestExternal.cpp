// A native library for the external-call tests: one function per native type
// by value and by reference, 8-bit and wide texts, integer and real arrays
// whose element count stands in the 32 bits before the first element.
#include <cstdint>
#include <cstring>

#define VLN_EXPORT extern "C" __attribute__((visibility("default")))

// Integers wrap around (computed unsigned, so the wrap is defined).
#define VLN_INTEGER_FUNCTIONS(Suffix, Type)                                                          \
  VLN_EXPORT Type Add##Suffix(Type a, Type b) {                                                      \
    return static_cast<Type>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));                   \
  }                                                                                                  \
  VLN_EXPORT void Inc##Suffix(Type* a) { *a = static_cast<Type>(static_cast<uint64_t>(*a) + 1); }

#define VLN_REAL_FUNCTIONS(Suffix, Type)                          \
  VLN_EXPORT Type Add##Suffix(Type a, Type b) { return a + b; } \
  VLN_EXPORT void Inc##Suffix(Type* a) { *a = *a + 1; }

VLN_INTEGER_FUNCTIONS(I1, int8_t)
VLN_INTEGER_FUNCTIONS(I2, int16_t)
VLN_INTEGER_FUNCTIONS(I4, int32_t)
VLN_INTEGER_FUNCTIONS(I8, int64_t)
VLN_INTEGER_FUNCTIONS(U1, uint8_t)
VLN_INTEGER_FUNCTIONS(U2, uint16_t)
VLN_INTEGER_FUNCTIONS(U4, uint32_t)
VLN_INTEGER_FUNCTIONS(U8, uint64_t)
VLN_REAL_FUNCTIONS(R4, float)
VLN_REAL_FUNCTIONS(R8, double)

// Mixed widths in one call, so a wrong width shifts every later argument.
VLN_EXPORT double Mix(int8_t a, int64_t b, float c, uint16_t d, double e) {
  return static_cast<double>(a) + static_cast<double>(b) + c + d + e;
}

VLN_EXPORT int32_t LengthA(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// Upper-cases a to z in place and appends "!" (the buffer has room).
VLN_EXPORT void ShoutA(char* text) {
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  text[n] = '!';
  text[n + 1] = '\0';
}

// Writes 255 characters: what the 256-byte buffer holds.
VLN_EXPORT void FillA(char* text) {
  std::memset(text, 'x', 255);
  text[255] = '\0';
}

VLN_EXPORT int32_t LengthW(const char16_t* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

VLN_EXPORT void ShoutW(char16_t* text) {
  for (int32_t i = 0; text[i]; ++i) {
    if (text[i] >= u'a' && text[i] <= u'z') text[i] = static_cast<char16_t>(text[i] - u'a' + u'A');
  }
}

static int32_t CountOf(const void* first) {
  int32_t count;
  std::memcpy(&count, static_cast<const char*>(first) - 4, 4);
  return count;
}

VLN_EXPORT int64_t SumI8Array(const int64_t* elements) {
  int64_t sum = 0;
  for (int32_t i = 0; i < CountOf(elements); ++i) sum += elements[i];
  return sum;
}

VLN_EXPORT double SumR8Array(const double* elements) {
  double sum = 0;
  for (int32_t i = 0; i < CountOf(elements); ++i) sum += elements[i];
  return sum;
}

// By reference: the cell that points at the elements.
VLN_EXPORT void DoubleI8Array(int64_t** cell) {
  for (int32_t i = 0; i < CountOf(*cell); ++i) (*cell)[i] *= 2;
}

VLN_EXPORT void DoubleR8Array(double** cell) {
  for (int32_t i = 0; i < CountOf(*cell); ++i) (*cell)[i] *= 2;
}
