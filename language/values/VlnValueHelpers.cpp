// Shared rules of the value operations; see VlnValueHelpers.h.
#include "language/values/VlnValueHelpers.h"

#include <cmath>

#include "engine/session/VlnValueTypes.h"
#include "foundation/hvCodePage.h"

namespace vln_values {

bool RoundToInt64(double x, int64_t& result) {
  if (!std::isfinite(x)) return false;
  // The default rounding mode rounds halves to even.
  double r = std::nearbyint(x);
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  result = static_cast<int64_t>(r);
  return true;
}

bool SetReal(TVlnVariant& result, double x) {
  if (!std::isfinite(x)) return false;
  VlnVarSetFloat(result, false, ValueType::Float, x);
  return true;
}

bool TimeStampOfFloatDays(double days, TVlnTimeStamp& t) {
  if (!std::isfinite(days) || days < 0 || days >= static_cast<double>(kDayLimit)) return false;
  TVlnTimeStamp made = VlnTimeStampFromDateTime(days);
  // The last milliseconds of the last day round into the day after it.
  if (VlnDateToDays(made.Date) >= kDayLimit) return false;
  t = made;
  return true;
}

bool AddMsInCalendar(const TVlnTimeStamp& t, int64_t ms, TVlnTimeStamp& result) {
  // Beyond the calendar's width the sum needs no computing (and could not
  // be computed in 64 bits).
  constexpr int64_t kLimitMs = kDayLimit * 86400000LL;
  if (ms <= -2 * kLimitMs || ms >= 2 * kLimitMs) return false;
  int64_t total = static_cast<int64_t>(VlnDateToDays(t.Date)) * 86400000LL + t.Time + ms;
  if (total < 0 || total >= kLimitMs) return false;
  result = VlnAddMsToTimeStamp(t, ms);
  return true;
}

int64_t WrapIntoDay(int64_t ticks, int64_t addedTicks) {
  int64_t sum = ticks % VlnTicksPerDay + addedTicks % VlnTicksPerDay;
  sum %= VlnTicksPerDay;
  return sum < 0 ? sum + VlnTicksPerDay : sum;
}

std::u16string TypeNameW(int typeCode) { return hvAnsiToWide(VlnTypeName(typeCode)); }

int Mismatch(TVlnValueScope& scope, int first, const char16_t* separator, int second) {
  scope.ErrorText = TypeNameW(first) + separator + TypeNameW(second);
  return kVlnValueTypeMismatch;
}

int OutOfRange(TVlnValueScope& scope) {
  scope.ErrorText.clear();
  return kVlnValueOutOfRange;
}

}  // namespace vln_values
