// The data window's status bar as a person sees it: its five panels follow
// the table, the hint follows the mouse over the panels, and the hint of
// the menu entry or tool button under the mouse shows in the bar until the
// mouse leaves it.
#include "app/forms/window/QelDataWindowStatusBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "engine/api/VlnEngineApi.h"

namespace {

// Drives the status bar of a data window with simulated mouse moves and reads back its panel
// texts, tool tip and message. SetUp opens the window's data sets and then takes the bar from the
// window; TearDown frees the window before the base fixture goes, after which bar must not be
// used. The bar has no parent and starts hidden, so the test that moves the mouse over it shows it
// first.
class DataWindowStatusBarTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    // A fatal failure in the base SetUp returns only from there; without this check the window
    // would be built on a half-finished fixture.
    if (HasFatalFailure()) return;
    window = NewWindow();
    window->OpenDataSets();
    bar = dynamic_cast<TQelDataWindowStatusBar*>(window->GetStatusBar());
    ASSERT_NE(bar, nullptr);
  }
  void TearDown() override {
    window.reset();
    DataWindowTest::TearDown();
  }
  std::vector<std::string> Panels() {
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) texts.push_back(bar->Panel(i)->text().toStdString());
    return texts;
  }
  std::unique_ptr<TQelDataWindow> window;
  TQelDataWindowStatusBar* bar = nullptr;
};

TEST_F(DataWindowStatusBarTest, ThePanelsFollowTheTableAndTheBarWaitsForTheFrame) {
  EXPECT_EQ(bar->objectName(), "DataWndStatusBar");
  EXPECT_FALSE(bar->isVisible()) << "hidden until the frame docks it";
  EXPECT_EQ(bar->parentWidget(), nullptr) << "no part of the window's own widgets";
  EXPECT_EQ(Panels(), (std::vector<std::string>{"", "Sequenznummer 1", "Satznummer 1", "Datensätze 2", "Alle"}));
  VlnDataSet::TVlnTable& table = *window->MainTable();
  // The mark goes by the physical record number, so record 2 is marked while the table still
  // stands on record 1.
  const int32_t second = 2;
  VlnMarkRecords(table.CursorHandle(), &second, 1);
  table.Next();
  // Marking and moving are done behind the window's back, so it has to be told to read the texts
  // again.
  window->UpdateStatusBar();
  EXPECT_EQ(Panels(), (std::vector<std::string>{"*", "Sequenznummer 2", "Satznummer 2", "Datensätze 2", "Alle"}));
  window->Actions().Execute(QStringLiteral("ActViewMarkedOnly"));
  // With only the marked record in view, its position becomes 1 and the count 1, while its
  // physical number stays 2. No update call is needed here: the action refreshes the bar itself.
  EXPECT_EQ(Panels(), (std::vector<std::string>{"*", "Sequenznummer 1", "Satznummer 2", "Datensätze 1", "Auswahl"}));
  const std::vector<int> widths = {bar->Panel(0)->width(), bar->Panel(1)->width(), bar->Panel(2)->width(),
                                   bar->Panel(3)->width(), bar->Panel(4)->width()};
  EXPECT_EQ(widths, (std::vector<int>{20, 200, 200, 200, 50}));
}

TEST_F(DataWindowStatusBarTest, TheHintFollowsTheMouseOverThePanels) {
  // The panels take 20 + 3 * 200 + 50 = 670 pixels; 800 leaves room to the right of them for the
  // last check.
  bar->resize(800, 24);
  bar->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
  const char* const hints[] = {
      "Aktueller Datensatz markiert (*)",
      "Position des selektierten Datensatzes in Abhängigkeit zur eingestellten Sortierung",
      "Physikalische Satznummer des selektierten Datensatzes (unabhängig von der eingestellten Sortierung)",
      "Anzahl der angezeigten Datensätze",
      "Ansicht - Alle oder Auswahl (nur markierte Datensätze)",
  };
  // Back and forth, so that each hint replaces another.
  for (int i : {0, 3, 1, 4, 2, 0}) {
    SCOPED_TRACE(i);
    // The panels let mouse events through, so the move is sent to the bar, in whose coordinates
    // the panels' geometry is given.
    QTest::mouseMove(bar, bar->Panel(i)->geometry().center());
    EXPECT_EQ(bar->toolTip().toStdString(), hints[i]);
  }
  QTest::mouseMove(bar, QPoint(bar->width() - 2, 5));
  EXPECT_EQ(bar->toolTip().toStdString(), hints[4]) << "beyond the panels";
  bar->hide();
}

TEST_F(DataWindowStatusBarTest, MenuEntriesAndToolButtonsShowTheirHintsByMouse) {
  // Design mode's bar and menu, then the standard user-mode ones, which
  // the window builds anew.
  for (uint8_t mode : {uint8_t{0}, uint8_t{2}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    window->SetUserMode(mode);
    QToolBar* tools = window->GetToolBar();
    ASSERT_NE(tools, nullptr);
    QAction* search = window->Actions().Action("ActSearchByCondition");
    ASSERT_NE(search, nullptr);
    ASSERT_FALSE(search->statusTip().isEmpty());
    QToolButton* button = nullptr;
    // The button is found by its status tip, the same text the hint is later compared with.
    for (QToolButton* b : tools->findChildren<QToolButton*>())
      if (b->statusTip() == search->statusTip()) button = b;
    ASSERT_NE(button, nullptr);
    tools->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    // The mouse is parked in the bar's corner and the message cleared first, so that the next move
    // really enters the button and an older hint cannot pass for the new one.
    QTest::mouseMove(tools, QPoint(tools->width() - 1, tools->height() - 1));
    bar->clearMessage();
    QTest::mouseMove(button, button->rect().center());
    EXPECT_EQ(bar->currentMessage(), search->statusTip());
    QTest::mouseMove(tools, QPoint(tools->width() - 1, tools->height() - 1));
    EXPECT_EQ(bar->currentMessage(), "") << "the hint goes with the mouse";
    tools->hide();

    // "&Suchen" and its entry "Mit &Bedingung...".
    QMenu* menu = nullptr;
    for (QAction* item : window->GetMenuBar()->actions())
      if (item->menu() != nullptr && item->text() == QStringLiteral("&Suchen")) menu = item->menu();
    ASSERT_NE(menu, nullptr);
    QAction* entry = nullptr;
    for (QAction* item : menu->actions())
      if (item->text() == search->text()) entry = item;
    ASSERT_NE(entry, nullptr);
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // actionGeometry is relative to the menu, as is the position mouseMove takes.
    QTest::mouseMove(menu, menu->actionGeometry(entry).center());
    EXPECT_EQ(bar->currentMessage(), search->statusTip());
    menu->hide();
    // No mouse move follows here; hiding the menu alone has to clear the hint, through its
    // aboutToHide signal.
    EXPECT_EQ(bar->currentMessage(), "");
  }
}

}  // namespace
