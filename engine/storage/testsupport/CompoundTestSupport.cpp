/*
 * Helpers that reach a compound file from two sides. Some use system calls on the file itself to
 * read or overwrite raw bytes and to probe its locks; the others go through a view to create, fill
 * and compare the files inside it. Helpers that write throw when a step fails, so a test cannot go
 * on with half-made data, while those that read answer with a value the test can compare.
 */
#include "engine/storage/testsupport/CompoundTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

// The result is shorter than count when the range runs past the end: 16 bytes asked at offset 10
// of a 20-byte file give 10. A file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path, int64_t offset, int64_t count) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::string();
  std::string buf(static_cast<size_t>(count), '\0');
  ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
  ::close(fd);
  buf.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return buf;
}

void PatchFile(const std::string& path, int64_t offset, const std::string& bytes) {
  // The file must already exist, and it is not truncated, so the bytes around the patch stay as
  // they were.
  int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) throw std::runtime_error("cannot patch " + path);
  ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
  ::close(fd);
  if (n != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("cannot patch " + path);
}

// Shifting the value puts the lowest byte first whatever the machine's own byte order: 0x01020304
// gives 04 03 02 01, and -2 gives FE FF FF FF.
std::string LE32(int32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return out;
}

std::string LE64(int64_t value) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
  return out;
}

std::unique_ptr<ThvCompoundFileIntf> OpenCompoundView(const std::string& path, bool readOnly, bool exclusive) {
  auto view = std::make_unique<ThvCompoundFileIntf>(path);
  // Both modes are set before Open, so that they already hold while the file is being opened.
  view->SetReadOnly(readOnly);
  view->SetExclusive(exclusive);
  view->Open();
  return view;
}

void CreateCompoundFile(const std::string& path) { ThvCompoundFileIntf(path).CreateNew(); }

// The pattern repeats every 251 bytes, which does not divide evenly into blocks of a power of two,
// so data moved by a whole block shows up: with seed 0, position 0 holds 0 and position 256 holds
// 5. Sums above 255 wrap round.
static uint8_t PatternByte(int64_t pos, int seed) { return static_cast<uint8_t>(pos % 251 + seed); }

void WritePatternFile(ThvCompoundFileIntf& view, const std::string& name, int64_t size, int seed) {
  int32_t h = view.CreateFile(name);
  if (h < 0) throw std::runtime_error("cannot create " + name);
  std::vector<uint8_t> chunk(10000);
  for (int64_t pos = 0; pos < size;) {
    // The last piece is shorter: 25,000 bytes go out as 10,000, 10,000 and 5,000. A size of 0
    // leaves an empty file.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(size - pos, static_cast<int64_t>(chunk.size())));
    for (int32_t i = 0; i < n; ++i) chunk[i] = PatternByte(pos + i, seed);
    if (view.WriteAt(h, chunk.data(), pos, n) != n) throw std::runtime_error("cannot write " + name);
    pos += n;
  }
  view.CloseFile(h);
}

bool HasPattern(ThvCompoundFileIntf& view, const std::string& name, int64_t size, int seed) {
  int32_t h = view.OpenFile(name, fmOpenRead | fmShareDenyNone);
  if (h < 0) return false;
  // The size is compared first, so a file that holds the pattern and then more bytes fails as
  // well.
  bool ok = view.GetFileSize(h) == size;
  // Reads of 7,000 bytes do not line up with the writer's 10,000: the second read already crosses
  // the border between two writes.
  std::vector<uint8_t> chunk(7000);
  for (int64_t pos = 0; ok && pos < size;) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(size - pos, static_cast<int64_t>(chunk.size())));
    ok = view.ReadAt(h, chunk.data(), pos, n) == n;
    for (int32_t i = 0; ok && i < n; ++i) ok = chunk[i] == PatternByte(pos + i, seed);
    pos += n;
  }
  view.CloseFile(h);
  return ok;
}

std::string InnerFile(ThvCompoundFileIntf& view, const std::string& name) {
  int32_t h = view.OpenFile(name, fmOpenRead | fmShareDenyNone);
  // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
  if (h < 0) return "<missing>";
  std::string bytes(static_cast<size_t>(view.GetFileSize(h)), '\0');
  int32_t n = view.ReadAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  view.CloseFile(h);
  bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return bytes;
}

void PutInnerFile(ThvCompoundFileIntf& view, const std::string& name, const std::string& bytes) {
  int32_t h = view.CreateFile(name);
  if (h < 0) throw std::runtime_error("cannot create " + name);
  if (view.WriteAt(h, bytes.data(), 0, static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
    throw std::runtime_error("cannot write " + name);
  view.CloseFile(h);
}

// Each byte is asked about separately, so locks on 768 and 770 alone give "1010000000". A file
// that cannot be opened gives "?".
std::string LockedBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return "?";
  std::string out;
  for (int b = 768; b < 778; ++b) {
    // The structure is made anew for each byte because the query overwrites it with its answer.
    // The empty braces also zero l_pid, which this kind of lock call requires.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = b;
    fl.l_len = 1;
    // The query takes no lock. It asks on behalf of this newly opened descriptor, so locks held
    // through other handles of the same process are seen too, which a plain F_GETLK would not
    // report for process-owned locks. Asking for a write lock makes both read and write locks
    // count as conflicts.
    out += ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK ? '1' : '0';
  }
  ::close(fd);
  return out;
}
