// The wizard's page visibility, ODBC controls, column assignment, Mappings
// and export preview lines.
#include "app/designers/model/tools/BatchMoveWizardRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The odd names pin down where the extension starts: "a.dbf.txt" goes by its last dot,
// "/dir.dbf/file" has its dot in the folder, and "a.dat " keeps its blank, so ".dat " does not
// equal ".dat".
TEST(BatchMoveWizardRules, FileTypeFollowsTheExtensionInAnyCase) {
  const struct {
    const char* name;
    TWizardFileType type;
  } cases[] = {
      {"/tmp/a.dbf", TWizardFileType::DBase},   {"/tmp/A.DBF", TWizardFileType::DBase},
      {"x.Xml", TWizardFileType::Xml},          {"KUNDEN.DAT", TWizardFileType::Native},
      {"a.txt", TWizardFileType::Text},         {"a.csv", TWizardFileType::Text},
      {"noextension", TWizardFileType::Text},   {"/dir.dbf/file", TWizardFileType::Text},
      {"", TWizardFileType::Text},              {"a.dbf.txt", TWizardFileType::Text},
      {"a.dat ", TWizardFileType::Text},
  };
  for (const auto& c : cases) EXPECT_EQ(WizardFileTypeOf(c.name), c.type) << c.name;
}

// Every direction, source kind and file type, ready or not.
TEST(BatchMoveWizardRules, PagesShownPerDirectionSourceAndFileType) {
  using F = TWizardFileType;
  struct Case {
    bool import, ado;
    F type;
    bool ready;
    // data source, text format, mapping, mode, transfer
    bool pages[kWizardPageCount];
  };
  // Among the ready file exports text alone shows the format page; among the ready file imports
  // XML alone hides it. With ado set it is hidden for text and dBase as well, while mapping and
  // mode stay. A source that is not ready leaves just the first page.
  const Case cases[] = {
      {false, false, F::Text, true, {true, true, false, false, true}},
      {false, false, F::DBase, true, {true, false, false, false, true}},
      {false, false, F::Xml, true, {true, false, false, false, true}},
      {false, false, F::Native, true, {true, false, false, false, true}},
      {false, false, F::Text, false, {true, false, false, false, false}},
      {true, false, F::Text, true, {true, true, true, true, true}},
      {true, false, F::DBase, true, {true, true, true, true, true}},
      {true, false, F::Xml, true, {true, false, true, true, true}},
      {true, false, F::Native, true, {true, true, true, true, true}},
      {true, false, F::Text, false, {true, false, false, false, false}},
      {true, true, F::Text, true, {true, false, true, true, true}},
      {true, true, F::DBase, true, {true, false, true, true, true}},
      {true, true, F::Text, false, {true, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // The values follow the field order of TWizardSituation. import and ado are both bool, so
    // swapping them would still compile and test the wrong case.
    const TWizardPages pages = VisibleWizardPages({c.import, c.ado, c.type, c.ready});
    for (int page = 0; page < kWizardPageCount; ++page)
      EXPECT_EQ(pages.visible[page], c.pages[page])
          << "import " << c.import << " ado " << c.ado << " type " << int(c.type) << " ready " << c.ready
          << " page " << page;
  }
}

TEST(BatchMoveWizardRules, NextAndPreviousSkipHiddenPages) {
  // A dBase export shows pages 0 and 4 only, so the step forward runs over 1, 2 and 3, and the
  // step back does the same.
  const TWizardPages exportDbf = VisibleWizardPages({false, false, TWizardFileType::DBase, true});
  EXPECT_EQ(NextWizardPage(exportDbf, wpDataSource), wpTransfer);
  EXPECT_EQ(PreviousWizardPage(exportDbf, wpTransfer), wpDataSource);
  EXPECT_EQ(NextWizardPage(exportDbf, wpTransfer), std::nullopt);
  EXPECT_EQ(PreviousWizardPage(exportDbf, wpDataSource), std::nullopt);
  // With one visible page there is nowhere to go, so the wizard cannot advance before the source
  // is ready.
  const TWizardPages notReady = VisibleWizardPages({true, false, TWizardFileType::Text, false});
  EXPECT_EQ(NextWizardPage(notReady, wpDataSource), std::nullopt);
  const TWizardPages importXml = VisibleWizardPages({true, false, TWizardFileType::Xml, true});
  EXPECT_EQ(NextWizardPage(importXml, wpDataSource), wpColumnMapping);
  EXPECT_EQ(PreviousWizardPage(importXml, wpColumnMapping), wpDataSource);
  EXPECT_EQ(NextWizardPage(importXml, wpColumnMapping), wpBatchMode);
}

// The ODBC source's controls for every state of the driver manager,
// direction, choice and connection.
TEST(BatchMoveWizardRules, OdbcControlsFollowTheChoiceAndTheConnection) {
  struct Case {
    bool available, import, chosen, connected;
    TWizardAdoControls controls;  // shown, choice, select, statement, "verbunden"
  };
  // The first row sets every other input and still expects all false: without the driver manager
  // the function returns its defaults before it looks at the rest.
  const Case cases[] = {
      {false, true, true, true, {false, false, false, false, false}},
      {false, false, false, false, {false, false, false, false, false}},
      {true, false, false, false, {true, false, false, false, false}},
      {true, true, false, false, {true, true, false, false, false}},
      {true, true, true, false, {true, true, true, false, false}},
      {true, true, true, true, {true, true, true, true, true}},
      // Connected, then the file chosen: the statement waits, the
      // connection is still told.
      {true, true, false, true, {true, true, false, false, true}},
      // Switched to export while connected: the choice is not offered.
      {true, false, false, true, {true, false, false, false, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WizardAdoControls(c.available, c.import, c.chosen, c.connected), c.controls)
        << "available " << c.available << " import " << c.import << " chosen " << c.chosen << " connected "
        << c.connected;
}

// --- Column assignment -------------------------------------------------------------------

std::vector<TWizardTarget> Targets(const Names& names) {
  std::vector<TWizardTarget> targets;
  for (const std::string& name : names) targets.push_back({name, false, -1});
  return targets;
}

// Reads each target through TargetLine, so one comparison covers the order, the names and the
// assigned sources.
Names Lines(const TColumnAssignment& a) {
  Names lines;
  for (size_t i = 0; i < a.Targets().size(); ++i) lines.push_back(a.TargetLine(i));
  return lines;
}

TEST(ColumnAssignment, AssignAllFillsTheTargetsAndLeavesTheRestOfTheSources) {
  TColumnAssignment a;
  a.Load(Targets({"A", "B"}), {"s1", "s2", "s3", "s4", "s5"});
  a.AssignAll();
  EXPECT_EQ(Lines(a), (Names{"A=s1", "B=s2"}));
  EXPECT_EQ(a.FreeSources(), (Names{"s3", "s4", "s5"}));
  EXPECT_TRUE(a.CanAssign());

  // Loading the same object again drops the earlier pairs. The single source is used up by A,
  // free_ is empty, and the loop ends before B and C.
  a.Load(Targets({"A", "B", "C"}), {"s1"});
  a.AssignAll();
  EXPECT_EQ(Lines(a), (Names{"A=s1", "B", "C"}));
  EXPECT_TRUE(a.FreeSources().empty());
  EXPECT_FALSE(a.CanAssign());
}

TEST(ColumnAssignment, AssignMovesTheSelectionsAndReturnsAReplacedSource) {
  TColumnAssignment a;
  a.Load(Targets({"A", "B", "C"}), {"x", "y", "z"});
  // Row 1 of the free list is y. Once it is taken the list is x, z and the selection stays at row
  // 1, which is now z.
  a.SelectSource(1);
  a.Assign();  // A=y
  EXPECT_EQ(a.SelectedTarget(), 1);
  EXPECT_EQ(a.SelectedSource(), 1);  // now z
  EXPECT_EQ(a.FreeSources(), (Names{"x", "z"}));
  // Assign had moved on to B, so A is selected again to replace its source. Taking z leaves x,
  // then Release appends y, and row 1 is still valid.
  a.SelectTarget(0);
  a.SelectSource(1);
  a.Assign();  // A=z, y goes back to the end
  EXPECT_EQ(Lines(a), (Names{"A=z", "B", "C"}));
  EXPECT_EQ(a.FreeSources(), (Names{"x", "y"}));
  EXPECT_EQ(a.SelectedSource(), 1);
  // The last target keeps the selection; the last source moves it up.
  a.SelectTarget(2);
  // Row 1 is y. Taking it leaves one free source, so the selection is pulled back from 1 to 0,
  // while C, the last target, has no row below to move to.
  a.SelectSource(1);
  a.Assign();
  EXPECT_EQ(a.SelectedTarget(), 2);
  EXPECT_EQ(a.SelectedSource(), 0);
  EXPECT_EQ(Lines(a), (Names{"A=z", "B", "C=y"}));
  // Acts on C, which is still selected; its y goes to the end of the free list, behind x.
  a.Unassign();
  EXPECT_EQ(Lines(a), (Names{"A=z", "B", "C"}));
  EXPECT_EQ(a.FreeSources(), (Names{"x", "y"}));
  // Only A still holds a source. Its z is appended after x and y, so the list has the loaded order
  // here without any sorting.
  a.UnassignAll();
  EXPECT_EQ(a.FreeSources(), (Names{"x", "y", "z"}));
  EXPECT_EQ(Lines(a), (Names{"A", "B", "C"}));
}

TEST(ColumnAssignment, AutomaticAssignmentByNameIgnoresCaseAndByPositionTakesTheNextFree) {
  // In the first case "Name" finds source row 1 and "Plz" row 0, while "ORT" finds none and is
  // passed over without using up a source. By position the loop ends as soon as the sources or the
  // targets run out.
  const struct {
    bool byName;
    Names targets, sources, lines, free;
  } cases[] = {
      {true, {"Name", "ORT", "Plz"}, {"plz", "name", "Strasse"}, {"Name=name", "ORT", "Plz=plz"}, {"Strasse"}},
      {true, {"A"}, {"b"}, {"A"}, {"b"}},
      {true, {"Straße"}, {"Straße"}, {"Straße=Straße"}, {}},
      {false, {"A", "B"}, {"z", "y", "x"}, {"A=z", "B=y"}, {"x"}},
      {false, {"A", "B", "C"}, {"z"}, {"A=z", "B", "C"}, {}},
      {false, {}, {"z"}, {}, {"z"}},
  };
  for (const auto& c : cases) {
    TColumnAssignment a;
    a.Load(Targets(c.targets), c.sources);
    // Assigned and given back first: the sources come back at the end of
    // the list, yet "same position" is the position in the source.
    a.AssignAll();
    // For targets A, B and sources z, y, x the free list is now x, z, y. Without the sort in
    // AutoAssign, A would take x instead of z.
    a.UnassignAll();
    a.AutoAssign(c.byName);
    EXPECT_EQ(Lines(a), c.lines);
    EXPECT_EQ(a.FreeSources(), c.free);
  }
}

// --- Mappings ---------------------------------------------------------------------------

TEST(WizardMappings, ByPositionForFilesByNameForTablesAndAutoNumbersLeftOut) {
  std::vector<TWizardTarget> targets = Targets({"Nr", "Name", "Ort"});
  // Must be set before Load, since the assignment keeps its own copy of the targets.
  targets[0].autoInc = true;
  TColumnAssignment a;
  // Two sources of the same name keep their own positions.
  a.Load(targets, {"Column1", "Column2", "Column3", "Column2"});
  a.SelectSource(0);
  a.Assign();  // Nr=Column1
  // The free list now holds source rows 1, 2 and 3, so its row 2 is source row 3, which maps to
  // "$4".
  a.SelectSource(2);
  a.Assign();  // Name=Column2 (the second one)
  // Source rows 1 and 2 are left; row 0 of the list is source row 1, which maps to "$2".
  a.SelectSource(0);
  a.Assign();  // Ort=Column2 (the first one)
  EXPECT_EQ(FormatMappings(BuildWizardMappings(a, true, false)), (Names{"Nr=$1", "Name=$4", "Ort=$2"}));
  EXPECT_EQ(FormatMappings(BuildWizardMappings(a, true, true)), (Names{"Name=$4", "Ort=$2"}));
  // By name both targets get the same text, so the line no longer tells which of the two columns
  // was chosen.
  EXPECT_EQ(FormatMappings(BuildWizardMappings(a, false, true)), (Names{"Name=Column2", "Ort=Column2"}));
  a.UnassignAll();
  EXPECT_TRUE(BuildWizardMappings(a, true, false).empty());
}

TEST(WizardMappings, LinesReadBackAsTheBatchMoveReadsThem) {
  // Each pair is checked in both directions. A line with a position has an empty source, because
  // the reader fills just one of them. "$x" has no digits and stays a name, and "A=a=b" is split
  // at its first "=".
  const struct {
    TMappingLine line;
    const char* text;
  } cases[] = {
      {{"Name", "", 3}, "Name=$3"},
      {{"Name", "Kunde", 0}, "Name=Kunde"},
      {{"Straße Nr", "Haus Nr", 0}, "Straße Nr=Haus Nr"},
      {{"A", "$x", 0}, "A=$x"},
      {{"A", "a=b", 0}, "A=a=b"},
      {{"A", "", 32767}, "A=$32767"},
      {{"A", "", 0}, "A="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatMappingLine(c.line), c.text);
    EXPECT_EQ(ParseMappingLine(c.text), c.line) << c.text;
  }
  // Blanks around either side are the batch move's to trim; no "=" is no line.
  EXPECT_EQ(ParseMappingLine(" A = $2 "), (TMappingLine{"A", "", 2}));
  EXPECT_EQ(ParseMappingLine("A"), std::nullopt);
  // Neither "$0" nor a bare "$" gives a position above 0, so the text after "=" is kept as a
  // column name.
  EXPECT_EQ(ParseMappingLine("A=$0"), (TMappingLine{"A", "$0", 0}));
  EXPECT_EQ(ParseMappingLine("A=$"), (TMappingLine{"A", "$", 0}));
}

// --- Export preview ----------------------------------------------------------------------

TEST(ExportPreview, LinesAreWhatTheTextExportWrites) {
  // The empty value in the last row gets no quotes, but its separator stays, hence the ";" at the
  // end. Only the quote in use is doubled: with '\'' the text say "hi" keeps its double quotes
  // single.
  const struct {
    char quote, separator;
    bool names;
    Names expected;
  } cases[] = {
      {'"', ';', true, {"\"Nr\";\"Na;me\"", "\"1\";\"a;b\"", "\"2\";\"say \"\"hi\"\"\"", "\"3\";"}},
      {'"', ';', false, {"\"1\";\"a;b\"", "\"2\";\"say \"\"hi\"\"\"", "\"3\";"}},
      {'\'', ',', true, {"'Nr','Na;me'", "'1','a;b'", "'2','say \"hi\"'", "'3',"}},
      {'\0', ';', true, {"Nr;Na;me", "1;a;b", "2;say \"hi\"", "3;"}},
      {'"', '\0', true, {"\"Nr\"\"Na;me\"", "\"1\"\"a;b\"", "\"2\"\"say \"\"hi\"\"\"", "\"3\""}},
  };
  const std::vector<Names> rows = {{"1", "a;b"}, {"2", "say \"hi\""}, {"3", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(ExportPreviewLines({"Nr", "Na;me"}, rows, c.quote, c.separator, c.names, false), c.expected)
        << c.quote << c.separator << c.names;
  EXPECT_EQ(ExportPreviewField("it's", '\''), "'it''s'");
}

TEST(ExportPreview, MoreThanTenRecordsEndWithTheMoreLine) {
  // 10 and 11 lie on either side of the limit; 0 leaves the names line alone.
  for (const size_t count : {0u, 1u, 10u, 11u, 25u}) {
    std::vector<Names> rows;
    for (size_t i = 0; i < count; ++i) rows.push_back({std::to_string(i)});
    const Names lines = ExportPreviewLines({"N"}, rows, '"', ';', true, false);
    const size_t shown = std::min<size_t>(count, 10);
    ASSERT_EQ(lines.size(), 1 + shown + (count > 10 ? 1 : 0)) << count;
    EXPECT_EQ(lines.front(), "\"N\"");
    if (count > 0) {
      EXPECT_EQ(lines[shown], "\"" + std::to_string(shown - 1) + "\"");
    }
    EXPECT_EQ(lines.back() == kExportPreviewMore, count > 10) << count;
  }
  // Ten rows read, and the caller knows more follow.
  std::vector<Names> ten(10, Names{"x"});
  // Ten rows do not exceed the limit by themselves, so the last line comes from moreRows alone.
  EXPECT_EQ(ExportPreviewLines({"N"}, ten, '"', ';', false, true).back(), kExportPreviewMore);
}

}  // namespace
