/*
 * Builds a report designer window for the frame: tables, primary table and settings go in first,
 * then the report file, then scripting, and last the hook that sends a run back to the frame. It
 * also hands the inspector to such a window.
 */
#include "app/reports/designer/QelFrameReportDesigners.h"

#include <filesystem>
#include <memory>

#include "app/reports/designer/QelReportForm.h"
#include "app/reports/run/QelFrameReports.h"
#include "app/shell/QelFrame.h"
#include "app/shell/model/QelProject.h"
#include "foundation/hvCodePage.h"

namespace {

// The open tables are told apart by their files' base names, as the
// report runs name them.
std::string ReportTableName(const TQelProjectReport& report) {
  const TQelProjectFamily* family = report.Family;
  if (family == nullptr) return {};
  // The file name wins over the family's name: Kunden.abc gives Kunden.
  return family->FileName.empty() ? hvAnsiToUtf8(family->Name)
                                  : std::filesystem::path(hvAnsiToUtf8(family->FileName)).stem().string();
}

}  // namespace

TQelStandardForm* TQelFrameReportDesigners::CreateReportDesigner(TQelFrame& frame, TQelProjectReport& report) {
  auto form = std::make_unique<TQelReportForm>();
  form->SetTables(ReportRunFrameOf(frame).OpenTables);
  form->SetPrimaryTable(ReportTableName(report));
  form->SetSettingsFile(frame.UserSettingsFileName());
  form->LoadReport(report.FileName);
  form->PrepareScripting(frame.Scripting());
  TQelFrame* owner = &frame;
  // The hook keeps a bare pointer, so the frame must still exist whenever this window starts a
  // run.
  form->RunHook = [owner](TQelReportForm& window, int preview, int debug) {
    owner->ReportFormRun(window, preview != 0, debug != 0);
  };
  return form.release();
}

void TQelFrameReportDesigners::ConnectInspector(TQelStandardForm& designer, TQelPropertyGrid* inspector) {
  if (auto* form = qobject_cast<TQelReportForm*>(&designer)) form->SetInspector(inspector);
}

IQelReportDesigners& QelFrameReportDesigners() {
  static TQelFrameReportDesigners designers;
  return designers;
}
