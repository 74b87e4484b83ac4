// How the full-text index cuts a text into words: a word is a maximal run of
// characters that are not among the 34 delimiters (Windows-1252: blank, tab,
// line feed, carriage return and  ° ^ ! " § $ % & / \ ( ) [ ] { } = ´ ` + - ~
// ' # , . ; : @ |).  Everything else, digits, "*" and "?" included, belongs
// to words.  One rule for 8-bit and UTF-16 text: the delimiters all lie below
// 256, where both forms agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool VlnIsFulltextDelimiter(char16_t c);

// Calls emit(word) for every word of the text, in order.
template <typename Char, typename F>
void VlnForEachFulltextWord(std::basic_string_view<Char> text, F emit) {
  size_t start = 0;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(text[i]));
    if (VlnIsFulltextDelimiter(c)) {
      if (inWord) emit(text.substr(start, i - start));
      inWord = false;
    } else if (!inWord) {
      start = i;
      inWord = true;
    }
  }
  if (inWord) emit(text.substr(start));
}
