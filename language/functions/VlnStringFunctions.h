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
// Str of one integer in the default format (width 1, no decimals, no
// separator): its sign and digits, written right to left so that they end
// before `end`; returns where they start.  At most kVlnIntegerDigits units.
constexpr size_t kVlnIntegerDigits = 20;
char16_t* VlnIntegerDigitsW(int64_t v, char16_t* end);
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
