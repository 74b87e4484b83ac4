// Opens a B-tree from arbitrary bytes and walks and changes it: whatever the
// file holds, every operation must come back with a status (no crash, no
// endless walk, no exception).
//
// Input: byte 0 chooses the level (1 + byte % 5); the rest is the index file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/VlnBTree.h"
#include "engine/storage/hvMemoryFileSystem.h"

namespace {

bool KeyLess(void*, const uint8_t* a, const uint8_t* b, void* context, uint8_t&) {
  return std::memcmp(a, b, static_cast<TVlnBTree*>(context)->KeyLength()) < 0;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckResult(int r) { Check(r >= 0 && r <= 2); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static ThvMemoryFileSystem fs;
  const char* name = "\\fuzz.idx";
  int32_t h = fs.CreateFile(name);
  if (h <= 0) return 0;
  fs.WriteAt(h, data + 1, 0, static_cast<int32_t>(size - 1));
  fs.CloseFile(h);

  TVlnPageManager pm;
  TVlnBTree tree(std::make_unique<TVlnClientStorage>(pm, 1, &fs));
  tree.SetLevel(static_cast<int16_t>(1 + data[0] % 5));
  tree.SetCompare(&tree, KeyLess, nullptr);
  int16_t opened = tree.OpenFile(name, false, false);
  Check(opened == 0 || opened == -2);
  if (opened != 0) return 0;

  const size_t keyLength = tree.KeyLength();
  std::vector<uint8_t> key(keyLength + 1), probe(keyLength + 1);
  int64_t total = 0, disorder = 0;
  CheckResult(tree.CountEntries(total, disorder));
  Check(total >= 0 && disorder >= 0 && disorder <= total);

  // Every step moves to a strictly greater (smaller) key of the file, so a
  // walk ends within the number of entries the file can hold.
  const int64_t bound = (int64_t{tree.PageCount()} + 1) * (tree.MaxEntries() + 1) + 2;
  int r = tree.FirstKey(key.data());
  CheckResult(r);
  for (int64_t steps = 0; r == 0; ++steps) {
    Check(steps < bound);
    CheckResult(r = tree.NextKey(key.data()));
  }
  r = tree.LastKey(key.data());
  CheckResult(r);
  for (int64_t steps = 0; r == 0; ++steps) {
    Check(steps < bound);
    CheckResult(r = tree.PriorKey(key.data()));
  }

  // Keys taken from the input itself.
  for (size_t i = 0; i < 8; ++i) {
    for (size_t j = 0; j < keyLength; ++j) probe[j] = data[(i * 31 + j) % size];
    std::memcpy(key.data(), probe.data(), keyLength);
    CheckResult(tree.FindKey(key.data()));
    CheckResult(tree.NextKey(probe.data()));
    CheckResult(tree.PriorKey(probe.data()));
    Check(tree.KeyPosition(probe.data()) >= 0);
    CheckResult(i % 3 == 2 ? tree.Delete(probe.data()) : tree.Insert(probe.data()));
  }
  CheckResult(tree.CountEntries(total, disorder));
  int16_t committed = tree.Commit();
  Check(committed == 0 || committed == 1 || committed == 2 || committed == 3 || committed == 171);
  tree.Close();
  return 0;
}
