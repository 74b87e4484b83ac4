// A process killed (SIGKILL) at a random moment while it runs transactions
// over three tables, over and over: each transaction appends a row to each
// table, changes row 1 (its number, memo and blob) and deletes row 2.
// Kills land before a transaction, amid its record steps, inside the
// commit (while tables prepare, around the commit mark, while journals
// go) and between transactions.  After the next open all three tables
// hold the same last transaction (all or none of each one), keep their
// size, and every index and memo or blob chain agrees with the records.
//
// VLN_CRASH_ITERATIONS sets the number of kills (default 200, 50 in a
// sanitizer build).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int kRows = 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultIterations = 50;
#else
constexpr int kDefaultIterations = 200;
#endif

std::string RowName(const std::string& table, int transaction) {
  return "T" + std::to_string(transaction) + "-" + table;
}

// Transaction number i over the three tables; 0 or where it failed.
int RunTransaction(TVlnLocalSession& session, TransactionDatabase& db, int i) {
  if (session.StartTransaction() != 0) return 20;
  for (const char* name : kTransactionTables) {
    const int slot = db.OpenTable(name);
    const std::string tag = std::to_string(i);
    if (db.AppendRow(slot, RowName(name, i), i, "appended " + tag + std::string(300, 'a'), "blob " + tag) <= 0)
      return 21;
    if (db.ModifyRow(slot, 1, std::string(name) + "-first", i, "first " + tag + std::string(500, 'f'),
                     std::string(static_cast<size_t>(200 + i % 300), 'x')) != 0)
      return 22;
    if (db.DeleteRow(slot, 2) != 0) return 23;
  }
  return session.EndTransaction(true) == 0 ? 0 : 24;
}

// The last transaction the table holds: row 1's number.  -1 when the
// table is not as the transactions leave it.
int LastTransaction(TVlnTable& table, std::string& problem) {
  const auto contents = TableContents(table);
  if (contents.size() != static_cast<size_t>(kRows)) {
    problem = table.Name() + " has " + std::to_string(contents.size()) + " rows";
    return -1;
  }
  const int last = std::atoi(contents[0].fields[1].c_str());
  bool appended = last == 0, next = false;
  for (const RecordValues& row : contents) {
    if (row.fields[0] == RowName(table.Name(), last)) appended = true;
    if (row.fields[0] == RowName(table.Name(), last + 1)) next = true;
  }
  if (!appended || next) {
    problem = table.Name() + ": transaction " + std::to_string(last) + " only in part";
    return -1;
  }
  return last;
}

class TransactionCrashTest : public TransactionDatabaseTest {};

TEST_P(TransactionCrashTest, AProcessKilledInsideTransactionsOverThreeTablesLeavesAllOrNoneOfEach) {
  db->Create(kRows);
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  const int iterations = EnvironmentCount("VLN_CRASH_ITERATIONS", kDefaultIterations);
  KillRounds rounds(20261213);
  int last = 0, advanced = 0, unchanged = 0;

  for (int round = 0; round <= iterations; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int first = last + 1;
    // Forked with the database closed here.
    ThvChildProcess child([location, kind, first, round](ThvChildProcess& self) {
      ChildSession theirs(location, kind);
      if (!theirs.Opened()) return 1;
      for (const char* name : kTransactionTables)
        if (theirs.Db().OpenTable(name) <= 0) return 2;
      self.Send('b');
      for (int i = first;; ++i) {
        const int status = RunTransaction(theirs.Session(), theirs.Db(), i);
        if (status != 0) return status;
        // The first round measures one transaction.
        if (round == 0) return 0;
      }
    });
    ASSERT_EQ(child.Receive(), 'b');
    ASSERT_EQ(rounds.End(child, round), 0);

    db->Open();
    std::string problem;
    int found[3];
    for (int t = 0; t < 3; ++t) {
      found[t] = LastTransaction(db->Table(db->OpenTable(kTransactionTables[t])), problem);
      ASSERT_GE(found[t], 0) << problem;
    }
    ASSERT_EQ(found[0], found[1]) << "Alpha and Beta hold different transactions";
    ASSERT_EQ(found[0], found[2]) << "Alpha and Gamma hold different transactions";
    ASSERT_GE(found[0], last) << "a committed transaction was lost";
    if (round > 0) (found[0] > last ? advanced : unchanged)++;
    last = found[0];
    EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
    const auto problems = db->Problems();
    ASSERT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    db->Close();
  }
  RecordProperty("advanced", advanced);
  RecordProperty("unchanged", unchanged);
  std::printf("[ crash    ] %d kills: %d after a further commit, %d with none; %d transactions committed\n",
              iterations, advanced, unchanged, last);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransactionCrashTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
