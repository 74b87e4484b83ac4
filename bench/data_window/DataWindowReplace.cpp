// Replacing field values in a data window's table beside SQLite's UPDATE
// over the same rows: every row's price raised by one, and the number of
// the rows whose price is below 100 (about a tenth) raised by one, which
// leaves the same rows chosen each time.  The rows come from
// VLN_BENCH_REPLACE_ROWS (200,000 unless set; make bench runs 1,000,000).
// Runs offscreen.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowReplace.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"

namespace {

int Rows() {
  const char* env = std::getenv("VLN_BENCH_REPLACE_ROWS");
  const int rows = env != nullptr ? std::atoi(env) : 0;
  return rows > 0 ? rows : 200000;
}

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
    sqlite3_open(":memory:", &oracle);
    sqlite3_exec(oracle, "CREATE TABLE Artikel(Nr INTEGER, Preis INTEGER); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(oracle, "INSERT INTO Artikel VALUES(?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= Rows(); ++i) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(i);
      table->FieldByName("Preis")->SetAsInteger(i % 997);
      table->Post();
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, i % 997);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(oracle, "COMMIT", nullptr, nullptr, nullptr);
    table->Close();
    window = std::make_unique<TQelDataWindow>();
    window->SetTable(NewTable());
    window->OpenDataSets();
  }
  ~Surroundings() {
    window.reset();
    sqlite3_close(oracle);
  }
  std::unique_ptr<VlnDataSet::TVlnTable> NewTable() {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("ProjectDb");
    table->SetTableName("Artikel");
    return table;
  }
  TempDir temp;
  TVlnDatabase database;
  sqlite3* oracle = nullptr;
  std::unique_ptr<TQelDataWindow> window;
};

// Made at the first benchmark that runs; main ends it while the
// application still stands, as the window must go before it.
std::unique_ptr<Surroundings> shared;

Surroundings& Shared() {
  if (!shared) shared = std::make_unique<Surroundings>();
  return *shared;
}

// The chosen tenth first: the raise of every price that follows would
// choose other rows.
void ReplaceWhereInWindow(benchmark::State& state) {
  Surroundings& s = Shared();
  int32_t changed = 0;
  for (auto _ : state) changed = QelReplaceFields(*s.window, "Preis < 100", "Nr := Nr + 1");
  state.counters["rows"] = changed;
}
BENCHMARK(ReplaceWhereInWindow)->Unit(benchmark::kMillisecond);

void SqliteUpdateWhere(benchmark::State& state) {
  Surroundings& s = Shared();
  for (auto _ : state)
    sqlite3_exec(s.oracle, "UPDATE Artikel SET Nr = Nr + 1 WHERE Preis < 100", nullptr, nullptr, nullptr);
  state.counters["rows"] = sqlite3_changes(s.oracle);
}
BENCHMARK(SqliteUpdateWhere)->Unit(benchmark::kMillisecond);

void ReplaceInWindow(benchmark::State& state) {
  Surroundings& s = Shared();
  int32_t changed = 0;
  for (auto _ : state) changed = QelReplaceFields(*s.window, "Preis >= 0", "Preis := Preis + 1");
  state.counters["rows"] = changed;
}
BENCHMARK(ReplaceInWindow)->Unit(benchmark::kMillisecond);

void SqliteUpdate(benchmark::State& state) {
  Surroundings& s = Shared();
  for (auto _ : state)
    sqlite3_exec(s.oracle, "UPDATE Artikel SET Preis = Preis + 1 WHERE Preis >= 0", nullptr, nullptr, nullptr);
  state.counters["rows"] = sqlite3_changes(s.oracle);
}
BENCHMARK(SqliteUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  shared.reset();
  benchmark::Shutdown();
  return 0;
}
