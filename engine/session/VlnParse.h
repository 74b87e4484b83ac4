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
