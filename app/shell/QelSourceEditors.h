// The source editors the frame opens: the module window and the editor
// frame of the job window live in the designers, which build on the frame
// and so cannot be called by it directly.  The design environment installs
// them at start-up; without them modules open in no window and job windows
// keep the plain editor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QPlainTextEdit;
class TQelFrame;
class TQelProjectElement;
class TQelSourceEditor;
class TQelStandardForm;

// A compile or run-time error of the language as the error dialog shows
// it; texts UTF-8.
struct TQelLanguageError {
  std::string Title;
  std::string Reason;
  std::string LineText;
  std::string ModuleName;
  int32_t Line = 0;
  int32_t Column = 0;
  // The session's error number; shown without its sign.
  int32_t ErrorCode = 0;
};

class IQelSourceEditors {
 public:
  virtual ~IQelSourceEditors() = default;
  // A new module window (kind 5, or 9 for a form's module) on the
  // element's file, loaded and wired to the frame, not yet shown.
  virtual TQelStandardForm* CreateModuleWindow(TQelFrame& frame, TQelProjectElement& element, int32_t kind) = 0;
  // The text control of an editor window; none for any other window.
  virtual QPlainTextEdit* EditorText(TQelStandardForm& window) = 0;
  // The editor frame of a new job window.
  virtual std::unique_ptr<TQelSourceEditor> CreateJobEditor() = 0;
  // The debugger's current line (1-based; 0 clears it) marked in the
  // editor of that text, the view moved to it.  False for a text that is
  // no such editor's: the frame then only selects the line.
  virtual bool SetDebugLine(QPlainTextEdit& /*text*/, int /*line*/) { return false; }
  // An error's position (both 1-based) selected as the editor selects it;
  // false for a text that is no such editor's.
  virtual bool SelectErrorPosition(QPlainTextEdit& /*text*/, int /*line*/, int /*column*/) { return false; }
  // The language's error dialog, filled and shown modally; false when
  // there is none (the frame then says it in a message).
  virtual bool ShowLanguageError(TQelFrame& /*frame*/, const TQelLanguageError& /*error*/) { return false; }
  // The expression evaluator on the frame's session, modal, with the
  // expression given; false when there is none.
  virtual bool ShowEvaluator(TQelFrame& /*frame*/, const std::string& /*expression*/) { return false; }
  // Wires the editor of a job window the frame made to the frame (its
  // options event).
  virtual void ConnectJobEditor(TQelFrame& /*frame*/, TQelStandardForm& /*window*/) {}
  // The editor font of a module window; false for any other window.
  virtual bool SetEditorFont(TQelStandardForm& /*window*/, const std::string& /*name*/, int /*size*/,
                             int /*tabWidth*/) {
    return false;
  }
};

// None until installed.
IQelSourceEditors* QelSourceEditors();
// Returns the one replaced; none uninstalls.
IQelSourceEditors* SetQelSourceEditors(IQelSourceEditors* editors);
