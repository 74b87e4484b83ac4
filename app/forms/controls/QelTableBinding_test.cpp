// Controls over a real table component and a scripting session on its
// database: a bound control following the table's records, a new QelName
// that names a field of the table refused (compiled on the table's cursor,
// never run), and the field types the factory asks for.
#include <gtest/gtest.h>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/testsupport/QelTestControls.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

using VlnDataSet::TVlnTable;

class TableBindingTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = std::make_unique<TVlnTable>();
    table->SetName("Kunden");
    table->SetDatabaseName("Db");
    table->SetTableName("Kunden");
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Name", dtString, false, 30);
    table->FieldDefsVln().Add("Notiz", dtMemo, false, 0);
    table->CreateTable();
    table->Open();
    for (const char* name : {"Anna", "Bernd", "Clara"}) {
      table->Append();
      table->FieldByName("Name")->SetAsString(name);
      table->Post();
    }
    table->First();
    scripting.DatabaseName = "Db";
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
    host.Source.SetDataSet(table.get());
    auto page = QelCreateMaskPage(0);
    auto edit = std::make_unique<TQelInputField>();
    edit->Name = "Kunde";
    edit->DataField = "Name";
    page->AddElement(std::move(edit));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    table.reset();
    EngineDataSetTest::TearDown();
  }
  std::unique_ptr<TVlnTable> table;
  TVlnEasyScripting scripting;
  ScopedTestControlClasses classes;
  TQelTestFormHost host;
};

TEST_F(TableBindingTest, BoundControlFollowsTheTable) {
  auto* edit = dynamic_cast<TQelTestEdit*>(host.FindControl("Kunde"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Text(), "Anna");
  table->Next();
  EXPECT_EQ(edit->Text(), "Bernd");
  table->Last();
  EXPECT_EQ(edit->Text(), "Clara");
  EXPECT_EQ(GetFieldDataType(table.get(), "Name"), dtString);
  EXPECT_EQ(GetFieldDataType(table.get(), "Notiz"), dtMemo);
  EXPECT_EQ(GetFieldDataType(table.get(), "Fehlt"), dtUnknown);
}

TEST_F(TableBindingTest, ANameTakenByAFieldIsRefused) {
  QWidget* edit = host.FindControl("Kunde");
  IQelInspectable* inspectable = QelInspectableOf(edit);
  table->Next();
  ScopedMessageAnswers answers;
  EXPECT_TRUE(inspectable->SetPropertyValue("QelName", "Name"));
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption, "Fehler");
  EXPECT_EQ(answers.Asked()[0].text, "Es gibt bereits einen Bezeichner mit diesem Namen: 'Name'");
  EXPECT_FALSE(inspectable->SetPropertyValue("QelName", "Kundenname"));
  EXPECT_EQ(answers.Asked().size(), 1u);
  // Checking compiled the name only: the table stays where it was.
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Bernd");
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(TableBindingTest, SortOrderNamesPerIndex) {
  table->Close();
  table->Open();
  table->AddIndex("ByName", "Name", 0);
  const std::vector<std::string> names = QelGetSortOrderNames(*table);
  EXPECT_EQ(names, std::vector<std::string>{"Name"});
  // An index name with umlauts reaches the engine as the engine's name:
  // the engine's definition is shown, not the index's field list.
  table->AddIndex("NachNrGröße", "Nr;Name", 0);
  char definition[256] = {};
  ASSERT_GE(VlnGetIndexDefinition(VlnGetCursorRelation(table->CursorHandle()), "NachNrGr\xF6\xDF" "e", definition,
                                  255, 0, 1),
            0);
  ASSERT_NE(std::string(definition), "Nr;Name") << "the definition differs from the field list";
  EXPECT_EQ(QelGetSortOrderNames(*table), (std::vector<std::string>{"Name", definition}));
}

}  // namespace
