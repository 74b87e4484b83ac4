// The source editors the frame opens: the module window and the editor
// frame of the job window live in the designers, which build on the frame
// and so cannot be called by it directly.  The design environment installs
// them at start-up; without them modules open in no window and job windows
// keep the plain editor.
#pragma once

#include <cstdint>
#include <memory>

class QPlainTextEdit;
class TQelFrame;
class TQelProjectElement;
class TQelSourceEditor;
class TQelStandardForm;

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
};

// None until installed.
IQelSourceEditors* QelSourceEditors();
// Returns the one replaced; none uninstalls.
IQelSourceEditors* SetQelSourceEditors(IQelSourceEditors* editors);
