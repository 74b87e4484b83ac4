// The tokenizer that definitions, field lists and option texts are split
// with.  Positions are 1-based character indexes.
//
// A token that starts with the bracket character runs to its closing
// character ("(" -> ")", "[" -> "]", "{" -> "}", any other character closes
// itself) and may contain the separator; brackets do not nest.  Blanks, tabs
// and line ends around tokens are dropped.
#pragma once

#include <string>
#include <vector>

bool hvNextTokenW(const std::u16string& text, char16_t separator, char16_t bracket, int& position,
                  std::u16string& token);
bool hvNextToken(const std::string& text, char separator, char bracket, int& position, std::string& token);
// Converts, tokenizes the wide form and keeps at most maxLength characters.
bool hvNextTokenShort(const std::string& text, char separator, char bracket, int& position, std::string& token,
                      int maxLength = 255);

void hvSplitToList(const std::u16string& text, char16_t separator, char16_t bracket,
                   std::vector<std::u16string>& list);
void hvSplitToList(const std::string& text, char separator, char bracket, std::vector<std::string>& list);

// The items in order; the separator between them and the quote around each,
// each left out when it is the zero character.
std::u16string hvJoinList(const std::vector<std::u16string>& list, char16_t separator, char16_t quote);

// A string list's comma text: items joined by ",", an item holding a control
// character, a blank, a comma or a double quote is written in double quotes
// with inner quotes doubled; an empty item is written as "".
std::string hvGetCommaText(const std::vector<std::string>& list);
// Reads a comma text: commas separate, and so do blanks outside double
// quotes; a double-quoted item may hold both, "" being one quote.
std::vector<std::string> hvSetCommaText(const std::string& text);
