// The expression scanner: cuts wide expression source into one-byte tokens
// for the coder's token-level operations, and the bracket matchers that find
// the end of a bracketed part of a text.
//
// The scanner keeps no state of its own: it works on the scanner fields of a
// TVlnCoder (SourceText, Position, Token, TokenText, TokenStart, ErrorText),
// so one coder scans one text at a time.  Positions are 1-based.  A token is
// the byte the coder writes for it where that byte exists; the words and
// operators have the code byte's value.
//
// Failures are negative engine error numbers with the offending text in the
// coder's ErrorText; the position is left where the failing token began.
#pragma once

#include <cstdint>
#include <string>

#include "engine/session/VlnCoder.h"
#include "language/code/VlnCodeBytes.h"

// The tokens that are no byte of expression code; every other token is the
// code byte (CodeByte) that the coder writes for it.
enum TVlnScanToken : uint8_t {
  tkEnd = 0,         // end of the text, or ".." (the rest is ignored)
  tkIdentifier = 2,
  tkName = 3,        // "$" name or "{" name "}"
  tkNumber = 4,      // a number, date, time or timestamp text
};

// The deepest bracket nesting the matchers follow; one more opening bracket
// fails with engine error 171.
constexpr int kVlnMaxBracketDepth = 100;

// Sets the coder's text and position, clears its code string, empties its
// table set, sets its current table slot, and scans the first token.
int VlnStartScan(TVlnCoder& coder, int tableSlot, int32_t position, const std::u16string& text);

// Skips blanks (space, tab, carriage return, line feed), records where the
// token begins and reads one token.  0, or a negative engine error number.
int VlnScanToken(TVlnCoder& coder);

// Reads a quoted text whose opening quote (' or ") stands at position; a
// doubled quote stands for one.  The position ends after the closing quote.
// -41 with the rest of the text from the opening quote in the coder's
// ErrorText when the text ends first; the position is then unchanged.
int VlnReadQuoted(TVlnCoder& coder, const std::u16string& text, int32_t& position, std::u16string& result);

// From the opening bracket at position, advances the position to just after
// the bracket that closes it.  0 when found; 41 (positive) with the expected
// closing character in the coder's ErrorText when not; 171 when the nesting
// is deeper than kVlnMaxBracketDepth.
int VlnMatchBracketW(TVlnCoder& coder, const std::u16string& text, int32_t& position);
int VlnMatchBracket(TVlnCoder& coder, const std::string& text, int32_t& position);
