// A single-file database whose own lock another process keeps past every
// retry, and whose idle commit fails: a flush, a rollback and the undo at
// the next write lock answer the lock error with nothing half done and can
// be done again later; a commit the single file's idle thread could not
// make is told to the table whose journal it carried, never to another
// table, and nothing escapes an engine call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/session/VlnUnlockThread.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/hvCompoundFile.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/VlnLocks.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// A refusal comes after a few retries instead of about 1.5 seconds each.
class SingleFileRefusalTest : public TransactionDatabaseTest {
 protected:
  void SetUp() override {
    TransactionDatabaseTest::SetUp();
    retries_ = ThvCompoundFileImpl::SetLockRetries(5);
  }
  void TearDown() override {
    ThvCompoundFileImpl::SetLockRetries(retries_);
    TransactionDatabaseTest::TearDown();
  }

 private:
  int retries_ = 0;
};



// Another process that takes every lock byte of the single file on 'l'
// (answering 'k', or 'x' when it could not) and gives them back on 'u'
// ('f'); it ends on 'q'.  Made before the parent opens anything, and it
// uses nothing but system calls.
class LockBytesHolder {
 public:
  explicit LockBytesHolder(const std::string& path)
      : child_([path](ThvChildProcess& self) {
          int fd = -1;
          for (;;) {
            const char c = self.Receive();
            if (c == 'l') {
              fd = ::open(path.c_str(), O_RDWR);
              struct flock range {};
              range.l_type = F_WRLCK;
              range.l_whence = SEEK_SET;
              range.l_start = kLockBytesStart;
              range.l_len = kLockBytesCount;
              // Waits for the parent's own lock bytes to go (its idle commit).
              self.Send(fd >= 0 && ::fcntl(fd, F_SETLKW, &range) == 0 ? 'k' : 'x');
            } else if (c == 'u') {
              if (fd >= 0) ::close(fd);
              fd = -1;
              self.Send('f');
            } else {
              return 0;
            }
          }
        }) {}
  ~LockBytesHolder() {
    child_.Send('q');
    child_.Join();
  }
  bool Take() {
    child_.Send('l');
    return child_.Receive() == 'k';
  }
  bool GiveBack() {
    child_.Send('u');
    return child_.Receive() == 'f';
  }

 private:
  ThvChildProcess child_;
};

// The single file's idle thread commits and gives its lock up once nobody
// uses the file.
bool WaitUntilUnlocked(ThvCompoundFileImpl& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (file.LockState() != ThvCompoundFileImpl::lsNone) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}


TEST_P(SingleFileRefusalTest, AFlushRefusedTheSingleFileKeepsItsChangesForALaterFlush) {
  LockBytesHolder other(db->Location());
  db->Create(1);
  StopIdleWork(*session);
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  ASSERT_EQ(alpha.Flush(), 0);
  const int64_t before = WertOf(alpha);
  ASSERT_EQ(SetWert(alpha, before + 40), 0);
  ASSERT_TRUE(WaitUntilUnlocked(SingleFileOf(*session)));
  ASSERT_TRUE(other.Take());

  EXPECT_EQ(alpha.Flush(), -vleTableLocked);
  EXPECT_EQ(session->Services()->ErrorNumber(), -vleTableLocked);
  // Nobody else reads the table without its changes, and no failure waits
  // for the next write lock.
  EXPECT_EQ(alpha.LockFileLevel(), 2);
  EXPECT_EQ(alpha.PendingFlushError(), 0);

  ASSERT_TRUE(other.GiveBack());
  EXPECT_EQ(WertOf(alpha), before + 40);
  ASSERT_EQ(alpha.Flush(), 0) << session->Services()->GetErrorText();
  alpha.SyncFileLock();
  EXPECT_EQ(alpha.LockFileLevel(), 0);

  db->Close();
  db->Open();
  EXPECT_EQ(WertOf(db->Table(db->OpenTable("Alpha"))), before + 40);
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(SingleFileRefusalTest, ARollbackRefusedTheSingleFileIsUndoneByALaterLock) {
  LockBytesHolder other(db->Location());
  const int64_t before = AlphaMovedInATransaction();
  ASSERT_FALSE(HasFailure());
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  ASSERT_TRUE(WaitUntilUnlocked(SingleFileOf(*session)));
  ASSERT_TRUE(other.Take());

  EXPECT_EQ(session->EndTransaction(false), -vleTableLocked);
  EXPECT_FALSE(session->InTransaction());
  EXPECT_EQ(alpha.GetWriteLockDepth(), 0);
  // The undo its next write lock owes is refused alike, and the table is
  // not written over the journal meanwhile.
  EXPECT_EQ(alpha.WriteLock(), -vleTableLocked);
  EXPECT_EQ(session->Services()->ErrorNumber(), -vleTableLocked);
  EXPECT_EQ(alpha.GetWriteLockDepth(), 0);
  EXPECT_EQ(alpha.ReadLock(), -vleTableLocked);

  ASSERT_TRUE(other.GiveBack());
  ASSERT_EQ(alpha.WriteLock(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(WertOf(alpha), before);
  alpha.ReleaseWriteLock();
  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(SetWert(alpha, before + 2), 0);
  ASSERT_EQ(session->EndTransaction(true), 0);

  ExpectAlphaAfterReopening(before + 2);
}

// A session that died between deleting its journals and its commit mark
// leaves the mark and a link naming it (or an empty mark, dying while it
// wrote it).  While another process keeps the single file, neither the
// system tables nor the links can be looked at: another session's open is
// refused with the lock error, and no mark is dropped (taken for gone, the
// link would let the mark go, and a journal of that commit be undone).
TEST_P(SingleFileRefusalTest, AnOpenThatCannotLookAtACommitLinkKeepsItsMark) {
  LockBytesHolder other(db->Location());
  db->Create(1);
  StopIdleWork(*session);
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  const std::string mark = session->CommitMarkPath("00C0FFEE00C0FFEE");
  ThvFileSystem& fs = *session->Services()->DatabaseFileSystem();
  const std::string link = alpha.CommitLinkFileName();
  const int32_t handle = fs.CreateFile(link);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(fs.WriteAt(handle, mark.data(), 0, static_cast<int32_t>(mark.size())), static_cast<int32_t>(mark.size()));
  fs.CloseFile(handle);
  ASSERT_TRUE(fs.SyncFolderOf(link));
  { std::ofstream(mark, std::ios::binary) << link << "\n"; }
  // An empty mark (its session died while writing it) is kept while a link
  // may name it, which needs the single file's list of links.
  const std::string emptyMark = session->CommitMarkPath("00C0FFEE00C0FFEF");
  { std::ofstream(emptyMark, std::ios::binary).flush(); }
  ASSERT_TRUE(WaitUntilUnlocked(SingleFileOf(*session)));
  ASSERT_TRUE(other.Take());

  TVlnLocalSession* second = nullptr;
  const int secondNumber = StartListedSession(second);
  ASSERT_GT(secondNumber, 0);
  second->SetDatabasePath(db->Location());
  EXPECT_EQ(second->OpenDatabase(), -vleTableLocked);
  EXPECT_EQ(second->Services()->ErrorNumber(), -vleTableLocked);
  EXPECT_FALSE(second->IsActive());
  EXPECT_TRUE(std::filesystem::exists(mark));
  EXPECT_TRUE(std::filesystem::exists(emptyMark));
  // Nor does a session that has the database open drop them meanwhile.
  session->RemoveStaleCommitMarks();
  EXPECT_TRUE(std::filesystem::exists(mark));
  EXPECT_TRUE(std::filesystem::exists(emptyMark));

  ASSERT_TRUE(other.GiveBack());
  ASSERT_EQ(second->OpenDatabase(), 0) << second->Services()->GetErrorText();
  EXPECT_TRUE(second->IsActive());
  // Its link is still there: the mark may yet finish a commit.  No link
  // names the empty one.
  EXPECT_TRUE(std::filesystem::exists(mark));
  EXPECT_FALSE(std::filesystem::exists(emptyMark));
  EXPECT_EQ(second->CloseDatabase(), 0);
  VlnSessionList()->Remove(secondNumber);
}

// The journal entries of a running transaction wait in the single file for
// the next commit; the idle thread's commit of them fails.  The table whose
// transaction they belong to cannot commit it (its changes were taken
// back); another session's table flushes as if nothing happened, and the
// close raises nothing.
TEST_P(SingleFileRefusalTest, AFailedIdleCommitIsToldToTheTableWhoseJournalItCarried) {
  db->Create(1);
  StopIdleWork(*session);
  // Beta, written by the set-up, is given back at once, as the unlock thread
  // would once it is idle: the other session opens it below.
  db->Table(db->OpenTable("Beta")).SyncFileLock();
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  const int64_t before = WertOf(alpha);
  ThvCompoundFileImpl& single = SingleFileOf(*session);

  TVlnLocalSession* other = nullptr;
  const int otherNumber = StartListedSession(other);
  ASSERT_GT(otherNumber, 0);
  TransactionDatabase otherDb(*other, db->Location(), GetParam());
  otherDb.Open();
  StopIdleWork(*other);
  const int betaSlot = otherDb.OpenTable("Beta");
  ASSERT_GT(betaSlot, 0);
  TVlnTable& beta = otherDb.Table(betaSlot);
  ASSERT_EQ(beta.Flush(), 0);

  std::optional<FileFaultInjector> faults;
  uint64_t undone = 0;
  ASSERT_EQ(session->StartTransaction(), 0);
  {
    // The idle thread stays out until the disk fails.
    SingleFileIdleHold hold(single, {session}, {&alpha});
    ASSERT_EQ(SetWert(alpha, 4711), 0);
    ASSERT_EQ(single.LockState(), ThvCompoundFileImpl::lsWrite);
    undone = single.UndoneSessions();
    faults.emplace(std::initializer_list<ThvFileChange>{ThvFileChange::Sync}, "", 1, 5, FileFaultInjector::kFromThenOn);
  }
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (single.UndoneSessions() == undone && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(single.UndoneSessions(), undone);
    ASSERT_TRUE(faults->Fired());
    faults.reset();
  }

  ASSERT_GT(otherDb.AppendRow(betaSlot, "Beta-late", 77, "late memo", "late blob"), 0);
  EXPECT_EQ(beta.Flush(), 0) << other->Services()->GetErrorText();
  EXPECT_EQ(session->EndTransaction(true), -vleWriteError);
  EXPECT_FALSE(session->InTransaction());
  ASSERT_EQ(alpha.WriteLock(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(WertOf(alpha), before);
  alpha.ReleaseWriteLock();
  const std::vector<RecordValues> betaShown = TableContents(beta);
  ASSERT_EQ(betaShown.size(), 2u);
  otherDb.Close();
  VlnSessionList()->Remove(otherNumber);

  db->Close();
  db->Open();
  EXPECT_EQ(WertOf(db->Table(db->OpenTable("Alpha"))), before);
  EXPECT_EQ(TableContents(db->Table(db->OpenTable("Beta"))), betaShown);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// The other process's tables, opened before anything is changed: a change
// looks at every table of the database for rules that refer to it, and would
// otherwise open them while the parent holds the single file.  0, or the
// child's exit code for what failed.
int OpenEveryTable(ChildSession& child) {
  if (!child.Opened()) return 250;
  for (const char* name : kTransactionTables)
    if (child.Db().OpenTable(name) <= 0) return 254;
  return 0;
}

// The child's exit code for its change: 0 written, 1 refused by the table
// lock, 2 any other failure.
int ChildOutcome(int16_t changed) { return changed == 0 ? 0 : changed == -vleTableLocked ? 1 : 2; }

// A transaction that has written to the single file waits for a table
// another process holds, and that process must write to the single file
// before it can give the table back: the waiting side lets the single file
// go (its waiting writes committed) before it waits, so both go on.  The
// waiting side's idle commit is kept out, so that nothing else lets go.
void WaitForATableWhileTheSingleFileWaitsToo(TransactionDatabase& db, TVlnLocalSession& session, bool forWrite) {
  db.Create(1);
  db.Close();
  const std::string location = db.Location();
  ThvChildProcess other([&](ThvChildProcess& self) {
    // Far longer than the parent takes to let the file go on a loaded
    // machine; without that it is refused after these retries.
    ThvCompoundFileImpl::SetLockRetries(400);
    ChildSession child(location, 1);
    const int opened = OpenEveryTable(child);
    if (opened != 0) return opened;
    TVlnTable& beta = child.Db().Table(child.Db().OpenTable("Beta"));
    self.Send('o');
    if (self.Receive() != 'l') return 253;
    if (beta.WriteLock() != 0) return 251;
    self.Send('r');
    if (self.Receive() != 'g') return 252;
    const int16_t changed = SetWert(beta, 200);
    beta.ReleaseWriteLock();
    beta.SyncFileLock();
    return ChildOutcome(changed);
  });
  ASSERT_EQ(other.Receive(), 'o');
  ThvCompoundFileImpl::SetLockRetries(ThvCompoundFileImpl::kLockRetries);
  db.Open();
  StopIdleWork(session);
  TVlnTable& alpha = db.Table(db.OpenTable("Alpha"));
  TVlnTable& beta = db.Table(db.OpenTable("Beta"));
  alpha.SyncFileLock();
  beta.SyncFileLock();
  ThvCompoundFileImpl& single = SingleFileOf(session);
  other.Send('l');
  ASSERT_EQ(other.Receive(), 'r');
  // The wait ends long after the other process is done on any machine; it
  // is given back whatever the test's outcome.
  struct LongerWait {
    int32_t waitMs = VlnLockWaitTime();
    int32_t attempts = VlnLockAttempts();
    LongerWait() { VlnSetLockRetries(5, 12000); }
    ~LongerWait() { VlnSetLockRetries(waitMs, attempts); }
  } longerWait;
  ASSERT_EQ(session.StartTransaction(), 0);
  int16_t locked = 0;
  {
    SingleFileIdleHold idleCommitKeptOut(single, {&session}, {&alpha, &beta});
    ASSERT_EQ(SetWert(alpha, 100), 0);
    ASSERT_EQ(single.LockState(), ThvCompoundFileImpl::lsWrite);
    other.Send('g');
    locked = forWrite ? beta.WriteLock() : beta.ReadLock();
  }
  ASSERT_EQ(locked, 0) << session.Services()->GetErrorText();
  EXPECT_EQ(other.Join(), 0) << "the other process could not write while this one waited for its table";
  EXPECT_EQ(WertOf(beta), 200);
  if (forWrite) {
    std::vector<uint8_t> old = ReadRecordOf(beta, 1);
    std::vector<uint8_t> changed = old;
    PutNumber(beta, changed, "Wert", 201);
    EXPECT_EQ(beta.ModifyRecord(changed.data(), old.data(), nullptr, 1), 0);
    beta.ReleaseWriteLock();
  } else {
    beta.ReleaseReadLock();
  }
  ASSERT_EQ(session.EndTransaction(true), 0) << session.Services()->GetErrorText();

  db.Close();
  db.Open();
  EXPECT_EQ(WertOf(db.Table(db.OpenTable("Alpha"))), 100);
  EXPECT_EQ(WertOf(db.Table(db.OpenTable("Beta"))), forWrite ? 201 : 200);
  EXPECT_TRUE(db.FilesEndingWith(".tra").empty());
  const auto problems = db.Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(SingleFileRefusalTest, AWaitForATableWriteLockLetsTheSingleFileGoFirst) {
  WaitForATableWhileTheSingleFileWaitsToo(*db, *session, true);
}

TEST_P(SingleFileRefusalTest, AWaitForATableReadLockLetsTheSingleFileGoFirst) {
  WaitForATableWhileTheSingleFileWaitsToo(*db, *session, false);
}

// A transaction that has written to the single file waits for a record
// another process has locked, and that process must write to the single
// file before it lets the record go: the waiting side lets the single file
// go before each pause, so both go on.  The waiting side's idle commit is
// kept out, so that nothing else lets go.
TEST_P(SingleFileRefusalTest, AWaitForARecordLockLetsTheSingleFileGoFirst) {
  db->Create(1);
  db->Close();
  const std::string location = db->Location();
  ThvChildProcess other([&](ThvChildProcess& self) {
    // Far longer than the parent takes to let the file go on a loaded
    // machine; without that it is refused after these retries.
    ThvCompoundFileImpl::SetLockRetries(400);
    ChildSession child(location, 1);
    const int opened = OpenEveryTable(child);
    if (opened != 0) return opened;
    TVlnTable& beta = child.Db().Table(child.Db().OpenTable("Beta"));
    self.Send('o');
    if (self.Receive() != 'l') return 253;
    if (beta.WriteLock() != 0) return 251;
    if (beta.LockRecord(1, nullptr) != 0) return 249;
    self.Send('r');
    if (self.Receive() != 'g') return 252;
    // The change reaches the single file before the record is let go.
    int16_t changed = SetWert(beta, 200);
    if (changed == 0) changed = beta.Flush();
    beta.UnlockRecord(1);
    beta.ReleaseWriteLock();
    beta.SyncFileLock();
    return ChildOutcome(changed);
  });
  ASSERT_EQ(other.Receive(), 'o');
  ThvCompoundFileImpl::SetLockRetries(ThvCompoundFileImpl::kLockRetries);
  db->Open();
  StopIdleWork(*session);
  // The wait ends long after the other process is done on any machine.
  session->Services()->SetLockTimeout(300000, 0, 0);
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  TVlnTable& beta = db->Table(db->OpenTable("Beta"));
  alpha.SyncFileLock();
  beta.SyncFileLock();
  ThvCompoundFileImpl& single = SingleFileOf(*session);
  other.Send('l');
  ASSERT_EQ(other.Receive(), 'r');
  ASSERT_EQ(session->StartTransaction(), 0);
  int16_t locked = 0;
  {
    SingleFileIdleHold idleCommitKeptOut(single, {session}, {&alpha, &beta});
    ASSERT_EQ(SetWert(alpha, 100), 0);
    ASSERT_EQ(single.LockState(), ThvCompoundFileImpl::lsWrite);
    other.Send('g');
    locked = beta.LockRecord(1, nullptr);
  }
  ASSERT_EQ(locked, 0) << session->Services()->GetErrorText();
  EXPECT_EQ(other.Join(), 0) << "the other process could not write while this one waited for its record";
  EXPECT_EQ(beta.UnlockRecord(1), 0);
  EXPECT_EQ(WertOf(beta), 200);
  ASSERT_EQ(session->EndTransaction(true), 0) << session->Services()->GetErrorText();

  db->Close();
  db->Open();
  EXPECT_EQ(WertOf(db->Table(db->OpenTable("Alpha"))), 100);
  EXPECT_EQ(WertOf(db->Table(db->OpenTable("Beta"))), 200);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SingleFileRefusalTest, ::testing::Values(1), DatabaseKindName);

}  // namespace
