// The page layout of the print output; see VlnPageLayout.h.
#include "language/print/VlnPageLayout.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/VlnStack.h"
#include "language/print/VlnPrintHooks.h"

namespace {
// Keeps the print position, margins and rule grid of a page in output units and draws rules
// through the print hooks. SetupPage turns the sheet size, the measured font and the raw margins
// into page geometry, so the sheet size has to be set before it. VerticalLine collects rule
// positions, HorizontalLine draws and records heights, and EndVerticalLines draws the collected
// rules down to the last height. The save and restore pairs share one stack, so they must nest.
constexpr int32_t kDefaultSheet = 10000;
// What a session without a renderer reports.
constexpr int32_t kDefaultResolution = 300;
// An inch is 25.4 mm, so a unit is a tenth of a millimetre and measure unit 10 counts in
// millimetres.
constexpr int64_t kReportUnitsPerInch = 254;

int32_t Cap16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }
}  // namespace

// Multiplies before dividing, so the fraction is lost only once: 25 at 300 dpi and measure unit 10
// is 25 * 3000 / 254 = 295.
int32_t TVlnPageLayout::Scale(int32_t v, int64_t num, int64_t den) {
  return Cap16(den == 0 ? 0 : static_cast<int64_t>(v) * num / den);
}

// Truncates again, so a round trip can lose one: 295 * 254 / 3000 gives 24, not 25.
int32_t TVlnPageLayout::Unscale(int32_t v, int64_t num, int64_t den) {
  return Cap16(static_cast<int64_t>(v) * den / (num <= 0 ? 1 : num));
}

void TVlnPageLayout::ReadSheetSize() {
  int32_t width = kDefaultSheet, length = kDefaultSheet;
  if (VlnPrintHooks().SheetSize) VlnPrintHooks().SheetSize(&width, &length);
  SetSheetSize(width, length);
}

void TVlnPageLayout::MeasureA(int32_t& width, int32_t& height) const {
  width = height = 0;
  static const uint16_t kA[] = {u'A', 0};
  if (VlnPrintHooks().TextExtent) VlnPrintHooks().TextExtent(kA, -1, &width, &height);
  width = std::max(width, 1);
  height = std::max(height, 1);
}

void TVlnPageLayout::MeasureFont() { MeasureA(charWidth_, lineHeight_); }

void TVlnPageLayout::SetupPage(int32_t footerReserve) {
  MeasureFont();
  // The cell keeps the font of the set-up; a later MeasureFont changes line height and character
  // width, but not the scale.
  cellWidth_ = charWidth_;
  cellHeight_ = lineHeight_;
  rules_.clear();
  ruleStart_ = lastRuleY_ = nextRuleX_ = 0;
  // Needs the cell sizes from above, and must precede the margins, which are scaled with its
  // factors: 2 cells of 50 give a top margin of 100.
  UpdateScale();
  pageWidth_ = Cap16(deviceWidth_);
  pageLength_ = Cap16(deviceLength_);
  topMargin_ = ScaleY(rawTop_);
  bottomMargin_ = ScaleY(rawBottom_);
  leftMargin_ = ScaleX(rawLeft_);
  rightMargin_ = ScaleX(rawRight_);
  footerReserve_ = footerReserve;
  dx_ = cellWidth_;
  dy_ = cellHeight_ / 2;
  columnOffset_ = x_ = y_ = 0;
  setUp_ = true;
  PageSetUp();
}

void TVlnPageLayout::UpdateScale() {
  if (measureUnit_ > 0) {
    int32_t rx = kDefaultResolution, ry = kDefaultResolution;
    if (VlnPrintHooks().Resolution) VlnPrintHooks().Resolution(&rx, &ry);
    xNum_ = static_cast<int64_t>(rx) * measureUnit_;
    yNum_ = static_cast<int64_t>(ry) * measureUnit_;
    xDen_ = yDen_ = kReportUnitsPerInch;
  } else {
    xNum_ = std::max(cellWidth_, 1);
    yNum_ = std::max(cellHeight_, 1);
    xDen_ = yDen_ = 1;
  }
}

// Lines count from the top margin. The rule heights are forgotten, as they belong to the position
// just left.
void TVlnPageLayout::GotoLine(int32_t n) {
  y_ = Cap16(static_cast<int64_t>(n) * lineHeight_ + topMargin_);
  x_ = 0;
  ruleStart_ = lastRuleY_ = 0;
}

void TVlnPageLayout::NewLine() {
  y_ = Cap16(static_cast<int64_t>(y_) + lineHeight_);
  x_ = 0;
  ++lineCounter_;
}

bool TVlnPageLayout::IsPageFull(int32_t lines) const {
  // The footer starts exactly at the limit tested below, so without this each footer line would
  // count as a full page.
  if (footerMode_) return false;
  // A line that ends exactly on the limit still fits.
  return static_cast<int64_t>(pageLength_) - footerReserve_ - bottomMargin_ <
         static_cast<int64_t>(y_) + static_cast<int64_t>(lines) * lineHeight_;
}

void TVlnPageLayout::GotoFooter() {
  x_ = 0;
  y_ = pageLength_ - bottomMargin_ - footerReserve_;
  footerMode_ = true;
}

void TVlnPageLayout::NextColumn(int32_t columns) {
  // Offsets add up from column to column; x itself restarts at 0. Without a positive count only
  // the line changes.
  if (columns > 0) columnOffset_ += (pageWidth_ - leftMargin_ - rightMargin_) / columns;
  GotoLine(0);
}

bool TVlnPageLayout::CheckPageSize() {
  const int64_t height = static_cast<int64_t>(pageLength_) - topMargin_ - bottomMargin_ - footerReserve_;
  const int64_t width = static_cast<int64_t>(pageWidth_) - leftMargin_ - rightMargin_;
  // Exactly two lines or characters are enough. Success leaves an earlier status in place.
  if (height < 2 * static_cast<int64_t>(lineHeight_) || width < 2 * static_cast<int64_t>(charWidth_)) {
    status_ = kVlnPageTooSmall;
    return false;
  }
  return true;
}

void TVlnPageLayout::SetTopMargin(int32_t n, bool executed) {
  rawTop_ = n;
  // Unlike the other margins, this one also moves the print position.
  if (executed && HasPage()) topMargin_ = y_ = ScaleY(n);
}

void TVlnPageLayout::SetLeftMargin(int32_t n, bool executed) {
  rawLeft_ = n;
  if (executed && HasPage()) leftMargin_ = ScaleX(n);
}

void TVlnPageLayout::SetRightMargin(int32_t n, bool executed) {
  rawRight_ = n;
  if (executed && HasPage()) rightMargin_ = ScaleX(n);
}

void TVlnPageLayout::SetBottomMargin(int32_t n, bool executed) {
  rawBottom_ = n;
  if (executed && HasPage()) bottomMargin_ = ScaleY(n);
}

void TVlnPageLayout::SetPageLength(int32_t n, bool executed) {
  // The device length changes too, so a later SetupPage keeps the setting unless the sheet size is
  // set again.
  if (executed && HasPage()) pageLength_ = deviceLength_ = ScaleY(n);
}

void TVlnPageLayout::SetPageWidth(int32_t n, bool executed) {
  if (executed && HasPage()) pageWidth_ = deviceWidth_ = ScaleX(n);
}

void TVlnPageLayout::SetMeasureUnit(int32_t n) {
  measureUnit_ = n;
  if (HasPage()) UpdateScale();
}

int32_t TVlnPageLayout::Snap(int32_t c) const {
  int32_t snapped = c;
  for (const TVlnVerticalRule& rule : rules_)
    if (std::abs(rule.X - c) < dx_) snapped = rule.X;
  return snapped;
}

void TVlnPageLayout::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (fileOutput_) return;
  if (VlnPrintHooks().MoveTo) VlnPrintHooks().MoveTo(x1, y1);
  if (VlnPrintHooks().LineTo) VlnPrintHooks().LineTo(x2, y2);
}

void TVlnPageLayout::HorizontalLine(int32_t a) {
  const int32_t b = y_;
  // The extra 1 lets two rules in a row coincide: with DY 25 a rule at y 200 is drawn at 212 and
  // moves y to 225, which is 13 away and merges.
  const bool merge = b != 0 && std::abs(lastRuleY_ - b) <= dy_ / 2 + 1;
  const int32_t ruleY = merge ? lastRuleY_ : b + dy_ / 2;
  if (a > kVlnRuleRecordOnly) {
    // At x 0 the rule starts where GridStep would place the first vertical rule.
    const int32_t c = Snap(x_ == 0 ? leftMargin_ + dx_ / 2 : x_);
    const int32_t margin = pageWidth_ + dx_ / 2 - rightMargin_;
    int32_t d;
    if (a < 0) {
      d = nextRuleX_ > 0 ? nextRuleX_ - dx_ / 2 : margin;
    } else if (a == 0) {
      d = margin;
      // Finds the nearest rule right of the start. From 15 with rules at 15 and 345 it ends at
      // 345, and x becomes 360, from where the next piece snaps back to 345.
      for (const TVlnVerticalRule& rule : rules_)
        if (rule.X > c && rule.X <= d) d = rule.X;
      x_ = d + dx_ / 2;
    } else {
      d = Snap(Cap16(static_cast<int64_t>(ScaleX(a)) + x_));
    }
    DrawLine(c, ruleY, d, ruleY);
  }
  ruleStart_ = lastRuleY_ = ruleY;
  if (!merge) y_ = Cap16(static_cast<int64_t>(y_) + dy_);
  // Has to follow the drawing, which still ends at the old position.
  if (a == -2) nextRuleX_ = x_;
}

void TVlnPageLayout::GridStep() {
  if (x_ == 0) x_ = leftMargin_;
  const int32_t at = x_ + dx_ / 2;
  const bool known = std::any_of(rules_.begin(), rules_.end(), [&](const TVlnVerticalRule& r) { return r.X == at; });
  // A rule that begins just below a horizontal one starts at that one's height, so the two meet. x
  // advances even if nothing is registered.
  if (!known && rules_.size() < static_cast<size_t>(kVlnMaxRules))
    rules_.push_back({at, std::abs(y_ - lastRuleY_) < dy_ ? lastRuleY_ : y_});
  x_ = Cap16(static_cast<int64_t>(x_) + dx_);
}

void TVlnPageLayout::VerticalLine(int32_t n) {
  // Position 0 means no vertical rule is open yet; recording a height gives the first one its
  // start.
  if (nextRuleX_ == 0) HorizontalLine(kVlnRuleRecordOnly);
  const int32_t kept = x_;
  // x is only borrowed for the step. With DX 30 and no margin, a width of 10 cells registers 15
  // and leaves the next position at 30 + 300 = 330.
  x_ = nextRuleX_;
  GridStep();
  x_ = Cap16(static_cast<int64_t>(x_) + ScaleX(n));
  nextRuleX_ = x_;
  x_ = kept;
}

void TVlnPageLayout::EndVerticalLines() {
  // Without a recorded height the rules end at the print position.
  if (ruleStart_ == 0) ruleStart_ = y_;
  for (const TVlnVerticalRule& rule : rules_) DrawLine(rule.X, rule.StartY, rule.X, ruleStart_ + 2);
  // The last rule's height stays: a rule drawn right below still merges.
  rules_.clear();
  ruleStart_ = nextRuleX_ = 0;
}

void TVlnPageLayout::ClearLines() {
  rules_.clear();
  ruleStart_ = lastRuleY_ = nextRuleX_ = 0;
}

// The rule grid as one stack block.
struct TVlnPageLayout::TGrid {
  int32_t Count = 0;
  TVlnVerticalRule Rules[kVlnMaxRules] = {};
  int32_t RuleStart = 0, LastRuleY = 0, NextRuleX = 0;
};

void TVlnPageLayout::SaveLines(TVlnStack& stack) {
  TGrid grid;
  grid.Count = static_cast<int32_t>(rules_.size());
  std::copy(rules_.begin(), rules_.end(), grid.Rules);
  grid.RuleStart = ruleStart_;
  grid.LastRuleY = lastRuleY_;
  grid.NextRuleX = nextRuleX_;
  // Pushed before the closing below, which empties the grid, and also when there are no rules, so
  // that RestoreLines finds its block.
  stack.Push(&grid, sizeof grid);
  if (!rules_.empty()) {
    HorizontalLine(-1);
    EndVerticalLines();
  }
}

void TVlnPageLayout::RestoreLines(TVlnStack& stack, bool restart) {
  if (!restart || !rules_.empty()) {
    stack.Drop();
    return;
  }
  TGrid grid;
  stack.Pop(&grid, sizeof grid);
  rules_.assign(grid.Rules, grid.Rules + std::clamp(grid.Count, 0, kVlnMaxRules));
  nextRuleX_ = grid.NextRuleX;
  // Both heights equal y, so the rule drawn below merges: on a y other than 0 it lies exactly at y
  // and does not advance it.
  ruleStart_ = lastRuleY_ = y_;
  for (TVlnVerticalRule& rule : rules_) rule.StartY = y_;
  if (!rules_.empty()) HorizontalLine(-1);
}

// Cell sizes, font measures and rules are not included; they stay as the nested run leaves them.
struct TVlnPageLayout::TSettings {
  int64_t XNum, XDen, YNum, YDen;
  int32_t PageWidth, PageLength, X, Y, Top, Left, Bottom, Right, FooterReserve, ColumnOffset, DX, DY;
  int32_t RawLeft, RawTop, RawRight, RawBottom, RawDY, RawDX, DeviceLength, DeviceWidth, MeasureUnit;
};

void TVlnPageLayout::SaveSettings(TVlnStack& stack) const {
  TSettings s;
  s.XNum = xNum_, s.XDen = xDen_, s.YNum = yNum_, s.YDen = yDen_;
  s.PageWidth = pageWidth_, s.PageLength = pageLength_, s.X = x_, s.Y = y_;
  s.Top = topMargin_, s.Left = leftMargin_, s.Bottom = bottomMargin_, s.Right = rightMargin_;
  s.FooterReserve = footerReserve_, s.ColumnOffset = columnOffset_, s.DX = dx_, s.DY = dy_;
  s.RawLeft = rawLeft_, s.RawTop = rawTop_, s.RawRight = rawRight_, s.RawBottom = rawBottom_;
  s.RawDY = rawDY_, s.RawDX = rawDX_, s.DeviceLength = deviceLength_, s.DeviceWidth = deviceWidth_;
  s.MeasureUnit = measureUnit_;
  stack.Push(&s, sizeof s);
}

void TVlnPageLayout::RestoreSettings(TVlnStack& stack) {
  TSettings s;
  stack.Pop(&s, sizeof s);
  xNum_ = s.XNum, xDen_ = s.XDen, yNum_ = s.YNum, yDen_ = s.YDen;
  pageWidth_ = s.PageWidth, pageLength_ = s.PageLength, x_ = s.X, y_ = s.Y;
  topMargin_ = s.Top, leftMargin_ = s.Left, bottomMargin_ = s.Bottom, rightMargin_ = s.Right;
  footerReserve_ = s.FooterReserve, columnOffset_ = s.ColumnOffset, dx_ = s.DX, dy_ = s.DY;
  rawLeft_ = s.RawLeft, rawTop_ = s.RawTop, rawRight_ = s.RawRight, rawBottom_ = s.RawBottom;
  rawDY_ = s.RawDY, rawDX_ = s.RawDX, deviceLength_ = s.DeviceLength, deviceWidth_ = s.DeviceWidth;
  measureUnit_ = s.MeasureUnit;
}

void TVlnPageLayout::SetPosition(int32_t column, int32_t row) {
  // Measured from the page's origin; margins are not added.
  x_ = ScaleX(column);
  y_ = ScaleY(row);
}

// Truncates: x 100 with cells of 30 is column 3.
int32_t TVlnPageLayout::GetColumn() const { return xNum_ <= 0 ? 0 : Cap16(static_cast<int64_t>(x_) * xDen_ / xNum_); }

int32_t TVlnPageLayout::GetRow() const { return yNum_ <= 0 ? 0 : Cap16(static_cast<int64_t>(y_) * yDen_ / yNum_); }
