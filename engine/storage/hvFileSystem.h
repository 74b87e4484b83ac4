// The abstract file system every engine file is reached through: table data
// files, indexes, memo and blob files, lock files, change logs, journals.
//
// Implementations: ThvOSFileSystem (files of the operating system, resolved
// against a root directory) and the compound file's view (many files inside
// one single-file database).  Files are addressed by name and, once open, by
// a handle; a negative handle means no file was opened (callers that open
// storages treat 0 as failure too, so implementations never hand out 0).
// Positions and sizes are signed 64-bit.
//
// Failures are reported by the return value; GetLastError then gives the
// reason as a Windows-style error code (see platform/hvErrorCodes.h), 33 being the lock
// violation the engine tells apart.  GetFileSize and SetFileSize throw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvObject.h"
#include "platform/hvOSFile.h"  // open modes fm*
#include "platform/hvOSPath.h"  // file attributes fa*

// The state a search keeps between FindFirst, FindNext and FindClose; each
// implementation derives its own.
class ThvFindState {
 public:
  virtual ~ThvFindState() = default;
};

struct ThvFindFileRec {
  int32_t time = 0;  // packed DOS date and time
  int64_t size = 0;
  uint32_t attr = 0;
  std::string name;  // without its directory
  std::unique_ptr<ThvFindState> state;
};

// A search whose matches were all collected when it started: the state the
// implementations here use.  hvFindNextListed fills the record with the next
// collected entry that the attribute filter lets through: an entry with the
// hidden, system or directory attribute only when that attribute is asked
// for; entries with none of them always.
class ThvListedFindState : public ThvFindState {
 public:
  std::vector<ThvDirEntry> entries;
  size_t next = 0;
  uint32_t attr = 0;
};
bool hvFindNextListed(ThvFindFileRec& rec);

class ThvFileSystem : public TObject {
 public:
  static constexpr int kScratchSize = 65535;

  ThvFileSystem();
  ~ThvFileSystem() override;

  virtual std::string GetRootDir();                                            // 0
  virtual int32_t GetPageSize() = 0;                                           // 1
  virtual void SetPageSize(int32_t size) = 0;                                  // 2
  virtual void SetLastError(int32_t code) = 0;                                 // 3
  virtual void Open() {}                                                       // 4
  virtual void Close() {}                                                      // 5
  virtual int32_t GetLastError() = 0;                                          // 6
  virtual int32_t CreateFile(const std::string& name) = 0;                     // 7
  virtual int32_t OpenFile(const std::string& name, uint8_t mode) = 0;         // 8
  virtual int32_t ReadAt(int32_t handle, void* buf, int64_t pos, int32_t count) = 0;         // 9
  virtual int32_t WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) = 0;  // 10
  virtual int64_t GetFileSize(int32_t handle) = 0;                             // 11
  virtual void SetFileSize(int32_t handle, int64_t size) = 0;                  // 12
  virtual bool IsPastEnd(int32_t handle, int64_t pos) = 0;                     // 13
  virtual void CloseFile(int32_t handle) = 0;                                  // 14
  virtual int32_t LockRange(int32_t handle, bool exclusive, int64_t start, int64_t end) = 0;  // 15
  virtual bool UnlockRange(int32_t handle, bool exclusive, int64_t start, int64_t end) = 0;   // 16
  virtual bool CreateDir(const std::string& name) = 0;                         // 17
  virtual bool RemoveDir(const std::string& name) = 0;                         // 18
  virtual bool FindFirst(const std::string& pattern, uint32_t attr, ThvFindFileRec& rec) = 0;  // 19
  virtual bool FindNext(ThvFindFileRec& rec) = 0;                              // 20
  virtual void FindClose(ThvFindFileRec& rec) = 0;                             // 21
  virtual bool DeleteFile(const std::string& name) = 0;                        // 22
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;  // 23
  virtual std::string ExpandFileName(const std::string& name) = 0;             // 24
  virtual bool EnsureDirectory(const std::string&) { return true; }            // 25

  // Not one of the design's slots: closing a handle does not put its data on
  // disk on Linux, so a hard flush asks for that here first.  True when the
  // data is on disk (or the file system keeps nothing on disk).
  virtual bool SyncFile(int32_t) { return true; }
  // Puts the entries of the folder holding the file (created, renamed,
  // deleted) on disk, so that they survive a power loss.
  virtual bool SyncFolderOf(const std::string&) { return true; }
  // How often changes written through this file system were undone under
  // its callers since it was opened: a storage that keeps its own journal
  // plays it back when a page cannot be written, taking with it what was
  // written since its last commit.  A caller that trusts what it wrote
  // earlier (a live rollback reading its own journal) compares this count
  // before and after; file systems that never undo answer 0.
  virtual uint64_t UndoneChangesCount() { return 0; }
  // For a storage that keeps its own journal: from now on (on) the pages
  // of the file beyond its present end need no original in that journal,
  // because the caller undoes everything written there from a journal of
  // its own after a crash; off ends that.  Others ignore it.
  virtual void SetTailUnjournaled(int32_t, bool) {}

  // Outside the numbered slots too: true when the name still leads to
  // the file the handle has open.  A lock file is deleted by its last user and
  // made anew by the next one; a session that opened the old one must notice
  // and start again rather than coordinate on a file nobody else sees.  File
  // systems that cannot replace a file under an open handle answer true.
  virtual bool IsSameFile(int32_t, const std::string&) { return true; }

  // Outside the numbered slots too: a text that changes whenever the named
  // file changes, or for the empty name whenever files are added to the
  // root folder, removed from it or renamed in it; equal texts promise that
  // nothing changed.  Empty when the file system cannot tell cheaply, or
  // not yet: the caller then looks at the files themselves.
  virtual std::string ChangeMark(const std::string&) { return std::string(); }

  // Outside the numbered slots too: whether transfers through the handle
  // test other handles' byte-range locks first (where the file system tests
  // them at all).  Switched off by the page manager for the paged files of
  // tables (see TVlnPageManager::OpenStorage).
  virtual void SetLockTests(int32_t, bool) {}

  // Outside the numbered slots too: the aligned block in which part of a
  // page is worth writing alone (the page cache writes only the changed
  // blocks of a tile); 0 when only whole pages are: a file system that keeps
  // pages of its own would have to read the rest of the page to write a part.
  virtual int32_t GetWriteUnit() { return 0; }

  bool FileExists(const std::string& name);
  // True when any of the names is a file, as FileExists tells; names of one
  // folder that differ only in a few characters (a table's marks) are
  // answered by one look at the folder.
  bool AnyFileExists(const std::vector<std::string>& names);

 protected:
  // Outside the numbered slots: true when the name, exactly as written, is a
  // file, found without listing its folder; false when it is not or the file
  // system cannot tell cheaply.  Lets FileExists skip the listing for the
  // files that are there; the listing stays the answer for the others, as a
  // name may be there in another case.
  virtual bool IsFileAsWritten(const std::string&) { return false; }

 public:
  // Shared by every encrypted stream write on this object (one write carries
  // at most kScratchSize bytes).
  uint8_t* ScratchBuffer() { return scratch_.data(); }

 private:
  std::vector<uint8_t> scratch_;
};
