// The frame's report runs: a report run over the project's open tables in
// the frame's scripting session, taking the calling data window's order
// and marks when the report asks for them, then printed on the current
// printer, shown in a preview or exported into the frame's output file.
//
// The frame calls these with what they need of it (ReportRunFrame), so
// that the report layer stays above the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class TDataSet;
class TQelFrame;
class ThvReport;
class ThvReportRunner;
class TVlnEasyModule;
class TVlnEasyScripting;
class TfrReportPreview;
class TQelReportPreviewForm;

struct ReportRunFrame {
  QWidget* Parent = nullptr;
  TVlnEasyScripting* Scripting = nullptr;
  std::vector<TDataSet*> OpenTables;
  // 1 DOS text, 2 Windows text, 3 HTML.
  int32_t OutputFileFormat = 2;
  std::string OutputFileName;  // an engine file name (Windows-1252)
  // A line for the hint list (Windows-1252), and the hint page brought to
  // front.
  std::function<void(const std::string&)> AddHint;
  std::function<void()> ShowHints;
};

// What the frame offers: its parent window, scripting session, open tables,
// output file and hint list.
ReportRunFrame ReportRunFrameOf(TQelFrame& frame);

// Runs the adapter's report (tables set, primary table set, file loaded)
// with a module of its own; the calling data window's module or none.
// Target 1 prints, 2 shows the pages in the preview (which must then be
// given; the runner keeps them), 3 exports into the output file.  Errors
// are shown ("Fehler beim Ausführen des Berichts: ") and put in the hint
// list; false then.  `remembered`: the report a program chose with
// "OpenReport"; without a caller its tables start where the program's
// session stands in them.
bool QelRunReport(const ReportRunFrame& frame, ThvReportRunner& runner, TVlnEasyModule* caller, int32_t target,
                  TfrReportPreview* preview = nullptr, bool remembered = false);

// Prints (target 1) or exports (target 3) the report file over the open
// tables with `tableName` as its primary table, on an adapter made for the
// run and freed after it.
bool QelPrintReport(const ReportRunFrame& frame, const std::string& reportName, const std::string& reportFile,
                    const std::string& tableName, TVlnEasyModule* caller, int32_t target, bool remembered = false);

// Loads the report file into the preview window (its tables and primary
// table set) and runs the report into it.  A file that cannot be read is
// shown as a run error; false then.
bool QelPreviewReport(const ReportRunFrame& frame, TQelReportPreviewForm& window, const std::string& reportFile,
                      TVlnEasyModule* caller, bool remembered = false);
