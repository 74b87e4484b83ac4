// Data definition through SQL with real processes: an ALTER TABLE killed by
// SIGKILL at random moments leaves the table whole in its old or its new
// layout, and DDL on a table that another process has open is refused with
// the engine's error while nothing of the table changes.
//
// VLN_CRASH_ITERATIONS sets the number of random kills (default 6).
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/sql/testsupport/SqlWriteDatabase.h"
#include "foundation/VlnErrors.h"
#include "platform/testsupport/KillLoop.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int kDefaultIterations = 6;
constexpr int kRecords = 1500;

// Runs the statement in a session of its own on the database; says 'b'
// before it executes.  0 when it succeeded.
int RunInChild(ThvChildProcess& self, const std::string& location, const std::string& sql) {
  TVlnLocalSession* session = nullptr;
  const int number = StartListedSession(session);
  if (number <= 0) return 1;
  session->SetDatabasePath(location);
  if (session->OpenDatabase() != 0) return 2;
  TVlnStatement statement(session);
  if (statement.Parse(hvUtf8ToWide(sql)) != 0 || statement.Prepare() < 0) return 3;
  self.Send('b');
  const int result = statement.Execute();
  statement.Unprepare();
  EndListedSession(number);
  return result < 0 ? 4 : 0;
}

class DataDefinitionProcessTest : public SqlWriteTest {
 protected:
  void MakeArticles() {
    Ok("CREATE TABLE artikel LEVEL 5 (name CHAR(20), menge INTEGER, extra CHAR(8))");
    Ok("CREATE INDEX nachmenge ON artikel (menge)");
    ASSERT_EQ(session->StartTransaction(), 0);
    for (int i = 1; i <= kRecords; ++i)
      ASSERT_EQ(Exec("INSERT INTO artikel VALUES ('Teil " + std::to_string(i) + "', " + std::to_string(i * 7) +
                     ", 'x')"),
                1)
          << Error();
    ASSERT_EQ(session->EndTransaction(true), 0) << Error();
  }
  // 'A' or 'B' when the table is whole in that layout, else 0 with the
  // problem.
  char Inspect(std::string& problem) {
    const std::vector<std::string> columns = Columns("artikel");
    char layout = 0;
    if (columns == std::vector<std::string>{"name", "menge", "extra"}) layout = 'A';
    if (columns == std::vector<std::string>{"titel", "menge"}) layout = 'B';
    if (!layout) {
      problem = "columns: " + std::to_string(columns.size());
      return 0;
    }
    const std::vector<std::string> rows = Rows("artikel");
    if (rows.size() != static_cast<size_t>(kRecords)) {
      problem = std::to_string(rows.size()) + " rows";
      return 0;
    }
    // Coming back from B, layout A's extra column is empty until it is set.
    const std::string extra = rows.front().substr(rows.front().rfind('|') + 1);
    for (int i = 1; i <= kRecords; ++i) {
      const std::string number = std::to_string(i * 7);
      const std::string expected =
          "Teil " + std::to_string(i) + "|" + (layout == 'A' ? number + "|" + extra : number + ".00");
      if (rows[static_cast<size_t>(i - 1)] != expected || (layout == 'A' && extra != "x" && extra != "-")) {
        problem = "row " + std::to_string(i) + ": " + rows[static_cast<size_t>(i - 1)] + " for " + expected;
        return 0;
      }
    }
    // The index agrees with the records: an ordered walk finds them all.
    if (Exec("SELECT menge FROM artikel WHERE menge >= 0 ORDER BY menge") < 0) {
      problem = "the ordered select fails: " + Error();
      return 0;
    }
    for (const std::string& file : Files())
      // A build killed before its swap may leave "~$" files, which the next
      // restructure clears; the old files set aside for a swap must not stay.
      if (file.find("~#") != std::string::npos) {
        problem = "restructure file left: " + file;
        return 0;
      }
    return layout;
  }
};

TEST_P(DataDefinitionProcessTest, AnAlterKilledAtRandomMomentsLeavesTheTableWhole) {
  MakeArticles();
  const std::string toB = "ALTER TABLE artikel RENAME name TO titel, MODIFY menge FLOAT(2), DROP extra";
  const std::string toA = "ALTER TABLE artikel RENAME titel TO name, MODIFY menge INTEGER, ADD extra CHAR(8)";
  const int iterations = EnvironmentCount("VLN_CRASH_ITERATIONS", kDefaultIterations);
  KillLoop loop;
  loop.child = [&](char layout) -> std::function<int(ThvChildProcess&)> {
    // Layout A's extra column comes back empty from B: set it again.
    if (layout == 'A') Ok("UPDATE artikel SET extra = 'x'");
    EndSession();
    const std::string where = location;
    const std::string sql = layout == 'A' ? toB : toA;
    return [where, sql](ThvChildProcess& self) { return RunInChild(self, where, sql); };
  };
  loop.inspect = [this](int, std::string& problem) {
    StartSession();
    OpenDatabase();
    return Inspect(problem);
  };
  KillLoopResult result;
  RunKillLoop(loop, iterations, 'A', result);
  if (HasFatalFailure()) return;
  std::printf("[ crash    ] %d kills of an ALTER TABLE over %d rows (%lld ms): %d after it, %d before it\n",
              iterations, kRecords, static_cast<long long>(result.length.count() / 1000), result.changed, result.kept);
}

TEST_P(DataDefinitionProcessTest, DdlOnATableAnotherProcessHasOpenIsRefusedAndChangesNothing) {
  MakeArticles();
  Ok("CREATE TABLE worte LEVEL 5 (wort WCHAR(30), id AUTOINC)");
  Ok("CREATE INDEX nachwort ON worte (wort)");
  Ok("CREATE FULLTEXTINDEX volltext ON artikel (name) DICTIONARY worte");
  const std::vector<std::string> rows = Rows("artikel");
  EndSession();
  const std::string where = location;
  ThvChildProcess holder([where](ThvChildProcess& self) {
    TVlnLocalSession* theirs = nullptr;
    const int number = StartListedSession(theirs);
    theirs->SetDatabasePath(where);
    if (theirs->OpenDatabase() != 0) return 1;
    if (theirs->EnsureTableOpen("artikel", u"", 0xF8FF, false, false) <= 0) return 2;
    self.Send('o');
    self.Receive();
    EndListedSession(number);
    return 0;
  });
  ASSERT_EQ(holder.Receive(), 'o');
  StartSession();
  OpenDatabase();
  const std::vector<std::string> files = Files();
  for (const char* sql : {"DROP TABLE artikel", "ALTER TABLE artikel ADD neu INTEGER", "DROP INDEX artikel.nachmenge",
                          "CREATE INDEX nachname ON artikel (name)", "UPDATE INDEX artikel.*",
                          "DROP FULLTEXTINDEX artikel.volltext"}) {
    SCOPED_TRACE(sql);
    EXPECT_LT(Exec(sql), 0);
    const int error = ErrorNumber();
    EXPECT_TRUE(error == vleTableInUse || error == vleTableLocked || error == vleNoWriteRight) << Error();
  }
  EXPECT_EQ(Files(), files);
  holder.Send('q');
  EXPECT_EQ(holder.Join(), 0);
  EXPECT_EQ(Rows("artikel"), rows);
  EXPECT_EQ(Columns("artikel"), (std::vector<std::string>{"name", "menge", "extra"}));
  // Once the other process let go, the same DDL goes through.
  EXPECT_EQ(Exec("DROP INDEX artikel.nachmenge"), 0) << Error();
  EXPECT_EQ(Exec("DROP TABLE artikel"), 0) << Error();
  EXPECT_TRUE(FilesOf("artikel").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataDefinitionProcessTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
