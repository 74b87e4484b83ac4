/*
 * Checks the helpers of hvUtils for paths, number texts, random strings, wide-character buffers,
 * directories and tick counts. The path and float tests run tables of inputs and expected texts,
 * and put the failing input into the message. The other tests call the helpers directly, with the
 * edge cases beside the ordinary ones. The tests share no state; the directory test works in the
 * temporary folder and removes what it made.
 */
#include "foundation/hvUtils.h"

#include <gtest/gtest.h>

#include <ctime>

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace {

TEST(hvExpandRelativePath, Cases) {
  struct Case {
    const char *base, *path, *expected;
  };
  // Both slash kinds separate steps: "..\..\w.dat" climbs from /data/db over /data to the root,
  // giving "/w.dat". An empty path gives the base with one closing slash.
  const Case cases[] = {
      {"/data/db", "../x.dat", "/data/x.dat"},
      {"/data/db/", "./y.dat", "/data/db/y.dat"},
      {"/data/db", "/z.dat", "/z.dat"},
      {"/data/db", "", "/data/db/"},
      {"/data/db/", "", "/data/db/"},
      {"/data/db", "..\\..\\w.dat", "/w.dat"},
      {"/data/db", "sub/v.dat", "/data/db/sub/v.dat"},
      {"/data/db", "\\abs.dat", "\\abs.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(hvExpandRelativePath(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(hvUtils, FileNamesAndCharPositions) {
  EXPECT_EQ(hvExtractFileBaseName("/a/b/KUNDEN.dat"), "KUNDEN");
  EXPECT_EQ(hvExtractFileBaseName("c:\\x\\y.tar.gz"), "y.tar");
  EXPECT_EQ(hvExtractFileBaseName("noext"), "noext");
  EXPECT_TRUE(hvIsAbsolutePath("/x"));
  EXPECT_TRUE(hvIsAbsolutePath("\\x"));
  EXPECT_FALSE(hvIsAbsolutePath("x/y"));
  // Positions count from 1, so 0 is free to mean "not found": the last dot of "a.b.c" has index 3
  // and position 4.
  EXPECT_EQ(hvLastCharPos('.', "a.b.c"), 4);
  EXPECT_EQ(hvLastCharPos('.', "abc"), 0);
}

TEST(hvUtils, HexTexts) {
  EXPECT_EQ(hvHexToInt("ff"), 255);
  EXPECT_EQ(hvHexToInt("10"), 16);
  EXPECT_EQ(hvHexToInt("FF"), 255);
  EXPECT_EQ(hvHexToInt(""), 0);
  EXPECT_EQ(hvHexToInt("7fffffffffffffff"), INT64_MAX);
}

TEST(hvFloatToShortStr, Cases) {
  struct Case {
    double x;
    const char* text;
  };
  // Large values are written out without an exponent, and 1.0 / 3 stops at fifteen digits.
  const Case cases[] = {
      {0.1, "0.1"},  {2.5, "2.5"},         {3, "3"},         {0, "0"},
      {-2.5, "-2.5"}, {123.456, "123.456"}, {1e16, "10000000000000000"},
      {-1e17, "-100000000000000000"}, {1.0 / 3, "0.333333333333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(hvFloatToShortStr(c.x), c.text) << c.x;
}

TEST(hvStrToFloatStrict, AcceptsDecimalTextOnly) {
  EXPECT_DOUBLE_EQ(hvStrToFloatStrict("3.25"), 3.25);
  EXPECT_DOUBLE_EQ(hvStrToFloatStrict(" -1e3 "), -1000);
  EXPECT_DOUBLE_EQ(hvStrToFloatStrict("+.5"), 0.5);
  for (const char* bad : {"", " ", "3,25", "1.2.3", "abc", "inf", "nan", "0x10", "1e", "--1", "1 2"}) {
    EXPECT_THROW(hvStrToFloatStrict(bad), EConvertError) << bad;
  }
  try {
    hvStrToFloatStrict("x1");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"x1 is not a valid floating point number");
  }
}

TEST(hvUtils, RandomLowerStrLengthAndLetters) {
  for (int i = 0; i < 50; ++i) {
    std::u16string s = hvRandomLowerStr(3, 6);
    EXPECT_GE(s.size(), 3u);
    EXPECT_LE(s.size(), 6u);
    for (char16_t c : s) EXPECT_TRUE(c >= u'a' && c <= u'z');
  }
  EXPECT_EQ(hvRandomLowerStr(4, 4).size(), 4u);
}

TEST(hvUtils, WideBuffers) {
  char16_t buf[16];
  // The limit counts characters without the terminator, so 4 leaves "abcd" and a zero at buf + 4.
  hvStrPLCopyW(buf, u"abcdef", 4);
  EXPECT_EQ(hvWStrLen(buf), 4u);
  EXPECT_EQ(hvPWideToWideStr(buf), u"abcd");
  EXPECT_EQ(hvWStrEnd(buf), buf + 4);
  char16_t copy[16];
  hvWStrLCopy(copy, buf, 2);
  EXPECT_EQ(hvPWideToWideStr(copy), u"ab");
  hvWStrCopy(copy, u"\u0141x");
  // Narrowing keeps the low byte: U+0141 becomes 0x41, the letter A.
  EXPECT_EQ(hvPWideToShortStr(copy), std::string("\x41x"));
  EXPECT_EQ(hvUpCaseWideChar(u'q'), u'Q');
  EXPECT_EQ(hvUpCaseWideChar(u'\u00E4'), u'\u00E4');
}

TEST(hvUtils, ForceDirectoriesCreatesParents) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  auto root = std::filesystem::temp_directory_path() / ("hvutils_" + std::to_string(::getpid()));
  std::string deep = (root / "a" / "b" / "c").string() + "/";
  EXPECT_TRUE(hvForceDirectories(deep));
  EXPECT_TRUE(hvDirectoryExists((root / "a" / "b" / "c").string()));
  EXPECT_TRUE(hvForceDirectories(deep));  // already there
  std::filesystem::remove_all(root);
}

}  // namespace

// The coarse counter stamps lock releases that the unlock thread compares
// with hvGetTickCount: the two stay within a tick of each other.
TEST(hvUtils, CoarseTickCountKeepsToTheTickCount) {
  timespec resolution{};
  ASSERT_EQ(clock_getres(CLOCK_MONOTONIC_COARSE, &resolution), 0);
  // The resolution in milliseconds, plus 2 for fractions lost to truncation: 4000000 ns gives 4 +
  // 0 + 2 = 6.
  const auto tick = static_cast<int32_t>(resolution.tv_nsec / 1000000 + resolution.tv_sec * 1000 + 2);
  for (int i = 0; i < 2000; ++i) {
    const uint32_t before = hvGetTickCount();
    const uint32_t coarse = hvGetCoarseTickCount();
    const uint32_t after = hvGetTickCount();
    // The signed view of the unsigned difference survives a counter wrap: 1 - 0xFFFFFFFF gives 2.
    ASSERT_GE(static_cast<int32_t>(coarse - before), -tick) << i;
    ASSERT_LE(static_cast<int32_t>(coarse - after), tick) << i;
    if (i % 500 == 0) hvSleep(1);
  }
}
