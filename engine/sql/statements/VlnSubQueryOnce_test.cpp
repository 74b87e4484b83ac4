// IN, = ANY and <> ALL over sub-queries that read nothing of the enclosing
// query: run once per statement rather than rewritten into a correlated
// sub-query, with the rows SQLite gives (NULL on either side, an empty
// sub-query, grouping, DISTINCT, TOP), and sub-queries that do read the
// enclosing query left correlated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnStatement.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

// Runs membership conditions against customers and sales held both in the test database and in
// SQLite. The fixture creates and fills the tables; the first test compares row sets, the second
// inspects the prepared sub-query to see which way was chosen, and the third executes one prepared
// statement twice with a new row in between. The rows contain NULLs, duplicates and unmatched
// numbers, so the special cases of IN and NOT IN are reached.
class SubQueryOnceTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"ort", kTypeString, 20}, {"kat", kTypeLongInt}});
    // Shares the column name ort with kunde, while kat exists only in kunde and menge only here.
    // An unqualified name in a sub-query can therefore belong to either query.
    verkauf = MakeTable("verkauf", {{"knr", kTypeLongInt}, {"ort", kTypeString, 20}, {"menge", kTypeLongInt}});
    // Stays empty, to supply a sub-query without rows even when it has no WHERE.
    MakeTable("leer", {{"nr", kTypeLongInt}});
    Lite("CREATE TABLE kunde (nr INTEGER, ort TEXT, kat INTEGER)");
    Lite("CREATE TABLE verkauf (knr INTEGER, ort TEXT, menge INTEGER)");
    Lite("CREATE TABLE leer (nr INTEGER)");
    // Customers 3, 6 and 7 have no sales, and one customer has a NULL number, which tests a NULL
    // on the left side.
    for (const char* row : {"1, 'Köln', 1", "2, 'Bonn', 2", "3, 'Düren', NULL", "4, NULL, 1", "NULL, 'Köln', 2",
                            "6, 'Aachen', 3", "7, 'Bonn', 1"})
      Insert(kunde, "kunde", row);
    // Numbers 1, 2 and 4 occur twice, so grouping and DISTINCT have something to merge. The NULL
    // number makes an unfiltered NOT IN select nothing, and 9 belongs to no customer.
    for (const char* row : {"1, 'Köln', 5", "1, 'Köln', 7", "2, 'Bonn', 2", "4, 'Düren', 9", "4, NULL, 1",
                            "NULL, 'Aachen', 3", "9, 'Bonn', 4", "2, 'Bonn', 8"})
      Insert(verkauf, "verkauf", row);
  }

  // The command that runs the first sub-query of the statement's query.
  static TVlnQuery* FirstSubQuery(TVlnStatement& statement) {
    // Every missing step gives null, also when the first sub-command is not a TVlnQuery, so
    // callers must check before using the result.
    TVlnCommand* outer = statement.Commands.Count() > 0 ? statement.Commands.GetItem(0) : nullptr;
    if (!outer || !outer->SubCommands || outer->SubCommands->Count() < 1) return nullptr;
    return dynamic_cast<TVlnQuery*>(outer->SubCommands->GetItem(0));
  }

  // What MakeTable returned, kept for the later Insert and Append calls.
  int kunde = 0, verkauf = 0;
};

struct AgreeCase {
  const char* sql;
  const char* lite = nullptr;  // SQLite's text where it differs
};

// Worked values: the sums of menge are 12 for number 1, 10 for 2 and 10 for 4, so HAVING
// SUM(menge) >= 10 keeps customers 1, 2 and 4, with 10 just on the limit. Without the NULL, NOT IN
// leaves 3, 6 and 7, but not the customer whose own number is NULL. TOP 2 in descending order
// yields 9 and 4, so only customer 4 matches; a limit applied after matching the outer value would
// let 1 and 2 through as well.
const AgreeCase kAgree[] = {
    {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM verkauf GROUP BY knr)"},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM verkauf GROUP BY knr HAVING COUNT(*) > 1)"},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM verkauf GROUP BY knr HAVING SUM(menge) >= 10)"},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT DISTINCT knr FROM verkauf)"},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT DISTINCT knr FROM verkauf WHERE menge > 4)"},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM verkauf)"},
    // A NULL among the sub-query's values: NOT IN selects nothing.
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT DISTINCT knr FROM verkauf)"},
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT knr FROM verkauf GROUP BY knr)"},
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT DISTINCT knr FROM verkauf WHERE knr IS NOT NULL)"},
    {"SELECT nr, ort FROM kunde WHERE ort NOT IN (SELECT DISTINCT ort FROM verkauf WHERE ort IS NOT NULL)"},
    {"SELECT nr, ort FROM kunde WHERE ort IN (SELECT ort FROM verkauf GROUP BY ort HAVING COUNT(*) >= 2)"},
    // No rows: IN is false and NOT IN true, for a NULL outer value too.
    {"SELECT nr, ort FROM kunde WHERE nr IN (SELECT DISTINCT knr FROM verkauf WHERE menge > 100)"},
    {"SELECT nr, ort FROM kunde WHERE nr NOT IN (SELECT DISTINCT knr FROM verkauf WHERE menge > 100)"},
    {"SELECT nr, ort FROM kunde WHERE nr NOT IN (SELECT nr FROM leer)"},
    // Expressions and constants on the left; the condition among others.
    {"SELECT nr FROM kunde WHERE nr + 1 IN (SELECT DISTINCT knr FROM verkauf)"},
    {"SELECT nr FROM kunde WHERE 4 IN (SELECT knr FROM verkauf GROUP BY knr)"},
    {"SELECT nr FROM kunde WHERE 5 NOT IN (SELECT DISTINCT knr FROM verkauf WHERE knr IS NOT NULL)"},
    {"SELECT nr FROM kunde WHERE kat = 1 OR nr IN (SELECT DISTINCT knr FROM verkauf WHERE menge < 5)"},
    {"SELECT nr FROM kunde WHERE NOT (nr IN (SELECT knr FROM verkauf GROUP BY knr) AND kat = 1)"},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT DISTINCT knr FROM verkauf) AND ort IN (SELECT ort FROM verkauf "
     "GROUP BY ort)"},
    {"SELECT k.nr, v.menge FROM kunde k, verkauf v WHERE k.nr = v.knr AND k.kat IN (SELECT DISTINCT v2.knr FROM "
     "verkauf v2)"},
    {"SELECT k.nr FROM kunde k WHERE k.nr IN (SELECT DISTINCT x.knr FROM verkauf x WHERE x.ort = 'Bonn')"},
    // = ANY is IN, <> ALL is NOT IN.
    {"SELECT nr FROM kunde WHERE nr = ANY (SELECT DISTINCT knr FROM verkauf)",
     "SELECT nr FROM kunde WHERE nr IN (SELECT DISTINCT knr FROM verkauf)"},
    {"SELECT nr FROM kunde WHERE nr <> ALL (SELECT knr FROM verkauf GROUP BY knr)",
     "SELECT nr FROM kunde WHERE nr NOT IN (SELECT knr FROM verkauf GROUP BY knr)"},
    {"SELECT nr FROM kunde WHERE nr <> ALL (SELECT DISTINCT knr FROM verkauf WHERE knr IS NOT NULL)",
     "SELECT nr FROM kunde WHERE nr NOT IN (SELECT DISTINCT knr FROM verkauf WHERE knr IS NOT NULL)"},
    // TOP limits the sub-query's own rows, whatever the outer value.
    {"SELECT nr FROM kunde WHERE nr IN (SELECT TOP 2 knr FROM verkauf WHERE knr IS NOT NULL ORDER BY knr DESC)",
     "SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM verkauf WHERE knr IS NOT NULL ORDER BY knr DESC LIMIT 2)"},
    // Correlated ones: an unqualified name of the outer table, a qualified one.
    {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM verkauf WHERE menge > kat GROUP BY knr)"},
    {"SELECT k.nr FROM kunde k WHERE k.ort NOT IN (SELECT DISTINCT v.ort FROM verkauf v WHERE v.knr = k.nr AND "
     "v.ort IS NOT NULL)"},
};

TEST_F(SubQueryOnceTest, MembershipOverSubQueriesAgreesWithSqlite) {
  for (const AgreeCase& c : kAgree) {
    SCOPED_TRACE(c.sql);
    // The outer queries have no ORDER BY, so both sides are sorted before comparing. Duplicates
    // still count, because the lists are compared whole.
    EXPECT_EQ(Sorted(Run(c.sql)), Sorted(LiteRows(c.lite ? c.lite : c.sql)));
  }
}

// Looks at the prepared form because the rows cannot show the choice: both ways of running give
// the same answer.
TEST_F(SubQueryOnceTest, OnlyASubQueryThatReadsTheOuterQueryIsCorrelated) {
  const struct {
    const char* sql;
    // The expected IsCorrelated result; false means the sub-query runs once.
    bool correlated;
  } cases[] = {
      {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM verkauf GROUP BY knr)", false},
      {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT DISTINCT knr FROM verkauf)", false},
      {"SELECT nr FROM kunde WHERE nr = ANY (SELECT v.knr FROM verkauf v WHERE v.menge > 2)", false},
      {"SELECT k.nr FROM kunde k WHERE k.nr <> ALL (SELECT x.knr FROM verkauf x, kunde y WHERE x.knr = y.nr)", false},
      {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM verkauf WHERE menge > kat)", true},
      {"SELECT k.nr FROM kunde k WHERE k.nr IN (SELECT DISTINCT v.knr FROM verkauf v WHERE v.ort = k.ort)", true},
  };
  // In the fourth case the sub-query reads kunde itself under the alias y, so y.nr is its own
  // column although the outer query uses the same table. In the fifth, kat is no column of verkauf
  // and must come from outside. In the last, k matches neither the alias v nor the name verkauf.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(hvUtf8ToWide(c.sql)), 0) << session->Services()->GetErrorText();
    // The sub-query is examined after preparing and without executing, so this test depends on no
    // rows.
    ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
    TVlnQuery* sub = FirstSubQuery(statement);
    // An ASSERT rather than an EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetModel().IsCorrelated(), c.correlated);
    statement.Unprepare();
  }
}

// A statement run again reads the sub-query's rows anew.
TEST_F(SubQueryOnceTest, ARepeatedRunSeesTheSubQuerysNewRows) {
  // Parsed and prepared a single time for both executions, so rows kept from the first run would
  // show up as a missing 7 in the second.
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT nr FROM kunde WHERE nr IN (SELECT DISTINCT knr FROM verkauf)"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  // Reader opens whatever slot resultSlot names, so it is set again after each Execute before
  // reading.
  resultSlot = statement.GetQueryResult();
  // Sales number 9 has no customer and the NULL matches nothing, which leaves 1, 2 and 4.
  EXPECT_EQ(Sorted(Rows(*Reader())), (std::vector<std::string>{"1", "2", "4"}));
  // Customer 7 exists from the start but had no sale, so this one row is enough to change the
  // result.
  ASSERT_EQ(Append(verkauf, {SqlInt(7), SqlText(u"Bonn"), SqlInt(1)}), 0);
  ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
  resultSlot = statement.GetQueryResult();
  EXPECT_EQ(Sorted(Rows(*Reader())), (std::vector<std::string>{"1", "2", "4", "7"}));
  statement.Unprepare();
}

}  // namespace
