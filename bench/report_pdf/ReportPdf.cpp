// A report of N customers (default 10,000) in groups of 50 by city, each
// with three orders as detail lines, a group footer and a page footer with
// the page number (and "von [TOTALPAGES]" in two passes), laid out with the
// printing fonts and printed to a PDF file: pages per second of the run
// with printing, and the peak resident memory.
//
// Usage: QT_QPA_PLATFORM=offscreen report_pdf [customers]
#include <QApplication>
#include <QPrinter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/reports/model/frReportEngine.h"
#include "app/reports/paint/ReportPagePainter.h"
#include "app/reports/print/ReportPrinting.h"
#include "bench/process_memory/ProcessMemory.h"
#include "bench/report_common/CountedReportDataSet.h"

namespace {

// Puts a band and a one-line memo on the page at the same height. The callers choose tops that
// keep the bands apart: 40 to 60, 70 to 88, 100 to 114, 120 to 134 and 160 to 180.
void AddBand(TfrPage& page, TfrBandType type, int32_t top, int32_t height, const std::string& condition,
             const std::string& text) {
  auto band = std::make_unique<TfrBandView>(type);
  band->Top = top;
  band->Height = height;
  band->Width = 700;
  band->Condition = condition;
  // The page takes the band over here, so the pointer is empty afterwards and the band's fields
  // must be set before.
  page.Add(std::move(band));
  auto memo = std::make_unique<TfrMemoView>();
  memo->Left = 36;
  memo->Top = top;
  memo->Width = 600;
  memo->Height = height;
  memo->Memo = {text};
  page.Add(std::move(memo));
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the font measuring and the printer below, which need Qt's application
  // object.
  QApplication app(argc, argv);
  const int customers = argc > 1 ? std::atoi(argv[1]) : 10000;
  // Both runs write to this one path, so the second replaces the first one's file, and it is
  // removed once after the loop.
  const std::string pdf = (std::filesystem::temp_directory_path() / "report_pdf_bench.pdf").string();
  for (bool twoPasses : {false, true}) {
    // The report, cursors and page number are built anew for each run, so nothing carries over
    // from one pass to two.
    TfrReport report;
    TfrPage& page = report.AddPage();
    page.MarginTop = page.MarginBottom = 36;
    AddBand(page, btGroupHeader, 40, 20, "[Kunden.Ort]", "Ort [Kunden.Ort]");
    AddBand(page, btMasterData, 70, 18, "FR_Kunden", "[Kunden.Nr] [Kunden.Name]");
    AddBand(page, btDetailData, 100, 14, "FR_Bestellungen", "Bestellung [Bestellungen.Betrag]");
    AddBand(page, btGroupFooter, 120, 14, "", "Summe [Kunden.Ort]");
    AddBand(page, btPageFooter, 160, 20, "", twoPasses ? "Seite [Seite] von [TOTALPAGES]" : "Seite [Seite]");
    PrepareReportForRun(report);
    CountedReportDataSet kunden(customers);
    // Rows 0 to 2, the same three orders for each customer.
    CountedReportDataSet bestellungen(3);
    int seite = 0;
    ReportEngineEvents events;
    events.FindDataSet = [&](const std::string& name) -> ReportDataSet* {
      if (name == "FR_Kunden") return &kunden;
      if (name == "FR_Bestellungen") return &bestellungen;
      return nullptr;
    };
    // Returns false for a name it does not know, leaving v untouched. City groups come from
    // integer division: rows 0 to 49 give "Ort 0" and row 50 starts "Ort 1".
    events.GetValue = [&](const std::string& e, std::string& v) {
      if (e == "Seite") v = std::to_string(seite);
      else if (e == "Kunden.Ort") v = "Ort " + std::to_string(kunden.pos / 50);
      else if (e == "Kunden.Nr") v = std::to_string(kunden.pos + 1);
      else if (e == "Kunden.Name") v = "Kunde " + std::to_string(kunden.pos + 1);
      else if (e == "Bestellungen.Betrag") v = std::to_string(10 * bestellungen.pos + kunden.pos);
      else return false;
      return true;
    };
    // The index counts from 0 and the printed number from 1.
    events.BeginPage = [&](int index) { seite = index + 1; };
    QtReportTextMeasure measure;
    ProcessMemory::ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    const PreparedReport prepared = PrepareReportPages(report, events, measure);
    // Splits the time: what follows, setting up the printer included, counts as PDF output and not
    // as layout.
    const auto laidOut = std::chrono::steady_clock::now();
    QPrinter printer(QPrinter::HighResolution);
    // Format and file name have to be set before printing begins, as QPrinter does not take them
    // while it is active.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    PrintPreparedReport(prepared, printer, "", 1, false, "Bench");
    const auto printed = std::chrono::steady_clock::now();
    const double layout = std::chrono::duration<double>(laidOut - start).count();
    const double total = std::chrono::duration<double>(printed - start).count();
    // The rate divides by the total time, so it covers layout and PDF together.
    std::printf("%s: %d customers, %zu pages, layout %.3f s, with PDF %.3f s, %.0f pages/s, peak %lld KiB\n",
                twoPasses ? "two passes" : "one pass", customers, prepared.Pages.size(), layout, total,
                static_cast<double>(prepared.Pages.size()) / total, static_cast<long long>(ProcessMemory::PeakKiB()));
  }
  std::filesystem::remove(pdf);
  return 0;
}
