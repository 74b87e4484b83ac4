// The file system of the operating system: every engine file of a directory
// database, and the lock files and change logs of every database.
//
// Names are resolved against the root directory (ResolveName) and then handed
// to the platform's files (platform/hvOSFile.h, platform/hvOSPath.h), which
// accept "\" and "/" alike and find existing names whatever their case.
// Handles are the platform's handles: positive, never 0.  Byte-range locks are
// the platform's exclusive per-handle locks; as the stored lock offsets were
// laid out for 32-bit lock calls, only the low 32 bits of a range's ends are
// used.  The object holds no lock of its own: callers serialise their use.
#pragma once

#include <string>

#include "engine/storage/hvFileSystem.h"

class ThvOSFileSystem : public ThvFileSystem {
 public:
  ThvOSFileSystem() = default;

  // Stored exactly as given; a trailing delimiter may be there or not.
  void SetRootDir(const std::string& dir) { root_ = dir; }

  // With an empty root the name as given.  Otherwise: an empty name gives the
  // root with a trailing delimiter; a name with a drive ("C:") or a leading
  // delimiter stays as it is; else one leading "./" is dropped, each leading
  // "../" takes the last directory off the root, and the rest is joined to
  // the root with "/".
  std::string ResolveName(const std::string& name) const;

  std::string GetRootDir() override { return root_; }
  int32_t GetPageSize() override { return 8192; }
  // The system's page cache keeps files in blocks of 4,096 bytes: writing
  // one of them costs no read of its neighbour.
  int32_t GetWriteUnit() override { return 4096; }
  void SetPageSize(int32_t) override {}
  void SetLastError(int32_t code) override;
  int32_t GetLastError() override;
  int32_t CreateFile(const std::string& name) override;
  int32_t OpenFile(const std::string& name, uint8_t mode) override;
  int32_t ReadAt(int32_t handle, void* buf, int64_t pos, int32_t count) override;
  int32_t WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) override;
  int64_t GetFileSize(int32_t handle) override;
  void SetFileSize(int32_t handle, int64_t size) override;
  bool IsPastEnd(int32_t handle, int64_t pos) override;
  void CloseFile(int32_t handle) override;
  int32_t LockRange(int32_t handle, bool exclusive, int64_t start, int64_t end) override;
  bool UnlockRange(int32_t handle, bool exclusive, int64_t start, int64_t end) override;
  bool CreateDir(const std::string& name) override;
  bool RemoveDir(const std::string& name) override;
  bool FindFirst(const std::string& pattern, uint32_t attr, ThvFindFileRec& rec) override;
  bool FindNext(ThvFindFileRec& rec) override;
  void FindClose(ThvFindFileRec& rec) override;
  bool DeleteFile(const std::string& name) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  std::string ExpandFileName(const std::string& name) override;
  bool SyncFile(int32_t handle) override;
  bool SyncFolderOf(const std::string& name) override;
  bool IsSameFile(int32_t handle, const std::string& name) override;
  // The platform's change mark of the file, or of the root folder.
  std::string ChangeMark(const std::string& name) override;
  void SetLockTests(int32_t handle, bool on) override;

 protected:
  bool IsFileAsWritten(const std::string& name) override;

 private:
  std::string root_;
};
