// Small rules shared by the value operations of this folder and not meant
// for their callers: wrapping 64-bit integer arithmetic, rounding to
// integers with halves to even, timestamps kept inside the calendar, and
// the error texts that name types.
//
// The calendar of a DateTime value is day 0 to day 3,652,425 (the last day
// of year 9999): a packed date cannot hold more, so a result outside it is a
// range fault rather than a wrapped date.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/VlnDate.h"
#include "foundation/VlnVariant.h"
#include "language/values/VlnValueScope.h"

namespace vln_values {

constexpr int64_t kDayLimit = 3652426;  // first day number past the calendar
constexpr double kMsPerDay = 86400000.0;

inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Div (mod false) or Mod of two integers, b not 0.  The one quotient that
// leaves 64 bits wraps, as the other integer operations do.
inline int64_t IntegerQuotient(bool mod, int64_t a, int64_t b) {
  if (b == -1) return mod ? 0 : WrapSub(0, a);
  return mod ? a % b : a / b;
}

inline bool IsNumber(uint16_t type) { return type == ValueType::Integer || type == ValueType::Float; }
inline double AsReal(const TVlnVariant& v) { return VlnVarAsFloat(v); }
inline TVlnTimeStamp TimeStampOf(const TVlnVariant& v) { return TVlnTimeStamp{v.Ref, static_cast<int32_t>(v.Num)}; }

// Nearest integer, halves to even; false for a value that is no number or
// lies outside 64 bits.
bool RoundToInt64(double x, int64_t& result);
// Sets a Real result; false (result untouched) when it is no finite number.
bool SetReal(TVlnVariant& result, double x);
// The timestamp of float days; false outside the calendar.
bool TimeStampOfFloatDays(double days, TVlnTimeStamp& t);
// The timestamp plus a number of milliseconds; false outside the calendar.
bool AddMsInCalendar(const TVlnTimeStamp& t, int64_t ms, TVlnTimeStamp& result);
// A time of day plus ticks, brought back into the day (a negative sum wraps
// before midnight).
int64_t WrapIntoDay(int64_t ticks, int64_t addedTicks);

std::u16string TypeNameW(int typeCode);
// Error text "first" separator "second"; returns -44.
int Mismatch(TVlnValueScope& scope, int first, const char16_t* separator, int second);
// Clears the error text; returns -43.
int OutOfRange(TVlnValueScope& scope);

}  // namespace vln_values
