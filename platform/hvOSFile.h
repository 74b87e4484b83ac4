// Files of the operating system with the behaviour the engine was built on:
// per-handle exclusive byte-range locks that other handles meet as errors,
// and open modes that share or deny the file to other opens.  This is the one
// lock primitive of the engine: the lock file, the compound file and the
// tables all lock through it.
//
// Handles are small positive integers (never 0: descriptor 0 is valid on
// Linux, so a handle is the descriptor + 1); -1 means failure, and the reason
// is in hvGetLastError as a Windows error code (hvErrorCodes.h).  Names are
// engine names (Windows-1252, either delimiter, found without regard to case;
// see hvOSPath.h).
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK): they belong
// to the handle, so two handles of one process exclude each other, closing any
// other descriptor of the file keeps them, and they vanish when their handle
// is closed or the process ends.  As on Windows they never wait, a handle may
// not lock bytes it already holds (33), and an unlock must name exactly a
// range that was locked (158).  Linux locks are advisory, so hvFileRead and
// hvFileWrite test the range first: bytes locked by another handle refuse the
// transfer with 33, the lock violation the engine tells apart.
//
// Read-only handles: the descriptor is opened for reading and writing
// whenever the file allows it (writing through a read-only handle is still
// refused with 5), so a read-only handle takes the same exclusive locks.
// Where the file cannot be opened for writing, the handle falls back to a
// read-only descriptor whose locks are shared ones: they still keep other
// handles from writing and from locking those bytes, but not from reading
// them or from another read-only fallback handle's shared lock.
//
// Open modes (one byte): bits 0-1 the access (0 read, 1 write, 2 both),
// bits 4-7 the sharing (0 and 1 exclusive, 2 deny write, 3 deny read, 4 deny
// none).  An open that the sharing of an existing handle (of any process)
// forbids, or whose own sharing forbids an existing handle's access, fails
// with 32.  The sharing is kept as shared locks on reserved bytes at
// kShareLockBase, far past any data, and checked under a short exclusive
// "gate" lock there so that two opens decide one after the other.  Deleting
// or renaming a file that any handle holds open also fails with 32, as it
// does on Windows, so a process never keeps working on a file that another
// one has unlinked.
#pragma once

#include <cstdint>
#include <string>

// Open modes.
enum : uint8_t {
  fmOpenRead = 0x00,
  fmOpenWrite = 0x01,
  fmOpenReadWrite = 0x02,
  fmShareExclusive = 0x10,
  fmShareDenyWrite = 0x20,
  fmShareDenyRead = 0x30,
  fmShareDenyNone = 0x40,
};

// Where the sharing locks live.  Byte-range locks of callers must end at or
// before it.
constexpr int64_t kShareLockBase = INT64_C(0x7FFFFFFF00000000);

// Creates the file or truncates an existing one; read and write access, no
// sharing.  The truncation happens only once the open is granted.
int32_t hvFileCreate(const std::string& name);
// Opens an existing file; an access of 3 or a sharing above 4 fails with 87.
int32_t hvFileOpen(const std::string& name, uint8_t mode);
bool hvFileClose(int32_t handle);

// Transfer count bytes at pos.  Reads return fewer at the end of the file.
// -1 on failure (5 without the access, 33 when another handle locks part of
// the range); 0 for a negative position (131), as a failed seek gives.
int32_t hvFileRead(int32_t handle, void* buffer, int64_t pos, int32_t count);
int32_t hvFileWrite(int32_t handle, const void* buffer, int64_t pos, int32_t count);

// The size of an open file; raises Exception "Windows cannot determine file
// size (%d)." with the error code when it cannot be read.
int64_t hvGetFileSize64(int32_t handle);
// Sets the end of the file at size (shorter or longer); needs write access.
bool hvTruncateFile(int32_t handle, int64_t size);

// Whether reads and writes through the handle test other handles' locks on
// their bytes first (on by default).  Off only for files whose every writer
// is excluded by a lock of their owner's and whose bytes nobody locks: the
// test would only repeat what that lock settled, at a system call per
// transfer.
void hvFileSetLockTests(int32_t handle, bool on);

// Puts the file's written data on disk (fdatasync); false with the last
// error set when the system cannot.
bool hvFileSync(int32_t handle);

// True when the name still leads to the very file the handle has open (same
// device and inode): false once the file was unlinked or replaced by another
// under its name.
bool hvFileIsNamed(int32_t handle, const std::string& name);

// Lock or unlock the bytes from `from` up to but not including `to`.
bool hvLockFileRange(int32_t handle, int64_t from, int64_t to);
bool hvUnlockFileRange(int32_t handle, int64_t from, int64_t to);

// Deleting a directory fails with 5; renaming onto an existing name fails
// with 183 (changing only the case of a name is allowed).
bool hvDeleteFile(const std::string& name);
bool hvRenameFile(const std::string& oldName, const std::string& newName);
// Renames `source` onto `target`, replacing a file already there in one
// step (readers see the old file or the new one, never a mix).  Meant for a
// file of one's own that was written beside the target; no sharing check.
bool hvReplaceFile(const std::string& source, const std::string& target);

// Puts the entries of the folder holding `name` on disk (fsync of the
// folder): a file created, renamed or deleted there survives a power loss
// only after this.  False with the last error set when the system cannot.
bool hvSyncFolderOf(const std::string& name);

// Tests see every change to files before it is made and may refuse it: the
// power-loss and I/O-fault simulations of the storage tests.  `path` is the
// native path (the one the handle was opened with), `newPath` a rename's
// target.  Before returns 0 to let the change go on, or the errno it fails
// with; After follows a change that was made.  One hook per process, none by
// default; it is called outside every lock of this unit.
enum class ThvFileChange : uint8_t { Write, SetSize, Sync, Create, Delete, Rename, SyncFolder };
struct ThvFileChangeEvent {
  ThvFileChange kind;
  std::string path;
  std::string newPath{};  // Rename: the new name
  int64_t pos = 0;  // Write: where; SetSize: the new size
  int32_t count = 0;
  const void* data = nullptr;
};
class ThvFileChangeHook {
 public:
  virtual ~ThvFileChangeHook() = default;
  virtual int Before(const ThvFileChangeEvent& event) = 0;
  virtual void After(const ThvFileChangeEvent& /*event*/) {}
};
void hvSetFileChangeHook(ThvFileChangeHook* hook);

// Tests may make reads fail as a failing disk would (the read faults of the
// I/O tests): BeforeRead returns 0 to let the read go on, or the errno it
// fails with.  One per process, none by default; kept apart from the change
// hook, whose recorders see changes only.  Called outside every lock of this
// unit.
class ThvFileReadHook {
 public:
  virtual ~ThvFileReadHook() = default;
  virtual int BeforeRead(const std::string& path, int64_t pos, int32_t count) = 0;
};
void hvSetFileReadHook(ThvFileReadHook* hook);
