// The frame's maker of data model windows: each window gets the project
// database, the frame's open tables and table commands that the frame
// answers (design, show the structure, rename, the full-text index, add a
// table, links changed).
#pragma once

#include "app/shell/QelDataModelWindows.h"

class TDataModelWindows : public IQelDataModelWindows {
 public:
  TQelStandardForm* CreateDataModelWindow(TQelFrame& frame) override;
  void RefreshTableColumns(TQelStandardForm& window, const std::string& tableName) override;
};

// The one the design environment installs.
TDataModelWindows& DataModelWindows();
