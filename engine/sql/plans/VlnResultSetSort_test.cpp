// Sorting a large result within the session's cache share: the sort spills
// runs to a temporary file, the memory it held stays within the share, and
// the rows come out in the order std::stable_sort gives the same values
// (ties in plan order).  40,000 rows by default; VLN_RESULTSET_SORT_ROWS
// asks for more (1000000 is the size the sorter is built for).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/testsupport/ResultSetTestSupport.h"
#include "foundation/testsupport/EnvironmentCount.h"

namespace {

int32_t RowsWanted() {
  return EnvironmentCount("VLN_RESULTSET_SORT_ROWS", 40000);
}

struct Row {
  int32_t nr;
  int32_t wert;
  std::string kurz;
};

class ResultSetSortTest : public ResultSetTest {
 protected:
  void SetUp() override {
    ResultSetTest::SetUp();
    savedShare_ = session->CacheShare;
    gross = MakeTable("Gross", {{"Nr", kTypeLongInt}, {"Betrag", kTypeLongInt}, {"Kennung", kTypeString, 4}});
    TVlnRelation& table = Relation(gross);
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()), 0);
    RelationLockScope lock(table, true);
    ASSERT_EQ(lock.status(), 0);
    uint32_t seed = 99;
    const int32_t n = RowsWanted();
    rows.reserve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
      seed = seed * 1103515245u + 12345u;
      Row row{i, static_cast<int32_t>((seed >> 8) % 5000), std::string(4, 'A')};
      for (char& c : row.kurz) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('A' + (seed >> 16) % 3);
      }
      ASSERT_EQ(table.InitRecord(record.data()), 0);
      table.PutIntegerOf(record.data(), 1, row.nr, false);
      table.PutIntegerOf(record.data(), 2, row.wert, false);
      table.PutStringOf(record.data(), 3, row.kurz, false);
      ASSERT_EQ(table.AppendRecord(record.data(), nullptr), i);
      rows.push_back(row);
    }
  }
  // The share is counted into the page cache's limit while the database is
  // open and taken out again at close: it goes back before the close.
  void TearDown() override {
    session->CacheShare = savedShare_;
    ResultSetTest::TearDown();
  }

  int gross = 0;
  std::vector<Row> rows;

 private:
  uint32_t savedShare_ = 0;
};

TEST_F(ResultSetSortTest, ALargeSortSpillsAndStaysWithinTheCacheShare) {
  TVlnResultSet* result = MakeResult({gross}, {{gross, 1}, {gross, 2}, {gross, 3}});
  ASSERT_EQ(result->SetSortOrder(u"-Betrag, Kennung"), 0);
  session->CacheShare = 256;  // KiB
  ASSERT_EQ(result->Fill(), 0) << session->Services()->GetErrorText();

  const TVlnResultSortStats& sort = result->LastSort();
  EXPECT_EQ(sort.Keys, static_cast<int64_t>(rows.size()));
  EXPECT_EQ(sort.Budget, 256u * 1024u);
  EXPECT_LE(sort.PeakBytes, sort.Budget);
  EXPECT_GT(sort.Runs, 1) << "the keys do not fit the share: the sort must spill";
  // Four bytes a row for the tuples, with the store's growth.
  EXPECT_LE(result->Rows().Bytes(), rows.size() * sizeof(int32_t) * 2);

  std::vector<Row> expected = rows;
  std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
    return a.wert != b.wert ? a.wert > b.wert : a.kurz < b.kurz;
  });
  ASSERT_EQ(result->GetRecordCount(), static_cast<int32_t>(expected.size()));
  for (int32_t n = 1; n <= result->GetRecordCount(); ++n)
    ASSERT_EQ(result->Rows().FirstRecord(n), expected[static_cast<size_t>(n - 1)].nr) << "row " << n;
  // Values read through an accessor at a few places.
  auto reader = Reader();
  for (int32_t n : {1, 2, result->GetRecordCount() / 2, result->GetRecordCount()}) {
    ASSERT_EQ(reader->GoToRecord(n), 0);
    TVlnVariant wert;
    ASSERT_EQ(reader->GetFieldData(2, wert), 0);
    EXPECT_EQ(static_cast<int32_t>(VlnVarAsFloat(wert)), expected[static_cast<size_t>(n - 1)].wert) << "row " << n;
  }

  // A row limit keeps the first rows of the whole sort.
  result->SetMaxRows(100);
  ASSERT_EQ(result->Fill(), 0);
  ASSERT_EQ(result->GetRecordCount(), 100);
  EXPECT_EQ(result->LastSort().Keys, static_cast<int64_t>(rows.size()));
  for (int32_t n = 1; n <= 100; ++n) ASSERT_EQ(result->Rows().FirstRecord(n), expected[static_cast<size_t>(n - 1)].nr);
}

TEST_F(ResultSetSortTest, ASortThatCannotSpillFailsWithError99AndGivesEverythingBack) {
  TVlnResultSet* result = MakeResult({gross}, {{gross, 1}, {gross, 2}});
  ASSERT_EQ(result->SetSortOrder(u"Betrag"), 0);
  session->CacheShare = 64;  // KiB
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent-vln-directory/", 1);
  const int16_t status = result->Fill();
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(status, -99);
  EXPECT_EQ(session->Services()->ErrorNumber(), -99);
  EXPECT_EQ(result->GetRecordCount(), 0) << "no partial result";
  EXPECT_EQ(Relation(gross).GetReadLockDepth(), 0) << "the read lock went back";
  TVlnAccessor* accessor = result->GetContext()->GetAccessorAt(0);
  EXPECT_EQ(accessor->OrderKind(), kOrderRecord);
  // With a temporary directory again the same result fills.
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_EQ(result->GetRecordCount(), static_cast<int32_t>(rows.size()));
}

TEST_F(ResultSetSortTest, ASortThatFitsTheShareStaysInMemory) {
  TVlnResultSet* result = MakeResult({gross}, {{gross, 2}, {gross, 1}}, u"Betrag < 50");
  ASSERT_EQ(result->SetSortOrder(u"Betrag"), 0);
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_EQ(result->LastSort().Runs, 0);
  std::vector<int32_t> expected;
  std::vector<Row> small;
  for (const Row& r : rows)
    if (r.wert < 50) small.push_back(r);
  std::stable_sort(small.begin(), small.end(), [](const Row& a, const Row& b) { return a.wert < b.wert; });
  for (const Row& r : small) expected.push_back(r.nr);
  std::vector<int32_t> got;
  for (int32_t n = 1; n <= result->GetRecordCount(); ++n) got.push_back(result->Rows().FirstRecord(n));
  EXPECT_EQ(got, expected);
}

}  // namespace
