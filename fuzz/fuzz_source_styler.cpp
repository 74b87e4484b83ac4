// Highlighting a source as an editor does it: each line styled from the
// state its predecessor ended with, and after an edit only the lines from
// the edited one on until a line ends in the state it ended in before.
// Whatever the edits, the result must equal styling the final text afresh.
// Input: edits, each a byte of position, a byte of kind and length, then
// the inserted bytes (Windows-1252) of that length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/designers/model/editor/QelSourceFile.h"
#include "app/designers/model/editor/QelSourceStyler.h"

namespace {

struct Styled {
  std::vector<std::u16string> lines{u""};
  std::vector<TQelStyledLine> styles;
};

std::vector<TQelStyledLine> Afresh(const TQelSourceStyler& styler, const std::vector<std::u16string>& lines) {
  std::vector<TQelStyledLine> out;
  bool open = false;
  for (const std::u16string& line : lines) {
    out.push_back(styler.StyleLine(line, open));
    open = out.back().CommentOpen;
  }
  return out;
}

// Lines first..first+added-1 are new or changed; styles of the old lines
// after them are kept until the state they began with is the same.
void Restyle(const TQelSourceStyler& styler, Styled& s, size_t first, size_t removed, size_t added) {
  std::vector<TQelStyledLine> kept(s.styles.begin() + static_cast<std::ptrdiff_t>(first + removed), s.styles.end());
  s.styles.resize(first);
  bool open = first > 0 && s.styles[first - 1].CommentOpen;
  size_t n = first;
  for (; n < first + added; ++n) {
    s.styles.push_back(styler.StyleLine(s.lines[n], open));
    open = s.styles.back().CommentOpen;
  }
  for (size_t k = 0; k < kept.size(); ++k, ++n) {
    TQelStyledLine again = styler.StyleLine(s.lines[n], open);
    const bool same = again.CommentOpen == kept[k].CommentOpen && again.Spans == kept[k].Spans;
    s.styles.push_back(again);
    open = again.CommentOpen;
    if (same) {
      // From here on nothing changes: the old styles stand.
      s.styles.insert(s.styles.end(), kept.begin() + static_cast<std::ptrdiff_t>(k + 1), kept.end());
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const TQelSourceStyler module(TQelSourceStyler::Module);
  Styled s;
  s.styles = Afresh(module, s.lines);
  size_t at = 0;
  while (at + 2 <= size) {
    std::u16string text;
    for (const std::u16string& line : s.lines) text += line + u"\n";
    text.pop_back();
    const size_t position = text.empty() ? 0 : data[at] % (text.size() + 1);
    const size_t length = data[at + 1] & 0x3F;
    const bool remove = (data[at + 1] & 0x40) != 0;
    at += 2;
    std::u16string inserted;
    if (!remove) {
      std::vector<std::u16string> piece =
          QelDecodeSource(std::string(reinterpret_cast<const char*>(data + at), std::min(length, size - at)));
      for (size_t n = 0; n < piece.size(); ++n) inserted += (n > 0 ? u"\n" : u"") + piece[n];
      at += std::min(length, size - at);
    }
    const size_t removeCount = remove ? std::min(length, text.size() - position) : 0;
    // Lines touched: from the position's line through the removed range.
    size_t first = 0;
    for (size_t i = 0; i < position; ++i)
      if (text[i] == u'\n') ++first;
    size_t removedBreaks = 0;
    for (size_t i = position; i < position + removeCount; ++i)
      if (text[i] == u'\n') ++removedBreaks;
    size_t addedBreaks = 0;
    for (char16_t c : inserted)
      if (c == u'\n') ++addedBreaks;
    text = text.substr(0, position) + inserted + text.substr(position + removeCount);
    s.lines.assign(1, u"");
    for (char16_t c : text) {
      if (c == u'\n')
        s.lines.emplace_back();
      else
        s.lines.back().push_back(c);
    }
    Restyle(module, s, first, removedBreaks + 1, addedBreaks + 1);
    std::vector<TQelStyledLine> fresh = Afresh(module, s.lines);
    if (fresh.size() != s.styles.size()) std::abort();
    for (size_t n = 0; n < fresh.size(); ++n)
      if (fresh[n].Spans != s.styles[n].Spans || fresh[n].CommentOpen != s.styles[n].CommentOpen) std::abort();
  }
  return 0;
}
