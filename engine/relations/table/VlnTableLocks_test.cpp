// The engine table's locks within one process: deferred release and the
// unlock thread, upgrades, the lock a transaction keeps, record locks,
// catching up with another session's deletes and indexes, flushes and their
// failures; and transactions: commit, rollback of every kind of change with
// memo and blob contents, and the recovery of a journal a dead session left,
// whether or not its changes had reached the files.
#include "engine/relations/table/VlnTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnLocks.h"
#include "engine/storage/VlnRedoLog.h"
#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "engine/storage/testsupport/StorageTestSupport.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/hvUtils.h"

namespace {

// Auto-number with a table key (sys_Inr, sys_Id), a user index, and a memo,
// a blob and a wide-memo column.
TestTableSpec LockSpec() {
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}, {"Nummer", kTypeLongInt},
                  {"Notiz", kTypeMemo},      {"Bild", kTypeBlob},       {"Text", kTypeWideMemo}};
  spec.tableKey = {"Name"};
  spec.indexes = {{"ByNummer", u"Nummer"}};
  return spec;
}

constexpr uint16_t kAllRights = 15;

// Appends a record; memo, blob and wide memo get contents derived from the
// name (none for an empty tag).
int32_t Append(TVlnTable& table, const std::string& name, int32_t number, const std::string& tag = "x") {
  std::vector<uint8_t> record = NewRecord(table);
  PutText(table, record, "Name", name);
  PutNumber(table, record, "Nummer", number);
  TVlnBlobDataList pending;
  if (!tag.empty()) {
    AddPending(table, pending, "Notiz", "Notiz " + name + " " + tag + std::string(300, 'n'));
    AddPending(table, pending, "Bild", std::string("\x01\x02", 2) + name + tag);
    AddPending(table, pending, "Text", "Wide \xC3\xA4 " + name + tag);
  }
  return table.AppendRecord(record.data(), &pending);
}

// Gives the record new values: the name always, the memo when memo is not
// empty.
int16_t Modify(TVlnTable& table, int32_t n, const std::string& name, const std::string& memo = std::string(),
               const std::string& blob = std::string()) {
  std::vector<uint8_t> old = ReadRecordOf(table, n);
  std::vector<uint8_t> record = old;
  PutText(table, record, "Name", name);
  TVlnBlobDataList pending;
  if (!memo.empty()) AddPending(table, pending, "Notiz", memo);
  if (!blob.empty()) AddPending(table, pending, "Bild", blob);
  return table.ModifyRecord(record.data(), old.data(), &pending, n);
}

int16_t Delete(TVlnTable& table, int32_t n) {
  std::vector<uint8_t> record = ReadRecordOf(table, n);
  return table.DeleteRecord(record.data(), n);
}

std::string NameAt(TVlnTable& table, int32_t n) {
  std::vector<uint8_t> record = ReadRecordOf(table, n);
  return record.empty() ? "<none>" : TextOf(table, record, "Name");
}

std::string MemoAt(TVlnTable& table, int32_t n) {
  std::vector<uint8_t> record = ReadRecordOf(table, n);
  return record.empty() ? "<none>" : BlockOf(table, record, table.FindColumn("Notiz"));
}

// Lets the table give its lock-file lock back as the unlock thread would.
void LetIdleLocksGo(TVlnTable& table) {
  table.StampUse();
  table.IdleUnlock(TVlnTableLockTestAccess::ReleaseTick(table) + 10);
}

// The lock state the lock file's header holds.
int32_t LockState(TVlnTable& table) {
  TVlnTableUsage usage;
  table.GetUsageInfo(usage);
  return usage.lockState;
}

int OpenIndexes(TVlnTable& table) {
  int open = 0;
  for (int slot = table.GetFirstIndexNo(); slot <= table.GetLastIndexNo(); ++slot) {
    open += table.GetIndex(slot) && table.GetIndex(slot)->IsOpen() ? 1 : 0;
  }
  return open;
}

int32_t OwnClaim(TVlnTable& table) { return table.LockFile()->OwnClaimedValue(); }

bool JournalExists(TableTestDatabase& db, TVlnTable& table) {
  return db.DatabaseFileSystem().FileExists(table.SideFileBaseName() + ".tra");
}

void ExpectSameContents(const std::vector<RecordValues>& expected, const std::vector<RecordValues>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i], actual[i]) << "record " << i + 1 << ": expected " << Describe(expected[i]) << ", have "
                                      << Describe(actual[i]);
  }
}

// A transaction of the session as its transaction commands run it: the flag
// set, then commit or rollback, the flag cleared and the kept write lock
// released.
void BeginTransaction(TableTestDatabase& db) { db.Services().SetSessionFlags(kVlnTransactionFlag); }

int16_t EndTransaction(TableTestDatabase& db, TVlnTable& table, bool commit) {
  const int16_t status = commit ? table.EndJournal() : table.RollbackJournal();
  db.Services().SetSessionFlags(0);
  while (table.GetWriteLockDepth() > 0) table.ReleaseWriteLock();
  return status;
}

// A listener that notes what it hears and may claim to edit a record.
class NotingListener : public IRelationListener {
 public:
  std::string GetName() override { return "noting"; }
  void RecordRenumbered(int32_t a, int32_t b) override { renumbered.emplace_back(a, b); }
  void RecordModified(int32_t) override {}
  void RecordsChanged() override { ++changed; }
  void AllRecordsDeleted() override {}
  void AllowIndexDrop(int, bool&) override {}
  void IndexChanged(int) override {}
  bool HoldsRecordLock(int32_t n) override { return n == editing; }

  std::vector<std::pair<int32_t, int32_t>> renumbered;
  int changed = 0;
  int32_t editing = 0;
};

// The session's own operating-system file system (where the lock file
// lives), counted for the time of a test.
class CountedLockFiles {
 public:
  explicit CountedLockFiles(TableTestDatabase& db) : db_(db), inner_(db.Services().OSFileSystem()) {
    counting_ = new CountingFileSystem(*inner_);
    counting_->rootDir = inner_->GetRootDir();
    db_.Services().SetOSFileSystem(counting_);
  }
  ~CountedLockFiles() {
    db_.Services().SetOSFileSystem(inner_);
    delete counting_;
  }
  CountedLockFiles(const CountedLockFiles&) = delete;
  CountedLockFiles& operator=(const CountedLockFiles&) = delete;
  int Transfers() const { return counting_->reads + counting_->writes; }

 private:
  TableTestDatabase& db_;
  ThvFileSystem* inner_;
  CountingFileSystem* counting_;
};

// Two sessions of one process on a table of `records` records, every lock
// given back.
struct TwoSessions {
  explicit TwoSessions(int records, uint16_t secondFlags = kAllRights) {
    a = db.CreateAndOpen("T", LockSpec());
    if (!a) return;
    for (int i = 1; i <= records; ++i) {
      if (Append(*a, "N" + std::to_string(i), 10 - i) != i) ADD_FAILURE() << "append " << i;
    }
    LetIdleLocksGo(*a);
    b = second.OpenTable("T", secondFlags);
  }
  TableTestDatabase db;
  TableTestDatabase second{db, 2};
  std::unique_ptr<TVlnTable> a;
  std::unique_ptr<TVlnTable> b;
};

// --- lock levels ---------------------------------------------------------------------------

TEST(VlnTableLocks, ReleasedReadLocksKeepTheSharedLockUntilTheTableHasBeenIdleTenMilliseconds) {
  NoEagerRelease eager;
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("T", LockSpec()), 0);
  CountedLockFiles counted(db);
  auto table = db.OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->LockFileLevel(), 0);

  ASSERT_EQ(table->ReadLock(), 0);
  ASSERT_EQ(table->ReadLock(), 0);
  table->ReleaseReadLock();
  table->ReleaseReadLock();
  EXPECT_EQ(table->GetReadLockDepth(), 0);
  EXPECT_EQ(table->LockFileLevel(), 1);
  EXPECT_EQ(LockState(*table), 1);

  // A third read lock in between is answered without the lock file.
  const int before = counted.Transfers();
  ASSERT_EQ(table->ReadLock(), 0);
  table->ReleaseReadLock();
  EXPECT_EQ(counted.Transfers(), before);

  // The unlock thread: nothing within 10 ms of the release, nothing without
  // the idle mark, then the lock goes.
  const uint32_t released = TVlnTableLockTestAccess::ReleaseTick(*table);
  table->IdleUnlock(released + 9);
  EXPECT_EQ(table->LockFileLevel(), 1);
  table->ClearIdleMark();
  table->IdleUnlock(released + 50);
  EXPECT_EQ(table->LockFileLevel(), 1);
  table->StampUse();
  table->IdleUnlock(TVlnTableLockTestAccess::ReleaseTick(*table) + 10);
  EXPECT_EQ(table->LockFileLevel(), 0);
  EXPECT_EQ(LockState(*table), 0);
  table->CloseAndRelease();
}

// A release costs nothing while nobody waits: the shared lock stays however
// often the read lock comes and goes.  Once another session waits for the
// write lock, a release lets it in.
TEST(VlnTableLocks, AReleaseKeepsTheLockWhileNobodyWaitsAndGivesItToAWaitingSession) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("T", LockSpec()), 0);
  TableTestDatabase second(db, 2);
  auto table = db.OpenTable("T", kAllRights);
  auto other = second.OpenTable("T", kAllRights);
  ASSERT_TRUE(table && other);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(table->ReadLock(), 0);
    table->ReleaseReadLock();
  }
  EXPECT_EQ(table->LockFileLevel(), 1);
  EXPECT_EQ(LockState(*table), 1);

  std::atomic<bool> granted{false};
  std::thread waiter([&] {
    if (other->WriteLock() == 0) {
      granted = true;
      other->ReleaseWriteLock();
      other->SyncFileLock();
    }
  });
  // The reader goes on without a pause the unlock thread could use.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!granted && std::chrono::steady_clock::now() < deadline) {
    if (table->ReadLock() == 0) table->ReleaseReadLock();
  }
  waiter.join();
  EXPECT_TRUE(granted);
  table->SyncFileLock();
  other->CloseAndRelease();
  table->CloseAndRelease();
}

TEST(VlnTableLocks, AWriteLockGivesADeferredSharedLockBackFirstButUpgradesOneThatIsHeld) {
  NoEagerRelease eager;
  TableTestDatabase db;
  ShortLockWaits waits;
  auto a = db.CreateAndOpen("T", LockSpec());
  ASSERT_TRUE(a);
  LetIdleLocksGo(*a);
  TableTestDatabase second(db, 2);
  auto b = second.OpenTable("T", kAllRights);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->ReadLock(), 0);

  // Level 1 only from a deferred release: given back, then the exclusive
  // lock is asked for from nothing.
  ASSERT_EQ(a->ReadLock(), 0);
  a->ReleaseReadLock();
  ASSERT_EQ(a->LockFileLevel(), 1);
  ASSERT_EQ(LockState(*a), 2);
  db.Services().ClearError();
  EXPECT_EQ(a->TryWriteLock(), -vleTableLocked);
  EXPECT_EQ(db.Services().ErrorNumber(), -vleTableLocked);
  EXPECT_EQ(a->LockFileLevel(), 0);
  EXPECT_EQ(a->GetWriteLockDepth(), 0);
  EXPECT_EQ(LockState(*a), 1);

  // A read lock held: the shared lock is upgraded, and a refusal keeps it.
  ASSERT_EQ(a->ReadLock(), 0);
  EXPECT_EQ(a->TryWriteLock(), -vleTableLocked);
  EXPECT_EQ(a->LockFileLevel(), 1);
  EXPECT_EQ(a->GetReadLockDepth(), 1);
  EXPECT_EQ(LockState(*a), 2);
  b->ReleaseReadLock();
  LetIdleLocksGo(*b);
  ASSERT_EQ(a->TryWriteLock(), 0);
  EXPECT_EQ(a->LockFileLevel(), 2);
  EXPECT_EQ(LockState(*a), -1);
  ASSERT_EQ(a->ReleaseWriteLock(), 0);
  a->ReleaseReadLock();
  LetIdleLocksGo(*a);
  EXPECT_EQ(LockState(*a), 0);
}

// A rebuild takes the write lock before it touches the index: refused the
// lock (another session reads the table), it fails with the index whole.
TEST(VlnTableLocks, ARebuildRefusedTheWriteLockLeavesTheIndexWhole) {
  NoEagerRelease eager;
  ShortLockWaits waits;
  TableTestDatabase db;
  auto a = db.CreateAndOpen("T", LockSpec());
  ASSERT_TRUE(a);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Append(*a, "N" + std::to_string(i), 10 - i), i);
  const int slot = a->FindIndexByName("ByNummer");
  ASSERT_GE(slot, 0);
  ASSERT_EQ(VlnIndexEntryCount(*a->GetIndex(slot)), 3);
  LetIdleLocksGo(*a);
  TableTestDatabase second(db, 2);
  auto b = second.OpenTable("T", kAllRights);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->ReadLock(), 0);

  EXPECT_EQ(a->RebuildIndex(slot, nullptr), -vleTableLocked);
  b->ReleaseReadLock();
  ASSERT_TRUE(a->GetIndex(slot)->IsOpen());
  EXPECT_EQ(VlnIndexEntryCount(*a->GetIndex(slot)), 3);
  EXPECT_TRUE(IntegrityProblems(*a).empty());
}

TEST(VlnTableLocks, ATransactionKeepsTheWriteLockUntilItEnds) {
  NoEagerRelease eager;
  ShortLockWaits waits;
  TableTestDatabase db;
  auto a = db.CreateAndOpen("T", LockSpec());
  ASSERT_TRUE(a);
  LetIdleLocksGo(*a);
  TableTestDatabase second(db, 2);
  auto b = second.OpenTable("T", kAllRights);
  ASSERT_TRUE(b);

  BeginTransaction(db);
  ASSERT_EQ(Append(*a, "Anna", 1), 1);
  EXPECT_EQ(a->GetWriteLockDepth(), 1);
  EXPECT_EQ(a->LockFileLevel(), 2);
  LetIdleLocksGo(*a);
  EXPECT_EQ(a->LockFileLevel(), 2);
  // Another session's read lock waits its tries and is refused.
  EXPECT_EQ(b->ReadLock(), -vleTableLocked);
  EXPECT_EQ(b->GetReadLockDepth(), 0);

  ASSERT_EQ(EndTransaction(db, *a, true), 0);
  EXPECT_EQ(a->GetWriteLockDepth(), 0);
  LetIdleLocksGo(*a);
  ASSERT_EQ(b->ReadLock(), 0);
  EXPECT_EQ(b->GetRecordCount(), 1);
  EXPECT_EQ(NameAt(*b, 1), "Anna");
  b->ReleaseReadLock();
}

TEST(VlnTableLocks, TheShareLockNeedsTheTableToItselfAndKeepsOthersWaiting) {
  NoEagerRelease eager;
  TableTestDatabase db;
  auto a = db.CreateAndOpen("T", LockSpec());
  ASSERT_TRUE(a);
  ASSERT_EQ(a->ShareLock(), 0);
  EXPECT_EQ(a->ShareDepth(), 1);
  EXPECT_FALSE(a->IdleMark());
  ASSERT_EQ(Append(*a, "Anna", 1), 1);
  ASSERT_EQ(a->ReleaseShareLock(), 0);
  EXPECT_TRUE(a->IdleMark());
  LetIdleLocksGo(*a);

  TableTestDatabase second(db, 2);
  auto b = second.OpenTable("T", kAllRights);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->ShareLock(), -vleTableLocked);
  EXPECT_EQ(a->ShareDepth(), 0);
  EXPECT_EQ(b->GetRecordCount(), 1);
}

// --- record locks ----------------------------------------------------------------------------

TEST(VlnTableLocks, ATableObjectClaimsOneRecordAndCountsTheRest) {
  NoEagerRelease eager;
  TwoSessions sessions(3);
  ASSERT_TRUE(sessions.a && sessions.b);
  TVlnTable* a = sessions.a.get();
  TVlnTable* b = sessions.b.get();
  TableTestDatabase& second = sessions.second;
  second.Services().SetLockTimeout(0, 0, 0);

  ASSERT_EQ(a->LockRecord(1, nullptr), 0);
  EXPECT_EQ(OwnClaim(*a), 1);
  // The second record lock is only counted.
  ASSERT_EQ(a->LockRecord(2, nullptr), 0);
  EXPECT_EQ(a->RecordLockCount(), 2);
  EXPECT_EQ(OwnClaim(*a), 1);
  second.Services().ClearError();
  EXPECT_EQ(b->LockRecord(1, nullptr), -vleRecordInEdit);
  EXPECT_EQ(second.Services().ErrorLevel(), 0);  // nothing recorded
  EXPECT_EQ(b->RecordLockCount(), 0);

  ASSERT_EQ(a->UnlockRecord(2), 0);
  EXPECT_EQ(OwnClaim(*a), 1);
  EXPECT_EQ(b->LockRecord(1, nullptr), -vleRecordInEdit);
  ASSERT_EQ(a->UnlockRecord(1), 0);
  EXPECT_EQ(OwnClaim(*a), 0);
  EXPECT_EQ(a->RecordLockCount(), 0);
  ASSERT_EQ(b->LockRecord(1, nullptr), 0);
  ASSERT_EQ(b->UnlockRecord(1), 0);
}

// A write statement's rows under the write lock: a record no other session
// claimed when the statement began is locked without the lock file; one
// that another session claimed is refused as before; outside the
// statement, or without the write lock, every lock goes through the file.
TEST(VlnTableLocks, AWriteStatementLocksUnclaimedRecordsWithoutTheLockFile) {
  NoEagerRelease eager;
  TwoSessions sessions(4);
  ASSERT_TRUE(sessions.a && sessions.b);
  TVlnTable* a = sessions.a.get();
  TVlnTable* b = sessions.b.get();
  sessions.db.Services().SetLockTimeout(0, 0, 0);
  sessions.second.Services().SetLockTimeout(0, 0, 0);
  ASSERT_EQ(b->LockRecord(2, nullptr), 0);

  ASSERT_EQ(a->WriteLock(), 0);
  a->BeginStatementRecordLocks();
  for (int32_t n : {1, 3, 4}) {
    ASSERT_EQ(a->LockRecord(n, nullptr), 0) << n;
    EXPECT_EQ(OwnClaim(*a), 0) << n;
    EXPECT_EQ(a->RecordLockCount(), 0) << n;
    ASSERT_EQ(a->UnlockRecord(n), 0) << n;
  }
  EXPECT_EQ(a->LockRecord(2, nullptr), -vleRecordInEdit);
  // Nested in a record the statement holds, its unlock gives back only it.
  ASSERT_EQ(a->LockRecord(1, nullptr), 0);
  ASSERT_EQ(a->LockRecord(3, nullptr), 0);
  ASSERT_EQ(a->UnlockRecord(3), 0);
  ASSERT_EQ(a->UnlockRecord(1), 0);
  a->EndStatementRecordLocks();

  ASSERT_EQ(a->LockRecord(1, nullptr), 0);
  EXPECT_EQ(OwnClaim(*a), 1);
  ASSERT_EQ(a->UnlockRecord(1), 0);
  EXPECT_EQ(OwnClaim(*a), 0);
  ASSERT_EQ(a->ReleaseWriteLock(), 0);
  LetIdleLocksGo(*a);

  // Without the write lock the statement's locks are the file's.
  a->BeginStatementRecordLocks();
  ASSERT_EQ(a->LockRecord(3, nullptr), 0);
  EXPECT_EQ(OwnClaim(*a), 3);
  ASSERT_EQ(a->UnlockRecord(3), 0);
  a->EndStatementRecordLocks();
  ASSERT_EQ(b->UnlockRecord(2), 0);
}

// A delete asks whether anyone holds the record without keeping a lock:
// another session's claim refuses it inside a write statement (from the
// claims read at its start) as outside one (from the lock file), and the
// deletes that go through leave no claim and no lock behind.
TEST(VlnTableLocks, ADeleteOfARecordAnotherSessionClaimsIsRefusedInAndOutsideAWriteStatement) {
  NoEagerRelease eager;
  TwoSessions sessions(5);
  ASSERT_TRUE(sessions.a && sessions.b);
  TVlnTable* a = sessions.a.get();
  TVlnTable* b = sessions.b.get();
  sessions.db.Services().SetLockTimeout(0, 0, 0);
  sessions.second.Services().SetLockTimeout(0, 0, 0);
  ASSERT_EQ(b->LockRecord(2, nullptr), 0);

  for (const bool statement : {false, true}) {
    SCOPED_TRACE(statement ? "in a write statement" : "outside a statement");
    if (statement) {
      ASSERT_EQ(a->WriteLock(), 0);
      a->BeginStatementRecordLocks();
    }
    const int32_t count = a->GetRecordCount();
    EXPECT_EQ(Delete(*a, 2), -vleRecordInEdit);
    EXPECT_EQ(a->GetRecordCount(), count);
    ASSERT_EQ(Delete(*a, count), 0);
    EXPECT_EQ(a->GetRecordCount(), count - 1);
    EXPECT_EQ(OwnClaim(*a), 0);
    EXPECT_EQ(a->RecordLockCount(), 0);
    if (statement) {
      a->EndStatementRecordLocks();
      ASSERT_EQ(a->ReleaseWriteLock(), 0);
      LetIdleLocksGo(*a);
    }
  }
  EXPECT_EQ(NameAt(*a, 2), "N2");
  ASSERT_EQ(b->UnlockRecord(2), 0);
  ASSERT_EQ(Delete(*a, 2), 0);
}

// The change log's bytes, past every lock.
std::string ChangeLogBytes(TableTestDatabase& db, TVlnTable& table) {
  ThvFileSystem& fs = *db.Services().OSFileSystem();
  const int32_t h = fs.OpenFile(table.LockFile()->ChangeLogName(), fmOpenRead | fmShareDenyNone);
  if (h < 0) return "<missing>";
  std::string bytes(static_cast<size_t>(std::max<int64_t>(fs.GetFileSize(h), 0)), '\0');
  if (!bytes.empty() && fs.ReadAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
    bytes = "<unreadable>";
  fs.CloseFile(h);
  return bytes;
}

// Inside a write statement the records that fill deleted records' gaps
// reach the lock file together at the statement's end: the other session's
// claim follows its record (and refuses the statement that record at its
// new number meanwhile), and the change log then holds every move in order,
// before the write lock goes and the other session reads it.
TEST(VlnTableLocks, AWriteStatementPublishesItsRecordMovesAtItsEnd) {
  NoEagerRelease eager;
  TwoSessions sessions(6);
  ASSERT_TRUE(sessions.a && sessions.b);
  TVlnTable* a = sessions.a.get();
  TVlnTable* b = sessions.b.get();
  sessions.db.Services().SetLockTimeout(0, 0, 0);
  sessions.second.Services().SetLockTimeout(0, 0, 0);
  NotingListener listener;
  b->AddListener(&listener);
  ASSERT_EQ(b->LockRecord(6, nullptr), 0);
  const int32_t bSlot = b->LockFile()->SlotIndex();

  ASSERT_EQ(a->WriteLock(), 0);
  a->BeginStatementRecordLocks();
  ASSERT_EQ(Delete(*a, 5), 0);  // 6 fills 5
  EXPECT_EQ(ChangeLogBytes(sessions.db, *a), "");
  // Asked for the claimed record, the file is brought up to date first.
  EXPECT_EQ(a->LockRecord(5, nullptr), -vleRecordInEdit);
  const std::string firstMove = "05 00 00 00 06 00 00 00";
  EXPECT_EQ(HexOfBytes(ChangeLogBytes(sessions.db, *a)), firstMove);
  ASSERT_EQ(Delete(*a, 2), 0);  // 5 fills 2
  ASSERT_EQ(Delete(*a, 1), 0);  // 4 fills 1
  ASSERT_EQ(Delete(*a, 3), 0);  // the last one
  EXPECT_EQ(ChangeLogBytes(sessions.db, *a).size(), 8u);
  EXPECT_EQ(a->LockRecord(2, nullptr), -vleRecordInEdit);
  a->EndStatementRecordLocks();
  TVlnTableUsage usage;
  a->GetUsageInfo(usage);
  ASSERT_GT(usage.entries.size(), static_cast<size_t>(bSlot));
  EXPECT_EQ(usage.entries[bSlot].claimedValue, 2);
  EXPECT_EQ(HexOfBytes(ChangeLogBytes(sessions.db, *a)),
            firstMove + " 02 00 00 00 05 00 00 00 01 00 00 00 04 00 00 00 03 00 00 00 03 00 00 00");
  ASSERT_EQ(a->ReleaseWriteLock(), 0);
  LetIdleLocksGo(*a);

  EXPECT_EQ(b->CheckForeignChanges(), 1);
  EXPECT_EQ(listener.renumbered, (std::vector<std::pair<int32_t, int32_t>>{{5, 6}, {2, 5}, {1, 4}, {3, 3}}));
  EXPECT_EQ(b->GetRecordCount(), 2);
  EXPECT_EQ(NameAt(*b, 1), "N4");
  EXPECT_EQ(NameAt(*b, 2), "N6");
  EXPECT_EQ(a->LockRecord(2, nullptr), -vleRecordInEdit);
  ASSERT_EQ(b->UnlockRecord(2), 0);
  ASSERT_EQ(a->LockRecord(2, nullptr), 0);
  ASSERT_EQ(a->UnlockRecord(2), 0);
  b->RemoveListener(&listener);
}

TEST(VlnTableLocks, ARecordAnotherListenerEditsIsRefusedAtOnce) {
  TableTestDatabase db;
  auto table = db.CreateAndOpen("T", LockSpec());
  ASSERT_TRUE(table);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Append(*table, "N" + std::to_string(i), i), i);
  NotingListener editor;
  editor.editing = 2;
  NotingListener other;
  table->AddListener(&editor);
  table->AddListener(&other);

  db.Services().ClearError();
  EXPECT_EQ(table->LockRecord(2, &other), -vleRecordInEdit);
  EXPECT_EQ(db.Services().ErrorLevel(), 0);
  EXPECT_EQ(table->RecordLockCount(), 0);
  // The listener asking is not asked itself.
  ASSERT_EQ(table->LockRecord(2, &editor), 0);
  ASSERT_EQ(table->UnlockRecord(2), 0);
  // Deleting a record another accessor edits.
  EXPECT_EQ(Delete(*table, 2), -vleRecordInEdit);
  EXPECT_EQ(table->GetRecordCount(), 3);
  table->RemoveListener(&editor);
  table->RemoveListener(&other);
}

// --- other sessions' changes -----------------------------------------------------------------------

TEST(VlnTableLocks, AnotherSessionsDeleteReachesTheListenersThroughTheChangeLog) {
  NoEagerRelease eager;
  TwoSessions sessions(10);
  ASSERT_TRUE(sessions.a && sessions.b);
  TVlnTable* a = sessions.a.get();
  TVlnTable* b = sessions.b.get();
  NotingListener listener;
  a->AddListener(&listener);

  ASSERT_EQ(Delete(*b, 4), 0);
  LetIdleLocksGo(*b);
  EXPECT_TRUE(listener.renumbered.empty());
  EXPECT_EQ(a->CheckForeignChanges(), 1);
  ASSERT_EQ(listener.renumbered.size(), 1u);
  EXPECT_EQ(listener.renumbered[0], std::make_pair(4, 10));
  EXPECT_GT(listener.changed, 0);
  EXPECT_EQ(a->GetRecordCount(), 9);
  EXPECT_EQ(NameAt(*a, 4), "N10");
  EXPECT_EQ(MemoAt(*a, 4), "Notiz N10 x" + std::string(300, 'n'));
  EXPECT_EQ(a->CheckForeignChanges(), 0);

  // The same through the next lock.
  LetIdleLocksGo(*a);
  ASSERT_EQ(Delete(*b, 9), 0);
  LetIdleLocksGo(*b);
  LetIdleLocksGo(*a);
  ASSERT_EQ(a->ReadLock(), 0);
  a->ReleaseReadLock();
  ASSERT_EQ(listener.renumbered.size(), 2u);
  EXPECT_EQ(listener.renumbered[1], std::make_pair(9, 9));
  EXPECT_EQ(a->GetRecordCount(), 8);
  EXPECT_TRUE(IntegrityProblems(*a).empty());
  a->RemoveListener(&listener);
}

TEST(VlnTableLocks, AnIndexAnotherSessionCreatesIsOpenedAtTheNextLock) {
  NoEagerRelease eager;
  TwoSessions sessions(5, kAllRights | kOpenIndexes);
  ASSERT_TRUE(sessions.a && sessions.b);
  TVlnTable* a = sessions.a.get();
  TVlnTable* b = sessions.b.get();
  ASSERT_GE(b->CreateIndex("ByName", u"Name", nullptr, 0, false), 0) << sessions.second.Services().GetErrorText();
  LetIdleLocksGo(*b);

  EXPECT_LT(a->FindIndexByName("ByName"), 0);
  ASSERT_EQ(a->ReadLock(), 0);
  a->ReleaseReadLock();
  const int slot = a->FindIndexByName("ByName");
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(IntegrityProblems(*a).empty());
  // The new index is kept up by this session too.
  LetIdleLocksGo(*a);
  ASSERT_EQ(Append(*a, "N6", 4), 6);
  EXPECT_TRUE(IntegrityProblems(*a).empty());
}

// --- flushing ---------------------------------------------------------------------------------------

// A directory database whose tables' files go through a counting file system
// that can fail on demand; the lock file stays on the session's own.
class CountedTableFiles {
 public:
  CountedTableFiles() : counting(inner) {
    inner.SetRootDir(db.Directory().substr(0, db.Directory().size() - 1));
    counting.rootDir = inner.GetRootDir();
  }
  std::unique_ptr<TVlnTable> Open(const std::string& name, uint16_t flags) {
    services.SetSessionId(VlnDrawSessionId());
    services.SetDatabaseFileSystem(&counting);
    services.SetDirectoryFileSystem(&counting);
    auto* own = new ThvOSFileSystem();
    own->SetRootDir(inner.GetRootDir());
    services.SetOSFileSystem(own);
    auto table = std::make_unique<TVlnTable>(&services);
    table->FilePath = db.TablePath(name);
    table->SetFlags(flags);
    if (table->Open(0) < 0) {
      ADD_FAILURE() << services.GetErrorText();
      return nullptr;
    }
    return table;
  }

  TableTestDatabase db;
  ThvOSFileSystem inner;
  CountingFileSystem counting;
  TVlnServices services{3};
};

TEST(VlnTableFlush, AFailedFlushFailsEveryWriteLockUntilAFlushWorksAgain) {
  NoEagerRelease eager;
  CountedTableFiles files;
  ASSERT_EQ(files.db.CreateTable("T", LockSpec()), 0);
  auto table = files.Open("T", kAllRights);
  ASSERT_TRUE(table);
  ASSERT_EQ(Append(*table, "Anna", 1), 1);

  files.counting.failWrites = true;
  files.services.ClearError();
  EXPECT_EQ(table->Flush(), -vleWriteError);
  EXPECT_EQ(table->PendingFlushError(), vleWriteError);
  for (int attempt = 0; attempt < 2; ++attempt) {
    files.services.ClearError();
    EXPECT_EQ(table->WriteLock(), -vleWriteError);
    EXPECT_EQ(files.services.ErrorNumber(), -vleWriteError);
    EXPECT_EQ(table->GetWriteLockDepth(), 0);
    EXPECT_LT(Append(*table, "Bert", 2), 0);
  }
  files.counting.failWrites = false;
  ASSERT_EQ(table->Flush(), 0);
  EXPECT_EQ(table->PendingFlushError(), 0);
  ASSERT_EQ(Append(*table, "Bert", 2), 2);
  EXPECT_EQ(table->GetRecordCount(), 2);
}

// The unlock thread has nobody to report to: its failed flush stays pending
// for the next write lock and leaves the session's error alone, which the
// owner's thread works with meanwhile.
TEST(VlnTableFlush, AFailedIdleFlushStaysPendingAndLeavesTheSessionsErrorAlone) {
  NoEagerRelease eager;
  CountedTableFiles files;
  ASSERT_EQ(files.db.CreateTable("T", LockSpec()), 0);
  auto table = files.Open("T", kAllRights);
  ASSERT_TRUE(table);
  ASSERT_EQ(Append(*table, "Anna", 1), 1);
  ASSERT_EQ(table->LockFileLevel(), 2);

  files.counting.failWrites = true;
  files.services.ClearError();
  std::thread([&] { table->IdleUnlock(hvGetTickCount() + 60000); }).join();
  EXPECT_EQ(table->PendingFlushError(), vleWriteError);
  EXPECT_EQ(files.services.ErrorNumber(), 0);
  EXPECT_EQ(table->WriteLock(), -vleWriteError);
  EXPECT_EQ(files.services.ErrorNumber(), -vleWriteError);
  files.counting.failWrites = false;
  ASSERT_EQ(table->Flush(), 0);
  ASSERT_EQ(Append(*table, "Bert", 2), 2);
}

TEST(VlnTableFlush, AHardFlushPutsEveryFileOnDiskEveryThousandAndFirstFlushOrEveryTimeWhenAsked) {
  CountedTableFiles files;
  ASSERT_EQ(files.db.CreateTable("T", LockSpec()), 0);
  auto table = files.Open("T", kAllRights);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->Flush(), 0);
  const int syncs = files.counting.syncs;
  for (int i = 0; i < 999; ++i) ASSERT_EQ(table->Flush(), 0);
  EXPECT_EQ(files.counting.syncs, syncs);
  ASSERT_EQ(table->Flush(), 0);
  // Data, memo and blob files and every open index.
  EXPECT_EQ(files.counting.syncs, syncs + 3 + OpenIndexes(*table));
  ASSERT_EQ(table->Flush(), 0);
  EXPECT_EQ(files.counting.syncs, syncs + 3 + OpenIndexes(*table));

  table->CloseAndRelease();
  table->SetFlags(kAllRights | kOpenHardFlush);
  ASSERT_EQ(table->Open(0), 0);
  const int before = files.counting.syncs;
  ASSERT_EQ(table->Flush(), 0);
  EXPECT_EQ(files.counting.syncs, before + 3 + OpenIndexes(*table));
  files.counting.failSyncs = true;
  EXPECT_EQ(table->Flush(), -vleWriteError);
  EXPECT_EQ(table->PendingFlushError(), vleWriteError);
  files.counting.failSyncs = false;
  EXPECT_EQ(table->Flush(), 0);
}

// A journal as a session that died inside its transaction left it, written
// past the table.
class AbandonedJournal {
 public:
  AbandonedJournal(TableTestDatabase& db, TVlnTable& table)
      : log_(&db.DatabaseFileSystem(), table.GetRecordSize(), false, table.SideFileBaseName()), table_(table) {
    EXPECT_EQ(log_.Reset(), 0);
  }
  void Append(int32_t n) { log_.LogAppend(n); }
  void Modify(int32_t n, const std::vector<uint8_t>& before, const TVlnBlobDataList& contents) {
    log_.LogModify(n, before.data(), contents);
  }
  // What the table writes for a delete of n out of last records.
  void Delete(int32_t n, int32_t last, const std::vector<uint8_t>& recordN, const std::vector<uint8_t>& recordLast,
              const TVlnBlobDataList& contents) {
    log_.LogModify(last, recordLast.data(), TVlnBlobDataList());
    log_.LogDelete(n, recordN.data(), contents);
  }
  // All block contents of a record, as a delete collects them.
  TVlnBlobDataList ContentsOf(const std::vector<uint8_t>& record) {
    TVlnBlobDataList list;
    table_.CollectBlobData(record.data(), false, list, nullptr, false);
    return list;
  }

 private:
  TVlnRedoLog log_;
  TVlnTable& table_;
};

// --- transactions ------------------------------------------------------------------------------

// Six records with memo, blob and wide-memo contents, all locks given back.
std::unique_ptr<TVlnTable> SixRecords(TableTestDatabase& db) {
  auto table = db.CreateAndOpen("T", LockSpec());
  if (!table) return nullptr;
  for (int i = 1; i <= 6; ++i) {
    if (Append(*table, "N" + std::to_string(i), 10 * i, i == 4 ? "" : "t" + std::to_string(i)) != i) return nullptr;
  }
  LetIdleLocksGo(*table);
  return table;
}

struct TransactionCase {
  const char* name;
  std::function<void(TVlnTable&)> changes;
};

TEST(VlnTableTransactions, ARollbackRestoresEveryRecordAndItsContentsExactly) {
  const TransactionCase cases[] = {
      {"appends",
       [](TVlnTable& t) {
         for (int i = 0; i < 5; ++i) ASSERT_GT(Append(t, "New" + std::to_string(i), 100 + i), 0);
       }},
      {"modifies of names, memos and blobs",
       [](TVlnTable& t) {
         ASSERT_EQ(Modify(t, 1, "M1", "new memo 1"), 0);
         ASSERT_EQ(Modify(t, 3, "M3", std::string(), "new blob 3"), 0);
         ASSERT_EQ(Modify(t, 4, "M4", "memo where there was none"), 0);
         ASSERT_EQ(Modify(t, 1, "M1 again", "newer memo 1", "blob 1"), 0);
       }},
      {"deletes first, middle and last",
       [](TVlnTable& t) {
         ASSERT_EQ(Delete(t, 1), 0);
         ASSERT_EQ(Delete(t, 3), 0);
         ASSERT_EQ(Delete(t, 4), 0);
       }},
      {"a moved record changed and deleted again",
       [](TVlnTable& t) {
         ASSERT_EQ(Delete(t, 2), 0);  // 6 moves to 2
         ASSERT_EQ(Modify(t, 2, "moved", "memo of the moved one"), 0);
         ASSERT_EQ(Delete(t, 2), 0);  // 5 moves to 2
         ASSERT_EQ(Modify(t, 2, "moved twice", std::string(), "blob"), 0);
       }},
      {"appends deleted and the table emptied and filled",
       [](TVlnTable& t) {
         ASSERT_EQ(Append(t, "A7", 70), 7);
         ASSERT_EQ(Delete(t, 7), 0);
         ASSERT_EQ(Append(t, "A7b", 71), 7);
         ASSERT_EQ(Delete(t, 3), 0);
         while (t.GetRecordCount() > 0) ASSERT_EQ(Delete(t, 1), 0);
         ASSERT_EQ(Append(t, "Only", 1), 1);
         ASSERT_EQ(Modify(t, 1, "Only one", "memo"), 0);
       }},
  };
  for (const TransactionCase& c : cases) {
    SCOPED_TRACE(c.name);
    NoEagerRelease eager;
    TableTestDatabase db;
    auto table = SixRecords(db);
    ASSERT_TRUE(table);
    const std::vector<RecordValues> before = TableContents(*table);

    BeginTransaction(db);
    c.changes(*table);
    EXPECT_TRUE(JournalExists(db, *table));
    ASSERT_EQ(EndTransaction(db, *table, false), 0) << db.Services().GetErrorText();
    EXPECT_FALSE(JournalExists(db, *table));
    EXPECT_EQ(table->Journal(), nullptr);
    ExpectSameContents(before, TableContents(*table));
    const std::vector<std::string> problems = IntegrityProblems(*table);
    EXPECT_TRUE(problems.empty()) << problems.front();

    ASSERT_EQ(db.Reopen(*table, kAllRights), 0);
    ExpectSameContents(before, TableContents(*table));
    EXPECT_TRUE(IntegrityProblems(*table).empty());
  }
}

TEST(VlnTableTransactions, ASingleFileDatabaseKeepsTheJournalInsideAndUndoesItsTransactions) {
  NoEagerRelease eager;
  auto db = TableTestDatabase::SingleFile();
  auto table = SixRecords(*db);
  ASSERT_TRUE(table);
  const std::vector<RecordValues> before = TableContents(*table);
  BeginTransaction(*db);
  ASSERT_EQ(Delete(*table, 2), 0);
  ASSERT_EQ(Modify(*table, 1, "First", "first memo"), 0);
  const std::vector<std::string> inside = db->InnerFiles();
  EXPECT_NE(std::find(inside.begin(), inside.end(), "Shop!T.tra"), inside.end());
  ASSERT_EQ(EndTransaction(*db, *table, false), 0) << db->Services().GetErrorText();
  ExpectSameContents(before, TableContents(*table));
  EXPECT_TRUE(IntegrityProblems(*table).empty());

  // A journal left inside the compound file is undone at the next open.
  // (A compound file's view does not hold files open against others: the
  // change is made before its entry is written.)
  ASSERT_EQ(Append(*table, "N7", 70), 7);
  {
    AbandonedJournal journal(*db, *table);
    journal.Append(7);
  }
  table->CloseAndRelease();
  ASSERT_EQ(table->Open(0), 0) << db->Services().GetErrorText();
  ExpectSameContents(before, TableContents(*table));
}

TEST(VlnTableTransactions, RollingBackADeleteOfRecord2Of5PutsTheMovedRecordBackWithItsOwnContents) {
  NoEagerRelease eager;
  TableTestDatabase db;
  auto table = db.CreateAndOpen("T", LockSpec());
  ASSERT_TRUE(table);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(Append(*table, "N" + std::to_string(i), i, "m" + std::to_string(i)), i);
  BeginTransaction(db);
  ASSERT_EQ(Delete(*table, 2), 0);
  ASSERT_EQ(NameAt(*table, 2), "N5");
  ASSERT_EQ(EndTransaction(db, *table, false), 0);
  ASSERT_EQ(table->GetRecordCount(), 5);
  EXPECT_EQ(NameAt(*table, 2), "N2");
  EXPECT_EQ(MemoAt(*table, 2), "Notiz N2 m2" + std::string(300, 'n'));
  EXPECT_EQ(NameAt(*table, 5), "N5");
  EXPECT_EQ(MemoAt(*table, 5), "Notiz N5 m5" + std::string(300, 'n'));
  EXPECT_TRUE(IntegrityProblems(*table).empty());
}

TEST(VlnTableTransactions, ACommitKeepsEveryChangeAndDeletesTheJournal) {
  NoEagerRelease eager;
  TableTestDatabase db;
  auto table = SixRecords(db);
  ASSERT_TRUE(table);
  BeginTransaction(db);
  ASSERT_EQ(Delete(*table, 2), 0);
  ASSERT_EQ(Modify(*table, 1, "First", "first memo"), 0);
  ASSERT_EQ(Append(*table, "Seventh", 70), 6);
  const std::vector<RecordValues> changed = TableContents(*table);
  ASSERT_EQ(EndTransaction(db, *table, true), 0);
  EXPECT_FALSE(JournalExists(db, *table));
  ASSERT_EQ(db.Reopen(*table, kAllRights), 0);
  ExpectSameContents(changed, TableContents(*table));
  EXPECT_TRUE(IntegrityProblems(*table).empty());
}

// A commit link left beside the table (its removal after the last commit
// failed, or its session died) must be gone before the next journal
// starts: should its mark still be there, it would let that journal go
// after a crash without undoing it.  A delete that fails then refuses the
// transaction's first change with the write error; once the disk is back
// the change is made and the link is gone.
TEST(VlnTableTransactions, ACommitLinkThatCannotBeDeletedRefusesTheNextJournal) {
  NoEagerRelease eager;
  TableTestDatabase db;
  auto table = SixRecords(db);
  ASSERT_TRUE(table);
  ThvFileSystem& fs = db.DatabaseFileSystem();
  const std::string link = table->CommitLinkFileName();
  const std::string mark = "/nowhere/mark";
  const int32_t handle = fs.CreateFile(link);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(fs.WriteAt(handle, mark.data(), 0, static_cast<int32_t>(mark.size())), static_cast<int32_t>(mark.size()));
  fs.CloseFile(handle);
  const std::vector<RecordValues> before = TableContents(*table);
  BeginTransaction(db);
  {
    FileFaultInjector fault({ThvFileChange::Delete}, ".tcl", 1, EIO, FileFaultInjector::kFromThenOn);
    EXPECT_EQ(Append(*table, "Seventh", 70), -vleWriteError);
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(db.Services().ErrorNumber(), -vleWriteError);
  }
  EXPECT_TRUE(fs.FileExists(link));
  EXPECT_FALSE(JournalExists(db, *table));
  ExpectSameContents(before, TableContents(*table));
  ASSERT_EQ(Append(*table, "Seventh", 70), 7) << db.Services().GetErrorText();
  EXPECT_FALSE(fs.FileExists(link));
  ASSERT_EQ(EndTransaction(db, *table, true), 0);
  EXPECT_EQ(TableContents(*table).size(), before.size() + 1);
}

TEST(VlnTableTransactions, WhenTheCommitCannotWriteTheJournalStaysAndTheTransactionCanBeUndone) {
  NoEagerRelease eager;
  CountedTableFiles files;
  {
    auto setup = SixRecords(files.db);
    ASSERT_TRUE(setup);
  }
  auto table = files.Open("T", kAllRights);
  ASSERT_TRUE(table);
  const std::vector<RecordValues> before = TableContents(*table);
  files.services.SetSessionFlags(kVlnTransactionFlag);
  ASSERT_EQ(Modify(*table, 1, "First", "first memo"), 0);
  ASSERT_EQ(Delete(*table, 3), 0);
  files.counting.failWrites = true;
  EXPECT_EQ(table->EndJournal(), -vleWriteError);
  EXPECT_NE(table->Journal(), nullptr);
  EXPECT_TRUE(files.counting.FileExists(table->SideFileBaseName() + ".tra"));
  files.counting.failWrites = false;
  ASSERT_EQ(table->RollbackJournal(), 0) << files.services.GetErrorText();
  files.services.SetSessionFlags(0);
  while (table->GetWriteLockDepth() > 0) table->ReleaseWriteLock();
  ExpectSameContents(before, TableContents(*table));
  EXPECT_TRUE(IntegrityProblems(*table).empty());
}

TEST(VlnTableTransactions, ATableClosedInsideATransactionGivesItsLockUpOnlyAfterUndoingIt) {
  NoEagerRelease eager;
  TableTestDatabase db;
  auto table = SixRecords(db);
  ASSERT_TRUE(table);
  const std::vector<RecordValues> before = TableContents(*table);
  BeginTransaction(db);
  ASSERT_EQ(Delete(*table, 2), 0);
  ASSERT_EQ(Append(*table, "New", 70), 6);
  table->CloseAndRelease();
  db.Services().SetSessionFlags(0);
  EXPECT_FALSE(JournalExists(db, *table));
  ASSERT_EQ(table->Open(0), 0);
  ExpectSameContents(before, TableContents(*table));
  EXPECT_TRUE(IntegrityProblems(*table).empty());
}

// --- recovery ---------------------------------------------------------------------------------------

struct RecoveryCase {
  const char* name;
  // Journals the change and, when reached, makes it (outside a transaction,
  // so that nothing else is journaled) and writes it to the files.
  std::function<void(TableTestDatabase&, TVlnTable&, bool reached)> change;
};

TEST(VlnTableRecovery, ADeadSessionsJournalIsUndoneWhetherOrNotItsLastChangeReachedTheFiles) {
  const RecoveryCase cases[] = {
      {"append",
       [](TableTestDatabase& db, TVlnTable& t, bool reached) {
         AbandonedJournal journal(db, t);
         journal.Append(7);
         if (reached) {
           ASSERT_EQ(Append(t, "N7", 70), 7);
         }
       }},
      {"modify",
       [](TableTestDatabase& db, TVlnTable& t, bool reached) {
         AbandonedJournal journal(db, t);
         std::vector<uint8_t> old = ReadRecordOf(t, 3);
         TVlnBlobDataList contents;
         TVlnBlobData memo;
         memo.kind = t.FindColumn("Notiz");
         memo.text = MemoAt(t, 3);
         contents.push_back(memo);
         journal.Modify(3, old, contents);
         if (reached) {
           ASSERT_EQ(Modify(t, 3, "changed", "changed memo"), 0);
         }
       }},
      {"delete of a middle record",
       [](TableTestDatabase& db, TVlnTable& t, bool reached) {
         AbandonedJournal journal(db, t);
         std::vector<uint8_t> second = ReadRecordOf(t, 2);
         journal.Delete(2, 6, second, ReadRecordOf(t, 6), journal.ContentsOf(second));
         if (reached) {
           ASSERT_EQ(Delete(t, 2), 0);
         }
       }},
      {"delete of the last record",
       [](TableTestDatabase& db, TVlnTable& t, bool reached) {
         AbandonedJournal journal(db, t);
         std::vector<uint8_t> last = ReadRecordOf(t, 6);
         journal.Delete(6, 6, last, last, journal.ContentsOf(last));
         if (reached) {
           ASSERT_EQ(Delete(t, 6), 0);
         }
       }},
  };
  for (const RecoveryCase& c : cases) {
    for (bool reached : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reached ? ", change written" : ", change not written"));
      NoEagerRelease eager;
      TableTestDatabase db;
      auto table = SixRecords(db);
      ASSERT_TRUE(table);
      const std::vector<RecordValues> before = TableContents(*table);
      c.change(db, *table, reached);
      ASSERT_EQ(table->Flush(), 0);
      table->CloseAndRelease();
      ASSERT_TRUE(JournalExists(db, *table));

      ASSERT_EQ(table->Open(0), 0) << db.Services().GetErrorText();
      EXPECT_FALSE(JournalExists(db, *table));
      ExpectSameContents(before, TableContents(*table));
      const std::vector<std::string> problems = IntegrityProblems(*table, false);
      EXPECT_TRUE(problems.empty()) << problems.front();
      // The table goes on working: new chains past the abandoned free list.
      ASSERT_EQ(Append(*table, "After", 99), 7);
      EXPECT_EQ(MemoAt(*table, 7), "Notiz After x" + std::string(300, 'n'));
      EXPECT_TRUE(IntegrityProblems(*table, false).empty());
    }
  }
}

TEST(VlnTableRecovery, AJournalFoundAtALockIsUndoneBeforeTheTableIsRead) {
  NoEagerRelease eager;
  TableTestDatabase db;
  auto reader = SixRecords(db);
  ASSERT_TRUE(reader);
  const std::vector<RecordValues> before = TableContents(*reader);
  LetIdleLocksGo(*reader);
  {
    // Another session appends and dies with its journal in place.
    TableTestDatabase second(db, 2);
    auto writer = second.OpenTable("T", kAllRights);
    ASSERT_TRUE(writer);
    AbandonedJournal journal(second, *writer);
    journal.Append(7);
    ASSERT_EQ(Append(*writer, "N7", 70), 7);
    LetIdleLocksGo(*writer);
  }
  ASSERT_EQ(reader->ReadLock(), 0) << db.Services().GetErrorText();
  EXPECT_EQ(reader->GetRecordCount(), 6);
  reader->ReleaseReadLock();
  EXPECT_FALSE(JournalExists(db, *reader));
  ExpectSameContents(before, TableContents(*reader));
  EXPECT_TRUE(IntegrityProblems(*reader, false).empty());
}

TEST(VlnTableRecovery, AReadOnlyOpenCannotUndoAJournalAndADamagedJournalIsLeftAlone) {
  NoEagerRelease eager;
  TableTestDatabase db;
  auto table = SixRecords(db);
  ASSERT_TRUE(table);
  {
    AbandonedJournal journal(db, *table);
    journal.Append(7);
    ASSERT_EQ(Append(*table, "N7", 70), 7);
  }
  ASSERT_EQ(table->Flush(), 0);
  table->CloseAndRelease();

  table->SetFlags(0);
  EXPECT_EQ(table->Open(0), -vleNoWriteRight);
  EXPECT_FALSE(table->IsOpen());
  EXPECT_TRUE(JournalExists(db, *table));

  // A journal whose last entry is damaged: nothing is undone, the table does
  // not open, the journal stays for a look.
  const std::string path = db.Directory() + "T.tra";
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  bytes.back() = 0x7F;
  WriteWholeFile(path, bytes);
  table->SetFlags(kAllRights);
  EXPECT_EQ(table->Open(0), -vleReadError);
  EXPECT_TRUE(JournalExists(db, *table));
  bytes.back() = 0;
  WriteWholeFile(path, bytes);
  ASSERT_EQ(table->Open(0), 0) << db.Services().GetErrorText();
  EXPECT_EQ(table->GetRecordCount(), 6);
  EXPECT_FALSE(JournalExists(db, *table));
}

TEST(VlnTableRecovery, AJournalCutShortBeforeItsFirstEntryIsRemoved) {
  TableTestDatabase db;
  auto table = SixRecords(db);
  ASSERT_TRUE(table);
  table->CloseAndRelease();
  WriteWholeFile(db.Directory() + "T.tra", {0xB0, 0xC0});
  ASSERT_EQ(table->Open(0), 0) << db.Services().GetErrorText();
  EXPECT_FALSE(JournalExists(db, *table));
  EXPECT_EQ(table->GetRecordCount(), 6);
}

}  // namespace
