// The engine's own encodings of dates, times of day and timestamps, its day
// numbering, and every conversion between them and the platform's date types.
//
// Encodings (all signed 32-bit unless said otherwise):
// - packed date: year * 512 + month * 32 + day; 0 is "no date".  Packed dates
//   order like the dates they stand for, so keys compare the integer directly.
// - time of day: milliseconds since midnight, 0 .. 86,399,999.
// - engine timestamp: packed date, then milliseconds (in records and keys in
//   this order); (0, 0) is the empty value.
// - ticks (64-bit): 100-nanosecond units.
// - day number: proleptic Gregorian calendar in which year 0 exists and is a
//   leap year; 1 January of year 0 is day 1, 1 January of year 1 is day 367.
//   0 is "no date".
// - float days: a day number plus the fraction of the day.
// - platform date-time (TDateTime): days since 30 December 1899 as a double,
//   the fraction being the time of day (for negative values the time is
//   subtracted from the whole day, as the platform counts them).
// - platform timestamp: milliseconds and a day count with 1 January of year 1
//   as day 1 (the day number minus 366).
//
// Only VlnCompareTimeStamps checks its input; the other operations assume
// valid values but never read outside a table for bad ones.
#pragma once

#include <cstdint>

struct TVlnTimeStamp {
  int32_t Date = 0;  // packed date
  int32_t Time = 0;  // milliseconds since midnight
  friend bool operator==(const TVlnTimeStamp&, const TVlnTimeStamp&) = default;
};

// The platform's timestamp: a day count from 1 January of year 1 (= 1).
struct TSysTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
  friend bool operator==(const TSysTimeStamp&, const TSysTimeStamp&) = default;
};

using TDateTime = double;

constexpr int64_t VlnTicksPerMs = 10000;
constexpr int64_t VlnTicksPerSecond = 10000000;
constexpr int64_t VlnTicksPerMinute = 600000000;
constexpr int64_t VlnTicksPerHour = 36000000000;
constexpr int64_t VlnTicksPerDay = 864000000000;
constexpr int32_t VlnMsPerDay = 86400000;

// Packing and validation
int32_t VlnPackDate(int year, int month, int day);
int32_t VlnTryPackDate(int year, int month, int day);
void VlnUnpackDate(int32_t packed, int& year, int& month, int& day);
bool VlnIsLeapYear(int year);
int VlnDaysInMonth(int year, int month);  // 0 for a month outside 1 to 12
int32_t VlnEncodeTime(int hour, int minute, int second, int millisecond);
void VlnDecodeTime(int32_t ms, int& hour, int& minute, int& second, int& millisecond);
void VlnDecodeTicks(int64_t ticks, int& hour, int& minute, int& second, int& millisecond, int64_t& rest);
int VlnTimeStampHour(const TVlnTimeStamp& t);
int VlnTimeStampMinute(const TVlnTimeStamp& t);
int VlnTimeStampSecond(const TVlnTimeStamp& t);
int VlnTimeStampMillisecond(const TVlnTimeStamp& t);
void VlnSetTimeStamp(int32_t packedDate, int32_t ms, TVlnTimeStamp& t);

// Day numbers
int32_t VlnDateToDays(int32_t packed);
int32_t VlnDaysToDate(int32_t days);
int32_t VlnLeapDaysBefore(int32_t year);
int32_t VlnDaysToSysDays(int32_t days);
int32_t VlnSysDaysToDays(int32_t sysDays);
int32_t VlnToday();
int32_t VlnWeekThursday(int32_t days);
int VlnWeekOfYear(int32_t packed);
// 0 = Sunday .. 6 = Saturday
int WeekdayOfDays(int32_t days);

// Timestamps and conversions
TVlnTimeStamp VlnMakeTimeStamp(int32_t days, int64_t ticks);
TVlnTimeStamp VlnTicksToTimeStamp(int64_t ticks);
// EhvPreconditionFailed when a time lies outside the day.
int VlnCompareTimeStamps(const TVlnTimeStamp& a, const TVlnTimeStamp& b);
TVlnTimeStamp VlnAddMsToTimeStamp(const TVlnTimeStamp& t, int64_t ms);
int64_t VlnTimeStampDiffMs(const TVlnTimeStamp& a, const TVlnTimeStamp& b);
// mode 0: start of the step holding t; 1: its middle; 2: start of the next.
// A step of 0 has no grid: EhvPreconditionFailed.
TVlnTimeStamp VlnAlignTimeStamp(const TVlnTimeStamp& t, int mode, const TVlnTimeStamp& base, int64_t step);
// EConvertError for a value that is no number.
TVlnTimeStamp VlnDateTimeToTimeStamp(TDateTime dt);
// EConvertError when the date is no calendar date or the time not within a day.
TDateTime VlnTimeStampToDateTime(const TVlnTimeStamp& t);
// From float days; EConvertError for a value that is no number.
TVlnTimeStamp VlnTimeStampFromDateTime(double floatDays);
double VlnTimeStampToFloat(const TVlnTimeStamp& t);
TSysTimeStamp VlnTimeStampToSys(const TVlnTimeStamp& t);
TVlnTimeStamp VlnTimeStampFromSys(const TSysTimeStamp& s, bool roundToSeconds);
// By the platform's time-zone rules for the timestamp's own date.
TVlnTimeStamp VlnLocalToUtcTimeStamp(const TVlnTimeStamp& t);
TVlnTimeStamp VlnUtcToLocalTimeStamp(const TVlnTimeStamp& t);
int64_t VlnNowTicks();
int64_t VlnMsToTicks(int64_t ms);
int64_t VlnTicksToMs(int64_t ticks);
int64_t VlnMinutesToTicks(double minutes);
int64_t VlnTicksToMinutes(int64_t ticks);
double VlnTicksToMinutesFloat(int64_t ticks);
