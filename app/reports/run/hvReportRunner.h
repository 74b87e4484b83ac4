// A run of a report adapter (ThvReport) in the language: the module whose
// expressions fill the report's "[...]" parts, the "Report" script object
// that exists while the report runs, the session variable "Seite" kept at
// the page number, blob pictures read per record, and the prepared pages
// that the run leaves for printing, exporting and previewing.
//
// Invariants: the script object is registered exactly between the run's
// begin-document and end-document events (-1 otherwise, also after a
// failed run); the adapter and the module outlive the runner.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/reports/model/frPreparedReport.h"

class ThvReport;
class TfrPictureView;
class TVlnEasyModule;
class ReportPictureLoader;

// Binds a module to the report's tables: its primary table is the report's
// primary table and its table handles are the cursors of the primary table
// and of every other open table, in the report's list order.  Runs and the
// designer's formula checks see the same tables through it.
void BindReportModule(ThvReport& report, TVlnEasyModule& module);

class ThvReportRunner {
 public:
  explicit ThvReportRunner(ThvReport& adapter);
  ~ThvReportRunner();
  ThvReportRunner(const ThvReportRunner&) = delete;
  ThvReportRunner& operator=(const ThvReportRunner&) = delete;

  // Stores the module (nothing else).
  void SetModule(TVlnEasyModule* module) { module_ = module; }
  TVlnEasyModule* Module() const { return module_; }
  ThvReport& Adapter() const { return adapter_; }
  // The module of a run, bound to the adapter's tables (BindReportModule).
  void BindModule(TVlnEasyModule& module) { BindReportModule(adapter_, module); }

  // Before every run: the adapter's selection and sort order on its
  // primary table (its current order taken from the module's primary
  // table), the run's band flags and double pass, then the pages.  A
  // foreign report raises its message; an error of the run raises the
  // end-document message (ReportRunErrorMessage).
  void PrepareReport();
  const PreparedReport& Prepared() const { return prepared_; }

  // The prepared pages on the current printer, titled with the report's
  // file name.
  void PrintPrepared(const std::string& pageNumbers, int copies, bool collate);
  // The prepared pages into a file: 1 text in code page 850 (DOS), 3 HTML,
  // any other text in Windows-1252.  The file is written whole or not at all.
  void ExportPrepared(const std::string& fileName, int fileFormat);

  int32_t ScriptObject() const { return scriptObject_; }

  // The engine's events.
  void ReportBeginDoc();
  void ReportBeginPage(int pageIndex);
  // Evaluates the expression in the module with the script object as the
  // current object; false (the text stays) when there is no module or the
  // evaluation fails.
  bool ReportGetValue(const std::string& expression, std::string& value);
  void ReportEndDoc();
  // The picture of a blob-column view for the current record: its data
  // field "[Table.Field]" names a table of the adapter and its field.
  std::string ReportGetPicture(const TfrPictureView& view, bool& unprintable);

 private:
  ThvReport& adapter_;
  TVlnEasyModule* module_ = nullptr;
  int32_t scriptObject_ = -1;
  PreparedReport prepared_;
  std::map<const TfrPictureView*, std::unique_ptr<ReportPictureLoader>> pictureLoaders_;
};
