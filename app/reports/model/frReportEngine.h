// The band engine: runs a report over its data sets and lays its bands out
// on pages, producing a prepared report.
//
// Per page of the report (pages that a subreport shows are printed only in
// its place): the title once; on every page the overlay, the page header
// (not on page 1 when its flag 16 is clear) and the column header; each
// master data band once per record of its data set, with its header before
// the first and its footer after the last record, the group headers whose
// condition's value changed (and before them the footers of the groups that
// ended) around it, and its detail bands (each over its own data set, which
// follows its master) with their subdetail bands under it; the child band
// named by a band right after it; the column footer under the data and the
// page footer at the page's bottom; the summary once at the end.  A
// subreport view prints the bands of its page from its place on.  Cross
// bands are columns: the objects of every row that stand in the cross data
// band's column repeat across once per record of its data set, and objects
// right of it move right by the columns added.
//
// A band with flag 1 grows to its tallest growing memo or rich text; one that
// does not fit moves to the next page, unless flag 8 lets it split there (the
// lines of its memos and rich texts are cut at the page end and continue on
// the next page); flag 2 starts a new page before the next band.  A rich
// text shows the document its data field names ("[...]" parts filled in) or,
// without a data field, its own document; the output device lays it out.  "[...]" in a memo asks the
// get-value event; "[TOTALPAGES]" is the page count of a first pass, run
// when the report asks for two passes.  A memo's format number (1 number,
// 2 date, 3 time, 4 yes/no) applies its format text to the values of its
// "[...]" parts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/reports/model/frPreparedReport.h"
#include "app/reports/model/frReport.h"

// One data set of a run, named by the bands ("FR_" + table component name).
class ReportDataSet {
 public:
  virtual ~ReportDataSet() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  // Back to the record before (a group's footer shows its last record).
  virtual void Prior() = 0;
  virtual bool Eof() = 0;
};

// A line of laid-out rich text: its plain text (Windows-1252) and where it
// stands, in report units from the document's top.
struct RichTextLine {
  std::string Text;
  double Top = 0, Bottom = 0;
};

// Text measuring of the output device, in report units.
class ReportTextMeasure {
 public:
  virtual ~ReportTextMeasure() = default;
  virtual int32_t LineHeight(const ReportFont& font) = 0;
  virtual int32_t TextWidth(const ReportFont& font, const std::string& text) = 0;
  // A rich text's document (RTF, or plain text when it is none) laid out at
  // a width, top to bottom.  A device that cannot read rich text shows none.
  virtual std::vector<RichTextLine> RichTextLines(const std::string& document, int32_t width) {
    (void)document;
    (void)width;
    return {};
  }
};

struct ReportEngineEvents {
  // The data set of that name; none when the run has none.
  std::function<ReportDataSet*(const std::string& name)> FindDataSet;
  // The value of an expression of a "[...]" part; false leaves the part's
  // text as it stands.
  std::function<bool(const std::string& expression, std::string& value)> GetValue;
  // The bytes of a picture view's data field for the current record; an
  // empty result prints nothing, `unprintable` prints the placeholder.
  std::function<std::string(const TfrPictureView& view, bool& unprintable)> GetPicture;
  std::function<void()> BeginDoc;
  std::function<void(int pageIndex)> BeginPage;  // 0-based
  std::function<void()> EndDoc;
};

// Before every run: bands other than page footer, overlay, column header
// and footer, cross data and cross footer may grow and split (flags 1 and
// 8); a memo that names TOTALPAGES (in any case) switches two passes on.
void PrepareReportForRun(TfrReport& report);

// Raises kReportForeign for a report held as a foreign stream.  Errors of the
// events pass to the caller after EndDoc.
PreparedReport PrepareReportPages(const TfrReport& report, ReportEngineEvents& events, ReportTextMeasure& measure);

// The words of "[...]" parts and the format of a memo applied to a value.
std::string FormatReportValue(const std::string& value, int formatKind, const std::string& formatText);
