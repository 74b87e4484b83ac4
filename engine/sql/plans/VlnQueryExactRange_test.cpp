// A WHERE condition that an index range answers in full is not checked
// again on the rows the range reads; anything the range may answer only
// in part keeps the check.  Every case compares its rows with SQLite's on
// rows with NULLs, duplicates, the column types' extremes and texts that
// differ only in case, and says whether the plan left the check out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/statements/VlnStatement.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

struct ExactRangeCase {
  const char* sql;
  bool answered;  // the plan leaves the check to the range
  const char* lite = nullptr;  // SQLite's text where the dialects differ
};

class ExactRangeTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    t = MakeTable("t", {{"a", kTypeLongInt}, {"b", kTypeLongInt}, {"s", kTypeString, 12}, {"m", kTypeSmallInt}});
    u = MakeTable("u", {{"k", kTypeLongInt}});
    Lite("CREATE TABLE t (a INTEGER, b INTEGER, s TEXT, m INTEGER)");
    Lite("CREATE TABLE u (k INTEGER)");
    const char* const texts[] = {"'abc'", "'ABC'", "'Abc'", "'abd'", "'ab'", "NULL"};
    const char* const edges[] = {"NULL", "-2147483647", "2147483647", "0", "-1"};
    for (int i = 0; i < 90; ++i) {
      const std::string a = i % 10 == 0 ? "NULL" : i % 17 == 0 ? edges[(i / 17) % 5] : std::to_string(i % 12);
      const std::string b = i % 7 == 0 ? "NULL" : std::to_string(i % 5);
      const std::string m = i % 11 == 0 ? "NULL" : i % 13 == 0 ? (i % 2 ? "32767" : "-32767") : std::to_string(i % 9);
      Insert(t, "t", a + ", " + b + ", " + texts[i % 6] + ", " + m);
    }
    for (int k : {3, 5, 7}) Insert(u, "u", std::to_string(k));
    Index(t, "t_a", u"a");
    Index(t, "t_ab", u"a, b");
    Index(t, "t_s", u"s");
    Index(t, "t_m", u"m");
    Index(u, "u_k", u"k");
  }
  void Index(int slot, const char* name, const char16_t* definition) {
    ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(slot)).CreateIndex(name, definition, nullptr, 0, false), 0)
        << session->Services()->GetErrorText();
  }
  // The query's rows, sorted, and whether its plan leaves the check out.
  std::vector<std::string> RunPlanned(const std::string& sql, bool& answered) {
    TVlnStatement statement(session);
    EXPECT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0) << session->Services()->GetErrorText();
    EXPECT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
    EXPECT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
    resultSlot = statement.GetQueryResult();
    EXPECT_GT(resultSlot, 0);
    if (resultSlot < 1) return {};
    auto* result = dynamic_cast<TVlnResultSet*>(session->GetRelation(resultSlot));
    answered = result && result->GetPlan() && result->GetPlan()->RangeAnswersCondition();
    byKey = result && result->GetPlan() && result->GetPlan()->RangeAnswersConditionButStrictBounds();
    auto reader = Reader();
    std::vector<std::string> rows;
    for (const std::string& row : Rows(*reader)) rows.push_back(hvWideToUtf8(hvAnsiToWide(row)));
    reader.reset();
    statement.Unprepare();
    return Sorted(rows);
  }
  // Each write on both sides: the same count of rows changed, and the same
  // table after it.
  template <size_t N>
  void ExpectWritesAsInSqlite(const char* const (&writes)[N]) {
    for (const char* sql : writes) {
      SCOPED_TRACE(sql);
      TVlnStatement statement(session);
      ASSERT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0) << session->Services()->GetErrorText();
      ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
      const int ours = statement.Execute();
      statement.Unprepare();
      Lite(sql);
      EXPECT_EQ(ours, sqlite3_changes(lite));
      bool answered = false;
      EXPECT_EQ(RunPlanned("SELECT a, b, s, m FROM t WHERE a <= 2147483647 OR a IS NULL", answered),
                Sorted(LiteRows("SELECT a, b, s, m FROM t")));
    }
  }

  int t = 0, u = 0;
  bool byKey = false;  // the last plan's range left out its strict bounds' rows
};

const ExactRangeCase kCases[] = {
    // The range is the whole answer.
    {"SELECT a, b FROM t WHERE a = 5", true},
    {"SELECT a, b FROM t WHERE a BETWEEN 3 AND 7", true},
    {"SELECT a, b FROM t WHERE a BETWEEN 6 AND 6", true},
    {"SELECT a, b FROM t WHERE a BETWEEN 7 AND 3", true},
    {"SELECT a, b FROM t WHERE a >= 9", true},
    {"SELECT a, b FROM t WHERE a >= 3 AND a <= 6", true},
    {"SELECT a, b FROM t WHERE a >= -2147483647", true},
    {"SELECT a, b FROM t WHERE a BETWEEN 2147483647 AND 2147483647", true},
    {"SELECT a, b FROM t WHERE a = 5 AND b >= 2", true},
    {"SELECT a, b FROM t WHERE a = 5 AND b BETWEEN 1 AND 3", true},
    {"SELECT a, m FROM t WHERE m BETWEEN -32767 AND 4", true},
    // Answered as written, but the bound does not go into the key as it
    // is: the rows are checked after all.
    {"SELECT a, b FROM t WHERE a >= 2.5", true},
    {"SELECT a, b FROM t WHERE a BETWEEN 2.5 AND 6.5", true},
    {"SELECT a, m FROM t WHERE m = 100000", true},
    {"SELECT a, m FROM t WHERE m >= -40000", true},
    {"SELECT a, m FROM t WHERE m <= 40000 AND m >= 3", true},
    // NULL sorts below every value: an upper bound alone starts the range
    // at the column's lowest value.
    {"SELECT a, b FROM t WHERE a <= 4", true},
    {"SELECT a, b FROM t WHERE a <= -2147483647", true},
    {"SELECT a, m FROM t WHERE m <= 2", true},
    {"SELECT a, b FROM t WHERE a = 3 AND b <= 2", true},
    // A new index over (b, a) serves these in full.
    {"SELECT a, b FROM t WHERE a BETWEEN 3 AND 7 AND b = 2", true},
    {"SELECT a, b FROM t WHERE a >= 5 AND b = 2", true},
    // Kinds of predicates the range answers only in part.
    {"SELECT a, b FROM t WHERE a > 5", false},
    {"SELECT a, b FROM t WHERE a < 5 AND a >= 1", false},
    {"SELECT a, b FROM t WHERE a >= 3 AND a >= 6", false},
    {"SELECT a, b FROM t WHERE a = 5 OR a = 6", false},
    {"SELECT a, b FROM t WHERE NOT a < 5", false},
    {"SELECT a, b FROM t WHERE a = 5 AND m = 3", false},
    {"SELECT a, b FROM t WHERE a = b", false},
    {"SELECT a, b FROM t WHERE a = 5 AND a = 5", false},
    // Texts: the index's order is not the comparison's.  The dialect
    // compares text without regard to case.
    {"SELECT a, s FROM t WHERE s = 'abc'", false, "SELECT a, s FROM t WHERE s = 'abc' COLLATE NOCASE"},
    {"SELECT a, s FROM t WHERE s >= 'ab' AND s <= 'abc'", false,
     "SELECT a, s FROM t WHERE s >= 'ab' COLLATE NOCASE AND s <= 'abc' COLLATE NOCASE"},
    {"SELECT a, s FROM t WHERE s BETWEEN 'ABC' AND 'abc'", false,
     "SELECT a, s FROM t WHERE s COLLATE NOCASE BETWEEN 'ABC' AND 'abc'"},
    // Another table's rows are part of the answer.
    {"SELECT t.a, u.k FROM t, u WHERE t.a = 5 AND u.k >= 5", false},
    {"SELECT t.a, u.k FROM t, u WHERE t.a = u.k AND u.k >= 5", false},
};

TEST_F(ExactRangeTest, RowsAsInSqliteWithTheCheckLeftOutOnlyWhereTheRangeAnswersAll) {
  for (const ExactRangeCase& c : kCases) {
    SCOPED_TRACE(c.sql);
    bool answered = false;
    const std::vector<std::string> ours = RunPlanned(c.sql, answered);
    EXPECT_EQ(ours, Sorted(LiteRows(c.lite ? c.lite : c.sql)));
    EXPECT_EQ(answered, c.answered);
  }
}

// A "<" or ">" bound goes into the range with its own value; the walk
// leaves the rows holding that value out by their keys instead of checking
// the condition, and only where the bound is stored as it is.
struct StrictBoundCase {
  const char* sql;
  bool byKey;  // the walk tells the bound's rows by their keys
};

const StrictBoundCase kStrictCases[] = {
    {"SELECT a, b FROM t WHERE a > 5", true},
    {"SELECT a, b FROM t WHERE a < 5", true},
    {"SELECT a, b FROM t WHERE a > 3 AND a < 9", true},
    {"SELECT a, b FROM t WHERE a > 3 AND a <= 9", true},
    {"SELECT a, b FROM t WHERE a >= 3 AND a < 9", true},
    {"SELECT a, b FROM t WHERE a > 6 AND a < 7", true},
    {"SELECT a, b FROM t WHERE a > 7 AND a < 3", true},
    {"SELECT a, b FROM t WHERE a < 1 AND a >= 1", true},
    {"SELECT a, b FROM t WHERE a > -2147483647", true},
    {"SELECT a, b FROM t WHERE a < -2147483647", true},
    {"SELECT a, b FROM t WHERE a > 2147483647", true},
    {"SELECT a, b FROM t WHERE a < 2147483647", true},
    {"SELECT a, b FROM t WHERE a > 0", true},
    {"SELECT a, b FROM t WHERE a < 0", true},
    {"SELECT a, m FROM t WHERE m > -32767", true},
    {"SELECT a, m FROM t WHERE m < 32767", true},
    {"SELECT a, m FROM t WHERE m > 2 AND m < 8", true},
    // An equal leading part and a strict last part: the image covers both.
    {"SELECT a, b FROM t WHERE a = 5 AND b > 2", true},
    {"SELECT a, b FROM t WHERE a = 3 AND b < 2", true},
    {"SELECT a, b FROM t WHERE a = 3 AND b > 1 AND b < 4", true},
    // Planned so, but the bound does not go into the key as it is: the
    // rows are checked after all.
    {"SELECT a, b FROM t WHERE a > 2.5", true},
    {"SELECT a, b FROM t WHERE a < 4.5 AND a > 1", true},
    {"SELECT a, m FROM t WHERE m > -40000", true},
    {"SELECT a, m FROM t WHERE m < 40000", true},
    {"SELECT a, m FROM t WHERE m > 100000", true},
    // Kinds the range answers only in part.
    {"SELECT a, b FROM t WHERE a > 5 AND a > 6", false},
    {"SELECT a, b FROM t WHERE a > 5 OR a < 2", false},
    {"SELECT a, s FROM t WHERE s > 'abc'", false},
};

TEST_F(ExactRangeTest, StrictBoundsLeaveOutTheBoundsOwnRowsAsSqliteDoes) {
  for (const StrictBoundCase& c : kStrictCases) {
    SCOPED_TRACE(c.sql);
    bool answered = false;
    const std::vector<std::string> ours = RunPlanned(c.sql, answered);
    const std::string lite = std::string(c.sql).find(" s ") == std::string::npos
                                 ? std::string(c.sql)
                                 : std::string(c.sql) + " COLLATE NOCASE";
    EXPECT_EQ(ours, Sorted(LiteRows(lite)));
    EXPECT_FALSE(answered);
    EXPECT_EQ(byKey, c.byKey);
  }
}

// The writes over a strict range change exactly SQLite's rows, a changed
// key moving inside the range as well.
TEST_F(ExactRangeTest, WritesOverAStrictRangeChangeSqlitesRows) {
  const char* const writes[] = {
      "UPDATE t SET a = a + 1 WHERE a > 5 AND a < 100",
      "UPDATE t SET b = b + 100 WHERE a > 2 AND a < 9",
      "UPDATE t SET a = a - 1 WHERE a < 4",
      "DELETE FROM t WHERE a = 7 AND b > 1",
      "DELETE FROM t WHERE a < 2",
  };
  ExpectWritesAsInSqlite(writes);
}

// NULL as the bound compares equal to nothing; the range is empty and so
// is the answer, checked or not.
TEST_F(ExactRangeTest, ANullBoundFindsNoRow) {
  for (const char* sql : {"SELECT a FROM t WHERE a = NULL", "SELECT a FROM t WHERE a BETWEEN NULL AND 5",
                          "SELECT a FROM t WHERE a >= NULL"}) {
    SCOPED_TRACE(sql);
    bool answered = false;
    EXPECT_EQ(RunPlanned(sql, answered), std::vector<std::string>{});
    EXPECT_EQ(Sorted(LiteRows(sql)), std::vector<std::string>{});
  }
}

// The writes find their rows through the same plans: an UPDATE and a
// DELETE over an answered range change exactly SQLite's rows.
TEST_F(ExactRangeTest, WritesOverAnAnsweredRangeChangeSqlitesRows) {
  const char* const writes[] = {
      "UPDATE t SET b = b + 100 WHERE a BETWEEN 2 AND 6",
      "UPDATE t SET a = a + 1 WHERE a BETWEEN 8 AND 100",
      "UPDATE t SET m = 7 WHERE m BETWEEN -32767 AND 2",
      "DELETE FROM t WHERE a = 4",
      "DELETE FROM t WHERE a BETWEEN 9 AND 10",
      "UPDATE t SET b = 0 WHERE a >= 2.5",
  };
  ExpectWritesAsInSqlite(writes);
}

// A caller that files the rows by key takes an answered range in record
// order: the same rows (the strict bounds' own left out), each with its
// own record, by ascending record number; a range longer than the caller's
// bound, and a range the condition must still check, keep the index's
// order.
struct RecordOrderCase {
  const char* where;
  bool recordOrder;  // the range is exact, so its rows come by record
};

// Over t's 90 records up to two numbers stay in a list; more go into bits.
const RecordOrderCase kRecordOrderCases[] = {
    {"a = 2147483647", true},
    {"a >= 2147483647 OR a IS NULL", false},
    {"a = 5", true},
    {"a >= 3 AND a <= 6", true},
    {"a > 5", true},
    {"a < 5", true},
    {"a >= 3 AND a < 9", true},
    {"a > 6 AND a < 7", true},
    {"a <= 4", true},
    {"a >= -2147483647", true},
    {"a > -2147483647", true},
    {"a < 2147483647", true},
    {"a BETWEEN 7 AND 3", true},
    {"m > 2 AND m < 8", true},
    {"m BETWEEN -32767 AND 4", true},
    {"a = 5 AND b > 2", true},
    {"a = 3 AND b <= 2", true},
    // Not stored as written: the rows are checked, in the index's order.
    {"a > 2.5", false},
    {"m < 40000", false},
};

TEST_F(ExactRangeTest, AnAnsweredRangeGivesItsRowsByRecordNumberWhenAsked) {
  for (const RecordOrderCase& c : kRecordOrderCases) {
    const std::string sql = std::string("SELECT a, b, m FROM t WHERE ") + c.where;
    SCOPED_TRACE(sql);
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0) << session->Services()->GetErrorText();
    ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
    ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
    auto* result = dynamic_cast<TVlnResultSet*>(session->GetRelation(statement.GetQueryResult()));
    ASSERT_NE(result, nullptr);
    TVlnQueryExecutionPlan& plan = *result->GetPlan();
    TVlnAccessor& accessor = *plan.GetContext()->GetAccessorAt(0);
    // Each row as its record number and the record's columns.
    auto walk = [&](size_t bound) {
      plan.ReadRangeInRecordOrder(bound);
      plan.Open();
      std::vector<std::string> rows;
      while (plan.Next()) {
        std::string row = std::to_string(plan.PlacedRecord(0, accessor));
        for (int column : {1, 2, 4}) {
          TVlnVariant value;
          EXPECT_GE(accessor.GetFieldData(column, value), 0);
          row += "|" + (VlnVarIsNull(value) ? std::string("-") : std::to_string(static_cast<long long>(value.Num)));
        }
        rows.push_back(row);
      }
      plan.ReadRangeInRecordOrder(0);
      return rows;
    };
    const std::vector<std::string> byIndex = walk(0);
    const std::vector<std::string> byRecord = walk(1000);
    const std::vector<std::string> pastBound = walk(2);
    statement.Unprepare();
    auto numbers = [](const std::vector<std::string>& rows) {
      std::vector<int> n;
      for (const std::string& row : rows) n.push_back(std::stoi(row));
      return n;
    };
    const std::vector<std::string> theirs = LiteRows("SELECT rowid, a, b, m FROM t WHERE " + std::string(c.where));
    EXPECT_EQ(Sorted(byIndex), Sorted(theirs));
    EXPECT_EQ(Sorted(byRecord), Sorted(theirs));
    const std::vector<int> records = numbers(byRecord);
    if (c.recordOrder) {
      EXPECT_TRUE(std::is_sorted(records.begin(), records.end()));
    } else {
      EXPECT_EQ(byRecord, byIndex);
    }
    if (byIndex.size() > 2) {
      EXPECT_EQ(pastBound, byIndex);
    }
  }
}

}  // namespace
