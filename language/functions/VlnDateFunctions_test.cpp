// Date and time built-ins: the edge cases of the rules, the format settings
// changing the texts, the executing/not executing difference, and random
// arguments against golden tables that Python's datetime wrote
// (testdata/gen_golden.py).
#include "language/functions/VlnDateFunctions.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/VlnDateText.h"
#include "language/functions/testdata/VlnGoldenRows.h"
#include "language/testsupport/VlnFunctionTesting.h"

using namespace vln_function_testing;

namespace {

#include "language/functions/testdata/golden_dates.inc"

// The format settings are process-wide: every test leaves them at 0.
class VlnDateFunctionsTest : public ::testing::Test {
 protected:
  // GoogleTest runs this even after an ASSERT has left a test early, so a failing test does not
  // hand its formats on to the next one.
  void TearDown() override { VlnSetDateTimeFormats(0, 0); }
};

// The clock parts default to 0, so StampOf(2024, 1, 1) is that day at midnight. The date goes in
// packed and the time as milliseconds of the day, unlike DateOf, which takes a day number.
TVlnVariant StampOf(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return Stamp(VlnPackDate(y, m, d), VlnEncodeTime(h, mi, s, ms));
}

// A wrong type is reported but does not stop the test; Num is returned all the same, so the
// caller's comparison may then fail a second time.
int64_t IntOf(const TVlnVariant& v) {
  EXPECT_EQ(v.VType, ValueType::Integer);
  return v.Num;
}

// A timestamp value keeps its packed date in Ref and its milliseconds in Num, the layout the
// argument readers also rely on.
TVlnTimeStamp StampValue(const TVlnVariant& v) {
  EXPECT_EQ(v.VType, ValueType::TimeStamp);
  return TVlnTimeStamp{v.Ref, static_cast<int32_t>(v.Num)};
}

TEST_F(VlnDateFunctionsTest, CalendarAgainstPython) {
  TVlnFunctionContext ctx;
  for (const GoldenDate& g : kGoldenDates) {
    TVlnVariant date = DateOf(g.days);  // a date reads as that day at midnight
    // Asserted rather than expected: if packing and day numbers disagree with the table, the
    // routines below would be compared against the wrong day.
    ASSERT_EQ(VlnDateToDays(VlnPackDate(g.year, g.month, g.day)), g.days) << g.year << "-" << g.month << "-" << g.day;
    EXPECT_EQ(IntOf(Call(ctx, 200, 1, {date})), g.day);
    EXPECT_EQ(IntOf(Call(ctx, 200, 2, {date})), g.month);
    EXPECT_EQ(IntOf(Call(ctx, 200, 3, {date})), g.year);
    EXPECT_EQ(IntOf(Call(ctx, 200, 7, {date})), g.week) << g.year << "-" << g.month << "-" << g.day;
    EXPECT_EQ(IntOf(Call(ctx, 200, 16, {date})), g.weekday) << g.year << "-" << g.month << "-" << g.day;
  }
  EXPECT_EQ(ctx.ErrorNumber, 0);
}

TEST_F(VlnDateFunctionsTest, EdgeCasesOfTheRules) {
  TVlnFunctionContext ctx;
  EXPECT_EQ(IntOf(Call(ctx, 200, 16, {StampOf(2024, 1, 1)})), 1);
  // 1 January 2021 was a Friday, so by ISO 8601 it still belongs to week 53 of 2020; week 1 starts
  // on Monday, 4 January.
  EXPECT_EQ(IntOf(Call(ctx, 200, 7, {StampOf(2021, 1, 1)})), 53);
  EXPECT_EQ(IntOf(Call(ctx, 200, 7, {StampOf(2021, 1, 4)})), 1);
  // The timestamp reader turns null into the empty timestamp, which these routines answer with 0
  // and the two text routines below with an empty text, not with an error.
  for (uint8_t code : {1, 2, 3, 7, 16}) EXPECT_EQ(IntOf(Call(ctx, 200, code, {NullValue()})), 0) << int(code);
  EXPECT_EQ(Call(ctx, 200, 5, {NullValue()}).Str, u"");
  EXPECT_EQ(Call(ctx, 200, 6, {NullValue()}).Str, u"");
  TVlnVariant t = StampOf(2009, 12, 24, 18, 30, 5, 250);
  EXPECT_EQ(IntOf(Call(ctx, 200, 10, {t})), 18);
  EXPECT_EQ(IntOf(Call(ctx, 200, 11, {t})), 30);
  EXPECT_EQ(IntOf(Call(ctx, 200, 12, {t})), 5);
  EXPECT_EQ(IntOf(Call(ctx, 200, 13, {t})), 250);
  // A time is accepted where a timestamp is wanted; the 5 ticks beyond seven hours must not change
  // the hour.
  EXPECT_EQ(IntOf(Call(ctx, 200, 10, {TimeOf(VlnTicksPerHour * 7 + 5)})), 7);  // a time of day
  EXPECT_EQ(Call(ctx, 200, 8, {t, Int(3)}).Str, u"24.12.2009_18:30:05");
  EXPECT_EQ(Call(ctx, 200, 8, {t, Int(1)}).Str, u"24.12.2009_18:30");
  // Without a precision the text stops at the minutes, as with precision 1.
  EXPECT_EQ(Call(ctx, 200, 8, {t}).Str, u"24.12.2009_18:30");
  // Precision does not grow evenly: 0 counts as kind 3 and shows seconds, 1 counts as kind 2 and
  // does not, and 9 is cut to 4, which adds the milliseconds.
  EXPECT_EQ(Call(ctx, 200, 4, {t, Int(0)}).Str, u"18:30:05");
  EXPECT_EQ(Call(ctx, 200, 4, {t, Int(9)}).Str, u"18:30:05.250");
  EXPECT_EQ(Call(ctx, 200, 4, {t, Int(2)}).Str, u"18:30");
  EXPECT_EQ(Call(ctx, 200, 4, {t, Int(1)}).Str, u"18:30");
  EXPECT_EQ(Call(ctx, 200, 5, {t}).Str, u"24.12.2009");
  EXPECT_EQ(Call(ctx, 200, 8, {DateOf(0)}).Str, u"");  // no date: no text
  EXPECT_EQ(ctx.ErrorNumber, 0);
  // Weekday names follow the environment's time locale; the C locale stands
  // for German.
  if (VlnWeekdayName(VlnDateToDays(VlnPackDate(2024, 1, 1))) == "Montag") {
    // Reached only where the weekday names come out in German; under another locale the condition
    // above skips it instead of failing.
    EXPECT_EQ(Call(ctx, 200, 6, {StampOf(2024, 1, 1)}).Str, u"Montag");
  }
}

TEST_F(VlnDateFunctionsTest, FormatSettingsChangeTheTexts) {
  TVlnFunctionContext ctx;
  // Single-digit parts show where a setting pads with zeros, and a day that differs from the month
  // shows their order: 4 March is "4.03.09" under date setting 1 and "3/4/09" under 2. Hour 18
  // makes the 12-hour clock of time setting 2 visible as "6:05:09 pm".
  TVlnVariant t = StampOf(2009, 3, 4, 18, 5, 9, 7);
  struct Case {
    int16_t date, time;
    const char16_t *dateStr, *dateTimeStr, *timeStr4;
  } cases[] = {
      {0, 0, u"04.03.2009", u"04.03.2009_18:05:09", u"18:05:09.007"},
      {1, 0, u"4.03.09", u"4.03.09 18:05:09", u"18:05:09.007"},
      {2, 1, u"3/4/09", u"3/4/09 18:05:09", u"18:05:09,007"},
      {3, 2, u"2009-03-04", u"2009-03-04 6:05:09 pm", u"6:05:09.007 pm"},
      {0, 2, u"04.03.2009", u"04.03.2009 6:05:09 pm", u"6:05:09.007 pm"},
  };
  for (const Case& c : cases) {
    VlnSetDateTimeFormats(c.date, c.time);
    EXPECT_EQ(Call(ctx, 200, 5, {t}).Str, c.dateStr) << c.date << "/" << c.time;
    // Only the row with both settings at 0 joins date and time with an underscore; changing either
    // one gives a space, as the last row shows for the time setting alone.
    EXPECT_EQ(Call(ctx, 200, 8, {t, Int(3)}).Str, c.dateTimeStr) << c.date << "/" << c.time;
    EXPECT_EQ(Call(ctx, 200, 4, {t, Int(4)}).Str, c.timeStr4) << c.date << "/" << c.time;
  }
}

TEST_F(VlnDateFunctionsTest, StampTextsAgainstPython) {
  TVlnFunctionContext ctx;
  for (const GoldenStampText& g : kGoldenStampTexts) {
    // Each row carries its own settings, so they must be set before the calls, which read them
    // while building the text.
    VlnSetDateTimeFormats(g.dateSetting, g.timeSetting);
    TVlnVariant t = Stamp(VlnDaysToDate(g.days), g.ms);
    EXPECT_EQ(Call(ctx, 200, 8, {t, Int(g.precision)}).Str, g.dateTimeStr)
        << g.days << " " << g.ms << " " << g.dateSetting << "/" << g.timeSetting << " " << g.precision;
    EXPECT_EQ(Call(ctx, 200, 4, {t, Int(g.precision)}).Str, g.timeStr);
  }
  EXPECT_EQ(ctx.ErrorNumber, 0);
}

// Out-of-range parts: error 49 only when executing, the empty text always.
TEST_F(VlnDateFunctionsTest, RangeErrorsOfTheTexts) {
  // The times lie one millisecond outside either end of the day, and `which` names the half of the
  // timestamp that the error text must blame.
  struct Case {
    uint8_t code;
    int32_t packed, ms;
    const char16_t* which;
  } cases[] = {
      {4, VlnPackDate(2000, 1, 1), -1, u"Time"},
      {4, VlnPackDate(2000, 1, 1), VlnMsPerDay + 1, u"Time"},
      {8, VlnPackDate(2000, 1, 1), VlnMsPerDay + 1, u"Time"},
      {8, 5119904, 0, u"Date"},
      {8, -5, 0, u"Date"},
  };
  for (const Case& c : cases) {
    for (bool executing : {false, true}) {
      // A new context for each call keeps an error of the executing run from showing up in another
      // one.
      TVlnFunctionContext ctx;
      ctx.Executing = executing;
      TVlnVariant r = Call(ctx, 200, c.code, {Stamp(c.packed, c.ms)});
      EXPECT_EQ(r.VType, ValueType::String);
      EXPECT_EQ(r.Str, u"");
      EXPECT_EQ(ctx.ErrorNumber, executing ? 49 : 0);
      EXPECT_EQ(ctx.ErrorText, executing ? c.which : u"");
    }
  }
  TVlnFunctionContext ctx;
  // A full day of milliseconds is the last value accepted, one less than the failing rows above,
  // and prints as 24:00 rather than wrapping round to 00:00.
  EXPECT_EQ(Call(ctx, 200, 4, {Stamp(0, VlnMsPerDay)}).Str, u"24:00");  // 24:00 is within range
}

TEST_F(VlnDateFunctionsTest, DateTimeValReadsTheEngineTexts) {
  TVlnFunctionContext ctx;
  ctx.Executing = true;
  EXPECT_EQ(StampValue(Call(ctx, 200, 9, {Text(u"24.12.2009_18:30:05")})),
            (TVlnTimeStamp{VlnPackDate(2009, 12, 24), VlnEncodeTime(18, 30, 5, 0)}));
  // A space serves as well as the underscore, and missing seconds are read as 0.
  EXPECT_EQ(StampValue(Call(ctx, 200, 9, {Text(u"24.12.2009 18:30")})),
            (TVlnTimeStamp{VlnPackDate(2009, 12, 24), VlnEncodeTime(18, 30, 0, 0)}));
  // An empty text is the empty timestamp, not an error, even when executing.
  EXPECT_EQ(StampValue(Call(ctx, 200, 9, {Text(u"")})), TVlnTimeStamp{});
  EXPECT_EQ(ctx.ErrorNumber, 0);
  for (bool executing : {false, true}) {
    TVlnFunctionContext c;
    c.Executing = executing;
    // Well formed, but February has no day 31, so the calendar check has to refuse it. The result
    // is null in both modes, and the error text repeats the input.
    std::u16string bad = u"31.02.2009_10:00";
    EXPECT_EQ(Call(c, 200, 9, {Text(bad)}).VType, ValueType::Null);
    EXPECT_EQ(c.ErrorNumber, executing ? 137 : 0);
    if (executing) {
      EXPECT_EQ(c.ErrorText, bad);
    }
  }
  // A long text is refused, not read past.
  TVlnFunctionContext c;
  EXPECT_EQ(Call(c, 200, 9, {Text(std::u16string(100000, u'9'))}).VType, ValueType::Null);
  // Here a valid date comes first, so the overlong run of digits is met in the time part instead
  // of the date part.
  EXPECT_EQ(Call(c, 200, 9, {Text(u"24.12.2009_" + std::u16string(100000, u'1'))}).VType, ValueType::Null);
}

TEST_F(VlnDateFunctionsTest, MakeFunctionsCheckOnlyWhenExecuting) {
  TVlnFunctionContext ctx;
  ctx.Executing = true;
  TVlnVariant r = Call(ctx, 200, 17, {Int(2009), Int(2), Int(29)});
  EXPECT_EQ(ctx.ErrorNumber, 137);
  EXPECT_EQ(ctx.ErrorText, u"2009-2-29");
  // A failing routine leaves the result as its caller prepared it, so the marker text must still
  // be there.
  EXPECT_EQ(r.Str, u"untouched");
  // The context is reused, so the error is cleared before the next case; otherwise a later check
  // could see the old number.
  ctx.ClearError();
  EXPECT_EQ(Call(ctx, 200, 17, {Int(2008), Int(2), Int(29)}).Num, VlnDateToDays(VlnPackDate(2008, 2, 29)));
  // A missing month or day counts as 1.
  EXPECT_EQ(Call(ctx, 200, 17, {Int(2009)}).Num, VlnDateToDays(VlnPackDate(2009, 1, 1)));
  // Building a time stops at 23:59:59.999, although the text functions accept 24:00. The missing
  // parts count as 0 and appear in the error text, without padding.
  r = Call(ctx, 200, 18, {Int(24)});
  EXPECT_EQ(ctx.ErrorNumber, 140);
  EXPECT_EQ(ctx.ErrorText, u"24:0:0.0");
  ctx.ClearError();
  r = Call(ctx, 200, 18, {Int(23), Int(59), Int(59), Int(999)});
  EXPECT_EQ(r.VType, ValueType::Time);
  // A time value holds ticks while VlnEncodeTime gives milliseconds, hence the conversion.
  EXPECT_EQ(r.Num, VlnMsToTicks(VlnEncodeTime(23, 59, 59, 999)));
  r = Call(ctx, 200, 19, {Int(2009), Int(12), Int(24), Int(18), Int(30)});
  EXPECT_EQ(StampValue(r), (TVlnTimeStamp{VlnPackDate(2009, 12, 24), VlnEncodeTime(18, 30, 0, 0)}));
  // Month 13 and hour 25 are both out of range, but a single error is reported, and it names the
  // date.
  Call(ctx, 200, 19, {Int(2009), Int(13), Int(1), Int(25)});  // the date is checked first
  EXPECT_EQ(ctx.ErrorNumber, 137);
  EXPECT_EQ(ctx.ErrorText, u"2009-13-1");
  ctx.ClearError();
  Call(ctx, 200, 19, {Int(2009), Int(12), Int(1), Int(0), Int(60)});
  EXPECT_EQ(ctx.ErrorNumber, 140);
  EXPECT_EQ(ctx.ErrorText, u"0:60:0.0");
  // A huge part is named as it was given.
  ctx.ClearError();
  // The error text must come from the full 64-bit argument; a year narrowed first would show
  // another number.
  Call(ctx, 200, 17, {Int(INT64_MAX)});
  EXPECT_EQ(ctx.ErrorText, u"9223372036854775807-1-1");

  // Not executing: placeholders, no error, whatever the parts.
  TVlnFunctionContext check;
  EXPECT_EQ(Call(check, 200, 17, {Int(2009), Int(2), Int(29)}).VType, ValueType::Date);
  EXPECT_EQ(Call(check, 200, 18, {Int(99)}).Num, 0);
  TVlnTimeStamp placeholder = StampValue(Call(check, 200, 19, {Int(-1), Int(99)}));
  EXPECT_EQ(placeholder.Time, 0);
  // The placeholder carries a real date, so it cannot be mistaken for the empty timestamp.
  EXPECT_NE(placeholder.Date, 0);
  EXPECT_EQ(check.ErrorNumber, 0);
}

TEST_F(VlnDateFunctionsTest, MakeDateAgainstPython) {
  for (const GoldenMakeDate& g : kGoldenMakeDates) {
    TVlnFunctionContext ctx;
    ctx.Executing = true;
    TVlnVariant r = Call(ctx, 200, 17, {Int(g.year), Int(g.month), Int(g.day)});
    // Negative days mark the rows whose parts form no date.
    if (g.days < 0) {
      EXPECT_EQ(ctx.ErrorNumber, 137) << g.year << "-" << g.month << "-" << g.day;
    } else {
      EXPECT_EQ(ctx.ErrorNumber, 0) << g.year << "-" << g.month << "-" << g.day;
      EXPECT_EQ(r.Num, g.days);
    }
  }
}

TEST_F(VlnDateFunctionsTest, IntervalBoundEdgeCases) {
  TVlnFunctionContext ctx;
  // With an interval of 900000 ms, 15 minutes, 10:07 lies between 10:00 and 10:15, and the middle
  // is 10:07:30. The calls below ask for these three points.
  TVlnVariant t = StampOf(2009, 5, 6, 10, 7);
  auto at = [](int h, int mi, int s) { return VlnEncodeTime(h, mi, s, 0); };
  EXPECT_EQ(StampValue(Call(ctx, 200, 14, {t, Int(900000), Int(0), Real(0)})).Time, at(10, 0, 0));
  EXPECT_EQ(StampValue(Call(ctx, 200, 14, {t, Int(900000), Int(1)})).Time, at(10, 7, 30));
  EXPECT_EQ(StampValue(Call(ctx, 200, 14, {t, Int(900000), Int(2)})).Time, at(10, 15, 0));
  EXPECT_EQ(StampValue(Call(ctx, 200, 14, {t, Int(900000), Int(7)})).Time, at(10, 0, 0));  // other bounds: 0
  EXPECT_EQ(StampValue(Call(ctx, 200, 14, {t, Int(900000)})).Date, VlnPackDate(2009, 5, 6));
  // Across a month end.
  TVlnVariant offset = StampOf(2009, 1, 31, 12);
  // The grid runs from noon to noon, so 00:30 on 1 February is 12.5 hours into the interval that
  // began on 31 January at 12:00.
  EXPECT_EQ(StampValue(Call(ctx, 200, 14, {StampOf(2009, 2, 1, 0, 30), Int(VlnMsPerDay), Int(0), offset})),
            (TVlnTimeStamp{VlnPackDate(2009, 1, 31), at(12, 0, 0)}));
  // A timestamp without a date lies on the grid of day 0.
  EXPECT_EQ(StampValue(Call(ctx, 200, 14, {Stamp(0, at(10, 7, 0)), Int(900000)})), (TVlnTimeStamp{0, at(10, 0, 0)}));
  EXPECT_EQ(ctx.ErrorNumber, 0);
  // No grid, or a grid point outside the calendar: the timestamp unchanged
  // and, when executing, error 43.
  for (int64_t interval : {int64_t(0), INT64_MAX, INT64_MIN, int64_t(4000000) * VlnMsPerDay}) {
    for (bool executing : {false, true}) {
      TVlnFunctionContext c;
      c.Executing = executing;
      EXPECT_EQ(StampValue(Call(c, 200, 14, {t, Int(interval), Int(2)})), StampValue(t)) << interval;
      EXPECT_EQ(c.ErrorNumber, executing ? 43 : 0) << interval;
    }
  }
  TVlnFunctionContext c;
  Call(c, 200, 14, {Real(-1), Int(1000)});
  EXPECT_EQ(c.ErrorNumber, 43);
  c.ClearError();
  Call(c, 200, 14, {t, Int(1000), Int(0), Real(1e300)});
  EXPECT_EQ(c.ErrorNumber, 43);
}

TEST_F(VlnDateFunctionsTest, IntervalBoundAgainstPython) {
  for (const GoldenInterval& g : kGoldenIntervals) {
    TVlnFunctionContext ctx;
    ctx.Executing = true;
    TVlnVariant t = Stamp(VlnDaysToDate(g.days), g.ms);
    TVlnVariant base = Stamp(VlnDaysToDate(g.baseDays), g.baseMs);
    TVlnVariant r = Call(ctx, 200, 14, {t, Int(g.interval), Int(g.bound), base});
    // A negative time marks the rows that must fail with error 43; they have no result to compare,
    // so the loop goes on.
    if (g.resultMs < 0) {
      EXPECT_EQ(ctx.ErrorNumber, 43) << g.days << " " << g.ms << " " << g.interval;
      continue;
    }
    EXPECT_EQ(ctx.ErrorNumber, 0) << g.days << " " << g.ms << " " << g.interval;
    EXPECT_EQ(StampValue(r), (TVlnTimeStamp{VlnPackDate(g.year, g.month, g.day), g.resultMs}))
        << g.days << " " << g.ms << " " << g.interval << " " << g.bound << " " << g.baseDays << " " << g.baseMs;
  }
}

TEST_F(VlnDateFunctionsTest, CombineAndClock) {
  TVlnFunctionContext ctx;
  TVlnVariant r = Call(ctx, 200, 15, {DateOf(100), TimeOf(VlnMsToTicks(5000))});  // day 100: not checked
  EXPECT_EQ(StampValue(r), (TVlnTimeStamp{VlnDaysToDate(100), 5000}));
  EXPECT_EQ(Call(ctx, 207, 33, {}).Num, VlnDateToDays(VlnToday()));
  TVlnVariant now = Call(ctx, 207, 34, {});
  EXPECT_EQ(now.VType, ValueType::Time);
  // The clock's exact value cannot be predicted, so the test checks that it lies within one day.
  EXPECT_GE(now.Num, 0);
  EXPECT_LT(now.Num, VlnTicksPerDay);
  TVlnVariant stamp;
  VlnFnCurrentTimeStamp(stamp);
  EXPECT_EQ(stamp.VType, ValueType::TimeStamp);
  EXPECT_EQ(ctx.ErrorNumber, 0);
}

// Timestamps no operation of the engine makes (packed dates with a month
// 15, negative fields, times beyond the day) pass every routine without a
// read or write outside the engine's tables; the texts stay within their
// widths.
TEST_F(VlnDateFunctionsTest, DamagedTimestampsStayWithinBounds) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 3000; ++i) {
    // One value in three spans all of int32_t, the rest stay in a range nearer to packed dates.
    // The time below alternates with a period of two, so six rounds cover each pairing of wild and
    // moderate halves.
    int32_t packed = i % 3 == 0 ? any(rng) : static_cast<int32_t>(rng() % 5200000);
    int32_t ms = i % 2 == 0 ? any(rng) : static_cast<int32_t>(rng() % VlnMsPerDay);
    VlnSetDateTimeFormats(static_cast<int16_t>(i % 4), static_cast<int16_t>(i % 3));
    for (bool executing : {false, true}) {
      TVlnFunctionContext ctx;
      ctx.Executing = executing;
      TVlnVariant t = Stamp(packed, ms);
      // The results are dropped on purpose: what matters is that the calls return, whatever number
      // or text they give.
      for (uint8_t code : {1, 2, 3, 5, 6, 7, 10, 11, 12, 13, 16}) Call(ctx, 200, code, {t});
      // Ten units is the width of a full date such as 24.12.2009.
      EXPECT_LE(Call(ctx, 200, 5, {t}).Str.size(), 10u);
      EXPECT_LE(Call(ctx, 200, 4, {t, Int(4)}).Str.size(), 20u);
      EXPECT_LE(Call(ctx, 200, 8, {t, Int(4)}).Str.size(), 30u);
      // The cast widens the first factor, so the product of two 32-bit values is formed in 64 bits
      // and cannot overflow.
      Call(ctx, 200, 14, {t, Int(static_cast<int64_t>(any(rng)) * any(rng)), Int(i % 3), Stamp(any(rng), ms)});
    }
  }
}

}  // namespace
