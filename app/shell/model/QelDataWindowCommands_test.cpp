// The command descriptions of the data window and the data controller as
// the classes and the host library take them.
#include "app/shell/model/QelDataWindowCommands.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"

namespace {

// Covers the lookup by position, the limits of both lists and the records built from the rows. The
// counts come first, since the positions below depend on where the window's commands end.
TEST(DataWindowCommands, DescriptionsByPosition) {
  EXPECT_EQ(QelDataWindowCommandCount(), 59);
  EXPECT_EQ(QelControllerCommandCount(), 21);
  struct Case {
    int n;
    int16_t number;
    const char* name;
    const char* german;
    const char* parameters;
    int16_t required;
    const char* result;
  };
  // Samples both ends of each table, rows without a German name and rows whose required count is
  // below their number of parameters. Positions 38 and 39 lie on either side of the seam, where
  // the number jumps from 1038 to 1201.
  const Case cases[] = {
      {1, 1001, "Cancel", "Abbruch", "", 0, ""},
      {5, 1005, "ChooseRec", "DatensatzAuswählen", "Comment: String", 1, "Integer"},
      {14, 1014, "ExecModal", "", "Comment: String; Mode: Integer", 1, "Integer"},
      {18, 1018, "Coupling", "Kopplung", "FieldName, Comment, Form: String", 0, ""},
      {26, 1026, "SetTabTarget", "SetzeTabZiel",
       "Vorwärts, Rückwärts: Integer; SeitennrVorwärts, SeitennrRückwärts: Integer", 1, ""},
      {32, 1032, "FindControl", "", "ControlName: String", 1, "Control"},
      {38, 1038, "Minimize", "Minimieren", "", 0, ""},
      // After the window's own 38: the controller's, under their numbers.
      {39, 1201, "RowNum", "AnzahlZeilen", "", 0, "Integer"},
      {40, 1202, "GetStars", "GetStars", "var Stars: Integer[]", 1, "Integer"},
      {56, 1218, "CurrentRecNo", "", "", 0, "Integer"},
      {59, 1221, "BySelection", "MitBedingung", "Selection: String; Action, Prompt: Integer", 1, "Integer"},
  };
  for (const Case& c : cases) {
    const TQelMemberRow& row = QelDataWindowCommandInfo(c.n);
    // The position is streamed into each check so that a failure tells which case it came from.
    EXPECT_EQ(row.Number, c.number) << c.n;
    EXPECT_STREQ(row.EnglishName, c.name) << c.n;
    EXPECT_STREQ(row.GermanName, c.german) << c.n;
    EXPECT_STREQ(row.Parameters, c.parameters) << c.n;
    EXPECT_EQ(row.Required, c.required) << c.n;
    EXPECT_STREQ(row.ResultType, c.result) << c.n;
    // The tables leave Flags out of their rows, so it must come out as zero.
    EXPECT_EQ(row.Flags, 0) << c.n;
  }
  EXPECT_STREQ(QelControllerCommandInfo(1).Description, "Liefert die Anzahl der angezeigten Datensätze im Datenfenster");
  EXPECT_STREQ(QelControllerCommandInfo(13).Description,
               "Zeigt im aktuellen Datenfenster den nächsten markierten Datensatz an.");
  // A missing description is an empty string and not null.
  EXPECT_STREQ(QelDataWindowCommandInfo(31).Description, "");
  // Just below the first position, just above the last, and a negative one.
  for (int outside : {0, 60, -1}) EXPECT_THROW(QelDataWindowCommandInfo(outside), EListError) << outside;
  for (int outside : {0, 22}) EXPECT_THROW(QelControllerCommandInfo(outside), EListError) << outside;

  const TQelMemberTable records = QelDataWindowClassMembers();
  // Stops the test here on a wrong size, as the next line indexes into the table.
  ASSERT_EQ(records.size(), 59u);
  // Index 25 is position 26, command 1026. Its umlauts show that the records carry Windows-1252
  // text although the rows are written in UTF-8.
  const TVlnMemberDescriptor setTab = VlnReadMemberDescriptor(records[25]);
  EXPECT_EQ(setTab.GermanName, "SetzeTabZiel");
  EXPECT_EQ(setTab.Parameters,
            hvUtf8ToAnsi("Vorwärts, Rückwärts: Integer; SeitennrVorwärts, SeitennrRückwärts: Integer"));
  EXPECT_EQ(QelControllerMembers().size(), 21u);
}

}  // namespace
