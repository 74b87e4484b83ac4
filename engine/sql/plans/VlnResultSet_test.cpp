// Result sets over real level-5 tables, read through accessors like a
// table: navigation at the edges, the row limit with and without sort,
// column lookup by name, sorting against SQLite over the same rows, outer
// joins against a nested loop written in the test, writes passed to the
// base table, deleting exactly the rows' base records, memo reads by the
// column's own source, and the operations a result set refuses.
#include "engine/sql/plans/VlnResultSet.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/testsupport/ResultSetTestSupport.h"
#include "foundation/VlnErrors.h"

namespace {

// One row of the Kunde table, with its fields in column order. The same list feeds the engine's
// table, the SQLite copy and the hand-written loops, so all three start from identical data.
struct Customer {
  int nr;
  std::string name;
  int betrag;
};

// Tests rely on record number and Nr being equal, so Fuchs is record 9; keep Nr counting up from 1
// when adding rows. Betrag repeats on purpose-relevant rows, 20 for Abel and Huber and 90 for Zorn
// and Berg, so a second sort key changes the outcome.
const std::vector<Customer> kCustomers = {{1, "Meier", 50}, {2, "Abel", 20},  {3, "Zorn", 90},  {4, "Huber", 20},
                                          {5, "Klein", 70}, {6, "Lang", 10},  {7, "Berg", 90},  {8, "Ernst", 30},
                                          {9, "Fuchs", 60}, {10, "Graf", 40}};
// Orders: (nr, customer); customers 2, 6 and 9 have none, 11 is nobody.
const std::vector<std::pair<int, int>> kOrders = {{100, 1}, {101, 3}, {102, 3}, {103, 4},  {104, 5},
                                                  {105, 7}, {106, 8}, {107, 10}, {108, 11}, {109, 1}};

// Widens one char to one UTF-16 unit, which gives the right text only for ASCII. A name with a
// multi-byte character would be split into several units.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The table members hold slot numbers, not pointers; Relation(slot) and Accessor(slot) resolve
// them when a test needs the object.
class ResultSetFixture : public ResultSetTest {
 protected:
  // Appending in list order to the empty table gives each customer the record number equal to its
  // Nr. A fatal assertion here makes GoogleTest skip the test body, so no test runs on a
  // half-filled table.
  void SetUp() override {
    ResultSetTest::SetUp();
    kunde = MakeTable("Kunde", {{"Nr", kTypeLongInt}, {"Name", kTypeString, 20}, {"Betrag", kTypeLongInt}});
    for (const Customer& c : kCustomers) ASSERT_EQ(Append(kunde, {SqlInt(c.nr), SqlText(Wide(c.name)), SqlInt(c.betrag)}), 0);
  }
  // Called by the tests that need a second table. Unlike in SetUp, a failed assertion leaves only
  // this helper: the failure is recorded, but the calling test goes on.
  void MakeOrders() {
    auftrag = MakeTable("Auftrag", {{"Nr", kTypeLongInt}, {"Kunde", kTypeLongInt}});
    for (auto [nr, customer] : kOrders) ASSERT_EQ(Append(auftrag, {SqlInt(nr), SqlInt(customer)}), 0);
  }
  // Every column of Kunde.
  TVlnResultSet* AllOfKunde(const std::u16string& where = u"") {
    // The columns keep the table's numbers and order, so a printed row lines up with SQLite's
    // SELECT * and with BaseRows. The result is not filled yet: the caller sets order and limit
    // first, then calls Fill.
    return MakeResult({kunde}, {{kunde, 1}, {kunde, 2}, {kunde, 3}}, where);
  }
  // The same query run by SQLite over the same rows, as "nr|name|betrag".
  static std::vector<std::string> Sqlite(const std::string& query) {
    // A new in-memory database is built from kCustomers on each call. Changes a test has made to
    // the engine's table are not in it, so compare against it only while Kunde still holds the
    // original rows.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::string script = "CREATE TABLE Kunde(Nr INTEGER, Name TEXT, Betrag INTEGER);";
    // The insertion order gives rowids 1 to 10, matching the engine's record numbers. That is why
    // ORDER BY rowid can stand for plan order.
    for (const Customer& c : kCustomers)
      script += "INSERT INTO Kunde VALUES(" + std::to_string(c.nr) + ",'" + c.name + "'," + std::to_string(c.betrag) + ");";
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      // The separator precedes the second and later columns, giving "1|Meier|50". Queries passed
      // here must yield no NULL, because sqlite3_column_text returns a null pointer for it and
      // std::string cannot be built from one.
      for (int i = 0; i < sqlite3_column_count(statement); ++i)
        row += (i ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
      rows.push_back(row);
    }
    // The statement has to go before the connection: sqlite3_close refuses with SQLITE_BUSY while
    // a prepared statement is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }
  // Reads the table itself, past any result set, through a temporary accessor of its own, so the
  // session's accessor is not the one being moved. A NULL field appears as empty text here,
  // whereas Rows prints "-".
  std::vector<std::string> BaseRows(int slot) {
    auto a = std::make_unique<TVlnAccessor>(static_cast<uint16_t>(number), "base", static_cast<uint16_t>(slot));
    std::vector<std::string> rows;
    // The walk ends at the first status other than 0, so a read error also ends the list early and
    // shows up as missing rows in the caller's comparison.
    for (int16_t s = a->First(); s == 0; s = a->Next()) {
      std::string row;
      for (int c = 1; c <= Relation(slot).ColumnCount(); ++c) {
        std::string text;
        a->GetFieldAsString(c, text);
        row += (c > 1 ? "|" : "") + text;
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Slot 0 means not made yet; auftrag stays 0 until the test calls MakeOrders.
  int kunde = 0, auftrag = 0;
};

// The largest Betrag is 90, so the filter leaves no row. Navigation on the result and through a
// reader must then answer -19 alike.
TEST_F(ResultSetFixture, AnEmptyResultHasNoFirstOrLastRowAndDeletesNothing) {
  TVlnResultSet* result = AllOfKunde(u"Betrag > 1000");
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_EQ(result->GetRecordCount(), 0);
  EXPECT_EQ(result->FirstRecordNo(), -19);
  EXPECT_EQ(result->LastRecordNo(), -19);
  EXPECT_EQ(result->NextRecordNo(0), -19);
  // DeleteAllRecords returns 0 for an empty result before it looks at the rights or touches the
  // base table.
  EXPECT_EQ(result->DeleteAllRecords(), 0);
  auto reader = Reader();
  EXPECT_EQ(reader->First(), -19);
  EXPECT_EQ(Relation(kunde).GetRecordCount(), 10) << "nothing of the base went";
}

TEST_F(ResultSetFixture, RowNumbersEndAtBothEdges) {
  TVlnResultSet* result = AllOfKunde();
  ASSERT_EQ(result->Fill(), 0);
  struct Step {
    const char* what;
    std::function<int32_t()> call;
    int32_t expected;
  };
  // The calls are wrapped in lambdas so that each runs inside the loop under its own label, and a
  // wrong answer does not keep the later ones from being checked.
  const Step steps[] = {
      {"first", [&] { return result->FirstRecordNo(); }, 1},
      {"last", [&] { return result->LastRecordNo(); }, 10},
      {"next of 9", [&] { return result->NextRecordNo(9); }, 10},
      {"next of the last", [&] { return result->NextRecordNo(10); }, -19},
      {"prior of 2", [&] { return result->PriorRecordNo(2); }, 1},
      {"prior of row 1", [&] { return result->PriorRecordNo(1); }, -19},
      {"count", [&] { return result->GetRecordCount(); }, 10},
  };
  for (const Step& s : steps) EXPECT_EQ(s.call(), s.expected) << s.what;
  std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
  // Rows count from 1, so 0 and 11 are the nearest numbers outside a result of ten rows. Both must
  // be refused, not wrapped or clamped.
  EXPECT_EQ(result->ReadRecord(0, record.data()), -19);
  EXPECT_EQ(result->ReadRecord(11, record.data()), -19);
}

// Without a sort the first three plan rows are the answer and reading may stop. With a sort the
// limit can only be applied afterwards, since the row belonging on top may be read last.
TEST_F(ResultSetFixture, MaxRowsStopsAnUnsortedPlanEarlyAndKeepsTheFirstRowsOfASortedOne) {
  TVlnResultSet* result = AllOfKunde();
  result->SetMaxRows(3);
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_EQ(result->GetPlan()->RowCount(), 3) << "the plan stopped after three rows";
  auto reader = Reader();
  EXPECT_EQ(Rows(*reader), (std::vector<std::string>{"1|Meier|50", "2|Abel|20", "3|Zorn|90"}));

  // The first rows by this order are Zorn (90, Nr 3), Berg (90, Nr 7) and Klein (70). Berg is the
  // seventh record, so a plan stopped after three rows would miss it.
  ASSERT_EQ(result->SetSortOrder(u"-Betrag, Nr"), 0);
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_EQ(result->GetPlan()->RowCount(), 10) << "every row was sorted";
  EXPECT_EQ(result->LastSort().Keys, 10);
  EXPECT_EQ(Rows(*reader), Sqlite("SELECT * FROM Kunde ORDER BY Betrag DESC, Nr LIMIT 3"));
}

TEST_F(ResultSetFixture, SortOrdersMatchSqlite) {
  TVlnResultSet* result = AllOfKunde(u"Betrag >= 20");
  struct Order {
    std::u16string ours;
    const char* sqlite;
  };
  // Each order ends in a column without duplicates, Name or Nr, so ties cannot make the two
  // engines differ by chance. With "Betrag, -Nr", for example, Huber (20, Nr 4) must come before
  // Abel (20, Nr 2).
  const Order orders[] = {
      {u"Name", "Name"},
      {u"-Betrag, Name", "Betrag DESC, Name"},
      {u"Betrag, -Nr", "Betrag, Nr DESC"},
      // Columns of the source table stand for the result columns showing them.
      {u"-$Kunde.Betrag, $Kunde.Nr", "Betrag DESC, Nr"},
  };
  // One reader serves all the orders, so the loop also checks that an open accessor survives
  // repeated refills.
  auto reader = Reader();
  for (const Order& o : orders) {
    SCOPED_TRACE(o.sqlite);
    ASSERT_EQ(result->SetSortOrder(o.ours), 0) << session->Services()->GetErrorText();
    ASSERT_EQ(result->Fill(), 0);
    EXPECT_EQ(Rows(*reader), Sqlite(std::string("SELECT * FROM Kunde WHERE Betrag >= 20 ORDER BY ") + o.sqlite));
  }
  // Back to plan order.
  ASSERT_EQ(result->SetSortOrder(u""), 0);
  // Dropping the order is followed by a new Fill, as with setting one; the rows are then expected
  // in record order again.
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_EQ(Rows(*reader), Sqlite("SELECT * FROM Kunde WHERE Betrag >= 20 ORDER BY rowid"));
}

// Betrag exists in Kunde, but this result shows only Name. The sort is refused when it is set,
// before any Fill, and the error text has to name the column so the user can find it.
TEST_F(ResultSetFixture, ASortOnASourceColumnTheResultDoesNotShowIsUnknown) {
  TVlnResultSet* result = MakeResult({kunde}, {{kunde, 2}});
  EXPECT_EQ(result->SetSortOrder(u"$Kunde.Betrag"), -50);
  EXPECT_EQ(session->Services()->ErrorNumber(), -50);
  EXPECT_NE(session->Services()->GetErrorText().find("Betrag"), std::string::npos) << session->Services()->GetErrorText();
}

TEST_F(ResultSetFixture, FindColumnByName) {
  MakeOrders();
  // Result columns: 1 is Kunde.Name, 2 is Auftrag.Nr under the alias AuftragNr, 3 is Kunde.Betrag,
  // and 4 is computed and has no source table.
  TVlnResultSet* result = MakeResult({kunde, auftrag},
                                     {{kunde, 2}, {auftrag, 1, u"", "AuftragNr"}, {kunde, 3},
                                      {0, 0, u"Betrag * 2", "Doppelt", kTypeLongInt}},
                                     u"", kJoinInner, u"Kunde.Nr = Auftrag.Kunde");
  struct Lookup {
    const char* name;
    int expected;
  };
  // A number, with or without "$", is a position from 1 to 4. Names ignore case, and a table part
  // must be the column's own source: "Auftrag.Name" fails because Name comes from Kunde. A failed
  // lookup gives -10.
  const Lookup lookups[] = {
      {"$2", 2},          {"2", 2},          {"$0", -10},          {"$5", -10},         {"", -10},
      {"name", 1},        {"Kunde.Name", 1}, {"KUNDE.name", 1},    {"Auftrag.Name", -10}, {"Kunde.dat.Name", -10},
      {"AuftragNr", 2},   {"Auftrag.AuftragNr", 2}, {"Kunde.AuftragNr", -10},
      // A computed column has no table: any table part goes.
      {"Doppelt", 4},     {"Irgendwas.Doppelt", 4}, {"Fehlt", -10},
  };
  for (const Lookup& l : lookups) EXPECT_EQ(result->FindColumnByName(l.name), l.expected) << l.name;
  std::string name;
  // The lookup above accepts the alias, but the name reported back is table and column of the
  // source. The computed column has neither, so its name is empty.
  result->GetColumnName(1, name);
  EXPECT_EQ(name, "Kunde.Name");
  result->GetColumnName(2, name);
  EXPECT_EQ(name, "Auftrag.Nr") << "the source column's own name";
  result->GetColumnName(4, name);
  EXPECT_EQ(name, "");
  std::string table, column;
  EXPECT_EQ(result->GetColumnSource(2, table, column), 0);
  EXPECT_EQ(table + "." + column, "Auftrag.Nr");
  // A computed column is a valid question with an empty answer, so the status is 0; column 5 does
  // not exist and gives -10.
  EXPECT_EQ(result->GetColumnSource(4, table, column), 0);
  EXPECT_EQ(table + column, "");
  EXPECT_EQ(result->GetColumnSource(5, table, column), -10);
}

// Seven customers have a Betrag of at least 30. The computed column travels in the record like a
// stored one: Klein shows 70 * 2 + 5 = 145.
TEST_F(ResultSetFixture, AnAccessorReadsTheResultAsItReadsATable) {
  TVlnResultSet* result =
      MakeResult({kunde}, {{kunde, 1}, {kunde, 2}, {kunde, 3}, {0, 0, u"Betrag * 2 + Nr", "Punkte", kTypeLongInt}},
                 u"Betrag >= 30");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  auto reader = Reader();
  EXPECT_EQ(Rows(*reader), Sqlite("SELECT Nr, Name, Betrag, Betrag * 2 + Nr FROM Kunde WHERE Betrag >= 30 ORDER BY Name"));
  // Backwards, by position, and counted, as on a table.
  std::vector<std::string> backwards;
  // Going from Last with Prior must give the forward order exactly reversed and stop before the
  // first row.
  for (int16_t s = reader->Last(); s == 0; s = reader->Prior()) {
    std::string name;
    reader->GetFieldAsString(2, name);
    backwards.push_back(name);
  }
  EXPECT_EQ(backwards, (std::vector<std::string>{"Zorn", "Meier", "Klein", "Graf", "Fuchs", "Ernst", "Berg"}));
  EXPECT_EQ(reader->GetRecordCount(), 7);
  // GoToPosition returns the position reached, not 0 for success. The third name after Berg and
  // Ernst is Fuchs.
  ASSERT_EQ(reader->GoToPosition(3), 3);
  std::string name;
  reader->GetFieldAsString(2, name);
  EXPECT_EQ(name, "Fuchs");
  EXPECT_EQ(result->GetOpenFlags(), Relation(kunde).GetOpenFlags()) << "one table: the base table's rights";

  // Sorted by the computed column.
  ASSERT_EQ(result->SetSortOrder(u"-Punkte"), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_EQ(Rows(*reader),
            Sqlite("SELECT Nr, Name, Betrag, Betrag * 2 + Nr FROM Kunde WHERE Betrag >= 30 ORDER BY Betrag * 2 + Nr DESC"));
}

TEST_F(ResultSetFixture, OuterJoinRowsWithoutPartnerReadAsNull) {
  MakeOrders();
  // With this data the kinds give 9, 12, 10 and 13 rows: nine matched orders, plus the three
  // customers without orders for left, plus order 108 for right, and both extras for full.
  for (uint8_t kind : {kJoinInner, kJoinLeft, kJoinRight, kJoinFull}) {
    SCOPED_TRACE(kind);
    MakeResult({kunde, auftrag}, {{kunde, 2}, {auftrag, 1}}, u"", kind, u"Kunde.Nr = Auftrag.Kunde");
    ASSERT_EQ(static_cast<TVlnResultSet*>(&Relation(resultSlot))->Fill(), 0);
    auto reader = Reader();
    std::vector<std::string> got = Rows(*reader);
    // A plain nested loop over the same rows.
    std::vector<std::string> expected;
    // Tracks the order side across all customers. Only after the last customer is it known which
    // orders found no partner, so those rows are added after the loop.
    std::vector<bool> orderMatched(kOrders.size(), false);
    for (const Customer& c : kCustomers) {
      bool matched = false;
      for (size_t j = 0; j < kOrders.size(); ++j)
        if (kOrders[j].second == c.nr) {
          matched = orderMatched[j] = true;
          expected.push_back(c.name + "|" + std::to_string(kOrders[j].first));
        }
      // A missing partner is written as "-", the text Rows gives for a NULL field.
      if (!matched && (kind == kJoinLeft || kind == kJoinFull)) expected.push_back(c.name + "|-");
    }
    if (kind == kJoinRight || kind == kJoinFull)
      for (size_t j = 0; j < kOrders.size(); ++j)
        if (!orderMatched[j]) expected.push_back("-|" + std::to_string(kOrders[j].first));
    // A join promises no row order without a sort, so both lists are sorted and compared by
    // content.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // The reader stands on the result, so it is destroyed before the result's slot is closed; the
    // next pass builds a new result.
    reader.reset();
    session->CloseTable(resultSlot, false, true);
  }
}

TEST_F(ResultSetFixture, AJoinSortedByColumnsOfBothTablesKeepsEachRowsRecordsTogether) {
  MakeOrders();
  TVlnResultSet* result = MakeResult({kunde, auftrag}, {{kunde, 2}, {auftrag, 1}, {kunde, 3}}, u"Kunde.Betrag >= 30",
                                     kJoinLeft, u"Kunde.Nr = Auftrag.Kunde");
  // The first key comes from Kunde and the second from Auftrag, so sorting has to move both record
  // numbers of a row together. Otherwise a customer would appear beside someone else's order.
  ASSERT_EQ(result->SetSortOrder(u"-$Kunde.Betrag, -$Auftrag.Nr"), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(result->Fill(), 0);
  // The same rows by a nested loop, sorted the same way (NULL order
  // numbers last when descending).
  struct Expected {
    int betrag;
    int order;  // 0: none
    std::string row;
  };
  std::vector<Expected> expected;
  for (const Customer& c : kCustomers) {
    if (c.betrag < 30) continue;
    bool matched = false;
    for (auto [nr, customer] : kOrders)
      if (customer == c.nr) {
        matched = true;
        expected.push_back({c.betrag, nr, c.name + "|" + std::to_string(nr) + "|" + std::to_string(c.betrag)});
      }
    if (!matched) expected.push_back({c.betrag, 0, c.name + "|-|" + std::to_string(c.betrag)});
  }
  // No order is stored as 0, below every real number, so descending order puts it last, where the
  // engine puts NULL. The top rows are Berg 105, Zorn 102 and Zorn 101, all with Betrag 90.
  std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
    return a.betrag != b.betrag ? a.betrag > b.betrag : a.order > b.order;
  });
  std::vector<std::string> rows;
  for (const Expected& e : expected) rows.push_back(e.row);
  auto reader = Reader();
  EXPECT_EQ(Rows(*reader), rows);
}

TEST_F(ResultSetFixture, AJoinResultIsReadOnlyAfterFillAndAOneTableResultTakesAppendsAsItsLastRow) {
  MakeOrders();
  TVlnResultSet* join =
      MakeResult({kunde, auftrag}, {{kunde, 2}, {auftrag, 1}}, u"", kJoinInner, u"Kunde.Nr = Auftrag.Kunde");
  ASSERT_EQ(join->Fill(), 0);
  EXPECT_TRUE(join->IsReadOnly());
  auto joinReader = Reader();
  EXPECT_EQ(joinReader->Append(), -vleNoPermission);
  // The refusal shows only because the join has rows: for an empty result DeleteAllRecords returns
  // 0 before checking the right.
  EXPECT_EQ(join->DeleteAllRecords(), -vleNoPermission);
  std::vector<uint8_t> record(static_cast<size_t>(join->GetRecordSize()));
  // Goes past the accessor, which would have refused already, to reach the check in AppendRecord
  // itself. The refusal comes before the record is read.
  EXPECT_EQ(join->AppendRecord(record.data(), nullptr), -vleNoPermission) << "also when called directly";
  EXPECT_EQ(Relation(kunde).GetRecordCount(), 10);
  EXPECT_EQ(Relation(auftrag).GetRecordCount(), 10);

  TVlnResultSet* result = AllOfKunde();
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_FALSE(result->IsReadOnly());
  auto reader = Reader();
  ASSERT_EQ(reader->Append(), 0);
  ASSERT_EQ(reader->SetFieldValue(1, SqlInt(11)), 0);
  ASSERT_EQ(reader->SetFieldValue(2, SqlText(u"Adam")), 0);
  // Post leads to AppendRecord, which writes the fields into the base record, inserts it and adds
  // its number behind the existing rows without sorting again. By name, Adam would belong at the
  // top.
  ASSERT_EQ(reader->Post(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(result->GetRecordCount(), 11);
  EXPECT_EQ(reader->CurrentRecord(), 11) << "the appended row is the last row, whatever the order";
  // Betrag was not set, so it is NULL in the base record; Rows prints that as "-" and BaseRows as
  // nothing.
  EXPECT_EQ(Rows(*reader).back(), "11|Adam|-");
  EXPECT_EQ(BaseRows(kunde).back(), "11|Adam|");
  EXPECT_EQ(result->Rows().FirstRecord(11), 11);
}

TEST_F(ResultSetFixture, ChangesThroughTheResultReachTheBaseRecordOfTheRow) {
  // The columns are swapped and one is renamed, so result column 1 is source column 3. A write
  // that used the result's column number on the base table would hit Nr.
  TVlnResultSet* result = MakeResult({kunde}, {{kunde, 3, u"", "Summe"}, {kunde, 2}}, u"Betrag >= 60");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  auto reader = Reader();
  ASSERT_EQ(Rows(*reader), (std::vector<std::string>{"90|Berg", "60|Fuchs", "70|Klein", "90|Zorn"}));
  ASSERT_EQ(reader->GoToRecord(2), 0);
  ASSERT_EQ(reader->Edit(), 0);
  ASSERT_EQ(reader->SetFieldValue(1, SqlInt(65)), 0);
  ASSERT_EQ(reader->Post(), 0) << session->Services()->GetErrorText();
  // Row 2 of the result is record 9 of the table. Checking the name and another record shows that
  // neither a neighbouring field nor a wrong record was overwritten.
  EXPECT_EQ(Field(kunde, 9, 3), "65") << "Fuchs is record 9";
  EXPECT_EQ(Field(kunde, 9, 2), "Fuchs");
  EXPECT_EQ(Field(kunde, 7, 3), "90") << "no other record changed";
  EXPECT_EQ(Rows(*reader), (std::vector<std::string>{"90|Berg", "65|Fuchs", "70|Klein", "90|Zorn"}));

  // Deleting row 3 (Klein, record 5) removes that record only; the base
  // table's last record takes its number and the rows follow.
  // Another reader stands on Zorn, a third holds Zorn and Berg marked.
  auto onZorn = Reader("onZorn");
  ASSERT_EQ(onZorn->GoToRecord(4), 0);
  auto marked = Reader("marked");
  marked->GetBookmarkList().Add(4);
  marked->GetBookmarkList().Add(1);
  ASSERT_EQ(reader->GoToRecord(3), 0);
  // Removing row 3 of 4 makes OnBaseRecordChanged report (3, 3) for the deletion and then (3, 4)
  // for Zorn moving up. Graf, the table's last record, fills the gap but has no row in this
  // result.
  ASSERT_EQ(reader->Delete(), 0);
  EXPECT_EQ(Relation(kunde).GetRecordCount(), 9);
  // The rows after the deleted one moved up, and their readers with them.
  std::string name;
  // The deleting reader keeps number 3, which is now Zorn's row, so it reads the successor of what
  // it deleted.
  EXPECT_EQ(reader->CurrentRecord(), 3);
  reader->GetFieldAsString(2, name);
  EXPECT_EQ(name, "Zorn");
  EXPECT_EQ(onZorn->CurrentRecord(), 3);
  onZorn->GetFieldAsString(2, name);
  EXPECT_EQ(name, "Zorn");
  // Zorn's mark follows from 4 to 3, while Berg's, before the deleted row, stays at 1.
  EXPECT_EQ(marked->GetBookmarkList().GetItem(0), 3);
  EXPECT_EQ(marked->GetBookmarkList().GetItem(1), 1);
  EXPECT_EQ(result->GetRecordCount(), 3);
  EXPECT_EQ(Rows(*reader), (std::vector<std::string>{"90|Berg", "65|Fuchs", "90|Zorn"}));
  std::vector<std::string> base = BaseRows(kunde);
  EXPECT_EQ(std::count_if(base.begin(), base.end(), [](const std::string& r) { return r.find("Klein") != std::string::npos; }), 0);
}

// The reader does not move between the two fills. Its row number stays valid but means another
// record afterwards, so the buffer loaded before the refill must not be used again.
TEST_F(ResultSetFixture, ARefillIsReadAfreshByAReaderStandingOnARow) {
  TVlnResultSet* result = AllOfKunde();
  ASSERT_EQ(result->Fill(), 0);
  auto reader = Reader();
  ASSERT_EQ(reader->GoToRecord(1), 0);
  std::string name;
  reader->GetFieldAsString(2, name);
  ASSERT_EQ(name, "Meier");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  reader->GetFieldAsString(2, name);
  EXPECT_EQ(name, "Abel") << "row 1 of the new fill, not a copy of the old one";
}

TEST_F(ResultSetFixture, DeletingAllRowsRemovesExactlyTheirBaseRecords) {
  const int fuenf = MakeTable("Fuenf", {{"Nr", kTypeLongInt}});
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(Append(fuenf, {SqlInt(i)}), 0);
  // Rows in descending order: deleting them in row order would delete
  // record 4, move 5 into it, and then delete the wrong record.
  TVlnResultSet* result = MakeResult({fuenf}, {{fuenf, 1}}, u"Nr >= 3 AND Nr <= 4");
  ASSERT_EQ(result->SetSortOrder(u"-Nr"), 0);
  ASSERT_EQ(result->Fill(), 0);
  ASSERT_EQ(result->GetRecordCount(), 2);
  // DeleteAllRecords first reorders the rows by record number and works from the end. Record 4
  // goes and 5 moves into its place; then record 3 goes and the same record moves on into 3.
  // Values 1, 2 and 5 remain.
  EXPECT_EQ(result->DeleteAllRecords(), 0);
  EXPECT_EQ(result->GetRecordCount(), 0);
  std::vector<std::string> left = BaseRows(fuenf);
  // Filling gaps moves records around, so the survivors are compared by content, not by position.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"1", "2", "5"}));
}

TEST_F(ResultSetFixture, DeletionsInTheBaseTableRenumberTheRows) {
  // Records 1, 3, 5, 7, 9 and 10: Berg 7, Fuchs 9, Graf 10, Klein 5,
  // Meier 1, Zorn 3 in name order.
  TVlnResultSet* result = AllOfKunde(u"Betrag >= 40");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  auto onKlein = Reader("onKlein");
  ASSERT_EQ(onKlein->GoToRecord(4), 0);
  // Deleting Berg (record 7) through the session's own accessor moves Graf
  // from record 10 into record 7: Berg's row goes, Graf's row follows, and
  // the reader on Klein's row moves up with it.
  TVlnAccessor& own = Accessor(kunde);
  // This deletion does not go through the result at all; the result learns of it through
  // OnBaseRecordChanged. Its record numbers turn from 7, 9, 10, 5, 1, 3 into 9, 7, 5, 1, 3.
  ASSERT_EQ(own.GoToRecord(7), 0);
  ASSERT_EQ(own.Delete(), 0);
  EXPECT_EQ(result->Rows().FirstRecord(2), 7) << "Graf's row reads record 7 now";
  EXPECT_EQ(onKlein->CurrentRecord(), 3);
  std::string name;
  onKlein->GetFieldAsString(2, name);
  EXPECT_EQ(name, "Klein");
  auto reader = Reader();
  EXPECT_EQ(Rows(*reader), (std::vector<std::string>{"9|Fuchs|60", "10|Graf|40", "5|Klein|70", "1|Meier|50", "3|Zorn|90"}));
  // Deleting the last record (Fuchs, 9) moves nothing: its row just goes.
  ASSERT_EQ(own.GoToRecord(9), 0);
  // Nine records are left by now, so Fuchs is the table's last one. No record changes its number,
  // and only the row pointing at 9 has to go.
  ASSERT_EQ(own.Delete(), 0);
  EXPECT_EQ(Rows(*reader), (std::vector<std::string>{"10|Graf|40", "5|Klein|70", "1|Meier|50", "3|Zorn|90"}));
}

TEST_F(ResultSetFixture, MemoAndBlobReadsUseTheColumnsOwnSource) {
  const int notes = MakeTable("Notizen", {{"Nr", kTypeLongInt}, {"Erste", kTypeMemo, 0, 0}, {"Zweite", kTypeMemo, 0, 0}});
  for (int i = 1; i <= 3; ++i) {
    TVlnAccessor& a = Accessor(notes);
    ASSERT_EQ(a.Append(), 0);
    ASSERT_EQ(a.SetFieldValue(1, SqlInt(i)), 0);
    ASSERT_EQ(a.WriteMemo(2, "erste " + std::to_string(i)), 0);
    ASSERT_EQ(a.WriteMemo(3, "zweite Notiz " + std::to_string(i)), 0);
    ASSERT_EQ(a.Post(), 0);
  }
  // The result shows the memos the other way round.
  TVlnResultSet* result = MakeResult({notes}, {{notes, 3}, {notes, 2}, {notes, 1}});
  ASSERT_EQ(result->Fill(), 0);
  auto reader = Reader();
  ASSERT_EQ(reader->GoToRecord(2), 0);
  std::string text;
  ASSERT_GE(reader->ReadMemo(1, text, -1), 0);
  EXPECT_EQ(text, "zweite Notiz 2");
  ASSERT_GE(reader->ReadMemo(2, text, -1), 0);
  EXPECT_EQ(text, "erste 2");
  int32_t reference = 0;
  std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
  ASSERT_EQ(result->ReadRecord(2, record.data()), 0);
  // The block reference alone does not say which table it belongs to, so the size and text calls
  // below also take the result column. "zweite Notiz 2" has 14 characters.
  result->GetBlockRef(record.data(), 1, reference);
  EXPECT_EQ(result->GetMemoSize(1, reference), 14);
  EXPECT_EQ(result->ReadMemoText(1, reference, -1, false, text), 0);
  EXPECT_EQ(text, "zweite Notiz 2");

  // A memo written through the result lands in the source column.
  ASSERT_EQ(reader->Edit(), 0);
  // SourceOf turns result column 1 into column 3 of Notizen. The other memo of the same record is
  // read back below to show that it stayed as it was.
  ASSERT_EQ(reader->WriteMemo(1, "neu"), 0);
  ASSERT_EQ(reader->Post(), 0) << session->Services()->GetErrorText();
  TVlnAccessor& own = Accessor(notes);
  ASSERT_EQ(own.GoToRecord(2), 0);
  ASSERT_GE(own.ReadMemo(3, text, -1), 0);
  EXPECT_EQ(text, "neu");
  ASSERT_GE(own.ReadMemo(2, text, -1), 0);
  EXPECT_EQ(text, "erste 2");

  // An appended row's memos go to their source columns of the new record.
  ASSERT_EQ(reader->Append(), 0);
  ASSERT_EQ(reader->SetFieldValue(3, SqlInt(4)), 0);
  ASSERT_EQ(reader->WriteMemo(1, "vierte zweite"), 0);
  ASSERT_EQ(reader->WriteMemo(2, "vierte erste"), 0);
  ASSERT_EQ(reader->Post(), 0) << session->Services()->GetErrorText();
  // Three records existed, so the appended one is number 4. Its two memos must not be swapped,
  // although the result lists them in the opposite order to the table.
  ASSERT_EQ(own.GoToRecord(4), 0);
  ASSERT_GE(own.ReadMemo(2, text, -1), 0);
  EXPECT_EQ(text, "vierte erste");
  ASSERT_GE(own.ReadMemo(3, text, -1), 0);
  EXPECT_EQ(text, "vierte zweite");
  // Reads through the result this time, so the new record must be reachable from the appended row,
  // with its memo reference in the right result column.
  ASSERT_GE(reader->ReadMemo(1, text, -1), 0);
  EXPECT_EQ(text, "vierte zweite") << "the appended row reads its memo back";
}

TEST_F(ResultSetFixture, OperationsWithoutMeaningForAResultRaiseError117) {
  TVlnResultSet* result = AllOfKunde();
  ASSERT_EQ(result->Fill(), 0);
  TVlnFulltextResult found("x", u"", 10);
  std::u16string text;
  // Each call runs in its own try block, so one that fails to raise is reported by name and the
  // rest are still tested. The description must be empty: the number alone carries the message.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"OpenIndex", [&] { result->OpenIndex(0, "Name"); }},
      {"GetTextById", [&] { result->GetTextById(1, text); }},
      {"FulltextSearch", [&] { result->FulltextSearch("x", u"y", found, 0, 0); }},
      {"TryReadLock", [&] { result->TryReadLock(); }},
      {"Resynchronize", [&] { result->Resynchronize(0, 0, 0); }},
      {"DiscardChanges", [&] { result->DiscardChanges(); }},
      {"AssignAutoIncValue", [&] { result->AssignAutoIncValue(nullptr); }},
  };
  for (const auto& [name, call] : calls) {
    try {
      call();
      ADD_FAILURE() << name << " did not raise";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), 117) << name;
      EXPECT_TRUE(e.Description().empty()) << name;
    }
  }
  // These queries have a sensible answer for a result, no index or a fixed value, so they return
  // it instead of raising.
  EXPECT_EQ(result->GetIndex(0), nullptr);
  EXPECT_EQ(result->FindFulltextIndex("x"), 0);
  EXPECT_EQ(result->GetLevel(), 5);
  EXPECT_EQ(result->GetCapacity(), 100000);
}

TEST_F(ResultSetFixture, LockDepthsAreTheBaseTablesOnlyForAResultOverOneTable) {
  MakeOrders();
  TVlnResultSet* join =
      MakeResult({kunde, auftrag}, {{kunde, 2}, {auftrag, 1}}, u"", kJoinInner, u"Kunde.Nr = Auftrag.Kunde");
  TVlnResultSet* single = AllOfKunde();
  // The lock is taken on the base table directly, not through a result. The single-table result
  // passes that depth on; the join has two tables whose depths can differ, so it reports 0.
  ASSERT_EQ(Relation(kunde).ReadLock(), 0);
  EXPECT_EQ(single->GetReadLockDepth(), 1);
  EXPECT_EQ(join->GetReadLockDepth(), 0);
  // The result's read lock takes every table it reads.
  ASSERT_EQ(join->ReadLock(), 0);
  // One lock comes from the test and one from the join, so Kunde stands at 2 while Auftrag has
  // only the join's.
  EXPECT_EQ(Relation(kunde).GetReadLockDepth(), 2);
  EXPECT_EQ(Relation(auftrag).GetReadLockDepth(), 1);
  join->ReleaseReadLock();
  Relation(kunde).ReleaseReadLock();
  EXPECT_EQ(Relation(kunde).GetReadLockDepth(), 0);
  EXPECT_EQ(Relation(auftrag).GetReadLockDepth(), 0);
  join->ReleaseReadLock();  // one release too many gives nothing back twice
  EXPECT_EQ(Relation(kunde).GetReadLockDepth(), 0);
}

// A lock inside one the result holds keeps every table held until the
// outermost lock ends, and no table is given back more often than taken.
TEST_F(ResultSetFixture, NestedResultLocksHoldTheTablesUntilTheOutermostEnds) {
  MakeOrders();
  TVlnResultSet* join =
      MakeResult({kunde, auftrag}, {{kunde, 2}, {auftrag, 1}}, u"", kJoinInner, u"Kunde.Nr = Auftrag.Kunde");
  ASSERT_EQ(join->Fill(), 0);
  ASSERT_EQ(join->ReadLock(), 0);
  ASSERT_EQ(join->ReadLock(), 0);
  std::vector<uint8_t> record(static_cast<size_t>(join->GetRecordSize()) + 1);
  // Reading rows between the two locks and their releases must leave the tables held; every read
  // touches records of both tables.
  for (int32_t n = 1; n <= join->GetRecordCount(); ++n) ASSERT_GE(join->ReadRecord(n, record.data()), 0);
  join->ReleaseReadLock();
  // Only "still held" is required here, not an exact depth, so the test does not depend on how
  // inner locks are counted on the tables.
  EXPECT_GE(Relation(kunde).GetReadLockDepth(), 1);
  EXPECT_GE(Relation(auftrag).GetReadLockDepth(), 1);
  join->ReleaseReadLock();
  EXPECT_EQ(Relation(kunde).GetReadLockDepth(), 0);
  EXPECT_EQ(Relation(auftrag).GetReadLockDepth(), 0);
  // A third release for two locks must have no effect: the depths stay at 0 and do not go below
  // it.
  join->ReleaseReadLock();
  EXPECT_EQ(Relation(kunde).GetReadLockDepth(), 0);
  EXPECT_EQ(Relation(auftrag).GetReadLockDepth(), 0);
}

TEST_F(ResultSetFixture, AFailingCalculationGivesNullAndANegativeReadButTheOtherColumns) {
  TVlnResultSet* result =
      MakeResult({kunde}, {{kunde, 2}, {0, 0, u"CAST(Name AS INTEGER)", "Zahl", kTypeLongInt}, {kunde, 3}});
  // Names cannot be cast to integers, yet Fill succeeds: the failure only appears when a row is
  // read.
  ASSERT_EQ(result->Fill(), 0);
  std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
  // The failing column lies between two good ones. The read reports the error by a negative status
  // but still fills the columns on both sides, so callers can show the rest of the row.
  const int16_t status = result->ReadRecord(1, record.data());
  EXPECT_LT(status, 0);
  EXPECT_EQ(session->Services()->ErrorNumber(), status);
  TVlnVariant value;
  result->GetFieldVariant(record.data(), 2, value);
  EXPECT_EQ(value.VType, ValueType::Null);
  std::string text;
  result->GetFieldAsString(record.data(), 1, text);
  EXPECT_EQ(text, "Meier");
  result->GetFieldAsString(record.data(), 3, text);
  EXPECT_EQ(text, "50");
}

}  // namespace
