// A bulk load inside one session transaction, as an application makes it:
// thousands of appends whose keys come in ascending, descending or random
// order, duplicates in the non-unique index, one unique key twice in the
// middle.  What the load leaves must not depend on how the keys reach the
// index: the refused row alone is missing, every index walks in key order
// and agrees with the records; a rollback or a killed process leaves the
// old table whole, and a reader in another process never sees half a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using BulkLoadTest = TransactionDatabaseTest;

enum class KeyOrder { Ascending, Descending, Random };

// The row of a load: its unique name and its value, which repeats every
// 13 rows (so the value index holds runs of equal keys).
struct LoadRow {
  std::string name;
  int32_t value;
};

// Rows 0..count-1 in the given key order; names sort as their numbers.
std::vector<LoadRow> LoadRows(int count, KeyOrder order, uint32_t seed) {
  std::vector<int> numbers(static_cast<size_t>(count));
  std::iota(numbers.begin(), numbers.end(), 0);
  if (order == KeyOrder::Descending) std::reverse(numbers.begin(), numbers.end());
  if (order == KeyOrder::Random) std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
  std::vector<LoadRow> rows;
  for (int k : numbers) {
    char name[24];
    std::snprintf(name, sizeof name, "load-%07d", k);
    rows.push_back({name, k % 13});
  }
  return rows;
}

int LoadSize() { return EnvironmentCount("VLN_BULK_LOAD_ROWS", 3000); }

// Appends the rows; halfway, one row whose name was loaded before, which
// the unique index must refuse.  0 when every row went in as expected.
int32_t LoadWithOneDuplicate(TransactionDatabase& db, int slot, const std::vector<LoadRow>& rows) {
  const size_t half = rows.size() / 2;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i == half) {
      TVlnTable& table = db.Table(slot);
      const int32_t before = table.GetRecordCount();
      const int32_t refused = db.AppendRow(slot, rows[i / 3].name, 99, "", "");
      if (refused != -vleNotUnique) return refused < 0 ? refused : -1;
      if (table.GetRecordCount() != before) return -2;
    }
    const std::string memo = i % 10 == 0 ? "memo of " + rows[i].name : "";
    const int32_t n = db.AppendRow(slot, rows[i].name, rows[i].value, memo, "");
    if (n <= 0) return n < 0 ? n : -3;
  }
  return 0;
}

// Record numbers in the order an index walks them.
std::vector<int32_t> IndexOrder(TVlnTable& table, const std::string& indexName) {
  std::vector<int32_t> order;
  EXPECT_GE(table.ReadLock(), 0);
  for (int slot = table.GetFirstIndexNo(); slot <= table.GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = table.GetIndex(slot);
    if (!index || index->IndexName != indexName || !table.EnsureIndexOpen(slot, true)) continue;
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()), 0);
    for (int step = VlnIndexFirst(*index, key.data()); step == 0 && order.size() <= 10000000;
         step = VlnIndexSeekNext(*index, key.data()))
      order.push_back(ThvMemory::ReadInteger(key.data(), 0));
  }
  table.ReleaseReadLock();
  return order;
}

// What the table must hold after the load on top of `before` old rows:
// the old rows, then the loaded ones in append order; the name index walks
// in name order, the value index in value order, equal values by record
// number.
void ExpectLoaded(TransactionDatabase& db, int slot, int32_t before, const std::vector<LoadRow>& rows) {
  TVlnTable& table = db.Table(slot);
  ASSERT_EQ(table.GetRecordCount(), before + static_cast<int32_t>(rows.size()));
  std::vector<std::pair<std::string, int32_t>> names;
  std::vector<std::pair<int32_t, int32_t>> values;
  for (int32_t n = 1; n <= table.GetRecordCount(); ++n) {
    const std::vector<uint8_t> record = ReadRecordOf(table, n);
    const std::string name = TextOf(table, record, "Name");
    const int32_t value = NumberOf(table, record, "Wert");
    if (n > before) {
      const LoadRow& row = rows[static_cast<size_t>(n - before - 1)];
      ASSERT_EQ(name, row.name) << "record " << n;
      ASSERT_EQ(value, row.value) << "record " << n;
    }
    names.emplace_back(name, n);
    values.emplace_back(value, n);
  }
  std::sort(names.begin(), names.end());
  std::sort(values.begin(), values.end());
  std::vector<int32_t> byName, byValue;
  for (const auto& [name, n] : names) byName.push_back(n);
  for (const auto& [value, n] : values) byValue.push_back(n);
  EXPECT_EQ(IndexOrder(table, "ByName"), byName);
  EXPECT_EQ(IndexOrder(table, "ByWert"), byValue);
  const std::vector<std::string> problems = IntegrityProblems(table, false);
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

TEST_P(BulkLoadTest, KeysInAnyOrderLandInKeyOrderAndTheRefusedDuplicateAloneIsMissing) {
  db->Create(2);
  const std::pair<const char*, KeyOrder> cases[] = {
      {"Alpha", KeyOrder::Ascending}, {"Beta", KeyOrder::Descending}, {"Gamma", KeyOrder::Random}};
  std::vector<std::vector<LoadRow>> loads;
  ASSERT_EQ(session->StartTransaction(), 0);
  for (const auto& [name, order] : cases) {
    SCOPED_TRACE(name);
    loads.push_back(LoadRows(LoadSize(), order, 20261215));
    ASSERT_EQ(LoadWithOneDuplicate(*db, db->OpenTable(name), loads.back()), 0)
        << session->Services()->GetErrorText();
    // Inside the transaction the load reads back as it will stand.
    ExpectLoaded(*db, db->OpenTable(name), 2, loads.back());
  }
  ASSERT_EQ(session->EndTransaction(true), 0);
  db->Close();
  db->Open();
  for (size_t t = 0; t < loads.size(); ++t) {
    SCOPED_TRACE(cases[t].first);
    ExpectLoaded(*db, db->OpenTable(cases[t].first), 2, loads[t]);
  }
}

TEST_P(BulkLoadTest, ARolledBackLoadLeavesTheOldTableWhole) {
  db->Create(4);
  const auto before = db->Contents();
  ASSERT_EQ(session->StartTransaction(), 0);
  for (const char* name : kTransactionTables)
    ASSERT_EQ(LoadWithOneDuplicate(*db, db->OpenTable(name), LoadRows(LoadSize(), KeyOrder::Random, 7)), 0) << name;
  ASSERT_EQ(session->EndTransaction(false), 0);
  EXPECT_EQ(db->Contents(), before);
  auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
  db->Close();
  db->Open();
  EXPECT_EQ(db->Contents(), before);
  problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(BulkLoadTest, AProcessKilledInTheMiddleOfALoadLeavesTheOldTableWhole) {
  db->Create(4);
  const auto before = db->Contents();
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  const int rows = LoadSize();
  // Forked with the database closed here.
  ThvChildProcess child([location, kind, rows](ThvChildProcess& self) {
    ChildSession theirs(location, kind);
    if (!theirs.Opened()) return 1;
    const int slot = theirs.Db().OpenTable("Alpha");
    if (slot <= 0 || theirs.Session().StartTransaction() != 0) return 2;
    const std::vector<LoadRow> load = LoadRows(rows, KeyOrder::Random, 11);
    for (size_t i = 0; i < load.size(); ++i) {
      if (theirs.Db().AppendRow(slot, load[i].name, load[i].value, "", "") <= 0) return 3;
      if (i == load.size() / 2) self.Send('h');
    }
    self.Send('e');
    self.Receive();  // killed while it waits, before any commit
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'h');
  child.Kill();
  db->Open();
  EXPECT_EQ(db->Contents(), before);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  const auto problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(BulkLoadTest, AReaderInAnotherProcessSeesTheOldTableOrNoneUntilTheCommitThenAll) {
  db->Create(4);
  const auto before = db->Contents();
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  const std::vector<LoadRow> load = LoadRows(LoadSize(), KeyOrder::Random, 13);
  // The loader is the child, so that this process opens the database only
  // after the fork.
  ThvChildProcess child([location, kind, load](ThvChildProcess& self) {
    ChildSession theirs(location, kind);
    if (!theirs.Opened()) return 1;
    const int slot = theirs.Db().OpenTable("Alpha");
    if (slot <= 0 || theirs.Session().StartTransaction() != 0) return 2;
    for (size_t i = 0; i < load.size(); ++i) {
      if (theirs.Db().AppendRow(slot, load[i].name, load[i].value, "", "") <= 0) return 3;
      if (i == load.size() / 2) {
        self.Send('h');
        if (self.Receive() != 'g') return 4;
      }
    }
    if (theirs.Session().EndTransaction(true) != 0) return 5;
    self.Send('c');
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'h');
  db->Open();
  {
    // The loader's write lock refuses the open (104) or the read; what is
    // read is the old table.
    ShortLockWaits quick;
    const int16_t slot = session->OpenTable("Alpha", u"", 15, true, 0, false, false);
    if (slot > 0) {
      const std::vector<RecordValues> during = TableContents(db->Table(slot));
      const bool refused = during.size() == 1 && during[0].fields == std::vector<std::string>{"<no read lock>"};
      EXPECT_TRUE(refused || during == before[0]) << during.size() << " records read halfway through the load";
    } else {
      EXPECT_EQ(slot, -vleTableLocked) << session->Services()->GetErrorText();
    }
  }
  child.Send('g');
  ASSERT_EQ(child.Receive(), 'c');
  ASSERT_EQ(child.Join(), 0);
  ExpectLoaded(*db, db->OpenTable("Alpha"), 4, load);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BulkLoadTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
