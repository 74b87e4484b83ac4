/*
 * Runs the editor's text rules on small literal texts, mostly from tables of inputs and expected
 * results. Literals are written as UTF-8 and converted to UTF-16 before use, so columns count
 * UTF-16 units and not the bytes of the source. Block operations and the new macro edit their
 * argument, so those tests compare the changed lines as well as the answer.
 */
#include "app/designers/model/editor/QelSourceEdits.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"

namespace {

// Lets the tables spell texts as ordinary literals, umlauts included.
std::vector<std::u16string> Lines(std::initializer_list<const char*> lines) {
  std::vector<std::u16string> out;
  for (const char* l : lines) out.push_back(hvUtf8ToWide(l));
  return out;
}

using LineOperation = bool (*)(std::vector<std::u16string>&, int32_t, int32_t);

// The four block operations share one signature, so a function pointer lets a single table and
// loop cover them.
struct BlockCase {
  const char* name;
  LineOperation operation;
  std::vector<std::u16string> before;
  int32_t first, last;
  std::vector<std::u16string> after;
  // True as soon as one line changed: "uncomment only commented" leaves two of its four lines
  // alone and still expects true.
  bool changed;
};

TEST(QelSourceEditsTest, CommentAndIndentBlocks) {
  const BlockCase cases[] = {
      {"comment two of three", QelCommentLines, Lines({"a", "b", "c"}), 0, 1, Lines({"..a", "..b", "c"}), true},
      {"comment empty line", QelCommentLines, Lines({""}), 0, 0, Lines({".."}), true},
      {"comment reversed range", QelCommentLines, Lines({"a", "b"}), 1, 0, Lines({"..a", "..b"}), true},
      {"comment clamps to text", QelCommentLines, Lines({"a"}), 0, 5, Lines({"..a"}), true},
      {"uncomment only commented", QelUncommentLines, Lines({"..a", "b", "..c", " ..d"}), 0, 3,
       Lines({"a", "b", "c", " ..d"}), true},
      {"uncomment takes one prefix", QelUncommentLines, Lines({"....a"}), 0, 0, Lines({"..a"}), true},
      {"uncomment nothing to do", QelUncommentLines, Lines({"a", ".b"}), 0, 1, Lines({"a", ".b"}), false},
      {"uncomment outside range", QelUncommentLines, Lines({"..a", "..b"}), 1, 1, Lines({"..a", "b"}), true},
      {"indent", QelIndentLines, Lines({"a", "", "c"}), 0, 2, Lines({"  a", "  ", "  c"}), true},
      {"unindent two blanks only", QelUnindentLines, Lines({"   a", " b", "\tc", "  "}), 0, 3,
       Lines({" a", " b", "\tc", ""}), true},
      {"unindent nothing", QelUnindentLines, Lines({"a", " b"}), 0, 1, Lines({"a", " b"}), false},
      {"empty text", QelCommentLines, {}, 0, 0, {}, false},
  };
  for (const BlockCase& c : cases) {
    // The operation edits in place and the case is const, so it works on a copy.
    std::vector<std::u16string> lines = c.before;
    EXPECT_EQ(c.operation(lines, c.first, c.last), c.changed) << c.name;
    EXPECT_EQ(lines, c.after) << c.name;
  }
}

TEST(QelSourceEditsTest, ErrorSelection) {
  // Five lines, so 6, 0 and -3 name no line. The fourth begins with a tab and a blank, which puts
  // its start at 2; the error column 4 is cut to the length, 3.
  std::vector<std::u16string> text = Lines({"a = 1", "", "    abc def", "\t x", "xyz"});
  struct Case {
    int32_t line, column;
    std::optional<TQelLineSelection> selection;
  } cases[] = {
      {1, 3, TQelLineSelection{0, 0, 3}},
      {3, 2, TQelLineSelection{2, 4, 11}},  // column within the indentation: to the end
      {3, 4, TQelLineSelection{2, 4, 11}},  // column at the last blank
      {3, 6, TQelLineSelection{2, 4, 6}},
      {3, 0, TQelLineSelection{2, 4, 11}},
      {3, -1, TQelLineSelection{2, 4, 11}},
      {3, 99, TQelLineSelection{2, 4, 11}},
      {4, 4, TQelLineSelection{3, 2, 3}},
      {2, 1, TQelLineSelection{1, 0, 0}},
      {5, 3, TQelLineSelection{4, 0, 3}},
      {6, 1, std::nullopt},
      {0, 1, std::nullopt},
      {-3, 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QelErrorSelection(text, c.line, c.column), c.selection) << c.line << ":" << c.column;
}

TEST(QelSourceEditsTest, GotoLineScrollsOnlyForLinesOutsideTheView) {
  struct Case {
    int32_t n, lineCount, top, visible;
    std::optional<TQelGotoLine> result;
  } cases[] = {
      {5, 100, 0, 20, TQelGotoLine{4, std::nullopt}},    // visible: no scroll
      {20, 100, 0, 20, TQelGotoLine{19, std::nullopt}},  // last visible line
      {21, 100, 0, 20, TQelGotoLine{20, 10}},            // just below: centred
      {50, 100, 0, 20, TQelGotoLine{49, 39}},
      {3, 100, 40, 20, TQelGotoLine{2, 0}},  // above: centred, never above line 0
      {100, 100, 0, 21, TQelGotoLine{99, 89}},
      {101, 100, 0, 20, std::nullopt},  // beyond the last line: nothing
      {0, 100, 0, 20, std::nullopt},
      {-1, 100, 0, 20, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(QelGotoLine(c.n, c.lineCount, c.top, c.visible), c.result) << c.n;
}

TEST(QelSourceEditsTest, StatusTexts) {
  // The two flags are swapped between the calls, so both texts of the second and third panel are
  // seen; an unmodified text leaves its panel empty.
  auto texts = QelSourceStatusTexts(12, 3, true, false);
  EXPECT_EQ(texts[0], u"12:3");
  EXPECT_EQ(texts[1], hvUtf8ToWide("Geändert"));
  EXPECT_EQ(texts[2], hvUtf8ToWide("Einfügen"));
  texts = QelSourceStatusTexts(1, 1, false, true);
  EXPECT_EQ(texts[0], u"1:1");
  EXPECT_EQ(texts[1], u"");
  EXPECT_EQ(texts[2], hvUtf8ToWide("Überschreiben"));
}

TEST(QelSourceEditsTest, WordAtAndParameterHintName) {
  struct WordCase {
    const char* line;
    // "Größe" covers columns 4 to 8, so 4 touches its front and 9 its end. Columns 99 and -4 are
    // clamped to the ends of "abc" and still find the word.
    int32_t column;
    const char* word;
  } words[] = {
      {"x = Größe(a_b)", 5, "Größe"},  {"x = Größe(a_b)", 4, "Größe"}, {"x = Größe(a_b)", 9, "Größe"},
      {"x = Größe(a_b)", 11, "a_b"},    {"x = y", 2, ""},             {"", 0, ""},
      {"abc", 99, "abc"},               {"abc", -4, "abc"},
  };
  for (const WordCase& c : words)
    EXPECT_EQ(QelWordAt(hvUtf8ToWide(c.line), c.column), hvUtf8ToWide(c.word)) << c.line << " " << c.column;
  struct HintCase {
    const char* line;
    // The bracket must lie before the column: in "x = Left(" it stands at 8, so column 8 finds
    // nothing and 9 finds "Left". With two open brackets the nearer one wins, which gives "Mid".
    // "a_b(" yields just "b", although QelWordAt would take "a_b" whole.
    int32_t column;
    const char* name;
  } hints[] = {
      {"x = Left(a, ", 12, "Left"},  {"x = Left(a, Mid(b", 17, "Mid"}, {"x = Left(", 9, "Left"},
      {"x = Left(", 8, ""},          {"x = Left(", 99, "Left"},        {"Trim ( x", 8, ""},
      {"no bracket", 5, ""},         {"a_b(", 4, "b"},
  };
  for (const HintCase& c : hints)
    EXPECT_EQ(QelParameterHintName(hvUtf8ToWide(c.line), c.column), hvUtf8ToWide(c.name)) << c.line;
}

TEST(QelSourceEditsTest, NewMacroAppendsAUniqueProcedure) {
  // Here macro is the name asked for and unique the one expected back.
  struct Case {
    const char* name;
    std::vector<std::u16string> lines;
    const char* macro;
    const char* unique;
    std::vector<std::u16string> after;
    // Counted in the finished text: a one-line text grows by five lines to six, and the caret is
    // on 6 - 2 = 4. A text that ends with an empty line grows by four and arrives at the same
    // place.
    int32_t caret;
  } cases[] = {
      {"free name", Lines({"x := 1"}), "Klick", "Klick",
       Lines({"x := 1", "", "", "procedure Klick;", "", "endproc;"}), 4},
      {"ends with a line end", Lines({"x := 1", ""}), "Klick", "Klick",
       Lines({"x := 1", "", "", "procedure Klick;", "", "endproc;"}), 4},
      {"taken, any case", Lines({"PROCEDURE KLICK;"}), "Klick", "Klick2",
       Lines({"PROCEDURE KLICK;", "", "", "procedure Klick2;", "", "endproc;"}), 4},
      {"taken twice", Lines({"procedure Klick;", "procedure Klick2;"}), "Klick", "Klick3",
       Lines({"procedure Klick;", "procedure Klick2;", "", "", "procedure Klick3;", "", "endproc;"}), 5},
      {"a longer name is no match", Lines({"procedure KlickMich;"}), "Klick", "Klick",
       Lines({"procedure KlickMich;", "", "", "procedure Klick;", "", "endproc;"}), 4},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> lines = c.lines;
    TQelNewMacro macro = QelAppendNewMacro(lines, hvUtf8ToWide(c.macro));
    EXPECT_EQ(macro.Name, hvUtf8ToWide(c.unique)) << c.name;
    // Comparing the whole text also shows that the lines already there kept their wording and
    // letter case, although the search for a taken name folds them.
    EXPECT_EQ(lines, c.after) << c.name;
    EXPECT_EQ(macro.CaretLine, c.caret) << c.name;
  }
}

}  // namespace
