// How the form designer looks: its widget tree, and a golden picture with
// a selection of two controls and the dot grid shown, whose dots are
// checked pixel by pixel.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

// The fixture builds a form with a label and an edit, puts it into a shown designer of 560 x 400
// pixels and selects both controls, so every test starts from the same state. One test compares
// the designer's widget tree as text, one reads the grid dots from a grabbed image of the data
// window, and one compares the whole designer with a stored picture. The tests share the editor
// that SetUp fills.
class FormEditorLookTest : public DesignWindowTest {
 protected:
  // SetUp finishes the mask before it is written to a form file, because the data window is made
  // from that file. At 0.4 pixels per unit the page of 1000 x 600 becomes 400 x 240.
  void SetUp() override {
    DesignWindowTest::SetUp();
    TQelMask mask;
    mask.CreateStandardFormats();
    mask.ShowGrid = -1;
    mask.GridStep = 20;  // 8 pixels
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1000;
    page->Height = 600;
    page->AddElement(DesignLabel("Titel", 100, 100, 350, 150, "Kunde"));
    page->AddElement(DesignEdit("Name", "Name", 400, 100, 400));
    mask.AddPage(std::move(page));
    editor = std::make_unique<TQelFormEditorForm>();
    auto window = NewDesignWindow(WriteForm(mask));
    // The class must be registered before the editor takes the window. A failure here ends SetUp,
    // and GoogleTest then skips the test body.
    ASSERT_GT(window->RegisterFormClass(), 0);
    editor->SetDataWindow(window.release());
    editor->resize(560, 400);
    editor->show();
    editor->Designer()->ClearSelection();
    editor->Designer()->Select(editor->DataWindow()->FindControlByName("Titel"));
    // The true adds this control to the selection, so the label selected just before stays
    // selected.
    editor->Designer()->Select(editor->DataWindow()->FindControlByName("Name"), true);
    // Pending layout and paint events are handled here, otherwise the dump and the grabbed
    // pictures could show unfinished geometry.
    QApplication::processEvents();
  }
  // The editor goes before the base fixture cleans up, since it still holds the window made with
  // that fixture's help.
  void TearDown() override {
    editor.reset();
    DesignWindowTest::TearDown();
  }
  std::unique_ptr<TQelFormEditorForm> editor;
};

TEST_F(FormEditorLookTest, WidgetTree) {
  // The heights add up to the editor's 400: menu 19, tool bar 29, edit area 330 and status bar 22.
  // Buttons that do not fit into the 560 pixels are listed as hidden.
  EXPECT_EQ(DumpWidgetTree(editor.get()), R"(TQelFormEditorForm FormEditorForm "" 560x400 visible enabled
  QMenuBar MainMenu 0,0 560x19 visible enabled
  QToolBar ToolBarFormEditor 0,19 560x29 visible enabled
    QToolButton - "Links" 4,4 43x21 visible enabled
    QToolButton - "Rechts" 48,4 52x21 visible enabled
    QToolButton - "Oben" 101,4 44x21 visible enabled
    QToolButton - "Unten" 146,4 47x21 visible enabled
    QToolButton - "Horizontal zentriert" 194,4 118x21 visible enabled
    QToolButton - "Vertikal zentriert" 313,4 102x21 visible enabled
    QToolBarSeparator - 416,4 6x21 visible enabled
    QToolButton - "Maximale Breite" 423,4 102x21 visible enabled
    QToolButton - "Minmale Breite" 0,0 100x30 hidden enabled
    QToolButton - "Maximale Höhe" 0,0 100x30 hidden enabled
    QToolButton - "Minimale Höhe" 0,0 100x30 hidden enabled
    QToolBarSeparator - 0,0 100x30 hidden enabled
    QToolButton - "Vorherige Seite" 0,0 100x30 hidden disabled
    QToolButton - "Nächste Seite" 0,0 100x30 hidden disabled
    QToolBarSeparator - 0,0 100x30 hidden enabled
    QToolButton - "Reihenfolge" 0,0 100x30 hidden enabled
    QToolButton - "Formular testen" 0,0 100x30 hidden enabled
  QStatusBar FormEditorStatusBar 0,378 560x22 visible enabled
    QSizeGrip - 543,5 17x17 visible enabled
  QScrollArea EditArea 0,48 560x330 visible enabled
)");
  // Inside the edit area: the data window at the margin and the surface
  // over it and the margin around it.
  QWidget* canvas = editor->DataWindow()->parentWidget();
  std::string inside;
  for (QWidget* child : canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    inside += child->metaObject()->className() + std::string(" ") + child->objectName().toStdString() + " " +
              std::to_string(child->x()) + "," + std::to_string(child->y()) + " " + std::to_string(child->width()) +
              "x" + std::to_string(child->height()) + "\n";
  // The surface exceeds the window by the margin of 6 on each side: 400 + 12 = 412 and 240 + 12 =
  // 252.
  EXPECT_EQ(inside, "TQelDataWindow DataWindow 6,6 400x240\nTQelDesignSurface DesignSurface 0,0 412x252\n");
}

TEST_F(FormEditorLookTest, GridDotsEveryStepFromTheCorner) {
  ASSERT_TRUE(editor->ShowGrid());
  ASSERT_EQ(editor->Designer()->GridStep, 8);
  TQelDataWindow* window = editor->DataWindow();
  const QImage image = GrabWidget(window);
  const QColor dot = window->palette().color(QPalette::WindowText);
  const QColor ground = window->palette().color(QPalette::Window);
  // Empty space below the controls: rows 80 to 200, the whole width.
  for (int y = 80; y < 200; ++y)
    for (int x = 0; x < window->width(); ++x) {
      // Dots sit where both coordinates are multiples of 8, counted from the window's corner. That
      // makes 15 rows (80 to 192) of 50 dots (0 to 392).
      const bool onGrid = x % 8 == 0 && y % 8 == 0;
      ASSERT_EQ(QColor(image.pixel(x, y)), onGrid ? dot : ground) << x << "," << y;
    }
}

TEST_F(FormEditorLookTest, SelectionAndGrid) {
  EXPECT_TRUE(MatchesGolden(GrabWidget(editor.get()), "FormEditorSelectionGrid"));
}

}  // namespace
