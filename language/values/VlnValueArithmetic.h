// The arithmetic of the language's operators +, -, *, /, Div and Mod on
// values.  Every operation returns a status (VlnValueScope.h): 0, -44 type
// mismatch, -43 range fault, -178 division by zero.
//
// Rules that hold for all of them:
// - A null operand makes the result null with status 0, without a type
//   check.
// - Integer results of +, - and * wrap in 64 bits and never fail.
// - Where a time meets a number, the number counts minutes; time results
//   stay within one day (a negative sum wraps before midnight).
// - A DateTime result outside the calendar (year 0 to 9999) is a range
//   fault.
// - A failing operation leaves its result operand as it was.
// - The mismatch text is the right operand's type name, "->", and the left
//   operand's type name (for example "String->Integer").
#pragma once

#include "foundation/VlnVariant.h"
#include "language/values/VlnValueScope.h"

// left := left + right.  String + String concatenates.  An object on the
// left is a mismatch; a left operand without arithmetic (none, OleObject,
// lists) stays as it is with status 0.
int VlnAddValues(TVlnValueScope& scope, TVlnVariant& left, const TVlnVariant& right);
// left := left - right.  A String on the left is always a mismatch.
int VlnSubtractValues(TVlnValueScope& scope, TVlnVariant& left, const TVlnVariant& right);
// result := left op right; the result may be the left operand itself.  Both
// operands must be Integer or Real.
// Integer * Integer is the wrapping 64-bit product, anything else Real.
int VlnMultiplyValues(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right,
                      TVlnVariant& result);
// Always Real.
int VlnDivideValues(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right, TVlnVariant& result);
// Always Integer: truncated toward zero; the remainder has the sign of the
// dividend.  Real operands are rounded to 32 bits (halves to even, clamped
// to +-2,147,483,647) first, and refused while the strict flag is set; a
// divisor that becomes 0 only by rounding is a range fault.
int VlnDivValues(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right, TVlnVariant& result);
int VlnModValues(TVlnValueScope& scope, const TVlnVariant& left, const TVlnVariant& right, TVlnVariant& result);
