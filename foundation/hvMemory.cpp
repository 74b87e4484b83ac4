/*
 * Turns doubles into 6-byte reals and back, wraps the C heap, and reads and writes reals, 16-byte
 * values and strings at byte offsets in raw buffers. Strings come in three layouts: behind a
 * length byte, behind a length word, or ended by a zero. No function is told how large a buffer
 * is, so the caller must guarantee room for the whole value, including its prefix or terminator.
 */
#include "foundation/hvMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// For example, -2.5 gives frac 0.625 and exp2 2, so e is 130 and the mantissa is 0.25 * 2^39; the
// bytes are 82 00 00 00 00 A0 in hex. Both zeros and NaN become six zero bytes.
TReal48 hvDoubleToReal48(double value) {
  TReal48 r{};
  if (value == 0 || std::isnan(value)) return r;
  bool negative = value < 0;
  double a = std::fabs(value);
  int exp2;
  double frac = std::frexp(a, &exp2);  // a = frac * 2^exp2, frac in [0.5, 1)
  // 6-byte real: value = 1.m * 2^(e - 129); 1.m = 2 * frac, so e = exp2 - 1 + 129.
  int e = exp2 + 128;
  // 39 mantissa bits after the implied 1, rounded to nearest.
  double scaled = std::ldexp(frac * 2 - 1, 39);
  uint64_t mant = static_cast<uint64_t>(std::llround(scaled));
  // Just below a power of two the mantissa can round up to 2^39: 2 - 2^-45 becomes mantissa 0 with
  // the next exponent, which is exactly 2.
  if (mant >> 39) {  // rounding carried into the implied bit
    mant = 0;
    ++e;
  }
  // Tested after the carry, which can still lift e from 0 to 1.
  if (e <= 0) return r;  // below the smallest 6-byte real
  // Too large a magnitude is clamped to the largest one the format holds.
  if (e > 255) {
    e = 255;
    mant = (uint64_t(1) << 39) - 1;
  }
  r[0] = static_cast<uint8_t>(e);
  // Lowest byte first; the mantissa fills 39 bits, so the top bit of r[5] is free for the sign.
  for (int i = 0; i < 5; ++i) r[1 + i] = static_cast<uint8_t>(mant >> (8 * i));
  if (negative) r[5] |= 0x80;
  return r;
}

double hvReal48ToDouble(const TReal48& r) {
  // A zero exponent byte means 0.0 whatever the other bytes hold.
  if (r[0] == 0) return 0.0;
  uint64_t mant = 0;
  for (int i = 0; i < 5; ++i) mant |= static_cast<uint64_t>(r[1 + i]) << (8 * i);
  bool negative = (mant >> 39) & 1;
  mant &= (uint64_t(1) << 39) - 1;
  double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(mant), -39), r[0] - 129);
  return negative ? -v : v;
}

uint8_t* ThvMemory::GetMem(size_t size, bool zeroFill) {
  // Zero sizes ask for one byte, since malloc(0) may return null and would look like a failure.
  void* p = zeroFill ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

// If this throws, the old block is still valid and still the caller's; after success only the
// returned pointer may be used. Bytes gained by growing are not zeroed.
uint8_t* ThvMemory::ReallocMem(uint8_t* buffer, size_t newSize) {
  void* p = std::realloc(buffer, newSize ? newSize : 1);
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

void ThvMemory::FreeMem(uint8_t* buffer) { std::free(buffer); }

void ThvMemory::CopyFromString(const std::string& s, size_t stringOffset, uint8_t* dst, size_t dstOffset,
                               size_t count) {
  // memmove allows the source and target to overlap.
  if (count) std::memmove(dst + dstOffset, s.data() + stringOffset, count);
}

double ThvMemory::ReadReal48(const uint8_t* buf, size_t off) {
  TReal48 r;
  std::memcpy(r.data(), buf + off, 6);
  return hvReal48ToDouble(r);
}
void ThvMemory::WriteReal48(uint8_t* buf, size_t off, const TReal48& v) { std::memcpy(buf + off, v.data(), 6); }
TGuidBytes ThvMemory::Read16Bytes(const uint8_t* buf, size_t off) {
  TGuidBytes g;
  std::memcpy(g.data(), buf + off, 16);
  return g;
}
void ThvMemory::Write16Bytes(uint8_t* buf, size_t off, const TGuidBytes& v) { std::memcpy(buf + off, v.data(), 16); }

std::string ThvMemory::ReadShortStr(const uint8_t* buf, size_t off) {
  return std::string(reinterpret_cast<const char*>(buf + off + 1), buf[off]);
}

size_t ThvMemory::WriteShortStr(uint8_t* buf, size_t off, const std::string& s, int maximum) {
  // A negative maximum means no limit but the 255 that the length byte can hold.
  size_t max = maximum < 0 || maximum > 255 ? 255 : static_cast<size_t>(maximum);
  size_t c = std::min(max, s.size());
  buf[off] = static_cast<uint8_t>(c);
  if (c) std::memcpy(buf + off + 1, s.data(), c);
  return c;
}

std::string ThvMemory::ReadShortLenStr(const uint8_t* buf, size_t off) {
  int16_t n = static_cast<int16_t>(ReadWord(buf, off));
  if (n <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(buf + off + 2), static_cast<size_t>(n));
}

size_t ThvMemory::WriteShortLenStr(uint8_t* buf, size_t off, const std::string& s, int maximum) {
  size_t max = maximum < 0 || maximum > 65535 ? 65535 : static_cast<size_t>(maximum);
  size_t c = std::min(max, s.size());
  WriteWord(buf, off, static_cast<uint16_t>(c));
  if (c) std::memcpy(buf + off + 2, s.data(), c);
  return c;
}

std::u16string ThvMemory::ReadShortLenWideStr(const uint8_t* buf, size_t off) {
  int16_t n = static_cast<int16_t>(ReadWord(buf, off));
  std::u16string s;
  if (n <= 0) return s;
  s.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = ReadWord(buf, off + 2 + 2 * static_cast<size_t>(i));
  return s;
}

// Maximum and result count UTF-16 units, not bytes, so the buffer needs 2 + 2 * c bytes.
size_t ThvMemory::WriteShortLenWideStr(uint8_t* buf, size_t off, const std::u16string& s, int maximum) {
  size_t c = maximum < 0 || static_cast<size_t>(maximum) >= s.size() ? s.size() : static_cast<size_t>(maximum);
  if (c > 65535) c = 65535;
  WriteWord(buf, off, static_cast<uint16_t>(c));
  for (size_t i = 0; i < c; ++i) WriteWord(buf, off + 2 + 2 * i, s[i]);
  return c;
}

std::string ThvMemory::ReadPChar(const uint8_t* buf, size_t off) {
  return std::string(reinterpret_cast<const char*>(buf + off));
}

std::u16string ThvMemory::ReadPWideChar(const uint8_t* buf, size_t off) {
  std::u16string s;
  for (size_t i = off;; i += 2) {
    char16_t c = ReadWord(buf, i);
    if (!c) break;
    s += c;
  }
  return s;
}

// The maximum leaves out the terminator: 10 characters can take 11 bytes.
void ThvMemory::WritePChar(uint8_t* buf, size_t off, const std::string& s, size_t maximum) {
  size_t c = std::min(maximum, s.size());
  if (c) std::memcpy(buf + off, s.data(), c);
  buf[off + c] = 0;
}

void ThvMemory::WritePWideChar(uint8_t* buf, size_t off, const std::u16string& s, size_t maximum) {
  size_t c = std::min(maximum, s.size());
  for (size_t i = 0; i < c; ++i) WriteWord(buf, off + 2 * i, s[i]);
  // The terminator is a whole zero word, on which ReadPWideChar stops.
  WriteWord(buf, off + 2 * c, 0);
}
