// The form's colours as custom-colour entries and back, against entries
// written by hand.
#include "app/designers/model/form/QelFormColorEntries.h"

#include <gtest/gtest.h>

namespace {

TEST(FormColorEntries, EntriesNameTheColoursAToPInLowerCaseHexWithoutLeadingZeros) {
  // The colours not set below stay zero, which lets entry 2 show that zero still writes one digit.
  std::vector<uint32_t> colors(16, 0);
  colors[0] = 255;  // red
  colors[1] = 0x00FF00;
  colors[15] = 0xABCDEF;
  const std::vector<std::string> entries = QelCustomColorEntries(colors);
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[0], "ColorA=ff");
  EXPECT_EQ(entries[1], "ColorB=ff00");
  EXPECT_EQ(entries[2], "ColorC=0");
  EXPECT_EQ(entries[15], "ColorP=abcdef");
}

TEST(FormColorEntries, AnEntryReadsAsItsLastSixDigitsPaddedWithZeros) {
  // The cases run through full, short, upper-case, overlong, empty and non-hexadecimal text; the
  // last has no equals sign and is read whole.
  const std::pair<const char*, uint32_t> cases[] = {
      {"ColorA=00ff00", 0x00FF00},
      {"ColorA=ff", 0xFF},
      {"ColorB=FF00", 0xFF00},
      {"ColorC=1234567", 0x234567},
      {"ColorD=", 0},
      {"ColorE=0", 0},
      {"ColorF=zz", 0},
      {"abcdef", 0xABCDEF},
  };
  // The entry is printed on failure because the loop shares one expectation.
  for (const auto& [entry, value] : cases) EXPECT_EQ(QelCustomColorValue(entry), value) << entry;
}

}  // namespace
