// The project window on a large project: building the tree of 500 tables
// with 20 elements each, and one pass of "Suchen im Projekt" over the
// sources of its modules and jobs (one match per file).  Runs offscreen;
// the end-of-project message is answered without a window.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>
#include <QLineEdit>
#include <QCheckBox>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/QelProjectSearchDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelMessageBox.h"

namespace {

namespace fs = std::filesystem;

// Tables of forms, modules and jobs in turn; every module and job file
// holds a few lines and the word searched for once.
struct BigProject {
  // Of 20 elements, 7 are forms, 7 modules and 6 jobs. Only modules and jobs get a file, 13 per
  // table, so 500 tables make 6500 files. The project itself exists only in memory; Gross.vln is
  // never written here.
  BigProject(int tables, int elements) {
    // The process id keeps the folders of runs at the same time apart.
    folder = fs::temp_directory_path() / ("vln_project_tree_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    project.Name = "Gross";
    project.FileName = (folder / "Gross.vln").string();
    for (int t = 0; t < tables; ++t) {
      auto family = std::make_unique<TQelProjectFamily>();
      family->Name = "Tabelle" + std::to_string(t);
      family->FileName = (folder / (family->Name + ".dat")).string();
      for (int e = 0; e < elements; ++e) {
        const std::string name = "E" + std::to_string(e);
        std::unique_ptr<TQelProjectElement> element;
        switch (e % 3) {
          case 0: {
            auto form = std::make_unique<TQelProjectForm>(family.get());
            form->GetModule().Name = "Modul_" + name;
            element = std::move(form);
            break;
          }
          case 1:
            element = std::make_unique<TQelProjectModule>(family.get());
            break;
          default:
            element = std::make_unique<TQelProjectJob>(family.get());
            break;
        }
        element->Name = name;
        element->FileName = (folder / (family->Name + "_" + name + (e % 3 == 2 ? ".job" : ".mod"))).string();
        if (e % 3 != 0) {
          std::ofstream out(element->FileName, std::ios::binary);
          for (int line = 0; line < 20; ++line) out << "dim v" << line << ": Integer\r\n";
          // The word stands after the 20 other lines, so a search has to read past them to find
          // it.
          out << "..Suchwort\r\n";
        }
        family->AddElement(std::move(element));
      }
      // Moving the unique_ptr leaves the family at its address, so the pointer handed to its
      // elements stays valid.
      project.AddFamily(std::move(family));
    }
  }
  ~BigProject() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not let out.
    std::error_code error;
    fs::remove_all(folder, error);
  }
  fs::path folder;
  TQelProject project;
};

// The window is declared after the project and so is destroyed first, while the project it points
// to still exists. It is kept across iterations, so later passes hand the project to a window that
// already has it.
void TreeBuild(benchmark::State& state) {
  BigProject big(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  TQelProjectWindow window;
  for (auto _ : state) {
    window.SetProject(&big.project);
    benchmark::DoNotOptimize(window.Tree()->topLevelItem(0));
  }
  // 500 tables of 20 elements count as 10000 items per pass.
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(TreeBuild)->Args({500, 20})->Unit(benchmark::kMillisecond);

void ProjectSearch(benchmark::State& state) {
  BigProject big(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  TQelProjectSearchDialog dialog;
  dialog.SetProject(&big.project);
  dialog.SearchTextEdit()->setText(QStringLiteral("Suchwort"));
  // The answerer is set outside the dialog and would outlast this function, so it is cleared after
  // the loop. Without it the end message would wait for a user.
  SetQelMessageAnswerer([](const TQelMessageRequest&) { return idOK; });
  int64_t found = 0;
  for (auto _ : state) {
    // Set again for every pass, so that each one covers the whole project and not just what
    // follows the last match.
    dialog.FromTheBeginningCheckBox()->setChecked(true);
    while (dialog.Search()) ++found;
  }
  SetQelMessageAnswerer({});
  // The total is divided by the number of iterations; one match in each written file gives 6500.
  state.counters["matches"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ProjectSearch)->Args({500, 20})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets need a living application object, so it is created before any benchmark runs.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
