// A designer session scripted as a user works: palette drops as Qt's drag
// events, a drag and keys on the surface, a grab handle, the grid options
// and tab order dialogs, a new page and values typed in the inspector.
// The saved form is compared byte for byte with the form the independent
// writer (app/forms/model/testdata/make_form_fixtures.py) makes from the
// controls the session should leave, and the designer's controls with
// that writer's view of them (the view a running program is checked
// against too).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/designers/form/QelElementPalette.h"
#include "app/designers/form/QelFormEditorDialogs.h"
#include "app/designers/form/testsupport/FormEditorFixture.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/window/testsupport/FormControlsDump.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/SourceTree.h"

namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path Fixture(const char* name) { return SourcePath(std::string("app/forms/model/testdata/") + name); }

// The first offset where two byte strings differ, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "sizes " + std::to_string(got.size()) + " / " + std::to_string(want.size()) + ", first difference at " +
         std::to_string(at);
}

// The session's start: the writer's empty form of 600 x 400 pixels, a grid
// of 8 pixels with snapping, in the designer with the standard palette and
// an inspector.
class FormEditorSessionTest : public FormEditorFixture {
 public:
  void SetUp() override {
    FormEditorFixture::SetUp();
    const std::string file = temp.File("Sitzung.frm");
    std::filesystem::copy_file(Fixture("designer_session_start.frm"), file);
    OpenEditorOn(file);
    if (HasFatalFailure()) return;
    palette.SetImages(QelStandardElementImages());
    QelFillStandardElementPalette(palette);
    inspector = std::make_unique<TQelPropertyGrid>();
    inspector->show();
    editor->SetInspector(inspector.get());
  }
  void TearDown() override {
    editor.reset();
    inspector.reset();
    FormEditorFixture::TearDown();
  }

  QWidget* DropNew(const char* caption, const QPoint& formPoint) {
    const int row = PaletteRow(palette, caption);
    EXPECT_GE(row, 0) << caption;
    return row < 0 ? nullptr : Drop(palette, row, formPoint);
  }
  void GridOptions(bool show, bool snap, int step) {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      dialog.findChild<QCheckBox*>(QStringLiteral("chkShowGrid"))->setChecked(show);
      dialog.findChild<QCheckBox*>(QStringLiteral("chkSnapToGrid"))->setChecked(snap);
      dialog.findChild<QSpinBox*>(QStringLiteral("edtGridStep"))->setValue(step);
      dialog.accept();
    });
    editor->Action("ActToolsGridOptions")->trigger();
  }
  // A point of a control (or the form) in the surface.
  QPoint At(QWidget* control, QPoint offset = {3, 3}) { return surface->SurfaceRect(control).topLeft() + offset; }
  void Click(QWidget* control) { QTest::mouseClick(surface, Qt::LeftButton, {}, At(control)); }
  void Type(QWidget* control, const std::string& property, const QString& text) {
    surface->Select(control);
    TypeInInspector(*inspector, property, text);
  }

  TQelElementPalette palette;
  std::unique_ptr<TQelPropertyGrid> inspector;
};

TEST_F(FormEditorSessionTest, AScriptedSessionSavesTheBytesTheIndependentWriterMakes) {
  GridOptions(true, true, 5);
  // Dropped on odd points, placed on the grid of 5.
  QWidget* label = DropNew("Beschriftung", {23, 17});
  QWidget* edit = DropNew("Eingabefeld", {148, 12});
  auto* pages = qobject_cast<TQelPageControl*>(DropNew("Register", {21, 61}));
  ASSERT_TRUE(label != nullptr && edit != nullptr && pages != nullptr);
  // Its bottom-right corner snaps too.
  const QPoint pagesCorner = surface->HandleRect(pages, TQelGrabHandle::RightBottom).center();
  DragOnSurface(surface, pagesCorner, pagesCorner + QPoint(99, 121));
  ASSERT_EQ(pages->size(), QSize(200, 150));
  // The new page is shown and takes the next drop, in its own coordinates.
  editor->Action("ActEditNewPage")->trigger();
  ASSERT_EQ(pages->PageCount(), 3);
  ASSERT_EQ(pages->currentIndex(), 2);
  ASSERT_NE(DropNew("Beschriftung", pages->Page(2)->mapTo(&Window(), QPoint(9, 11))), nullptr);
  ASSERT_NE(DropNew("Tabelle", {241, 59}), nullptr);
  QWidget* button = DropNew("Schalter", {21, 338});
  ASSERT_NE(button, nullptr);

  // Without snapping: odd pixels by the mouse, the keys and a handle.
  GridOptions(true, false, 5);
  DragOnSurface(surface, At(label), At(label) + QPoint(17, 9));
  Click(edit);
  for (int i = 0; i < 3; ++i) QTest::keyClick(surface, Qt::Key_Right, Qt::ControlModifier);
  Click(button);
  const QPoint corner = surface->HandleRect(button, TQelGrabHandle::RightBottom).center();
  DragOnSurface(surface, corner, corner + QPoint(7, 3));
  surface->Select(&Window());
  const QPoint windowCorner = surface->HandleRect(&Window(), TQelGrabHandle::RightBottom).center();
  DragOnSurface(surface, windowCorner, windowCorner + QPoint(13, 7));

  Type(label, "Caption", QStringLiteral("Kunde:"));
  Type(edit, "DataField", QStringLiteral("Name"));
  Type(edit, "Hint", QStringLiteral("Name des Kunden"));
  Type(button, "Caption", QStringLiteral("&Speichern"));
  pages->ShowPage(0);
  Type(pages->Page(0), "Caption", QStringLiteral("Adresse"));

  // The button goes first in the window's tab order.
  surface->Select(&Window());
  {
    ScopedDialogAnswerer answer([](QDialog& dialog) {
      auto& order = dynamic_cast<TQelTabOrderDialog&>(dialog);
      order.Lines()->setCurrentRow(order.Lines()->count() - 1);
      for (int i = 0; i < order.Lines()->count(); ++i) order.MoveSelected(-1);
      dialog.accept();
    });
    editor->Action("ActTabOrder")->trigger();
  }

  editor->Save();
  EXPECT_FALSE(editor->IsModified());
  const std::string saved = ReadBytes(fileName);
  const std::string written = ReadBytes(Fixture("designer_session.frm"));
  EXPECT_TRUE(saved == written) << FirstDifference(saved, written);
  EXPECT_EQ(DumpFormControls(Window()), ReadBytes(Fixture("designer_session.txt")));
}

}  // namespace
