// A table handed from a process that appends without a pause to another
// that waits for it, in a single-file database, where every hand-over
// commits with syncs: the holder keeps the table after taking it back about
// as long as its last hand-over took, so that it batches its appends, and
// the waiter still gets the table every time, well within its lock wait.
// A writer's first turn, before any hand-over was measured, runs through
// its appends instead of ending at the first release a waiter sees.
#include "engine/relations/table/VlnTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/storage/VlnLocks.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kAllRights = 15;
constexpr int kChildTimeoutMs = 240000;
// Every process gives up a table lock after 1.45 s of pauses (as long as
// a single file's lock is waited for), so that a holder keeping the table
// too long would show as a refusal.
constexpr int32_t kLockWaitMs = 1;
constexpr int32_t kLockAttempts = 1450;
// The holder's turns after hand-overs that took this long or longer are
// judged: together they must last about as long as those hand-overs took
// (each counted up to kJudgedKeepMs, well under what the waits above let a
// holder keep).  Turns measured here miss the coarse clock's tick and the
// first reads of what the waiter wrote, hence the share; a holder that
// yields after one lock wait keeps a small part of it.
constexpr uint32_t kLongHandOverMs = 10;
constexpr uint32_t kJudgedKeepMs = 30;
constexpr double kKeptShare = 0.6;
// Turns of the holder (hand-overs) watched.
constexpr int kTurns = 12;

TestTableSpec AppendSpec() {
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Schluessel", kTypeString, 24}, {"Notiz", kTypeMemo}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}};
  return spec;
}

// The child's own session on the parent's single file, with the short
// lock waits and an unlock thread as its session would run.
struct ChildTable {
  ChildTable(const std::string& location, uint16_t number) : db(location, number, true) {
    VlnSetLockRetries(kLockWaitMs, kLockAttempts);
    table = db.OpenTable("T", kAllRights);
    if (table) unlocker = std::make_unique<TestUnlockThread>(std::vector<TVlnTable*>{table.get()});
  }
  ~ChildTable() {
    unlocker.reset();
    if (table) table->CloseAndRelease();
  }
  TableTestDatabase db;
  std::unique_ptr<TVlnTable> table;
  std::unique_ptr<TestUnlockThread> unlocker;
};

bool AppendKey(TVlnTable& table, const std::string& key) {
  std::vector<uint8_t> record = NewRecord(table);
  PutText(table, record, "Schluessel", key);
  return table.AppendRecord(record.data(), nullptr) > 0;
}

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One append of the holder: when it ran, the hand-overs counted after it
// and how long the last of them took to write.
struct TimedAppend {
  Clock::time_point start, end;
  uint64_t handOvers;
  uint32_t handOverMs;
};

// What the holder's turns show.  A hand-over is the append whose release
// let the waiter in.  The holder's next turn runs from the end of the
// append that took the table back to the start of the next hand-over.
struct Turns {
  uint64_t judged = 0;  // turns after a long hand-over
  uint64_t owedMs = 0;  // what those hand-overs took, each up to kJudgedKeepMs
  uint64_t keptMs = 0;  // how long those turns lasted
  uint64_t handOvers = 0;
};

Turns JudgeTurns(const std::vector<TimedAppend>& appends) {
  std::vector<size_t> handOvers;
  for (size_t i = 1; i < appends.size(); ++i)
    if (appends[i].handOvers > appends[i - 1].handOvers) handOvers.push_back(i);
  Turns turns;
  turns.handOvers = appends.empty() ? 0 : appends.back().handOvers;
  for (size_t h = 1; h < handOvers.size(); ++h) {
    const size_t before = handOvers[h - 1], taken = before + 1, next = handOvers[h];
    if (taken >= next || appends[before].handOverMs < kLongHandOverMs) continue;
    ++turns.judged;
    turns.owedMs += std::min(appends[before].handOverMs, kJudgedKeepMs);
    turns.keptMs += static_cast<uint64_t>(MsBetween(appends[taken].end, appends[next].start));
  }
  return turns;
}

TEST(VlnTableHandOver, AHolderKeepsTheTableAsLongAsItsLastHandOverTookAndTheWaiterStillGetsItEveryTime) {
  // Made and closed again before the children fork, so that they share
  // nothing of the single file with this process.
  TempDir dir;
  const std::string location = dir.File("Shop.vlnd");
  ThvCompoundFileIntf(location).CreateNew();
  {
    TableTestDatabase db(location, 1, true);
    auto table = db.CreateAndOpen("T", AppendSpec());
    ASSERT_TRUE(table);
    table->CloseAndRelease();
  }

  ThvChildProcess holder([location](ThvChildProcess& self) {
    ChildTable child(location, 2);
    if (!child.table) return 1;
    std::vector<TimedAppend> appends;
    appends.reserve(100000);
    self.Send('r');
    if (self.Receive() != 'g') return 2;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // The count is the process's: a forked child starts with what the tests
    // before it in the parent counted.
    const uint64_t before = TVlnTable::HandOvers();
    const auto handOvers = [before] { return TVlnTable::HandOvers() - before; };
    for (int i = 0; handOvers() < kTurns + 1; ++i) {
      if (Clock::now() > deadline) return 3;
      const auto start = Clock::now();
      if (!AppendKey(*child.table, "H" + std::to_string(i))) return 4;
      appends.push_back({start, Clock::now(), handOvers(), TVlnTableLockTestAccess::LastHandOverMs(*child.table)});
    }
    const Turns turns = JudgeTurns(appends);
    self.SendNumber(appends.size());
    self.SendNumber(turns.handOvers);
    self.SendNumber(turns.judged);
    self.SendNumber(turns.owedMs);
    self.SendNumber(turns.keptMs);
    return self.Receive() == 'q' ? 0 : 5;
  });
  ThvChildProcess waiter([location](ThvChildProcess& self) {
    ChildTable child(location, 3);
    if (!child.table) return 1;
    self.Send('r');
    if (self.Receive() != 'g') return 2;
    uint64_t had = 0, refused = 0;
    for (int i = 0; self.Receive(0) != 'q'; ++i) {
      // Room for the holder to take the table back, then wait for it.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int16_t status = child.table->WriteLock();
      if (status == -vleTableLocked) {
        ++refused;
        continue;
      }
      if (status != 0) return 3;
      ++had;
      const bool appended = AppendKey(*child.table, "W" + std::to_string(i));
      child.table->ReleaseWriteLock();
      child.table->SyncFileLock();
      if (!appended) return 4;
    }
    self.SendNumber(had);
    self.SendNumber(refused);
    return 0;
  });

  ASSERT_EQ(holder.Receive(), 'r');
  ASSERT_EQ(waiter.Receive(), 'r');
  holder.Send('g');
  waiter.Send('g');
  uint64_t appends = 0, handOvers = 0, judged = 0, owedMs = 0, keptMs = 0;
  ASSERT_TRUE(holder.ReceiveNumber(appends, kChildTimeoutMs));
  ASSERT_TRUE(holder.ReceiveNumber(handOvers));
  ASSERT_TRUE(holder.ReceiveNumber(judged));
  ASSERT_TRUE(holder.ReceiveNumber(owedMs));
  ASSERT_TRUE(holder.ReceiveNumber(keptMs));
  waiter.Send('q');
  uint64_t had = 0, refused = 0;
  ASSERT_TRUE(waiter.ReceiveNumber(had));
  ASSERT_TRUE(waiter.ReceiveNumber(refused));
  holder.Send('q');
  EXPECT_EQ(holder.Join(kChildTimeoutMs), 0);
  EXPECT_EQ(waiter.Join(kChildTimeoutMs), 0);

  // The waiter had the table again and again, and was never refused.
  EXPECT_EQ(refused, 0u);
  EXPECT_GT(had, 0u);
  // The holder batches: many appends to one hand-over.
  EXPECT_GT(appends, 4 * handOvers) << handOvers << " hand-overs";
  if (judged < 3) GTEST_SKIP() << "hand-overs took under " << kLongHandOverMs << " ms here: nothing to judge";
  EXPECT_GE(static_cast<double>(keptMs), kKeptShare * static_cast<double>(owedMs))
      << judged << " turns after a long hand-over";

  TableTestDatabase db(location, 1, true);
  auto table = db.OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetRecordCount(), static_cast<int32_t>(appends + had));
  EXPECT_TRUE(IntegrityProblems(*table).empty());
  table->CloseAndRelease();
}

// A writer's first turn in a single file, with another process waiting
// from its start: a hand-over there would cost the writer a commit, with
// its syncs, after a handful of appends, so the writer keeps the table
// through its whole run of appends and only then lets the waiter in.
TEST(VlnTableHandOver, AWritersFirstTurnInASingleFileRunsThroughItsAppendsBeforeTheWaiterGetsIn) {
  constexpr int kAppends = 100;
  TempDir dir;
  const std::string location = dir.File("Shop.vlnd");
  ThvCompoundFileIntf(location).CreateNew();
  {
    TableTestDatabase db(location, 1, true);
    auto table = db.CreateAndOpen("T", AppendSpec());
    ASSERT_TRUE(table);
    table->CloseAndRelease();
  }
  // Waits long enough that a turn may last seconds: the writer's run of
  // appends fits into one however slow the machine.
  const auto longWaits = [] {
    VlnSetLockRetries(1, 20000);
    ThvCompoundFileImpl::SetLockRetries(1000);
  };

  ThvChildProcess writer([&](ThvChildProcess& self) {
    ChildTable child(location, 2);
    if (!child.table) return 1;
    longWaits();
    self.Send('r');
    if (self.Receive() != 'g') return 2;
    if (child.table->WriteLock() != 0 || !AppendKey(*child.table, "H0")) return 3;
    self.Send('w');
    // The waiter announces itself in the lock file before the turn goes on.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!child.table->LockFile()->OthersWaiting()) {
      if (Clock::now() > deadline) return 4;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint64_t before = TVlnTable::HandOvers();
    child.table->ReleaseWriteLock();
    for (int i = 1; i <= kAppends; ++i)
      if (!AppendKey(*child.table, "H" + std::to_string(i))) return 5;
    self.SendNumber(TVlnTable::HandOvers() - before);
    child.table->SyncFileLock();
    return self.Receive() == 'q' ? 0 : 6;
  });
  ThvChildProcess waiter([&](ThvChildProcess& self) {
    ChildTable child(location, 3);
    if (!child.table) return 1;
    longWaits();
    self.Send('r');
    if (self.Receive() != 'g') return 2;
    const int16_t status = child.table->WriteLock();
    if (status != 0) return 3;
    const bool appended = AppendKey(*child.table, "W");
    child.table->ReleaseWriteLock();
    child.table->SyncFileLock();
    return appended ? 0 : 4;
  });

  ASSERT_EQ(writer.Receive(), 'r');
  ASSERT_EQ(waiter.Receive(), 'r');
  writer.Send('g');
  ASSERT_EQ(writer.Receive(kChildTimeoutMs), 'w');
  waiter.Send('g');
  uint64_t handOvers = 0;
  ASSERT_TRUE(writer.ReceiveNumber(handOvers, kChildTimeoutMs));
  EXPECT_EQ(handOvers, 0u) << "the writer let the waiter in during its first turn";
  EXPECT_EQ(waiter.Join(kChildTimeoutMs), 0);
  writer.Send('q');
  EXPECT_EQ(writer.Join(kChildTimeoutMs), 0);

  TableTestDatabase db(location, 1, true);
  auto table = db.OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetRecordCount(), kAppends + 2);
  EXPECT_TRUE(IntegrityProblems(*table).empty());
  table->CloseAndRelease();
}

}  // namespace
