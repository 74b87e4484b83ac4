// The batch move's data-set transfers over many rows: an in-memory data
// set appended into a table component, and that table copied into a new
// one (copy mode: the target's table created from the source's
// definitions).  Prints the time and the peak resident memory of each
// step; the rows go record by record through the data-set interfaces, so
// the memory must not grow with them beyond the source's own rows.
//
// Usage: batch_move [rows] (default 1,000,000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/process_memory/ProcessMemory.h"
#include "components/batchmove/VlnBatchMove.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/MemoryDataSet.h"
#include "engine/api/VlnEngineApi.h"

namespace {

void Step(const char* what, int32_t rows, const std::function<int32_t()>& work) {
  ProcessMemory::ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  const int32_t moved = work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-34s %9d rows %8.2f s %10.0f rows/s  peak %8lld KiB  moved %d\n", what, rows, seconds,
              seconds > 0 ? rows / seconds : 0.0, static_cast<long long>(ProcessMemory::PeakKiB()), moved);
}

TVlnVariant Text(const std::string& text) {
  TVlnVariant v;
  VlnVarSetAnsiString(v, text, false);
  return v;
}
TVlnVariant Number(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}

std::unique_ptr<VlnDataSet::TVlnTable> Table(const std::string& name) {
  auto table = std::make_unique<VlnDataSet::TVlnTable>();
  table->SetName(name);
  table->SetDatabaseName("Bench");
  table->SetTableName(name);
  table->SetTableLevel(5);
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vln-batch-move";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "db").string();
  if (VlnStartEngineInterface() != 0) return 1;
  const int32_t maker = VlnCreateSession(path.c_str());
  if (maker <= 0 || VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr) != 0) return 1;
  VlnFreeSession(maker);
  try {
    TVlnDatabase database;
    database.SetDatabaseName("Bench");
    database.SetLocation(path);
    database.SetConnected(true);

    TMemoryDataSet source({{"Name", ftString, 20}, {"Nr", ftInteger}, {"Betrag", ftFloat}});
    Step("fill in-memory data set", rows, [&] {
      source.Reserve(static_cast<size_t>(rows));
      for (int32_t i = 0; i < rows; ++i) {
        TVlnVariant amount;
        VlnVarSetFloat(amount, false, ValueType::Float, i * 0.25);
        source.AddRow({Text("Kunde " + std::to_string(i)), Number(i), amount});
      }
      source.Open();
      return source.RowCount();
    });

    auto target = Table("Ziel");
    target->FieldDefsVln().Add("Name", dtString, false, 20);
    target->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    target->FieldDefsVln().Add("Betrag", dtFloat, false, 0);
    target->CreateTable();
    target->Open();
    TVlnBatchMove move;
    move.SetVlnDataSet(target.get());
    move.SetDataSet(&source);
    Step("data set -> table, append", rows, [&] {
      move.Execute();
      return move.MovedCount;
    });

    auto copy = Table("Kopie");
    TVlnBatchMove copier;
    copier.SetVlnDataSet(target.get());
    copier.SetDataSet(copy.get());
    copier.Direction = bmdExport;
    copier.Mode = tbmCopy;
    Step("table -> new table, copy mode", rows, [&] {
      copier.Execute();
      return copier.MovedCount;
    });
    copy->Close();
    target->Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "batch_move: %s\n", e.what());
    return 1;
  }
  VlnEndEngineInterface();
  std::filesystem::remove_all(dir);
  return 0;
}
