// The frame's child and element windows, its design-mode actions and its
// services, over a test window with a menu, a tool bar and a status bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelProjectImages.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "app/ui/QelCurrentPrinter.h"
#include "app/ui/QelFrameMessage.h"
#include "app/ui/QelUrlOpener.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/TempDir.h"

namespace {

class TestWindow : public TQelStandardForm {
 public:
  TestWindow(int32_t kind, const std::string& name, uint8_t editor, bool bars) {
    WindowKind = kind;
    ElementName = name;
    EditorFlag = editor;
    setWindowTitle(TQelFrame::GetWindowCaption(name, kind, editor));
    if (bars) {
      menu_ = new QMenuBar(this);
      menu_->hide();
      QMenu* edit = menu_->addMenu(QStringLiteral("&Bearbeiten"));
      edit->menuAction()->setProperty("GroupIndex", 5);
      QMenu* help = menu_->addMenu(QStringLiteral("Fenster&hilfe"));
      help->menuAction()->setProperty("GroupIndex", 51);
      toolBar_ = new QToolBar(this);
      toolBar_->setObjectName(QStringLiteral("WindowToolBar"));
      toolBar_->addAction(QStringLiteral("Suchen"));
      toolBar_->hide();
      statusBar_ = new QStatusBar(this);
      statusBar_->setObjectName(QStringLiteral("WindowStatusBar"));
      statusBar_->hide();
    }
  }
  QStatusBar* GetStatusBar() override { return statusBar_; }
  QToolBar* GetToolBar() override { return toolBar_; }
  QMenuBar* GetMenuBar() override { return menu_; }
  bool CloseQuery() override { return !refuse; }
  bool UsesTable(const VlnDataSet::TVlnTable* /*table*/) override { return usesTable; }

  bool refuse = false;
  bool usesTable = false;

 private:
  QMenuBar* menu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
};

// A frame whose element windows are test windows; counts what it makes.
class TestFrame : public TQelFrame {
 public:
  TQelStandardForm* MakeElementWindow(const std::string& name, int32_t kind, uint8_t designFlag) override {
    if (kind == 7) return nullptr;  // a kind whose class is not built
    ++made;
    return new TestWindow(kind, name, designFlag, false);
  }
  int made = 0;
};

class QelFrameWindowsTest : public ::testing::Test {
 protected:
  QelFrameWindowsTest() : xdg_("XDG_CONFIG_HOME", dir.Path().string()) {
    frame.resize(800, 600);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
  }

  TestWindow* Show(int32_t kind, const std::string& name, uint8_t editor = 0, bool bars = false) {
    auto* window = new TestWindow(kind, name, editor, bars);
    frame.ShowChildWindow(window);
    Settle();
    return window;
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::vector<std::string> Tabs() const {
    std::vector<std::string> out;
    for (int i = 0; i < frame.FrameTabControl()->count(); ++i)
      out.push_back(frame.FrameTabControl()->tabText(i).toStdString());
    return out;
  }
  std::vector<std::string> MenuTitles() const {
    std::vector<std::string> out;
    for (QAction* a : frame.menuBar()->actions())
      if (a->isVisible()) out.push_back(a->text().toStdString());
    return out;
  }
  // A project with table "Kunden" holding a form, a module and a job.
  void GiveProject() {
    project.Name = "Test";
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = "Kunden";
    family->FileName = dir.File("Kunden.dat");
    auto form = std::make_unique<TQelProjectForm>();
    form->Name = "Eingabe";
    family->AddElement(std::move(form));
    auto module = std::make_unique<TQelProjectModule>();
    module->Name = "Modul";
    family->AddElement(std::move(module));
    auto report = std::make_unique<TQelProjectReport>();
    report->Name = "Liste";
    family->AddElement(std::move(report));
    project.AddFamily(std::move(family));
    frame.ProjectWindow()->SetProject(&project);
  }

  TempDir dir;
  ScopedEnv xdg_;
  TQelProject project;
  TestFrame frame;
};

TEST_F(QelFrameWindowsTest, PlacementFollowsTheUserModeValueAndTheActiveWindow) {
  frame.BuildDesignMenus();
  TQelUIConfiguration& config = frame.WindowConfiguration();
  auto entry = std::make_unique<TQelFormConfiguration>();
  entry->Name = "Kunden.Eingabe";
  entry->Kind = 4;
  entry->Left = 30;
  entry->Top = 40;
  entry->Width = 300;
  entry->Height = 200;
  config.MoveToFront(std::move(entry));

  struct Case {
    uint8_t userMode;
    bool maximised;
    bool placed;
  };
  for (const Case& c : {Case{1, true, false}, Case{2, false, true}, Case{0, false, true}}) {
    frame.UserMode = c.userMode;
    TestWindow* w = Show(4, "Kunden.Eingabe");
    EXPECT_EQ(w->SubWindow()->isMaximized(), c.maximised) << int(c.userMode);
    EXPECT_EQ(w->SubWindow()->geometry() == QRect(30, 40, 300, 200), c.placed)
        << int(c.userMode) << " " << w->SubWindow()->geometry().x() << "," << w->SubWindow()->geometry().y() << " "
        << w->SubWindow()->geometry().width() << "x" << w->SubWindow()->geometry().height();
    frame.CloseRequest = 1;
    EXPECT_TRUE(frame.CloseAllWindows());
    frame.CloseRequest = 0;
    Settle();
    // Closing stored the closed window's state as the list's.
    EXPECT_EQ(config.WindowState, c.maximised ? 2 : 0);
    config.WindowState = 0;
  }
  // A new window takes the active one's state; minimised counts as normal.
  frame.UserMode = 2;
  TestWindow* first = Show(5, "Kunden.Modul");
  first->SubWindow()->showMinimized();
  Settle();
  TestWindow* second = Show(6, "Kunden.Job", 1);
  EXPECT_FALSE(second->SubWindow()->isMinimized());
  EXPECT_FALSE(second->SubWindow()->isMaximized());
}

TEST_F(QelFrameWindowsTest, TabsFollowTheShownWindowsAndTheirKindsGiveTheImages) {
  TestWindow* table = Show(3, "Kunden");
  TestWindow* module = Show(5, "Kunden.Modul", 1);
  Show(0, "Datenmodell");
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"KUNDEN", "Kunden.Modul [Entwurf]", "Datenmodell"}));
  EXPECT_EQ(frame.FrameTabControlGetImageIndex(0), 1);
  EXPECT_EQ(frame.FrameTabControlGetImageIndex(1), 6);
  EXPECT_EQ(frame.FrameTabControlGetImageIndex(2), 7);
  // The tab shows that picture of the project window's list.
  for (const auto& [tab, image] : {std::pair{0, 1}, std::pair{1, 6}, std::pair{2, 7}})
    EXPECT_EQ(frame.FrameTabControl()->tabIcon(tab).cacheKey(), QelProjectImage(image).cacheKey()) << tab;
  const int images[] = {7, 0, 4, 1, 2, 6, 9, 8, 3, 6, 10};
  for (int kind = 0; kind <= 10; ++kind) EXPECT_EQ(TQelFrame::WindowKindImage(kind), images[kind]) << kind;
  EXPECT_EQ(TQelFrame::WindowKindImage(11), -1);

  // The window list runs from the active window back.
  EXPECT_EQ(frame.GetWindowCount(), 3);
  frame.ShowWindowTab(table);
  Settle();
  EXPECT_EQ(frame.GetActiveWindow(), table);
  EXPECT_EQ(frame.GetWindow(0), table);
  EXPECT_EQ(frame.FrameTabControl()->currentIndex(), 0);

  module->close();
  Settle();
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"KUNDEN", "Datenmodell"}));
}

TEST_F(QelFrameWindowsTest, ActivationBringsTheWindowsBarsAndMergesItsMenusByGroup) {
  frame.BuildDesignMenus();
  EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"&Datei", "&Fenster", "&Hilfe"}));
  TestWindow* plain = Show(3, "Kunden");
  TestWindow* barred = Show(4, "Kunden.Eingabe", 0, true);
  QToolBar* bar = barred->GetToolBar();
  ASSERT_EQ(frame.BarsWindow(), barred);
  EXPECT_EQ(bar->parentWidget(), &frame);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea);
  // Design mode: frame bar, the window's bar, then the debug bar.
  EXPECT_EQ(bar->y(), frame.FrameToolBar()->y());
  EXPECT_GE(bar->x(), frame.FrameToolBar()->x() + frame.FrameToolBar()->width());
  EXPECT_TRUE(barred->GetStatusBar()->isVisible());
  EXPECT_FALSE(frame.FrameStatusBar()->isVisible());
  // Same group replaces, another group goes between by its index.
  EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"&Datei", "&Bearbeiten", "&Fenster", "Fenster&hilfe"}));
  // The debug bar, once shown, follows the window's bar in the same row.
  frame.DebugToolBar()->show();
  Settle();
  EXPECT_EQ(frame.toolBarArea(frame.DebugToolBar()), Qt::TopToolBarArea);
  EXPECT_EQ(frame.DebugToolBar()->y(), bar->y());
  EXPECT_GE(frame.DebugToolBar()->x(), bar->x() + bar->width());
  frame.DebugToolBar()->hide();
  Settle();

  // A window without bars takes the others back out; the frame's bars stay.
  const QPoint frameBar = frame.FrameToolBar()->pos();
  frame.ShowWindowTab(plain);
  Settle();
  EXPECT_EQ(frame.BarsWindow(), plain);
  EXPECT_EQ(bar->parentWidget(), barred);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(frame.FrameToolBar()->pos(), frameBar);
  EXPECT_TRUE(frame.FrameStatusBar()->isVisible());
  EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"&Datei", "&Fenster", "&Hilfe"}));

  // User mode: the window's bar takes the row's first place, where the
  // frame's bar stands in design mode.
  frame.UserMode = 2;
  TestWindow* user = Show(4, "Kunden.Ansicht", 0, true);
  QToolBar* userBar = user->GetToolBar();
  ASSERT_EQ(frame.BarsWindow(), user);
  EXPECT_EQ(userBar->parentWidget(), &frame);
  EXPECT_TRUE(userBar->isVisible());
  EXPECT_EQ(frame.toolBarArea(userBar), Qt::TopToolBarArea);
  EXPECT_EQ(userBar->pos(), frameBar);
  if (frame.FrameToolBar()->isVisible() && frame.FrameToolBar()->y() == userBar->y()) {
    EXPECT_GE(frame.FrameToolBar()->x(), userBar->x() + userBar->width());
  }
}

// A test window whose own menu has a window menu.
class WindowMenuWindow : public TestWindow {
 public:
  WindowMenuWindow(int32_t kind, const std::string& name) : TestWindow(kind, name, 0, true) {
    windowMenu_ = GetMenuBar()->addMenu(QStringLiteral("&Fenster"));
    windowMenu_->addAction(QStringLiteral("&Nebeneinander"));
  }
  QMenu* GetWindowMenu() override { return windowMenu_; }

 private:
  QMenu* windowMenu_;
};

// The items the window-list item shows when it opens: "text|checked".
std::vector<std::string> WindowList(QMenu* menu) {
  emit menu->aboutToShow();
  std::vector<std::string> items;
  for (QAction* a : menu->actions())
    if (a->objectName() == "WindowListItem") items.push_back(a->text().toStdString() + (a->isChecked() ? "|x" : "|"));
  return items;
}

TEST_F(QelFrameWindowsTest, TheWindowListIsTheFramesWindowMenuInDesignModeAndTheActiveWindowsInUserMode) {
  frame.BuildDesignMenus();
  QMenu* frameWindowMenu = frame.WindowListMenu();
  ASSERT_NE(frameWindowMenu, nullptr);
  EXPECT_EQ(frameWindowMenu->title().toStdString(), "&Fenster");
  TestWindow* kunden = Show(3, "Kunden");
  Show(4, "Kunden.Eingabe", 0, true);
  EXPECT_EQ(WindowList(frameWindowMenu), (std::vector<std::string>{"&1 KUNDEN|", "&2 Kunden.Eingabe|x"}));
  // Opened again it lists the windows anew, once; an item activates its window.
  const std::vector<std::string> again = WindowList(frameWindowMenu);
  ASSERT_EQ(again.size(), 2u);
  for (QAction* a : frameWindowMenu->actions())
    if (a->text() == QStringLiteral("&1 KUNDEN")) a->trigger();
  Settle();
  EXPECT_EQ(frame.GetActiveWindow(), kunden);
  EXPECT_TRUE(frame.CloseAllWindows());
  Settle();

  // User mode: the active window's window menu, when it has a menu.
  frame.UserMode = 2;
  auto* eingabe = new WindowMenuWindow(4, "Kunden.Eingabe");
  frame.ShowChildWindow(eingabe);
  Settle();
  EXPECT_EQ(frame.WindowListMenu(), eingabe->GetWindowMenu());
  EXPECT_EQ(WindowList(eingabe->GetWindowMenu()), (std::vector<std::string>{"&1 Kunden.Eingabe|x"}));
  EXPECT_TRUE(WindowList(frameWindowMenu).empty());
  // A window without a menu leaves the item where it is.
  Show(3, "Kunden");
  EXPECT_EQ(frame.WindowListMenu(), eingabe->GetWindowMenu());
  EXPECT_EQ(WindowList(eingabe->GetWindowMenu()), (std::vector<std::string>{"&1 Kunden.Eingabe|", "&2 KUNDEN|x"}));
  // Design mode takes the frame's menu back.
  frame.ApplyUserModeLayout(0);
  EXPECT_EQ(frame.WindowListMenu(), frameWindowMenu);
  EXPECT_TRUE(WindowList(eingabe->GetWindowMenu()).empty());
}

TEST_F(QelFrameWindowsTest, ClosingPutsTheEntryFirstWithTheOpenFlagClearButKind10IsNotKept) {
  TestWindow* a = Show(3, "Kunden");
  TestWindow* b = Show(5, "Kunden.Modul", 1);
  a->SubWindow()->setGeometry(10, 20, 330, 220);
  a->close();
  Settle();
  b->close();
  Settle();
  TQelUIConfiguration& config = frame.WindowConfiguration();
  ASSERT_EQ(config.Entries.size(), 2u);
  EXPECT_EQ(config.Entries[0]->Name, "Kunden.Modul");
  EXPECT_EQ(config.Entries[0]->EditorFlag, 1);
  EXPECT_EQ(config.Entries[1]->Name, "Kunden");
  EXPECT_EQ(config.Entries[1]->OpenFlag, 0);
  EXPECT_EQ(config.Entries[1]->Width, 330);
  // Reopened and closed again: the entry moves to the front.
  Show(3, "Kunden")->close();
  Settle();
  EXPECT_EQ(config.Entries[0]->Name, "Kunden");
  EXPECT_EQ(config.Entries.size(), 2u);
  Show(10, "Eigen")->close();
  Settle();
  EXPECT_EQ(config.Entries.size(), 2u);
  EXPECT_EQ(config.Entries[0]->Name, "Kunden");
}

TEST_F(QelFrameWindowsTest, TheLastDataWindowOfSingleWindowStyleAsksForTheFrameToClose) {
  frame.UserMode = 1;
  TestWindow* data = Show(4, "Kunden.Eingabe");
  {
    ScopedMessageAnswers answers;
    EXPECT_FALSE(data->close());
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Schließen Sie das Rahmenfenster um die Anwendung zu beenden.");
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Information");
  }
  Settle();
  EXPECT_EQ(frame.GetWindowCount(), 1);
  // The frame's own close request lets it go.
  frame.CloseRequest = 1;
  ScopedMessageAnswers none;
  EXPECT_TRUE(data->close());
  EXPECT_TRUE(none.Asked().empty());
}

TEST_F(QelFrameWindowsTest, PostedCloseMessagesWaitForTheLoopAndIgnoreWindowsThatWentMeanwhile) {
  TestWindow* a = Show(3, "Kunden");
  Show(3, "Artikel");
  QelPostFrameMessage(&frame, QEL_WM_CLOSE_CHILD_FORM, reinterpret_cast<intptr_t>(a));
  EXPECT_EQ(frame.GetWindowCount(), 2);
  Settle();
  EXPECT_EQ(frame.GetWindowCount(), 1);
  // A stale window address is no child any more: nothing happens.
  QelPostFrameMessage(&frame, QEL_WM_CLOSE_CHILD_FORM, reinterpret_cast<intptr_t>(a));
  Settle();
  EXPECT_EQ(frame.GetWindowCount(), 1);
  QelPostFrameMessage(&frame, QEL_WM_CLOSE_ALL_CHILDREN);
  EXPECT_EQ(frame.GetWindowCount(), 1);
  Settle();
  EXPECT_EQ(frame.GetWindowCount(), 0);
}

TEST_F(QelFrameWindowsTest, NoTabChangeWhileAModalRunIsActive) {
  frame.BuildDesignMenus();
  TestWindow* a = Show(3, "Kunden");
  TestWindow* b = Show(3, "Artikel");
  frame.ActiveWindowRunsModally = true;
  QTabBar* tabs = frame.FrameTabControl();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  Settle();
  EXPECT_EQ(frame.GetActiveWindow(), b);
  EXPECT_EQ(tabs->currentIndex(), 1);
  frame.ActiveWindowRunsModally = false;
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  Settle();
  EXPECT_EQ(frame.GetActiveWindow(), a);
}

TEST_F(QelFrameWindowsTest, WindowsAreFoundByAllThreeKeysWithTheNameFolded) {
  Show(4, "Kunden.Eingabe");
  Show(4, "Kunden.Eingabe", 1);
  Show(3, "Gr\xf6\xdf" "e");
  struct Case {
    const char* name;
    int32_t kind;
    uint8_t editor;
    const char* found;  // caption, or null
  };
  for (const Case& c : {Case{"Kunden.Eingabe", 4, 0, "Kunden.Eingabe"}, Case{"KUNDEN.eingabe", 4, 0, "Kunden.Eingabe"},
                        Case{"Kunden.Eingabe", 4, 1, "Kunden.Eingabe [Entwurf]"}, Case{"Kunden.Eingabe", 5, 0, nullptr},
                        Case{"Kunden.Eingab", 4, 0, nullptr}, Case{"GR\xd6\xdf" "E", 3, 0, "GRÖßE"},
                        Case{"Gr\xf6\xdf" "e", 3, 0, "GRÖßE"}}) {
    TQelStandardForm* w = frame.FindWindow(c.name, c.kind, c.editor);
    EXPECT_EQ(w == nullptr ? std::string("-") : w->windowTitle().toStdString(), c.found ? c.found : "-") << c.name;
  }
  EXPECT_NE(frame.FindWindowByCaption(QStringLiteral("kunden.eingabe [entwurf]")), nullptr);
}

TEST_F(QelFrameWindowsTest, ASecondOpenActivatesAndKindsNotBuiltSaySo) {
  GiveProject();
  ScopedMessageAnswers answers;
  TQelStandardForm* module = frame.OpenElementWindow("Kunden.Modul", 5, 1);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->windowTitle().toStdString(), "Kunden.Modul [Entwurf]");
  TQelStandardForm* form = frame.OpenElementWindow("Kunden.Eingabe", 4, 0);
  Settle();
  EXPECT_EQ(frame.GetActiveWindow(), form);
  EXPECT_EQ(frame.OpenElementWindow("kunden.MODUL", 5, 1), module);
  Settle();
  EXPECT_EQ(frame.GetActiveWindow(), module);
  EXPECT_EQ(frame.made, 2);
  EXPECT_TRUE(answers.Asked().empty());

  EXPECT_EQ(frame.OpenElementWindow("Kunden.Liste", 7, 1), nullptr);
  EXPECT_EQ(frame.OpenElementWindow("Kunden.Fehlt", 5, 0), nullptr);
  // The job preview's key is its run's, never the editor's.
  EXPECT_EQ(frame.OpenElementWindow("Kunden.Modul", 6, 0), nullptr);
  ASSERT_EQ(answers.Asked().size(), 3u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Projektelement 'Kunden.Liste' kann nicht geöffnet werden - Diese Funktion ist noch nicht verfügbar");
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(answers.Asked()[1].text.toStdString(),
            "Projektelement 'Kunden.Fehlt' kann nicht geöffnet werden - Projektknoten kann nicht gefunden werden");
  EXPECT_EQ(frame.GetWindowCount(), 2);
}

TEST_F(QelFrameWindowsTest, CloseAllKeepsAFirstKind10WindowAndStopsAtARefusal) {
  Show(10, "Eigen");
  Show(3, "Kunden");
  TestWindow* refusing = Show(3, "Artikel");
  Show(3, "Bestellungen");
  refusing->refuse = true;
  EXPECT_FALSE(frame.CloseAllWindows());
  Settle();
  // Kunden went before the refusal; the rest stays.
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"Eigen", "ARTIKEL", "BESTELLUNGEN"}));
  refusing->refuse = false;
  EXPECT_TRUE(frame.CloseAllWindows());
  Settle();
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"Eigen"}));
  EXPECT_EQ(frame.ClosingAll, 0);
  // A second kind-10 window behind the first ends the walk as well.
  Show(10, "Zweit");
  Show(3, "Kunden");
  EXPECT_TRUE(frame.CloseAllWindows());
  Settle();
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"Eigen", "Zweit"}));
}

TEST_F(QelFrameWindowsTest, TheModalFlagIsKeptByEveryModalRunAndNestedRunsKeepIt) {
  std::vector<int> seen;
  TQelMessageAnswerer previous = SetQelMessageAnswerer([&](const TQelMessageRequest&) {
    seen.push_back(frame.ModalFlag);
    return static_cast<int>(idOK);
  });
  QelMessageBox(&frame, QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(frame.ModalFlag, 0);
  {
    ScopedDialogAnswerer dialogs([&](QDialog&) {
      seen.push_back(frame.ModalFlag);
      QelMessageBox(&frame, QStringLiteral("inner"), QStringLiteral("b"));
      seen.push_back(frame.ModalFlag);
    });
    QDialog dialog(&frame);
    QelExecDialog(dialog);
  }
  SetQelMessageAnswerer(previous);
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(frame.ModalFlag, 0);

  // The other windows are disabled around a modal mode.
  TestWindow* a = Show(3, "Kunden");
  TestWindow* b = Show(3, "Artikel");
  frame.DisableOtherWindows(b);
  EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(b->isEnabled());
  EXPECT_FALSE(frame.ProjectWindow()->isEnabled());
  frame.EnableOtherWindows(b);
  EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(frame.ProjectWindow()->isEnabled());
}

TEST_F(QelFrameWindowsTest, PrinterSetupWorksOnTheCurrentPrinter) {
  QPrinter* seen = nullptr;
  int modal = 0;
  {
    ScopedDialogAnswerer accept([&](QDialog& dialog) {
      if (auto* setup = qobject_cast<QPageSetupDialog*>(&dialog)) seen = setup->printer();
      modal = frame.ModalFlag;
      dialog.accept();
    });
    EXPECT_TRUE(frame.PrinterSetupEvent());
  }
  EXPECT_EQ(seen, &QelCurrentPrinter());
  EXPECT_EQ(modal, 1);
  ScopedDialogAnswerer cancel([](QDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(frame.PrinterSetupEvent());
}

TEST_F(QelFrameWindowsTest, DialAndHelpKeywordsGoToTheUrlOpener) {
  std::vector<std::string> opened;
  TQelUrlOpener previous = SetQelUrlOpener([&](const QUrl& url) {
    opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    return true;
  });
  frame.Dial("+49 (30) 1234-5", "Herr Müller");
  frame.Dial("110&x=1#frag", "");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "tel:+49%20%2830%29%201234-5");
  EXPECT_EQ(opened[1], "tel:110%26x%3D1%23frag");

  frame.HelpFolder = dir.File("help/");
  std::filesystem::create_directories(dir.File("help"));
  WriteTestFile(dir.File("help/While.html"), "x");
  opened.clear();
  Show(5, "Kunden.Modul", 1);
  frame.ShowHelp("While");
  frame.ShowHelp("../While");
  frame.ShowHelp("");
  Show(3, "Kunden");
  frame.ShowHelp("While");
  SetQelUrlOpener(previous);
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_NE(opened[0].find("/help/While.html"), std::string::npos) << opened[0];
  for (size_t i = 1; i < 4; ++i) EXPECT_NE(opened[i].find("/help/index.html"), std::string::npos) << opened[i];
}

TEST_F(QelFrameWindowsTest, DesignMenusGroupsAndDebugActionsWithoutARun) {
  frame.BuildDesignMenus();
  std::vector<std::pair<std::string, int>> groups;
  for (QAction* a : frame.NoUserModeMenu()->actions())
    groups.emplace_back(a->text().toStdString(), a->property("GroupIndex").toInt());
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{{"&Datei", 1}, {"&Debug", 40}, {"&Fenster", 50}, {"&Hilfe", 51}}));
  EXPECT_FALSE(frame.DebugMenu()->menuAction()->isVisible());
  EXPECT_FALSE(frame.DebugToolBar()->isVisible());
  for (const char* name : {"ActDebugStepOver", "ActDebugTraceInto", "ActDebugPause", "ActDebugReset", "ActDebugEvaluate"})
    EXPECT_FALSE(frame.Action(name)->isEnabled()) << name;
  EXPECT_EQ(frame.Action("ActHelpContents")->shortcuts().size(), 2);
  EXPECT_EQ(frame.TabPopupMenu()->actions(), QList<QAction*>{frame.Action("ActWindowClose")});
  // Save is off in user mode whatever the windows hold.
  frame.UserMode = 1;
  frame.UpdateActions();
  EXPECT_FALSE(frame.Action("ActFileSave")->isEnabled());
  EXPECT_FALSE(frame.Action("ActFileOpenProject")->isEnabled());
  // The table check follows the selected node.
  QAction probe(nullptr);
  frame.CheckForTable(&probe);
  EXPECT_FALSE(probe.isEnabled());
}

}  // namespace
