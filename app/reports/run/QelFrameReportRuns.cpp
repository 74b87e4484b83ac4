// The frame's report runs; see QelFrameReportRuns.h.
#include "app/reports/run/QelFrameReportRuns.h"

#include <filesystem>

#include "app/reports/preview/QelReportPreviewForm.h"
#include "app/reports/run/QelFrameReports.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelFrameHost.h"
#include "app/shell/model/QelProject.h"
#include "foundation/hvCodePage.h"

namespace {

// The open tables are told apart by their files' base names.
std::string ReportTableName(const TQelProjectReport& report) {
  const TQelProjectFamily* family = report.Family;
  if (family == nullptr) return {};
  return family->FileName.empty() ? hvAnsiToUtf8(family->Name)
                                  : std::filesystem::path(hvAnsiToUtf8(family->FileName)).stem().string();
}

}  // namespace

bool TQelFrameReportRuns::PrintReport(TQelFrame& frame, TQelProjectReport& report, TVlnEasyModule* caller,
                                      int32_t target, bool remembered) {
  const std::string table = ReportTableName(report);
  // The report file is read by its engine name; the title and the table
  // name are UTF-8, as the printer and the table components take them.
  return QelPrintReport(ReportRunFrameOf(frame), hvAnsiToUtf8(report.Name), report.FileName, table, caller, target,
                        remembered);
}

TQelStandardForm* TQelFrameReportRuns::CreateReportPreview(TQelFrame& frame, TQelProjectReport& report) {
  auto* window = new TQelReportPreviewForm();
  window->SetMessenger(std::make_unique<TQelFrameMessenger>(&frame));
  const ReportRunFrame run = ReportRunFrameOf(frame);
  window->SetTables(run.OpenTables);
  window->SetPrimaryTable(ReportTableName(report));
  return window;
}

bool TQelFrameReportRuns::RunReportPreview(TQelFrame& frame, TQelStandardForm& window, TQelProjectReport& report,
                                           TVlnEasyModule* caller, bool remembered) {
  auto* preview = qobject_cast<TQelReportPreviewForm*>(&window);
  if (preview == nullptr) return false;
  return QelPreviewReport(ReportRunFrameOf(frame), *preview, report.FileName, caller, remembered);
}

IQelReportRuns& QelFrameReportRuns() {
  static TQelFrameReportRuns runs;
  return runs;
}
