// The form designer window over a live data window: its commands against
// the checked-in table, menus and bars, the enabling rules as cases, the
// operations on controls, undo after each kind of operation restoring the
// model byte for byte, the clipboard, the two dialogs and closing.
#include "app/designers/form/QelFormEditorForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <fstream>
#include <functional>
#include <sstream>

#include "app/designers/form/QelFormEditorDialogs.h"
#include "app/designers/menu/QelMenuEditForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/form/testsupport/FormEditorFixture.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/testsupport/MouseDrag.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/SourceTree.h"

namespace {

// A form of 480 x 400 pixels in the designer's shape (one page): labels A
// and B, the edits Name and Ort, a page control with the label Innen.
class FormEditorTest : public FormEditorFixture {
 public:
  // The base class is set up first because the rest builds on it. The clipboard is emptied because
  // it is shared by the whole process, so text copied by an earlier test could otherwise be pasted
  // here.
  void SetUp() override {
    FormEditorFixture::SetUp();
    QApplication::clipboard()->clear();
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    // Sizes in the mask are form units, and one unit is 0.4 pixel at 96 DPI: 1200 * 0.4 = 480
    // pixels wide, 1000 * 0.4 = 400 pixels high. The pixel positions expected in the tests below
    // follow from this factor.
    page->Width = 1200;
    page->Height = 1000;
    // The four numbers are left, top, right and bottom. A therefore stands at (40, 40) in pixels
    // and is (350 - 100) * 0.4 = 100 wide and (150 - 100) * 0.4 = 20 high, the size its pasted
    // copies must show.
    page->AddElement(DesignLabel("A", 100, 100, 350, 150));
    page->AddElement(DesignLabel("B", 100, 200, 350, 250));
    page->AddElement(DesignEdit("Name", "Name", 500, 100));
    page->AddElement(DesignEdit("Ort", "Ort", 500, 200));
    auto pages = DesignPageControl("Register", 100, 500, 1000, 900, {"Eins", "Zwei"});
    // Innen belongs to the first sheet and not to the form's page, so it is a nested control:
    // tests use it to reach the sheet through its parent widget and to tell a container's own
    // controls from deeper ones.
    pages->GetPage(0).AddElement(DesignLabel("Innen", 50, 50, 300, 100));
    page->AddElement(std::move(pages));
    mask.AddPage(std::move(page));
    OpenEditor(mask);
    if (HasFatalFailure()) return;
  }
  // Takes things down in the reverse order of SetUp: the editor goes first, while what the base
  // class provides still exists, and the base class goes last.
  void TearDown() override {
    editor.reset();
    QApplication::clipboard()->clear();
    FormEditorFixture::TearDown();
  }

  // Selects the controls in the order given, which matters because the first one decides some
  // commands. "<form>" means the data window itself, and an empty list leaves nothing selected.
  // Controls are looked up by name at the time of the call, so this also works after an undo has
  // rebuilt them.
  void SelectNames(const std::vector<std::string>& names) {
    surface->ClearSelection();
    for (const std::string& name : names) surface->Select(name == "<form>" ? &Window() : Control(name), true);
  }
  std::vector<std::string> Selected() { return SelectedNames(*surface); }
  // A point of a control on the surface.
  QPoint SurfacePoint(QWidget& control, const QPoint& at) {
    return surface->FormToSurface(control.mapTo(&Window(), at));
  }
  // The names of the window's own controls in their tab order, without
  // the labels.
  std::vector<std::string> WindowTabOrder() {
    // The tab order list also holds widgets nested deeper, such as Innen on its sheet, so the
    // parent is compared to keep direct children of the window. Labels are dropped by their names
    // A and B, which means that another label added to the form would show up here.
    std::vector<std::string> order;
    for (QWidget* w : GetTabOrderList(&Window())) {
      std::string name;
      if (IQelMaskControl* mask = QelMaskControlOf(w)) mask->GetQelName(name);
      if (w->parentWidget() == &Window() && name != "A" && name != "B") order.push_back(name);
    }
    return order;
  }
};

// Each row of the table has four cells separated by tabs: the action's object name, its text, its
// status tip and its shortcuts. Empty lines and lines starting with # are skipped.
TEST_F(FormEditorTest, ActionsMatchTheTable) {
  std::ifstream in(SourceRoot() / "app/designers/form/testdata/FormEditorActions.txt");
  ASSERT_TRUE(in) << "the table is missing";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    // Reading with getline yields no cell after a trailing tab, so a row without shortcuts splits
    // into three cells. Padding to four makes cells[3] an empty string instead of an access past
    // the end.
    cells.resize(4);
    QAction* action = editor->Action(cells[0].c_str());
    ASSERT_NE(action, nullptr) << cells[0];
    EXPECT_EQ(action->text().toStdString(), cells[1]) << cells[0];
    EXPECT_EQ(action->statusTip().toStdString(), cells[2]) << cells[0];
    QStringList keys;
    // An action may have several shortcuts; they are joined with commas in the action's order, so
    // the table must list them in that order too. PortableText keeps the key names independent of
    // the system's language.
    for (const QKeySequence& key : action->shortcuts())
      if (!key.isEmpty()) keys << key.toString(QKeySequence::PortableText);
    EXPECT_EQ(keys.join(QStringLiteral(",")).toStdString(), cells[3]) << cells[0];
    ++rows;
  }
  // The two counts close the comparison in both directions: the rows must all have been read, and
  // an action added to the window without a row in the table makes the second count differ.
  EXPECT_EQ(rows, 25);
  EXPECT_EQ(editor->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size(), 25u);
}

// Renders a menu as text, one line per entry and two spaces of indentation per level, calling
// itself for submenus. A separator becomes "-", the first shortcut follows in brackets, and a
// GroupIndex property is shown if it is set, as in "&Bearbeiten (group 2)".
std::string MenuTree(const QList<QAction*>& actions, int depth = 0) {
  std::string text;
  for (QAction* action : actions) {
    text += std::string(depth * 2, ' ');
    if (action->isSeparator()) {
      text += "-\n";
      continue;
    }
    text += action->text().toStdString();
    if (!action->shortcut().isEmpty()) text += " [" + action->shortcut().toString().toStdString() + "]";
    if (action->property("GroupIndex").isValid())
      text += " (group " + std::to_string(action->property("GroupIndex").toInt()) + ")";
    text += "\n";
    if (action->menu() != nullptr) text += MenuTree(action->menu()->actions(), depth + 1);
  }
  return text;
}

// Compares the menus as whole texts, so a changed order, separator, shortcut or nesting fails as
// well as a missing entry.
TEST_F(FormEditorTest, MenusPopupAndToolBar) {
  EXPECT_EQ(MenuTree(editor->GetMenuBar()->actions()),
            "&Bearbeiten (group 2)\n"
            "  Rückgängig [Ctrl+Z]\n  -\n  &Ausschneiden [Ctrl+X]\n  &Kopieren [Ctrl+C]\n  &Einfügen [Ctrl+V]\n"
            "  Löschen [Del]\n  -\n  Alles &auswählen\n  -\n  &Neue Seite einfügen\n  &Vorherige Seite\n"
            "  &Nächste Seite\n  -\n  &Menüstruktur\n"
            "&Formular (group 2)\n"
            "  Formular &testen [F9]\n  -\n  &Position\n    Links\n    Rechts\n    Oben\n    Unten\n    -\n"
            "    Horizontal zentriert\n    Vertikal zentriert\n  &Größe\n    Maximale Breite\n    Minmale Breite\n"
            "    Maximale Höhe\n    Minimale Höhe\n  &Reihenfolge...\n  -\n  R&astereinstellungen...\n");
  // The popup shows the same texts for cut, copy and paste as the menu bar but without their keys,
  // while its delete entry does carry Del. It also holds the two stacking commands, which the menu
  // bar lacks.
  EXPECT_EQ(MenuTree(editor->Popup()->actions()),
            "&Ausschneiden\n&Kopieren\n&Einfügen\nLöschen [Del]\n-\nAlles &auswählen\n-\nNach &vorne\nNach &hinten\n-\n"
            "&Neue Seite einfügen\n&Vorherige Seite\n&Nächste Seite\n");
  std::string bar;
  // A separator adds "|" and an action adds a space and its object name, which is why the expected
  // text begins with a space and has one after each bar.
  for (QAction* action : editor->GetToolBar()->actions())
    bar += action->isSeparator() ? std::string("|") : " " + action->objectName().toStdString();
  EXPECT_EQ(bar,
            " ActAlignLeft ActAlignRight ActAlignTop ActAlignBottom ActAlignHorCenter ActAlignVerCenter| "
            "ActAlignMaxWidth ActAlignMinWidth ActAlignMaxHeight ActAlignMinHeight| ActGotoPreviousPage "
            "ActGotoNextPage| ActTabOrder ActToolsTestForm");
  EXPECT_EQ(editor->GetToolBar()->objectName(), QStringLiteral("ToolBarFormEditor"));
  EXPECT_EQ(editor->GetStatusBar()->objectName(), QStringLiteral("FormEditorStatusBar"));
}

TEST_F(FormEditorTest, EnablingFollowsTheSelection) {
  // Three rules are covered. A new page depends on the first selected control: {Register, A}
  // enables it, {A, Register} does not. Aligning needs at least two selected controls. Stacking
  // needs exactly one, and the form itself counts as one.
  struct Case {
    std::vector<std::string> selection;
    bool newPage, align, stacking;
  } cases[] = {
      {{"<form>"}, false, false, true},
      {{"Name"}, false, false, true},
      {{"Register"}, true, false, true},
      {{"Register", "A"}, true, true, false},
      {{"A", "Register"}, false, true, false},
      {{"A", "B", "Name"}, false, true, false},
      {{}, false, false, false},
  };
  for (const Case& c : cases) {
    SelectNames(c.selection);
    editor->UpdateActions();
    const std::string what = ::testing::PrintToString(c.selection);
    EXPECT_EQ(editor->Action("ActEditNewPage")->isEnabled(), c.newPage) << what;
    // One action is taken from each kind of aligning, namely an edge, a size and a centring, so a
    // kind that missed the common rule would show.
    for (const char* name : {"ActAlignLeft", "ActAlignMinHeight", "ActAlignHorCenter"})
      EXPECT_EQ(editor->Action(name)->isEnabled(), c.align) << what << name;
    EXPECT_EQ(editor->Action("ActEditBringToFront")->isEnabled(), c.stacking) << what;
    EXPECT_EQ(editor->Action("ActEditSendToBack")->isEnabled(), c.stacking) << what;
    // Copy stays enabled in all the cases, even with nothing selected.
    EXPECT_TRUE(editor->Action("ActEditCopy")->isEnabled());
  }
  // A tab sheet selected first also enables the new page.
  surface->ClearSelection();
  surface->Select(Control("Innen")->parentWidget());
  EXPECT_TRUE(editor->Action("ActEditNewPage")->isEnabled());
  // The undo command waits for the first change.
  EXPECT_FALSE(editor->Action("ActEditUndo")->isEnabled());
  // One keyboard change to A is enough to give the undo command something to take back.
  SelectNames({"A"});
  QTest::keyClick(surface, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(editor->Action("ActEditUndo")->isEnabled());
}

// Every kind of operation, then undo: the model is back byte for byte, and
// a second undo gives the same bytes again.
TEST_F(FormEditorTest, UndoRestoresTheModelAfterEachOperation) {
  using Op = std::function<void(FormEditorTest&)>;
  // The operations run one after another on the same window, each from the state the previous undo
  // left. Because undo rebuilds the controls, a lambda selects and looks up its controls by name
  // and must not keep pointers from an earlier entry.
  const std::pair<const char*, Op> operations[] = {
      {"align left", [](FormEditorTest& t) { t.SelectNames({"A", "Name"}); t.editor->Action("ActAlignLeft")->trigger(); }},
      {"max height", [](FormEditorTest& t) { t.SelectNames({"A", "Name"}); t.editor->Action("ActAlignMaxHeight")->trigger(); }},
      {"ctrl right", [](FormEditorTest& t) { t.SelectNames({"A"}); QTest::keyClick(t.surface, Qt::Key_Right, Qt::ControlModifier); }},
      {"shift down", [](FormEditorTest& t) { t.SelectNames({"B"}); QTest::keyClick(t.surface, Qt::Key_Down, Qt::ShiftModifier); }},
      {"to front", [](FormEditorTest& t) { t.SelectNames({"Name"}); t.editor->Action("ActEditBringToFront")->trigger(); }},
      {"to back", [](FormEditorTest& t) { t.SelectNames({"Ort"}); t.editor->Action("ActEditSendToBack")->trigger(); }},
      {"delete", [](FormEditorTest& t) { t.SelectNames({"A", "Ort"}); t.editor->Action("ActEditDelete")->trigger(); }},
      {"cut", [](FormEditorTest& t) { t.SelectNames({"B"}); t.editor->Action("ActEditCut")->trigger(); }},
      {"paste", [](FormEditorTest& t) {
         // Copying leaves the model alone, so the single undo that follows has to take back the
         // paste.
         t.SelectNames({"Name"});
         t.editor->Action("ActEditCopy")->trigger();
         t.editor->Action("ActEditPaste")->trigger();
       }},
      {"new page", [](FormEditorTest& t) { t.SelectNames({"Register"}); t.editor->Action("ActEditNewPage")->trigger(); }},
      {"grid options", [](FormEditorTest& t) { t.editor->StoreGridOptions(true, false, 10); }},
      {"select all, align top", [](FormEditorTest& t) {
         t.editor->SelectAll();
         t.editor->Action("ActAlignTop")->trigger();
       }},
      {"tab order", [](FormEditorTest& t) {
         ScopedDialogAnswerer answer([](QDialog& dialog) {
           auto& order = dynamic_cast<TQelTabOrderDialog&>(dialog);
           order.Lines()->setCurrentRow(1);
           QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnUp")), Qt::LeftButton);
           dialog.accept();
         });
         t.SelectNames({"<form>"});
         t.editor->Action("ActTabOrder")->trigger();
       }},
      {"mouse drag", [](FormEditorTest& t) {
         t.SelectNames({"Name"});
         // The mouse works in the surface's coordinates, so the centre of the control is converted
         // first. Starting at the centre keeps the press off the grab handles at the border, which
         // would resize instead of move.
         const QPoint from = t.SurfacePoint(*t.Control("Name"), t.Control("Name")->rect().center());
         DragOnSurface(t.surface, from, from + QPoint(17, 9));
       }},
      {"handle resize", [](FormEditorTest& t) {
         t.SelectNames({"Ort"});
         // The handle's rectangle is already in surface coordinates and needs no conversion.
         // Dragging the lower right corner by (17, 9) changes width and height together.
         const QPoint from = t.surface->HandleRect(t.Control("Ort"), TQelGrabHandle::RightBottom).center();
         DragOnSurface(t.surface, from, from + QPoint(17, 9));
       }},
  };
  for (const auto& [what, operation] : operations) {
    // The window's state is captured into the model before the bytes are taken. Without this,
    // differences that come from the capture and not from the operation could enter the
    // comparison.
    Window().CaptureMask();
    const std::string before = ModelBytes();
    operation(*this);
    ASSERT_TRUE(editor->IsModified()) << what;
    // Guards the undo check: an operation without any effect would pass it trivially. Comparing
    // inside EXPECT_TRUE makes a failure print the operation's name and not two long runs of
    // bytes.
    EXPECT_TRUE(ModelBytes() != before) << what << ": nothing changed";
    editor->Undo();
    EXPECT_TRUE(ModelBytes() == before) << what;
    // The second undo must neither bring the operation back, as a redo would, nor step back
    // further.
    editor->Undo();
    EXPECT_TRUE(ModelBytes() == before) << what << " (second undo)";
  }
}

// The container to select from is taken from the current selection. With the form selected it is
// the window, and its direct controls are selected; Innen is missing from that list because it
// sits on a sheet.
TEST_F(FormEditorTest, SelectAllTakesTheContainersDesignableControls) {
  SelectNames({"A"});
  editor->Action("ActEditDelete")->trigger();
  // Deleting the selected controls leaves the form selected and not an empty selection. SelectAll
  // below relies on this to take the window as its container.
  EXPECT_EQ(Selected(), (std::vector<std::string>{"<form>"}));
  editor->SelectAll();
  EXPECT_EQ(Selected(), (std::vector<std::string>{"B", "Name", "Ort", "Register"}));
  // Inside a selected page control: its active page's controls.
  SelectNames({"Register"});
  editor->SelectAll();
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Innen"}));
}

// Each told change shows the whole selection in the inspector again: with
// a change per control, selecting many controls cost their square.
TEST_F(FormEditorTest, SelectAllTellsOfItsSelectionOnce) {
  int told = 0;
  // The handler already installed is copied before it is replaced, and the counting one calls it,
  // so the window still reacts to the change as usual while the calls are counted.
  const std::function<void()> shown = surface->OnSelectionChanged;
  surface->OnSelectionChanged = [&] {
    ++told;
    shown();
  };
  editor->SelectAll();
  EXPECT_EQ(Selected(), (std::vector<std::string>{"A", "B", "Name", "Ort", "Register"}));
  // Five controls are selected but one change is told, so the selection has to be gathered
  // completely before the handler is called.
  EXPECT_EQ(told, 1);
}

// The form can be selected like a control, so the delete command can meet it. It must then leave
// both the model and the modified flag as they were.
TEST_F(FormEditorTest, DeletingTheWindowRemovesNothing) {
  Window().CaptureMask();
  const std::string before = ModelBytes();
  SelectNames({"<form>"});
  editor->Action("ActEditDelete")->trigger();
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(ModelBytes(), before);
}

TEST_F(FormEditorTest, PastingTwiceNumbersAndOffsetsTheCopies) {
  // Snapping is switched off so that the plain paste offset can be seen in the positions.
  surface->SnapToGrid = false;
  SelectNames({"A"});
  editor->Action("ActEditCopy")->trigger();
  const std::string text = QelQStringToAnsi(QApplication::clipboard()->text());
  // rfind with start 0 tests for a prefix: the clipboard text must begin with the header line of
  // the object A.
  EXPECT_EQ(text.rfind("object A: TQelLabel\n", 0), 0u) << text;
  editor->Action("ActEditPaste")->trigger();
  EXPECT_EQ(Selected(), (std::vector<std::string>{"A1"}));
  editor->Action("ActEditPaste")->trigger();
  EXPECT_EQ(Selected(), (std::vector<std::string>{"A2"}));
  // A stands at (40, 40) and a copy is moved by (20, 10), which gives (60, 50). The second copy
  // lands on the same spot, because the offset is counted from the position in the clipboard text
  // and not from the previous copy. Only the number in the name goes up.
  EXPECT_EQ(Control("A1")->geometry(), QRect(60, 50, 100, 20));
  EXPECT_EQ(Control("A2")->geometry(), QRect(60, 50, 100, 20));
  // Both are in the model, after the original.
  const TQelMaskPage& page = Window().Mask().GetPage(0);
  std::vector<std::string> names;
  for (int i = 0; i < page.GetElementCount(); ++i) names.push_back(page.GetElement(i).Name);
  // A count of exactly one shows that a pasted control reached the model and was not entered
  // twice.
  EXPECT_EQ(std::count(names.begin(), names.end(), "A1"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "A2"), 1);
  // With snapping the copies land on the grid.
  surface->SnapToGrid = true;
  // With a step of 8, the position (60, 50) goes to the nearest grid point: 60 / 8 = 7.5 becomes
  // 8, so 64, and 50 / 8 = 6.25 becomes 6, so 48. The size stays 100 x 20, although neither number
  // is a multiple of 8.
  surface->GridStep = 8;
  editor->PasteText(text);
  ASSERT_NE(Control("A3"), nullptr);
  EXPECT_EQ(Control("A3")->geometry(), QRect(64, 48, 100, 20));
}

// The window's keys while the surface has the focus: Ctrl+C, Ctrl+V, Del,
// Ctrl+A and Ctrl+Z.
TEST_F(FormEditorTest, KeysOfTheWindowReachItsCommands) {
  // Shortcuts serve the active window.
  QApplication::setActiveWindow(editor.get());
  // The keys are sent to the surface and not to the window, so they have to reach the window's
  // commands from the widget that has the focus.
  surface->setFocus();
  SelectNames({"A"});
  QTest::keyClick(surface, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(surface, Qt::Key_V, Qt::ControlModifier);
  ASSERT_NE(Control("A1"), nullptr);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"A1"}));
  // Delete hits the copy and not A, because the paste has made A1 the selection.
  QTest::keyClick(surface, Qt::Key_Delete);
  EXPECT_EQ(Control("A1"), nullptr);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"<form>"}));
  QTest::keyClick(surface, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(Control("A1"), nullptr);
  QTest::keyClick(surface, Qt::Key_A, Qt::ControlModifier);
  // A1 comes last because the paste added it behind the existing controls, and the undo put it
  // back in that place.
  EXPECT_EQ(Selected(), (std::vector<std::string>{"A", "B", "Name", "Ort", "Register", "A1"}));
  int tests = 0;
  editor->OnTestForm = [&tests](TQelFormEditorForm&) { ++tests; };
  QTest::keyClick(surface, Qt::Key_F9);
  EXPECT_EQ(tests, 1);
}

// Sizing the data window by its handle widens the edit area with it.
TEST_F(FormEditorTest, TheEditAreaFollowsTheWindowsSize) {
  // The edit area is the data window's parent and is larger by a fixed 26 pixels each way: 480 x
  // 400 gives 506 x 426. The difference must be the same after the resize.
  QWidget* canvas = Window().parentWidget();
  EXPECT_EQ(canvas->size(), Window().size() + QSize(6 + 20, 6 + 20));
  surface->Select(&Window());
  surface->SnapToGrid = false;
  // Shift with an arrow key resizes. With snapping off the step is one pixel, so the window goes
  // from 480 to 481 and the edit area from 506 to 507.
  QTest::keyClick(surface, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(canvas->size(), Window().size() + QSize(6 + 20, 6 + 20));
  EXPECT_EQ(Window().width(), 481);
}

TEST_F(FormEditorTest, PastedControlsOffTheFormComeBackTo10) {
  surface->SnapToGrid = false;
  // With the paste offset the copy would stand at (490, 405), outside the form of 480 x 400, and
  // so it is put at (10, 10). The widget is moved directly, so copying has to read its present
  // position.
  Control("A")->move(470, 395);
  SelectNames({"A"});
  editor->Action("ActEditCopy")->trigger();
  editor->Action("ActEditPaste")->trigger();
  ASSERT_NE(Control("A1"), nullptr);
  EXPECT_EQ(Control("A1")->pos(), QPoint(10, 10));
  // Into a selected tab sheet's page, relative to it.
  Control("A")->move(40, 40);
  SelectNames({"A"});
  editor->Action("ActEditCopy")->trigger();
  surface->ClearSelection();
  // The sheet is reached as the parent of Innen. While it is selected it is the container for the
  // paste, and the offset applies inside it: (40, 40) becomes (60, 50) relative to the sheet.
  surface->Select(Control("Innen")->parentWidget());
  editor->Action("ActEditPaste")->trigger();
  ASSERT_NE(Control("A2"), nullptr);
  EXPECT_EQ(Control("A2")->parentWidget(), Control("Innen")->parentWidget());
  EXPECT_EQ(Control("A2")->pos(), QPoint(60, 50));
}

// A damaged clipboard text pastes the objects before the damage and
// nothing else.
TEST_F(FormEditorTest, DamagedClipboardTextPastesWhatReads) {
  SelectNames({"A"});
  editor->Action("ActEditCopy")->trigger();
  const std::string good = QelQStringToAnsi(QApplication::clipboard()->text());
  // The text holds a good object, a broken one and the good one again. The first becomes A1.
  // Reading stops at the line "###", so neither Kaputt nor the object after it is created; had
  // reading gone on, the last one would have become A2.
  editor->PasteText(good + "object Kaputt: TQelLabel\n  ###\nend\n" + good);
  EXPECT_NE(Control("A1"), nullptr);
  EXPECT_EQ(Control("Kaputt"), nullptr);
  EXPECT_EQ(Control("A2"), nullptr);
  const bool before = editor->IsModified();
  editor->PasteText("nothing of ours");
  EXPECT_EQ(editor->IsModified(), before);
}

TEST_F(FormEditorTest, NewPageOnThePageControlOfTheSelection) {
  auto* pages = qobject_cast<TQelPageControl*>(Control("Register"));
  ASSERT_EQ(pages->PageCount(), 2);
  // Name is neither a page control nor on one. NewPage is called directly, past the disabled
  // action, so it has to notice this itself and do nothing.
  SelectNames({"Name"});
  editor->NewPage();
  EXPECT_EQ(pages->PageCount(), 2);
  // Select without its second argument replaces the selection, so Name no longer counts. The sheet
  // leads to the page control it belongs to.
  surface->Select(Control("Innen")->parentWidget());
  editor->NewPage();
  EXPECT_EQ(pages->PageCount(), 3);
  // The new page is added at the end and becomes the current one; index 2 is the third page.
  EXPECT_EQ(pages->currentIndex(), 2);
  // The page must exist in the model as well as in the widget, or it would be missing from the
  // saved form.
  const auto* element = dynamic_cast<const TQelPageControlElement*>(Window().Mask().FindElement("Register"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetPageCount(), 3);
}

TEST_F(FormEditorTest, GridOptionsGoThroughTheDialogIntoTheModel) {
  // 8 form units at 96 DPI are 3 pixels.
  EXPECT_EQ(surface->GridStep, 3);
  EXPECT_TRUE(surface->SnapToGrid);
  EXPECT_FALSE(editor->ShowGrid());
  ScopedDialogAnswerer answer([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rastereinstellungen"));
    auto* step = dialog.findChild<QSpinBox*>(QStringLiteral("edtGridStep"));
    EXPECT_EQ(step->value(), 3);
    EXPECT_EQ(step->minimum(), 2);
    EXPECT_EQ(step->maximum(), 100);
    dialog.findChild<QCheckBox*>(QStringLiteral("chkShowGrid"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("chkSnapToGrid"))->setChecked(false);
    // The spin box limits the value to its maximum, so 200 turns into 100 pixels.
    step->setValue(200);
    dialog.accept();
  });
  editor->Action("ActToolsGridOptions")->trigger();
  EXPECT_EQ(surface->GridStep, 100);
  EXPECT_FALSE(surface->SnapToGrid);
  EXPECT_TRUE(editor->ShowGrid());
  // Switches are stored in the model as numbers, with -1 for on and 0 for off. The step is stored
  // in form units: 100 pixels / 0.4 = 250.
  EXPECT_EQ(Window().Mask().ShowGrid, -1);
  EXPECT_EQ(Window().Mask().SnapToGrid, 0);
  EXPECT_EQ(Window().Mask().GridStep, 250);
  EXPECT_TRUE(editor->IsModified());
  // 3 pixels store as 8 units, which read back as 3 (7 would be 2).
  editor->StoreGridOptions(false, true, 3);
  // 3 / 0.4 = 7.5 is rounded up to 8. Reading back cuts the fraction off: 8 * 0.4 = 3.2 gives 3,
  // whereas 7 * 0.4 = 2.8 would give 2 and the step would shrink with storing and loading.
  EXPECT_EQ(Window().Mask().GridStep, 8);
}

TEST_F(FormEditorTest, MenuStructureEditsTheFormsMenusInTheMenuDesigner) {
  EXPECT_TRUE(editor->Action("ActEditMenuStructure")->isEnabled());
  // The empty first entry lets a control have no macro; the two entries in angle brackets are
  // commands and not macro names.
  EXPECT_EQ(editor->GetMacroList(), (std::vector<std::string>{"", "<Neues Makro>", "<Formel-Assistent>"}));
  Window().CaptureMask();
  const std::string before = ModelBytes();
  // The dialog works on the window's standard menu and the form's own
  // definitions; Cancel writes nothing and changes nothing.
  for (const bool ok : {false, true}) {
    // Cancel has to be tried first: its checks expect an unmodified window with nothing to undo,
    // which no longer holds once OK has written its changes.
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    int asked = 0;
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      ++asked;
      auto& form = dynamic_cast<TQelMenuEditForm&>(dialog);
      EXPECT_FALSE(form.Design().Commands().PathById(10510).empty());
      EXPECT_TRUE(form.Design().MenuIsStandard);
      // A menu of the form's own, and no sort-order list.
      form.MenuTree()->setCurrentItem(form.MenuTree()->topLevelItem(0));
      QTest::mouseClick(form.PageButton(0, QStringLiteral("Unterordnen")), Qt::LeftButton);
      form.ShowSortOrderList()->setChecked(false);
      QTest::mouseClick(form.findChild<QPushButton*>(ok ? QStringLiteral("BtnOK") : QStringLiteral("BtnCancel")),
                        Qt::LeftButton);
    });
    editor->Action("ActEditMenuStructure")->trigger();
    // The checks on the dialog run inside the answerer, so without this count a dialog that never
    // opened would go unnoticed.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editor->IsModified(), ok);
    // Absent means that the form has no menu of its own. It stays set after Cancel and is cleared
    // when OK stores the edited menu.
    EXPECT_EQ(Window().Mask().MenuFilter.Absent, !ok);
    EXPECT_EQ(Window().Mask().ShowSortOrderList, ok ? 0 : 1);
    EXPECT_EQ(ModelBytes() == before, !ok);
    EXPECT_EQ(editor->Action("ActEditUndo")->isEnabled(), ok);
  }
  // One undo takes back all that the dialog wrote, the menu and the sort-order switch together.
  editor->Undo();
  EXPECT_TRUE(ModelBytes() == before);
  EXPECT_TRUE(Window().Mask().MenuFilter.Absent);
}

// The lines are moved as a user moves them: a click on a line, the arrow
// buttons, a drag of a line, OK.  The offscreen platform ends every drag at
// once, so the drag arrives here as the move of the list's row that its drop
// makes; TabOrderLinesDraggedWithTheMouse drags with the mouse.
TEST_F(FormEditorTest, TabOrderDialogReordersTheContainersControls) {
  std::vector<std::string> lines;
  std::vector<std::string> moved;
  auto texts = [](QListWidget* list) {
    std::vector<std::string> all;
    for (int i = 0; i < list->count(); ++i) all.push_back(list->item(i)->text().toStdString());
    return all;
  };
  ScopedDialogAnswerer answer([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reihenfolge"));
    QListWidget* list = dynamic_cast<TQelTabOrderDialog&>(dialog).Lines();
    lines = texts(list);
    EXPECT_EQ(list->currentRow(), 0);
    auto* up = dialog.findChild<QPushButton*>(QStringLiteral("btnUp"));
    auto* down = dialog.findChild<QPushButton*>(QStringLiteral("btnDown"));
    // The lines start as Name, Ort, Register. This click changes nothing. Then Ort is selected and
    // moved up (Ort, Name, Register), down (Name, Ort, Register) and down again (Name, Register,
    // Ort); the third click down has no effect. Moving row 1 to row 0 gives Register, Name, Ort.
    QTest::mouseClick(up, Qt::LeftButton);  // at the top already
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);
    QTest::mouseClick(down, Qt::LeftButton);  // at the bottom already
    ASSERT_TRUE(list->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    moved = texts(list);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
  });
  SelectNames({"<form>"});
  editor->Action("ActTabOrder")->trigger();
  // The labels A and B are not offered, and neither is Innen, which belongs to another container.
  EXPECT_EQ(lines, (std::vector<std::string>{"Name: Edit", "Ort: Edit", "Register: PageControl"}));
  EXPECT_EQ(moved, (std::vector<std::string>{"Register: PageControl", "Name: Edit", "Ort: Edit"}));
  EXPECT_EQ(WindowTabOrder(), (std::vector<std::string>{"Register", "Name", "Ort"}));
  EXPECT_TRUE(editor->IsModified());
  // Cancel leaves the order alone.
  editor->SetModified(false);
  // This answerer is created while the first is still in scope, and it is the newer one that must
  // handle the next dialog.
  ScopedDialogAnswerer cancel([](QDialog& dialog) {
    QListWidget* list = dynamic_cast<TQelTabOrderDialog&>(dialog).Lines();
    // Moving the last line up would give Register, Ort, Name, so an order written in spite of
    // Cancel would show in the check below.
    list->setCurrentRow(2);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnUp")), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
  });
  editor->Action("ActTabOrder")->trigger();
  EXPECT_EQ(WindowTabOrder(), (std::vector<std::string>{"Register", "Name", "Ort"}));
  EXPECT_FALSE(editor->IsModified());
}

// A line dragged with the mouse, as a user drags it: let go over the upper
// half of another line it lands above that line, over the lower half below
// it.  OK hands the new order to the form; Cancel after a drag keeps the
// old one.
TEST_F(FormEditorTest, TabOrderLinesDraggedWithTheMouse) {
  if (!PlatformCarriesDrags()) return RunCurrentTestWhereDragsAreCarried();
  enum class Half { Upper, Lower };
  struct Drag {
    int from;
    int onto;
    Half half;
  };
  // Drags the lines of the dialog's list and clicks `button`; the lines
  // after the drags.
  auto dragLines = [this](const std::vector<Drag>& drags, const char* button) {
    std::vector<std::string> lines;
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      // The rectangles of the lines and the mouse events depend on a dialog that is really on the
      // screen, so the drags wait for it.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      QListWidget* list = dynamic_cast<TQelTabOrderDialog&>(dialog).Lines();
      // The rectangles are fetched anew for each drag because the one before has moved the lines.
      // The row numbers accordingly mean the list as the previous drags left it.
      for (const Drag& drag : drags) {
        const QRect from = list->visualItemRect(list->item(drag.from));
        const QRect onto = list->visualItemRect(list->item(drag.onto));
        // Aims a quarter of the line's height inside its upper or lower edge, clear of the middle
        // where the two halves meet.
        const int y = drag.half == Half::Upper ? onto.top() + onto.height() / 4 : onto.bottom() - onto.height() / 4;
        ASSERT_TRUE(MouseDrag(list->viewport(), from.center(), list->viewport(), QPoint(onto.center().x(), y)))
            << "line " << drag.from << " onto line " << drag.onto;
      }
      // The lines are read before the button is clicked, while the dialog and its list are still
      // open. This also shows the dragged order when Cancel then drops it.
      for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
      QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    });
    SelectNames({"<form>"});
    editor->Action("ActTabOrder")->trigger();
    return lines;
  };

  editor->SetModified(false);
  // From Name, Ort, Register the first drag puts Register above Name: Register, Name, Ort. The
  // second takes row 1, now Name, below row 2: Register, Ort, Name.
  EXPECT_EQ(dragLines({{2, 0, Half::Upper}, {1, 2, Half::Lower}}, "btnOK"),
            (std::vector<std::string>{"Register: PageControl", "Ort: Edit", "Name: Edit"}));
  EXPECT_EQ(WindowTabOrder(), (std::vector<std::string>{"Register", "Ort", "Name"}));
  EXPECT_TRUE(editor->IsModified());

  editor->SetModified(false);
  // The dialog starts from the order stored by the OK above. Dragging Register below the last line
  // changes the list, but the form must keep Register, Ort, Name.
  EXPECT_EQ(dragLines({{0, 2, Half::Lower}}, "btnCancel"),
            (std::vector<std::string>{"Ort: Edit", "Name: Edit", "Register: PageControl"}));
  EXPECT_EQ(WindowTabOrder(), (std::vector<std::string>{"Register", "Ort", "Name"}));
  EXPECT_FALSE(editor->IsModified());
}

// Undo builds the controls anew from the model: the new ones serve the
// designer's editors as the old ones did.
TEST_F(FormEditorTest, ControlsRebuiltByUndoAreHookedAgain) {
  // Any change followed by an undo will do here, since it is the rebuilding that is wanted. The
  // controls are looked up afterwards, as pointers from before would refer to the old ones.
  SelectNames({"A"});
  QTest::keyClick(surface, Qt::Key_Right, Qt::ControlModifier);
  editor->Undo();
  int created = 0;
  // The handler changes the name it is given, so the result "Klick2" proves that the call went
  // from the control through the window to this handler and back.
  editor->OnNewMacro = [&created](TQelFormEditorForm&, std::string& name) {
    ++created;
    name += "2";
  };
  // Covers a label, an edit, a page control and a control nested on a sheet, so that hooking must
  // also reach below the window's direct children.
  for (const char* name : {"A", "Name", "Register", "Innen"}) {
    SCOPED_TRACE(name);
    IQelMaskControl* control = QelMaskControlOf(Control(name));
    ASSERT_NE(control, nullptr);
    std::vector<std::string> macros;
    ASSERT_TRUE(control->GetValueListProvider() != nullptr);
    control->GetValueListProvider()(Control(name), macros);
    EXPECT_EQ(macros, editor->GetMacroList());
    std::string macro = "Klick";
    ASSERT_TRUE(control->GetNewMacroCreator() != nullptr);
    control->GetNewMacroCreator()(Control(name), macro);
    EXPECT_EQ(macro, "Klick2");
    EXPECT_TRUE(control->GetFormulaAssistant() != nullptr);
    EXPECT_TRUE(control->GetActionChanged() != nullptr);
    EXPECT_TRUE(control->GetPropertyChanged() != nullptr);
    ASSERT_TRUE(control->GetTextEditor() != nullptr);
    std::string text = "alt";
    // The text editor opens a dialog, which is rejected here; the hook must then report false,
    // meaning that the text was not changed.
    ScopedDialogAnswerer answer([](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(control->GetTextEditor()(Control(name), text));
  }
  EXPECT_EQ(created, 4);
}

TEST_F(FormEditorTest, ClosingAsksAndAFailedSaveKeepsTheWindowChanged) {
  SelectNames({"A"});
  QTest::keyClick(surface, Qt::Key_Right, Qt::ControlModifier);
  ASSERT_TRUE(editor->IsModified());
  {
    // The answers are used in the order in which the messages appear. Cancel makes close() return
    // false, so the window stays open with its changes for the next block.
    ScopedMessageAnswers answers({idCancel});
    EXPECT_FALSE(editor->close());
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text,
              QStringLiteral("Sollen die am Formular Eingabe durchgeführten Änderungen gespeichert werden?"));
    EXPECT_EQ(answers.Asked()[0].caption, QStringLiteral("Bestätigen"));
  }
  {
    // The folder does not exist, so the save fails. Two messages follow: the question, answered
    // with yes, and the error, confirmed with OK. The window must stay open and modified, or the
    // changes would be lost.
    editor->FileName = temp.File("missing/folder/Eingabe.frm");
    ScopedMessageAnswers answers({idYes, idOK});
    EXPECT_FALSE(editor->close());
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].caption, QStringLiteral("Fehler"));
    // The first 50 characters are exactly this sentence; whatever the message adds after it is not
    // compared.
    EXPECT_EQ(answers.Asked()[1].text.left(50).toStdString(), "Das Formular Eingabe kann nicht gespeichert werden");
    EXPECT_TRUE(editor->IsModified());
  }
  {
    editor->FileName = fileName;
    int saved = 0;
    editor->OnFormSaved = [&saved](TQelFormEditorForm&) { ++saved; };
    // The file is loaded before the save so that its old contents can be compared. At the end the
    // file must equal the model and differ from these bytes, which shows that the save wrote
    // something new.
    TQelMask before;
    TQelFormFile::Load(fileName, before);
    const std::string stored = TQelFormFile::ToBytes(before);
    ScopedMessageAnswers answers({idYes});
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_FALSE(editor->isVisible());
    TQelMask reread;
    TQelFormFile::Load(fileName, reread);
    // The model can still be read after close(), because closing hides the window and does not
    // destroy it; TearDown does that.
    EXPECT_EQ(TQelFormFile::ToBytes(reread), ModelBytes());
    EXPECT_NE(TQelFormFile::ToBytes(reread), stored);
  }
}

// Answering no lets the window close but must not write. The file is loaded before and after, and
// both masks are turned into bytes in the same way, so any difference in the stored form would
// show.
TEST_F(FormEditorTest, NoDiscardsTheChanges) {
  Window().CaptureMask();
  TQelMask before;
  TQelFormFile::Load(fileName, before);
  SelectNames({"A"});
  QTest::keyClick(surface, Qt::Key_Right, Qt::ControlModifier);
  ScopedMessageAnswers answers({idNo});
  EXPECT_TRUE(editor->close());
  TQelMask after;
  TQelFormFile::Load(fileName, after);
  EXPECT_EQ(TQelFormFile::ToBytes(after), TQelFormFile::ToBytes(before));
}

}  // namespace
