// The report designer with N memos (default 500) all selected, moved by
// Ctrl+Right through the window's action: each step records its undo
// snapshot, moves the objects, rebuilds the inspector's adapters and
// repaints the page.  Prints the steps per second and the time of one
// repaint of the page alone.
//
// Usage: QT_QPA_PLATFORM=offscreen report_designer [objects] [steps]
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/reports/designer/QelReportForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int objects = argc > 1 ? std::atoi(argv[1]) : 500;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 50;
  TQelReportForm form;
  TfrReport& report = form.frReport();
  report.Clear();
  TfrPage& page = report.AddPage();
  for (int i = 0; i < objects; ++i) {
    auto memo = std::make_unique<TfrMemoView>();
    memo->Name = "Memo" + std::to_string(i + 1);
    memo->Left = 36 + (i % 10) * 64;
    memo->Top = 36 + (i / 10) * 20;
    memo->Width = 60;
    memo->Height = 18;
    memo->FrameLines = frbAll;
    memo->Memo = {"[Tabelle.Feld" + std::to_string(i) + "]"};
    page.Add(std::move(memo));
  }
  form.Designer()->SetReport(&report);
  form.resize(1000, 800);
  form.show();
  QApplication::processEvents();
  form.Designer()->SelectAll();

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (int i = 0; i < steps; ++i) {
    form.ActMoveRight->trigger();
    form.Designer()->PageWidget()->repaint();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  const auto paintStart = Clock::now();
  for (int i = 0; i < steps; ++i) form.Designer()->PageWidget()->repaint();
  const double paint = std::chrono::duration<double>(Clock::now() - paintStart).count();

  std::printf("objects %d, steps %d: %.1f steps/s, %.2f ms per step, %.2f ms per repaint\n", objects, steps,
              steps / seconds, seconds * 1000.0 / steps, paint * 1000.0 / steps);
  return 0;
}
