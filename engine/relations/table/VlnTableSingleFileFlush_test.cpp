// A single-file database's table hands its changes to other processes at a
// flush outside a transaction without putting anything on disk, as a
// directory database's table does, unless it was opened with the hard
// flush; a transaction's end puts its changes on disk in both layouts.
// Another process sees every change once the table's lock is given back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "engine/storage/testsupport/DatabaseKindName.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr uint16_t kFlags = 15 | kOpenIndexes;

TestTableSpec Spec() {
  TestTableSpec spec;
  spec.columns = {{"Schluessel", kTypeString, 24}, {"Wert", kTypeLongInt}, {"Notiz", kTypeMemo}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}, {"ByWert", u"Wert"}};
  return spec;
}

struct FlushCase {
  const char* name;
  bool hardFlush;     // opened with the hard-flush flag
  bool transaction;   // the append inside a transaction
  bool expectSyncs;
};

class VlnTableSingleFileFlush : public ::testing::TestWithParam<bool> {};

TEST_P(VlnTableSingleFileFlush, OnlyAHardFlushOrATransactionsEndSyncsAndOthersSeeEveryChange) {
  const FlushCase cases[] = {
      {"default flush", false, false, false},
      {"hard flush", true, false, true},
      {"transaction", false, true, true},
      {"transaction with the hard flush", true, true, true},
  };
  std::unique_ptr<TableTestDatabase> db = TableTestDatabase::New(GetParam());
  {
    auto made = db->CreateAndOpen("T", Spec());
    ASSERT_TRUE(made);
    made->CloseAndRelease();
  }
  int32_t count = 0;
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = db->OpenTable("T", static_cast<uint16_t>(kFlags | (c.hardFlush ? kOpenHardFlush : 0)));
    ASSERT_TRUE(table);
    FileFaultInjector syncs({ThvFileChange::Sync, ThvFileChange::SyncFolder}, "", 0);
    if (c.transaction) db->Services().SetSessionFlags(kVlnTransactionFlag);
    std::vector<uint8_t> record = KeyValueRecord(*table, std::string("K") + c.name, ++count);
    TVlnBlobDataList pending;
    AddPending(*table, pending, "Notiz", std::string("memo of ") + c.name);
    ASSERT_EQ(table->AppendRecord(record.data(), &pending), count);
    if (c.transaction) {
      ASSERT_EQ(table->EndJournal(), 0);
      db->Services().SetSessionFlags(0);
    }
    while (table->GetWriteLockDepth() > 0) table->ReleaseWriteLock();
    // Given back as the unlock thread would: the flush that lets others in.
    table->SyncFileLock();
    EXPECT_EQ(syncs.Seen() > 0, c.expectSyncs) << syncs.Seen() << " syncs";
    const std::string location = db->Location();
    const bool single = GetParam();
    EXPECT_EQ(hvRunInChild([&] {
                TableTestDatabase other(location, 2, single);
                auto theirs = other.OpenTable("T", kFlags);
                if (!theirs) return 1;
                if (theirs->GetRecordCount() != count) return 2;
                return IntegrityProblems(*theirs, false).empty() ? 0 : 3;
              }),
              0);
    table->CloseAndRelease();
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, VlnTableSingleFileFlush, ::testing::Values(false, true), DatabaseKindName);

}  // namespace
