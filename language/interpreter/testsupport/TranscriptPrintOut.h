// A print output for tests that writes what a report prints as a transcript
// of lines: each printed line as it is, "-- column n" where a page start
// moves to column n of multi-column output, "-- page end" where the output
// ends a page.  A column holds a fixed number of lines; page starts of
// single-column output and column moves begin it afresh; the footer's lines
// go into an area of their own.
#pragma once

#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/print/testsupport/RecordingPrintOut.h"

class TTranscriptPrintOut : public TRecordingPrintOut, public TVlnInterpreterOutput {
 public:
  TTranscriptPrintOut(uint16_t session, VlnVariables::TVlnVariables* store, int64_t linesPerColumn)
      : TRecordingPrintOut(session, store), linesPerColumn_(linesPerColumn) {}

  // The footer has an area of its own: it never breaks the page it ends.
  int64_t LinesLeft() const override { return inFooter_ ? 1 : linesPerColumn_ - linesInColumn_; }
  void GotoFooter() override { inFooter_ = true; }
  void EndFooter() override { inFooter_ = false; }
  void NewPage() override {
    Transcript.push_back("-- page end");
    linesInColumn_ = 0;
  }
  void NextColumn() override {
    Transcript.push_back("-- column " + std::to_string(ColumnCounter + 1));
    linesInColumn_ = 0;
  }
  void WriteLine(const std::u16string& text) override {
    Transcript.push_back(hvWideToAnsi(text));
    ++linesInColumn_;
  }
  int ApplySettings(const std::u16string&) override { return 0; }
  int DefineFont(const std::u16string&) override { return 0; }
  int SelectFont(const std::u16string&) override { return 0; }

  std::vector<std::string> Transcript;

 private:
  int64_t linesPerColumn_;
  int64_t linesInColumn_ = 0;
  bool inFooter_ = false;
};
