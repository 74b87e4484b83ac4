// The design surface over a live data window in design mode, driven by
// mouse and keys as a user drives it: selecting, the rubber band, drags
// with and without snapping, every grab handle, the data window's own
// handles, a tab sheet, keyboard moves and the element search.
#include "app/designers/surface/QelDesignSurface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>

#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// A form of 480 x 400 pixels: labels A (40,40 100x20), B (40,80), the edit
// Name (200,40 100x24), and a page control (40,200 360x160) with the label
// Innen on its first page and Tief on a page control on its second page.
class DesignSurfaceTest : public DesignWindowTest {
 protected:
  void SetUp() override {
    DesignWindowTest::SetUp();
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 1000;
    page->AddElement(DesignLabel("A", 100, 100, 350, 150));
    page->AddElement(DesignLabel("B", 100, 200, 350, 250));
    page->AddElement(DesignEdit("Name", "Name", 500, 100));
    auto pages = DesignPageControl("Register", 100, 500, 1000, 900, {"Eins", "Zwei"});
    pages->GetPage(0).AddElement(DesignLabel("Innen", 50, 50, 300, 100));
    auto inner = DesignPageControl("Innenregister", 25, 25, 600, 300, {"Tiefe"});
    inner->GetPage(0).AddElement(DesignLabel("Tief", 25, 25, 200, 75));
    pages->GetPage(1).AddElement(std::move(inner));
    page->AddElement(std::move(pages));
    mask.AddPage(std::move(page));
    host = std::make_unique<QWidget>();
    host->resize(700, 600);
    window = NewDesignWindow(WriteForm(mask), host.get()).release();
    ASSERT_GT(window->RegisterFormClass(), 0);
    window->move(20, 20);
    window->show();
    host->show();
    surface = new TQelDesignSurface(window);
    surface->OnChange = [this] { ++changes; };
    surface->OnSelectionChanged = [this] { ++selectionChanges; };
  }
  void TearDown() override {
    host.reset();
    DesignWindowTest::TearDown();
  }

  QWidget* Control(const std::string& name) { return window->FindControlByName(name); }
  // A point of a control (or the form) in the surface.
  QPoint At(QWidget* control, QPoint offset = {3, 3}) { return surface->SurfaceRect(control).topLeft() + offset; }
  std::vector<std::string> Selected() { return SelectedNames(*surface); }
  void Click(QPoint at, Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(surface, Qt::LeftButton, mods, at); }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) { DragOnSurface(surface, from, to, mods); }
  static QRect Geometry(QWidget* w) { return w->geometry(); }

  std::unique_ptr<QWidget> host;
  TQelDataWindow* window = nullptr;
  TQelDesignSurface* surface = nullptr;
  int changes = 0;
  int selectionChanges = 0;
};

TEST_F(DesignSurfaceTest, ClicksSelectAndShiftClicksToggle) {
  EXPECT_EQ(Geometry(Control("A")), QRect(40, 40, 100, 20));
  Click(At(Control("A")));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"A"}));
  // The edit's inner editor counts as the edit.
  QWidget* name = Control("Name");
  QWidget* inner = name->childAt(10, 10);
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(inner, name);
  Click(At(name, {10, 10}));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Name"}));
  Click(At(Control("A")), Qt::ShiftModifier);
  Click(At(Control("B")), Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Name", "A", "B"}));
  Click(At(Control("A")), Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Name", "B"}));
  // A control of another parent starts a new selection: siblings only.
  Click(At(Control("Innen")), Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Innen"}));
  // Empty space selects the data window.
  Click(At(window, {300, 150}));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"<form>"}));
  EXPECT_EQ(changes, 0);
}

TEST_F(DesignSurfaceTest, RubberBandSelectsTheSiblingsItTouches) {
  // From empty space across A and B, touching the edit's left edge only;
  // the new selection is told once, not once for each control it takes.
  Drag(At(window, {30, 30}), At(window, {201, 90}));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"A", "B", "Name"}));
  EXPECT_EQ(selectionChanges, 1);
  // A band inside the tab sheet selects the sheet's controls only.
  QWidget* sheet = Control("Innen")->parentWidget();
  ASSERT_NE(qobject_cast<TQelTabSheet*>(sheet), nullptr);
  Drag(At(sheet, {2, 2}), At(sheet, {30, 30}));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Innen"}));
  // A band over nothing selects its container.
  Drag(At(window, {300, 120}), At(window, {350, 150}));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"<form>"}));
  EXPECT_EQ(changes, 0);
}

TEST_F(DesignSurfaceTest, DragOfSeventeenByNineWithAndWithoutSnapping) {
  struct Case {
    bool snap;
    QRect expected;
  } cases[] = {{false, QRect(57, 49, 100, 20)}, {true, QRect(56, 48, 100, 20)}};
  for (const Case& c : cases) {
    QWidget* a = Control("A");
    a->setGeometry(40, 40, 100, 20);
    surface->SnapToGrid = c.snap;
    surface->GridStep = 8;
    Click(At(window, {300, 150}));
    const QPoint from = At(a);
    Drag(from, from + QPoint(17, 9));
    EXPECT_EQ(Geometry(a), c.expected) << c.snap;
    EXPECT_EQ(a->parentWidget(), window);
  }
  EXPECT_EQ(changes, 2);
  // Two selected controls move together by the first one's snapped step.
  surface->SnapToGrid = true;
  Control("A")->setGeometry(40, 40, 100, 20);
  Control("B")->setGeometry(43, 81, 100, 20);
  Click(At(Control("A")));
  Click(At(Control("B")), Qt::ShiftModifier);
  Drag(At(Control("A")), At(Control("A")) + QPoint(17, 9));
  EXPECT_EQ(Geometry(Control("A")), QRect(56, 48, 100, 20));
  EXPECT_EQ(Geometry(Control("B")), QRect(59, 89, 100, 20));
}

TEST_F(DesignSurfaceTest, EveryHandleSizesItsEdges) {
  const QRect start(40, 40, 100, 20);
  for (int h = 0; h < kQelGrabHandleCount; ++h) {
    const auto handle = static_cast<TQelGrabHandle>(h);
    for (bool snap : {false, true}) {
      QWidget* a = Control("A");
      a->setGeometry(start);
      surface->SnapToGrid = snap;
      surface->GridStep = 8;
      Click(At(a));
      ASSERT_EQ(surface->HandlesOf(a).size(), 8u);
      const QPoint from = surface->HandleRect(a, handle).center();
      Drag(from, from + QPoint(17, 9));
      const TQelDesignRect want = QelDragResize({40, 40, 100, 20}, handle, 17, 9, snap ? 8 : 1);
      EXPECT_EQ(Geometry(a), QRect(want.Left, want.Top, want.Width, want.Height)) << h << " " << snap;
    }
  }
}

TEST_F(DesignSurfaceTest, TheDataWindowOnlyGrowsRightAndDown) {
  surface->SnapToGrid = false;
  Click(At(window, {300, 150}));
  const std::vector<TQelGrabHandle> handles = surface->HandlesOf(window);
  EXPECT_EQ(handles, (std::vector<TQelGrabHandle>{TQelGrabHandle::Right, TQelGrabHandle::RightBottom,
                                                   TQelGrabHandle::Bottom}));
  const QRect before = Geometry(window);
  QPoint from = surface->HandleRect(window, TQelGrabHandle::RightBottom).center();
  Drag(from, from + QPoint(17, 9));
  EXPECT_EQ(Geometry(window), QRect(before.topLeft(), before.size() + QSize(17, 9)));
  // The surface follows, so the handles stay at the new corner.
  EXPECT_EQ(surface->HandleRect(window, TQelGrabHandle::RightBottom).center(), from + QPoint(17, 9));
  // A drag from inside never moves it, and Ctrl+arrows leave it alone.
  Drag(At(window, {300, 150}), At(window, {340, 170}));
  QTest::keyClick(surface, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(Geometry(window).topLeft(), before.topLeft());
  // Shift+arrows size it.
  Click(At(window, {300, 150}));
  QTest::keyClick(surface, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Geometry(window).size(), before.size() + QSize(17, 10));
}

TEST_F(DesignSurfaceTest, ATabSheetHasNoHandlesAndItsControlsStayInIt) {
  surface->SnapToGrid = false;
  QWidget* innen = Control("Innen");
  QWidget* sheet = innen->parentWidget();
  Click(At(sheet, {200, 100}));
  EXPECT_EQ(surface->Selection(), (std::vector<QWidget*>{sheet}));
  EXPECT_TRUE(surface->HandlesOf(sheet).empty());
  const QRect sheetBefore = Geometry(sheet);
  QTest::keyClick(surface, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(Geometry(sheet), sheetBefore);
  // A control dragged far out of its sheet keeps the sheet as parent.
  const QPoint from = At(innen);
  Drag(from, from + QPoint(-200, -150));
  EXPECT_EQ(innen->parentWidget(), sheet);
  EXPECT_EQ(Geometry(innen), QRect(20 - 200, 20 - 150, 100, 20));
  // A click on the second tab shows the second page.
  auto* pages = qobject_cast<TQelPageControl*>(Control("Register"));
  ASSERT_NE(pages, nullptr);
  const QRect tab = pages->tabBar()->tabRect(1);
  Click(surface->FormToSurface(pages->tabBar()->mapTo(window, tab.center())));
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Register"}));
}

TEST_F(DesignSurfaceTest, CtrlAndShiftArrowsMoveAndSizeByTheStep) {
  struct Case {
    bool snap;
    int key;
    Qt::KeyboardModifiers mods;
    QRect expected;
  } cases[] = {
      {true, Qt::Key_Right, Qt::ControlModifier, QRect(48, 40, 100, 20)},
      {true, Qt::Key_Left, Qt::ControlModifier, QRect(32, 40, 100, 20)},
      {true, Qt::Key_Up, Qt::ControlModifier, QRect(40, 32, 100, 20)},
      {true, Qt::Key_Down, Qt::ControlModifier, QRect(40, 48, 100, 20)},
      {false, Qt::Key_Right, Qt::ControlModifier, QRect(41, 40, 100, 20)},
      {true, Qt::Key_Right, Qt::ShiftModifier, QRect(40, 40, 108, 20)},
      {true, Qt::Key_Left, Qt::ShiftModifier, QRect(40, 40, 92, 20)},
      {false, Qt::Key_Up, Qt::ShiftModifier, QRect(40, 40, 100, 19)},
      {false, Qt::Key_Down, Qt::ShiftModifier, QRect(40, 40, 100, 21)},
  };
  for (const Case& c : cases) {
    QWidget* a = Control("A");
    a->setGeometry(40, 40, 100, 20);
    surface->SnapToGrid = c.snap;
    surface->GridStep = 8;
    Click(At(a));
    const int before = changes;
    QTest::keyClick(surface, static_cast<Qt::Key>(c.key), c.mods);
    EXPECT_EQ(Geometry(a), c.expected) << c.key << " " << c.mods.toInt();
    EXPECT_EQ(changes, before + 1);
  }
  // Without a selection nothing happens.
  surface->ClearSelection();
  const int before = changes;
  QTest::keyClick(surface, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(changes, before);
}

TEST_F(DesignSurfaceTest, CtrlFSelectsTheWindowAndCtrlMFindsElements) {
  Click(At(Control("A")));
  QTest::keyClick(surface, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"<form>"}));
  std::string answer;
  ScopedDialogAnswerer dialogs([&answer](QDialog& dialog) {
    auto& box = dynamic_cast<QInputDialog&>(dialog);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Suche Formularelement"));
    EXPECT_EQ(box.labelText(), QStringLiteral("Elementname"));
    box.setTextValue(QString::fromStdString(answer));
    box.accept();
  });
  ScopedMessageAnswers messages;
  // Inside a page control on the second page of another: both pages shown.
  auto* outer = qobject_cast<TQelPageControl*>(Control("Register"));
  auto* inner = qobject_cast<TQelPageControl*>(Control("Innenregister"));
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(outer->currentIndex(), 0);
  answer = "Tief";
  QTest::keyClick(surface, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Tief"}));
  EXPECT_EQ(outer->currentIndex(), 1);
  EXPECT_TRUE(Control("Tief")->isVisibleTo(window));
  answer = "Innen";
  QTest::keyClick(surface, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Innen"}));
  EXPECT_EQ(outer->currentIndex(), 0);
  EXPECT_TRUE(messages.Asked().empty());
  answer = "Fehlt";
  QTest::keyClick(surface, Qt::Key_M, Qt::ControlModifier);
  ASSERT_EQ(messages.Asked().size(), 1u);
  EXPECT_EQ(messages.Asked()[0].text, QStringLiteral("Element nicht gefunden"));
  EXPECT_EQ(messages.Asked()[0].caption, QStringLiteral("Information"));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Innen"}));
}

TEST_F(DesignSurfaceTest, AlignTakesOnlyMovableSiblings) {
  Control("A")->setGeometry(40, 40, 31, 13);
  Control("B")->setGeometry(45, 80, 20, 9);
  Click(At(Control("A")));
  Click(At(Control("B")), Qt::ShiftModifier);
  surface->AlignSelection(TQelAlignCommand::HorCenter);
  // min left 40, max right 71: middle 55.
  EXPECT_EQ(Geometry(Control("A")), QRect(40, 40, 31, 13));
  EXPECT_EQ(Geometry(Control("B")), QRect(45, 80, 20, 9));
  surface->AlignSelection(TQelAlignCommand::Right);
  EXPECT_EQ(Geometry(Control("B")), QRect(51, 80, 20, 9));
  EXPECT_EQ(changes, 1);
  // A click on a control of the selection keeps the selection (to drag it
  // whole); one control alone is not aligned.
  Click(At(Control("A")));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"A", "B"}));
  Click(At(window, {300, 150}));
  Click(At(Control("A")));
  surface->AlignSelection(TQelAlignCommand::Left);
  EXPECT_EQ(changes, 1);
}

TEST_F(DesignSurfaceTest, DoubleClickReportsTheControl) {
  QWidget* clicked = nullptr;
  surface->OnControlDblClick = [&clicked](QWidget* control) { clicked = control; };
  QTest::mouseDClick(surface, Qt::LeftButton, {}, At(Control("Name")));
  EXPECT_EQ(clicked, Control("Name"));
}

}  // namespace
