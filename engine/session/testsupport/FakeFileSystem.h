// A file system for the session tests that holds no files and records when
// it is closed and freed.
#pragma once

#include "engine/storage/hvFileSystem.h"

// Answers file operations with fixed values and touches no disk: CreateFile and OpenFile give -1,
// ReadAt and WriteAt give 0, and the searches find nothing. Setters drop what they are given, so
// GetPageSize stays 4096 and GetLastError stays 0. What a test can observe are the two flags,
// which it owns and which must outlive this object, because the destructor still writes through
// freed_.
class FakeFileSystem : public ThvFileSystem {
 public:
  // Either pointer may be null, and that event then goes unrecorded. The flags are set to true and
  // not reset here, so the test starts them at false.
  FakeFileSystem(bool* closed = nullptr, bool* freed = nullptr) : closed_(closed), freed_(freed) {}
  ~FakeFileSystem() override {
    if (freed_) *freed_ = true;
  }
  void Close() override {
    if (closed_) *closed_ = true;
  }

  int32_t GetPageSize() override { return 4096; }
  void SetPageSize(int32_t) override {}
  void SetLastError(int32_t) override {}
  int32_t GetLastError() override { return 0; }
  int32_t CreateFile(const std::string&) override { return -1; }
  int32_t OpenFile(const std::string&, uint8_t) override { return -1; }
  int32_t ReadAt(int32_t, void*, int64_t, int32_t) override { return 0; }
  int32_t WriteAt(int32_t, const void*, int64_t, int32_t) override { return 0; }
  int64_t GetFileSize(int32_t) override { return 0; }
  void SetFileSize(int32_t, int64_t) override {}
  bool IsPastEnd(int32_t, int64_t) override { return true; }
  void CloseFile(int32_t) override {}
  int32_t LockRange(int32_t, bool, int64_t, int64_t) override { return 0; }
  bool UnlockRange(int32_t, bool, int64_t, int64_t) override { return true; }
  bool CreateDir(const std::string&) override { return false; }
  bool RemoveDir(const std::string&) override { return false; }
  bool FindFirst(const std::string&, uint32_t, ThvFindFileRec&) override { return false; }
  bool FindNext(ThvFindFileRec&) override { return false; }
  void FindClose(ThvFindFileRec&) override {}
  bool DeleteFile(const std::string&) override { return false; }
  bool RenameFile(const std::string&, const std::string&) override { return false; }
  std::string ExpandFileName(const std::string& name) override { return name; }

 private:
  bool* closed_;
  bool* freed_;
};
