// A language driver for the tests.  One source, built as several libraries
// that differ by the definitions below:
//   VLN_DRIVER_VERSION   what GetVersion answers
//   VLN_DRIVER_NO_WIDE   leave CompareStrW out
//   VLN_DRIVER_BROKEN    every compare answers -2
// The compare orders texts by their code units in reverse, which the built-in
// collation never does, so a test can tell whose compare ran.  LastFlags
// answers the flags of the last compare call.
#include <cstdint>

namespace {

int32_t lastFlags = -1;

template <typename Char>
int32_t ReverseCompare(const Char* a, const Char* b, int32_t lengthA, int32_t lengthB, int32_t flags) {
  lastFlags = flags;
#ifdef VLN_DRIVER_BROKEN
  return -2;
#endif
  for (int32_t i = 0; i < lengthA && i < lengthB; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? 1 : -1;
  }
  if (lengthA == lengthB) return 0;
  return lengthA < lengthB ? 1 : -1;
}

}  // namespace

extern "C" {

int32_t GetVersion() { return VLN_DRIVER_VERSION; }

int32_t CompareStrL(const char* a, const char* b, int32_t lengthA, int32_t lengthB, int32_t flags) {
  return ReverseCompare(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b),
                        lengthA, lengthB, flags);
}

#ifndef VLN_DRIVER_NO_WIDE
int32_t CompareStrW(const char16_t* a, const char16_t* b, int32_t lengthA, int32_t lengthB, int32_t flags) {
  return ReverseCompare(a, b, lengthA, lengthB, flags);
}
#endif

int32_t LastFlags() { return lastFlags; }
}
