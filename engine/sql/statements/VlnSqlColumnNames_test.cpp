// Unqualified column names that two FROM tables carry are refused with the
// "not unique" error and the name; unique names, qualified names and names
// a sub-query takes from its outer query still bind.
#include "engine/sql/statements/VlnSqlColumnNames.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

// The flag is handed on to ExpectRowsAgree; the cases here pass false because none of the
// statements has an ORDER BY.
struct AgreeCase {
  const char* sql;
  bool ordered;
};

// Creates the same three tables with the same rows in the engine and in SQLite. The columns nr and
// ort are in both kunde and lieferant, while name, knr and betrag each belong to one table.
class ColumnNameTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    const int kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}, {"ort", kTypeLongInt}});
    const int lieferant = MakeTable("lieferant", {{"nr", kTypeLongInt}, {"ort", kTypeLongInt}});
    const int auftrag = MakeTable("auftrag", {{"knr", kTypeLongInt}, {"betrag", kTypeLongInt}});
    Lite("CREATE TABLE kunde (nr INTEGER, name TEXT, ort INTEGER)");
    Lite("CREATE TABLE lieferant (nr INTEGER, ort INTEGER)");
    Lite("CREATE TABLE auftrag (knr INTEGER, betrag INTEGER)");
    // Row 3 has a NULL name, and order 9 below matches no customer, so joins and NULL tests each
    // have a row to drop.
    for (const char* row : {"1, 'Anna', 10", "2, 'Bert', 20", "3, NULL, 30"}) Insert(kunde, "kunde", row);
    for (const char* row : {"2, 10", "3, 40"}) Insert(lieferant, "lieferant", row);
    for (const char* row : {"1, 100", "3, 50", "9, 5"}) Insert(auftrag, "auftrag", row);
  }
};

// Puts the shared name in each place in turn: select list, WHERE, ON, inside an arithmetic
// expression, in a self join and within a sub-query.
TEST_F(ColumnNameTest, NamesOfTwoTablesAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT nr FROM kunde, lieferant", "nr"},
      {"SELECT k.nr FROM kunde k, lieferant l WHERE ort = 10", "ort"},
      {"SELECT k.nr FROM kunde k INNER JOIN lieferant l ON nr = l.nr", "nr"},
      {"SELECT k.nr, nr + 1 FROM kunde k LEFT OUTER JOIN lieferant l ON k.nr = l.nr", "nr"},
      {"SELECT a.knr FROM auftrag a, auftrag b WHERE betrag > 1", "betrag"},
      {"SELECT knr FROM auftrag WHERE EXISTS (SELECT k.nr FROM kunde k, lieferant l WHERE ort = 10)", "ort"},
  };
  for (const auto& [sql, name] : cases) {
    SCOPED_TRACE(sql);
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0);
    // The exception raised while preparing arrives here as minus its number.
    EXPECT_EQ(statement.Prepare(), -174);
    EXPECT_EQ(session->Services()->ErrorNumber(), -174);
    EXPECT_NE(session->Services()->GetErrorText().find("\"" + std::string(name) + "\""), std::string::npos)
        << session->Services()->GetErrorText();
  }
}

// In the EXISTS case nr is no column of auftrag, so it comes from the outer kunde. In the second
// case customers 2 and 3 join, but the NULL name of 3 leaves only the row 2, 10.
TEST_F(ColumnNameTest, UniqueAndQualifiedNamesBind) {
  const AgreeCase cases[] = {
      {"SELECT knr, name FROM kunde, auftrag WHERE knr = kunde.nr", false},
      {"SELECT k.nr, l.ort FROM kunde k, lieferant l WHERE k.nr = l.nr AND name IS NOT NULL", false},
      {"SELECT k.nr FROM kunde k WHERE EXISTS (SELECT knr FROM auftrag WHERE knr = nr)", false},
      {"SELECT nr FROM kunde WHERE nr IN (SELECT l.nr FROM lieferant l, auftrag WHERE l.nr = knr)", false},
  };
  for (const AgreeCase& c : cases) ExpectRowsAgree(c.sql, c.ordered);
}

}  // namespace
