// The process-wide hook set of the flat compiler interface and the print
// output of a session's programs: a program's text lines begin the
// document and the page on first use and are drawn line by line through the
// text-out render hook (or written to an HTML file), font commands reach
// the font hooks.  A report run pages it: the interpreter asks for the lines
// left, breaks pages and prints the page footer into the area kept free at
// the bottom; a plain run that fills a page goes on on a new one.
//
// Invariants:
// - A hook that is not installed is skipped; the output never calls a null
//   pointer.
// - Close ends an open page and the document exactly once, in that order.
// - Lines are laid out by the page layout: positions in the renderer's
//   units, a page full when the next line would reach the footer reserve
//   above the bottom margin.
#pragma once

#include <string>

#include "language/flat/VlnFlatCompiler.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/print/VlnPrintHooks.h"
#include "language/print/VlnPrintOut.h"
#include "language/print/VlnPrintText.h"
#include "language/print/VlnTemplateLine.h"

// The hook cells live beside the print output; the flat interface keeps its
// names for them.
using TVlnFlatHookSet = TVlnPrintHookSet;
inline TVlnFlatHookSet& VlnFlatHooks() { return VlnPrintHooks(); }

// The language of a template line printed outside a program run: every
// item is status 9.
TVlnTemplateLanguage& NoTemplateLanguage();

class TVlnHookPrintOut : public TVlnPrintOut, public TVlnInterpreterOutput {
 public:
  TVlnHookPrintOut(uint16_t sessionNumber, VlnVariables::TVlnVariables* store)
      : TVlnPrintOut(sessionNumber, store), text_(Fonts()), templates_(text_, NoTemplateLanguage()) {}

  TVlnReportBlock ReportBlock() const override { return EncodeReportBlock(); }
  TVlnPrintSettingsBlock SettingsBlock() const override { return EncodeSettingsBlock(); }
  TVlnPageLayout* Layout() override { return &text_; }
  TVlnPrintText& Text() { return text_; }

  // Where the next run prints: mode 4 into the HTML file of that name,
  // any other mode through the hooks.  0, or the engine error of a file
  // that cannot be created (the output then stays closed).
  int OpenOutput(int mode, const std::string& fileName);
  // Ends the open page and document (closing the file); the output goes
  // through the hooks again.  0, or engine error 3 when the file could not
  // be written or closed.
  int Close();
  const std::string& FileName() const { return text_.FileName(); }
  // Lays the page out for the run (once per open output): called when the
  // program's settings are in place, else at the first page.
  void LayOut();

  // A page break: the page ends, the next line begins a new one.  The
  // caller counts the pages.
  void NewPage() override;
  void EndPage() override;
  void GotoFooter() override;
  void EndFooter() override;
  // Lines left above the area the page footer keeps free.
  int64_t LinesLeft() const override;
  void HorizontalLine(int32_t width) override;
  void VerticalLine(int32_t width) override;
  void EndVerticalLines() override;
  void NextColumn() override;
  void ResetColumnOffset() override;

  // The language's print position (GotoXY, WhereX, WhereY) in report
  // units; GotoXY starts the page when none is open, so the position holds
  // for the next text.
  int32_t GotoXY(int64_t column, int64_t row);
  int64_t WhereXY(bool row) const;

  // A line is its pieces: texts and template lines laid out by the page
  // layout, then its end.  WriteLine is a line of one text.
  void WriteLine(const std::u16string& text) override;
  bool LaysOut() const override { return true; }
  void PrintText(const std::u16string& text) override;
  int PrintTemplateLine(const TVlnCode& code, TVlnTemplateLanguage& language, size_t& statusPosition) override;
  void EndLine() override;
  bool HasOverflowText() const override { return templates_.HasOverflowText(); }
  void BreakPage() override;
  int ApplySettings(const std::u16string& line) override;
  int DefineFont(const std::u16string& definition) override;
  int SelectFont(const std::u16string& name) override;

 protected:
  void ScalePage() override {}

 private:
  void EnsurePage();
  // The page a line starts on: a run that does not page itself goes on on
  // a new page when this one is full.
  void BeginLine();
  void EndCurrentPage();
  bool ToFile() const { return mode_ == kVlnOutputModeHtml; }

  int mode_ = kVlnOutputModeHooks;
  std::string fileName_;
  TVlnPrintText text_;
  TVlnTemplateLine templates_;
  bool lineStarted_ = false;
  bool documentOpen_ = false;
  // The run's first page has laid the page out.
  bool laidOut_ = false;
  bool pageOpen_ = false;
  bool inFooter_ = false;
  int32_t lineOnPage_ = 0;
};
