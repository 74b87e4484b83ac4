// The data model window as the frame reaches it: the window builds on the
// frame, so the frame cannot make it directly.  The design environment's
// start-up installs the maker; without it the frame says the window is not
// there.
#pragma once

#include <string>

class TQelFrame;
class TQelStandardForm;

class IQelDataModelWindows {
 public:
  virtual ~IQelDataModelWindows() = default;
  // A new data model window on the frame's project database and open
  // tables, its table commands answered by the frame; not yet shown.
  virtual TQelStandardForm* CreateDataModelWindow(TQelFrame& frame) = 0;
  // The window's frame of the table (its base name, case ignored) reloads
  // its column list; a window that is no data model window is left alone.
  virtual void RefreshTableColumns(TQelStandardForm& window, const std::string& tableName) = 0;
};

// Installs the maker (none: takes it away); returns the one replaced.
IQelDataModelWindows* QelSetDataModelWindows(IQelDataModelWindows* windows);
IQelDataModelWindows* QelDataModelWindows();
