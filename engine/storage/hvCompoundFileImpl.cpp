// One open compound file: page chains, locks between processes, brackets
// between clients of this process, commit, the idle-release thread and the
// process-wide list of open files.  See hvCompoundFileImpl.h for the rules
// and hvCompoundFile.h for the format.
#include "engine/storage/hvCompoundFileImpl.h"

#include <cstring>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/storage/VlnForkGate.h"
#include "engine/storage/VlnLockWait.h"
#include "engine/storage/VlnPageMan.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

namespace {

constexpr int64_t kPage = kCompoundPageSize;
constexpr int kFindPatternMax = 259;
constexpr int32_t kInvalidDataError = 13;  // a file that is not what it should be

std::string Utf8(const std::string& ansi) { return hvAnsiToUtf8(ansi); }

std::string SystemMessage(int32_t code) { return "system error " + std::to_string(code); }

thread_local uint64_t lockRefusalsOnThisThread = 0;
std::atomic<int> lockRetries{ThvCompoundFileImpl::kLockRetries};

bool IsDelimiter(char c) { return c == '\\' || c == '/'; }

// Everything before the last delimiter, keeping the delimiter when it
// follows another delimiter or a drive colon or starts the path ("\a" gives
// "\", "C:\" stays "C:\"); "" for a bare name.
std::string ExtractDir(const std::string& path) {
  size_t i = path.find_last_of("\\/:");
  if (i == std::string::npos) return std::string();
  size_t keep = i + 1;
  if (i > 0 && IsDelimiter(path[i]) && !IsDelimiter(path[i - 1]) && path[i - 1] != ':') keep = i;
  return path.substr(0, keep);
}

std::string ExtractName(const std::string& path) {
  size_t i = path.find_last_of("\\/:");
  return i == std::string::npos ? path : path.substr(i + 1);
}

bool IsRootPath(const std::string& path) { return path.empty() || (path.size() == 1 && IsDelimiter(path[0])); }

// A name a new entry may carry.
bool IsValidEntryName(const std::string& name) {
  if (name.empty()) return false;
  return name.find_first_of("*?") == std::string::npos;
}

std::string StripTrailingDelimiter(const std::string& path) {
  if (path.size() > 1 && IsDelimiter(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

// What a search keeps between FindFirst and FindNext.
class ThvCompoundFindState : public ThvFindState {
 public:
  std::string dirPath;
  std::string pattern;
  int32_t index = -1;
};

}  // namespace

// --- brackets of a scope ----------------------------------------------------

ThvCompoundBracket::ThvCompoundBracket(ThvCompoundFileImpl& file, int32_t client, bool write)
    : file_(file), client_(client), write_(write), open_(write ? file.BeginWrite(client) : file.BeginRead(client)) {}

ThvCompoundBracket::~ThvCompoundBracket() {
  if (!open_) return;
  try {
    if (write_)
      file_.EndWrite(client_);
    else
      file_.EndRead(client_);
  } catch (...) {
    // cannot happen: the bracket was opened
  }
}

// --- the background thread ------------------------------------------------

ThvCompoundFileThread::ThvCompoundFileThread(ThvCompoundFileImpl* file) : file_(file) {
  VlnGuardBackgroundPassForks();
  thread_ = std::thread([this] { Execute(); });
}

ThvCompoundFileThread::~ThvCompoundFileThread() { Terminate(); }

void ThvCompoundFileThread::Terminate() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ThvCompoundFileThread::Execute() {
  std::unique_lock<std::mutex> guard(mutex_);
  for (;;) {
    wake_.wait_for(guard, std::chrono::milliseconds(kIntervalMs), [this] { return terminated_; });
    if (terminated_) return;
    guard.unlock();
    // Never wait for the section: a client working in it is not idle.  A
    // commit in the pass writes pages and takes memory, so a fork must not
    // cut it off (see VlnForkGate.h).  The gate comes first, as the header
    // asks of every lock a pass may wait for: with the section held, a gate
    // held up by a waiting fork would stall a client that holds the page
    // manager's lock and waits for the section, while the unlock pass,
    // inside the gate, waits for that lock.
    {
      TVlnBackgroundPass gate = VlnEnterBackgroundPass();
      if (file_->cs_.TryEnter()) {
        file_->Quietly(&ThvCompoundFileImpl::IdlePass);
        file_->cs_.Leave();
      }
    }
    guard.lock();
  }
}

// --- construction, creation, open and close --------------------------------

ThvCompoundFileImpl::ThvCompoundFileImpl(const std::string& fileName, bool readOnly, bool exclusive)
    : fileName_(fileName), readOnly_(readOnly), exclusive_(exclusive), journal_(fileName) {}

ThvCompoundFileImpl::~ThvCompoundFileImpl() {
  try {
    Close();
  } catch (...) {
  }
}

void ThvCompoundFileImpl::CreateFile() {
  int32_t h = hvFileCreate(fileName_);
  if (h < 0) throw EInOutError("Cannot create file " + Utf8(fileName_) + ".", hvGetLastError());
  uint8_t head[kHeaderSize + 8] = {};
  ThvMemory::WriteCardinal(head, kHeaderMagic, kCompoundMagic);
  ThvMemory::WriteCardinal(head, kHeaderVersion, kCompoundVersion);
  ThvMemory::WriteInteger(head, kHeaderPageSize, kCompoundPageSize);
  ThvMemory::WriteInteger(head, kHeaderPageCount, 2);
  ThvMemory::WriteInteger(head, kHeaderRootSize, kDirEntrySize);
  ThvMemory::WriteInteger(head, kHeaderFreeHead, kNoPage);
  ThvMemory::WriteCardinal(head, kHeaderChangeCounter, 0);
  ThvMemory::WriteInteger(head, kHeaderSize, kChainEnd);      // page 0: the chain table
  ThvMemory::WriteInteger(head, kHeaderSize + 4, kChainEnd);  // page 1: the root directory
  ThvCompoundEntry freeRoot;
  uint8_t root[kDirEntrySize];
  hvEncodeCompoundEntry(freeRoot, root);
  bool ok = hvFileWrite(h, head, 0, sizeof head) == static_cast<int32_t>(sizeof head) &&
            hvFileWrite(h, root, kPage, kDirEntrySize) == kDirEntrySize;
  int32_t code = hvGetLastError();
  hvFileClose(h);
  if (!ok) throw EInOutError("Cannot create file " + Utf8(fileName_) + ".", code);
}

void ThvCompoundFileImpl::OpenFile(int32_t client) {
  uint8_t mode = (readOnly_ ? fmOpenRead : fmOpenReadWrite) | (exclusive_ ? fmShareExclusive : fmShareDenyNone);
  handle_ = hvFileOpen(fileName_, mode);
  if (handle_ < 0) throw EInOutError("Cannot open file " + Utf8(fileName_) + ".", hvGetLastError());
  // Every transfer runs under the lock bytes (a writer holds all ten) and
  // none touches them or any other locked byte (page 0 skips 768 to 1023),
  // so asking the system about other handles' locks first would only repeat
  // what the lock settled.
  hvFileSetLockTests(handle_, false);
  try {
    ThvLock lock(cs_);
    if (LockFile(false) != 0)
      throw EInOutError("Cannot lock file " + Utf8(fileName_) + ".", ERROR_SHARING_VIOLATION);
    lockState_ = lsRead;
    SetBracketCounts(Slot(client), 1, 0);
    std::exception_ptr failed;
    try {
      if (!RecoverHotJournal())
        throw EInOutError("Cannot lock file " + Utf8(fileName_) + ".", ERROR_SHARING_VIOLATION);
      uint8_t head[kHeaderUsedBytes] = {};
      int32_t n = hvFileRead(handle_, head, 0, kHeaderUsedBytes);
      if (n != kHeaderUsedBytes || ThvMemory::ReadCardinal(head, kHeaderMagic) != kCompoundMagic)
        throw EInOutError("File " + Utf8(fileName_) + " is not a valid Halvane Compound file.", kInvalidDataError);
      uint32_t version = ThvMemory::ReadCardinal(head, kHeaderVersion);
      if (version > kCompoundVersion)
        throw EInOutError("Do not support Halvane Compound file version " + std::to_string(version) + " (" +
                              Utf8(fileName_) + ").",
                          kInvalidDataError);
      chainTable_ = new ThvVirtualFile(this, ThvVirtualFile::Role::ChainTable, kHeaderSize + 8, 0);
      openObjects_.Add(chainTable_);
      root_ = new ThvVirtualDirectory(this, ThvVirtualFile::Role::Root, 0, 1);
      openObjects_.Add(root_);
      LoadHeader();
      counterKnown_ = true;
    } catch (...) {
      failed = std::current_exception();
    }
    if (lockState_ != lsNone) UnlockFile(false);
    SetBracketCounts(Slot(client), 0, 0);
    lockState_ = lsNone;
    if (failed) std::rethrow_exception(failed);
  } catch (...) {
    FreeAllObjects();
    hvFileClose(handle_);
    handle_ = -1;
    throw;
  }
  thread_ = new ThvCompoundFileThread(this);
  std::this_thread::yield();
}

void ThvCompoundFileImpl::Close() {
  if (handle_ < 0) return;
  if (thread_) {
    thread_->Terminate();
    delete thread_;
    thread_ = nullptr;
  }
  std::exception_ptr failed;
  {
    ThvLock lock(cs_);
    try {
      ReleaseIdleLock();
      if (lockState_ != lsNone) throw EInOutError(std::string("Closing compound file with active lock."), 0);
    } catch (...) {
      failed = std::current_exception();
    }
    // Whatever happened, give the file up: pages that were not committed
    // are lost, the locks go with the handle.
    UnlockBytes(0, kLockBytesCount - 1, -1);
    lockState_ = lsNone;
    FreeAllObjects();
    hvFileClose(handle_);
    handle_ = -1;
  }
  if (!backgroundError_.empty()) {
    std::string message = std::move(backgroundError_);
    backgroundError_.clear();
    lostWrites_ = false;
    throw EhvCompoundFileError(message);
  }
  if (lostWrites_) {
    lostWrites_ = false;
    throw EhvCompoundFileError("Fatal compound file error: Changes to " + Utf8(fileName_) +
                               " could not be written and were undone.");
  }
  if (failed) std::rethrow_exception(failed);
}

void ThvCompoundFileImpl::RecordBackgroundError(const std::string& message) {
  if (backgroundError_.empty()) backgroundError_ = message;
  lostWrites_ = true;
}

void ThvCompoundFileImpl::IdleCommitFailed(const std::string& message, uint64_t undoneBefore) {
  if (!idleFailuresCounted_) {
    RecordBackgroundError(message);
    return;
  }
  // The failed commit dropped what waited; counted even when nothing had
  // been journalled yet, so that whoever wrote it sees it is gone.
  if (UndoneSessions() == undoneBefore) undoneSessions_.fetch_add(1, std::memory_order_acq_rel);
}

void ThvCompoundFileImpl::Quietly(void (ThvCompoundFileImpl::*step)()) {
  const uint64_t undoneBefore = UndoneSessions();
  try {
    (this->*step)();
  } catch (const std::exception& e) {
    IdleCommitFailed(e.what(), undoneBefore);
  } catch (...) {
    IdleCommitFailed("Unknown error while committing the compound file.", undoneBefore);
  }
}

void ThvCompoundFileImpl::ReleaseLockBeforeWait() {
  // The caller may hold the page manager's lock or a table's section, both
  // of which come before this section: waiting for it cannot close a circle.
  ThvLock lock(cs_);
  if (handle_ < 0) return;
  Quietly(&ThvCompoundFileImpl::ReleaseIdleLock);
}

void ThvCompoundFileImpl::NoteUnreportedFailure() {
  ThvLock lock(cs_);
  lostWrites_ = true;
}

// --- client slots and brackets ---------------------------------------------

ThvCompoundFileImpl::ClientSlot& ThvCompoundFileImpl::Slot(int32_t client) {
  if (client < 1 || client > static_cast<int32_t>(clients_.size()) || !clients_[client - 1].InUse())
    throw EhvCompoundFileError("Compound file client " + std::to_string(client) + " is not allocated.");
  return clients_[client - 1];
}

void ThvCompoundFileImpl::SetBracketCounts(ClientSlot& s, int read, int write) {
  const bool readBefore = s.readCount > 0, writeBefore = s.writeCount > 0;
  s.readCount = static_cast<int16_t>(read);
  s.writeCount = static_cast<int16_t>(write);
  const bool readAfter = read > 0, writeAfter = write > 0;
  reading_ += static_cast<int>(readAfter) - static_cast<int>(readBefore);
  writing_ += static_cast<int>(writeAfter) - static_cast<int>(writeBefore);
  bracketed_ += static_cast<int>(readAfter || writeAfter) - static_cast<int>(readBefore || writeBefore);
}

int32_t ThvCompoundFileImpl::AllocateClient() {
  ThvLock lock(cs_);
  for (size_t i = 0; i < clients_.size(); ++i) {
    if (!clients_[i].InUse()) {
      SetBracketCounts(clients_[i], 0, 0);
      return static_cast<int32_t>(i + 1);
    }
  }
  size_t first = clients_.size();
  clients_.resize(first + 10);
  SetBracketCounts(clients_[first], 0, 0);
  return static_cast<int32_t>(first + 1);
}

void ThvCompoundFileImpl::FreeClientSlot(int32_t client) {
  ThvLock lock(cs_);
  if (client < 1 || client > static_cast<int32_t>(clients_.size())) return;
  SetBracketCounts(clients_[client - 1], 0, 0);
  clients_[client - 1] = ClientSlot();
}

bool ThvCompoundFileImpl::BeginRead(int32_t client) {
  cs_.Enter();
  try {
    ClientSlot& s = Slot(client);
    if (s.readCount <= 0 && s.writeCount <= 0) {
      if (AnyWriting()) {
        cs_.Leave();
        return false;
      }
      if (lockState_ == lsNone) {
        if (LockFile(false) != 0) {
          cs_.Leave();
          return false;
        }
        lockState_ = lsRead;
        if (!RecoverHotJournal()) {
          cs_.Leave();
          return false;
        }
        CheckChangeCounter();
      }
    }
    EnsureCacheKnown();
    SetBracketCounts(s, s.readCount + 1, s.writeCount);
    return true;
  } catch (...) {
    cs_.Leave();
    throw;
  }
}

bool ThvCompoundFileImpl::BeginWrite(int32_t client) {
  cs_.Enter();
  try {
    ClientSlot& s = Slot(client);
    if (s.writeCount <= 0) {
      if (AnyBracketBesides(s)) {
        cs_.Leave();
        return false;
      }
      CheckWritable();
      if (lockState_ != lsWrite) {
        // A client inside a read bracket keeps its read byte while the write
        // lock is sought, so that its reads never run without a lock; an
        // idle read lock is given up first, as another writer may wait for it.
        const bool keepRead = lockState_ == lsRead && s.readCount > 0;
        if (lockState_ == lsRead && !keepRead) {
          UnlockFile(false);
          lockState_ = lsNone;
        }
        if (LockFile(true) != 0) {
          cs_.Leave();
          return false;
        }
        lockState_ = lsWrite;
        try {
          RecoverHotJournal();
          CheckChangeCounter();
          StartJournalSession();
          WriteHeaderField(kHeaderChangeCounter, ReadHeaderField(kHeaderChangeCounter) + 1);
        } catch (...) {
          RollBackSession();
          DiscardCache();
          DropWriteLock();
          throw;
        }
      }
    }
    EnsureCacheKnown();
    SetBracketCounts(s, s.readCount, s.writeCount + 1);
    writtenSincePass_.store(true, std::memory_order_relaxed);
    return true;
  } catch (...) {
    cs_.Leave();
    throw;
  }
}

// After changes were dropped under a lock that is still held, the cache is
// read again before anyone uses it; under the write lock the counter is
// raised again, so that other processes see what is committed later.
void ThvCompoundFileImpl::EnsureCacheKnown() {
  if (playbackOwed_) PlayBackOwedJournal();
  if (counterKnown_ || lockState_ == lsNone) return;
  if (lockState_ == lsWrite && !journal_.Active()) RecoverHotJournal();
  CheckChangeCounter();
  if (lockState_ == lsWrite) {
    StartJournalSession();
    WriteHeaderField(kHeaderChangeCounter, ReadHeaderField(kHeaderChangeCounter) + 1);
  }
}

void ThvCompoundFileImpl::EndRead(int32_t client) {
  ThvLock lock(cs_);
  ClientSlot& s = Slot(client);
  if (s.readCount <= 0) throw EhvCompoundFileError(std::string("EndRead without BeginRead called."));
  SetBracketCounts(s, s.readCount - 1, s.writeCount);
  cs_.Leave();
}

void ThvCompoundFileImpl::EndWrite(int32_t client) {
  ThvLock lock(cs_);
  ClientSlot& s = Slot(client);
  if (s.writeCount <= 0) throw EhvCompoundFileError(std::string("EndWrite without BeginWrite called."));
  SetBracketCounts(s, s.readCount, s.writeCount - 1);
  if (!AnyWriting()) abandoned_ = false;
  cs_.Leave();
}

// --- operating-system locks ------------------------------------------------

bool ThvCompoundFileImpl::TryLockBytes(bool write) {
  auto lockByte = [this](int i) {
    if (!hvLockFileRange(handle_, kLockBytesStart + i, kLockBytesStart + i + 1)) return false;
    heldBytes_ |= static_cast<uint16_t>(1u << i);
    return true;
  };
  if (!write) return false;  // read locks go byte by byte in LockFile
  uint16_t before = heldBytes_;
  for (int i = 0; i < kLockBytesCount; ++i) {
    if (heldBytes_ & (1u << i)) continue;
    if (!lockByte(i)) {
      for (int j = 0; j < kLockBytesCount; ++j) {
        if ((heldBytes_ & (1u << j)) && !(before & (1u << j))) {
          hvUnlockFileRange(handle_, kLockBytesStart + j, kLockBytesStart + j + 1);
        }
      }
      heldBytes_ = before;
      return false;
    }
  }
  return true;
}

void ThvCompoundFileImpl::UnlockBytes(int first, int last, int keep) {
  for (int i = first; i <= last; ++i) {
    if (i == keep || !(heldBytes_ & (1u << i))) continue;
    hvUnlockFileRange(handle_, kLockBytesStart + i, kLockBytesStart + i + 1);
    heldBytes_ &= static_cast<uint16_t>(~(1u << i));
  }
}

int32_t ThvCompoundFileImpl::LockFile(bool write) {
  if (exclusive_) return 0;
  // Held from the first refusal on (by one waiter at a time; the others
  // try for it at every retry), so that a busy writer commits and lets go.
  bool waiting = false;
  struct WaitEnd {
    int32_t handle;
    bool& held;
    ~WaitEnd() {
      if (held) hvUnlockFileRange(handle, kLockWaitByte, kLockWaitByte + 1);
    }
  } waitEnd{handle_, waiting};
  // The holder lets go without telling anyone: pauses a whole retry apart
  // kept the file idle for most of one after every hand-over.  Short tries
  // find the lock free soon after its release; the retries still bound
  // the wait, as the time their pauses add up to.
  const int64_t waitMicroseconds =
      static_cast<int64_t>(lockRetries.load(std::memory_order_relaxed)) * kLockRetryMicroseconds;
  int64_t paused = 0;
  for (int retry = 0;; ++retry) {
    if (write) {
      // Taken afresh, the write lock waits its turn behind a process that
      // already waits for the file (holds the wait byte): a busy writer that
      // let go for it and took the file straight back would keep it out
      // until its retries ran out.  A process holding a read byte may be
      // what the waiter waits for, and goes on as before.
      if (!waiting && heldBytes_ == 0) waiting = hvLockFileRange(handle_, kLockWaitByte, kLockWaitByte + 1);
      if ((waiting || heldBytes_ != 0) && TryLockBytes(true)) return 0;
    } else {
      for (int b = retry == 0 ? readLockByte_ : kLockBytesStart; b < kLockBytesStart + kLockBytesCount; ++b) {
        if (hvLockFileRange(handle_, b, b + 1)) {
          heldBytes_ |= static_cast<uint16_t>(1u << (b - kLockBytesStart));
          readLockByte_ = b;
          return 0;
        }
      }
    }
    if (paused >= waitMicroseconds) {
      ++lockRefusalsOnThisThread;
      return -ERROR_SHARING_VIOLATION;
    }
    if (!waiting) waiting = hvLockFileRange(handle_, kLockWaitByte, kLockWaitByte + 1);
    const uint32_t pause = VlnLockPauseMicroseconds(retry, kLockRetryMicroseconds / 1000);
    VlnLockPause(pause);
    paused += pause;
  }
}

bool ThvCompoundFileImpl::OthersWaitForLock() {
  if (exclusive_) return false;
  if (!hvLockFileRange(handle_, kLockWaitByte, kLockWaitByte + 1)) return true;
  hvUnlockFileRange(handle_, kLockWaitByte, kLockWaitByte + 1);
  return false;
}

uint64_t ThvCompoundFileImpl::LockRefusalsOnThisThread() { return lockRefusalsOnThisThread; }

int ThvCompoundFileImpl::SetLockRetries(int retries) { return lockRetries.exchange(retries); }

int ThvCompoundFileImpl::LockRetries() { return lockRetries.load(std::memory_order_relaxed); }

void ThvCompoundFileImpl::UnlockFile(bool write) {
  if (exclusive_) return;
  if (write)
    UnlockBytes(0, kLockBytesCount - 1, -1);
  else
    UnlockBytes(readLockByte_ - kLockBytesStart, readLockByte_ - kLockBytesStart, -1);
}

// Gives up the write lock after a commit: down to the read byte when a client
// still reads (without a moment of holding nothing), else entirely.
void ThvCompoundFileImpl::DropWriteLock() {
  if (AnyReading()) {
    UnlockBytes(0, kLockBytesCount - 1, readLockByte_ - kLockBytesStart);
    lockState_ = lsRead;
  } else {
    UnlockFile(true);
    lockState_ = lsNone;
  }
}

// --- header, change counter, commit ----------------------------------------

void ThvCompoundFileImpl::LoadHeader() {
  for (int i = 0; i < openObjects_.GetCount(); ++i)
    if (auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i))) f->Invalidate();
  chainTable_->SetKnownSize(kHeaderSize + 8);
  chainTable_->LoadPinnedPage0();
  ValidateHeader();
  const int64_t tableSize = kHeaderSize + 4 * static_cast<int64_t>(PageCount());
  const int64_t rootSize = ReadHeaderField(kHeaderRootSize);
  chainTable_->SetKnownSize(tableSize);
  root_->SetKnownSize(rootSize);
  CheckChain(ThvVirtualFile::Role::ChainTable, 0, (tableSize + kPage - 1) / kPage, &chainTable_->chain_);
  CheckChain(ThvVirtualFile::Role::Root, 1, (rootSize + kPage - 1) / kPage, &root_->chain_);
}

void ThvCompoundFileImpl::ValidateHeader() {
  if (static_cast<uint32_t>(ReadHeaderField(kHeaderMagic)) != kCompoundMagic)
    RaiseDamaged("the header has lost its magic");
  int32_t pages = PageCount();
  int64_t fileSize = hvGetFileSize64(handle_);
  // Pages beyond the end read as zeros, but the last page always begins
  // inside the file: every commit writes or extends up to it.
  if (pages < 2 || (static_cast<int64_t>(pages) - 1) * kPage >= fileSize)
    RaiseDamaged("the header counts " + std::to_string(pages) + " pages in a file of " + std::to_string(fileSize) +
                 " bytes");
  if (ReadHeaderField(kHeaderRootSize) < 0) RaiseDamaged("the root directory has a negative size");
}

void ThvCompoundFileImpl::CheckChangeCounter() {
  uint8_t bytes[4];
  int32_t n = hvFileRead(handle_, bytes, kHeaderChangeCounter, 4);
  if (n < 0)
    throw EhvCompoundFileError("Fatal compound file error: Cannot read the header of " + Utf8(fileName_) + ": " +
                               SystemMessage(hvGetLastError()));
  if (n != 4) RaiseDamaged("the header is cut short");
  uint32_t onDisk = ThvMemory::ReadCardinal(bytes, 0);
  if (counterKnown_ && onDisk == static_cast<uint32_t>(ReadHeaderField(kHeaderChangeCounter))) return;
  counterKnown_ = false;
  LoadHeader();
  counterKnown_ = true;
}

void ThvCompoundFileImpl::DiscardCache() {
  for (int i = 0; i < openObjects_.GetCount(); ++i)
    if (auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i))) f->Invalidate();
  counterKnown_ = false;
}

// A page could not be written: every cached change is dropped, and the
// write lock goes unless a client is still inside its write bracket (its
// next operation reads the file again, see EnsureCacheKnown).
void ThvCompoundFileImpl::AbandonChanges() {
  // Cached changes not yet on disk are dropped as well: they count as
  // undone even when no page was journalled yet, so that a caller that
  // checks the count sees what it was granted is gone.
  if (!journal_.Active()) undoneSessions_.fetch_add(1, std::memory_order_acq_rel);
  RollBackSession();
  // The bracket's operation cannot go on over what was undone under it.
  if (AnyWriting()) abandoned_ = true;
  DiscardCache();
  if (lockState_ == lsWrite && !AnyWriting()) DropWriteLock();
  if (lockState_ == lsNone) return;
  try {
    EnsureCacheKnown();
  } catch (...) {
    counterKnown_ = false;
  }
}

void ThvCompoundFileImpl::Commit() {
  if (lockState_ != lsWrite) return;
  if (damaged_) {
    RollBackSession();
    DiscardCache();
    DropWriteLock();
    return;
  }
  try {
    FlushAll();
    FinishJournal();
    CheckChangeCounter();
  } catch (...) {
    // The file stays usable: what was written is undone from the journal,
    // what was not is dropped, the lock goes, and the next lock reads
    // everything again.
    RollBackSession();
    DiscardCache();
    if (lockState_ == lsWrite) DropWriteLock();
    if (lockState_ == lsRead) {
      try {
        CheckChangeCounter();
      } catch (...) {
      }
    }
    throw;
  }
  DropWriteLock();
}

void ThvCompoundFileImpl::TakeBackUncommitted() {
  ThvLock lock(cs_);
  // Dirty pages and an active journal exist only under the write lock.
  if (lockState_ == lsWrite) AbandonChanges();
}

void ThvCompoundFileImpl::FlushAll() {
  EnsureCacheKnown();
  JournalPagesOfCommit();
  // Children before their directories, whatever their places in the list:
  // a flush updates the parent's entry, so repeat until nothing is pending.
  const int count = openObjects_.GetCount();
  for (int i = count - 1; i >= 2; --i)
    if (auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i))) f->Flush();
  for (int pass = 0; pass < count; ++pass) {
    bool pending = false;
    for (int i = count - 1; i >= 2; --i) {
      auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
      if (f && f->NeedsFlush()) {
        f->Flush();
        pending = true;
      }
    }
    if (!pending) break;
  }
  root_->Flush();
  chainTable_->Flush();
}

bool ThvCompoundFileImpl::SyncToDisk() {
  ThvLock lock(cs_);
  if (lostWrites_) {
    lostWrites_ = false;
    throw EhvCompoundFileError("Fatal compound file error: Changes to " + Utf8(fileName_) +
                               " could not be written and were undone.");
  }
  try {
    return SyncSession();
  } catch (...) {
    lostWrites_ = false;  // told now
    throw;
  }
}

bool ThvCompoundFileImpl::SyncSession() {
  if (lockState_ == lsWrite) {
    if (AnyWriting()) {
      if (damaged_) CheckWritable();
      try {
        FlushAll();
        FinishJournal();
        StartJournalSession();
      } catch (...) {
        RollBackSession();
        DiscardCache();
        throw;
      }
    } else {
      const bool damaged = damaged_;
      Commit();
      if (damaged) CheckWritable();  // dropped, never on disk
    }
    return true;  // the commit put the file on disk
  }
  return exclusive_ || readOnly_ || hvFileSync(handle_);
}

void ThvCompoundFileImpl::IdlePass() {
  const bool written = writtenSincePass_.exchange(false, std::memory_order_relaxed);
  if (lockState_ == lsWrite && written && (busyPasses_ < kMaxBusyPasses || !OthersWaitForLock())) {
    // Still being written: the commit waits for the writer to stop.  A
    // writer that never stops still commits once another process waits
    // for the lock (and not before the passes that let a run of writes
    // go on), so that the other gets its turn within its retries; with
    // nobody waiting a commit would only put on disk what the next one
    // writes again.
    ++busyPasses_;
    return;
  }
  ReleaseIdleLock();
}

void ThvCompoundFileImpl::ReleaseIdleLock() {
  if (lockState_ == lsWrite && !AnyWriting()) {
    Commit();
  } else if (lockState_ == lsRead && !AnyBracket()) {
    UnlockFile(false);
    lockState_ = lsNone;
  }
}

// --- the rollback journal ------------------------------------------------------

// Called with the cache equal to the file under the write lock.
void ThvCompoundFileImpl::StartJournalSession() {
  busyPasses_ = 0;
  if (readOnly_) return;
  freedInSession_.clear();
  journal_.Begin(PageCount(), hvGetFileSize64(handle_), FreePages());
}

bool ThvCompoundFileImpl::NeedsOriginal(const ThvVirtualFile& file, int32_t page, int64_t pos) const {
  return file.NeedsOriginalAt(pos) || freedInSession_.count(page) != 0;
}

std::unordered_set<int32_t> ThvCompoundFileImpl::FreePages() {
  std::unordered_set<int32_t> free;
  for (int32_t page = ReadHeaderField(kHeaderFreeHead); page >= 0; page = ReadChainEntry(page)) {
    CheckPage(page);
    if (!free.insert(page).second) RaiseDamaged("the free-page list loops");
  }
  return free;
}

void ThvCompoundFileImpl::SaveOriginals(const ThvVirtualFile& file, int32_t page, int64_t pos) {
  if (!NeedsOriginalFirst(file, page, pos)) {
    // Saved when it was loaded, not on disk yet: the other waiting pages'
    // originals go in with it, so that one sync serves the whole flush.
    if (journal_.SavedUnsynced(page)) SaveWaitingOriginals({});
    return;
  }
  SaveWaitingOriginals({page});
}

void ThvCompoundFileImpl::SaveLoadedOriginal(const ThvVirtualFile& file, int32_t page, int64_t pos,
                                             const uint8_t* bytes) {
  if (!NeedsOriginalFirst(file, page, pos)) return;
  try {
    journal_.Save(page, bytes);
  } catch (...) {
    AbandonChanges();
    throw;
  }
}

void ThvCompoundFileImpl::SaveWaitingOriginals(std::vector<int32_t> pages) {
  // Every page the cache is about to write goes in now, so that one sync of
  // the journal serves a whole flush.
  for (int i = 0; i < openObjects_.GetCount(); ++i) {
    auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
    if (!f) continue;
    for (const ThvCompoundPage& r : f->Records())
      if (!r.IsFree() && (r.flags & ThvCompoundPage::Dirty) && r.page >= 0 && journal_.NeedsSaving(r.page) &&
          NeedsOriginal(*f, r.page, r.pos))
        pages.push_back(r.page);
  }
  journal_.SaveAll(pages, [this](int32_t p, uint8_t* bytes) { LoadPageBytes(p, bytes); });
  journal_.Sync();
}

void ThvCompoundFileImpl::JournalPagesOfCommit() {
  if (!journal_.Active()) return;
  // What writing the files would change on its way (new pages placed in the
  // chain table, entries brought up to date in their directories) is changed
  // now, children before their directories as the flush goes, so that every
  // page the commit overwrites is dirty before the first is written.
  const int count = openObjects_.GetCount();
  for (int i = count - 1; i >= 2; --i)
    if (auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i))) PrepareFlush(*f);
  PrepareFlush(*root_);
  try {
    SaveWaitingOriginals({});
  } catch (...) {
    AbandonChanges();
    throw;
  }
}

void ThvCompoundFileImpl::PrepareFlush(ThvVirtualFile& file) {
  if ((file.size_ < 0 && file.parent_) || !file.NeedsFlush()) return;
  // Oldest first, as the flush places them.
  for (auto it = file.records_.rbegin(); it != file.records_.rend(); ++it)
    if (it->flags & ThvCompoundPage::New) it->page = PlacePage(file, it->pos / kPage);
  if (file.role_ == ThvVirtualFile::Role::Inner && file.parent_ && !file.entryGone_)
    file.parent_->UpdateEntry(file.entryIndex_, file.firstPage_, file.size_);
}

void ThvCompoundFileImpl::SaveBeforeCut(int32_t fromPage) {
  const int32_t pages = static_cast<int32_t>((hvGetFileSize64(handle_) + kPage - 1) / kPage);
  try {
    std::vector<int32_t> cut;
    for (int32_t p = std::max(fromPage, 0); p < pages; ++p)
      if (journal_.NeedsSaving(p)) cut.push_back(p);
    journal_.SaveAll(cut, [this](int32_t p, uint8_t* bytes) { LoadPageBytes(p, bytes); });
    journal_.Sync();
  } catch (...) {
    AbandonChanges();
    throw;
  }
}

void ThvCompoundFileImpl::FinishJournal() {
  if (!journal_.Active()) return;
  if (!hvFileSync(handle_))
    throw EhvCompoundFileError("Fatal compound file error: Cannot sync " + Utf8(fileName_) + ": " +
                               SystemMessage(hvGetLastError()));
  journal_.Finish();
}

void ThvCompoundFileImpl::RollBackSession() {
  if (!journal_.Active()) return;
  undoneSessions_.fetch_add(1, std::memory_order_acq_rel);
  try {
    journal_.PlayBack(handle_);
  } catch (...) {
    // Stays on disk: the next lock of any process plays it back.  Until
    // then the file mixes the undone session with what was there before,
    // and this process may keep its lock (a client still inside its write
    // bracket), so no lock taken anew would find the journal first.
    playbackOwed_ = true;
    counterKnown_ = false;
  }
  journal_.Reset();
}

void ThvCompoundFileImpl::PlayBackOwedJournal() {
  // Without a lock, whoever locks next plays it back (RecoverHotJournal).
  if (lockState_ != lsNone && !RecoverHotJournal()) {
    // Another process took the write lock first and plays it back itself;
    // the clients still inside their brackets read again after it, under
    // the read byte taken anew.
    bool relocked = LockFile(false) == 0;
    if (relocked) {
      lockState_ = lsRead;
      relocked = RecoverHotJournal();
    }
    if (!relocked)
      throw EhvCompoundFileError("Fatal compound file error: Changes to " + Utf8(fileName_) +
                                 " that could not be written are not undone yet.");
  }
  playbackOwed_ = false;
}

bool ThvCompoundFileImpl::RecoverHotJournal() {
  if (lockState_ == lsNone || journal_.Active() || !journal_.Exists()) return true;
  if (readOnly_)
    throw EInOutError("Compound file " + Utf8(fileName_) +
                          " was left in a commit by a process that ended; it must be opened for writing once.",
                      ERROR_ACCESS_DENIED);
  const bool wasRead = lockState_ == lsRead;
  if (wasRead) {
    // Another process may be waiting for our read byte to recover it itself.
    UnlockFile(false);
    lockState_ = lsNone;
    if (LockFile(true) != 0) return false;
    lockState_ = lsWrite;
  }
  std::exception_ptr failed;
  try {
    if (journal_.Exists()) {
      journal_.PlayBack(handle_);
      DiscardCache();
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (wasRead) {
    UnlockBytes(0, kLockBytesCount - 1, readLockByte_ - kLockBytesStart);
    lockState_ = lsRead;
  }
  if (failed) std::rethrow_exception(failed);
  return true;
}

// --- page chains ---------------------------------------------------------------

void ThvCompoundFileImpl::RaiseDamaged(const std::string& what) {
  damaged_ = true;
  throw EhvCompoundFileError("Compound file " + Utf8(fileName_) + " is damaged: " + what + ".");
}

void ThvCompoundFileImpl::CheckWritable() {
  if (abandoned_)
    throw EhvCompoundFileError("Fatal compound file error: Changes to " + Utf8(fileName_) +
                               " could not be written and were undone.");
  if (damaged_)
    throw EhvCompoundFileError("Compound file " + Utf8(fileName_) + " is damaged; nothing more is written to it.");
  if (readOnly_)
    throw EInOutError("Compound file \"" + Utf8(fileName_) + "\" not open for writing.", ERROR_ACCESS_DENIED);
}

int32_t ThvCompoundFileImpl::ReadHeaderField(int offset) {
  uint8_t bytes[4];
  if (chainTable_->ReadAt(bytes, 4, offset) != 4) RaiseDamaged("the header cannot be read");
  return ThvMemory::ReadInteger(bytes, 0);
}

void ThvCompoundFileImpl::WriteHeaderField(int offset, int32_t value) {
  uint8_t bytes[4];
  ThvMemory::WriteInteger(bytes, 0, value);
  if (chainTable_->WriteAt(bytes, 4, offset) != 4) throw EhvCompoundFileError(std::string("Header write failed."));
}

int32_t ThvCompoundFileImpl::ReadChainEntry(int32_t page) {
  uint8_t bytes[4];
  if (page < 0 || chainTable_->ReadAt(bytes, 4, kHeaderSize + 4 * static_cast<int64_t>(page)) != 4)
    RaiseDamaged("page " + std::to_string(page) + " has no chain entry");
  return ThvMemory::ReadInteger(bytes, 0);
}

void ThvCompoundFileImpl::WriteChainEntry(int32_t page, int32_t value) {
  uint8_t bytes[4];
  ThvMemory::WriteInteger(bytes, 0, value);
  if (page < 0 || chainTable_->WriteAt(bytes, 4, kHeaderSize + 4 * static_cast<int64_t>(page)) != 4)
    RaiseDamaged("page " + std::to_string(page) + " has no chain entry");
}

void ThvCompoundFileImpl::SetPageCount(int32_t count) {
  WriteHeaderField(kHeaderPageCount, count);
  chainTable_->SetKnownSize(kHeaderSize + 4 * static_cast<int64_t>(count));
}

void ThvCompoundFileImpl::CheckPage(int32_t page) {
  if (page < 2 || page >= PageCount())
    RaiseDamaged("a chain leads to page " + std::to_string(page) + ", outside pages 2 to " +
                 std::to_string(PageCount() - 1));
}

void ThvCompoundFileImpl::CheckFirstPage(ThvVirtualFile::Role role, int32_t page) {
  switch (role) {
    case ThvVirtualFile::Role::ChainTable:
      if (page != 0) RaiseDamaged("the chain table does not start at page 0");
      break;
    case ThvVirtualFile::Role::Root:
      if (page != 1) RaiseDamaged("the root directory does not start at page 1");
      break;
    case ThvVirtualFile::Role::Inner:
      CheckPage(page);
      break;
  }
}

void ThvCompoundFileImpl::CheckChain(ThvVirtualFile::Role role, int32_t first, int64_t pages,
                                     std::vector<int32_t>* walked) {
  if (walked) walked->clear();
  if (pages <= 0) return;
  if (first < 0) RaiseDamaged("a file of " + std::to_string(pages) + " pages has no chain");
  if (pages > PageCount()) RaiseDamaged("a file has more pages than the compound file");
  CheckFirstPage(role, first);
  std::unordered_set<int32_t> seen{first};
  std::vector<int32_t> chain{first};
  int32_t page = first;
  for (int64_t i = 1; i < pages; ++i) {
    page = NextPage(role, page, i);
    if (page < 0) RaiseDamaged("a chain of page " + std::to_string(first) + " ends after " + std::to_string(i) + " of its " + std::to_string(pages) + " pages");
    if (!seen.insert(page).second) RaiseDamaged("the chain of page " + std::to_string(first) + " loops");
    chain.push_back(page);
  }
  if (walked) *walked = std::move(chain);
}

int32_t ThvCompoundFileImpl::NextPage(ThvVirtualFile::Role role, int32_t page, int64_t targetIndex) {
  if (role == ThvVirtualFile::Role::ChainTable && (kHeaderSize + 4 * static_cast<int64_t>(page)) / kPage >= targetIndex)
    RaiseDamaged("the chain table's page " + std::to_string(page) + " has its entry in a later table page");
  int32_t next = ReadChainEntry(page);
  if (next == kChainEnd) return kChainEnd;
  CheckPage(next);
  return next;
}

void ThvCompoundFileImpl::LoadPage(int32_t page, ThvCompoundPage& record) { LoadPageBytes(page, record.data.data()); }

void ThvCompoundFileImpl::LoadPageBytes(int32_t page, uint8_t* out) {
  // Bytes past the end of the file, and page 0's lock bytes, read as zeros.
  const int64_t base = static_cast<int64_t>(page) * kPage;
  auto read = [this, out, base](int32_t from, int32_t n) {
    const int32_t got = hvFileRead(handle_, out + from, base + from, n);
    if (got >= 0 && got < n) std::fill(out + from + got, out + from + n, 0);
    return got >= 0;
  };
  bool ok;
  if (page == 0) {
    std::fill(out + kLockBytesStart, out + kHeaderSize, 0);
    ok = read(0, kLockBytesStart) && read(kHeaderSize, kPage - kHeaderSize);
  } else {
    ok = read(0, kCompoundPageSize);
  }
  if (!ok)
    throw EhvCompoundFileError("Fatal compound file error: Cannot read page " + std::to_string(page) + ": " +
                               SystemMessage(hvGetLastError()));
}

void ThvCompoundFileImpl::ReadPageBytes(int32_t page, int64_t offset, uint8_t* out, int32_t n) {
  const int32_t got = hvFileRead(handle_, out, page * kPage + offset, n);
  if (got < 0)
    throw EhvCompoundFileError("Fatal compound file error: Cannot read page " + std::to_string(page) + ": " +
                               SystemMessage(hvGetLastError()));
  if (got < n) std::memset(out + got, 0, static_cast<size_t>(n - got));  // bytes past the end read as zero
}

int64_t ThvCompoundFileImpl::PendingBound() const {
  return std::max<int64_t>(kMinPendingPages, VlnPageManager().CacheLimit() / kPendingShareDivisor / kPage);
}

std::vector<uint8_t> ThvCompoundFileImpl::TakePageBuffer() {
  if (spareBuffers_.empty()) return std::vector<uint8_t>(kCompoundPageSize);
  std::vector<uint8_t> buffer = std::move(spareBuffers_.back());
  spareBuffers_.pop_back();
  return buffer;
}

void ThvCompoundFileImpl::KeepPageBuffer(std::vector<uint8_t>&& buffer) {
  if (buffer.size() == static_cast<size_t>(kCompoundPageSize) &&
      static_cast<int64_t>(spareBuffers_.size()) < PendingBound())
    spareBuffers_.push_back(std::move(buffer));
}

int64_t ThvCompoundFileImpl::PlainCachedPages() const {
  int64_t n = 0;
  for (int i = 2; i < openObjects_.GetCount(); ++i) {
    auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
    if (f && f->IsPlain()) n += static_cast<int64_t>(f->Records().size());
  }
  return n;
}

void ThvCompoundFileImpl::WritePlainPagesOverBound() {
  if (plainPending_ < PendingBound()) return;
  // Written ahead of the commit, their originals journaled first as in any
  // commit; the directories, the chain table and the header wait for it.
  for (int i = 2; i < openObjects_.GetCount(); ++i) {
    auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
    if (f && f->IsPlain() && f->HasPendingPages()) f->Flush();
  }
}

int32_t ThvCompoundFileImpl::PlacePage(ThvVirtualFile& file, int64_t index) {
  // Usually the chain ends just before a new page and one page is appended,
  // but a size set meanwhile may have made the page already.
  file.ExtendChain(index);
  const int64_t have = static_cast<int64_t>(file.chain_.size());
  if (have > index) return file.chain_[static_cast<size_t>(index)];
  const int32_t page = AllocatePages(file.firstPage_, have == 0 ? kChainEnd : file.chain_.back(),
                                     static_cast<int32_t>(index + 1 - have));
  if (have == index) file.chain_.push_back(page);
  return page;
}

void ThvCompoundFileImpl::CommitPage(ThvVirtualFile& file, ThvCompoundPage& record) {
  CheckWritable();
  const int32_t firstBefore = file.firstPage_;
  if (record.flags & ThvCompoundPage::New) record.page = PlacePage(file, record.pos / kPage);
  try {
    SaveOriginals(file, record.page, record.pos);
  } catch (...) {
    AbandonChanges();
    throw;
  }
  file.MarkWritten(record);
  WritePageBytes(file, record.page, record.data.data(), firstBefore);
}

void ThvCompoundFileImpl::WritePageThrough(ThvVirtualFile& file, int64_t index, const uint8_t* data) {
  CheckWritable();
  const int32_t firstBefore = file.firstPage_;
  const int32_t page = PlacePage(file, index);
  try {
    SaveOriginals(file, page, index * kPage);
  } catch (...) {
    AbandonChanges();
    throw;
  }
  WritePageBytes(file, page, data, firstBefore);
}

bool ThvCompoundFileImpl::NeedsOriginalFirst(const ThvVirtualFile& file, int32_t page, int64_t pos) const {
  return journal_.NeedsSaving(page) && NeedsOriginal(file, page, pos);
}

void ThvCompoundFileImpl::WritePageBytes(ThvVirtualFile& file, int32_t page, const uint8_t* data,
                                         int32_t firstBefore) {
  bool ok;
  if (page == 0) {
    ok = hvFileWrite(handle_, data, 0, kLockBytesStart) == kLockBytesStart &&
         hvFileWrite(handle_, data + kHeaderSize, kHeaderSize, kPage - kHeaderSize) == kPage - kHeaderSize;
  } else {
    ok = hvFileWrite(handle_, data, page * kPage, kCompoundPageSize) == kCompoundPageSize;
  }
  if (!ok) PageWriteFailed(file, page, firstBefore);
}

void ThvCompoundFileImpl::PageWriteFailed(ThvVirtualFile& file, int32_t page, int32_t firstBefore) {
  const int32_t code = hvGetLastError();
  char text[160];
  std::snprintf(text, sizeof text, "Fatal compound file error: Cannot commit page %d for file starting at page %d: ",
                page, firstBefore < 0 ? file.firstPage_ : firstBefore);
  AbandonChanges();
  throw EhvCompoundFileError(std::string(text) + SystemMessage(code));
}

void ThvCompoundFileImpl::WritePartThrough(ThvVirtualFile& file, int32_t page, int64_t offset, const uint8_t* data,
                                           int32_t n) {
  CheckWritable();
  // Inner pages only (page 0 holds the lock bytes), and within the page.
  if (page < 2 || offset < 0 || n <= 0 || offset + n > kPage)
    throw EhvCompoundFileError("Fatal compound file error: A part of page " + std::to_string(page) +
                               " cannot be written alone.");
  if (journal_.SavedUnsynced(page)) {
    try {
      SaveWaitingOriginals({});
    } catch (...) {
      AbandonChanges();
      throw;
    }
  }
  if (hvFileWrite(handle_, data, page * kPage + offset, n) != n) PageWriteFailed(file, page, file.firstPage_);
}

int32_t ThvCompoundFileImpl::AllocatePages(int32_t& first, int32_t last, int32_t k) {
  CheckWritable();
  if (k <= 0) return last;
  // Pages of the free list first.
  int32_t head = ReadHeaderField(kHeaderFreeHead);
  std::unordered_set<int32_t> taken;
  while (k > 0 && head >= 0) {
    CheckPage(head);
    if (!taken.insert(head).second) RaiseDamaged("the free-page list loops");
    int32_t next = ReadChainEntry(head);
    if (next >= 0) CheckPage(next);
    if (last < 0)
      first = head;
    else
      WriteChainEntry(last, head);
    last = head;
    head = next;
    WriteHeaderField(kHeaderFreeHead, head);
    --k;
  }
  if (k > 0) {
    int32_t pages = PageCount();
    if (static_cast<int64_t>(pages) + k + 1 > (INT32_MAX - kHeaderSize) / 4)
      throw EInOutError("Compound file " + Utf8(fileName_) + " cannot hold more pages.", ERROR_FILE_TOO_LARGE);
    auto needed = [&] { return kHeaderSize + 4 * (static_cast<int64_t>(PageCount()) + k + 1); };
    const int64_t tableSize = chainTable_->GetSize();
    if (needed() > (tableSize + kPage - 1) / kPage * kPage) {
      // The table grows first, with pages from the end, until it holds the
      // entries of all pages and one more.
      int32_t tableLast = 0;
      int64_t tablePages = 1;
      for (;;) {
        int32_t next = NextPage(ThvVirtualFile::Role::ChainTable, tableLast, tablePages);
        if (next < 0) break;
        tableLast = next;
        if (++tablePages > pages) RaiseDamaged("the chain table's chain loops");
      }
      if (tablePages * kPage < needed()) {
        while (tablePages * kPage < needed()) {
          int32_t t = PageCount();
          WriteChainEntry(tableLast, t);
          SetPageCount(t + 1);
          tableLast = t;
          ++tablePages;
        }
        WriteChainEntry(tableLast, kChainEnd);
      }
    }
    for (; k > 0; --k) {
      int32_t p = PageCount();
      SetPageCount(p + 1);
      if (last < 0)
        first = p;
      else
        WriteChainEntry(last, p);
      last = p;
    }
  }
  WriteChainEntry(last, kChainEnd);
  return last;
}

void ThvCompoundFileImpl::FreeChain(int32_t first) {
  if (first < 0) return;
  CheckPage(first);
  const int32_t pages = PageCount();
  int32_t last = first;
  freedInSession_.insert(first);
  for (int32_t steps = 0;; ++steps) {
    if (steps > pages) RaiseDamaged("a chain loops");
    int32_t next = NextPage(ThvVirtualFile::Role::Inner, last, 0);
    if (next < 0) break;
    last = next;
    freedInSession_.insert(last);
  }
  WriteChainEntry(last, ReadHeaderField(kHeaderFreeHead));
  WriteHeaderField(kHeaderFreeHead, first);
}

void ThvCompoundFileImpl::ResizeChain(int32_t& first, int32_t k, const std::vector<int32_t>& known) {
  CheckWritable();
  const int32_t pages = PageCount();
  int32_t last = kChainEnd;
  int32_t have = 0;
  if (first >= 0 && k > 0) {
    CheckPage(first);
    last = first;
    have = 1;
    // A file that grows a step at a time would otherwise walk its whole
    // chain at every step.
    if (!known.empty() && known.front() == first) {
      have = static_cast<int32_t>(std::min<int64_t>(k, static_cast<int64_t>(known.size())));
      last = known[static_cast<size_t>(have) - 1];
    }
    while (have < k) {
      int32_t next = NextPage(ThvVirtualFile::Role::Inner, last, 0);
      if (next < 0) break;
      last = next;
      if (++have > pages) RaiseDamaged("a chain loops");
    }
  }
  if (have == k) {
    int32_t rest;
    if (k == 0) {
      rest = first;
      first = kChainEnd;
    } else {
      rest = NextPage(ThvVirtualFile::Role::Inner, last, 0);
    }
    if (rest >= 0) {
      FreeChain(rest);
      if (k > 0) WriteChainEntry(last, kChainEnd);
      // Shorten the file while its last page is free: one walk of the free
      // list, remembering each page's neighbours.
      std::unordered_map<int32_t, std::pair<int32_t, int32_t>> links;  // page -> (previous, next)
      int32_t previous = kChainEnd;
      for (int32_t cur = ReadHeaderField(kHeaderFreeHead); cur >= 0;) {
        CheckPage(cur);
        if (links.count(cur)) RaiseDamaged("the free-page list loops");
        int32_t next = ReadChainEntry(cur);
        links[cur] = {previous, next};
        previous = cur;
        cur = next;
      }
      for (int32_t count = PageCount(); count > 2; --count) {
        auto it = links.find(count - 1);
        if (it == links.end()) break;
        auto [prev, next] = it->second;
        if (prev < 0)
          WriteHeaderField(kHeaderFreeHead, next);
        else
          WriteChainEntry(prev, next);
        if (prev >= 0) links[prev].second = next;
        if (next >= 0) links[next].first = prev;
        WriteChainEntry(count - 1, kNoPage);
        links.erase(it);
        SetPageCount(count - 1);
      }
    }
  } else {
    AllocatePages(first, last, k - have);
  }
  // The header never counts pages that lie beyond the file's end: grow the
  // file before the header says so, shrink it after.
  const int64_t end = static_cast<int64_t>(PageCount()) * kPage;
  const int64_t fileSize = hvGetFileSize64(handle_);
  auto setEnd = [&] {
    if (end != fileSize && !hvTruncateFile(handle_, end)) {
      const int32_t code = hvGetLastError();
      // The chain table in memory already counts the pages; it must not
      // outlive the failure (as with a page that cannot be written).
      AbandonChanges();
      throw EhvCompoundFileError("Fatal compound file error: Cannot set the end of " + Utf8(fileName_) + ": " +
                                 SystemMessage(code));
    }
  };
  if (end > fileSize) {
    // The table's pages wait for the commit with every other page, so that
    // one sync of the journal serves them all; until then the file is only
    // longer than its header says, which the journal's old length undoes.
    setEnd();
  } else {
    chainTable_->Flush();
    if (end < fileSize) SaveBeforeCut(static_cast<int32_t>(end / kPage));
    setEnd();
  }
}

// --- objects and paths -------------------------------------------------------

int32_t ThvCompoundFileImpl::OpenObjectCount() const {
  int32_t n = 0;
  for (int i = 0; i < openObjects_.GetCount(); ++i)
    if (openObjects_.GetItem(i)) ++n;
  return n;
}

int ThvCompoundFileImpl::AddObject(ThvVirtualFile* file) {
  for (int i = 2; i < openObjects_.GetCount(); ++i) {
    if (!openObjects_.GetItem(i)) {
      openObjects_.SetItem(i, file);
      return i;
    }
  }
  return openObjects_.Add(file);
}

void ThvCompoundFileImpl::FreeObject(ThvVirtualFile* file) {
  int i = openObjects_.IndexOf(file);
  if (i >= 2) openObjects_.SetItem(i, nullptr);
}

void ThvCompoundFileImpl::FreeAllObjects() {
  openObjects_.Clear();
  chainTable_ = nullptr;
  root_ = nullptr;
}

ThvVirtualFile* ThvCompoundFileImpl::FileObject(ThvVirtualDirectory* parent, int32_t index, bool directory) {
  for (int i = 2; i < openObjects_.GetCount(); ++i) {
    auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
    if (!f || f->Parent() != parent || f->EntryIndex() != index) continue;
    f->EnsureKnown();
    if (f->entryGone_) {
      // The object of an entry that is gone (taken back, or deleted by
      // another process) whose place a new entry took: a handle on it must
      // not reach the new file, nor a file inside a directory that is gone.
      bool referred = f->HandleCount() > 0;
      for (int j = 2; j < openObjects_.GetCount() && !referred; ++j) {
        auto* g = static_cast<ThvVirtualFile*>(openObjects_.GetItem(j));
        referred = g && g->Parent() == f;
      }
      if (referred) {
        f->Detach();
        continue;
      }
      FreeObject(f);
      break;
    }
    if ((dynamic_cast<ThvVirtualDirectory*>(f) != nullptr) == directory) return f;
    // The entry changed its kind under another process's hands: a fresh
    // object, unless something still refers to the old one.
    if (f->HandleCount() > 0) return nullptr;
    for (int j = 2; j < openObjects_.GetCount(); ++j) {
      auto* g = static_cast<ThvVirtualFile*>(openObjects_.GetItem(j));
      if (g && g->Parent() == f) return nullptr;
    }
    FreeObject(f);
    break;
  }
  ThvVirtualFile* made = directory ? new ThvVirtualDirectory(this, parent, index) : new ThvVirtualFile(this, parent, index);
  AddObject(made);
  made->EnsureKnown();  // the entry's name, by which a later owner of the place is told apart
  return made;
}

ThvVirtualDirectory* ThvCompoundFileImpl::ResolveDirectory(const std::string& path) {
  if (IsRootPath(path)) return root_;
  std::string parentPath = ExtractDir(path);
  if (parentPath == path)
    throw EInOutError("\"" + Utf8(path) + "\" is an invalid directory name", ERROR_INVALID_NAME);
  ThvVirtualDirectory* parent = ResolveDirectory(parentPath);
  if (!parent) return nullptr;
  int32_t index = parent->FindName(ExtractName(path));
  if (index < 0 || !parent->ReadEntry(index).IsDirectory()) return nullptr;
  return static_cast<ThvVirtualDirectory*>(FileObject(parent, index, true));
}

// --- inner-file operations ---------------------------------------------------

int32_t ThvCompoundFileImpl::CreateDirectory(int32_t client, const std::string& name) {
  ThvCompoundBracket bracket(*this, client, true);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  CheckWritable();
  std::string path = StripTrailingDelimiter(name);
  ThvVirtualDirectory* dir = ResolveDirectory(ExtractDir(path));
  if (!dir) return -ERROR_PATH_NOT_FOUND;
  std::string last = ExtractName(path);
  if (!IsValidEntryName(last)) return -ERROR_INVALID_NAME;
  if (dir->FindName(last) >= 0) return -ERROR_ALREADY_EXISTS;
  dir->AddEntry(last, kDirFlagDirectory, kChainEnd);
  return 0;
}

int32_t ThvCompoundFileImpl::CreateInnerFile(int32_t client, const std::string& name, ThvVirtualFile*& file) {
  ThvCompoundBracket bracket(*this, client, true);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  CheckWritable();
  ThvVirtualDirectory* dir = ResolveDirectory(ExtractDir(name));
  if (!dir) return -ERROR_PATH_NOT_FOUND;
  std::string last = ExtractName(name);
  if (!IsValidEntryName(last)) return -ERROR_INVALID_NAME;
  int32_t index = dir->FindName(last);
  ThvVirtualFile* f;
  if (index < 0) {
    index = dir->AddEntry(last, 0, kChainEnd);
    f = FileObject(dir, index, false);
  } else {
    if (dir->ReadEntry(index).IsDirectory()) return -ERROR_ACCESS_DENIED;
    f = FileObject(dir, index, false);
    if (!f || f->HandleCount() > 0) return -ERROR_SHARING_VIOLATION;
    if (f->GetSize() != 0) f->SetSize(0);
  }
  if (!f) return -ERROR_SHARING_VIOLATION;
  f->AddHandle();
  file = f;
  return 0;
}

int32_t ThvCompoundFileImpl::OpenInnerFile(int32_t client, const std::string& name, ThvVirtualFile*& file) {
  ThvCompoundBracket bracket(*this, client, false);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  ThvVirtualDirectory* dir = ResolveDirectory(ExtractDir(name));
  if (!dir) return -ERROR_FILE_NOT_FOUND;
  int32_t index = dir->FindName(ExtractName(name));
  if (index < 0 || dir->ReadEntry(index).IsDirectory()) return -ERROR_FILE_NOT_FOUND;
  ThvVirtualFile* f = FileObject(dir, index, false);
  if (!f) return -ERROR_SHARING_VIOLATION;
  f->AddHandle();
  file = f;
  return 0;
}

int32_t ThvCompoundFileImpl::DeleteInnerFile(int32_t client, const std::string& name) {
  ThvCompoundBracket bracket(*this, client, true);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  CheckWritable();
  ThvVirtualDirectory* dir = ResolveDirectory(ExtractDir(name));
  if (!dir) return -ERROR_FILE_NOT_FOUND;
  std::string last = ExtractName(name);
  int32_t index = dir->FindName(last);
  if (index < 0) return -ERROR_FILE_NOT_FOUND;
  if (dir->ReadEntry(index).IsDirectory()) return -ERROR_ACCESS_DENIED;
  ThvVirtualFile* f = FileObject(dir, index, false);
  if (!f || f->HandleCount() > 0) return -ERROR_SHARING_VIOLATION;
  f->SetSize(0);
  FreeObject(f);
  dir->DeleteEntry(last);
  return 0;
}

int32_t ThvCompoundFileImpl::RemoveDirectory(int32_t client, const std::string& name) {
  ThvCompoundBracket bracket(*this, client, true);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  CheckWritable();
  std::string path = StripTrailingDelimiter(name);
  if (IsRootPath(path)) return -ERROR_FILE_NOT_FOUND;
  ThvVirtualDirectory* dir = ResolveDirectory(path);
  if (!dir || dir == root_ || !dir->IsEmpty()) return -ERROR_FILE_NOT_FOUND;
  // Objects left for entries that are gone (deleted by another process).
  for (int i = 2; i < openObjects_.GetCount(); ++i) {
    auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
    if (f && f->Parent() == dir && f->HandleCount() > 0) return -ERROR_SHARING_VIOLATION;
  }
  for (int i = 2; i < openObjects_.GetCount(); ++i) {
    auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
    if (f && f->Parent() == dir) FreeObject(f);
  }
  ThvVirtualDirectory* parent = dir->Parent();
  dir->SetSize(0);
  FreeObject(dir);
  parent->DeleteEntry(ExtractName(path));
  return 0;
}

int32_t ThvCompoundFileImpl::RenameInnerFile(int32_t client, const std::string& oldName, const std::string& newName) {
  if (!hvCompoundSameName(ExtractDir(oldName), ExtractDir(newName))) return -ERROR_INVALID_FUNCTION;
  ThvCompoundBracket bracket(*this, client, true);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  CheckWritable();
  ThvVirtualDirectory* dir = ResolveDirectory(ExtractDir(oldName));
  if (!dir) return -ERROR_FILE_NOT_FOUND;
  int32_t index = dir->FindName(ExtractName(oldName));
  if (index < 0) return -ERROR_FILE_NOT_FOUND;
  std::string last = ExtractName(newName);
  if (!IsValidEntryName(last)) return -ERROR_INVALID_NAME;
  int32_t other = dir->FindName(last);
  if (other >= 0 && other != index) return -ERROR_ALREADY_EXISTS;
  for (int i = 2; i < openObjects_.GetCount(); ++i) {
    auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
    if (f && f->Parent() == dir && f->EntryIndex() == index && f->HandleCount() > 0) return -ERROR_SHARING_VIOLATION;
  }
  // The object, found by parent and index, stays valid under the new name.
  dir->RenameEntry(index, last);
  for (int i = 2; i < openObjects_.GetCount(); ++i) {
    auto* f = static_cast<ThvVirtualFile*>(openObjects_.GetItem(i));
    if (f && f->Parent() == dir && f->EntryIndex() == index) f->entryName_ = dir->ReadEntry(index).name;
  }
  return 0;
}

int32_t ThvCompoundFileImpl::FindFirst(int32_t client, const std::string& pattern, uint32_t attr,
                                       ThvFindFileRec& rec) {
  ThvCompoundBracket bracket(*this, client, false);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  rec.state.reset();
  if (IsRootPath(pattern)) {
    if (!(attr & faDirectory)) return 1;
    rec.time = 0;
    rec.size = root_->GetSize();
    rec.attr = faDirectory;
    rec.name.clear();
    return 0;
  }
  auto state = std::make_unique<ThvCompoundFindState>();
  state->dirPath = ExtractDir(pattern);
  state->pattern = ExtractName(pattern).substr(0, kFindPatternMax);
  rec.state = std::move(state);
  ThvVirtualDirectory* dir = ResolveDirectory(static_cast<ThvCompoundFindState*>(rec.state.get())->dirPath);
  if (!dir) return -ERROR_PATH_NOT_FOUND;
  return FindNext(client, rec);
}

int32_t ThvCompoundFileImpl::ReadEntryOf(int32_t client, const std::string& name, ThvCompoundEntry& entry) {
  ThvCompoundBracket bracket(*this, client, false);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  ThvVirtualDirectory* dir = ResolveDirectory(ExtractDir(name));
  if (!dir) return -ERROR_PATH_NOT_FOUND;
  const int32_t index = dir->FindName(ExtractName(name));
  if (index < 0) return -ERROR_FILE_NOT_FOUND;
  entry = dir->ReadEntry(index);
  return 0;
}

int32_t ThvCompoundFileImpl::ReadRootIdentities(int32_t client, std::string& identities) {
  ThvCompoundBracket bracket(*this, client, false);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  identities.clear();
  const int64_t size = static_cast<int64_t>(root_->EntryCount()) * kDirEntrySize;
  std::vector<uint8_t> entries(static_cast<size_t>(size));
  if (size > 0 && root_->ReadAt(entries.data(), static_cast<int32_t>(size), 0) != size)
    RaiseDamaged("the root directory cannot be read whole");
  // The stored bytes of the fields that tell files apart: name and flags,
  // creation time, first page (size and change time left out).
  identities.reserve(entries.size());
  for (int64_t at = 0; at < size; at += kDirEntrySize) {
    const char* entry = reinterpret_cast<const char*>(entries.data() + at);
    if (entry[kDirEntryName] == 0) continue;
    identities.append(entry, kDirEntrySize64);
    identities.append(entry + kDirEntryCreated, 8);
    identities.append(entry + kDirEntryFirstPage, 4);
  }
  return 0;
}

int32_t ThvCompoundFileImpl::FindNext(int32_t client, ThvFindFileRec& rec) {
  auto* state = dynamic_cast<ThvCompoundFindState*>(rec.state.get());
  if (!state) return 1;
  ThvCompoundBracket bracket(*this, client, false);
  if (!bracket.IsOpen()) return -ERROR_SHARING_VIOLATION;
  // An empty name would find free entries.
  if (state->pattern.empty()) return 1;
  ThvVirtualDirectory* dir = ResolveDirectory(state->dirPath);
  if (!dir) return -ERROR_PATH_NOT_FOUND;
  int32_t index = dir->Find(state->pattern, state->index + 1);
  if (index < 0) return 1;
  ThvCompoundEntry e = dir->ReadEntry(index);
  state->index = index;
  rec.time = hvCompoundTimeToDosDateTime(e.modified);
  rec.size = e.size;
  rec.attr = e.IsDirectory() ? static_cast<uint32_t>(faDirectory) : 0u;
  rec.name = e.name;
  return 0;
}

void ThvCompoundFileImpl::ReleaseFileObject(ThvVirtualFile* file) {
  ThvLock lock(cs_);
  file->DropHandle();
  if (file->HandleCount() > 0) return;
  std::exception_ptr failed;
  try {
    ReleaseIdleLock();
    // Still inside another client's write bracket: write the pages now
    // rather than lose them with the object.
    if (file->NeedsFlush() && lockState_ == lsWrite) file->Flush();
  } catch (...) {
    failed = std::current_exception();
  }
  FreeObject(file);
  if (failed) std::rethrow_exception(failed);
}

// --- the process-wide list ---------------------------------------------------

namespace {

struct OpenCompoundFiles {
  std::mutex mutex;
  std::vector<std::pair<std::string, ThvCompoundFileImpl*>> files;
};

// Never destroyed: views may be freed while the program ends.  A forked
// child starts with an empty list: the parent's files, their handles and
// their locks are the parent's, and a child attaching to one would share the
// parent's locks instead of waiting for them (or wait for ever on a section
// a thread of the parent held at the fork).
OpenCompoundFiles*& OpenFilesList() {
  static OpenCompoundFiles* list = [] {
    ::pthread_atfork(nullptr, nullptr, [] { OpenFilesList() = new OpenCompoundFiles; });
    return new OpenCompoundFiles;
  }();
  return list;
}

OpenCompoundFiles& OpenFiles() { return *OpenFilesList(); }

}  // namespace

std::string hvCompoundFileKey(const std::string& fileName) {
  return hvResolveNativePath(hvExpandFileName(fileName));
}

ThvCompoundFileImpl* hvAttachOpenCompoundFile(const std::string& fileName) {
  std::string key = hvCompoundFileKey(fileName);
  OpenCompoundFiles& list = OpenFiles();
  std::lock_guard<std::mutex> guard(list.mutex);
  for (auto& [k, f] : list.files) {
    if (k == key) {
      ++f->viewCount;
      return f;
    }
  }
  return nullptr;
}

ThvCompoundFileImpl* hvOpenAndListCompoundFile(const std::string& fileName, bool readOnly, bool exclusive,
                                               int32_t& client) {
  std::string key = hvCompoundFileKey(fileName);
  // Opened before the list is locked: the list's mutex is never held while a
  // file's section is taken (closing takes them the other way round).
  auto file = std::make_unique<ThvCompoundFileImpl>(fileName, readOnly, exclusive);
  client = file->AllocateClient();
  file->OpenFile(client);
  file->viewCount = 1;
  OpenCompoundFiles& list = OpenFiles();
  std::lock_guard<std::mutex> guard(list.mutex);
  list.files.emplace_back(key, file.get());
  return file.release();
}

void hvReleaseCompoundClient(ThvCompoundFileImpl* file, int32_t client) {
  file->FreeClientSlot(client);
  bool last;
  {
    OpenCompoundFiles& list = OpenFiles();
    std::lock_guard<std::mutex> guard(list.mutex);
    last = --file->viewCount == 0;
    if (last) {
      list.files.erase(std::remove_if(list.files.begin(), list.files.end(),
                                      [file](const auto& entry) { return entry.second == file; }),
                       list.files.end());
    }
  }
  if (last) {
    std::unique_ptr<ThvCompoundFileImpl> owned(file);
    owned->Close();
  }
}
