// The captions of selection elements; see QelSelectionCaptions.h.
#include "app/forms/model/QelSelectionCaptions.h"

#include "foundation/hvTokens.h"

// Empty lines inside the text count: "a\n\nb\n" gives "a", "" and "b", and the loop ends before a
// fourth line could start.
std::vector<std::string> QelTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back(text.substr(start, end - start));
    // CR and LF are taken together, otherwise CR LF would add an empty line.
    if (end < n && text[end] == '\r') {
      ++end;
      if (end < n && text[end] == '\n') ++end;
    } else if (end < n) {
      ++end;
    }
    start = end;
  }
  return lines;
}

std::vector<std::string> QelSelectionCaptions(const std::string& valueListText) {
  return hvSetCommaText(hvGetCommaText(QelTextLines(valueListText)));
}
