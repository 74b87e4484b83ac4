// The source editors the design environment installs into the frame: the
// module window, wired to the frame's compile, procedure runs and project
// search, and the editor frame for job windows.
#pragma once

#include "app/shell/QelSourceEditors.h"

class TQelModuleEditors : public IQelSourceEditors {
 public:
  TQelStandardForm* CreateModuleWindow(TQelFrame& frame, TQelProjectElement& element, int32_t kind) override;
  QPlainTextEdit* EditorText(TQelStandardForm& window) override;
  std::unique_ptr<TQelSourceEditor> CreateJobEditor() override;
};

// One for the program's run.
TQelModuleEditors& QelModuleEditors();
