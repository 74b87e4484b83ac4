// One fuzz input for memo and blob files, shared by the fuzz target and the
// test that replays its corpus.  These files are read from disk as they are
// found, and written to again: whatever their bytes, reading, measuring,
// checking, writing and freeing end in a status, never a crash, a hang or a
// huge allocation, and whatever a write reports as stored reads back as
// written.
//
// Input: a flags byte (bit 0 blob file, bit 1 encrypted, bit 2 level-1
// memo), then the file's bytes.  Answers false when a write does not read
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnBlobFile.h"
#include "engine/storage/VlnEncryption.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvMemoryFileSystem.h"

namespace blockfile_fuzz {

inline bool Exercise(TVlnBlockedBinaryFile& file, bool blob) {
  std::string out;
  const int32_t count = file.BlockCount();
  // A damaged header may count up to the largest block number.
  for (int32_t ref = -1; ref <= int64_t{count} + 1 && ref <= 40; ++ref) {
    file.Read(ref, out);
    file.MemoTextLength(ref);
    if (blob) {
      auto& b = static_cast<TVlnBlobFile&>(file);
      b.DataSize(ref);
      b.FormatTag(ref);
    } else {
      static_cast<TVlnMemoFile&>(file).ReadText(ref, out, true, 17);
    }
  }
  std::vector<TVlnBlockLinkEntry> entries;
  int32_t head = 0;
  file.ReadAllLinks(entries, head);
  file.CheckChains();

  const std::string text = blob ? std::string(700, '\x5a') : std::string(300, 'm') + "\r\nend";
  for (int32_t old : {0, 1, 2}) {
    const int32_t first = file.Write(old, text);
    if (first > 0) {
      if (file.Read(first, out) != 0 || out != text) return false;
      file.FreeChain(first);
    }
  }
  return true;
}

inline bool RunOne(const uint8_t* data, size_t size) {
  if (size < 1) return true;
  static TVlnPageManager pm;
  static ThvMemoryFileSystem fs;
  static std::unique_ptr<TVlnEncryption> cipher = VlnCreateEncryption(temBlowfish, u"fuzz");
  const bool blob = data[0] & 1;
  const std::string name = blob ? "\\fuzz.blb" : "\\fuzz.mmo";
  const int32_t h = fs.CreateFile(name);
  if (h < 0) return true;
  fs.WriteAt(h, data + 1, 0, static_cast<int32_t>(size - 1));
  fs.CloseFile(h);
  bool ok = true;
  {
    auto storage = std::make_unique<TVlnClientStorage>(pm, 1, &fs);
    storage->SetName(name);
    std::unique_ptr<TVlnBlockedBinaryFile> file;
    if (blob) {
      file = std::make_unique<TVlnBlobFile>(std::move(storage));
    } else {
      file = std::make_unique<TVlnMemoFile>(std::move(storage));
    }
    if (data[0] & 2) file->SetEncryption(cipher.get());
    file->SetTableLevel(data[0] & 4 ? 1 : 5);
    if (file->Open(false, false) == 0) ok = Exercise(*file, blob);
  }
  fs.DeleteFile(name);
  return ok;
}

}  // namespace blockfile_fuzz
