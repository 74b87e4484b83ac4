// The form designer the frame opens for a form in design mode (kind 4 with
// the design flag).  It lives in the designers, which build on the frame
// and so cannot be called by it directly.  The design environment installs
// it at start-up; without it a form's design view is not available.
#pragma once

#include <string>

class QWidget;
class TQelDataWindow;
class TQelFrame;
class TQelPropertyGrid;
class TQelStandardForm;

class IQelFormEditors {
 public:
  virtual ~IQelFormEditors() = default;
  // A new designer window over the data window (loaded in design mode, now
  // the designer's) that saves to the form file; not yet shown.
  virtual TQelStandardForm* CreateFormEditor(TQelFrame& frame, TQelDataWindow* window,
                                             const std::string& fileName) = 0;
  // The element palettes of the bottom panel, whose classes are the
  // designers': the standard palette, filled, on the panel; the base name
  // of a designer's table; a palette of that table's fields on the page.
  virtual QWidget* CreateStandardElementPalette(QWidget* /*panel*/) { return nullptr; }
  virtual std::string EditorTableName(TQelStandardForm& /*editor*/) { return {}; }
  virtual QWidget* CreateTableElementPalette(TQelStandardForm& /*editor*/, QWidget* /*page*/) { return nullptr; }
  // The frame's object inspector to the designer while it is the active
  // child; null takes it back.
  virtual void ConnectInspector(TQelStandardForm& /*editor*/, TQelPropertyGrid* /*inspector*/) {}
};

// None until installed.
IQelFormEditors* QelFormEditors();
// Returns the one replaced; none uninstalls.
IQelFormEditors* SetQelFormEditors(IQelFormEditors* editors);
