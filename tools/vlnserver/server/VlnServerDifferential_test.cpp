// One scenario through the flat interface, run on a local session and on a
// session of the database server started as a real process: every result,
// record and blob byte must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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
    const std::vector<uint8_t> peopleHeader = HeaderRecord("People");
    const std::vector<uint8_t> peopleColumns = ColumnRecords(kPeopleColumns);
    EXPECT_EQ(VlnCreateTable(session_, peopleHeader.data(), nullptr, 3, peopleColumns.data(), 0, nullptr, 0, nullptr,
                             0, nullptr),
              0);
    people_ = VlnOpenTable(session_, Wide("People").data(), nullptr, 0, 0, 0);
  }
  ~Records() { VlnFreeSession(session_); }

  std::vector<uint8_t> Parent(int32_t id, const std::string& name) {
    auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session_)->GetRelation(relation_ & 0xFF));
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
    table->PutIntegerOf(record.data(), 1, id, false);
    table->PutStringOf(record.data(), 2, name, false);
    return record;
  }

  std::vector<uint8_t> Person(const std::string& name, int32_t age) {
    auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session_)->GetRelation(people_ & 0xFF));
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
    table->PutStringOf(record.data(), 1, name, false);
    table->PutIntegerOf(record.data(), 2, age, false);
    return record;
  }

  static inline const std::vector<ColumnSpec> kPeopleColumns = {{"Name", 1, 20}, {"Age", 16}, {"Id", 9, 1}};

 private:
  int32_t session_ = 0;
  int32_t relation_ = 0;
  int32_t people_ = 0;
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

// The database of the request cases: People (Name, Age, Id) with the
// indexes ByName and ByAge and a full-text index, Pets (Owner, Name) linked
// to People by the age, Child with a check and a foreign key, and Docs whose
// relation column Labels leads to Tags.
struct Fixture {
  int32_t session = 0;
  int32_t people = 0, pets = 0, child = 0, tags = 0, docs = 0;
  int32_t cursor = 0, petCursor = 0, docCursor = 0;
  int32_t recordSize = 0;
};

int32_t Create(int32_t session, const std::string& name, const std::vector<uint8_t>& columns,
               const std::vector<uint8_t>& checks = {}, const std::vector<uint8_t>& foreignKeys = {}) {
  const std::vector<uint8_t> header = HeaderRecord(name);
  return VlnCreateTable(session, header.data(), nullptr, static_cast<int16_t>(columns.size() / kVlnColumnRecordSize),
                        columns.data(), 0, nullptr, static_cast<int16_t>(checks.size() / kVlnCheckRecordSize),
                        checks.empty() ? nullptr : checks.data(),
                        static_cast<int16_t>(foreignKeys.size() / kVlnForeignKeyRecordSize),
                        foreignKeys.empty() ? nullptr : foreignKeys.data());
}

int32_t Open(int32_t session, const std::string& name, uint8_t related = 0) {
  return VlnOpenTable(session, Wide(name).data(), nullptr, 15, 0, related);
}

// Builds the fixture; its own results go to the log too.
Fixture Prepare(const std::string& address, const std::string& path, Records& records,
                std::vector<std::string>& log) {
  auto note = [&](const std::string& what, int64_t value) { log.push_back(what + "=" + std::to_string(value)); };
  Fixture f;
  f.session = VlnCreateSession(address.c_str());
  note("session", f.session > 0);
  note("create", VlnCreateDatabase(f.session, 0, path.c_str(), 0, 1, nullptr));
  note("connect", VlnConnectDatabase(f.session, path.c_str(), nullptr, nullptr, 0, 0));
  note("people", Create(f.session, "People", ColumnRecords(Records::kPeopleColumns)));
  f.people = Open(f.session, "People");
  note("by name", VlnCreateIndex(f.people, "ByName", "Name", 0, 0, nullptr));
  note("by age", VlnCreateIndex(f.people, "ByAge", "Age", 0, 0, nullptr));
  note("worte", Create(f.session, "Worte", ColumnRecords({{"Wort", 18, 30}, {"Id", 9, 1}})));
  note("by wort", VlnCreateIndex(Open(f.session, "Worte"), "ByWort", "Wort", 0, 0, nullptr));
  note("fulltext", VlnAddFulltextIndex(f.people, "Volltext", "Name", "Worte", nullptr));
  note("pets", Create(f.session, "Pets", ColumnRecords({{"Owner", 16}, {"Name", 1, 20}})));
  f.pets = Open(f.session, "Pets");
  note("pets by owner", VlnCreateIndex(f.pets, "ByOwner", "Owner", 0, 0, nullptr));
  note("child", Create(f.session, "Child", ColumnRecords({{"ParentId", 16}, {"Count", 16}}),
                       CheckRecord("Positive", "[Count] >= 0"),
                       ForeignKeyRecord("ToPeople", "People", "Age", "ParentId", 3, 1)));
  f.child = Open(f.session, "Child");
  note("tags", Create(f.session, "Tags", ColumnRecords({{"Word", 1, 40}, {"Id", 9, 1}})));
  f.tags = Open(f.session, "Tags");
  note("tags by word", VlnCreateIndex(f.tags, "ByWord", "Word", 0, 0, nullptr));
  std::vector<uint8_t> docColumns = ColumnRecords({{"Title", 1, 40}, {"Id", 9, 1}, {"Labels", 12}});
  PutTextAt(docColumns.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
  note("docs", Create(f.session, "Docs", docColumns));
  f.docs = Open(f.session, "Docs", 1);
  note("docs open", f.docs > 0);

  f.cursor = VlnOpenCursor(f.people, "people");
  f.recordSize = VlnGetRecordSize(f.cursor);
  const std::pair<const char*, int32_t> rows[] = {{"Carl", 30}, {"Anna", 50}, {"Bert", 40}, {"Dora", 20}, {"Anna", 60}};
  for (const auto& [name, age] : rows) {
    note("append", VlnAppendRecord(f.cursor));
    const std::vector<uint8_t> record = records.Person(name, age);
    note("set", VlnSetRecord(f.cursor, record.data(), static_cast<int32_t>(record.size())));
    note("post", VlnPostInsert(f.cursor));
  }
  f.petCursor = VlnOpenCursor(f.pets, "pets");
  f.docCursor = VlnOpenCursor(f.docs, "docs");
  for (int32_t id : {7, 8}) {
    note("doc", VlnAppendRecord(f.docCursor));
    note("doc id", VlnPutIdValue(f.docCursor, id));
    note("doc post", VlnPostInsert(f.docCursor));
  }
  return f;
}

// One request's calls on the fixture, logging every result.
struct RequestCase {
  uint16_t code;
  std::function<void(Fixture&, std::vector<std::string>&)> run;
};

void Note(std::vector<std::string>& log, const std::string& what, int64_t value) {
  log.push_back(what + "=" + std::to_string(value));
}

std::string Block(const uint8_t* bytes, size_t n) { return std::string(reinterpret_cast<const char*>(bytes), n); }

// The file name without its folder (the two databases lie in different
// folders).
std::string BaseName(const char* path) {
  const std::string text(path);
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// A length-prefixed list of one cursor handle, as the flat interface takes.
class OneCursor {
 public:
  explicit OneCursor(int32_t cursor) {
    VlnSetArrayLength(&list_, kVlnArrayLargeInt, 1);
    static_cast<int16_t*>(list_)[0] = static_cast<int16_t>(cursor);
  }
  ~OneCursor() { VlnSetArrayLength(&list_, 0, 0); }
  const int16_t* Get() const { return static_cast<const int16_t*>(list_); }

 private:
  void* list_ = nullptr;
};

// The code's length of an evaluation (the code itself holds the process's
// own handles).
int32_t CodeLength(const std::vector<uint8_t>& out) {
  int32_t length = 0;
  std::memcpy(&length, out.data(), 4);
  return length;
}

std::vector<uint8_t> FulltextSearchRequest(const std::string& column, const std::string& query) {
  std::vector<uint8_t> request(kVlnFulltextSearchRequestSize, 0);
  PutWideAt(request.data(), 0, column);
  PutWideAt(request.data(), 90, column + ".rel");
  PutWideAt(request.data(), 602, query);
  PutWideAt(request.data(), 1114, "_0123456789");
  return request;
}

const std::vector<RequestCase>& RequestCases() {
  static const std::vector<RequestCase> cases = {
      {1008,
       [](Fixture& f, auto& log) {
         Note(log, "primary", VlnSetPrimaryTable(f.session, f.people));
         Note(log, "primary unknown", VlnSetPrimaryTable(f.session, f.people + 77));
       }},
      {1050,
       [](Fixture& f, auto& log) {
         const OneCursor list(f.cursor);
         std::vector<uint8_t> out(256, 0);
         Note(log, "evaluate", VlnEvaluate(f.session, 0, list.Get(), out.data(), Wide("People.Age + 1").data(), 256));
         Note(log, "code length", CodeLength(out));
         Note(log, "evaluate every table",
              VlnEvaluate(f.session, 0, nullptr, out.data(), Wide("People.Age * 2").data(), 256));
         std::vector<uint8_t> small(4, 0x5A);
         Note(log, "evaluate into too little",
              VlnEvaluate(f.session, 0, list.Get(), small.data(), Wide("People.Age + 1").data(), 4));
         log.push_back(Block(small.data(), small.size()));
         Note(log, "evaluate bad", VlnEvaluate(f.session, 0, list.Get(), out.data(), Wide("People.Age +").data(), 256));
       }},
      {1030,
       [](Fixture& f, auto& log) {
         const OneCursor list(f.cursor);
         std::vector<uint8_t> out(256, 0);
         Note(log, "first", VlnFirstRecord(f.cursor));
         Note(log, "condition", VlnEvaluateOnCursors(f.session, list.Get(), 0, out.data(),
                                                      Wide("People.Age > 10").data(), 256));
         Note(log, "code length", CodeLength(out));
         Note(log, "condition fails", VlnEvaluateOnCursors(f.session, list.Get(), 0, out.data(),
                                                            Wide("People.Age > 100").data(), 256));
       }},
      {3069,
       [](Fixture& f, auto& log) {
         std::vector<uint8_t> out(256, 0);
         Note(log, "on cursor", VlnEvaluateOnCursor(f.cursor, out.data(), Wide("Age * 2").data(), 256));
         Note(log, "code length", CodeLength(out));
         Note(log, "check", VlnCheckExpression(f.cursor, Wide("Age *").data()));
       }},
      {1033,
       [](Fixture& f, auto& log) {
         std::vector<uint8_t> statistics(kVlnIndexStatisticsSize, 0);
         Note(log, "statistics", VlnGetIndexStatistics(f.people, "ByName", statistics.data()));
         log.push_back(Block(statistics.data(), statistics.size()));
         std::vector<uint8_t> none(kVlnIndexStatisticsSize, 0);
         Note(log, "statistics unknown", VlnGetIndexStatistics(f.people, "Nope", none.data()));
         log.push_back(Block(none.data(), none.size()));
       }},
      {2011,
       [](Fixture& f, auto& log) {
         for (const char* name : {"ByName", "Nope"}) {
           char definition[64] = "stale";
           Note(log, std::string("definition ") + name,
                VlnGetIndexDefinition(f.people, name, definition, 63, 0, 0));
           log.push_back(definition);
         }
       }},
      {2020,
       [](Fixture& f, auto& log) {
         Note(log, "regenerate one", VlnRegenerateIndexes(f.people, "ByAge", nullptr));
         Note(log, "regenerate all", VlnRegenerateIndexes(f.people, nullptr, nullptr));
         Note(log, "regenerate unknown", VlnRegenerateIndexes(f.people, "Nope", nullptr));
       }},
      {2027,
       [](Fixture& f, auto& log) {
         std::vector<uint8_t> info(kVlnTableInfoSize, 0);
         Note(log, "info", VlnGetTableInfo(f.people, info.data()));
         // Counts, record size and status; the file sizes depend on when
         // each process's cache was last written out.
         log.push_back(Block(info.data(), 8) + Block(info.data() + 16, 2));
       }},
      {2006,
       [](Fixture& f, auto& log) {
         for (int16_t number : {0, 5}) {
           std::vector<uint8_t> check(kVlnCheckRecordSize, 0xEE);
           Note(log, "check " + std::to_string(number), VlnGetCheckInfo(f.child, number, check.data()));
           log.push_back(Block(check.data(), check.size()));
         }
       }},
      {2018,
       [](Fixture& f, auto& log) {
         for (int16_t number : {1, 5}) {
           std::vector<uint8_t> key(kVlnForeignKeyRecordSize, 0xEE);
           Note(log, "foreign key " + std::to_string(number), VlnGetForeignKeyInfo(f.child, number, key.data()));
           log.push_back(Block(key.data(), key.size()));
         }
       }},
      {2008,
       [](Fixture& f, auto& log) {
         for (int16_t number : {1, 5}) {
           std::vector<uint8_t> info(1106, 0xEE);
           Note(log, "fulltext " + std::to_string(number), VlnGetFulltextIndexInfo(f.people, number, info.data()));
           log.push_back(Block(info.data(), info.size()));
         }
       }},
      {2030,
       [](Fixture& f, auto& log) {
         char name[256] = {};
         Note(log, "side file", VlnGetSideFileName(f.docs, "Labels", name, 255));
         log.push_back(BaseName(name));
       }},
      {2010,
       [](Fixture& f, auto& log) {
         for (int32_t size : {64, 4, 1}) {
           char names[64];
           std::memset(names, 'x', sizeof names);
           Note(log, "link tables " + std::to_string(size), VlnGetLinkTableNames(f.docs, names, size));
           log.push_back(Block(reinterpret_cast<uint8_t*>(names), sizeof names));
         }
       }},
      {2026,
       [](Fixture& f, auto& log) {
         char column[64] = "stale";
         Note(log, "link column", VlnGetLinkColumnNames(f.docs, static_cast<int16_t>(f.tags), column, 63));
         log.push_back(column);
         char none[64] = "stale";
         Note(log, "no link column", VlnGetLinkColumnNames(f.docs, static_cast<int16_t>(f.pets), none, 63));
         log.push_back(none);
       }},
      {2022,
       [](Fixture& f, auto& log) {
         std::vector<uint8_t> request(kVlnFulltextLinkRequestSize, 0);
         PutWideAt(request.data(), 0, "Tags");
         PutWideAt(request.data(), 90, "Labels");
         PutWideAt(request.data(), 172, "$Title");
         PutWideAt(request.data(), 684, "_0123456789");
         request[1801] = 1;
         Note(log, "keyword index", VlnCreateFulltextLinkIndex(f.docs, request.data(), nullptr));
         log.push_back(Block(request.data(), request.size()));
       }},
      {3072,
       [](Fixture& f, auto& log) {
         const std::vector<uint8_t> request = FulltextSearchRequest("Labels", "*");
         Note(log, "keyword search", VlnFulltextSearch(f.docCursor, request.data(), 0, nullptr));
         Note(log, "keyword marks", VlnGetMarkCount(f.docCursor));
         Note(log, "no request", VlnFulltextSearch(f.docCursor, nullptr, 0, nullptr));
       }},
      {2001,
       [](Fixture& f, auto& log) {
         Note(log, "links", VlnSetTableLinks(f.session, Wide("$People[Age]=$Pets[Owner]").data()));
         Note(log, "primary", VlnSetPrimaryTable(f.session, f.people));
         char parent[64] = "stale", own[64] = "stale";
         const int32_t found = VlnGetLinkFields(f.pets, parent, own, 63, 63);
         Note(log, "parent is people", found == f.people);
         Note(log, "parent status", found > 0 ? 0 : found);
         log.push_back(std::string(parent) + "|" + own);
         char tiny[2] = "";
         Note(log, "fields too long", VlnGetLinkFields(f.pets, tiny, own, 1, 63));
         log.push_back(std::string(tiny) + "|" + own);
         char rootParent[64] = "stale", rootOwn[64] = "stale";
         Note(log, "root", VlnGetLinkFields(f.people, rootParent, rootOwn, 63, 63));
         log.push_back(std::string(rootParent) + "|" + rootOwn);
       }},
      {2019,
       [](Fixture& f, auto& log) {
         char parent[64] = "stale", own[64] = "stale";
         Note(log, "relation link", VlnGetRelationLink(f.pets, f.people, parent, own, 63, 63));
         log.push_back(std::string(parent) + "|" + own);
         Note(log, "relation link unknown", VlnGetRelationLink(f.pets, f.pets + 77, parent, own, 63, 63));
       }},
      {3073,
       [](Fixture& f, auto& log) {
         Note(log, "go to", VlnGoToRecord(f.cursor, 2));
         Note(log, "link cursor", VlnLinkCursor(f.petCursor, f.cursor, 0, "People[Age]=Pets[Owner]", ""));
         Note(log, "bad link", VlnLinkCursor(f.petCursor, f.cursor, 0, "People[Nope]=Pets[Owner]", ""));
       }},
      {3028,
       [](Fixture& f, auto& log) {
         Note(log, "append linked", VlnAppendLinked(f.petCursor, f.cursor));
         std::vector<uint8_t> record(static_cast<size_t>(VlnGetRecordSize(f.petCursor)), 0);
         Note(log, "get", VlnGetRecord(f.petCursor, record.data(), static_cast<int32_t>(record.size())));
         log.push_back(Block(record.data(), record.size()));
         Note(log, "cancel", VlnCancelInsert(f.petCursor));
       }},
      {1012,
       [](Fixture& f, auto& log) {
         Note(log, "scratch", Create(f.session, "Scratch", ColumnRecords({{"A", 16}})));
         Note(log, "rename", VlnRenameTable(f.session, Wide("Scratch").data(), Wide("Renamed").data(), nullptr));
         Note(log, "rename missing", VlnRenameTable(f.session, Wide("Nope").data(), Wide("Other").data(), nullptr));
         Note(log, "rename outside", VlnRenameTable(f.session, Wide("Renamed").data(), Wide("../Out").data(), nullptr));
         char names[256] = {};
         Note(log, "names", VlnGetTableNames(f.session, names, 255));
         log.push_back(names);
       }},
      {2004,
       [](Fixture& f, auto& log) {
         const std::vector<uint8_t> header = HeaderRecord("Pets");
         const std::vector<uint8_t> columns =
             ColumnRecords({{"Owner", 16, 0, 1}, {"Name", 1, 20, 2}, {"Weight", 16, 0, 0}});
         Note(log, "restructure", VlnRestructureTable(f.pets, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0,
                                                      nullptr, 0, nullptr, nullptr));
         Note(log, "columns", VlnGetColumnCount(f.petCursor));
       }},
      {3025,
       [](Fixture& f, auto& log) {
         for (int32_t column : {1, 3, 9}) {
           std::vector<uint8_t> info(kVlnColumnRecordSize, 0xEE);
           Note(log, "column " + std::to_string(column), VlnGetColumnInfo(f.cursor, column, info.data()));
           log.push_back(Block(info.data(), info.size()));
         }
       }},
      {3090,
       [](Fixture& f, auto& log) { Note(log, "ordinal", VlnGetEnumOrdinal(f.cursor, 2, "Rot")); }},
      {3052,
       [](Fixture& f, auto& log) { Note(log, "cursor relation", VlnGetCursorRelation(f.cursor) == f.people); }},
      {3010,
       [](Fixture& f, auto& log) {
         for (const char* order : {"ByName", "", "Markierung"}) {
           Note(log, std::string("order ") + order, VlnSetIndex(f.cursor, order, 0));
           char name[64] = "stale";
           Note(log, "order name", VlnGetOrderName(f.cursor, name, 63));
           log.push_back(name);
           char cut[3] = "";
           Note(log, "order name cut", VlnGetOrderName(f.cursor, cut, 2));
           log.push_back(cut);
         }
         Note(log, "natural", VlnSetIndex(f.cursor, "", 0));
       }},
      {3053,
       [](Fixture& f, auto& log) {
         Note(log, "by name", VlnSetIndex(f.cursor, "ByName", 0));
         Note(log, "first", VlnFirstRecord(f.cursor));
         char key[64] = "stale";
         Note(log, "key", VlnGetKeyText(f.cursor, key, 63));
         log.push_back(key);
         Note(log, "natural", VlnSetIndex(f.cursor, "", 0));
       }},
      {3033,
       [](Fixture& f, auto& log) {
         for (const char* index : {"ByName", "ByAge", "", "Nope"})
           for (const auto& [first, second] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 3}, std::pair{1, 99}})
             Note(log, std::string("compare ") + index, VlnCompareRecords(f.cursor, index, first, second));
       }},
      {3042,
       [](Fixture& f, auto& log) {
         const int32_t marks[] = {2, 4};
         Note(log, "mark", VlnMarkRecords(f.cursor, marks, 2));
         Note(log, "to first marked", VlnMoveToMarked(f.cursor, 1, 1));
         Note(log, "at", VlnGetRecordNumber(f.cursor));
         Note(log, "to next marked", VlnMoveToMarked(f.cursor, 1, 0));
         Note(log, "at", VlnGetRecordNumber(f.cursor));
         Note(log, "past the last", VlnMoveToMarked(f.cursor, 1, 0));
         Note(log, "to last marked", VlnMoveToMarked(f.cursor, -1, 1));
         Note(log, "at", VlnGetRecordNumber(f.cursor));
         Note(log, "clear", VlnClearMarks(f.cursor));
       }},
      {3058,
       [](Fixture& f, auto& log) {
         for (const auto& [key, wanted] : {std::pair{"Bert", 0}, std::pair{"Bert", 1}, std::pair{"Bz", 1},
                                           std::pair{"Bz", 0}, std::pair{"Zz", 0}}) {
           uint8_t exact = static_cast<uint8_t>(wanted);
           Note(log, std::string("find key ") + key, VlnFindKey(f.cursor, "ByName", Wide(key).data(), &exact));
           Note(log, "exact", exact);
         }
         uint8_t exact = 0;
         Note(log, "find key unknown index", VlnFindKey(f.cursor, "Nope", Wide("A").data(), &exact));
       }},
      {3059,
       [](Fixture& f, auto& log) {
         Records* records = nullptr;
         (void)records;
         for (const auto& [age, wanted] : {std::pair{40, 1}, std::pair{45, 1}, std::pair{45, 0}}) {
           std::vector<uint8_t> record(static_cast<size_t>(f.recordSize), 0);
           std::memcpy(record.data() + 21, &age, 4);
           uint8_t exact = static_cast<uint8_t>(wanted);
           Note(log, "find record " + std::to_string(age),
                VlnFindRecord(f.cursor, "ByAge", record.data(), f.recordSize, &exact));
           Note(log, "exact", exact);
         }
         std::vector<uint8_t> tooSmall(4, 0);
         uint8_t exact = 0;
         Note(log, "find record too small", VlnFindRecord(f.cursor, "ByAge", tooSmall.data(), 4, &exact));
       }},
      {3056,
       [](Fixture& f, auto& log) {
         Note(log, "update", VlnUpdateRecords(f.cursor, "Age >= 40", "Age = Age + 1", nullptr, 0));
         Note(log, "update bad condition", VlnUpdateRecords(f.cursor, "Age >=", "Age = 1", nullptr, 0));
         Note(log, "update bad assignment", VlnUpdateRecords(f.cursor, "Age > 0", "Nope = 1", nullptr, 0));
         for (int32_t s = VlnFirstRecord(f.cursor); s >= 0; s = VlnMoveBy(f.cursor, 1)) {
           std::vector<uint8_t> record(static_cast<size_t>(f.recordSize), 0);
           Note(log, "get", VlnGetRecord(f.cursor, record.data(), f.recordSize));
           log.push_back(Block(record.data(), record.size()));
         }
       }},
      {3060,
       [](Fixture& f, auto& log) {
         std::vector<uint8_t> usage(1 << 16, 0);
         Note(log, "usage", VlnGetTableUsage(f.cursor, usage.data(), static_cast<int32_t>(usage.size())));
         // (The entries name this process's connections: not compared.)
         std::vector<uint8_t> tiny(10, 0x5A);
         Note(log, "usage into too little", VlnGetTableUsage(f.cursor, tiny.data(), 10));
         log.push_back(Block(tiny.data(), tiny.size()));
       }},
      {3067,
       [](Fixture& f, auto& log) {
         Note(log, "owner", VlnGoToRecord(f.docCursor, 1));
         const int32_t link = VlnOpenLinkTableCursor(f.docCursor, nullptr, "Labels");
         Note(log, "link cursor", link > 0);
         Note(log, "unknown column", VlnOpenLinkTableCursor(f.docCursor, nullptr, "Nope"));
         Note(log, "no id column", VlnOpenLinkTableCursor(f.cursor, nullptr, "Name"));
         const std::pair<int32_t, int32_t> pairs[] = {{0, 100}, {-1, 101}, {100, 102}, {555, 103}, {101, 0}};
         for (const auto& [oldRight, newRight] : pairs)
           Note(log, "pair " + std::to_string(oldRight) + ">" + std::to_string(newRight),
                VlnSetLinkPair(link, 7, oldRight, newRight));
         Note(log, "pairs", VlnGetRecordCount(link));
         std::vector<uint8_t> second(static_cast<size_t>(VlnGetRecordSize(f.docCursor)), 0);
         Note(log, "second", VlnGoToRecord(f.docCursor, 2));
         Note(log, "get", VlnGetRecord(f.docCursor, second.data(), static_cast<int32_t>(second.size())));
         Note(log, "back", VlnGoToRecord(f.docCursor, 1));
         const int32_t other = VlnOpenLinkTableCursor(f.docCursor, second.data(), "Labels");
         Note(log, "other link cursor", other > 0);
         Note(log, "other pairs", VlnGetRecordCount(other));
         Note(log, "close", VlnCloseCursor(other));
         Note(log, "close", VlnCloseCursor(link));
       }},
      {3116,
       [](Fixture& f, auto& log) {
         for (int16_t column : {3, 1}) {
           uint16_t text[32] = {};
           Note(log, "link text " + std::to_string(column), VlnGetLinkText(f.docCursor, column, 7, text, 31));
           log.push_back(Block(reinterpret_cast<uint8_t*>(text), sizeof text));
         }
       }},
      {3009,
       [](Fixture& f, auto& log) {
         for (int32_t column : {3, 1}) {
           int16_t match = -9;
           Note(log, "link target " + std::to_string(column),
                VlnFindLinkTarget(f.docCursor, column, Wide("red").data(), &match));
           Note(log, "match", match);
         }
       }},
  };
  return cases;
}

std::vector<std::string> RequestScenario(const std::string& address, const std::string& path, Records& records) {
  std::vector<std::string> log;
  Fixture f = Prepare(address, path, records, log);
  for (const RequestCase& k : RequestCases()) {
    log.push_back("request " + std::to_string(k.code));
    k.run(f, log);
  }
  Note(log, "close database", VlnCloseDatabase(f.session));
  Note(log, "free", VlnFreeSession(f.session));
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

// Every request the server offers beyond the scenario above, a case each:
// the same calls on a local session and on a remote one log the same
// results, and no call answers that the server does not offer it.
TEST_F(ServerDifferentialTest, EachRequestAnswersAsTheLocalCall) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  VlnRemoteSettings().serverFolder = server.Folder();
  Records records(temp.File("template"));
  const std::vector<std::string> local = RequestScenario(temp.File("local"), temp.File("local"), records);
  const std::string remotePath = server.Roots() + "/db";
  const std::vector<std::string> remote = RequestScenario(remotePath + "@localhost", remotePath, records);
  if (std::getenv("VLN_SHOW_SCENARIO") != nullptr)
    for (const std::string& step : local) std::printf("%s\n", step.substr(0, 40).c_str());
  ASSERT_EQ(remote.size(), local.size());
  std::string request;
  for (size_t i = 0; i < local.size(); ++i) {
    if (local[i].rfind("request ", 0) == 0) request = local[i];
    EXPECT_EQ(remote[i], local[i]) << request << ", step " << i;
    EXPECT_EQ(remote[i].find("=-107"), std::string::npos) << request << ": " << remote[i];
  }
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
