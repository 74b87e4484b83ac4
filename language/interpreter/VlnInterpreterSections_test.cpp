// Programs compiled from source and run over real tables: record sections
// walk the records that satisfy their condition, jobs print one line per
// record, "setaccess" changes the order or refuses an unknown index, and an
// error inside a section's body reaches the handler around it.  Compiling
// a program changes no variable and no record; only "let" gives its
// variable a value while compiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/session/VlnDbContext.h"
#include "foundation/testsupport/SourceTree.h"
#include "language/compiler/VlnCompiler.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/interpreter/testsupport/TranscriptPrintOut.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/statements/VlnStatementCode.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

// Google Test builds a new fixture for each test, so a test starts with its own database and five
// customer records whatever an earlier one appended, replaced or closed. Within a test the records
// persist across runs; ResetStore clears variables, not records.
class SectionRunTest : public ::testing::Test {
 protected:
  SectionRunTest() {
    // The column order fixes the numbers that Append uses below: Id is 1, Nummer 2 and Gruppe 3.
    customers = db.MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Nummer", kTypeLongInt}, {"Gruppe", kTypeLongInt}});
    // Gruppe is the remainder of Nummer divided by 2, so records 1 to 5 hold Nummer 3, 1, 4, 1, 5
    // and Gruppe 1, 1, 0, 1, 1. The expected totals, orders and group changes below are worked out
    // from these values, so changing one record changes many tests.
    for (int32_t n : {3, 1, 4, 1, 5}) EXPECT_EQ(db.Append(customers, {{2, n}, {3, n % 2}}), 0);
    db.session->DbContext()->SetCurrentTable(customers);
    db.Solver().ExecutionEnabled = 1;
    ResetStore();
  }
  // A fresh program: no variables, the module-less scope.
  void ResetStore() {
    // The store belongs to the session's services and is shared by the compiler, the interpreter
    // and Integer(). A program that declares a name again with dim therefore needs this reset
    // first. The compiler's own state is not touched; that takes a separate compiler.Clear().
    VlnVariables::TVlnVariables& store = VlnVariablesOf(*db.session->Services());
    store.Reset();
    store.ClearScope();
    store.AddScopeUnit(0);
  }

  // Compiles and runs; the run's result (0 or the negated error).
  int Run(const std::string& source, bool module) {
    // The compiler is reused, so the previous program is cleared before the mode is set and the
    // new text compiled.
    compiler.Clear();
    compiler.SetModuleMode(module);
    const int compiled = compiler.CompileText(source, true, module ? "test.mod" : "test.job");
    // A compile error fails the test here, even when the caller expects a negative result. A test
    // that expects, say, -44 therefore also proves that the program compiled and that the error
    // came from the run.
    EXPECT_EQ(compiled, 0) << hvWideToAnsi(db.session->Services()->GetErrorTextW());
    if (compiled != 0) return -compiled;
    // Cleared after compiling, so that Lines holds just what this run prints. Tests that call the
    // interpreter directly have to clear it themselves between runs.
    output.Lines.clear();
    return interpreter.Run(compiler.Code().Code());
  }
  // Reads a variable by evaluating its name as an expression against the customer table, so it
  // works after compiling as well as after a run. A failed evaluation is reported, but the test
  // goes on with whatever Num holds.
  int64_t Integer(const char* name) {
    TVlnVariant value;
    EXPECT_EQ(db.Run(customers, hvAnsiToWide(name), value), 0);
    return value.Num;
  }

  // Members are constructed in the order of declaration: db comes first because the print output,
  // compiler and interpreter below take the session's services or its variable store from it. The
  // table itself is made later, in the constructor's body.
  LanguageDatabase db{false};
  int customers = 0;
  TRecordingPrintOut printOut{static_cast<uint16_t>(db.number), &VlnVariablesOf(*db.session->Services())};
  TVlnCompiler compiler{*db.session->Services(), printOut};
  TVlnRecordingOutput output;
  // Starts without a print output, so paging and group tests are off until a test calls
  // SetPrintOut.
  TVlnInterpreter interpreter{*db.session->Services(), &output};
};

TEST_F(SectionRunTest, SectionsRunTheirBodyForEveryRecordThatQualifies) {
  struct Case {
    const char* name;
    const char* condition;
    int64_t total;
    int64_t n;
  };
  // Comma-separated parts must hold together: "Nummer > 1" leaves 3, 4 and 5, and "Gruppe = 1"
  // then drops the 4, giving 3 + 5 = 8 from two records. The "none" case shows that a section
  // without matching records skips its body and is no error.
  const std::vector<Case> cases = {
      {"all", "Nummer > 0", 14, 5},
      {"some", "Nummer > 1", 12, 3},
      {"one group", "Gruppe = 0", 4, 1},
      {"none", "Nummer > 100", 0, 0},
      {"two parts", "Nummer > 1, Gruppe = 1", 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = std::string("dim total, n: Integer\ntotal := 0; n := 0\nprimtableis Kunden\nsub ") + c.condition +
                               "\n  total := total + Nummer\n  n := n + 1\nendsub\n";
    ASSERT_EQ(Run(source, true), 0);
    EXPECT_EQ(Integer("total"), c.total);
    EXPECT_EQ(Integer("n"), c.n);
    // The next case declares total and n again, so the store is emptied first.
    ResetStore();
  }
}

// In job mode the text line is itself the body: it is printed once for each record in record
// order, with the $(...) parts evaluated against that record.
TEST_F(SectionRunTest, AJobPrintsOneLinePerRecord) {
  ASSERT_EQ(Run("Kunde $(Kunden.Nummer) in $(Kunden.Gruppe)\n", false), 0);
  EXPECT_EQ(output.Lines, (std::vector<std::u16string>{u"Kunde 3 in 1", u"Kunde 1 in 1", u"Kunde 4 in 0",
                                                         u"Kunde 1 in 1", u"Kunde 5 in 1"}));
}

// The exit sits inside an if, inside a section, and still leaves both. It strikes at the second
// record, so n stays 2 and the assignment after endsub is not reached. An exit is not an error:
// the run returns 0, and LastEnd tells it apart from a normal end.
TEST_F(SectionRunTest, ExitInsideABodyEndsTheWholeRun) {
  ASSERT_EQ(Run("dim n, after: Integer\nn := 0; after := 0\nprimtableis Kunden\nsub Nummer > 0\n  n := n + 1\n"
                "  if n = 2\n    exit\n  end\nendsub\nafter := 1\n",
                true),
            0);
  EXPECT_EQ(interpreter.LastEnd(), TVlnRunEnd::Exit);
  EXPECT_EQ(Integer("n"), 2);
  EXPECT_EQ(Integer("after"), 0);
}

// The first record raises n to 1, then the division fails and control goes to the except part. The
// section is not resumed for the remaining records, so n is 1 and not 5.
TEST_F(SectionRunTest, AnErrorInABodyReachesTheHandlerAroundTheSection) {
  ASSERT_EQ(Run("dim n, caught: Integer\nn := 0; caught := 0\nprimtableis Kunden\ntry\n  sub Nummer > 0\n    n := n + 1\n"
                "    n := n / 0\n  endsub\nexcept\n  caught := 1\nend\n",
                true),
            0);
  EXPECT_EQ(Integer("n"), 1);
  EXPECT_EQ(Integer("caught"), 1);
  // Handling the error makes the run return 0 but does not wipe the error code; LastError still
  // reports it afterwards.
  EXPECT_NE(interpreter.LastError(), 0);
}

TEST_F(SectionRunTest, DynamicConditionsAndEmptyTableSets) {
  // A condition computed at run time: empty text and no tables do nothing.
  ASSERT_EQ(Run("dim n: Integer\ndim c: String\nn := 0\nc := ''\nsub _c\n  n := n + 1\nendsub\n", true), 0);
  EXPECT_EQ(Integer("n"), 0);
  ResetStore();
  // The text in c becomes the section's condition during the run. Nummer = 1 holds for records 2
  // and 4, hence n = 2.
  ASSERT_EQ(Run("dim n: Integer\ndim c: String\nn := 0\nc := 'Kunden.Nummer = 1'\nsub _c\n  n := n + 1\nendsub\n",
                true),
            0);
  EXPECT_EQ(Integer("n"), 2);
  ResetStore();
  // Its value must be a text.
  EXPECT_EQ(Run("dim n: Integer\nsub _n\nendsub\n", true), -44);
}

// An unknown index name passes the compiler and is refused by the run, which returns -36 and keeps
// the name in LastErrorArgument. Markierung is accepted although the fixture's table has no column
// of that name.
TEST_F(SectionRunTest, SetAccessChangesTheOrderOrRefusesAnUnknownIndex) {
  EXPECT_EQ(Run("primtableis Kunden\nsetaccess Nummer\n", true), 0);
  EXPECT_EQ(Run("primtableis Kunden\nsetaccess Markierung\n", true), 0);
  EXPECT_EQ(Run("primtableis Kunden\nsetaccess NoSuchIndex\n", true), -36);
  EXPECT_EQ(interpreter.LastErrorArgument(), u"NoSuchIndex");
}

// The sections run after the append in the same program and see its effect. Two records have
// Nummer 1 and move to Gruppe 7, so n is 2; the appended record is the one in Gruppe 2, so total
// is 9. Replace adds no record, which leaves 5 + 1 = 6.
TEST_F(SectionRunTest, AppendAndReplaceChangeRecordsOfTheTable) {
  ASSERT_EQ(Run("dim n, total: Integer\nn := 0; total := 0\nprimtableis Kunden\nappend Nummer = 9, Gruppe = 2\n"
                "sub Nummer = 1\n  replace Gruppe = 7\nendsub\nsub Gruppe = 7\n  n := n + 1\nendsub\n"
                "sub Gruppe = 2\n  total := total + Nummer\nendsub\n",
                true),
            0);
  EXPECT_EQ(Integer("n"), 2);
  EXPECT_EQ(Integer("total"), 9);
  EXPECT_EQ(db.Relation(customers).GetRecordCount(), 6);
}

// The statement compiles, and the run is what stops with -9999. A sort key after endsub is a
// different matter: the next test sorts by Nummer that way and succeeds.
TEST_F(SectionRunTest, SortByWithoutAnIndexOfThatKeyStops) {
  EXPECT_EQ(Run("primtableis Kunden\nsortby Nummer\n", true), -9999);
}

// The sort key stands after endsub, and a leading minus turns that part of the key to descending
// order.
TEST_F(SectionRunTest, SortedSectionsWalkTheirRecordsInKeyOrder) {
  // The numbers 3, 1, 4, 1, 5 in groups 1, 1, 0, 1, 1; the digits of v
  // record the order the body saw.
  struct Case {
    const char* name;
    const char* condition;
    const char* key;
    int64_t order;
  };
  // The body appends a digit with v * 10 + Nummer, so ascending order builds 1, 11, 113, 1134,
  // 11345. For "Gruppe, -Nummer" group 0 comes first with its 4, then group 1 descending with 5,
  // 3, 1, 1, giving 45311. Digits work because the five numbers are below 10.
  const std::vector<Case> cases = {
      {"ascending", "Nummer > 0", "Nummer", 11345},
      {"descending", "Nummer > 0", "-Nummer", 54311},
      {"two parts", "Nummer > 0", "Gruppe, -Nummer", 45311},
      {"condition first", "Nummer > 1", "Nummer", 345},
      {"nothing qualifies", "Nummer > 100", "Nummer", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStore();
    ASSERT_EQ(Run(std::string("dim v: Integer\nv := 0\nprimtableis Kunden\nsub ") + c.condition +
                      "\n  v := v * 10 + Nummer\nendsub " + c.key + "\n",
                  true),
              0)
        << hvWideToAnsi(interpreter.LastErrorArgument());
    EXPECT_EQ(Integer("v"), c.order);
  }
  // Exit inside the body ends the walk; a sorted section nested in another
  // sorts its own records.
  ResetStore();
  // Descending order starts with 5, which does not exceed 10; the next record makes 54 and
  // triggers the exit. Ending at 54 shows that the walk was sorted before the body ran and was cut
  // short after two records.
  ASSERT_EQ(Run("dim v: Integer\nv := 0\nprimtableis Kunden\nsub Nummer > 0\n  v := v * 10 + Nummer\n"
                "  if v > 10\n    exit\n  end\nendsub -Nummer\n",
                true),
            0);
  EXPECT_EQ(Integer("v"), 54);
  ResetStore();
  // The outer section matches one record, the 4 in group 0, so the inner one runs once. The inner
  // condition stands on its own: it also picks the 5 and the 3 from group 1, and its descending
  // key gives 543.
  ASSERT_EQ(Run("dim v, outer: Integer\nv := 0\nprimtableis Kunden\nsub Gruppe = 0\n  sub Nummer > 2\n"
                "    v := v * 10 + Nummer\n  endsub -Nummer\nendsub Nummer\n",
                true),
            0)
      << hvWideToAnsi(interpreter.LastErrorArgument());
  EXPECT_EQ(Integer("v"), 543);
}

TEST_F(SectionRunTest, AReportRunsItsSectionsInOrder) {
  compiler.Clear();
  ASSERT_EQ(compiler.CompileText(".report\n.PL 60, PW 80\n.font big = Arial, 14, b\n.setfont big\n.prolog\nStart\n"
                                 ".header\nPage $Seite\n.footer\n--\n.data\nNr $(Kunden.Nummer)\n.epilog\nEnd\n",
                                 true, "test.txt"),
            0)
      << hvWideToAnsi(db.session->Services()->GetErrorTextW());
  // A report is run from two pieces, the main code and the table of its sections, both owned by
  // the compiler. They must be used before the compiler is cleared for the next text.
  ASSERT_EQ(interpreter.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
      << hvWideToAnsi(interpreter.LastErrorArgument());
  // Without a print output FL is off: the last page ends without footer.
  EXPECT_EQ(output.Lines, (std::vector<std::u16string>{u"Page 1", u"Start", u"Nr 3", u"Nr 1", u"Nr 4", u"Nr 1", u"Nr 5",
                                                         u"End"}));
  // Settings and font lines go to Commands, not to Lines, and keep the order in which the report
  // gives them.
  EXPECT_EQ(output.Commands, (std::vector<std::u16string>{u"settings .PL 60, PW 80", u"font big = Arial, 14, b",
                                                           u"setfont big"}));
  // Without a print output there is no group test: the group sections do
  // not run, the records do.
  compiler.Clear();
  ASSERT_EQ(compiler.CompileText(".report\n.group Kunden.Gruppe\nGroup\n.data\n$(Kunden.Nummer)\n", true, "test.txt"), 0)
      << hvWideToAnsi(db.session->Services()->GetErrorTextW());
  // RunReport does not go through Run(), so the lines of the first report have to be removed by
  // hand.
  output.Lines.clear();
  EXPECT_EQ(interpreter.RunReport(compiler.Code().Code(), compiler.Sections()), 0);
  EXPECT_EQ(output.Lines, (std::vector<std::u16string>{u"3", u"1", u"4", u"1", u"5"}));
}

TEST_F(SectionRunTest, CompilingAssignsNothingAndTheRunAssigns) {
  struct Case {
    const char* name;
    const char* statements;
    int64_t afterRun;
  };
  // Each case starts from x = 0, so the expected value shows that the body ran once: "x := 2; x :=
  // x + 3" gives 5, and the section adds 3 + 1 + 4 + 1 + 5 = 14. Had compiling assigned anything,
  // cases that read x would start from a wrong value.
  const std::vector<Case> cases = {
      {"expression statement", "x := 5", 5},
      {"two statements", "x := 2; x := x + 3", 5},
      {"do", "do x := 6", 6},
      {"conditional line", "?1 > 0/x := 9", 9},
      {"inside if", "if 1 > 0\n  x := 4\nend", 4},
      {"inside try", "try\n  x := 8\nexcept\nend", 8},
      {"section body", "primtableis Kunden\nsub Nummer > 0\n  x := x + Nummer\nendsub", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStore();
    compiler.Clear();
    compiler.SetModuleMode(true);
    // Compiled and run in two steps instead of through Run(), so that x can be read in between.
    ASSERT_EQ(compiler.CompileText(std::string("dim x: Integer\n") + c.statements + "\n", true, "test.mod"), 0)
        << hvWideToAnsi(db.session->Services()->GetErrorTextW());
    EXPECT_EQ(Integer("x"), 0) << "compiling changed the variable";
    ASSERT_EQ(interpreter.Run(compiler.Code().Code()), 0) << hvWideToAnsi(interpreter.LastErrorArgument());
    EXPECT_EQ(Integer("x"), c.afterRun);
  }
  // "let" takes its value while compiling; the assignments around it do not.
  ResetStore();
  compiler.Clear();
  compiler.SetModuleMode(true);
  // While compiling, k becomes 42, x stays 0 and y becomes 0 + 1 = 1. The run then assigns x = 42
  // + 1 = 43 and carries out the let again, so y becomes 44.
  ASSERT_EQ(compiler.CompileText("dim x: Integer\nlet k := 6 * 7\nx := k + 1\nlet y := x + 1\n", true, "test.mod"), 0);
  EXPECT_EQ(Integer("k"), 42);
  EXPECT_EQ(Integer("x"), 0);
  EXPECT_EQ(Integer("y"), 1) << "a let sees the unassigned x";
  ASSERT_EQ(interpreter.Run(compiler.Code().Code()), 0);
  EXPECT_EQ(Integer("x"), 43);
  EXPECT_EQ(Integer("y"), 44);
  // Records are left alone too: the append and replace happen only in the run.
  const std::string change = "primtableis Kunden\nappend Nummer = 9, Gruppe = 2\nsub Nummer = 3\n  replace Nummer = 30\nendsub\n";
  const std::string count = "dim n: Integer\nn := 0\nprimtableis Kunden\nsub Nummer = 30\n  n := n + 1\nendsub\n";
  ResetStore();
  compiler.Clear();
  compiler.SetModuleMode(true);
  ASSERT_EQ(compiler.CompileText(change, true, "test.mod"), 0);
  EXPECT_EQ(db.Relation(customers).GetRecordCount(), 5);
  ResetStore();
  // Running the count program before the change proves that no record holds 30 yet, so the replace
  // did not happen while compiling either.
  ASSERT_EQ(Run(count, true), 0);
  EXPECT_EQ(Integer("n"), 0);
  ResetStore();
  ASSERT_EQ(Run(change, true), 0);
  EXPECT_EQ(db.Relation(customers).GetRecordCount(), 6);
  ResetStore();
  ASSERT_EQ(Run(count, true), 0);
  EXPECT_EQ(Integer("n"), 1);
}

TEST_F(SectionRunTest, AVirtualRelationReadsTheTablesCurrentRecord) {
  TVlnAccessor* table = db.session->DbContext()->GetAccessor(customers);
  ASSERT_NE(table, nullptr);
  for (const int32_t record : {3, 5}) {
    SCOPED_TRACE(record);
    // The position is set before the program runs. The program has no section and moves nothing,
    // so Alle.Nummer reads the record the table stands on: record 3 holds 4 and record 5 holds 5.
    ASSERT_EQ(table->GoToRecord(record), 0);
    ResetStore();
    ASSERT_EQ(Run("dim n: Integer\nrelation Alle = Kunden\nn := Alle.Nummer\n", true), 0)
        << hvWideToAnsi(interpreter.LastErrorArgument());
    const int64_t expected = record == 3 ? 4 : 5;
    EXPECT_EQ(Integer("n"), expected);
  }
}

TEST_F(SectionRunTest, TheRelationListIsAppliedAgainWhenTheProgramRuns) {
  // A later program's list closes the virtual relation; running the first
  // program opens it again and its sections walk it.
  compiler.Clear();
  compiler.SetModuleMode(true);
  ASSERT_EQ(compiler.CompileText("dim n: Integer\nn := 0\nrelation Alle = Kunden\nprimtableis Alle\nsub Nummer > 2\n"
                                 "  n := n + 1\nendsub\n",
                                 true, "a.mod"),
            0)
      << hvWideToAnsi(db.session->Services()->GetErrorTextW());
  // Taken as a copy, so the first program stays runnable on its own when the compiler is cleared
  // and used again below.
  const TVlnCode first = compiler.Code().Code();
  // Compiling already opens the virtual relation; this is the state that the second program's list
  // then undoes.
  EXPECT_GT(db.session->FindTable("Alle"), 0);
  TVlnCompiler other{*db.session->Services(), printOut};
  other.SetModuleMode(true);
  ASSERT_EQ(other.CompileText("relation Kunden\n", true, "b.mod"), 0);
  EXPECT_LE(db.session->FindTable("Alle"), 0) << "the second list replaced the first";
  ASSERT_EQ(interpreter.Run(first), 0) << hvWideToAnsi(interpreter.LastErrorArgument());
  EXPECT_GT(db.session->FindTable("Alle"), 0);
  // The reopened relation yields the records of Kunden above 2, which are 3, 4 and 5.
  EXPECT_EQ(Integer("n"), 3);
  // A table of the list that is gone by the run is the list's error.
  const int places = db.MakeTable("Orte", {{"Id", kTypeRecordId}, {"Name", kTypeLongInt}});
  compiler.Clear();
  compiler.SetModuleMode(true);
  ASSERT_EQ(compiler.CompileText("relation Kunden, Orte\n", true, "c.mod"), 0);
  // This program's list names Kunden alone and replaces the one with Orte before the table is
  // closed. The run of c.mod then has to apply its own list again, finds Orte missing and returns
  // -88 with that name as the argument.
  ASSERT_EQ(other.CompileText("relation Kunden\n", true, "b.mod"), 0);
  ASSERT_EQ(db.session->CloseTable(places, false, true), 0);
  EXPECT_EQ(interpreter.Run(compiler.Code().Code()), -88);
  EXPECT_EQ(interpreter.LastErrorArgument(), u"Orte");
}

TEST_F(SectionRunTest, GroupSectionsRunWhereTheGroupValueChanges) {
  // Gruppe runs 1, 1, 0, 1, 1: three groups.  The footer names the group
  // it closes through G_alt.
  const std::string report =
      ".report\n.dim G_alt: Integer\n.group Kunden.Gruppe\nGroup $(Kunden.Gruppe)\n.groupfooter\nEnd $G_alt\n"
      ".data\nNr $(Kunden.Nummer)\n";
  struct Case {
    const char* name;
    bool gp;
    std::vector<std::u16string> lines;
  };
  // Groups follow the record order and are not merged: value 1 comes back after 0 and opens a
  // third group. With GP the first group gets its heading ahead of its records. Without it there
  // is no heading at the start, and one more "Group 1" follows the last footer.
  const std::vector<Case> cases = {
      {"group heads its records (GP)", true,
       {u"Group 1", u"Nr 3", u"Nr 1", u"End 1", u"Group 0", u"Nr 4", u"End 0", u"Group 1", u"Nr 1", u"Nr 5", u"End 1"}},
      {"group follows its records", false,
       {u"Nr 3", u"Nr 1", u"End 1", u"Group 0", u"Nr 4", u"End 0", u"Group 1", u"Nr 1", u"Nr 5", u"End 1",
        u"Group 1"}},
  };
  // Attaching a print output is the first condition for group tests; GC on that output is the
  // second.
  interpreter.SetPrintOut(&printOut);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStore();
    compiler.Clear();
    ASSERT_EQ(compiler.CompileText(report, true, "test.txt"), 0) << hvWideToAnsi(db.session->Services()->GetErrorTextW());
    printOut.GC = true;
    printOut.GP = c.gp;
    output.Lines.clear();
    ASSERT_EQ(interpreter.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
        << hvWideToAnsi(interpreter.LastErrorArgument());
    EXPECT_EQ(output.Lines, c.lines);
  }
  // Without GC the group test is off: the group sections never run.
  ResetStore();
  compiler.Clear();
  ASSERT_EQ(compiler.CompileText(report, true, "test.txt"), 0);
  printOut.GC = false;
  output.Lines.clear();
  EXPECT_EQ(interpreter.RunReport(compiler.Code().Code(), compiler.Sections()), 0);
  EXPECT_EQ(output.Lines, (std::vector<std::u16string>{u"Nr 3", u"Nr 1", u"Nr 4", u"Nr 1", u"Nr 5"}));
  // GC and GP are run-time settings: a settings line of the report's main
  // code turns the group test on.
  ResetStore();
  compiler.Clear();
  // substr(8) drops the leading ".report" and its line end, eight characters, so that the settings
  // line can be put between that line and the rest of the report.
  ASSERT_EQ(compiler.CompileText(".report\n.GC 1, GP 1\n" + report.substr(8), true, "test.txt"), 0)
      << hvWideToAnsi(db.session->Services()->GetErrorTextW());
  // Both flags are off before the run, so the group lines can come from nowhere but the report's
  // own settings line.
  printOut.GC = printOut.GP = false;
  output.Lines.clear();
  ASSERT_EQ(interpreter.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
      << hvWideToAnsi(interpreter.LastErrorArgument());
  EXPECT_EQ(output.Lines, cases[0].lines);
  interpreter.SetPrintOut(nullptr);
}

// A page of a fixed number of lines, counted in the recorded output.
class PagedPrintOut : public TRecordingPrintOut {
 public:
  PagedPrintOut(uint16_t session, VlnVariables::TVlnVariables* store, const TVlnRecordingOutput& output, int64_t lines)
      : TRecordingPrintOut(session, store), output_(output), lines_(lines) {}
  // With 3 lines, "Page 1" and "Nr 3" leave 3 - 2 = 1, and "Nr 1" leaves 0, which ends the page.
  // The footer is printed beyond that count, so the value is -1 until NewPage moves the start.
  int64_t LinesLeft() const override {
    return lines_ - (static_cast<int64_t>(output_.Lines.size()) - pageStart_);
  }
  void NewPage() override {
    TRecordingPrintOut::NewPage();
    // The footer is already recorded at this point, so the next page counts from the line after
    // it.
    pageStart_ = static_cast<int64_t>(output_.Lines.size());
  }

 private:
  // Held by reference and read on each count: the output must outlive this object, and clearing
  // its Lines in the middle of a report would upset the count.
  const TVlnRecordingOutput& output_;
  int64_t lines_;
  int64_t pageStart_ = 0;
};

// The last page ends with its footer only when FL is set; every full page
// before it always does.
TEST_F(SectionRunTest, AFullPageEndsWithItsFooterAndTheNextStartsWithItsHeader) {
  struct Case {
    const char* fl;
    std::vector<std::u16string> lines;
  };
  const std::vector<Case> cases = {
      {".FL 1\n",
       {u"Page 1", u"Nr 3", u"Nr 1", u"--", u"Page 2", u"Nr 4", u"Nr 1", u"--", u"Page 3", u"Nr 5", u"--"}},
      {"", {u"Page 1", u"Nr 3", u"Nr 1", u"--", u"Page 2", u"Nr 4", u"Nr 1", u"--", u"Page 3", u"Nr 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fl);
    output.Lines.clear();
    PagedPrintOut paged{static_cast<uint16_t>(db.number), &VlnVariablesOf(*db.session->Services()), output, 3};
    interpreter.SetPrintOut(&paged);
    compiler.Clear();
    ASSERT_EQ(compiler.CompileText(std::string(".report\n") + c.fl +
                                       ".header\nPage $Seite\n.footer\n--\n.data\nNr $(Kunden.Nummer)\n",
                                   true, "test.txt"),
              0)
        << hvWideToAnsi(db.session->Services()->GetErrorTextW());
    ASSERT_EQ(interpreter.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
        << hvWideToAnsi(interpreter.LastErrorArgument());
    EXPECT_EQ(output.Lines, c.lines);
    // Three pages take two page changes. The last page ends with the report and not through
    // NewPage, with or without FL.
    EXPECT_EQ(paged.Log, (std::vector<std::string>{"page", "page"}));
    EXPECT_EQ(paged.Page(), 3);
    // paged dies at the end of this loop pass, so the interpreter must let go of its address
    // first.
    interpreter.SetPrintOut(nullptr);
  }
}

// An assignment list made as text while the program runs is compiled in
// place and appended; a text that does not compile is its error.
TEST_F(SectionRunTest, TextCompiledAtRunTimeChangesRecords) {
  // Builds a statement program by hand: evaluate an expression to a text, compile that text as an
  // assignment list for the customer table, and append a record with it. The opcodes must keep
  // this order, as each step works on what the one before it produced. The code is returned by
  // value, so it outlives the local builder.
  auto listFrom = [&](const std::u16string& expression) {
    TVlnCode value;
    TVlnTableSet used{};
    EXPECT_EQ(db.session->Services()->Coder()->CompileText(0, customers, expression, value, used), 0);
    TVlnStatementCode code;
    code.EmitTable(static_cast<uint8_t>(customers));
    code.EmitWithString(sopEvaluateText, value);
    code.EmitOpcode(sopCompileText);
    code.EmitOpcode(sopAppend);
    code.EmitOpcode(sopEnd);
    return code.Code();
  };
  // The expression yields "Nummer = 9, Gruppe = 2"; the section below finds exactly one record
  // with both values.
  ASSERT_EQ(interpreter.Run(listFrom(u"'Nummer = ' + Str(4 + 5) + ', Gruppe = 2'")), 0)
      << hvWideToAnsi(interpreter.LastErrorArgument());
  EXPECT_EQ(db.Relation(customers).GetRecordCount(), 6);
  ResetStore();
  ASSERT_EQ(Run("dim n: Integer\nn := 0\nprimtableis Kunden\nsub Nummer = 9, Gruppe = 2\n  n := n + 1\nendsub\n", true), 0);
  EXPECT_EQ(Integer("n"), 1);
  // The expression itself is valid and gives "Nummer = (", so the failure belongs to the compile
  // step inside the run. The append is not reached, the count stays 6, and the offending text is
  // the error's argument.
  EXPECT_LT(interpreter.Run(listFrom(u"'Nummer = ('")), 0);
  EXPECT_EQ(interpreter.LastErrorArgument(), u"Nummer = (");
  EXPECT_EQ(db.Relation(customers).GetRecordCount(), 6);
}

std::vector<std::string> GoldenTranscript(const std::string& name) {
  std::ifstream in(SourcePath(std::filesystem::path("language") / "interpreter" / "testdata" / name));
  // A missing file is reported but does not stop the test; the empty list returned then fails the
  // caller's comparison as well.
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// RW 2: a full column ends with the footer and the report goes on in the
// next column with its header, each column counted as a page; the output's
// page ends when the last column is full.
TEST_F(SectionRunTest, MultiColumnOutputFillsTheColumnsOfAPage) {
  // The transcript serves both as output and as print output, so lines and page ends land in one
  // list in the order they happen. That is why this test uses its own interpreter and not the
  // fixture's.
  TTranscriptPrintOut transcript{static_cast<uint16_t>(db.number), &VlnVariablesOf(*db.session->Services()), 3};
  TVlnInterpreter columns{*db.session->Services(), &transcript};
  columns.SetPrintOut(&transcript);
  compiler.Clear();
  ASSERT_EQ(compiler.CompileText(".report\n.RW 2\n.FL 1\n.header\nPage $Seite\n.footer\n--\n.data\nNr $(Kunden.Nummer)\n",
                                 true, "test.txt"),
            0)
      << hvWideToAnsi(db.session->Services()->GetErrorTextW());
  ASSERT_EQ(columns.RunReport(compiler.Code().Code(), compiler.Sections()), 0)
      << hvWideToAnsi(columns.LastErrorArgument());
  EXPECT_EQ(transcript.Transcript, GoldenTranscript("two_columns.transcript"));
  // A column has room for its header and two records, so five records need three columns, and
  // Page() counts columns here.
  EXPECT_EQ(transcript.Page(), 3);
  // One column is plain paging: no column moves.
  TTranscriptPrintOut single{static_cast<uint16_t>(db.number), &VlnVariablesOf(*db.session->Services()), 3};
  TVlnInterpreter plain{*db.session->Services(), &single};
  plain.SetPrintOut(&single);
  compiler.Clear();
  ASSERT_EQ(compiler.CompileText(".report\n.RW 1\n.header\nPage $Seite\n.data\nNr $(Kunden.Nummer)\n", true, "test.txt"), 0);
  ASSERT_EQ(plain.RunReport(compiler.Code().Code(), compiler.Sections()), 0);
  // Without FL, the third page ends with the report and leaves no "-- page end" line.
  EXPECT_EQ(single.Transcript, (std::vector<std::string>{"Page 1", "Nr 3", "Nr 1", "-- page end", "Page 2", "Nr 4",
                                                         "Nr 1", "-- page end", "Page 3", "Nr 5"}));
}

// A settings line's PA and CP end the page as a full page does: the
// footer, the next page number and the header follow.
TEST_F(SectionRunTest, PageEndsFromSettingsLinesAdvanceThePage) {
  struct Case {
    const char* name;
    const char* setting;
    int64_t linesPerPage;
    std::vector<std::string> transcript;
  };
  // The setting runs after each record's line. With 4 lines a page, header and one record leave 2:
  // CP 3 needs more and ends the page, CP 2 is satisfied and waits for the second record, which
  // leaves 1. Where the fifth record ends its page, a sixth page follows with just header and
  // footer.
  const std::vector<Case> cases = {
      {"PA after every record", ".PA", 10,
       {"Page 1", "Nr 3", "--", "-- page end", "Page 2", "Nr 1", "--", "-- page end", "Page 3", "Nr 4", "--",
        "-- page end", "Page 4", "Nr 1", "--", "-- page end", "Page 5", "Nr 5", "--", "-- page end", "Page 6", "--"}},
      {"CP 3 with two lines left", ".CP 3", 4,
       {"Page 1", "Nr 3", "--", "-- page end", "Page 2", "Nr 1", "--", "-- page end", "Page 3", "Nr 4", "--",
        "-- page end", "Page 4", "Nr 1", "--", "-- page end", "Page 5", "Nr 5", "--", "-- page end", "Page 6", "--"}},
      {"CP 2 with two lines left", ".CP 2", 4,
       {"Page 1", "Nr 3", "Nr 1", "--", "-- page end", "Page 2", "Nr 4", "Nr 1", "--", "-- page end", "Page 3",
        "Nr 5", "--"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStore();
    TTranscriptPrintOut transcript{static_cast<uint16_t>(db.number), &VlnVariablesOf(*db.session->Services()),
                                   c.linesPerPage};
    TVlnCompiler reportCompiler{*db.session->Services(), transcript};
    TVlnInterpreter run{*db.session->Services(), &transcript};
    run.SetPrintOut(&transcript);
    const std::string source =
        std::string(".report\n.FL 1\n.header\nPage $Seite\n.footer\n--\n.data\nNr $(Kunden.Nummer)\n") +
        c.setting + "\n";
    ASSERT_EQ(reportCompiler.CompileText(source, true, "test.txt"), 0)
        << hvWideToAnsi(db.session->Services()->GetErrorTextW());
    ASSERT_EQ(run.RunReport(reportCompiler.Code().Code(), reportCompiler.Sections()), 0)
        << hvWideToAnsi(run.LastErrorArgument());
    EXPECT_EQ(transcript.Transcript, c.transcript);
    // Pages start at 1 and go up by one per page end: five ends give page 6 in the first two
    // cases, two ends give page 3 in the last.
    EXPECT_EQ(transcript.Page(), static_cast<int32_t>(std::count(c.transcript.begin(), c.transcript.end(), "-- page end")) + 1);
  }
}

// Aggregates over a report's records: level-0 functions total the data
// part, level-1 functions restart on every page (no group variable) or at
// every group change; the transcripts are worked out by hand from the
// records (Nummer 3, 1, 4, 1, 5; Gruppe 1, 1, 0, 1, 1).
TEST_F(SectionRunTest, ReportStatisticsPerPageAndPerGroup) {
  struct Case {
    const char* name;
    std::string source;
    int64_t linesPerPage;
    const char* transcript;
  };
  // Sum without a level is level 0, so it shows a running total in the data lines: 3, 4, 8, 9, 14.
  const std::string data = ".data\nNr $(Kunden.Nummer) running $(Sum(Kunden.Nummer))\n";
  // Over the five records the total is 14, the count 5, the minimum 1, the maximum 5 and the
  // average 2.8.
  const std::string epilogue =
      ".epilog\nTotal $(Sum(Kunden.Nummer)) count $(Count(Kunden.Nummer)) min $(Min(Kunden.Nummer)) "
      "max $(Max(Kunden.Nummer)) avg $(Avg(Kunden.Nummer))\n";
  // The groups in record order are 3 and 1, then 4, then 1 and 5, so the level-1 sums are 4, 4 and
  // 6 with counts 2, 1 and 2. The two equal sums come from different groups; the counts tell them
  // apart.
  const std::vector<Case> cases = {
      {"per page",
       ".report\n.FL 1\n.header\nPage $Seite\n.footer\nPage sum $(Sum[1](Kunden.Nummer)) count $(Count[1](Kunden.Nummer))\n" +
           data + epilogue,
       4, "page_statistics.transcript"},
      {"per group",
       ".report\n.GC 1, GP 1\n.dim G_alt: Integer\n.header\nPage $Seite\n.group Kunden.Gruppe\nGroup $(Kunden.Gruppe)\n"
       ".groupfooter\nEnd $G_alt sum $(Sum[1](Kunden.Nummer)) count $(Count[1](Kunden.Nummer))\n" +
           data + epilogue,
       6, "group_statistics.transcript"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStore();
    TTranscriptPrintOut transcript{static_cast<uint16_t>(db.number), &VlnVariablesOf(*db.session->Services()),
                                   c.linesPerPage};
    TVlnCompiler reportCompiler{*db.session->Services(), transcript};
    TVlnInterpreter run{*db.session->Services(), &transcript};
    run.SetPrintOut(&transcript);
    ASSERT_EQ(reportCompiler.CompileText(c.source, true, "test.txt"), 0)
        << hvWideToAnsi(db.session->Services()->GetErrorTextW());
    ASSERT_EQ(run.RunReport(reportCompiler.Code().Code(), reportCompiler.Sections()), 0)
        << hvWideToAnsi(run.LastErrorArgument());
    EXPECT_EQ(transcript.Transcript, GoldenTranscript(c.transcript));
  }
}

TEST_F(SectionRunTest, ATableClosedBeforeTheRunIsError58) {
  compiler.Clear();
  compiler.SetModuleMode(true);
  ASSERT_EQ(compiler.CompileText("dim n: Integer\nprimtableis Kunden\nsub Nummer > 0\n  n := 1\nendsub\n", true,
                                 "test.mod"),
            0);
  // The table has to be open while compiling and closed before the run. This program has no
  // relation list, so the error is -58 for the table itself and not the list's -88.
  ASSERT_EQ(db.session->CloseTable(customers, false, true), 0);
  EXPECT_EQ(interpreter.Run(compiler.Code().Code()), -58);
}

}  // namespace
