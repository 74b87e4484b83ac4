// Data grids in a data window: a grid on the window's table shows the
// window's data source, a grid on another table gets that table from
// OnGetTable with a data source of its own, which the window frees; the
// window's walk and handlers reach every column editor.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/forms/window/testsupport/GridForms.h"

namespace {

int freedTables = 0;

// A table component whose freeing is counted.
class TCountedTable : public VlnDataSet::TVlnTable {
 public:
  ~TCountedTable() override { ++freedTables; }
};

// Notes each opening and closing of its cursor by its table name.
std::vector<std::string> cursorLog;
class TLoggedTable : public VlnDataSet::TVlnTable {
 protected:
  void OpenCursor(bool infoQuery) override {
    cursorLog.push_back("open " + TableName());
    VlnDataSet::TVlnTable::OpenCursor(infoQuery);
  }
  void CloseCursor() override {
    cursorLog.push_back("close " + TableName());
    VlnDataSet::TVlnTable::CloseCursor();
  }
};

// A grid on the table from top to bottom; its header labels keep the
// element's default size.
std::unique_ptr<TQelConnectionField> GridOn(const std::string& name, const std::string& tableName,
                                            const std::vector<std::string>& fields, int top, int bottom) {
  auto grid =
      GridElement(name, fields, {.top = top, .right = 400, .bottom = bottom, .headerWidth = 300, .headerHeight = 60});
  grid->TableName = tableName;
  return grid;
}

// A form of one page holding the grid Grid1 on the table.
void GridForm(TQelMask& mask, const std::string& tableName, const std::vector<std::string>& fields) {
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 800;
  page->Height = 600;
  page->AddElement(GridOn("Grid1", tableName, fields, 10, 200));
  mask.AddPage(std::move(page));
}

class DataWindowGridTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    auto posten = NewTable("Posten");
    posten->FieldDefsVln().Add("Artikel", dtString, false, 20);
    posten->FieldDefsVln().Add("Menge", dtInteger, false, 0);
    posten->CreateTable();
    freedTables = 0;
  }

  // A window on the form of Grid1 on the window's table, its form class
  // registered under the name, open and on screen with room for the
  // grid's rows.
  std::unique_ptr<TQelDataWindow> ShowGridWindow(const std::string& name, const std::vector<std::string>& fields) {
    TQelMask mask;
    GridForm(mask, "", fields);
    FormClassName = "FormClass_" + name;
    auto window = NewWindow();
    window->LoadForm(WriteForm(mask, name + ".frm"));
    EXPECT_GT(window->RegisterFormClass(), 0);
    window->OpenDataSets();
    window->resize(600, 400);
    window->show();
    window->Open();
    if (QWidget* grid = window->FindControlByName("Grid1")) grid->resize(400, 200);
    QApplication::processEvents();
    return window;
  }
};

TEST_F(DataWindowGridTest, GridTablesAsTheWindowConnectsThem) {
  struct Case {
    std::string tableName;
    std::vector<std::string> fields;
    bool windowSource;
    std::string tableNameAfter;
  };
  const std::vector<Case> cases = {
      {"#", {"Nr", "Name"}, true, ""},
      {"", {"Nr", "Name"}, true, ""},
      {"KUNDEN", {"Nr", "Name"}, true, "KUNDEN"},
      {"Posten", {"Artikel", "Menge"}, false, "Posten"},
  };
  int form = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tableName);
    TQelMask mask;
    GridForm(mask, c.tableName, c.fields);
    const std::string file = WriteForm(mask, "Gitter" + std::to_string(form++) + ".frm");
    std::vector<std::string> asked;
    freedTables = 0;
    {
      // Closing frees the window (and with it the grid's table).
      FormClassName = "FormClass_Gitter" + std::to_string(form);
      auto* window = NewWindow().release();
      window->OnGetTable = [&](TQelDataWindow&, const std::string& name) -> VlnDataSet::TVlnTable* {
        asked.push_back(name);
        auto* table = new TCountedTable;
        table->SetDatabaseName("ProjectDb");
        table->SetTableName(name);
        return table;
      };
      window->LoadForm(file);
      EXPECT_GT(window->RegisterFormClass(), 0);
      auto* grid = dynamic_cast<TQelDataGrid*>(window->FindControlByName("Grid1"));
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(grid->TableName(), c.tableNameAfter);
      EXPECT_EQ(grid->GetDataSource() == window->ControlDataSource(), c.windowSource);
      EXPECT_EQ(grid->ViewColumnCount(), 2);
      EXPECT_EQ(asked.size(), c.windowSource ? 0u : 1u);
      auto* gridTable = dynamic_cast<VlnDataSet::TVlnTable*>(grid->GetDataSource()->DataSet());
      ASSERT_NE(gridTable, nullptr);
      EXPECT_TRUE(window->UsesTable(gridTable));
      window->OpenDataSets();
      EXPECT_TRUE(gridTable->Active());
      // The walk and the handlers reach every column editor.
      for (const char* name : {"Grid1Edit0", "Grid1Edit1", "Grid1Label0"})
        EXPECT_NE(window->FindControlByName(name), nullptr) << name;
      window->show();
      window->Open();
      for (int i = 0; i < grid->DataGridColumns().Count(); ++i)
        EXPECT_TRUE(QelMaskControlOf(grid->DataGridColumns().GetColumn(i)->EditControl())->GetOnEnter()) << i;
      window->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(freedTables, c.windowSource ? 0 : 1);
  }
}

// The main table opens first and closes last; the linked sets open and
// close from the last to the first.
TEST_F(DataWindowGridTest, LinkedSetsOpenAndCloseFromTheLastToTheFirst) {
  auto lager = NewTable("Lager");
  lager->FieldDefsVln().Add("Artikel", dtString, false, 20);
  lager->CreateTable();
  TQelMask mask;
  GridForm(mask, "Posten", {"Artikel"});
  mask.GetPage(0).AddElement(GridOn("Grid2", "Lager", {"Artikel"}, 300, 500));
  auto window = NewWindow();
  auto main = std::make_unique<TLoggedTable>();
  main->SetDatabaseName("ProjectDb");
  main->SetTableName("Kunden");
  window->SetTable(std::move(main));
  window->OnGetTable = [](TQelDataWindow&, const std::string& name) -> VlnDataSet::TVlnTable* {
    auto* table = new TLoggedTable;
    table->SetDatabaseName("ProjectDb");
    table->SetTableName(name);
    return table;
  };
  window->LoadForm(WriteForm(mask));
  cursorLog.clear();
  window->OpenDataSets();
  window->CloseDataSets();
  EXPECT_EQ(cursorLog, (std::vector<std::string>{"open Kunden", "open Lager", "open Posten", "close Lager",
                                                 "close Posten", "close Kunden"}));
}

// A formula column shows its formula's value for each row in view, worked
// out from the row's own values (not the window's current record).
TEST_F(DataWindowGridTest, FormulaColumnsShowTheFormulaOfEachRowInView) {
  auto window = ShowGridWindow("Formeln", {"Name", "=Preis*2", "=Nr*100+Preis"});
  auto* grid = dynamic_cast<TQelDataGrid*>(window->FindControlByName("Grid1"));
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->ViewColumnCount(), 3);
  TQelGridTableModel& model = *grid->Model();
  ASSERT_EQ(model.rowCount(), 2);
  // The fixture's rows: Albrecht at 21, Berger at 5.
  const std::vector<std::vector<std::string>> want = {{"Albrecht", "42", "121"}, {"Berger", "10", "205"}};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_EQ(model.DisplayCellText(row, column), want[static_cast<size_t>(row)][static_cast<size_t>(column)])
          << row << "," << column;
  // Moving the table leaves every row its own value.
  window->MainTable()->Last();
  EXPECT_EQ(model.DisplayCellText(model.ActiveRow(), 1), "10");
  EXPECT_EQ(model.DisplayCellText(0, 1), "42");
  window->close();
}

// A formula column's failure goes into its field as text: a run-time error
// of the language (an expression that compiles and fails while it runs) as
// its message, any other failure (also an expression that does not
// compile) as its message and a full stop.
TEST_F(DataWindowGridTest, FormulaColumnsWriteTheirErrorsIntoTheField) {
  struct Case {
    const char* formula;
    const char* text;
  } cases[] = {
      {"Preis *", "Ungültiger Ausdruck\r\nPreis *\r\nHinter\r\n$Kunden.Preis * \r\nAusdruck nicht vollständig."},
      {"Gibtsnicht.Feld",
       "Ausdruck \"Gibtsnicht.Feld\" auswerten: Ungültiger Ausdruck. Unbekannter Bezeichner \"Gibtsnicht.Feld\"."},
      // A run-time error of the language: its text as it is.
      {"Preis div 0", "Ungültiger Ausdruck\r\nPreis div 0\r\nHinter\r\n$Kunden.Preis Div 0\r\nDivision durch 0"},
      {"Name + Str(1 div (Preis - Preis))",
       "Ungültiger Ausdruck\r\nName + Str(1 div (Preis - Preis))\r\nHinter\r\n$Kunden.Name + Str(1 Div "
       "($Kunden.Preis - $Kunden.Preis))\r\nDivision durch 0"},
  };
  std::vector<std::string> fields = {"Name"};
  for (const Case& c : cases) fields.push_back(std::string("=") + c.formula);
  auto window = ShowGridWindow("Fehler", fields);
  auto* grid = dynamic_cast<TQelDataGrid*>(window->FindControlByName("Grid1"));
  ASSERT_NE(grid, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(grid->Model()->DisplayCellText(0, static_cast<int>(i) + 1), cases[i].text) << cases[i].formula;
  window->close();
}

}  // namespace
