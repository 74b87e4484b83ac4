// Opens an index file from arbitrary bytes and searches and changes it:
// whatever its header and nodes hold, every operation must come back with a
// status, never read a key longer than the buffers sized from the header,
// and a header that does not add up must leave the index closed.
//
// Input: byte 0 chooses the level (1 + byte % 5); the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/hvMemoryFileSystem.h"

namespace {

bool KeyLess(void*, const uint8_t* a, const uint8_t* b, void* context, uint8_t& flag) {
  const auto* d = static_cast<const TVlnKeyDescriptor*>(context);
  int c = std::memcmp(a + 4, b + 4, static_cast<size_t>(VlnKeyDataLength(*d)));
  if (c != 0) return c < 0;
  flag = 0;
  return std::memcmp(a, b, 4) < 0;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckResult(int r) { Check(r == 0 || r == 1 || r == -1 || r == -2 || r == -3 || r == -98 || r == -171); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static ThvMemoryFileSystem fs;
  const char* name = "\\fuzz.ind";
  int32_t h = fs.CreateFile(name);
  if (h <= 0) return 0;
  fs.WriteAt(h, data + 1, 0, static_cast<int32_t>(size - 1));
  fs.CloseFile(h);

  TVlnPageManager pm;
  TVlnIndexFile index(std::make_unique<TVlnClientStorage>(pm, 1, &fs));
  VlnIndexSetLevel(index, static_cast<int16_t>(1 + data[0] % 5));
  index.FileName = name;
  index.Compare = KeyLess;
  int errors = 0;
  index.OnError = [&](int, const std::string&) { ++errors; };
  int16_t opened = VlnIndexOpen(index);
  Check(opened == 0 || opened == -2);
  Check(index.IsOpen() == (opened == 0));
  if (opened != 0) return 0;

  // The header agrees with the tree: no key the tree hands out is longer
  // than the buffers.
  Check(index.KeyLength() == index.Tree().KeyLength());
  Check(index.KeyLength() == VlnKeyLength(index.Descriptor()));
  Check(VlnIndexHeaderSize(index) > 0);

  const size_t keyLength = static_cast<size_t>(index.KeyLength());
  std::vector<uint8_t> key(keyLength), probe(keyLength);
  int r = VlnIndexFirst(index, key.data());
  CheckResult(r);
  for (int steps = 0; r == 0 && steps < 10000; ++steps) CheckResult(r = VlnIndexSeekNext(index, key.data()));
  for (size_t i = 0; i < 6; ++i) {
    for (size_t j = 0; j < keyLength; ++j) probe[j] = data[(i * 17 + j) % size];
    std::memcpy(key.data(), probe.data(), keyLength);
    CheckResult(VlnIndexSeekFirst(index, key.data()));
    CheckResult(i % 2 ? VlnIndexDelete(index, probe.data()) : VlnIndexInsert(index, probe.data()));
    Check(VlnIndexKeyBuffer(index, static_cast<int>(i % 5)) != nullptr);
  }
  VlnIndexStatusByte(index);
  VlnIndexEntryCount(index);
  VlnIndexFlush(index);
  VlnIndexClose(index);
  return 0;
}
