// SQL from programs: modules compiled and run that call ":System"'s OpenSQL
// and ExecSQL (English and German names) on a real database.  A query's
// rows are read back by the program through the slot OpenSQL answers and
// compared with SQLite's on the same rows; a text that does not parse or
// prepare ends the run with the session's error (a try block takes it) and
// leaves its argument as the library object's error text; a call that is
// only checked runs nothing; results go with CloseDB.
#include "engine/sql/statements/VlnSqlStatementRunner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/session/VlnSolver.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"
#include "language/compiler/VlnCompiler.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/library/VlnSystemObject.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/objects/VlnLibraryFunctionId.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/store/VlnVariables.h"

namespace {

// Keeps the same five rows in an engine table and in an in-memory SQLite table, so that SQLite's
// answer to a query can serve as the expected one. Run compiles and interprets a module; its
// variables live in the session's store, where Integer and Text read them by name after Run has
// returned. Each Run resets that store, so a test reads what it needs before it runs the next
// program. Slot counts taken before and after a program show which results it left open.
class ProgramSqlTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is asked for here
    // before the session is used.
    if (HasFatalFailure()) return;
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}, {"ort", kTypeLongInt}});
    Lite("CREATE TABLE kunde (nr INTEGER, name TEXT, ort INTEGER)");
    // Each row is given twice, as engine values and as an SQL literal list, and both forms must be
    // changed together. Cleo has no ort and Emil no nr, so that comparisons with NULL take part in
    // the queries.
    const struct {
      TVlnVariant nr;
      const char16_t* name;
      TVlnVariant ort;
      const char* literals;
    } rows[] = {{SqlInt(1), u"Anna", SqlInt(10), "1, 'Anna', 10"},
                {SqlInt(2), u"Bert", SqlInt(20), "2, 'Bert', 20"},
                {SqlInt(3), u"Cleo", SqlNull(), "3, 'Cleo', NULL"},
                {SqlInt(4), u"Dora", SqlInt(10), "4, 'Dora', 10"},
                {SqlNull(), u"Emil", SqlInt(30), "NULL, 'Emil', 30"}};
    for (const auto& row : rows) {
      ASSERT_EQ(Append(kunde, {row.nr, SqlText(row.name), row.ort}), 0);
      Lite(std::string("INSERT INTO kunde VALUES (") + row.literals + ")");
    }
  }
  void TearDown() override {
    // When SetUp stopped before opening the database the pointer is still null, which
    // sqlite3_close accepts as a no-op.
    sqlite3_close(lite);
    SqlDatabaseTest::TearDown();
  }

  void Lite(const std::string& sql) {
    char* error = nullptr;
    // The assertion leaves only this helper; the calling test goes on with the failure recorded.
    ASSERT_EQ(sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }
  // SQLite's rows as the program below writes them: "a|b;" per row, an
  // empty text for NULL.
  std::string LiteRows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
    std::string rows;
    // If the prepare failed, the statement is still null: the loop is skipped, sqlite3_finalize
    // does nothing and the answer is an empty text.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        // SQLite converts numbers to text here and gives a null pointer for NULL, so the row (4,
        // 'Dora', 10) becomes "4|Dora|10;" and a NULL leaves nothing between its separators.
        const auto* text = sqlite3_column_text(statement, c);
        rows += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string());
      }
      rows += ";";
    }
    sqlite3_finalize(statement);
    return rows;
  }

  // Compiles the module and runs it: the interpreter's result.
  int Run(const std::string& source) {
    // The store belongs to the session's services and not to the run, which is why it is reset
    // here and why the variables can still be read later.
    VlnVariables::TVlnVariables& store = VlnVariablesOf(*session->Services());
    store.Reset();
    store.ClearScope();
    store.AddScopeUnit(0);
    TRecordingPrintOut printOut(static_cast<uint16_t>(number), &store);
    TVlnCompiler compiler(*session->Services(), printOut);
    compiler.SetModuleMode(true);
    const int compiled = compiler.CompileText(source, true, "test.mod");
    EXPECT_EQ(compiled, 0) << hvWideToAnsi(session->Services()->GetErrorTextW());
    // A compile error is returned like a run error, so a caller comparing with 0 sees both.
    // lastErrorArgument then still holds the value of an earlier run.
    if (compiled != 0) return compiled;
    // With this switch at 0 the solver only answers neutral values for the SQL calls, as
    // ACheckedCallRunsNothing shows.
    session->Services()->Solver()->ExecutionEnabled = 1;
    TVlnInterpreter interpreter(*session->Services());
    const int result = interpreter.Run(compiler.Code().Code());
    // Copied into the fixture because the interpreter is gone when Run returns.
    lastErrorArgument = interpreter.LastErrorArgument();
    return result;
  }
  // Compiles the variable's name as an expression and executes it, so it sees the store as the
  // last program left it. Failures here are recorded but do not stop the test.
  TVlnVariant Value(const std::u16string& name) {
    TVlnCode code;
    TVlnTableSet used{};
    EXPECT_EQ(session->Services()->Coder()->CompileText(0, 0, name, code, used), 0);
    TVlnVariant value;
    EXPECT_LE(session->Services()->Solver()->Execute(0, code, value), 0);
    return value;
  }
  int64_t Integer(const std::u16string& name) { return Value(name).Num; }
  std::string Text(const std::u16string& name) { return hvWideToUtf8(Value(name).Str); }
  // The ":System" object's error text (its member 0).
  std::u16string SystemErrorText() {
    auto* solver = dynamic_cast<TVlnCoreSolver*>(session->Services()->Solver());
    const int classId = VlnEasyClasses().FindByName(":System");
    // The id of one member function is enough to reach the library object that holds the error
    // text.
    const auto id = VlnLibraryFunctionId(classId, kVlnSystemOpenSQL);
    return solver->Objects().ObjectText(solver->Objects().LibraryObjectHandle(*id));
  }
  // Tables the test itself has open are counted too, so tests compare with an earlier count and
  // not with zero.
  int OpenSlots() {
    int count = 0;
    for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot; ++s) count += session->GetRelation(s) ? 1 : 0;
    return count;
  }

  // Reads every row of the result in slot t into s, "a|b;" per row.
  static constexpr const char* kReadRows =
      "s := ''\n"
      "MoveBegin(t)\n"
      "while ReadNext(t) > 0\n"
      "  for c := 1 to MaxLabel(t)\n"
      "    if c > 1\n      s := s + '|'\n    end\n"
      "    s := s + GetField(t, c)\n"
      "  next\n"
      "  s := s + ';'\n"
      "end\n";

  sqlite3* lite = nullptr;
  int kunde = 0;
  // The interpreter's error argument from the last Run that got past the compiler.
  std::u16string lastErrorArgument;
};

TEST_F(ProgramSqlTest, AQueryIsReadBackThroughItsSlotAsSqliteAnswersIt) {
  const char* queries[] = {
      "SELECT nr, name FROM kunde WHERE ort = 10 ORDER BY nr",
      "SELECT name, ort FROM kunde WHERE ort IS NULL OR nr > 3 ORDER BY name",
      "SELECT k.name, o.name FROM kunde k, kunde o WHERE k.ort = o.ort AND k.nr < o.nr ORDER BY k.name",
      "SELECT nr * 10 + ort, name FROM kunde WHERE NOT ort = 20 ORDER BY name",
      "SELECT ort, COUNT(*) FROM kunde WHERE ort IS NOT NULL GROUP BY ort ORDER BY ort",
      "SELECT name FROM kunde WHERE nr > 99",
  };
  // In the fourth query Cleo drops out, since NOT applied to an unknown comparison is still
  // unknown, and Emil's NULL nr makes the sum NULL: the rows read "20|Anna;50|Dora;|Emil;". The
  // last query finds no row but must still answer a slot.
  for (const char* query : queries) {
    SCOPED_TRACE(query);
    // The query stands inside a double-quoted literal of the program, so it may hold single quotes
    // but no double ones. The variables declared here are those kReadRows works with.
    const std::string program = std::string("dim t, c, n: Integer\ndim s: String\nt := OpenSQL(\"") + query +
                                "\")\nn := FileSize(t)\n" + kReadRows;
    ASSERT_EQ(Run(program), 0) << hvWideToUtf8(lastErrorArgument);
    const int t = static_cast<int>(Integer(u"t"));
    ASSERT_GE(t, kVlnFirstTableSlot);
    ASSERT_NE(session->GetRelation(t), nullptr) << "the result stays open after the statement is gone";
    EXPECT_EQ(Text(u"s"), LiteRows(query));
    EXPECT_EQ(Integer(u"n"), session->GetRelation(t)->GetRecordCount());
    // This second program resets the store, so s and n have to be compared before it.
    ASSERT_EQ(Run("dim r: Integer\nr := CloseDB(" + std::to_string(t) + ")"), 0);
    EXPECT_EQ(session->GetRelation(t), nullptr) << "CloseDB lets the result go";
  }
}

TEST_F(ProgramSqlTest, GermanNamesAndResultsOfSeveralQueriesSideBySide) {
  const int before = OpenSlots();
  // The literal is split after \xd6 because the following "ff" are hex digits and would be read as
  // part of the escape. After \xfc no split is needed, as h is not a hex digit.
  ASSERT_EQ(Run("dim a, b, x: Integer\ndim s, t: String\n"
                "a := \xd6" "ffneSQL(\"SELECT name FROM kunde WHERE nr <= 2 ORDER BY name\")\n"
                "b := OpenSQL(\"SELECT name FROM kunde WHERE nr >= 4 ORDER BY name\")\n"
                "x := SQLAusf\xfchren(\"SELECT nr FROM kunde\")\n"
                "t := ''\nMoveBegin(a)\nwhile ReadNext(a) > 0\n  t := t + GetField(a, 1) + ';'\nend\n"
                "s := ''\nMoveBegin(b)\nwhile ReadNext(b) > 0\n  s := s + GetField(b, 1) + ';'\nend\n"),
            0)
      << hvWideToUtf8(lastErrorArgument);
  EXPECT_NE(Integer(u"a"), Integer(u"b"));
  EXPECT_EQ(Text(u"t"), "Anna;Bert;");
  // Emil is missing because his nr is NULL, and NULL >= 4 is not true.
  EXPECT_EQ(Text(u"s"), "Dora;");
  EXPECT_EQ(Integer(u"x"), 0) << "a query run by ExecSQL changes no row";
  EXPECT_GT(OpenSlots(), before) << "the two results stay open";
}

TEST_F(ProgramSqlTest, TextsWithoutAResultToReadLeaveNothingOpen) {
  const int before = OpenSlots();
  // Covers an empty text, a text of blanks only, and a join whose rows ExecSQL produces without
  // handing out a slot.
  ASSERT_EQ(Run("dim a, b, c: Integer\na := OpenSQL(\"\")\nb := ExecSQL(\"  \")\n"
                "c := ExecSQL(\"SELECT k.nr FROM kunde k, kunde o WHERE k.ort = o.ort\")"),
            0);
  EXPECT_EQ(Integer(u"a"), 0) << "no query: no result relation";
  EXPECT_EQ(Integer(u"b"), 0);
  EXPECT_EQ(Integer(u"c"), 0);
  // The count is compared only after CloseIdleTables, so that it speaks of what is still in use
  // and not of tables merely left open.
  session->CloseIdleTables(true, false);
  session->CloseIdleTables(true, false);
  EXPECT_EQ(OpenSlots(), before) << "ExecSQL keeps no result";
}

struct FailingCase {
  const char* what;
  const char* sql;
  int error;  // the engine error the session records
};

TEST_F(ProgramSqlTest, AFailingStatementEndsTheRunWithTheSessionsErrorAndItsText) {
  const FailingCase cases[] = {
      {"syntax", "SELEC nr FROM kunde", 56},
      {"unknown table", "SELECT nr FROM nirgends", 37},
      {"unknown column", "SELECT unbekannt FROM kunde", 50},
      {"second of two statements", "SELECT nr FROM kunde; SELECT FROM kunde", 56},
      {"a run that fails", "SELECT nr FROM kunde WHERE nr / 0 > 1", 178},
      {"a parameter without a value", "SELECT nr FROM kunde WHERE nr = :n", 161},
  };
  // The division by zero parses and prepares, so it covers a failure during execution; the other
  // cases cover texts that are refused for their syntax, names or parameters.
  for (const FailingCase& c : cases) {
    for (const char* member : {"OpenSQL", "ExecSQL"}) {
      SCOPED_TRACE(std::string(c.what) + " " + member);
      const int before = OpenSlots();
      const std::string call = std::string(member) + "(\"" + c.sql + "\")";
      // x would become 6 if the program went on after the call, so a final 5 shows that neither
      // later assignment took place.
      const int result = Run("dim x: Integer\nx := 5\nx := " + call + "\nx := 6");
      // Number and argument are taken at once, before further calls on the session can replace
      // them.
      const int16_t recorded = session->Services()->ErrorNumber();
      const std::u16string argument = session->Services()->ErrorArgument();
      ASSERT_LT(recorded, 0) << "the session keeps the statement's error";
      // The session records errors negated: for the syntax case ErrorNumber is -56 and the table
      // says 56.
      EXPECT_EQ(-recorded, c.error);
      EXPECT_EQ(result, recorded) << "the run ends with that error";
      EXPECT_EQ(SystemErrorText(), argument) << "the object keeps the argument";
      EXPECT_EQ(lastErrorArgument, argument);
      EXPECT_EQ(Integer(u"x"), 5) << "nothing after the call ran";
      session->CloseIdleTables(true, false);
      session->CloseIdleTables(true, false);
      EXPECT_EQ(OpenSlots(), before) << "nothing stays open";
      // A try block takes the error; the program goes on.
      ASSERT_EQ(Run("dim x, e: Integer\nx := 5\ntry\n  x := " + call + "\n  x := 6\nexcept\n  e := 1\nend"), 0);
      // The failing call leaves the try block before its result is assigned, so x keeps 5 while e
      // proves that the except part ran.
      EXPECT_EQ(Integer(u"x"), 5);
      EXPECT_EQ(Integer(u"e"), 1);
    }
  }
}

TEST_F(ProgramSqlTest, AnEarlierErrorIsNotTakenForTheStatements) {
  // Plants a leftover error that no statement caused. A good query must succeed in spite of it,
  // and a failing one must replace both its number and its argument.
  session->Services()->SetError(88, u"alt");
  ASSERT_EQ(Run("dim a: Integer\na := OpenSQL(\"SELECT nr FROM kunde\")"), 0) << hvWideToUtf8(lastErrorArgument);
  EXPECT_GT(Integer(u"a"), 0);
  session->Services()->SetError(88, u"alt");
  ASSERT_NE(Run("dim a: Integer\na := OpenSQL(\"SELECT nr FROM nirgends\")"), 0);
  EXPECT_NE(session->Services()->ErrorArgument(), u"alt");
  EXPECT_NE(session->Services()->ErrorNumber(), -88);
}

// A call that is only checked (the solver's analysis, as when a program is
// compiled) runs no SQL and answers the neutral value.
TEST_F(ProgramSqlTest, ACheckedCallRunsNothing) {
  const int before = OpenSlots();
  // The third text names a table that does not exist. Running it would fail with error 37, so the
  // 0 expected below shows that it was not even prepared.
  for (const char16_t* text : {u"OpenSQL(\"SELECT nr FROM kunde\")", u"ExecSQL(\"SELECT nr FROM kunde\")",
                               u"OpenSQL(\"SELECT nr FROM nirgends\")"}) {
    SCOPED_TRACE(hvWideToUtf8(text));
    TVlnCode code;
    TVlnTableSet used{};
    ASSERT_EQ(session->Services()->Coder()->CompileText(0, 0, text, code, used), 0);
    session->Services()->Solver()->ExecutionEnabled = 0;
    TVlnVariant value;
    EXPECT_EQ(session->Services()->Solver()->Check(0, code), 0);
    EXPECT_EQ(session->Services()->Solver()->Execute(0, code, value), 0);
    EXPECT_EQ(value.Num, 0);
    // The switch belongs to the session's solver and outlives this iteration, so it is set back.
    session->Services()->Solver()->ExecutionEnabled = 1;
  }
  EXPECT_EQ(OpenSlots(), before);
}

}  // namespace
