// A process that appends outside a transaction, in a cache so small that
// its changes spill as it goes, and is killed: what its spills left in the
// files (in a single file, what a commit made of them) is the table after
// some of its appends, each row whole with its keys or not there at all.
//
// VLN_CRASH_ITERATIONS sets the number of rounds (a fifth of it, 40 by
// default).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using KillOutsideTransactionTest = TransactionDatabaseTest;

std::vector<std::string> NamesOf(const std::vector<RecordValues>& rows) {
  std::vector<std::string> names;
  for (const RecordValues& row : rows) names.push_back(row.fields.empty() ? std::string() : row.fields.front());
  return names;
}

std::string RowName(int round, int i) { return "Alpha-" + std::to_string(round) + "-" + std::to_string(i); }

// Round r's child appends 1 + r % 8 rows to Alpha (so that the spills fall
// at other steps of its appends each round), then one to Beta, whose flush
// commits a single file with whatever Alpha's spills had written; the kill
// follows at once.  No idle flush of Alpha comes in between: it would write
// Alpha whole and hide what the spills left.
TEST_P(KillOutsideTransactionTest, AProcessKilledAfterSpillingAppendsLeavesEachRowWholeOrNotThere) {
  db->Create(2);
  std::vector<std::string> expected = NamesOf(TableContents(db->Table(db->OpenTable("Alpha"))));
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  const int rounds = std::max(1, EnvironmentCount("VLN_CRASH_ITERATIONS", 200) / 5);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int appends = 1 + round % 8;
    ThvChildProcess child([&](ThvChildProcess& self) {
      ChildSession other(location, kind);
      if (!other.Opened()) return 250;
      StopIdleWork(other.Session());
      const int alpha = other.Db().OpenTable("Alpha");
      const int beta = other.Db().OpenTable("Beta");
      if (alpha <= 0 || beta <= 0) return 251;
      TinyPageCache tiny;
      for (int i = 0; i < appends; ++i) {
        if (other.Db().AppendRow(alpha, RowName(round, i), 100 + i, "memo " + std::string(200, 'm'), "blob") <= 0)
          return 252;
      }
      if (other.Db().AppendRow(beta, "Beta-late-" + std::to_string(round), round, "memo", "blob") <= 0) return 253;
      if (other.Db().Table(beta).Flush() != 0) return 254;
      self.Send('k');
      self.Receive();
      return 0;
    });
    const char said = child.Receive();
    if (said != 'k') FAIL() << "the child ended with " << child.Join();
    child.Kill();

    db->Open();
    const std::vector<std::string> names = NamesOf(TableContents(db->Table(db->OpenTable("Alpha"))));
    ASSERT_GE(names.size(), expected.size());
    ASSERT_LE(names.size(), expected.size() + static_cast<size_t>(appends));
    for (int i = 0; i < appends; ++i) expected.push_back(RowName(round, i));
    EXPECT_TRUE(std::equal(names.begin(), names.end(), expected.begin()));
    expected = names;
    const std::vector<std::string> problems = db->Problems();
    ASSERT_THAT(problems, ::testing::IsEmpty());
    db->Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KillOutsideTransactionTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
