// The data model window on a large project: 500 tables of 30 columns.
// A rebuild that makes every frame anew (the list replaced by another of
// as many tables), a rebuild that keeps them (the columns refreshed), the
// layout at two widths and three wheel events over the scrolling area.
// Runs offscreen.  VLN_BENCH_TABLES sets the table count (default 500).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/datamodel/DataModelFrm.h"
#include "app/designers/datamodel/TableElementsFrm.h"
#include "components/table/VlnTable.h"

namespace {

int TableCount() {
  const char* knob = std::getenv("VLN_BENCH_TABLES");
  const int count = knob != nullptr ? std::atoi(knob) : 0;
  return count > 0 ? count : 500;
}

// Table components with their definitions only: the window shows the
// definitions and never opens a table.
struct Tables {
  Tables(const std::string& prefix, int count, int columns) {
    for (int t = 0; t < count; ++t) {
      auto table = std::make_unique<VlnDataSet::TVlnTable>();
      table->SetTableName(prefix + std::to_string(t));
      for (int c = 0; c < columns; ++c)
        table->FieldDefsVln().Add("Spalte" + std::to_string(c), c % 3 == 0 ? dtInteger : dtString, false,
                                  c % 3 == 0 ? 0 : 40);
      list.push_back(table.get());
      owned.push_back(std::move(table));
    }
  }
  std::vector<std::unique_ptr<VlnDataSet::TVlnTable>> owned;
  std::vector<TComponent*> list;
};

constexpr int kColumns = 30;

void RebuildAnew(benchmark::State& state) {
  Tables first("A", TableCount(), kColumns), second("B", TableCount(), kColumns);
  TDataModelFrm window;
  window.resize(800, 600);
  window.show();
  bool flip = false;
  for (auto _ : state) {
    window.SetTables(flip ? &first.list : &second.list);
    flip = !flip;
    window.RebuildTableFrames();
  }
  state.SetItemsProcessed(state.iterations() * TableCount());
}
BENCHMARK(RebuildAnew)->Unit(benchmark::kMillisecond);

void RebuildKept(benchmark::State& state) {
  Tables tables("T", TableCount(), kColumns);
  TDataModelFrm window;
  window.SetTables(&tables.list);
  window.resize(800, 600);
  window.show();
  window.RebuildTableFrames();
  for (auto _ : state) window.RebuildTableFrames();
  state.SetItemsProcessed(state.iterations() * TableCount());
}
BENCHMARK(RebuildKept)->Unit(benchmark::kMillisecond);

void Layout(benchmark::State& state) {
  Tables tables("T", TableCount(), kColumns);
  TDataModelFrm window;
  window.SetTables(&tables.list);
  window.show();
  window.RebuildTableFrames();
  bool wide = false;
  for (auto _ : state) {
    window.resize(wide ? 830 : 800, 600);
    wide = !wide;
    window.ArrangeFrames();
  }
  state.SetItemsProcessed(state.iterations() * TableCount());
}
BENCHMARK(Layout)->Unit(benchmark::kMillisecond);

void ThreeWheelEvents(benchmark::State& state) {
  Tables tables("T", TableCount(), kColumns);
  TDataModelFrm window;
  window.SetTables(&tables.list);
  window.resize(800, 600);
  window.show();
  window.RebuildTableFrames();
  QApplication::processEvents();
  QWidget* viewport = window.ScrollBox()->viewport();
  QScrollBar* bar = window.ScrollBox()->verticalScrollBar();
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
    }
    // Painting is part of what a turn of the wheel costs.
    QApplication::processEvents();
    if (bar->value() >= bar->maximum()) bar->setValue(0);
  }
}
BENCHMARK(ThreeWheelEvents)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
