// One fuzz input for index files, shared by the fuzz target and the test
// that replays its corpus: an index file from arbitrary bytes is opened,
// searched and changed.  Whatever its header and nodes hold, every
// operation comes back with a status, never reads a key longer than the
// buffers sized from the header, and a header that does not add up leaves
// the index closed.
//
// Input: byte 0 chooses the level (1 + byte % 5); the rest is the file.
// Answers false when a result breaks the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/hvMemoryFileSystem.h"

namespace index_header_fuzz {

inline bool KeyLess(void*, const uint8_t* a, const uint8_t* b, void* context, uint8_t& flag) {
  const auto* d = static_cast<const TVlnKeyDescriptor*>(context);
  int c = std::memcmp(a + 4, b + 4, static_cast<size_t>(VlnKeyDataLength(*d)));
  if (c != 0) return c < 0;
  flag = 0;
  return std::memcmp(a, b, 4) < 0;
}

inline bool ResultOk(int r) { return r == 0 || r == 1 || r == -1 || r == -2 || r == -3 || r == -98 || r == -171; }

struct Outcome {
  bool ok = true;
  bool opened = false;
};

inline Outcome RunOne(const uint8_t* data, size_t size) {
  Outcome outcome;
  if (size < 1) return outcome;
  ThvMemoryFileSystem fs;
  const char* name = "\\fuzz.ind";
  const int32_t h = fs.CreateFile(name);
  if (h <= 0) return outcome;
  fs.WriteAt(h, data + 1, 0, static_cast<int32_t>(size - 1));
  fs.CloseFile(h);

  auto check = [&](bool ok) { outcome.ok = outcome.ok && ok; };
  TVlnPageManager pm;
  TVlnIndexFile index(std::make_unique<TVlnClientStorage>(pm, 1, &fs));
  VlnIndexSetLevel(index, static_cast<int16_t>(1 + data[0] % 5));
  index.FileName = name;
  index.Compare = KeyLess;
  int errors = 0;
  index.OnError = [&](int, const std::string&) { ++errors; };
  const int16_t opened = VlnIndexOpen(index);
  check(opened == 0 || opened == -2);
  check(index.IsOpen() == (opened == 0));
  if (opened != 0) return outcome;
  outcome.opened = true;

  // The header agrees with the tree: no key the tree hands out is longer
  // than the buffers.
  check(index.KeyLength() == index.Tree().KeyLength());
  check(index.KeyLength() == VlnKeyLength(index.Descriptor()));
  check(VlnIndexHeaderSize(index) > 0);
  if (!outcome.ok) return outcome;

  const size_t keyLength = static_cast<size_t>(index.KeyLength());
  std::vector<uint8_t> key(keyLength), probe(keyLength);
  int r = VlnIndexFirst(index, key.data());
  check(ResultOk(r));
  for (int steps = 0; r == 0 && steps < 10000; ++steps) check(ResultOk(r = VlnIndexSeekNext(index, key.data())));
  for (size_t i = 0; i < 6; ++i) {
    for (size_t j = 0; j < keyLength; ++j) probe[j] = data[(i * 17 + j) % size];
    std::memcpy(key.data(), probe.data(), keyLength);
    check(ResultOk(VlnIndexSeekFirst(index, key.data())));
    check(ResultOk(i % 2 ? VlnIndexDelete(index, probe.data()) : VlnIndexInsert(index, probe.data())));
    check(VlnIndexKeyBuffer(index, static_cast<int>(i % 5)) != nullptr);
  }
  VlnIndexStatusByte(index);
  VlnIndexEntryCount(index);
  VlnIndexFlush(index);
  VlnIndexClose(index);
  return outcome;
}

}  // namespace index_header_fuzz
