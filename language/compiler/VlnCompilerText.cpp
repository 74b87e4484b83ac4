// Scanning helpers of the statement compiler (see the header).
#include "language/compiler/VlnCompilerText.h"

#include <cctype>

bool VlnIsWordChar(char c) {
  // std::isalnum is defined for 0 to 255, while a plain char above 127 may be negative, hence the
  // cast.
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 192;
}

namespace {

// Steps over a quoted text that starts at the index; the index after it.
size_t SkipQuoted(const std::string& text, size_t at) {
  // A doubled quote inside the text stands for one quote and does not end it: for 'it''s' at index
  // 0 the result is 7. A text that is never closed runs to the end.
  const char quote = text[at];
  size_t i = at + 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

}  // namespace

size_t VlnFindOutsideQuotes(const std::string& text, char c, size_t from) {
  size_t i = from;
  while (i < text.size()) {
    // Tested before the quotes, so the character looked for may itself be a quote. The start index
    // must lie outside a quoted text, or the inside and the outside are taken for each other.
    if (text[i] == c) return i;
    if (text[i] == '\'' || text[i] == '"') {
      i = SkipQuoted(text, i);
      continue;
    }
    ++i;
  }
  return std::string::npos;
}

size_t VlnFindClosingParenthesis(const std::string& text, size_t open) {
  int depth = 0;
  size_t i = open;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      i = SkipQuoted(text, i);
      continue;
    }
    // The opening parenthesis counts itself, so the depth is back at 0 at its partner: "(a(b)c)"
    // from 0 gives 6.
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i;
    ++i;
  }
  return std::string::npos;
}

size_t VlnFindWord(const std::string& text, const std::string& word, size_t from) {
  size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      i = SkipQuoted(text, i);
      continue;
    }
    if (VlnIsWordChar(c)) {
      size_t end = i;
      while (end < text.size() && VlnIsWordChar(text[end])) ++end;
      // Whole runs of word characters are compared, so "to" is not found in "total".
      if (end - i == word.size()) {
        bool same = true;
        for (size_t k = 0; k < word.size(); ++k)
          same = same && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                             std::tolower(static_cast<unsigned char>(word[k]));
        if (same) return i;
      }
      i = end;
      continue;
    }
    ++i;
  }
  return std::string::npos;
}

std::string VlnTrimBlanks(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}

size_t VlnFindComment(const std::string& text) {
  size_t at = VlnFindOutsideQuotes(text, '.', 0);
  while (at != std::string::npos) {
    // A single point is passed over: in "1.5 .. x" the one at 1 has no second point behind it, and
    // the result is 4.
    if (at + 1 < text.size() && text[at + 1] == '.') return at;
    at = VlnFindOutsideQuotes(text, '.', at + 1);
  }
  return std::string::npos;
}
