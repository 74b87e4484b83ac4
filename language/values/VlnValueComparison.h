// Comparison of two values: 1 when the first is less, 2 when equal, 3 when
// greater, 0 when a null takes part (the comparison is unknown), a negative
// status when the values cannot be compared.
//
// Numbers compare with each other as 64-bit integers or as Reals; a time of
// day meets a number as minutes, a date as its day number; a timestamp
// meets every number, time and date after converting the other operand to a
// timestamp; texts compare by the session's text comparison with the
// caller's flags (1 case-sensitive, 2 trailing wildcard).  Two OleObject
// values are equal when they refer to the same interface; an OleObject
// against null is greater.  Every other pairing is a mismatch: -44 with the
// text "first type<->second type".  A conversion that the comparison needs
// and that leaves the calendar gives its -43.
//
// A value of type none (0) or placeholder (254) on either side is a
// programming error: EhvPreconditionFailed with "Invalid variant types in
// TVlnCoreSolver.CompareVariants".
#pragma once

#include "foundation/VlnVariant.h"
#include "language/values/VlnValueScope.h"

constexpr int kVlnCompareNull = 0;
constexpr int kVlnCompareLess = 1;
constexpr int kVlnCompareEqual = 2;
constexpr int kVlnCompareGreater = 3;

int VlnCompareVariants(TVlnValueScope& scope, const TVlnVariant& first, const TVlnVariant& second, int flags);
