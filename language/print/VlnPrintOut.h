// The language's view of its print output: what the store and the compiler
// need of it before reports exist.  The report layer implements it; the
// compiler owns one per session.
//
// The output keeps the session variables "Zeile" and "Seite" up to date in the
// store, and hands over the report block and the print settings block that
// the compiler copies into each compiled module record.
#pragma once

#include <cstdint>

#include "foundation/hvObject.h"
#include "language/store/VlnStoreRecords.h"

namespace VlnVariables {
class TVlnVariables;
}

class TVlnPrintOut : public TObject {
 public:
  // The store may be nullptr (no session variables to keep).
  TVlnPrintOut(uint16_t sessionNumber, VlnVariables::TVlnVariables* store)
      : sessionNumber_(sessionNumber), store_(store) {}

  uint16_t SessionNumber() const { return sessionNumber_; }

  virtual TVlnReportBlock ReportBlock() const = 0;
  virtual TVlnPrintSettingsBlock SettingsBlock() const = 0;

  // Sets the line counter and "Zeile".
  void SetLine(int64_t line);
  // Sets the page counter and "Seite".
  void SetPage(int64_t page);
  int64_t Line() const { return line_; }
  int64_t Page() const { return page_; }

 private:
  uint16_t sessionNumber_;
  VlnVariables::TVlnVariables* store_;  // not owned
  int64_t line_ = 0;
  int64_t page_ = 0;
};
