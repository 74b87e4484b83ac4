// What durability costs: a folder sync (made when a journal is created or
// deleted and when a file is renamed into place) against a data sync of a
// file, and a whole commit of a single-file database (journal of the pages
// written over, data sync, journal deleted and its folder synced) against
// the same writes left to the page cache.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/storage/hvCompoundFileIntf.h"
#include "platform/hvOSFile.h"

namespace {

struct ScratchDir {
  ScratchDir() {
    char tmpl[] = "/tmp/vlnbench.XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string path;
};

void BM_FolderSync(benchmark::State& state) {
  ScratchDir dir;
  const std::string file = dir.path + "/f";
  for (auto _ : state) benchmark::DoNotOptimize(hvSyncFolderOf(file));
}
BENCHMARK(BM_FolderSync);

void BM_DataSyncOfOnePage(benchmark::State& state) {
  ScratchDir dir;
  int32_t h = hvFileCreate(dir.path + "/f");
  std::string page(8192, 'x');
  for (auto _ : state) {
    hvFileWrite(h, page.data(), 0, 8192);
    benchmark::DoNotOptimize(hvFileSync(h));
  }
  hvFileClose(h);
}
BENCHMARK(BM_DataSyncOfOnePage);

// One inner file of a single-file database written over; state.range(0)
// says whether each round ends with a durable commit (SyncFile) or not.
void BM_CompoundWriteAndCommit(benchmark::State& state) {
  ScratchDir dir;
  ThvCompoundFileIntf view(dir.path + "/db.vlnd");
  view.CreateNew();
  view.Open();
  int32_t h = view.CreateFile("a.dat");
  std::string data(3 * 8192, 'a');
  for (auto _ : state) {
    view.WriteAt(h, data.data(), 0, static_cast<int32_t>(data.size()));
    if (state.range(0)) view.SyncFile(h);
  }
  view.CloseFile(h);
  view.Close();
}
BENCHMARK(BM_CompoundWriteAndCommit)->Arg(0)->Arg(1);

}  // namespace
