// Outer joins end to end against SQLite: every column of the side that
// found no matching row reads NULL, also where its table declares the
// column NOT NULL, in the result and wherever the column is used further:
// WHERE, expressions, aggregates, GROUP BY, ORDER BY, DISTINCT, set
// operations, sub-queries and INSERT ... SELECT.  LEFT, RIGHT and FULL
// joins of two and three tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

constexpr uint32_t kNotNull = 0;

class OuterJoinTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    // Every column NOT NULL, so a missing row has nothing in its record
    // that could say NULL.  Zeros and empty texts are real values here: a
    // missing row must not pass for them.
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt, 0, kNotNull}, {"name", kTypeString, 20, kNotNull}});
    auftrag = MakeTable("auftrag", {{"anr", kTypeLongInt, 0, kNotNull},
                                    {"knr", kTypeLongInt, 0, kNotNull},
                                    {"betrag", kTypeLongInt, 0, kNotNull},
                                    {"notiz", kTypeString, 20, kNotNull}});
    posten = MakeTable("posten", {{"anr", kTypeLongInt, 0, kNotNull}, {"menge", kTypeLongInt, 0, kNotNull}});
    Lite("CREATE TABLE kunde (nr INTEGER NOT NULL, name TEXT NOT NULL)");
    Lite("CREATE TABLE auftrag (anr INTEGER NOT NULL, knr INTEGER NOT NULL, betrag INTEGER NOT NULL, "
         "notiz TEXT NOT NULL)");
    Lite("CREATE TABLE posten (anr INTEGER NOT NULL, menge INTEGER NOT NULL)");
    for (const char* row : {"0, 'Null'", "1, 'Anna'", "2, 'Bert'", "3, 'Cleo'", "4, 'Dora'"})
      Insert(kunde, "kunde", row);
    // Order 0 of customer 9 has no customer; customers 3 and 4 no order.
    for (const char* row : {"0, 9, 0, ''", "10, 1, 100, 'eilig'", "11, 1, 50, ''", "12, 2, 0, 'x'", "13, 0, 7, 'y'"})
      Insert(auftrag, "auftrag", row);
    // Item of order 0 (whose customer is missing), none for 11 and 13.
    for (const char* row : {"0, 5", "10, 1", "10, 2", "12, 0", "99, 3"}) Insert(posten, "posten", row);
  }

  int kunde = 0, auftrag = 0, posten = 0;
};

struct AgreeCase {
  const char* sql;
  bool ordered;
};

const AgreeCase kTwoTables[] = {
    {"SELECT k.nr, k.name, a.anr, a.betrag, a.notiz FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT k.nr, a.anr, a.knr FROM kunde k RIGHT JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT k.nr, k.name, a.anr, a.notiz FROM kunde k FULL JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT k.nr, a.anr FROM auftrag a RIGHT JOIN kunde k ON a.knr = k.nr", false},
    {"SELECT * FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT * FROM kunde k FULL JOIN auftrag a ON a.knr = k.nr", false},
    // The missing row is no row of zeros.
    {"SELECT k.nr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr WHERE a.anr IS NULL", false},
    {"SELECT k.nr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr WHERE a.betrag = 0", false},
    {"SELECT a.anr FROM kunde k RIGHT JOIN auftrag a ON a.knr = k.nr WHERE k.name IS NULL", false},
    {"SELECT k.nr, a.anr FROM kunde k FULL JOIN auftrag a ON a.knr = k.nr WHERE k.nr IS NULL OR a.anr IS NULL",
     false},
    {"SELECT k.nr, a.anr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr WHERE NOT a.notiz = ''", false},
    // Expressions over the missing columns.
    {"SELECT k.nr, a.betrag + 1, a.betrag * 2 - k.nr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT a.anr, k.nr + 10 FROM kunde k RIGHT JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT k.nr, -a.betrag FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT k.nr, CASE WHEN a.anr IS NULL THEN 'ohne' ELSE a.notiz END FROM kunde k LEFT JOIN auftrag a "
     "ON a.knr = k.nr",
     false},
    {"SELECT k.nr, CASE WHEN a.betrag IS NULL THEN -1 ELSE a.betrag END FROM kunde k LEFT JOIN auftrag a "
     "ON a.knr = k.nr",
     false},
    // Aggregates: COUNT(column) counts no missing row, SUM and MIN skip it.
    {"SELECT COUNT(*), COUNT(a.anr), COUNT(a.notiz), SUM(a.betrag), MIN(a.betrag) FROM kunde k LEFT JOIN "
     "auftrag a ON a.knr = k.nr",
     false},
    {"SELECT COUNT(*), COUNT(k.nr), COUNT(a.anr) FROM kunde k FULL JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT k.nr, COUNT(a.anr), SUM(a.betrag), MAX(a.notiz) FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr "
     "GROUP BY k.nr",
     false},
    {"SELECT a.knr, COUNT(k.nr) FROM kunde k RIGHT JOIN auftrag a ON a.knr = k.nr GROUP BY a.knr", false},
    // GROUP BY, DISTINCT and ORDER BY over a missing column: NULL is one
    // group, one row, and sorts first ascending and last descending.
    {"SELECT a.betrag, COUNT(*) FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr GROUP BY a.betrag", false},
    {"SELECT DISTINCT a.notiz FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT DISTINCT a.betrag FROM kunde k FULL JOIN auftrag a ON a.knr = k.nr", false},
    {"SELECT k.nr, a.anr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr ORDER BY a.anr, k.nr", true},
    {"SELECT k.nr, a.anr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr ORDER BY a.anr DESC, k.nr", true},
    {"SELECT k.nr, a.anr FROM kunde k FULL JOIN auftrag a ON a.knr = k.nr ORDER BY k.nr, a.anr", true},
    // Set operations and sub-queries over the joined rows.
    {"SELECT a.anr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr UNION SELECT anr FROM posten", false},
    {"SELECT a.betrag FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr UNION ALL SELECT menge FROM posten", false},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT k.nr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr "
     "WHERE a.anr IS NULL)",
     false},
    {"SELECT nr FROM kunde x WHERE EXISTS (SELECT * FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr "
     "WHERE k.nr = x.nr AND a.anr IS NULL)",
     false},
};

const AgreeCase kThreeTables[] = {
    {"SELECT k.nr, a.anr, p.menge FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr LEFT JOIN posten p "
     "ON p.anr = a.anr",
     false},
    // Customer 0 without the order 0 of customer 9: the item of order 0 must
    // not join a missing order through its zero key.
    {"SELECT k.nr, a.anr, p.anr, p.menge FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr AND a.betrag > 0 "
     "LEFT JOIN posten p ON p.anr = a.anr",
     false},
    {"SELECT k.nr, a.anr, p.anr FROM kunde k RIGHT JOIN auftrag a ON a.knr = k.nr RIGHT JOIN posten p "
     "ON p.anr = a.anr",
     false},
    {"SELECT k.nr, a.anr, p.anr, p.menge FROM kunde k FULL JOIN auftrag a ON a.knr = k.nr FULL JOIN posten p "
     "ON p.anr = a.anr",
     false},
    {"SELECT k.nr, a.anr, p.menge FROM kunde k INNER JOIN auftrag a ON a.knr = k.nr LEFT JOIN posten p "
     "ON p.anr = a.anr WHERE p.menge IS NULL",
     false},
    {"SELECT k.nr, COUNT(a.anr), COUNT(p.menge), SUM(p.menge) FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr "
     "LEFT JOIN posten p ON p.anr = a.anr GROUP BY k.nr",
     false},
    {"SELECT k.nr, a.anr, p.anr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr LEFT JOIN posten p "
     "ON p.anr = a.anr ORDER BY p.anr DESC, a.anr DESC, k.nr",
     true},
};

TEST_F(OuterJoinTest, MissingRowsReadNullWithTwoTables) {
  for (const AgreeCase& c : kTwoTables) ExpectRowsAgree(c.sql, c.ordered);
}

TEST_F(OuterJoinTest, MissingRowsReadNullWithThreeTables) {
  for (const AgreeCase& c : kThreeTables) ExpectRowsAgree(c.sql, c.ordered);
}

// The optional side's columns are nullable in the result whatever their
// table declares; the preserved side keeps its definition.
TEST_F(OuterJoinTest, OptionalColumnsAreNullableInTheResult) {
  struct Case {
    const char* sql;
    std::vector<bool> nullable;
  } cases[] = {
      {"SELECT k.nr, a.anr FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr", {false, true}},
      {"SELECT k.nr, a.anr FROM kunde k RIGHT JOIN auftrag a ON a.knr = k.nr", {true, false}},
      {"SELECT k.nr, a.anr FROM kunde k FULL JOIN auftrag a ON a.knr = k.nr", {true, true}},
      {"SELECT k.nr, a.anr FROM kunde k INNER JOIN auftrag a ON a.knr = k.nr", {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(hvUtf8ToWide(c.sql)), 0);
    ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
    TVlnRelation* result = session->GetRelation(statement.GetQueryResult());
    ASSERT_NE(result, nullptr);
    for (size_t i = 0; i < c.nullable.size(); ++i)
      EXPECT_EQ(result->IsColumnNullable(static_cast<int>(i) + 1), c.nullable[i]) << i + 1;
  }
}

// INSERT ... SELECT writes NULL, not zero, for a missing row's column.
TEST_F(OuterJoinTest, InsertSelectWritesNull) {
  const int ziel = MakeTable("ziel", {{"nr", kTypeLongInt}, {"anr", kTypeLongInt}, {"notiz", kTypeString, 20}});
  Lite("CREATE TABLE ziel (nr INTEGER, anr INTEGER, notiz TEXT)");
  const char* insert = "INSERT INTO ziel SELECT k.nr, a.anr, a.notiz FROM kunde k LEFT JOIN auftrag a ON a.knr = k.nr";
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(hvUtf8ToWide(insert)), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  ASSERT_GE(statement.Execute(), 0) << session->Services()->GetErrorText();
  Lite(insert);
  (void)ziel;
  ExpectRowsAgree("SELECT * FROM ziel", false);
  ExpectRowsAgree("SELECT nr FROM ziel WHERE anr IS NULL AND notiz IS NULL", false);
}

}  // namespace
