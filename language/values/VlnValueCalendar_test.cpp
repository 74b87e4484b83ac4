// Calendar arithmetic of values against Python's datetime module: timestamps
// plus and minus real and whole days, timestamp differences, dates plus real
// days and times plus real minutes, over random dates of the whole calendar
// (testdata/gen_calendar_arithmetic.py writes the table).
#include <gtest/gtest.h>

#include "language/testsupport/ValueBuilders.h"
#include "language/values/VlnValueArithmetic.h"

using namespace vln_test;

namespace {

// Replays rows of precomputed calendar arithmetic through VlnAddValues and VlnSubtractValues. Each
// struct is the row type of one table in the included file, which is why the structs have to stand
// before that include and keep their member order. The tests build operands from a row, run the
// operator in place and compare the result with the row's expected members; timestamp sums are
// also subtracted back to their start.
struct StampPlusReal {
  int year, month, day, ms;
  double days;
  bool inCalendar;
  int toYear, toMonth, toDay, toMs;
};
struct StampPlusInt {
  int year, month, day, ms;
  int64_t days;
  bool inCalendar;
  int toYear, toMonth, toDay, toMs;
};
// One pair of timestamps used twice: their difference in days as a Real, and a whole day number
// minus the second timestamp in milliseconds.
struct StampDifference {
  int year, month, day, ms;
  int year2, month2, day2, ms2;
  double days;
  int64_t dayNumber;
  int64_t dayNumberMinusSecondMs;
};
struct DatePlusReal {
  int64_t dayNumber;
  double days;
  int64_t result;
};
// Start and result are ticks of a time of day, the unit held in Num; only the amount added is in
// minutes.
struct TimePlusMinutes {
  int64_t ticks;
  double minutes;
  int64_t result;
};

#include "language/values/testdata/calendar_arithmetic_golden.inc"

// With hour, minute and second at 0, ms has to carry the whole time of day; noon is 43,200,000.
TVlnVariant StampOf(int year, int month, int day, int ms) { return Stamp(year, month, day, 0, 0, 0, ms); }

class CalendarArithmeticTest : public ::testing::Test {
 protected:
  std::u16string errorText;
  TVlnValueScope scope{errorText};
};

// Shared by the Real and the Integer tables; make wraps the plain number in a value of the
// matching type.
template <typename Row, typename Days>
void CheckStampPlus(TVlnValueScope& scope, const Row& row, Days days, TVlnVariant (*make)(Days)) {
  SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month) + "-" + std::to_string(row.day) + " " +
               std::to_string(row.ms) + " + " + std::to_string(days));
  TVlnVariant value = StampOf(row.year, row.month, row.day, row.ms);
  int status = VlnAddValues(scope, value, make(days));
  // Outside the calendar only the status is checked, and the row's target members are not read.
  if (!row.inCalendar) {
    EXPECT_EQ(status, -43);
    return;
  }
  // Leaves only this helper on failure, so the caller's loop still goes on to the next row.
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(SameValue(value, StampOf(row.toYear, row.toMonth, row.toDay, row.toMs))) << Describe(value);
  // Subtracting the same amount comes back.
  EXPECT_EQ(VlnSubtractValues(scope, value, make(days)), 0);
  EXPECT_TRUE(SameValue(value, StampOf(row.year, row.month, row.day, row.ms))) << Describe(value);
}

TEST_F(CalendarArithmeticTest, TimestampPlusRealDays) {
  for (const StampPlusReal& row : kStampPlusReal) CheckStampPlus<StampPlusReal, double>(scope, row, row.days, &Real);
}

TEST_F(CalendarArithmeticTest, TimestampPlusWholeDays) {
  for (const StampPlusInt& row : kStampPlusInt) CheckStampPlus<StampPlusInt, int64_t>(scope, row, row.days, &Int);
}

TEST_F(CalendarArithmeticTest, TimestampDifferences) {
  for (const StampDifference& row : kStampDifference) {
    TVlnVariant a = StampOf(row.year, row.month, row.day, row.ms);
    TVlnVariant b = StampOf(row.year2, row.month2, row.day2, row.ms2);
    // Subtraction overwrites its left operand, so it works on a copy of a.
    TVlnVariant difference = a;
    ASSERT_EQ(VlnSubtractValues(scope, difference, b), 0);
    EXPECT_TRUE(SameValue(difference, Real(row.days))) << Describe(difference);
    TVlnVariant ms = Int(row.dayNumber);
    ASSERT_EQ(VlnSubtractValues(scope, ms, b), 0);
    EXPECT_TRUE(SameValue(ms, Int(row.dayNumberMinusSecondMs))) << Describe(ms);
  }
}

TEST_F(CalendarArithmeticTest, DatePlusRealDays) {
  for (const DatePlusReal& row : kDatePlusReal) {
    TVlnVariant value = DayValue(row.dayNumber);
    ASSERT_EQ(VlnAddValues(scope, value, Real(row.days)), 0);
    EXPECT_TRUE(SameValue(value, DayValue(row.result))) << row.dayNumber << " + " << row.days;
  }
}

TEST_F(CalendarArithmeticTest, TimePlusRealMinutes) {
  for (const TimePlusMinutes& row : kTimePlusMinutes) {
    TVlnVariant value;
    // Sets the ticks directly, so a row can start at a point of the day finer than whole minutes.
    VlnVarSetTime(value, row.ticks);
    ASSERT_EQ(VlnAddValues(scope, value, Real(row.minutes)), 0);
    EXPECT_EQ(value.Num, row.result) << row.ticks << " + " << row.minutes;
  }
}

}  // namespace
