// Typed values at byte offsets of raw buffers: the one place that turns bytes
// of records, pages and file headers into numbers and strings and back.
//
// Every value is little-endian and unaligned, exactly as wide as its type.
// Nothing is range-checked: the caller knows the layout.  Strings are 8-bit
// (std::string, bytes as stored) or UTF-16 (std::u16string).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

using TReal48 = std::array<uint8_t, 6>;
using TGuidBytes = std::array<uint8_t, 16>;

// The 6-byte real: byte 0 the exponent biased by 129 (0 means zero), bytes 1
// to 5 the mantissa from least to most significant, the sign in the top bit
// of byte 5, the leading 1 implied.  Values too large saturate at the largest
// 6-byte real; values too small become zero; NaN becomes zero.
TReal48 hvDoubleToReal48(double value);
double hvReal48ToDouble(const TReal48& r);

class ThvMemory {
 public:
  ThvMemory() = delete;

  static uint8_t* GetMem(size_t size, bool zeroFill);
  static uint8_t* ReallocMem(uint8_t* buffer, size_t newSize);
  static void FreeMem(uint8_t* buffer);
  static void Copy(const uint8_t* src, size_t srcOffset, uint8_t* dst, size_t dstOffset, size_t count) {
    if (count) std::memmove(dst + dstOffset, src + srcOffset, count);
  }
  static void CopyFromString(const std::string& s, size_t stringOffset, uint8_t* dst, size_t dstOffset, size_t count);

  static uint8_t ReadByte(const uint8_t* buf, size_t off) { return buf[off]; }
  static void WriteByte(uint8_t* buf, size_t off, uint8_t v) { buf[off] = v; }
  static uint8_t ReadFlag(const uint8_t* buf, size_t off) { return buf[off]; }
  static void WriteChar(uint8_t* buf, size_t off, uint8_t v) { buf[off] = v; }

  // Records, keys and pages are read and written field by field on every
  // row: these stay inline.
  static uint16_t ReadWord(const uint8_t* buf, size_t off) { return LoadLE<uint16_t>(buf + off); }
  static void WriteWord(uint8_t* buf, size_t off, uint16_t v) { StoreLE<uint16_t>(buf + off, v); }
  static int32_t ReadInteger(const uint8_t* buf, size_t off) { return static_cast<int32_t>(LoadLE<uint32_t>(buf + off)); }
  static void WriteInteger(uint8_t* buf, size_t off, int32_t v) { StoreLE<uint32_t>(buf + off, static_cast<uint32_t>(v)); }
  static uint32_t ReadCardinal(const uint8_t* buf, size_t off) { return static_cast<uint32_t>(ReadInteger(buf, off)); }
  static void WriteCardinal(uint8_t* buf, size_t off, uint32_t v) { WriteInteger(buf, off, static_cast<int32_t>(v)); }
  static int64_t ReadInt64(const uint8_t* buf, size_t off) { return static_cast<int64_t>(LoadLE<uint64_t>(buf + off)); }
  static void WriteInt64(uint8_t* buf, size_t off, int64_t v) { StoreLE<uint64_t>(buf + off, static_cast<uint64_t>(v)); }
  static double ReadDouble(const uint8_t* buf, size_t off) { return std::bit_cast<double>(LoadLE<uint64_t>(buf + off)); }
  static void WriteDouble(uint8_t* buf, size_t off, double v) { StoreLE<uint64_t>(buf + off, std::bit_cast<uint64_t>(v)); }
  static float ReadSingle(const uint8_t* buf, size_t off) { return std::bit_cast<float>(LoadLE<uint32_t>(buf + off)); }
  static void WriteSingle(uint8_t* buf, size_t off, float v) { StoreLE<uint32_t>(buf + off, std::bit_cast<uint32_t>(v)); }
  static double ReadReal48(const uint8_t* buf, size_t off);
  static void WriteReal48(uint8_t* buf, size_t off, const TReal48& v);
  static TGuidBytes Read16Bytes(const uint8_t* buf, size_t off);
  static void Write16Bytes(uint8_t* buf, size_t off, const TGuidBytes& v);

  static std::string ReadShortStr(const uint8_t* buf, size_t off);
  // maximum < 0 means 255; returns the count written (without the length byte).
  static size_t WriteShortStr(uint8_t* buf, size_t off, const std::string& s, int maximum);
  static std::string ReadShortLenStr(const uint8_t* buf, size_t off);
  // maximum < 0 means 65535.
  static size_t WriteShortLenStr(uint8_t* buf, size_t off, const std::string& s, int maximum);
  static std::u16string ReadShortLenWideStr(const uint8_t* buf, size_t off);
  // maximum < 0, or not below the length, means the whole string.
  static size_t WriteShortLenWideStr(uint8_t* buf, size_t off, const std::u16string& s, int maximum);
  static std::string ReadPChar(const uint8_t* buf, size_t off);
  static std::u16string ReadPWideChar(const uint8_t* buf, size_t off);
  static void WritePChar(uint8_t* buf, size_t off, const std::string& s, size_t maximum);
  static void WritePWideChar(uint8_t* buf, size_t off, const std::u16string& s, size_t maximum);

 private:
  // Unaligned little-endian loads and stores: one move on a little-endian
  // machine, byte by byte elsewhere.
  template <typename U>
  static U LoadLE(const uint8_t* p) {
    U v = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, p, sizeof(U));
    } else {
      for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    }
    return v;
  }
  template <typename U>
  static void StoreLE(uint8_t* p, U v) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &v, sizeof(U));
    } else {
      for (size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
};
