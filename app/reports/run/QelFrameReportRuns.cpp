// The frame's report runs; see QelFrameReportRuns.h.
#include "app/reports/run/QelFrameReportRuns.h"

#include <filesystem>

#include "app/reports/run/QelFrameReports.h"
#include "app/shell/model/QelProject.h"
#include "foundation/hvCodePage.h"

bool TQelFrameReportRuns::PrintReport(TQelFrame& frame, TQelProjectReport& report, TVlnEasyModule* caller,
                                      int32_t target, bool remembered) {
  // The open tables are told apart by their files' base names.
  std::string table;
  if (const TQelProjectFamily* family = report.Family)
    table = family->FileName.empty() ? hvAnsiToUtf8(family->Name)
                                     : std::filesystem::path(hvAnsiToUtf8(family->FileName)).stem().string();
  // The report file is read by its engine name; the title and the table
  // name are UTF-8, as the printer and the table components take them.
  return QelPrintReport(ReportRunFrameOf(frame), hvAnsiToUtf8(report.Name), report.FileName, table, caller, target,
                        remembered);
}

IQelReportRuns& QelFrameReportRuns() {
  static TQelFrameReportRuns runs;
  return runs;
}
