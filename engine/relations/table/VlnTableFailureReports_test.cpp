// Failures of a table's files are answered, and name the file that failed:
// a write of the lock file at open or at close, a spill of a transaction
// whose page cache overflows, a commit that cannot reach the disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

using FailureReportTest = TransactionDatabaseTest;

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A row's first column, its name.
std::string NameOf(const RecordValues& row) { return row.fields.empty() ? std::string() : row.fields.front(); }

// The argument of the session's last error: the file it names.
std::string ErrorFile(TVlnLocalSession& session) { return hvWideToAnsi(session.Services()->ErrorArgument()); }

// The lock file cannot be written while the table opens: the write error
// of the lock file, not a missing right on the data file.
TEST_P(FailureReportTest, AFailedLockFileWriteAtOpenNamesTheLockFile) {
  db->Create(1);
  StopIdleWork(*session);
  ASSERT_EQ(session->CloseTable(db->OpenTable("Alpha"), false, true), 0);
  int16_t opened = 0;
  {
    FileFaultInjector faults({ThvFileChange::Write}, ".net", 1, EIO, FileFaultInjector::kFromThenOn);
    opened = session->OpenTable("Alpha", u"", 15, true, 0, false, false);
    ASSERT_TRUE(faults.Fired());
  }
  EXPECT_EQ(opened, -vleWriteError);
  EXPECT_TRUE(EndsWith(ErrorFile(*session), "Alpha.net")) << ErrorFile(*session);
  // The disk is back: the table opens.
  EXPECT_GT(db->OpenTable("Alpha"), 0);
}

// The session's close of a table whose lock file cannot be written at the
// close answers the table's own failure; the slot goes all the same.
TEST_P(FailureReportTest, TheSessionsCloseOfATableAnswersALockFileFailure) {
  db->Create(1);
  StopIdleWork(*session);
  const int slot = db->OpenTable("Alpha");
  int16_t closed = 0;
  {
    FileFaultInjector faults({ThvFileChange::Write}, ".net", 1, EIO, FileFaultInjector::kFromThenOn);
    closed = session->CloseTable(slot, false, true);
    ASSERT_TRUE(faults.Fired());
  }
  EXPECT_LT(closed, 0);
  EXPECT_EQ(session->GetRelation(slot), nullptr);
  EXPECT_GT(db->OpenTable("Alpha"), 0);
}

// A transaction whose page cache overflows writes pages before its commit.
// One of those writes fails: the transaction's end answers the failure,
// naming a file, and nothing of it stays; never a commit reported as done
// over a write that failed unseen.
TEST_P(FailureReportTest, AFailedSpillInATransactionIsAnsweredByItsEnd) {
  const auto [alphaSlot, betaSlot] = TwoFlushedTables("Alpha", "Beta");
  ASSERT_FALSE(HasFailure());
  (void)betaSlot;
  TVlnTable& alpha = db->Table(alphaSlot);
  const std::vector<RecordValues> before = TableContents(alpha);

  bool reported = false;
  std::vector<std::string> appended;
  ASSERT_EQ(session->StartTransaction(), 0);
  {
    // A cache of a few tiles: every release of the write lock spills.
    TVlnPageManager& pm = VlnPageManager();
    const int64_t shrink = pm.CacheLimit() / 1024 - 32;
    pm.SubtractCacheLimit(shrink);
    FileFaultInjector faults({ThvFileChange::Write}, GetParam() == 1 ? ".vlnd" : ".dat", 1, EIO,
                             FileFaultInjector::kOnce);
    for (int i = 0; i < 40; ++i) {
      const std::string name = "Alpha-spilled-" + std::to_string(i);
      if (db->AppendRow(alphaSlot, name, 500 + i, "spilled memo", "blob") < 0)
        reported = true;
      else
        appended.push_back(name);
    }
    pm.AddCacheLimit(shrink);
    ASSERT_TRUE(faults.Fired());
  }
  const int16_t ended = session->EndTransaction(true);
  EXPECT_FALSE(session->InTransaction());
  if (ended < 0) {
    reported = true;
    EXPECT_EQ(ended, -vleWriteError);
    EXPECT_FALSE(ErrorFile(*session).empty());
    EXPECT_NE(ErrorFile(*session), "Alpha");
  }
  EXPECT_TRUE(reported) << "a failed write went unreported";
  // A commit holds every append that answered a record; a failed end none.
  std::vector<std::string> expected;
  for (const RecordValues& row : before) expected.push_back(NameOf(row));
  if (ended == 0) expected.insert(expected.end(), appended.begin(), appended.end());
  std::vector<std::string> shown;
  for (const RecordValues& row : TableContents(alpha)) shown.push_back(NameOf(row));
  EXPECT_EQ(shown, expected);

  db->Close();
  db->Open();
  shown.clear();
  for (const RecordValues& row : TableContents(db->Table(db->OpenTable("Alpha")))) shown.push_back(NameOf(row));
  EXPECT_EQ(shown, expected);
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// A commit whose sync fails names the file it could not put on disk: the
// single file, or one of the table's own files (the journal first).
TEST_P(FailureReportTest, AFailedCommitNamesTheFile) {
  const auto [alphaSlot, betaSlot] = TwoFlushedTables("Alpha", "Beta");
  ASSERT_FALSE(HasFailure());
  (void)betaSlot;
  ASSERT_EQ(session->StartTransaction(), 0);
  ASSERT_EQ(SetWert(db->Table(alphaSlot), 4711), 0);
  {
    EverySyncFails faults;
    EXPECT_EQ(session->EndTransaction(true), -vleWriteError);
    ASSERT_TRUE(faults.Fired());
  }
  const std::string named = ErrorFile(*session);
  if (GetParam() == 1)
    EXPECT_EQ(named, db->Location()) << named;
  else
    EXPECT_TRUE(EndsWith(named, "Alpha.tra") || EndsWith(named, "Alpha.dat")) << named;
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, FailureReportTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
