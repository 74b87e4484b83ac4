// A form designer over the design-mode data window of a written form, as
// the designer's tests open it: the editor, its surface, its controls by
// name, the bytes of its model, drops from a palette as Qt delivers them
// and values typed in the inspector.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <memory>
#include <string>

#include "app/designers/form/QelElementPalette.h"
#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"

// The row of a palette's entry by its caption (UTF-8), -1 when it has none.
inline int PaletteRow(const TQelElementPalette& palette, const char* caption) {
  for (int i = 0; i < palette.Count(); ++i)
    if (palette.Name(i) == QelQStringToAnsi(QString::fromUtf8(caption))) return i;
  return -1;
}

// The row's value typed into the inspector's edit box and entered.
inline void TypeInInspector(TQelPropertyGrid& grid, const std::string& property, const QString& text) {
  const int row = grid.Model().FindRow(property);
  ASSERT_GE(row, 0) << property;
  grid.SelectRow(row);
  QLineEdit* edit = grid.ValueEdit();
  ASSERT_NE(edit, nullptr) << property;
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Drags the data over a designer's surface to a point of its form and
// drops it there, as Qt delivers a drag: the new control (the selection
// after the drop), or nullptr when the drag was refused.
inline QWidget* DropOnDesigner(TQelDesignSurface& surface, const QMimeData* data, const QPoint& formPoint) {
  const QPoint at = surface.FormToSurface(formPoint);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&surface, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&surface, &move);
  if (!enter.isAccepted() || !move.isAccepted()) return nullptr;
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&surface, &drop);
  if (!drop.isAccepted() || surface.Selection().size() != 1) return nullptr;
  return surface.Selection().front();
}

class FormEditorFixture : public DesignWindowTest {
 public:
  // Writes the form and shows it in a new designer; a failure is fatal to
  // the test (check HasFatalFailure() after).
  void OpenEditor(TQelMask& mask) { OpenEditorOn(WriteForm(mask)); }
  // The window's data set is the table of that name.
  void OpenEditorOn(const std::string& file, const std::string& table = "Kunden") {
    fileName = file;
    editor = std::make_unique<TQelFormEditorForm>();
    editor->FileName = fileName;
    auto window = NewDesignWindow(fileName, nullptr, table);
    ASSERT_GT(window->RegisterFormClass(), 0);
    editor->SetDataWindow(window.release());
    editor->show();
    surface = editor->Designer();
  }

  // The designer goes before the scripting session its window is registered in.
  void TearDown() override {
    editor.reset();
    DesignWindowTest::TearDown();
  }

  TQelDataWindow& Window() { return *editor->DataWindow(); }
  QWidget* Control(const std::string& name) { return Window().FindControlByName(name); }
  std::string ModelBytes() { return TQelFormFile::ToBytes(Window().Mask()); }

  // A drop on this designer (DropOnDesigner).
  QWidget* DropData(const QMimeData* data, const QPoint& formPoint) {
    return DropOnDesigner(*surface, data, formPoint);
  }
  QWidget* Drop(TQelElementPalette& from, int row, const QPoint& formPoint) {
    std::unique_ptr<QMimeData> data(from.MimeData(row));
    return DropData(data.get(), formPoint);
  }

  std::string fileName;
  std::unique_ptr<TQelFormEditorForm> editor;
  TQelDesignSurface* surface = nullptr;
};
