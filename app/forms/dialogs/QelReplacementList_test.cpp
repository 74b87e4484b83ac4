/*
 * Checks the replacement list without any dialog, through tables of cases for adding, removing and
 * joining. The first test runs its rows against one list, while the other two build a fresh list
 * for each row. Texts are compared as UTF-8 so that they can be written as plain literals.
 */
#include "app/forms/dialogs/QelReplacementList.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"

namespace {

std::string U8(const std::u16string& text) { return hvWideToUtf8(text); }

std::vector<std::string> Texts(const TQelReplacementList& list) {
  std::vector<std::string> texts;
  for (const std::u16string& e : list.Entries()) texts.push_back(U8(e));
  return texts;
}

// The rows build on each other: a refused one must leave count and selection as the row before
// left them.
TEST(QelReplacementList, AddingNeedsFieldAndExpressionAndKeepsNoTwin) {
  TQelReplacementList list;
  struct Case {
    const char16_t *field, *expression;
    bool added;
    int count, selection;
  } cases[] = {
      {u"Preis", u"Preis * 2", true, 1, 0},
      {u"Preis", u"Preis * 2", false, 1, 0},  // the same text twice stays one entry
      {u"", u"1", false, 1, 0},
      {u"Ort", u"", false, 1, 0},
      {u"Ort", u"'Köln'", true, 2, 1},
      {u"Preis", u"Preis * 3", true, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.Add(c.field, c.expression), c.added) << U8(c.field) << " " << U8(c.expression);
    EXPECT_EQ(list.Count(), c.count);
    EXPECT_EQ(list.Selection(), c.selection);
  }
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"Preis := Preis * 2", "Ort := 'Köln'", "Preis := Preis * 3"}));
}

// Whichever row is deleted, the selection depends only on how many entries are left: none gives
// -1, one gives 0, two give 1.
TEST(QelReplacementList, RemovingSelectsByTheRowsLeft) {
  struct Case {
    int entries, selected;
    std::vector<std::string> left;
    int selection;
  } cases[] = {
      {1, 0, {}, -1},                    // the only entry: no selection
      {3, 0, {"F1 := 1", "F2 := 2"}, 1},  // the second of the two left
      {3, 1, {"F0 := 0", "F2 := 2"}, 1},
      {3, 2, {"F0 := 0", "F1 := 1"}, 1},
      {2, 1, {"F0 := 0"}, 0},
      {2, -1, {"F0 := 0", "F1 := 1"}, 1},  // nothing selected: nothing goes
      {0, -1, {}, -1},
  };
  for (const Case& c : cases) {
    TQelReplacementList list;
    // Fills the list with "F0 := 0", "F1 := 1" and so on; a single digit is enough for up to ten
    // entries.
    for (int i = 0; i < c.entries; ++i)
      list.Add(u"F" + std::u16string(1, static_cast<char16_t>(u'0' + i)),
               std::u16string(1, static_cast<char16_t>(u'0' + i)));
    // Adding has left the last entry selected, so the wanted row, or -1 for none, has to be set
    // explicitly.
    list.SetSelection(c.selected);
    list.Remove();
    EXPECT_EQ(Texts(list), c.left) << c.entries << " " << c.selected;
    EXPECT_EQ(list.Selection(), c.selection) << c.entries << " " << c.selected;
  }
}

TEST(QelReplacementList, TheDelimitedTextQuotesWhatNeedsIt) {
  struct Case {
    std::vector<std::u16string> entries;
    const char* text;
  } cases[] = {
      {{u"Preis := Preis * 2"}, "\"Preis := Preis * 2\""},
      {{u"A := 1", u"B := 'x;y'"}, "\"A := 1\";\"B := 'x;y'\""},
      {{u"Name := \"Meier\""}, "\"Name := \"\"Meier\"\"\""},
      {{u"A:=1", u"B:=2"}, "A:=1;B:=2"},
      {{u"A:=\"x\""}, "\"A:=\"\"x\"\"\""},
      {{u"A:=1;2"}, "\"A:=1;2\""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    TQelReplacementList list;
    // Assign takes the texts as they are. Through Add each would contain blanks, and the unquoted
    // case "A:=1;B:=2" could not be reached.
    list.Assign(c.entries);
    EXPECT_EQ(U8(list.DelimitedText()), c.text);
  }
}

}  // namespace
