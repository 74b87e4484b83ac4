// The query planner over real tables: which index and range each table
// gets, shown by the plan's own text and by the number of row
// combinations the plan visited (never by time); the order of FROM items
// and join sides; no range on a side an outer join keeps; LIKE ranges.
// Metamorphic checks: every query gives SQLite's rows with and without
// indexes on its filtered and joined columns and with its FROM items in
// another order.
#include "engine/sql/plans/VlnQueryPlanner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnStatement.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

struct PlannedRun {
  std::vector<std::string> rows;  // sorted
  std::string plan;               // the plan's text, "\r\n" as " / "
  int32_t visited = 0;            // row combinations the plan produced
};

class QueryPlannerTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    t = MakeTable("t", {{"a", kTypeLongInt}, {"b", kTypeLongInt}, {"s", kTypeString, 20}, {"x", kTypeLongInt}});
    u = MakeTable("u", {{"k", kTypeLongInt}, {"y", kTypeLongInt}});
    v = MakeTable("v", {{"k", kTypeLongInt}, {"z", kTypeString, 10}});
    MakeTable("leer", {{"k", kTypeLongInt}});
    Lite("CREATE TABLE t (a INTEGER, b INTEGER, s TEXT, x INTEGER)");
    Lite("CREATE TABLE u (k INTEGER, y INTEGER)");
    Lite("CREATE TABLE v (k INTEGER, z TEXT)");
    Lite("CREATE TABLE leer (k INTEGER)");
    // Fixed pseudo-random rows with NULLs, duplicates and umlauts.
    static const char* const kNames[] = {"Meier", "Müller", "Maier", "Huber", "Öztürk", "Bauer", "Mustermann",
                                         "Schäfer", "er", "Mäder", "_x", "%y"};
    std::mt19937 rng(33);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto intOrNull = [&](int n) { return pick(10) == 0 ? std::string("NULL") : std::to_string(pick(n)); };
    for (int i = 0; i < kRowsT; ++i) {
      const std::string s = pick(12) == 0 ? "NULL" : "'" + std::string(kNames[pick(12)]) + "'";
      Insert(t, "t", intOrNull(12) + ", " + intOrNull(6) + ", " + s + ", " + intOrNull(20));
    }
    for (int i = 0; i < kRowsU; ++i) Insert(u, "u", intOrNull(14) + ", " + intOrNull(5));
    for (int i = 0; i < kRowsV; ++i) Insert(v, "v", intOrNull(8) + ", " + (pick(5) ? "'z" + std::to_string(pick(4)) + "'" : "NULL"));
  }
  // SQLite's rows, sorted.
  std::vector<std::string> LiteRows(const std::string& sql) { return Sorted(SqliteOracleTest::LiteRows(sql)); }
  // Runs the query; its rows (sorted), plan text and visited combinations.
  PlannedRun Run(const std::string& sql) {
    PlannedRun run;
    TVlnStatement statement(session);
    EXPECT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0) << sql << ": " << session->Services()->GetErrorText();
    EXPECT_GE(statement.Prepare(), 0) << sql << ": " << session->Services()->GetErrorText();
    EXPECT_EQ(statement.Execute(), 0) << sql << ": " << session->Services()->GetErrorText();
    resultSlot = statement.GetQueryResult();
    EXPECT_GT(resultSlot, 0) << sql;
    if (resultSlot < 1) return run;
    auto reader = Reader();
    for (const std::string& row : Rows(*reader)) run.rows.push_back(hvWideToUtf8(hvAnsiToWide(row)));
    auto* result = dynamic_cast<TVlnResultSet*>(session->GetRelation(resultSlot));
    if (result && result->GetPlan()) {
      run.visited = result->GetPlan()->RowCount();
      // The text names the index each table is read in once it is open.
      result->GetPlan()->Open();
      run.plan = hvWideToUtf8(result->GetPlan()->GetPlanText());
      for (size_t at; (at = run.plan.find("\r\n")) != std::string::npos;) run.plan.replace(at, 2, " / ");
      // The alias relations carry a random number: keep the table's name.
      for (size_t at; (at = run.plan.find("AliasFor")) != std::string::npos;) {
        size_t end = at + 8;
        while (end < run.plan.size() && std::isalpha(static_cast<unsigned char>(run.plan[end]))) ++end;
        size_t digits = end;
        while (digits < run.plan.size() && std::isdigit(static_cast<unsigned char>(run.plan[digits]))) ++digits;
        run.plan = run.plan.substr(0, at) + run.plan.substr(at + 8, end - at - 8) + run.plan.substr(digits);
      }
    }
    reader.reset();
    statement.Unprepare();
    std::sort(run.rows.begin(), run.rows.end());
    return run;
  }
  int LiteCount(const std::string& where, const std::string& from = "t") {
    const std::vector<std::string> rows = LiteRows("SELECT COUNT(*) FROM " + from + " WHERE " + where);
    return rows.empty() ? -1 : std::stoi(rows[0]);
  }
  void Index(int slot, const char* name, const char16_t* definition) {
    ASSERT_GE(dynamic_cast<TVlnTable&>(Relation(slot)).CreateIndex(name, definition, nullptr, 0, false), 0)
        << session->Services()->GetErrorText();
  }
  int OpenIndexCount(int slot) {
    int n = 0;
    for (int i = Relation(slot).GetFirstIndexNo(); i <= Relation(slot).GetLastIndexNo(); ++i)
      if (Relation(slot).GetIndex(i)) ++n;
    return n;
  }

  static constexpr int kRowsT = 300, kRowsU = 60, kRowsV = 40;
  int t = 0, u = 0, v = 0;
};

// Each group: the same query written with its FROM items (or join sides)
// in other orders; all give SQLite's rows for the first.  Where the
// dialect differs on purpose, the group says so and compares with its own
// first query read without indexes.
struct EquivalentGroup {
  std::vector<const char*> sql;
  const char* differsFromSqlite = nullptr;
};

const std::vector<EquivalentGroup> kEquivalent = {
    {{"SELECT a, b FROM t WHERE a = 5 AND b > 2"}},
    {{"SELECT a, b FROM t WHERE a = 5 OR b > 2"}},
    {{"SELECT a FROM t WHERE a BETWEEN 3 AND 7", "SELECT a FROM t WHERE a >= 3 AND a <= 7"}},
    {{"SELECT a FROM t WHERE a > 1 AND a < 9 AND a <> 4"}},
    {{"SELECT a FROM t WHERE NOT (a < 4) AND NOT (b >= 3)"}},
    {{"SELECT a, x FROM t WHERE 4 <= a AND 10 < x"}},
    {{"SELECT a FROM t WHERE a = NULL"}},
    {{"SELECT a, b FROM t WHERE a IN (1, 2, 3) AND b = 2"}},
    {{"SELECT s FROM t WHERE s LIKE 'M%'"}},
    {{"SELECT s FROM t WHERE s LIKE 'Ma%er'"}},
    {{"SELECT s FROM t WHERE s LIKE '%er'"}},
    {{"SELECT s FROM t WHERE s LIKE '_x'"}},
    {{"SELECT s FROM t WHERE s LIKE '\\%y' ESCAPE '\\'"}},
    {{"SELECT s FROM t WHERE s NOT LIKE 'M%'"}, "LIKE reads NULL as empty text: never unknown"},
    {{"SELECT s, a FROM t WHERE s = 'Meier' AND a > 3"}},
    {{"SELECT s FROM t WHERE s >= 'Hu' AND s <= 'Mu'"}, "texts compare by the collation, umlauts as base letters"},
    {{"SELECT t.a, u.y FROM t, u WHERE t.a = u.k AND u.y = 3",
     "SELECT t.a, u.y FROM u, t WHERE u.k = t.a AND 3 = u.y"}},
    {{"SELECT t.a, t.b, u.y FROM t INNER JOIN u ON t.a = u.k WHERE t.b = 2",
     "SELECT t.a, t.b, u.y FROM u INNER JOIN t ON t.a = u.k WHERE t.b = 2"}},
    {{"SELECT u.k, u.y, t.a FROM u LEFT JOIN t ON t.a = u.k AND u.y = 3",
     "SELECT u.k, u.y, t.a FROM t RIGHT JOIN u ON t.a = u.k AND u.y = 3"}},
    {{"SELECT u.k, t.a, t.b FROM u LEFT JOIN t ON t.a = u.k AND t.b = 1",
     "SELECT u.k, t.a, t.b FROM t RIGHT JOIN u ON t.a = u.k AND t.b = 1"}},
    {{"SELECT u.k, u.y, t.a, t.b FROM u FULL JOIN t ON t.a = u.k AND u.y = 3 AND t.b = 1",
     "SELECT u.k, u.y, t.a, t.b FROM t FULL JOIN u ON t.a = u.k AND u.y = 3 AND t.b = 1"}},
    {{"SELECT u.k, t.a, t.x FROM t RIGHT JOIN u ON t.a = u.k AND t.x > 10",
     "SELECT u.k, t.a, t.x FROM u LEFT JOIN t ON t.a = u.k AND t.x > 10"}},
    {{"SELECT u.k, t.a FROM u LEFT JOIN t ON t.a = u.k WHERE u.y BETWEEN 1 AND 2",
     "SELECT u.k, t.a FROM t RIGHT JOIN u ON t.a = u.k WHERE u.y BETWEEN 1 AND 2"}},
    {{"SELECT t.a, u.k, v.z FROM t, u, v WHERE t.a = u.k AND u.k = v.k AND v.z = 'z1'",
     "SELECT t.a, u.k, v.z FROM v, u, t WHERE t.a = u.k AND u.k = v.k AND v.z = 'z1'",
     "SELECT t.a, u.k, v.z FROM u, v, t WHERE t.a = u.k AND u.k = v.k AND v.z = 'z1'"}},
    // A chain of joins restricted at one end or the other (NULLs in every
    // joined column).
    {{"SELECT u.k, t.a, v.z FROM v, t, u WHERE t.x = u.y AND v.k = t.a AND u.k < 5",
     "SELECT u.k, t.a, v.z FROM u, t, v WHERE t.x = u.y AND v.k = t.a AND u.k < 5",
     "SELECT u.k, t.a, v.z FROM t, u, v WHERE u.y = t.x AND t.a = v.k AND 5 > u.k"}},
    {{"SELECT u.k, t.a, v.z FROM v, t, u WHERE t.x = u.y AND v.k = t.a AND v.z = 'z2'",
     "SELECT u.k, t.a, v.z FROM u, t, v WHERE t.x = u.y AND v.k = t.a AND v.z = 'z2'",
     "SELECT u.k, t.a, v.z FROM t, u, v WHERE t.x = u.y AND v.k = t.a AND v.z >= 'z2' AND v.z <= 'z2'"}},
    {{"SELECT t.a, u.y, v.k FROM t, u, v WHERE u.y = v.k AND t.a = 3",
     "SELECT t.a, u.y, v.k FROM v, t, u WHERE u.y = v.k AND t.a = 3"}},
    {{"SELECT t.b, u.y, v.k FROM t, u, v WHERE (t.b = u.y OR v.k = t.b) AND u.k = 2 AND t.a = 1",
     "SELECT t.b, u.y, v.k FROM v, u, t WHERE (t.b = u.y OR v.k = t.b) AND u.k = 2 AND t.a = 1"}},
    {{"SELECT t.a, u.y, v.z FROM t INNER JOIN u ON t.a = u.k LEFT JOIN v ON v.k = u.y WHERE t.b = 3",
     "SELECT t.a, u.y, v.z FROM v RIGHT JOIN (u INNER JOIN t ON t.a = u.k) ON v.k = u.y WHERE t.b = 3"}},
    {{"SELECT t.a, u.y FROM t, u WHERE t.a > u.k AND t.a < u.y + 5 AND u.k = 4"}},
    // ON conditions that read a table of an earlier FROM item: that item
    // stays first, however much the join weighs.
    {{"SELECT u.k, t.a, v.z FROM u, t LEFT JOIN v ON v.k = u.k AND v.k = t.b WHERE t.a = 3"}},
    {{"SELECT u.k, t.a, v.z FROM u, t INNER JOIN v ON v.k = u.k WHERE t.a = 3 AND u.y = 1"}},
    {{"SELECT p.a, q.b FROM t p, t q WHERE p.a = q.b AND p.x = 5",
     "SELECT p.a, q.b FROM t q, t p WHERE p.a = q.b AND p.x = 5"}},
    {{"SELECT t.a FROM t, leer WHERE t.a = leer.k", "SELECT t.a FROM leer, t WHERE t.a = leer.k"}},
    {{"SELECT u.k FROM u WHERE EXISTS (SELECT t.a FROM t WHERE t.a = u.k AND t.b = 2)"}},
    {{"SELECT u.k FROM u WHERE u.k IN (SELECT t.a FROM t WHERE t.b = 2 AND t.s LIKE 'M%')"}},
};

TEST_F(QueryPlannerTest, SameRowsWithAndWithoutIndexesInEveryFromOrder) {
  std::vector<std::vector<std::string>> unindexed;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      Index(t, "ByA", u"a");
      Index(t, "ByBA", u"b,a");
      Index(t, "ByS", u"s");
      Index(t, "ByX", u"x");
      Index(u, "ByK", u"k");
      Index(u, "ByY", u"y");
      Index(v, "ByK", u"k");
    }
    for (size_t g = 0; g < kEquivalent.size(); ++g) {
      const EquivalentGroup& group = kEquivalent[g];
      std::vector<std::string> expected;
      if (!group.differsFromSqlite) expected = LiteRows(group.sql[0]);
      else if (pass == 1) expected = unindexed[g];
      for (const char* sql : group.sql) {
        SCOPED_TRACE(std::string(pass ? "with indexes: " : "without indexes: ") + sql);
        const PlannedRun run = Run(sql);
        if (pass == 0 && sql == group.sql[0]) {
          unindexed.push_back(run.rows);
          if (group.differsFromSqlite) expected = run.rows;
        }
        EXPECT_EQ(run.rows, expected) << run.plan;
      }
    }
  }
}

// The choice shows in the plan's text (each table with the index it is
// read in) and in the row combinations the plan produced: a range reads
// exactly the rows its bounds allow, no range reads every row.
struct ChoiceCase {
  const char* sql;
  const char* plan;
  const char* visited;  // SQLite's count of the combinations the ranges allow
  // LIKE reads NULL as empty text, texts compare by the collation: rows
  // that differ from SQLite's on purpose are not compared.
  bool rowsAsSqlite = true;
};

const ChoiceCase kChoices[] = {
    // Index (a, b) with the range a = 5, b >= 2; the condition removes b = 2.
    {"SELECT a, b FROM t WHERE a = 5 AND b > 2", "t(a, b)", "SELECT COUNT(*) FROM t WHERE a = 5 AND b >= 2"},
    {"SELECT a, b FROM t WHERE a = 5 OR b > 2", "t", "SELECT COUNT(*) FROM t"},
    {"SELECT x FROM t WHERE x BETWEEN 1 AND 9", "t(x)", "SELECT COUNT(*) FROM t WHERE x BETWEEN 1 AND 9"},
    // An index over the strongest restriction is taken and the others are
    // checked on the rows, instead of indexing every row; NULLs of the
    // other column, and bounds that are equal, included.
    {"SELECT x, a FROM t WHERE x = 3 AND a > 2", "t(x)", "SELECT COUNT(*) FROM t WHERE x = 3"},
    {"SELECT x, a FROM t WHERE x = 3 AND a BETWEEN 4 AND 4", "t(x)", "SELECT COUNT(*) FROM t WHERE x = 3"},
    {"SELECT x, a FROM t WHERE x = 7 AND a >= 4 AND a <= 4", "t(x)", "SELECT COUNT(*) FROM t WHERE x = 7"},
    {"SELECT a, x FROM t WHERE a = 5 AND x = 2", "t(a, b)", "SELECT COUNT(*) FROM t WHERE a = 5"},
    {"SELECT a, x FROM t WHERE a = 5 AND x IS NULL", "t(a, b)", "SELECT COUNT(*) FROM t WHERE a = 5"},
    // Two one-sided bounds merge into one two-sided restriction.
    {"SELECT a FROM t WHERE a > 1 AND a < 9", "t(a, b)", "SELECT COUNT(*) FROM t WHERE a >= 1 AND a <= 9"},
    // A negated comparison takes the negated operator; a negated
    // parenthesised condition gives nothing.
    // (An upper bound alone starts the range at the lowest key, NULL.)
    {"SELECT a FROM t WHERE NOT a >= 9", "t(a, b)", "SELECT COUNT(*) FROM t WHERE a <= 9 OR a IS NULL"},
    {"SELECT a FROM t WHERE NOT (a >= 9 AND b = 1)", "t", "SELECT COUNT(*) FROM t"},
    {"SELECT a FROM t WHERE a = NULL", "t(a, b)", "SELECT 0"},
    // LIKE: a prefix range on a temporary index; none for a leading
    // wildcard, none for NOT LIKE, none for "<" and ">" against text.
    {"SELECT s FROM t WHERE s LIKE 'Hu%'", "t(s)", "SELECT COUNT(*) FROM t WHERE s LIKE 'Hu%'"},
    {"SELECT s FROM t WHERE s LIKE '%er'", "t", "SELECT COUNT(*) FROM t"},
    {"SELECT s FROM t WHERE s LIKE '_x'", "t", "SELECT COUNT(*) FROM t"},
    {"SELECT s FROM t WHERE s NOT LIKE 'Hu%'", "t", "SELECT COUNT(*) FROM t", false},
    {"SELECT s FROM t WHERE s > 'M'", "t", "SELECT COUNT(*) FROM t", false},
    // u weighs 8 (y = 3, k = t.a) against t's 4: u is read first in the
    // range y = 3, t in the range a = u.k; u's k = t.a names a later table.
    {"SELECT t.a, u.y FROM t, u WHERE t.a = u.k AND u.y = 3", "u(y)t(a, b)",
     "SELECT COUNT(*) FROM t, u WHERE t.a = u.k AND u.y = 3"},
    // Tables are placed one after another: u, the only one restricted by a
    // value, first; then t, which u's rows narrow, and v last.  Counting
    // t's restrictions by tables read later would read t whole first.
    {"SELECT u.k, t.a, v.z FROM v, t, u WHERE t.x = u.y AND v.k = t.a AND u.k < 5", "u(k)t(x)v(k)", nullptr},
    {"SELECT u.k, t.a, v.z FROM t, v, u WHERE u.y = t.x AND t.a = v.k AND 5 > u.k", "u(k)t(x)v(k)", nullptr},
    // A joined table with more rows than the first one is read in its index
    // over the join column, the rest checked on its rows; one with fewer
    // (u below) gets an index over all its restrictions.
    {"SELECT u.k, t.a FROM u LEFT JOIN t ON t.x = u.k AND t.a = 1", "u / LJ t(x)",
     "SELECT COUNT(*) FROM u LEFT JOIN t ON t.x = u.k AND t.a = 1"},
    // A LEFT join keeps its sides even when the right one weighs more.
    {"SELECT u.k, t.a FROM t LEFT JOIN u ON t.a = u.k AND u.y = 1", "t / LJ u(k, y)",
     "SELECT COUNT(*) FROM t LEFT JOIN u ON t.a = u.k AND u.y = 1"},
    // A RIGHT join of equally restricted sides runs as a LEFT join.
    {"SELECT u.k, t.a FROM t RIGHT JOIN u ON t.a = u.k WHERE u.y = 2", "u(y) / LJ t(a, b)",
     "SELECT COUNT(*) FROM u LEFT JOIN t ON t.a = u.k WHERE u.y = 2"},
    // The side an outer join keeps is never narrowed by its ON condition.
    {"SELECT u.k, t.a FROM u LEFT JOIN t ON t.a = u.k AND u.y = 3", "u / LJ t(a, b)",
     "SELECT COUNT(*) FROM u LEFT JOIN t ON t.a = u.k AND u.y = 3"},
    // t is read before u here: its join restriction on u is dropped.
    {"SELECT u.k, t.a FROM t RIGHT JOIN u ON t.a = u.k AND u.y = 3 AND t.b = 1", "t(b) / RJ u", nullptr},
    {"SELECT u.k, t.a FROM u FULL JOIN t ON t.a = u.k AND t.b = 1 AND u.y = 3", "u / FJ t", nullptr},
};

TEST_F(QueryPlannerTest, ChoosesTheIndexAndRangeOfTheStrongestRestrictions) {
  Index(t, "ByAB", u"a,b");
  Index(t, "ByX", u"x");
  Index(u, "ByK", u"k");
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(c.sql);
    const PlannedRun run = Run(c.sql);
    EXPECT_EQ(run.plan, c.plan);
    if (c.rowsAsSqlite) {
      EXPECT_EQ(run.rows, LiteRows(c.sql));
    }
    if (c.visited) {
      EXPECT_EQ(std::to_string(run.visited), LiteRows(c.visited).at(0));
    }
  }
}

TEST_F(QueryPlannerTest, ATableWithoutRestrictionGetsNoRangeAndNoIndex) {
  const int before = OpenIndexCount(v);
  const PlannedRun run = Run("SELECT v.k, u.y FROM v, u WHERE u.y = 2");
  EXPECT_EQ(run.plan, "u(y)v");
  EXPECT_EQ(OpenIndexCount(v), before);
  EXPECT_EQ(run.rows, LiteRows("SELECT v.k, u.y FROM v, u WHERE u.y = 2"));
}

// The weights, merges and scores of the planner's own steps.
TEST_F(QueryPlannerTest, RestrictionsMergeAndKeysScoreByTheirLeadingParts) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT t.a FROM t, u WHERE t.a > 1 AND t.a < 9 AND t.b = u.k AND t.x >= 3 AND "
                            u"NOT t.b <> 2 AND (u.y = 1 OR u.y = 2) AND NOT (t.x < 7)"),
            0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  auto* query = dynamic_cast<TVlnQuery*>(statement.Commands.GetItem(0));
  ASSERT_NE(query, nullptr);
  auto* result = dynamic_cast<TVlnResultSet*>(query->GetResultRelation());
  ASSERT_NE(result, nullptr);
  auto& select = *dynamic_cast<TVlnSqlSelectExpression*>(query->GetModel().TableExpression->Term->Primitive.get());
  TVlnQueryPlanner planner(session, result->GetContext(), select);
  planner.CollectRestrictions(*select.Where, [](int) { return true; });
  const int ta = session->FindTable(select.FromList.GetItem(0).GetTableName());
  const int ub = session->FindTable(select.FromList.GetItem(1).GetTableName());
  // a: > and < merged (3); b: join with u (4) and "= 2" from NOT <> (4);
  // x: >= (2).  The OR gives u nothing but its join restriction, the
  // negated parenthesised condition gives x nothing.
  std::vector<std::string> seen;
  for (const TVlnKeyRestriction& r : planner.RestrictionsOf(ta))
    seen.push_back(Relation(ta).ColumnName(r.Column) + ":" + std::to_string(r.Strength) + (r.Join ? "j" : "") +
                   (r.Low ? "L" : "") + (r.High ? "H" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"a:3LH", "b:4jLH", "x:2L", "b:4LH"}));
  ASSERT_EQ(planner.RestrictionsOf(ub).size(), 1u);
  EXPECT_TRUE(planner.RestrictionsOf(ub)[0].Join);
  auto key = [&](std::vector<int> columns) {
    TVlnKeyDescriptor d;
    VlnClearKeyDescriptor(d);
    for (size_t i = 0; i < columns.size(); ++i)
      d.SetEntry(static_cast<int>(i), static_cast<uint16_t>(columns[i]), 5, kTypeLongInt);
    return d;
  };
  // Columns a 1, b 2, x 4.  Weights 100, 50, 25 from the first part on,
  // ending at the first part without restriction.
  EXPECT_EQ(planner.ScoreKey(ta, key({2, 1})), 400 + 150);
  EXPECT_EQ(planner.ScoreKey(ta, key({2, 4, 1})), 400 + 100 + 75);
  EXPECT_EQ(planner.ScoreKey(ta, key({2, 3, 1})), 400);
  // The join restriction's column b is no part of the key.
  EXPECT_EQ(planner.ScoreKey(ta, key({1, 4})), 0);
  statement.Unprepare();
}

// The bounds of a LIKE range (SQL functions 45 and 46): the pattern up to
// its first wildcard that is not escaped; nothing before a leading one.
TEST_F(QueryPlannerTest, LikeBoundsStopAtTheFirstUnescapedWildcard) {
  struct Case {
    const char16_t* pattern;
    char16_t escape;
    const char16_t* prefix;
  };
  const Case cases[] = {{u"Hu%", 0, u"Hu"},        {u"%er", 0, u""},         {u"_x", 0, u""},
                        {u"abc", 0, u"abc"},       {u"\\%y", u'\\', u"%y"}, {u"a\\_b%c", u'\\', u"a_b"},
                        {u"M_ller", 0, u"M"}};
  for (const Case& c : cases) {
    for (const uint8_t id : {SqlFunctionId::LikePrefix, SqlFunctionId::LikeUpperBound}) {
      auto function = std::make_unique<TSqlStdFunction>(id);
      function->AddArgument(std::make_unique<TVlnExpression>(TVlnSimpleFactor::CreateLiteral(c.pattern, kTypeWideString)));
      if (c.escape)
        function->AddArgument(
            std::make_unique<TVlnExpression>(TVlnSimpleFactor::CreateLiteral(std::u16string(1, c.escape), kTypeWideString)));
      auto factor = std::make_unique<TVlnSimpleFactor>();
      factor->SetFunction(std::move(function));
      TVlnExpression bound(std::move(factor));
      TVlnSqlBinding binding;
      binding.Context = &Context(t);
      bound.Prepare(binding);
      TVlnVariant value;
      bound.Evaluate(value);
      const std::u16string expected =
          std::u16string(c.prefix) + (id == SqlFunctionId::LikeUpperBound ? std::u16string(255, u'\x7F') : u"");
      EXPECT_TRUE(value.Str == expected) << hvWideToUtf8(c.pattern) << " gives " << hvWideToUtf8(value.Str);
    }
  }
}

// After planning, the context lists the tables in the plan's node order
// (the conditions' positions, which decide how far a false row lets the
// plan skip, are counted in that order).
TEST_F(QueryPlannerTest, TheContextFollowsThePlansNodeOrder) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT t.a FROM t, v, u WHERE t.a = u.k AND u.y = 3 AND v.k = u.k"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  auto* query = dynamic_cast<TVlnQuery*>(statement.Commands.GetItem(0));
  ASSERT_NE(query, nullptr);
  auto* result = dynamic_cast<TVlnResultSet*>(query->GetResultRelation());
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->GetPlan(), nullptr);
  const std::vector<uint16_t>& nodes = result->GetPlan()->SlotOrder();
  ASSERT_EQ(nodes.size(), 3u);
  for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(result->GetContext()->GetOrder()[i], nodes[i]) << i;
  // u weighs 12 (y = 3, k = t.a, k = v.k), t and v 4 each: u first, then
  // t and v in FROM order.
  std::string first;
  session->GetRelation(nodes[0])->GetTableName(first);
  EXPECT_EQ(first.rfind("AliasForu", 0), 0u) << first;
  statement.Unprepare();
}

}  // namespace
