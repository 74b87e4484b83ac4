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
  bool SetDebugLine(QPlainTextEdit& text, int line) override;
  bool SelectErrorPosition(QPlainTextEdit& text, int line, int column) override;
  // The frame's one error dialog, made at its first error as the frame's
  // child, so that it lives as long as the frame.
  bool ShowLanguageError(TQelFrame& frame, const TQelLanguageError& error) override;
  // The evaluator evaluates in the module of the frame's active editor
  // window at each "Auswerten".
  bool ShowEvaluator(TQelFrame& frame, const std::string& expression) override;
  void ConnectJobEditor(TQelFrame& frame, TQelStandardForm& window) override;
  bool SetEditorFont(TQelStandardForm& window, const std::string& name, int size, int tabWidth) override;
};

class TQelVorlanePLErrorDialog;
// The frame's error dialog; none before its first error.
TQelVorlanePLErrorDialog* QelLanguageErrorDialog(TQelFrame& frame);

class QWidget;
class TSourceEditorFrm;
// The editor frame whose text that is; none for any other text.
TSourceEditorFrm* QelSourceEditorOf(QWidget* text);

// One for the program's run.
TQelModuleEditors& QelModuleEditors();

// The form editor's new macro (the frame's event): in the form-bound
// module of the form file (made from its template when the form has none
// yet), opened in its module window, `name` becomes unique and its empty
// procedure is appended with the caret inside.  False, the name unchanged,
// when no module window opens.
bool QelFormEditorNewMacro(TQelFrame& frame, const std::string& formFileName, std::string& name);
