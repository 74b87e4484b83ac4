/*
 * Pins the byte layout of the writers and checks that the readers return what was written and stop
 * at the right place. Each test works on its own ThvMemoryStream; those that read move the
 * position back to 0 first, because writing leaves it behind the last byte. Negative and damaged
 * counts are covered as well.
 */
#include "foundation/hvStreamStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvMemoryStream.h"

namespace {

// Takes the bytes straight from memory, so the position the writer left does not matter.
std::vector<uint8_t> Bytes(ThvMemoryStream& s) {
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize());
}

TEST(StreamStrings, LayoutsByteForByte) {
  struct Case {
    const char* name;
    void (*write)(ThvStream&);
    std::vector<uint8_t> expected;
  };
  // Wide counts are in units, not bytes: the two characters of the WideStr row give a count of 2
  // and four body bytes.
  const Case cases[] = {
      {"LongStr", [](ThvStream& s) { hvWriteLongStr(s, "ab"); }, {2, 0, 0, 0, 'a', 'b'}},
      {"ShortLenStr", [](ThvStream& s) { hvWriteShortLenStr(s, "xyz"); }, {3, 0, 'x', 'y', 'z'}},
      {"ShortLenStr empty", [](ThvStream& s) { hvWriteShortLenStr(s, ""); }, {0, 0}},
      {"WideStr", [](ThvStream& s) { hvWriteWideStr(s, u"\u00C4\u20AC"); }, {2, 0, 0, 0, 0xC4, 0, 0xAC, 0x20}},
      {"ShortLenWideStr", [](ThvStream& s) { hvWriteShortLenWideStr(s, u"A"); }, {1, 0, 'A', 0}},
      {"FixedWideStr 2", [](ThvStream& s) { hvWriteFixedWideStr(s, u"Hi", 3); }, {2, 0, 'H', 0, 'i', 0, 0, 0}},
      {"I32", [](ThvStream& s) { hvWriteI32(s, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"I64", [](ThvStream& s) { hvWriteI64(s, 0x0102030405060708LL); }, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    ThvMemoryStream s;
    c.write(s);
    EXPECT_EQ(Bytes(s), c.expected) << c.name;
  }
}

TEST(StreamStrings, FixedWideFieldOf40IsSkippedWhole) {
  ThvMemoryStream s;
  hvWriteFixedWideStr(s, u"abc", 40);
  hvWriteI32(s, 77);
  // The field takes 2 + 2 * 40 = 82 bytes whatever the text length, the integer 4 more.
  EXPECT_EQ(s.GetSize(), 82 + 4);
  s.SetPosition(0);
  EXPECT_EQ(hvReadFixedWideStr(s, 40), u"abc");
  EXPECT_EQ(s.GetPosition(), 82);
  EXPECT_EQ(hvReadI32(s), 77);
}

TEST(StreamStrings, RoundTripsAndEmptyCounts) {
  ThvMemoryStream s;
  std::string big(70000, 'q');
  hvWriteShortLenStr(s, "Gr\xFC\xDF" "e");
  hvWriteWideStr(s, u"");
  hvWriteShortLenWideStr(s, u"\u00FCber");
  hvWriteShortLenStr(s, big);  // cut to 65535 bytes
  s.SetPosition(0);
  EXPECT_EQ(hvReadShortLenStr(s), "Gr\xFC\xDF" "e");
  EXPECT_EQ(hvReadWideStr(s), u"");
  EXPECT_EQ(hvReadShortLenWideStr(s), u"\u00FCber");
  EXPECT_EQ(hvReadShortLenStr(s).size(), 65535u);
}

TEST(StreamStrings, NegativeWideCountReadsNothing) {
  ThvMemoryStream s;
  hvWriteI32(s, -5);
  s.SetPosition(0);
  EXPECT_EQ(hvReadWideStr(s), u"");
  // Only the count itself was consumed.
  EXPECT_EQ(s.GetPosition(), 4);
}

TEST(StreamStrings, CountPastTheEndIsAStreamErrorNotAHugeRead) {
  ThvMemoryStream s;
  // The count claims 2147483632 units but one follows, so the first piece of 65536 bytes already
  // comes up short.
  hvWriteI32(s, 0x7FFFFFF0);  // a damaged count
  hvWriteU16(s, 'a');
  s.SetPosition(0);
  EXPECT_THROW(hvReadWideStr(s), EStreamError);
  ThvMemoryStream t;
  hvWriteU16(t, 10);
  t.SetPosition(0);
  EXPECT_THROW(hvReadShortLenStr(t), EStreamError);
}

}  // namespace
