// The language's view of its print output: what the store, the compiler and
// the print settings need of it before reports exist.  The report layer
// implements the drawing and the scaling; the compiler owns one per session.
//
// The output keeps the session variables "Zeile" and "Seite" up to date in the
// store, holds the page metrics, the report flags and the font table that
// settings lines and font definitions change, and hands over the report block
// and the print settings block that the compiler copies into each compiled
// module record.  Page metrics are kept in report units (character cells, or
// n/254 inch after MM n); the report layer scales them to its device when a
// setter is told to.
#pragma once

#include <cstdint>

#include "engine/session/VlnTableSet.h"
#include "foundation/hvObject.h"
#include "language/print/VlnPrintFonts.h"
#include "language/store/VlnStoreRecords.h"

class TVlnPageLayout;

namespace VlnVariables {
class TVlnVariables;
}

// The page metrics of a settings line.
enum class TVlnPageMetric { TopMargin, LeftMargin, PageLength, PageWidth, RightMargin, BottomMargin };

class TVlnPrintOut : public TObject {
 public:
  // The store may be nullptr (no session variables to keep).
  TVlnPrintOut(uint16_t sessionNumber, VlnVariables::TVlnVariables* store)
      : sessionNumber_(sessionNumber), store_(store) {}

  uint16_t SessionNumber() const { return sessionNumber_; }

  virtual TVlnReportBlock ReportBlock() const = 0;
  virtual TVlnPrintSettingsBlock SettingsBlock() const = 0;

  // The report flags and the page settings as the blocks a module record
  // keeps (little-endian, field by field), and back: a report run restores
  // its module's state from them.  Bytes the output does not use stay 0.
  TVlnReportBlock EncodeReportBlock() const;
  void DecodeReportBlock(const TVlnReportBlock& block);
  TVlnPrintSettingsBlock EncodeSettingsBlock() const;
  void DecodeSettingsBlock(const TVlnPrintSettingsBlock& block);

  // Sets the line counter and "Zeile".
  void SetLine(int64_t line);
  // Sets the page counter and "Seite".
  void SetPage(int64_t page);
  int64_t Line() const { return line_; }
  int64_t Page() const { return page_; }

  // Stores a page metric; with scale set the report layer scales the page to
  // it at once.
  void SetPageMetric(TVlnPageMetric metric, int32_t value, bool scale);
  int32_t PageMetric(TVlnPageMetric metric) const { return metrics_[static_cast<int>(metric)]; }
  // What the settings block holds back to a fresh output's values: page
  // metrics, measure unit, grid steps, FF, DE and RW.  Fonts, report flags
  // and the counters stay.
  void ClearSettings();
  // The report flags, the footer reserve and the selected font back to a
  // fresh output's values, as a new compilation starts.
  void ResetReportState();
  // 0 character cells; n means n/254 inch.
  void SetMeasureUnit(int32_t unit) { measureUnit_ = unit; }
  int32_t MeasureUnit() const { return measureUnit_; }
  // The steps of the line grid.
  void SetDX(int32_t step) { dx_ = step; }
  void SetDY(int32_t step) { dy_ = step; }
  int32_t DX() const { return dx_; }
  int32_t DY() const { return dy_; }

  // Flags and values of the settings and report blocks, changed by settings
  // lines and read back by the compiler.
  bool FormFeed = false;       // FF: form feed at page breaks of text-file output
  bool DEOption = true;        // DE
  int32_t ColumnCount = 0;     // RW: columns of multi-column output
  bool HE = false;
  bool GP = false;
  bool GC = false;
  bool PS = false;
  bool HF = false;
  bool FL = false;
  bool LineFeed = true;        // false suppresses the next line end
  bool FreshPage = false;
  int32_t ColumnCounter = 0;
  // Set by the compiler: 1 report, 2 letter (0 neither); the group
  // variable of a report's group section; the font chosen by "setfont"
  // (-1 none); the height kept free for the page footer, which each footer
  // line adds to unless it is fixed.
  uint8_t ReportMode = 0;
  int32_t GroupVariable = 0;
  int32_t SelectedFont = -1;
  int32_t FooterReserve = 0;
  bool FooterReserveFixed = false;
  // The table set of the interpreter's run in progress, and whether the end
  // of each run feeds the statistic functions of that set.
  TVlnTableSet RunTables{};
  bool StatisticsAtRunEnd = false;

  TVlnFontTable& Fonts() { return fonts_; }
  const TVlnFontTable& Fonts() const { return fonts_; }

  // The page layout that settings lines act on at once (margins, measure
  // unit, grid steps, the page-full test of CP); none for an output that
  // only keeps the numbers.
  virtual TVlnPageLayout* Layout() { return nullptr; }

  // Drawing and paging, done by the report layer.
  virtual void NewPage() = 0;
  // Lines left on the current page.
  virtual int64_t LinesLeft() const = 0;
  // A line of the given width from the current column; width -1 reaches the
  // vertical-line limit or the right margin.
  virtual void HorizontalLine(int32_t width) = 0;
  // A vertical line of the given width at the next column position.
  virtual void VerticalLine(int32_t width) = 0;
  virtual void EndVerticalLines() = 0;
  // Multi-column output (RW): the output moves on to the next column of the
  // page, or back to the first column's offset.  An output that draws no
  // columns keeps its place.
  virtual void NextColumn() {}
  virtual void ResetColumnOffset() {}
  // The page footer prints between these two into the area kept free for
  // it at the bottom of the page.
  virtual void GotoFooter() {}
  virtual void EndFooter() {}
  // The end of the last page of a report (NewPage ends a page with another
  // to follow).
  virtual void EndPage() {}

 protected:
  // Called after a page metric was stored with scaling asked for.
  virtual void ScalePage() = 0;

 private:
  uint16_t sessionNumber_;
  VlnVariables::TVlnVariables* store_;  // not owned
  int64_t line_ = 0;
  int64_t page_ = 0;
  int32_t metrics_[6] = {};
  int32_t measureUnit_ = 0;
  int32_t dx_ = 0;
  int32_t dy_ = 0;
  TVlnFontTable fonts_;
};
