/*
 * Reads and writes whole files through standard streams, around the storage code under test, and
 * forwards file system calls to an inner one. Each forwarded call is counted, and what is recorded
 * of it stored, before the failure switches are looked at, so refused calls show up in the
 * counters too.
 */
#include "engine/storage/testsupport/StorageTestSupport.h"

#include <fstream>
#include <iterator>

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// --- CountingFileSystem --------------------------------------------------------

int32_t CountingFileSystem::CreateFile(const std::string& name) {
  ++creates;
  if (failCreates) {
    // Set on the inner file system because GetLastError reads it back from there.
    inner_.SetLastError(5);
    return -1;
  }
  return inner_.CreateFile(name);
}

int32_t CountingFileSystem::OpenFile(const std::string& name, uint8_t mode) {
  ++opens;
  openModes.push_back(mode);
  if (failOpens) {
    inner_.SetLastError(5);
    return -1;
  }
  return inner_.OpenFile(name, mode);
}

int32_t CountingFileSystem::ReadAt(int32_t handle, void* buf, int64_t pos, int32_t count) {
  ++reads;
  if (failReads) return -1;
  if (raiseOnReads) throw EInOutError("Read refused", 5);
  return inner_.ReadAt(handle, buf, pos, count);
}

int32_t CountingFileSystem::WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) {
  ++writes;
  writtenAt.push_back(pos);
  writtenCounts.push_back(count);
  if (failWrites) return -1;
  return inner_.WriteAt(handle, buf, pos, count);
}

void CountingFileSystem::CloseFile(int32_t handle) {
  ++closes;
  inner_.CloseFile(handle);
}
