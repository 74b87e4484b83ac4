/*
 * Converts between packed dates, day numbers, milliseconds of the day, ticks and the platform's
 * date types. Calendar arithmetic turns a packed date into a day number, works on that number and
 * packs the result again. Day number 1 is 1 January of year 0, and 0 means "no date" in both
 * forms. Conversions between local time and UTC go through seconds since 1970 and the C library,
 * so they depend on the process's time zone.
 */
#include "foundation/VlnDate.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "foundation/hvObject.h"

namespace {

// Day number of 1 January 1970 and of 30 December 1899 (the platform
// date-time's day 0); the platform timestamp counts 366 days fewer.
constexpr int64_t kUnixEpochDays = 719529;
constexpr int64_t kDateTimeZeroDays = 693960;

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap64(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Counts the leap years from 0 up to the year before; the "+ 1" is year 0 itself. For 1970 that is
// 492 + 1 + 4 - 19 = 478. Year 0 is handled apart because the formula would already count one.
int64_t LeapDaysBefore64(int64_t year) {
  if (year == 0) return 0;
  int64_t y = year - 1;
  return y / 4 + 1 + y / 400 - y / 100;
}

int64_t DaysInMonth64(int64_t year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[month - 1] + (month == 2 && IsLeap64(year) ? 1 : 0);
}

// Rounds towards minus infinity, where plain division cuts towards zero: FloorDiv(-1, 7) is -1 and
// FloorMod(-1, 7) is 6. Dates before a reference day need this to land on the right day.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Adds without the undefined behaviour of a signed overflow: the sum wraps.
int64_t WrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int32_t PackedFromTm(const std::tm& tm) {
  return VlnPackDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int32_t MsOfDayFromTm(const std::tm& tm) { return ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000; }

}  // namespace

// The day takes 5 bits, the month 4, and the year the bits above, so 29 February 2024 is 2024 *
// 512 + 2 * 32 + 29 = 1036381. With the year on top, packed dates compare in calendar order.
// Ranges are not checked here; VlnTryPackDate does that.
int32_t VlnPackDate(int year, int month, int day) {
  uint32_t y = static_cast<uint16_t>(year);
  uint32_t m = static_cast<uint16_t>(month);
  uint32_t d = static_cast<uint16_t>(day);
  return static_cast<int32_t>((y << 9) | (m << 5) | d);
}

// Failure is -1 because 0 already stands for "no date".
int32_t VlnTryPackDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return -1;
  if (day < 1 || day > VlnDaysInMonth(year, month)) return -1;
  return VlnPackDate(year, month, day);
}

void VlnUnpackDate(int32_t packed, int& year, int& month, int& day) {
  if (packed == 0) {
    // A month of 1 keeps month-indexed lookups of callers in range.
    year = 0;
    month = 1;
    day = 0;
    return;
  }
  uint32_t p = static_cast<uint32_t>(packed);
  year = static_cast<int>(p >> 9);
  month = static_cast<int>((p >> 5) & 15);
  day = static_cast<int>(p & 31);
}

bool VlnIsLeapYear(int year) { return IsLeap64(year); }

int VlnDaysInMonth(int year, int month) { return static_cast<int>(DaysInMonth64(year, month)); }

// Returns -1 when a part is out of range. 24:00 is refused, so the largest result is 86399999.
int32_t VlnEncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return -1;
  return hour * 3600000 + minute * 60000 + second * 1000 + millisecond;
}

// Peels off one unit at a time. Hours are not wrapped at 24, so 90000000 ms gives hour 25.
void VlnDecodeTime(int32_t ms, int& hour, int& minute, int& second, int& millisecond) {
  hour = ms / 3600000;
  int32_t r = ms % 3600000;
  minute = r / 60000;
  r %= 60000;
  second = r / 1000;
  millisecond = r % 1000;
}

// Works like VlnDecodeTime but on ticks; what is left below a millisecond is returned in rest.
void VlnDecodeTicks(int64_t ticks, int& hour, int& minute, int& second, int& millisecond, int64_t& rest) {
  hour = static_cast<int>(ticks / VlnTicksPerHour);
  int64_t r = ticks % VlnTicksPerHour;
  minute = static_cast<int>(r / VlnTicksPerMinute);
  r %= VlnTicksPerMinute;
  second = static_cast<int>(r / VlnTicksPerSecond);
  r %= VlnTicksPerSecond;
  millisecond = static_cast<int>(r / VlnTicksPerMs);
  rest = r % VlnTicksPerMs;
}

int VlnTimeStampHour(const TVlnTimeStamp& t) { return t.Time / 3600000; }
int VlnTimeStampMinute(const TVlnTimeStamp& t) { return t.Time / 60000 % 60; }
int VlnTimeStampSecond(const TVlnTimeStamp& t) { return t.Time % 60000 / 1000; }
int VlnTimeStampMillisecond(const TVlnTimeStamp& t) { return t.Time % 1000; }

void VlnSetTimeStamp(int32_t packedDate, int32_t ms, TVlnTimeStamp& t) {
  t.Date = packedDate;
  t.Time = ms;
}

int32_t VlnDateToDays(int32_t packed) {
  if (packed == 0) return 0;
  // The sign is dropped, and widening first keeps the smallest 32-bit value from overflowing.
  int64_t p = std::llabs(static_cast<int64_t>(packed));
  int64_t year = p >> 9;
  int month = static_cast<int>((p >> 5) & 15);
  int64_t day = p & 31;
  int64_t days = LeapDaysBefore64(year) + year * 365 + day;
  // The month field can hold up to 15, so the loop also stops at 12. For 1 January 1970 it adds
  // nothing, and the result is 478 + 719050 + 1 = 719529.
  for (int m = 1; m < month && m <= 12; ++m) days += DaysInMonth64(year, m);
  return static_cast<int32_t>(days);
}

int32_t VlnDaysToDate(int32_t days) {
  if (days == 0) return 0;
  int64_t n = std::llabs(static_cast<int64_t>(days));
  // Dividing by 365 can guess the year too late but not too early, so the loop only steps back.
  // For 719529 the guess is 1971 with 114 left; minus 478 leap days that is -364, and adding the
  // 365 days of 1970 gives day 1 of 1970.
  int64_t year = n / 365;
  int64_t d = n % 365 - LeapDaysBefore64(year);
  while (d <= 0) {
    d += IsLeap64(year - 1) ? 366 : 365;
    --year;
  }
  int month = 1;
  while (month < 12 && d > DaysInMonth64(year, month)) {
    d -= DaysInMonth64(year, month);
    ++month;
  }
  return VlnPackDate(static_cast<int>(year), month, static_cast<int>(d));
}

int32_t VlnLeapDaysBefore(int32_t year) { return static_cast<int32_t>(LeapDaysBefore64(year)); }

// Day numbers at or before the end of year 0, including 0 for "no date", become platform day 1, so
// they do not survive a round trip.
int32_t VlnDaysToSysDays(int32_t days) { return days - 366 < 1 ? 1 : days - 366; }

int32_t VlnSysDaysToDays(int32_t sysDays) { return sysDays + 366; }

int32_t VlnToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return PackedFromTm(tm);
}

// FloorMod(days + 4, 7) is 0 for Monday and 3 for Thursday, so the subtraction goes back to Monday
// and the 3 leads on to Thursday of that week.
int32_t VlnWeekThursday(int32_t days) {
  return static_cast<int32_t>(days - FloorMod(static_cast<int64_t>(days) + 4, 7) + 3);
}

int VlnWeekOfYear(int32_t packed) {
  if (packed <= 0) return 0;
  // A week belongs to the year its Thursday falls in, and 4 January is always in week 1, as in ISO
  // 8601. For Friday, 1 January 2021, the Thursday is 31 December 2020 and the first Thursday of
  // 2020 is 2 January; 364 / 7 + 1 gives week 53.
  int32_t thursday = VlnWeekThursday(VlnDateToDays(packed));
  int year, month, day;
  VlnUnpackDate(VlnDaysToDate(thursday), year, month, day);
  int32_t jan4 = VlnDateToDays(VlnPackDate(year, 1, 4));
  return (thursday - VlnWeekThursday(jan4)) / 7 + 1;
}

// Sunday is 0 and Saturday 6: day 719529, a Thursday, gives 719534 mod 7 = 4.
int WeekdayOfDays(int32_t days) { return static_cast<int>(FloorMod(static_cast<int64_t>(days) + 5, 7)); }

TVlnTimeStamp VlnMakeTimeStamp(int32_t days, int64_t ticks) {
  return TVlnTimeStamp{VlnDaysToDate(days), static_cast<int32_t>(ticks / VlnTicksPerMs)};
}

TVlnTimeStamp VlnTicksToTimeStamp(int64_t ticks) { return VlnMakeTimeStamp(0, ticks); }

int VlnCompareTimeStamps(const TVlnTimeStamp& a, const TVlnTimeStamp& b) {
  // Times must lie within the day, or 24:00 of one date would sort before 0:00 of the next
  // although both are the same moment.
  if (a.Time < 0 || a.Time >= VlnMsPerDay || b.Time < 0 || b.Time >= VlnMsPerDay)
    throw EhvPreconditionFailed(std::string("Invalid time stamp in CompareTimeStamps"));
  if (a.Date != b.Date) return a.Date < b.Date ? -1 : 1;
  if (a.Time != b.Time) return a.Time < b.Time ? -1 : 1;
  return 0;
}

TVlnTimeStamp VlnAddMsToTimeStamp(const TVlnTimeStamp& t, int64_t ms) {
  int64_t total = WrappingAdd(ms, t.Time);
  int64_t rest = total % VlnMsPerDay;
  int64_t carry = total / VlnMsPerDay;
  // Division cuts towards zero, so a negative remainder borrows a day: midnight minus 1 ms becomes
  // the last millisecond of the day before.
  if (rest < 0) {
    rest += VlnMsPerDay;
    carry -= 1;
  }
  int64_t days = WrappingAdd(VlnDateToDays(t.Date), carry);
  return TVlnTimeStamp{VlnDaysToDate(static_cast<int32_t>(days)), static_cast<int32_t>(rest)};
}

int64_t VlnTimeStampDiffMs(const TVlnTimeStamp& a, const TVlnTimeStamp& b) {
  int64_t days = static_cast<int64_t>(VlnDateToDays(a.Date)) - VlnDateToDays(b.Date);
  return days * VlnMsPerDay + (static_cast<int64_t>(a.Time) - b.Time);
}

TVlnTimeStamp VlnAlignTimeStamp(const TVlnTimeStamp& t, int mode, const TVlnTimeStamp& base, int64_t step) {
  if (step == 0) throw EhvPreconditionFailed(std::string("Invalid step in AlignTimeStamp"));
  // Counts whole steps from base. With t 7 minutes after base and a step of 5 minutes, k is 1: the
  // default gives 5 minutes, mode 1 the middle of the step at 7:30, and mode 2 its end at 10
  // minutes.
  int64_t k = VlnTimeStampDiffMs(t, base) / step;
  int64_t offset;
  switch (mode) {
    case 1:
      offset = k * step + step / 2;
      break;
    case 2:
      offset = (k + 1) * step;
      break;
    default:
      offset = k * step;
      break;
  }
  return VlnAddMsToTimeStamp(base, offset);
}

TVlnTimeStamp VlnDateTimeToTimeStamp(TDateTime dt) {
  // Beyond a hundred million days no calendar date is meant; the bound keeps
  // the millisecond count inside 64 bits.
  if (!std::isfinite(dt) || std::fabs(dt) > 1e8) throw EConvertError(std::string("Invalid date-time value"));
  int64_t total = std::llround(dt * VlnMsPerDay);
  // Before day 0 the fraction of a platform date-time still counts forward within the day, so the
  // value is cut towards zero and the time taken as a magnitude: -1.25 is 29 December 1899, 6:00.
  // FloorDiv would give 18:00 on the day before.
  int64_t dayPart = total / VlnMsPerDay;
  int64_t ms = std::llabs(total % VlnMsPerDay);
  int64_t days = dayPart + kDateTimeZeroDays;
  TVlnTimeStamp t;
  t.Date = days - 366 <= 0 ? 0 : VlnDaysToDate(static_cast<int32_t>(days));
  t.Time = static_cast<int32_t>(ms);
  return t;
}

TDateTime VlnTimeStampToDateTime(const TVlnTimeStamp& t) {
  double datePart = 0;
  if (t.Date > 0) {
    int y, m, d;
    VlnUnpackDate(t.Date, y, m, d);
    // Packing the fields again rejects impossible dates, such as 31 April or a year above 9999,
    // before they are counted as days.
    if (VlnTryPackDate(y, m, d) < 0) throw EConvertError(std::string("Invalid argument to date encode"));
    datePart = static_cast<double>(VlnDateToDays(t.Date) - kDateTimeZeroDays);
  }
  if (t.Time < 0 || t.Time >= VlnMsPerDay) throw EConvertError(std::string("Invalid argument to time encode"));
  double timePart = static_cast<double>(t.Time) / VlnMsPerDay;
  // Mirrors VlnDateTimeToTimeStamp: before day 0 the time is subtracted, so -1 with 6:00 becomes
  // -1.25.
  return datePart >= 0 ? datePart + timePart : datePart - timePart;
}

// Takes this code's own day numbers, not those of TDateTime: 367.5 is noon on 1 January of year 1.
TVlnTimeStamp VlnTimeStampFromDateTime(double floatDays) {
  if (!std::isfinite(floatDays) || std::fabs(floatDays) > 2147483647.0)
    throw EConvertError(std::string("Invalid date-time value"));
  // A fraction that rounds to a whole day belongs to the next day; a negative
  // value still yields a time within the day.
  int64_t total = std::llround(floatDays * VlnMsPerDay);
  int64_t days = FloorDiv(total, VlnMsPerDay);
  int64_t ms = FloorMod(total, VlnMsPerDay);
  return TVlnTimeStamp{VlnDaysToDate(static_cast<int32_t>(days)), static_cast<int32_t>(ms)};
}

double VlnTimeStampToFloat(const TVlnTimeStamp& t) {
  return VlnDateToDays(t.Date) + static_cast<double>(t.Time) / VlnMsPerDay;
}

TSysTimeStamp VlnTimeStampToSys(const TVlnTimeStamp& t) {
  // TSysTimeStamp lists the time first and the date second, the reverse of TVlnTimeStamp; swapping
  // them would still compile.
  return TSysTimeStamp{t.Time, VlnDaysToSysDays(VlnDateToDays(t.Date))};
}

TVlnTimeStamp VlnTimeStampFromSys(const TSysTimeStamp& s, bool roundToSeconds) {
  TVlnTimeStamp t{VlnDaysToDate(s.Date + 366), s.Time};
  if (roundToSeconds) {
    // Rounds half up: 1499 ms becomes 1000 and 1500 ms becomes 2000.
    t.Time = (s.Time + 500) / 1000 * 1000;
    // 23:59:59.500 and later round into the next day, not to a 24:00 time.
    if (t.Time >= VlnMsPerDay) t = VlnAddMsToTimeStamp(TVlnTimeStamp{t.Date, 0}, t.Time);
  }
  return t;
}

TVlnTimeStamp VlnUtcToLocalTimeStamp(const TVlnTimeStamp& t) {
  bool dateless = t.Date <= 0;
  // A time without date is converted with today's rules.
  int64_t days = dateless ? VlnDateToDays(VlnToday()) : VlnDateToDays(t.Date);
  // localtime_r takes whole seconds, so the milliseconds are split off here and added back at the
  // end.
  int64_t secs = (days - kUnixEpochDays) * 86400 + FloorDiv(t.Time, 1000);
  int64_t rest = FloorMod(t.Time, 1000);
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return TVlnTimeStamp{dateless ? 0 : t.Date, t.Time};
  return TVlnTimeStamp{dateless ? 0 : PackedFromTm(tm), MsOfDayFromTm(tm) + static_cast<int32_t>(rest)};
}

TVlnTimeStamp VlnLocalToUtcTimeStamp(const TVlnTimeStamp& t) {
  bool dateless = t.Date <= 0;
  int32_t packed = dateless ? VlnToday() : t.Date;
  int y, mo, d;
  VlnUnpackDate(packed, y, mo, d);
  int64_t secOfDay = FloorDiv(t.Time, 1000);
  int64_t rest = FloorMod(t.Time, 1000);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = static_cast<int>(secOfDay / 3600);
  tm.tm_min = static_cast<int>(secOfDay / 60 % 60);
  tm.tm_sec = static_cast<int>(secOfDay % 60);
  // A value of -1 leaves it to mktime to decide whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  std::time_t secs = mktime(&tm);
  int64_t s = static_cast<int64_t>(secs);
  // Flooring keeps moments before 1970 on the right day: second -1 belongs to 31 December 1969.
  int64_t days = FloorDiv(s, 86400) + kUnixEpochDays;
  int32_t ms = static_cast<int32_t>(FloorMod(s, 86400) * 1000 + rest);
  return TVlnTimeStamp{dateless ? 0 : VlnDaysToDate(static_cast<int32_t>(days)), ms};
}

// Gives the local time of day, without a date. Seconds and milliseconds come from one clock
// reading, so they cannot disagree across a second boundary.
int64_t VlnNowTicks() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(FloorDiv(ms, 1000));
  std::tm tm{};
  localtime_r(&secs, &tm);
  return (static_cast<int64_t>(MsOfDayFromTm(tm)) + FloorMod(ms, 1000)) * VlnTicksPerMs;
}

int64_t VlnMsToTicks(int64_t ms) { return ms * VlnTicksPerMs; }
int64_t VlnTicksToMs(int64_t ticks) { return ticks / VlnTicksPerMs; }
int64_t VlnMinutesToTicks(double minutes) { return std::llround(minutes * static_cast<double>(VlnTicksPerMinute)); }
// Drops a started minute, so 119999 ms gives 1; VlnTicksToMinutesFloat keeps the fraction.
int64_t VlnTicksToMinutes(int64_t ticks) { return ticks / VlnTicksPerMs / 60000; }
double VlnTicksToMinutesFloat(int64_t ticks) { return static_cast<double>(ticks) / 10000.0 / 60000.0; }
