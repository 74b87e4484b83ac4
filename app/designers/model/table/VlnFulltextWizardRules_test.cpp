/*
 * Checks the wizard's rules by calling them directly on small column lists, with no window or
 * table behind them. Most tests walk a table of cases, each row holding the inputs next to the
 * expected results, so a new rule usually means a new row. The list-move test is different: its
 * steps work on the same two vectors, so each expectation depends on the moves before it and the
 * order must be kept.
 */
#include "app/designers/model/table/VlnFulltextWizardRules.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VlnFulltextWizard;

namespace {

// One column of each text type, narrow and wide, plus types that must never be offered. It already
// has a "Stichwörter" column, which makes the default relation name unavailable.
const TWizardColumns kDocs = {{"Nr", dtAutoInc},   {"Titel", dtString},   {"Text", dtMemo},
                              {"Name", dtWideString}, {"Notiz", dtWideMemo}, {"Menge", dtInteger},
                              {"Stichwörter", dtRelation}};

}  // namespace

TEST(VlnFulltextWizardRules, ColumnsOfferedAndDefaults) {
  EXPECT_EQ(TextColumns(kDocs, false), (std::vector<std::string>{"Titel", "Text"}));
  // The wide columns come last because they stand last among the text columns here, not because
  // they are grouped by type.
  EXPECT_EQ(TextColumns(kDocs, true), (std::vector<std::string>{"Titel", "Text", "Name", "Notiz"}));
  EXPECT_TRUE(HasUnicodeColumn(kDocs));
  EXPECT_FALSE(HasUnicodeColumn({{"Nr", dtAutoInc}, {"Titel", dtString}}));
  // Only a wide string: nothing is offered once the Unicode box is cleared.
  const TWizardColumns wideOnly = {{"Nr", dtAutoInc}, {"Titel", dtWideString}};
  EXPECT_EQ(TextColumns(wideOnly, true), std::vector<std::string>{"Titel"});
  EXPECT_TRUE(TextColumns(wideOnly, false).empty());
  // The relation column's default name only when it is free, case ignored.
  EXPECT_EQ(DefaultRelationName(kDocs), "");
  // The capital Ö matters: folding only the ASCII letters would leave it different from ö, and the
  // name would wrongly count as free.
  EXPECT_EQ(DefaultRelationName({{"STICHWÖRTER", dtString}}), "");
  EXPECT_EQ(DefaultRelationName(wideOnly), "Stichwörter");
  EXPECT_TRUE(HasColumn(kDocs, "titel"));
  EXPECT_FALSE(HasColumn(kDocs, "Titel2"));
  EXPECT_EQ(FieldExistsText("Titel"), "Feld (Titel) existiert bereits");
}

// The first half builds offers from column types, the second splits entry texts, including ones
// KeywordEntries would not write itself, such as doubled blanks or a missing table.
TEST(VlnFulltextWizardRules, KeywordTablesOffered) {
  const struct {
    TWizardColumns columns;
    std::vector<std::string> entries;
  } cases[] = {
      {{{"Stichwort", dtString}, {"Häufigkeit", dtSmallInt}, {"Laufende_Nummer", dtAutoInc}}, {"Rel, Worte"}},
      {{{"Stichwort", dtWideString}, {"Häufigkeit", dtSmallInt}, {"Laufende_Nummer", dtAutoInc}},
       {"Rel, Worte, Unicode"}},
      {{{"A", dtString}, {"B", dtWideString}, {"H", dtSmallInt}, {"N", dtAutoInc}},
       {"Rel, Worte", "Rel, Worte, Unicode"}},
      {{{"Stichwort", dtString}, {"Laufende_Nummer", dtAutoInc}}, {}},  // no frequency
      {{{"Stichwort", dtString}, {"Häufigkeit", dtSmallInt}}, {}},       // no number
      {{{"Häufigkeit", dtSmallInt}, {"Laufende_Nummer", dtAutoInc}}, {}},  // no word column
  };
  // Passes the same two names for each row, so just the column types decide the result. The third
  // row has both kinds of string column and expects the narrow offer before the Unicode one.
  for (const auto& c : cases) EXPECT_EQ(KeywordEntries("Rel", "Worte", c.columns), c.entries);

  const struct {
    const char* entry;
    const char* relation;
    const char* table;
    bool unicode;
  } splits[] = {
      {"Rel, Worte", "Rel", "Worte", false},
      {"Rel, Worte, Unicode", "Rel", "Worte", true},
      {"Stichwörter,  Wörter ", "Stichwörter", "Wörter", false},
      {"Rel", "Rel", "", false},
  };
  for (const auto& s : splits) {
    const TEntryNames n = SplitEntry(s.entry);
    // The left side is a std::string, so the comparison with the const char* is by content, not by
    // address.
    EXPECT_EQ(n.RelationColumn, s.relation) << s.entry;
    EXPECT_EQ(n.KeywordTable, s.table) << s.entry;
    EXPECT_EQ(n.Unicode, s.unicode) << s.entry;
  }
}

// The main table holds "Stichwörter", so the row typing "stichwörter" has both names filled in and
// still expects Next disabled. The two wpColumns rows differ in the chosen count, 0 against 2.
TEST(VlnFulltextWizardRules, ButtonsOfEachPage) {
  const TWizardColumns main = {{"Nr", dtAutoInc}, {"Stichwörter", dtString}, {"Titel", dtString}};
  const struct {
    TWizardPage page;
    bool chooseVisible;
    bool newIndex;
    const char* relation;
    const char* table;
    int chosen;
    bool prev, next, run, inputs;
  } cases[] = {
      {wpChoose, true, false, "", "", 0, false, true, false, false},
      {wpChoose, true, true, "", "", 0, false, true, false, true},
      // Both names needed, and the column must not exist yet.
      {wpNames, false, true, "Worte", "WortTab", 0, false, true, false, true},
      {wpNames, true, true, "Worte", "WortTab", 0, true, true, false, true},
      {wpNames, false, true, "", "WortTab", 0, false, false, false, true},
      {wpNames, false, true, "Worte", "", 0, false, false, false, true},
      {wpNames, false, true, "stichwörter", "WortTab", 0, false, false, false, true},
      {wpColumns, false, true, "", "", 0, true, false, false, true},
      {wpColumns, false, true, "", "", 2, true, true, false, true},
      {wpLimits, false, true, "", "", 0, true, true, false, true},
      {wpRun, false, false, "", "", 0, true, true, true, false},
  };
  for (const auto& c : cases) {
    TWizardState s;
    s.Page = c.page;
    s.ChooseVisible = c.chooseVisible;
    s.NewIndex = c.newIndex;
    s.RelationColumn = c.relation;
    s.KeywordTable = c.table;
    s.ChosenColumns = c.chosen;
    const TWizardButtons b = Buttons(s, main);
    // Names the row in a failure message; the expectations below would otherwise not tell which
    // case failed.
    SCOPED_TRACE(testing::Message() << "page " << c.page << " " << c.relation << "/" << c.table);
    EXPECT_EQ(b.PrevVisible, c.prev);
    EXPECT_EQ(b.NextEnabled, c.next);
    EXPECT_EQ(b.RunCaption, c.run);
    EXPECT_EQ(b.InputsEnabled, c.inputs);
  }
}

TEST(VlnFulltextWizardRules, PageOrder) {
  const struct {
    bool chooseVisible, newIndex;
    std::vector<TWizardPage> pages;
  } cases[] = {
      {false, true, {wpNames, wpColumns, wpLimits, wpRun}},
      {true, true, {wpChoose, wpNames, wpColumns, wpLimits, wpRun}},
      {true, false, {wpChoose, wpColumns, wpLimits, wpRun}},  // refill: no names page
  };
  for (const auto& c : cases) {
    // Starts from the expected first page, so the walk tests the steps and not which page the
    // wizard opens with.
    std::vector<TWizardPage> forward{c.pages.front()};
    // A page that returns itself marks the end. If NextPage ever cycled instead, this loop would
    // not finish.
    while (NextPage(forward.back(), c.chooseVisible, c.newIndex) != forward.back())
      forward.push_back(NextPage(forward.back(), c.chooseVisible, c.newIndex));
    EXPECT_EQ(forward, c.pages);
    std::vector<TWizardPage> back{c.pages.back()};
    while (PrevPage(back.back(), c.chooseVisible, c.newIndex) != back.back())
      back.push_back(PrevPage(back.back(), c.chooseVisible, c.newIndex));
    // Collected from the last page to the first, so it is turned round before comparing with the
    // same list as the forward walk.
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, c.pages);
  }
  EXPECT_EQ(LeaveNamesMessage("Worte", "WORTE"), kSameNamesText);
  EXPECT_EQ(LeaveNamesMessage("Wörter", "WÖRTER"), kSameNamesText);
  EXPECT_EQ(LeaveNamesMessage("Worte", "Stichwörter"), "");
}

TEST(VlnFulltextWizardRules, MovesBetweenTheSortedLists) {
  std::vector<std::string> source = {"Alpha", "Beta", "Gamma"};
  std::vector<std::string> target = {"Delta"};
  // Beta at index 1 leaves the source's selection at 1 - 1 = 0 and lands before Delta, at target
  // position 0.
  TListSelection s = MoveEntry(source, target, 1);  // Beta
  EXPECT_EQ(source, (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_EQ(target, (std::vector<std::string>{"Beta", "Delta"}));
  EXPECT_EQ(s.Source, 0);
  EXPECT_EQ(s.Target, 0);
  s = MoveEntry(source, target, 0);  // Alpha: the source's first stays selected
  EXPECT_EQ(s.Source, 0);
  EXPECT_EQ(s.Target, 0);
  // Gamma sorts behind Alpha, Beta and Delta, hence target position 3; the emptied source has
  // nothing left to select.
  s = MoveEntry(source, target, 0);  // Gamma, the last
  EXPECT_EQ(s.Source, -1);
  EXPECT_EQ(target, (std::vector<std::string>{"Alpha", "Beta", "Delta", "Gamma"}));
  EXPECT_EQ(s.Target, 3);
  // The source is empty, so index 0 is already out of range and the target must stay as it was.
  s = MoveEntry(source, target, 0);  // nothing to move
  EXPECT_EQ(s.Target, -1);
  // The arguments are swapped from here on: the four entries go back from target into source.
  s = MoveAll(target, source);
  EXPECT_TRUE(target.empty());
  EXPECT_EQ(source.size(), 4u);
  EXPECT_EQ(s.Target, 0);
  // Moving from an empty list still selects the receiving list's first entry, as that list holds
  // four.
  s = MoveAll(target, source);
  EXPECT_EQ(s.Target, 0);
  std::vector<std::string> empty;
  // With both lists empty there is no first entry, so the selection is -1.
  EXPECT_EQ(MoveAll(empty, target).Target, -1);
}

TEST(VlnFulltextWizardRules, KeywordTableLayoutAndBaseName) {
  for (bool unicode : {false, true}) {
    const auto layout = KeywordTableLayout(33, unicode);
    // An assertion that ends the test, because the lines below index up to layout[2] and would
    // read past a shorter vector.
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout[0].Name, "Stichwort");
    EXPECT_EQ(layout[0].Type, unicode ? dtWideString : dtString);
    EXPECT_EQ(layout[0].Size, 33);
    EXPECT_EQ(layout[1].Name, "Häufigkeit");
    EXPECT_EQ(layout[1].Type, dtSmallInt);
    EXPECT_EQ(layout[2].Name, "Laufende_Nummer");
    EXPECT_EQ(layout[2].Type, dtAutoInc);
    EXPECT_EQ(layout[2].Specification, "Stichwort");
  }
  EXPECT_EQ(TableBaseName("Worte"), "Worte");
  EXPECT_EQ(TableBaseName("Worte.dat"), "Worte");
  EXPECT_EQ(TableBaseName("/db/Worte.dat"), "Worte");
  // The dot at position 0 starts the name and is no extension; cutting there would leave an empty
  // name.
  EXPECT_EQ(TableBaseName(".x"), ".x");
}
