// Which record a formula reads when its table is open more than once: the
// window's current record first, then the grids' own tables (each on the
// row it stands on), then the project's tables.  (A field name that two
// different tables hold is ambiguous to the language whatever the order:
// the formulas name their tables.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/forms/window/testsupport/GridForms.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

class DataWindowFormulaTablesTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    auto posten = NewTable("Posten");
    posten->FieldDefsVln().Add("Name", dtString, false, 20);
    posten->FieldDefsVln().Add("Menge", dtInteger, false, 0);
    posten->CreateTable();
    posten->Open();
    for (auto [name, menge] : {std::pair{"Schraube", 7}, std::pair{"Mutter", 3}}) {
      posten->Append();
      posten->FieldByName("Name")->SetAsString(name);
      posten->FieldByName("Menge")->SetAsInteger(menge);
      posten->Post();
    }
    posten->Close();
    auto lager = NewTable("Lager");
    lager->FieldDefsVln().Add("Menge", dtInteger, false, 0);
    lager->FieldDefsVln().Add("Regal", dtString, false, 20);
    lager->CreateTable();
    lager->Open();
    lager->Append();
    lager->FieldByName("Menge")->SetAsInteger(99);
    lager->FieldByName("Regal")->SetAsString("R4");
    lager->Post();
    lager->Close();
  }

  static void AddFormula(TQelMaskPage& page, const std::string& name, const std::string& formula, int top) {
    auto element = std::make_unique<TQelExpressionElement>();
    element->Name = name;
    element->Left = 500;
    element->Top = static_cast<int16_t>(top);
    element->Right = 800;
    element->Bottom = static_cast<int16_t>(top + 40);
    element->Formula = formula;
    element->HasFormula = 1;
    page.AddElement(std::move(element));
  }

  // A grid of one column on a table of its own.
  static void AddGrid(TQelMaskPage& page, const std::string& name, const std::string& table, const std::string& field,
                      int top) {
    auto grid = GridElement(name, {field},
                            {.top = top, .right = 400, .bottom = top + 190, .headerWidth = 300, .headerHeight = 60});
    grid->TableName = table;
    page.AddElement(std::move(grid));
  }

  // The grids (name, table, field) and one formula per name.
  std::string WriteLookupForm(const std::vector<std::vector<std::string>>& grids = {{"Gitter", "Posten", "Menge"}}) {
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 800;
    int top = 10;
    for (const std::vector<std::string>& grid : grids) {
      AddGrid(*page, grid[0], grid[1], grid[2], top);
      top += 200;
    }
    AddFormula(*page, "NameWert", "Kunden.Name", 10);
    AddFormula(*page, "MengeWert", "Posten.Menge", 60);
    AddFormula(*page, "RegalWert", "Lager.Regal", 110);
    mask.AddPage(std::move(page));
    return WriteForm(mask, "Nachschlagen.frm");
  }

  static VlnDataSet::TVlnTable* GridTable(TQelDataWindow& window, const std::string& name) {
    auto* grid = dynamic_cast<TQelDataGrid*>(window.FindControlByName(name));
    if (grid == nullptr || grid->GetDataSource() == nullptr) return nullptr;
    return dynamic_cast<VlnDataSet::TVlnTable*>(grid->GetDataSource()->DataSet());
  }

  std::string Shown(TQelDataWindow& window, const std::string& name) {
    auto* label = qobject_cast<QLabel*>(window.FindControlByName(name));
    return label != nullptr ? label->text().toStdString() : "<fehlt>";
  }
};

TEST_F(DataWindowFormulaTablesTest, TheNearerOfATablesComponentsGivesTheRecord) {
  // The project's tables as the frame lists them: its own components of
  // Kunden and Posten stand on their last rows, the window and the grid on
  // their first.
  auto projectKunden = NewTable("Kunden");
  auto projectPosten = NewTable("Posten");
  auto projectLager = NewTable("Lager");
  for (auto* table : {projectKunden.get(), projectPosten.get()}) {
    table->Open();
    table->Last();
    table->SyncCursor();
  }
  projectLager->Open();
  std::vector<VlnDataSet::TVlnTable*> projectTables = {projectKunden.get(), projectPosten.get(), projectLager.get()};

  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->ProjectTables = &projectTables;
  window->OnGetTable = [this](TQelDataWindow&, const std::string& name) { return NewTable(name).release(); };
  window->LoadForm(WriteLookupForm());
  window->OpenDataSets();
  window->Open();
  VlnDataSet::TVlnTable* gridTable = GridTable(*window, "Gitter");
  ASSERT_NE(gridTable, nullptr);

  struct Step {
    const char* what;
    bool gridToLast;
    const char* name;
    const char* menge;
  };
  const Step steps[] = {
      // Kunden: the window's record, not the project's component's.
      // Posten: the grid's row, not the project's component's.
      {"grid on its first row", false, "Albrecht", "7"},
      {"grid moved to its last row", true, "Albrecht", "3"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.gridToLast) {
      gridTable->Last();
      projectPosten->First();
      projectPosten->SyncCursor();
    }
    window->RefreshFormulas();
    EXPECT_EQ(Shown(*window, "NameWert"), step.name);
    EXPECT_EQ(Shown(*window, "MengeWert"), step.menge);
    // A table only the project has open is read there.
    EXPECT_EQ(Shown(*window, "RegalWert"), "R4");
  }
  EXPECT_TRUE(answers.Asked().empty());
  window->close();
  for (auto* table : {projectKunden.get(), projectPosten.get(), projectLager.get()}) table->Close();
}

// The middle level stands between the window's record and the project's
// tables whatever the spelling of the grid's table and whether or not the
// project has that table open: the formula follows the grid's row.
TEST_F(DataWindowFormulaTablesTest, AGridsOwnTableGivesItsRowWithOrWithoutTheProjects) {
  struct Case {
    const char* what;
    const char* gridTable;
    bool projectHasPosten;
  };
  const Case cases[] = {
      {"the grid names its table in small letters", "posten", true},
      {"the project does not list the table", "Posten", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto projectPosten = NewTable("Posten");
    projectPosten->Open();
    std::vector<VlnDataSet::TVlnTable*> projectTables;
    if (c.projectHasPosten) projectTables.push_back(projectPosten.get());
    ScopedMessageAnswers answers;
    auto window = NewWindow();
    window->ProjectTables = &projectTables;
    window->OnGetTable = [this](TQelDataWindow&, const std::string& name) { return NewTable(name).release(); };
    window->LoadForm(WriteLookupForm({{"Gitter", c.gridTable, "Menge"}}));
    window->OpenDataSets();
    window->Open();
    VlnDataSet::TVlnTable* gridTable = GridTable(*window, "Gitter");
    ASSERT_NE(gridTable, nullptr);
    // The project's component always stands on the other row.
    for (bool gridLast : {false, true}) {
      if (gridLast) {
        gridTable->Last();
        projectPosten->First();
      } else {
        gridTable->First();
        projectPosten->Last();
      }
      projectPosten->SyncCursor();
      window->RefreshFormulas();
      EXPECT_EQ(Shown(*window, "MengeWert"), gridLast ? "3" : "7");
      EXPECT_EQ(Shown(*window, "NameWert"), "Albrecht");
    }
    EXPECT_TRUE(answers.Asked().empty());
    window->close();
    projectPosten->Close();
  }
}

}  // namespace
