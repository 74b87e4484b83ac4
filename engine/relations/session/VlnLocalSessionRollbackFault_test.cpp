// A rollback whose last writes fail (the disk, or under load the single
// file's lock not had in time) ends the transaction with the error and
// leaves the journal behind.  The table must neither show the undone
// change nor stay refused: the next write lock undoes the journal, and
// transactions on it go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "engine/relations/session/VlnUnlockThread.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvUtils.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using RollbackFaultTest = TransactionDatabaseTest;

// A transaction changes Alpha's row 1 and is rolled back while every sync
// fails: its journal stays behind.  The table is then given back at once,
// as the unlock thread does once it is idle.
void RollBackWithoutADisk(TVlnLocalSession& session, TVlnTable& alpha) {
  ASSERT_EQ(session.StartTransaction(), 0);
  ASSERT_EQ(SetWert(alpha, 4711), 0);
  {
    EverySyncFails faults;
    EXPECT_EQ(session.EndTransaction(false), -vleWriteError);
    EXPECT_TRUE(faults.Fired());
  }
  alpha.SyncFileLock();
}

TEST_P(RollbackFaultTest, ARollbackThatCannotWriteLeavesNothingVisibleAndTheTableUsable) {
  const int64_t before = AlphaMovedInATransaction();
  ASSERT_FALSE(HasFailure());
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  {
    // Every sync fails while the rollback puts its pages on disk.
    EverySyncFails faults;
    EXPECT_EQ(session->EndTransaction(false), -vleWriteError);
    EXPECT_TRUE(faults.Fired());
  }
  EXPECT_FALSE(session->InTransaction());
  EXPECT_EQ(alpha.GetWriteLockDepth(), 0);

  // The disk is back: the next transaction finds the table as it was.
  ASSERT_EQ(session->StartTransaction(), 0);
  const int16_t locked = alpha.WriteLock();
  ASSERT_EQ(locked, 0) << session->Services()->GetErrorText();
  EXPECT_EQ(WertOf(alpha), before);
  alpha.ReleaseWriteLock();
  ASSERT_EQ(SetWert(alpha, before + 1), 0);
  ASSERT_EQ(session->EndTransaction(true), 0);

  ExpectAlphaAfterReopening(before + 1);
}

// A commit of one session's transaction that cannot reach the disk takes
// back that transaction's changes only: a table another session of the
// process wrote meanwhile, whose flush had already come back, keeps what it
// wrote, in its cache, on disk and after reopening, and every table agrees
// with its indexes.
TEST_P(RollbackFaultTest, AFailedCommitKeepsWhatAnotherSessionFlushedMeanwhile) {
  db->Create(2);
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  const int64_t before = WertOf(alpha);

  OtherSession other(db->Location(), GetParam());
  ASSERT_TRUE(other.Started());
  TransactionDatabase& otherDb = other.Db();
  const int betaSlot = otherDb.OpenTable("Beta");
  TVlnTable& beta = otherDb.Table(betaSlot);

  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(SetWert(alpha, 4711), 0);
  ASSERT_GT(otherDb.AppendRow(betaSlot, "Beta-late", 77, "late memo", "late blob"), 0);
  ASSERT_EQ(beta.Flush(), 0);
  {
    EverySyncFails faults;
    EXPECT_EQ(session->EndTransaction(true), -vleWriteError);
    EXPECT_TRUE(faults.Fired());
  }
  EXPECT_FALSE(session->InTransaction());
  EXPECT_EQ(beta.GetRecordCount(), 3);
  const std::vector<RecordValues> shown = TableContents(beta);
  other.End();

  db->Close();
  db->Open();
  EXPECT_EQ(WertOf(db->Table(db->OpenTable("Alpha"))), before);
  EXPECT_EQ(db->Contents()[1], shown);
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// The journal a failed rollback left behind is undone by whichever session
// takes the table next, here another session of the process: the session
// whose rollback failed then finds the table as it was and goes on, instead
// of refusing its write lock for good.
TEST_P(RollbackFaultTest, AJournalLeftByAFailedRollbackAndUndoneByAnotherSessionSettlesTheFailure) {
  const int64_t before = AlphaMovedInATransaction();
  ASSERT_FALSE(HasFailure());
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  {
    EverySyncFails faults;
    EXPECT_EQ(session->EndTransaction(false), -vleWriteError);
    EXPECT_TRUE(faults.Fired());
  }
  // Given back at once, as the unlock thread does once the table is idle.
  alpha.SyncFileLock();

  {
    OtherSession other(db->Location(), GetParam());
    ASSERT_TRUE(other.Started());
    TVlnTable& otherAlpha = other.Db().Table(other.Db().OpenTable("Alpha"));
    ASSERT_EQ(otherAlpha.WriteLock(), 0) << other.Session().Services()->GetErrorText();
    EXPECT_EQ(WertOf(otherAlpha), before);
    otherAlpha.ReleaseWriteLock();
    otherAlpha.SyncFileLock();
  }

  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(alpha.WriteLock(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(WertOf(alpha), before);
  alpha.ReleaseWriteLock();
  ASSERT_EQ(SetWert(alpha, before + 2), 0);
  ASSERT_EQ(session->EndTransaction(true), 0);

  ExpectAlphaAfterReopening(before + 2);
}

// As above, with the journal undone by another process, and this session
// reading the table before it writes again: the read finds the journal gone,
// and the write lock after it must still settle the failure rather than
// refuse the table until it is closed.
TEST_P(RollbackFaultTest, AJournalUndoneByAnotherProcessSettlesTheFailureAlsoAfterARead) {
  db->Create(1);
  const int64_t before = WertOf(db->Table(db->OpenTable("Alpha")));
  db->Close();
  const std::string location = db->Location();
  ThvChildProcess other([&](ThvChildProcess& self) {
    if (self.Receive() != 'g') return 252;
    ChildSession child(location, GetParam());
    if (!child.Opened()) return 250;
    TVlnTable& alpha = child.Db().Table(child.Db().OpenTable("Alpha"));
    if (alpha.WriteLock() != 0) return 251;
    const int64_t seen = WertOf(alpha);
    alpha.ReleaseWriteLock();
    alpha.SyncFileLock();
    return seen == before ? 0 : 1;
  });
  db->Open();
  StopIdleWork(*session);
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  RollBackWithoutADisk(*session, alpha);
  ASSERT_FALSE(HasFatalFailure());
  other.Send('g');
  ASSERT_EQ(other.Join(), 0) << "the other process did not find the table as it was";

  ASSERT_EQ(alpha.ReadLock(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(WertOf(alpha), before);
  alpha.ReleaseReadLock();
  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(alpha.WriteLock(), 0) << session->Services()->GetErrorText();
  alpha.ReleaseWriteLock();
  ASSERT_EQ(SetWert(alpha, before + 2), 0);
  ASSERT_EQ(session->EndTransaction(true), 0) << session->Services()->GetErrorText();

  db->Close();
  db->Open();
  EXPECT_EQ(WertOf(db->Table(db->OpenTable("Alpha"))), before + 2);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// In a single file a flush ends with a commit.  One that cannot reach the
// disk takes back that flush only: the table forgets what it cached and
// reads the file as it was at the last commit, its next write lock reports
// the failure, and another table's unflushed changes stay untouched.
TEST_P(RollbackFaultTest, AFlushWhoseCommitFailsTakesBackOnlyItsOwnTable) {
  const auto [alphaSlot, betaSlot] = TwoFlushedTables("Alpha", "Beta");
  ASSERT_FALSE(HasFailure());
  TVlnTable& alpha = db->Table(alphaSlot);
  TVlnTable& beta = db->Table(betaSlot);
  const std::vector<RecordValues> alphaBefore = TableContents(alpha);

  ASSERT_GT(db->AppendRow(betaSlot, "Beta-late", 77, "late memo", "late blob"), 0);
  ASSERT_GT(db->AppendRow(alphaSlot, "Alpha-late", 78, "late memo", "late blob"), 0);
  {
    EverySyncFails faults;
    if (GetParam() == 1) {
      EXPECT_EQ(alpha.Flush(), -vleWriteError);
      EXPECT_TRUE(faults.Fired());
      EXPECT_LT(alpha.WriteLock(), 0);
    } else {
      EXPECT_EQ(alpha.Flush(), 0);  // a flush of a directory database does not sync
    }
  }
  // The disk is back: a flush that works settles the failure, and the
  // table shows what the file holds.
  ASSERT_EQ(alpha.Flush(), 0);
  ASSERT_EQ(alpha.WriteLock(), 0) << session->Services()->GetErrorText();
  alpha.ReleaseWriteLock();
  if (GetParam() == 1) {
    EXPECT_EQ(TableContents(alpha), alphaBefore);
  }
  EXPECT_EQ(beta.GetRecordCount(), 3);
  const std::vector<std::vector<RecordValues>> shown = db->Contents();

  db->Close();
  db->Open();
  EXPECT_EQ(db->Contents(), shown);
  EXPECT_EQ(db->Table(db->OpenTable("Alpha")).GetRecordCount(), GetParam() == 1 ? 2 : 3);
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// A transaction whose page cache overflows writes its changes into the
// single file without committing them.  When another table's commit fails
// and the single file takes back everything since its last commit, those
// changes are gone: the transaction must not commit what is left of it.
// Either the commit fails and nothing of the transaction remains, or (when
// a commit of the single file came in between and kept them) every row it
// added remains; never a part.
TEST_P(RollbackFaultTest, ATakenBackSpillOfATransactionFailsItsCommit) {
  if (GetParam() != 1) GTEST_SKIP() << "a directory database takes nothing back";
  const auto [alphaSlot, betaSlot] = TwoFlushedTables("Alpha", "Beta");
  ASSERT_FALSE(HasFailure());
  TVlnTable& alpha = db->Table(alphaSlot);
  TVlnTable& beta = db->Table(betaSlot);
  const std::vector<RecordValues> alphaBefore = TableContents(alpha);

  constexpr int kAdded = 40;
  ASSERT_EQ(session->StartTransaction(), 0);
  {
    // A cache of a few tiles: every release of the write lock spills.
    TVlnPageManager& pm = VlnPageManager();
    const int64_t shrink = pm.CacheLimit() / 1024 - 32;
    pm.SubtractCacheLimit(shrink);
    for (int i = 0; i < kAdded; ++i)
      ASSERT_GT(db->AppendRow(alphaSlot, "Alpha-spilled-" + std::to_string(i), 500 + i, "spilled memo", "blob"), 0);
    pm.AddCacheLimit(shrink);
  }
  ASSERT_GT(db->AppendRow(betaSlot, "Beta-late", 77, "late memo", "late blob"), 0);
  {
    FileFaultInjector faults({ThvFileChange::Sync}, "", 1, 5, FileFaultInjector::kFromThenOn);
    EXPECT_EQ(beta.Flush(), -vleWriteError);
  }
  const int16_t committed = session->EndTransaction(true);
  EXPECT_FALSE(session->InTransaction());
  const size_t expected = alphaBefore.size() + (committed == 0 ? kAdded : 0);
  EXPECT_EQ(TableContents(alpha).size(), expected) << "commit " << committed;
  if (committed != 0) {
    EXPECT_EQ(committed, -vleWriteError);
    EXPECT_EQ(TableContents(alpha), alphaBefore);
  }

  db->Close();
  db->Open();
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Alpha"))).size(), expected);
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// What the session's unlock thread does once the table has been idle,
// driven here on a thread of its own while the real one is stopped.
void IdlePass(TVlnTable& table) {
  table.StampUse();
  std::thread([&table] { table.IdleUnlock(hvGetTickCount() + 60000); }).join();
}

// The unlock thread's flush of a table that nobody flushed meets a single
// file it cannot write (a failed commit left a journal it cannot play back
// yet).  Nothing of the table reached the file, so it keeps its changes and
// its lock-file lock, nobody else reads the file without them, and the next
// pass once the disk is back writes them.
TEST_P(RollbackFaultTest, AnIdleFlushThatWroteNothingKeepsItsChangesForTheNextPass) {
  if (GetParam() != 1) GTEST_SKIP() << "a flush of a directory database does not sync";
  db->Create(2);
  StopIdleWork(*session);
  const int alphaSlot = db->OpenTable("Alpha");
  const int gammaSlot = db->OpenTable("Gamma");
  TVlnTable& alpha = db->Table(alphaSlot);
  TVlnTable& gamma = db->Table(gammaSlot);
  ASSERT_EQ(alpha.Flush(), 0);
  ASSERT_GT(db->AppendRow(gammaSlot, "Gamma-late", 79, "late memo", "late blob"), 0);
  ASSERT_EQ(gamma.LockFileLevel(), 2);
  ASSERT_GT(db->AppendRow(alphaSlot, "Alpha-late", 78, "late memo", "late blob"), 0);
  {
    EverySyncFails faults;
    ASSERT_EQ(alpha.Flush(), -vleWriteError);
    IdlePass(gamma);
    EXPECT_EQ(gamma.LockFileLevel(), 2);
    EXPECT_EQ(gamma.PendingFlushError(), vleWriteError);
    EXPECT_EQ(gamma.GetRecordCount(), 3);
  }
  IdlePass(gamma);
  EXPECT_EQ(gamma.LockFileLevel(), 0);
  EXPECT_EQ(gamma.PendingFlushError(), 0);
  const std::vector<RecordValues> shown = TableContents(gamma);
  ASSERT_EQ(shown.size(), 3u);

  db->Close();
  db->Open();
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Gamma"))), shown);
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// The unlock thread's flush whose commit fails is taken back with it in the
// file, and nobody hears of it: the table keeps the changes in its cache
// and its lock-file lock, its own next write lock reports the failure, and
// the changes are written again, by the next pass once the disk is back or
// by the owner's own flush; no other table hears of it.
TEST_P(RollbackFaultTest, AnIdleFlushWhoseCommitFailsKeepsItsChangesUntilTheyAreWritten) {
  if (GetParam() != 1) GTEST_SKIP() << "a flush of a directory database does not sync";
  const auto [alphaSlot, gammaSlot] = TwoFlushedTables("Alpha", "Gamma");
  ASSERT_FALSE(HasFailure());
  TVlnTable& alpha = db->Table(alphaSlot);
  TVlnTable& gamma = db->Table(gammaSlot);
  struct Settling {
    const char* name;
    std::function<void()> settle;
  };
  const Settling settlings[] = {
      {"the next idle pass", [&] { IdlePass(gamma); }},
      {"the owner's flush", [&] { ASSERT_EQ(gamma.Flush(), 0) << session->Services()->GetErrorText(); }},
  };
  size_t rows = 2;
  for (const Settling& settling : settlings) {
    SCOPED_TRACE(settling.name);
    ASSERT_GT(db->AppendRow(gammaSlot, std::string("Gamma-") + settling.name, 79, "late memo", std::string(3000, 'b')), 0);
    ASSERT_EQ(db->ModifyRow(gammaSlot, 1, "Gamma-1-changed", 81, "changed memo", "changed blob"), 0);
    ++rows;
    const std::vector<RecordValues> cached = TableContents(gamma);
    {
      EverySyncFails faults;
      IdlePass(gamma);
      EXPECT_TRUE(faults.Fired());
      EXPECT_EQ(gamma.PendingFlushError(), vleWriteError);
      EXPECT_EQ(gamma.LockFileLevel(), 2);
      EXPECT_EQ(TableContents(gamma), cached);
    }
    EXPECT_EQ(gamma.WriteLock(), -vleWriteError);
    ASSERT_EQ(alpha.WriteLock(), 0) << session->Services()->GetErrorText();
    alpha.ReleaseWriteLock();

    settling.settle();
    EXPECT_EQ(gamma.PendingFlushError(), 0);
    ASSERT_EQ(gamma.WriteLock(), 0) << session->Services()->GetErrorText();
    gamma.ReleaseWriteLock();
    EXPECT_EQ(TableContents(gamma), cached);
    ASSERT_EQ(cached.size(), rows);
  }
  const std::vector<RecordValues> shown = TableContents(gamma);

  db->Close();
  db->Open();
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Gamma"))), shown);
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// The journal entries of a running transaction wait in the single file for
// the next commit, beside the changes they undo; another writer's failed
// commit takes the entries back while the changes still wait in the page
// cache, which another session of the process shares for the same table.
// Its flush must not write them (they could never be undone): the rollback
// leaves the table as it was, before and after reopening.
TEST_P(RollbackFaultTest, ChangesWhoseJournalEntriesWereTakenBackAreNeverWritten) {
  if (GetParam() != 1) GTEST_SKIP() << "a directory database takes nothing back";
  db->Create(2);
  StopIdleWork(*session);
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  ASSERT_EQ(alpha.Flush(), 0);
  const std::vector<RecordValues> before = TableContents(alpha);
  ThvCompoundFileImpl& single = SingleFileOf(*session);

  OtherSession other(db->Location(), GetParam());
  ASSERT_TRUE(other.Started());
  StopIdleWork(other.Session());
  TVlnTable& otherAlpha = other.Db().Table(other.Db().OpenTable("Alpha"));
  // Given back at once, as the unlock thread does once the table is idle.
  otherAlpha.SyncFileLock();
  const int alphaSlot = db->OpenTable("Alpha");
  ASSERT_EQ(session->StartTransaction(), 0);
  {
    // The single file's idle thread stays out: it would commit the entries
    // before they can be taken back.
    SingleFileIdleHold hold(single, {session, &other.Session()}, {&alpha, &otherAlpha});
    ASSERT_EQ(db->ChangeTable(alphaSlot, "lost"), 0) << session->Services()->GetErrorText();
    ASSERT_EQ(single.LockState(), ThvCompoundFileImpl::lsWrite);
    single.TakeBackUncommitted();
    otherAlpha.Flush();
  }
  EXPECT_EQ(session->EndTransaction(true), -vleWriteError);
  EXPECT_FALSE(session->InTransaction());
  ASSERT_EQ(alpha.WriteLock(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(TableContents(alpha), before);
  alpha.ReleaseWriteLock();
  other.End();

  db->Close();
  db->Open();
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Alpha"))), before);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// The same for an index made after the transaction's journal began: once
// the entries were taken back, its changes are barred like those of the
// table's other files (a rename or a drop flushes an index on its own).
TEST_P(RollbackFaultTest, AnIndexMadeInsideATransactionIsNotWrittenOnceItsEntriesWereTakenBack) {
  if (GetParam() != 1) GTEST_SKIP() << "a directory database takes nothing back";
  db->Create(2);
  StopIdleWork(*session);
  const int slot = db->OpenTable("Alpha");
  TVlnTable& alpha = db->Table(slot);
  ASSERT_EQ(alpha.Flush(), 0);
  const std::vector<RecordValues> before = TableContents(alpha);
  ThvCompoundFileImpl& single = SingleFileOf(*session);

  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(db->ChangeTable(slot, "first"), 0) << session->Services()->GetErrorText();
  const int16_t made = alpha.ParseIndexDefinition("ByNameToo", u"Name", false, 0, nullptr);
  ASSERT_GE(made, 0) << session->Services()->GetErrorText();
  // The index's file and what the transaction wrote so far are committed;
  // only what follows can be taken back.
  single.ReleaseLockBeforeWait();
  {
    SingleFileIdleHold hold(single, {session}, {&alpha});
    ASSERT_EQ(db->ChangeTable(slot, "second"), 0) << session->Services()->GetErrorText();
    ASSERT_EQ(single.LockState(), ThvCompoundFileImpl::lsWrite);
    single.TakeBackUncommitted();
    TVlnIndexFile* index = alpha.GetIndex(made);
    ASSERT_TRUE(index && index->IsOpen());
    EXPECT_NE(VlnIndexFlush(*index), 0) << "the index was written without the entries that undo its changes";
  }
  EXPECT_EQ(session->EndTransaction(true), -vleWriteError);
  ASSERT_EQ(alpha.WriteLock(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(TableContents(alpha), before);
  alpha.ReleaseWriteLock();

  db->Close();
  db->Open();
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Alpha"))), before);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  EXPECT_THAT(db->Problems(), ::testing::IsEmpty());
}

// In a directory database the unlock thread's flush whose pages cannot be
// written (data, index, memo, blob) keeps them in the cache and the table's
// lock-file lock, so nobody reads the files without them, until a later
// pass once the disk is back writes them.
TEST_P(RollbackFaultTest, AnIdleFlushThatCannotWriteKeepsItsPagesAndLockUntilALaterPass) {
  if (GetParam() != 0) GTEST_SKIP() << "the single file's case: AnIdleFlushThatWroteNothingKeepsItsChangesForTheNextPass";
  db->Create(2);
  StopIdleWork(*session);
  const int gammaSlot = db->OpenTable("Gamma");
  TVlnTable& gamma = db->Table(gammaSlot);
  ASSERT_EQ(gamma.Flush(), 0);
  int rows = 2;
  for (const char* suffix : {".dat", ".ind", ".mmo", ".blb"}) {
    SCOPED_TRACE(suffix);
    const std::string name = std::string("Gamma") + suffix;
    ASSERT_GT(db->AppendRow(gammaSlot, name, 80 + rows, "memo of " + name, "blob of " + name), 0);
    ++rows;
    {
      FileFaultInjector faults({ThvFileChange::Write, ThvFileChange::SetSize}, suffix, 1, 28,
                               FileFaultInjector::kFromThenOn);
      IdlePass(gamma);
      EXPECT_TRUE(faults.Fired());
      EXPECT_EQ(gamma.LockFileLevel(), 2);
      EXPECT_EQ(gamma.PendingFlushError(), vleWriteError);
      IdlePass(gamma);
      EXPECT_EQ(gamma.LockFileLevel(), 2);
    }
    IdlePass(gamma);
    EXPECT_EQ(gamma.LockFileLevel(), 0);
    EXPECT_EQ(gamma.PendingFlushError(), 0);
  }
  const std::vector<RecordValues> shown = TableContents(gamma);
  ASSERT_EQ(shown.size(), static_cast<size_t>(rows));

  db->Close();
  db->Open();
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Gamma"))), shown);
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RollbackFaultTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
