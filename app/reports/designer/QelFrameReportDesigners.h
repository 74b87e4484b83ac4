// The report designer as the frame opens it (see app/shell/QelReportDesigners.h):
// a designer window over the frame's open tables with the report's table as
// primary table, the designer settings of the frame's settings file, the
// report file loaded, and the frame's report run as its run hook.
#pragma once

#include "app/shell/QelReportDesigners.h"

class TQelFrameReportDesigners : public IQelReportDesigners {
 public:
  TQelStandardForm* CreateReportDesigner(TQelFrame& frame, TQelProjectReport& report) override;
  void ConnectInspector(TQelStandardForm& designer, TQelPropertyGrid* inspector) override;
};

// The one instance the design environment installs at start-up.
IQelReportDesigners& QelFrameReportDesigners();
