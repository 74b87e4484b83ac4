// The report runs the frame hands to the report layer, which builds on the
// frame and so cannot be called by it directly.  The programs install the
// report layer's runs at start-up; without them a report run does nothing.
#pragma once

#include <cstdint>

class TQelFrame;
class TQelProjectReport;
class TQelStandardForm;
class TVlnEasyModule;

class IQelReportRuns {
 public:
  virtual ~IQelReportRuns() = default;
  // Runs the report file over the frame's open tables with the report's
  // table as primary table: target 1 prints on the current printer, 3
  // exports into the frame's output file.  The calling data window's module
  // or none; `remembered`: the report a program chose with "OpenReport",
  // which starts where the program's session stands in its tables.  False
  // after a failure, which the run has shown.
  virtual bool PrintReport(TQelFrame& frame, TQelProjectReport& report, TVlnEasyModule* caller, int32_t target,
                           bool remembered) = 0;
  // A new report preview window of the element, hidden and not yet run,
  // over the frame's open tables with the report's table as primary table.
  virtual TQelStandardForm* CreateReportPreview(TQelFrame& frame, TQelProjectReport& report) = 0;
  // Loads the report file into a window CreateReportPreview made and runs
  // the report into it; the rest as PrintReport.
  virtual bool RunReportPreview(TQelFrame& frame, TQelStandardForm& window, TQelProjectReport& report,
                                TVlnEasyModule* caller, bool remembered) = 0;
};
