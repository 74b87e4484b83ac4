// A rollback whose last writes fail (the disk, or under load the single
// file's lock not had in time) ends the transaction with the error and
// leaves the journal behind.  The table must neither show the undone
// change nor stay refused: the next write lock undoes the journal, and
// transactions on it go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"

namespace {

using RollbackFaultTest = TransactionDatabaseTest;

int64_t WertOf(TVlnTable& table) { return NumberOf(table, ReadRecordOf(table, 1), "Wert"); }

// Row 1's "Wert" set to `value` under the transaction's write lock.
int16_t SetWert(TVlnTable& table, int64_t value) {
  const int16_t locked = table.WriteLock();
  if (locked < 0) return locked;
  std::vector<uint8_t> old = ReadRecordOf(table, 1);
  std::vector<uint8_t> changed = old;
  PutNumber(table, changed, "Wert", value);
  const int16_t status = table.ModifyRecord(changed.data(), old.data(), nullptr, 1);
  table.ReleaseWriteLock();
  return status;
}

TEST_P(RollbackFaultTest, ARollbackThatCannotWriteLeavesNothingVisibleAndTheTableUsable) {
  db->Create(1);
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  const int64_t before = WertOf(alpha);

  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(SetWert(alpha, 4711), 0);
  {
    // Every sync fails while the rollback puts its pages on disk.
    FileFaultInjector faults({ThvFileChange::Sync}, "", 1, 5, FileFaultInjector::kFromThenOn);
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

  db->Close();
  db->Open();
  TVlnTable& reopened = db->Table(db->OpenTable("Alpha"));
  EXPECT_EQ(WertOf(reopened), before + 1);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RollbackFaultTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
