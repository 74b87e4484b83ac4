// The temporary tables a statement fills (a grouping's result, a set
// operation's result and operand copies) are made, filled and dropped
// without a sync, give SQLite's rows, and leave nothing in the temporary
// folder once the statement and its readers are gone, also after a
// statement that failed while it ran.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/testsupport/OwnSyncCounter.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

class TemporaryResultTableTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    std::filesystem::create_directories(directory);
    session->Services()->SetTempDirectory(directory);
    const int verkauf = MakeTable("verkauf", {{"nr", kTypeLongInt}, {"ort", kTypeString, 20}, {"menge", kTypeLongInt}});
    const int kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}});
    Lite("CREATE TABLE verkauf (nr INTEGER, ort TEXT, menge INTEGER)");
    Lite("CREATE TABLE kunde (nr INTEGER, name TEXT)");
    for (const char* row : {"1, 'Köln', 5", "2, 'Köln', 7", "2, 'Köln', 7", "3, 'Bonn', 2", "4, NULL, NULL",
                            "8, 'Aachen', 1", "NULL, 'Aachen', 3"})
      Insert(verkauf, "verkauf", row);
    for (const char* row : {"1, 'Anna'", "2, 'Bert'", "9, 'Zora'", "NULL, 'Nil'"}) Insert(kunde, "kunde", row);
  }
  // The temporary folder's files but its lock files.
  std::vector<std::string> Left() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      if (entry.path().extension() != ".net" && entry.path().extension() != ".mov")
        names.push_back(entry.path().filename().string());
    return names;
  }
  // The statement's readers gone, its result tables are dropped.
  void LetGo() {
    held.reset();
    resultSlot = 0;
    session->CloseIdleTables(true, false);
    session->CloseIdleTables(true, false);
  }

  const std::string directory = temp.File("tmp");
};

TEST_F(TemporaryResultTableTest, ResultTablesAreMadeAndDroppedWithoutASyncAndLeaveNothing) {
  const struct {
    const char* sql;
    bool failsWhileRunning;
  } cases[] = {
      {"SELECT ort, COUNT(*), SUM(menge) FROM verkauf GROUP BY ort", false},
      {"SELECT ort, SUM(menge) FROM verkauf GROUP BY ort HAVING SUM(menge) > 3 ORDER BY ort", false},
      {"SELECT nr FROM verkauf UNION SELECT nr FROM kunde", false},
      {"SELECT nr FROM verkauf INTERSECT SELECT nr FROM kunde", false},
      {"SELECT nr FROM verkauf EXCEPT SELECT nr FROM kunde", false},
      // A step of 0 is refused once the grouping runs, after its result
      // table was made.
      {"SELECT menge, COUNT(*) FROM verkauf GROUP BY menge RASTER FROM 1 TO 5 STEP 0", true},
  };
  // The folder's lock file is made and put on disk with the first table
  // opened there, once a session: counted from the second statement on.
  Run(cases[0].sql);
  LetGo();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    OwnSyncCounter syncs;
    if (c.failsWhileRunning) {
      TVlnStatement statement(session);
      ASSERT_EQ(statement.Parse(hvUtf8ToWide(c.sql)), 0);
      ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
      EXPECT_FALSE(Left().empty()) << "the result table is made before the run";
      EXPECT_LT(statement.Execute(), 0);
    } else {
      ExpectRowsAgree(c.sql, std::string(c.sql).find("ORDER BY") != std::string::npos);
    }
    LetGo();
    EXPECT_EQ(syncs.Seen(), 0);
    EXPECT_EQ(Left(), std::vector<std::string>{});
  }
}

}  // namespace
