// The scripting components over the table component: an expression and a
// condition of a script module see the table's current record, and while
// it is edited or inserted, its unsaved values.  A condition brings the
// module's tables up to date itself; before an expression the caller does
// (SyncTables), as the data windows do.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/table/VlnTable.h"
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

}  // namespace
