/*
 * Checks both directions of the buffer: text written as 8-bit or wide and read in either form, and
 * the empty result when no buffer was requested.
 */
#include "foundation/hvOutString.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ThvOutString, AnsiBufferIsCutAtFirstZeroAndStable) {
  ThvOutString out;
  char* p = out.AnsiBuffer(16);
  std::strcpy(p, "Kunden");
  EXPECT_EQ(out.GetAnsi(), "Kunden");
  EXPECT_EQ(out.GetAnsi(), "Kunden");
  EXPECT_EQ(out.GetWide(), u"Kunden");
}

TEST(ThvOutString, WideResultIsConvertedForAnsiReaders) {
  ThvOutString out;
  char16_t* p = out.WideBuffer(8);
  const char16_t text[] = u"Stra\u00DFe";
  // sizeof counts the terminator too: 7 units, 14 bytes, within the 8 units requested.
  std::memcpy(p, text, sizeof text);
  EXPECT_EQ(out.GetWide(), u"Stra\u00DFe");
  EXPECT_EQ(out.GetAnsi(), "Stra\xDF" "e");
}

TEST(ThvOutString, NothingAskedGivesEmptyTexts) {
  ThvOutString out;
  EXPECT_EQ(out.GetAnsi(), "");
  EXPECT_EQ(out.GetWide(), u"");
}
