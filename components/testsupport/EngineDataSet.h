// The engine data set with a cursor on one table of its database, as the
// table component will open it, and a fixture with a connected directory
// database named "Db" in which tests make their tables through the flat
// interface.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/database/VlnDatabase.h"
#include "components/dataset/VlnDataSet.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "foundation/hvCodePage.h"

class TTableDataSet : public TVlnDataSet {
 public:
  explicit TTableDataSet(std::string tableName, TComponent* owner = nullptr)
      : TVlnDataSet(owner), TableName(std::move(tableName)) {}
  ~TTableDataSet() override {
    BeginDestroy();
    try {
      if (Active()) Close();
    } catch (...) {
    }
  }

  std::string TableName;
  // Opens the cursor read-only when set.
  bool ReadOnlyTable = false;

 protected:
  void OpenEngineCursor() override {
    if (CursorHandle() > 0) return;
    ConnectDatabase();
    TVlnDatabase* database = GetDatabase();
    const int16_t relation = database->OpenTableWithLinks(
        hvUtf8ToWide(TableName), u"", database->OpenMode(false, ReadOnlyTable ? 0 : 15, tfmDefault), 1);
    VlnCheckResult(relation, database->SessionHandle(), "Opening table \"%s\"", TableName.c_str());
    const int32_t cursor = VlnOpenCursor(relation, "dataset");
    VlnCheckResult(cursor, database->SessionHandle(), "Opening cursor");
    SetCursorHandle(cursor);
  }
};

class EngineDataSetTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    const std::string path = DatabasePath(0);
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("Db");
    database->SetLocation(path);
    database->SetConnected(true);
  }
  void TearDown() override {
    database.reset();
    ApiTest::TearDown();
  }

  int32_t Session() const { return database->SessionHandle(); }

  void CreateTable(const std::string& name, const std::vector<ColumnSpec>& columns, int16_t level = 5,
                   const std::vector<std::vector<uint8_t>>& keys = {}) {
    const std::vector<uint8_t> header = HeaderRecord(name, level);
    const std::vector<uint8_t> records = ColumnRecords(columns);
    std::vector<uint8_t> keyRecords;
    for (const auto& key : keys) keyRecords.insert(keyRecords.end(), key.begin(), key.end());
    ASSERT_EQ(VlnCreateTable(Session(), header.data(), nullptr, static_cast<int16_t>(columns.size()), records.data(),
                             static_cast<int16_t>(keys.size()), keys.empty() ? nullptr : keyRecords.data(), 0, nullptr,
                             0, nullptr),
              0)
        << LastError(Session());
  }

  // A cursor of the test's own on the table (opened with the database's
  // session), for writing and reading records past the data set.
  int32_t RawCursor(const std::string& table) {
    const int16_t relation = database->OpenTableWithLinks(hvUtf8ToWide(table), u"", 15, 1);
    EXPECT_GT(relation, 0) << LastError(Session());
    const int32_t cursor = VlnOpenCursor(relation, "raw");
    EXPECT_GT(cursor, 0);
    return cursor;
  }

  std::unique_ptr<TTableDataSet> DataSet(const std::string& table) {
    auto dataSet = std::make_unique<TTableDataSet>(table);
    dataSet->SetName("Daten");
    dataSet->SetDatabaseName("Db");
    return dataSet;
  }

  std::unique_ptr<TVlnDatabase> database;
};

inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}
