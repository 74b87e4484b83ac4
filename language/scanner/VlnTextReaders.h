// Text readers of the language: names, identifiers, quoted texts, number
// texts, paths and value literals read out of source text by the text coder,
// the declaration handling and the interpreter.  The readers the engine
// needs as well (blanks and 16-bit numbers of short text, the identifier
// test, identifier replacement, link texts, plain value texts) live in
// engine/session/VlnParse.h and are not repeated here.
//
// Positions are 1-based and advanced past what was read; a position outside
// the text reads nothing.  8-bit texts are Windows-1252, wide texts UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/VlnVariant.h"

// Spaces and tabs.
void VlnSkipBlanksW(const std::u16string& text, int32_t& position);

// Decimal digits into a 32-bit number.  Digits that would take the number
// past 2147483647 are read but not added.
void VlnScanNumber32(const std::string& text, int32_t& position, int32_t& number);

// After blanks: name characters and the extra character (0 for none);
// trailing characters that are no name characters are given back.
std::string VlnScanName(const std::string& text, int32_t& position, char extra);
std::u16string VlnScanNameW(const std::u16string& text, int32_t& position, char16_t extra);
// The same without skipping blanks first.
std::u16string VlnScanNameCharsW(const std::u16string& text, int32_t& position, char16_t extra);

// After blanks: a quoted text (' or ") up to, not including, its closing
// quote, the position ending after the quote (or at the end of the text when
// it has none); otherwise name characters, "." and the extra character with
// trailing characters that are no name characters given back.  The short
// form keeps at most 255 characters.
std::string VlnScanIdentifier(const std::string& text, int32_t& position, char extra);
std::string VlnScanIdentifierLong(const std::string& text, int32_t& position, char extra);
std::u16string VlnScanQuotedWide(const std::u16string& text, int32_t& position, char16_t extra);

// A number text: digits, ".", ":" and "_"; a final "." is given back.
std::string VlnScanNumberText(const std::string& text, int32_t& position);

// Kinds of VlnReadTextToken.
enum TVlnTextTokenKind : int {
  ttOther = 0,       // any other single character
  ttPunctuation = 1, // one of ! $ + , - . : ; ?
  ttIdentifier = 2,  // a letter, an umlaut or ß first, then name characters
  ttQuoted = 3,      // the text up to, not including, the closing quote
  ttNumber = 4,      // a number text
};
// One token of expression text after blanks; ttOther with an empty token at
// the end of the text.
int VlnReadTextToken(const std::string& text, int32_t& position, std::string& token);

// After blanks: name characters, ":", "\" and "." (a file path).
std::string VlnScanPath(const std::string& text, int32_t& position);
std::u16string VlnScanPathW(const std::u16string& text, int32_t& position);

// A value literal as a typed value: "_" a timestamp, exactly two "." a date
// (its day number), ":" a time (ticks), more than two "." -41, otherwise an
// integer when the whole text is one, else a real.  0; -158 for a date, time
// or timestamp text that does not parse; -46 for any other text.
int VlnParseNumberText(const std::string& text, TVlnVariant& value);

// " %s[%s]= %s[%s]": the text of a link condition between two tables.
std::string VlnFormatLinkText(const std::string& firstTable, const std::string& firstColumn,
                              const std::string& secondTable, const std::string& secondColumn);

// The bytes of a block that begins with a 32-bit count n followed by n
// bytes; available bytes only, when the block is shorter than its count.
std::string VlnBlockToBytes(const uint8_t* block, size_t size);
