// Aggregated queries on both roads of the grouping: accumulated while the
// plan runs (rows filed into groups by key, whether the plan delivers them
// interleaved or, over an index, in key order) and, when the session's
// cache share is too small for the groups, after sorting the rows.  Both
// give SQLite's rows, and the same rows in the same order as each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnStatement.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

class GroupingRoadsTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    verkauf = MakeTable(
        "verkauf", {{"nr", kTypeLongInt}, {"kat", kTypeLongInt}, {"menge", kTypeLongInt}, {"ort", kTypeString, 12}});
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}});
    MakeTable("leer", {{"kat", kTypeLongInt}, {"menge", kTypeLongInt}});
    Lite("CREATE TABLE verkauf (nr INTEGER, kat INTEGER, menge INTEGER, ort TEXT)");
    Lite("CREATE TABLE kunde (nr INTEGER, name TEXT)");
    Lite("CREATE TABLE leer (kat INTEGER, menge INTEGER)");
    // Groups interleaved in record order, a NULL group, NULL values,
    // negative values, and texts that differ only in case.
    const char* const texts[] = {"'abc'", "'ABC'", "'Abd'", "'abd'", "NULL"};
    for (int i = 1; i <= 240; ++i) {
      const std::string kat = i % 10 == 0 ? "NULL" : std::to_string((i * 7) % 23);
      const std::string menge = i % 9 == 0 ? "NULL" : std::to_string((i * 37) % 101 - 20);
      Insert(verkauf, "verkauf", std::to_string(i) + ", " + kat + ", " + menge + ", " + texts[i % 5]);
    }
    for (int k = 0; k < 23; k += 2) Insert(kunde, "kunde", std::to_string(k) + ", 'K" + std::to_string(k % 6) + "'");
    ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(verkauf)).CreateIndex("verkauf_kat", u"kat", nullptr, 0, false), 0)
        << session->Services()->GetErrorText();
  }
  // The rows of the text with the given cache share (KiB); the
  // intermediate's sort count of that run goes to sorted.
  std::vector<std::string> RunWithShare(const std::string& sql, uint32_t share, int64_t& sorted) {
    const uint32_t saved = session->CacheShare;
    session->CacheShare = share;
    TVlnStatement statement(session);
    EXPECT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0) << sql;
    EXPECT_GE(statement.Prepare(), 0) << sql << ": " << session->Services()->GetErrorText();
    EXPECT_EQ(statement.Execute(), 0) << sql << ": " << session->Services()->GetErrorText();
    session->CacheShare = saved;
    sorted = -1;
    for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
      auto* intermediate = dynamic_cast<TVlnResultSet*>(session->GetRelation(slot));
      std::string name;
      if (intermediate) intermediate->GetTableName(name);
      if (intermediate && name.rfind("SimpleResultSet", 0) == 0) sorted = intermediate->LastSort().Keys;
    }
    resultSlot = statement.GetQueryResult();
    EXPECT_GT(resultSlot, 0) << sql;
    if (resultSlot < 1) return {};
    held = Reader();
    for (int i = statement.Commands.Count() - 1; i >= 0; --i)
      if (auto* query = dynamic_cast<TVlnQuery*>(statement.Commands.GetItem(i))) {
        if (query->OrderIndex != 255) held->SetOrder(kOrderIndex, query->OrderIndex);
        break;
      }
    statement.Unprepare();
    std::vector<std::string> rows = Rows(*held);
    for (std::string& row : rows) row = hvWideToUtf8(hvAnsiToWide(row));
    return rows;
  }

  int verkauf = 0, kunde = 0;
};

struct RoadCase {
  const char* sql;
  const char* lite;  // SQLite's text; nullptr: the same
  bool ordered;
};

// SQLite groups texts in binary order: NOCASE stands for the engine's
// compare (the texts here are ASCII).
const RoadCase kRoadCases[] = {
    // Record order: the groups come interleaved.
    {"SELECT kat, COUNT(*), COUNT(menge), SUM(menge), MIN(menge), MAX(menge) FROM verkauf GROUP BY kat", nullptr,
     false},
    // A range over the index on kat: the groups come one after another.
    {"SELECT kat, COUNT(*), COUNT(menge), SUM(menge), MIN(menge), MAX(menge) FROM verkauf WHERE kat <= 15 GROUP BY kat",
     nullptr, false},
    {"SELECT kat, COUNT(DISTINCT menge), MAX(menge) FROM verkauf GROUP BY kat", nullptr, false},
    // Several aggregates over one column, named alike or through the
    // table's alias, in the select list and in HAVING; aggregates inside
    // expressions beside them.
    {"SELECT kat, MAX(menge), MIN(menge), SUM(menge), COUNT(menge), COUNT(*) FROM verkauf GROUP BY kat "
     "HAVING MAX(menge) > 70 AND MIN(menge) < -10",
     nullptr, false},
    {"SELECT p.kat, SUM(p.menge), MAX(menge), MIN(p.nr), MAX(nr), COUNT(p.menge) FROM verkauf p GROUP BY p.kat", nullptr,
     false},
    {"SELECT kat, SUM(menge) * 2, MAX(menge) - MIN(menge), COUNT(*) FROM verkauf GROUP BY kat", nullptr, false},
    // A text group shows its last row's value, SQLite's bare column that
    // of the row with MAX(nr).
    {"SELECT ort, COUNT(*), SUM(menge), COUNT(DISTINCT kat), MAX(nr) FROM verkauf GROUP BY ort",
     "SELECT ort, COUNT(*), SUM(menge), COUNT(DISTINCT kat), MAX(nr) FROM verkauf GROUP BY ort COLLATE NOCASE", false},
    {"SELECT kat, ort, COUNT(*), MIN(menge), MAX(nr) FROM verkauf GROUP BY kat, ort",
     "SELECT kat, ort, COUNT(*), MIN(menge), MAX(nr) FROM verkauf GROUP BY kat, ort COLLATE NOCASE", false},
    {"SELECT kat MOD 4, COUNT(*), SUM(menge) FROM verkauf GROUP BY kat MOD 4",
     "SELECT kat % 4, COUNT(*), SUM(menge) FROM verkauf GROUP BY kat % 4", false},
    {"SELECT kat, SUM(menge) FROM verkauf GROUP BY kat HAVING COUNT(*) > 9 AND SUM(menge) > 100", nullptr, false},
    {"SELECT kat, SUM(menge) s FROM verkauf WHERE kat >= 3 GROUP BY kat ORDER BY s DESC, kat", nullptr, true},
    {"SELECT TOP 5 kat, SUM(menge) s FROM verkauf GROUP BY kat ORDER BY s DESC, kat",
     "SELECT kat, SUM(menge) s FROM verkauf GROUP BY kat ORDER BY s DESC, kat LIMIT 5", true},
    {"SELECT kat, COUNT(*) FROM verkauf GROUP BY kat ORDER BY kat DESC", nullptr, true},
    // Without GROUP BY: one row, also over no rows; with it, none.
    {"SELECT COUNT(*), SUM(menge), MIN(menge), COUNT(DISTINCT ort) FROM verkauf WHERE kat = 3",
     "SELECT COUNT(*), SUM(menge), MIN(menge), COUNT(DISTINCT ort COLLATE NOCASE) FROM verkauf WHERE kat = 3", false},
    {"SELECT COUNT(*), SUM(menge), MAX(menge) FROM verkauf WHERE kat = 99", nullptr, false},
    {"SELECT kat, COUNT(*) FROM verkauf WHERE kat > 1000 GROUP BY kat", nullptr, false},
    // HAVING over aggregates the select list does not show, with the NULL
    // group among the interleaved ones; and over no rows at all.
    {"SELECT kat, COUNT(menge) FROM verkauf GROUP BY kat HAVING SUM(menge) > 250 OR MIN(menge) < -15", nullptr,
     false},
    {"SELECT ort, MAX(nr) FROM verkauf GROUP BY ort HAVING COUNT(menge) < 44 AND SUM(kat) > 0",
     "SELECT ort, MAX(nr) FROM verkauf GROUP BY ort COLLATE NOCASE HAVING COUNT(menge) < 44 AND SUM(kat) > 0", false},
    {"SELECT COUNT(*), SUM(menge) FROM verkauf WHERE kat > 1000 HAVING COUNT(*) = 0", nullptr, false},
    // HAVING repeats the select list's aggregates, spelled otherwise; next
    // to them others that must keep their own values: COUNT(*) beside
    // COUNT of a column with NULLs, DISTINCT, another column, the same
    // column through a second alias of the table.
    {"SELECT kat, SUM(menge), COUNT(*), MAX(menge) FROM verkauf p GROUP BY kat "
     "HAVING sum(P.MENGE) > 100 AND count(*) > 9 AND Max(Menge) < 80",
     nullptr, false},
    {"SELECT kat, COUNT(*), COUNT(menge) FROM verkauf GROUP BY kat HAVING COUNT(menge) < COUNT(*) AND COUNT(*) > 0",
     nullptr, false},
    {"SELECT kat, COUNT(menge), SUM(menge) FROM verkauf GROUP BY kat "
     "HAVING COUNT(DISTINCT menge) < COUNT(menge) OR SUM(kat) > 120 OR SUM(nr) < 2000",
     nullptr, false},
    {"SELECT a.kat, SUM(a.menge), SUM(b.menge) FROM verkauf a, verkauf b WHERE b.nr = a.nr + 1 GROUP BY a.kat "
     "HAVING SUM(b.menge) > 0 AND SUM(a.menge) < 400",
     nullptr, false},
    // The repeated aggregate inside an expression, on either side.
    {"SELECT kat, SUM(menge) * 2, MAX(menge) FROM verkauf GROUP BY kat HAVING SUM(menge) > 100", nullptr, false},
    {"SELECT kat, SUM(menge), MAX(menge) FROM verkauf GROUP BY kat HAVING SUM(menge) + MAX(menge) > 180", nullptr,
     false},
    // Aggregates in HAVING only.
    {"SELECT kat FROM verkauf GROUP BY kat HAVING SUM(menge) > 200 AND COUNT(*) >= 10", nullptr, false},
    // Groups by a column with negative values and NULLs, interleaved; and
    // by a column a row without a record (an outer join's) leaves NULL.
    {"SELECT menge, COUNT(*), SUM(kat), COUNT(kat) FROM verkauf GROUP BY menge HAVING COUNT(*) > 2", nullptr, false},
    {"SELECT p.kat, COUNT(*), COUNT(p.nr) FROM kunde k LEFT OUTER JOIN verkauf p ON p.menge = k.nr GROUP BY p.kat",
     nullptr, false},
    // Over a table without rows.
    {"SELECT kat, COUNT(*), SUM(menge) FROM leer GROUP BY kat", nullptr, false},
    {"SELECT COUNT(*), COUNT(menge), SUM(menge), MAX(menge) FROM leer", nullptr, false},
    {"SELECT COUNT(*) FROM leer HAVING COUNT(*) = 0", nullptr, false},
    // Over a join, and as a sub-query.
    {"SELECT k.name, COUNT(*), SUM(p.menge) FROM kunde k, verkauf p WHERE p.kat = k.nr GROUP BY k.name", nullptr,
     false},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT kat FROM verkauf GROUP BY kat HAVING SUM(menge) > 300)", nullptr, false},
};

TEST_F(GroupingRoadsTest, BothRoadsGiveSqlitesRowsAndTheSameOrder) {
  for (const RoadCase& c : kRoadCases) {
    SCOPED_TRACE(c.sql);
    int64_t sortedWhileFilling = 0, sortedAfter = 0;
    const std::vector<std::string> whileFilling = RunWithShare(c.sql, kVlnDefaultCacheShare, sortedWhileFilling);
    // No room for a single group: the rows are sorted first.
    const std::vector<std::string> afterSorting = RunWithShare(c.sql, 0, sortedAfter);
    const std::vector<std::string> theirs = LiteRows(c.lite ? c.lite : c.sql);
    EXPECT_EQ(whileFilling, afterSorting);
    if (c.ordered)
      EXPECT_EQ(whileFilling, theirs);
    else
      EXPECT_EQ(Sorted(whileFilling), Sorted(theirs));
    EXPECT_EQ(sortedWhileFilling, 0) << "accumulated while filling";
  }
}

// The values that depend on the order of a group's rows (SQLite has none
// of these): the same on both roads, from the rows in plan order.
TEST_F(GroupingRoadsTest, OrderDependentAggregatesAgreeOnBothRoads) {
  const char* const queries[] = {
      "SELECT kat, FIRST(nr), LAST(nr), MAXN(menge, 2), MINN(menge, 3) FROM verkauf GROUP BY kat",
      "SELECT kat, FIRST(nr), LAST(menge) FROM verkauf WHERE kat <= 15 GROUP BY kat",
      "SELECT kat, PICK(nr FROM menge > 50), COUNT(*) FROM verkauf GROUP BY kat",
      "SELECT ort, COUNT(*) FROM verkauf GROUP BY ort",
      "SELECT kat, SUM(menge) FROM verkauf WHERE kat <= 6 GROUP BY kat RASTER FROM 0 TO 8 STEP 1",
  };
  for (const char* sql : queries) {
    SCOPED_TRACE(sql);
    int64_t sorted = 0;
    const std::vector<std::string> whileFilling = RunWithShare(sql, kVlnDefaultCacheShare, sorted);
    EXPECT_FALSE(whileFilling.empty());
    EXPECT_EQ(whileFilling, RunWithShare(sql, 0, sorted));
  }
  // Every text group shows the value of its last row: 'abc' (row 240) and
  // 'abd' (row 238), after the NULL group.
  int64_t sorted = 0;
  EXPECT_EQ(RunWithShare("SELECT ort, COUNT(*) FROM verkauf GROUP BY ort", kVlnDefaultCacheShare, sorted),
            (std::vector<std::string>{"-|48", "abc|96", "abd|96"}));
}

// Groups found by the key's value: every whole-number width with its
// extremes and NULL, the groups interleaved in record order.
TEST_F(GroupingRoadsTest, GroupsOfWholeNumbersOfEveryWidthAgreeWithSqlite) {
  const int w = MakeTable("w", {{"b", kTypeByte}, {"k", kTypeSmallInt}, {"l", kTypeLongInt}, {"nr", kTypeLongInt}});
  Lite("CREATE TABLE w (b INTEGER, k INTEGER, l INTEGER, nr INTEGER)");
  const char* const bytes[] = {"0", "1", "7", "255", "NULL"};
  const char* const smalls[] = {"-32768", "-1", "0", "5", "32767", "NULL"};
  const char* const longs[] = {"-2147483648", "-3", "0", "3", "2147483647", "NULL"};
  for (int i = 1; i <= 300; ++i)
    Insert(
        w, "w",
        std::string(bytes[i % 5]) + ", " + smalls[(i * 7) % 6] + ", " + longs[(i * 5) % 6] + ", " + std::to_string(i));
  for (const std::string column : {"b", "k", "l"}) {
    const std::string grouped = "SELECT " + column + ", COUNT(*), SUM(nr), MIN(nr) FROM w GROUP BY " + column;
    for (const std::string& sql :
         {grouped, grouped + " HAVING COUNT(*) > 55", grouped + " ORDER BY " + column + " DESC"}) {
      SCOPED_TRACE(sql);
      int64_t sorted = 0;
      const std::vector<std::string> whileFilling = RunWithShare(sql, kVlnDefaultCacheShare, sorted);
      EXPECT_EQ(whileFilling, RunWithShare(sql, 0, sorted));
      EXPECT_EQ(Sorted(whileFilling), Sorted(LiteRows(sql)));
    }
    // Without ORDER BY the groups stand in the key's order, NULL first.
    int64_t sorted = 0;
    EXPECT_EQ(RunWithShare(grouped, kVlnDefaultCacheShare, sorted), LiteRows(grouped + " ORDER BY " + column));
  }
}

// The grouped rows go into the result one after another, each from the
// same new record: a NULL (a NULL group, an aggregate over only NULLs, a
// NULL text) written after rows that have values there must stay NULL,
// and the result's order index must hold every row.  On both roads, with
// hundreds of groups.
TEST_F(GroupingRoadsTest, WrittenGroupsKeepTheirNullsAndTheirOrderOnBothRoads) {
  const int g = MakeTable("g", {{"nr", kTypeLongInt}, {"k", kTypeLongInt}, {"v", kTypeLongInt}, {"t", kTypeString, 12}});
  Lite("CREATE TABLE g (nr INTEGER, k INTEGER, v INTEGER, t TEXT)");
  for (int i = 1; i <= 3000; ++i) {
    const int k = i % 700;
    const std::string key = i % 7 == 0 ? "NULL" : std::to_string(k);
    const std::string value = k % 5 == 0 ? "NULL" : std::to_string((i * 31) % 97 - 40);
    const std::string text = i % 3 == 0 ? "NULL" : "'T" + std::to_string(i % 11) + "'";
    Insert(g, "g", std::to_string(i) + ", " + key + ", " + value + ", " + text);
  }
  const char* const queries[] = {
      "SELECT k, SUM(v) s, COUNT(v) c, MAX(t) FROM g GROUP BY k ORDER BY c DESC, k",
      "SELECT k, SUM(v) FROM g GROUP BY k HAVING COUNT(v) = 0 OR SUM(v) > 50 ORDER BY k DESC",
      "SELECT t, COUNT(*), SUM(v), MIN(k) FROM g GROUP BY t ORDER BY t DESC",
      "SELECT k, t, MIN(v) m FROM g WHERE nr > 1000 GROUP BY k, t ORDER BY m DESC, k, t",
  };
  for (const char* sql : queries) {
    SCOPED_TRACE(sql);
    const std::vector<std::string> theirs = LiteRows(sql);
    ASSERT_GT(theirs.size(), 10u);
    for (const uint32_t share : {kVlnDefaultCacheShare, 1u}) {
      int64_t sorted = 0;
      EXPECT_EQ(RunWithShare(sql, share, sorted), theirs) << "share " << share;
    }
  }
}

TEST_F(GroupingRoadsTest, TheSortedRoadTakesOverWhenTheGroupsOutgrowTheShare) {
  int64_t sorted = 0;
  // 24 groups fit into one KiB only on the sorted road.
  const std::vector<std::string> rows = RunWithShare("SELECT kat, COUNT(*) FROM verkauf GROUP BY kat", 1, sorted);
  EXPECT_EQ(sorted, 240);
  EXPECT_EQ(rows.size(), 24u);
  EXPECT_EQ(Sorted(rows), Sorted(LiteRows("SELECT kat, COUNT(*) FROM verkauf GROUP BY kat")));
}

// Aggregates over a range of an index, read in record order (the range's
// record numbers gathered first), in the index's order where the share
// holds too few record numbers (1 KiB: 256), and sorted first (no share):
// NULL keys and values, negative values, rows holding a strict bound's own
// value, ranges over none, some and all of the rows, HAVING on aggregates
// the select list does not show, and more groups than 1 KiB holds.
TEST_F(GroupingRoadsTest, AggregatesOverARangeAgreeWithSqliteInEveryOrderOfReading) {
  const int r = MakeTable("r", {{"nr", kTypeLongInt}, {"k", kTypeLongInt}, {"v", kTypeLongInt}, {"s", kTypeSmallInt}});
  Lite("CREATE TABLE r (nr INTEGER, k INTEGER, v INTEGER, s INTEGER)");
  for (int i = 1; i <= 1500; ++i) {
    const std::string k = i % 11 == 0 ? "NULL" : std::to_string((i * 13) % 97 - 30);
    const std::string v = i % 17 == 0 ? "NULL" : std::to_string((i * 7919) % 401 - 200);
    const std::string small = i % 5 == 0 ? "NULL" : std::to_string((i * 31) % 65535 - 32767);
    Insert(r, "r", std::to_string(i) + ", " + k + ", " + v + ", " + small);
  }
  ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(r)).CreateIndex("r_v", u"v", nullptr, 0, false), 0)
      << session->Services()->GetErrorText();
  const RoadCase cases[] = {
      {"SELECT k, SUM(v), COUNT(*) FROM r WHERE v < 0 GROUP BY k", nullptr, false},
      {"SELECT k, SUM(nr) FROM r WHERE v > 100 GROUP BY k HAVING SUM(v) > 300", nullptr, false},
      {"SELECT k, COUNT(v), MIN(s), MAX(s) FROM r WHERE v >= -200 GROUP BY k", nullptr, false},
      {"SELECT k, SUM(s), MAX(nr) FROM r WHERE v <= 150 GROUP BY k HAVING COUNT(s) < COUNT(*)", nullptr, false},
      {"SELECT k, COUNT(*), MIN(v) FROM r WHERE v BETWEEN 10 AND 12 GROUP BY k", nullptr, false},
      {"SELECT k, COUNT(*), SUM(v) FROM r WHERE v > 200 GROUP BY k", nullptr, false},
      {"SELECT COUNT(*), SUM(v), MIN(nr), MAX(s), COUNT(s) FROM r WHERE v > -201", nullptr, false},
      {"SELECT COUNT(*), SUM(v), MAX(nr) FROM r WHERE v = 1000", nullptr, false},
      {"SELECT COUNT(*), SUM(s) FROM r WHERE v < 150 HAVING MAX(nr) > 1000", nullptr, false},
      {"SELECT k, SUM(v) t FROM r WHERE v < 50 GROUP BY k ORDER BY t DESC, k", nullptr, true},
      {"SELECT s, COUNT(*), SUM(v) FROM r WHERE v > -150 GROUP BY s HAVING COUNT(*) = 1", nullptr, false},
  };
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<std::string> theirs = LiteRows(c.sql);
    for (const uint32_t share : {kVlnDefaultCacheShare, 1u, 0u}) {
      int64_t sorted = 0;
      const std::vector<std::string> ours = RunWithShare(c.sql, share, sorted);
      if (c.ordered)
        EXPECT_EQ(ours, theirs) << "share " << share;
      else
        EXPECT_EQ(Sorted(ours), Sorted(theirs)) << "share " << share;
    }
  }
}

// The aggregates read a plain whole-number column straight from the
// record; "+col" takes the evaluation's way and is the oracle, beside
// SQLite where the table's level keeps NULL apart from zero.  Every width
// with its extremes, negatives and NULLs, and the NULL rows of an outer
// join's missing side, on both roads.
TEST_F(GroupingRoadsTest, WholeNumbersReadStraightAgreeWithTheirEvaluation) {
  for (const int level : {5, 3}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string n = "n" + std::to_string(level), m = "m" + std::to_string(level);
    std::vector<SqlTestColumn> columns = {
        {"g", kTypeLongInt}, {"b", kTypeByte}, {"k", kTypeSmallInt}, {"l", kTypeLongInt}};
    if (level >= 4) columns.push_back({"x", kTypeLargeInt});
    const int table = MakeTable(n, columns, {}, level);
    const int other = MakeTable(m, {{"g", kTypeLongInt}}, {}, level);
    Lite("CREATE TABLE " + n + " (g INTEGER, b INTEGER, k INTEGER, l INTEGER" + (level >= 4 ? ", x INTEGER)" : ")"));
    Lite("CREATE TABLE " + m + " (g INTEGER)");
    const char* const bytes[] = {"0", "1", "255", "NULL", "17"};
    const char* const smalls[] = {"-32768", "-1", "0", "32767", "NULL", "-300"};
    const char* const longs[] = {"-2147483648", "-7", "0", "2147483647", "NULL", "99"};
    for (int i = 1; i <= 400; ++i) {
      std::string row = std::to_string(i % 13) + ", " + bytes[i % 5] + ", " + smalls[(i * 7) % 6] + ", " +
                        longs[(i * 5) % 6];
      if (level >= 4)
        row += i % 9 == 0 ? ", NULL" : ", " + std::to_string((i % 2 ? -1LL : 1LL) * i * 12345678901234LL);
      Insert(table, n, row);
    }
    for (int g = 10; g <= 16; ++g) Insert(other, m, std::to_string(g));
    std::vector<std::string> queries = {
        "SELECT g, SUM(b), MIN(b), MAX(b), COUNT(b), SUM(k), MIN(k), MAX(k), COUNT(k) FROM " + n + " GROUP BY g",
        "SELECT g, SUM(l), MIN(l), MAX(l), COUNT(l) FROM " + n + " GROUP BY g HAVING SUM(k) < 0",
        "SELECT SUM(l), MIN(k), MAX(b), COUNT(l) FROM " + n + " WHERE g > 100",
        "SELECT " + m + ".g, COUNT(" + n + ".l), SUM(" + n + ".k), MAX(" + n + ".b) FROM " + m + " LEFT OUTER JOIN " +
            n + " ON " + n + ".g = " + m + ".g GROUP BY " + m + ".g",
    };
    if (level >= 4) queries.push_back("SELECT g, SUM(x), MIN(x), MAX(x), COUNT(x) FROM " + n + " GROUP BY g");
    for (const std::string& sql : queries) {
      SCOPED_TRACE(sql);
      // Each aggregated column written "+col" instead.
      std::string evaluated = sql;
      for (const char* column : {"(b)", "(k)", "(l)", "(x)", ".l)", ".k)", ".b)"}) {
        const std::string from = column;
        const std::string to = from[0] == '(' ? "(+" + from.substr(1) : "";
        for (size_t at = evaluated.find(from); at != std::string::npos; at = evaluated.find(from, at + 2)) {
          if (from[0] == '(') {
            evaluated.replace(at, from.size(), to);
          } else {
            const size_t open = evaluated.rfind('(', at);
            evaluated.insert(open + 1, "+");
          }
        }
      }
      ASSERT_NE(evaluated, sql);
      for (const uint32_t share : {kVlnDefaultCacheShare, 0u}) {
        int64_t sorted = 0;
        const std::vector<std::string> straight = Sorted(RunWithShare(sql, share, sorted));
        EXPECT_EQ(straight, Sorted(RunWithShare(evaluated, share, sorted))) << evaluated << ", share " << share;
        if (level >= 4) {
          EXPECT_EQ(straight, Sorted(LiteRows(sql))) << "share " << share;
        }
      }
    }
  }
}

}  // namespace
