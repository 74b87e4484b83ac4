// The usage monitor's refresh over a lock file with many session slots:
// the table opened by further sessions of this process, then one tick of
// the monitor with nothing changed (read and compare) and one after a
// record was changed (read, compare and the list built anew).  Runs
// offscreen.  VLN_BENCH_SLOTS sets the sessions asked for (default 1000);
// the engine's session list caps what one process gets, and the rows
// counter tells how many the list showed.  The rules alone over 1000 slots
// are in DesignerToolsBench.cpp.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/designers/tools/VlnTableUsageFrm.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/table/VlnTable.h"

namespace {

int SessionCount() {
  const char* knob = std::getenv("VLN_BENCH_SLOTS");
  const int count = knob != nullptr ? std::atoi(knob) : 0;
  return count > 0 ? count : 1000;
}

// A table of 30 records in a database of its own, open in the table
// component and in `sessions` further sessions.
struct Monitored {
  explicit Monitored(int sessions) {
    folder = std::filesystem::temp_directory_path() / ("vln_usage_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "db").string();
    const int32_t maker = VlnCreateSession(path.c_str());
    VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr);
    VlnFreeSession(maker);
    database.SetDatabaseName("Bench");
    database.SetLocation(path);
    database.SetConnected(true);
    table.SetDatabaseName("Bench");
    table.SetTableName("Zeilen");
    table.FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table.CreateTable();
    table.Open();
    for (int i = 1; i <= 30; ++i) {
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(i);
      table.Post();
    }
    SyncLock();
    const std::u16string name = u"Zeilen";
    for (int s = 0; s < sessions; ++s) {
      const int32_t session = VlnCreateSession(path.c_str());
      if (session <= 0 || VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) != 0) break;
      others.push_back(session);
      if (VlnOpenTable(session, reinterpret_cast<const uint16_t*>(name.c_str()), nullptr, 15, 0, 0) <= 0) break;
    }
  }
  // The write lock of a change goes back to the lock file lazily; the
  // record shows the change once it has.
  void SyncLock() {
    TVlnRelation* own = VlnApi::LocalSession(database.SessionHandle())->GetRelation(table.RelationHandle() & 0xFF);
    if (auto* engineTable = dynamic_cast<TVlnTable*>(own)) engineTable->SyncFileLock();
  }
  ~Monitored() {
    table.Close();
    for (const int32_t session : others) VlnFreeSession(session);
    database.SetConnected(false);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::filesystem::path folder;
  TVlnDatabase database;
  VlnDataSet::TVlnTable table;
  std::vector<int32_t> others;
};

void UnchangedRefresh(benchmark::State& state) {
  Monitored monitored(SessionCount());
  TVlnTableUsageForm form;
  form.SetTable(monitored.table);
  form.SetActive(true);
  form.TimerTimer();
  const int rebuilds = form.RebuildCount();
  for (auto _ : state) form.TimerTimer();
  form.SetActive(false);
  state.counters["rows"] = form.UsageListView()->topLevelItemCount();
  state.counters["rebuilds"] = form.RebuildCount() - rebuilds;
}
BENCHMARK(UnchangedRefresh)->Unit(benchmark::kMicrosecond);

void ChangedRefresh(benchmark::State& state) {
  Monitored monitored(SessionCount());
  TVlnTableUsageForm form;
  form.SetTable(monitored.table);
  form.SetActive(true);
  int value = 0;
  for (auto _ : state) {
    state.PauseTiming();
    monitored.table.Edit();
    monitored.table.FieldByName("Nr")->SetAsInteger(++value);
    monitored.table.Post();
    monitored.SyncLock();
    state.ResumeTiming();
    form.TimerTimer();
  }
  form.SetActive(false);
  state.counters["rows"] = form.UsageListView()->topLevelItemCount();
  state.counters["rebuilds"] = form.RebuildCount();
}
BENCHMARK(ChangedRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (VlnStartEngineInterface() != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  VlnEndEngineInterface();
  return 0;
}
