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
  if (VlnReadTextFileLines(fileName, lines, 0, kMaxLineLength) == 0) {
    // The line reader ends lines at CR only and wraps long ones; files
    // written on this system end lines with a bare LF, so the text is put
    // back together and split at either end.
    const std::string text = VlnLineListToStr(lines);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(start, std::min<size_t>(end - start, kMaxLineLength));
      if (!word.empty()) list.Add(word);
      start = end + 1;
    }
  }
  VlnFreeLineList(lines);
  return list;
}
