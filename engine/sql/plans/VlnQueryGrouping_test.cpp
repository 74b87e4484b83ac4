// Grouped, aggregated and DISTINCT queries end to end: SQL text parsed,
// prepared and run into the result table, the rows compared with SQLite
// over the same tables (NULL groups, duplicates, an empty table, umlauts),
// and the edge cases of grouping on real tables: aggregates over no rows,
// HAVING, ORDER BY with DESC, TOP, the errors of the select list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnStatement.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

class GroupingTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    verkauf = MakeTable("verkauf", {{"nr", kTypeLongInt}, {"ort", kTypeString, 20}, {"menge", kTypeLongInt},
                                    {"kat", kTypeLongInt}});
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}});
    MakeTable("leer", {{"nr", kTypeLongInt}, {"ort", kTypeString, 20}});
    Lite("CREATE TABLE verkauf (nr INTEGER, ort TEXT, menge INTEGER, kat INTEGER)");
    Lite("CREATE TABLE kunde (nr INTEGER, name TEXT)");
    Lite("CREATE TABLE leer (nr INTEGER, ort TEXT)");
    // Duplicate rows, NULL in every column (a NULL group of ort and of
    // kat), umlauts in the group values.
    for (const char* row : {"1, 'Köln', 5, 1", "2, 'Köln', 7, 1", "2, 'Köln', 7, 1", "3, 'Bonn', 2, 2",
                            "4, 'Bonn', NULL, 2", "5, NULL, 4, NULL", "6, NULL, NULL, 1", "7, 'Düren', 9, NULL",
                            "8, 'Aachen', 1, 2", "NULL, 'Aachen', 3, 2"})
      Insert(verkauf, "verkauf", row);
    for (const char* row : {"1, 'Anna'", "2, 'Bert'", "3, NULL", "9, 'Zora'", "NULL, 'Nil'"}) Insert(kunde, "kunde", row);
  }

  int verkauf = 0, kunde = 0;
};

// Queries of the common subset whose rows agree with SQLite as multisets,
// or in order where ORDER BY fixes the whole order.  lite: SQLite's text
// where the dialects write it differently (TOP is LIMIT, MOD is %).
struct AgreeCase {
  const char* sql;
  bool ordered;
  const char* lite = nullptr;
};

const AgreeCase kAgree[] = {
    // Every aggregate per group, with a NULL group and NULL values.
    {"SELECT ort, COUNT(*), COUNT(menge), SUM(menge), MIN(menge), MAX(menge) FROM verkauf GROUP BY ort", false},
    // AVG's float column shows two decimals.
    {"SELECT kat, COUNT(*), SUM(menge), AVG(menge) FROM verkauf GROUP BY kat", false,
     "SELECT kat, COUNT(*), SUM(menge), printf('%.2f', AVG(menge)) FROM verkauf GROUP BY kat"},
    {"SELECT SUM(menge), COUNT(menge), MAX(menge) FROM verkauf WHERE menge IS NULL", false},
    {"SELECT ort, kat, COUNT(*) FROM verkauf GROUP BY ort, kat", false},
    {"SELECT kat, ort, MAX(nr) FROM verkauf GROUP BY ort, kat", false},
    {"SELECT ort, MIN(nr), MAX(nr), COUNT(nr) FROM verkauf GROUP BY ort", false},
    {"SELECT ort, AVG(menge) FROM verkauf WHERE menge IS NOT NULL GROUP BY ort", false,
     "SELECT ort, printf('%.2f', AVG(menge)) FROM verkauf WHERE menge IS NOT NULL GROUP BY ort"},
    // Aggregates without GROUP BY: one row, also over no rows.
    {"SELECT COUNT(*), COUNT(menge), SUM(menge), MIN(menge), MAX(menge), AVG(menge) FROM verkauf", false,
     "SELECT COUNT(*), COUNT(menge), SUM(menge), MIN(menge), MAX(menge), printf('%.2f', AVG(menge)) FROM verkauf"},
    {"SELECT COUNT(*), COUNT(nr), SUM(nr), MIN(ort), MAX(ort), AVG(nr) FROM leer", false},
    {"SELECT COUNT(*), SUM(menge), MAX(ort) FROM verkauf WHERE nr > 100", false},
    {"SELECT MIN(ort), MAX(ort) FROM verkauf", false},
    {"SELECT COUNT(DISTINCT ort), COUNT(DISTINCT kat), COUNT(DISTINCT nr) FROM verkauf", false},
    {"SELECT ort, COUNT(DISTINCT menge), COUNT(menge) FROM verkauf GROUP BY ort", false},
    {"SELECT COUNT(DISTINCT nr) FROM leer", false},
    {"SELECT kat, COUNT(DISTINCT ort) n FROM verkauf GROUP BY kat HAVING COUNT(DISTINCT ort) > 1 ORDER BY kat", true},
    {"SELECT SUM(menge * 2 + 1), MAX(menge - kat), COUNT(menge + kat) FROM verkauf", false},
    // GROUP BY over an empty table or an empty selection: no rows.
    {"SELECT ort, COUNT(*) FROM leer GROUP BY ort", false},
    {"SELECT ort, COUNT(*) FROM verkauf WHERE nr > 100 GROUP BY ort", false},
    // Grouping on expressions.
    {"SELECT menge MOD 2, COUNT(*) FROM verkauf GROUP BY menge MOD 2", false,
     "SELECT menge % 2, COUNT(*) FROM verkauf GROUP BY menge % 2"},
    {"SELECT kat * 10 + 1, SUM(menge) FROM verkauf GROUP BY kat * 10 + 1", false},
    // HAVING over aggregates in and outside the select list, and over the
    // group column.
    {"SELECT ort, COUNT(*) FROM verkauf GROUP BY ort HAVING COUNT(*) > 1", false},
    {"SELECT ort, COUNT(*) + 1, MAX(menge) * 2 - MIN(menge) FROM verkauf GROUP BY ort", false},
    {"SELECT kat, (kat) * 2 + COUNT(*) FROM verkauf GROUP BY kat", false},
    {"SELECT k.nr FROM kunde k WHERE EXISTS (SELECT v.ort FROM verkauf v GROUP BY v.ort HAVING COUNT(*) = k.nr)", false},
    {"SELECT ort FROM verkauf GROUP BY ort HAVING SUM(menge) > 5", false},
    {"SELECT ort, SUM(menge) FROM verkauf GROUP BY ort HAVING SUM(menge) > 3 AND MIN(menge) < 5", false},
    {"SELECT ort, COUNT(*) FROM verkauf GROUP BY ort HAVING ort IS NULL OR MAX(kat) = 2", false},
    {"SELECT kat, COUNT(*) FROM verkauf GROUP BY kat HAVING NOT (SUM(menge) >= 10)", false},
    {"SELECT COUNT(*) FROM verkauf HAVING COUNT(*) > 100", false},
    {"SELECT COUNT(*) FROM leer HAVING COUNT(*) = 0", false},
    // Joins under the grouping.
    {"SELECT k.name, COUNT(*), SUM(v.menge) FROM kunde k, verkauf v WHERE k.nr = v.nr GROUP BY k.name", false},
    {"SELECT k.name, COUNT(v.nr) FROM kunde k LEFT OUTER JOIN verkauf v ON k.nr = v.nr GROUP BY k.name", false},
    // ORDER BY over grouped results, descending parts too; TOP after it.
    {"SELECT ort, COUNT(*) n FROM verkauf GROUP BY ort ORDER BY n DESC, ort", true},
    {"SELECT ort, SUM(menge) s FROM verkauf GROUP BY ort ORDER BY s DESC, ort", true},
    {"SELECT kat, ort, COUNT(*) FROM verkauf GROUP BY kat, ort ORDER BY kat DESC, ort DESC", true},
    {"SELECT ort, MAX(menge) m FROM verkauf GROUP BY ort ORDER BY ort", true},
    {"SELECT v.ort, COUNT(*) FROM verkauf v GROUP BY v.ort ORDER BY v.ort DESC", true},
    {"SELECT ort, COUNT(*), SUM(menge) FROM verkauf GROUP BY ort ORDER BY 3 DESC, 1", true},
    {"SELECT TOP 2 ort, SUM(menge) s FROM verkauf GROUP BY ort ORDER BY s DESC", true,
     "SELECT ort, SUM(menge) s FROM verkauf GROUP BY ort ORDER BY s DESC LIMIT 2"},
    {"SELECT TOP 3 ort, COUNT(*) n FROM verkauf GROUP BY ort ORDER BY ort DESC", true,
     "SELECT ort, COUNT(*) n FROM verkauf GROUP BY ort ORDER BY ort DESC LIMIT 3"},
    // DISTINCT: one row per value combination, NULLs equal to each other.
    {"SELECT DISTINCT ort FROM verkauf", false},
    {"SELECT DISTINCT ort, kat FROM verkauf", false},
    {"SELECT DISTINCT nr, ort, menge, kat FROM verkauf", false},
    {"SELECT DISTINCT kat FROM verkauf ORDER BY kat DESC", true},
    {"SELECT DISTINCT menge MOD 3 FROM verkauf", false, "SELECT DISTINCT menge % 3 FROM verkauf"},
    {"SELECT DISTINCT ort FROM leer", false},
    {"SELECT DISTINCT * FROM kunde", false},
    {"SELECT DISTINCT v.* FROM verkauf v WHERE v.kat = 1", false},
    {"SELECT DISTINCT k.name FROM kunde k, verkauf v WHERE k.nr = v.nr", false},
    {"SELECT TOP 2 DISTINCT ort FROM verkauf ORDER BY ort DESC", true,
     "SELECT DISTINCT ort FROM verkauf ORDER BY ort DESC LIMIT 2"},
    // Sub-queries that group or are DISTINCT, NULLs on both sides.
    {"SELECT nr FROM kunde WHERE nr IN (SELECT DISTINCT nr FROM verkauf WHERE kat = 2)", false},
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT DISTINCT kat FROM verkauf)", false},
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT DISTINCT kat FROM verkauf WHERE kat IS NOT NULL)", false},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT MAX(nr) FROM verkauf)", false},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT kat FROM verkauf GROUP BY kat HAVING COUNT(*) > 3)", false},
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT kat FROM verkauf GROUP BY kat)", false},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT COUNT(*) FROM verkauf WHERE kat = 2)", false},
    {"SELECT k.nr FROM kunde k WHERE EXISTS (SELECT v.nr FROM verkauf v WHERE v.nr = k.nr GROUP BY v.nr "
     "HAVING COUNT(*) > 1)",
     false},
    {"SELECT ort, COUNT(*) FROM verkauf GROUP BY ort HAVING ort IN (SELECT DISTINCT ort FROM verkauf WHERE kat = 2)",
     false},
    // Sub-queries in a CASE of the select list, correlated too.
    {"SELECT nr, CASE WHEN EXISTS (SELECT kat FROM verkauf WHERE kat = 2) THEN 1 ELSE 0 END FROM kunde", false},
    {"SELECT k.nr, CASE WHEN EXISTS (SELECT v.kat FROM verkauf v WHERE v.nr = k.nr) THEN 1 ELSE 0 END FROM kunde k",
     false},
    {"SELECT k.nr, CASE WHEN NOT EXISTS (SELECT v.kat FROM verkauf v WHERE v.nr = k.nr AND v.kat = 2) THEN 'x' END "
     "FROM kunde k ORDER BY nr DESC",
     true},
    {"SELECT nr, CASE WHEN nr IN (SELECT nr FROM verkauf WHERE kat = 2) THEN 'ja' ELSE 'nein' END FROM kunde", false},
    {"SELECT nr, CASE WHEN nr NOT IN (SELECT kat FROM verkauf) THEN 1 ELSE 0 END FROM kunde", false},
    {"SELECT DISTINCT CASE WHEN EXISTS (SELECT v.nr FROM verkauf v WHERE v.nr = k.nr) THEN 1 ELSE 0 END FROM kunde k",
     false},
};

TEST_F(GroupingTest, GroupedAndDistinctQueriesAgreeWithSqlite) {
  for (const AgreeCase& c : kAgree) {
    SCOPED_TRACE(c.sql);
    const std::vector<std::string> ours = Run(c.sql);
    const std::vector<std::string> theirs = LiteRows(c.lite ? c.lite : c.sql);
    if (c.ordered) {
      EXPECT_EQ(ours, theirs);
    } else {
      EXPECT_EQ(Sorted(ours), Sorted(theirs));
    }
  }
}

// Quantified comparisons with aggregated sub-queries (SQLite has none):
// the rows standard SQL gives, NULLs included.
TEST_F(GroupingTest, QuantifiedComparisonsOverAggregatedSubQueries) {
  const struct {
    const char* sql;
    std::vector<std::string> rows;
  } cases[] = {
      {"SELECT nr FROM kunde WHERE nr = ANY (SELECT MIN(kat) FROM verkauf)", {"1"}},
      // Counts per ort: 2, 2, 2, 1, 3 (a GROUP BY expression stands in the
      // select list; the comparison reads the first element).
      {"SELECT nr FROM kunde WHERE nr > ALL (SELECT COUNT(*), ort FROM verkauf GROUP BY ort)", {"9"}},
      {"SELECT nr FROM kunde WHERE nr < ANY (SELECT COUNT(*), ort FROM verkauf GROUP BY ort)", {"1", "2"}},
      // The sums per kat are 19, 6 and 13 (NULL group): none is below 2.
      {"SELECT nr FROM kunde WHERE nr >= ALL (SELECT SUM(menge), kat FROM verkauf GROUP BY kat)", {}},
      // A NULL among the values makes ALL unknown unless a value fails.
      {"SELECT nr FROM kunde WHERE nr >= ALL (SELECT DISTINCT kat FROM verkauf)", {}},
      {"SELECT nr FROM kunde WHERE nr <> ALL (SELECT DISTINCT kat FROM verkauf WHERE kat IS NOT NULL)", {"3", "9"}},
      // An aggregate left of the comparison is the group's value.  Sums per
      // ort: NULL group 4, Aachen 4, Bonn 2, Düren 9, Köln 19; kunde.nr is
      // 1, 2, 3, NULL and 9.
      {"SELECT ort FROM verkauf GROUP BY ort HAVING SUM(menge) > ALL (SELECT nr FROM kunde WHERE nr < 5)",
       {"-", "Aachen", "D\xc3\xbcren", "K\xc3\xb6ln"}},
      {"SELECT ort FROM verkauf GROUP BY ort HAVING SUM(menge) > ALL (SELECT nr FROM kunde WHERE nr IS NOT NULL)",
       {"K\xc3\xb6ln"}},
      {"SELECT ort FROM verkauf GROUP BY ort HAVING SUM(menge) > ALL (SELECT nr FROM kunde)", {}},
      {"SELECT ort, COUNT(*) FROM verkauf GROUP BY ort HAVING COUNT(*) IN (SELECT nr FROM kunde WHERE nr > 2)",
       {"K\xc3\xb6ln|3"}},
      {"SELECT ort FROM verkauf GROUP BY ort HAVING MAX(menge) = ANY (SELECT nr FROM kunde)",
       {"Aachen", "Bonn", "D\xc3\xbcren"}},
      {"SELECT ort FROM verkauf GROUP BY ort HAVING COUNT(*) NOT IN (SELECT nr FROM kunde WHERE nr > 1)",
       {"D\xc3\xbcren"}},
      {"SELECT ort FROM verkauf GROUP BY ort HAVING COUNT(*) NOT IN (SELECT nr FROM kunde)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Sorted(Run(c.sql)), c.rows);
  }
}

TEST_F(GroupingTest, TopKeepsTheFirstGroupsOfTheOrderWithTheirWholeAggregates) {
  // Without ORDER BY the grouping order: NULL first, then by the key.
  EXPECT_EQ(Run("SELECT TOP 3 ort, COUNT(*), SUM(menge) FROM verkauf GROUP BY ort"),
            (std::vector<std::string>{"-|2|4", "Aachen|2|4", "Bonn|2|2"}));
  EXPECT_EQ(Run("SELECT TOP 1 ort, COUNT(*) n FROM verkauf GROUP BY ort ORDER BY n DESC"),
            (std::vector<std::string>{"K\xc3\xb6ln|3"}));
  EXPECT_EQ(Run("SELECT TOP 9 COUNT(*) FROM verkauf"), (std::vector<std::string>{"10"}));
}

TEST_F(GroupingTest, GroupsAndDistinctValuesFollowTheEngineCompare) {
  // The engine compares texts without regard to case: "KÖLN" joins the
  // group of "Köln" (SQLite's binary compare keeps it apart); the group
  // shows the value of its last row in the grouping order.
  Insert(verkauf, "verkauf", "11, 'KÖLN', 1, 1");
  EXPECT_EQ(LiteRows("SELECT COUNT(*) FROM verkauf WHERE ort IN ('Köln', 'KÖLN') GROUP BY ort").size(), 2u);
  const std::vector<std::string> groups = Run("SELECT ort, COUNT(*), SUM(menge) FROM verkauf GROUP BY ort");
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(groups.back().substr(groups.back().find('|')), "|4|20");
  EXPECT_EQ(Run("SELECT DISTINCT ort FROM verkauf WHERE nr > 1 AND menge > 0 AND kat = 1").size(), 1u);
}

TEST_F(GroupingTest, OrderByIndexOfTheResultTableReadsDescendingParts) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT ort, COUNT(*) n FROM verkauf GROUP BY ort ORDER BY n DESC, ort DESC"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  resultSlot = statement.GetQueryResult();
  TVlnRelation& table = *session->GetRelation(resultSlot);
  std::string name;
  table.GetTableName(name);
  const int index = table.FindIndexByName(name);
  ASSERT_GE(index, 0);
  auto reader = Reader();
  statement.Unprepare();
  const std::vector<std::string> stored = Rows(*reader);
  reader->SetOrder(kOrderIndex, index);
  EXPECT_EQ(Rows(*reader), stored);
  EXPECT_EQ(stored, (std::vector<std::string>{"K\xf6ln|3", "Bonn|2", "Aachen|2", "-|2", "D\xfcren|1"}));
}

TEST_F(GroupingTest, ResultColumnsAreNamedByAliasOrTextAndTypedByTheirValues) {
  Run("SELECT ort, COUNT(*), MAX(nr) hoechste, SUM(menge), AVG(menge) FROM verkauf GROUP BY ort");
  TVlnRelation& table = *session->GetRelation(resultSlot);
  ASSERT_EQ(table.ColumnCount(), 5);
  EXPECT_EQ(table.ColumnName(1), "ort");
  EXPECT_EQ(table.ColumnType(1), kTypeString);
  EXPECT_EQ(table.ColumnName(2), "COUNT(*)");
  EXPECT_EQ(table.ColumnType(2), kTypeLongInt);
  EXPECT_EQ(table.ColumnName(3), "hoechste");
  EXPECT_EQ(table.ColumnType(3), kTypeLongInt);
  EXPECT_EQ(table.ColumnType(4), 20);  // a sum of integers is a large integer
  EXPECT_EQ(table.ColumnType(5), 3);
}

// SQLite refuses HAVING without GROUP BY; here it filters the rows of a
// block without aggregates, as a rewritten IN on a DISTINCT block needs.
TEST_F(GroupingTest, HavingWithoutGroupingFiltersTheRows) {
  EXPECT_EQ(Sorted(Run("SELECT nr, name FROM kunde HAVING nr > 1")),
            (std::vector<std::string>{"2|Bert", "3|-", "9|Zora"}));
  EXPECT_EQ(Run("SELECT DISTINCT kat FROM verkauf HAVING kat IS NOT NULL ORDER BY kat DESC"),
            (std::vector<std::string>{"2", "1"}));
}

TEST_F(GroupingTest, RepeatedAndLongColumnNamesStayApart) {
  EXPECT_EQ(Sorted(Run("SELECT ort, ort, SUM(menge * 2 + kat * 3 - nr + 1000000), MAX(nr) ort FROM verkauf "
                       "WHERE ort = 'Bonn' GROUP BY ort")),
            (std::vector<std::string>{"Bonn|Bonn|1000007|4"}));
  TVlnRelation& table = *session->GetRelation(resultSlot);
  EXPECT_EQ(table.ColumnName(1), "ort");
  EXPECT_EQ(table.ColumnName(2), "ort_1");
  EXPECT_EQ(table.ColumnName(4), "ort_2");
}

TEST_F(GroupingTest, RunningTheStatementAgainstGivesTheSameRows) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT kat, COUNT(*) FROM verkauf GROUP BY kat"), 0);
  ASSERT_GE(statement.Prepare(), 0);
  ASSERT_EQ(statement.Execute(), 0);
  resultSlot = statement.GetQueryResult();
  const std::vector<std::string> first = Rows(*Reader());
  ASSERT_EQ(statement.Execute(), 0);
  EXPECT_EQ(Rows(*Reader()), first);
  EXPECT_EQ(first.size(), 3u);
}

// The select list of a grouped query and the ORDER BY of its result.
TEST_F(GroupingTest, SelectListsOutsideTheGroupingAreRefused) {
  const struct {
    const char* sql;
    int status;
    const char* argument;
    bool atExecute = false;
  } cases[] = {
      {"SELECT ort, COUNT(*) FROM verkauf GROUP BY kat", -172, "ort"},
      {"SELECT ort FROM verkauf GROUP BY ort, kat", -172, "kat"},
      {"SELECT ort, COUNT(*) FROM verkauf", -172, "ort"},
      {"SELECT menge + 1, COUNT(*) FROM verkauf GROUP BY menge", -172, "menge + 1"},
      // Columns outside the aggregates must be grouped, in the select list
      // and in HAVING alike.
      {"SELECT ort, SUM(menge) + nr FROM verkauf GROUP BY ort", -172, "SUM(menge) + nr"},
      {"SELECT COUNT(*) + kat FROM verkauf", -172, "COUNT(*) + kat"},
      // HAVING is bound after the result is built: the run refuses it.
      {"SELECT ort FROM verkauf GROUP BY ort HAVING nr > 1", -172, "nr", true},
      {"SELECT ort FROM verkauf GROUP BY ort HAVING ort IS NOT NULL AND MAX(nr) > kat", -172, "kat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(hvUtf8ToWide(c.sql)), 0);
    if (c.atExecute) {
      ASSERT_GE(statement.Prepare(), 0);
      EXPECT_EQ(statement.Execute(), -60);
    } else {
      EXPECT_EQ(statement.Prepare(), c.status);
    }
    EXPECT_EQ(session->Services()->ErrorNumber(), c.status);
    EXPECT_EQ(hvWideToUtf8(session->Services()->ErrorArgument()), c.argument);
  }
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT ort, COUNT(*) FROM verkauf GROUP BY ort ORDER BY anzahl"), 0);
  ASSERT_GE(statement.Prepare(), 0);
  EXPECT_LT(statement.Execute(), 0);
  EXPECT_EQ(session->Services()->ErrorNumber(), -50);
  EXPECT_EQ(hvWideToUtf8(session->Services()->ErrorArgument()), "anzahl");
}

TEST_F(GroupingTest, RankedAndPositionalAggregatesGiveOneValuePerGroup) {
  // Köln holds 5, 7, 7; Bonn 2 and NULL; Aachen 1 and 3.
  EXPECT_EQ(Sorted(Run("SELECT ort, MAXN(menge, 2), MINN(menge, 2) FROM verkauf WHERE ort IS NOT NULL GROUP BY ort")),
            (std::vector<std::string>{"Aachen|1|3", "Bonn|-|-", "D\xc3\xbcren|-|-", "K\xc3\xb6ln|7|7"}));
  EXPECT_EQ(Sorted(Run("SELECT ort, PICK(nr FROM menge > 6) FROM verkauf WHERE ort IS NOT NULL GROUP BY ort")),
            (std::vector<std::string>{"Aachen|-", "Bonn|-", "D\xc3\xbcren|7", "K\xc3\xb6ln|2"}));
}

TEST_F(GroupingTest, RasterAddsTheValuesNoGroupHas) {
  // kat holds 1, 2 and NULL; menge per kat: 1 -> 5, 7, 7, NULL; 2 -> 2, NULL, 1, 3.
  EXPECT_EQ(Run("SELECT kat, SUM(menge) FROM verkauf WHERE kat IS NOT NULL GROUP BY kat RASTER FROM 0 TO 4 STEP 1"),
            (std::vector<std::string>{"0|-", "1|19", "2|6", "3|-", "4|-"}));
  // The NULL group stays first; the raster starts between the groups.
  EXPECT_EQ(Run("SELECT COUNT(*), kat FROM verkauf GROUP BY kat RASTER FROM 2 TO 5 STEP 2"),
            (std::vector<std::string>{"2|-", "4|1", "4|2", "-|4"}));
  // ORDER BY orders the raster rows with the groups.
  EXPECT_EQ(Run("SELECT kat FROM verkauf WHERE kat = 1 GROUP BY kat RASTER FROM 1 TO 3 STEP 1 ORDER BY kat DESC"),
            (std::vector<std::string>{"3", "2", "1"}));
  // Over no rows at all the raster alone remains; a NULL bound adds none.
  EXPECT_EQ(Run("SELECT nr, COUNT(*) FROM leer GROUP BY nr RASTER FROM 1 TO 3 STEP 1"),
            (std::vector<std::string>{"1|-", "2|-", "3|-"}));
  EXPECT_EQ(Run("SELECT nr, COUNT(*) FROM leer GROUP BY nr RASTER FROM 1 TO NULL STEP 1").size(), 0u);
}

TEST_F(GroupingTest, RasterNeedsOneGroupColumnAndAPositiveStep) {
  for (const char* sql : {"SELECT kat, ort, COUNT(*) FROM verkauf GROUP BY kat, ort RASTER FROM 1 TO 5 STEP 1",
                          "SELECT kat, COUNT(*) FROM verkauf GROUP BY kat RASTER FROM 1 TO 5 STEP 0",
                          "SELECT kat, COUNT(*) FROM verkauf GROUP BY kat RASTER FROM 5 TO 1 STEP -1"}) {
    SCOPED_TRACE(sql);
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0);
    ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
    EXPECT_EQ(statement.Execute(), -60);
    EXPECT_EQ(session->Services()->ErrorNumber(), -14);
  }
}

TEST_F(GroupingTest, CountDistinctRendersAndReadsBack) {
  for (const char16_t* text : {u"COUNT(DISTINCT ort)", u"COUNT(DISTINCT menge*2)", u"COUNT(*)", u"COUNT(ort)"}) {
    TSqlParser parser;
    parser.SourceText = text;
    parser.Start(session);
    std::unique_ptr<TVlnExpression> expression = parser.ParseExpression();
    EXPECT_EQ(hvWideToUtf8(expression->GetSqlText()), hvWideToUtf8(text));
    TSqlParser again;
    again.SourceText = expression->GetSqlText();
    again.Start(session);
    EXPECT_TRUE(again.ParseExpression()->Equals(*expression));
  }
  // COUNT(DISTINCT x) and COUNT(x) are different functions.
  TSqlParser a, b;
  a.SourceText = u"COUNT(DISTINCT ort)";
  b.SourceText = u"COUNT(ort)";
  a.Start(session);
  b.Start(session);
  EXPECT_FALSE(a.ParseExpression()->Equals(*b.ParseExpression()));
}

}  // namespace
