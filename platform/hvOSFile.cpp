#include "platform/hvOSFile.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/VlnFileHelpers.h"
#include "foundation/hvObject.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSPath.h"

namespace {

// Offsets past kShareLockBase.  Every handle holds a shared lock on the bytes
// of its access and of what it denies; the gate is taken exclusively while an
// open, delete or rename decides.
enum : off_t { kGate = 0, kHasRead = 1, kHasWrite = 2, kDenyRead = 3, kDenyWrite = 4 };

// Upper bound of the wait for the gate, which is held for a few system calls
// only: 10000 tries 200 microseconds apart.
constexpr int kGateTries = 10000;
constexpr useconds_t kGatePauseMicros = 200;

// More attempts are only needed when the file is unlinked or replaced between
// opening it and being granted the open.
constexpr int kOpenAttempts = 8;

struct OpenFile {
  OpenFile(int f, bool r, bool w, bool x, std::string p)
      : fd(f), canRead(r), canWrite(w), exclusiveLocks(x), path(std::move(p)) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  const int fd;
  const bool canRead;
  const bool canWrite;
  const bool exclusiveLocks;  // the descriptor is writable, so its locks are write locks
  const std::string path;     // native, as opened
  std::mutex rangesMutex;
  std::vector<std::pair<int64_t, int64_t>> ranges;  // locked by this handle, [from, to)
  std::atomic<bool> lockTests{true};                 // transfers test other handles' locks
};

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<int32_t, std::shared_ptr<OpenFile>> files;
};

std::atomic<ThvFileChangeHook*> changeHook{nullptr};
// Calls inside a hook: a hook is replaced only once no thread (the unlock
// thread among them) is still inside the one it replaces.
std::atomic<int> hookCalls{0};

struct HookCall {
  HookCall() { hookCalls.fetch_add(1); }
  ~HookCall() { hookCalls.fetch_sub(1); }
};

// Asks the test hook, if any: true to go on; false with the error set.
bool HookAllows(const ThvFileChangeEvent& event) {
  if (!changeHook.load(std::memory_order_relaxed)) return true;
  HookCall call;
  ThvFileChangeHook* hook = changeHook.load();
  if (!hook) return true;
  const int err = hook->Before(event);
  if (err == 0) return true;
  hvSetLastError(hvErrorFromErrno(err));
  return false;
}

std::atomic<ThvFileReadHook*> readHook{nullptr};

bool ReadHookAllows(const std::string& path, int64_t pos, int32_t count) {
  if (!readHook.load(std::memory_order_relaxed)) return true;
  HookCall call;
  ThvFileReadHook* hook = readHook.load();
  if (!hook) return true;
  const int err = hook->BeforeRead(path, pos, count);
  if (err == 0) return true;
  hvSetLastError(hvErrorFromErrno(err));
  return false;
}

void HookDone(const ThvFileChangeEvent& event) {
  if (!changeHook.load(std::memory_order_relaxed)) return;
  HookCall call;
  if (ThvFileChangeHook* hook = changeHook.load()) hook->After(event);
}

// Never destroyed: handles may still be closed by objects that are freed
// while the program ends.
//
// A forked child gives up the files its parent had open: it opens what it
// needs itself, and a description it kept open would outlive the parent's
// close (the parent could no longer delete a journal it closed, and the
// handle's share locks would stay).  The child starts with an empty table;
// each inherited descriptor is turned into one on /dev/null, so that its
// number is not taken by a file the child opens and any use of an old
// handle fails.  Opening and closing run in the fork section (shared), which
// a fork takes alone, so that no descriptor is between the system and the
// table when the child is made.  A fork waits for that a moment only: a
// thread that cannot finish its open (it waits for another fork handler)
// must not hold the fork up for ever; the child then keeps what it cannot
// be sure of.
//
// Until the child has replaced them, its inherited descriptors keep the
// parent's open file descriptions alive, and with them their locks: a file
// the parent closes meanwhile would still count as open (its share locks
// stay), so the parent could not delete a journal it had just closed.  The
// parent therefore holds the fork section until the child reports, through
// a pipe, that it has let go of them (or a few seconds have passed).
void PrepareFork();
void ResumeAfterFork();
void ForgetInheritedHandles();

HandleTable*& CurrentTable() {
  static HandleTable* table = [] {
    ::pthread_atfork(PrepareFork, ResumeAfterFork, ForgetInheritedHandles);
    return new HandleTable;
  }();
  return table;
}

HandleTable& Handles() { return *CurrentTable(); }

std::shared_timed_mutex*& ForkSectionPointer() {
  static auto* section = new std::shared_timed_mutex;
  return section;
}

std::shared_timed_mutex& ForkSection() { return *ForkSectionPointer(); }

bool forkSectionHeld = false;  // by the forking thread, from prepare to resume
// The child's report that it has given up the inherited descriptions: read
// end, write end; per forking thread.
thread_local int forkReport[2] = {-1, -1};
constexpr int kChildReportWaitMs = 5000;

void PrepareFork() {
  forkSectionHeld = ForkSection().try_lock_for(std::chrono::milliseconds(200));
  if (::pipe2(forkReport, O_CLOEXEC) != 0) forkReport[0] = forkReport[1] = -1;
}

void ResumeAfterFork() {
  if (forkReport[1] >= 0) ::close(forkReport[1]);
  if (forkReport[0] >= 0) {
    // A byte when the child is done; end of file when it has died (or was
    // never made): either way nothing of ours is held by it any more.
    pollfd report{forkReport[0], POLLIN, 0};
    while (::poll(&report, 1, kChildReportWaitMs) < 0 && errno == EINTR) {
    }
    ::close(forkReport[0]);
  }
  forkReport[0] = forkReport[1] = -1;
  if (forkSectionHeld) ForkSection().unlock();
  forkSectionHeld = false;
}

void ReportInheritedHandlesGone() {
  if (forkReport[0] >= 0) ::close(forkReport[0]);
  if (forkReport[1] >= 0) {
    const char done = 1;
    if (::write(forkReport[1], &done, 1) != 1) {
    }
    ::close(forkReport[1]);
  }
  forkReport[0] = forkReport[1] = -1;
}

void ForgetInheritedHandles() {
  // Hook calls in flight in the parent's other threads do not exist here.
  hookCalls.store(0);
  // The old table and its files are kept, never destroyed: destroying a file
  // would close its number.
  HandleTable* inherited = CurrentTable();
  CurrentTable() = new HandleTable;
  // A table mutex held at the fork stays held here (its holder is not in
  // this process); with the fork section held nobody was changing the table.
  const bool locked = inherited->mutex.try_lock();
  if (locked || forkSectionHeld) {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
      for (const auto& [handle, file] : inherited->files) ::dup3(null, file->fd, O_CLOEXEC);
      ::close(null);
    }
  }
  if (locked) inherited->mutex.unlock();
  ReportInheritedHandlesGone();
  // The section was taken by a thread of the parent: the child's only thread
  // cannot give it back, so it starts with one of its own.
  ForkSectionPointer() = new std::shared_timed_mutex;
  forkSectionHeld = false;
}

std::shared_ptr<OpenFile> Find(int32_t handle) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.files.find(handle);
  if (it == t.files.end()) {
    hvSetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

bool SetLock(int fd, short type, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when a handle other than fd's holds a lock that a lock of this type on
// the range would conflict with.
bool OthersHold(int fd, short type, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool TakeGate(int fd) {
  for (int i = 0; i < kGateTries; ++i) {
    if (SetLock(fd, F_WRLCK, kShareLockBase + kGate, 1)) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    ::usleep(kGatePauseMicros);
  }
  return false;
}

void ReleaseGate(int fd) { SetLock(fd, F_UNLCK, kShareLockBase + kGate, 1); }

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsLockRefusal(int err) { return err == EAGAIN || err == EACCES; }

// Owns a descriptor until it is handed on.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens a descriptor on path for reading and writing, or for reading only
// when the file refuses writing and write access is not needed.
int OpenDescriptor(const std::string& path, int extraFlags, bool needWrite, bool& writable) {
  writable = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | extraFlags, 0666);
  if (fd < 0 && !needWrite && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
  }
  return fd;
}

int32_t OpenWithSharing(const std::string& name, int access, int share, bool create) {
  std::shared_lock<std::shared_timed_mutex> forkSection(ForkSection());
  std::string path = hvResolveNativePath(name);
  if (path.empty()) {
    hvSetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  const bool wantRead = access == 0 || access == 2;
  const bool wantWrite = access == 1 || access == 2;
  const bool denyRead = share <= 1 || share == 3;
  const bool denyWrite = share <= 2;

  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    bool writable = false;
    Descriptor fd(OpenDescriptor(path, create ? O_CREAT : 0, wantWrite, writable));
    if (fd.get() < 0) {
      hvSetLastError(hvErrorFromErrnoForPath(errno, path.c_str()));
      return -1;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
      hvSetLastError(ERROR_ACCESS_DENIED);
      return -1;
    }
    // A read-only descriptor cannot take the exclusive gate; its shared locks
    // below are taken before the others are tested, so a race with another
    // open can only refuse both, never grant both.
    if (writable && !TakeGate(fd.get())) {
      hvSetLastError(ERROR_SHARING_VIOLATION);
      return -1;
    }
    const std::pair<bool, off_t> own[] = {
        {wantRead, kHasRead}, {wantWrite, kHasWrite}, {denyRead, kDenyRead}, {denyWrite, kDenyWrite}};
    for (const auto& [wanted, offset] : own) {
      if (wanted && !SetLock(fd.get(), F_RDLCK, kShareLockBase + offset, 1)) {
        hvSetLastError(IsLockRefusal(errno) ? ERROR_SHARING_VIOLATION : hvErrorFromErrno(errno));
        return -1;
      }
    }
    auto othersHold = [&](off_t offset) { return OthersHold(fd.get(), F_WRLCK, kShareLockBase + offset, 1); };
    if ((wantRead && othersHold(kDenyRead)) || (wantWrite && othersHold(kDenyWrite)) ||
        (denyRead && othersHold(kHasRead)) || (denyWrite && othersHold(kHasWrite))) {
      hvSetLastError(ERROR_SHARING_VIOLATION);
      return -1;  // closing the descriptor drops its locks
    }
    if (!SameFile(fd.get(), path)) continue;  // deleted or replaced meanwhile
    const ThvFileChangeEvent created{ThvFileChange::Create, path};
    if (create && !HookAllows(created)) return -1;
    if (create && ::ftruncate(fd.get(), 0) != 0) {
      hvSetLastError(hvErrorFromErrno(errno));
      return -1;
    }
    if (create) HookDone(created);
    if (writable) ReleaseGate(fd.get());

    int raw = fd.release();
    auto file = std::make_shared<OpenFile>(raw, wantRead, wantWrite, writable, path);
    // A handle that denies both reading and writing is the file's only one
    // while it stays open: no other handle can lock its bytes, so testing
    // for such locks before each transfer would only cost a system call.
    if (denyRead && denyWrite) file->lockTests.store(false, std::memory_order_relaxed);
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.mutex);
    t.files[raw + 1] = std::move(file);
    hvSetLastError(ERROR_SUCCESS);
    return raw + 1;
  }
  hvSetLastError(ERROR_SHARING_VIOLATION);
  return -1;
}

// Holds the gate of a file that is about to be deleted or renamed and tells
// whether any handle has it open.  The probe opens the name before it waits
// for the gate; by the time it has the gate the file it opened may already be
// gone and another one stand under the name, whose handles it cannot see.
// Unlinking or renaming then would take the new file away from under them,
// so the caller starts again unless the name still leads to the probed file.
class InUseProbe {
 public:
  explicit InUseProbe(const std::string& path) : path_(path) {
    bool writable = false;
    fd_ = OpenDescriptor(path, 0, false, writable);
    vanished_ = fd_ < 0 && errno == ENOENT;
    if (fd_ >= 0 && writable) gated_ = TakeGate(fd_);
    if (fd_ >= 0 && writable && !gated_) busy_ = true;
  }
  ~InUseProbe() {
    if (fd_ >= 0) ::close(fd_);
  }
  InUseProbe(const InUseProbe&) = delete;
  InUseProbe& operator=(const InUseProbe&) = delete;

  bool InUse() const {
    return busy_ || (fd_ >= 0 && OthersHold(fd_, F_WRLCK, kShareLockBase + kHasRead, 2));
  }
  // True when the name leads elsewhere now, or led nowhere when the probe
  // opened it (another file may have come since).  A file that could not be
  // opened for other reasons is not gated, and nothing can be said about it.
  bool Stale() const { return vanished_ || (fd_ >= 0 && !SameFile(fd_, path_)); }

 private:
  // Its descriptor holds the gate: a child must not be made while it is
  // open, as the child would keep the gate after the probe let go of it.
  std::shared_lock<std::shared_timed_mutex> forkSection_{ForkSection()};
  std::string path_;
  int fd_ = -1;
  bool vanished_ = false;
  bool gated_ = false;
  bool busy_ = false;
};

}  // namespace

int32_t hvFileCreate(const std::string& name) {
  return OpenWithSharing(name, fmOpenReadWrite, fmShareExclusive >> 4, true);
}

int32_t hvFileOpen(const std::string& name, uint8_t mode) {
  int access = mode & 0x03;
  int share = mode >> 4;
  if (access == 3 || share > 4) {
    hvSetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return OpenWithSharing(name, access, share, false);
}

bool hvFileClose(int32_t handle) {
  std::shared_lock<std::shared_timed_mutex> forkSection(ForkSection());
  std::shared_ptr<OpenFile> file;
  {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.files.find(handle);
    if (it == t.files.end()) {
      hvSetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    file = std::move(it->second);
    t.files.erase(it);
  }
  file.reset();  // inside the fork section: a child never inherits it half closed
  return true;  // the descriptor closes with the last user of the entry
}

bool hvFileSync(int32_t handle) {
  std::shared_ptr<OpenFile> f = Find(handle);
  if (!f) return false;
  const ThvFileChangeEvent event{ThvFileChange::Sync, f->path};
  if (!HookAllows(event)) return false;
  while (::fdatasync(f->fd) != 0) {
    if (errno == EINTR) continue;
    hvSetLastErrorFromErrno();
    return false;
  }
  HookDone(event);
  return true;
}

bool hvSyncFolderOf(const std::string& name) {
  std::string path = hvResolveNativePath(name);
  const size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
  const ThvFileChangeEvent event{ThvFileChange::SyncFolder, folder};
  if (!HookAllows(event)) return false;
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    hvSetLastError(hvErrorFromErrnoForPath(errno, folder.c_str()));
    return false;
  }
  while (::fsync(fd.get()) != 0) {
    if (errno == EINTR) continue;
    hvSetLastErrorFromErrno();
    return false;
  }
  HookDone(event);
  return true;
}

void hvSetFileChangeHook(ThvFileChangeHook* hook) {
  changeHook.store(hook);
  while (hookCalls.load() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void hvSetFileReadHook(ThvFileReadHook* hook) {
  readHook.store(hook);
  while (hookCalls.load() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

bool hvFileIsNamed(int32_t handle, const std::string& name) {
  std::shared_ptr<OpenFile> f = Find(handle);
  if (!f) return false;
  std::string path = hvResolveNativePath(name);
  return !path.empty() && SameFile(f->fd, path);
}

namespace {

// What a read and a write check before touching the file: the handle, its
// access, the arguments and, since Windows locks are mandatory, other
// handles' locks on the bytes.  Returns the open file, or nothing with
// `result` set to what the transfer answers.
std::shared_ptr<OpenFile> PrepareTransfer(int32_t handle, bool write, int64_t pos, int32_t count, int32_t& result) {
  result = -1;
  std::shared_ptr<OpenFile> f = Find(handle);
  if (!f) return nullptr;
  if (!(write ? f->canWrite : f->canRead)) {
    hvSetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (count < 0) {
    hvSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  result = 0;
  if (pos < 0) {
    hvSetLastError(ERROR_NEGATIVE_SEEK);
    return nullptr;
  }
  if (count == 0) return nullptr;
  if (f->lockTests.load(std::memory_order_relaxed) && OthersHold(f->fd, write ? F_WRLCK : F_RDLCK, pos, count)) {
    hvSetLastError(ERROR_LOCK_VIOLATION);
    result = -1;
    return nullptr;
  }
  return f;
}

}  // namespace

int32_t hvFileRead(int32_t handle, void* buffer, int64_t pos, int32_t count) {
  int32_t result;
  std::shared_ptr<OpenFile> f = PrepareTransfer(handle, false, pos, count, result);
  if (!f) return result;
  if (!ReadHookAllows(f->path, pos, count)) return -1;
  auto* p = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(f->fd, p + done, static_cast<size_t>(count - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      hvSetLastErrorFromErrno();
      return -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t hvFileWrite(int32_t handle, const void* buffer, int64_t pos, int32_t count) {
  int32_t result;
  std::shared_ptr<OpenFile> f = PrepareTransfer(handle, true, pos, count, result);
  if (!f) return result;
  ThvFileChangeEvent event{ThvFileChange::Write, f->path};
  event.pos = pos;
  event.count = count;
  event.data = buffer;
  if (!HookAllows(event)) return -1;
  const auto* p = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(f->fd, p + done, static_cast<size_t>(count - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      hvSetLastErrorFromErrno();
      return -1;
    }
    done += static_cast<int32_t>(n);
  }
  HookDone(event);
  return done;
}

void hvFileSetLockTests(int32_t handle, bool on) {
  if (std::shared_ptr<OpenFile> f = Find(handle)) f->lockTests.store(on, std::memory_order_relaxed);
}

int64_t hvGetFileSize64(int32_t handle) {
  std::shared_ptr<OpenFile> f = Find(handle);
  if (f) {
    struct stat st;
    if (::fstat(f->fd, &st) == 0) return st.st_size;
    hvSetLastErrorFromErrno();
  }
  char text[80];
  std::snprintf(text, sizeof text, "Windows cannot determine file size (%d).", hvGetLastError());
  throw Exception(std::string(text));
}

bool hvTruncateFile(int32_t handle, int64_t size) {
  std::shared_ptr<OpenFile> f = Find(handle);
  if (!f) return false;
  if (!f->canWrite) {
    hvSetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (size < 0) {
    hvSetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  ThvFileChangeEvent event{ThvFileChange::SetSize, f->path};
  event.pos = size;
  if (!HookAllows(event)) return false;
  if (::ftruncate(f->fd, size) != 0) {
    hvSetLastErrorFromErrno();
    return false;
  }
  HookDone(event);
  return true;
}

bool hvLockFileRange(int32_t handle, int64_t from, int64_t to) {
  std::shared_ptr<OpenFile> f = Find(handle);
  if (!f) return false;
  if (from < 0 || to <= from || to > kShareLockBase) {
    hvSetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> guard(f->rangesMutex);
  for (const auto& [a, b] : f->ranges) {
    if (from < b && a < to) {
      hvSetLastError(ERROR_LOCK_VIOLATION);
      return false;
    }
  }
  if (!SetLock(f->fd, f->exclusiveLocks ? F_WRLCK : F_RDLCK, from, to - from)) {
    hvSetLastError(IsLockRefusal(errno) ? ERROR_LOCK_VIOLATION : hvErrorFromErrno(errno));
    return false;
  }
  f->ranges.emplace_back(from, to);
  return true;
}

bool hvUnlockFileRange(int32_t handle, int64_t from, int64_t to) {
  std::shared_ptr<OpenFile> f = Find(handle);
  if (!f) return false;
  std::lock_guard<std::mutex> guard(f->rangesMutex);
  for (auto it = f->ranges.begin(); it != f->ranges.end(); ++it) {
    if (it->first == from && it->second == to) {
      if (!SetLock(f->fd, F_UNLCK, from, to - from)) {
        hvSetLastErrorFromErrno();
        return false;
      }
      f->ranges.erase(it);
      return true;
    }
  }
  hvSetLastError(ERROR_NOT_LOCKED);
  return false;
}

bool hvDeleteFile(const std::string& name) {
  std::string path = hvResolveNativePath(name);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      hvSetLastError(hvErrorFromErrnoForPath(errno, path.c_str()));
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      hvSetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    std::unique_ptr<InUseProbe> probe;
    if (S_ISREG(st.st_mode)) {
      probe = std::make_unique<InUseProbe>(path);
      if (probe->Stale()) continue;  // replaced meanwhile: decide on the new file
      if (probe->InUse()) {
        hvSetLastError(ERROR_SHARING_VIOLATION);
        return false;
      }
    }
    const ThvFileChangeEvent event{ThvFileChange::Delete, path};
    if (!HookAllows(event)) return false;
    if (::unlink(path.c_str()) != 0) {
      hvSetLastError(hvErrorFromErrnoForPath(errno, path.c_str()));
      return false;
    }
    HookDone(event);
    return true;
  }
  hvSetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

bool hvRenameFile(const std::string& oldName, const std::string& newName) {
  std::string from = hvResolveNativePath(oldName);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    struct stat src;
    if (::lstat(from.c_str(), &src) != 0) {
      hvSetLastError(hvErrorFromErrnoForPath(errno, from.c_str()));
      return false;
    }
    std::string to = hvResolveNativePath(newName);
    struct stat dst;
    if (::lstat(to.c_str(), &dst) == 0) {
      if (dst.st_dev != src.st_dev || dst.st_ino != src.st_ino) {
        hvSetLastError(ERROR_ALREADY_EXISTS);
        return false;
      }
      // The same file under another case: rename it to the case given.
      std::string given = NativeFileName(newName);
      size_t cut = given.find_last_of('/');
      std::string last = cut == std::string::npos ? given : given.substr(cut + 1);
      size_t toCut = to.find_last_of('/');
      to = (toCut == std::string::npos ? std::string() : to.substr(0, toCut + 1)) + last;
      if (to == from) return true;
    }
    std::unique_ptr<InUseProbe> probe;
    if (S_ISREG(src.st_mode)) {
      probe = std::make_unique<InUseProbe>(from);
      if (probe->Stale()) continue;  // replaced meanwhile: decide on the new file
      if (probe->InUse()) {
        hvSetLastError(ERROR_SHARING_VIOLATION);
        return false;
      }
    }
    ThvFileChangeEvent event{ThvFileChange::Rename, from};
    event.newPath = to;
    if (!HookAllows(event)) return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      int err = errno;
      if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace rename: test, then rename.
        if (::lstat(to.c_str(), &dst) == 0) {
          hvSetLastError(ERROR_ALREADY_EXISTS);
          return false;
        }
        if (::rename(from.c_str(), to.c_str()) == 0) {
          HookDone(event);
          return true;
        }
        err = errno;
      }
      hvSetLastError(hvErrorFromErrnoForPath(err, to.c_str()));
      return false;
    }
    HookDone(event);
    return true;
  }
  hvSetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

bool hvReplaceFile(const std::string& source, const std::string& target) {
  std::string from = hvResolveNativePath(source);
  std::string to = hvResolveNativePath(target);
  ThvFileChangeEvent event{ThvFileChange::Rename, from};
  event.newPath = to;
  if (!HookAllows(event)) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    hvSetLastError(hvErrorFromErrnoForPath(errno, to.c_str()));
    return false;
  }
  HookDone(event);
  return true;
}
