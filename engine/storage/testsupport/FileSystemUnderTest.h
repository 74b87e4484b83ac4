// The file systems the storage suites run over: the operating system's and a
// compound file's view.  A suite's fixture takes the kind as its value
// parameter and reaches the files under test only through File(),
// ReadWholeFile(), WriteWholeFile() and ResizeFile() here (for a compound
// file: inner files, read and written through the view), so that one suite
// checks both file systems without being copied.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/storage/hvFileSystem.h"
#include "foundation/testsupport/TempDir.h"

enum class TestFileSystemKind { OS, Compound };

inline auto AllTestFileSystems() {
  return ::testing::Values(TestFileSystemKind::OS, TestFileSystemKind::Compound);
}

std::string TestFileSystemName(TestFileSystemKind kind);

class FileSystemUnderTest {
 public:
  explicit FileSystemUnderTest(TestFileSystemKind kind);
  ~FileSystemUnderTest();
  FileSystemUnderTest(const FileSystemUnderTest&) = delete;
  FileSystemUnderTest& operator=(const FileSystemUnderTest&) = delete;

  TestFileSystemKind Kind() const { return kind_; }
  bool IsCompound() const { return kind_ == TestFileSystemKind::Compound; }
  // The file system under test; its owner outlives the fixture's members.
  ThvFileSystem& Base() { return *fs_; }

  // The full name of a file of the file system under test.  A bare name
  // handed to Base() means the same file: the operating system's file system
  // is rooted in the scratch directory.
  std::string File(const std::string& name) const;
  // A file of the operating system beside it (logs and the like).
  std::string OSFile(const std::string& name) const { return dir.File(name); }

  // Bytes of a file under test, bypassing the code under test; a missing
  // file reads as no bytes.
  std::vector<uint8_t> ReadWholeFile(const std::string& name);
  void WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);
  void ResizeFile(const std::string& name, int64_t size);

  TempDir dir;

 private:
  TestFileSystemKind kind_;
  std::unique_ptr<ThvFileSystem> fs_;
};

// Names the kind in gtest's messages.
inline void PrintTo(TestFileSystemKind kind, std::ostream* os) { *os << TestFileSystemName(kind); }
