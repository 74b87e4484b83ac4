// A session's temporary tables are transient: no other process opens them
// and nothing of them has to outlive a crash, so they are made, filled,
// emptied and dropped without a sync, and nothing of them stays in the
// temporary folder; an ordinary table is still put on disk at every step.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/testsupport/OwnSyncCounter.h"
#include "engine/relations/testsupport/SchemaTestSupport.h"
#include "engine/storage/testsupport/DatabaseKindName.h"

namespace {

class TransientTableTest : public SchemaSessionTest {
 protected:
  // The temporary folder's files but its lock files.
  std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.File("tmp")))
      if (entry.path().extension() != ".net" && entry.path().extension() != ".mov")
        names.push_back(entry.path().filename().string());
    return names;
  }
  // Appends rows, empties the table, appends again and puts it on disk.
  static void Use(TVlnTable& table) {
    for (int i = 1; i <= 40; ++i) ASSERT_GT(AppendTextRow(table, {std::u16string(1, u'0' + i % 10)}), 0);
    ASSERT_EQ(table.DeleteAllRecords(), 0);
    EXPECT_EQ(table.GetRecordCount(), 0);
    ASSERT_GT(AppendTextRow(table, {u"7"}), 0);
    ASSERT_EQ(table.Flush(), 0);
    EXPECT_EQ(table.GetRecordCount(), 1);
  }

  // A memo column, so that a side file is made and has to go.
  const TVlnFieldSpecList columns = {VlnMakeFieldSpec("Wert", kTypeLongInt), VlnMakeFieldSpec("Text", kTypeMemo)};
};

TEST_P(TransientTableTest, ATemporaryTableIsMadeUsedAndDroppedWithoutASyncWhileAnOrdinaryOneSyncs) {
  // The folder's lock file is made and put on disk with the first table
  // opened there, once a session, as for every folder: counted from the
  // second table on.
  const int16_t first = session->CreateTemporaryTable("Zwischen", columns);
  ASSERT_GT(first, 0) << Services()->GetErrorText();
  ASSERT_EQ(session->DropTable(first, false), 0);
  {
    OwnSyncCounter syncs;
    const int16_t slot = session->CreateTemporaryTable("Zwischen", columns);
    ASSERT_GT(slot, 0) << Services()->GetErrorText();
    EXPECT_TRUE(Table(slot)->IsTransient());
    Use(*Table(slot));
    ASSERT_EQ(session->DropTable(slot, false), 0) << Services()->GetErrorText();
    EXPECT_EQ(syncs.Seen(), 0);
  }
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});

  OwnSyncCounter syncs;
  ASSERT_EQ(Create("Echt", columns), 0) << Services()->GetErrorText();
  const int64_t made = syncs.Seen();
  EXPECT_GT(made, 0) << "an ordinary table's files are on disk once it is made";
  const int slot = Open("Echt");
  ASSERT_GT(slot, 0);
  EXPECT_FALSE(Table(slot)->IsTransient());
  Use(*Table(slot));
  EXPECT_GT(syncs.Seen(), made) << "and after it was emptied";
}

// Gone also when it is closed, and when the session ends holding it.
TEST_P(TransientTableTest, ATemporaryTableLeavesNothingWhenTheSessionEndsHoldingIt) {
  const int16_t held = session->CreateTemporaryTable("Zwischen", columns);
  ASSERT_GT(held, 0) << Services()->GetErrorText();
  Use(*Table(held));
  const int16_t closed = session->CreateTemporaryTable("Zwischen", columns);
  ASSERT_GT(closed, 0);
  ASSERT_GT(AppendTextRow(*Table(closed), {u"1"}), 0);
  ASSERT_EQ(session->CloseTable(closed, true, true), 0);
  EXPECT_EQ(TemporaryFiles().size(), 2u);  // the held table's data and memo files
  session->CloseDatabase();
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransientTableTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
