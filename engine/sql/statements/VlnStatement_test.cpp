// The statement object end to end: SQL text parsed, prepared, run into a
// result relation in the session and read back through an accessor, the
// rows compared with SQLite over the same tables (NULLs, duplicates, an
// empty table); the statuses of the statement operations; parameters.
#include "engine/sql/statements/VlnStatement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"

namespace {

// Builds the same three tables in the engine and in SQLite, so that one query text can be run on
// both sides and the rows compared. The tests over kAgree and kQuantified use SQLite as the
// reference, while the others drive a TVlnStatement through Parse, Prepare and Execute and check
// statuses, names and lifetimes. New rows must go to both sides, which Insert does from one value
// list.
class StatementTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}, {"ort", kTypeLongInt}});
    auftrag = MakeTable("auftrag", {{"knr", kTypeLongInt}, {"betrag", kTypeLongInt}});
    // The slot is not kept because nothing is ever inserted; queries reach the table by its name.
    MakeTable("leer", {{"nr", kTypeLongInt}});
    // Column names and order must match the MakeTable calls above: the value lists name no
    // columns, and SELECT * is compared as well.
    Lite("CREATE TABLE kunde (nr INTEGER, name TEXT, ort INTEGER)");
    Lite("CREATE TABLE auftrag (knr INTEGER, betrag INTEGER)");
    Lite("CREATE TABLE leer (nr INTEGER)");
    // Duplicates, NULLs in every column, a customer without orders and an
    // order without customer.
    for (const char* row : {"1, 'Anna', 10", "2, 'Bert', 20", "2, 'Bert', 20", "3, NULL, 10", "NULL, 'Dora', NULL",
                            "5, 'Emil', 30"})
      Insert(kunde, "kunde", row);
    // Joined on nr = knr, these rows give five results: Anna with 100 and 50, Bert twice with 70,
    // and the NULL name with a NULL betrag. The left outer join adds the customers with nr NULL
    // and 5, which makes seven.
    for (const char* row : {"1, 100", "1, 50", "2, 70", "9, 5", "NULL, 1", "3, NULL"}) Insert(auftrag, "auftrag", row);
  }

  int kunde = 0, auftrag = 0;
};

// Queries whose rows agree with SQLite as multisets; "ordered" where ORDER
// BY fixes the whole order.
struct AgreeCase {
  const char* sql;
  // True compares the exact sequence, so a tie must not show in the selected columns: the two Bert
  // rows tie on ort 20 and nr 2 but are equal in both. The ordered cases also filter out NULLs, so
  // they do not depend on where an engine sorts them.
  bool ordered;
};

// Many cases turn on three-valued logic. NOT (ort = 10) gives three rows, since the row with NULL
// ort is unknown and not true. NOT IN over all knr gives none, because the NULL knr makes every
// non-match unknown; without that NULL only nr 5 remains. NOT IN over the empty leer gives all six
// rows, even the one with NULL nr. In the correlated case betrag / 5 comes out whole for the
// orders that match, so integer and real division agree.
const AgreeCase kAgree[] = {
    {"SELECT nr, name, ort FROM kunde", false},
    {"SELECT * FROM kunde", false},
    {"SELECT k.* FROM kunde k", false},
    {"SELECT name FROM kunde WHERE ort = 10", false},
    {"SELECT nr FROM kunde WHERE ort IS NULL", false},
    {"SELECT nr, ort FROM kunde WHERE NOT (ort = 10)", false},
    {"SELECT nr FROM kunde WHERE nr IN (1, 2, NULL)", false},
    {"SELECT nr FROM kunde WHERE nr NOT IN (1, 2)", false},
    {"SELECT nr * 2 + 1 FROM kunde", false},
    {"SELECT nr FROM leer", false},
    {"SELECT k.nr FROM kunde k, leer", false},
    {"SELECT k.name, a.betrag FROM kunde k, auftrag a WHERE k.nr = a.knr", false},
    {"SELECT k.name, a.betrag FROM kunde k INNER JOIN auftrag a ON k.nr = a.knr", false},
    {"SELECT k.nr, a.betrag FROM kunde k LEFT OUTER JOIN auftrag a ON k.nr = a.knr", false},
    {"SELECT k.nr, a.knr FROM kunde k, auftrag a WHERE a.betrag > 60", false},
    {"SELECT a.knr, b.knr FROM auftrag a, auftrag b WHERE a.knr = b.knr", false},
    {"SELECT nr FROM kunde WHERE nr IS NOT NULL ORDER BY nr", false},
    {"SELECT ort, nr FROM kunde WHERE nr IS NOT NULL AND ort IS NOT NULL ORDER BY ort DESC, nr", true},
    {"SELECT betrag FROM auftrag WHERE betrag IS NOT NULL ORDER BY betrag DESC", true},
    // Sub-queries, NULLs on both sides.
    {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM auftrag)", false},
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT knr FROM auftrag)", false},
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT knr FROM auftrag WHERE knr IS NOT NULL)", false},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM auftrag WHERE betrag > 60)", false},
    {"SELECT nr FROM kunde WHERE nr IN (SELECT nr FROM leer)", false},
    {"SELECT nr FROM kunde WHERE nr NOT IN (SELECT nr FROM leer)", false},
    {"SELECT nr FROM kunde WHERE EXISTS (SELECT knr FROM auftrag WHERE knr = 9)", false},
    {"SELECT nr FROM kunde WHERE NOT EXISTS (SELECT nr FROM leer)", false},
    {"SELECT k.nr FROM kunde k WHERE EXISTS (SELECT a.knr FROM auftrag a WHERE a.knr = k.nr)", false},
    {"SELECT k.nr FROM kunde k WHERE NOT EXISTS (SELECT a.knr FROM auftrag a WHERE a.knr = k.nr)", false},
    {"SELECT k.nr, k.ort FROM kunde k WHERE k.ort IN (SELECT a.betrag / 5 FROM auftrag a WHERE a.knr = k.nr)",
     false},
    {"SELECT k.nr FROM kunde k WHERE k.nr IN (SELECT knr FROM auftrag WHERE betrag > 60) AND k.ort = 20", false},
};

// ANY and ALL, which SQLite lacks: each against its standard rewriting
// (x > ALL: no row where x <= v is true, and none unknown).
const std::pair<const char*, const char*> kQuantified[] = {
    {"SELECT nr FROM kunde WHERE nr = ANY (SELECT knr FROM auftrag)",
     "SELECT nr FROM kunde WHERE nr IN (SELECT knr FROM auftrag)"},
    {"SELECT nr FROM kunde WHERE nr > ANY (SELECT knr FROM auftrag WHERE betrag > 60)",
     "SELECT nr FROM kunde WHERE nr > (SELECT MIN(knr) FROM auftrag WHERE betrag > 60)"},
    {"SELECT nr FROM kunde WHERE nr >= ALL (SELECT knr FROM auftrag WHERE knr IS NOT NULL)",
     "SELECT nr FROM kunde WHERE nr >= (SELECT MAX(knr) FROM auftrag)"},
    {"SELECT nr FROM kunde WHERE nr > ALL (SELECT knr FROM auftrag)", "SELECT nr FROM kunde WHERE 0 = 1"},
    {"SELECT nr FROM kunde WHERE nr <> ALL (SELECT nr FROM leer)", "SELECT nr FROM kunde"},
    {"SELECT nr FROM kunde WHERE nr < ANY (SELECT nr FROM leer)", "SELECT nr FROM kunde WHERE 0 = 1"},
};

// The > ANY case has knr 1 and 2 in its sub-query, so nr must exceed the smaller: 2, 2, 3 and 5
// remain. The > ALL case meets the NULL knr, so no row can be true. Over the empty leer, ALL holds
// for every row and ANY for none.
TEST_F(StatementTest, QuantifiedComparisonsAgreeWithTheirRewriting) {
  for (const auto& [ours, theirs] : kQuantified) {
    SCOPED_TRACE(ours);
    EXPECT_EQ(Sorted(Run(ours)), Sorted(LiteRows(theirs)));
  }
}

TEST_F(StatementTest, QueriesAgreeWithSqlite) {
  for (const AgreeCase& c : kAgree) {
    SCOPED_TRACE(c.sql);
    const std::vector<std::string> ours = Run(c.sql);
    const std::vector<std::string> theirs = LiteRows(c.sql);
    // Without a full ORDER BY either engine may deliver rows in its own order, so both sides are
    // sorted first. Duplicates survive the sorting and still have to match in number.
    if (c.ordered) EXPECT_EQ(ours, theirs);
    else EXPECT_EQ(Sorted(ours), Sorted(theirs));
  }
}

// The order of the FROM items changes no row.
TEST_F(StatementTest, FromOrderChangesNoRow) {
  // Both texts of a pair run in the engine, not in SQLite. The select lists keep the same column
  // order, so only the FROM items change places. The third pair checks RIGHT OUTER JOIN against
  // the mirrored LEFT OUTER JOIN.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT k.nr, a.betrag FROM kunde k, auftrag a WHERE k.nr = a.knr",
       "SELECT k.nr, a.betrag FROM auftrag a, kunde k WHERE k.nr = a.knr"},
      {"SELECT k.nr, a.betrag FROM kunde k INNER JOIN auftrag a ON k.nr = a.knr",
       "SELECT k.nr, a.betrag FROM auftrag a INNER JOIN kunde k ON k.nr = a.knr"},
      {"SELECT k.nr, a.betrag FROM kunde k LEFT OUTER JOIN auftrag a ON k.nr = a.knr",
       "SELECT k.nr, a.betrag FROM auftrag a RIGHT OUTER JOIN kunde k ON k.nr = a.knr"},
      {"SELECT k.nr, l.nr FROM kunde k, leer l", "SELECT k.nr, l.nr FROM leer l, kunde k"},
  };
  for (const auto& [first, second] : cases) {
    SCOPED_TRACE(second);
    EXPECT_EQ(Sorted(Run(first)), Sorted(Run(second)));
  }
}

// The non-NULL amounts are 100, 70, 50, 5 and 1, all different, so no tie decides which rows fall
// within the three. The lists are compared unsorted, because the order is part of what is tested.
TEST_F(StatementTest, TopKeepsTheFirstRowsAfterSorting) {
  EXPECT_EQ(Run("SELECT TOP 3 betrag FROM auftrag WHERE betrag IS NOT NULL ORDER BY betrag DESC"),
            LiteRows("SELECT betrag FROM auftrag WHERE betrag IS NOT NULL ORDER BY betrag DESC LIMIT 3"));
}

// The statement is never executed: the result relation and its column names exist once Prepare has
// succeeded. The first nr keeps its name, and later ones are numbered whether the name comes from
// a column or from an alias.
TEST_F(StatementTest, RepeatedColumnNamesGetNumbers) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT k.nr, a.knr nr, k.nr FROM kunde k, auftrag a"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  TVlnRelation* result = session->GetRelation(statement.GetQueryResult());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->ColumnCount(), 3);
  EXPECT_EQ(result->ColumnName(1), "nr");
  EXPECT_EQ(result->ColumnName(2), "nr_1");
  EXPECT_EQ(result->ColumnName(3), "nr_2");
}

TEST_F(StatementTest, ParametersAreReadAtEachExecution) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT name FROM kunde WHERE nr = :wer"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  TVlnSqlVariable* wer = statement.Parameters.FindByName("wer");
  ASSERT_NE(wer, nullptr);
  // The slot is read once, before the first Execute, and has to stay valid for all three runs.
  resultSlot = statement.GetQueryResult();
  // One Prepare serves all three values. The runs also show that each Execute replaces the earlier
  // rows: if Anna stayed, the run for 2 would give three names and the run for 4 would not be
  // empty.
  for (const auto& [value, names] : std::vector<std::pair<int, std::vector<std::string>>>{
           {1, {"Anna"}}, {2, {"Bert", "Bert"}}, {4, {}}}) {
    wer->Value = SqlInt(value);
    ASSERT_EQ(statement.Execute(), 0);
    auto reader = Reader();
    EXPECT_EQ(Rows(*reader), names) << value;
  }
}

// Statuses of the statement operations.
struct StatusCase {
  const char16_t* sql;
  // The expected return values in call order; execute is the status of the run that follows
  // Prepare, whether or not Prepare succeeded.
  int parse, prepare, execute;
  // Whether a result slot exists after that run, which can be so even when the run failed.
  bool hasResult;
};

TEST_F(StatementTest, OperationStatuses) {
  // Blank text passes every step with 0 but has no result. After the 197 the first SELECT is still
  // there and runs. Unknown names fail in Prepare, with -50 in the select list and -188 in ORDER
  // BY; k.* fails because the table goes by x. The division by zero shows only when rows are
  // evaluated, so Prepare succeeds, Execute gives -60 and the result slot already exists.
  const StatusCase cases[] = {
      {u"", 0, 0, 0, false},
      {u"   \n ", 0, 0, 0, false},
      {u"SELECT nr FROM kunde", 0, 0, 0, true},
      {u"SELECT nr FROM kunde; SELECT betrag FROM auftrag", 0, 0, 0, true},
      {u"SELECT nr FROM kunde; SELECT FROM auftrag", 197, 0, 0, true},
      {u"SELECT gibtsnicht FROM kunde", 0, -50, -46, false},
      {u"SELECT k.* FROM kunde x", 0, -50, -46, false},
      {u"SELECT nr FROM kunde ORDER BY nr, gibtsnicht", 0, -188, -46, false},
      {u"SELECT nr FROM kunde WHERE nr / 0 = 1", 0, 0, -60, true},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(hvWideToUtf8(c.sql));
    TVlnStatement statement(session);
    EXPECT_EQ(statement.Execute(), -46);  // not prepared
    EXPECT_EQ(statement.Parse(c.sql), c.parse);
    // Parsing alone does not make a statement runnable.
    EXPECT_EQ(statement.Execute(), -46);
    EXPECT_EQ(statement.Prepare(), c.prepare) << session->Services()->GetErrorText();
    EXPECT_EQ(statement.IsPrepared(), c.prepare >= 0);
    EXPECT_EQ(statement.Execute(), c.execute);
    EXPECT_EQ(statement.GetQueryResult() > 0, c.hasResult);
    // This also runs for the cases whose Prepare failed, so Unprepare has to bear being called
    // with nothing prepared.
    statement.Unprepare();
    EXPECT_FALSE(statement.IsPrepared());
    EXPECT_EQ(statement.Execute(), -46);
  }
}

// The line break puts the faulty statement on row 2, which shows that rows count from 1 over the
// whole text and not per statement. The column is only required to be set.
TEST_F(StatementTest, ParserErrorKeepsItsPositionAndEarlierCommands) {
  TVlnStatement statement(session);
  EXPECT_EQ(statement.Parse(u"SELECT nr FROM kunde;\nSELECT FROM auftrag"), 197);
  EXPECT_EQ(statement.Commands.Count(), 1);
  EXPECT_EQ(statement.ErrorRow, 2);
  EXPECT_GT(statement.ErrorColumn, 0);
  EXPECT_NE(session->Services()->GetErrorText(), "");
}

// The result stays readable while the caller's accessor holds it and goes
// away with the last accessor; the alias relations the query opened go
// with it.
TEST_F(StatementTest, ResultLivesAsLongAsAnAccessorHoldsIt) {
  int slot = 0;
  // Declared outside the block so that it outlives the statement.
  std::unique_ptr<TVlnAccessor> reader;
  {
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(u"SELECT name FROM kunde WHERE nr = 1"), 0);
    ASSERT_GE(statement.Prepare(), 0);
    ASSERT_EQ(statement.Execute(), 0);
    // resultSlot has to be set before Reader() is called; the local copy serves the checks after
    // the statement is gone.
    slot = resultSlot = statement.GetQueryResult();
    // The accessor is opened before Unprepare, so the result already has another holder when the
    // statement lets go of it.
    reader = Reader();
    statement.Unprepare();
  }
  ASSERT_NE(session->GetRelation(slot), nullptr);
  EXPECT_EQ(Rows(*reader), std::vector<std::string>{"Anna"});
  // The accessor must go before the sweep, since a relation still in use is not closed by it.
  reader.reset();
  session->CloseIdleTables(true, false);
  EXPECT_EQ(session->GetRelation(slot), nullptr);
  // The sweep runs in slot order: the alias relations below the result's
  // slot were still in use when it passed them.
  session->CloseIdleTables(true, false);
  // The tables made in SetUp may still be open, so the loop does not expect empty slots, only that
  // no relation left over carries a temporary mark.
  for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot; ++s) {
    if (TVlnRelation* r = session->GetRelation(s)) {
      EXPECT_EQ(r->TemporaryMark, 0) << r->Name();
    }
  }
}

}  // namespace
