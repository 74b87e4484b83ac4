// The language's text built-ins: case, length and character codes, searching
// and cutting, padding and repetition, replacing, numbers to text and back,
// code pages, HTML and the spelling of digits.
//
// Text is UTF-16 throughout; only Scan works on the 8-bit (Windows-1252)
// form of its arguments.  Case conversion and every number text are the
// engine's own and never depend on the process locale; Str's decimal
// character defaults to the session's separator held in the context.
#pragma once

#include <span>

#include "language/functions/VlnFunctionCall.h"

// Cores (SQL's string functions call them with their own values).
std::u16string VlnFnSoundex(std::u16string_view text);
std::u16string VlnFnChr(int64_t code);
std::u16string VlnFnDigitStr(int64_t number);
int64_t VlnFnPos(std::u16string_view sub, std::u16string_view text);
int64_t VlnFnScan(std::u16string_view part, std::u16string_view text);
std::u16string VlnFnSubPath(std::u16string_view whole, std::u16string_view part);
std::u16string VlnFnLeftStr(std::u16string_view text, int64_t count);
std::u16string VlnFnRightStr(std::u16string_view text, int64_t count);
// The same parts as views into the text.
std::u16string_view VlnLeftPart(std::u16string_view text, int64_t count);
std::u16string_view VlnRightPart(std::u16string_view text, int64_t count);
std::u16string VlnFnTestLn(std::u16string_view text);
std::u16string VlnFnHexStr(int64_t value, int64_t digits);  // digits checked by the caller
// The text brought to `length` units, the new ones taken cyclically from
// `fill` (which must not be empty when the text grows).
std::u16string VlnFillText(std::u16string_view text, size_t length, std::u16string_view fill);
// Error 99 for a result beyond kVlnMaxTextResult.
void VlnFnNTimes(TVlnFunctionContext& ctx, std::u16string_view text, int64_t count, TVlnVariant& result);
void VlnFnExchange(TVlnFunctionContext& ctx, std::u16string_view text, std::u16string_view from,
                   std::u16string_view to, TVlnVariant& result);
// The sign and digits of v, the thousands separated by separator ('\0':
// none), written right to left so that they end before at; returns where
// they start.  At most 27 characters.  Inline: Str of an integer is made
// for every pass of a loop and every row of a calculated column.
template <typename Char>
inline Char* VlnIntegerDigits(int64_t v, char separator, Char* at) {
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (separator == '\0') {
    do {
      const uint64_t rest = magnitude / 10;
      *--at = static_cast<Char>('0' + (magnitude - rest * 10));
      magnitude = rest;
    } while (magnitude != 0);
    if (v < 0) *--at = '-';
    return at;
  }
  int inGroup = 0;
  do {
    if (inGroup == 3) {
      *--at = static_cast<Char>(separator);
      inGroup = 0;
    }
    *--at = static_cast<Char>('0' + magnitude % 10);
    magnitude /= 10;
    ++inGroup;
  } while (magnitude != 0);
  if (v < 0) *--at = '-';
  return at;
}
// Str of one integer in the default format (width 1, no decimals, no
// separator): its sign and digits ending before `end`.  At most
// kVlnIntegerDigits units.
constexpr size_t kVlnIntegerDigits = 20;
inline char16_t* VlnIntegerDigitsW(int64_t v, char16_t* end) { return VlnIntegerDigits(v, '\0', end); }
// Real 0 and, when executing, the number reader's error (41, 46, 158).
void VlnFnRealVal(TVlnFunctionContext& ctx, const std::u16string& text, TVlnVariant& result);

// Str's options; the character options are 8-bit characters (0 for none).
struct TVlnStrFormat {
  int64_t Width = 1;
  int64_t Precision = 0;
  char ThousandSeparator = 0;
  char FillChar = ' ';
  char DecimalChar = ',';
};
void VlnFnStr(TVlnFunctionContext& ctx, const TVlnVariant& value, const TVlnStrFormat& format, TVlnVariant& result);

// The routines of groups 201 and 206 and the text members of 202 and 207.
std::span<const TVlnFunctionEntry> VlnStringFunctionTable();
// The shortcuts of some of them (Length and Str).
std::span<const TVlnQuickEntry> VlnStringQuickTable();
