// The hook set and the print output over it (see VlnFlatHooks.h).
#include "language/flat/VlnFlatHooks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintSettings.h"

namespace {
// Lines per page when no sheet size is known: the output still pages.
constexpr int32_t kLinesWithoutSheet = 60;
// The footer reserve counts 1/254 inch; a line of the default font takes
// 5.7 of them per point (as the compiler counts it).
constexpr double kReserveUnitsPerInch = 254.0;
constexpr int32_t kResolutionWithoutRenderer = 300;
}  // namespace

int32_t TVlnHookPrintOut::LineHeight() const {
  int32_t width = 0, height = 0;
  if (!ToFile() && VlnFlatHooks().CharMetrics) VlnFlatHooks().CharMetrics(&width, &height);
  return height > 0 ? height : 1;
}

int32_t TVlnHookPrintOut::PageLines() const {
  if (ToFile()) {
    const int32_t length = PageMetric(TVlnPageMetric::PageLength);
    return MeasureUnit() == 0 && length > 0 ? length : kLinesWithoutSheet;
  }
  int32_t width = 0, height = 0;
  if (VlnFlatHooks().SheetSize) VlnFlatHooks().SheetSize(&width, &height);
  return height > 0 ? height / LineHeight() : kLinesWithoutSheet;
}

int32_t TVlnHookPrintOut::FooterLines() const {
  if (FooterReserve <= 0) return 0;
  if (ToFile()) {
    const double line = kVlnDefaultFontSize * 5.7;
    return static_cast<int32_t>(std::ceil(FooterReserve / line));
  }
  int32_t x = kResolutionWithoutRenderer, y = kResolutionWithoutRenderer;
  if (VlnFlatHooks().Resolution) VlnFlatHooks().Resolution(&x, &y);
  if (y <= 0) y = kResolutionWithoutRenderer;
  const double height = FooterReserve * static_cast<double>(y) / kReserveUnitsPerInch;
  return static_cast<int32_t>(std::ceil(height / LineHeight()));
}

int64_t TVlnHookPrintOut::LinesLeft() const {
  // The footer has its own area: it never breaks the page it ends.
  if (inFooter_) return std::max<int64_t>(1, static_cast<int64_t>(PageLines()) - lineOnPage_);
  return static_cast<int64_t>(PageLines()) - FooterLines() - lineOnPage_;
}

int TVlnHookPrintOut::OpenOutput(int mode, const std::string& fileName) {
  Close();
  if (mode == kVlnOutputModeHtml) {
    if (!html_.Open(fileName)) return vleWriteError;
    mode_ = kVlnOutputModeHtml;
  }
  return 0;
}

void TVlnHookPrintOut::EnsurePage() {
  TVlnFlatHookSet& hooks = VlnFlatHooks();
  if (!documentOpen_) {
    documentOpen_ = true;
    SetPage(1);
    if (!ToFile() && hooks.BeginDocument) hooks.BeginDocument();
  }
  if (!pageOpen_) {
    pageOpen_ = true;
    lineOnPage_ = 0;
    if (ToFile()) {
      html_.BeginPage();
    } else if (hooks.BeginPage) {
      hooks.BeginPage();
    }
  }
}

void TVlnHookPrintOut::EndCurrentPage() {
  if (!pageOpen_) return;
  if (ToFile()) {
    html_.EndPage();
  } else if (VlnFlatHooks().EndPage) {
    VlnFlatHooks().EndPage();
  }
  pageOpen_ = false;
  inFooter_ = false;
  lineOnPage_ = 0;
}

void TVlnHookPrintOut::NewPage() { EndCurrentPage(); }

void TVlnHookPrintOut::EndPage() { EndCurrentPage(); }

void TVlnHookPrintOut::GotoFooter() {
  EnsurePage();
  inFooter_ = true;
  lineOnPage_ = std::max(lineOnPage_, PageLines() - FooterLines());
}

void TVlnHookPrintOut::EndFooter() { inFooter_ = false; }

void TVlnHookPrintOut::HorizontalLine(int32_t width) {
  EnsurePage();
  if (ToFile()) return;
  const int32_t y = lineOnPage_ * LineHeight();
  if (VlnFlatHooks().MoveTo) VlnFlatHooks().MoveTo(0, y);
  if (VlnFlatHooks().LineTo) VlnFlatHooks().LineTo(width < 0 ? 0 : width, y);
}

void TVlnHookPrintOut::VerticalLine(int32_t width) {
  EnsurePage();
  if (ToFile()) return;
  const int32_t y = lineOnPage_ * LineHeight();
  if (VlnFlatHooks().MoveTo) VlnFlatHooks().MoveTo(0, y);
  if (VlnFlatHooks().LineTo) VlnFlatHooks().LineTo(0, y + (width < 0 ? 0 : width));
}

void TVlnHookPrintOut::WriteLine(const std::u16string& text) {
  EnsurePage();
  // A run that does not page itself goes on on a new page; a report's
  // footer writes into its own area.
  if (!inFooter_ && LinesLeft() <= 0) {
    EndCurrentPage();
    SetPage(Page() + 1);
    EnsurePage();
  }
  if (ToFile()) {
    html_.WriteLine(text);
  } else {
    std::vector<uint16_t> wide(text.begin(), text.end());
    wide.push_back(0);
    if (VlnFlatHooks().TextOut) VlnFlatHooks().TextOut(0, lineOnPage_ * LineHeight(), wide.data());
  }
  ++lineOnPage_;
  if (!inFooter_) SetLine(lineOnPage_);
}

int TVlnHookPrintOut::ApplySettings(const std::u16string&) { return 0; }

int TVlnHookPrintOut::DefineFont(const std::u16string& definition) {
  const int status = Fonts().DefineFont(definition);
  return status == kVlnFontDefined ? 0 : 60;
}

int TVlnHookPrintOut::SelectFont(const std::u16string& name) {
  const int index = Fonts().FindFont(name);
  if (index < 0) return 0;
  const TVlnPrintFont& font = Fonts().Font(static_cast<size_t>(index));
  SelectedFont = index;
  if (ToFile()) return 0;
  // The table keeps the face as written after the "="; the renderer wants
  // the bare name.
  std::string face = hvWideToAnsi(font.Face);
  face.erase(0, face.find_first_not_of(' '));
  face.erase(face.find_last_not_of(' ') + 1);
  if (VlnFlatHooks().SetFont) VlnFlatHooks().SetFont(face.c_str(), font.Size, font.Italic, font.Bold, font.Underline);
  return 0;
}

void TVlnHookPrintOut::Close() {
  EndCurrentPage();
  if (documentOpen_ && !ToFile() && VlnFlatHooks().EndDocument) VlnFlatHooks().EndDocument();
  documentOpen_ = false;
  html_.Close();
  mode_ = kVlnOutputModeHooks;
}
