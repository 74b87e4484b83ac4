// Two processes run transactions over overlapping sets of tables, taking
// their write locks in opposite orders: each transaction either commits
// or is refused with the lock error (then rolled back), nobody waits
// forever, and no increment of a committed transaction is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/session/VlnUnlockThread.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/VlnLocks.h"
#include "foundation/VlnErrors.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int kAttempts = 25;
constexpr int kPatience = 10;

// One transaction: each table's row 1 counts up by one, its write lock
// taken before it is read.  0 committed, 1 refused with the lock error
// (rolled back), else an unexpected failure.
// Every committed transaction's reads and writes, one line per table
// ("<process> <attempt> <table> <read> <written>"), so that a lost
// increment shows who wrote over whom.
struct Step {
  std::string table;
  int64_t read = 0;
  int64_t written = 0;
};

// A rollback refused the single file's lock (the other process kept it
// past every retry under load) answers the lock error and ends the
// transaction all the same: its journal stays and is undone by the next
// lock on the table, here or in the other process, so nothing of it may
// show in the counters.  Any other failure ends the child.
int RolledBack(TVlnLocalSession& session) {
  const int16_t status = session.EndTransaction(false);
  if (status == 0) return 1;
  std::fprintf(stderr, "rollback answered %d: %s\n", status, session.Services()->GetErrorText().c_str());
  if (status == -vleTableLocked && !session.InTransaction()) return 1;
  return 11;
}

int IncrementAll(TVlnLocalSession& session, TransactionDatabase& db, const std::vector<std::string>& tables,
                 std::vector<Step>& steps) {
  steps.clear();
  if (session.StartTransaction() != 0) return 10;
  for (const std::string& name : tables) {
    TVlnTable& table = db.Table(db.OpenTable(name));
    const int16_t locked = table.WriteLock();
    if (locked == -vleTableLocked) return RolledBack(session);
    if (locked < 0) {
      std::fprintf(stderr, "write lock of %s answered %d: %s\n", name.c_str(), locked,
                   session.Services()->GetErrorText().c_str());
      return 12;
    }
    std::vector<uint8_t> old = ReadRecordOf(table, 1);
    if (old.empty()) return 13;
    std::vector<uint8_t> changed = old;
    const int64_t read = NumberOf(table, old, "Wert");
    PutNumber(table, changed, "Wert", read + 1);
    steps.push_back(Step{name, read, read + 1});
    // The change asks every other table whether it refers to this one; one
    // locked by the other process's transaction refuses it as well.
    const int16_t status = table.ModifyRecord(changed.data(), old.data(), nullptr, 1);
    table.ReleaseWriteLock();
    if (status == -vleTableLocked) return RolledBack(session);
    if (status != 0) {
      std::fprintf(stderr, "modify of %s answered %d: %s\n", name.c_str(), status,
                   session.Services()->GetErrorText().c_str());
      return 14;
    }
  }
  const int16_t committed = session.EndTransaction(true);
  if (committed == 0) return 0;
  std::fprintf(stderr, "commit answered %d: %s\n", committed, session.Services()->GetErrorText().c_str());
  // Refused the single file's lock while putting its pages on disk: rolled
  // back whole, as a refused write lock is.
  if (committed == -vleTableLocked && !session.InTransaction()) return 1;
  return 15;
}

// Runs the attempts in a child: its exit code is the number committed, or
// 200 + the first unexpected failure.
int RunAttempts(ThvChildProcess& self, const std::string& location, const std::vector<std::string>& tables,
                const std::string& logName, const char* who) {
  // Refused after about 30 ms instead of 20 seconds, so that opposite
  // lock orders end quickly in the lock error.
  VlnSetLockRetries(2, 15);
  ChildSession child(location, 0);
  if (!child.Opened()) return 250;
  for (const std::string& name : tables)
    if (child.Db().OpenTable(name) <= 0) return 251;
  self.Send('r');
  self.Receive();
  int committed = 0;
  int refused = 0;
  std::mt19937 random(static_cast<uint32_t>(tables.size()));
  std::FILE* log = std::fopen(logName.c_str(), "w");
  if (!log) return 252;
  std::vector<Step> steps;
  // A loaded machine can refuse both sides many times over; a process that
  // has committed nothing yet goes on trying (the other one may well have
  // finished by then), so only a real livelock ends without a commit.
  for (int i = 0; i < kAttempts || (committed == 0 && i < kAttempts * kPatience); ++i) {
    const int status = IncrementAll(child.Session(), child.Db(), tables, steps);
    if (status == 0) {
      ++committed;
      for (const Step& step : steps)
        std::fprintf(log, "%s %d %s %lld %lld\n", who, i, step.table.c_str(), static_cast<long long>(step.read),
                     static_cast<long long>(step.written));
      std::fflush(log);
    }
    else if (status != 1) {
      std::fclose(log);
      return 200 + status;
    } else {
      ++refused;
    }
    // A pause of varying length lets the other process in as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
  }
  std::fclose(log);
  // How often the sides keep each other out shows in the run's output.
  std::printf("[ locks    ] %s: committed %d, refused %d\n", who, committed, refused);
  std::fflush(stdout);
  return committed;
}

// Both children's committed steps, each table's in the order of the values
// they wrote, with every read that did not see the value written just
// before it marked: that is where an increment was lost.
std::string CommittedHistory(const std::string& logOne, const std::string& logTwo) {
  std::map<std::string, std::multimap<long long, std::string>> byTable;
  for (const std::string& name : {logOne, logTwo}) {
    std::ifstream in(name);
    std::string who, table;
    int attempt = 0;
    long long read = 0, written = 0;
    while (in >> who >> attempt >> table >> read >> written)
      byTable[table].emplace(written, who + " #" + std::to_string(attempt) + " read " + std::to_string(read) +
                                          " wrote " + std::to_string(written));
  }
  std::string text;
  for (const auto& [table, steps] : byTable) {
    long long expected = 1;
    text += table + ":\n";
    for (const auto& [written, line] : steps) {
      text += "  " + line + (written - 1 != expected ? "   <-- stale read, expected " + std::to_string(expected) : "") + "\n";
      expected = written;
    }
  }
  return text;
}

using ConcurrencyTest = TransactionDatabaseTest;

// The process that ends first dies holding its last write locks (taken
// lazily): the other one must see that process's last commit all the same.
TEST_P(ConcurrencyTest, OverlappingTransactionsInTwoProcessesNeverDeadlockNorLoseAnUpdate) {
  db->Create(1);
  db->Close();
  const std::string location = db->Location();
  const std::vector<std::string> first = {"Alpha", "Beta"};
  const std::vector<std::string> second = {"Beta", "Gamma", "Alpha"};
  const std::string logOne = location + ".one.log";
  const std::string logTwo = location + ".two.log";
  ThvChildProcess one([&](ThvChildProcess& self) { return RunAttempts(self, location, first, logOne, "one"); });
  ThvChildProcess two([&](ThvChildProcess& self) { return RunAttempts(self, location, second, logTwo, "two"); });
  ASSERT_EQ(one.Receive(), 'r');
  ASSERT_EQ(two.Receive(), 'r');
  one.Send('g');
  two.Send('g');
  // Under a loaded machine 25 transactions with their syncs can take long;
  // the limit only catches a hang.
  const int committedOne = one.Join(120000);
  const int committedTwo = two.Join(120000);
  ASSERT_GE(committedOne, 0);
  ASSERT_LE(committedOne, kAttempts) << "failure " << committedOne - 200;
  ASSERT_GE(committedTwo, 0);
  ASSERT_LE(committedTwo, kAttempts) << "failure " << committedTwo - 200;
  EXPECT_GT(committedOne + committedTwo, 0);

  db->Open();
  auto counter = [&](const char* name) {
    TVlnTable& table = db->Table(db->OpenTable(name));
    return NumberOf(table, ReadRecordOf(table, 1), "Wert");
  };
  const std::string history = CommittedHistory(logOne, logTwo);
  EXPECT_EQ(counter("Alpha"), 1 + committedOne + committedTwo) << history;
  EXPECT_EQ(counter("Beta"), 1 + committedOne + committedTwo) << history;
  EXPECT_EQ(counter("Gamma"), 1 + committedTwo) << history;
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
  std::printf("[ locks    ] committed %d and %d of %d each\n", committedOne, committedTwo, kAttempts);
}

// Two transactions each keeping a table the other waits for would refuse
// each other for ever if a refused one kept its tables until they were
// idle (it takes them straight back when it tries again): a rolled-back
// transaction gives them back at once, here with the unlock thread stopped.
TEST_P(ConcurrencyTest, ARefusedTransactionGivesBackTheTablesItTookAtOnce) {
  db->Create(1);
  db->Close();
  const std::string location = db->Location();
  ThvChildProcess other([&](ThvChildProcess& self) {
    ChildSession child(location, GetParam());
    if (!child.Opened()) return 250;
    TVlnTable& beta = child.Db().Table(child.Db().OpenTable("Beta"));
    TVlnTable& alpha = child.Db().Table(child.Db().OpenTable("Alpha"));
    self.Send('o');
    if (self.Receive() != 'l') return 253;
    if (beta.WriteLock() != 0) return 251;
    self.Send('r');
    if (self.Receive() != 'g') return 252;
    const int16_t locked = alpha.TryWriteLock();
    if (locked != 0) return 1;
    alpha.ReleaseWriteLock();
    beta.ReleaseWriteLock();
    return 0;
  });
  ASSERT_EQ(other.Receive(), 'o');
  db->Open();
  session->GetUnlockThread()->Terminate();
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  TVlnTable& beta = db->Table(db->OpenTable("Beta"));
  alpha.SyncFileLock();
  beta.SyncFileLock();
  other.Send('l');
  ASSERT_EQ(other.Receive(), 'r');
  ASSERT_EQ(session->StartTransaction(), 0);
  // Alpha with the normal retries: under load the child may still hold it
  // briefly after opening it; only Beta's refusal is meant to come quickly.
  ASSERT_EQ(alpha.WriteLock(), 0);
  alpha.ReleaseWriteLock();
  const int32_t waitMs = VlnLockWaitTime();
  const int32_t attempts = VlnLockAttempts();
  VlnSetLockRetries(2, 15);
  EXPECT_EQ(beta.WriteLock(), -vleTableLocked);
  EXPECT_EQ(session->EndTransaction(false), 0);
  VlnSetLockRetries(waitMs, attempts);
  EXPECT_EQ(alpha.LockFileLevel(), 0);
  other.Send('g');
  EXPECT_EQ(other.Join(), 0) << "the other process could not take the table given back";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConcurrencyTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
