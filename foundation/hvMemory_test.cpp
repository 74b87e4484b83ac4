/*
 * Pins the stored layout of numbers, 6-byte reals and strings by comparing buffers with bytes
 * worked out by hand, then reads the values back. The vectors used as buffers are prefilled with a
 * nonzero byte, so a missing zero or a write that runs too far shows up. Within a test the buffer
 * is reused, and some checks rely on bytes left by an earlier write.
 */
#include "foundation/hvMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Every access below starts at offset 3, so none is aligned.
constexpr size_t kAt = 3;

// Takes the n bytes from kAt on; kAt + n must not exceed the size of b.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t n) {
  return std::vector<uint8_t>(b.begin() + kAt, b.begin() + kAt + n);
}

TEST(ThvMemory, NumbersAtUnalignedOffsetsMatchHandBytes) {
  std::vector<uint8_t> b(64, 0xEE);
  ThvMemory::WriteWord(b.data(), kAt, 0xBEEF);
  EXPECT_EQ(Slice(b, 2), (std::vector<uint8_t>{0xEF, 0xBE}));
  EXPECT_EQ(ThvMemory::ReadWord(b.data(), kAt), 0xBEEF);

  // -2 is FFFFFFFE in two's complement, and the lowest byte is stored first.
  ThvMemory::WriteInteger(b.data(), kAt, -2);
  EXPECT_EQ(Slice(b, 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(ThvMemory::ReadInteger(b.data(), kAt), -2);

  ThvMemory::WriteInt64(b.data(), kAt, 0x0102030405060708LL);
  EXPECT_EQ(Slice(b, 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(ThvMemory::ReadInt64(b.data(), kAt), 0x0102030405060708LL);

  ThvMemory::WriteDouble(b.data(), kAt, 1.0);  // 3FF0000000000000
  EXPECT_EQ(Slice(b, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(ThvMemory::ReadDouble(b.data(), kAt), 1.0);

  ThvMemory::WriteByte(b.data(), kAt, 0x7F);
  EXPECT_EQ(ThvMemory::ReadFlag(b.data(), kAt), 0x7F);
  EXPECT_EQ(b[kAt + 7], 0x3F);  // the rest of the double, untouched by a byte write
}

TEST(ThvMemory, Real48HandComputedBytes) {
  struct Case {
    double value;
    TReal48 bytes;
  };
  // Example: 10 is 1.25 * 2^3, so byte 0 is 129 + 3 = 0x84. The leading 1 is dropped, and in byte
  // 5 bit 6 counts 0.5 and bit 5 counts 0.25, giving 0x20. For -2.5, which is -1.25 * 2^1, the
  // same 0x20 joins the sign bit 0x80 to make 0xA0.
  const Case cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {3.0, {0x82, 0, 0, 0, 0, 0x40}},
      {10.0, {0x84, 0, 0, 0, 0, 0x20}},
      {-2.5, {0x82, 0, 0, 0, 0, 0xA0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hvDoubleToReal48(c.value), c.bytes) << c.value;
    std::vector<uint8_t> b(16, 0x55);
    ThvMemory::WriteReal48(b.data(), kAt, c.bytes);
    EXPECT_EQ(Slice(b, 6), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(ThvMemory::ReadReal48(b.data(), kAt), c.value);
  }
}

TEST(ThvMemory, Real48KeepsAboutTwelveDigits) {
  // The mantissa has 39 stored bits, five bytes less the sign, so the relative error stays below
  // 2^-39, about 1.8e-12, well inside the 1e-11 allowed.
  for (double v : {3.14159265358979, -123456.789012, 1e-30, 6.02e23}) {
    double back = hvReal48ToDouble(hvDoubleToReal48(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-11) << v;
  }
  EXPECT_EQ(hvDoubleToReal48(1e-300)[0], 0);  // underflows to zero
  EXPECT_EQ(hvDoubleToReal48(1e300)[0], 255);  // saturates
}

TEST(ThvMemory, ShortStringsAndTheirLimits) {
  std::vector<uint8_t> b(400, 0xAA);
  std::string s300(300, 'x');
  // The length has to fit one byte, so 300 characters are cut to 255. The last one lands at kAt +
  // 255, and kAt + 256 must still hold the fill byte.
  EXPECT_EQ(ThvMemory::WriteShortStr(b.data(), kAt, s300, -1), 255u);
  EXPECT_EQ(b[kAt], 255);
  EXPECT_EQ(b[kAt + 255], 'x');
  EXPECT_EQ(b[kAt + 256], 0xAA);
  EXPECT_EQ(ThvMemory::ReadShortStr(b.data(), kAt), std::string(255, 'x'));

  ThvMemory::WriteShortStr(b.data(), kAt, "hello", 3);
  EXPECT_EQ(Slice(b, 4), (std::vector<uint8_t>{3, 'h', 'e', 'l'}));
  EXPECT_EQ(b[kAt + 4], 'x');  // bytes after the text are left as they were
}

TEST(ThvMemory, StringsWith16BitLength) {
  std::vector<uint8_t> b(64, 0xAA);
  EXPECT_EQ(ThvMemory::WriteShortLenStr(b.data(), kAt, "", -1), 0u);
  EXPECT_EQ(Slice(b, 3), (std::vector<uint8_t>{0, 0, 0xAA}));

  ThvMemory::WriteShortLenStr(b.data(), kAt, "abc", -1);
  EXPECT_EQ(Slice(b, 5), (std::vector<uint8_t>{3, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(ThvMemory::ReadShortLenStr(b.data(), kAt), "abc");

  // Replaces just the length word and leaves the text. With the top bit set, both readers give an
  // empty string instead of taking 32768 characters from a 64-byte buffer.
  ThvMemory::WriteWord(b.data(), kAt, 0x8000);
  EXPECT_EQ(ThvMemory::ReadShortLenStr(b.data(), kAt), "");
  EXPECT_EQ(ThvMemory::ReadShortLenWideStr(b.data(), kAt), u"");

  // The limit and the stored length count UTF-16 units, not bytes: 2 units take 4 bytes after the
  // length word.
  ThvMemory::WriteShortLenWideStr(b.data(), kAt, u"\u00C4b\u20AC", 2);
  EXPECT_EQ(Slice(b, 6), (std::vector<uint8_t>{2, 0, 0xC4, 0, 'b', 0}));
  ThvMemory::WriteShortLenWideStr(b.data(), kAt, u"\u00C4b\u20AC", 7);  // not below the length: whole
  EXPECT_EQ(ThvMemory::ReadShortLenWideStr(b.data(), kAt), u"\u00C4b\u20AC");
}

TEST(ThvMemory, ZeroTerminatedStrings) {
  std::vector<uint8_t> b(64, 0xAA);
  // The limit counts text only; the terminator comes on top, so 4 characters occupy 5 bytes.
  ThvMemory::WritePChar(b.data(), kAt, "abcdef", 4);
  EXPECT_EQ(Slice(b, 5), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 0}));
  EXPECT_EQ(ThvMemory::ReadPChar(b.data(), kAt), "abcd");
  // Each unit is stored low byte first, 0416 as 16 04, and the terminator is a whole zero unit of
  // two bytes.
  ThvMemory::WritePWideChar(b.data(), kAt, u"\u0416z", 10);
  EXPECT_EQ(Slice(b, 6), (std::vector<uint8_t>{0x16, 0x04, 'z', 0, 0, 0}));
  EXPECT_EQ(ThvMemory::ReadPWideChar(b.data(), kAt), u"\u0416z");
}

TEST(ThvMemory, GuidAndBlocks) {
  uint8_t* p = ThvMemory::GetMem(64, true);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  TGuidBytes g;
  // Gives 0x00, 0x11 up to 0xFF, 16 different values, so a swapped or shifted byte cannot go
  // unnoticed.
  for (int i = 0; i < 16; ++i) g[i] = static_cast<uint8_t>(i * 17);
  ThvMemory::Write16Bytes(p, kAt, g);
  EXPECT_EQ(ThvMemory::Read16Bytes(p, kAt), g);
  // The block may move, so the returned pointer replaces the old one.
  p = ThvMemory::ReallocMem(p, 128);
  EXPECT_EQ(ThvMemory::Read16Bytes(p, kAt), g);
  // Source and target share 15 bytes. A plain ascending byte copy would spread the first value, 0,
  // over the whole range; memmove keeps the last one, 255.
  ThvMemory::Copy(p, kAt, p, kAt + 1, 16);  // overlapping
  EXPECT_EQ(p[kAt + 1], 0);
  EXPECT_EQ(p[kAt + 16], 15 * 17);
  ThvMemory::CopyFromString("xyz", 1, p, 0, 2);
  EXPECT_EQ(std::memcmp(p, "yz", 2), 0);
  ThvMemory::FreeMem(p);
}

}  // namespace
