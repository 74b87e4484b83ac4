// Grid layouts kept by the frame over the generated demo, as a user leaves
// them: columns dragged and sized with the mouse, a page clicked and an
// index chosen in the sort-order box; the window closes, closing the
// project writes the per-user configuration file, and a fresh frame on the
// same project opens the window again exactly as it was left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTabBar>
#include <QTest>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelGridTableView.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/forms/window/testsupport/GridForms.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/HeaderDrag.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/table/VlnTable.h"

namespace {

// What the user sees of a grid: its captions in order and their widths.
struct GridLayout {
  std::vector<std::string> captions;
  std::vector<int> widths;
  bool operator==(const GridLayout&) const = default;
};

void PrintTo(const GridLayout& layout, std::ostream* out) {
  for (size_t i = 0; i < layout.captions.size(); ++i) *out << layout.captions[i] << ":" << layout.widths[i] << " ";
}

GridLayout LayoutOf(TQelDataGrid& grid) {
  GridLayout layout;
  for (int i = 0; i < grid.Model()->ColumnCount(); ++i) {
    layout.captions.push_back(grid.Model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    layout.widths.push_back(grid.GetColumnWidth(i));
  }
  return layout;
}

class GridLayoutsFrameTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    if (!HasFatalFailure()) ShowFrame();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }

  static void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // On screen, as the user has it: a page shows only its own controls.
  void ShowFrame() {
    frame->resize(1200, 900);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }

  std::string ConfigFile() const { return frame->GetUserDataFileName(frame->ProjectFileName, ".cfg"); }

  // Closing the project writes the configuration file; a new frame opens
  // the project and reads it.
  void ReopenProjectInAFreshFrame() {
    ASSERT_TRUE(frame->CloseProject());
    frame.reset();
    Settle();
    frame = std::make_unique<DemoFrameOf<TQelDataWindowFrame>>();
    ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
    ShowFrame();
  }

  // The configuration file as the next opening reads it.
  TQelFormConfiguration* EntryInFile(TQelUIConfiguration& file, const std::string& name, int kind) {
    EXPECT_EQ(TQelConfigurationFile::Load(ConfigFile(), file), TQelConfigurationLoad::Loaded);
    return file.Find(name, kind, 0);
  }

  // The user picks the last order of the sort-order box.
  static std::string ChooseLastIndex(TQelDataWindow& window) {
    QComboBox* box = window.Menus().SortOrderComboBox;
    EXPECT_NE(box, nullptr);
    if (box == nullptr) return {};
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_GT(box->currentIndex(), 0);
    return window.MainTable()->IndexName();
  }

  static TQelDataGrid& GridOf(TQelDataWindow& window, const std::string& name) {
    auto* grid = dynamic_cast<TQelDataGrid*>(window.FindControlByName(name));
    if (grid == nullptr) throw std::runtime_error("no grid " + name);
    return *grid;
  }

  static QHeaderView& HeaderOf(TQelDataGrid& grid) { return *grid.View()->horizontalHeader(); }

  // The user drags the column at `from` to `to`, then the right edge of the
  // column that has come to `from` by `widen` pixels; the grid as it is then.
  static GridLayout DragColumn(TQelDataGrid& grid, int from, int to, int widen) {
    DragHeaderSection(HeaderOf(grid), from, to);
    DragHeaderEdge(HeaderOf(grid), from, widen);
    return LayoutOf(grid);
  }

  // The user picks the last order of the sort-order box and closes the
  // window; then the project closes and opens again in a fresh frame.
  void LeaveWithTheLastOrder(TQelDataWindow& window, std::string& index) {
    index = ChooseLastIndex(window);
    ASSERT_FALSE(index.empty());
    EXPECT_TRUE(frame->CloseWindow(&window));
    Settle();
    ReopenProjectInAFreshFrame();
  }
};

TEST_F(GridLayoutsFrameTest, ADataWindowsGridsPageAndOrderComeBackFromTheFramesFile) {
  // The Kunden form as two grids on the two pages of a page control.
  TQelMask mask;
  AddTwoGrids(mask, true, {"Nr", "Name", "Ort"}, {"Ort", "Name"});
  TQelFormFile::Save(demo.File("Kunden.frm"), mask);
  ScopedMessageAnswers answers;
  auto* window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->PageControl(), nullptr);
  TQelDataGrid& grid1 = GridOf(*window, "Grid1");
  const int nameWidth = grid1.GetColumnWidth(1);
  const GridLayout left1 = DragColumn(grid1, 2, 0, 45);
  ASSERT_EQ(left1.captions, (std::vector<std::string>{"Ort", "Nr", "Name"}));
  ASSERT_EQ(left1.widths[2], nameWidth + 45);

  QTabBar* tabs = window->PageControl()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  ASSERT_EQ(window->PageControl()->currentIndex(), 1);
  TQelDataGrid& grid2 = GridOf(*window, "Grid2");
  ASSERT_TRUE(grid2.isVisible());
  const GridLayout left2 = DragColumn(grid2, 0, 1, -20);
  ASSERT_EQ(left2.captions, (std::vector<std::string>{"Name", "Ort"}));
  std::string index;
  ASSERT_NO_FATAL_FAILURE(LeaveWithTheLastOrder(*window, index));
  {
    TQelUIConfiguration file;
    auto* entry = dynamic_cast<TQelDataWindowConfiguration*>(EntryInFile(file, "Kunden.Kunden", 4));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->PageIndex, 1);
    EXPECT_EQ(entry->SortOrder, index);
    ASSERT_EQ(entry->GridFormats.Formats.size(), 2u);
  }

  auto* again = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(LayoutOf(GridOf(*again, "Grid1")), left1);
  EXPECT_EQ(LayoutOf(GridOf(*again, "Grid2")), left2);
  EXPECT_EQ(again->PageControl()->currentIndex(), 1);
  EXPECT_EQ(again->MainTable()->IndexName(), index);
  EXPECT_TRUE(frame->CloseWindow(again));
  Settle();
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

TEST_F(GridLayoutsFrameTest, ATableWindowsColumnsAndOrderComeBackFromTheFramesFile) {
  ScopedMessageAnswers answers;
  auto* window = dynamic_cast<TQelTableWindow*>(frame->OpenElementWindow("Kunden", 3, 0));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->QelDataGrid(), nullptr);
  TQelDataGrid& grid = *window->QelDataGrid();
  const GridLayout standard = LayoutOf(grid);
  ASSERT_EQ(standard.captions, (std::vector<std::string>{"Nr", "Name", "Ort"}));
  const GridLayout left = DragColumn(grid, 0, 2, 30);
  ASSERT_EQ(left.captions, (std::vector<std::string>{"Name", "Ort", "Nr"}));
  ASSERT_EQ(left.widths[0], standard.widths[1] + 30);
  EXPECT_TRUE(window->FormatChanged);
  EXPECT_FALSE(window->StandardFormat);
  std::string index;
  ASSERT_NO_FATAL_FAILURE(LeaveWithTheLastOrder(*window, index));
  {
    TQelUIConfiguration file;
    auto* entry = dynamic_cast<TQelTableWindowConfiguration*>(EntryInFile(file, "Kunden", 3));
    ASSERT_NE(entry, nullptr);
    EXPECT_GT(entry->GridMask->GetPageCount(), 0);
    EXPECT_EQ(entry->SortOrder, index);
    EXPECT_EQ(entry->PageIndex, -1);
  }

  auto* again = dynamic_cast<TQelTableWindow*>(frame->OpenElementWindow("Kunden", 3, 0));
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->QelDataGrid(), nullptr);
  EXPECT_EQ(LayoutOf(*again->QelDataGrid()), left);
  EXPECT_EQ(again->MainTable()->IndexName(), index);
  EXPECT_FALSE(again->StandardFormat);
  EXPECT_FALSE(again->FormatChanged);
  EXPECT_TRUE(frame->CloseWindow(again));
  Settle();
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

}  // namespace
