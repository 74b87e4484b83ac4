// A started local session for tests, registered in the process's session
// list (accessors find their session there) with the relation list in
// place, plus small relations for the slot tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/relations/testsupport/RecordingListener.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "foundation/testsupport/TempDir.h"
#include "engine/relations/testsupport/ListedSession.h"

class LocalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    number = StartListedSession(session);
    ASSERT_GT(number, 0);
  }
  void TearDown() override {
    EndListedSession(number);
  }

  TVlnServices* Services() const { return session->Services(); }

  TVlnLocalSession* session = nullptr;  // owned by the session list
  int number = 0;
};

// An opened fake relation under a file name (its relation name follows the
// file name), with the columns the makers build.
inline std::unique_ptr<FakeRelation> OpenedFake(
    TVlnServices* services, const std::string& fileName,
    std::vector<std::function<std::unique_ptr<TVlnColumnDef>()>> columns = {}) {
  auto relation = std::make_unique<FakeRelation>(services, fileName);
  relation->columnMakers = std::move(columns);
  relation->Open(0);
  return relation;
}

// Creates a table file in the session's open database through the engine
// table's create path; 0 or the status.
inline int16_t CreateSessionTable(TVlnLocalSession& session, const std::string& name,
                                  const std::vector<TestColumn>& columns, const std::u16string& password = {},
                                  TVlnEncryptionMethod method = temNone) {
  TVlnTable table(session.Services());
  table.FilePath = session.TablePath(name);
  table.SetFileLevel(5);
  TVlnDataFile1* data = table.DataFile();
  data->SetEncryptionMethod(method);
  if (!password.empty()) data->SetPassword(password);
  for (const TestColumn& c : columns) {
    int32_t status = data->AddField(c.name, c.type, c.expression, c.spec, c.flags, c.size);
    if (status < 0) return static_cast<int16_t>(status);
  }
  return table.CreateFiles(nullptr, nullptr);
}

// A listener that is not the session's own accessor: it keeps a relation in
// use.
class HoldingListener : public RecordingListener {
 public:
  HoldingListener() : RecordingListener("Cursor", log_) {}

 private:
  std::vector<std::string> log_;
};

inline const std::vector<TestColumn> kCustomerColumns = {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}};

// A started session and an empty directory "Shop" for its database.
class ShopSessionTest : public LocalSessionTest {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    shop = temp.File("Shop");
    std::filesystem::create_directories(shop);
  }
  void OpenShop() {
    session->SetDatabasePath(shop);
    ASSERT_EQ(session->OpenDatabase(), 0);
  }
  TVlnTable* Table(int slot) { return dynamic_cast<TVlnTable*>(session->GetRelation(slot)); }

  TempDir temp;
  std::string shop;
};

// Appends a row of texts, one per column from the first, each converted to
// its column's type (a raw wide put would store UTF-16 bytes in an 8-bit
// string column).
inline int32_t AppendTextRow(TVlnRelation& relation, const std::vector<std::u16string>& texts) {
  std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
  relation.InitRecord(record.data());
  for (size_t i = 0; i < texts.size(); ++i)
    if (relation.SetFieldFromWideString(record.data(), static_cast<int>(i + 1), texts[i], false) != 0) return -1;
  return relation.AppendRecord(record.data(), nullptr);
}
