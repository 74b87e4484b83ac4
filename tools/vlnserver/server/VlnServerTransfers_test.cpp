// Import and export through a session of the database server started as a
// real process: the native export runs on the server; the text, dBase and
// XML exports and every import answer that the server does not offer them,
// and write or change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/VlnEngineApi.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/remote/VlnRemoteTransport.h"
#include "tools/vlnserver/server/testsupport/ServerProcess.h"

namespace {

// Runs one server process through a whole session: a local session builds a table of three rows,
// then a remote one exports from it and tries the transfers the server refuses. The remote
// settings are global to the process, so the fixture saves them when it is built, before the test
// body changes the server folder, and puts them back in TearDown. Files in the temporary folder
// and the record counts then show that the refused calls had no effect.
class ServerTransfersTest : public ApiTest {
 protected:
  void TearDown() override {
    ApiTest::TearDown();
    VlnRemoteSettings() = saved_;
  }
  TVlnRemoteSettings saved_ = VlnRemoteSettings();
};

TEST_F(ServerTransfersTest, OnlyTheNativeExportRunsOnTheServer) {
  ServerProcess server;
  ASSERT_TRUE(server.Ready());
  VlnRemoteSettings().serverFolder = server.Folder();
  const std::string path = server.Roots() + "/db";
  const std::string rows = temp.File("rows.txt");
  WriteTestFile(rows, "Anna;1\r\nBert;2\r\nCora;3\r\n");

  // The database and its rows, made by a local session that is gone again.
  {
    const int32_t local = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(local, 0, path.c_str(), 0, 1, nullptr), 0);
    ASSERT_EQ(VlnConnectDatabase(local, path.c_str(), nullptr, nullptr, 0, 0), 0) << LastError(local);
    const std::vector<uint8_t> header = HeaderRecord("Leute");
    const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 10}, {"Age", 16}});
    ASSERT_EQ(VlnCreateTable(local, header.data(), nullptr, 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
    const int32_t cursor = VlnOpenCursor(VlnOpenTable(local, Wide("Leute").data(), nullptr, 15, 0, 0), "c");
    int32_t rejected = 0;
    // The import answers with the number of rows taken, so 3 confirms the starting point on which
    // the later counts rest.
    ASSERT_EQ(VlnImportText(cursor, rows.c_str(), kVlnBatchAppend, 0, ';', 0, 0, nullptr, "", 0, 0, nullptr, &rejected),
              3);
    VlnFreeSession(local);
  }

  // The "@localhost" after the path is what makes this session a remote one; the local session
  // above was created with the bare path.
  const int32_t session = VlnCreateSession((path + "@localhost").c_str());
  ASSERT_GT(session, 0);
  ASSERT_EQ(VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0), 0) << LastError(session);
  const int32_t relation = VlnOpenTable(session, Wide("Leute").data(), nullptr, 15, 0, 0);
  ASSERT_GT(relation, 0) << LastError(session);
  const int32_t cursor = VlnOpenCursor(relation, "c");
  ASSERT_GT(cursor, 0);

  // The target is written on the server's machine, inside its roots.
  EXPECT_EQ(VlnExportNative(cursor, (path + "/Kopie").c_str(), nullptr, "Age > 1", nullptr), 2)
      << LastError(session);
  // The copy is opened through the same remote session, which shows that the export landed in the
  // server's database. Bert with 2 and Cora with 3 meet "Age > 1" and Anna with 1 does not, hence
  // two records.
  const int32_t copy = VlnOpenTable(session, Wide("Kopie").data(), nullptr, 15, 0, 0);
  ASSERT_GT(copy, 0) << LastError(session);
  EXPECT_EQ(VlnGetTableRecordCount(copy), 2);

  const std::string out = temp.File("out");
  int32_t rejected = 0;
  struct Case {
    const char* what;
    int32_t result;
  };
  // The calls run while this list is being built, one after the other, so all six have been tried
  // before the first result is compared.
  const std::vector<Case> cases = {
      {"export text", VlnExportText(cursor, out.c_str(), '"', ';', 0, 0, nullptr, "", nullptr)},
      {"export dBase", VlnExportDBase(cursor, out.c_str(), 0, nullptr, "", nullptr)},
      {"export XML", VlnExportXml(cursor, out.c_str(), nullptr, "", nullptr)},
      {"import text", VlnImportText(cursor, rows.c_str(), kVlnBatchAppend, 0, ';', 0, 0, nullptr, "", 0, 0, nullptr,
                                    &rejected)},
      {"import dBase", VlnImportDBase(cursor, rows.c_str(), kVlnBatchAppend, 0, nullptr, "", 0, 0, nullptr, &rejected)},
      {"import native",
       VlnImportNative(cursor, "Kopie", nullptr, 0, kVlnBatchAppend, nullptr, "", 0, 0, nullptr, &rejected)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, kVlnStatusNotSupported) << c.what;
  // The target was named without an extension, so the name is looked for both bare and with the
  // extension of each format.
  for (const char* file : {"out", "out.txt", "out.dbf", "out.xml"})
    EXPECT_FALSE(std::filesystem::exists(temp.File(file))) << file;
  // Still the three rows of the start: none of the refused imports appended to the table behind
  // the cursor.
  EXPECT_EQ(VlnGetTableRecordCount(relation), 3);
  VlnFreeSession(session);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
