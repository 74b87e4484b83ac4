// The cost of one delete in a table of a database that holds 1, 100 or
// 1,000 tables, in a directory database and a single-file one.  Before a
// delete the session finds the database's foreign-key rules; what it has
// read of them holds while the database did not change, so the count of
// tables should not show in the time of a delete.
//
// Each table is made by the engine table's create path (as the session
// makes its system tables): the first one ("Teile", the table deleted from)
// with an index, the others plain.  Every iteration appends a row (not
// timed) and deletes it (timed); the counter "per_delete" is the mean time of
// one delete.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "foundation/hvCodePage.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

class Database {
 public:
  Database(int kind, int tables) {
    VlnCreateSessionList();
    VlnCreateRelationList();
    folder_ = fs::temp_directory_path() / ("vln_delete_bench_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    session_ = new TVlnLocalSession;
    number_ = VlnSessionList()->Add(session_);
    Check(number_ > 0 && session_->Start(static_cast<uint16_t>(number_)) >= 0, "starting the session");
    const std::string location = kind == 1 ? (folder_ / "Bench.vlnd").string() : (folder_ / "Bench").string();
    if (kind == 1) {
      Check(session_->CreateDatabase(1, hvAnsiToWide(location), u"", temNone, false) >= 0, "creating the file");
    } else {
      fs::create_directories(location);
    }
    session_->SetDatabasePath(location);
    Check(session_->OpenDatabase() == 0, "opening the database");
    for (int t = 0; t < tables; ++t) Create(t == 0 ? "Teile" : "Tabelle" + std::to_string(t));
    slot_ = session_->OpenTable("Teile", u"", 15, false, 0, false, false);
    Check(slot_ > 0, "opening Teile");
    Check(session_->GetRelation(slot_)->ParseIndexDefinition("ByNr", u"Nr", false, 0, nullptr) >= 0, "index");
  }
  ~Database() {
    VlnSessionList()->Remove(number_);
    VlnFreeSessionList();
    VlnFreeRelationList();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  int32_t Append(int32_t nr) {
    TVlnRelation& r = *session_->GetRelation(slot_);
    record_.assign(static_cast<size_t>(r.GetRecordSize()), 0);
    r.InitRecord(record_.data());
    r.PutIntegerOf(record_.data(), 1, nr, false);
    return r.AppendRecord(record_.data(), nullptr);
  }
  int32_t DeleteLast() {
    TVlnRelation& r = *session_->GetRelation(slot_);
    const int32_t n = r.GetRecordCount();
    if (r.ReadRecord(n, record_.data()) < 0) return -1;
    return r.DeleteRecord(record_.data(), n);
  }

 private:
  void Create(const std::string& name) {
    TVlnTable table(session_->Services());
    table.FilePath = session_->TablePath(name);
    table.SetFileLevel(5);
    Check(table.DataFile()->AddField("Nr", kTypeLongInt, u"", u"", 0, 0) >= 0, "column");
    Check(table.CreateFiles(nullptr, nullptr) == 0, "creating " + name);
  }

  fs::path folder_;
  TVlnLocalSession* session_ = nullptr;
  int number_ = 0;
  int slot_ = 0;
  std::vector<uint8_t> record_;
};

void DeleteOne(benchmark::State& state) {
  Database db(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // A folder changed a moment ago cannot be told apart from one that
  // changes again within the same tick of the file clock, so its rules are
  // looked at again until it has settled: that moment after the making of
  // the tables is not what is measured, nor is the first delete, which reads
  // the rules of every table.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Check(db.Append(0) > 0 && db.DeleteLast() == 0, "the first delete");
  int32_t nr = 1;
  for (auto _ : state) {
    state.PauseTiming();
    Check(db.Append(nr++) > 0, "append");
    state.ResumeTiming();
    if (db.DeleteLast() != 0) {
      state.SkipWithError("the delete failed");
      break;
    }
  }
  // Seconds per delete, shown with its unit prefix ("u" for microseconds).
  state.counters["per_delete"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Arguments: database kind (0 directory, 1 single file), tables.
BENCHMARK(DeleteOne)
    ->ArgNames({"single_file", "tables"})
    ->ArgsProduct({{0, 1}, {1, 100, 1000}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
