/*
 * Builds the search texts by plain joining, without checking them against the language. A
 * condition grows line by line, and each complete line brings its own trailing blank, which
 * separates it from the next. Incomplete lines and empty further keywords add nothing.
 */
#include "app/forms/dialogs/QelConditionText.h"

const std::vector<std::u16string>& QelConditionComparisons() {
  static const std::vector<std::u16string> comparisons = {
      u"=", u"<>", u"<", u">", u"<=", u">=", u"ist", u"ungleich", u"kleiner", u"größer", u"wie", u"ähnlich", u"enthält"};
  return comparisons;
}

const std::vector<std::u16string>& QelConditionJunctions() {
  static const std::vector<std::u16string> junctions = {u"und", u"oder", u"und nicht", u"oder nicht"};
  return junctions;
}

std::u16string QelConditionLine(const std::u16string& field, const std::u16string& comparison,
                                const std::u16string& value, const std::u16string& junction) {
  // The junction goes with the line: if only the value is missing, no stray "und" stays behind.
  if (field.empty() || comparison.empty() || value.empty()) return {};
  std::u16string line;
  if (!junction.empty()) line = junction + u" ";
  return line + u"$" + field + u" " + comparison + u" " + value + u" ";
}

std::u16string QelConditionFromLines(const std::vector<TQelConditionLine>& lines) {
  std::u16string condition;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TQelConditionLine& l = lines[i];
    condition += QelConditionLine(l.field, l.comparison, l.value, i == 0 ? std::u16string() : l.junction);
  }
  return condition;
}

std::u16string QelKeywordSearchText(const std::vector<std::u16string>& keywords) {
  std::u16string text;
  for (size_t i = 0; i < keywords.size(); ++i) {
    // Keyword 1 needs no such test. For "", "b", "c" the text is still empty at "b", so no comma
    // comes first and the result is "b , c".
    if (i > 0 && keywords[i].empty()) continue;
    if (!text.empty()) text += u" , ";
    text += keywords[i];
  }
  return text;
}

std::u16string QelTrimmed(const std::u16string& text) {
  // The two ends never cross, so a text of blanks only gives an empty one.
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  return text.substr(begin, end - begin);
}
