// Small scanning helpers of the statement compiler over 8-bit source text:
// word characters, searches that step over quoted texts, and the matching
// parenthesis of a "$(" template item.  Positions are 0-based indexes;
// npos when nothing is found.  Nothing here reads outside its text.
#pragma once

#include <string>

// Letters (ASCII and the Windows-1252 letters above 191), digits and "_".
bool VlnIsWordChar(char c);
// The first c at or after from that is not inside '...' or "...".
size_t VlnFindOutsideQuotes(const std::string& text, char c, size_t from);
// At an "(": the index of its matching ")", quotes and nesting respected.
size_t VlnFindClosingParenthesis(const std::string& text, size_t open);
// The first whole word (any letter case, ASCII) at or after from outside
// quotes.
size_t VlnFindWord(const std::string& text, const std::string& word, size_t from);
// Blanks and tabs removed at both ends.
std::string VlnTrimBlanks(const std::string& text);
// The first ".." outside quotes (a comment to the end of the line).
size_t VlnFindComment(const std::string& text);
