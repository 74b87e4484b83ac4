/*
 * Checks that the table's searches and filters pick the same records as SQL conditions run over
 * equal rows in SQLite. The literal conversion is tested directly first. SearchTest then fills an
 * engine table and a SQLite memory table row by row, so that record number, rowid and Nr agree and
 * a result can be compared by Name or Nr. Each comparison asks SQLite for the expected answer,
 * runs the table operation and then checks the cursor, the record count or the walked records. The
 * word filter tests build their own tables, because the full-text search takes a different route
 * below level 4.
 */
#include "components/table/VlnTableSearch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

using VlnDataSet::TVlnTable;

// Takes UTF-8 source text and stores it wide, so that umlauts in the keys reach the engine as
// characters and not as single bytes.
TVlnVariant Text(const std::string& text) {
  TVlnVariant v;
  VlnVarSetString(v, hvUtf8ToWide(text), false);
  return v;
}
// The Integer type matters beyond the conversion: Oracle looks at it to decide whether a parameter
// is bound as a number or as text.
TVlnVariant Int(int64_t n) {
  TVlnVariant v;
  v.VType = ValueType::Integer;
  v.Num = n;
  return v;
}
TVlnVariant Null() {
  TVlnVariant v;
  VlnVarSetNull(v);
  return v;
}

// The expected literals show which rule was used: the text " 17 " becomes 17 without quotes for
// the integer field, while the number 12 becomes '12' for the string field. Quotes inside a value
// are doubled, so O'Brien stays one literal.
TEST(VlnValueToLiteral, NumbersAreConvertedAndEverythingElseQuoted) {
  TVlnTable table;
  TVlnFieldDefs& defs = table.FieldDefsVln();
  // These references are held while further definitions are added, so a definition has to keep its
  // address when the list grows.
  TVlnFieldDef& integer = defs.Add("Nr", dtInteger, false, 0);
  TVlnFieldDef& large = defs.Add("Gross", dtLargeInt, false, 0);
  TVlnFieldDef& real = defs.Add("Preis", dtFloat, false, 0);
  TVlnFieldDef& flag = defs.Add("Aktiv", dtBoolean, false, 0);
  TVlnFieldDef& text = defs.Add("Name", dtString, false, 20);
  TVlnFieldDef& wide = defs.Add("Titel", dtWideString, false, 20);
  // Pairs a field definition with a value, since the same value gives a different literal
  // depending on the field it is compared with.
  struct Case {
    TVlnFieldDef* def;
    TVlnVariant value;
    std::u16string expected;
  } cases[] = {
      {&integer, Int(42), u"42"},
      {&integer, Text(" 17 "), u"17"},
      {&integer, Text("-3"), u"-3"},
      {&large, Text("9000000000"), u"9000000000"},
      {&real, Text("2.5"), u"2.500000000000000"},
      {&real, Int(3), u"3.000000000000000"},
      {&flag, Int(-1), u"True"},
      {&flag, Int(0), u"False"},
      {&flag, Int(2), u"True"},  // any value other than 0
      {&text, Text("O'Brien"), u"'O''Brien'"},
      {&text, Text("x' or '1'='1"), u"'x'' or ''1''=''1'"},
      {&text, Text("$Name"), u"'$Name'"},
      {&text, Int(12), u"'12'"},
      {&wide, Text("Köln"), u"'Köln'"},
  };
  // Both sides are turned into UTF-8 so that a failure prints readable text; the streamed value
  // tells which case it was.
  for (const Case& c : cases)
    EXPECT_EQ(hvWideToUtf8(VlnValueToLiteral(c.value, *c.def)), hvWideToUtf8(c.expected)) << VlnVarToStr(c.value);

  // A number has to take up the whole text: "12abc" is not cut down to 12, "0x10" is not read as
  // hexadecimal, and the empty text is an error and not 0. "$Name" is fine as a quoted string
  // above but is no number here.
  for (const char* bad : {"1 or 1=1", "$Name", "", "12abc", "1;2", "0x10"}) {
    EXPECT_THROW(VlnValueToLiteral(Text(bad), integer), EConvertError) << bad;
    EXPECT_THROW(VlnValueToLiteral(Text(bad), real), EConvertError) << bad;
  }
  // Boolean fields take numbers, but a word is refused and not read as False.
  EXPECT_THROW(VlnValueToLiteral(Text("ja"), flag), EConvertError);
}

// Kunden(Name, Ort, Nr) in the engine and in SQLite's memory database with
// the same rows; a search's answer is the Name of the first row SQLite
// selects with the condition's values bound as parameters.
class SearchTest : public EngineDataSetTest {
 protected:
  // An absent name or ort becomes NULL on both sides: the engine field is left unset after Append,
  // and the SQLite parameter is left unbound.
  struct Row {
    std::optional<std::string> name, ort;
    int nr;
  };

  // The base set-up has to run first, since the table opens in the database "Db" that it provides.
  // The field definitions must be in place before CreateTable, and the table must exist before
  // Open.
  void SetUp() override {
    EngineDataSetTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    Exec("CREATE TABLE Kunden(Name TEXT, Ort TEXT, Nr INTEGER)");
    table = std::make_unique<TVlnTable>();
    table->SetName("Kunden");
    table->SetDatabaseName("Db");
    table->SetTableName("Kunden");
    table->FieldDefsVln().Add("Name", dtString, false, 40);
    table->FieldDefsVln().Add("Ort", dtString, false, 40);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    // Both tables get the rows in the same order, and Nr counts from 1 in that order. Tests rely
    // on this when they use Nr as the record number, so a new row belongs at the end with the next
    // number.
    for (const Row& row : rows) {
      table->Append();
      if (row.name) table->FieldByName("Name")->SetAsString(*row.name);
      if (row.ort) table->FieldByName("Ort")->SetAsString(*row.ort);
      table->FieldByName("Nr")->SetAsInteger(row.nr);
      table->Post();
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(lite, "INSERT INTO Kunden VALUES(?, ?, ?)", -1, &insert, nullptr);
      // A parameter that is never bound is NULL in SQLite, which is what a skipped column needs.
      if (row.name) sqlite3_bind_text(insert, 1, row.name->c_str(), -1, SQLITE_TRANSIENT);
      if (row.ort) sqlite3_bind_text(insert, 2, row.ort->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 3, row.nr);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_finalize(insert);
    }
    // Posting leaves the cursor on the row added last. The tests expect to start on "Anna", the
    // first row.
    table->First();
  }
  // The table goes before the base class takes down the database it belongs to. Closing a null
  // SQLite handle does nothing, so this also works when SetUp stopped early.
  void TearDown() override {
    table.reset();
    sqlite3_close(lite);
    EngineDataSetTest::TearDown();
  }
  // The function returns void because ASSERT_EQ leaves it with a plain return; the calling
  // function carries on after a failure.
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(lite, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

  // The Name of the first row in rowid order, "(none)" when none; the
  // parameters bound as text unless they are numbers.
  std::string Oracle(const std::string& where, const std::vector<TVlnVariant>& values) {
    sqlite3_stmt* query = nullptr;
    // Without the coalesce a NULL name would come back as a null pointer, from which no
    // std::string can be built. "(null)" is also what Current returns for such a record, so the
    // two compare equal.
    const std::string sql = "SELECT coalesce(Name, '(null)') FROM Kunden WHERE " + where + " ORDER BY rowid LIMIT 1";
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
    // SQLite numbers parameters from 1. The slot moves on only when something is bound, so Bonn
    // and 3 for "Ort = ? AND Nr = ?" go into slots 1 and 2.
    int slot = 1;
    for (const TVlnVariant& v : values) {
      // A null value has no placeholder, as its condition reads IS NULL; "= NULL" would never
      // select a row.
      if (VlnVarIsNull(v)) continue;
      // SQLITE_TRANSIENT makes SQLite copy the text. The converted string is a temporary that is
      // gone before the query is stepped.
      if (v.VType == ValueType::Integer)
        sqlite3_bind_int64(query, slot++, v.Num);
      else
        sqlite3_bind_text(query, slot++, hvWideToUtf8(v.Str).c_str(), -1, SQLITE_TRANSIENT);
    }
    // Kept apart from "(null)", so that finding nothing differs from finding the record without a
    // name.
    std::string result = "(none)";
    if (sqlite3_step(query) == SQLITE_ROW) result = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
    return result;
  }

  // Uses the same "(null)" marker as the SQLite queries, which lets names be compared as plain
  // strings.
  std::string Current() {
    return table->FieldByName("Name")->IsNull() ? "(null)" : table->FieldByName("Name")->AsString();
  }

  // The names contain quotes, an OR expression and a leading $, so a key that leaked into the
  // condition as syntax would select other records. "Anna" and "anna", "Köln" and "KÖLN" separate
  // exact from case-insensitive comparison, and one row each lacks Ort and Name.
  const std::vector<Row> rows = {
      {"Anna", "Köln", 1},          {"O'Brien", "Bonn", 2},          {"x' or '1'='1", "Bonn", 3},
      {"$Name", "Aachen", 4},       {"Bert", std::nullopt, 5},       {"anna", "KÖLN", 6},
      {"Anneliese", "Köln", 7},     {"Bernd \" or \"", "Bonn", 8},   {std::nullopt, "Trier", 9},
  };
  sqlite3* lite = nullptr;
  std::unique_ptr<TVlnTable> table;
};

// Single keys, compound keys, NULL keys and the two options are compared with SQLite. For example
// "ANNE" with both options has to find Anneliese, the only name whose first four letters match
// without regard to case.
TEST_F(SearchTest, LocateAgreesWithSqlite) {
  struct Case {
    const char* fields;
    // One value for each field in the list, in the same order. The text "8" given for Nr also
    // matches in SQLite, because a column declared INTEGER converts the text it is compared with.
    std::vector<TVlnVariant> values;
    TLocateOptions options;
    const char* oracle;  // SQLite's condition with the values as parameters
  } cases[] = {
      {"Name", {Text("Anna")}, 0, "Name = ?"},
      {"Name", {Text("O'Brien")}, 0, "Name = ?"},
      {"Name", {Text("x' or '1'='1")}, 0, "Name = ?"},
      {"Name", {Text("x' or '1'='1' or Name='Anna")}, 0, "Name = ?"},
      {"Name", {Text("$Name")}, 0, "Name = ?"},
      {"Name", {Text("Bernd \" or \"")}, 0, "Name = ?"},
      {"Name", {Text("Nobody")}, 0, "Name = ?"},
      {"Ort", {Text("Bonn")}, 0, "Ort = ?"},
      {"Ort;Nr", {Text("Bonn"), Int(3)}, 0, "Ort = ? AND Nr = ?"},
      {"Ort; Nr", {Text("Bonn"), Text("8")}, 0, "Ort = ? AND Nr = ?"},  // text given for an integer field
      {"Nr", {Int(7)}, 0, "Nr = ?"},
      // NULL in LIKE read as '': only NULL rows here, never ''.
      {"Ort", {Null()}, 0, "Ort IS NULL"},
      {"Name", {Null()}, 0, "Name IS NULL"},
      {"Name", {Text("Ann")}, loPartialKey, "substr(Name, 1, 3) = ?"},
      {"Name", {Text("O'B")}, loPartialKey, "substr(Name, 1, 3) = ?"},
      // Case-insensitive comparison with umlauts: ASCII keys only, where
      // SQLite's NOCASE folds the same.
      {"Name", {Text("ANNA")}, loCaseInsensitive, "Name = ? COLLATE NOCASE"},
      {"Name", {Text("BERT")}, loCaseInsensitive, "Name = ? COLLATE NOCASE"},
      {"Name", {Text("ANNE")}, loCaseInsensitive | loPartialKey, "substr(Name, 1, 4) = ? COLLATE NOCASE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " " + c.oracle + " " + VlnVarToStr(c.values[0]));
    // Starting from the last record shows that Locate searches from the beginning of the table and
    // not onward from the cursor.
    table->Last();
    const std::string before = Current();
    // The answer is fetched before the search, and "(none)" means that Locate has to return false.
    const std::string expected = Oracle(c.oracle, c.values);
    const bool found = table->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, expected != "(none)");
    // After a hit the cursor is on the first matching record; after a miss it is where it was, on
    // record 9.
    EXPECT_EQ(Current(), found ? expected : before) << "a search that finds nothing leaves the record";
  }
}

// The conversion fails before the cursor has moved, so after each refused text the table is still
// on the record SetUp left it on.
TEST_F(SearchTest, TextThatIsNoNumberIsRefusedForAnIntegerField) {
  for (const char* text : {"1 or 1=1", "$Nr", "3 or \"", "'3'"}) {
    EXPECT_THROW(table->Locate("Nr", {Text(text)}, 0), EConvertError) << text;
    EXPECT_EQ(Current(), "Anna");
  }
}

TEST_F(SearchTest, LookupAgreesWithSqliteAndLeavesTheRecord) {
  // Moves to O'Brien, record 2, so that a cursor left on the first record or on the found one can
  // be told from the right place. O'Brien is itself a key in the list, where the two coincide.
  table->Next();
  for (const char* name : {"Anna", "O'Brien", "x' or '1'='1", "$Name", "Nobody"}) {
    SCOPED_TRACE(name);
    // A hit returns one value for each result field, in the order of the list: for Anna these are
    // Köln and 1. A miss returns a single null value and not an empty vector.
    const std::vector<TVlnVariant> found = table->Lookup("Name", {Text(name)}, "Ort;Nr");
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(lite, "SELECT Ort, Nr FROM Kunden WHERE Name = ? ORDER BY rowid LIMIT 1", -1, &query, nullptr);
    sqlite3_bind_text(query, 1, name, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(query) == SQLITE_ROW) {
      // Has to stop the test on a mismatch, since the next lines index into the vector.
      ASSERT_EQ(found.size(), 2u);
      EXPECT_EQ(hvWideToUtf8(found[0].Str), reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
      EXPECT_EQ(found[1].Num, sqlite3_column_int(query, 1));
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_TRUE(VlnVarIsNull(found[0]));
    }
    sqlite3_finalize(query);
    EXPECT_EQ(Current(), "O'Brien");
    // Reading the current name alone could show a buffered record. Stepping to record 3 proves
    // that the engine's own position is back as well, and Prior restores record 2 for the next
    // key.
    table->Next();
    EXPECT_EQ(Current(), "x' or '1'='1") << "the cursor comes back to the active record";
    table->Prior();
  }
}

// The Names SQLite selects with the condition, in rowid order.
std::vector<std::string> OracleNames(sqlite3* lite, const std::string& where) {
  std::vector<std::string> names;
  sqlite3_stmt* query = nullptr;
  // The condition is put into the statement as it stands, with no parameters, so callers pass
  // complete SQL with its literals. The rowid order equals the table's record order without an
  // index.
  const std::string sql = "SELECT coalesce(Name, '(null)') FROM Kunden WHERE " + where + " ORDER BY rowid";
  EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(query) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
  sqlite3_finalize(query);
  return names;
}

// Each filter is checked by walking the records, by the record count, and by the Find methods with
// the filter switched off. NOT LIKE 'B%' has to show records 1, 4, 5, 6, 7 and 9, where 5 is the
// one without an Ort.
TEST_F(SearchTest, SqlFilterAgreesWithSqlite) {
  struct Case {
    const char* filter;
    const char* oracle;  // SQLite's condition, normalised where the engine differs
  } cases[] = {
      {"Ort = 'Bonn'", "Ort = 'Bonn'"},
      {"Nr > 3 AND Nr < 8", "Nr > 3 AND Nr < 8"},
      {"Name = 'O''Brien'", "Name = 'O''Brien'"},
      {"Ort IS NULL", "Ort IS NULL"},
      {"Nr = 2 OR Name = 'Bert'", "Nr = 2 OR Name = 'Bert'"},
      // NULL in LIKE read as '': the NULL row joins the rows not like 'B%'.
      {"Ort NOT LIKE 'B%'", "coalesce(Ort, '') NOT LIKE 'B%'"},
      {"Nr IN (1, 4, 9)", "Nr IN (1, 4, 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const std::vector<std::string> expected = OracleNames(lite, c.oracle);
    table->SetFilterText(c.filter);
    table->SetFiltered(true);
    std::vector<std::string> shown;
    // First has to come after the filter is switched on, so that the walk starts on the first
    // record the filter lets through.
    for (table->First(); !table->Eof(); table->Next()) shown.push_back(Current());
    EXPECT_EQ(shown, expected);
    // With the filter on, the count covers only the filter's records; once it is off again, it is
    // back to nine.
    EXPECT_EQ(table->RecordCount(), static_cast<int32_t>(expected.size()));

    table->SetFiltered(false);
    EXPECT_EQ(table->RecordCount(), static_cast<int32_t>(rows.size()));
    // FindFirst, FindNext and FindLast search the filter's records while
    // Filtered is off.
    std::vector<std::string> found;
    for (bool more = table->FindFirst(); more; more = table->FindNext()) found.push_back(Current());
    EXPECT_EQ(found, expected);
    // Calling back on an empty vector is undefined, so a case that selects nothing must skip the
    // FindLast check.
    if (!expected.empty()) {
      EXPECT_TRUE(table->FindLast());
      EXPECT_EQ(Current(), expected.back());
    }
  }
}

// The data set comes back to a record with GotoRecordNo (as the data window
// does after a refresh); the walk from there in either direction shows each
// following record of the order once: in the filter's marks, by record
// number and by an index, and over the whole table.  With a grid's rows the
// data set reads the records around the one it came back to, and a read
// past the first or the last record, followed by one back onto it, made
// that record show twice: Next from the first record stayed on it.
TEST_F(SearchTest, WalksFromARecordReachedByNumberShowEveryRecordOnce) {
  // Ort alone leaves ties, for example three records with Bonn; Nr as second key gives the index
  // one definite order.
  table->AddIndex("ByOrt", "Ort;Nr", {});
  struct Order {
    // Also decides whether Filtered is switched on for the order.
    const char* filter;  // empty: the whole table
    const char* index;
    std::vector<int32_t> shown;  // Nr, which is the record number, in the order
  };
  // By Ort the filter's records run Aachen 4, Bonn 2, Köln 6, Trier 9.
  const Order orders[] = {{"Nr IN (2, 4, 6, 9)", "", {2, 4, 6, 9}},
                          {"Nr IN (2, 4, 6, 9)", "ByOrt", {4, 2, 6, 9}},
                          {"", "", {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  // Collects Nr from the current record up to the end or the beginning, including the record it
  // starts on.
  auto walk = [&](bool forward) {
    std::vector<int32_t> seen;
    // At most nine records can be right. The limit of 20 ends the walk when the cursor is stuck,
    // and the overlong list then fails the comparison.
    for (int guard = 0; guard < 20 && !(forward ? table->Eof() : table->BOF()); ++guard) {
      seen.push_back(table->FieldByName("Nr")->AsInteger());
      if (forward)
        table->Next();
      else
        table->Prior();
    }
    return seen;
  };
  // Here rows is the number of records a grid would show, not the fixture's member of that name. 0
  // runs without a link, 2 and 3 are fewer than the records in an order, and 10 is more than the
  // table holds.
  for (int32_t rows : {0, 2, 3, 10}) {
    TDataSource source;
    TDataLink link;
    if (rows > 0) {
      // The buffer count is set before the data set is attached, so the link already asks for that
      // many records when the data set becomes known.
      link.SetBufferCount(rows);
      link.SetDataSource(&source);
      source.SetDataSet(table.get());
    }
    for (const Order& order : orders) {
      // An empty index name goes back to the order of the record numbers.
      table->SetIndexName(order.index);
      table->SetFilterText(order.filter);
      table->SetFiltered(order.filter[0] != 0);
      table->First();
      // If the plain walk from the first record is wrong, the checks below say nothing, so the
      // test stops here.
      ASSERT_EQ(walk(true), order.shown) << order.filter << " " << order.index;
      for (size_t at = 0; at < order.shown.size(); ++at) {
        const int32_t record = order.shown[at];
        SCOPED_TRACE(std::to_string(rows) + " rows, " + order.filter + " " + order.index + ": from " +
                     std::to_string(record));
        // Going to the far end first makes GotoRecordNo really move the cursor, except when the
        // wanted record is the last one itself.
        table->Last();
        table->GotoRecordNo(record);
        // The expected part runs from the record to the end: in the order 4, 2, 6, 9 position 2
        // gives 6, 9.
        EXPECT_EQ(walk(true), std::vector<int32_t>(order.shown.begin() + static_cast<std::ptrdiff_t>(at),
                                                   order.shown.end()));
        table->First();
        table->GotoRecordNo(record);
        // The same position read backwards. The reversed order is 9, 6, 2, 4, and starting at rend
        // minus 3 leaves 6, 2, 4.
        EXPECT_EQ(walk(false), std::vector<int32_t>(order.shown.rend() - static_cast<std::ptrdiff_t>(at) - 1,
                                                    order.shown.rend()));
      }
      // The next order sets its index and filter text while no filter is active.
      table->SetFiltered(false);
    }
    // Source and link live for one round only while the table goes on, so the table is detached
    // before they are destroyed.
    source.SetDataSet(nullptr);
  }
}

// The event sees only what the SQL filter has let through. Bonn has the records 2, 3 and 8; the
// event refuses 3, and the record count has to leave it out too.
TEST_F(SearchTest, OnFilterRecordNarrowsTheSqlFilter) {
  table->SetFilterText("Ort = 'Bonn'");
  table->SetOnFilterRecord([](TDataSet& data, bool& accept) { accept = data.FieldByName("Nr")->AsInteger() != 3; });
  table->SetFiltered(true);
  std::vector<std::string> shown;
  for (table->First(); !table->Eof(); table->Next()) shown.push_back(Current());
  EXPECT_EQ(shown, OracleNames(lite, "Ort = 'Bonn' AND Nr <> 3"));
  EXPECT_EQ(table->RecordCount(), 2);
}

// Locate has to pass over a record that matches the key but is refused by the event. For Bonn the
// first match is record 2, which is refused, so the search ends on record 3.
TEST_F(SearchTest, LocateWhileFilteredWithOnFilterRecordFindsOnlyAcceptedRecords) {
  // Case-insensitive comparison with umlauts differs from SQLite's NOCASE:
  // the cases compare ASCII text only.
  struct Case {
    const char* filter;  // the SQL filter text, "" for none
    const char* fields;
    // The two LIKE conditions spell their key out and have no placeholder, so the values given
    // here serve the table only.
    std::vector<TVlnVariant> values;
    TLocateOptions options;
    const char* oracle;
  } cases[] = {
      {"", "Ort", {Text("Bonn")}, 0, "Ort = ?"},
      {"Ort = 'Bonn'", "Ort", {Text("Bonn")}, 0, "Ort = 'Bonn' AND Ort = ?"},
      {"", "Name", {Text("an")}, loPartialKey | loCaseInsensitive, "lower(Name) LIKE 'an%'"},
      {"Nr > 1", "Name", {Text("an")}, loPartialKey | loCaseInsensitive, "Nr > 1 AND lower(Name) LIKE 'an%'"},
      {"", "Ort", {Text("Trier")}, 0, "Ort = ?"},
  };
  // The event refuses Nr 2 and every odd Nr from 5 on.
  const char* const refused = "NOT (Nr = 2 OR (Nr >= 5 AND Nr % 2 = 1))";
  // Accepts the records 1, 3, 4, 6 and 8. It has to stay in step with the SQL condition above,
  // which describes the same refusals.
  table->SetOnFilterRecord([](TDataSet& data, bool& accept) {
    const int64_t nr = data.FieldByName("Nr")->AsInteger();
    accept = !(nr == 2 || (nr >= 5 && nr % 2 == 1));
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + c.oracle);
    // The filter is off while its text changes, so each case starts by applying its own text and
    // the event together.
    table->SetFiltered(false);
    table->SetFilterText(c.filter);
    table->SetFiltered(true);
    table->First();
    const std::string before = Current();
    // The refusals come with their own parentheses, so another condition can be joined to them
    // with AND without changing their meaning.
    const std::string expected = Oracle(std::string(refused) + " AND " + c.oracle, c.values);
    const bool found = table->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found ? Current() : "(none)", expected);
    // This is the Trier case: its only record is number 9, which the event refuses.
    if (!found) {
      EXPECT_EQ(Current(), before) << "the record stays";
    }
    // The filter's records are still those shown.
    std::vector<std::string> shown;
    // A search that altered the filter's set of records for its own purposes would show up in this
    // second walk.
    for (table->First(); !table->Eof(); table->Next()) shown.push_back(Current());
    EXPECT_EQ(shown, OracleNames(lite, *c.filter != 0 ? std::string(c.filter) + " AND " + refused : refused));
  }
}

// The new text is checked before it replaces the old one. After the exception the Filter property,
// the active filter and its three Bonn records are as before.
TEST_F(SearchTest, AnUnreadableFilterIsRefusedAndTheOldOneStays) {
  table->SetFilterText("Ort = 'Bonn'");
  table->SetFiltered(true);
  EXPECT_NE(MessageOf([&] { table->SetFilterText("Ort = = 'x"); }).find("Setze Filter"), std::string::npos);
  EXPECT_EQ(table->Filter(), "Ort = 'Bonn'");
  EXPECT_EQ(table->RecordCount(), 3);
}

// While the table is closed the settings are only kept; Open applies them and puts the cursor on
// the first of the two records that pass.
TEST_F(SearchTest, AFilterSetWhileClosedAppliesOnOpen) {
  table->Close();
  table->SetFilterText("Nr < 3");
  table->SetFiltered(true);
  table->Open();
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_EQ(Current(), "Anna");
}

}  // namespace

namespace {

// Shares the engine database with the other tests but not the Kunden table; each test creates the
// tables its level needs.
class WordFilterTest : public EngineDataSetTest {};

// From level 4 on, the word filter works with a full-text index and a dictionary table. "rote" has
// to find the records 1, 3 and 5, but not "Rotes Meer", where the word is only the beginning of a
// longer one.
TEST_F(WordFilterTest, FromLevelFourThroughTheFullTextIndex) {
  TVlnTable table;
  table.SetName("Notizen");
  table.SetDatabaseName("Db");
  table.SetTableName("Notizen");
  table.SetTableLevel(5);
  table.FieldDefsVln().Add("Nr", dtInteger, false, 0);
  table.FieldDefsVln().Add("Text", dtString, false, 60);
  table.CreateTable();
  table.Open();
  const std::vector<std::string> texts = {"rote Rose", "blaue Blume", "eine rote Tulpe", "Rotes Meer", "rote Beete"};
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  sqlite3_exec(lite, "CREATE TABLE Notizen(Nr INTEGER, Text TEXT)", nullptr, nullptr, nullptr);
  // Nr is i + 1 on both sides and serves as the common key. The texts can be put into the SQL
  // directly because they contain no quotes.
  for (size_t i = 0; i < texts.size(); ++i) {
    table.Append();
    table.FieldByName("Nr")->SetAsInteger(static_cast<int64_t>(i + 1));
    table.FieldByName("Text")->SetAsString(texts[i]);
    table.Post();
    const std::string insert =
        "INSERT INTO Notizen VALUES(" + std::to_string(i + 1) + ", '" + texts[i] + "')";
    sqlite3_exec(lite, insert.c_str(), nullptr, nullptr, nullptr);
  }
  // The dictionary: a table of words with an index on them.
  TVlnTable words;
  words.SetDatabaseName("Db");
  words.SetTableName("Worte");
  words.SetTableLevel(5);
  words.FieldDefsVln().Add("Wort", dtWideString, false, 30);
  words.FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  words.IndexDefs().Add("ByWort", "Wort", 0);
  words.CreateTable();
  words.Open();  // the engine finds the dictionary among the session's open tables
  // Defined after the five records were posted, so the index has to cover records that already
  // exist.
  table.AddFulltextIndexDef("Volltext", "Text", "Worte");
  table.FulltextIndexName = "Volltext";
  // Walks the table afresh on each call, so it reflects the filter settings at that moment.
  auto shown = [&] {
    std::vector<std::string> numbers;
    for (table.First(); !table.Eof(); table.Next()) numbers.push_back(table.FieldByName("Nr")->AsString());
    return numbers;
  };
  // Returns the numbers as text like the walk above, and ordering by Nr gives the order in which
  // the records were added.
  auto oracle = [&](const std::string& where) {
    std::vector<std::string> numbers;
    sqlite3_stmt* query = nullptr;
    const std::string sql = "SELECT Nr FROM Notizen WHERE " + where + " ORDER BY Nr";
    sqlite3_prepare_v2(lite, sql.c_str(), -1, &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) numbers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    return numbers;
  };
  // A whole word, case-insensitive on ASCII data.
  const std::string holdsRote = "(' ' || lower(Text) || ' ') LIKE '% rote %'";

  // The spaces put around the text let the SQLite condition find a word at either end: " rote rose
  // " contains " rote ".
  table.SetWordFilter("rote");
  table.SetFiltered(true);
  EXPECT_EQ(shown(), oracle(holdsRote));  // merge mode 1: the records found
  EXPECT_EQ(table.RecordCount(), static_cast<int32_t>(oracle(holdsRote).size()));

  // Filtered is already on, so the new text takes effect at once and narrows the result to 3 and
  // 5.
  table.SetFilterText("Nr > 1");
  EXPECT_EQ(shown(), oracle("Nr > 1 AND " + holdsRote));  // merge mode 6: the filter's that hold the word

  // An empty word removes only the word filter; the filter text stays in force and shows 2 to 5.
  table.SetWordFilter("");
  EXPECT_EQ(shown(), oracle("Nr > 1"));
  table.SetFiltered(false);
  EXPECT_EQ(table.RecordCount(), 5);
  table.Close();
  sqlite3_close(lite);
}

// At level 3 there is no full-text index to fall back on. Filtered is on before the word is set,
// and the message comes from that call itself.
TEST_F(WordFilterTest, BelowLevelFourAKeywordTableIsNeeded) {
  TVlnTable table;
  table.SetName("Alt");
  table.SetDatabaseName("Db");
  table.SetTableName("Alt");
  table.SetTableLevel(3);
  table.FieldDefsVln().Add("Text", dtString, false, 60);
  table.CreateTable();
  table.Open();
  table.SetFiltered(true);
  EXPECT_EQ(MessageOf([&] { table.SetWordFilter("rot"); }),
            "Schlüsselwort-Tabelle muss für den Schlüsselwort-Filter definiert und offen sein");
  table.Close();
}

// Below level 4 the words are kept in a separate keyword table, and a relation column ties each
// document to its words. The test covers both refusals, for a table not assigned and for one not
// linked, and the filter in between.
TEST_F(WordFilterTest, BelowLevelFourThroughTheKeywordTable) {
  // The keyword table and the documents whose relation column leads to it.
  TVlnTable tags;
  tags.SetName("Tags");
  tags.SetDatabaseName("Db");
  tags.SetTableName("Tags");
  tags.SetTableLevel(3);
  tags.FieldDefsVln().Add("Word", dtString, false, 40);
  tags.FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  tags.IndexDefs().Add("ByWord", "Word", 0);
  tags.CreateTable();
  tags.Open();
  TVlnTable docs;
  docs.SetName("Docs");
  docs.SetDatabaseName("Db");
  docs.SetTableName("Docs");
  docs.SetTableLevel(3);
  docs.FieldDefsVln().Add("Nr", dtInteger, false, 0);
  docs.FieldDefsVln().Add("Title", dtString, false, 40);
  docs.FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  // The specification names the table the relation leads to, which is why Tags is created before
  // the documents.
  docs.FieldDefsVln().Add("Labels", dtRelation, false, 0).Specification = "Tags";
  docs.CreateTable();
  docs.Open();
  const std::vector<std::string> titles = {"green blue", "blue yellow", "red", "grey", "red green", "Red wine"};
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  sqlite3_exec(lite, "CREATE TABLE Docs(Nr INTEGER, Title TEXT)", nullptr, nullptr, nullptr);
  for (size_t i = 0; i < titles.size(); ++i) {
    docs.Append();
    docs.FieldByName("Nr")->SetAsInteger(static_cast<int64_t>(i + 1));
    docs.FieldByName("Title")->SetAsString(titles[i]);
    docs.Post();
    const std::string insert = "INSERT INTO Docs VALUES(" + std::to_string(i + 1) + ", '" + titles[i] + "')";
    sqlite3_exec(lite, insert.c_str(), nullptr, nullptr, nullptr);
  }
  // No keyword table is assigned yet, so the call has to fail before it builds anything.
  EXPECT_EQ(MessageOf([&] { docs.CreateFulltextLinkIndex("Title", "Labels", 0, ""); }),
            "Um einen Volltextindex zu erstellen, muss FullTextTable zugewiesen und geöffnet sein");
  docs.SetFullTextTable(&tags);
  // The same call as above now succeeds. Tags was created empty, so the records counted next can
  // only come from this run.
  docs.CreateFulltextLinkIndex("Title", "Labels", 0, "");
  EXPECT_GT(tags.RecordCount(), 0) << "the words are in the keyword table";

  auto shown = [&] {
    std::vector<std::string> numbers;
    for (docs.First(); !docs.Eof(); docs.Next()) numbers.push_back(docs.FieldByName("Nr")->AsString());
    return numbers;
  };
  auto oracle = [&](const std::string& where) {
    std::vector<std::string> numbers;
    sqlite3_stmt* query = nullptr;
    const std::string sql = "SELECT Nr FROM Docs WHERE " + where + " ORDER BY Nr";
    sqlite3_prepare_v2(lite, sql.c_str(), -1, &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) numbers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    return numbers;
  };
  // A whole word, case-insensitive on ASCII data.
  const std::string holdsRed = "(' ' || lower(Title) || ' ') LIKE '% red %'";
  // "red" has to find the records 3, 5 and 6, the last of them written "Red wine".
  docs.SetWordFilter("red");
  docs.SetFiltered(true);
  EXPECT_EQ(shown(), oracle(holdsRed));
  EXPECT_EQ(docs.RecordCount(), static_cast<int32_t>(oracle(holdsRed).size()));
  // With a filter text only its records that hold the word.
  docs.SetFilterText("Nr > 3");
  EXPECT_EQ(shown(), oracle("Nr > 3 AND " + holdsRed));
  docs.SetWordFilter("");
  EXPECT_EQ(shown(), oracle("Nr > 3"));
  docs.SetFiltered(false);
  EXPECT_EQ(docs.RecordCount(), 6);

  // A keyword table the documents do not lead to.
  TVlnTable other;
  other.SetDatabaseName("Db");
  other.SetTableName("Other");
  other.SetTableLevel(3);
  // The first column is a string like the one in Tags, so the missing relation is what leads to
  // the message.
  other.FieldDefsVln().Add("Word", dtString, false, 40);
  other.CreateTable();
  other.Open();
  docs.SetFullTextTable(&other);
  // The filter was switched off for the count above and has to be on again for the word to be
  // applied.
  docs.SetFiltered(true);
  EXPECT_EQ(MessageOf([&] { docs.SetWordFilter("red"); }),
            "Die Volltext-Tabelle ist nicht über ein Relations-Feld verknüpft oder die erste Spalte ist nicht "
            "alphanummerisch");
  docs.Close();
  sqlite3_close(lite);
}

}  // namespace
