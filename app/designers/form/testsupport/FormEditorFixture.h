// A form designer over the design-mode data window of a written form, as
// the designer's tests open it: the editor, its surface, its controls by
// name and the bytes of its model.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"

class FormEditorFixture : public DesignWindowTest {
 public:
  // Writes the form and shows it in a new designer; a failure is fatal to
  // the test (check HasFatalFailure() after).
  void OpenEditor(TQelMask& mask) {
    fileName = WriteForm(mask);
    editor = std::make_unique<TQelFormEditorForm>();
    editor->FileName = fileName;
    auto window = NewDesignWindow(fileName);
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

  std::string fileName;
  std::unique_ptr<TQelFormEditorForm> editor;
  TQelDesignSurface* surface = nullptr;
};
