// Stop-word lists (see VlnStopWords.h).
#include "engine/relations/fulltext/VlnStopWords.h"

#include <algorithm>

#include "foundation/VlnCollation.h"
#include "foundation/VlnTextLines.h"

namespace {

bool Before(const std::string& a, std::string_view b) { return VlnCompareShortStr(a, b) < 0; }

}  // namespace

void TVlnStopWords::Add(const std::string& word) {
  auto at = std::lower_bound(words_.begin(), words_.end(), std::string_view(word), Before);
  if (at != words_.end() && VlnCompareShortStr(*at, word) == 0) return;
  words_.insert(at, word);
}

bool TVlnStopWords::Contains(std::string_view word) const {
  auto at = std::lower_bound(words_.begin(), words_.end(), word, Before);
  return at != words_.end() && VlnCompareShortStr(*at, word) == 0;
}

TVlnStopWords VlnLoadStopWords(const std::string& fileName) {
  TVlnStopWords list;
  if (fileName.empty()) return list;
  PTextLine lines = nullptr;
  if (VlnReadTextFileLines(fileName, lines, 0, 255) == 0) {
    for (PTextLine line = lines; line; line = line->next) list.Add(line->text);
  }
  VlnFreeLineList(lines);
  return list;
}
