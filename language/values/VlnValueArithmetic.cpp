// Value arithmetic; see VlnValueArithmetic.h.  Operands are read into locals
// before the result is written, because the result may be an operand.
#include "language/values/VlnValueArithmetic.h"

#include <cmath>

#include "foundation/VlnCommon.h"
#include "foundation/VlnNumberText.h"
#include "language/values/VlnValueHelpers.h"

using namespace vln_values;

namespace {

// Computes add, subtract, multiply, divide, div and mod on variants and returns a status. Add and
// subtract write into the left operand and choose a helper by the types of both sides; the other
// operations write a separate result. Nulls are handled before types are checked, so a null
// operand gives null even beside a type that would not fit. Integer pairs wrap in add, subtract
// and multiply, while Real results go through SetReal, whose failure becomes OutOfRange.
enum class Op { Add, Subtract };

// Passes the right operand's type first and the left's after the arrow. Call it while both
// operands still hold their original types.
int LeftMismatch(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right) {
  return Mismatch(scope, right.VType, u"->", left.VType);
}

// Integer or Real on the left, a time of day, date or timestamp on the right.
int NumberWithDateOrTime(TVlnValueScope& scope, Op op, TVlnVariant& left, const TVlnVariant& right) {
  bool isInteger = left.VType == ValueType::Integer;
  // Used only when isInteger holds; a Real works through x.
  int64_t n = left.Num;
  double x = AsReal(left);
  switch (right.VType) {
    case ValueType::Time:
      if (isInteger) {
        // The time counts as minutes and the result stays a number: Integer 30 plus 01:30 gives
        // Integer 120.
        int64_t minutes = VlnTicksToMinutes(right.Num);
        VlnVarSetInt64(left, false, op == Op::Add ? WrapAdd(n, minutes) : WrapSub(n, minutes));
        return kVlnValueOk;
      } else {
        double minutes = VlnTicksToMinutesFloat(right.Num);
        return SetReal(left, op == Op::Add ? x + minutes : x - minutes) ? kVlnValueOk : OutOfRange(scope);
      }
    case ValueType::Date:
      if (isInteger) {
        // A number on the left gives a number: 10 plus day 100 is Integer 110, while day 100 plus
        // 10 is a Date, see DateOrTimeWithNumber.
        VlnVarSetInt64(left, false, op == Op::Add ? WrapAdd(n, right.Num) : WrapSub(n, right.Num));
        return kVlnValueOk;
      } else {
        double days = static_cast<double>(right.Num);
        return SetReal(left, op == Op::Add ? x + days : x - days) ? kVlnValueOk : OutOfRange(scope);
      }
    default: {  // DateTime
      TVlnTimeStamp t = TimeStampOf(right);
      if (op == Op::Subtract && isInteger) {
        // Milliseconds from the timestamp to the start of day n.
        int64_t days = WrapSub(n, VlnDateToDays(t.Date));
        // With n = 101 and a timestamp on day 100 at 06:00: 1 * 86,400,000 - 21,600,000 =
        // 64,800,000 ms.
        VlnVarSetInt64(left, false, WrapSub(WrapMul(days, VlnMsPerDay), t.Time));
        return kVlnValueOk;
      }
      // Reached by additions and by a Real minus a timestamp. The result is a timestamp here, not
      // a number.
      double floatDays = VlnTimeStampToFloat(t);
      TVlnTimeStamp made;
      if (!TimeStampOfFloatDays(op == Op::Add ? floatDays + x : x - floatDays, made)) return OutOfRange(scope);
      VlnVarSetTimeStamp(left, made);
      return kVlnValueOk;
    }
  }
}

// A time of day, date or timestamp on the left, a number on the right.
int DateOrTimeWithNumber(TVlnValueScope& scope, Op op, TVlnVariant& left, const TVlnVariant& right) {
  bool isInteger = right.VType == ValueType::Integer;
  double x = AsReal(right);
  if (op == Op::Subtract) x = -x;
  // The sign moves into the operand, so the cases below only add. WrapSub negates without signed
  // overflow, as the smallest int64 has no positive counterpart.
  int64_t n = isInteger ? (op == Op::Add ? right.Num : WrapSub(0, right.Num)) : 0;
  // Must come before std::fmod, which gives NaN for an infinite x.
  if (!isInteger && !std::isfinite(x)) return OutOfRange(scope);
  switch (left.VType) {
    case ValueType::Time: {
      // Whole days drop out before the minutes become ticks, so that no
      // count of minutes overflows.
      int64_t ticks = isInteger ? (n % 1440) * VlnTicksPerMinute : VlnMinutesToTicks(std::fmod(x, 1440.0));
      // ticks can be negative, as % keeps the sign: 00:30 minus 1500 minutes adds -60 minutes and
      // lands on 23:30.
      VlnVarSetTime(left, WrapIntoDay(left.Num, ticks));
      return kVlnValueOk;
    }
    case ValueType::Date: {
      int64_t days = n;
      // A Date holds whole days, so a Real is rounded first; if that fails, left is still
      // unchanged.
      if (!isInteger && !RoundToInt64(x, days)) return OutOfRange(scope);
      VlnVarSetDate(left, WrapAdd(left.Num, days));
      return kVlnValueOk;
    }
    default: {  // DateTime
      int64_t ms;
      if (isInteger) {
        // The product on the next line is plain int64 arithmetic, not WrapMul, so n is bounded
        // first.
        if (n <= -2 * kDayLimit || n >= 2 * kDayLimit) return OutOfRange(scope);
        ms = n * VlnMsPerDay;
      } else if (!RoundToInt64(x * kMsPerDay, ms)) {
        return OutOfRange(scope);
      }
      TVlnTimeStamp made;
      // The sum goes to made, so left keeps its value when the result leaves the calendar.
      if (!AddMsInCalendar(TimeStampOf(left), ms, made)) return OutOfRange(scope);
      VlnVarSetTimeStamp(left, made);
      return kVlnValueOk;
    }
  }
}

// Both operands are times of day, dates or timestamps (subtraction only).
int DateOrTimeDifference(TVlnValueScope& scope, TVlnVariant& left, const TVlnVariant& right) {
  uint16_t l = left.VType;
  uint16_t r = right.VType;
  if (l == ValueType::Time && r == ValueType::Time) {
    // Minutes as a signed Real: 10:00 minus 11:30 gives -90. A difference of int64 ticks is
    // finite, so no range check is needed.
    VlnVarSetFloat(left, false, ValueType::Float, VlnTicksToMinutesFloat(WrapSub(left.Num, right.Num)));
    return kVlnValueOk;
  }
  if (l == ValueType::Date && r == ValueType::Date) {
    VlnVarSetInt64(left, false, WrapSub(left.Num, right.Num));
    return kVlnValueOk;
  }
  if (l == ValueType::TimeStamp && r == ValueType::Date) {
    // Days with a fraction: day 100 at 12:00 minus day 99 gives 1.5.
    double days = VlnTimeStampToFloat(TimeStampOf(left)) - static_cast<double>(right.Num);
    return SetReal(left, days) ? kVlnValueOk : OutOfRange(scope);
  }
  if (l == ValueType::TimeStamp && r == ValueType::TimeStamp) {
    double days = static_cast<double>(VlnTimeStampDiffMs(TimeStampOf(left), TimeStampOf(right))) / kMsPerDay;
    VlnVarSetFloat(left, false, ValueType::Float, days);
    return kVlnValueOk;
  }
  // The pairs are not symmetric: a timestamp minus a date is handled above, a date minus a
  // timestamp ends here, as does a time mixed with either.
  return LeftMismatch(scope, left, right);
}

bool IsDateOrTime(uint16_t type) {
  return type == ValueType::Time || type == ValueType::Date || type == ValueType::TimeStamp;
}

int AddOrSubtract(TVlnValueScope& scope, Op op, TVlnVariant& left, const TVlnVariant& right) {
  if (VlnVarIsNull(left) || VlnVarIsNull(right)) {
    VlnVarSetNull(left);
    return kVlnValueOk;
  }
  uint16_t l = left.VType;
  uint16_t r = right.VType;
  if (l == ValueType::String) {
    // Strings can only be joined, and only with strings; a number on the right is not converted to
    // text.
    if (op == Op::Add && r == ValueType::String) {
      left.Str += right.Str;
      return kVlnValueOk;
    }
    return LeftMismatch(scope, left, right);
  }
  if (VlnIsObjectType(l)) return LeftMismatch(scope, left, right);
  if (IsNumber(l)) {
    if (IsNumber(r)) {
      if (l == ValueType::Integer && r == ValueType::Integer) {
        VlnVarSetInt64(left, false, op == Op::Add ? WrapAdd(left.Num, right.Num) : WrapSub(left.Num, right.Num));
        return kVlnValueOk;
      }
      // One Real is enough to make the result Real, so Integer 1 plus Real 2.0 gives Real 3.0.
      double a = AsReal(left);
      double b = AsReal(right);
      return SetReal(left, op == Op::Add ? a + b : a - b) ? kVlnValueOk : OutOfRange(scope);
    }
    if (IsDateOrTime(r)) return NumberWithDateOrTime(scope, op, left, right);
    return LeftMismatch(scope, left, right);
  }
  if (IsDateOrTime(l)) {
    if (IsNumber(r)) return DateOrTimeWithNumber(scope, op, left, right);
    // Adding two dates or times has no meaning here and falls through to the mismatch.
    if (op == Op::Subtract && IsDateOrTime(r)) return DateOrTimeDifference(scope, left, right);
    return LeftMismatch(scope, left, right);
  }
  // No arithmetic for the left operand: it stays as it is.
  return kVlnValueOk;
}

// Both operands numbers: 0; otherwise the mismatch.  Nulls are decided
// before.
int CheckNumbers(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right) {
  if (IsNumber(left.VType) && IsNumber(right.VType)) return kVlnValueOk;
  return LeftMismatch(scope, left, right);
}

// The Real test also catches negative zero, which compares equal to 0.0.
bool IsZero(const TVlnVariant& v) { return v.VType == ValueType::Integer ? v.Num == 0 : AsReal(v) == 0.0; }

enum class IntOp { Div, Mod };

int64_t IntegerDivide(IntOp op, int64_t a, int64_t b) { return IntegerQuotient(op == IntOp::Mod, a, b); }

int DivOrMod(TVlnValueScope& scope, IntOp op, const TVlnVariant& left, const TVlnVariant& right,
             TVlnVariant& result) {
  if (VlnVarIsNull(left) || VlnVarIsNull(right)) {
    VlnVarSetNull(result);
    return kVlnValueOk;
  }
  if (int status = CheckNumbers(scope, left, right)) return status;
  bool leftIsInteger = left.VType == ValueType::Integer;
  int64_t quotient;
  if (right.VType == ValueType::Integer) {
    int64_t divisor = right.Num;
    // Zero is tested before Strict: a Real divided by Integer 0 reports division by zero in both
    // modes. For a Real divisor the Strict test comes first.
    if (divisor == 0) return kVlnValueDivisionByZero;
    int64_t dividend = left.Num;
    if (!leftIsInteger) {
      if (scope.Strict) return LeftMismatch(scope, left, right);
      if (!std::isfinite(AsReal(left))) return OutOfRange(scope);
      dividend = VlnFloatToIntClamped(AsReal(left));
    }
    quotient = IntegerDivide(op, dividend, divisor);
  } else {
    if (scope.Strict) return LeftMismatch(scope, left, right);
    double x = AsReal(right);
    if (x == 0.0) return kVlnValueDivisionByZero;
    if (!std::isfinite(x) || (!leftIsInteger && !std::isfinite(AsReal(left)))) return OutOfRange(scope);
    int32_t divisor = VlnFloatToIntClamped(x);
    // A nonzero divisor that converts to 0 gets past the test above. It must stop here, before the
    // integer division, and reports out of range rather than division by zero.
    if (divisor == 0) return OutOfRange(scope);
    int64_t dividend = leftIsInteger ? left.Num : VlnFloatToIntClamped(AsReal(left));
    quotient = IntegerDivide(op, dividend, divisor);
  }
  // The quotient is complete before result is written, so result may be one of the operands.
  VlnVarSetInt64(result, false, quotient);
  return kVlnValueOk;
}

}  // namespace

int VlnAddValues(TVlnValueScope& scope, TVlnVariant& left, const TVlnVariant& right) {
  // For x + x both references name one variant, and writing left would change right while it is
  // still in use; the copy keeps the right operand intact.
  if (&left == &right) {
    TVlnVariant copy = right;
    return AddOrSubtract(scope, Op::Add, left, copy);
  }
  return AddOrSubtract(scope, Op::Add, left, right);
}

int VlnSubtractValues(TVlnValueScope& scope, TVlnVariant& left, const TVlnVariant& right) {
  if (&left == &right) {
    TVlnVariant copy = right;
    return AddOrSubtract(scope, Op::Subtract, left, copy);
  }
  return AddOrSubtract(scope, Op::Subtract, left, right);
}

int VlnMultiplyValues(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right,
                      TVlnVariant& result) {
  if (VlnVarIsNull(left) || VlnVarIsNull(right)) {
    VlnVarSetNull(result);
    return kVlnValueOk;
  }
  if (int status = CheckNumbers(scope, left, right)) return status;
  if (left.VType == ValueType::Integer && right.VType == ValueType::Integer) {
    VlnVarSetInt64(result, false, WrapMul(left.Num, right.Num));
    return kVlnValueOk;
  }
  return SetReal(result, AsReal(left) * AsReal(right)) ? kVlnValueOk : OutOfRange(scope);
}

int VlnDivideValues(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right, TVlnVariant& result) {
  if (VlnVarIsNull(left) || VlnVarIsNull(right)) {
    VlnVarSetNull(result);
    return kVlnValueOk;
  }
  if (int status = CheckNumbers(scope, left, right)) return status;
  // Runs after CheckNumbers, since IsZero reads a value that is not an Integer as a Real.
  if (IsZero(right)) return kVlnValueDivisionByZero;
  // Two Integers also give a Real: 7 divided by 2 is 3.5.
  return SetReal(result, AsReal(left) / AsReal(right)) ? kVlnValueOk : OutOfRange(scope);
}

int VlnDivValues(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right, TVlnVariant& result) {
  return DivOrMod(scope, IntOp::Div, left, right, result);
}

// Follows the null, zero, Strict and range rules of VlnDivValues; only the operation passed on
// differs.
int VlnModValues(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right, TVlnVariant& result) {
  return DivOrMod(scope, IntOp::Mod, left, right, result);
}
