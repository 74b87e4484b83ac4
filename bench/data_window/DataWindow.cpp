// The data window over a real table: opening a form of 200 elements
// (reading the file, building and connecting the controls, freeing them)
// and refreshing 100 formula labels over the current record.  Runs
// offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindow.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// A directory database "ProjectDb" with Kunden (Nr, Name, Preis), 100 rows,
// and a scripting session on it.
struct Surroundings {
  Surroundings() {
    VlnStartEngineInterface();
    const std::string path = temp.File("db");
    // This session serves only to create the database and is freed before the database component
    // connects to the same path.
    const int32_t maker = VlnCreateSession(path.c_str());
    VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr);
    VlnFreeSession(maker);
    database.SetDatabaseName("ProjectDb");
    database.SetLocation(path);
    database.SetConnected(true);
    auto table = NewTable();
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Name", dtString, false, 30);
    table->FieldDefsVln().Add("Preis", dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    for (int i = 1; i <= 100; ++i) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(i);
      table->FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
      // The price is three times the number, 3 in the first row and 300 in the last, so formula
      // results change from record to record.
      table->FieldByName("Preis")->SetAsInteger(i * 3);
      table->Post();
    }
    table->Close();
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = temp.Path().string();
    scripting.Open();
    // Comes before any window is built, as the windows need the controls; the destructor undoes it
    // first, while scripting is still open.
    QelStartControls();
  }
  ~Surroundings() {
    QelStopControls();
    scripting.Close();
  }
  std::unique_ptr<VlnDataSet::TVlnTable> NewTable() {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("ProjectDb");
    table->SetTableName("Kunden");
    return table;
  }
  // The window takes over its own new table but gets only a pointer to the shared scripting
  // session, so it must be gone before the Surroundings. The benchmarks ensure this by declaring
  // the Surroundings first.
  std::unique_ptr<TQelDataWindow> NewWindow() {
    auto window = std::make_unique<TQelDataWindow>();
    window->SetTable(NewTable());
    window->SetScripting(&scripting);
    return window;
  }
  // Declared first and so destroyed last, after the database and scripting objects that work with
  // files in this folder.
  TempDir temp;
  TVlnDatabase database;
  TVlnEasyScripting scripting;
};

// Labels, lines and formula labels in turn, `elements` in all.
std::string WriteForm(Surroundings& s, int elements, const std::string& name) {
  TQelMask mask;
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 3000;
  page->Height = 3000;
  for (int i = 0; i < elements; ++i) {
    std::unique_ptr<TQelMaskElement> element;
    // The remainder picks the kind: 200 elements give 67 labels, 67 lines and 66 formula labels.
    if (i % 3 == 0) {
      auto label = std::make_unique<TQelLabelElement>();
      label->Caption = "Feld " + std::to_string(i);
      element = std::move(label);
    } else if (i % 3 == 1) {
      element = std::make_unique<TQelLineElement>();
    } else {
      auto formula = std::make_unique<TQelExpressionElement>();
      formula->Formula = "Preis*" + std::to_string(i);
      formula->HasFormula = 1;
      element = std::move(formula);
    }
    element->Name = "E" + std::to_string(i);
    // Ten elements to a row, 10 units apart both ways. Element 199 is in column 9 of row 19: left
    // 2610, top 1330, right 2890, bottom 1390, inside the 3000 by 3000 page. Coordinates are
    // 16-bit, so far larger counts would need another layout.
    element->Left = static_cast<int16_t>((i % 10) * 290);
    element->Top = static_cast<int16_t>((i / 10) * 70);
    element->Right = static_cast<int16_t>(element->Left + 280);
    element->Bottom = static_cast<int16_t>(element->Top + 60);
    page->AddElement(std::move(element));
  }
  mask.AddPage(std::move(page));
  const std::string file = s.temp.File(name);
  TQelFormFile::Save(file, mask);
  // The path lies in the temporary folder of s and is good only as long as s lives.
  return file;
}

void OpenForm(benchmark::State& state) {
  Surroundings s;
  const std::string file = WriteForm(s, static_cast<int>(state.range(0)), "Gross.frm");
  for (auto _ : state) {
    // The window is local to the round, so its destruction is part of the measured time; writing
    // the form file is not.
    auto window = s.NewWindow();
    window->LoadForm(file);
    benchmark::DoNotOptimize(window->ControlList().size());
  }
}
BENCHMARK(OpenForm)->Arg(200)->Unit(benchmark::kMillisecond);

void RefreshFormulas(benchmark::State& state) {
  Surroundings s;
  // Every third element is a formula label.
  const std::string file = WriteForm(s, static_cast<int>(state.range(0)) * 3, "Formeln.frm");
  auto window = s.NewWindow();
  window->LoadForm(file);
  window->OpenDataSets();
  for (auto _ : state) {
    window->MainTable()->Next();
    // Each round moves to another record, and after the last one it starts again at the first, so
    // the formulas always have a current record however many rounds run. The move is timed too.
    if (window->MainTable()->Eof()) window->MainTable()->First();
    window->RefreshFormulas();
  }
}
BENCHMARK(RefreshFormulas)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which picks its platform when it is made; it also replaces
  // a value set by the caller.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
