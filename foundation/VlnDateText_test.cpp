/*
 * Checks how packed dates, times of day and timestamps are turned into text and read back. The
 * tests built on DateTextTest write text, some of it in a fixed form and some after two
 * process-wide settings, which must be set before the formatting call. The DateTextParse tests
 * read text and pin the result code together with what the output holds after a failure, which
 * differs between functions. The last test replays stored fuzz inputs through the timestamp
 * parser.
 */
#include "foundation/VlnDateText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/testsupport/DateTextFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

// Builds an expected timestamp, with midnight as the default time. An hour of 24 does not work
// here, as VlnEncodeTime gives -1 for it; cases that read 24:00 name the next day instead.
TVlnTimeStamp Ts(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return TVlnTimeStamp{VlnPackDate(y, m, d), VlnEncodeTime(h, mi, s, ms)};
}

// Restores the process-wide settings after each test.
class DateTextTest : public ::testing::Test {
 protected:
  // The settings outlive a test, so a date setting of 3 left behind would change the text the next
  // test gets.
  void TearDown() override { VlnSetDateTimeFormats(0, 0); }
};

// Tells whether the tests may expect plain C output from the environment. The variables come in
// the order of precedence POSIX gives them, and the first with a value decides: LC_TIME=C.UTF-8
// gives true even if LANG is de_DE.UTF-8.
bool EnvironmentIsPlainC() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return std::strcmp(v, "C") == 0 || std::strcmp(v, "POSIX") == 0 || std::strncmp(v, "C.", 2) == 0;
  }
  return true;
}

}  // namespace

TEST_F(DateTextTest, DateSettings) {
  struct Case {
    int16_t setting;
    const char* format;
    const char* text;
  } cases[] = {
      {0, "dd\".\"mm\".\"yyyy", "05.03.2009"},
      {1, "d\".\"mm\".\"yy", "5.03.09"},
      {2, "m\"/\"d\"/\"yy", "3/5/09"},
      {3, "yyyy\"-\"mm\"-\"dd", "2009-03-05"},
  };
  for (const Case& c : cases) {
    VlnSetDateTimeFormats(c.setting, 0);
    std::string format;
    VlnDateFormatString(format);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(VlnDateToStrFmt(VlnPackDate(2009, 3, 5)), c.text) << c.setting;
  }
  if (EnvironmentIsPlainC()) {
    // Setting -1 follows the environment. In the plain C locale the date still comes out as under
    // setting 0, not as the 03/05/09 of that locale's own pattern.
    VlnSetDateTimeFormats(-1, 0);
    EXPECT_EQ(VlnDateToStrFmt(VlnPackDate(2009, 3, 5)), "05.03.2009");
  }
  // No format text for an unknown setting: the output stays, the text is empty.
  VlnSetDateTimeFormats(7, 0);
  std::string format = "keep";
  VlnDateFormatString(format);
  EXPECT_EQ(format, "keep");
  EXPECT_EQ(VlnDateToStrFmt(VlnPackDate(2009, 3, 5)), "");
  VlnSetDateTimeFormats(0, 0);
  EXPECT_EQ(VlnDateToStrFmt(0), "");
  EXPECT_EQ(VlnDateToStrFmt(VlnPackDate(0, 3, 25)), "");
  EXPECT_EQ(VlnDateToStrFmt(VlnPackDate(2009, 4, 31)), "");
}

TEST_F(DateTextTest, TimeSettings) {
  // These two times reach the edge cases: 13 must become 1 pm, 0 must become 12 am, and 45 and 5
  // ms must be padded to 045 and 005.
  int32_t afternoon = VlnEncodeTime(13, 5, 7, 45);
  int32_t morning = VlnEncodeTime(0, 30, 0, 5);
  struct Case {
    int16_t setting;
    const char* afternoon[4];
    const char* morning[4];
  } cases[] = {
      {0, {"13", "13:05", "13:05:07", "13:05:07.045"}, {"00", "00:30", "00:30:00", "00:30:00.005"}},
      {1, {"13", "13:05", "13:05:07", "13:05:07,045"}, {"0", "0:30", "0:30:00", "0:30:00,005"}},
      {2, {"1 pm", "1:05 pm", "1:05:07 pm", "1:05:07.045 pm"}, {"12 am", "12:30 am", "12:30:00 am", "12:30:00.005 am"}},
      {3, {"13", "13:05", "13:05:07", "13:05:07.045"}, {"0", "0:30", "0:30:00", "0:30:00.005"}},
  };
  for (const Case& c : cases) {
    VlnSetDateTimeFormats(0, c.setting);
    for (int kind = 1; kind <= 4; ++kind) {
      EXPECT_EQ(VlnTimeToStrFmt(afternoon, kind), c.afternoon[kind - 1]) << c.setting << "/" << kind;
      EXPECT_EQ(VlnTimeToStrFmt(morning, kind), c.morning[kind - 1]) << c.setting << "/" << kind;
    }
  }
  if (EnvironmentIsPlainC()) {
    VlnSetDateTimeFormats(0, -1);
    // Under setting -1 kind 1 already shows the minutes and kind 4 shows no milliseconds, so kinds
    // 1 and 2 share a text, as do 3 and 4.
    EXPECT_EQ(VlnTimeToStrFmt(afternoon, 1), "13:05");
    EXPECT_EQ(VlnTimeToStrFmt(afternoon, 2), "13:05");
    EXPECT_EQ(VlnTimeToStrFmt(afternoon, 3), "13:05:07");
    EXPECT_EQ(VlnTimeToStrFmt(afternoon, 4), "13:05:07");
  }
  VlnSetDateTimeFormats(0, 0);
  std::string format = "keep";
  VlnTimeFormatString(5, format);
  EXPECT_EQ(format, "keep");
  VlnTimeFormatString(4, format);
  // Minutes are nn, because mm means the month.
  EXPECT_EQ(format, "hh\":\"nn\":\"ss\".\"zzz");
}

// Formats without using the settings. An AM/PM marker switches the hour to the 12-hour clock and
// also supplies the letters to print, so hour 23 under a/p gives 11 p.
TEST_F(DateTextTest, FormatLanguage) {
  EXPECT_EQ(FormatDateTimeText("dd'.'mm\"/\"yyyy", 2009, 3, 5, 0, 0, 0, 0), "05.03/2009");
  EXPECT_EQ(FormatDateTimeText("h:nn AM/PM", 0, 0, 0, 12, 5, 0, 0), "12:05 PM");
  EXPECT_EQ(FormatDateTimeText("h:nn Am/Pm", 0, 0, 0, 11, 5, 0, 0), "11:05 Am");
  EXPECT_EQ(FormatDateTimeText("h a/p", 0, 0, 0, 23, 0, 0, 0), "11 p");
  EXPECT_EQ(FormatDateTimeText("z zzz", 0, 0, 0, 0, 0, 0, 7), "7 007");
  EXPECT_EQ(FormatDateTimeText("yy", 2000, 1, 1, 0, 0, 0, 0), "00");
  // The quotes keep specifier letters from being read as such.
  EXPECT_EQ(FormatDateTimeText("\"dd am/pm\" hh", 0, 0, 0, 15, 0, 0, 0), "dd am/pm 15");
}

// What a real locale's patterns become, written out for 5 March 2009,
// 13:05:07.
TEST_F(DateTextTest, LocalePatterns) {
  struct Case {
    const char* pattern;
    bool dropSeconds;
    const char* text;
  } cases[] = {
      {"%d.%m.%Y", false, "05.03.2009"}, {"%m/%d/%y", false, "03/05/09"},  {"%Y-%m-%d", false, "2009-03-05"},
      {"%e.%m.%Y", false, "5.03.2009"},  {"%D", false, "03/05/09"},        {"%F", false, "2009-03-05"},
      {"%H:%M:%S", false, "13:05:07"},   {"%H:%M:%S", true, "13:05"},      {"%T", true, "13:05"},
      {"%I:%M:%S %p", false, "01:05:07 PM"}, {"%r", true, "01:05 PM"},     {"%l.%M %P", false, "1.05 pm"},
      {"%Hh%M \"x\"", false, "13h05 \"x\""}, {"%A %d", false, " 05"},      {"%Ey %%", false, "09 %"},
  };
  // Each pattern is judged by the text it finally yields, not by the format text in between. A
  // weekday name is dropped while the space after it stays, the E modifier is skipped, and a plain
  // h or a quote must come through as a literal.
  for (const Case& c : cases) {
    std::string format = StrftimeToFormatText(c.pattern, c.dropSeconds);
    EXPECT_EQ(FormatDateTimeText(format, 2009, 3, 5, 13, 5, 7, 0), c.text) << c.pattern << " -> " << format;
  }
}

TEST_F(DateTextTest, FixedForms) {
  EXPECT_EQ(VlnDateToStr(VlnPackDate(2009, 3, 5)), "05.03.2009");
  EXPECT_EQ(VlnDateToStr(VlnPackDate(1, 1, 1)), "01.01.0001");
  EXPECT_EQ(VlnDateToStr(VlnPackDate(0, 3, 25)), "");
  EXPECT_EQ(VlnDateToStr(0), "");
  // 37,230,005 ms is 10:20:30.005, and a millisecond holds 10,000 ticks. The extra 9,999 ticks
  // must be cut off; rounding would show .006.
  int64_t ticks = 37230005LL * 10000 + 9999;
  EXPECT_EQ(VlnTicksToTimeStr(1, ticks), "10");
  EXPECT_EQ(VlnTicksToTimeStr(2, ticks), "10:20");
  EXPECT_EQ(VlnTicksToTimeStr(3, ticks), "10:20:30");
  EXPECT_EQ(VlnTicksToTimeStr(4, ticks), "10:20:30.005");
  EXPECT_EQ(VlnTicksToTimeStr(9, ticks), "10:20:30.005");
  EXPECT_EQ(VlnTicksToTimeStr(4, -1), "");
  EXPECT_EQ(VlnTimeToStrKind(37230005, 3), "10:20:30");
  EXPECT_EQ(VlnTimeStampToStr(Ts(2009, 3, 25, 10, 20, 30, 5), 4), "25.03.2009_10:20:30.005");
  // Without a date the fixed form gives the time alone, while VlnTimeStampToStrFmt gives empty
  // text for the same timestamp.
  EXPECT_EQ(VlnTimeStampToStr(TVlnTimeStamp{0, 37230005}, 2), "10:20");
}

TEST_F(DateTextTest, TimeStampInTheSettingsForms) {
  TVlnTimeStamp t = Ts(2009, 3, 25, 10, 20, 30, 5);
  // The separator is an underscore while both settings are 0 and a space once the date or the time
  // setting differs.
  EXPECT_EQ(VlnTimeStampToStrFmt(t, 2), "25.03.2009_10:20");
  VlnSetDateTimeFormats(3, 0);
  EXPECT_EQ(VlnTimeStampToStrFmt(t, 2), "2009-03-25 10:20");
  VlnSetDateTimeFormats(0, 2);
  EXPECT_EQ(VlnTimeStampToStrFmt(t, 4), "25.03.2009 10:20:30.005 am");
  EXPECT_EQ(VlnTimeStampToStrFmt(TVlnTimeStamp{0, 37230005}, 2), "");
}

TEST_F(DateTextTest, WeekdayNames) {
  if (!EnvironmentIsPlainC()) GTEST_SKIP() << "names follow the environment's locale";
  const char* names[7] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  // 29 March 2009 was a Sunday.
  int32_t sunday = VlnDateToDays(VlnPackDate(2009, 3, 29));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(VlnWeekdayName(sunday + i), names[i]);
  EXPECT_EQ(VlnWeekdayName(733857), "Mittwoch");
}

// VlnReadNumber expects the given separator at pos, where 0 means none, then reads digits and
// moves pos past them. If the separator is missing it returns 0 and leaves pos alone, so pos is
// what tells a missing part from a written 0.
TEST(DateTextParse, ReadNumber) {
  size_t pos = 0;
  EXPECT_EQ(VlnReadNumber("12:34", 0, pos), 12);
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(VlnReadNumber("12:34", '.', pos), 0);
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(VlnReadNumber("12:34", ':', pos), 34);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(VlnReadNumber("12:34", ':', pos), 0);
  EXPECT_EQ(pos, 5u);
  // Digits are read while the value is below 10,000: at most five.
  pos = 0;
  EXPECT_EQ(VlnReadNumber("1234567", 0, pos), 12345);
  EXPECT_EQ(pos, 5u);
}

TEST(DateTextParse, StrToDate) {
  struct Case {
    const char* text;
    int result;
    // The separator decides the order: a dot for day first, a slash for month first, a hyphen for
    // year first. Short years from 30 up fall in the 1900s and lower ones in the 2000s, so 1.1.30
    // is 1930 and 1.1.29 is 2029, while the four digits of 0030 mean the year 30.
    int y, m, d;
  } cases[] = {
      {"25.3.09", 0, 2009, 3, 25},       {"3/25/09", 0, 2009, 3, 25},      {"2009-3-25", 0, 2009, 3, 25},
      {"1.1.30", 0, 1930, 1, 1},         {"1.1.29", 0, 2029, 1, 1},        {"31.12.99", 0, 1999, 12, 31},
      {"1.1.0", 0, 2000, 1, 1},          {"01.01.0030", 0, 30, 1, 1},      {"29.2.2008", 0, 2008, 2, 29},
      {"31.12.9999", 0, 9999, 12, 31},   {"30.4.2009", 0, 2009, 4, 30},    {"31.4.2009", 1, 0, 0, 0},
      {"31.6.2009", 1, 0, 0, 0},         {"31.9.2009", 1, 0, 0, 0},        {"31.11.2009", 1, 0, 0, 0},
      {"29.2.2009", 1, 0, 0, 0},         {"29.2.1900", 1, 0, 0, 0},        {"32.1.2009", 1, 0, 0, 0},
      {"0.1.2009", 1, 0, 0, 0},          {"1.13.2009", 1, 0, 0, 0},        {"1.0.2009", 1, 0, 0, 0},
      {"25.03.2009x", 1, 0, 0, 0},       {"1.1.10000", 1, 0, 0, 0},        {"1.1.123456", 1, 0, 0, 0},
      {"x", 1, 0, 0, 0},                 {" 1.1.2009", 1, 0, 0, 0},        {"25-3-2009", 1, 0, 0, 0},
      {"25.03", 0, 0, 3, 25},            {"29.2", 0, 0, 2, 29},            {"25", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value other than 0, so the check below shows that a failure really writes 0.
    int32_t packed = 12345;
    EXPECT_EQ(VlnStrToDate(c.text, packed), c.result) << c.text;
    EXPECT_EQ(packed, c.result == 0 ? VlnPackDate(c.y, c.m, c.d) : 0) << c.text;
  }
  int32_t packed = 7;
  EXPECT_EQ(VlnStrToDate("", packed), 0);
  EXPECT_EQ(packed, 0);
  ASSERT_EQ(VlnStrToDate("25.03", packed), 0);
  // 3 * 32 + 25 = 121: a missing year is stored as 0. Year 0 counts as a leap year, so 29.2 is
  // accepted too.
  EXPECT_EQ(packed, 121);
}

TEST(DateTextParse, ParseTime) {
  // 24:00 is valid only if the smaller parts are zero. With a marker the hour must be 1 to 12 and
  // one space must stand before it: 12:30 AM is 0:30, but 0:30 AM and 1:05PM fail.
  struct Case {
    const char* text;
    int result;
    int h, m, s;
    // Only the part below the second. The digits after the point count milliseconds and are not a
    // decimal fraction: .5 is 5 ms or 50,000 ticks, and .1000 is out of range.
    int64_t ticks;
  } cases[] = {
      {"24:00", 0, 24, 0, 0, 0},          {"24:00:00.000", 0, 24, 0, 0, 0}, {"24:01", 1, 0, 0, 0, 0},
      {"24:00:01", 1, 0, 0, 0, 0},                    {"24:00:00.1", 1, 0, 0, 0, 0},                {"23:59:59.999", 0, 23, 59, 59, 9990000},
      {"23:59:59.1000", 1, 0, 0, 0, 0},               {"10:20:30.5", 0, 10, 20, 30, 50000},
      {"12:30 AM", 0, 0, 30, 0, 0},       {"1:05 PM", 0, 13, 5, 0, 0},      {"1:05 pm", 0, 13, 5, 0, 0},
      {"12:00 PM", 0, 12, 0, 0, 0},       {"1:05:75 PM", 1, 0, 0, 0, 0},                {"13:00 PM", 1, 0, 0, 0, 0},
      {"0:30 AM", 1, 0, 0, 0, 0},                     {"1:05  PM", 1, 0, 0, 0, 0},                  {"1:05PM", 1, 0, 0, 0, 0},
      {"1:05 PX", 1, 0, 0, 0, 0},                     {"10:60", 1, 0, 0, 0, 0},                     {"10:20:60", 1, 0, 0, 0, 0},
      {"abc", 1, 0, 0, 0, 0},                         {"10", 0, 10, 0, 0, 0},           {"10:20x", 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int h = -1, m = -1, s = -1;
    int64_t ticks = -1;
    EXPECT_EQ(VlnParseTime(c.text, h, m, s, ticks), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(h, c.h) << c.text;
      EXPECT_EQ(m, c.m) << c.text;
      EXPECT_EQ(s, c.s) << c.text;
      EXPECT_EQ(ticks, c.ticks) << c.text;
    } else {
      EXPECT_EQ(h, -1) << c.text;
    }
  }
}

TEST(DateTextParse, TimeTextsToNumbers) {
  int32_t ms = -1;
  EXPECT_EQ(VlnStrToTimeMs("10:20:30.5", ms), 0);
  EXPECT_EQ(ms, 37230005);
  EXPECT_EQ(VlnStrToTimeMs("10:20:30.500", ms), 0);
  EXPECT_EQ(ms, 37230500);
  EXPECT_EQ(VlnStrToTimeMs("24:01", ms), 1);
  // A failed read keeps the earlier value here, whereas VlnStrToDate and VlnStrToTimeMinutes set
  // 0.
  EXPECT_EQ(ms, 37230500);
  int64_t ticks = -1;
  EXPECT_EQ(VlnStrToTimeTicks("1:02:03.004 PM", ticks), 0);
  EXPECT_EQ(ticks, 13 * 36000000000LL + 2 * 600000000LL + 3 * 10000000LL + 40000);
  EXPECT_EQ(VlnStrToTimeTicks("x", ticks), 1);
  EXPECT_EQ(ticks, 13 * 36000000000LL + 2 * 600000000LL + 3 * 10000000LL + 40000);

  struct Case {
    const char* text;
    int result;
    // Minutes since midnight: 10.30 PM is 22 * 60 + 30 = 1350. A dot or a bare hour needs a
    // marker, and here the space before the marker may be missing.
    int32_t minutes;
  } cases[] = {
      {"10.30 PM", 0, 1350}, {"10.30pm", 0, 1350}, {"24:00", 0, 1440}, {"10:30", 0, 630},
      {"", 0, 0},            {"12 AM", 0, 0},      {"12.15 AM", 0, 15}, {"10 PM", 0, 1320},
      {"10:30x", 1, 0},      {"10.30", 1, 0},      {"10", 1, 0},        {"13 PM", 1, 0},
      {"10:60", 1, 0},       {"24:01", 1, 0},      {"10.30 PMx", 1, 0}, {"10.30 XM", 1, 0},
  };
  for (const Case& c : cases) {
    int32_t minutes = -1;
    EXPECT_EQ(VlnStrToTimeMinutes(c.text, minutes), c.result) << c.text;
    EXPECT_EQ(minutes, c.minutes) << c.text;
  }
}

TEST(DateTextParse, StrToTimeStamp) {
  const TVlnTimeStamp unchanged{4711, 815};
  struct Case {
    const char* text;
    int result;
    // Checked after failures too, as they leave different traces. A leading blank or underscore is
    // refused before anything is written, a bad date sets both fields to 0, and a bad time after a
    // good date leaves the new date with the old Time of 815.
    TVlnTimeStamp expected;
  } cases[] = {
      {"25.03.2009_10:20", 0, Ts(2009, 3, 25, 10, 20)},
      {"25.03.2009 10:20", 0, Ts(2009, 3, 25, 10, 20)},
      {"25.03.2009", 0, Ts(2009, 3, 25)},
      {"25.03.2009_", 0, Ts(2009, 3, 25)},
      {"10:20", 0, TVlnTimeStamp{545, 37200000}},
      {"2009-03-25 10:20:30.005", 0, Ts(2009, 3, 25, 10, 20, 30, 5)},
      {"3/25/09_1:05 PM", 0, Ts(2009, 3, 25, 13, 5)},
      {"25.03.2009_24:00", 0, Ts(2009, 3, 26)},
      {"31.12.2009_24:00", 0, Ts(2010, 1, 1)},
      {"", 0, TVlnTimeStamp{0, 0}},
      {" 25.03.2009", 1, unchanged},
      {" 10:20", 1, unchanged},
      {"_10:20", 1, unchanged},
      {"31.04.2009_10:00", 1, TVlnTimeStamp{0, 0}},
      {"xx_10:00", 1, TVlnTimeStamp{0, 0}},
      {"25.03.2009_24:01", 1, TVlnTimeStamp{VlnPackDate(2009, 3, 25), 815}},
  };
  for (const Case& c : cases) {
    TVlnTimeStamp t = unchanged;
    EXPECT_EQ(VlnStrToTimeStamp(c.text, t), c.result) << c.text;
    EXPECT_EQ(t, c.expected) << c.text << ": " << t.Date << "/" << t.Time;
  }
  // Every valid result is a timestamp that compares.
  TVlnTimeStamp t;
  // 24:00 must become midnight of the next day, because VlnCompareTimeStamps throws for a Time of
  // 86,400,000.
  ASSERT_EQ(VlnStrToTimeStamp("25.03.2009_24:00", t), 0);
  EXPECT_EQ(VlnCompareTimeStamps(t, t), 0);
}

// A foreign character after a complete date must make the read fail; if it were dropped on the
// way, the rest would pass as 25.03.2009.
TEST(DateTextParse, StrToTimeStampWide) {
  TVlnTimeStamp t{1, 2};
  EXPECT_EQ(VlnStrToTimeStampW(u"", t), 0);
  EXPECT_EQ(t, (TVlnTimeStamp{0, 0}));
  EXPECT_EQ(VlnStrToTimeStampW(u"25.03.2009 10:20", t), 0);
  EXPECT_EQ(t, Ts(2009, 3, 25, 10, 20));
  EXPECT_EQ(VlnStrToTimeStampW(u"25.03.2009\u20AC", t), 1);
  EXPECT_EQ(VlnStrToTimeStampW(u"25.03.2009\u4E00", t), 1);
  EXPECT_EQ(VlnStrToTimeStampW(std::u16string(300, u'1'), t), 1);
}

// The fuzz target's corpus, replayed in every build; the hand-made seeds say
// by their names whether their text is a valid timestamp.
TEST(DateTextFuzzCorpus, EveryInputIsReadWithinTheRules) {
  // Counted so that a corpus without entries cannot pass as a success.
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_datetext")) {
    SCOPED_TRACE(entry.name);
    ++files;
    EXPECT_TRUE(datetext_fuzz::RunOne(entry.bytes.data(), entry.bytes.size()));
    TVlnTimeStamp t;
    // rfind from position 0 tests for a prefix. Inputs with neither prefix only go through RunOne.
    if (entry.name.rfind("ok_", 0) == 0) {
      EXPECT_EQ(VlnStrToTimeStamp(entry.Text(), t), 0);
    }
    if (entry.name.rfind("bad_", 0) == 0) {
      EXPECT_NE(VlnStrToTimeStamp(entry.Text(), t), 0);
    }
  }
  EXPECT_GE(files, 8);
}
