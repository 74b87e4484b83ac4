// A process forked while its parent has the database and its tables open
// (a server forking workers, a test forking a second user) is another
// process: its own session opens the tables anew, sees what the parent
// committed, and its own writes reach the files the parent reads.
#include <gtest/gtest.h>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using ForkTest = TransactionDatabaseTest;

int32_t WertOf(TransactionDatabase& db, const char* table, int32_t n) {
  TVlnTable& t = db.Table(db.OpenTable(table));
  const std::vector<uint8_t> record = ReadRecordOf(t, n);
  return record.empty() ? -1 : static_cast<int32_t>(NumberOf(t, record, "Wert"));
}

TEST_P(ForkTest, AChildForkedWhileTheParentHasTheTablesOpenIsAnotherProcess) {
  db->Create(3);
  const int alpha = db->OpenTable("Alpha");
  ASSERT_GE(db->ModifyRow(alpha, 2, "Alpha-2", 77, "memo", "blob"), 0);
  ASSERT_EQ(WertOf(*db, "Alpha", 2), 77);
  const std::string location = db->Location();
  ThvChildProcess child([&](ThvChildProcess&) {
    ChildSession other(location, GetParam());
    if (!other.Opened()) return 10;
    if (WertOf(other.Db(), "Alpha", 2) != 77) return 11;
    if (other.Db().ModifyRow(other.Db().OpenTable("Alpha"), 3, "Alpha-3", 99, "memo 3", "blob 3") < 0) return 12;
    if (other.Db().AppendRow(other.Db().OpenTable("Beta"), "Beta-child", 5, "child memo", "child blob") <= 0)
      return 13;
    if (other.Session().CloseDatabase() != 0) return 14;
    return 0;
  });
  ASSERT_EQ(child.Join(), 0);
  EXPECT_EQ(WertOf(*db, "Alpha", 3), 99) << "the child's change reached the parent";
  EXPECT_EQ(WertOf(*db, "Alpha", 2), 77);
  TVlnTable& beta = db->Table(db->OpenTable("Beta"));
  // The count is the one last read under a lock: a read lock brings it up
  // to date with the child's append.
  ASSERT_GE(beta.ReadLock(), 0);
  EXPECT_EQ(TableContents(beta).size(), 4u) << "the child's new row";
  beta.ReleaseReadLock();
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForkTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
