// The process-wide print-output hook cells: the compiler interface fills
// them (VlnSetPrintHooks, VlnSetRenderHooks, VlnSetFontHooks), the print
// output only calls them.  A cell that is not filled is skipped.
#pragma once

#include "language/flat/VlnFlatCompiler.h"

struct TVlnPrintHookSet {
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
TVlnPrintHookSet& VlnPrintHooks();
