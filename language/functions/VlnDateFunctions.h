// The language's date and time built-ins: taking dates, times and
// timestamps apart, building them from parts, text in the engine's date and
// time format settings and back, aligning a timestamp to an interval grid,
// and the clock.
//
// The text forms follow the engine's process-wide format settings
// (VlnSetDateTimeFormats), never the process locale; only the weekday names
// and the "system" settings (-1) come from the environment's time locale.
// Functions that build values from parts check them only when executing and
// otherwise give a placeholder, so that checking an expression never fails on
// its parts.
#pragma once

#include <span>

#include "language/functions/VlnFunctionCall.h"

// Cores (SQL's date functions call them with their own values).
int64_t VlnFnDay(const TVlnTimeStamp& t);
int64_t VlnFnMonth(const TVlnTimeStamp& t);
int64_t VlnFnYear(const TVlnTimeStamp& t);
int64_t VlnFnHour(const TVlnTimeStamp& t);
int64_t VlnFnMinute(const TVlnTimeStamp& t);
int64_t VlnFnSecond(const TVlnTimeStamp& t);
int64_t VlnFnMillisecond(const TVlnTimeStamp& t);
// ISO 8601 week; 0 for no date.
int64_t VlnFnWeek(const TVlnTimeStamp& t);
// 1 Monday .. 7 Sunday; 0 for no date.
int64_t VlnFnWeekDayNo(const TVlnTimeStamp& t);
std::u16string VlnFnDayOfWeek(const TVlnTimeStamp& t);
std::u16string VlnFnDateStr(const TVlnTimeStamp& t);
// A precision as the time-text kind: 0 -> 3, 1 -> 2, above 4 -> 4.
int VlnTimeKindOfPrecision(int64_t precision);
// Empty and, when executing, error 49 ("Time" / "Date") for a time or date
// outside its range.
void VlnFnTimeStr(TVlnFunctionContext& ctx, const TVlnTimeStamp& t, int64_t precision, TVlnVariant& result);
void VlnFnDateTimeStr(TVlnFunctionContext& ctx, const TVlnTimeStamp& t, int64_t precision, TVlnVariant& result);
// Null and, when executing, error 137 for a text that is no timestamp.
void VlnFnDateTimeVal(TVlnFunctionContext& ctx, const std::u16string& text, TVlnVariant& result);
void VlnFnMakeDate(TVlnFunctionContext& ctx, int64_t year, int64_t month, int64_t day, TVlnVariant& result);
void VlnFnMakeTime(TVlnFunctionContext& ctx, int64_t hour, int64_t minute, int64_t second, int64_t ms,
                   TVlnVariant& result);
void VlnFnMakeDateTime(TVlnFunctionContext& ctx, const int64_t parts[7], TVlnVariant& result);
void VlnFnToday(TVlnVariant& result);
void VlnFnNow(TVlnVariant& result);
void VlnFnCurrentTimeStamp(TVlnVariant& result);
// The start (bound 0 and any other), middle (1) or end (2) of the interval
// of the grid from offset that holds t.  An interval of 0, or a result
// outside the years 1 to 9999, gives t unchanged and, when executing, error
// 43.
void VlnFnIntervalBound(TVlnFunctionContext& ctx, double t, int64_t interval, int64_t bound, double offset,
                        TVlnVariant& result);

// The routines of group 200 and Today and Now of group 207.
std::span<const TVlnFunctionEntry> VlnDateFunctionTable();
