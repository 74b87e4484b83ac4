// Date and time built-ins.  Dates, times and timestamps come in through the
// timestamp reader (a date is that day at midnight, a time of day lies on
// day 0, null is the empty timestamp); the texts are the engine's
// (VlnDateText), so the format settings decide them.
#include "language/functions/VlnDateFunctions.h"

#include <string>

#include "foundation/VlnDateText.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// Implements the date and time functions of the language and lists them in a table that
// VlnDateFunctionTable hands out. A handler from that table checks the argument count, converts
// the arguments and passes plain values to a VlnFn function, which computes the result and stores
// it or reports an error. Inside a timestamp the date is packed and the time is in milliseconds,
// whereas date results are set as day numbers and time results as ticks, so the conversions
// between them matter. Outside execution several functions give a value of the right type without
// an error.
constexpr int32_t kLastPackedDate = 5119903;  // 31 December 9999
// Days 1 to 366 make up the leap year 0, so year 1 begins with day 367. VlnFnIntervalBound refuses
// results that fall on those 366 days.
constexpr int64_t kFirstDayNumber = 367;      // 1 January 1
constexpr int64_t kLastDayNumber = 3652425;   // 31 December 9999

int32_t DaysOf(const TVlnTimeStamp& t) { return VlnDateToDays(t.Date); }

int PartOfDate(const TVlnTimeStamp& t, int which) {
  // An empty date gives 0 for each part and is not unpacked.
  if (t.Date == 0) return 0;
  int y, m, d;
  VlnUnpackDate(t.Date, y, m, d);
  return which == 0 ? d : which == 1 ? m : y;
}

std::u16string Decimal(int64_t n) { return hvAsciiToWide(std::to_string(n)); }

}  // namespace

int64_t VlnFnDay(const TVlnTimeStamp& t) { return PartOfDate(t, 0); }
int64_t VlnFnMonth(const TVlnTimeStamp& t) { return PartOfDate(t, 1); }
int64_t VlnFnYear(const TVlnTimeStamp& t) { return PartOfDate(t, 2); }
// Time counts milliseconds since midnight. For 13:45:30.250 it is 49530250: divided by 3600000
// that is 13, by 60000 it is 825 and modulo 60 gives 45, by 1000 it is 49530 and modulo 60 gives
// 30, and the remainder modulo 1000 is 250.
int64_t VlnFnHour(const TVlnTimeStamp& t) { return t.Time / 3600000; }
int64_t VlnFnMinute(const TVlnTimeStamp& t) { return t.Time / 60000 % 60; }
int64_t VlnFnSecond(const TVlnTimeStamp& t) { return t.Time / 1000 % 60; }
int64_t VlnFnMillisecond(const TVlnTimeStamp& t) { return t.Time % 1000; }
int64_t VlnFnWeek(const TVlnTimeStamp& t) { return VlnWeekOfYear(t.Date); }

int64_t VlnFnWeekDayNo(const TVlnTimeStamp& t) {
  // A missing date has no weekday, as it has no day, month or week.
  if (t.Date == 0) return 0;
  // Monday is 1 and Sunday 7. Day 367, a Monday, gives 371 % 7 = 0 and so 1; the next day gives 2.
  return (static_cast<int64_t>(DaysOf(t)) + 4) % 7 + 1;
}

std::u16string VlnFnDayOfWeek(const TVlnTimeStamp& t) {
  if (t.Date == 0) return std::u16string();
  return hvAnsiToWide(VlnWeekdayName(DaysOf(t)));
}

std::u16string VlnFnDateStr(const TVlnTimeStamp& t) { return hvAnsiToWide(VlnDateToStrFmt(t.Date)); }

int VlnTimeKindOfPrecision(int64_t precision) {
  // Precision 0 gives the same kind as 3, and 1 or a negative value the same as 2. 2, 3 and 4
  // stand for themselves, and larger values are cut to 4.
  if (precision == 0) return 3;
  if (precision <= 1) return 2;  // 1, and below 0 as the smallest kind of text
  if (precision > 4) return 4;
  return static_cast<int>(precision);
}

namespace {

bool TimeInRange(TVlnFunctionContext& ctx, const TVlnTimeStamp& t) {
  // The upper bound is included, so a time of exactly 24 hours passes. Outside execution false
  // comes back without an error, and the callers then return an empty text.
  if (t.Time >= 0 && t.Time <= VlnMsPerDay) return true;
  if (ctx.Executing) ctx.SetError(49, u"Time");
  return false;
}

}  // namespace

void VlnFnTimeStr(TVlnFunctionContext& ctx, const TVlnTimeStamp& t, int64_t precision, TVlnVariant& result) {
  if (!TimeInRange(ctx, t)) return VlnSetTextResult(result, std::u16string());
  VlnSetTextResult(result, hvAnsiToWide(VlnTimeToStrFmt(t.Time, VlnTimeKindOfPrecision(precision))));
}

void VlnFnDateTimeStr(TVlnFunctionContext& ctx, const TVlnTimeStamp& t, int64_t precision, TVlnVariant& result) {
  if (!TimeInRange(ctx, t)) return VlnSetTextResult(result, std::u16string());
  // The limit equals 9999 * 512 + 12 * 32 + 31, with the year in the highest place, so a plain
  // comparison of packed dates follows the calendar.
  if (t.Date < 0 || t.Date > kLastPackedDate) {
    if (ctx.Executing) ctx.SetError(49, u"Date");
    return VlnSetTextResult(result, std::u16string());
  }
  VlnSetTextResult(result, hvAnsiToWide(VlnTimeStampToStrFmt(t, VlnTimeKindOfPrecision(precision))));
}

void VlnFnDateTimeVal(TVlnFunctionContext& ctx, const std::u16string& text, TVlnVariant& result) {
  TVlnTimeStamp t;
  // An empty text is no error and gives the empty timestamp; a text that cannot be read gives
  // null, with error 137 during execution.
  if (text.empty()) return VlnVarSetTimeStamp(result, t);
  if (VlnStrToTimeStampW(text, t) != 0) {
    if (ctx.Executing) ctx.SetError(137, text);
    return VlnVarSetNull(result);
  }
  VlnVarSetTimeStamp(result, t);
}

namespace {

bool CheckDate(TVlnFunctionContext& ctx, int64_t y, int64_t m, int64_t d) {
  // The month's length is looked up last, once year and month are known to be in range and fit
  // into int. 29 February 2023 fails here, and the error text is "2023-2-29", without padding.
  bool valid = y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 &&
               d <= VlnDaysInMonth(static_cast<int>(y), static_cast<int>(m));
  if (!valid) ctx.SetError(137, Decimal(y) + u"-" + Decimal(m) + u"-" + Decimal(d));
  return valid;
}

bool CheckTime(TVlnFunctionContext& ctx, int64_t h, int64_t mi, int64_t s, int64_t ms) {
  // Unlike TimeInRange this refuses hour 24; the last time accepted is 23:59:59.999.
  bool valid = h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59 && ms >= 0 && ms <= 999;
  if (!valid) ctx.SetError(140, Decimal(h) + u":" + Decimal(mi) + u":" + Decimal(s) + u"." + Decimal(ms));
  return valid;
}

// The values must have passed CheckTime, as the casts would cut larger numbers silently.
int32_t MsOf(int64_t h, int64_t mi, int64_t s, int64_t ms) {
  return VlnEncodeTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), static_cast<int>(ms));
}

}  // namespace

void VlnFnMakeDate(TVlnFunctionContext& ctx, int64_t year, int64_t month, int64_t day, TVlnVariant& result) {
  // Outside execution the parts are not looked at; today's date merely supplies a value of the
  // right type. During execution a wrong part sets the error and leaves the result untouched.
  if (!ctx.Executing) return VlnVarSetDate(result, VlnDateToDays(VlnToday()));
  if (!CheckDate(ctx, year, month, day)) return;
  VlnVarSetDate(result, VlnDateToDays(VlnPackDate(static_cast<int>(year), static_cast<int>(month),
                                                  static_cast<int>(day))));
}

void VlnFnMakeTime(TVlnFunctionContext& ctx, int64_t hour, int64_t minute, int64_t second, int64_t ms,
                   TVlnVariant& result) {
  if (!ctx.Executing) return VlnVarSetTime(result, 0);
  if (!CheckTime(ctx, hour, minute, second, ms)) return;
  VlnVarSetTime(result, VlnMsToTicks(MsOf(hour, minute, second, ms)));
}

void VlnFnMakeDateTime(TVlnFunctionContext& ctx, const int64_t p[7], TVlnVariant& result) {
  if (!ctx.Executing) return VlnVarSetTimeStamp(result, TVlnTimeStamp{VlnToday(), 0});
  // The parts are year, month, day, hour, minute, second and millisecond. The date is checked
  // first, so when both halves are wrong the error is the date's.
  if (!CheckDate(ctx, p[0], p[1], p[2]) || !CheckTime(ctx, p[3], p[4], p[5], p[6])) return;
  VlnVarSetTimeStamp(result, TVlnTimeStamp{VlnPackDate(static_cast<int>(p[0]), static_cast<int>(p[1]),
                                                       static_cast<int>(p[2])),
                                           MsOf(p[3], p[4], p[5], p[6])});
}

// VlnToday gives a packed date, which has to become a day number before it can be a date result.
void VlnFnToday(TVlnVariant& result) { VlnVarSetDate(result, VlnDateToDays(VlnToday())); }
void VlnFnNow(TVlnVariant& result) { VlnVarSetTime(result, VlnNowTicks()); }

void VlnFnCurrentTimeStamp(TVlnVariant& result) {
  VlnVarSetTimeStamp(result, VlnMakeTimeStamp(VlnToday(), VlnNowTicks()));
}

void VlnFnIntervalBound(TVlnFunctionContext& ctx, double t, int64_t interval, int64_t bound, double offset,
                        TVlnVariant& result) {
  // Days outside the calendar cannot become timestamps: the conversion's
  // range error, in every mode.
  auto inCalendar = [](double x) { return x >= 0 && x < kLastDayNumber + 1; };
  // Written as a test for being inside the range, this refuses NaN too, since its comparisons are
  // false.
  if (!inCalendar(t) || !inCalendar(offset)) return ctx.SetError(vleOutOfRange);
  TVlnTimeStamp stamp = VlnTimeStampFromDateTime(t);
  TVlnTimeStamp base = VlnTimeStampFromDateTime(offset);
  // Bounds other than 1 and 2 count as 0.
  int mode = bound == 1 || bound == 2 ? static_cast<int>(bound) : 0;
  // An interval of 0 has no grid and must not reach the division below.
  bool fits = interval != 0;
  if (fits) {
    // The grid point first, with every step checked: a huge interval must
    // not wrap into a date of the calendar.
    int64_t k = VlnTimeStampDiffMs(stamp, base) / interval;
    // With base 0, an interval of 900000 (15 minutes) and the time 10:20, k is 37200000 / 900000 =
    // 41. Mode 0 gives 41 intervals, 10:15; mode 2 gives 42, 10:30; mode 1 adds half an interval
    // to the lower bound, 10:22:30.
    int64_t shift = 0, total = 0;
    // The builtins return true on overflow, and the chain stops at the first one, so total counts
    // only when wraps is false.
    bool wraps = __builtin_mul_overflow(mode == 2 ? k + 1 : k, interval, &shift) ||
                 (mode == 1 && __builtin_add_overflow(shift, interval / 2, &shift)) ||
                 __builtin_add_overflow(static_cast<int64_t>(VlnDateToDays(base.Date)) * VlnMsPerDay + base.Time,
                                        shift, &total);
    // Day 0 holds the grid of times without a date; dated results lie in
    // the years 1 to 9999.
    fits = !wraps && ((total >= 0 && total < VlnMsPerDay) ||
                      (total >= kFirstDayNumber * VlnMsPerDay && total < (kLastDayNumber + 1) * VlnMsPerDay));
  }
  // The timestamp is returned unaligned in this case, with the error added during execution.
  if (!fits) {
    if (ctx.Executing) ctx.SetError(vleOutOfRange);
    return VlnVarSetTimeStamp(result, stamp);
  }
  // The alignment is done after the checks above have shown that the grid point lies within the
  // calendar.
  VlnVarSetTimeStamp(result, VlnAlignTimeStamp(stamp, mode, base, interval));
}

namespace {

// ---- the argument forms ----

template <int64_t (*F)(const TVlnTimeStamp&)>
void StampToInteger(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  // The function to call is a template argument, so each instance is an ordinary function that
  // fits into the table. The count is checked first, which guarantees that args[0] exists.
  TVlnTimeStamp t;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgTimeStamp(ctx, args[0], t)) return;
  VlnSetIntegerResult(result, F(t));
}

template <std::u16string (*F)(const TVlnTimeStamp&)>
void StampToText(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  TVlnTimeStamp t;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgTimeStamp(ctx, args[0], t)) return;
  VlnSetTextResult(result, F(t));
}

template <void (*F)(TVlnFunctionContext&, const TVlnTimeStamp&, int64_t, TVlnVariant&)>
void StampWithPrecision(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  TVlnTimeStamp t;
  // Left out, the precision is 2, which VlnTimeKindOfPrecision keeps as 2; an explicit 0 would
  // give 3.
  int64_t precision = 2;
  if (!VlnCheckArgCount(ctx, args, 1, 2) || !VlnArgTimeStamp(ctx, args[0], t)) return;
  if (args.size() > 1 && !VlnArgInteger(ctx, args[1], precision)) return;
  F(ctx, t, precision, result);
}

void DateTimeVal(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string text;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgString(ctx, args[0], text)) return;
  VlnFnDateTimeVal(ctx, text, result);
}

void IntervalBound(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  // Without the optional arguments the bound is 0 and the grid starts at midnight of day 0.
  double t = 0, offset = 0;
  int64_t interval = 0, bound = 0;
  if (!VlnCheckArgCount(ctx, args, 2, 4) || !VlnArgReal(ctx, args[0], t) || !VlnArgInteger(ctx, args[1], interval))
    return;
  if (args.size() > 2 && !VlnArgInteger(ctx, args[2], bound)) return;
  if (args.size() > 3 && !VlnArgReal(ctx, args[3], offset)) return;
  VlnFnIntervalBound(ctx, t, interval, bound, offset, result);
}

void CombineDateTime(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int32_t days = 0;
  int64_t ticks = 0;
  if (!VlnCheckArgCount(ctx, args, 2, 2) || !VlnArgDate(ctx, args[0], days, false) || !VlnArgTime(ctx, args[1], ticks))
    return;
  VlnVarSetTimeStamp(result, VlnMakeTimeStamp(days, ticks));
}

// Integer parts with their defaults; false after an argument error.
bool Parts(TVlnFunctionContext& ctx, TVlnFunctionArgs args, size_t maximum, int64_t* parts) {
  // The caller fills parts with its defaults and must provide room for maximum entries. The count
  // check keeps the loop within them, and parts not given keep their defaults.
  if (!VlnCheckArgCount(ctx, args, 1, maximum)) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (!VlnArgInteger(ctx, args[i], parts[i])) return false;
  return true;
}

void MakeDate(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  // Month and day default to 1, so MakeDate(2024) is 1 January 2024. The year's 0 is always
  // replaced, because Parts demands at least one argument.
  int64_t p[3] = {0, 1, 1};
  if (Parts(ctx, args, 3, p)) VlnFnMakeDate(ctx, p[0], p[1], p[2], result);
}

void MakeTime(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t p[4] = {0, 0, 0, 0};
  if (Parts(ctx, args, 4, p)) VlnFnMakeTime(ctx, p[0], p[1], p[2], p[3], result);
}

void MakeDateTime(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  // The date parts after the year default to 1 and the time parts to 0, so MakeDateTime(2024, 3)
  // is midnight on 1 March 2024.
  int64_t p[7] = {0, 1, 1, 0, 0, 0, 0};
  if (Parts(ctx, args, 7, p)) VlnFnMakeDateTime(ctx, p, result);
}

void Today(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  if (VlnCheckArgCount(ctx, args, 0, 0)) VlnFnToday(result);
}

void Now(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  if (VlnCheckArgCount(ctx, args, 0, 0)) VlnFnNow(result);
}

// The pair of numbers at the start of a row is different in every row, and a new row has to keep
// it so. Handlers built from a template differ in their template argument alone.
const TVlnFunctionEntry kTable[] = {
    {200, 1, "Day", StampToInteger<VlnFnDay>},
    {200, 2, "Month", StampToInteger<VlnFnMonth>},
    {200, 3, "Year", StampToInteger<VlnFnYear>},
    {200, 4, "TimeStr", StampWithPrecision<VlnFnTimeStr>},
    {200, 5, "DateStr", StampToText<VlnFnDateStr>},
    {200, 6, "DayOfWeek", StampToText<VlnFnDayOfWeek>},
    {200, 7, "Week", StampToInteger<VlnFnWeek>},
    {200, 8, "DateTimeStr", StampWithPrecision<VlnFnDateTimeStr>},
    {200, 9, "DateTimeVal", DateTimeVal},
    {200, 10, "Hour", StampToInteger<VlnFnHour>},
    {200, 11, "Minute", StampToInteger<VlnFnMinute>},
    {200, 12, "Second", StampToInteger<VlnFnSecond>},
    {200, 13, "Millisecond", StampToInteger<VlnFnMillisecond>},
    {200, 14, "IntervalBound", IntervalBound},
    {200, 15, "CombineDateTime", CombineDateTime},
    {200, 16, "WeekDayNo", StampToInteger<VlnFnWeekDayNo>},
    {200, 17, "MakeDate", MakeDate},
    {200, 18, "MakeTime", MakeTime},
    {200, 19, "MakeDateTime", MakeDateTime},
    {207, 33, "Today", Today},
    {207, 34, "Now", Now},
};

}  // namespace

// The span refers to a static array, so it stays valid for as long as the program runs.
std::span<const TVlnFunctionEntry> VlnDateFunctionTable() { return kTable; }
