// The page layout of the print output: geometry in output units (the
// renderer's map units), margins, the print position and line advance, the
// page-full test, the footer area, columns, the grid of horizontal and
// vertical rules and the measure unit with its scale factors.  It measures
// and draws only through the print-output hooks (VlnPrintHooks.h).
//
// Invariants:
// - Scaled values are computed in 64 bits and capped to 16 bits, so no
//   measure unit overflows them.
// - An "A" measured 0 (or a missing TextExtent hook) counts as 1: no scale
//   factor, grid step or line height is ever 0.
// - At most kVlnMaxRules vertical rules are registered.
// - Settings given before SetupPage keep their raw numbers and take effect
//   at SetupPage; page length and width settings are ignored until then.
#pragma once

#include <cstdint>
#include <vector>

class TVlnStack;

constexpr int kVlnMaxRules = 100;
// The status of a page too small for two lines or two characters.
constexpr int16_t kVlnPageTooSmall = 79;
// HorizontalLine arguments that only record the rule's height.
constexpr int32_t kVlnRuleRecordOnly = -32767;
constexpr int32_t kVlnRuleRecordOnly2 = -32768;

struct TVlnVerticalRule {
  int32_t X = 0;
  int32_t StartY = 0;
};

class TVlnPageLayout {
 public:
  virtual ~TVlnPageLayout() = default;

  // A page has been started and not ended.
  void SetPageOpen(bool open) { pageOpen_ = open; }
  bool PageOpen() const { return pageOpen_; }
  // Output to a file draws no rules.
  void SetFileOutput(bool file) { fileOutput_ = file; }

  // Fills the device page size from the SheetSize hook (10000 x 10000
  // without one).
  void ReadSheetSize();
  void SetSheetSize(int32_t width, int32_t length) { deviceWidth_ = width, deviceLength_ = length; }
  void SetupPage(int32_t footerReserve);
  void UpdateScale();
  bool IsSetUp() const { return setUp_; }
  bool HasPage() const { return pageWidth_ > 0; }

  int32_t ScaleX(int32_t v) const { return Scale(v, xNum_, xDen_); }
  int32_t ScaleY(int32_t v) const { return Scale(v, yNum_, yDen_); }
  int32_t UnscaleX(int32_t v) const { return Unscale(v, xNum_, xDen_); }
  int32_t UnscaleY(int32_t v) const { return Unscale(v, yNum_, yDen_); }

  void GotoLine(int32_t n);
  // Advances one line; the caller writes a file's line end.
  void NewLine();
  bool IsPageFull(int32_t lines) const;
  void GotoFooter();
  void EndFooter() { footerMode_ = false; }
  bool FooterMode() const { return footerMode_; }
  void NextColumn(int32_t columns);
  void ResetColumnOffset() { columnOffset_ = 0; }
  // Status 79 (and false) when the page cannot hold two lines of two
  // characters between its margins.
  bool CheckPageSize();

  // Report settings; `executed` is false while the line is compiled.
  void SetTopMargin(int32_t n, bool executed);
  void SetLeftMargin(int32_t n, bool executed);
  void SetRightMargin(int32_t n, bool executed);
  void SetBottomMargin(int32_t n, bool executed);
  void SetPageLength(int32_t n, bool executed);
  void SetPageWidth(int32_t n, bool executed);
  void SetMeasureUnit(int32_t n);
  void SetDX(int32_t n) { rawDX_ = dx_ = n; }
  void SetDY(int32_t n) { rawDY_ = dy_ = n; }

  // Rules.
  void HorizontalLine(int32_t a);
  void VerticalLine(int32_t n);
  void GridStep();
  void EndVerticalLines();
  void ClearLines();

  // Before a page break: the rule grid goes onto the stack, and open rules
  // are closed on the old page.  After it: with restart and no rules of its
  // own the new page takes the grid back and reopens it at y; otherwise the
  // pushed grid is dropped.  Always paired.
  void SaveLines(TVlnStack& stack);
  void RestoreLines(TVlnStack& stack, bool restart);
  // The scale factors, the page block and the raw settings, for a nested
  // run; paired like the lines.
  void SaveSettings(TVlnStack& stack) const;
  void RestoreSettings(TVlnStack& stack);

  // The language's print position in report units (GotoXY, WhereX,
  // WhereY); the column offset is not counted.
  void SetPosition(int32_t column, int32_t row);
  int32_t GetColumn() const;
  int32_t GetRow() const;

  // After a font switch: the line height and character width follow "A".
  void MeasureFont();

  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }
  // The left margin in output units, moved for the duration of an indented
  // item (template lines) and put back by the caller.
  void SetLeftMarginUnits(int32_t margin) { leftMargin_ = margin; }
  void SetX(int32_t x) { x_ = x; }
  void SetY(int32_t y) { y_ = y; }
  int32_t PageWidth() const { return pageWidth_; }
  int32_t PageLength() const { return pageLength_; }
  int32_t TopMargin() const { return topMargin_; }
  int32_t LeftMargin() const { return leftMargin_; }
  int32_t RightMargin() const { return rightMargin_; }
  int32_t BottomMargin() const { return bottomMargin_; }
  int32_t FooterReserve() const { return footerReserve_; }
  int32_t ColumnOffset() const { return columnOffset_; }
  int32_t DX() const { return dx_; }
  int32_t DY() const { return dy_; }
  int32_t LineHeight() const { return lineHeight_; }
  int32_t CharWidth() const { return charWidth_; }
  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }
  int32_t MeasureUnit() const { return measureUnit_; }
  int64_t LineCounter() const { return lineCounter_; }
  void SetLineCounter(int64_t n) { lineCounter_ = n; }
  int16_t Status() const { return status_; }
  void SetStatus(int16_t s) { status_ = s; }
  const std::vector<TVlnVerticalRule>& Rules() const { return rules_; }
  int32_t RuleStart() const { return ruleStart_; }
  int32_t LastRuleY() const { return lastRuleY_; }
  int32_t NextRuleX() const { return nextRuleX_; }

 protected:
  // The end of SetupPage, for what an output keeps per page set-up.
  virtual void PageSetUp() {}

 private:
  struct TGrid;
  struct TSettings;
  static int32_t Scale(int32_t v, int64_t num, int64_t den);
  static int32_t Unscale(int32_t v, int64_t num, int64_t den);
  void MeasureA(int32_t& width, int32_t& height) const;
  // c snapped to the x of a vertical rule closer than DX (the last wins).
  int32_t Snap(int32_t c) const;
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

  bool fileOutput_ = false;
  bool pageOpen_ = false;
  bool setUp_ = false;
  bool footerMode_ = false;
  int16_t status_ = 0;
  int64_t lineCounter_ = 0;

  int32_t pageWidth_ = 0, pageLength_ = 0;
  int32_t x_ = 0, y_ = 0;
  int32_t topMargin_ = 0, leftMargin_ = 0, bottomMargin_ = 0, rightMargin_ = 0;
  int32_t footerReserve_ = 0;
  int32_t columnOffset_ = 0;
  int32_t dx_ = 0, dy_ = 0;

  std::vector<TVlnVerticalRule> rules_;
  int32_t ruleStart_ = 0, lastRuleY_ = 0, nextRuleX_ = 0;

  int32_t cellWidth_ = 0, cellHeight_ = 0;
  int32_t lineHeight_ = 0, charWidth_ = 0;
  int32_t measureUnit_ = 0;
  int64_t xNum_ = 1, xDen_ = 1, yNum_ = 1, yDen_ = 1;

  int32_t rawLeft_ = 0, rawTop_ = 0, rawRight_ = 0, rawBottom_ = 0, rawDY_ = 0, rawDX_ = 0;
  int32_t deviceLength_ = 0, deviceWidth_ = 0;
};
