// The frame's report runs (see QelFrameReports.h).
#include "app/reports/run/QelFrameReports.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTabWidget>

#include "app/reports/model/hvReport.h"
#include "app/reports/preview/QelReportPreviewForm.h"
#include "app/reports/preview/frReportPreview.h"
#include "app/reports/run/hvReportRunner.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelFrameHost.h"
#include "app/shell/QelTableComponent.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/scripting/VlnEasyModule.h"

namespace {

// Runs a report over open tables and sends the prepared pages to the printer, a preview or the
// output file. QelPrintReport builds a report and an adapter for one run, QelPreviewReport uses
// the runner of the preview window, and both end in QelRunReport. There a module is bound first,
// then order, marks or positions are taken from the calling window or the language session, and
// only then are the pages prepared and sent to the target. A failed load or run goes through
// ReportError and comes back as false.
constexpr const char* kReportRunError = "Fehler beim Ausführen des Berichts: ";

// Gives 0 without a caller or without its primary table; TakeFromCaller treats 0 and below as no
// data window.
int32_t CallerCursor(TVlnEasyModule* caller) {
  return caller && caller->PrimaryTable ? caller->PrimaryTable->CursorHandle() : 0;
}

std::string OrderName(int32_t cursor) {
  char name[1024] = {};
  // The engine is told one byte less than the zeroed buffer holds, so the name stays terminated. A
  // failure gives an empty name, which callers treat as no order.
  if (VlnGetOrderName(cursor, name, sizeof name - 1) < 0) return {};
  return name;
}

// The caller's marks; a caller in mark order holds them as its order and
// is switched to record-number order (which gives them back as marks) while
// they are read, and back.
std::vector<int32_t> CallerMarks(int32_t cursor) {
  const bool markOrder = OrderName(cursor) == "Markierung";
  if (markOrder) VlnSetIndex(cursor, "Nummer", 1);
  // A negative count would turn into a huge size, so it counts as no marks.
  std::vector<int32_t> marks(static_cast<size_t>(std::max(VlnGetMarkCount(cursor), 0)));
  if (!marks.empty()) {
    const int32_t n = VlnGetMarkedRecords(cursor, marks.data(), static_cast<int32_t>(marks.size()));
    // Keeps only the records delivered: with room for 5 and a result of 3 the list shrinks to 3,
    // and a negative result empties it.
    marks.resize(static_cast<size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(marks.size()))));
  }
  if (markOrder) VlnSetIndex(cursor, "Markierung", 1);
  return marks;
}

// What the report takes from the calling data window.
void TakeFromCaller(ThvReport& adapter, int32_t caller) {
  VlnDataSet::TVlnTable* primary = adapter.GetPrimaryTable();
  if (caller <= 0 || primary == nullptr || !primary->Active()) return;
  const int32_t own = primary->CursorHandle();
  // A report without a sort order takes the window's order, and in mark order its marks too. One
  // sorted by "Markierung" takes the marks alone, and one sorted by "ByName", say, takes nothing.
  if (adapter.SortOrder.empty()) {
    const std::string order = OrderName(caller);
    if (order == "Markierung") {
      const std::vector<int32_t> marks = CallerMarks(caller);
      VlnClearMarks(own);
      if (!marks.empty()) VlnMarkRecords(own, marks.data(), static_cast<int32_t>(marks.size()));
      primary->Check(VlnSetIndex(own, "Markierung", 1), "Markierung");
    } else if (!order.empty()) {
      // Record-number order is passed as an empty index name; a name such as "ByName" goes through
      // unchanged.
      primary->Check(VlnSetIndex(own, order == "Nummer" ? "" : order.c_str(), 0), order);
    }
  } else if (adapter.SortOrder == "Markierung") {
    const std::vector<int32_t> marks = CallerMarks(caller);
    if (!marks.empty()) VlnMarkRecords(own, marks.data(), static_cast<int32_t>(marks.size()));
  }
}

// A program that chose the report moved through its tables in the
// language; the report's tables (and those linked below them) take those
// positions.  A table the language has no position for stays where it is.
void SyncWithTheSession(ThvReport& adapter) {
  VlnDataSet::TVlnTable* primary = adapter.GetPrimaryTable();
  if (primary != nullptr && primary->Active()) (void)VlnSyncCompilerCursor(primary->CursorHandle(), 0);
}

// message: UTF-8, as the engine's messages are.
void ReportError(const ReportRunFrame& frame, const std::string& message) {
  QelShowError(frame.Parent, QString::fromUtf8(kReportRunError) + QStringLiteral("\r\r") + QString::fromUtf8(message));
  // The hint list takes Windows-1252 and gets the message on one line, without the breaks the
  // dialog shows. Both callbacks may be unset, and calling an empty std::function would throw.
  if (frame.AddHint) frame.AddHint(hvUtf8ToAnsi(kReportRunError + message));
  if (frame.ShowHints) frame.ShowHints();
}

}  // namespace

ReportRunFrame ReportRunFrameOf(TQelFrame& frame) {
  ReportRunFrame f;
  f.Parent = &frame;
  f.Scripting = frame.Scripting();
  // Only raw pointers are handed over; the frame stays the owner, so the tables must outlive the
  // run.
  for (const auto& table : frame.OpenTables()) f.OpenTables.push_back(table.get());
  f.OutputFileFormat = frame.OutputFileFormat;
  f.OutputFileName = frame.OutputFileName;
  f.AddHint = [&frame](const std::string& line) { frame.AddHint(line); };
  f.ShowHints = [&frame] {
    if (frame.DebuggerPageControl() && frame.HintsEdit())
      frame.DebuggerPageControl()->setCurrentWidget(frame.HintsEdit());
  };
  return f;
}

bool QelRunReport(const ReportRunFrame& frame, ThvReportRunner& runner, TVlnEasyModule* caller, int32_t target,
                  TfrReportPreview* preview, bool remembered) {
  // The module lives only for this call, so the runner's pointer to it is reset on the success
  // path and in the handler.
  TVlnEasyModule module;
  module.Scripting = frame.Scripting;
  try {
    runner.BindModule(module);
    // Must come before PrepareReport, which reads the order the primary table's cursor stands in.
    TakeFromCaller(runner.Adapter(), CallerCursor(caller));
    if (caller == nullptr && remembered) SyncWithTheSession(runner.Adapter());
    runner.SetModule(&module);
    runner.PrepareReport();
    runner.SetModule(nullptr);
    // Another target, or target 2 without a preview, still prepares the pages and returns true,
    // but nothing is put out.
    if (target == 1) {
      runner.PrintPrepared("", 1, false);
    } else if (target == 2 && preview != nullptr) {
      preview->ShowReport(&runner.Prepared());
    } else if (target == 3) {
      runner.ExportPrepared(frame.OutputFileName, frame.OutputFileFormat);
    }
  } catch (const std::exception& e) {
    runner.SetModule(nullptr);
    ReportError(frame, e.what());
    return false;
  }
  return true;
}

bool QelPrintReport(const ReportRunFrame& frame, const std::string& reportName, const std::string& reportFile,
                    const std::string& tableName, TVlnEasyModule* caller, int32_t target, bool remembered) {
  TfrReport report;
  ThvReport adapter;
  TQelFrameMessenger messenger(frame.Parent);
  adapter.Messenger = &messenger;
  adapter.AttachReport(&report);
  adapter.SetTables(frame.OpenTables);
  adapter.SetPrimaryTable(tableName);
  try {
    adapter.LoadFromFile(reportFile);
  } catch (const std::exception& e) {
    ReportError(frame, e.what());
    return false;
  }
  adapter.FileName = reportName;
  // Locals are destroyed in reverse: the runner goes before the adapter it refers to, and the
  // adapter before its report.
  ThvReportRunner runner(adapter);
  return QelRunReport(frame, runner, caller, target, nullptr, remembered);
}

bool QelPreviewReport(const ReportRunFrame& frame, TQelReportPreviewForm& window, const std::string& reportFile,
                      TVlnEasyModule* caller, bool remembered) {
  try {
    window.LoadReport(reportFile);
  } catch (const std::exception& e) {
    ReportError(frame, e.what());
    return false;
  }
  const bool ran = QelRunReport(frame, window.Runner(), caller, 2, window.Preview(), remembered);
  // The status and zoom box are refreshed after a failed run too, which is why the result is kept
  // until the end.
  window.UpdateStatus();
  window.UpdateZoomBox();
  return ran;
}
