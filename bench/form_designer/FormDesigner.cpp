// The form designer over a form of 1,000 labels on a real table: one
// Ctrl+Right with every control selected (the move, the undo copy of the
// model and the capture of the controls), select all followed by an align
// command, and the macro list over a project of 50 tables with 5 compiled
// modules each.  Runs offscreen; the element count comes from
// VLN_BENCH_ELEMENTS.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelMessageBox.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

int Elements() { return EnvironmentCount("VLN_BENCH_ELEMENTS", 1000); }

// A directory database "ProjectDb" with an empty Kunden (Nr, Name) and a
// scripting session on it with "DataWnd" and the control classes
// registered, as the frame has them: without them the shown window reports
// every control it cannot register.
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
    scripting.DefaultFunctions = true;
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    QelStartControls();
  }
  ~Surroundings() {
    QelStopControls();
    UnregisterControlScriptClasses(scripting);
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

// Each module holds ten procedures; every table's data set is the
// window's own (opening 50 tables is not what is measured).
void MacroList(benchmark::State& state) {
  Surroundings s;
  auto editor = s.OpenDesigner(10);
  TQelProject project;
  s.scripting.ClearProjectModules();
  for (int t = 0; t < 50; ++t) {
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = "T" + std::to_string(t);
    family->FileName = s.temp.File(family->Name + ".dat");
    for (int m = 0; m < 5; ++m) {
      const std::string file = s.temp.File("M" + std::to_string(t) + "_" + std::to_string(m) + ".mod");
      std::ofstream source(file);
      for (int p = 0; p < 10; ++p) source << "procedure P" << p << "\nendproc\n";
      source.close();
      auto module = std::make_unique<TQelProjectModule>();
      module->Name = "M" + std::to_string(m);
      module->FileName = file;
      family->AddElement(std::move(module));
      s.scripting.AddProjectModule(family->Name, "", file);
    }
    project.AddFamily(std::move(family));
  }
  const std::string program = s.temp.File("Projekt.prg");
  s.scripting.CompileProject(program);
  s.scripting.LoadProgram(program);
  editor->Project = &project;
  VlnDataSet::TVlnTable* table = editor->DataWindow()->MainTable();
  editor->OnGetFamilyTable = [table](const std::string&) { return table; };
  size_t entries = 0;
  for (auto _ : state) entries = editor->GetMacroList().size();
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(MacroList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Offscreen nobody answers a message box or a dialog: the run stops and
  // says what was asked instead of waiting for ever.
  SetQelMessageAnswerer([](const TQelMessageRequest& request) -> int {
    std::fprintf(stderr, "form_designer: a message box was shown: %s\n", request.text.toUtf8().constData());
    std::exit(2);
  });
  SetQelDialogAnswerer([](QDialog& dialog) {
    std::fprintf(stderr, "form_designer: a dialog was shown: %s\n", dialog.windowTitle().toUtf8().constData());
    std::exit(2);
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
