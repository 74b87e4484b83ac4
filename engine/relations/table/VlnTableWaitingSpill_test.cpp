// Outside a transaction, a table of a single-file database whose page cache
// overflows writes its pages into the single file without committing them:
// they wait for the file's next commit while this process holds its write
// lock.  A failed commit that takes them back is reported, never lost
// unseen; the close and the hand-over to another process commit them; a
// process killed while they wait leaves the table as at its last commit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvUtils.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using WaitingSpillTest = TransactionDatabaseTest;

constexpr int kSpilledRows = 40;

std::string SpilledName(const std::string& tag, int i) { return "Alpha-" + tag + "-" + std::to_string(i); }

// Appends kSpilledRows rows to the table in a tiny cache, outside a
// transaction: 0, or the first failure.
int32_t AppendSpilling(TransactionDatabase& db, int slot, const std::string& tag) {
  TinyPageCache tiny;
  for (int i = 0; i < kSpilledRows; ++i) {
    const int32_t status = db.AppendRow(slot, SpilledName(tag, i), 500 + i, "spilled memo " + tag, "blob");
    if (status < 0) return status;
  }
  return 0;
}

std::vector<std::string> NamesOf(const std::vector<RecordValues>& rows) {
  std::vector<std::string> names;
  for (const RecordValues& row : rows) names.push_back(row.fields.empty() ? std::string() : row.fields.front());
  return names;
}

// A failed commit takes back everything the single file holds since its
// last commit, this table's waiting spills among them: another table's
// commit, or the table's own idle flush, which nobody hears of.  The
// table's next step (a read, a write, a flush) reports the loss as the
// single file's write error instead of going on as if the rows were there;
// the table then reads as its last commit, a flush that works settles the
// failure, and nothing is broken after a reopen.
TEST_P(WaitingSpillTest, ASpillTakenBackByAFailedCommitIsReportedAtTheNextStep) {
  const auto [alphaSlot, betaSlot] = TwoFlushedTables("Alpha", "Beta");
  ASSERT_FALSE(HasFailure());
  TVlnTable& alpha = db->Table(alphaSlot);
  TVlnTable& beta = db->Table(betaSlot);
  ThvCompoundFileImpl& single = SingleFileOf(*session);
  const std::vector<RecordValues> before = TableContents(alpha);

  const std::function<void()> betasCommit = [&] {
    ASSERT_GT(db->AppendRow(betaSlot, "Beta-late", 77, "late memo", "late blob"), 0);
    EXPECT_EQ(beta.Flush(), -vleWriteError);
  };
  // The unlock thread's pass, on this thread: the hold keeps it out.
  const std::function<void()> alphasIdleFlush = [&] {
    alpha.StampUse();
    alpha.IdleUnlock(hvGetTickCount() + 60000);
    EXPECT_EQ(alpha.PendingFlushError(), vleWriteError);
    EXPECT_EQ(alpha.LockFileLevel(), 0) << "nothing cached is left to keep the lock for";
  };
  const std::function<int32_t()> read = [&] {
    const int16_t locked = alpha.ReadLock();
    if (locked == 0) alpha.ReleaseReadLock();
    return static_cast<int32_t>(locked);
  };
  const std::function<int32_t()> append = [&] { return db->AppendRow(alphaSlot, "Alpha-after", 9, "memo", "blob"); };
  const std::function<int32_t()> flush = [&] { return static_cast<int32_t>(alpha.Flush()); };
  struct Case {
    const char* name;
    const std::function<void()>& failedCommit;
    const std::function<int32_t()>& nextStep;
  };
  const Case cases[] = {
      {"another table's commit, then a read", betasCommit, read},
      {"another table's commit, then an append", betasCommit, append},
      {"another table's commit, then a flush", betasCommit, flush},
      {"the idle flush, then an append", alphasIdleFlush, append},
  };
  int tag = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The single file's idle thread stays out: it would commit the spills
      // before they can be taken back.
      SingleFileIdleHold hold(single, {session}, {&alpha, &beta});
      ASSERT_EQ(AppendSpilling(*db, alphaSlot, std::to_string(++tag)), 0) << session->Services()->GetErrorText();
      ASSERT_TRUE(TVlnTableLockTestAccess::SpillWaits(alpha)) << "the spills committed the single file";
      ASSERT_EQ(single.LockState(), ThvCompoundFileImpl::lsWrite);
      EverySyncFails faults;
      c.failedCommit();
      EXPECT_TRUE(faults.Fired());
    }
    EXPECT_EQ(c.nextStep(), -vleWriteError);
    EXPECT_EQ(hvWideToAnsi(session->Services()->ErrorArgument()), db->Location());
    ASSERT_EQ(alpha.ReadLock(), 0) << session->Services()->GetErrorText();
    EXPECT_EQ(TableContents(alpha), before);
    alpha.ReleaseReadLock();
    // Refused until a flush works, as after any failed flush.
    EXPECT_EQ(alpha.WriteLock(), -vleWriteError);
    ASSERT_EQ(alpha.Flush(), 0) << session->Services()->GetErrorText();
    ASSERT_EQ(beta.Flush(), 0) << session->Services()->GetErrorText();
    EXPECT_THAT(IntegrityProblems(alpha, false), ::testing::IsEmpty());
  }
  ASSERT_GT(db->AppendRow(alphaSlot, "Alpha-kept", 8, "kept memo", "kept blob"), 0);
  const std::vector<RecordValues> shown = TableContents(alpha);
  ASSERT_EQ(shown.size(), before.size() + 1);

  db->Close();
  db->Open();
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Alpha"))), shown);
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// A child process appends with its spills waiting and then closes the
// database, or keeps working until this process asks for the table; the
// rows are committed either way, and this process reads every one of them.
TEST_P(WaitingSpillTest, TheCloseAndTheHandOverCommitTheWaitingSpills) {
  db->Create(2);
  const std::vector<std::string> before = NamesOf(TableContents(db->Table(db->OpenTable("Alpha"))));
  db->Close();
  const std::string location = db->Location();
  std::vector<std::string> expected = before;
  for (const char* way : {"close", "handover"}) {
    SCOPED_TRACE(way);
    const bool close = std::string(way) == "close";
    ThvChildProcess child([&](ThvChildProcess& self) {
      ChildSession other(location, 1);
      if (!other.Opened()) return 250;
      const int slot = other.Db().OpenTable("Alpha");
      if (slot <= 0) return 251;
      if (AppendSpilling(other.Db(), slot, way) != 0) return 252;
      TVlnTable& alpha = other.Db().Table(slot);
      if (!TVlnTableLockTestAccess::SpillWaits(alpha)) return 253;
      if (close) return other.Session().CloseDatabase() == 0 ? 0 : 254;
      self.Send('s');
      // Reading on, as a busy session does, until the other process had the
      // table: each release looks for a waiter and hands the table over.
      while (self.Receive(1) != 'e') {
        if (alpha.ReadLock() != 0) return 255;
        alpha.ReleaseReadLock();
      }
      return 0;
    });
    for (int i = 0; i < kSpilledRows; ++i) expected.push_back(SpilledName(way, i));
    if (close) {
      ASSERT_EQ(child.Join(), 0);
      db->Open();
    } else {
      ASSERT_EQ(child.Receive(), 's');
      db->Open();
      TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
      ASSERT_EQ(alpha.ReadLock(), 0) << session->Services()->GetErrorText();
      EXPECT_EQ(NamesOf(TableContents(alpha)), expected);
      alpha.ReleaseReadLock();
      child.Send('e');
      ASSERT_EQ(child.Join(), 0);
    }
    EXPECT_EQ(NamesOf(TableContents(db->Table(db->OpenTable("Alpha")))), expected);
    EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
    db->Close();
  }
}

// The single file's idle pass leaves a waiting spill alone while its
// process goes on writing into its caches, however many passes go by with
// nobody waiting (a commit would journal and sync the same pages again);
// the first pass after the writing stopped commits.  The passes run by
// hand: the hold keeps the file's own thread and the unlock thread out.
TEST_P(WaitingSpillTest, TheIdlePassLeavesAWaitingSpillUncommittedWhileItsWriterGoesOn) {
  const auto [alphaSlot, betaSlot] = TwoFlushedTables("Alpha", "Beta");
  ASSERT_FALSE(HasFailure());
  TVlnTable& alpha = db->Table(alphaSlot);
  ThvCompoundFileImpl& single = SingleFileOf(*session);
  const std::string journal = ThvCompoundJournal::NameFor(db->Location());
  SingleFileIdleHold hold(single, {session}, {&alpha});
  ASSERT_EQ(AppendSpilling(*db, alphaSlot, "on"), 0) << session->Services()->GetErrorText();
  ASSERT_TRUE(TVlnTableLockTestAccess::SpillWaits(alpha)) << "the spills committed the single file";
  single.IdlePass();  // the spills' own writes came since the last pass
  for (int pass = 0; pass < 3 * ThvCompoundFileImpl::kMaxBusyPasses; ++pass) {
    // Fits the cache: the single file sees no write, only the table goes on.
    ASSERT_GT(db->AppendRow(alphaSlot, "Alpha-after-" + std::to_string(pass), 10000 + pass, "memo", "blob"), 0)
        << session->Services()->GetErrorText();
    single.IdlePass();
    ASSERT_EQ(single.LockState(), ThvCompoundFileImpl::lsWrite) << "pass " << pass << " committed";
    ASSERT_TRUE(std::filesystem::exists(journal)) << "pass " << pass;
  }
  single.IdlePass();
  EXPECT_EQ(single.LockState(), ThvCompoundFileImpl::lsNone);
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// While a process goes on writing a table with its spills waiting, another
// process that wants the single file (a write to another table) gets it
// within its own retries every time, and the writer, waiting its turn in
// the same way, is never refused either.  After a kill of the writer its
// table holds the rows up to a commit, in order, its keys matching them.
TEST_P(WaitingSpillTest, AProcessWaitingForTheSingleFileGetsItWhileAWriterWithWaitingSpillsGoesOn) {
  db->Create(2);
  const std::vector<std::string> before = NamesOf(TableContents(db->Table(db->OpenTable("Alpha"))));
  db->Close();
  const std::string location = db->Location();
  ThvChildProcess child([&](ThvChildProcess& self) {
    ChildSession other(location, 1);
    if (!other.Opened()) return 250;
    // Only the single file's idle pass commits on its own: the unlock
    // thread's flush after a pause in the writing stays out.
    StopIdleWork(other.Session());
    const int slot = other.Db().OpenTable("Alpha");
    if (slot <= 0) return 251;
    if (AppendSpilling(other.Db(), slot, "idle") != 0) return 252;
    if (!TVlnTableLockTestAccess::SpillWaits(other.Db().Table(slot))) return 253;
    self.Send('s');
    // Appends, each an operation of its own, spilling now and then, until
    // killed.
    for (int i = 0;; ++i) {
      if (other.Db().AppendRow(slot, "Alpha-on-" + std::to_string(i), 10000 + i, "memo", "blob") < 0) {
        self.Send('r');
        return 254;
      }
    }
  });
  ASSERT_EQ(child.Receive(), 's');
  std::vector<std::string> spilled = before;
  for (int i = 0; i < kSpilledRows; ++i) spilled.push_back(SpilledName("idle", i));

  db->Open();
  const int betaSlot = db->OpenTable("Beta");
  const int rounds = EnvironmentCount("VLN_LOCK_ROUNDS", 4);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // The writer takes the file back and runs its busy passes again.
    hvSleep(3 * ThvCompoundFileThread::kIntervalMs);
    const std::string name = "Beta-late-" + std::to_string(round);
    ASSERT_GT(db->AppendRow(betaSlot, name, 10000 + round, "late memo", "late blob"), 0)
        << session->Services()->GetErrorText();
    ASSERT_EQ(db->Table(betaSlot).Flush(), 0) << session->Services()->GetErrorText();
    EXPECT_EQ(NamesOf(TableContents(db->Table(betaSlot))).back(), name);
  }
  EXPECT_EQ(child.Receive(1), 0) << "the writer was refused the file";
  child.Kill();

  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  ASSERT_EQ(alpha.ReadLock(), 0) << session->Services()->GetErrorText();
  const std::vector<std::string> names = NamesOf(TableContents(alpha));
  alpha.ReleaseReadLock();
  // The rows up to the last spill at least (later ones may have been
  // cached only), in order.
  EXPECT_GT(names.size(), before.size() + 1) << ::testing::PrintToString(names);
  const size_t common = std::min(names.size(), spilled.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(common)),
            std::vector<std::string>(spilled.begin(), spilled.begin() + static_cast<std::ptrdiff_t>(common)));
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// A process killed while its spills wait leaves the table as at the single
// file's last commit: the file's journal undoes them, whole.
TEST_P(WaitingSpillTest, AKillWhileSpillsWaitLeavesTheTableAsAtItsLastCommit) {
  db->Create(2);
  const std::vector<RecordValues> before = TableContents(db->Table(db->OpenTable("Alpha")));
  db->Close();
  const std::string location = db->Location();
  ThvChildProcess child([&](ThvChildProcess& self) {
    ChildSession other(location, 1);
    if (!other.Opened()) return 250;
    const int slot = other.Db().OpenTable("Alpha");
    if (slot <= 0) return 251;
    TVlnTable& alpha = other.Db().Table(slot);
    // Nothing commits the spills before the kill.
    SingleFileIdleHold hold(SingleFileOf(other.Session()), {&other.Session()}, {&alpha});
    if (AppendSpilling(other.Db(), slot, "killed") != 0) return 252;
    if (!TVlnTableLockTestAccess::SpillWaits(alpha)) return 253;
    self.Send('k');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'k');
  child.Kill();

  db->Open();
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Alpha"))), before);
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// Only a single file leaves spills waiting: a directory database takes nothing back.
INSTANTIATE_TEST_SUITE_P(SingleFile, WaitingSpillTest, ::testing::Values(1), DatabaseKindName);

}  // namespace
