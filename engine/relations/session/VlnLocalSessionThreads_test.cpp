// Sessions of one process on threads of their own over the same table, as
// a server runs its clients: each appends rows in transactions of its own
// (the keys of the index that is not unique wait until the commit) while
// another walks the indexes.  They share the page manager, its tile memory
// and the table's lock hand-overs; every committed row must be there once
// afterwards and every index must agree with the records.  Under the thread
// sanitizer this is the engine's test of those shared paths.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/EnvironmentCount.h"

namespace {

using SessionThreadsTest = TransactionDatabaseTest;

constexpr int kWriters = 3;
// A refused lock (another writer's transaction outlasted this one's lock
// wait) takes the round back and tries it again, this often at most.
constexpr int kRoundAttempts = 50;

std::string RowName(int writer, int round, int row) {
  return "w" + std::to_string(writer) + "-r" + std::to_string(round) + "-" + std::to_string(row);
}

// One round: a transaction of `rows` appends, committed; taken back when a
// step is refused.  0, or the status of the step that failed.
int32_t AppendRound(OtherSession& writer, int slot, int number, int round, int rows) {
  if (const int16_t started = writer.Session().StartTransaction(); started != 0) return started;
  for (int row = 0; row < rows; ++row) {
    const std::string memo = row % 10 == 0 ? "memo " + RowName(number, round, row) : "";
    const int32_t n = writer.Db().AppendRow(slot, RowName(number, round, row), row % 13, memo, "");
    if (n <= 0) {
      writer.Session().EndTransaction(false);
      return n < 0 ? n : -1;
    }
  }
  return writer.Session().EndTransaction(true);
}

// Entries of every index of the table, walked under one read lock; -1 when
// the lock was refused.
int64_t WalkIndexes(TVlnTable& table) {
  if (table.ReadLock() < 0) return -1;
  int64_t entries = 0;
  for (int slot = table.GetFirstIndexNo(); slot <= table.GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = table.GetIndex(slot);
    if (!index || !table.EnsureIndexOpen(slot, true)) continue;
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()), 0);
    for (int step = VlnIndexFirst(*index, key.data()); step == 0; step = VlnIndexSeekNext(*index, key.data()))
      ++entries;
  }
  table.ReleaseReadLock();
  return entries;
}

TEST_P(SessionThreadsTest, WritersOnThreadsOfTheirOwnKeepEveryCommittedRowAndEveryIndexWhole) {
  const int rounds = EnvironmentCount("VLN_THREAD_ROUNDS", 4);
  const int rows = EnvironmentCount("VLN_THREAD_ROWS", 40);
  db->Create(2);
  // Sessions are made here: each thread then uses its own alone.
  std::vector<std::unique_ptr<OtherSession>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(std::make_unique<OtherSession>(db->Location(), db->Kind()));
    ASSERT_TRUE(writers.back()->Started());
  }
  std::vector<int> slots;
  for (auto& writer : writers) slots.push_back(writer->Db().OpenTable("Alpha"));
  for (int slot : slots) ASSERT_GT(slot, 0);
  const int readerSlot = db->OpenTable("Alpha");
  ASSERT_GT(readerSlot, 0);

  std::vector<int32_t> failures(kWriters, 0);
  std::atomic<int> running{kWriters};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < rounds && failures[static_cast<size_t>(w)] == 0; ++round) {
        int32_t status = 0;
        for (int attempt = 0; attempt < kRoundAttempts; ++attempt) {
          status = AppendRound(*writers[static_cast<size_t>(w)], slots[static_cast<size_t>(w)], w, round, rows);
          if (status != -vleTableLocked) break;
        }
        failures[static_cast<size_t>(w)] = status;
      }
      --running;
    });
  }
  int64_t walkFailures = 0;
  std::thread reader([&] {
    while (running > 0) {
      // A refused lock walks nothing; a walk finds at least the two rows
      // made first in each index.
      const int64_t entries = WalkIndexes(db->Table(readerSlot));
      if (entries >= 0 && entries < 2) ++walkFailures;
    }
  });
  for (std::thread& thread : threads) thread.join();
  reader.join();

  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[static_cast<size_t>(w)], 0) << "writer " << w;
  EXPECT_EQ(walkFailures, 0);
  for (auto& writer : writers) writer->End();

  TVlnTable& table = db->Table(readerSlot);
  std::multiset<std::string> names;
  for (const RecordValues& record : TableContents(table)) names.insert(record.fields.at(0));
  std::multiset<std::string> expected = {"Alpha-1", "Alpha-2"};
  for (int w = 0; w < kWriters; ++w)
    for (int round = 0; round < rounds; ++round)
      for (int row = 0; row < rows; ++row) expected.insert(RowName(w, round, row));
  EXPECT_EQ(names, expected);
  const std::vector<std::string> problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SessionThreadsTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
