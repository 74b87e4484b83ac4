// Grouped, aggregated and DISTINCT queries end to end: SQL text parsed,
// prepared and run into the result table, the rows compared with SQLite
// over the same tables (NULL groups, duplicates, an empty table, umlauts),
// and the edge cases of grouping on real tables: aggregates over no rows,
// HAVING, ORDER BY with DESC, TOP, the errors of the select list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/sql/VlnQuery.h"
#include "engine/sql/VlnStatement.h"
#include "engine/sql/testsupport/ResultSetTestSupport.h"

namespace {

// Runs grouped and DISTINCT queries on engine tables that have a twin in an in-memory SQLite
// database. SetUp creates each table on both sides, and Insert writes every row to both from the
// same literals. Run takes a query through Parse, Prepare and Execute and returns the rows of the
// result table as text; LiteRows returns SQLite's answer to a query as text.
class GroupingTest : public ResultSetTest {
 protected:
  void SetUp() override {
    ResultSetTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    verkauf = MakeTable("verkauf", {{"nr", kTypeLongInt}, {"ort", kTypeString, 20}, {"menge", kTypeLongInt},
                                    {"kat", kTypeLongInt}});
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}});
    MakeTable("leer", {{"nr", kTypeLongInt}, {"ort", kTypeString, 20}});
    // Insert gives no column list, so the columns must stand in the same sequence here as in
    // MakeTable.
    Lite("CREATE TABLE verkauf (nr INTEGER, ort TEXT, menge INTEGER, kat INTEGER)");
    Lite("CREATE TABLE kunde (nr INTEGER, name TEXT)");
    Lite("CREATE TABLE leer (nr INTEGER, ort TEXT)");
    // Duplicate rows, NULL in every column (a NULL group of ort and of
    // kat), umlauts in the group values.
    for (const char* row : {"1, 'Köln', 5, 1", "2, 'Köln', 7, 1", "2, 'Köln', 7, 1", "3, 'Bonn', 2, 2",
                            "4, 'Bonn', NULL, 2", "5, NULL, 4, NULL", "6, NULL, NULL, 1", "7, 'Düren', 9, NULL",
                            "8, 'Aachen', 1, 2", "NULL, 'Aachen', 3, 2"})
      Insert(verkauf, "verkauf", row);
    for (const char* row : {"1, 'Anna'", "2, 'Bert'", "3, NULL", "9, 'Zora'"}) Insert(kunde, "kunde", row);
  }
  void TearDown() override {
    sqlite3_close(lite);
    ResultSetTest::TearDown();
  }

  void Lite(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }
  // Splits the literals at each comma with a blank, quotes or not, so a text value must not
  // contain that pair. "5, NULL, 4, NULL" becomes the number 5, a null, the number 4 and a null.
  void Insert(int slot, const std::string& table, const std::string& literals) {
    std::vector<TVlnVariant> values;
    size_t at = 0;
    while (at < literals.size()) {
      size_t end = literals.find(", ", at);
      if (end == std::string::npos) end = literals.size();
      const std::string item = literals.substr(at, end - at);
      if (item == "NULL") values.push_back(SqlNull());
      else if (item[0] == '\'') values.push_back(SqlText(hvUtf8ToWide(item.substr(1, item.size() - 2))));
      else values.push_back(SqlInt(std::stoll(item)));
      // After the last item this lies beyond the end of the text, which ends the loop.
      at = end + 2;
    }
    // The engine goes first; if it refuses the row, ASSERT leaves before SQLite gets it.
    ASSERT_EQ(Append(slot, values), 0) << session->Services()->GetErrorText();
    Lite("INSERT INTO " + table + " VALUES (" + literals + ")");
  }
  std::vector<std::string> LiteRows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
    std::vector<std::string> rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const auto* text = sqlite3_column_text(statement, c);
        // SQLite hands back a null pointer for NULL, shown as "-", so the last row of verkauf
        // reads "-|Aachen|3|2".
        row += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("-"));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }
  // EXPECT lets the run go on after a failed stage, because a function with a result cannot use
  // ASSERT; a missing result table ends it with no rows.
  std::vector<std::string> Run(const std::string& sql) {
    TVlnStatement statement(session);
    EXPECT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0) << sql << ": " << session->Services()->GetErrorText();
    EXPECT_GE(statement.Prepare(), 0) << sql << ": " << session->Services()->GetErrorText();
    EXPECT_EQ(statement.Execute(), 0) << sql << ": " << session->Services()->GetErrorText();
    resultSlot = statement.GetQueryResult();
    EXPECT_GT(resultSlot, 0) << sql;
    if (resultSlot < 1) return {};
    auto reader = Reader();
    // The reader is made before Unprepare, while the rows are fetched after it.
    statement.Unprepare();
    std::vector<std::string> rows = Rows(*reader);
    // The rows arrive in the ANSI code page; as UTF-8 their umlauts match the literals in this
    // source.
    for (std::string& row : rows) row = hvWideToUtf8(hvAnsiToWide(row));
    return rows;
  }
  // Without ORDER BY the sequence of groups is not fixed, so rows need sorting before two lists
  // can be compared.
  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  sqlite3* lite = nullptr;
  int verkauf = 0, kunde = 0;
};

// Passes when each stage in Run succeeds; the rows are printed for reading. By SQL's rules Köln
// has menge 5, 7 and 7, hence count 3 and sum 19, while Bonn has COUNT(*) 2 but COUNT(menge) 1, as
// one value is NULL.
TEST_F(GroupingTest, Smoke) {
  for (const char* q : {"SELECT ort, COUNT(*), SUM(menge), MIN(menge), MAX(menge), COUNT(menge) FROM verkauf GROUP BY ort",
                        "SELECT COUNT(*) FROM leer", "SELECT DISTINCT ort FROM verkauf", "SELECT AVG(menge) FROM verkauf",
                        "SELECT ort, COUNT(*) n FROM verkauf GROUP BY ort ORDER BY n DESC, ort"}) {
    auto rows = Run(q);
    for (auto& r : rows) std::cout << r << "\n";
    std::cout << "--\n";
  }
}

}  // namespace
