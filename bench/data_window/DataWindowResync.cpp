// Marks in a data window: the search by condition marking every second
// record (through the window's data controller, all records kept shown),
// and the grids' resync that selects the marked rows of a grid on the main
// table and comes back to the record.  The rows come from
// VLN_BENCH_MARK_ROWS (20,000 unless set; make bench runs 200,000, which
// gives 100,000 marks).  Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/forms/controller/QelDataController.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowControllers.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

int Rows() {
  const char* env = std::getenv("VLN_BENCH_MARK_ROWS");
  const int rows = env != nullptr ? std::atoi(env) : 0;
  return rows > 0 ? rows : 20000;
}

// Artikel (Nr, Preis) with Rows() rows, and a window whose form holds one
// grid on the main table.
struct Surroundings {
  Surroundings() {
    VlnStartEngineInterface();
    const std::string path = temp.File("db");
    const int32_t maker = VlnCreateSession(path.c_str());
    VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr);
    VlnFreeSession(maker);
    database.SetDatabaseName("ProjectDb");
    database.SetLocation(path);
    database.SetConnected(true);
    auto table = NewTable();
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Preis", dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    for (int i = 1; i <= Rows(); ++i) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(i);
      table->FieldByName("Preis")->SetAsInteger(i % 100);
      table->Post();
    }
    table->Close();
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = temp.Path().string();
    scripting.Open();
    QelStartControls();
    window = std::make_unique<TQelDataWindow>();
    window->SetTable(NewTable());
    window->SetScripting(&scripting);
    window->LoadForm(WriteForm());
    window->OpenDataSets();
    window->resize(800, 600);
  }
  ~Surroundings() {
    window.reset();
    QelStopControls();
    scripting.Close();
  }
  std::unique_ptr<VlnDataSet::TVlnTable> NewTable() {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("ProjectDb");
    table->SetTableName("Artikel");
    return table;
  }
  std::string WriteForm() {
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 800;
    page->Height = 600;
    auto grid = std::make_unique<TQelConnectionField>();
    grid->Name = "Liste";
    grid->Left = 10, grid->Top = 10, grid->Right = 700, grid->Bottom = 500;
    grid->TableName = "#";
    grid->GridOptions = 255;
    auto headers = QelCreateMaskPage(0);
    auto editors = QelCreateMaskPage(0);
    for (const char* field : {"Nr", "Preis"}) {
      auto label = std::make_unique<TQelLabelElement>();
      label->Caption = field;
      label->Right = 120, label->Bottom = 12;
      headers->AddElement(std::move(label));
      auto edit = std::make_unique<TQelInputField>();
      edit->DataField = field;
      edit->Right = 120, edit->Bottom = 12;
      editors->AddElement(std::move(edit));
    }
    grid->Mask->AddPage(std::move(headers));
    grid->Mask->AddPage(std::move(editors));
    page->AddElement(std::move(grid));
    mask.AddPage(std::move(page));
    const std::string file = temp.File("Artikel.frm");
    TQelFormFile::Save(file, mask);
    return file;
  }
  TempDir temp;
  TVlnDatabase database;
  TVlnEasyScripting scripting;
  std::unique_ptr<TQelDataWindow> window;
};

// Made at the first benchmark and freed in main while the application
// still stands, as the window must go before it.
std::unique_ptr<Surroundings> shared;

Surroundings& Shared() {
  if (!shared) shared = std::make_unique<Surroundings>();
  return *shared;
}

void ConditionSearch(benchmark::State& state) {
  Surroundings& s = Shared();
  int32_t found = 0;
  // Action 1 clears the marks first; answer 2 keeps all records shown.
  for (auto _ : state) found = s.window->DataController().SelectByCondition("Preis < 50", 1, false, 2);
  state.counters["marks"] = found;
}
BENCHMARK(ConditionSearch)->Unit(benchmark::kMillisecond);

void GridResync(benchmark::State& state) {
  Surroundings& s = Shared();
  VlnDataSet::TVlnTable& table = *s.window->MainTable();
  VlnClearMarks(table.CursorHandle());
  s.window->DataController().SelectByCondition("Preis < 50", 1, false, 2);
  table.GotoRecordNo(Rows() / 2);
  for (auto _ : state) QelResyncGrids(*s.window);
  state.counters["marks"] = VlnGetMarkCount(table.CursorHandle());
}
BENCHMARK(GridResync)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  shared.reset();
  return 0;
}
