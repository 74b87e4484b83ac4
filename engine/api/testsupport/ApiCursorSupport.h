// A table of people on either kind of database, filled through the engine
// table, for the cursor tests of the engine interface: columns Name
// (string of 20), Age (32-bit integer) and Id (record id); indexes ByName
// and ByAge.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/table/VlnTable.h"

class ApiCursorTest : public ApiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    session = Connected(GetParam());
    const std::vector<uint8_t> header = HeaderRecord("People");
    const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20}, {"Age", 16}, {"Id", 9, 1}});
    ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    relation = VlnOpenTable(session, Wide("People").data(), nullptr, 15, 0, 0);
    ASSERT_GT(relation, 0) << LastError(session);
    ASSERT_EQ(VlnCreateIndex(relation, "ByName", "Name", 0, 0, nullptr), 0) << LastError(session);
    ASSERT_EQ(VlnCreateIndex(relation, "ByAge", "Age", 0, 0, nullptr), 0) << LastError(session);
  }

  TVlnTable& Table() {
    auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(relation & 0xFF));
    EXPECT_NE(table, nullptr);
    return *table;
  }

  // A record buffer with the name and the age.
  std::vector<uint8_t> Record(const std::string& name, int32_t age) {
    TVlnTable& table = Table();
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()), 0);
    table.PutStringOf(record.data(), 1, name, false);
    table.PutIntegerOf(record.data(), 2, age, false);
    return record;
  }

  // Appends the rows in their order: record numbers 1, 2, ...
  void Fill(const std::vector<std::pair<std::string, int32_t>>& rows) {
    TVlnTable& table = Table();
    ASSERT_GE(table.WriteLock(), 0);
    for (const auto& [name, age] : rows) {
      std::vector<uint8_t> record = Record(name, age);
      ASSERT_GT(table.AppendRecord(record.data(), nullptr), 0) << LastError(session);
    }
    table.ReleaseWriteLock();
  }

  int32_t Cursor() {
    const int32_t cursor = VlnOpenCursor(relation, "people");
    EXPECT_GT(cursor, 0);
    return cursor;
  }

  int32_t session = 0;
  int32_t relation = 0;
};

inline std::string KindName(const ::testing::TestParamInfo<int>& info) {
  return info.param == 0 ? "Directory" : "SingleFile";
}
