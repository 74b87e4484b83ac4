/*
 * Pins down the exact results of the number conversions, mostly through a local table of cases
 * that a loop feeds to the function under test. Input and expected result stand in one row, so a
 * new edge case needs only a new row. The loops stream the input or the expected text into the
 * failure message, because EXPECT_EQ carries on after a failure and the row could not be told
 * otherwise. The tests share no state and can run in any order.
 */
#include "foundation/VlnNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/hvCodePage.h"

namespace {

// INT64_MIN must parse although its magnitude does not fit a positive int64_t, so building the
// number positive and negating it at the end would not do. The same digits without the sign are
// one past the maximum and must fail, not wrap.
TEST(VlnNumberText, StrToInt64Strict) {
  struct Case {
    const char16_t* text;
    int result;
    int64_t value;
  } cases[] = {
      {u"123", 0, 123},
      {u"-5", 0, -5},
      {u"+7", 0, 7},
      {u"007", 0, 7},
      {u"9223372036854775807", 0, INT64_MAX},
      {u"-9223372036854775808", 0, INT64_MIN},
      {u"9223372036854775808", -1, 0},
      {u"", -1, 0},
      {u"-", -1, 0},
      {u"12a", -1, 0},
      {u" 1", -1, 0},
      {u"1 ", -1, 0},
      {u"1.5", -1, 0},
      {u"$FF", -1, 0},
      {u"+-1", -1, 0},
      {u"\u0663", -1, 0},  // a digit of another script
  };
  for (const Case& c : cases) {
    // No row expects 99, so finding 0 after a failure proves that the function itself cleared the
    // output.
    int64_t v = 99;
    EXPECT_EQ(VlnStrToInt64W(c.text, v), c.result) << hvWideToUtf8(c.text);
    EXPECT_EQ(v, c.value) << hvWideToUtf8(c.text);
  }
}

// Digits may be missing on one side of the point (".5", "1.") but not on both, and an exponent
// needs digits before and after the "e". "inf", "nan" and "0x10" are forms strtod would take.
// "1e999" is well formed but exceeds the range of a double, about 1.8e308.
TEST(VlnNumberText, StrToFloatStrict) {
  struct Case {
    const char16_t* text;
    int result;
    double value;
  } cases[] = {
      {u"1.5", 0, 1.5},   {u"-2.5e3", 0, -2500}, {u"+3", 0, 3},     {u".5", 0, 0.5},  {u"1.", 0, 1},
      {u"1E-2", 0, 0.01}, {u"1,5", -1, 0},       {u"1e", -1, 0},    {u"e5", -1, 0},   {u".", -1, 0},
      {u"inf", -1, 0},    {u"nan", -1, 0},       {u"1e999", -1, 0}, {u" 1", -1, 0},   {u"0x10", -1, 0},
      {u"", -1, 0},
  };
  for (const Case& c : cases) {
    double v = 99;
    EXPECT_EQ(VlnStrToFloatW(c.text, v), c.result) << hvWideToUtf8(c.text);
    EXPECT_EQ(v, c.value) << hvWideToUtf8(c.text);
  }
}

// The width only ever adds: "-12" has three characters and gets two blanks for width 5, while
// "12345" is not cut to 3.
TEST(VlnNumberText, IntToStrPadded) {
  EXPECT_EQ(VlnIntToStrPadded(-12, 5), "-12  ");
  EXPECT_EQ(VlnIntToStrPadded(12345, 3), "12345");
  EXPECT_EQ(VlnIntToStrPadded(7, 0), "7");
  EXPECT_EQ(VlnIntToStrPadded(7, 20), "7         ");  // width at most 10
}

TEST(VlnNumberText, FixedForms) {
  EXPECT_EQ(VlnFloatToStrDec(2, 3.14159), "3.14");
  EXPECT_EQ(VlnFloatToStrDec(3, -1.5), "-1.500");
  EXPECT_EQ(VlnFloatToStrDec(0, 42.0), "42");
  EXPECT_EQ(VlnFloatToStrDec(-1, 0.1), "0.1");
  EXPECT_EQ(VlnFloatToStrDec(-1, 2.5), "2.5");
  EXPECT_EQ(VlnFloatToStrDec(-1, 3.0), "3");
  EXPECT_EQ(VlnFloatToStrDec(-1, -0.25), "-0.25");

  char buf[32];
  std::fill(buf, buf + 32, '#');
  // The maximum does not count the closing zero: "1.250" fills five characters and the zero goes
  // into the sixth. A buffer therefore needs maximum + 1 bytes, which is why the call below passes
  // 31 for 32 bytes. The '#' filling makes a missing zero show up as a difference.
  VlnFloatToBuf(buf, 5, 1.25);
  EXPECT_STREQ(buf, "1.250");
  VlnFloatToBuf(buf, 31, 1.25);
  EXPECT_STREQ(buf, "1.250000000000000");
}

// 0.1 + 0.2 is 0.30000000000000004 as a double; 15 significant digits round that tail away. The 7
// at the end of the -2/3 row shows that the last digit is rounded, not cut.
TEST(VlnNumberText, FloatToShortStrTrim) {
  struct Case {
    double x;
    const char* expected;
  } cases[] = {
      {3, "3"},
      {-3, "-3"},
      {0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {2.345, "2.345"},
      {1.0 / 3, "0.33333333333333"},  // 15 significant digits, the 0 counts
      {-2.0 / 3, "-0.66666666666667"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.3"},
      {1e20, "100000000000000000000"},
      {123456789012345.6, "123456789012346"},  // no decimal left
      {1e15 + 0.5, "1000000000000000"},        // the whole part keeps its zeros
  };
  for (const Case& c : cases) EXPECT_EQ(VlnFloatToShortStrTrim(c.x), c.expected) << c.expected;
}

// The sign is no digit, so -234.5 must not get a separator between the minus and its three digits.
// In the padded row "3.14" has four characters, which leaves six '*' for width 10.
TEST(VlnNumberText, FormatFloat) {
  struct Case {
    int width, decimals;
    char thousands;
    double x;
    char pad, decimal;
    const char* expected;
  } cases[] = {
      {0, 2, '.', -1234567.891, ' ', ',', "-1.234.567,89"},
      {0, 1, '.', -234.5, ' ', ',', "-234,5"},
      {0, 0, ',', 1234567, ' ', '.', "1,234,567"},
      {0, 2, ',', 1000, ' ', '.', "1,000.00"},
      {0, 2, ',', 123.456, ' ', '.', "123.46"},
      {0, 2, ',', -100, ' ', '.', "-100.00"},
      {0, 0, ',', -1000, ' ', '.', "-1,000"},
      {10, 2, '\0', 3.14159, '*', '.', "******3.14"},
      {3, 2, '\0', 3.14159, '*', '.', "3.14"},
      {0, 20, '\0', 1.0, ' ', '.', "1.00000000000"},  // at most 11 decimals
      {0, 0, '\0', 2.0, ' ', ',', "2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VlnFormatFloat(c.width, c.decimals, c.thousands, c.x, c.pad, c.decimal), c.expected) << c.expected;
  EXPECT_EQ(VlnFormatFloat(100, 0, '\0', 1, ' ', '.').size(), 80u);
}

// In the 2.3449 row the third decimal, 4, decides alone; rounding digit by digit from the right
// would reach 2.345 and then 2.35. In the 2.996 row the carry runs through both decimals into the
// whole part.
TEST(VlnNumberText, RoundFloatOnTheDecimalText) {
  struct Case {
    double x;
    int n;
    double expected;
  } cases[] = {
      {2.345, 2, 2.35},  // binary 2.34499999...: the text decides
      {-2.345, 2, -2.35},
      {2.3, 2, 2.3},
      {2.344, 2, 2.34},
      {2.3449, 2, 2.34},  // only the digit after the last kept one counts
      {0.125, 2, 0.13},
      {1.005, 2, 1.01},
      {2.5, 0, 3},
      {-2.5, 0, -3},
      {0.5, 0, 1},
      {2.996, 2, 3},
      {1234.5678, 3, 1234.568},
      {7, 2, 7},
      {2.5, -1, 3},  // a negative count rounds to whole numbers
  };
  for (const Case& c : cases) {
    double x = c.x;
    VlnRoundFloat(x, c.n);
    EXPECT_EQ(x, c.expected) << c.x << " to " << c.n;
  }
}

// -2147483648 would fit an int32_t but is still clamped to -2147483647, so the range is symmetric.
TEST(VlnNumberText, FloatToIntClamped) {
  struct Case {
    double x;
    int32_t expected;
  } cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {1.4, 1},
      {-1.6, -2},
      {2147483647.0, 2147483647},
      {2147483648.0, 2147483647},
      {1e300, 2147483647},
      {-2147483647.4, -2147483647},
      {-2147483648.0, -2147483647},
      {-3e9, -2147483647},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnFloatToIntClamped(c.x), c.expected) << c.x;
}

TEST(VlnNumberText, HundredthAndDigitWords) {
  EXPECT_EQ(VlnHundredthMin1(250), 2);
  EXPECT_EQ(VlnHundredthMin1(99), 1);
  EXPECT_EQ(VlnHundredthMin1(0), 1);
  EXPECT_EQ(VlnHundredthMin1(-250), -2);
  // -50 div 100 truncates to 0, so the result is 1 and not -1.
  EXPECT_EQ(VlnHundredthMin1(-50), 1);

  EXPECT_EQ(VlnDigitsToWords(-105), "eins*null*f\xFCnf");
  EXPECT_EQ(VlnDigitsToWords(0), "null");
  EXPECT_EQ(VlnDigitsToWords(987), "neun*acht*sieben");
  // The magnitude of INT64_MIN, 9223372036854775808, does not fit int64_t, so plain negation would
  // overflow. The first two words stand for its digits 9 and 2.
  EXPECT_EQ(VlnDigitsToWords(INT64_MIN).substr(0, 9), "neun*zwei");
}

}  // namespace
