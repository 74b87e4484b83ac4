// The file-system view of a compound file: what one session sees of a
// single-file database.  Every view of the same file name in a process shares
// one ThvCompoundFileImpl and holds one client slot of it; handles name the
// inner files the view has open (handle h is entry h - 32 of its list, so
// handles begin at 32 and a closed handle stays invalid).
//
// Every inner-file operation runs inside a read or write bracket of the
// view's client; a bracket the lock refuses makes the operation fail with
// error 32.  Names use "\" (or "/") as delimiter; "\" alone is the root.
// Results follow ThvFileSystem: a failed operation gives -1 (or false) and
// GetLastError the system error code (1, 2, 3, 5, 6, 32, 123 or 183), 0
// after a success; GetLastError clears it.  Using a view that is not open
// raises EInOutError "Compound file "%s" not open.", writing through a
// read-only view (or a view of a file opened read-only) "Compound file "%s"
// not open for writing."; a damaged file raises EhvCompoundFileError.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/hvCompoundFileImpl.h"
#include "engine/storage/hvFileSystem.h"

class ThvCompoundFileIntf : public ThvFileSystem {
 public:
  static constexpr int32_t kFirstHandle = 32;

  explicit ThvCompoundFileIntf(const std::string& fileName = std::string());
  ~ThvCompoundFileIntf() override;

  void SetFileName(const std::string& name) { fileName_ = name; }
  const std::string& FileName() const { return fileName_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetExclusive(bool value) { exclusive_ = value; }
  bool Exclusive() const { return exclusive_; }

  // Writes a new empty compound file under the view's file name; the view
  // stays detached.
  void CreateNew();
  // True when the file begins with the compound file's magic; false when it
  // does not, is shorter, or cannot be read.
  static bool IsCompoundFile(const std::string& fileName);

  ThvCompoundFileImpl* SharedFile() const { return impl_; }
  int32_t ClientIndex() const { return client_; }

  int32_t GetPageSize() override;
  void SetPageSize(int32_t size) override { pageSize_ = size; }
  void SetLastError(int32_t code) override { lastError_ = code; }
  void Open() override;
  void Close() override;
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
  // Commits the shared file and puts it on disk.
  bool SyncFile(int32_t handle) override;
  // Inner entries are pages like any other: the same commit.
  bool SyncFolderOf(const std::string& name) override;
  uint64_t UndoneChangesCount() override;
  // An inner file's first page, creation and change times and size: a file
  // made anew under the name has another first page or creation time.  For
  // the root ("" or "\\"): its names with their files' first pages and
  // creation times, which writes to the files leave alone once they have
  // bytes (an empty file's first bytes give it its first page); a look at
  // every entry, all in pages the file keeps cached.
  std::string ChangeMark(const std::string& name) override;
  void SetTailUnjournaled(int32_t handle, bool on) override;
  // Half a page goes straight to the file's page when nothing of the page
  // waits in the cache and its original needs no saving; otherwise the
  // rest is read and the page waits whole, as before.
  int32_t GetWriteUnit() override { return kCompoundWriteUnit; }

 private:
  void CheckOpen();
  void CheckWritable();
  void CheckSharedWritable();
  ThvVirtualFile* HandleFile(int32_t handle);
  int32_t AddHandle(ThvVirtualFile* file);
  bool Result(int32_t status);

  ThvCompoundFileImpl* impl_ = nullptr;
  int32_t client_ = 0;
  bool readOnly_ = false;
  bool exclusive_ = false;
  // A session's tables share one view, and its unlock thread flushes a
  // table while the session's own thread works on another: the handle list
  // and the last error are the view's only state outside the shared file's
  // brackets.
  std::mutex handlesLock_;
  std::vector<ThvVirtualFile*> handles_;
  std::atomic<int32_t> lastError_{0};
  int32_t pageSize_ = kCompoundPageSize;
  std::string fileName_;
  bool share_ = true;
};
