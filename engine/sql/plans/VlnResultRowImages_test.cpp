// Sorted results that keep their rows' records beside the sort: the rows
// read back agree with SQLite's (ties, NULLs, texts, memos, rows wider
// than a page, empty and one-row inputs, a sort that spills); the images
// and the sort together stay within the cache share; and a row still shows
// its record as it is now once a source table changed after the fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

class RowImageTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    savedShare_ = session->CacheShare;
    r = MakeTable("r", {{"a", kTypeLongInt}, {"x", kTypeLongInt}, {"s", kTypeString, 12}, {"g", kTypeLargeInt}});
    Lite("CREATE TABLE r (a INTEGER, x INTEGER, s TEXT, g INTEGER)");
    uint32_t seed = 56;
    auto pick = [&](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int i = 1; i <= kRows; ++i) {
      const std::string x = pick(8) == 0 ? "NULL" : std::to_string(static_cast<int>(pick(50)) - 20);
      const std::string s =
          pick(9) == 0 ? "NULL" : "'" + std::string(1 + pick(5), static_cast<char>('a' + pick(4))) + "'";
      const std::string g = pick(7) == 0 ? "NULL" : std::to_string(static_cast<long long>(pick(1000)) * 4294967296LL);
      Insert(r, "r", std::to_string(i) + ", " + x + ", " + s + ", " + g);
    }
  }
  void TearDown() override {
    session->CacheShare = savedShare_;
    SqliteOracleTest::TearDown();
  }
  // The result of the last Run.
  TVlnResultSet* Last() { return dynamic_cast<TVlnResultSet*>(session->GetRelation(resultSlot)); }

  static constexpr int kRows = 3000;
  int r = 0;

 private:
  uint32_t savedShare_ = 0;
};

struct OrderCase {
  const char* ours;
  const char* lite;
};

// Ties are broken by SQLite's row id, our record order.
TEST_F(RowImageTest, SortedRowsAgreeWithSqlite) {
  const OrderCase cases[] = {
      {"SELECT a, x, s, g FROM r ORDER BY x", "SELECT a, x, s, g FROM r ORDER BY x, rowid"},
      {"SELECT a, x, s, g FROM r ORDER BY x DESC", "SELECT a, x, s, g FROM r ORDER BY x DESC, rowid"},
      {"SELECT s, a, x FROM r ORDER BY s, x DESC", "SELECT s, a, x FROM r ORDER BY s, x DESC, rowid"},
      {"SELECT g, s, x FROM r ORDER BY g DESC, s", "SELECT g, s, x FROM r ORDER BY g DESC, s, rowid"},
      {"SELECT x, a FROM r WHERE x > 25 ORDER BY x", "SELECT x, a FROM r WHERE x > 25 ORDER BY x, rowid"},
      {"SELECT a, x FROM r WHERE a = 17 ORDER BY x", "SELECT a, x FROM r WHERE a = 17 ORDER BY x, rowid"},
      {"SELECT a, x FROM r WHERE a < 0 ORDER BY x", "SELECT a, x FROM r WHERE a < 0 ORDER BY x, rowid"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.ours);
    EXPECT_EQ(Run(c.ours), LiteRows(c.lite));
    ASSERT_NE(Last(), nullptr);
    EXPECT_TRUE(Last()->HoldsRowImages());
    EXPECT_LE(Last()->LastSort().PeakBytes, Last()->LastSort().Budget);
  }
}

// A share that the images fit in half of and the keys overflow in the
// rest: the sort spills, and both stay within the share.
TEST_F(RowImageTest, ASpillingSortKeepsTheImagesWithinTheShare) {
  session->CacheShare = 144;  // KiB
  const char* ours = "SELECT s, x FROM r ORDER BY s DESC, x";
  EXPECT_EQ(Run(ours), LiteRows("SELECT s, x FROM r ORDER BY s DESC, x, rowid"));
  const TVlnResultSortStats& sort = Last()->LastSort();
  EXPECT_GT(sort.Runs, 0) << "the sort must spill";
  EXPECT_TRUE(Last()->HoldsRowImages());
  EXPECT_LE(sort.PeakBytes, sort.Budget);
}

// Rows wider than a page: carried where they fit half the share; where
// they do not, the rows are read from their records and the sort alone
// stays within the share.
TEST_F(RowImageTest, RowsWiderThanAPageAgreeWithAndWithoutImages) {
  std::vector<std::string> names;
  for (int c = 1; c <= 20; ++c) names.push_back("t" + std::to_string(c));
  std::vector<SqlTestColumn> columns{{"n", kTypeLongInt}};
  std::string liteColumns = "n INTEGER";
  for (const std::string& name : names) {
    columns.push_back({name.c_str(), kTypeString, 250});
    liteColumns += ", " + name + " TEXT";
  }
  const int wide = MakeTable("breit", columns);
  Lite("CREATE TABLE breit (" + liteColumns + ")");
  for (int i = 1; i <= 200; ++i) {
    std::string values = i % 11 == 0 ? "NULL" : std::to_string((i * 37) % 23);
    for (int c = 1; c <= 20; ++c)
      values += ", '" + std::string(240, static_cast<char>('a' + (i + c) % 26)) + std::to_string(i) + "'";
    Insert(wide, "breit", values);
  }
  ASSERT_GT(Relation(wide).GetRecordSize(), 4096);
  const std::string lite = "SELECT * FROM breit ORDER BY n DESC, rowid";
  for (const uint32_t share : {40960u, 512u}) {
    SCOPED_TRACE(share);
    session->CacheShare = share;
    EXPECT_EQ(Run("SELECT * FROM breit ORDER BY n DESC"), LiteRows(lite));
    EXPECT_EQ(Last()->HoldsRowImages(), share == 40960u);
    EXPECT_LE(Last()->LastSort().PeakBytes, Last()->LastSort().Budget);
  }
}

// Memos read through a carried row reach the text of their own record.
TEST_F(RowImageTest, MemosOfSortedRowsAreTheirRecordsTexts) {
  const int notes = MakeTable("notiz", {{"k", kTypeLongInt}, {"m", kTypeMemo, 0, 0}});
  const int keys[] = {5, 2, 9, 2, 7};
  for (int i = 0; i < 5; ++i) {
    TVlnAccessor& a = Accessor(notes);
    ASSERT_EQ(a.Append(), 0);
    ASSERT_EQ(a.SetFieldValue(1, SqlInt(keys[i])), 0);
    ASSERT_EQ(a.WriteMemo(2, "Notiz " + std::to_string(i + 1)), 0);
    ASSERT_EQ(a.Post(), 0);
  }
  Run("SELECT m, k FROM notiz ORDER BY k");
  ASSERT_TRUE(Last()->HoldsRowImages());
  std::vector<std::string> texts;
  for (int16_t s = held->First(); s == 0; s = held->Next()) {
    std::string text;
    held->ReadMemo(1, text, -1);
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Notiz 2", "Notiz 4", "Notiz 1", "Notiz 5", "Notiz 3"}));
}

// After the fill a record changes, through the table or through the
// result: the row shows it, as a row of a result without images does.
TEST_F(RowImageTest, ARowShowsItsRecordAsItIsAfterAChange) {
  TVlnResultSet* result = MakeResult({r}, {{r, 1}, {r, 2}}, u"a <= 4");
  ASSERT_EQ(result->SetSortOrder(u"-a"), 0);
  ASSERT_EQ(result->Fill(), 0);
  ASSERT_TRUE(result->HoldsRowImages());
  auto reader = Reader();
  const std::vector<std::string> before = Rows(*reader);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(before[1], "3|" + LiteRows("SELECT x FROM r WHERE a = 3")[0]);

  TVlnAccessor& table = Accessor(r);
  ASSERT_EQ(table.GoToRecord(3), 0);
  ASSERT_EQ(table.Edit(), 0);
  ASSERT_EQ(table.SetFieldValue(2, SqlInt(4711)), 0);
  ASSERT_EQ(table.Post(), 0) << session->Services()->GetErrorText();
  std::vector<std::string> after = Rows(*reader);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[1], "3|4711");
  EXPECT_FALSE(result->HoldsRowImages());

  // A refill carries images again; a change through the result reaches
  // the row as well.
  ASSERT_EQ(result->Fill(), 0);
  ASSERT_TRUE(result->HoldsRowImages());
  ASSERT_EQ(reader->GoToRecord(4), 0);
  ASSERT_EQ(reader->Edit(), 0);
  ASSERT_EQ(reader->SetFieldValue(2, SqlInt(-5)), 0);
  ASSERT_EQ(reader->Post(), 0) << session->Services()->GetErrorText();
  after = Rows(*reader);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[3], "1|-5");
}

}  // namespace
