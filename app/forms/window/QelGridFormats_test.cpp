// Grid layouts, sort order and page kept with a data window's configuration:
// a window with two grids on the pages of a page control is changed as a
// user changes it, saved through the configuration file's bytes and opened
// afresh; then the cases of restoring a layout the form no longer matches.
#include "app/forms/window/QelGridFormats.h"

#include <gtest/gtest.h>

#include <QHeaderView>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/forms/window/testsupport/GridForms.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"

namespace {

class GridFormatsTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    auto kunden = NewTable();
    kunden->AddIndex("NachName", "Name", 0);
  }

  // Grid1 (Nr, Name, Ort) on the first page and Grid2 (Preis, Nr) on the
  // second page of a page control; without pages both grids on the form.
  std::string WriteGridForm(bool pages) {
    TQelMask mask;
    AddTwoGrids(mask, pages, {"Nr", "Name", "Ort"}, {"Preis", "Nr"});
    return WriteForm(mask, pages ? "Seiten.frm" : "Gitter.frm");
  }

  std::unique_ptr<TQelDataWindow> OpenWindow(const std::string& file, const TQelFormConfiguration* saved) {
    // A class of its own per window: a class is registered once.
    FormClassName = "FormClass_Kunden_Gitter" + std::to_string(++windows_);
    auto window = NewWindow();
    window->ElementName = "Kunden.Eingabe";
    window->LoadForm(file);
    EXPECT_GT(window->RegisterFormClass(), 0);
    if (const auto* data = dynamic_cast<const TQelDataWindowConfiguration*>(saved))
      window->MainTable()->SetIndexName(data->SortOrder);  // as the frame connects it
    window->OpenDataSets();
    window->show();
    window->ApplyConfiguration(saved);
    return window;
  }

  int windows_ = 0;

  static TQelDataGrid& GridOf(TQelDataWindow& window, const std::string& name) {
    auto* grid = dynamic_cast<TQelDataGrid*>(window.FindControlByName(name));
    if (grid == nullptr) throw std::runtime_error("no grid " + name);
    return *grid;
  }

  static std::vector<std::string> Captions(TQelDataGrid& grid) {
    std::vector<std::string> captions;
    for (int i = 0; i < grid.Model()->ColumnCount(); ++i)
      captions.push_back(grid.Model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return captions;
  }

  // The saved entry as the next opening reads it from the file.
  static std::unique_ptr<TQelDataWindowConfiguration> ThroughFile(TQelDataWindow& window) {
    TQelUIConfiguration config;
    config.Entries.push_back(TQelUIConfiguration::CreateEntry(4, 0));
    window.SaveConfiguration(*config.Entries.back(), 0);
    TQelUIConfiguration back;
    EXPECT_EQ(TQelConfigurationFile::FromBytes(TQelConfigurationFile::ToBytes(config), back),
              TQelConfigurationLoad::Loaded);
    for (auto& e : back.Entries)
      if (auto* data = dynamic_cast<TQelDataWindowConfiguration*>(e.get())) {
        e.release();
        return std::unique_ptr<TQelDataWindowConfiguration>(data);
      }
    ADD_FAILURE() << "no data window entry";
    return std::make_unique<TQelDataWindowConfiguration>();
  }
};

TEST_F(GridFormatsTest, MovedAndSizedColumnsPageAndIndexComeBackInAFreshWindow) {
  const std::string file = WriteGridForm(true);
  auto window = OpenWindow(file, nullptr);
  TQelDataGrid& grid1 = GridOf(*window, "Grid1");
  TQelDataGrid& grid2 = GridOf(*window, "Grid2");
  grid1.View()->horizontalHeader()->moveSection(2, 0);
  grid1.View()->horizontalHeader()->resizeSection(1, 155);
  grid2.View()->horizontalHeader()->moveSection(0, 1);
  grid2.View()->horizontalHeader()->resizeSection(0, 66);
  window->PageControl()->ShowPage(1);
  window->MainTable()->SetIndexName("NachName");
  ASSERT_EQ(Captions(grid1), (std::vector<std::string>{"Ort", "Nr", "Name"}));

  auto saved = ThroughFile(*window);
  EXPECT_EQ(saved->GridFormats.FormName, "Kunden.Eingabe");
  ASSERT_EQ(saved->GridFormats.Formats.size(), 2u);
  const TQelGridFormat& format1 = *saved->GridFormats.Formats[0];
  EXPECT_EQ(format1.GridName, "Grid1");
  ASSERT_EQ(format1.Columns.size(), 3u);
  // Column names are the headers' names, given when the columns were made.
  EXPECT_EQ(format1.Columns[0].Name, "Grid1Label2");
  EXPECT_EQ(format1.Columns[0].Caption, "Ort");
  EXPECT_EQ(format1.Columns[0].Text3, "");
  EXPECT_EQ(format1.Columns[1].Width, 155);
  EXPECT_EQ(saved->SortOrder, "NachName");
  EXPECT_EQ(saved->PageIndex, 1);
  window.reset();

  auto fresh = OpenWindow(file, saved.get());
  TQelDataGrid& again1 = GridOf(*fresh, "Grid1");
  TQelDataGrid& again2 = GridOf(*fresh, "Grid2");
  EXPECT_EQ(Captions(again1), (std::vector<std::string>{"Ort", "Nr", "Name"}));
  EXPECT_EQ(again1.GetColumnWidth(1), 155);
  EXPECT_EQ(Captions(again2), (std::vector<std::string>{"Nr", "Preis"}));
  EXPECT_EQ(again2.GetColumnWidth(0), 66);
  EXPECT_EQ(fresh->PageControl()->currentIndex(), 1);
  EXPECT_EQ(fresh->MainTable()->IndexName(), "NachName");
  // Ordered by name: Albrecht before Berger, whatever the physical order.
  EXPECT_EQ(fresh->MainTable()->FieldByName("Name")->AsString(), "Albrecht");
  // The rows under the moved headers are still their fields.
  EXPECT_EQ(again1.Model()->data(again1.Model()->index(0, 0)).toString().toStdString(), "Bonn");
}

TEST_F(GridFormatsTest, RestoringLayoutsTheFormNoLongerMatches) {
  struct Column {
    std::string name;
    int width;
  };
  struct Case {
    const char* what;
    std::string gridName;
    std::vector<Column> columns;
    std::vector<std::string> grid1;
    std::vector<int> widths1;
    size_t columnsLeft;  // the format's columns after applying
  };
  const std::vector<Case> cases = {
      {"a lost column leaves the saved format", "Grid1",
       {{"Grid1Label2", 90}, {"Grid1LabelWeg", 50}, {"Grid1Label0", 70}},
       {"Ort", "Nr", "Name"}, {90, 70, -1}, 2},
      {"names in other case match", "GRID1",
       {{"grid1label1", 111}, {"GRID1LABEL2", 99}},
       {"Name", "Ort", "Nr"}, {111, 99, -1}, 2},
      {"a grid the file does not name keeps its layout", "Grid9",
       {{"Grid1Label2", 90}},
       {"Nr", "Name", "Ort"}, {-1, -1, -1}, 1},
  };
  const std::string file = WriteGridForm(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = OpenWindow(file, nullptr);
    TQelDataGrid& grid1 = GridOf(*window, "Grid1");
    std::vector<int> before;
    for (int i = 0; i < 3; ++i) before.push_back(grid1.GetColumnWidth(i));
    TQelGridFormatList list;
    auto format = std::make_unique<TQelGridFormat>();
    format->GridName = c.gridName;
    for (const Column& column : c.columns) format->AddColumn(column.name, "", column.width, "");
    list.Formats.push_back(std::move(format));
    window->ApplyGridFormats(list);
    EXPECT_EQ(Captions(grid1), c.grid1);
    for (int i = 0; i < 3; ++i) {
      const int expected = c.widths1[static_cast<size_t>(i)];
      if (expected >= 0) {
        EXPECT_EQ(grid1.GetColumnWidth(i), expected) << i;
      }
    }
    EXPECT_EQ(list.Formats[0]->Columns.size(), c.columnsLeft);
    // Grid2 was named nowhere.
    EXPECT_EQ(Captions(GridOf(*window, "Grid2")), (std::vector<std::string>{"Preis", "Nr"}));
  }
}

TEST_F(GridFormatsTest, WithoutAPageControlNoPageIsSavedOrShown) {
  auto window = OpenWindow(WriteGridForm(false), nullptr);
  ASSERT_EQ(window->PageControl(), nullptr);
  auto saved = ThroughFile(*window);
  EXPECT_EQ(saved->PageIndex, -1);
  saved->PageIndex = 3;
  window->ApplyConfiguration(saved.get());  // nothing to show, nothing fails
}

TEST_F(GridFormatsTest, AVersion18FileShowsTheFirstPage) {
  const std::string file = WriteGridForm(true);
  auto window = OpenWindow(file, nullptr);
  window->PageControl()->ShowPage(1);
  TQelDataWindowConfiguration current;
  window->SaveConfiguration(current, 0);
  ASSERT_EQ(current.PageIndex, 1);
  // A version-18 record ends before the page index.
  ThvMemoryStream old;
  current.WriteToStream(old);
  old.SetSize(old.GetSize() - 4);
  old.SetPosition(0);
  TQelDataWindowConfiguration read;
  read.ReadFromStream(old, 18);
  EXPECT_EQ(read.PageIndex, 0);
  window->ApplyConfiguration(&read);
  EXPECT_EQ(window->PageControl()->currentIndex(), 0);
}

TEST_F(GridFormatsTest, FindingAColumnByItsHeadersName) {
  auto window = OpenWindow(WriteGridForm(false), nullptr);
  TQelDataGrid& grid = GridOf(*window, "Grid2");
  EXPECT_EQ(QelFindGridColumnIndex("Grid2Label1", grid), 1);
  EXPECT_EQ(QelFindGridColumnIndex("grid2label0", grid), 0);
  EXPECT_EQ(QelFindGridColumnIndex("Grid2Edit0", grid), -1);
  EXPECT_EQ(QelFindGridColumnIndex("", grid), -1);
}

// Names are 8-bit Windows-1252 text; the cases are written in UTF-8.
std::string Ansi(const char* utf8) { return hvUtf8ToAnsi(utf8); }

// The case folding of a column's name: letters of Windows-1252 match their
// other case, umlauts and the accented capitals too; ß has no capital and
// matches only itself (never "SS"); a non-letter is never folded to another
// character (× and ÷ sit where a capital and its small letter would).
struct FoldCase {
  const char* header;
  const char* saved;
  bool match;
};
const FoldCase kFoldCases[] = {
    {"Ärger", "ärger", true}, {"ärger", "ÄRGER", true}, {"Öl", "öL", true},
    {"Öl", "oL", false},      {"Maß", "MAß", true},     {"Maß", "MASS", false},
    {"Maß", "Mass", false},   {"Œuvre", "œUVRE", true}, {"Ÿ-Spalte", "ÿ-spalte", true},
    {"Nr.1", "NR.1", true},   {"Nr.1", "Nr,1", false},  {"×", "÷", false},
    {"Ü2", "ü2", true},       {"Ü2", "Ü3", false},
};

TEST_F(GridFormatsTest, AColumnNameMatchesInTheOtherCaseOfWindows1252) {
  auto window = OpenWindow(WriteGridForm(false), nullptr);
  TQelDataGrid& grid = GridOf(*window, "Grid1");
  TQelLabel* first = grid.DataGridColumns().GetColumn(0)->FormatControl();
  ASSERT_NE(first, nullptr);
  for (const FoldCase& c : kFoldCases) {
    SCOPED_TRACE(std::string(c.header) + " / " + c.saved);
    first->SetQelName(Ansi(c.header));
    EXPECT_EQ(QelFindGridColumnIndex(Ansi(c.saved), grid), c.match ? 0 : -1);
  }
}

// The restore path folds the same way, for the grid's name and its
// columns' names: the saved layout of a grid named in the other case comes
// back, a name that only looks alike leaves the grid as it was.
TEST_F(GridFormatsTest, ASavedLayoutFindsItsGridAndColumnsInTheOtherCaseOfWindows1252) {
  // A grid name the language cannot take is reported as the form's class
  // registers: its layout is found all the same.
  ScopedMessageAnswers boxes;
  for (const FoldCase& c : kFoldCases) {
    SCOPED_TRACE(std::string(c.header) + " / " + c.saved);
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1000;
    page->Height = 800;
    page->AddElement(GridElement(Ansi(c.header), {"Nr", "Name", "Ort"}));
    mask.AddPage(std::move(page));
    auto window = OpenWindow(WriteForm(mask, "Faltung.frm"), nullptr);
    TQelDataGrid& grid = GridOf(*window, Ansi(c.header));
    const std::vector<int> before = {grid.GetColumnWidth(0), grid.GetColumnWidth(1), grid.GetColumnWidth(2)};
    // The headers are named after their grid, as the window saves them.
    TQelDataWindowConfiguration saved;
    saved.Name = "Kunden.Eingabe";
    saved.GridFormats.FormName = "Kunden.Eingabe";
    auto format = std::make_unique<TQelGridFormat>();
    format->GridName = Ansi(c.saved);
    format->AddColumn(Ansi(c.saved) + "Label2", "Ort", 91, "");
    format->AddColumn(Ansi(c.saved) + "LABEL0", "Nr", 73, "");
    saved.GridFormats.Formats.push_back(std::move(format));
    window->ApplyConfiguration(&saved);
    if (c.match) {
      EXPECT_EQ(Captions(grid), (std::vector<std::string>{"Ort", "Nr", "Name"}));
      EXPECT_EQ(grid.GetColumnWidth(0), 91);
      EXPECT_EQ(grid.GetColumnWidth(1), 73);
    } else {
      EXPECT_EQ(Captions(grid), (std::vector<std::string>{"Nr", "Name", "Ort"}));
      EXPECT_EQ((std::vector<int>{grid.GetColumnWidth(0), grid.GetColumnWidth(1), grid.GetColumnWidth(2)}), before);
    }
    // The saved record itself is left as it was read.
    EXPECT_EQ(saved.GridFormats.Formats[0]->Columns.size(), 2u);
  }
}

}  // namespace
