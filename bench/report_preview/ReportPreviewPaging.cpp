// Paging through a prepared report of N pages (default 1,000) in the
// report preview control, one page at a time and in two-page mode, at
// 100 % and fitted to a 800 x 600 window: pages shown per second and the
// peak resident memory.  Each page carries a title, 40 lines and a framed
// box, so the time is that of drawing a full page.
//
// Usage: QT_QPA_PLATFORM=offscreen report_preview [pages]
#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/reports/model/frReportEngine.h"
#include "app/reports/paint/ReportPagePainter.h"
#include "app/reports/preview/frReportPreview.h"
#include "bench/process_memory/ProcessMemory.h"
#include "bench/report_common/CountedReportDataSet.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
  TfrReport report;
  TfrPage& page = report.AddPage();
  page.MarginTop = page.MarginBottom = page.MarginLeft = page.MarginRight = 36;
  auto band = std::make_unique<TfrBandView>(btMasterData);
  band->Top = 36;
  band->Height = 900;
  band->Width = 700;
  band->Condition = "FR_Seiten";
  band->Flags |= flBandNewPageAfter;
  page.Add(std::move(band));
  auto memo = std::make_unique<TfrMemoView>();
  memo->Left = 36;
  memo->Top = 36;
  memo->Width = 600;
  memo->Height = 880;
  memo->Flags = 0;
  memo->FrameLines = frbAll;
  memo->Memo = {"Seite [Seiten.Nr]"};
  for (int i = 1; i <= 40; ++i) memo->Memo.push_back("Zeile " + std::to_string(i) + " der Seite [Seiten.Nr]");
  page.Add(std::move(memo));
  PrepareReportForRun(report);
  CountedReportDataSet seiten(pages);
  ReportEngineEvents events;
  events.FindDataSet = [&](const std::string& name) -> ReportDataSet* {
    return name == "FR_Seiten" ? &seiten : nullptr;
  };
  events.GetValue = [&](const std::string& e, std::string& v) {
    if (e != "Seiten.Nr") return false;
    v = std::to_string(seiten.pos + 1);
    return true;
  };
  QtReportTextMeasure measure;
  const PreparedReport prepared = PrepareReportPages(report, events, measure);

  TfrReportPreview preview;
  preview.resize(800, 600);
  preview.show();
  preview.ShowReport(&prepared);
  struct Run {
    const char* name;
    TfrPreviewZoomMode mode;
  } runs[] = {{"100 %", pzmDefault}, {"whole page", pzmWholePage}, {"two pages", pzmTwoPages}};
  for (const Run& run : runs) {
    if (run.mode == pzmDefault)
      preview.SetZoom(100);
    else
      preview.SetZoomMode(run.mode);
    preview.First();
    ProcessMemory::ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    int shown = 0;
    while (preview.PageNo() < preview.PageCount()) {
      preview.Next();
      QCoreApplication::processEvents();
      ++shown;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu pages, %d steps in %.3f s, %.0f pages/s (zoom %.0f %%), peak %lld KiB\n", run.name,
                prepared.Pages.size(), shown, seconds, shown / seconds, preview.Zoom(),
                static_cast<long long>(ProcessMemory::PeakKiB()));
  }
  return 0;
}
