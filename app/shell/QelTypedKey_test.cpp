/*
 * Checks QelParseTypedKey against a table of texts: decimal digits up to 4294967295 are accepted,
 * leading zeros included, and an empty text gives 0, while signs, blanks, other characters and
 * larger numbers are refused.
 */
#include "app/shell/QelTypedKey.h"

#include <gtest/gtest.h>

TEST(QelTypedKey, NumbersFrom0To4294967295AndEmptyAsZero) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t key;
  };
  const Case cases[] = {
      {"", true, 0},          {"0", true, 0},           {"123", true, 123},
      {"4294967295", true, 4294967295u},                {"0004294967295", true, 4294967295u},
      {"4294967296", false, 0}, {"99999999999999999999", false, 0},
      {"abc", false, 0},      {"-1", false, 0},         {"+1", false, 0},
      {" 1", false, 0},       {"1 ", false, 0},         {"1.0", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // The preset 77 shows that a refused text leaves the caller's key untouched.
    uint32_t key = 77;
    EXPECT_EQ(QelParseTypedKey(c.text, key), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(key, c.key) << c.text;
    } else {
      EXPECT_EQ(key, 77u) << c.text;
    }
  }
}
