// One scenario through the flat interface, run on a local session and on a
// session of the database server started as a real process: every result,
// record and blob byte must be the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/RemotePeer.h"
#include "tools/vlnserver/server/testsupport/ServerProcess.h"

namespace {

// Record bytes of the scenario's tables, laid out by a local template
// database of the same definition.
class Records {
 public:
  explicit Records(const std::string& path) {
    session_ = VlnCreateSession(path.c_str());
    EXPECT_EQ(VlnCreateDatabase(session_, 0, path.c_str(), 0, 1, nullptr), 0);
    EXPECT_EQ(VlnConnectDatabase(session_, path.c_str(), nullptr, nullptr, 0, 0), 0);
    const std::vector<uint8_t> header = HeaderRecord("Parent");
    const std::vector<uint8_t> columns = ColumnRecords({{"Id", 16}, {"Name", 1, 20}, {"RecId", 9, 1}});
    EXPECT_EQ(VlnCreateTable(session_, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    relation_ = VlnOpenTable(session_, Wide("Parent").data(), nullptr, 0, 0, 0);
  }
  ~Records() { VlnFreeSession(session_); }

  std::vector<uint8_t> Parent(int32_t id, const std::string& name) {
    auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session_)->GetRelation(relation_ & 0xFF));
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
    table->PutIntegerOf(record.data(), 1, id, false);
    table->PutStringOf(record.data(), 2, name, false);
    return record;
  }

 private:
  int32_t session_ = 0;
  int32_t relation_ = 0;
};

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Every result of the scenario, in order, as text.
std::vector<std::string> Scenario(const std::string& address, const std::string& path, Records& records) {
  std::vector<std::string> log;
  auto note = [&](const std::string& what, int64_t value) { log.push_back(what + "=" + std::to_string(value)); };
  const int32_t session = VlnCreateSession(address.c_str());
  note("session", session > 0);
  const std::vector<uint16_t> password = Wide("geheim");
  note("create", VlnCreateDatabase(session, 0, path.c_str(), 0, 1, nullptr));
  note("connect", VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0));
  int16_t properties[2] = {};
  note("properties", VlnGetDatabaseProperties(session, properties));
  note("first property", properties[0]);
  note("second property", properties[1]);
  std::vector<uint8_t> params(692, 0);
  note("default params", VlnGetDefaultSessionParams(session, params.data()));
  // (The record holds a value of the moment it was made: not compared.)
  log.push_back(std::string(reinterpret_cast<const char*>(params.data()), 4));
  note("set params", VlnSetSessionParams(session, params.data()));
  note("lock params", VlnSetLockParams(session, 0, 0, 2000));
  note("idle tables", VlnCloseIdleTables(session));

  // Tables with a primary key, a check, a foreign key and a password.
  const std::vector<uint8_t> parentHeader = HeaderRecord("Parent");
  const std::vector<uint8_t> parentColumns = ColumnRecords({{"Id", 16}, {"Name", 1, 20}, {"RecId", 9, 1}});
  const std::vector<uint8_t> key = KeyRecord(1, "PK", "Id");
  note("create parent", VlnCreateTable(session, parentHeader.data(), nullptr, 3, parentColumns.data(), 1, key.data(),
                                       0, nullptr, 0, nullptr));
  const int32_t parent = VlnOpenTable(session, Wide("Parent").data(), nullptr, 15, 0, 0);
  note("open parent", parent > 0);
  const std::vector<uint8_t> childHeader = HeaderRecord("Child");
  const std::vector<uint8_t> childColumns = ColumnRecords({{"ParentId", 16}, {"Count", 16}, {"Data", 11}});
  const std::vector<uint8_t> check = CheckRecord("Positive", "[Count] >= 0");
  const std::vector<uint8_t> foreignKey = ForeignKeyRecord("ToParent", "Parent", "Id", "ParentId", 3, 1);
  note("create child", VlnCreateTable(session, childHeader.data(), password.data(), 3, childColumns.data(), 0,
                                      nullptr, 1, check.data(), 1, foreignKey.data()));
  note("open child without password", VlnOpenTable(session, Wide("Child").data(), nullptr, 15, 0, 0) > 0);
  const int32_t child = VlnOpenTable(session, Wide("Child").data(), password.data(), 15, 0, 0);
  note("open child", child > 0);
  char names[256] = {};
  note("table names", VlnGetTableNames(session, names, 255));
  log.push_back(names);

  // Append, edit, delete.
  const int32_t cursor = VlnOpenCursor(parent, "p");
  note("cursor", cursor > 0);
  for (int32_t id = 1; id <= 12; ++id) {
    note("append", VlnAppendRecord(cursor));
    const std::vector<uint8_t> record = records.Parent(id, "Name" + std::to_string(id));
    note("set", VlnSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())));
    note("post", VlnPostInsert(cursor));
  }
  // A duplicate key.
  note("append", VlnAppendRecord(cursor));
  const std::vector<uint8_t> duplicate = records.Parent(3, "again");
  note("set", VlnSetRecord(cursor, duplicate.data(), static_cast<int32_t>(duplicate.size())));
  note("post duplicate", VlnPostInsert(cursor));
  note("cancel", VlnCancelInsert(cursor));
  note("count", VlnGetRecordCount(cursor));
  note("table count", VlnGetTableRecordCount(parent));
  note("first", VlnFirstRecord(cursor));
  note("edit", VlnEditRecord(cursor));
  const std::vector<uint8_t> edited = records.Parent(100, "edited");
  note("set", VlnSetRecord(cursor, edited.data(), static_cast<int32_t>(edited.size())));
  note("post edit", VlnPostEdit(cursor));
  note("move", VlnMoveBy(cursor, 1));
  note("delete", VlnDeleteRecord(cursor));
  note("count", VlnGetRecordCount(cursor));
  const int32_t size = VlnGetRecordSize(cursor);
  note("size", size);
  note("first", VlnFirstRecord(cursor));
  for (int32_t i = 0, n = VlnGetRecordCount(cursor); i < n; ++i, note("next", VlnMoveBy(cursor, 1))) {
    std::vector<uint8_t> record(static_cast<size_t>(size), 0);
    note("get", VlnGetRecord(cursor, record.data(), size));
    log.push_back(Bytes(record));
    note("number", VlnGetRecordNumber(cursor));
  }
  // Filters: the language's and SQL.
  note("filter", VlnSetFilter(cursor, Wide("Id > 5").data(), 0, nullptr));
  note("filtered count", VlnGetRecordCount(cursor));
  note("sql filter", VlnSetSqlFilter(cursor, Wide("Id < 8").data(), 0));
  note("sql filtered count", VlnGetRecordCount(cursor));

  // Indexes, the order and full-text marks.
  note("index", VlnCreateIndex(parent, "ByName", "Name", 0, 0, nullptr));
  note("fulltext", VlnAddFulltextIndex(parent, "Words", "Name", "Worte", nullptr));
  char indexes[256] = {};
  note("index names", VlnGetIndexNames(parent, indexes, 255));
  log.push_back(indexes);
  char tableName[64] = {};
  note("table name", VlnGetTableName(parent, tableName, 63, 0));
  log.push_back(tableName);
  std::vector<uint8_t> tableHeader(268, 0);
  note("header", VlnGetTableHeader(parent, tableHeader.data()));
  log.push_back(Bytes(tableHeader));
  note("order", VlnSetIndex(cursor, "ByName", 0));
  note("first in order", VlnFirstRecord(cursor));
  note("fulltext marks", VlnMarkFulltextMatches(cursor, "Words", Wide("Name5").data(), 0));
  note("fulltext mark count", VlnGetMarkCount(cursor));
  note("clear", VlnClearMarks(cursor));
  note("natural order", VlnSetIndex(cursor, "", 0));
  note("delete index", VlnDeleteIndex(parent, "ByName"));

  // Marks.
  note("unfiltered", VlnSetFilter(cursor, Wide("").data(), 0, nullptr));
  const int32_t marks[3] = {1, 3, 5};
  note("mark", VlnMarkRecords(cursor, marks, 3));
  note("mark count", VlnGetMarkCount(cursor));
  int32_t marked[8] = {};
  note("marked", VlnGetMarkedRecords(cursor, marked, 2));
  note("first marked", marked[0]);
  note("second marked", marked[1]);
  note("third untouched", marked[2]);
  note("is marked", VlnIsMarked(cursor, 3));
  note("is not marked", VlnIsMarked(cursor, 4));
  note("column type", VlnGetColumnType(cursor, 2));
  note("column number", VlnGetColumnNumber(cursor, "Name"));
  note("check assignment", VlnCheckAssignment(cursor, "Name := 'x'"));
  note("sort marks", VlnSortMarks(cursor, "Name"));
  note("mark order", VlnSetMarkOrder(cursor, 1));
  note("mark order off", VlnSetMarkOrder(cursor, 0));
  note("refresh", VlnRefreshCursor(cursor, 1));
  note("checks", VlnGetCheckCount(child));
  note("foreign keys", VlnGetForeignKeyCount(child));
  note("fulltext indexes", VlnGetFulltextIndexCount(parent));
  note("clear", VlnClearMarks(cursor));
  note("mark count", VlnGetMarkCount(cursor));
  // The native export, all columns and mapped.
  note("export", VlnExportNative(cursor, (path + "_kopie").c_str(), nullptr, "Id > 3", nullptr));
  const int16_t map[3] = {1, 0, 0};  // one entry per column
  note("export mapped", VlnExportNative(cursor, (path + "_teil").c_str(), map, "", nullptr));
  // Table links.
  note("add link", VlnAddTableLink(session, "$Parent[Id]=$Child[ParentId]"));
  note("set links", VlnSetTableLinks(session, Wide("$Parent[Id]=$Child[ParentId]").data()));
  uint16_t links[128] = {};
  note("get links", VlnGetTableLinks(session, links, 127));
  log.push_back(std::string(reinterpret_cast<const char*>(links), sizeof links));

  // The check and the foreign key refuse.
  const int32_t checked = VlnOpenCursor(child, "c");
  note("append", VlnAppendRecord(checked));
  note("post", VlnPostInsert(checked));
  note("close cursor", VlnCloseCursor(checked));

  // Blobs of 0 to 1,000,000 bytes.
  const std::vector<uint8_t> filesHeader = HeaderRecord("Files");
  const std::vector<uint8_t> filesColumns = ColumnRecords({{"Name", 1, 10}, {"Count", 16}, {"Data", 11}});
  note("create files", VlnCreateTable(session, filesHeader.data(), nullptr, 3, filesColumns.data(), 0, nullptr, 0,
                                      nullptr, 0, nullptr));
  const int32_t files = VlnOpenTable(session, Wide("Files").data(), nullptr, 15, 0, 0);
  note("open files", files > 0);
  const int32_t children = VlnOpenCursor(files, "f");
  const int32_t childSize = VlnGetRecordSize(children);
  note("child size", childSize);
  note("append", VlnAppendRecord(children));
  std::vector<uint8_t> blank(static_cast<size_t>(std::max(childSize, 0)), 0);
  note("get", VlnGetRecord(children, blank.data(), childSize));
  const std::vector<int32_t> sizes = {0, 1, 4095, 4096, 4097, 32769, 70000, 1000000};
  note("cancel", VlnCancelInsert(children));
  for (int32_t n : sizes) {
    note("append", VlnAppendRecord(children));
    std::string value = RemoteWire::Pattern(static_cast<size_t>(n), n);
    note("blob", VlnWriteBlob(children, 3, reinterpret_cast<const uint8_t*>(value.data()), n));
    note("post", VlnPostInsert(children));
  }
  note("children", VlnGetRecordCount(children));
  note("first", VlnFirstRecord(children));
  for (int32_t i = 0, n = VlnGetRecordCount(children); i < n; ++i, note("next", VlnMoveBy(children, 1))) {
    int16_t tag = 0;
    const int32_t length = VlnOpenBlob(children, 3, 0, &tag);
    note("blob length", length);
    note("tag", tag);
    std::vector<uint8_t> value(static_cast<size_t>(std::max(length, 0)), 0);
    // A local read answers the count, a remote one 0 (the client's end
    // request): both mean the bytes are there.
    note("read failed", VlnReadBlobData(children, value.data(), length) < 0);
    log.push_back(Bytes(value));
  }
  note("close cursor", VlnCloseCursor(children));
  note("close cursor", VlnCloseCursor(cursor));
  note("close database", VlnCloseDatabase(session));
  note("free", VlnFreeSession(session));
  return log;
}

class ServerDifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VlnStartEngineInterface(), 0); }
  void TearDown() override {
    VlnEndEngineInterface();
    VlnRemoteSettings() = saved_;
  }

  TVlnRemoteSettings saved_ = VlnRemoteSettings();
  TempDir temp;
};

TEST_F(ServerDifferentialTest, LocalAndRemoteSessionsGiveTheSameResults) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  VlnRemoteSettings().serverFolder = server.Folder();
  Records records(temp.File("template"));
  const std::vector<std::string> local = Scenario(temp.File("local"), temp.File("local"), records);
  const std::string remotePath = server.Roots() + "/db";
  const std::vector<std::string> remote = Scenario(remotePath + "@localhost", remotePath, records);
  if (std::getenv("VLN_SHOW_SCENARIO") != nullptr)
    for (const std::string& step : remote) std::printf("%s\n", step.substr(0, 40).c_str());
  // The scenario does what it means to locally.
  const std::string all = [&] {
    std::string text;
    for (const std::string& step : local) text += step.substr(0, 30) + " ";
    return text;
  }();
  EXPECT_NE(all.find("post=0 "), std::string::npos) << all;
  EXPECT_NE(all.find("children=8 "), std::string::npos) << all;
  EXPECT_NE(all.find("mark count=3 "), std::string::npos) << all;
  EXPECT_NE(all.find("export=10 "), std::string::npos) << all;
  EXPECT_NE(all.find("set links=0 "), std::string::npos) << all;
  EXPECT_NE(all.find("index=0 "), std::string::npos) << all;
  // (a blob's first two bytes are its content code, not its value)
  EXPECT_NE(all.find("blob length=999998 "), std::string::npos) << all;
  ASSERT_EQ(remote.size(), local.size());
  for (size_t i = 0; i < local.size(); ++i) {
    EXPECT_EQ(remote[i], local[i]) << "step " << i << (i > 0 ? " after " + local[i - 1].substr(0, 40) : "");
  }
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
