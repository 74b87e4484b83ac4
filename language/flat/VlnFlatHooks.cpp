// The hook set and the print output over it (see VlnFlatHooks.h).
#include "language/flat/VlnFlatHooks.h"

#include <algorithm>
#include <cstdint>

#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintSettings.h"

int TVlnHookPrintOut::OpenOutput(int mode, const std::string& fileName) {
  Close();
  if (mode == kVlnOutputModeHtml) {
    // The HTML file is the document: its head is written now, so that a
    // run that prints nothing still leaves a whole page.
    if (text_.OpenOutput(kVlnPrintModeHtml, fileName) != 0) {
      text_.CloseOutput();
      return vleWriteError;
    }
    mode_ = kVlnOutputModeHtml;
    documentOpen_ = true;
    text_.EnterOutput();
    SetPage(1);
  }
  return 0;
}

void TVlnHookPrintOut::EnsurePage() {
  TVlnFlatHookSet& hooks = VlnFlatHooks();
  if (!documentOpen_) {
    documentOpen_ = true;
    SetPage(1);
    text_.OpenOutput(kVlnOutputModeHooks, std::string());
    text_.EnterOutput();
  }
  if (pageOpen_) return;
  if (!ToFile() && hooks.BeginPage) hooks.BeginPage();
  LayOut();
  pageOpen_ = true;
  lineOnPage_ = 0;
  text_.GotoLine(0);
  text_.SetPageOpen(true);
}

void TVlnHookPrintOut::LayOut() {
  if (laidOut_) return;
  // Once per run, before its program prints: the sheet, the settings the
  // program carries, the footer area its compiled footer needs.  Settings
  // lines the run executes then act on a laid-out page.
  laidOut_ = true;
  text_.ReadSheetSize();
  text_.SetTopMargin(PageMetric(TVlnPageMetric::TopMargin), false);
  text_.SetLeftMargin(PageMetric(TVlnPageMetric::LeftMargin), false);
  text_.SetRightMargin(PageMetric(TVlnPageMetric::RightMargin), false);
  text_.SetBottomMargin(PageMetric(TVlnPageMetric::BottomMargin), false);
  text_.SetMeasureUnit(MeasureUnit());
  text_.SetupPage(FooterReserve);
  if (DX() > 0) text_.SetDX(DX());
  if (DY() > 0) text_.SetDY(DY());
  templates_.StartRun();
  templates_.ClearOverflowSlots();
}

void TVlnHookPrintOut::EndCurrentPage() {
  if (!pageOpen_) return;
  if (!ToFile() && VlnFlatHooks().EndPage) VlnFlatHooks().EndPage();
  if (FormFeed) text_.FormFeed();
  pageOpen_ = false;
  inFooter_ = false;
  lineOnPage_ = 0;
  text_.EndFooter();
  text_.SetPageOpen(false);
}

int64_t TVlnHookPrintOut::LinesLeft() const {
  // Before the first page nothing is laid out yet: the first line opens it.
  if (!pageOpen_ || !text_.IsSetUp()) return 1;
  const int64_t height = std::max(text_.LineHeight(), 1);
  // The footer has its own area: it never breaks the page it ends.
  if (inFooter_)
    return std::max<int64_t>(1, (int64_t{text_.PageLength()} - text_.BottomMargin() - text_.Y()) / height);
  const int64_t room = int64_t{text_.PageLength()} - text_.FooterReserve() - text_.BottomMargin() - text_.Y();
  return room < 0 ? -1 : room / height;
}

void TVlnHookPrintOut::NewPage() { EndCurrentPage(); }

void TVlnHookPrintOut::EndPage() { EndCurrentPage(); }

void TVlnHookPrintOut::GotoFooter() {
  EnsurePage();
  inFooter_ = true;
  text_.GotoFooter();
}

void TVlnHookPrintOut::EndFooter() {
  inFooter_ = false;
  text_.EndFooter();
}

void TVlnHookPrintOut::HorizontalLine(int32_t width) {
  EnsurePage();
  text_.HorizontalLine(width);
}

void TVlnHookPrintOut::VerticalLine(int32_t width) {
  EnsurePage();
  text_.VerticalLine(width);
}

void TVlnHookPrintOut::EndVerticalLines() { text_.EndVerticalLines(); }

void TVlnHookPrintOut::NextColumn() { text_.NextColumn(ColumnCount); }

void TVlnHookPrintOut::ResetColumnOffset() { text_.ResetColumnOffset(); }

void TVlnHookPrintOut::BeginLine() {
  EnsurePage();
  if (lineStarted_) return;
  lineStarted_ = true;
  // A report's footer writes into its own area.
  if (!inFooter_ && lineOnPage_ > 0 && text_.IsPageFull(1)) BreakPage();
}

void TVlnHookPrintOut::BreakPage() {
  EndCurrentPage();
  SetPage(Page() + 1);
  EnsurePage();
}

void TVlnHookPrintOut::WriteLine(const std::u16string& text) {
  PrintText(text);
  EndLine();
}

void TVlnHookPrintOut::PrintText(const std::u16string& text) {
  BeginLine();
  text_.PrintText(text);
}

int TVlnHookPrintOut::PrintTemplateLine(const TVlnCode& code, TVlnTemplateLanguage& language, size_t& statusPosition) {
  BeginLine();
  TVlnTemplateLanguage& previous = templates_.SetLanguage(language);
  const int16_t status = templates_.PrintTemplateLine(code);
  templates_.SetLanguage(previous);
  statusPosition = templates_.StatusPosition();
  return status;
}

void TVlnHookPrintOut::EndLine() {
  // An empty line still starts (and may break) its page.
  if (!lineStarted_) PrintText(std::u16string());
  lineStarted_ = false;
  // NL keeps the next line on this one, once.
  if (!LineFeed) {
    LineFeed = true;
    return;
  }
  text_.NewLine();
  ++lineOnPage_;
  if (!inFooter_) SetLine(lineOnPage_);
}

namespace {

class TNoTemplateLanguage : public TVlnTemplateLanguage {
 public:
  int16_t Evaluate(std::string_view, size_t&, bool, TVlnTemplateValue&) override { return kVlnTemplateBadCode; }
  int16_t ReadNumber(std::string_view, size_t&, int32_t&) override { return kVlnTemplateBadCode; }
  int16_t ReadField(uint8_t, uint16_t, TVlnTemplateValue&) override { return kVlnTemplateBadColumn; }
  int16_t ReadLinkField(std::string_view, size_t&, TVlnTemplateValue&) override { return kVlnTemplateBadColumn; }
  bool ReadPictureFile(const std::u16string&, std::string&) override { return false; }
  void PageBreak() override {}
  int16_t ForEachDetailRecord(const std::array<uint8_t, 32>&, std::u16string_view,
                              const std::function<void()>&) override {
    return -kVlnTemplateBadCode;
  }
};

}  // namespace

TVlnTemplateLanguage& NoTemplateLanguage() {
  static TNoTemplateLanguage none;
  return none;
}

int32_t TVlnHookPrintOut::GotoXY(int64_t column, int64_t row) {
  EnsurePage();
  const auto cell = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  text_.SetPosition(cell(column), cell(row));
  return 0;
}

int64_t TVlnHookPrintOut::WhereXY(bool row) const { return row ? text_.GetRow() : text_.GetColumn(); }

int TVlnHookPrintOut::ApplySettings(const std::u16string&) { return 0; }

int TVlnHookPrintOut::DefineFont(const std::u16string& definition) {
  const int status = Fonts().DefineFont(definition);
  return status == kVlnFontDefined ? 0 : 60;
}

int TVlnHookPrintOut::SelectFont(const std::u16string& name) {
  const int index = Fonts().FindFont(name);
  if (index < 0) return 0;
  SelectedFont = index;
  text_.SelectFont(name, true);
  return 0;
}

int TVlnHookPrintOut::Close() {
  EndCurrentPage();
  if (documentOpen_) {
    text_.LeaveOutput();
    text_.CloseOutput();
  }
  documentOpen_ = false;
  lineStarted_ = false;
  const bool toFile = ToFile();
  mode_ = kVlnOutputModeHooks;
  laidOut_ = false;
  return toFile ? text_.FileError() : 0;
}
