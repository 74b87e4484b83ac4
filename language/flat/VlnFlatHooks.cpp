// The hook set and the print output over it (see VlnFlatHooks.h).
#include "language/flat/VlnFlatHooks.h"

#include <vector>

#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintSettings.h"

TVlnFlatHookSet& VlnFlatHooks() {
  static TVlnFlatHookSet hooks;
  return hooks;
}

namespace {
// Lines per page when no sheet size is known: the output still pages.
constexpr int32_t kLinesWithoutSheet = 60;
}  // namespace

int32_t TVlnHookPrintOut::LineHeight() const {
  int32_t width = 0, height = 0;
  if (VlnFlatHooks().CharMetrics) VlnFlatHooks().CharMetrics(&width, &height);
  return height > 0 ? height : 1;
}

int64_t TVlnHookPrintOut::LinesLeft() const {
  int32_t width = 0, height = 0;
  if (VlnFlatHooks().SheetSize) VlnFlatHooks().SheetSize(&width, &height);
  const int32_t lines = height > 0 ? height / LineHeight() : kLinesWithoutSheet;
  return lines - lineOnPage_;
}

void TVlnHookPrintOut::EnsurePage() {
  TVlnFlatHookSet& hooks = VlnFlatHooks();
  if (!documentOpen_) {
    documentOpen_ = true;
    SetPage(0);
    if (hooks.BeginDocument) hooks.BeginDocument();
  }
  if (!pageOpen_) {
    pageOpen_ = true;
    lineOnPage_ = 0;
    SetPage(Page() + 1);
    if (hooks.BeginPage) hooks.BeginPage();
  }
}

void TVlnHookPrintOut::NewPage() {
  EnsurePage();
  if (VlnFlatHooks().EndPage) VlnFlatHooks().EndPage();
  pageOpen_ = false;
}

void TVlnHookPrintOut::HorizontalLine(int32_t width) {
  EnsurePage();
  const int32_t y = lineOnPage_ * LineHeight();
  if (VlnFlatHooks().MoveTo) VlnFlatHooks().MoveTo(0, y);
  if (VlnFlatHooks().LineTo) VlnFlatHooks().LineTo(width < 0 ? 0 : width, y);
}

void TVlnHookPrintOut::VerticalLine(int32_t width) {
  EnsurePage();
  const int32_t y = lineOnPage_ * LineHeight();
  if (VlnFlatHooks().MoveTo) VlnFlatHooks().MoveTo(0, y);
  if (VlnFlatHooks().LineTo) VlnFlatHooks().LineTo(0, y + (width < 0 ? 0 : width));
}

void TVlnHookPrintOut::WriteLine(const std::u16string& text) {
  EnsurePage();
  if (LinesLeft() <= 0) {
    NewPage();
    EnsurePage();
  }
  std::vector<uint16_t> wide(text.begin(), text.end());
  wide.push_back(0);
  if (VlnFlatHooks().TextOut) VlnFlatHooks().TextOut(0, lineOnPage_ * LineHeight(), wide.data());
  ++lineOnPage_;
  SetLine(lineOnPage_);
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
  // The table keeps the face as written after the "="; the renderer wants
  // the bare name.
  std::string face = hvWideToAnsi(font.Face);
  face.erase(0, face.find_first_not_of(' '));
  face.erase(face.find_last_not_of(' ') + 1);
  if (VlnFlatHooks().SetFont) VlnFlatHooks().SetFont(face.c_str(), font.Size, font.Italic, font.Bold, font.Underline);
  return 0;
}

void TVlnHookPrintOut::Close() {
  TVlnFlatHookSet& hooks = VlnFlatHooks();
  if (pageOpen_ && hooks.EndPage) hooks.EndPage();
  pageOpen_ = false;
  if (documentOpen_ && hooks.EndDocument) hooks.EndDocument();
  documentOpen_ = false;
}
