// The source editors the design environment installs into the frame: the
// module window, wired to the frame's compile, procedure runs and project
// search, and the editor frame for job windows.
#pragma once

#include <string>

#include "app/shell/QelSourceEditors.h"

class TQelModuleEditors : public IQelSourceEditors {
 public:
  TQelStandardForm* CreateModuleWindow(TQelFrame& frame, TQelProjectElement& element, int32_t kind) override;
  QPlainTextEdit* EditorText(TQelStandardForm& window) override;
  std::unique_ptr<TQelSourceEditor> CreateJobEditor() override;
};

// One for the program's run.
TQelModuleEditors& QelModuleEditors();

// The form editor's new macro (the frame's event): in the form-bound
// module of the form file (made from its template when the form has none
// yet), opened in its module window, `name` becomes unique and its empty
// procedure is appended with the caret inside.  False, the name unchanged,
// when no module window opens.
bool QelFormEditorNewMacro(TQelFrame& frame, const std::string& formFileName, std::string& name);
