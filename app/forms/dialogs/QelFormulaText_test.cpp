/*
 * Checks the formula editing without any widgets: each button applied once at a bare caret and
 * once over a selection, then carets and selections that lie outside the text, then field names
 * with and without their table. Expected texts are written in UTF-8, so results pass through U8
 * before they are compared.
 */
#include "app/forms/dialogs/QelFormulaText.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"

namespace {

std::string U8(const std::u16string& text) { return hvWideToUtf8(text); }

TEST(QelFormulaText, EveryButtonInsertsItsTextOrWrapsTheSelection) {
  const std::vector<TQelFormulaButton>& buttons = QelFormulaButtons();
  // An assertion, not an expectation: the loop below indexes cases by the button's position and
  // would read past its end if the list grew.
  ASSERT_EQ(buttons.size(), 30u);
  struct Case {
    const char* caption;
    const char* inserted;  // at the caret of "ab|cd"
    const char* wrapped;   // with "bc" of "abcd" selected
  } cases[] = {
      {"+", "ab + cd", "a + d"},          {"-", "ab - cd", "a - d"},
      {"*", "ab * cd", "a * d"},          {"/", "ab / cd", "a / d"},
      {"div", "ab div cd", "a div d"},    {"mod", "ab mod cd", "a mod d"},
      {"und", "ab und cd", "a und d"},    {"oder", "ab oder cd", "a oder d"},
      {"nicht", "ab nicht cd", "a nicht d"}, {"enthält", "ab enthält cd", "a enthält d"},
      {"ähnlich", "ab ähnlich cd", "a ähnlich d"}, {"=", "ab = cd", "a = d"},
      {"<=", "ab <= cd", "a <= d"},       {">=", "ab >= cd", "a >= d"},
      {"<>", "ab <> cd", "a <> d"},       {"<", "ab < cd", "a < d"},
      {">", "ab > cd", "a > d"},          {"in", "ab in cd", "a in d"},
      {"wie", "ab wie cd", "a wie d"},    {"von bis", "ab von bis cd", "a von bis d"},
      {".", "ab.cd", "a.d"},              {":", "ab:cd", "a:d"},
      {",", "ab,cd", "a,d"},              {"/", "ab/cd", "a/d"},
      {"|", "ab|cd", "a|d"},              {"\\", "ab\\cd", "a\\d"},
      {"( )", "ab()cd", "a(bc)d"},        {"[ ]", "ab[]cd", "a[bc]d"},
      {"<", "ab<cd", "a<d"},              {"' '", "ab\" \"cd", "a\" \"d"},
  };
  // Buttons and cases are matched by position, since captions repeat: "/" and "<" each occur as an
  // operator and as a special character.
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(U8(buttons[i].caption), c.caption);
    EXPECT_EQ(buttons[i].special, i >= 20);
    const TQelFormulaState inserted = QelApplyFormulaButton({u"abcd", 2, 0}, buttons[i]);
    EXPECT_EQ(U8(inserted.text), c.inserted);
    // In "abcd" with the caret at 2, "cd" stays behind the insertion, so the caret is always two
    // short of the new length: "ab + cd" has 7 characters, caret 5.
    EXPECT_EQ(inserted.selectionLength, 0);
    // The caret stands right behind what went in.
    EXPECT_EQ(inserted.caret, static_cast<int>(inserted.text.size()) - 2);
    const TQelFormulaState wrapped = QelApplyFormulaButton({u"abcd", 1, 2}, buttons[i]);
    EXPECT_EQ(U8(wrapped.text), c.wrapped);
    // With "bc" selected one character, "d", stays behind: "a(bc)d" has 6 characters, caret 5.
    // This holds for replacing and wrapping buttons alike.
    EXPECT_EQ(wrapped.caret, static_cast<int>(wrapped.text.size()) - 1);
  }
}

TEST(QelFormulaText, InsertingKeepsCaretAndSelectionInsideTheText) {
  struct Case {
    TQelFormulaState state;
    const char* text;
    int caret;
  } cases[] = {
      {{u"", 0, 0}, "X", 1},
      {{u"abc", 0, 0}, "Xabc", 1},
      {{u"abc", 3, 0}, "abcX", 4},
      {{u"abc", 0, 3}, "X", 1},
      {{u"abc", 9, 0}, "abcX", 4},   // a caret past the end stands at the end
      {{u"abc", 1, 9}, "aX", 2},     // a selection past the end ends there
      {{u"abc", -2, 0}, "Xabc", 1},
  };
  // Negative and oversized positions are moved to the nearest valid place, neither rejected nor
  // thrown on: caret 9 in "abc" inserts at 3 and ends at 4.
  for (const Case& c : cases) {
    const TQelFormulaState result = QelInsertAtCaret(c.state, u"X");
    EXPECT_EQ(U8(result.text), c.text);
    EXPECT_EQ(result.caret, c.caret);
  }
  const TQelFormulaState wrapped = QelWrapSelection({u"Preis * Menge", 0, 5}, u"(", u")");
  EXPECT_EQ(U8(wrapped.text), "(Preis) * Menge");
  // "(Preis)" has 7 characters, so the caret stands behind the bracket and not at the end of the
  // formula.
  EXPECT_EQ(wrapped.caret, 7);
}

TEST(QelFormulaText, FieldsOfOtherTablesCarryTheirTableName) {
  EXPECT_EQ(U8(QelFieldInsertText(u"Kunden", u"Name", true)), "Name");
  EXPECT_EQ(U8(QelFieldInsertText(u"Artikel", u"Preis", false)), "Artikel.Preis");
}

}  // namespace
