// Tables created, dropped and renamed while another table's commit fails.
// In a single file a failed commit takes back everything since the last
// commit, whoever wrote it; the files a create, drop or rename made, deleted
// or renamed must either be on disk before the operation returns, or the
// operation must report the failure at once and leave the table whole.
// Whatever happens, after closing and reopening every table agrees with
// itself and shows what its session was told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"

namespace {

using EntryCommitBase = TransactionDatabaseTest;

class EntryCommitTest : public EntryCommitBase {
 protected:
  void TearDown() override {
    other_.reset();
    EntryCommitBase::TearDown();
  }

  // A second session of the process with "Alpha" open.
  void PrepareAnotherSession() {
    other_ = std::make_unique<OtherSession>(db->Location(), GetParam());
    ASSERT_TRUE(other_->Started());
    otherAlpha_ = other_->Db().OpenTable("Alpha");
  }

  // It appends a row and flushes while the disk refuses every sync, right
  // after the change under test (before the single file's idle commit
  // could put that change on disk): in a single file the commit fails and
  // takes back whatever waited for it.
  void FailAnotherSessionsCommit() {
    ASSERT_TRUE(other_);
    TransactionDatabase& otherDb = other_->Db();
    ASSERT_GT(otherDb.AppendRow(otherAlpha_, "Alpha-late", 77, "late memo", "late blob"), 0);
    {
      EverySyncFails faults;
      const int16_t flushed = otherDb.Table(otherAlpha_).Flush();
      if (GetParam() == 1) {
        EXPECT_EQ(flushed, -vleWriteError);
        EXPECT_TRUE(faults.Fired());
      }
    }
    // The disk is back; the flush that works settles the failure.
    EXPECT_EQ(otherDb.Table(otherAlpha_).Flush(), 0);
    HearIdleFailures();
    other_.reset();
  }

  // Through the session, as a program creates a table.
  int16_t CreateTableDelta() {
    const TVlnFieldSpecList columns = {VlnMakeFieldSpec("Name", kTypeString, 24, 0),
                                       VlnMakeFieldSpec("Wert", kTypeLongInt, 0, 0),
                                       VlnMakeFieldSpec("Notiz", kTypeMemo, 0, 0),
                                       VlnMakeFieldSpec("Bild", kTypeBlob, 0, 0)};
    return session->CreateTable("Delta", "", nullptr, false, nullptr, nullptr, nullptr, columns, 0, 5, u"", temNone);
  }

  // Nothing of this session waits for an idle flush or commit while the
  // disk fails: the operation under test makes the only commit.
  void CloseAllTables() {
    for (const char* name : kTransactionTables) {
      const int slot = session->FindTable(name);
      if (slot > 0) {
        ASSERT_EQ(session->CloseTable(slot, true, true), 0) << name;
      }
    }
  }

  // A commit the single file's idle thread could not make while the disk
  // failed is told to the next sync (or the close); heard here, once the
  // disk is back.
  void HearIdleFailures() {
    try {
      session->Services()->DatabaseFileSystem()->SyncFolderOf(db->Location());
    } catch (const Exception&) {
    }
  }

  bool TableExists(const std::string& name) {
    return VlnTableFileExists(session, session->TablePath(name));
  }

  // After closing and reopening: the tables named agree with themselves,
  // and the others are gone.
  void ExpectAfterReopen(const std::vector<std::string>& present, const std::vector<std::string>& absent) {
    db->Close();
    db->Open();
    for (const std::string& name : present) {
      ASSERT_TRUE(TableExists(name)) << name;
      const int slot = db->OpenTable(name);
      ASSERT_GT(slot, 0) << name;
      const std::vector<std::string> problems = IntegrityProblems(db->Table(slot), false);
      EXPECT_TRUE(problems.empty()) << name << ": " << problems.front();
    }
    for (const std::string& name : absent) EXPECT_FALSE(TableExists(name)) << name;
  }

  std::vector<RecordValues> ContentsOf(const std::string& name) { return TableContents(db->Table(db->OpenTable(name))); }

 private:
  std::unique_ptr<OtherSession> other_;
  int otherAlpha_ = 0;
};

// --- a later commit of another table fails ------------------------------------------------

TEST_P(EntryCommitTest, ADroppedTableStaysGone) {
  db->Create(2);
  const std::vector<RecordValues> gamma = ContentsOf("Gamma");
  ASSERT_EQ(session->CloseTable(db->OpenTable("Beta"), true, true), 0);
  PrepareAnotherSession();
  ASSERT_EQ(session->DeleteTable("Beta", u"", 0, {}), 0) << session->Services()->GetErrorText();
  FailAnotherSessionsCommit();

  // The session that dropped it finds it gone, now and after reopening.
  EXPECT_FALSE(TableExists("Beta"));
  EXPECT_LT(session->OpenTable("Beta", u"", 15, true, 0, false, false), 0);
  ExpectAfterReopen({"Alpha", "Gamma"}, {"Beta"});
  EXPECT_EQ(ContentsOf("Gamma"), gamma);
}

TEST_P(EntryCommitTest, ARenamedTableKeepsItsNewName) {
  db->Create(2);
  const std::vector<RecordValues> gamma = ContentsOf("Gamma");
  ASSERT_EQ(session->CloseTable(db->OpenTable("Gamma"), true, true), 0);
  PrepareAnotherSession();
  ASSERT_EQ(session->RenameTable("Gamma", "Delta", u""), 0) << session->Services()->GetErrorText();
  FailAnotherSessionsCommit();

  const int delta = db->OpenTable("Delta");
  ASSERT_GT(delta, 0);
  EXPECT_EQ(TableContents(db->Table(delta)), gamma);
  ASSERT_GT(db->AppendRow(delta, "Delta-1", 5, "memo", "blob"), 0);
  ASSERT_EQ(db->Table(delta).Flush(), 0);
  const std::vector<RecordValues> shown = TableContents(db->Table(delta));
  ExpectAfterReopen({"Alpha", "Beta", "Delta"}, {"Gamma"});
  EXPECT_EQ(ContentsOf("Delta"), shown);
}

TEST_P(EntryCommitTest, ACreatedTableStays) {
  db->Create(1);
  PrepareAnotherSession();
  ASSERT_EQ(CreateTableDelta(), 0) << session->Services()->GetErrorText();
  FailAnotherSessionsCommit();

  const int delta = db->OpenTable("Delta");
  ASSERT_GT(delta, 0);
  ASSERT_GE(db->Table(delta).ParseIndexDefinition("ByName", u"Name", true, 0, nullptr), 0);
  ASSERT_GT(db->AppendRow(delta, "Delta-1", 5, "memo", "blob"), 0);
  ASSERT_EQ(db->Table(delta).Flush(), 0);
  const std::vector<RecordValues> shown = TableContents(db->Table(delta));
  ExpectAfterReopen({"Alpha", "Beta", "Gamma", "Delta"}, {});
  EXPECT_EQ(ContentsOf("Delta"), shown);
}

TEST_P(EntryCommitTest, ANewIndexStays) {
  db->Create(3);
  const int gamma = db->OpenTable("Gamma");
  PrepareAnotherSession();
  const int16_t made = db->Table(gamma).ParseIndexDefinition("ByWertToo", u"Wert", false, 0, nullptr);
  ASSERT_GE(made, 0) << session->Services()->GetErrorText();
  FailAnotherSessionsCommit();

  // Its own idle flush may have met the failing disk too: a flush that
  // works settles that.
  ASSERT_EQ(db->Table(gamma).Flush(), 0);
  ASSERT_GT(db->AppendRow(gamma, "Gamma-late", 9, "memo", "blob"), 0);
  ASSERT_EQ(db->Table(gamma).Flush(), 0);
  const std::vector<RecordValues> shown = TableContents(db->Table(gamma));
  ExpectAfterReopen({"Alpha", "Beta", "Gamma"}, {});
  TVlnTable& reopened = db->Table(db->OpenTable("Gamma"));
  EXPECT_GE(reopened.FindIndexByName("ByWertToo"), 0);
  EXPECT_EQ(TableContents(reopened), shown);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EntryCommitTest, ::testing::Values(0, 1), DatabaseKindName);

// --- the commit that ends the change fails ----------------------------------------------------

// Only a single file commits its entries: a directory database's syncs of
// files never touch a folder's entries.
using FailingEntryCommitTest = EntryCommitTest;

TEST_P(FailingEntryCommitTest, ADropThatCannotReachTheDiskIsReportedAndLeavesTheTableWhole) {
  db->Create(2);
  const std::vector<RecordValues> beta = ContentsOf("Beta");
  CloseAllTables();
  {
    // Only the single file's first commit fails: the drop's one commit.
    // None of its deletions may reach the disk without the others.
    FileFaultInjector faults({ThvFileChange::Sync}, ".vlnd-journal", 1, 5, FileFaultInjector::kOnce);
    EXPECT_EQ(session->DeleteTable("Beta", u"", 0, {}), -vleWriteError);
    EXPECT_TRUE(faults.Fired());
  }
  HearIdleFailures();
  ASSERT_TRUE(TableExists("Beta"));
  EXPECT_EQ(ContentsOf("Beta"), beta);
  ExpectAfterReopen({"Alpha", "Beta", "Gamma"}, {});
  EXPECT_EQ(ContentsOf("Beta"), beta);
  // And it can be dropped once the disk is back.
  ASSERT_EQ(session->CloseTable(db->OpenTable("Beta"), true, true), 0);
  ASSERT_EQ(session->DeleteTable("Beta", u"", 0, {}), 0) << session->Services()->GetErrorText();
  ExpectAfterReopen({"Alpha", "Gamma"}, {"Beta"});
}

TEST_P(FailingEntryCommitTest, ARenameThatCannotReachTheDiskIsReportedAndKeepsTheOldName) {
  db->Create(2);
  const std::vector<RecordValues> gamma = ContentsOf("Gamma");
  CloseAllTables();
  {
    FileFaultInjector faults({ThvFileChange::Sync}, ".vlnd-journal", 1, 5, FileFaultInjector::kOnce);
    EXPECT_LT(session->RenameTable("Gamma", "Delta", u""), 0);
    EXPECT_TRUE(faults.Fired());
  }
  HearIdleFailures();
  EXPECT_FALSE(TableExists("Delta"));
  ASSERT_TRUE(TableExists("Gamma"));
  EXPECT_EQ(ContentsOf("Gamma"), gamma);
  ExpectAfterReopen({"Alpha", "Beta", "Gamma"}, {"Delta"});
  EXPECT_EQ(ContentsOf("Gamma"), gamma);
}

TEST_P(FailingEntryCommitTest, ACreateThatCannotReachTheDiskIsReportedAndLeavesTheNameFree) {
  db->Create(1);
  {
    EverySyncFails faults;
    EXPECT_LT(CreateTableDelta(), 0);
    EXPECT_TRUE(faults.Fired());
  }
  HearIdleFailures();
  EXPECT_FALSE(TableExists("Delta"));
  ExpectAfterReopen({"Alpha", "Beta", "Gamma"}, {"Delta"});
  ASSERT_EQ(CreateTableDelta(), 0) << session->Services()->GetErrorText();
  ExpectAfterReopen({"Delta"}, {});
}

TEST_P(FailingEntryCommitTest, AnIndexThatCannotReachTheDiskIsReportedAndLeavesTheTableWhole) {
  db->Create(3);
  const std::vector<RecordValues> before = ContentsOf("Gamma");
  CloseAllTables();
  const int gamma = db->OpenTable("Gamma");
  ASSERT_EQ(db->Table(gamma).Flush(), 0);
  {
    // The single file's first commit fails: the one that puts the new
    // index file on disk.
    FileFaultInjector faults({ThvFileChange::Sync}, ".vlnd-journal", 1, 5, FileFaultInjector::kOnce);
    EXPECT_LT(db->Table(gamma).ParseIndexDefinition("ByWertToo", u"Wert", false, 0, nullptr), 0);
    EXPECT_TRUE(faults.Fired());
  }
  HearIdleFailures();
  EXPECT_LT(db->Table(gamma).FindIndexByName("ByWertToo"), 0);
  ExpectAfterReopen({"Alpha", "Beta", "Gamma"}, {});
  TVlnTable& reopened = db->Table(db->OpenTable("Gamma"));
  EXPECT_LT(reopened.FindIndexByName("ByWertToo"), 0);
  EXPECT_EQ(TableContents(reopened), before);
  // The name is free again once the disk is back.
  ASSERT_GE(reopened.ParseIndexDefinition("ByWertToo", u"Wert", false, 0, nullptr), 0)
      << session->Services()->GetErrorText();
  ExpectAfterReopen({"Gamma"}, {});
}

INSTANTIATE_TEST_SUITE_P(SingleFile, FailingEntryCommitTest, ::testing::Values(1), DatabaseKindName);

}  // namespace
