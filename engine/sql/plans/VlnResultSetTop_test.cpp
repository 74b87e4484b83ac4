// TOP n of an ordered result: the n rows that come first in the sort order,
// ties in plan order (record order for one table), NULLs where the sort
// puts them, checked against SQLite with its row id as the last key; and
// the sort holds only those n rows, not every row of the plan.  The whole
// sort is held to the same order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

class ResultSetTopTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    t = MakeTable("t", {{"a", kTypeLongInt}, {"x", kTypeLongInt}, {"s", kTypeString, 12}});
    u = MakeTable("u", {{"k", kTypeLongInt}, {"y", kTypeLongInt}});
    Lite("CREATE TABLE t (a INTEGER, x INTEGER, s TEXT)");
    Lite("CREATE TABLE u (k INTEGER, y INTEGER)");
    // Few distinct values: many ties, and NULLs in every sort column.
    std::mt19937 rng(56);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto intOrNull = [&](int n) { return pick(8) == 0 ? std::string("NULL") : std::to_string(pick(n)); };
    for (int i = 1; i <= kRows; ++i) {
      const std::string s = pick(9) == 0 ? "NULL" : "'" + std::string(1, static_cast<char>('a' + pick(4))) + "'";
      Insert(t, "t", std::to_string(i) + ", " + intOrNull(7) + ", " + s);
    }
    for (int i = 1; i <= 40; ++i) Insert(u, "u", intOrNull(7) + ", " + std::to_string(i));
  }

  static constexpr int kRows = 600;
  int t = 0, u = 0;
};

// Ours with TOP against SQLite with LIMIT, whose row id (the insertion
// order, our record order) breaks the ties the way our plan order does.
struct TopCase {
  const char* ours;
  const char* lite;
};

const TopCase kTopCases[] = {
    {"SELECT TOP 10 a, x FROM t ORDER BY x", "SELECT a, x FROM t ORDER BY x, rowid LIMIT 10"},
    {"SELECT TOP 10 a, x FROM t ORDER BY x DESC", "SELECT a, x FROM t ORDER BY x DESC, rowid LIMIT 10"},
    {"SELECT TOP 1 a, x FROM t ORDER BY x DESC", "SELECT a, x FROM t ORDER BY x DESC, rowid LIMIT 1"},
    // The cut falls inside a run of equal keys.
    {"SELECT TOP 77 a, x FROM t ORDER BY x", "SELECT a, x FROM t ORDER BY x, rowid LIMIT 77"},
    {"SELECT TOP 120 a, x, s FROM t ORDER BY s, x DESC", "SELECT a, x, s FROM t ORDER BY s, x DESC, rowid LIMIT 120"},
    {"SELECT TOP 25 a, x FROM t WHERE x >= 3 ORDER BY x", "SELECT a, x FROM t WHERE x >= 3 ORDER BY x, rowid LIMIT 25"},
    // More wanted than there are.
    {"SELECT TOP 5000 a, x FROM t ORDER BY x", "SELECT a, x FROM t ORDER BY x, rowid LIMIT 5000"},
    // Two tables: the tuple of both records is what is kept.
    {"SELECT TOP 30 t.a, u.y FROM t, u WHERE t.x = u.k ORDER BY u.y DESC, t.a",
     "SELECT t.a, u.y FROM t, u WHERE t.x = u.k ORDER BY u.y DESC, t.a LIMIT 30"},
};

TEST_F(ResultSetTopTest, TopOfAnOrderAgreesWithSqliteTiesAndNullsIncluded) {
  for (const TopCase& c : kTopCases) {
    SCOPED_TRACE(c.ours);
    EXPECT_EQ(Run(c.ours), LiteRows(c.lite));
  }
}

// Whole numbers of every width as the only key, where the fill looks at
// the value before it builds the row: extremes, NULLs and runs of equal
// values that the cut falls into, both directions.
TEST_F(ResultSetTopTest, TopOfWholeNumbersOfEveryWidthAgreesWithSqlite) {
  const int w = MakeTable("w", {{"b", kTypeByte}, {"k", kTypeSmallInt}, {"l", kTypeLongInt}, {"nr", kTypeLongInt}});
  Lite("CREATE TABLE w (b INTEGER, k INTEGER, l INTEGER, nr INTEGER)");
  std::mt19937 rng(5656);
  const char* const bytes[] = {"0", "1", "7", "255", "NULL"};
  const char* const smalls[] = {"-32768", "-1", "0", "5", "32767", "NULL"};
  const char* const longs[] = {"-2147483648", "-3", "0", "3", "2147483647", "NULL"};
  for (int i = 1; i <= 400; ++i)
    Insert(
        w, "w",
        std::string(bytes[rng() % 5]) + ", " + smalls[rng() % 6] + ", " + longs[rng() % 6] + ", " + std::to_string(i));
  for (const char* column : {"b", "k", "l"}) {
    for (const char* direction : {"", " DESC"}) {
      for (int top : {1, 3, 60, 150, 399, 401}) {
        const std::string order = std::string(" ORDER BY ") + column + direction;
        const std::string ours = "SELECT TOP " + std::to_string(top) + " nr, " + column + " FROM w" + order;
        SCOPED_TRACE(ours);
        EXPECT_EQ(Run(ours), LiteRows("SELECT nr, " + std::string(column) + " FROM w" + order + ", rowid LIMIT " +
                                      std::to_string(top)));
      }
      const std::string filtered = std::string(" FROM w WHERE nr > 200 ORDER BY ") + column + direction;
      SCOPED_TRACE(filtered);
      const std::string selected = std::string("nr, ") + column + filtered;
      EXPECT_EQ(Run("SELECT TOP 20 " + selected), LiteRows("SELECT " + selected + ", rowid LIMIT 20"));
    }
  }
}

// The whole sort (no TOP: every key through the external sort) in the same
// order: mixed directions, text, NULLs and ties over one and two tables.
TEST_F(ResultSetTopTest, WholeSortAgreesWithSqliteTiesAndNullsIncluded) {
  const TopCase cases[] = {
      {"SELECT a, x FROM t ORDER BY x", "SELECT a, x FROM t ORDER BY x, rowid"},
      {"SELECT a, x FROM t ORDER BY x DESC", "SELECT a, x FROM t ORDER BY x DESC, rowid"},
      {"SELECT a, x, s FROM t ORDER BY s, x DESC", "SELECT a, x, s FROM t ORDER BY s, x DESC, rowid"},
      {"SELECT a, x, s FROM t ORDER BY s DESC, x, a DESC", "SELECT a, x, s FROM t ORDER BY s DESC, x, a DESC"},
      {"SELECT t.a, u.y FROM t, u WHERE t.x = u.k ORDER BY u.y DESC, t.a",
       "SELECT t.a, u.y FROM t, u WHERE t.x = u.k ORDER BY u.y DESC, t.a"},
  };
  for (const TopCase& c : cases) {
    SCOPED_TRACE(c.ours);
    EXPECT_EQ(Run(c.ours), LiteRows(c.lite));
  }
}

// The whole sort at two shares: one it fits in (the rows' records kept
// beside it), and one so small that its keys go out in runs and every row
// is read back from its records under the result's lock over its tables.  Same rows either way, ties and NULLs
// where SQLite puts them.
TEST_F(ResultSetTopTest, WholeSortAgreesWithSqliteWhetherItFitsOrSpills) {
  const TopCase cases[] = {
      {"SELECT a, x FROM t ORDER BY x", "SELECT a, x FROM t ORDER BY x, rowid"},
      {"SELECT a, x, s FROM t ORDER BY x DESC, s", "SELECT a, x, s FROM t ORDER BY x DESC, s, rowid"},
      {"SELECT a, s FROM t ORDER BY s DESC", "SELECT a, s FROM t ORDER BY s DESC, rowid"},
      {"SELECT t.x, u.y, t.a FROM t, u WHERE t.x = u.k ORDER BY t.x, u.y DESC, t.a",
       "SELECT t.x, u.y, t.a FROM t, u WHERE t.x = u.k ORDER BY t.x, u.y DESC, t.a"},
  };
  const uint32_t saved = session->CacheShare;
  for (const uint32_t share : {saved, 4u}) {
    session->CacheShare = share;
    for (const TopCase& c : cases) {
      SCOPED_TRACE(std::string(c.ours) + ", share " + std::to_string(share) + " KiB");
      EXPECT_EQ(Run(c.ours), LiteRows(c.lite));
      auto* result = dynamic_cast<TVlnResultSet*>(session->GetRelation(resultSlot));
      ASSERT_NE(result, nullptr);
      if (share == saved)
        EXPECT_EQ(result->LastSort().Runs, 0);
      else
        EXPECT_GT(result->LastSort().Runs, 1) << "the keys do not fit the share: the sort must spill";
    }
  }
  session->CacheShare = saved;
}

// Whole numbers of every width at their ends and side by side (values one
// apart, values that share their upper half), negative ones, NULLs and a
// column without them, sorted whole in both directions; and a table with
// no row and one with one row.
TEST_F(ResultSetTopTest, WholeSortOfWholeNumbersAgreesWithSqlite) {
  const int w = MakeTable(
      "w",
      {{"n", kTypeLongInt}, {"g", kTypeLargeInt}, {"k", kTypeSmallInt}, {"b", kTypeByte}, {"m", kTypeLongInt, 0, 0}});
  Lite("CREATE TABLE w (n INTEGER, g INTEGER, k INTEGER, b INTEGER, m INTEGER)");
  const char* rows[] = {
      "2147483647, 9223372036854775807, 32767, 255, 5",
      "NULL, NULL, NULL, NULL, -2147483648",
      "-2147483648, -9223372036854775808, -32768, 0, 2147483647",
      "0, 8589934592, 0, 1, 0",
      "1, 8589934593, 1, 2, -1",
      "2, 8589934592, 2, 2, 1",
      "-1, -1, -1, 254, -1",
      "NULL, 0, NULL, 0, 2",
      "1, -8589934593, 1, NULL, 3",
      "3, 4294967295, -2, 3, 3",
      "-2, 4294967296, 2, 1, 2147483646",
      "0, NULL, 0, 255, -2147483647",
  };
  for (const char* row : rows) Insert(w, "w", row);
  const int none = MakeTable("leer", {{"n", kTypeLongInt}, {"g", kTypeLargeInt}});
  Lite("CREATE TABLE leer (n INTEGER, g INTEGER)");
  const int one = MakeTable("eins", {{"n", kTypeLongInt}, {"g", kTypeLargeInt}});
  Lite("CREATE TABLE eins (n INTEGER, g INTEGER)");
  Insert(one, "eins", "NULL, 7");
  ASSERT_GT(none, 0);
  const TopCase cases[] = {
      {"SELECT n, m FROM w ORDER BY n", "SELECT n, m FROM w ORDER BY n, rowid"},
      {"SELECT n, m FROM w ORDER BY n DESC", "SELECT n, m FROM w ORDER BY n DESC, rowid"},
      {"SELECT g, n FROM w ORDER BY g", "SELECT g, n FROM w ORDER BY g, rowid"},
      {"SELECT g, n FROM w ORDER BY g DESC", "SELECT g, n FROM w ORDER BY g DESC, rowid"},
      {"SELECT k, b FROM w ORDER BY k, b DESC", "SELECT k, b FROM w ORDER BY k, b DESC, rowid"},
      {"SELECT b, k FROM w ORDER BY b DESC, k", "SELECT b, k FROM w ORDER BY b DESC, k, rowid"},
      {"SELECT m, n FROM w ORDER BY m", "SELECT m, n FROM w ORDER BY m, rowid"},
      {"SELECT m, n FROM w ORDER BY m DESC, n", "SELECT m, n FROM w ORDER BY m DESC, n, rowid"},
      {"SELECT n, g FROM leer ORDER BY n", "SELECT n, g FROM leer ORDER BY n"},
      {"SELECT n, g FROM eins ORDER BY n DESC", "SELECT n, g FROM eins ORDER BY n DESC"},
  };
  for (const TopCase& c : cases) {
    SCOPED_TRACE(c.ours);
    EXPECT_EQ(Run(c.ours), LiteRows(c.lite));
  }
}

// The first n rows of the whole sort, whatever the sort does with ties.
TEST_F(ResultSetTopTest, TopIsTheBeginningOfTheWholeSort) {
  for (int n : {1, 2, 9, 75, 599, 600, 601}) {
    SCOPED_TRACE(n);
    std::vector<std::string> whole = Run("SELECT a, x, s FROM t ORDER BY s DESC, x");
    whole.resize(std::min<size_t>(whole.size(), static_cast<size_t>(n)));
    EXPECT_EQ(Run("SELECT TOP " + std::to_string(n) + " a, x, s FROM t ORDER BY s DESC, x"), whole);
  }
}

TEST_F(ResultSetTopTest, TopHoldsOnlyItsRowsWhileSorting) {
  const std::vector<std::string> rows = Run("SELECT TOP 5 a, x FROM t ORDER BY x DESC");
  ASSERT_EQ(rows.size(), 5u);
  auto* result = dynamic_cast<TVlnResultSet*>(session->GetRelation(resultSlot));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->LastSort().Keys, kRows);
  // Every row's key passed; far fewer than every row's key stayed.
  const size_t keyLength = static_cast<size_t>(VlnKeyLength(result->GetSortKey()));
  EXPECT_LT(result->LastSort().PeakBytes, keyLength * kRows / 4);
}

}  // namespace
