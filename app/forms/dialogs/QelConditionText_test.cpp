/*
 * Checks the text builders on small tables of inputs and exact results, blanks included, without a
 * window or an engine. The tests do not depend on each other. Results are compared as UTF-8, so
 * that a failure prints readable text.
 */
#include "app/forms/dialogs/QelConditionText.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"

namespace {

std::string U8(const std::u16string& text) { return hvWideToUtf8(text); }
std::u16string W(const char* text) { return hvUtf8ToWide(text); }

// Leaves out field, comparison and value in turn, each of which must empty the whole line,
// junction included. The last case keeps the two blanks typed before the 3, which makes three with
// the separating one.
TEST(QelConditionText, LinesGiveTheirPartOnlyWhenFieldComparisonAndValueAreThere) {
  struct Case {
    const char *junction, *field, *comparison, *value, *expected;
  } cases[] = {
      {"", "Name", "ist", "'Meier'", "$Name ist 'Meier' "},
      {"", "Name", "ist", "", ""},
      {"", "", "ist", "'Meier'", ""},
      {"", "Name", "", "'Meier'", ""},
      {"und", "Ort", "=", "'Köln'", "und $Ort = 'Köln' "},
      {"oder nicht", "Nr", ">=", "12", "oder nicht $Nr >= 12 "},
      {"und", "Nr", ">=", "", ""},
      {"", "Nr", "<", "  3", "$Nr <   3 "},  // the value as typed
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(QelConditionLine(W(c.field), W(c.comparison), W(c.value), W(c.junction))), c.expected) << c.field;
}

TEST(QelConditionText, ThreeLinesAreJoinedWithoutSeparator) {
  using L = TQelConditionLine;
  struct Case {
    std::vector<L> lines;
    const char* expected;
  } cases[] = {
      {{L{u"", u"Name", u"ist", u"'Meier'"}}, "$Name ist 'Meier' "},
      {{L{u"", u"Name", u"ist", u"'Meier'"}, L{u"und", u"Nr", u">", u"3"}, L{u"oder nicht", u"Ort", u"wie", u"'B*'"}},
       "$Name ist 'Meier' und $Nr > 3 oder nicht $Ort wie 'B*' "},
      // Without junctions the lines follow each other directly.
      {{L{u"", u"Name", u"ist", u"'Meier'"}, L{u"", u"Nr", u">", u"3"}, L{u"", u"Ort", u"wie", u"'B*'"}},
       "$Name ist 'Meier' $Nr > 3 $Ort wie 'B*' "},
      // Line 1 never has a junction.
      {{L{u"und", u"Name", u"ist", u"'Meier'"}, L{u"oder", u"Nr", u">", u"3"}}, "$Name ist 'Meier' oder $Nr > 3 "},
      {{L{u"", u"Name", u"ist", u""}, L{u"und", u"Nr", u">", u"3"}}, "und $Nr > 3 "},
      {{L{}, L{}, L{}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(QelConditionFromLines(c.lines)), c.expected);
}

// Gaps at the start, in the middle and at the end must leave no doubled or dangling comma.
TEST(QelConditionText, KeywordsAreJoinedByCommas) {
  struct Case {
    std::vector<std::u16string> keywords;
    const char* expected;
  } cases[] = {
      {{u"a", u"", u"c"}, "a , c"},
      {{u"", u"b", u""}, "b"},
      {{u"a", u"b", u"c"}, "a , b , c"},
      {{u"", u"", u""}, ""},
      {{u"", u"b", u"c"}, "b , c"},
      {{u"rot+blau", u"-grün", u""}, "rot+blau , -grün"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(QelKeywordSearchText(c.keywords)), c.expected);
}

// The positions count as well as the texts: the entries at 6 and 12 are checked by index, so
// inserting a comparison before them fails here. The trimming cases keep the blank inside "x y".
TEST(QelConditionText, TheOperatorTableOffersThirteenComparisonsAndFourJunctions) {
  ASSERT_EQ(QelConditionComparisons().size(), 13u);
  EXPECT_EQ(U8(QelConditionComparisons()[6]), "ist");
  EXPECT_EQ(U8(QelConditionComparisons()[12]), "enthält");
  EXPECT_EQ(QelConditionJunctions(), (std::vector<std::u16string>{u"und", u"oder", u"und nicht", u"oder nicht"}));
  EXPECT_EQ(U8(QelTrimmed(u" \t x y \r\n")), "x y");
  EXPECT_EQ(U8(QelTrimmed(u"   ")), "");
}

}  // namespace
