// The report layer's runs as the frame calls them (see
// app/shell/QelReportRuns.h): a report element's file over the frame's open
// tables, printed, exported or shown in a report preview window.
#pragma once

#include "app/shell/QelReportRuns.h"

class TQelFrameReportRuns : public IQelReportRuns {
 public:
  bool PrintReport(TQelFrame& frame, TQelProjectReport& report, TVlnEasyModule* caller, int32_t target,
                   bool remembered) override;
  TQelStandardForm* CreateReportPreview(TQelFrame& frame, TQelProjectReport& report) override;
  bool RunReportPreview(TQelFrame& frame, TQelStandardForm& window, TQelProjectReport& report,
                        TVlnEasyModule* caller, bool remembered) override;
};

// The one instance the programs install into their frame at start-up.
IQelReportRuns& QelFrameReportRuns();
