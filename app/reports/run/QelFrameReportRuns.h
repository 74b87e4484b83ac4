// The report layer's runs as the frame calls them (see
// app/shell/QelReportRuns.h): a report element's file over the frame's open
// tables, printed or exported.
#pragma once

#include "app/shell/QelReportRuns.h"

class TQelFrameReportRuns : public IQelReportRuns {
 public:
  bool PrintReport(TQelFrame& frame, TQelProjectReport& report, TVlnEasyModule* caller, int32_t target,
                   bool remembered) override;
};

// The one instance the programs install into their frame at start-up.
IQelReportRuns& QelFrameReportRuns();
