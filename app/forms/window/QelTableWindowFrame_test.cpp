// The frame's table windows over the generated demo, in this process: a
// table opens as a table window in design mode only, and the layout the
// user left comes back with the next open; a data window's sort order
// comes back the same way; only the windows open when the frame closes
// open again with the project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>

#include <algorithm>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/table/VlnTable.h"

namespace {

class TableWindowFrameTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }
  static void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static std::vector<std::string> Captions(TQelTableWindow& window) {
    std::vector<std::string> captions;
    TQelGridTableModel* model = window.QelDataGrid()->Model();
    for (int i = 0; i < model->ColumnCount(); ++i)
      captions.push_back(model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return captions;
  }
  std::vector<std::string> OpenWindows() const {
    std::vector<std::string> names;
    for (QWidget* child : frame->Children())
      if (auto* w = qobject_cast<TQelStandardForm*>(child)) names.push_back(w->ElementName);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The last sort order of the window's main table.
  static std::string SetLastIndex(TQelDataWindow& window) {
    window.MainTable()->UpdateIndexDefs();
    EXPECT_GT(window.MainTable()->IndexDefs().Count(), 0);
    const std::string index = window.MainTable()->IndexDefs()[window.MainTable()->IndexDefs().Count() - 1].Name;
    window.MainTable()->SetIndexName(index);
    return index;
  }
};

TEST_F(TableWindowFrameTest, ATableOpensInDesignModeAndItsLayoutComesBack) {
  ScopedMessageAnswers answers;
  auto* window = dynamic_cast<TQelTableWindow*>(frame->OpenElementWindow("Kunden", 3, 0));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->WindowKind, 3);
  EXPECT_EQ(window->EditorFlag, 0);
  EXPECT_EQ(window->windowTitle(), TQelFrame::GetWindowCaption("Kunden", 3, 0));
  EXPECT_TRUE(window->MainTable()->Active());
  EXPECT_NE(window->SubWindow(), nullptr);
  ASSERT_NE(window->QelDataGrid(), nullptr);
  EXPECT_TRUE(window->StandardFormat);
  std::vector<std::string> captions = Captions(*window);
  ASSERT_GE(captions.size(), 2u);
  window->QelDataGrid()->View()->horizontalHeader()->moveSection(0, 1);
  std::swap(captions[0], captions[1]);
  window->MainTable()->UpdateIndexDefs();
  ASSERT_GT(window->MainTable()->IndexDefs().Count(), 0);
  const std::string index = window->MainTable()->IndexDefs()[window->MainTable()->IndexDefs().Count() - 1].Name;
  window->MainTable()->SetIndexName(index);
  ASSERT_EQ(Captions(*window), captions);
  EXPECT_TRUE(frame->CloseWindow(window));
  Settle();

  auto* saved = dynamic_cast<TQelTableWindowConfiguration*>(frame->WindowConfiguration().Find("Kunden", 3, 0));
  ASSERT_NE(saved, nullptr);
  EXPECT_GT(saved->GridMask->GetPageCount(), 0);
  auto* again = dynamic_cast<TQelTableWindow*>(frame->OpenElementWindow("Kunden", 3, 0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Captions(*again), captions);
  EXPECT_EQ(again->MainTable()->IndexName(), index);
  EXPECT_FALSE(again->StandardFormat);
  EXPECT_TRUE(frame->CloseWindow(again));
  Settle();
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();

  // The user mode shows no table window, and says nothing.
  frame->SetUserMode(2);
  EXPECT_EQ(frame->OpenElementWindow("Kunden", 3, 0), nullptr);
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

TEST_F(TableWindowFrameTest, ADataWindowsSortOrderComesBack) {
  ScopedMessageAnswers answers;
  auto* window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(window, nullptr);
  window->MainTable()->UpdateIndexDefs();
  ASSERT_GT(window->MainTable()->IndexDefs().Count(), 0);
  const std::string index = window->MainTable()->IndexDefs()[window->MainTable()->IndexDefs().Count() - 1].Name;
  window->MainTable()->SetIndexName(index);
  EXPECT_TRUE(frame->CloseWindow(window));
  Settle();
  auto* again = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->MainTable()->IndexName(), index);
  // The sort-order box shows it: its last entry.
  QComboBox* box = again->Menus().SortOrderComboBox;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->currentIndex(), again->MainTable()->IndexDefs().Count());
  EXPECT_GT(box->currentIndex(), 0);
}

// A window the user closed comes back with the project only when it was
// still open as the frame closed, however soon before the frame's close
// it went (its sub-window is not gone yet then); once opened again it has
// its sort order back.
TEST_F(TableWindowFrameTest, OnlyTheWindowsOpenAtTheFramesCloseReopenWithTheProject) {
  struct Case {
    const char* name;
    bool settleBeforeFrameCloses;
  };
  const Case cases[] = {{"closed just before the frame", false}, {"closed earlier", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedMessageAnswers answers;
    if (frame->Project() == nullptr) {
      ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
    }
    frame->show();
    ASSERT_EQ(OpenWindows(), std::vector<std::string>{});
    auto* closed = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
    auto* kept = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Artikel.Artikel", 4, 0));
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(kept, nullptr);
    const std::string index = SetLastIndex(*closed);
    EXPECT_TRUE(frame->CloseWindow(closed));
    if (c.settleBeforeFrameCloses) Settle();
    EXPECT_TRUE(frame->close());
    Settle();
    EXPECT_EQ(frame->Project(), nullptr);

    ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
    Settle();
    EXPECT_EQ(OpenWindows(), std::vector<std::string>{"Artikel.Artikel"});
    auto* again = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->MainTable()->IndexName(), index);
    EXPECT_TRUE(frame->CloseAllWindows());
    Settle();
    EXPECT_TRUE(frame->close());
    Settle();
    EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
  }
}

}  // namespace
