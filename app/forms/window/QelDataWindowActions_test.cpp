// The data window's actions, menus and tool bars.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/menus/QelMenuBuilder.h"
#include "app/forms/tools/QelFieldListDialog.h"
#include "app/forms/tools/QelTableStructureForm.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/menus/testsupport/MenuTreeDump.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/SourceTree.h"

namespace {

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the line
// endings as they stand in the file.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Empty cells between separators are kept, so a cell's index is its column. An empty line gives no
// cells at all.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, separator)) cells.push_back(cell);
  // std::getline reports no empty cell after a closing separator. "a\tb\t" would come out as two
  // cells; this adds the third, empty one, so a row whose last column is empty keeps its full
  // count.
  if (!line.empty() && line.back() == separator) cells.emplace_back();
  return cells;
}

// The portable form reads the same on each platform and in each language, so it can be compared
// with the table's text. An action without keys gives an empty string.
std::string Shortcuts(const QAction* action) {
  QStringList keys;
  for (const QKeySequence& key : action->shortcuts()) keys << key.toString(QKeySequence::PortableText);
  return keys.join(QStringLiteral(", ")).toStdString();
}

// Adds two helpers to the window fixture: one brings a window into the state in which it receives
// keys, the other collects the actions the window passes on to its host.
class DataWindowActionsTest : public DataWindowTest {
 protected:
  // A window shown, active and holding the focus, so that its keys reach
  // it.
  void Activate(TQelDataWindow& window) {
    // No language object: these windows have no form class.
    window.FormClassName.clear();
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    // Activation is asynchronous, so the focus is set only after it has arrived. A failed
    // assertion leaves just this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The actions' shortcuts hold for the window and its children, so the focus has to be in one
    // of them for a key to find its action.
    window.setFocus();
  }
  // Names of the actions handed to OnAction, in the order of their arrival, from the windows given
  // to Record.
  std::vector<std::string> calls;
  void Record(TQelDataWindow& window) {
    // This replaces the window's OnAction handler. The sender is dropped; a test that needs it
    // sets a handler of its own.
    window.OnAction = [this](TQelDataWindow&, const std::string& action, QObject*) { calls.push_back(action); };
  }
};

// Row n of the table describes action n of the list, so the order is checked along with the
// contents. The columns are object name, text, hint, shortcuts, tag and category.
TEST_F(DataWindowActionsTest, EveryActionAsItsTableSays) {
  auto window = NewWindow();
  TQelDataWindowActions& actions = window->Actions();
  std::istringstream table(ReadText(SourcePath("app/forms/window/testdata/DataWindowActions.tsv").string()));
  std::string line;
  size_t rows = 0;
  std::set<std::string> categories;
  while (std::getline(table, line)) {
    // Skipped lines do not raise the row count, so comments and blank lines may stand anywhere in
    // the table without shifting the actions.
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> cells = Split(line, '\t');
    // The checks below index cells 0 to 5, so a row of another length has to end the test here.
    ASSERT_EQ(cells.size(), 6u) << line;
    SCOPED_TRACE(cells[0]);
    const QAction* action = actions.List()->Actions().at(rows);
    EXPECT_EQ(action->objectName().toStdString(), cells[0]);
    EXPECT_EQ(action->text().toStdString(), cells[1]);
    // QAction::toolTip falls back to a text made from the action's caption when no tip is set, so
    // an empty cell cannot be compared with it. The status tip has no such fallback and is
    // compared in either case.
    if (!cells[2].empty()) {
      EXPECT_EQ(action->toolTip().toStdString(), cells[2]);
    }
    EXPECT_EQ(action->statusTip().toStdString(), cells[2]);
    // Qt names the page-down key "PgDown".
    std::string keys = cells[3];
    // The loop ends because the replacement "PgDown" does not contain "PgDn" itself. "Ctrl+PgDn"
    // becomes "Ctrl+PgDown".
    for (size_t at; (at = keys.find("PgDn")) != std::string::npos;) keys.replace(at, 4, "PgDown");
    EXPECT_EQ(Shortcuts(action), keys);
    EXPECT_EQ(QelTag(action), std::stoi(cells[4]));
    EXPECT_EQ(action->property("Category").toString().toStdString(), cells[5]);
    EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // A shortcut tied to a widget fires only if the action has been added to that widget, so
    // membership in the list alone would not be enough.
    EXPECT_TRUE(window->actions().contains(const_cast<QAction*>(action)));
    // Images come from the window's own set, drawn, never from a theme.
    if (QelImageIndex(action) >= 0)
      EXPECT_FALSE(action->icon().pixmap(20, 20).isNull());
    else
      EXPECT_TRUE(action->icon().isNull());
    categories.insert(cells[5]);
    ++rows;
  }
  // The loop walks the table, not the list. Without this count an action missing from the end of
  // the table, or an empty table, would go unnoticed.
  EXPECT_EQ(rows, actions.List()->Actions().size());
  EXPECT_EQ(categories, (std::set<std::string>{"Edit", "File", "Help", "Obsolete", "Print", "Run", "Search", "View",
                                               "Window"}));
  EXPECT_FALSE(actions.Action("ActSearchSortMarkedRecords")->isVisible());
  // Looking up an unknown name gives a null pointer, so callers with a name that may not exist
  // have to test the result.
  EXPECT_EQ(actions.Action("NoSuchAction"), nullptr);
  EXPECT_EQ(actions.List()->Images.size(), 25u);
}

// The window is taken as it is created, before any call of SetUserMode. The standard user-mode
// menu and bar already have their contents then, while the menu and bar that are really shown in
// user mode are still empty.
TEST_F(DataWindowActionsTest, TheFixedMenusAndBarsAsTheirDumps) {
  auto window = NewWindow();
  TQelDataWindowMenus& menus = window->Menus();
  EXPECT_TRUE(MatchesGoldenText(DumpMenuTree(menus.NoUserModeMenu), "MenuDesignMode"));
  EXPECT_TRUE(MatchesGoldenText(DumpMenuTree(menus.UserModeMenuStandard), "MenuUserModeStandard"));
  EXPECT_TRUE(MatchesGoldenText(DumpMenuTree(menus.PopupMenuNavigation->menuAction()), "MenuNavigationPopup"));
  EXPECT_TRUE(MatchesGoldenText(DumpToolBar(menus.NoUserModeToolBar), "ToolBarDesignMode"));
  EXPECT_TRUE(MatchesGoldenText(DumpToolBar(menus.UserModeToolBarStandard), "ToolBarUserModeStandard"));
  EXPECT_TRUE(menus.UserModeMenu->actions().isEmpty());
  EXPECT_TRUE(QelToolButtons(menus.UserModeToolBar).empty());
  // "Mit Bedingung" is the search menu's default item.
  QMenu* search = menus.NoUserModeMenu->actions()[1]->menu();
  ASSERT_NE(search->defaultAction(), nullptr);
  EXPECT_EQ(search->defaultAction()->text(), QStringLiteral("Mit &Bedingung..."));
  // No menu or bar is a widget of the window: the frame takes them over.
  EXPECT_EQ(menus.NoUserModeMenu->parentWidget(), nullptr);
  // The same width comes back in the tool bar dumps, where the box is the line "SortOrderComboBox
  // 145"; changing it changes those texts too.
  EXPECT_EQ(menus.SortOrderComboBox->width(), 145);
}

// Switching to user mode fills UserModeMenu and UserModeToolBar after the pattern of the standard
// ones. The second round switches to the mode already set and must replace the contents, not
// append to them.
TEST_F(DataWindowActionsTest, UserModeWithoutDefinitionsShowsTheStandardMenuAndBarAndBuildsTheSameTwice) {
  auto window = NewWindow();
  TQelDataWindowMenus& menus = window->Menus();
  window->SetUserMode(0);
  EXPECT_EQ(window->GetMenuBar(), menus.NoUserModeMenu);
  EXPECT_EQ(window->GetToolBar(), menus.NoUserModeToolBar);
  const std::string standard = DumpMenuTree(menus.UserModeMenuStandard);
  // The menus are compared from the first line break of their dumps on, so the line for the menu
  // itself stays out and just the entries below it count.
  const std::string items = standard.substr(standard.find('\n'));
  for (int round = 0; round < 2; ++round) {
    window->SetUserMode(2);
    EXPECT_EQ(window->GetMenuBar(), menus.UserModeMenu);
    EXPECT_EQ(window->GetToolBar(), menus.UserModeToolBar);
    const std::string built = DumpMenuTree(menus.UserModeMenu);
    EXPECT_EQ(built.substr(built.find('\n')), items);
    // The sort box after every button.
    EXPECT_EQ(DumpToolBar(menus.UserModeToolBar), DumpToolBar(menus.UserModeToolBarStandard) + "SortOrderComboBox 145\n");
    // There is one sort box for both bars. When the user-mode bar takes it, it is gone from the
    // design-mode bar, which is why that bar has a second golden text without it.
    EXPECT_TRUE(MatchesGoldenText(DumpToolBar(menus.NoUserModeToolBar), "ToolBarDesignModeWithoutSortBox"));
  }
  // The frame lists its windows in the window's "&Fenster" menu.
  ASSERT_NE(window->GetWindowMenu(), nullptr);
  EXPECT_EQ(window->GetWindowMenu()->title(), QStringLiteral("&Fenster"));
  // Back in design mode the box stands in the design-mode bar again.
  window->SetUserMode(0);
  // Design mode offers no window menu, so whoever asks for it has to expect null.
  EXPECT_EQ(window->GetWindowMenu(), nullptr);
  EXPECT_TRUE(MatchesGoldenText(DumpToolBar(menus.NoUserModeToolBar), "ToolBarDesignMode"));
}

// Single-document style builds the standard menu and bar too, the window
// arrangement hidden, the same tree each time.
TEST_F(DataWindowActionsTest, SingleDocumentStyleWithoutDefinitionsBuildsTheStandardTreeTwiceAlike) {
  auto window = NewWindow();
  TQelDataWindowMenus& menus = window->Menus();
  // The first round is held against the golden text and the second against the first, so a failure
  // tells a wrong tree from one that changes when it is rebuilt.
  std::string first;
  for (int round = 0; round < 2; ++round) {
    window->SetUserMode(1);
    EXPECT_EQ(window->GetMenuBar(), menus.UserModeMenu);
    EXPECT_EQ(window->GetToolBar(), menus.UserModeToolBar);
    const std::string tree = DumpMenuTree(menus.UserModeMenu) + DumpToolBar(menus.UserModeToolBar);
    if (round == 0) {
      first = tree;
      EXPECT_TRUE(MatchesGoldenText(tree, "UserModeSingleDocument"));
    } else {
      EXPECT_EQ(tree, first);
    }
  }
}

// A menu "&Kunden" with moves, a separator, the form view and a procedure;
// a bar with a move, a separator, edit mode and the procedure; Shift+F3 for
// find next and Ctrl+P for the procedure; no sort box.
void AddFormDefinitions(TQelMask& mask) {
  // Clearing Absent is what puts a definition in force, not its having entries: an empty one with
  // Absent cleared still replaces the standard menu.
  mask.MenuFilter.Absent = false;
  auto sub = std::make_unique<TSubFilterItem>();
  sub->Name = "&Kunden";
  // The numbers are the tags of the window's actions, and 0 stands for a separator. The form view,
  // 10541, therefore comes after the line, and the procedure is added last.
  for (int16_t kind : {10524, 10526, 0, 10541}) sub->SubMenu->Items.push_back(std::make_unique<TFilterItem>(kind));
  auto added = std::make_unique<TAdditionalFilterItem>();
  // Name is the caption the user sees. Command is the text that reaches OnRunMacro when the item
  // is triggered.
  added->Name = "Rechnung drucken";
  added->Command = "Rechnung.Drucken";
  sub->SubMenu->Items.push_back(std::move(added));
  // The submenu is handed over here and sub is null afterwards, so its entries have to be added
  // before this line.
  mask.MenuFilter.Items.push_back(std::move(sub));
  mask.ToolbarFilter.Absent = false;
  // Each tool starts with an action tag; 0 is a separator, and -2 marks a procedure, whose name
  // then stands in the third value.
  mask.ToolbarFilter.Tools = {{10524, "", ""}, {0, "", ""}, {10511, "", ""}, {-2, "", "Rechnung.Drucken"}};
  mask.AccelFilter.Absent = false;
  // Each entry is tag, key code, modifiers and command. Code 114 with afShift becomes Shift+F3 on
  // the action with tag 10523, and 'P' with afCtrl becomes Ctrl+P on the procedure, again marked
  // by -2.
  mask.AccelFilter.Accels = {{10523, 114, afShift, ""}, {-2, 'P', afCtrl, "Rechnung.Drucken"}};
  mask.ShowSortOrderList = 0;
}

// The form's three definitions replace the standard menu, bar and keys together. The test looks at
// the built tree, then at the keys left on the actions, then at what a click runs.
TEST_F(DataWindowActionsTest, AFormsOwnDefinitionsMakeTheUserModeMenuBarAndKeys) {
  auto window = NewWindow();
  AddFormDefinitions(window->Mask());
  std::vector<std::string> macros;
  window->OnRunMacro = [&](TQelDataWindow&, TVlnEasyModule&, bool, bool, int32_t, const std::string& text) {
    macros.push_back(text);
  };
  window->SetUserMode(2);
  // The design-mode bar is dumped as well, since switching to user mode can change it too: the
  // sort box moves between the bars.
  const std::string first = DumpMenuTree(window->Menus().UserModeMenu) + DumpToolBar(window->Menus().UserModeToolBar) +
                            DumpToolBar(window->Menus().NoUserModeToolBar);
  EXPECT_TRUE(MatchesGoldenText(first, "UserModeFormDefinitions"));
  // Setting the mode that is already set builds everything again; entries or buttons left over
  // from the first build would show up as a longer dump.
  window->SetUserMode(2);
  EXPECT_EQ(DumpMenuTree(window->Menus().UserModeMenu) + DumpToolBar(window->Menus().UserModeToolBar) +
                DumpToolBar(window->Menus().NoUserModeToolBar),
            first);
  // Only the defined keys are left.
  for (QAction* action : window->Actions().List()->Actions()) {
    // The list also holds the action made for the procedure, recognised by its type ThvUserAction.
    // Actions the form gives no key must have lost their standard one, so their text is empty.
    const std::string name = action->objectName().toStdString();
    if (name == "ActSearchFindNext")
      EXPECT_EQ(Shortcuts(action), "Shift+F3");
    else if (qobject_cast<ThvUserAction*>(action) != nullptr)
      EXPECT_EQ(Shortcuts(action), "Ctrl+P");
    else
      EXPECT_EQ(Shortcuts(action), "") << name;
  }
  // The procedure runs from menu, button and key alike.
  QMenu* kunden = window->Menus().UserModeMenu->actions()[0]->menu();
  // The procedure was added last to both the menu and the bar, so back() finds it in each. One
  // item and one button give the two macro entries expected below.
  kunden->actions().back()->trigger();
  QelToolButtons(window->Menus().UserModeToolBar).back()->click();
  EXPECT_EQ(macros, (std::vector<std::string>{"Rechnung.Drucken", "Rechnung.Drucken"}));
}

// The same definitions read from a form file: in single-document and in
// multiple-document style, built twice each, the menu and the bar are
// those the definitions make in memory; design mode takes its fixed ones.
TEST_F(DataWindowActionsTest, AFormFilesDefinitionsBuildTheSameTreeInEachUserMode) {
  TQelMask mask;
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 400;
  page->Height = 300;
  mask.AddPage(std::move(page));
  // No table page, as the in-memory form: the form view is off in both.
  mask.TablePage = -1;
  AddFormDefinitions(mask);
  const std::string file = WriteForm(mask, "Menues.frm");
  auto reference = NewWindow();
  // The reference gets the same definitions without going through a file, so a difference in the
  // comparison points to writing or reading the form.
  AddFormDefinitions(reference->Mask());
  reference->SetUserMode(2);
  const std::string defined =
      DumpMenuTree(reference->Menus().UserModeMenu) + DumpToolBar(reference->Menus().UserModeToolBar);
  for (uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
    // A uint8_t would be printed as a character, so the cast is needed to see the number in the
    // trace.
    SCOPED_TRACE(static_cast<int>(mode));
    // Each mode gets a window of its own, so nothing built for style 1 can be mistaken for the
    // result of style 2.
    auto window = NewWindow();
    window->LoadForm(file);
    TQelDataWindowMenus& menus = window->Menus();
    for (int round = 0; round < 2; ++round) {
      window->SetUserMode(mode);
      EXPECT_EQ(window->GetMenuBar(), menus.UserModeMenu);
      EXPECT_EQ(window->GetToolBar(), menus.UserModeToolBar);
      // The reference was built in mode 2 and serves for mode 1 as well: with a form's own
      // definitions the two styles give the same tree.
      EXPECT_EQ(DumpMenuTree(menus.UserModeMenu) + DumpToolBar(menus.UserModeToolBar), defined);
    }
    window->SetUserMode(0);
    EXPECT_EQ(window->GetMenuBar(), menus.NoUserModeMenu);
    EXPECT_EQ(window->GetToolBar(), menus.NoUserModeToolBar);
  }
}

// Both definitions are in force but empty. The menu bar is still there with a single blank entry,
// while GetToolBar gives null, so its callers have to allow for a missing bar.
TEST_F(DataWindowActionsTest, AMenuDefinitionWithoutEntriesShowsOneEmptyDisabledItem) {
  auto window = NewWindow();
  window->Mask().MenuFilter.Absent = false;
  window->Mask().ToolbarFilter.Absent = false;
  window->SetUserMode(1);
  ASSERT_EQ(window->GetMenuBar()->actions().size(), 1);
  EXPECT_EQ(window->GetMenuBar()->actions()[0]->text(), QString());
  EXPECT_FALSE(window->GetMenuBar()->actions()[0]->isEnabled());
  // A bar without buttons is no bar.
  EXPECT_EQ(window->GetToolBar(), nullptr);
}

// One edit is taken through copy, cut, paste, delete and undo, each step starting from the text
// the one before left. Copying works without edit mode; cutting needs it.
TEST_F(DataWindowActionsTest, ClipboardActionsWorkOnPlainEditsInEditingModesOnly) {
  auto window = NewWindow();
  auto* edit = new QLineEdit(window.get());
  Activate(*window);
  // Activate leaves the focus on the window itself. The clipboard actions work on the edit that
  // has the focus, so it has to be moved there afterwards.
  edit->setFocus();
  edit->setText(QStringLiteral("Albrecht"));
  edit->setSelection(0, 4);
  // The actions' enabled states are cases of QelDataWindowActionStates_test.
  TQelDataWindowActions& actions = window->Actions();
  // Triggering a disabled QAction does nothing. The enabled states are therefore brought up to
  // date after a change of selection, cursor or mode and before the next trigger.
  actions.UpdateActions();
  actions.Action("ActEditCopy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Albr"));
  // Outside the editing modes cutting changes nothing.
  actions.Execute(QStringLiteral("ActEditCut"));
  EXPECT_EQ(edit->text(), QStringLiteral("Albrecht"));
  window->EditMode = true;
  actions.UpdateActions();
  actions.Action("ActEditCut")->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("echt"));
  // Position 4 is the end of "echt", so the pasted "Albr" is appended and gives "echtAlbr". The
  // next step selects the first four characters again and deletes "echt".
  edit->setCursorPosition(4);
  actions.UpdateActions();
  actions.Action("ActEditPaste")->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("echtAlbr"));
  edit->setSelection(0, 4);
  actions.UpdateActions();
  actions.Action("ActEditDelete")->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("Albr"));
  actions.Action("ActEditUndo")->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("echtAlbr"));
}

// The keys are pressed one after another in a single window, so each one meets the mode, record
// and focus the earlier ones left. The open table and the three rights keep the editing actions
// from being switched off for lack of them.
TEST_F(DataWindowActionsTest, EveryShortcutRunsItsAction) {
  auto window = NewWindow();
  window->MainTable()->Open();
  window->SetTableRights(trWndAppend | trWndEdit | trWndDelete);
  Record(*window);
  // The controller's confirmations and the sort-order dialog are refused.
  ScopedMessageAnswers answers({idCancel, idCancel, idCancel, idCancel});
  ScopedDialogAnswerer dialogs([](QDialog&) {});
  std::vector<std::string> macros;
  window->OnRunMacro = [&](TQelDataWindow&, TVlnEasyModule&, bool choose, bool, int32_t, const std::string&) {
    // The flag tells a request to choose a procedure from one to run a given procedure, so the
    // test can see which of the two Ctrl+O causes.
    macros.push_back(choose ? "choose" : "run");
  };
  Activate(*window);
  // Esc takes back the record of the append mode Ctrl+N switched on: it
  // asks (the controller's delete confirmations are refused beside it).
  int undoQuestions = 0;
  // This answerer takes the place of the one installed above. It cancels each request and counts
  // those that begin with the undo question.
  const TQelMessageAnswerer previous = SetQelMessageAnswerer([&](const TQelMessageRequest& request) {
    undoQuestions += request.text.startsWith(QStringLiteral("Wollen Sie die Änderungen"));
    return static_cast<int>(idCancel);
  });
  // The answerer refers to a local variable, so it must not outlive the test, even when an
  // assertion leaves early. Being declared later, this object is destroyed before the scoped
  // answers and puts their answerer back first.
  struct Restore {
    TQelMessageAnswerer previous;
    ~Restore() { SetQelMessageAnswerer(previous); }
  } restore{previous};
  // Actions waiting for a plain edit, a dial control or pages stay off here.
  const std::set<std::string> off = {"ActEditPaste", "ActRunDial", "ActViewPrevPage", "ActViewNextPage",
                                     "ActViewForm"};
  size_t pressed = 0;
  for (QAction* action : window->Actions().List()->Actions()) {
    const std::string name = action->objectName().toStdString();
    for (const QKeySequence& key : action->shortcuts()) {
      SCOPED_TRACE(name + " " + key.toString().toStdString());
      // The key before may have switched a mode or moved to another record. A shortcut of a
      // disabled action does not fire, so the states have to be current before each key.
      window->Actions().UpdateActions();
      // A new spy for each key starts at zero, so an action with two shortcuts is counted
      // separately for each of them.
      QSignalSpy triggered(action, &QAction::triggered);
      const QKeyCombination combination = key[0];
      QTest::keyClick(window.get(), combination.key(), combination.keyboardModifiers());
      EXPECT_EQ(triggered.count(), off.count(name) != 0 ? 0 : 1);
      ++pressed;
    }
  }
  // The loop takes its keys from the actions themselves, so it would also pass if they had lost
  // them. The fixed total catches that.
  EXPECT_EQ(pressed, 29u);
  // Ctrl+Ä and Ctrl+E both switch edit mode, which is the editing flow's
  // work now: on and off again.  Ctrl+O lets the user choose a procedure.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ActEditEditRecords"), 0);
  // Two keys switch edit mode, so it is off again at the end; if one of them had failed to work,
  // it would still be on.
  EXPECT_FALSE(window->EditMode);
  EXPECT_EQ(undoQuestions, 1);
  EXPECT_EQ(macros, std::vector<std::string>{"choose"});
}

// Both windows own actions with the same keys. The number in front of each recorded name shows
// which window answered, and a key must reach the one holding the focus and not the other.
TEST_F(DataWindowActionsTest, AKeyActsOnTheActiveWindowOfTwo) {
  auto first = NewWindow();
  auto second = NewWindow();
  std::vector<std::string> seen;
  first->OnAction = [&](TQelDataWindow&, const std::string& action, QObject*) { seen.push_back("1 " + action); };
  second->OnAction = [&](TQelDataWindow&, const std::string& action, QObject*) { seen.push_back("2 " + action); };
  Activate(*first);
  Activate(*second);
  QTest::keyClick(second.get(), Qt::Key_F3);
  Activate(*first);
  QTest::keyClick(first.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(seen, (std::vector<std::string>{"2 ActSearchFindNext", "1 ActSearchByCondition"}));
}

TEST_F(DataWindowActionsTest, AShortcutWorksWithoutAMenuEntry) {
  auto window = NewWindow();
  window->Mask().MenuFilter.Absent = false;  // no menu entries at all
  window->Mask().ToolbarFilter.Absent = false;
  window->Mask().AccelFilter.Absent = false;
  // The one accelerator puts Ctrl+Alt+M on the action with tag 10522. Defining accelerators at all
  // takes the standard keys away, so Ctrl+F no longer does anything.
  window->Mask().AccelFilter.Accels = {{10522, 'M', afCtrl | afAlt, ""}};
  Record(*window);
  window->SetUserMode(2);
  Activate(*window);
  QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);  // its standard key is gone
  EXPECT_EQ(calls, std::vector<std::string>{"ActSearchByCondition"});
}

// Triggering these three actions ends in a message box and goes no further: the host's OnAction is
// not called for them.
TEST_F(DataWindowActionsTest, ToolWindowsNotYetThereSayItInABox) {
  auto window = NewWindow();
  Record(*window);
  ScopedMessageAnswers answers;
  for (const char* name : {"ActViewStatistics", "ActViewNetMonitor", "ActViewLinks"})
    window->Actions().Action(name)->trigger();
  // The texts are read by index below, so the number of boxes has to be certain first.
  ASSERT_EQ(answers.Asked().size(), 3u);
  EXPECT_EQ(answers.Asked()[0].text, QStringLiteral("Diese Funktion ist noch nicht verfügbar"));
  EXPECT_EQ(answers.Asked()[1].text, QStringLiteral("Diese Funktion ist noch nicht verfügbar"));
  EXPECT_EQ(answers.Asked()[2].text, QStringLiteral("Function not implemented yet"));
  EXPECT_EQ(answers.Asked()[2].caption, QString());
  EXPECT_TRUE(calls.empty());
}

// Menu item, tool button and action are tied together by their tag. Whichever of them is used, the
// host receives the same action name.
TEST_F(DataWindowActionsTest, WorkOfOtherPartsGoesToTheActionEventAndMenuItemsRunTheirActions) {
  auto window = NewWindow();
  Record(*window);
  window->SetUserMode(2);
  // Through the built menu's items and the bar's buttons.
  QObject* item = ThvMenuUtils::FindMenuItemByCommand(window->Menus().UserModeMenu, 10522);
  ASSERT_NE(item, nullptr);
  qobject_cast<QAction*>(item)->trigger();
  for (TQelToolButton* button : QelToolButtons(window->Menus().UserModeToolBar))
    if (QelTag(button) == 10523) button->click();
  // The print job list is triggered on the action itself, found by its tag, without a menu or a
  // bar in between.
  window->Actions().ByTag(10558)->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"ActSearchByCondition", "ActSearchFindNext", "ActPrintJobList"}));
}

// The host passes its lists to QelBuildDataWindowMenus, which puts them into the menu of the
// current mode. SetUserMode comes first, because it builds the menu that is then filled.
TEST_F(DataWindowActionsTest, TheHostFillsThePlaceholdersOfTheCurrentMenu) {
  auto window = NewWindow();
  Record(*window);
  std::vector<std::string> macros;
  window->OnRunMacro = [&](TQelDataWindow&, TVlnEasyModule&, bool, bool, int32_t, const std::string& text) {
    macros.push_back(text);
  };
  std::vector<std::string> tables;
  TQelDataWindowMenuLists lists;
  // The number becomes the tag of the menu item, and the click handler reads it back: choosing
  // "Artikel" yields "Artikel 3".
  lists.TableForms = {{"Kunden", 1}, {"Artikel", 3}};
  lists.OnTableItemClick = [&](QAction& item) {
    tables.push_back(item.text().toStdString() + " " + std::to_string(QelTag(&item)));
  };
  lists.SortOrders = {"Name", "Ort, Name"};
  // The menu shows a procedure's underscores as blanks, but the name is run unchanged: the item
  // "Kunde neu" hands "Kunde_neu" to OnRunMacro.
  lists.Procedures = {{"Kunde_neu", 0}, {"onOpenProject", 0}, {"OnCloseProject", 0}, {"Mit_Wert", 1}, {"Drucken", 0}};
  lists.Jobs = {"Liste", "Etiketten"};
  // Design mode: only the sort orders and the jobs.
  window->SetUserMode(0);
  QelBuildDataWindowMenus(*window, lists);
  EXPECT_TRUE(MatchesGoldenText(DumpMenuTree(window->Menus().NoUserModeMenu), "MenuDesignModeFilled"));
  for (int round = 0; round < 2; ++round) {
    window->SetUserMode(2);
    QelBuildDataWindowMenus(*window, lists);
    QelBuildDataWindowMenus(*window, lists);  // the second fill replaces the first
    EXPECT_TRUE(MatchesGoldenText(DumpMenuTree(window->Menus().UserModeMenu), "MenuUserModeFilled"));
  }
  // The search covers the submenus too and compares the whole caption. A caption that is not found
  // is reported by name.
  auto item = [&](const char* caption) {
    for (QAction* action : window->Menus().UserModeMenu->findChildren<QAction*>())
      if (action->text() == QString::fromUtf8(caption)) return action;
    ADD_FAILURE() << caption;
    return static_cast<QAction*>(nullptr);
  };
  item("Artikel")->trigger();
  item("Kunde neu")->trigger();
  // The item's caption is made from the sort order "Ort, Name" with "Nach " before it and dots
  // after it. Sort orders and jobs go to the host as actions, unlike tables, which have their own
  // handler, and procedures, which run as macros.
  item("Nach Ort, Name...")->trigger();
  item("Etiketten")->trigger();
  EXPECT_EQ(tables, std::vector<std::string>{"Artikel 3"});
  EXPECT_EQ(macros, std::vector<std::string>{"Kunde_neu"});
  EXPECT_EQ(calls, (std::vector<std::string>{"ActSearchIndexList", "ActPrintJobList"}));
  // A menu without placeholders is left as it is.
  window->Mask().MenuFilter.Absent = false;
  // The menu now holds a single ordinary action and no place for a list, so filling it must leave
  // the dump unchanged.
  window->Mask().MenuFilter.Items.push_back(std::make_unique<TFilterItem>(10522));
  window->SetUserMode(2);
  const std::string bare = DumpMenuTree(window->Menus().UserModeMenu);
  QelBuildDataWindowMenus(*window, lists);
  EXPECT_EQ(DumpMenuTree(window->Menus().UserModeMenu), bare);
}

TEST_F(DataWindowActionsTest, SingleDocumentStyleAndAllowCloseTakeTheSubWindowsButtons) {
  struct Case {
    uint8_t mode;
    bool allowClose;
    bool close, minMax;
  };
  // The close button needs both multiple-document style and the permission: mode 1 loses it
  // although closing is allowed. Minimise and maximise depend on the mode alone.
  for (const Case& c : {Case{2, true, true, true}, Case{2, false, false, true}, Case{1, true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.allowClose ? " close" : " no close"));
    QMdiArea area;
    // The subwindow takes the widget over and the area takes the subwindow, so the unique pointer
    // has to give it up or it would be deleted twice.
    auto* window = NewWindow().release();
    window->FormClassName.clear();
    window->SetAllowClose(c.allowClose);
    QMdiSubWindow* sub = area.addSubWindow(window);
    area.show();
    sub->show();
    // The mode is set once the window sits in its subwindow, as the buttons checked below belong
    // to that frame and not to the window.
    window->SetUserMode(c.mode);
    EXPECT_EQ(sub->windowFlags().testFlag(Qt::WindowCloseButtonHint), c.close);
    EXPECT_EQ(sub->windowFlags().testFlag(Qt::WindowMinimizeButtonHint), c.minMax);
    EXPECT_EQ(sub->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), c.minMax);
  }
}

// The window's own keys come before its controls': Ctrl+Home and Ctrl+End
// move through the table unless a memo has the focus; Ctrl+Del deletes in
// a grid that allows it, and outside a grid is left to the control.
TEST_F(DataWindowActionsTest, WindowKeysComeBeforeTheControlsKeys) {
  TQelMask mask;
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 800;
  page->Height = 600;
  auto edit = std::make_unique<TQelInputField>();
  edit->Name = "NameEdit";
  edit->DataField = "Name";
  edit->Left = 420, edit->Top = 10, edit->Right = 600, edit->Bottom = 40;
  page->AddElement(std::move(edit));
  auto memo = std::make_unique<TQelMemoField>();
  memo->Name = "OrtMemo";
  memo->DataField = "Ort";
  memo->Left = 420, memo->Top = 60, memo->Right = 600, memo->Bottom = 160;
  page->AddElement(std::move(memo));
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "Grid1";
  grid->Left = 10, grid->Top = 10, grid->Right = 400, grid->Bottom = 200;
  grid->TableName = "#";
  // The grid's own mask has two pages, first the column headings and then the fields. Here each
  // holds one element, which gives a single column "Name".
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  auto label = std::make_unique<TQelLabelElement>();
  label->Caption = "Name";
  headers->AddElement(std::move(label));
  auto column = std::make_unique<TQelInputField>();
  column->DataField = "Name";
  editors->AddElement(std::move(column));
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  page->AddElement(std::move(grid));
  mask.AddPage(std::move(page));
  FormClassName = "FormClass_Tasten";
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask, "Tasten.frm"));
  window->OpenDataSets();
  window->SetTableRights(trWndDelete);
  std::vector<std::string> seen;
  // Records what still reaches the host and whether a grid sent it. The cases below expect this
  // list to stay empty.
  window->OnAction = [&](TQelDataWindow&, const std::string& action, QObject* sender) {
    seen.push_back(action + (qobject_cast<TQelDataGrid*>(sender) != nullptr ? " grid" : ""));
  };
  Activate(*window);
  auto* gridControl = qobject_cast<TQelDataGrid*>(window->FindControlByName("Grid1"));
  ASSERT_NE(gridControl, nullptr);
  // A control may be a frame around the widget that really takes keys. The last visible child that
  // accepts the focus is used, or the control itself if there is none, and the widget that then
  // has the focus is returned.
  auto focusIn = [&](const char* name) {
    QWidget* control = window->FindControlByName(name);
    QWidget* target = control;
    for (QWidget* child : control->findChildren<QWidget*>())
      if (child->focusPolicy() != Qt::NoFocus && child->isVisible()) target = child;
    target->setFocus();
    return QApplication::focusWidget();
  };
  // The work is the data controllers': the window's, or the grid's for a
  // key pressed in a grid; nothing is left to the host.
  const char* deleteQuestion = "Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar.";
  // One key press: the control with the focus, whether the grid allows deleting, the record before
  // and after it, and the questions asked. With "NameEdit" and Ctrl+Home the table goes from
  // record 2 to 1; with "OrtMemo" it stays on 2.
  struct Case {
    const char* control;
    QKeyCombination key;
    bool allowDelete;
    int32_t from;
    int32_t reached;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {"NameEdit", Qt::CTRL | Qt::Key_Home, true, 2, 1, {}},
      {"NameEdit", Qt::CTRL | Qt::Key_End, true, 1, 2, {}},
      {"NameEdit", Qt::CTRL | Qt::Key_Delete, true, 1, 1, {}},
      {"OrtMemo", Qt::CTRL | Qt::Key_Home, true, 2, 2, {}},
      {"Grid1", Qt::CTRL | Qt::Key_Home, true, 2, 1, {}},
      {"Grid1", Qt::CTRL | Qt::Key_Delete, true, 2, 2, {deleteQuestion}},
      {"Grid1", Qt::CTRL | Qt::Key_Delete, false, 2, 2, {}},
  };
  VlnDataSet::TVlnTable& table = *window->MainTable();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + QKeySequence(c.key).toString().toStdString());
    // Permission and record are set anew for each case, as the earlier ones may have changed both.
    gridControl->SetAllowDelete(c.allowDelete);
    seen.clear();
    table.GotoRecordNo(c.from);
    // The question is refused: the records stay for the next case.
    ScopedMessageAnswers answers({idCancel});
    QWidget* focus = focusIn(c.control);
    ASSERT_NE(focus, nullptr);
    // The key goes to the focused widget, not to the window, so the control has its chance to
    // swallow it and the order of handling is really tested.
    QTest::keyClick(focus, c.key.key(), c.key.keyboardModifiers());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(table.GetCurrentRecordNo(), c.reached);
    std::vector<std::string> asked;
    for (const TQelMessageRequest& r : answers.Asked()) asked.push_back(r.text.toStdString());
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(table.RecordCount(), 2);
  }
  // Without the delete right the grid keeps its records.
  window->SetTableRights(0);
  // The grid allows deleting here, but the table right is missing. Both are needed, and without
  // the right the question is not even asked.
  gridControl->SetAllowDelete(true);
  seen.clear();
  ScopedMessageAnswers answers;
  QTest::keyClick(focusIn("Grid1"), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_EQ(table.RecordCount(), 2);
}

// The window as the frame shows it, its menu and bar taken over by a main
// window: the standard user-mode menu, a form's own menu and bar, and design
// mode's menu and bar.
TEST_F(DataWindowActionsTest, TheWindowWithItsMenuAndBarLooksAsItsGolden) {
  // Each case names its golden image, the user mode, and whether the form brings its own menu, bar
  // and keys.
  const struct {
    const char* golden;
    uint8_t userMode;
    bool formDefinitions;
  } cases[] = {
      {"DataWindowUserMode", 2, false},
      {"DataWindowFormMenu", 2, true},
      {"DataWindowDesignMode", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 500;
    page->Height = 150;
    auto label = std::make_unique<TQelLabelElement>();
    label->Name = "NameLabel";
    label->Caption = "Name";
    label->Left = 10, label->Top = 12, label->Right = 200, label->Bottom = 40;
    page->AddElement(std::move(label));
    auto edit = std::make_unique<TQelInputField>();
    edit->Name = "NameEdit";
    edit->DataField = "Name";
    edit->Left = 220, edit->Top = 10, edit->Right = 900, edit->Bottom = 40;
    page->AddElement(std::move(edit));
    mask.AddPage(std::move(page));
    if (c.formDefinitions) AddFormDefinitions(mask);
    FormClassName = "FormClass_Bild";
    // The main window takes the window, its menu and its bar over.
    QMainWindow host;
    // The main window becomes the owner when the window is set as its central widget, so the
    // pointer is released here.
    auto* window = NewWindow().release();
    window->FormClassName.clear();
    window->LoadForm(WriteForm(mask, "Bild.frm"));
    window->OpenDataSets();
    window->SetTableRights(trWndEdit | trWndDelete);
    // GetMenuBar and GetToolBar answer for the current mode, so the mode has to be set before the
    // main window takes them over.
    window->SetUserMode(c.userMode);
    host.setCentralWidget(window);
    host.setMenuBar(window->GetMenuBar());
    host.addToolBar(window->GetToolBar());
    window->GetMenuBar()->show();
    window->GetToolBar()->show();
    // The image is compared with a stored one, so the size is fixed and not left to the layout.
    host.resize(1000, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // No blinking caret in the picture.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    EXPECT_TRUE(MatchesGolden(GrabWidget(&host), c.golden));
  }
}

// The first pass cancels the field list and the second confirms it. After that the table structure
// is opened twice, and each call must give a window of its own.
TEST_F(DataWindowActionsTest, FieldContentsGoToTheClipboardAndTheStructureOpensInAWindowOfItsOwn) {
  auto window = NewWindow();
  window->MainTable()->Open();
  window->MainTable()->First();
  // Other text in the clipboard beforehand makes sure that the expected text comes from this copy
  // and not from an earlier test.
  QApplication::clipboard()->setText(QStringLiteral("vorher"));
  std::vector<std::string> captions;
  for (bool confirm : {false, true}) {
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      // The cast to a reference throws if another dialog opens, so a wrong dialog fails the test
      // and is not answered by mistake.
      auto& chooser = dynamic_cast<TQelFieldListDialog&>(dialog);
      captions.push_back(dialog.windowTitle().toStdString());
      // In the list's order whatever the order of marking.
      for (const char* field : {"Ort", "Name"})
        chooser.FieldListBox()->findItems(QString::fromLatin1(field), Qt::MatchExactly).front()->setSelected(true);
      if (confirm) chooser.accept(); else chooser.reject();
    });
    window->Actions().Action("ActEditCopyFieldData")->trigger();
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Feldinhalte kopieren", "Feldinhalte kopieren"}));
  // "Ort" was marked before "Name", yet the name comes first. The values are separated by CR LF,
  // with none after the last.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Albrecht\r\nBonn"));

  // Windows that are closed but not yet deleted can still be among the top-level widgets, so just
  // the visible ones are counted.
  auto structures = [] {
    std::vector<TQelTableStructureForm*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TQelTableStructureForm*>(top); form != nullptr && form->isVisible()) found.push_back(form);
    return found;
  };
  window->Actions().Action("ActViewTableStructure")->trigger();
  window->Actions().Action("ActViewTableStructure")->trigger();
  std::vector<TQelTableStructureForm*> shown = structures();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->ColumnsListView()->topLevelItemCount(), 4);
  for (TQelTableStructureForm* form : shown) form->close();
  // A deferred deletion waits for an event loop, and none is running here, so those events are
  // delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(structures().empty());
}

}  // namespace
