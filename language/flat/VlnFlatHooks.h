// The process-wide hook set of the flat compiler interface and the print
// output that draws through it: a program's text lines begin the document
// and the page on first use, are drawn line by line through the text-out
// render hook, and font commands reach the font hooks.
//
// Invariants:
// - A hook that is not installed is skipped; the output never calls a null
//   pointer.
// - Close ends an open page and the document exactly once, in that order.
#pragma once

#include <string>

#include "language/flat/VlnFlatCompiler.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/print/VlnPrintOut.h"

struct TVlnFlatHookSet {
  TVlnPrintHook BeginDocument = nullptr;
  TVlnPrintHook BeginPage = nullptr;
  TVlnPrintHook EndPage = nullptr;
  TVlnPrintHook EndDocument = nullptr;
  TVlnResolutionHook Resolution = nullptr;
  TVlnSheetSizeHook SheetSize = nullptr;
  TVlnTextOutHook TextOut = nullptr;
  TVlnCharMetricsHook CharMetrics = nullptr;
  TVlnTextExtentHook TextExtent = nullptr;
  TVlnMoveToHook MoveTo = nullptr;
  TVlnLineToHook LineTo = nullptr;
  TVlnDrawImageHook DrawImage = nullptr;
  TVlnFontStyleHook Bold = nullptr;
  TVlnFontStyleHook Italic = nullptr;
  TVlnSetFontHook SetFont = nullptr;
  TVlnDebugHook Debug = nullptr;
};

// The one hook set of the process.
TVlnFlatHookSet& VlnFlatHooks();

class TVlnHookPrintOut : public TVlnPrintOut, public TVlnInterpreterOutput {
 public:
  using TVlnPrintOut::TVlnPrintOut;

  TVlnReportBlock ReportBlock() const override { return {}; }
  TVlnPrintSettingsBlock SettingsBlock() const override { return {}; }
  void NewPage() override;
  int64_t LinesLeft() const override;
  void HorizontalLine(int32_t width) override;
  void VerticalLine(int32_t width) override;
  void EndVerticalLines() override {}

  void WriteLine(const std::u16string& text) override;
  int ApplySettings(const std::u16string& line) override;
  int DefineFont(const std::u16string& definition) override;
  int SelectFont(const std::u16string& name) override;

  // Ends the open page and document.
  void Close();

 protected:
  void ScalePage() override {}

 private:
  void EnsurePage();
  int32_t LineHeight() const;

  bool documentOpen_ = false;
  bool pageOpen_ = false;
  int32_t lineOnPage_ = 0;
};
