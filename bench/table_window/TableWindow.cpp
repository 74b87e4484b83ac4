// The table window over a large table: opening with the standard format
// (columns generated and fitted to the rows in view) and with a saved
// layout, and OK in the format dialog (the grid rebuilt from copies), each
// beside the grid's own open to its first paint.  Like the grid, the window
// reads only the rows in view: run it at 1,000 and 1,000,000 rows and
// compare.
//
// Usage: QT_QPA_PLATFORM=offscreen table_window [rows] (default 1,000,000).
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/window/QelGridFormatDialog.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/ui/QelMessageBox.h"
#include "bench/flat_support/BenchRows.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"

namespace {

void Report(const char* step, double seconds) { std::printf("%-36s %9.2f ms\n", step, seconds * 1000.0); }

std::unique_ptr<VlnDataSet::TVlnTable> NewTable() {
  auto table = std::make_unique<VlnDataSet::TVlnTable>();
  table->SetDatabaseName("Bench");
  table->SetTableName("Rows");
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  QApplication application(argc, argv);
  char pattern[] = "/tmp/vln_table_window_XXXXXX";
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
  QelStartControls();
  std::printf("rows %d\n", rows);

  // The grid's own open, for comparison: the table opened and painted.
  {
    auto window = std::make_unique<TQelTableWindow>();
    window->ElementName = "Rows";
    window->SetTable(NewTable());
    window->show();
    window->ApplyConfiguration(nullptr);
    window->CloseDataSets();
    Report("grid: open to first paint", BenchRows::Seconds([&] {
             window->OpenDataSets();
             window->QelDataGrid()->View()->viewport()->repaint();
           }));
  }

  auto saved = std::make_unique<TQelTableWindowConfiguration>();
  {
    auto window = std::make_unique<TQelTableWindow>();
    window->ElementName = "Rows";
    window->SetTable(NewTable());
    window->show();
    Report("standard format: open to first paint", BenchRows::Seconds([&] {
             window->OpenDataSets();
             window->ApplyConfiguration(nullptr);
             window->QelDataGrid()->View()->viewport()->repaint();
           }));
    window->QelDataGrid()->View()->horizontalHeader()->moveSection(0, 2);
    window->SaveConfiguration(*saved, 0);
  }
  {
    auto window = std::make_unique<TQelTableWindow>();
    window->ElementName = "Rows";
    window->SetTable(NewTable());
    window->show();
    Report("saved layout: open to first paint", BenchRows::Seconds([&] {
             window->OpenDataSets();
             window->ApplyConfiguration(saved.get());
             window->QelDataGrid()->View()->viewport()->repaint();
           }));
    TQelDialogAnswerer previous = SetQelDialogAnswerer([](QDialog& dialog) {
      if (auto* format = dynamic_cast<TQelDataGridFormatDialog*>(&dialog))
        QTest::mouseClick(format->OKBtn(), Qt::LeftButton);
    });
    Report("format dialog: OK and the grid rebuilt", BenchRows::Seconds([&] {
             window->ActViewGridFormatExecute();
             window->QelDataGrid()->View()->viewport()->repaint();
           }));
    SetQelDialogAnswerer(previous);
  }

  QelStopControls();
  database.SetConnected(false);
  std::filesystem::remove_all(folder);
  return 0;
}
