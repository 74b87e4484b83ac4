// The tables the dialogs' tests search: "Kunden" with 2,000 generated rows
// (names with umlauts, places and dates with gaps) and "Orte", a second
// open table of the same database that also has fields "Ort" and "Nr" (a
// text there).  SQLite's
// memory database holds the same rows as the oracle for the conditions.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnVariant.h"

// SetUp writes the generated rows twice, through Append and Post into the engine's table and
// through INSERT into SQLite, in the same order. A test then passes the same condition in both
// notations to EngineRecords and OracleRecords and compares the two sets of record numbers. That
// works as long as rows[i] is record i + 1 on both sides, so a test that adds or deletes customers
// must do the same in the oracle.
class DialogTablesTest : public EngineDataSetTest {
 protected:
  // The rows of "Kunden"; window tests that need only the fields take
  // fewer.
  virtual int RowCount() const { return 2000; }

  struct Row {
    std::string name;
    std::optional<std::string> place;  // none: left empty
    int number;
    std::optional<std::string> date;  // "dd.mm.yyyy"; none: left empty
  };

  void SetUp() override {
    EngineDataSetTest::SetUp();
    // A fatal assertion leaves just the function it stands in, so a failure in the base's SetUp
    // has to be asked for here before its database is used.
    if (HasFatalFailure()) return;
    MakeRows();
    customers = Table("Kunden");
    customers->FieldDefsVln().Add("Name", dtString, false, 30);
    customers->FieldDefsVln().Add("Ort", dtString, false, 20);
    customers->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    customers->FieldDefsVln().Add("Datum", dtDate, false, 0);
    customers->CreateTable();
    customers->Open();
    for (const Row& row : rows) {
      customers->Append();
      customers->FieldByName("Name")->SetAsString(row.name);
      // A missing place or date is not assigned at all, so the field keeps what Append gave it.
      // The oracle's counterpart is a parameter left unbound, which SQLite stores as NULL.
      if (row.place) customers->FieldByName("Ort")->SetAsString(*row.place);
      customers->FieldByName("Nr")->SetAsInteger(row.number);
      if (row.date) {
        const std::string& d = *row.date;
        TVlnVariant day;
        // The text is cut at fixed positions: "03.02.2018" gives year 2018 from position 6, month
        // 3 from position 3 and day 3 from position 0. A date without leading zeros would be cut
        // wrongly.
        VlnVarSetDate(day, VlnDateToDays(VlnPackDate(std::stoi(d.substr(6, 4)), std::stoi(d.substr(3, 2)),
                                                     std::stoi(d.substr(0, 2)))));
        customers->FieldByName("Datum")->SetValue(day);
      }
      customers->Post();
    }
    places = Table("Orte");
    places->FieldDefsVln().Add("Ort", dtString, false, 20);
    places->FieldDefsVln().Add("Land", dtString, false, 20);
    places->FieldDefsVln().Add("Nr", dtString, false, 10);
    places->CreateTable();
    places->Open();
    for (const char* place : {"Köln", "Bonn", "Wien"}) {
      places->Append();
      places->FieldByName("Ort")->SetAsString(place);
      places->FieldByName("Land")->SetAsString(std::string(place) == "Wien" ? "AT" : "DE");
      places->FieldByName("Nr")->SetAsString(std::string("N") + place);
      places->Post();
    }
    ASSERT_EQ(sqlite3_open(":memory:", &oracle), SQLITE_OK);
    Exec("CREATE TABLE Kunden(rec INTEGER, Name TEXT, Ort TEXT, Nr INTEGER, Datum TEXT)");
    for (size_t i = 0; i < rows.size(); ++i) {
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(oracle, "INSERT INTO Kunden VALUES(?,?,?,?,?)", -1, &insert, nullptr);
      // Record numbers count from 1 while the vector counts from 0.
      sqlite3_bind_int(insert, 1, static_cast<int>(i + 1));
      sqlite3_bind_text(insert, 2, rows[i].name.c_str(), -1, SQLITE_TRANSIENT);
      if (rows[i].place) sqlite3_bind_text(insert, 3, rows[i].place->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 4, rows[i].number);
      if (rows[i].date) {
        const std::string& d = *rows[i].date;  // stored as yyyy-mm-dd, which sorts as dates do
        // "03.02.2018" becomes "2018-02-03"; conditions on dates in the oracle must use this form.
        const std::string iso = d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2);
        sqlite3_bind_text(insert, 5, iso.c_str(), -1, SQLITE_TRANSIENT);
      }
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_finalize(insert);
    }
  }

  void TearDown() override {
    // TearDown also runs when SetUp stopped early, so the oracle may still be null here. The
    // tables go before the base's part, the reverse of SetUp.
    if (oracle != nullptr) sqlite3_close(oracle);
    places.reset();
    customers.reset();
    EngineDataSetTest::TearDown();
  }

  // The component is neither created on disk nor opened here; the caller adds field definitions
  // first if the table is new.
  std::unique_ptr<VlnDataSet::TVlnTable> Table(const std::string& name) {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetName(name);
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    return table;
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(oracle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }

  // The record numbers SQLite selects with the WHERE clause.
  std::set<int32_t> OracleRecords(const std::string& where) {
    std::set<int32_t> records;
    sqlite3_stmt* query = nullptr;
    const std::string sql = "SELECT rec FROM Kunden WHERE " + where;
    // If the clause does not compile, the query stays null, stepping it yields no row, and the
    // result is an empty set beside the reported failure.
    EXPECT_EQ(sqlite3_prepare_v2(oracle, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(query) == SQLITE_ROW) records.insert(sqlite3_column_int(query, 0));
    sqlite3_finalize(query);
    return records;
  }

  // The records the engine marks for the condition on the table's cursor
  // (the marks are cleared first); empty with a status below 0.
  static std::set<int32_t> EngineRecords(VlnDataSet::TVlnTable& table, const std::u16string& condition,
                                         int32_t* status = nullptr) {
    const int32_t cursor = table.CursorHandle();
    VlnClearMarks(cursor);
    // The filter call takes 16-bit units ended by a zero, hence the copy and the added 0.
    std::vector<uint16_t> wide(condition.begin(), condition.end());
    wide.push_back(0);
    const int32_t found = VlnSetFilter(cursor, wide.data(), 1, nullptr);
    if (status != nullptr) *status = found;
    std::set<int32_t> records;
    // An empty set can mean no match or an error; a caller that must tell them apart passes
    // status.
    if (found <= 0) return records;
    std::vector<int32_t> marks(static_cast<size_t>(found) + 1);
    const int32_t count = VlnGetMarkedRecords(cursor, marks.data(), static_cast<int32_t>(marks.size()));
    for (int32_t i = 0; i < count; ++i) records.insert(marks[static_cast<size_t>(i)]);
    return records;
  }

  std::vector<Row> rows;
  std::unique_ptr<VlnDataSet::TVlnTable> customers;
  std::unique_ptr<VlnDataSet::TVlnTable> places;
  sqlite3* oracle = nullptr;

 private:
  // The rows follow from the index alone, so each run sees the same data. Row 30 is "Müller 3",
  // "Köln", 110, "03.02.2018". The gaps have periods 7 and 11, so places and dates are missing
  // separately and, as in row 38, together.
  void MakeRows() {
    const char* names[] = {"Müller", "Meier", "Özdemir", "Weiß", "Ärmel", "Bauer", "Schäfer", "Zoë", "Ulm", "Meyer"};
    const char* placesList[] = {"Köln", "Bonn", "Düsseldorf", "Wien", "Aachen"};
    for (int i = 0; i < RowCount(); ++i) {
      Row row;
      row.name = std::string(names[i % 10]) + " " + std::to_string(i / 10);
      if (i % 7 != 3) row.place = placesList[(i / 3) % 5];
      // 37 and 1000 share no factor, so a number comes back only after 1000 rows; in 2,000 rows
      // each of 0 to 999 occurs twice.
      row.number = (i * 37) % 1000;
      if (i % 11 != 5) {
        char date[16];
        // Days stay within 1 to 28, so each combination with a month is a valid date.
        std::snprintf(date, sizeof date, "%02d.%02d.%04d", 1 + i % 28, 1 + (i / 28) % 12, 2015 + i % 9);
        row.date = date;
      }
      rows.push_back(row);
    }
  }
};
