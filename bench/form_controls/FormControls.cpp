// The controls of a form: building and connecting a form of 1,000 elements
// through the factory as the data window does, and moving the record under
// 200 bound controls.  Runs offscreen with the test controls standing in
// for the form's edits and lines.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/testsupport/QelTestControls.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

TVlnVariant Text(const std::string& s) {
  TVlnVariant v;
  VlnVarSetString(v, hvUtf8ToWide(s), false);
  return v;
}

// Edits bound to the data set's fields in turn, lines and labels between.
void FillForm(TQelMask& mask, int elements, int fields) {
  auto page = QelCreateMaskPage(0);
  for (int i = 0; i < elements; ++i) {
    std::unique_ptr<TQelMaskElement> element;
    if (i % 5 == 3) {
      element = std::make_unique<TQelLineElement>();
    } else if (i % 5 == 4) {
      element = std::make_unique<TQelLabelElement>();
    } else {
      auto input = std::make_unique<TQelInputField>();
      input->DataField = "F" + std::to_string(i % fields);
      element = std::move(input);
    }
    element->Name = "E" + std::to_string(i);
    element->Left = static_cast<int16_t>((i % 20) * 120);
    element->Top = static_cast<int16_t>((i / 20) * 60);
    element->Right = static_cast<int16_t>(element->Left + 110);
    element->Bottom = static_cast<int16_t>(element->Top + 50);
    page->AddElement(std::move(element));
  }
  mask.AddPage(std::move(page));
}

std::unique_ptr<TMemoryDataSet> MakeData(int fields, int rows) {
  std::vector<TMemoryDataSet::Column> columns;
  for (int f = 0; f < fields; ++f) columns.push_back({"F" + std::to_string(f), ftString, 20});
  auto data = std::make_unique<TMemoryDataSet>(columns);
  for (int r = 0; r < rows; ++r) {
    std::vector<TVlnVariant> values;
    for (int f = 0; f < fields; ++f) values.push_back(Text("R" + std::to_string(r) + "F" + std::to_string(f)));
    data->AddRow(values);
  }
  data->Open();
  return data;
}

void BuildAndConnect(benchmark::State& state) {
  ScopedTestControlClasses classes;
  auto data = MakeData(10, 10);
  for (auto _ : state) {
    TQelTestFormHost host;
    host.Source.SetDataSet(data.get());
    FillForm(host.Mask, static_cast<int>(state.range(0)), 10);
    host.BuildControls();
    benchmark::DoNotOptimize(host.OwnedControls().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BuildAndConnect)->Arg(1000)->Unit(benchmark::kMillisecond);

void RecordMove(benchmark::State& state) {
  ScopedTestControlClasses classes;
  auto data = MakeData(20, 1000);
  TQelTestFormHost host;
  host.Source.SetDataSet(data.get());
  // 200 inputs among 3 of every 5 elements.
  FillForm(host.Mask, static_cast<int>(state.range(0)) * 5 / 3 + 1, 20);
  host.BuildControls();
  for (auto _ : state) {
    data->Next();
    if (data->Eof()) data->First();
  }
}
BENCHMARK(RecordMove)->Arg(200);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
