// The in-memory file store: one per process, made on first use and freed when
// the program ends, and a file system over it (ThvMemoryFileSystem) that
// behaves like the operating system's: the same open modes and sharing, the
// same per-handle exclusive byte-range locks that refuse other handles'
// transfers with 33, the same error codes.  Tests of the layers above run
// against it without touching the disk.
//
// The store holds its delimiter "\", a critical section and a directory: a
// list of full names (compared without regard to case, kept in the case they
// were made with) that owns the entry attached to each.  The root "\" always
// exists; any other file or directory needs its parent directory.  Every
// ThvMemoryFileSystem shares the one store, each with its own root directory
// ("\" unless set), and every operation runs under the store's critical
// section.  Handles are positive and unique in the process.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/hvFileSystem.h"
#include "foundation/hvCriticalSection.h"

// One file or directory of the store.
class ThvMemoryFile : public TObject {
 public:
  ThvMemoryFile(std::string name, bool isDirectory) : name(std::move(name)), isDirectory(isDirectory) {}

  std::string name;  // the full name as made
  bool isDirectory;
  std::vector<uint8_t> data;
  int32_t time = 0;              // packed DOS date and time of the last change
  std::vector<int32_t> handles;  // open handles
};

// Full names compared without regard to case, each owning its entry.
class ThvMemoryDirectory : public TObject {
 public:
  ThvMemoryFile* Find(const std::string& name) const;
  // Takes ownership; the name must not be there yet.
  void Add(ThvMemoryFile* file);
  // Frees the entry.
  void Remove(const std::string& name);
  // Moves an entry to a new name (the same one in another case included).
  void Rename(const std::string& oldName, const std::string& newName);
  // The entries directly inside a directory (its full name, without a
  // trailing delimiter; "" for the root).
  std::vector<ThvMemoryFile*> Children(const std::string& dir) const;

 private:
  std::map<std::u16string, std::unique_ptr<ThvMemoryFile>> entries_;
};

class ThvMemoryFileImpl : public TObject {
 public:
  // An open file of the store.
  struct OpenHandle {
    ThvMemoryFile* file = nullptr;
    bool canRead = false, canWrite = false, denyRead = false, denyWrite = false;
    std::vector<std::pair<int64_t, int64_t>> ranges;  // locked, [from, to)
  };

  const char delimiter = '\\';
  ThvCriticalSection lock;
  ThvMemoryDirectory directory;

  std::map<int32_t, OpenHandle> handles;
  int32_t lastHandle = 0;
};

// The process's store.
ThvMemoryFileImpl& hvMemoryFileStore();

class ThvMemoryFileSystem : public ThvFileSystem {
 public:
  ThvMemoryFileSystem() = default;

  void SetRootDir(const std::string& dir);
  // The full name in the store: "/" becomes "\", then the name is resolved
  // against the root as the operating system's file system does.
  std::string ResolveName(const std::string& name) const;

  std::string GetRootDir() override { return root_; }
  int32_t GetPageSize() override { return 8192; }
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
  // Files only: a directory is not renamed (5).
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  // The name resolved against "\" (the store has no current directory).
  std::string ExpandFileName(const std::string& name) override;
  bool IsSameFile(int32_t handle, const std::string& name) override;

 private:
  int32_t OpenOrCreate(const std::string& name, int access, int share, bool create);

  std::string root_ = "\\";
};
