// One fuzz input for compound files, shared by the fuzz target and the test
// that replays its corpus: a compound file made of arbitrary bytes is
// opened and walked through the file-system view, every directory listed,
// every file read to its end, then one file written, resized and deleted.
// Whatever the bytes, each step either answers or raises the engine's
// exceptions; it never crashes, hangs or runs out of memory.
//
// Input: the compound file's bytes, written to `path` first.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/hvCompoundFileIntf.h"

namespace compound_file_fuzz {

constexpr int kMaxDepth = 4;
constexpr int kMaxEntries = 300;
constexpr int64_t kMaxRead = 1 << 20;

inline bool WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  return ok;
}

inline void ReadAll(ThvCompoundFileIntf& view, const std::string& name) {
  const int32_t h = view.OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (h < 0) return;
  std::vector<uint8_t> buf(65536);
  const int64_t size = std::min(view.GetFileSize(h), kMaxRead);
  for (int64_t pos = 0; pos < size;) {
    const int32_t n = view.ReadAt(h, buf.data(), pos, static_cast<int32_t>(std::min<int64_t>(size - pos, 65536)));
    if (n <= 0) break;
    pos += n;
  }
  view.IsPastEnd(h, size);
  view.CloseFile(h);
}

inline void Walk(ThvCompoundFileIntf& view, const std::string& dir, int depth, int& entries) {
  std::vector<std::pair<std::string, bool>> found;
  ThvFindFileRec rec;
  for (bool more = view.FindFirst(dir + "\\*", faDirectory, rec); more && entries < kMaxEntries;
       more = view.FindNext(rec), ++entries)
    found.emplace_back(rec.name, (rec.attr & faDirectory) != 0);
  view.FindClose(rec);
  for (const auto& [name, isDir] : found) {
    const std::string path = dir + "\\" + name;
    if (isDir) {
      if (depth < kMaxDepth) Walk(view, path, depth + 1, entries);
    } else {
      ReadAll(view, path);
    }
  }
}

struct Outcome {
  bool opened = false;  // opened, walked, changed and closed without an exception
  int entries = 0;
};

inline Outcome RunOne(const std::string& path, const uint8_t* data, size_t size) {
  Outcome outcome;
  if (!WriteScratch(path, data, size)) return outcome;
  ThvCompoundFileIntf::IsCompoundFile(path);
  try {
    ThvCompoundFileIntf view(path);
    view.Open();
    Walk(view, "", 0, outcome.entries);
    const int32_t h = view.CreateFile("\\fuzz.tmp");
    if (h >= 0) {
      view.WriteAt(h, data, 0, static_cast<int32_t>(std::min<size_t>(size, 20000)));
      view.SetFileSize(h, 3);
      view.CloseFile(h);
      view.DeleteFile("\\fuzz.tmp");
    }
    view.CreateDir("\\fuzz.dir");
    view.RemoveDir("\\fuzz.dir");
    view.Close();
    outcome.opened = true;
  } catch (const Exception&) {
  }
  return outcome;
}

}  // namespace compound_file_fuzz
