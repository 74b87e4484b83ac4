// Text readers shared by the engine and the language: blanks, numbers,
// identifiers, link texts and value literals in 8-bit source text.
//
// Positions are 1-based, as the source texts are counted everywhere in the
// engine, and are advanced past what was read.  A position outside the text
// reads nothing.
#pragma once

#include <cstdint>
#include <string>

// Advances over spaces and tabs.
void VlnSkipBlanksShort(const std::string& text, int& position);

// Decimal digits into a 16-bit number.  Once the number has reached 6500 the
// further digits are read but not added, so the largest result is 64999.
void VlnScanNumberShort(const std::string& text, int& position, uint16_t& number);

// 1 to 40 characters; the first is A-Z, a-z, Ä, Ö, Ü, ß, ä, ö or ü, the others
// are those, digits, "-" or "_".
bool VlnIsIdentifier(const std::string& text);

// The expression text with every identifier equal to the name (without regard
// to case) replaced.  Quoted texts, numbers and the blanks between tokens are
// copied as they stand.
std::string VlnReplaceIdentifier(const std::string& text, const std::string& name, const std::string& replacement);

// One side (1 or 2) of a link text "$table[fields]=$table[fields]": the first
// character of the side is taken as its "$" without being looked at, one more
// "$" after it is skipped; the table name runs up to "[", the field list from
// there up to "]".  0; -1 when the text has no "="; -2 when the side has no
// "[".
int VlnParseIndexedAssignment(int side, const std::string& text, std::string& tableName, std::string& fieldList);

// A value literal as a plain number.  Decided by its separators: an "_" makes
// a timestamp, exactly two "." a date ("dd.mm.yyyy"), a ":" a time; otherwise
// the whole text is an integer or else a real ("." as decimal separator).
// 1 with the integer set for a date (its day number) and an integer; 0 with
// the real set for a timestamp or a time (the day number with the time of
// day as fraction) and a real.  -158 for a date, time or timestamp that does
// not parse, -41 for more than two ".", -46 for any other text.
int VlnParseValueText(const std::string& text, int64_t& integerValue, double& realValue);
