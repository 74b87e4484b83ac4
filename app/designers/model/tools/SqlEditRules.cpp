/*
 * Decides whether a name must be enclosed in quotes before it goes into a statement, and splices
 * text in at the caret; no state is kept between calls.
 */
#include "app/designers/model/tools/SqlEditRules.h"

#include <algorithm>

bool SqlNameNeedsQuotes(const std::u16string& name) {
  if (name.empty()) return true;
  return !std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_';
  });
}

std::u16string SqlInsertName(const std::u16string& name, const std::u16string& quote, const TSqlNameCheck& check) {
  if (name == u"*" || quote.empty() || quote == u" ") return name;
  const bool needs = check ? check(name) : SqlNameNeedsQuotes(name);
  return needs ? quote + name + quote : name;
}

TSqlInsertion SqlInsertText(const std::u16string& text, size_t caret, const std::u16string& insertion) {
  // The clamp must come first: substr throws for a start beyond the size, and the look at the
  // character before the caret needs a valid index.
  caret = std::min(caret, text.size());
  std::u16string inserted = insertion;
  if (!text.empty() && caret > 0) {
    const char16_t before = text[caret - 1];
    if (before != u' ' && before != u'(' && (inserted.empty() || inserted[0] != u' ')) inserted.insert(0, 1, u' ');
  }
  TSqlInsertion result;
  result.text = text.substr(0, caret) + inserted + text.substr(caret);
  result.caret = caret + inserted.size();
  return result;
}
