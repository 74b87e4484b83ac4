// The scripting components over the table component: an expression and a
// condition of a script module see the table's current record, and while
// it is edited or inserted, its unsaved values.  A condition brings the
// module's tables up to date itself; before an expression the caller does
// (SyncTables), as the data windows do.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "platform/testsupport/hvTestProcess.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

using VlnDataSet::TVlnTable;

class TableScriptingTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = std::make_unique<TVlnTable>();
    table->SetName("Kunden");
    table->SetDatabaseName("Db");
    table->SetTableName("Kunden");
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    for (const auto& [name, nr] : {std::pair{"Anna", "3"}, std::pair{"Bert", "1"}}) {
      table->Append();
      table->FieldByName("Name")->SetAsString(name);
      table->FieldByName("Nr")->SetAsString(nr);
      table->Post();
    }
    scripting.DatabaseName = "Db";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    module.Scripting = &scripting;
    module.FileName = dir.File("kunden.mod");
    module.PrimaryTable = table->ScriptingTable();
    module.AddTableHandle(static_cast<int16_t>(table->CursorHandle()));
    module.OwnerTables = {table->ScriptingTable()};
  }
  void TearDown() override {
    scripting.Close();
    table.reset();
    EngineDataSetTest::TearDown();
  }

  std::string Text(const std::string& expression) {
    module.SyncTables();
    TVlnVariant value;
    module.Evaluate(0, expression, value);
    return hvWideToUtf8(value.Str);
  }
  int64_t Number(const std::string& expression) {
    module.SyncTables();
    TVlnVariant value;
    module.Evaluate(0, expression, value);
    EXPECT_EQ(value.VType, ValueType::Integer) << expression;
    return value.Num;
  }

  TempDir dir;
  std::unique_ptr<TVlnTable> table;
  TVlnEasyScripting scripting;
  TVlnEasyModule module;
};

TEST_F(TableScriptingTest, ExpressionsSeeTheRecordBeingEdited) {
  table->Last();
  EXPECT_EQ(Text("Name + '!'"), "Bert!");

  table->Edit();
  table->FieldByName("Name")->SetAsString("Berta");
  table->FieldByName("Nr")->SetAsString("7");
  EXPECT_EQ(Text("Name + '!'"), "Berta!");
  EXPECT_EQ(Number("Nr * 10"), 70);
  EXPECT_TRUE(module.EvaluateCondition(0, "Name = 'Berta'"));

  // Cancelled: the stored record again.
  table->Cancel();
  EXPECT_EQ(Text("Name + '!'"), "Bert!");
  EXPECT_EQ(Number("Nr * 10"), 10);

  // Another current record, and a record being inserted.
  table->First();
  EXPECT_EQ(Text("Name"), "Anna");
  table->Append();
  table->FieldByName("Name")->SetAsString("Cora");
  EXPECT_EQ(Text("Name + '?'"), "Cora?");
  table->Cancel();
}

// Another process's try to edit record n of Kunden: 0 when it could, 1
// when the record was held, other values when the table could not be used.
int EditElsewhere(const std::string& path, int32_t n) {
  return hvRunInChild([&] {
    const int32_t session = VlnCreateSession(path.c_str());
    if (session <= 0 || VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 10;
    VlnSetLockParams(session, 1, 0, 100);
    const std::u16string name = u"Kunden";
    const int32_t relation =
        VlnOpenTable(session, reinterpret_cast<const uint16_t*>(name.c_str()), nullptr, 15, 0, 0);
    const int32_t cursor = relation > 0 ? VlnOpenCursor(relation, "other") : -1;
    if (cursor <= 0 || VlnGoToRecord(cursor, n) != n) return 11;
    const int32_t edit = VlnEditRecord(cursor);
    if (edit == 0) VlnCancelEdit(cursor);
    VlnCloseCursor(cursor);
    VlnFreeSession(session);
    return edit == 0 ? 0 : 1;
  });
}

// A condition or expression over the record being edited or inserted
// leaves the edit to the table: once it is posted or cancelled, this
// process and any other may edit the record again, and a cancelled insert
// leaves nothing behind.
TEST_F(TableScriptingTest, AnEditSeenByTheLanguageEndsWithTheTablesPostOrCancel) {
  using Step = std::function<void()>;
  struct Case {
    const char* what;
    Step end;
    const char* stored;
  };
  const std::vector<Case> cases = {
      {"cancel", [&] { table->Cancel(); }, "Anna"},
      {"post", [&] { table->Post(); }, "Annette"},
  };
  const std::string path = DatabasePath(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table->First();
    table->Edit();
    table->FieldByName("Name")->SetAsString("Annette");
    module.SyncTables();
    EXPECT_TRUE(module.EvaluateCondition(0, "Name = 'Annette'"));
    EXPECT_EQ(Text("Name + '?'"), "Annette?");
    EXPECT_EQ(EditElsewhere(path, 1), 1) << "the table's edit holds the record";
    c.end();
    EXPECT_EQ(EditElsewhere(path, 1), 0);
    ASSERT_NO_THROW(table->Edit()) << "the record is free in this process too";
    EXPECT_EQ(table->FieldByName("Name")->AsString(), c.stored);
    table->FieldByName("Name")->SetAsString("Anna");
    table->Post();
  }

  table->Append();
  table->FieldByName("Name")->SetAsString("Cora");
  EXPECT_EQ(Text("Name"), "Cora");
  table->Cancel();
  table->Append();
  table->FieldByName("Name")->SetAsString("Dora");
  EXPECT_TRUE(module.EvaluateCondition(0, "Name = 'Dora'"));
  table->Post();
  EXPECT_EQ(table->RecordCount(), 3);
  table->Last();
  ASSERT_NO_THROW(table->Edit());
  table->Cancel();
}

}  // namespace
