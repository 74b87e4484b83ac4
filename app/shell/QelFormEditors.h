// The form designer the frame opens for a form in design mode (kind 4 with
// the design flag).  It lives in the designers, which build on the frame
// and so cannot be called by it directly.  The design environment installs
// it at start-up; without it a form's design view is not available.
#pragma once

#include <string>

class TQelDataWindow;
class TQelFrame;
class TQelStandardForm;

class IQelFormEditors {
 public:
  virtual ~IQelFormEditors() = default;
  // A new designer window over the data window (loaded in design mode, now
  // the designer's) that saves to the form file; not yet shown.
  virtual TQelStandardForm* CreateFormEditor(TQelFrame& frame, TQelDataWindow* window,
                                             const std::string& fileName) = 0;
};

// None until installed.
IQelFormEditors* QelFormEditors();
// Returns the one replaced; none uninstalls.
IQelFormEditors* SetQelFormEditors(IQelFormEditors* editors);
