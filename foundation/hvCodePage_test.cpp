#include "foundation/hvCodePage.h"

#include <gtest/gtest.h>

TEST(hvCodePage, EveryAnsiByteSurvivesTheRoundTrip) {
  for (int c = 0; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    EXPECT_EQ(hvWideToAnsi(hvAnsiToWide(one)), one) << c;
    EXPECT_EQ(hvUtf8ToAnsi(hvAnsiToUtf8(one)), one) << c;
  }
}

TEST(hvCodePage, KnownMappings) {
  EXPECT_EQ(hvAnsiToWide("\x80\x8A\x9F\xC4\xDF"), u"\u20AC\u0160\u0178\u00C4\u00DF");
  EXPECT_EQ(hvWideToAnsi(u"\u20AC\u0416\U0001F600"), "\x80??");  // outside the code page: one '?' each
  EXPECT_EQ(hvUtf8ToWide("Gr\xC3\xBC\xC3\x9F\xF0\x9F\x98\x80"), u"Gr\u00FC\u00DF\U0001F600");
  EXPECT_EQ(hvWideToUtf8(u"\u00E4\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80");
}

TEST(hvCodePage, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(hvUtf8ToWide("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(hvUtf8ToWide("\xFF" "b"), u"\uFFFD" "b");
  EXPECT_EQ(hvUtf8ToWide("\xE2\x82" "c"), u"\uFFFD" "c");
  EXPECT_EQ(hvWideToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");
}
