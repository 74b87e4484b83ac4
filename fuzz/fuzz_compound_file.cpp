// A compound file made of arbitrary bytes, opened and walked through the
// file-system view: every directory listed, every file read to its end, then
// one file written, resized and deleted.  Whatever the bytes, each step
// either answers or raises the engine's exceptions; it never crashes, hangs
// or runs out of memory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/hvCompoundFileIntf.h"

namespace {

constexpr int kMaxDepth = 4;
constexpr int kMaxEntries = 300;
constexpr int64_t kMaxRead = 1 << 20;

const std::string& ScratchPath() {
  static const std::string path = "/tmp/fuzz_compound_file." + std::to_string(::getpid()) + ".vlnd";
  return path;
}

bool WriteScratch(const uint8_t* data, size_t size) {
  int fd = ::open(ScratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  return ok;
}

void ReadAll(ThvCompoundFileIntf& view, const std::string& name) {
  int32_t h = view.OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (h < 0) return;
  std::vector<uint8_t> buf(65536);
  int64_t size = std::min(view.GetFileSize(h), kMaxRead);
  for (int64_t pos = 0; pos < size;) {
    int32_t n = view.ReadAt(h, buf.data(), pos, static_cast<int32_t>(std::min<int64_t>(size - pos, 65536)));
    if (n <= 0) break;
    pos += n;
  }
  view.IsPastEnd(h, size);
  view.CloseFile(h);
}

void Walk(ThvCompoundFileIntf& view, const std::string& dir, int depth, int& entries) {
  std::vector<std::pair<std::string, bool>> found;
  ThvFindFileRec rec;
  for (bool more = view.FindFirst(dir + "\\*", faDirectory, rec); more && entries < kMaxEntries;
       more = view.FindNext(rec), ++entries)
    found.emplace_back(rec.name, (rec.attr & faDirectory) != 0);
  view.FindClose(rec);
  for (const auto& [name, isDir] : found) {
    std::string path = dir + "\\" + name;
    if (isDir) {
      if (depth < kMaxDepth) Walk(view, path, depth + 1, entries);
    } else {
      ReadAll(view, path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteScratch(data, size)) return 0;
  ThvCompoundFileIntf::IsCompoundFile(ScratchPath());
  try {
    ThvCompoundFileIntf view(ScratchPath());
    view.Open();
    int entries = 0;
    Walk(view, "", 0, entries);
    int32_t h = view.CreateFile("\\fuzz.tmp");
    if (h >= 0) {
      view.WriteAt(h, data, 0, static_cast<int32_t>(std::min<size_t>(size, 20000)));
      view.SetFileSize(h, 3);
      view.CloseFile(h);
      view.DeleteFile("\\fuzz.tmp");
    }
    view.CreateDir("\\fuzz.dir");
    view.RemoveDir("\\fuzz.dir");
    view.Close();
  } catch (const Exception&) {
  }
  return 0;
}
