// The scripted designer session, as a user works: palette drops as Qt's
// drag events, a drag and keys on the surface, grab handles, the grid
// options and tab order dialogs, a new page and values typed in the
// inspector.  It starts on the writer's empty form of 600 x 400 pixels
// (designer_session_start.frm) and should leave the form that writer makes
// of the session (designer_session.frm, app/forms/model/testdata/
// make_form_fixtures.py).  The designer may stand alone or in the frame.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "app/designers/form/QelElementPalette.h"
#include "app/designers/form/QelFormEditorDialogs.h"
#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/form/testsupport/FormEditorFixture.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/SourceTree.h"

// A fixture file of the form model's tests.
inline std::filesystem::path FormFixture(const char* name) {
  return SourcePath(std::string("app/forms/model/testdata/") + name);
}

class DesignerSession {
 public:
  // The designer, the standard palette it drops from and the inspector it
  // shows its selection in.
  DesignerSession(TQelFormEditorForm& editor, TQelElementPalette& palette, TQelPropertyGrid& inspector)
      : editor_(editor), surface_(*editor.Designer()), palette_(palette), inspector_(inspector) {}

  // Runs the session; a failure is fatal to the test (check
  // HasFatalFailure() after).  The form is left unsaved.
  void Run() {
    TQelDataWindow& window = *editor_.DataWindow();
    GridOptions(true, true, 5);
    // Dropped on odd points, placed on the grid of 5.
    QWidget* label = DropNew("Beschriftung", {23, 17});
    QWidget* edit = DropNew("Eingabefeld", {148, 12});
    auto* pages = qobject_cast<TQelPageControl*>(DropNew("Register", {21, 61}));
    ASSERT_TRUE(label != nullptr && edit != nullptr && pages != nullptr);
    // Its bottom-right corner snaps too.
    const QPoint pagesCorner = surface_.HandleRect(pages, TQelGrabHandle::RightBottom).center();
    DragOnSurface(&surface_, pagesCorner, pagesCorner + QPoint(99, 121));
    ASSERT_EQ(pages->size(), QSize(200, 150));
    // The new page is shown and takes the next drop, in its own coordinates.
    editor_.Action("ActEditNewPage")->trigger();
    ASSERT_EQ(pages->PageCount(), 3);
    ASSERT_EQ(pages->currentIndex(), 2);
    ASSERT_NE(DropNew("Beschriftung", pages->Page(2)->mapTo(&window, QPoint(9, 11))), nullptr);
    ASSERT_NE(DropNew("Tabelle", {241, 59}), nullptr);
    QWidget* button = DropNew("Schalter", {21, 338});
    ASSERT_NE(button, nullptr);

    // Without snapping: odd pixels by the mouse, the keys and a handle.
    GridOptions(true, false, 5);
    DragOnSurface(&surface_, At(label), At(label) + QPoint(17, 9));
    Click(edit);
    for (int i = 0; i < 3; ++i) QTest::keyClick(&surface_, Qt::Key_Right, Qt::ControlModifier);
    Click(button);
    const QPoint corner = surface_.HandleRect(button, TQelGrabHandle::RightBottom).center();
    DragOnSurface(&surface_, corner, corner + QPoint(7, 3));
    surface_.Select(&window);
    const QPoint windowCorner = surface_.HandleRect(&window, TQelGrabHandle::RightBottom).center();
    DragOnSurface(&surface_, windowCorner, windowCorner + QPoint(13, 7));

    Type(label, "Caption", QStringLiteral("Kunde:"));
    Type(edit, "DataField", QStringLiteral("Name"));
    Type(edit, "Hint", QStringLiteral("Name des Kunden"));
    Type(button, "Caption", QStringLiteral("&Speichern"));
    pages->ShowPage(0);
    Type(pages->Page(0), "Caption", QStringLiteral("Adresse"));

    // The button goes first in the window's tab order: its line, the last,
    // moved to the top by the arrow button.
    surface_.Select(&window);
    ScopedDialogAnswerer answer([](QDialog& dialog) {
      QListWidget* lines = dynamic_cast<TQelTabOrderDialog&>(dialog).Lines();
      lines->setCurrentRow(lines->count() - 1);
      for (int i = 0; i < lines->count(); ++i)
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnUp")), Qt::LeftButton);
      dialog.accept();
    });
    editor_.Action("ActTabOrder")->trigger();
  }

 private:
  QWidget* DropNew(const char* caption, const QPoint& formPoint) {
    const int row = PaletteRow(palette_, caption);
    EXPECT_GE(row, 0) << caption;
    if (row < 0) return nullptr;
    std::unique_ptr<QMimeData> data(palette_.MimeData(row));
    return DropOnDesigner(surface_, data.get(), formPoint);
  }
  void GridOptions(bool show, bool snap, int step) {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      dialog.findChild<QCheckBox*>(QStringLiteral("chkShowGrid"))->setChecked(show);
      dialog.findChild<QCheckBox*>(QStringLiteral("chkSnapToGrid"))->setChecked(snap);
      dialog.findChild<QSpinBox*>(QStringLiteral("edtGridStep"))->setValue(step);
      dialog.accept();
    });
    editor_.Action("ActToolsGridOptions")->trigger();
  }
  // A point of a control (or the form) in the surface.
  QPoint At(QWidget* control, QPoint offset = {3, 3}) { return surface_.SurfaceRect(control).topLeft() + offset; }
  void Click(QWidget* control) { QTest::mouseClick(&surface_, Qt::LeftButton, {}, At(control)); }
  void Type(QWidget* control, const std::string& property, const QString& text) {
    surface_.Select(control);
    TypeInInspector(inspector_, property, text);
  }

  TQelFormEditorForm& editor_;
  TQelDesignSurface& surface_;
  TQelElementPalette& palette_;
  TQelPropertyGrid& inspector_;
};
