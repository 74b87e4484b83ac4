// The customer report of the Qt report tests: customers grouped by city
// with their orders, "[Seite]" of "[TOTALPAGES]" in the page footer, a new
// page after each city, and a closing memo that grows across pages, over
// in-memory data sets, on A6 paper with 10 mm margins.
#pragma once

#include <string>

#include "app/reports/model/frReport.h"
#include "app/reports/model/frReportEngine.h"
#include "app/reports/model/testsupport/FakeReportDataSet.h"

struct CustomerReport {
  CustomerReport();
  // Runs the report with the fonts that printing uses.
  PreparedReport Prepare();

  TfrReport report;
  FakeReportDataSet kunden;
  FakeReportDataSet bestellungen;
  ReportEngineEvents events;
  int seite = 0;
  int closingLines = 40;

  TfrPage& Page() { return report.GetPage(0); }
  TfrBandView& AddBand(TfrBandType type, const std::string& name, int32_t top, int32_t height,
                       const std::string& text = "", const std::string& condition = "");
  TfrMemoView& AddMemo(const std::string& name, int32_t left, int32_t top, int32_t width, int32_t height,
                       std::vector<std::string> lines);
};
