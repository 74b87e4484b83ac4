// The source editor's rules that need no window: line comments and
// indentation of a block of lines, the selection of an error position, the
// scroll of "go to line", the status bar's texts, the word at the caret and
// the name a parameter hint is asked for.  Lines are 0-based in here unless
// a name says otherwise; the editor maps them onto its document.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Each of these works on lines first..last (inclusive, clamped to the
// text) and answers whether a line changed.  Commenting and indenting put
// ".." or two blanks in front of every line; the reverse takes them off the
// lines that begin with them and leaves the others alone.
bool QelCommentLines(std::vector<std::u16string>& lines, int32_t first, int32_t last);
bool QelUncommentLines(std::vector<std::u16string>& lines, int32_t first, int32_t last);
bool QelIndentLines(std::vector<std::u16string>& lines, int32_t first, int32_t last);
bool QelUnindentLines(std::vector<std::u16string>& lines, int32_t first, int32_t last);

// The prefix each of the four operations puts in front or takes away.
inline constexpr char16_t kQelCommentPrefix[] = u"..";
inline constexpr char16_t kQelIndentPrefix[] = u"  ";

// What an error position selects: line (0-based) and the columns (0-based,
// end exclusive) from the first character that is no blank or tab up to the
// error column; to the end of the line when the column is 0 or less or
// lies within the indentation.  None for a line that does not exist (line
// and column come 1-based from the compiler).
struct TQelLineSelection {
  int32_t Line = 0;
  int32_t Start = 0;
  int32_t End = 0;
  bool operator==(const TQelLineSelection&) const = default;
};
std::optional<TQelLineSelection> QelErrorSelection(const std::vector<std::u16string>& lines, int32_t line,
                                                   int32_t column);

// "Go to line" n (1-based) in a text of lineCount lines whose view shows
// visibleLines lines from topLine (0-based).  None when n is 0 or less or
// beyond the last line: the caret stays.  Otherwise the caret goes to
// column 0 of line n - 1, and when that line is outside the view the view's
// new top line puts it in the middle (never above line 0).
struct TQelGotoLine {
  int32_t CaretLine = 0;
  std::optional<int32_t> TopLine;  // none: no scroll
  bool operator==(const TQelGotoLine&) const = default;
};
std::optional<TQelGotoLine> QelGotoLine(int32_t n, int32_t lineCount, int32_t topLine, int32_t visibleLines);

// The status bar's first three panels: "line:column" (1-based), "Geändert"
// or empty, "Überschreiben" or "Einfügen".
std::array<std::u16string, 3> QelSourceStatusTexts(int32_t line, int32_t column, bool modified, bool overwrite);

// The identifier (letters, digits, "_") that touches the column of the
// line, for the help's keywords; empty when the caret is not on one.
std::u16string QelWordAt(const std::u16string& line, int32_t column);

// The name a parameter hint asks for: from the column (at most the line's
// length) back to the nearest "(", the letters and digits just before it.
// Empty when there is no "(" before the column.
std::u16string QelParameterHintName(const std::u16string& line, int32_t column);

// A new macro of the form editor in a module's lines: the name, or the
// name followed by 2, 3 and so on, whichever no "procedure <name>;" of
// the text holds yet (letters compared without case, as the editor's
// search compares); then two empty lines, "procedure <name>;", an empty
// line and "endproc;" are appended.  The caret line is the empty line
// between (0-based).
struct TQelNewMacro {
  std::u16string Name;
  int32_t CaretLine = 0;
};
TQelNewMacro QelAppendNewMacro(std::vector<std::u16string>& lines, const std::u16string& name);
