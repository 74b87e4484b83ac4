/*
 * Splits source lines into keyword, string and comment spans. The constructor fills a set of
 * folded words, and lookups fold the asked word the same way before searching it. StyleLine scans
 * once from left to right and leaves the styler unchanged, so the caller has to pass in the
 * comment state that the previous line returned.
 */
#include "app/designers/model/editor/QelSourceStyler.h"

#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintSettings.h"
#include "language/statements/VlnStatementKeywords.h"

namespace {

bool IsWordChar(char16_t c) {
  if (c == u'_' || (c >= u'0' && c <= u'9')) return true;
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  // The range holds the accented letters of Windows-1252; the signs × (0xD7) and ÷ (0xF7) sit
  // among them and are no letters.
  return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

}  // namespace

std::u16string QelFoldSourceWord(std::u16string_view word) {
  std::u16string folded(word);
  // Capitals lie 0x20 below their small letters: Ä 0xC4 becomes ä 0xE4. × must stay out, or it
  // would turn into ÷.
  for (char16_t& c : folded)
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 0x20);
  return folded;
}

TQelSourceStyler::TQelSourceStyler(TKind kind) : kind_(kind) {
  for (int n = 1; n <= kVlnStatementKeywordCount; ++n)
    keywords_.insert(QelFoldSourceWord(hvAnsiToWide(VlnStatementKeywordAt(n).Name)));
  if (kind == Job) {
    std::u16string_view codes(VlnPrintSettingCodes);
    // Two letters and a separator make a step of 3; the bound also admits a last code with no
    // separator after it.
    for (size_t at = 0; at + 2 <= codes.size(); at += 3) keywords_.insert(QelFoldSourceWord(codes.substr(at, 2)));
  }
}

bool TQelSourceStyler::IsKeyword(std::u16string_view word) const {
  return keywords_.count(QelFoldSourceWord(word)) != 0;
}

TQelStyledLine TQelSourceStyler::StyleLine(std::u16string_view line, bool commentOpen) const {
  TQelStyledLine out;
  const int32_t length = static_cast<int32_t>(line.size());
  auto at = [&](int32_t i) { return line[static_cast<size_t>(i)]; };
  int32_t i = 0;
  if (commentOpen) {
    int32_t end = 0;
    while (end < length && at(end) != u'}') ++end;
    if (end == length) {
      if (length > 0) out.Spans.push_back({0, length, TQelStyleKind::Comment});
      out.CommentOpen = true;
      return out;
    }
    out.Spans.push_back({0, end + 1, TQelStyleKind::Comment});
    i = end + 1;
  }
  while (i < length) {
    char16_t c = at(i);
    // A single dot falls through as plain text, so 1.5 stays unmarked. Strings and closed "{"
    // comments are skipped whole below, so dots inside them do not get here.
    if (c == u'.' && i + 1 < length && at(i + 1) == u'.') {
      out.Spans.push_back({i, length - i, TQelStyleKind::Comment});
      return out;
    }
    if (c == u'{') {
      int32_t end = i + 1;
      while (end < length && at(end) != u'}') ++end;
      if (end == length) {
        out.Spans.push_back({i, length - i, TQelStyleKind::Comment});
        out.CommentOpen = true;
        return out;
      }
      out.Spans.push_back({i, end + 1 - i, TQelStyleKind::Comment});
      i = end + 1;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      int32_t end = i + 1;
      while (end < length && at(end) != c) ++end;
      int32_t stop = end < length ? end + 1 : length;
      out.Spans.push_back({i, stop - i, TQelStyleKind::String});
      i = stop;
      continue;
    }
    if (IsWordChar(c)) {
      // Taking the whole word keeps its parts from matching: in "endif" the scan does not restart
      // at "if".
      int32_t end = i;
      while (end < length && IsWordChar(at(end))) ++end;
      // A word that starts with a digit is a number, never a keyword.
      if (!(c >= u'0' && c <= u'9') && IsKeyword(line.substr(static_cast<size_t>(i), static_cast<size_t>(end - i))))
        out.Spans.push_back({i, end - i, TQelStyleKind::Keyword});
      i = end;
      continue;
    }
    ++i;
  }
  return out;
}
