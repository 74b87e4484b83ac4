/*
 * Checks packed dates, day numbers, times of day, ticks and timestamps against fixed values and an
 * independent calendar. The Oracle functions derive day number, weekday and ISO week from
 * std::chrono, and two tests walk long runs of days to compare both sides. Other tests cover
 * timestamp arithmetic, comparison and alignment, and the conversions to floating-point days, to
 * the platform's date types and between local time and UTC. The one piece of process state changed
 * here is the TZ variable, which ScopedTimeZone puts back.
 */
#include "foundation/VlnDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "foundation/hvObject.h"

namespace {

// The oracle: the standard library's proleptic Gregorian calendar, which
// knows nothing of packed dates or the engine's day numbering.  The engine's
// day number of 1 January 1970 is 719,529 (ordinal 719,163 plus 366).
int32_t OracleDays(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // sys_days counts 1 January 1970 as 0, so 25 March 2009, 14,328 days later, becomes 14,328 +
  // 719,529 = 733,857.
  return static_cast<int32_t>(sys_days(year(y) / month(m) / day(d)).time_since_epoch().count() + 719529);
}

std::chrono::year_month_day OracleDate(int32_t days) {
  using namespace std::chrono;
  return year_month_day(sys_days(std::chrono::days(static_cast<int64_t>(days) - 719529)));
}

int OracleWeekday(int32_t days) {
  using namespace std::chrono;
  // c_encoding runs from 0 for Sunday to 6 for Saturday, the numbering WeekdayOfDays has to match.
  return static_cast<int>(weekday(sys_days(std::chrono::days(static_cast<int64_t>(days) - 719529))).c_encoding());
}

// ISO 8601 week by the textbook rule: week = (ordinal day - ISO weekday + 10)
// div 7, with weeks 0 and 53 settled by the number of weeks of the years.
int IsoWeeksInYear(int y) {
  // p gives the weekday of 31 December, with Sunday as 0. A year has 53 weeks if it ends on a
  // Thursday or, when the year before ended on a Wednesday, starts on one. For 2009, p is 2496 % 7
  // = 4, hence 53.
  auto p = [](int x) { return (x + x / 4 - x / 100 + x / 400) % 7; };
  return (p(y) == 4 || p(y - 1) == 3) ? 53 : 52;
}

int OracleIsoWeek(int y, unsigned m, unsigned d) {
  int32_t days = OracleDays(y, m, d);
  int isoWeekday = OracleWeekday(days) == 0 ? 7 : OracleWeekday(days);
  int ordinal = days - OracleDays(y, 1, 1) + 1;
  int week = (ordinal - isoWeekday + 10) / 7;
  // Weeks outside the year belong to a neighbour. 1 January 2010, a Friday, gives (1 - 5 + 10) / 7
  // = 0 and so week 53 of 2009. 31 December 2008 gives 373 / 7 = 53 in a year of 52 weeks, and so
  // week 1.
  if (week < 1) return IsoWeeksInYear(y - 1);
  if (week > IsoWeeksInYear(y)) return 1;
  return week;
}

TVlnTimeStamp Ts(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return TVlnTimeStamp{VlnPackDate(y, m, d), VlnEncodeTime(h, mi, s, ms)};
}

// Sets TZ for one test and restores it afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    // Copied before setenv, as the pointer from getenv may no longer be valid afterwards.
    if (hadOld_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Tells an unset TZ from one set to an empty string; the destructor must treat them differently.
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace

TEST(VlnDate, PackUnpack) {
  // 2009 * 512 + 3 * 32 + 25 = 1,028,729: the day takes the low five bits, the month the next four
  // and the year the rest.
  EXPECT_EQ(VlnPackDate(2009, 3, 25), 1028729);
  int y, m, d;
  VlnUnpackDate(1028729, y, m, d);
  EXPECT_EQ(y, 2009);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 25);
  // The empty date unpacks to month 1, not 0, so packing the parts again does not give 0 back.
  VlnUnpackDate(0, y, m, d);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 0);
  // Each part is taken as unsigned 16-bit and not checked.
  EXPECT_EQ(VlnPackDate(0, 3, 25), 121);
  EXPECT_EQ(VlnPackDate(1, 1, 1), 545);
  // Packed dates order like dates.
  EXPECT_LT(VlnPackDate(2008, 12, 31), VlnPackDate(2009, 1, 1));
  EXPECT_LT(VlnPackDate(2009, 1, 31), VlnPackDate(2009, 2, 1));
}

TEST(VlnDate, TryPackDateAndCalendarRules) {
  struct Case {
    int y, m, d;
    bool valid;
  } cases[] = {
      {2009, 3, 25, true},  {1, 1, 1, true},       {9999, 12, 31, true}, {0, 1, 1, false},
      {10000, 1, 1, false}, {2009, 0, 1, false},   {2009, 13, 1, false}, {2009, 4, 31, false},
      {2009, 4, 30, true},  {2008, 2, 29, true},   {2009, 2, 29, false}, {1900, 2, 29, false},
      {2000, 2, 29, true},  {2009, 1, 0, false},   {2009, 12, 32, false}, {-1, 1, 1, false},
  };
  for (const Case& c : cases) {
    // -1 marks an impossible date, and years run from 1 to 9999. For valid parts the checked and
    // the unchecked packing must agree.
    int32_t p = VlnTryPackDate(c.y, c.m, c.d);
    EXPECT_EQ(p != -1, c.valid) << c.y << "-" << c.m << "-" << c.d;
    if (c.valid) {
      EXPECT_EQ(p, VlnPackDate(c.y, c.m, c.d));
    }
  }
  // Year 0 has to be a leap year: it takes day numbers 1 to 366, which puts 1 January of year 1 at
  // 367.
  EXPECT_TRUE(VlnIsLeapYear(0));
  EXPECT_TRUE(VlnIsLeapYear(2000));
  EXPECT_TRUE(VlnIsLeapYear(2008));
  EXPECT_FALSE(VlnIsLeapYear(1900));
  EXPECT_FALSE(VlnIsLeapYear(2009));
  EXPECT_EQ(VlnDaysInMonth(2008, 2), 29);
  EXPECT_EQ(VlnDaysInMonth(2009, 2), 28);
  EXPECT_EQ(VlnDaysInMonth(2009, 11), 30);
  EXPECT_EQ(VlnDaysInMonth(2009, 12), 31);
}

TEST(VlnDate, DayNumbersOfTheDocumentedDates) {
  EXPECT_EQ(VlnDateToDays(VlnPackDate(1, 1, 1)), 367);
  EXPECT_EQ(VlnDateToDays(VlnPackDate(2009, 3, 25)), 733857);
  EXPECT_EQ(VlnDaysToDate(367), VlnPackDate(1, 1, 1));
  EXPECT_EQ(VlnDaysToDate(733857), VlnPackDate(2009, 3, 25));
  EXPECT_EQ(VlnDaysToDate(1), VlnPackDate(0, 1, 1));
  EXPECT_EQ(VlnDaysToDate(366), VlnPackDate(0, 12, 31));
  EXPECT_EQ(VlnDateToDays(0), 0);
  EXPECT_EQ(VlnDaysToDate(0), 0);
  // Negative values are taken by their absolute value.
  EXPECT_EQ(VlnDateToDays(-VlnPackDate(2009, 3, 25)), 733857);
  EXPECT_EQ(VlnDaysToDate(-733857), VlnPackDate(2009, 3, 25));
  EXPECT_EQ(VlnLeapDaysBefore(0), 0);
  EXPECT_EQ(VlnLeapDaysBefore(1), 1);
  EXPECT_EQ(VlnLeapDaysBefore(5), 2);
  EXPECT_EQ(VlnLeapDaysBefore(101), 25);
  // Year 0 is counted as well: from 0 to 400 there are 101 multiples of 4, less 100, 200 and 300,
  // which makes 98.
  EXPECT_EQ(VlnLeapDaysBefore(401), 98);
  EXPECT_EQ(VlnDaysToSysDays(367), 1);
  // The platform's count is 366 lower but stops at 1, so day 5, which lies in year 0, gives 1.
  EXPECT_EQ(VlnDaysToSysDays(5), 1);
  EXPECT_EQ(VlnSysDaysToDays(1), 367);
}

// Every day of years 0 to 9999 against the oracle, both directions, and the
// weekday.  Consecutive day numbers must be consecutive calendar days, so
// month and year boundaries and every leap rule are crossed.
TEST(VlnDate, DayNumbersAgreeWithTheOracleOverTheWholeRange) {
  int32_t last = OracleDays(9999, 12, 31);
  // Ends the test if the oracle's own numbering is off, since the comparisons below would then
  // fail for the wrong reason.
  ASSERT_EQ(OracleDays(0, 1, 1), 1);
  int failures = 0;
  // Stops after ten failures, because a single wrong leap rule could shift and report every later
  // day.
  for (int32_t n = 1; n <= last && failures < 10; ++n) {
    std::chrono::year_month_day ymd = OracleDate(n);
    int y = static_cast<int>(ymd.year());
    int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    int32_t packed = VlnPackDate(y, m, d);
    if (VlnDaysToDate(n) != packed || VlnDateToDays(packed) != n || WeekdayOfDays(n) != OracleWeekday(n)) {
      ADD_FAILURE() << "day number " << n << " = " << y << "-" << m << "-" << d;
      ++failures;
    }
  }
}

TEST(VlnDate, Weekday) {
  EXPECT_EQ(WeekdayOfDays(733857), 3);  // Wednesday, 25 March 2009
  EXPECT_EQ(WeekdayOfDays(VlnDateToDays(VlnPackDate(2010, 1, 1))), 5);
  EXPECT_EQ(WeekdayOfDays(VlnDateToDays(VlnPackDate(2009, 3, 29))), 0);
}

TEST(VlnDate, IsoWeeks) {
  EXPECT_EQ(VlnWeekOfYear(VlnPackDate(2010, 1, 1)), 53);
  EXPECT_EQ(VlnWeekOfYear(VlnPackDate(2010, 1, 4)), 1);
  EXPECT_EQ(VlnWeekOfYear(VlnPackDate(2008, 12, 31)), 1);
  EXPECT_EQ(VlnWeekOfYear(VlnPackDate(2009, 12, 31)), 53);
  EXPECT_EQ(VlnWeekOfYear(0), 0);
  EXPECT_EQ(VlnWeekOfYear(-5), 0);
  // Thursday of the Monday-based week: 25 March 2009 is a Wednesday.
  EXPECT_EQ(VlnWeekThursday(733857), 733858);
  EXPECT_EQ(VlnWeekThursday(733858), 733858);
  EXPECT_EQ(VlnWeekThursday(733861), 733858);  // the Sunday after
  EXPECT_EQ(VlnWeekThursday(733862), 733865);  // the Monday after

  int failures = 0;
  // 400 Gregorian years are 146,097 days, exactly 20,871 weeks, so the week pattern repeats and
  // this span runs through it twice.
  for (int32_t n = OracleDays(1600, 1, 1); n <= OracleDays(2400, 12, 31) && failures < 10; ++n) {
    std::chrono::year_month_day ymd = OracleDate(n);
    int y = static_cast<int>(ymd.year());
    unsigned m = static_cast<unsigned>(ymd.month());
    unsigned d = static_cast<unsigned>(ymd.day());
    int week = VlnWeekOfYear(VlnPackDate(y, static_cast<int>(m), static_cast<int>(d)));
    if (week != OracleIsoWeek(y, m, d)) {
      ADD_FAILURE() << y << "-" << m << "-" << d << ": " << week << " vs " << OracleIsoWeek(y, m, d);
      ++failures;
    }
  }
}

TEST(VlnDate, EncodeDecodeTime) {
  struct Case {
    int h, mi, s, ms;
    int32_t expected;
  } cases[] = {
      {0, 0, 0, 0, 0},           {23, 59, 59, 999, 86399999}, {10, 20, 30, 5, 37230005},
      {24, 0, 0, 0, -1},         {-1, 0, 0, 0, -1},           {0, 60, 0, 0, -1},
      {0, 0, 60, 0, -1},         {0, 0, 0, 1000, -1},         {0, -1, 0, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnEncodeTime(c.h, c.mi, c.s, c.ms), c.expected);
  int h, mi, s, ms;
  VlnDecodeTime(37230005, h, mi, s, ms);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(mi, 20);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(ms, 5);
  int64_t rest;
  // The last tick of a day. What is left below the millisecond, 0 to 9,999 ticks, comes back in
  // rest, so no part is lost.
  VlnDecodeTicks(863999999999, h, mi, s, ms, rest);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(ms, 999);
  EXPECT_EQ(rest, 9999);
  TVlnTimeStamp t = Ts(2009, 3, 25, 10, 20, 30, 5);
  EXPECT_EQ(VlnTimeStampHour(t), 10);
  EXPECT_EQ(VlnTimeStampMinute(t), 20);
  EXPECT_EQ(VlnTimeStampSecond(t), 30);
  EXPECT_EQ(VlnTimeStampMillisecond(t), 5);
  TVlnTimeStamp u;
  VlnSetTimeStamp(545, 7, u);
  EXPECT_EQ(u, (TVlnTimeStamp{545, 7}));
}

TEST(VlnDate, TickConversions) {
  EXPECT_EQ(VlnMsToTicks(1), 10000);
  EXPECT_EQ(VlnTicksToMs(19999), 1);
  EXPECT_EQ(VlnMinutesToTicks(1.5), 900000000);
  EXPECT_EQ(VlnMinutesToTicks(-0.5), -300000000);
  EXPECT_EQ(VlnTicksToMinutes(1199999999), 1);
  EXPECT_DOUBLE_EQ(VlnTicksToMinutesFloat(900000000), 1.5);
  TVlnTimeStamp t = VlnTicksToTimeStamp(360000000000 + 9999);
  // 360,000,000,000 ticks are ten hours; the 9,999 on top do not fill a millisecond and are
  // dropped.
  EXPECT_EQ(t, (TVlnTimeStamp{0, 36000000}));
  EXPECT_EQ(VlnMakeTimeStamp(733857, 10000), (TVlnTimeStamp{VlnPackDate(2009, 3, 25), 1}));
  int64_t now = VlnNowTicks();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, VlnTicksPerDay);
  // The call with zeros merely yields -1, the mark for an invalid date, which today's date must
  // not be.
  EXPECT_NE(VlnTryPackDate(0, 0, 0), VlnToday());
  int y, m, d;
  VlnUnpackDate(VlnToday(), y, m, d);
  EXPECT_NE(VlnTryPackDate(y, m, d), -1);
}

TEST(VlnDate, TimeStampArithmeticAcrossBoundaries) {
  TVlnTimeStamp a = Ts(2009, 1, 31, 23), b = Ts(2009, 2, 1, 1);
  // Packed, these dates are 1,028,671 and 1,028,673, two apart for a single day, so a difference
  // has to be taken between day numbers.
  EXPECT_EQ(VlnTimeStampDiffMs(b, a), 7200000);
  EXPECT_EQ(VlnTimeStampDiffMs(a, b), -7200000);
  EXPECT_EQ(VlnAddMsToTimeStamp(b, -7200000), a);
  EXPECT_EQ(VlnAddMsToTimeStamp(Ts(2008, 3, 1), -1), Ts(2008, 2, 29, 23, 59, 59, 999));
  EXPECT_EQ(VlnAddMsToTimeStamp(Ts(2009, 3, 1), -1), Ts(2009, 2, 28, 23, 59, 59, 999));
  EXPECT_EQ(VlnAddMsToTimeStamp(Ts(2008, 12, 31, 23, 59, 59, 999), 1), Ts(2009, 1, 1));
  EXPECT_EQ(VlnAddMsToTimeStamp(Ts(2000, 2, 28, 12), 86400000LL), Ts(2000, 2, 29, 12));
  EXPECT_EQ(VlnAddMsToTimeStamp(Ts(1900, 2, 28, 12), 86400000LL), Ts(1900, 3, 1, 12));
  // The LL suffix is needed: 365 days are 31,536,000,000 ms, more than 32 bits hold.
  EXPECT_EQ(VlnAddMsToTimeStamp(Ts(2009, 3, 25), 365LL * 86400000), Ts(2010, 3, 25));
  EXPECT_EQ(VlnAddMsToTimeStamp(Ts(2009, 3, 25), -(86400000LL * 733490)), Ts(1, 1, 1));

  // Adding the difference gets back: over random pairs in years 1 to 9999.
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int32_t> day(367, OracleDays(9999, 12, 31));
  std::uniform_int_distribution<int32_t> ms(0, 86399999);
  for (int i = 0; i < 20000; ++i) {
    TVlnTimeStamp x{VlnDaysToDate(day(rng)), ms(rng)}, y{VlnDaysToDate(day(rng)), ms(rng)};
    int64_t diff = VlnTimeStampDiffMs(x, y);
    ASSERT_EQ(VlnAddMsToTimeStamp(y, diff), x);
    ASSERT_EQ(VlnCompareTimeStamps(x, y), diff < 0 ? -1 : diff > 0 ? 1 : 0);
  }
}

TEST(VlnDate, CompareTimeStamps) {
  EXPECT_EQ(VlnCompareTimeStamps(Ts(2009, 3, 25, 10), Ts(2009, 3, 25, 10)), 0);
  EXPECT_EQ(VlnCompareTimeStamps(Ts(2009, 3, 24, 23), Ts(2009, 3, 25, 1)), -1);
  EXPECT_EQ(VlnCompareTimeStamps(Ts(2009, 3, 25, 1), Ts(2009, 3, 25, 0)), 1);
  TVlnTimeStamp bad{VlnPackDate(2009, 3, 25), 86400000};
  // Time must lie in 0 to 86,399,999 in both operands; otherwise the comparison throws instead of
  // giving an order.
  EXPECT_THROW(VlnCompareTimeStamps(bad, Ts(2009, 3, 25)), EhvPreconditionFailed);
  EXPECT_THROW(VlnCompareTimeStamps(Ts(2009, 3, 25), TVlnTimeStamp{0, -1}), EhvPreconditionFailed);
  try {
    VlnCompareTimeStamps(bad, bad);
  } catch (const EhvPreconditionFailed& e) {
    EXPECT_STREQ(e.what(), "Invalid time stamp in CompareTimeStamps");
  }
}

TEST(VlnDate, AlignTimeStamp) {
  TVlnTimeStamp base = Ts(2009, 3, 25), t = Ts(2009, 3, 25, 10, 7);
  // 10:07 lies 40 whole steps of 15 minutes after the base, with 7 minutes left over. Mode 0 gives
  // the start of that step, mode 1 its middle and mode 2 its end; the unknown mode 7 acts like 0.
  EXPECT_EQ(VlnAlignTimeStamp(t, 0, base, 900000), Ts(2009, 3, 25, 10, 0));
  EXPECT_EQ(VlnAlignTimeStamp(t, 1, base, 900000), Ts(2009, 3, 25, 10, 7, 30));
  EXPECT_EQ(VlnAlignTimeStamp(t, 2, base, 900000), Ts(2009, 3, 25, 10, 15));
  EXPECT_EQ(VlnAlignTimeStamp(t, 7, base, 900000), Ts(2009, 3, 25, 10, 0));
  // Across a month end with a base at noon and a one-day step.
  EXPECT_EQ(VlnAlignTimeStamp(Ts(2009, 2, 1, 0, 30), 0, Ts(2009, 1, 31, 12), 86400000), Ts(2009, 1, 31, 12));
  EXPECT_EQ(VlnAlignTimeStamp(Ts(2009, 2, 1, 0, 30), 2, Ts(2009, 1, 31, 12), 86400000), Ts(2009, 2, 1, 12));
  // Before the base the quotient is truncated toward zero.
  EXPECT_EQ(VlnAlignTimeStamp(Ts(2009, 3, 24, 23, 50), 0, base, 900000), base);
  EXPECT_THROW(VlnAlignTimeStamp(t, 0, base, 0), EhvPreconditionFailed);
}

TEST(VlnDate, FloatDays) {
  EXPECT_EQ(VlnTimeStampFromDateTime(733857.5), Ts(2009, 3, 25, 12));
  EXPECT_DOUBLE_EQ(VlnTimeStampToFloat(Ts(2009, 3, 25, 12)), 733857.5);
  EXPECT_EQ(VlnTimeStampFromDateTime(733857.0), Ts(2009, 3, 25));
  // A fraction that rounds up to a whole day is the next midnight.
  EXPECT_EQ(VlnTimeStampFromDateTime(733857.9999999999), Ts(2009, 3, 26));
  EXPECT_EQ(VlnTimeStampFromDateTime(733857.25 + 0.4 / 86400000.0), Ts(2009, 3, 25, 6));
  // Only the range of Time is checked: a remainder taken from a negative value could be negative
  // and make the timestamp invalid.
  TVlnTimeStamp neg = VlnTimeStampFromDateTime(-0.25);
  EXPECT_GE(neg.Time, 0);
  EXPECT_LT(neg.Time, 86400000);
  // Converting NaN or 1e300 to an integer is undefined in C++, so such values have to be refused
  // first.
  EXPECT_THROW(VlnTimeStampFromDateTime(std::nan("")), EConvertError);
  EXPECT_THROW(VlnTimeStampFromDateTime(1e300), EConvertError);
}

TEST(VlnDate, PlatformDateTime) {
  // 25 March 2009 is day 39,897 of the platform's date-time.
  EXPECT_EQ(VlnDateTimeToTimeStamp(39897.5), Ts(2009, 3, 25, 12));
  // Day 0 is 30 December 1899, the engine's day number 693,960; 39,897 + 693,960 = 733,857.
  EXPECT_EQ(VlnDateTimeToTimeStamp(0.0), Ts(1899, 12, 30));
  EXPECT_EQ(VlnDateTimeToTimeStamp(2.0), Ts(1900, 1, 1));
  // Negative values: the whole day counts back, the fraction is the time.
  EXPECT_EQ(VlnDateTimeToTimeStamp(-1.25), Ts(1899, 12, 29, 6));
  EXPECT_EQ(VlnDateTimeToTimeStamp(-693593.0), Ts(1, 1, 1));
  EXPECT_EQ(VlnDateTimeToTimeStamp(-693594.0).Date, 0);
  EXPECT_THROW(VlnDateTimeToTimeStamp(std::nan("")), EConvertError);

  EXPECT_DOUBLE_EQ(VlnTimeStampToDateTime(Ts(2009, 3, 25, 12)), 39897.5);
  EXPECT_DOUBLE_EQ(VlnTimeStampToDateTime(TVlnTimeStamp{0, 43200000}), 0.5);
  EXPECT_DOUBLE_EQ(VlnTimeStampToDateTime(Ts(1899, 12, 29, 6)), -1.25);
  EXPECT_THROW(VlnTimeStampToDateTime(TVlnTimeStamp{VlnPackDate(2009, 4, 31), 0}), EConvertError);
  EXPECT_THROW(VlnTimeStampToDateTime(TVlnTimeStamp{VlnPackDate(2009, 4, 1), 86400000}), EConvertError);
  for (double x : {39897.5, -1.25, 2958465.999988426, 1.0 / 3}) {
    TVlnTimeStamp t = VlnDateTimeToTimeStamp(x);
    // Rounding to a millisecond can lose half of one, about 5.8e-9 days, which the tolerance of
    // 1e-8 allows for.
    EXPECT_NEAR(VlnTimeStampToDateTime(t), x, 1e-8) << x;
  }
}

TEST(VlnDate, PlatformTimeStamp) {
  TSysTimeStamp s = VlnTimeStampToSys(Ts(2009, 3, 25, 10, 20, 30, 5));
  EXPECT_EQ(s.Date, 733491);
  EXPECT_EQ(s.Time, 37230005);
  EXPECT_EQ(VlnTimeStampFromSys(s, false), Ts(2009, 3, 25, 10, 20, 30, 5));
  EXPECT_EQ(VlnTimeStampFromSys(s, true), Ts(2009, 3, 25, 10, 20, 30));
  // TSysTimeStamp lists Time before Date, the reverse of TVlnTimeStamp. Rounding to seconds takes
  // 30.500 up to 31.
  EXPECT_EQ(VlnTimeStampFromSys(TSysTimeStamp{37230500, 733491}, true), Ts(2009, 3, 25, 10, 20, 31));
  // Rounding 23:59:59.500 carries into the next day instead of giving 24:00.
  TVlnTimeStamp late = VlnTimeStampFromSys(TSysTimeStamp{86399500, 733491}, true);
  EXPECT_EQ(late, Ts(2009, 3, 26));
  EXPECT_EQ(VlnCompareTimeStamps(late, late), 0);
  EXPECT_EQ(VlnTimeStampFromSys(TSysTimeStamp{86399500, 733491}, false), Ts(2009, 3, 25, 23, 59, 59, 500));
  // The date 0 maps to the platform's day 1.
  EXPECT_EQ(VlnTimeStampToSys(TVlnTimeStamp{0, 5}).Date, 1);
}

// POSIX reverses the sign, so CET-1 is one hour ahead of UTC. Summer time runs from the last
// Sunday in March, here the 29th, to the last Sunday in October. The offset has to come from the
// date being converted, not from the day the test runs.
TEST(VlnDate, LocalAndUtcFollowTheRulesOfTheDateItself) {
  // Central European time without the system's zone files.
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  // Winter (before 29 March 2009): one hour; summer: two hours.
  EXPECT_EQ(VlnUtcToLocalTimeStamp(Ts(2009, 3, 25, 10)), Ts(2009, 3, 25, 11));
  EXPECT_EQ(VlnUtcToLocalTimeStamp(Ts(2009, 7, 1, 10, 0, 0, 250)), Ts(2009, 7, 1, 12, 0, 0, 250));
  EXPECT_EQ(VlnLocalToUtcTimeStamp(Ts(2009, 3, 25, 11)), Ts(2009, 3, 25, 10));
  EXPECT_EQ(VlnLocalToUtcTimeStamp(Ts(2009, 7, 1, 12, 0, 0, 250)), Ts(2009, 7, 1, 10, 0, 0, 250));
  // Across midnight and the year end.
  EXPECT_EQ(VlnUtcToLocalTimeStamp(Ts(2008, 12, 31, 23, 30)), Ts(2009, 1, 1, 0, 30));
  EXPECT_EQ(VlnLocalToUtcTimeStamp(Ts(2009, 1, 1, 0, 30)), Ts(2008, 12, 31, 23, 30));
  // Without a date the result has none.
  TVlnTimeStamp dateless = VlnUtcToLocalTimeStamp(TVlnTimeStamp{0, 36000000});
  EXPECT_EQ(dateless.Date, 0);
  // With no date to go by, either offset is accepted: 11:00 for winter or 12:00 for summer.
  EXPECT_TRUE(dateless.Time == 39600000 || dateless.Time == 43200000);
  EXPECT_EQ(VlnLocalToUtcTimeStamp(TVlnTimeStamp{-5, 36000000}).Date, 0);
}
