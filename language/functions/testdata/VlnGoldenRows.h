// The row types of the generated golden tables (gen_golden.py writes the
// rows; each test includes the table file it compares against).
#pragma once

#include <cstdint>

// Plain aggregates without constructors hold one table row each: a positional initializer fills
// members in declaration order, so reordering them shifts existing rows' values, and the char16_t
// pointers own nothing, so their text must outlive the row.
struct GoldenDate {
  int year, month, day;
  int32_t days;
  int week, weekday;
};
struct GoldenStampText {
  int32_t days, ms;
  int16_t dateSetting, timeSetting;
  int64_t precision;
  const char16_t *dateTimeStr, *timeStr;
};
struct GoldenInterval {
  int32_t days, ms;
  int64_t interval, bound;
  int32_t baseDays, baseMs;
  int year, month, day, resultMs;
};
// The date parts are 64-bit, unlike GoldenDate's, so a row can hold inputs beyond the range of
// int.
struct GoldenMakeDate {
  int64_t year, month, day, days;
};
struct GoldenRound {
  double x;
  int64_t precision;
  bool isInteger;
  int64_t integer;
  double real;
};
// Both integer and real have storage whatever isInteger says, so a positional row must fill both
// slots to reach width.
struct GoldenStr {
  bool isInteger;
  int64_t integer;
  double real;
  int64_t width, precision;
  const char16_t *separator, *fill, *decimal, *text;
};
struct GoldenRealVal {
  const char16_t* text;
  bool valid;
  double value;
};
struct GoldenTrunc {
  double x;
  bool intInRange;
  int64_t integer;
  double frac, ceil, floor;
};
struct GoldenBits {
  int64_t a, b, n, andAB, andNotAB, orAB, xorAB, notA, shl, shr, testBit;
};
struct GoldenCodePage {
  int byte, ansi, oem;
};
struct GoldenEntity {
  int character;
  const char16_t* form;
  bool named;
};
struct GoldenEntityName {
  const char16_t* name;
  int character;
};
struct GoldenStringOp {
  int op;
  const char16_t *a, *b, *c;
  int64_t n;
  const char16_t* text;
  int64_t number;
};
