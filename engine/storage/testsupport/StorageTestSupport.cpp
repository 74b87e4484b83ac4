#include "engine/storage/testsupport/StorageTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/hvObject.h"

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// --- PosixTestFileSystem -------------------------------------------------------

int32_t PosixTestFileSystem::CreateFile(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) lastError_ = errno;
  return fd < 0 ? -1 : fd + 1;  // never 0
}

int32_t PosixTestFileSystem::OpenFile(const std::string& name, uint8_t mode) {
  int access = mode & 3;
  if (access == 3 || (mode >> 4) > 4) return -1;
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  int fd = ::open(name.c_str(), flags | O_CLOEXEC);
  if (fd < 0) lastError_ = errno;
  return fd < 0 ? -1 : fd + 1;
}

int32_t PosixTestFileSystem::ReadAt(int32_t handle, void* buf, int64_t pos, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(handle - 1, static_cast<char*>(buf) + done, static_cast<size_t>(count - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t PosixTestFileSystem::WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t n =
        ::pwrite(handle - 1, static_cast<const char*>(buf) + done, static_cast<size_t>(count - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      return -1;
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t PosixTestFileSystem::GetFileSize(int32_t handle) {
  struct stat st;
  if (::fstat(handle - 1, &st) != 0) throw Exception(std::string("cannot determine file size"));
  return st.st_size;
}

void PosixTestFileSystem::SetFileSize(int32_t handle, int64_t size) {
  if (GetFileSize(handle) > size && ::ftruncate(handle - 1, size) != 0) {
    throw Exception(std::string("Cannot set end of of file"));
  }
}

void PosixTestFileSystem::CloseFile(int32_t handle) { ::close(handle - 1); }

bool PosixTestFileSystem::FindFirst(const std::string& pattern, uint32_t, ThvFindFileRec& rec) {
  struct stat st;
  if (::stat(pattern.c_str(), &st) != 0) return false;
  rec.size = st.st_size;
  rec.attr = S_ISDIR(st.st_mode) ? uint32_t{faDirectory} : 0u;
  rec.name = std::filesystem::path(pattern).filename().string();
  return true;
}

bool PosixTestFileSystem::DeleteFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

// --- CountingFileSystem --------------------------------------------------------

int32_t CountingFileSystem::CreateFile(const std::string& name) {
  ++creates;
  if (failCreates) {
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
  return inner_.ReadAt(handle, buf, pos, count);
}

int32_t CountingFileSystem::WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) {
  ++writes;
  if (failWrites) return -1;
  return inner_.WriteAt(handle, buf, pos, count);
}

void CountingFileSystem::CloseFile(int32_t handle) {
  ++closes;
  inner_.CloseFile(handle);
}
