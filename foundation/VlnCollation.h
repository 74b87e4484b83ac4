// The collation: the one order of text that every index key, sort, text
// comparison and full-text word list of the engine follows, with the case
// mappings, character classes, the LIKE and wildcard matchers and the order
// of GUID values.
//
// The order is a byte-by-byte compare with German-oriented rules: case is
// ignored unless asked for, the sharp s counts as "ss", characters 128 to 255
// compare by their base letter with the accents only breaking ties (the
// earlier accent sorts later), the caret counts as a blank and code 127 sorts
// after everything.  Keys stored in a file were built with this order, so it
// must never change: the golden table of the tests pins it.
//
// 8-bit text is Windows-1252.  The wide compare applies the same rules to
// UTF-16 units: units 128 to 255 go through the same base-letter table and
// units above 255 compare by their value, so a character that Windows-1252
// keeps at 128..159 (such as the S with caron) sorts as its base letter in
// 8-bit text but by its code in wide text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/hvMemory.h"

// Compare flags.
constexpr int kCompareCaseSensitive = 1;
// A trailing "*" of the second operand makes the compare a prefix test.
constexpr int kCompareTrailingWildcard = 2;
// The sharp s is not expanded to "ss": it sorts as an accented "s".
constexpr int kCompareSharpSAsOneLetter = 4;

// -1, 0 or 1.  Lengths in bytes (8-bit) or UTF-16 units (wide).
int VlnCompareBuf(const void* first, int32_t firstLength, const void* second, int32_t secondLength, int flags);
int VlnCompareBufW(const char16_t* first, int32_t firstLength, const char16_t* second, int32_t secondLength,
                   int flags);

// Flags 0.
int VlnCompareShortStr(std::string_view a, std::string_view b);
int VlnCompareStr(std::string_view a, std::string_view b);
int VlnCompareWStr(std::u16string_view a, std::u16string_view b);
// Case-sensitive.
int VlnCompareShortStrCase(std::string_view a, std::string_view b);
// Both operands in code page 850: compared as their Windows-1252 copies.
int VlnCompareOemShortStr(std::string_view a, std::string_view b);

// GUIDs as their 16 stored bytes: the first 32-bit number, the two 16-bit
// numbers, bytes 8 and 9 as one little-endian 16-bit number, then bytes 15
// down to 10; the first difference decides.
int VlnCompareGuid(const TGuidBytes& a, const TGuidBytes& b);

// a-z, à-þ (without ÷) up; ÿ becomes Ÿ; everything else stays.
unsigned char VlnUpCaseChar(unsigned char c);
// The same on UTF-16 units; ÿ becomes U+0178 (Ÿ), units above 255 stay.
char16_t VlnUpCaseCharW(char16_t c);
// A-Z, À-Þ (without ×) down; Ÿ becomes ÿ; everything else stays.
unsigned char VlnLowerCaseChar(unsigned char c);

std::string VlnUpperCaseShort(std::string_view s);
std::string VlnUpperCaseStr(std::string_view s);
std::u16string VlnUpperCaseW(std::u16string_view s);
std::u16string VlnLowerCaseW(std::u16string_view s);

// A-Z, Ä, Ö, Ü and ß in either case; other accented letters are no letters.
bool VlnIsLetter(unsigned char c);
bool VlnIsLetterW(char16_t c);
// Letters as above, digits, "-", "@" and "_".
bool VlnIsNameChar(unsigned char c);
bool VlnIsNameCharW(char16_t c);
bool VlnIsDigit(char16_t c);
// Code above 31.
bool VlnIsPrintableChar(char16_t c);

// LIKE-style match.  A zero wildcard or escape character means there is
// none of that kind.  An empty pattern matches every text.  When the text is
// used up, only a used-up pattern or a lone many-character wildcard left as
// the pattern's last character matches (so "a%%" does not match "a").
bool VlnLikeMatchW(std::u16string_view text, std::u16string_view pattern, bool caseSensitive,
                   char16_t oneCharWildcard, char16_t manyCharWildcard, char16_t escapeChar);
// Case-insensitive, "*" and "?", no escape character.
bool VlnMatchWildcard(std::string_view text, std::string_view pattern);
