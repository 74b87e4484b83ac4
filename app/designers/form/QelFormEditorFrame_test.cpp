// The frame opens a form in design mode (kind 4 with the design flag) in
// the form designer that the design environment installs, over the
// generated demo; without it the design view is not available.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/designers/form/QelFormEditorFactory.h"
#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

class FormEditorFrameTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    previous = SetQelFormEditors(&QelFormEditorFactory());
  }
  void TearDown() override {
    SetQelFormEditors(previous);
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }
  IQelFormEditors* previous = nullptr;
};

TEST_F(FormEditorFrameTest, AFormOpensInTheDesignerAndASecondOpenActivatesIt) {
  ScopedMessageAnswers answers;
  TQelStandardForm* opened = frame->OpenElementWindow("Kunden.Kunden", 4, 1);
  auto* editor = dynamic_cast<TQelFormEditorForm*>(opened);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->WindowKind, 4);
  EXPECT_EQ(editor->EditorFlag, 1);
  EXPECT_EQ(editor->ElementName, "Kunden.Kunden");
  EXPECT_EQ(editor->windowTitle().toStdString(), "Kunden.Kunden [Entwurf]");
  ASSERT_NE(editor->DataWindow(), nullptr);
  EXPECT_TRUE(editor->DataWindow()->Designing());
  EXPECT_NE(editor->DataWindow()->FindControlByName("NameEdit"), nullptr);
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(frame->OpenElementWindow("Kunden.Kunden", 4, 1), opened);
  // The data window of the same form is a window of its own.
  TQelStandardForm* data = frame->OpenElementWindow("Kunden.Kunden", 4, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data, opened);
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

TEST_F(FormEditorFrameTest, WithoutTheDesignerTheDesignViewIsNotAvailable) {
  SetQelFormEditors(nullptr);
  ScopedMessageAnswers answers;
  EXPECT_EQ(frame->OpenElementWindow("Kunden.Kunden", 4, 1), nullptr);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Projektelement 'Kunden.Kunden' kann nicht geöffnet werden - Diese Funktion ist noch nicht verfügbar");
}

}  // namespace
