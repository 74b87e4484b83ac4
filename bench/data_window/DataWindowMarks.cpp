// The data window over many rows: scrolling every record of the table with
// 20 formula labels refreshed per record, and the data controller's
// search by condition ("BySelection", marking a seventh of the records) and
// the view of the marked records ("ShowMarkedOnly", then all records
// again).  Runs offscreen.
//
// Sizes from the environment: VLN_BENCH_SCROLL_ROWS (default 100,000) and
// VLN_BENCH_MARK_ROWS (default 20,000; the measure is taken at 1,000,000).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/forms/controller/QelDataController.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindow.h"
#include "bench/flat_support/BenchRows.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

int Knob(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

// A directory database "Bench" with the benchmarks' table "Rows" (Name,
// Age = record number) of `rows` rows and a scripting session on it.
struct Surroundings {
  explicit Surroundings(int rows) {
    VlnStartEngineInterface();
    const std::string path = temp.File("db");
    BenchRows::CreateDatabase(path);
    database.SetDatabaseName("Bench");
    database.SetLocation(path);
    database.SetConnected(true);
    const int32_t session = database.SessionHandle();
    BenchRows::CreateTable(session, false);
    const int32_t relation = database.OpenTableWithLinks(u"Rows", u"", 15, 0);
    BenchRows::Fill(session, relation, rows);
    scripting.DatabaseName = "Bench";
    scripting.SearchPaths = temp.Path().string();
    scripting.Open();
    QelStartControls();
  }
  ~Surroundings() {
    QelStopControls();
    scripting.Close();
  }
  std::unique_ptr<VlnDataSet::TVlnTable> NewTable() {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("Bench");
    table->SetTableName("Rows");
    return table;
  }
  // A window on Rows with `formulas` formula labels over Age.
  std::unique_ptr<TQelDataWindow> NewWindow(int formulas) {
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 3000;
    page->Height = 3000;
    for (int i = 0; i < formulas; ++i) {
      auto formula = std::make_unique<TQelExpressionElement>();
      formula->Formula = "Age*" + std::to_string(i + 1);
      formula->HasFormula = 1;
      formula->Name = "F" + std::to_string(i);
      formula->Left = static_cast<int16_t>((i % 10) * 290);
      formula->Top = static_cast<int16_t>((i / 10) * 70);
      formula->Right = static_cast<int16_t>(formula->Left + 280);
      formula->Bottom = static_cast<int16_t>(formula->Top + 60);
      page->AddElement(std::move(formula));
    }
    mask.AddPage(std::move(page));
    const std::string file = temp.File("Formeln.frm");
    TQelFormFile::Save(file, mask);
    auto window = std::make_unique<TQelDataWindow>();
    window->SetTable(NewTable());
    window->SetScripting(&scripting);
    window->LoadForm(file);
    window->OpenDataSets();
    return window;
  }
  TempDir temp;
  TVlnDatabase database;
  TVlnEasyScripting scripting;
};

void ScrollWithFormulas(benchmark::State& state) {
  const int rows = Knob("VLN_BENCH_SCROLL_ROWS", 100000);
  Surroundings s(rows);
  auto window = s.NewWindow(static_cast<int>(state.range(0)));
  VlnDataSet::TVlnTable& table = *window->MainTable();
  for (auto _ : state) {
    for (table.First(); !table.Eof(); table.Next()) window->RefreshFormulas();
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ScrollWithFormulas)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

// One controller over the table, as a data window's.
struct Marking {
  Marking() : rows(Knob("VLN_BENCH_MARK_ROWS", 20000)), s(rows), table(s.NewTable()) {
    table->Open();
    controller.SetDataSet(table.get());
  }
  // A seventh of the records.
  std::string Condition() const { return "Age < " + std::to_string(rows / 7); }
  int rows;
  Surroundings s;
  std::unique_ptr<VlnDataSet::TVlnTable> table;
  TQelDataController controller;
};

void BySelection(benchmark::State& state) {
  Marking m;
  int32_t found = 0;
  // Action 1: the marks anew; prompt 2: the view is not restricted.
  for (auto _ : state) found = m.controller.SelectByCondition(m.Condition(), 1, false, 2);
  state.counters["marked"] = found;
}
BENCHMARK(BySelection)->Unit(benchmark::kMillisecond);

void ShowMarkedOnly(benchmark::State& state) {
  Marking m;
  m.controller.SelectByCondition(m.Condition(), 1, false, 2);
  for (auto _ : state) {
    m.controller.ShowMarkedOnly();
    m.controller.ShowAllRecords();
  }
}
BENCHMARK(ShowMarkedOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
