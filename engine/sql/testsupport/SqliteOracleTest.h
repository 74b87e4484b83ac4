// Statements run end to end beside SQLite: the same rows go into a table of
// the test database and into SQLite's in-memory database, a statement's
// rows come back in the readers' form ("|" between columns, "-" for NULL,
// text as UTF-8) from both, for comparison as multisets or in order.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnStatement.h"
#include "engine/sql/testsupport/ResultSetTestSupport.h"

class SqliteOracleTest : public ResultSetTest {
 protected:
  void SetUp() override {
    ResultSetTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  }
  void TearDown() override {
    held.reset();
    sqlite3_close(lite);
    ResultSetTest::TearDown();
  }

  void Lite(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }
  // Values as SQL literals: integers, 'texts' (UTF-8) and NULL, into both.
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
      at = end + 2;
    }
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
        row += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("-"));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }
  // Parses, prepares and runs the text; the rows of its result in order.
  // The reader kept in held keeps the result until the next statement.
  std::vector<std::string> Run(const std::string& sql) {
    TVlnStatement statement(session);
    EXPECT_EQ(statement.Parse(hvUtf8ToWide(sql)), 0) << sql << ": " << session->Services()->GetErrorText();
    EXPECT_GE(statement.Prepare(), 0) << sql << ": " << session->Services()->GetErrorText();
    EXPECT_EQ(statement.Execute(), 0) << sql << ": " << session->Services()->GetErrorText();
    resultSlot = statement.GetQueryResult();
    EXPECT_GT(resultSlot, 0) << sql;
    if (resultSlot < 1) return {};
    held = Reader();
    // A result ordered by an index of its own is read in that index's order.
    for (int i = statement.Commands.Count() - 1; i >= 0; --i) {
      auto* query = dynamic_cast<TVlnQuery*>(statement.Commands.GetItem(i));
      if (!query) continue;
      if (query->OrderIndex != 255) held->SetOrder(kOrderIndex, query->OrderIndex);
      break;
    }
    statement.Unprepare();
    std::vector<std::string> rows = Rows(*held);
    for (std::string& row : rows) row = hvWideToUtf8(hvAnsiToWide(row));
    return rows;
  }
  // Our rows and SQLite's for the same text: in order where its ORDER BY
  // fixes the whole order, else as multisets.
  void ExpectRowsAgree(const char* sql, bool ordered) {
    SCOPED_TRACE(sql);
    const std::vector<std::string> ours = Run(sql);
    const std::vector<std::string> theirs = LiteRows(sql);
    if (ordered) EXPECT_EQ(ours, theirs);
    else EXPECT_EQ(Sorted(ours), Sorted(theirs));
  }
  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  sqlite3* lite = nullptr;
  std::unique_ptr<TVlnAccessor> held;
};
