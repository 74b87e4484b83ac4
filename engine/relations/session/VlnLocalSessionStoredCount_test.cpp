// The record count another process finds in a table's data file header,
// in a directory and in a single-file database: appends may leave the
// header behind while this process holds the table, but it is current
// once the lock is given up, after a flush, after a commit, and after a
// rollback it holds the count from before the transaction.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvMemory.h"
#include "platform/hvOSFile.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using StoredCountTest = TransactionDatabaseTest;

constexpr int kRows = 2;
constexpr uint64_t kUnreadable = ~uint64_t{0};

// The child's read of the stored count, straight from the file through its
// own session's file system (a single file's lock may be held by the
// parent for a moment: the read is tried again).
uint64_t ReadStoredCount(ThvFileSystem* fs, const std::string& name, int64_t at) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    const int32_t handle = fs->OpenFile(name, fmOpenRead | fmShareDenyNone);
    if (handle >= 1) {
      uint8_t b[4] = {};
      const int32_t got = fs->ReadAt(handle, b, at, 4);
      fs->CloseFile(handle);
      if (got == 4) return static_cast<uint32_t>(ThvMemory::ReadInteger(b, 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return kUnreadable;
}

TEST_P(StoredCountTest, AnotherProcessReadsTheCountOnceTheTableIsGivenUpFlushedCommittedOrRolledBack) {
  db->Create(kRows);
  const int slot = db->OpenTable("Alpha");
  TVlnTable& alpha = db->Table(slot);
  const std::string name = alpha.DataFile()->FileName();
  const int64_t at = VlnDataFileLayout(alpha.DataFile()->Level()).recordCount;
  ASSERT_EQ(alpha.Flush(), 0);
  // Only what the steps below do may put the header on disk.
  session->GetUnlockThread()->Terminate();
  const std::string location = db->Location();
  const int kind = GetParam();

  // The child answers each 'r' with the count it reads, and ends at 'q'.
  ThvChildProcess reader([&](ThvChildProcess& self) {
    ChildSession child(location, kind);
    if (!child.Opened()) return 250;
    ThvFileSystem* fs = child.Session().Services()->DatabaseFileSystem();
    for (char c = self.Receive(); c == 'r'; c = self.Receive()) self.SendNumber(ReadStoredCount(fs, name, at));
    return 0;
  });
  auto childReads = [&]() {
    reader.Send('r');
    uint64_t count = kUnreadable;
    EXPECT_TRUE(reader.ReceiveNumber(count));
    return count;
  };
  auto append = [&](const std::string& key) { return db->AppendRow(slot, key, 1, "memo " + key, "blob " + key); };
  ASSERT_EQ(childReads(), static_cast<uint64_t>(kRows));

  // An append outside a transaction, then the lock given up.
  ASSERT_GT(append("lock"), 0);
  alpha.SyncFileLock();
  EXPECT_EQ(alpha.LockFileLevel(), 0);
  EXPECT_EQ(childReads(), static_cast<uint64_t>(kRows + 1)) << "after the lock was given up";

  // Two appends under a lock still held, then a flush.
  ASSERT_EQ(alpha.WriteLock(), 0);
  ASSERT_GT(append("flush-1"), 0);
  ASSERT_GT(append("flush-2"), 0);
  ASSERT_EQ(alpha.Flush(), 0);
  EXPECT_EQ(childReads(), static_cast<uint64_t>(kRows + 3)) << "after a flush";
  alpha.ReleaseWriteLock();
  alpha.SyncFileLock();

  // A transaction committed.
  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_GT(append("commit-1"), 0);
  ASSERT_GT(append("commit-2"), 0);
  ASSERT_EQ(session->EndTransaction(true), 0);
  alpha.SyncFileLock();
  EXPECT_EQ(childReads(), static_cast<uint64_t>(kRows + 5)) << "after a commit";

  // A transaction whose appends were flushed, rolled back: the header goes
  // back to the count before it.
  ASSERT_EQ(session->StartTransaction(), 0);
  for (int i = 1; i <= 3; ++i) ASSERT_GT(append("rollback-" + std::to_string(i)), 0);
  ASSERT_EQ(alpha.Flush(), 0);
  ASSERT_GT(append("rollback-4"), 0);
  ASSERT_EQ(session->EndTransaction(false), 0);
  alpha.SyncFileLock();
  EXPECT_EQ(alpha.GetRecordCount(), kRows + 5);
  EXPECT_EQ(childReads(), static_cast<uint64_t>(kRows + 5)) << "after a rollback";

  reader.Send('q');
  EXPECT_EQ(reader.Join(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredCountTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
