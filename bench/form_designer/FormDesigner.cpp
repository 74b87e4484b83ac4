// The form designer over a form of 1,000 labels on a real table: one
// Ctrl+Right with every control selected (the move, the undo copy of the
// model and the capture of the controls), and select all followed by an
// align command.  Runs offscreen; the element count comes from
// VLN_BENCH_ELEMENTS.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindow.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

int Elements() {
  const char* text = std::getenv("VLN_BENCH_ELEMENTS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1000;
}

// A directory database "ProjectDb" with an empty Kunden (Nr, Name) and a
// scripting session on it.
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
    table->FieldDefsVln().Add("Name", dtString, false, 30);
    table->CreateTable();
    scripting.DatabaseName = "ProjectDb";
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
    table->SetDatabaseName("ProjectDb");
    table->SetTableName("Kunden");
    return table;
  }
  // The form of `elements` labels in rows of 20, open in a designer.
  std::unique_ptr<TQelFormEditorForm> OpenDesigner(int elements) {
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 6000;
    page->Height = 6000;
    for (int i = 0; i < elements; ++i) {
      auto label = std::make_unique<TQelLabelElement>();
      label->Name = "L" + std::to_string(i);
      label->Caption = "Feld " + std::to_string(i);
      label->Left = static_cast<int16_t>((i % 20) * 290);
      label->Top = static_cast<int16_t>((i / 20) * 70);
      label->Right = static_cast<int16_t>(label->Left + 280);
      label->Bottom = static_cast<int16_t>(label->Top + 60);
      page->AddElement(std::move(label));
    }
    mask.AddPage(std::move(page));
    const std::string file = temp.File("Gross.frm");
    TQelFormFile::Save(file, mask);
    auto window = std::make_unique<TQelDataWindow>();
    window->SetTable(NewTable());
    window->SetScripting(&scripting);
    window->EditorFlag = 1;
    window->LoadForm(file);
    auto editor = std::make_unique<TQelFormEditorForm>();
    editor->FileName = file;
    editor->SetDataWindow(window.release());
    editor->Designer()->SnapToGrid = false;
    editor->resize(1000, 800);
    editor->show();
    QApplication::processEvents();
    return editor;
  }
  TempDir temp;
  TVlnDatabase database;
  TVlnEasyScripting scripting;
};

void CtrlRightOverEverything(benchmark::State& state) {
  Surroundings s;
  auto editor = s.OpenDesigner(Elements());
  editor->SelectAll();
  for (auto _ : state) QTest::keyClick(editor->Designer(), Qt::Key_Right, Qt::ControlModifier);
  state.counters["elements"] = Elements();
}
BENCHMARK(CtrlRightOverEverything)->Unit(benchmark::kMillisecond);

void SelectAllAndAlign(benchmark::State& state) {
  Surroundings s;
  auto editor = s.OpenDesigner(Elements());
  for (auto _ : state) {
    editor->Designer()->ClearSelection();
    editor->SelectAll();
    editor->Align(TQelAlignCommand::Left);
    editor->Undo();
  }
  state.counters["elements"] = Elements();
}
BENCHMARK(SelectAllAndAlign)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
