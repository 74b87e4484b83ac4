// A started session on a new database of the test's kind (0 directory, 1
// single file, with system tables) for the tests of SQL statements that
// change data and table definitions: statements run from text, a table's
// rows read back as texts, and the database's files listed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/ListedSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/VlnSql.h"
#include "engine/sql/expressions/VlnSqlCalculation.h"
#include "engine/sql/statements/VlnStatement.h"
#include "engine/storage/hvFileSystem.h"
#include "engine/storage/testsupport/DatabaseKindName.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/VlnLanguage.h"

// The number the first row of a one-column query holds (a COUNT); -1 when
// the query fails or yields no row.
inline int64_t QueryCount(TVlnLocalSession& session, int number, const std::string& sql) {
  TVlnStatement statement(&session);
  if (statement.Parse(hvUtf8ToWide(sql)) != 0 || statement.Prepare() < 0 || statement.Execute() < 0) return -1;
  const int slot = statement.GetQueryResult();
  if (slot <= 0) return -1;
  TVlnAccessor a(static_cast<uint16_t>(number), "count", static_cast<uint16_t>(slot));
  TVlnVariant v;
  if (a.First() != 0 || a.GetFieldData(1, v) < 0) return -1;
  return static_cast<int64_t>(VlnVarAsFloat(v));
}

class SqlWriteTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    VlnStartLanguage();
    VlnStartSql();
    location = SingleFile() ? temp.File("Shop.vlnd") : temp.File("Shop");
    StartSession();
    ASSERT_EQ(session->CreateDatabase(GetParam(), hvAnsiToWide(location), u"", 1, true), 0);
    OpenDatabase();
  }
  void TearDown() override {
    EndSession();
    VlnEndSql();
    VlnEndLanguage();
  }
  void StartSession() {
    number = StartListedSession(session);
    ASSERT_GT(number, 0);
  }
  void EndSession() {
    if (number > 0) EndListedSession(number);
    number = 0;
    session = nullptr;
  }
  void OpenDatabase() {
    session->SetDatabasePath(location);
    ASSERT_EQ(session->OpenDatabase(), 0) << Error();
    session->Services()->SetTempDirectory(temp.File("tmp"));
    std::filesystem::create_directories(temp.File("tmp"));
  }
  // The session ended and a new one started on the same database.
  void Reopen() {
    EndSession();
    StartSession();
    OpenDatabase();
  }
  bool SingleFile() const { return GetParam() == 1; }
  std::string Error() const { return session->Services()->GetErrorText(); }
  int ErrorNumber() const { return -session->Services()->ErrorNumber(); }

  // Parses, prepares and runs the text: the status of the first step that
  // fails, else Execute's result.
  int Exec(const std::string& sql) {
    session->Services()->ClearError();
    TVlnStatement statement(session);
    const int parsed = statement.Parse(hvUtf8ToWide(sql));
    if (parsed != 0) return -parsed;
    const int prepared = statement.Prepare();
    if (prepared < 0) return prepared;
    return statement.Execute();
  }
  // Exec that must succeed; its result.
  int Ok(const std::string& sql) {
    const int result = Exec(sql);
    EXPECT_GE(result, 0) << sql << ": " << Error();
    return result;
  }

  // The first column of the query's first row as a number (a COUNT(*));
  // -1 when the query fails or yields no row.
  int64_t Count(const std::string& sql) {
    const int64_t count = QueryCount(*session, number, sql);
    if (count < 0) ADD_FAILURE() << sql << ": " << Error();
    return count;
  }

  // Every record of the table in record order: the columns' texts joined
  // by "|", "-" for NULL.
  std::vector<std::string> Rows(const std::string& table) {
    const int slot = session->EnsureTableOpen(table, u"", 0xF8FF, false, false);
    EXPECT_GT(slot, 0) << table << ": " << Error();
    std::vector<std::string> rows;
    if (slot <= 0) return rows;
    TVlnAccessor a(static_cast<uint16_t>(number), "rows", static_cast<uint16_t>(slot));
    TVlnRelation* relation = a.GetRelation();
    for (int16_t s = a.First(); s == 0; s = a.Next()) {
      std::string row;
      for (int c = 1; c <= relation->ColumnCount(); ++c) {
        TVlnVariant v;
        a.GetFieldData(c, v);
        std::string text = "-";
        if (v.VType != ValueType::Null && v.VType != ValueType::None) {
          a.GetFieldAsString(c, text);
          text = hvWideToUtf8(hvAnsiToWide(text));
        }
        row += (c > 1 ? "|" : "") + text;
      }
      rows.push_back(row);
    }
    return rows;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The table's column names in order.
  std::vector<std::string> Columns(const std::string& table) {
    const int slot = session->EnsureTableOpen(table, u"", 0xF8FF, false, false);
    std::vector<std::string> names;
    if (slot <= 0) return names;
    TVlnRelation* relation = session->GetRelation(slot);
    for (int c = 1; c <= relation->ColumnCount(); ++c) names.push_back(relation->ColumnName(c));
    return names;
  }
  void Close(const std::string& table) {
    const int slot = session->FindTable(table);
    if (slot > 0) session->CloseTable(slot, true, true);
  }

  // Every file of the database (the directory's, or those inside the
  // single file), lock files and the system tables' files left out.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    if (SingleFile()) {
      ThvFileSystem* fs = session->Services()->DatabaseFileSystem();
      ThvFindFileRec rec;
      for (bool more = fs->FindFirst("\\*.*", 0, rec); more; more = fs->FindNext(rec)) names.push_back(rec.name);
      fs->FindClose(rec);
    } else {
      for (const auto& entry : std::filesystem::directory_iterator(location)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".net" || extension == ".rnt" || extension == ".mov" || extension == ".rmv" ||
            extension == ".$rs")
          continue;
        names.push_back(entry.path().filename().string());
      }
    }
    std::erase_if(names, [](const std::string& n) {
      std::string lower = n;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return lower.rfind("sys_", 0) == 0 || lower.rfind("sys", 0) == 0;
    });
    std::sort(names.begin(), names.end());
    return names;
  }
  // The files whose names begin with the table's name (any case).
  std::vector<std::string> FilesOf(const std::string& table) {
    std::vector<std::string> names;
    for (const std::string& n : Files()) {
      if (n.size() < table.size() || !std::equal(table.begin(), table.end(), n.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }))
        continue;
      if (n.size() == table.size() || n[table.size()] == '.' || n[table.size()] == '!') names.push_back(n);
    }
    return names;
  }

  TempDir temp;
  std::string location;
  TVlnLocalSession* session = nullptr;
  int number = 0;
};
