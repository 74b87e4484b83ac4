// The data grid over a large table: opening to the first paint, Ctrl+End,
// ordering by an index and back, 1,000 page-downs and a thumb released in
// the middle, each timed; then the peak resident memory (VmHWM).  The grid
// reads only the rows in view, so the times and the memory should not grow
// with the table beyond the engine's page cache: run it at 1,000, 100,000
// and 1,000,000 rows and compare.  Targets: open, end and sort under 100 ms
// each; the mid-table thumb is printed without a target.
//
// Usage: QT_QPA_PLATFORM=offscreen data_grid [rows] (default 1,000,000).
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "bench/flat_support/BenchRows.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"

namespace {

std::string PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  return "?";
}

void Report(const char* step, double seconds, bool target) {
  std::printf("%-28s %9.2f ms%s\n", step, seconds * 1000.0,
              target ? (seconds < 0.1 ? "  (target 100 ms: met)" : "  (target 100 ms: MISSED)") : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  QApplication application(argc, argv);
  char pattern[] = "/tmp/vln_data_grid_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  const std::string path = folder + "/db";

  VlnStartEngineInterface();
  BenchRows::CreateDatabase(path);
  TVlnDatabase database;
  database.SetDatabaseName("Bench");
  database.SetLocation(path);
  database.SetConnected(true);
  if (!BenchRows::CreateTable(database.SessionHandle(), false)) return 2;
  {
    const int32_t relation = database.OpenTableWithLinks(u"Rows", u"", 15, 0);
    if (relation <= 0) return 3;
    BenchRows::Fill(database.SessionHandle(), relation, rows);
  }
  VlnDataSet::TVlnTable table;
  table.SetDatabaseName("Bench");
  table.SetTableName("Rows");
  table.AddIndex("ByName", "Name", 0);
  std::printf("rows %d; memory after filling %s\n", rows, PeakMemory().c_str());

  TQelTestFormHost host;
  host.resize(640, 480);
  auto* grid = new TQelDataGrid({&host, &host, nullptr, false});
  grid->setGeometry(0, 0, 600, 440);
  grid->Model()->AddColumn({"Name", "Name", 160, Qt::AlignLeft | Qt::AlignVCenter, nullptr});
  grid->Model()->AddColumn({"Age", "Age", 80, Qt::AlignRight | Qt::AlignVCenter, nullptr});
  TDataSource source;
  source.SetDataSet(&table);
  grid->SetDataSource(&source);
  host.show();
  QApplication::processEvents();

  Report("open to first paint", BenchRows::Seconds([&] {
           table.Open();
           grid->View()->viewport()->repaint();
         }),
         true);
  grid->View()->setFocus();
  Report("Ctrl+End", BenchRows::Seconds([&] {
           QTest::keyClick(grid->View(), Qt::Key_End, Qt::ControlModifier);
           grid->View()->viewport()->repaint();
         }),
         true);
  Report("sort by the index", BenchRows::Seconds([&] {
           table.SetIndexName("ByName");
           grid->View()->viewport()->repaint();
         }),
         true);
  Report("back to the natural order", BenchRows::Seconds([&] {
           table.SetIndexName("");
           grid->View()->viewport()->repaint();
         }),
         true);
  table.First();
  Report("1,000 page-downs", BenchRows::Seconds([&] {
           for (int i = 0; i < 1000; ++i) QTest::keyClick(grid->View(), Qt::Key_PageDown);
           grid->View()->viewport()->repaint();
         }),
         false);
  QScrollBar* bar = grid->View()->RecordScrollBar();
  Report("thumb released mid-table", BenchRows::Seconds([&] {
           bar->setSliderDown(true);
           bar->setSliderPosition(bar->maximum() / 2);
           bar->setSliderDown(false);
           grid->View()->viewport()->repaint();
         }),
         false);
  std::printf("record %d of %d after the thumb\n", table.GetRecNo(), table.RecordCount());
  std::printf("peak memory (VmHWM) %s\n", PeakMemory().c_str());

  delete grid;
  table.Close();
  database.SetConnected(false);
  std::filesystem::remove_all(folder);
  return 0;
}
