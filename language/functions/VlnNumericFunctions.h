// The language's arithmetic built-ins: absolute value, integer and
// fractional part, rounding, the elementary functions, random numbers and
// the 64-bit bit operations, with the few other members that share group
// 202's argument form (GetDir, ParamStr, DelMemo, the record-reading switch).
//
// The VlnFn... cores work on plain values and are what SQL's numeric
// functions call, so that both languages compute alike; the table entries
// read the arguments and call them.  Reals reaching these functions are
// finite (no operation of the language produces an infinity or NaN).
#pragma once

#include <span>

#include "language/functions/VlnFunctionCall.h"

double VlnFnAbs(double x);
double VlnFnFrac(double x);
double VlnFnSin(double x);
double VlnFnCos(double x);
double VlnFnArctan(double x);
double VlnFnCeil(double x);
double VlnFnFloor(double x);
// Truncated toward zero; error 43 outside the 64-bit range (result untouched).
void VlnFnInt(TVlnFunctionContext& ctx, double x, TVlnVariant& result);
// 0 and, when executing, error 43 for x <= 0.
void VlnFnLog(TVlnFunctionContext& ctx, double x, TVlnVariant& result);
// 0 and error 43 on overflow, whether executing or not.
void VlnFnExp(TVlnFunctionContext& ctx, double x, TVlnVariant& result);
// 0 and, when executing, error 43 for x < 0.
void VlnFnSqrt(TVlnFunctionContext& ctx, double x, TVlnVariant& result);
// 0 <= r < high from the process's generator (0 for high <= 0); marks the
// result as not constant.
void VlnFnRandom(TVlnFunctionContext& ctx, int64_t high, TVlnVariant& result);
// Precision above 0: a real rounded half away from zero on the number's
// 15-digit decimal text; otherwise an integer, halves to even (error 43 when
// the whole number lies outside the 64-bit range).
void VlnFnRound(TVlnFunctionContext& ctx, double x, int64_t precision, TVlnVariant& result);
// The current directory (drive 0) when executing; empty otherwise, for any
// other drive (this platform has none) and on failure.
void VlnFnGetDir(TVlnFunctionContext& ctx, int64_t drive, TVlnVariant& result);

// Bit operations on 64-bit integers.  Shift counts use the low byte of n:
// 0 to 63 shift, every other count gives 0.
int64_t VlnBitShl(int64_t value, int64_t n);
int64_t VlnBitShr(int64_t value, int64_t n);
// Bit (position mod 32) of the low 32 bits.
int64_t VlnTestBit(int64_t value, int64_t position);

// The numeric routines of groups 202 and 207.
std::span<const TVlnFunctionEntry> VlnNumericFunctionTable();
