// A print output for tests: no device, every drawing and paging call
// written to a log as one short text ("page", "hl 5", "vl 3", "ev",
// "scale", "column"), and a settable number of lines left on the page.
#pragma once

#include <string>
#include <vector>

#include "language/print/VlnPrintOut.h"

class TRecordingPrintOut : public TVlnPrintOut {
 public:
  using TVlnPrintOut::TVlnPrintOut;
  TVlnReportBlock ReportBlock() const override { return {}; }
  TVlnPrintSettingsBlock SettingsBlock() const override { return {}; }
  void NewPage() override { Log.push_back("page"); }
  int64_t LinesLeft() const override { return LinesLeftOnPage; }
  void HorizontalLine(int32_t width) override { Log.push_back("hl " + std::to_string(width)); }
  void VerticalLine(int32_t width) override { Log.push_back("vl " + std::to_string(width)); }
  void EndVerticalLines() override { Log.push_back("ev"); }
  // Only the move to a next column is logged: going back to the first
  // column's offset happens at every page start of single-column output.
  void NextColumn() override { Log.push_back("column"); }

  std::vector<std::string> Log;
  int64_t LinesLeftOnPage = 60;

 protected:
  void ScalePage() override { Log.push_back("scale"); }
};
