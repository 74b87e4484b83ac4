// SQLite beside the engine in the SQL tests: statements run on SQLite, its
// rows read back in the form the engine's result readers give ("|" between
// columns, "-" for NULL), and lists of SQL literals turned into the engine
// values that the same INSERT gives SQLite.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

inline void LiteExec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << " in " << sql;
  sqlite3_free(error);
}

inline std::vector<std::string> LiteQueryRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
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

// "1, 'Anna', NULL": integers, 'texts' (UTF-8) and NULL, separated by ", ".
inline std::vector<TVlnVariant> SqlLiteralValues(const std::string& literals) {
  std::vector<TVlnVariant> values;
  size_t at = 0;
  while (at < literals.size()) {
    size_t end = literals.find(", ", at);
    if (end == std::string::npos) end = literals.size();
    const std::string item = literals.substr(at, end - at);
    TVlnVariant value;
    if (item == "NULL") VlnVarSetNull(value);
    else if (item[0] == '\'') VlnVarSetString(value, hvUtf8ToWide(item.substr(1, item.size() - 2)), false);
    else VlnVarSetInt64(value, false, std::stoll(item));
    values.push_back(value);
    at = end + 2;
  }
  return values;
}
