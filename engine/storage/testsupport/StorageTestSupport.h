// Test helpers for the storage layer: whole-file access that bypasses the
// code under test, and a file system wrapper that counts and can fail calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/hvFileSystem.h"

// Whole-file helpers for checking and damaging what the engine wrote.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Passes every call to an inner file system, counting reads, writes and
// opens, remembering the open modes, and failing reads or writes on demand.
// The page size can be set to anything the inner file system can carry.
class CountingFileSystem : public ThvFileSystem {
 public:
  explicit CountingFileSystem(ThvFileSystem& inner, int32_t pageSize = 0)
      : inner_(inner), pageSize_(pageSize ? pageSize : inner.GetPageSize()) {}

  int reads = 0;
  int writes = 0;
  int opens = 0;
  int creates = 0;
  int closes = 0;
  int syncs = 0;
  // Where each write began and how many bytes it carried, in the order of
  // the writes.
  std::vector<int64_t> writtenAt;
  std::vector<int32_t> writtenCounts;
  std::vector<uint8_t> openModes;
  bool failReads = false;
  // Reads raise instead of answering -1, as a compound file does once its
  // changes were undone.
  bool raiseOnReads = false;
  uint64_t undoneChanges = 0;
  uint64_t UndoneChangesCount() override { return undoneChanges; }
  bool failWrites = false;
  bool failOpens = false;
  bool failCreates = false;
  bool failSyncs = false;

  std::string GetRootDir() override { return rootDir; }
  std::string rootDir = "/test/root";
  int32_t GetPageSize() override { return pageSize_; }
  void SetPageSize(int32_t size) override { pageSize_ = size; }
  void SetLastError(int32_t code) override { inner_.SetLastError(code); }
  void Close() override { ++fileSystemCloses; }
  int fileSystemCloses = 0;
  int32_t GetLastError() override { return inner_.GetLastError(); }
  int32_t CreateFile(const std::string& name) override;
  int32_t OpenFile(const std::string& name, uint8_t mode) override;
  int32_t ReadAt(int32_t handle, void* buf, int64_t pos, int32_t count) override;
  int32_t WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) override;
  int64_t GetFileSize(int32_t handle) override { return inner_.GetFileSize(handle); }
  void SetFileSize(int32_t handle, int64_t size) override { inner_.SetFileSize(handle, size); }
  bool IsPastEnd(int32_t handle, int64_t pos) override { return inner_.IsPastEnd(handle, pos); }
  void CloseFile(int32_t handle) override;
  int32_t LockRange(int32_t h, bool x, int64_t s, int64_t e) override { return inner_.LockRange(h, x, s, e); }
  bool UnlockRange(int32_t h, bool x, int64_t s, int64_t e) override { return inner_.UnlockRange(h, x, s, e); }
  bool CreateDir(const std::string& name) override { return inner_.CreateDir(name); }
  bool RemoveDir(const std::string& name) override { return inner_.RemoveDir(name); }
  bool FindFirst(const std::string& p, uint32_t a, ThvFindFileRec& rec) override { return inner_.FindFirst(p, a, rec); }
  bool FindNext(ThvFindFileRec& rec) override { return inner_.FindNext(rec); }
  void FindClose(ThvFindFileRec& rec) override { inner_.FindClose(rec); }
  bool DeleteFile(const std::string& name) override { return inner_.DeleteFile(name); }
  bool RenameFile(const std::string& a, const std::string& b) override { return inner_.RenameFile(a, b); }
  std::string ExpandFileName(const std::string& name) override { return inner_.ExpandFileName(name); }
  bool SyncFile(int32_t handle) override {
    ++syncs;
    return !failSyncs && inner_.SyncFile(handle);
  }
  bool IsSameFile(int32_t handle, const std::string& name) override { return inner_.IsSameFile(handle, name); }
  void SetLockTests(int32_t handle, bool on) override { inner_.SetLockTests(handle, on); }
  // The inner file system's unless set (0: whole pages only).
  int32_t writeUnit = -1;
  int32_t GetWriteUnit() override { return writeUnit >= 0 ? writeUnit : inner_.GetWriteUnit(); }
  bool SyncFolderOf(const std::string& name) override { return inner_.SyncFolderOf(name); }

 private:
  ThvFileSystem& inner_;
  int32_t pageSize_;
};
