// The frame's maker of data model windows: each window gets the project
// database, the frame's open tables and table commands that the frame
// answers (design, show the structure, rename).
#pragma once

#include "app/shell/QelDataModelWindows.h"

class TDataModelWindows : public IQelDataModelWindows {
 public:
  TQelStandardForm* CreateDataModelWindow(TQelFrame& frame) override;
};

// The one the design environment installs.
TDataModelWindows& DataModelWindows();
