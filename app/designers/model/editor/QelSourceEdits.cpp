/*
 * Works out the source editor's text operations on plain lines and numbers, with no window
 * involved. The four block operations share one loop that orders and clamps the range and differ
 * in the prefix they add or remove. The caret functions answer positions or names and leave the
 * text alone, while a new macro is appended to the caller's lines in place.
 */
#include "app/designers/model/editor/QelSourceEdits.h"

#include <algorithm>

#include "app/designers/model/editor/QelSourceStyler.h"
#include "foundation/hvCodePage.h"

namespace {

// Letters as the language knows them: the Windows-1252 letters too, so
// "Größe" is one word.
bool IsWordChar(char16_t c) {
  if (c == u'_' || (c >= u'0' && c <= u'9')) return true;
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented letters.
  return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

// Unlike IsWordChar this leaves out "_", so a hint name stops there: "a_b(" asks for "b".
bool IsHintNameChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

// Runs the change on each line of the range, whose ends may come in either order. A range wholly
// outside the text leaves the loop empty and answers false.
template <typename Change>
bool ForLines(std::vector<std::u16string>& lines, int32_t first, int32_t last, Change change) {
  if (lines.empty()) return false;
  if (first > last) std::swap(first, last);
  first = std::max(first, 0);
  last = std::min(last, static_cast<int32_t>(lines.size()) - 1);
  bool changed = false;
  // The call stands left of the ||; the other way round, the first changed line would keep the
  // rest from being processed.
  for (int32_t n = first; n <= last; ++n) changed = change(lines[static_cast<size_t>(n)]) || changed;
  return changed;
}

bool AddPrefix(std::u16string& line, std::u16string_view prefix) {
  line.insert(0, prefix);
  return true;
}

bool RemovePrefix(std::u16string& line, std::u16string_view prefix) {
  // A line shorter than the prefix compares unequal, so an empty line or a single blank is left
  // alone.
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  line.erase(0, prefix.size());
  return true;
}

}  // namespace

bool QelCommentLines(std::vector<std::u16string>& lines, int32_t first, int32_t last) {
  return ForLines(lines, first, last, [](std::u16string& l) { return AddPrefix(l, kQelCommentPrefix); });
}

bool QelUncommentLines(std::vector<std::u16string>& lines, int32_t first, int32_t last) {
  return ForLines(lines, first, last, [](std::u16string& l) { return RemovePrefix(l, kQelCommentPrefix); });
}

bool QelIndentLines(std::vector<std::u16string>& lines, int32_t first, int32_t last) {
  return ForLines(lines, first, last, [](std::u16string& l) { return AddPrefix(l, kQelIndentPrefix); });
}

bool QelUnindentLines(std::vector<std::u16string>& lines, int32_t first, int32_t last) {
  return ForLines(lines, first, last, [](std::u16string& l) { return RemovePrefix(l, kQelIndentPrefix); });
}

std::optional<TQelLineSelection> QelErrorSelection(const std::vector<std::u16string>& lines, int32_t line,
                                                   int32_t column) {
  if (line < 1 || line > static_cast<int32_t>(lines.size())) return std::nullopt;
  const std::u16string& text = lines[static_cast<size_t>(line - 1)];
  int32_t length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length && (text[static_cast<size_t>(start)] == u' ' || text[static_cast<size_t>(start)] == u'\t'))
    ++start;
  // Columns are 1-based: column c ends the selection after character c.
  int32_t end = column;
  // An end at or before the first visible character would select nothing or run backwards, so the
  // rest of the line is taken. In "    abc def" the start is 4: column 4 selects 4 to 11, column 6
  // selects 4 to 6.
  if (column <= 0 || end <= start) end = length;
  end = std::min(end, length);
  return TQelLineSelection{line - 1, start, end};
}

std::optional<TQelGotoLine> QelGotoLine(int32_t n, int32_t lineCount, int32_t topLine, int32_t visibleLines) {
  if (n <= 0 || n > lineCount) return std::nullopt;
  TQelGotoLine result;
  result.CaretLine = n - 1;
  visibleLines = std::max(visibleLines, 1);
  // With 20 lines shown from 0, n = 50 puts the caret on 49 and the top on 49 - 10 = 39; n = 20 is
  // still in view and does not scroll.
  if (result.CaretLine < topLine || result.CaretLine >= topLine + visibleLines)
    result.TopLine = std::max(result.CaretLine - visibleLines / 2, 0);
  return result;
}

std::array<std::u16string, 3> QelSourceStatusTexts(int32_t line, int32_t column, bool modified, bool overwrite) {
  std::string position = std::to_string(line) + ":" + std::to_string(column);
  return {hvAsciiToWide(position), modified ? hvUtf8ToWide("Geändert") : std::u16string(),
          hvUtf8ToWide(overwrite ? "Überschreiben" : "Einfügen")};
}

std::u16string QelWordAt(const std::u16string& line, int32_t column) {
  int32_t length = static_cast<int32_t>(line.size());
  // Clamped first, so the walks to both sides stay inside the line; a caret just behind a word
  // still finds it.
  column = std::clamp(column, 0, length);
  int32_t start = column;
  while (start > 0 && IsWordChar(line[static_cast<size_t>(start - 1)])) --start;
  int32_t end = column;
  while (end < length && IsWordChar(line[static_cast<size_t>(end)])) ++end;
  return line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::u16string QelParameterHintName(const std::u16string& line, int32_t column) {
  int32_t at = std::min(std::max(column, 0), static_cast<int32_t>(line.size()));
  // The bracket may stand at the caret itself only when the caret is past it.
  int32_t bracket = at - 1;
  while (bracket >= 0 && line[static_cast<size_t>(bracket)] != u'(') --bracket;
  if (bracket < 0) return {};
  // The walk starts right at the bracket, so a blank before it gives an empty name, as in "Trim (
  // x".
  int32_t start = bracket;
  while (start > 0 && IsHintNameChar(line[static_cast<size_t>(start - 1)])) --start;
  return line.substr(static_cast<size_t>(start), static_cast<size_t>(bracket - start));
}

TQelNewMacro QelAppendNewMacro(std::vector<std::u16string>& lines, const std::u16string& name) {
  std::u16string text;
  // Each line is folded and ended with a line feed, so a match cannot run across two lines.
  for (const std::u16string& line : lines) text += QelFoldSourceWord(line) + u"\n";
  TQelNewMacro macro{name, 0};
  // The semicolon keeps "KlickMich" from counting as "Klick". The number goes behind the original
  // name, giving Klick2 and then Klick3, not Klick23.
  for (int suffix = 2; text.find(QelFoldSourceWord(u"procedure " + macro.Name + u";")) != std::u16string::npos; ++suffix)
    macro.Name = name + hvAsciiToWide(std::to_string(suffix));
  // The text's last line is where appending starts: an empty last line
  // (a file ending in a line end) is filled instead of left standing.
  std::vector<std::u16string> added = {u"", u"", u"procedure " + macro.Name + u";", u"", u"endproc;"};
  if (!lines.empty() && lines.back().empty()) added.erase(added.begin());
  lines.insert(lines.end(), added.begin(), added.end());
  // The last two lines are the empty one and "endproc;", so size - 2 is the empty one, whether or
  // not a leading line was dropped above.
  macro.CaretLine = static_cast<int32_t>(lines.size()) - 2;
  return macro;
}
