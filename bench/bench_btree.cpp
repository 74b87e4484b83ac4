// The B-tree over the page cache and real files: bulk insert, random seek and
// in-order scan of 1,000,000 fixed-length keys (a 4-byte record number and 12
// bytes of data, as an index on a short text column holds them), reported as
// keys per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/VlnBTree.h"
#include "engine/storage/hvOSFileSystem.h"

namespace {

constexpr int kKeys = 1000000;
constexpr uint16_t kKeyLength = 16;

// Data first (big-endian, so bytes sort as numbers), record number last.
void MakeKey(uint32_t n, uint8_t* key) {
  // For n = 258 the key is eight zero bytes, then 00 00 01 02, then 02 01 00 00. The number stands
  // in both parts, so different n give different keys.
  std::memset(key, 0, kKeyLength);
  for (int i = 0; i < 4; ++i) key[8 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) key[12 + i] = static_cast<uint8_t>(n >> (8 * i));
}

// Compares all 16 bytes. The big-endian part is reached before the little-endian one, so keys sort
// by n and the record number never decides between two different n.
bool KeyLess(void*, const uint8_t* a, const uint8_t* b, void*, uint8_t&) {
  return std::memcmp(a, b, kKeyLength) < 0;
}

class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the final name over the X's, so it needs a writable string, and path_ is
    // taken only afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vln-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~Scratch() {
    // The error_code form reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Members are destroyed in reverse order: the filled tree goes before the page manager and file
// system its storage was given, and the folder with the files goes last.
struct Fixture {
  Fixture() { pm.AddCacheLimit(40960); }  // a session's default cache

  // Each tree gets its own client storage, but all of them share pm and so its cache limit.
  std::unique_ptr<TVlnBTree> NewTree() {
    auto t = std::make_unique<TVlnBTree>(std::make_unique<TVlnClientStorage>(pm, 1, &fs));
    t->SetLevel(5);
    t->SetCompare(nullptr, KeyLess, nullptr);
    return t;
  }

  // A committed tree of all keys, built once for the seek and scan runs.
  std::unique_ptr<TVlnBTree>& Filled() {
    if (!filled) {
      filled = NewTree();
      if (filled->CreateFile(dir.File("filled.idx"), filled->CalcNodeSize(kKeyLength, kKeys), kKeyLength) != 0) {
        std::abort();
      }
      uint8_t key[kKeyLength];
      // Only even numbers go in, 0 to 1,999,998, which leaves a gap after each key for the random
      // seeks to miss in.
      for (uint32_t i = 0; i < kKeys; ++i) {
        MakeKey(i * 2, key);
        if (filled->Insert(key) != 0) std::abort();
      }
      if (filled->Commit() != 0) std::abort();
    }
    return filled;
  }

  Scratch dir;
  ThvOSFileSystem fs;
  TVlnPageManager pm;
  std::unique_ptr<TVlnBTree> filled;
};

// Made on first use and kept until the program ends, so the seek and scan runs share one filled
// tree.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_BulkInsert(benchmark::State& state) {
  const bool shuffled = state.range(0) != 0;
  std::vector<uint32_t> order(kKeys);
  std::iota(order.begin(), order.end(), 0u);
  // The fixed seed gives the same shuffled order on every run with the same library, which keeps
  // timings comparable.
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(42));
  Fixture& f = Shared();
  uint8_t key[kKeyLength];
  // Creating the file and committing are timed along with the inserts, so keys/s is the rate of a
  // complete build.
  for (auto _ : state) {
    auto t = f.NewTree();
    if (t->CreateFile(f.dir.File("bulk.idx"), t->CalcNodeSize(kKeyLength, kKeys), kKeyLength) != 0) {
      state.SkipWithError("create failed");
      break;
    }
    for (uint32_t n : order) {
      MakeKey(n, key);
      if (t->Insert(key) != 0) std::abort();
    }
    if (t->Commit() != 0) std::abort();
  }
  state.counters["keys/s"] = benchmark::Counter(static_cast<double>(kKeys) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
// One iteration is already a million inserts; argument 0 inserts in ascending order, 1 in shuffled
// order.
BENCHMARK(BM_BulkInsert)->Arg(0)->Arg(1)->ArgName("shuffled")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RandomSeek(benchmark::State& state) {
  // Filled() is called before the timing loop, so building the tree is not counted.
  auto& t = Shared().Filled();
  std::mt19937 rng(7);
  uint8_t key[kKeyLength];
  int64_t seeks = 0;
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      // Draws from 0 to 1,999,999 while only even numbers are stored, so about half the seeks look
      // for a missing key: 10 is found, 11 is not.
      MakeKey(rng() % (2 * kKeys), key);
      benchmark::DoNotOptimize(t->FindKey(key));
    }
    seeks += kKeys;
  }
  state.counters["keys/s"] = benchmark::Counter(static_cast<double>(seeks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomSeek)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InOrderScan(benchmark::State& state) {
  auto& t = Shared().Filled();
  uint8_t key[kKeyLength];
  int64_t visited = 0;
  for (auto _ : state) {
    int r = t->FirstKey(key);
    while (r == 0) {
      ++visited;
      r = t->NextKey(key);
    }
  }
  // A scan that stops early would look fast, so the count must be exactly 1,000,000 per iteration
  // or the run is reported as an error.
  if (visited != kKeys * state.iterations()) state.SkipWithError("scan did not see every key");
  state.counters["keys/s"] = benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InOrderScan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
