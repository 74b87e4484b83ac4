// Numbers as text and back: strict parsing, fixed and trimmed formatting,
// formatting with separators, rounding on the decimal text, clamping, and
// the German digit words.
//
// Every conversion here is independent of the C locale: the point is the
// decimal separator of every text these functions read or write, unless a
// caller names another one (VlnFormatFloat).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Strict decimal conversion: an optional sign and digits (for floats also a
// fraction and an exponent), nothing else, no blanks.  0 on success, -1 (and
// value 0) otherwise, also on overflow.
int VlnStrToInt64W(std::u16string_view text, int64_t& value);
int VlnStrToFloatW(std::u16string_view text, double& value);

// The decimal text, blanks appended up to width (0 to 10).
std::string VlnIntToStrPadded(int16_t value, int width);
// decimals < 0: the shortest form (15 decimals cut to 17 characters, trailing
// zeros dropped); else fixed notation with that many decimals.
std::string VlnFloatToStrDec(int decimals, double x);
// Fixed notation with 15 decimals, at most maximum characters, then a zero.
void VlnFloatToBuf(char* buffer, int maximum, double x);
// A whole number without decimals; otherwise 15 significant digits with the
// trailing zeros removed.  From 10^15 on no decimals remain and the whole
// part is never trimmed.
std::string VlnFloatToShortStrTrim(double x);
// Fixed notation with at most 11 decimals, the decimal separator (when there
// are decimals), the thousands separator (when not zero) before each group
// of three digits that follows a digit, padded on the left to width (at most
// 80).
std::string VlnFormatFloat(int width, int decimals, char thousandsSeparator, double x, char pad,
                           char decimalSeparator);
// Rounds x in place to n decimals, halves away from zero, on the decimal
// text of VlnFloatToShortStrTrim (so 2.345 becomes 2.35 although its binary
// value lies below the half).
void VlnRoundFloat(double& x, int n);
// Clamped to +-2147483647, otherwise rounded to the nearest, halves to even.
// NaN gives 0.
int32_t VlnFloatToIntClamped(double x);
// n div 100, or 1 when that is 0.
int32_t VlnHundredthMin1(int32_t n);
// The decimal digits of |n| as German words joined by "*" ("eins*null*fünf"),
// Windows-1252.
std::string VlnDigitsToWords(int64_t n);
