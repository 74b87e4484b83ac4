// The demo's data-window frame with the form designer installed as the
// frame's form editors, and the controls started, for tests of the
// designer inside the frame.
#pragma once

#include "app/designers/form/QelFormEditorFactory.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/QelFormEditors.h"
#include "app/shell/testsupport/DemoFrame.h"

class FormEditorFrameFixture : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    previous_ = SetQelFormEditors(&QelFormEditorFactory());
  }
  void TearDown() override {
    SetQelFormEditors(previous_);
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }

 private:
  IQelFormEditors* previous_ = nullptr;
};
