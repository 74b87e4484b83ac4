// Temporary indexes of two real processes on the same table, in both kinds
// of database: a condition on a column without an index of its own makes
// the planner build one.  Each session's are its own, so the two never
// meet each other's file, both always see the right rows, another
// process's changes reach an index a session keeps, and nothing of them is
// left in the database or the temporary folder once the sessions end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/relations/table/VlnTable.h"
#include "engine/sql/testsupport/SqlWriteDatabase.h"
#include "engine/storage/testsupport/DatabaseKindName.h"
#include "engine/relations/testsupport/ListedSession.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int kRounds = 60;

// A session of a child process on the database, its temporary folder of its
// own: its number, or 0 when it cannot be had.
int OpenChildSession(const std::string& location, const std::string& childTemp, TVlnLocalSession*& child) {
  const int childNumber = StartListedSession(child);
  if (childNumber <= 0) return 0;
  child->SetDatabasePath(location);
  if (child->OpenDatabase() != 0) return 0;
  std::filesystem::create_directories(childTemp);
  child->Services()->SetTempDirectory(childTemp);
  return childNumber;
}

// Rounds of a query that needs a temporary index, the table closed after
// each so that the next round builds it again.  0, or the failing round.
int QueryRounds(TVlnLocalSession& session, int number, int rounds) {
  for (int round = 1; round <= rounds; ++round) {
    if (QueryCount(session, number, "SELECT COUNT(*) FROM auftrag WHERE knr = 2") != 3) return round;
    const int slot = session.FindTable("auftrag");
    if (slot > 0) session.CloseTable(slot, true, true);
  }
  return 0;
}

bool HasIndexFiles(const std::string& directory) {
  if (!std::filesystem::exists(directory)) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
    if (entry.path().extension() == ".ind") return true;
  return false;
}

class TemporaryIndexProcessTest : public SqlWriteTest {
 protected:
  void SetUp() override {
    SqlWriteTest::SetUp();
    Ok("CREATE TABLE auftrag LEVEL 5 (knr INTEGER, betrag INTEGER)");
    for (int knr : {1, 2, 2, 3, 2, 4})
      Ok("INSERT INTO auftrag VALUES (" + std::to_string(knr) + ", " + std::to_string(10 * knr) + ")");
  }
};

TEST_P(TemporaryIndexProcessTest, TwoProcessesBuildTemporaryIndexesOnTheSameTableAtOnce) {
  Close("auftrag");
  ThvChildProcess other([location = location, childTemp = temp.File("childtmp")](ThvChildProcess& self) {
    TVlnLocalSession* child = nullptr;
    const int childNumber = OpenChildSession(location, childTemp, child);
    if (childNumber <= 0) return 1;
    self.Send('r');
    if (self.Receive() != 'g') return 3;
    const int failed = QueryRounds(*child, childNumber, kRounds);
    child->CloseDatabase();
    VlnSessionList()->Remove(childNumber);
    if (failed != 0) return 10;
    return HasIndexFiles(childTemp) ? 4 : 0;
  });
  ASSERT_EQ(other.Receive(), 'r');
  other.Send('g');
  EXPECT_EQ(QueryRounds(*session, number, kRounds), 0) << Error();
  EXPECT_EQ(other.Join(), 0);
  // Nothing temporary in the database, nothing left of the parent's.
  for (const std::string& name : FilesOf("auftrag")) EXPECT_EQ(name.find("tmp"), std::string::npos) << name;
  EndSession();
  EXPECT_FALSE(HasIndexFiles(temp.File("tmp")));
  EXPECT_FALSE(HasIndexFiles(temp.File("childtmp")));
}

TEST_P(TemporaryIndexProcessTest, AnotherProcessesChangesReachTheIndexASessionKeeps) {
  ASSERT_EQ(Count("SELECT COUNT(*) FROM auftrag WHERE knr = 2"), 3);
  // The index stays with the open table; the other process does not know it.
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
    if (auto* table = dynamic_cast<TVlnTable*>(session->GetRelation(slot))) table->SyncFileLock();
  EXPECT_EQ(hvRunInChild([location = location, childTemp = temp.File("childtmp")] {
              TVlnLocalSession* child = nullptr;
              const int childNumber = OpenChildSession(location, childTemp, child);
              if (childNumber <= 0) return 1;
              TVlnStatement statement(child);
              int result = statement.Parse(u"INSERT INTO auftrag VALUES (2, 99)") != 0 ? -1 : statement.Prepare();
              if (result >= 0) result = statement.Execute();
              child->CloseDatabase();
              VlnSessionList()->Remove(childNumber);
              return result == 1 ? 0 : 3;
            }),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM auftrag WHERE knr = 2"), 4);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM auftrag WHERE knr = 1"), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TemporaryIndexProcessTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
