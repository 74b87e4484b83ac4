// Conditions built in the search dialog against the engine: the records
// they mark equal those of the same text typed directly and, where SQL has
// the operator, those of SQLite's hand-translated WHERE over the same
// rows; the dialog's check accepts exactly what the search compiles.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <memory>
#include <optional>

#include "app/forms/dialogs/QelByConditionDialog.h"
#include "app/forms/dialogs/QelFormulaCheck.h"
#include "app/forms/dialogs/testsupport/DialogTables.h"
#include "foundation/hvCodePage.h"

namespace {

// Adds nothing to its base; the name groups these tests. The tables, the session and both record
// queries come from DialogTablesTest.
class ConditionSearchTest : public DialogTablesTest {};

// One line of the dialog as UTF-8 text. Build() ignores the junction of the first line, so the
// cases leave it empty.
struct Line {
  const char *junction, *field, *comparison, *value;
};

// Puts the texts into the dialog's controls as a user would. A case may have at most three lines,
// the number that is cleared here.
void Build(TQelByConditionDialog& dialog, const std::vector<Line>& lines) {
  for (int line = 0; line < 3; ++line) dialog.ClearLine(line);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i);
    const Line& l = lines[i];
    // findText() gives -1 for a text the box does not offer, which deselects the box. A misspelt
    // entry therefore shows up as a wrong built condition and not as an error here.
    if (line > 0) dialog.JunctionBox(line)->setCurrentIndex(dialog.JunctionBox(line)->findText(QString::fromUtf8(l.junction)));
    dialog.FieldBox(line)->setCurrentIndex(dialog.FieldBox(line)->findText(QString::fromUtf8(l.field)));
    dialog.ComparisonBox(line)->setCurrentIndex(dialog.ComparisonBox(line)->findText(QString::fromUtf8(l.comparison)));
    // The value is free text and need not be among the box's entries, so it is set as edited text
    // instead of by index.
    dialog.ValueBox(line)->setEditText(QString::fromUtf8(l.value));
  }
}

// Takes each case along three ways: built by the dialog, typed directly, and as SQL where there is
// a translation. All of them must select the same set of records.
TEST_F(ConditionSearchTest, ConditionsOfTheDialogMarkWhatTheTypedTextAndSqlSelect) {
  TQelByConditionDialog dialog;
  dialog.SetTable(customers.get());
  // The engine keeps an empty text as the value '' where SQLite has NULL
  // (the translations compare COALESCE(Ort, '') where that matters), and an
  // empty date comes before every date.
  struct Case {
    // The three members state the same condition. The typed text has no blank at its end, although
    // the dialog's text does.
    std::vector<Line> lines;
    const char* typed;
    const char* where;  // nullptr: SQL has no such operator
  } cases[] = {
      {{{"", "Name", "=", "'Meier 3'"}}, "$Name = 'Meier 3'", "Name = 'Meier 3'"},
      {{{"", "Ort", "<>", "'Köln'"}}, "$Ort <> 'Köln'", "COALESCE(Ort, '') <> 'Köln'"},
      {{{"", "Nr", "<", "100"}}, "$Nr < 100", "Nr < 100"},
      {{{"", "Nr", ">", "900"}}, "$Nr > 900", "Nr > 900"},
      {{{"", "Nr", "<=", "37"}}, "$Nr <= 37", "Nr <= 37"},
      {{{"", "Nr", ">=", "963"}}, "$Nr >= 963", "Nr >= 963"},
      {{{"", "Ort", "ist", "'Wien'"}}, "$Ort ist 'Wien'", "Ort = 'Wien'"},
      {{{"", "Ort", "ungleich", "'Bonn'"}}, "$Ort ungleich 'Bonn'", "COALESCE(Ort, '') <> 'Bonn'"},
      {{{"", "Nr", "kleiner", "50"}}, "$Nr kleiner 50", "Nr < 50"},
      {{{"", "Nr", "größer", "950"}}, "$Nr größer 950", "Nr > 950"},
      {{{"", "Name", "wie", "'M*'"}}, "$Name wie 'M*'", "Name GLOB 'M*'"},
      {{{"", "Name", "wie", "'*er 1?'"}}, "$Name wie '*er 1?'", "Name GLOB '*er 1?'"},
      {{{"", "Name", "ähnlich", "'Meier'"}}, "$Name ähnlich 'Meier'", nullptr},
      {{{"", "Name", "enthält", "'üll'"}}, "$Name enthält 'üll'", "instr(Name, 'üll') > 0"},
      {{{"", "Datum", ">", "01.06.2020"}}, "$Datum > 01.06.2020", "Datum > '2020-06-01'"},
      {{{"", "Datum", "<=", "15.03.2016"}}, "$Datum <= 15.03.2016", "Datum IS NULL OR Datum <= '2016-03-15'"},
      {{{"", "Nr", "<", "500"}, {"und", "Ort", "=", "'Köln'"}}, "$Nr < 500 und $Ort = 'Köln'",
       "Nr < 500 AND Ort = 'Köln'"},
      {{{"", "Nr", "<", "100"}, {"oder", "Ort", "=", "'Wien'"}}, "$Nr < 100 oder $Ort = 'Wien'",
       "Nr < 100 OR Ort = 'Wien'"},
      {{{"", "Nr", "<", "500"}, {"und nicht", "Ort", "=", "'Köln'"}}, "$Nr < 500 und nicht $Ort = 'Köln'",
       "Nr < 500 AND NOT (COALESCE(Ort, '') = 'Köln')"},
      {{{"", "Nr", "<", "100"}, {"oder nicht", "Nr", "<", "900"}}, "$Nr < 100 oder nicht $Nr < 900",
       "Nr < 100 OR NOT (Nr < 900)"},
      {{{"", "Name", "wie", "'Ö*'"}, {"und", "Datum", "<", "01.01.2018"}, {"oder", "Ort", "ist", "'Wien'"}},
       "$Name wie 'Ö*' und $Datum < 01.01.2018 oder $Ort ist 'Wien'", "Name GLOB 'Ö*' AND (Datum IS NULL OR Datum < '2018-01-01') OR Ort = 'Wien'"},
      {{{"", "Name", "enthält", "'ß'"}, {"und", "Nr", ">=", "500"}, {"und nicht", "Ort", "ungleich", "'Aachen'"}},
       "$Name enthält 'ß' und $Nr >= 500 und nicht $Ort ungleich 'Aachen'",
       "instr(Name, 'ß') > 0 AND Nr >= 500 AND NOT (COALESCE(Ort, '') <> 'Aachen')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Build(dialog, c.lines);
    const std::u16string built = dialog.GetCondition().toStdU16String();
    // Each line of the dialog ends with a blank, so "$Nr < 100" is built as "$Nr < 100 " and the
    // blank has to be added to the typed text.
    EXPECT_EQ(hvWideToUtf8(built), std::string(c.typed) + " ");
    int32_t status = 0;
    const std::set<int32_t> marked = EngineRecords(*customers, built, &status);
    EXPECT_GE(status, 0) << LastError(Session());
    // This and the next check demand a real selection. With no records or all of them, a condition
    // that was ignored could still agree with the other results.
    EXPECT_FALSE(marked.empty());
    EXPECT_LT(marked.size(), static_cast<size_t>(RowCount()));
    // Both sides come from the engine here, so this shows only that the dialog's text means the
    // same as the typed one. The SQL comparison below tests the meaning itself.
    EXPECT_EQ(marked, EngineRecords(*customers, hvUtf8ToWide(c.typed)));
    if (c.where != nullptr) {
      EXPECT_EQ(marked, OracleRecords(c.where)) << c.where;
    }
  }
}

// Valid and broken conditions are mixed without saying which is which. What counts is that the
// check and the engine give the same verdict on each.
TEST_F(ConditionSearchTest, TheCheckAcceptsExactlyWhatTheSearchCompiles) {
  const char* conditions[] = {
      "$Nr > 5",
      "$Name wie 'M*' oder $Ort ist 'Köln'",
      "$Datum > 01.06.2020",
      "$Land = 'AT'",  // the other open table's field
      "$Ort = 'Wien'",
      "Nr > 5",
      "$Nr > ",
      "$Gibtsnicht = 1",
      "$Nr = 'x'",
      "$Datum > '01.06.2020'",
      "und $Nr > 3",
      "$Nr > 3 $Nr < 5",
      "$Name wie",
      "(($Nr > 3)",
      "$Name ist 'Meier' ",
  };
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    int32_t status = 0;
    EngineRecords(*customers, hvUtf8ToWide(condition), &status);
    const std::u16string error = QelSearchConditionError(*customers, hvUtf8ToWide(condition));
    // A negative status means that the engine refused the condition, and an empty error text means
    // that the check accepted it. The two must match in both directions, so a check that is too
    // strict fails as well as one that is too lax.
    EXPECT_EQ(error.empty(), status >= 0) << status << " " << hvWideToUtf8(error);
  }
  // On the second table a name both tables have is its own: "Nr" is a
  // text there.
  struct Case {
    // Unlike the list above, these cases state the expected verdict, so the engine and the check
    // cannot both be wrong in the same way unnoticed.
    const char* condition;
    bool valid;
  } onPlaces[] = {
      {"$Nr > 5", false},
      {"$Nr > 'N'", true},
      {"$Ort = 'Wien' und $Land = 'AT'", true},
      {"$Name = 'x'", true},  // the first table's field
  };
  for (const Case& c : onPlaces) {
    SCOPED_TRACE(c.condition);
    int32_t status = 0;
    // The search runs on the second table, so names are looked up there first: "$Nr > 5" compares
    // a text with a number and fails, while "$Nr > 'N'" compiles.
    EngineRecords(*places, hvUtf8ToWide(c.condition), &status);
    EXPECT_EQ(status >= 0, c.valid) << status;
    EXPECT_EQ(QelSearchConditionError(*places, hvUtf8ToWide(c.condition)).empty(), c.valid);
  }
}

}  // namespace
