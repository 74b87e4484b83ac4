#include "engine/storage/VlnLocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "engine/storage/VlnLockWait.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"
#include "platform/hvErrorCodes.h"

namespace {

std::atomic<int32_t> gLockWaitTime{5};
std::atomic<int32_t> gLockAttempts{4000};

// How often opening the lock file or the change log is tried before giving
// up: each try either makes progress (a file appeared or vanished) or waits
// one lock wait for a delete or rename that holds the file's gate.
constexpr int kOpenAttempts = 1000;
// The header mutex guards a few reads and writes of the header and one slot.
// A refused try waits a short pause first, not a whole lock wait: every
// session polling for a table lock takes the mutex once per lock wait, and
// the holder needs it to let the table go, so with a few waiters a lock
// wait per meeting kept the table locked (and everyone idle) most of the
// time.  Past the quick tries the holder may be stalled: back to lock waits.
constexpr int kHeaderQuickTries = 50;
constexpr uint32_t kHeaderPauseMicroseconds = 50;

// What the locked handle becomes once a transfer of the lock file failed.
constexpr int32_t kBrokenHandle = -2;

std::mt19937& Random() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return gen;
}

// Names and ids must differ between processes forked from one parent, whose
// generators would otherwise go on from one copied state.
uint32_t FreshRandom() { return std::random_device{}(); }

uint32_t RandomBelow(uint32_t n) {
  if (n == 0) return 0;
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(Random());
}

void SleepPause(uint32_t microseconds) {
  if (microseconds > 0)
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds + RandomBelow(microseconds / 4)));
}

std::atomic<TVlnLockPauser> gLockPauser{SleepPause};

// Header offsets.
enum : size_t {
  kMagicAt = 0,
  kVersionAt = 4,
  kCounterAt = 6,
  kIndexCountAt = 14,
  kStateAt = 16,
  kWaitingAt = 18,
  kUpgradersAt = 20,
  kSlotCountAt = 22,
  kUserCountAt = 24,
};

// Slot offsets.
enum : size_t {
  kIdAt = 0,
  kSecondIdAt = 4,
  kNameAt = 8,
  kHeldAt = 49,
  kWaitedAt = 50,
  kClaimAt = 51,
};

bool SlotInUse(const uint8_t* slot) {
  return ThvMemory::ReadCardinal(slot, kIdAt) != 0 || ThvMemory::ReadCardinal(slot, kSecondIdAt) != 0;
}

int16_t Signed16(uint16_t v) { return static_cast<int16_t>(v); }

// Whether the header's lock state, read outside the mutex, would let a try
// grant the lock: a hint that may be stale by the time the mutex is had.
// Not through the stream: a failed read there would drop the handle, and
// with it every lock the session holds on the file.  A read that fails
// leaves the answer to a try under the mutex.
bool StateWouldGrant(ThvFileSystem& fs, int32_t handle, int heldNow, int wanted) {
  uint8_t state[2];
  if (fs.ReadAt(handle, state, kStateAt, 2) != 2) return true;
  const int32_t locks = Signed16(ThvMemory::ReadWord(state, 0));
  if (wanted == vlkShared) return locks != -1;
  return locks == (heldNow == vlkShared ? 1 : 0);
}

// Holds the header mutex for a scope.
class HeaderGuard {
 public:
  explicit HeaderGuard(TVlnLockFile& file) : file_(file) { file_.EnterHeader(); }
  ~HeaderGuard() { file_.LeaveHeader(); }
  HeaderGuard(const HeaderGuard&) = delete;
  HeaderGuard& operator=(const HeaderGuard&) = delete;

 private:
  TVlnLockFile& file_;
};

}  // namespace

void VlnSetLockRetries(int32_t waitMs, int32_t attempts) {
  gLockWaitTime = std::max(0, waitMs);
  gLockAttempts = std::max(0, attempts);
}

int32_t VlnLockWaitTime() { return gLockWaitTime; }
int32_t VlnLockAttempts() { return gLockAttempts; }

void VlnLockWaitSleep(int32_t t) {
  if (t < 0) t = 0;
  hvSleep(static_cast<uint32_t>(t) + RandomBelow(static_cast<uint32_t>(t / 4)));
}

uint32_t VlnLockPauseMicroseconds(int32_t attempt, int32_t waitMs) {
  const uint32_t cap = std::min<uint32_t>(kVlnLockPauseCap, static_cast<uint32_t>(std::max(0, waitMs)) * 1000u);
  // Past a few doublings the cap is reached: no shift may overflow.
  if (attempt >= 16) return cap;
  return std::min(cap, kVlnLockPauseFirst << std::max(0, attempt));
}

uint32_t VlnLockLongestPauseMicroseconds(int32_t waitMs) {
  // Past a few doublings every pause is the cap.
  const uint32_t cap = VlnLockPauseMicroseconds(16, waitMs);
  return cap + cap / 4;
}

bool VlnLockWaitSpent(int32_t attempt, int64_t pausedMicroseconds) {
  const int32_t waitMs = VlnLockWaitTime(), attempts = VlnLockAttempts();
  if (waitMs <= 0) return attempt >= attempts;
  return pausedMicroseconds >= static_cast<int64_t>(attempts) * waitMs * 1000;
}

void VlnLockPause(uint32_t microseconds) { gLockPauser.load()(microseconds); }

TVlnLockPauser VlnSetLockPauser(TVlnLockPauser pauser) { return gLockPauser.exchange(pauser ? pauser : SleepPause); }

// --- construction -------------------------------------------------------------

TVlnLockFile::TVlnLockFile(ThvFileSystem* fileSystem) : fs_(fileSystem), stream_(fileSystem), changeLog_(fileSystem) {}

TVlnLockFile::~TVlnLockFile() {
  try {
    Close();
  } catch (...) {
    // Nothing can be reported from here; the process's end releases the
    // liveness lock, and the next clean-up clears the slot.
  }
}

void TVlnLockFile::SetSessionId(uint32_t sessionId, uint32_t secondId) {
  sessionId_ = sessionId;
  secondId_ = secondId;
}

// --- header fields ------------------------------------------------------------

uint64_t TVlnLockFile::ChangeCounter() const {
  return static_cast<uint64_t>(ThvMemory::ReadInt64(header_, kCounterAt));
}
int32_t TVlnLockFile::UserCount() const { return ThvMemory::ReadWord(header_, kUserCountAt); }
int32_t TVlnLockFile::IndexCount() const { return ThvMemory::ReadWord(header_, kIndexCountAt); }
int32_t TVlnLockFile::LockState() const { return Signed16(ThvMemory::ReadWord(header_, kStateAt)); }
int32_t TVlnLockFile::Waiting() const { return ThvMemory::ReadWord(header_, kWaitingAt); }
int32_t TVlnLockFile::Upgraders() const { return ThvMemory::ReadWord(header_, kUpgradersAt); }
int32_t TVlnLockFile::SlotCount() const { return ThvMemory::ReadWord(header_, kSlotCountAt); }

void TVlnLockFile::SetLockState(int32_t v) { ThvMemory::WriteWord(header_, kStateAt, static_cast<uint16_t>(v)); }
void TVlnLockFile::SetWaiting(int32_t v) {
  ThvMemory::WriteWord(header_, kWaitingAt, static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)));
}
void TVlnLockFile::SetUpgraders(int32_t v) {
  ThvMemory::WriteWord(header_, kUpgradersAt, static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)));
}
void TVlnLockFile::SetSlotCount(int32_t v) {
  ThvMemory::WriteWord(header_, kSlotCountAt, static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)));
}
void TVlnLockFile::SetUserCount(int32_t v) {
  ThvMemory::WriteWord(header_, kUserCountAt, static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)));
}

int32_t TVlnLockFile::OwnClaimedValue() const { return ThvMemory::ReadInteger(slotBytes_, kClaimAt); }

// --- raw access ----------------------------------------------------------------

bool TVlnLockFile::IsBroken() const { return slot_ >= 0 && lockedHandle_ == kBrokenHandle; }

void TVlnLockFile::RaiseStreamError(ThvFileSystemStream& stream, const std::string& name) {
  int16_t e = stream.Error();
  // A failed transfer may have cost the stream its handle and with it every
  // lock this session held; a reopened handle (even under the same number)
  // holds none, so the header mutex is refused from now on.
  if (&stream == &stream_) lockedHandle_ = kBrokenHandle;
  VlnRaiseEngineError(e == vseOpen || e == vseRead || e == vseWrite ? static_cast<int>(e) : static_cast<int>(vleLockError), name);
}

void TVlnLockFile::ReadHeader() {
  if (stream_.ReadAt(kHeaderSize, header_, 0, false) != 0) RaiseStreamError(stream_, fileName_);
}

void TVlnLockFile::WriteHeader() {
  if (stream_.WriteAt(kHeaderSize, header_, 0, false) != 0) RaiseStreamError(stream_, fileName_);
}

void TVlnLockFile::ReadSlotBytes(int32_t index, uint8_t* buffer) {
  if (stream_.ReadAt(kSlotDataSize, buffer, SlotPos(index), false) != 0) RaiseStreamError(stream_, fileName_);
}

void TVlnLockFile::WriteSlotBytes(int32_t index, const uint8_t* buffer, int32_t count) {
  if (stream_.WriteAt(count, buffer, SlotPos(index), false) != 0) RaiseStreamError(stream_, fileName_);
}

void TVlnLockFile::ReadSlot(int32_t index) { ReadSlotBytes(index, slotBytes_); }

void TVlnLockFile::WriteSlot(int32_t index) { WriteSlotBytes(index, slotBytes_, kSlotDataSize); }

int32_t TVlnLockFile::SlotsInFile() {
  int64_t size = stream_.Size();
  if (size < 0) RaiseStreamError(stream_, fileName_);
  if (size < kHeaderSize) return 0;
  return static_cast<int32_t>(std::min<int64_t>((size - kHeaderSize) / kSlotSize, 0xFFFF));
}

// --- header mutex ----------------------------------------------------------------

void TVlnLockFile::LockHeaderMutex() {
  // A stream that lost its handle after a failed transfer has reopened the
  // file without the locks taken on the old handle: this session's liveness
  // lock is gone and others may already have cleared its slot.
  if (stream_.Handle() < 0 || stream_.Handle() != lockedHandle_) VlnRaiseEngineError(vleLockError, fileName_);
  int tries = 0;
  for (;;) {
    fs_->SetLastError(ERROR_SUCCESS);
    if (stream_.LockRange(true, 0, 4)) return;
    if (fs_->GetLastError() != ERROR_LOCK_VIOLATION) VlnRaiseEngineError(vleLockError, fileName_);
    if (tries < kHeaderQuickTries) {
      ++tries;
      std::this_thread::sleep_for(
          std::chrono::microseconds(kHeaderPauseMicroseconds + RandomBelow(2 * kHeaderPauseMicroseconds)));
    } else {
      VlnLockWaitSleep(VlnLockWaitTime());
    }
  }
}

void TVlnLockFile::EnterHeader() {
  if (nesting_ == 0) {
    LockHeaderMutex();
    try {
      ReadHeader();
      if (slot_ >= 0) ReadSlot(slot_);
    } catch (...) {
      stream_.UnlockRange(true, 0, 4);
      throw;
    }
  }
  ++nesting_;
}

void TVlnLockFile::LeaveHeader() {
  if (nesting_ <= 0) return;
  if (--nesting_ == 0) stream_.UnlockRange(true, 0, 4);
}

// --- open and close --------------------------------------------------------------

void TVlnLockFile::CreateLockFile() {
  // Written whole under a name of its own and renamed into place: a lock file
  // that others can see is never shorter than its header.
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(FreshRandom()));
  std::string temp = fileName_ + suffix;
  int32_t h = fs_->CreateFile(temp);
  if (h < 0) {
    // Another session's temporary file of the same name: try another name.
    if (fs_->GetLastError() == ERROR_SHARING_VIOLATION) return;
    creationRefused_ = true;
    VlnRaiseEngineError(vleWriteError, fileName_);
  }
  uint8_t bytes[kHeaderSize] = {};
  ThvMemory::WriteCardinal(bytes, kMagicAt, kMagic);
  ThvMemory::WriteWord(bytes, kVersionAt, kVersion);
  // On disk before the rename: a rename that survives a power loss must not
  // bring an empty file into place.
  bool written = fs_->WriteAt(h, bytes, 0, kHeaderSize) == kHeaderSize && fs_->SyncFile(h);
  fs_->CloseFile(h);
  if (!written) {
    fs_->DeleteFile(temp);
    VlnRaiseEngineError(vleWriteError, fileName_);
  }
  if (!fs_->RenameFile(temp, fileName_)) {
    int32_t err = fs_->GetLastError();
    fs_->DeleteFile(temp);
    // Another session made it first: that one is the file to use.
    if (err != ERROR_ALREADY_EXISTS) VlnRaiseEngineError(vleWriteError, fileName_);
  }
}

void TVlnLockFile::OpenLockStream() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    fs_->SetLastError(ERROR_SUCCESS);
    if (stream_.OpenFile(fileName_, fmOpenReadWrite | fmShareDenyNone) != 0) {
      int32_t err = fs_->GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
        CreateLockFile();
      } else {
        // A delete or rename of the file is deciding at this moment.
        VlnLockWaitSleep(VlnLockWaitTime());
      }
      continue;
    }
    lockedHandle_ = stream_.Handle();
    LockHeaderMutex();  // may raise: the caller closes the stream
    nesting_ = 1;
    // The last user may have deleted the file, and another session made a
    // new one, between opening and locking: start again on the new file.
    if (!fs_->IsSameFile(stream_.Handle(), fileName_)) {
      LeaveHeader();
      stream_.CloseFile();
      lockedHandle_ = -1;
      continue;
    }
    // A file too short for its header is no lock file of ours (ours appear
    // whole); reading it would cost the handle and with it the mutex.
    int64_t size = stream_.Size();
    if (size >= 0 && size < kHeaderSize) VlnRaiseEngineError(vleBadLockFile, fileName_);
    ReadHeader();
    return;
  }
  VlnRaiseEngineError(vleCannotOpenFile, fileName_);
}

void TVlnLockFile::Register() {
  int32_t count = std::min(SlotCount(), SlotsInFile());
  int32_t index = -1;
  uint8_t other[kSlotSize];
  for (int32_t i = 0; i < count && index < 0; ++i) {
    ReadSlotBytes(i, other);
    if (!SlotInUse(other)) index = i;
  }
  if (index < 0) {
    if (count >= 0xFFFF) VlnRaiseEngineError(vleCapacityReached, fileName_);
    index = count;
    SetSlotCount(count + 1);
  }
  uint32_t id = sessionId_;
  // Both ids zero would read as a free slot.
  while (id == 0 && secondId_ == 0) id = FreshRandom();
  std::memset(slotBytes_, 0, sizeof slotBytes_);
  ThvMemory::WriteCardinal(slotBytes_, kIdAt, id);
  ThvMemory::WriteCardinal(slotBytes_, kSecondIdAt, secondId_);
  ThvMemory::WriteShortStr(slotBytes_, kNameAt, connectionName_, kMaxConnectionName);
  slotBytes_[kLivenessOffset] = 255;
  WriteSlotBytes(index, slotBytes_, kSlotSize);
  SetUserCount(UserCount() + 1);
  WriteHeader();
  slot_ = index;
  fs_->SetLastError(ERROR_SUCCESS);
  if (!stream_.LockRange(true, SlotPos(index) + kLivenessOffset, 1)) {
    std::memset(slotBytes_, 0, kSlotDataSize);
    WriteSlot(index);
    slot_ = -1;
    SetUserCount(UserCount() - 1);
    WriteHeader();
    VlnRaiseEngineError(vleLockError, fileName_);
  }
}

void TVlnLockFile::OpenChangeLog() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    fs_->SetLastError(ERROR_SUCCESS);
    if (changeLog_.OpenFile(changeLogName_, fmOpenReadWrite | fmShareDenyNone) == 0) {
      int64_t size = changeLog_.Size();
      if (size < 0) RaiseStreamError(changeLog_, changeLogName_);
      changeLogPosition_ = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
      return;
    }
    int32_t err = fs_->GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
      // Creating empties a file of that name only when nobody has it open;
      // one that a session holds refuses the create, and the next try opens it.
      int32_t h = fs_->CreateFile(changeLogName_);
      if (h >= 0) {
        fs_->CloseFile(h);
      } else if (fs_->GetLastError() != ERROR_SHARING_VIOLATION) {
        VlnRaiseEngineError(vleWriteError, changeLogName_);
      }
      continue;
    }
    VlnLockWaitSleep(VlnLockWaitTime());
  }
  VlnRaiseEngineError(vleCannotOpenFile, changeLogName_);
}

void TVlnLockFile::CloseStreams() {
  changeLog_.CloseFile();
  stream_.CloseFile();
  lockedHandle_ = -1;
  nesting_ = 0;
}

void TVlnLockFile::Open(const std::string& baseName, bool relationTable) {
  Close();
  creationRefused_ = false;
  fileName_ = baseName + (relationTable ? ".rnt" : ".net");
  changeLogName_ = baseName + (relationTable ? ".rmv" : ".mov");
  try {
    OpenLockStream();
    if (ThvMemory::ReadCardinal(header_, kMagicAt) != kMagic || ThvMemory::ReadWord(header_, kVersionAt) != kVersion) {
      VlnRaiseEngineError(vleBadLockFile, fileName_);
    }
    CleanUp();
    Register();
    lockHeld_ = vlkNone;
    cachedChangeCounter_ = ChangeCounter();
    LeaveHeader();
  } catch (...) {
    slot_ = -1;
    CloseStreams();
    throw;
  }
  try {
    OpenChangeLog();
  } catch (...) {
    Close();
    throw;
  }
}

void TVlnLockFile::Close() {
  if (slot_ < 0) {
    CloseStreams();
    return;
  }
  int32_t users = 1;
  try {
    HeaderGuard guard(*this);
    stream_.UnlockRange(true, SlotPos(slot_) + kLivenessOffset, 1);
    std::memset(slotBytes_, 0, kSlotDataSize);
    WriteSlot(slot_);
    slot_ = -1;
    SetUserCount(UserCount() - 1);
    WriteHeader();
    CleanUp();
    users = UserCount();
  } catch (...) {
    slot_ = -1;
    lockHeld_ = vlkNone;
    CloseStreams();
    throw;
  }
  lockHeld_ = vlkNone;
  CloseStreams();
  // A session that opened the file meanwhile keeps it from being deleted
  // (an open file cannot be); it then uses the change log too.
  if (users < 1 && fs_->DeleteFile(fileName_)) fs_->DeleteFile(changeLogName_);
}

// --- clean-up --------------------------------------------------------------------

bool TVlnLockFile::CleanUp() {
  int32_t count = SlotCount();
  int64_t size = stream_.Size();
  if (size < 0) RaiseStreamError(stream_, fileName_);
  bool slotCountChanged = false;
  int32_t readers = 0, waiting = 0, upgraders = 0, users = 0;
  bool writer = false, cleared = false, counterChanged = false;
  uint8_t slot[kSlotSize];
  for (int32_t i = 0; i < count; ++i) {
    if (SlotPos(i) + kSlotSize > size) {
      count = size < kHeaderSize ? 0 : static_cast<int32_t>((size - kHeaderSize) / kSlotSize);
      if (stream_.SetSize(SlotPos(count)) != 0) RaiseStreamError(stream_, fileName_);
      SetSlotCount(count);
      slotCountChanged = true;
      break;
    }
    ReadSlotBytes(i, slot);
    if (!SlotInUse(slot)) continue;
    bool alive = i == slot_;
    if (!alive) {
      // The liveness byte refuses a read while its session holds it.
      uint8_t probe = 0;
      fs_->SetLastError(ERROR_SUCCESS);
      int32_t n = fs_->ReadAt(stream_.Handle(), &probe, SlotPos(i) + kLivenessOffset, 1);
      if (n != 1) {
        if (fs_->GetLastError() != ERROR_LOCK_VIOLATION) VlnRaiseEngineError(vleReadError, fileName_);
        alive = true;
      }
    }
    if (!alive) {
      uint8_t zeros[kSlotDataSize] = {};
      WriteSlotBytes(i, zeros, kSlotDataSize);
      cleared = true;
      // A writer that died never gave its lock back, so its changes never
      // reached the counter: counted now, or a session that still caches
      // the pages from before them would go on reading those.
      if (slot[kHeldAt] == vlkExclusive) {
        ThvMemory::WriteInt64(header_, kCounterAt, static_cast<int64_t>(ChangeCounter() + 1));
        counterChanged = true;
      }
      continue;
    }
    ++users;
    uint8_t held = slot[kHeldAt], waited = slot[kWaitedAt];
    if (waited != vlkNone) ++waiting;
    if (held == vlkShared) {
      if (writer) VlnRaiseEngineError(vleNetworkError, "net file contains read and write locks");
      ++readers;
      if (waited == vlkExclusive) ++upgraders;
    } else if (held == vlkExclusive) {
      if (writer || readers > 0) VlnRaiseEngineError(vleNetworkError, "net file contains read and write locks");
      writer = true;
    }
  }
  int32_t state = writer ? -1 : readers;
  if (slotCountChanged || counterChanged || state != LockState() || waiting != Waiting() || upgraders != Upgraders() ||
      users != UserCount()) {
    SetLockState(state);
    SetWaiting(waiting);
    SetUpgraders(upgraders);
    SetUserCount(users);
    WriteHeader();
  }
  if (cleared && notification_) notification_();
  return cleared;
}

bool TVlnLockFile::EnterIfAlone() {
  EnterHeader();
  bool alone = false;
  try {
    CleanUp();
    alone = UserCount() == 1;
  } catch (const Exception&) {
    alone = false;
  }
  if (!alone) LeaveHeader();
  return alone;
}

// --- table locks -------------------------------------------------------------------

bool TVlnLockFile::TryAddReader() {
  if (LockState() == -1) return false;
  slotBytes_[kHeldAt] = vlkShared;
  SetLockState(LockState() + 1);
  return true;
}

bool TVlnLockFile::TryTakeWriter() {
  if (LockState() != 0) return false;
  slotBytes_[kHeldAt] = vlkExclusive;
  SetLockState(-1);
  return true;
}

bool TVlnLockFile::TryUpgrade() {
  if (LockState() != 1) return false;
  slotBytes_[kHeldAt] = vlkExclusive;
  SetLockState(-1);
  return true;
}

void TVlnLockFile::RemoveReader() {
  slotBytes_[kHeldAt] = vlkNone;
  if (LockState() > 0) SetLockState(LockState() - 1);
}

void TVlnLockFile::ReleaseWriter() {
  slotBytes_[kHeldAt] = vlkNone;
  SetLockState(0);
  uint64_t counter = ChangeCounter() + 1;
  ThvMemory::WriteInt64(header_, kCounterAt, static_cast<int64_t>(counter));
  // The session's own change is not another's.
  cachedChangeCounter_ = counter;
}

bool TVlnLockFile::TryLock(int heldNow, int wanted) {
  if (wanted == vlkShared) return TryAddReader();
  if (wanted == vlkExclusive && heldNow == vlkNone) return TryTakeWriter();
  if (wanted == vlkExclusive && heldNow == vlkShared) return TryUpgrade();
  return false;
}

bool TVlnLockFile::Lock(int heldNow, int wanted, bool noWait) {
  if (slot_ < 0) return false;
  HeaderGuard guard(*this);
  // Only a live session's lock may refuse.  A process that ended holding
  // the table (killed, or gone without closing while its table still kept
  // the lock for a next use) left its count in the header; cleared only
  // once the tries were spent, it made every other session wait out its
  // whole time-out, and refused every no-wait lock, for a lock nobody held.
  const auto tryPastTheDead = [&] { return TryLock(heldNow, wanted) || (CleanUp() && TryLock(heldNow, wanted)); };
  if (tryPastTheDead()) {
    WriteSlot(slot_);
    WriteHeader();
    lockHeld_ = wanted;
    return true;
  }
  if (noWait) return false;

  const bool upgrade = heldNow == vlkShared && wanted == vlkExclusive;
  slotBytes_[kWaitedAt] = static_cast<uint8_t>(wanted);
  SetWaiting(Waiting() + 1);
  if (upgrade) SetUpgraders(Upgraders() + 1);
  WriteSlot(slot_);
  WriteHeader();

  bool had = false;
  try {
    // Tries come often, and the holder needs the mutex to let go: a try
    // takes it only when the header's state, read without it, would grant
    // the lock.  The holder may end while this session waits, which only a
    // clean-up finds: that is looked for once per lock wait, under the mutex.
    const int64_t lookEvery = static_cast<int64_t>(std::max(0, VlnLockWaitTime())) * 1000;
    int64_t paused = 0, lookedAt = 0;
    int32_t tries = 0;
    while (!had && !VlnLockWaitSpent(tries, paused)) {
      LeaveHeader();
      bool look = false;
      do {
        const uint32_t pause = VlnLockPauseMicroseconds(tries, VlnLockWaitTime());
        VlnLockPause(pause);
        paused += pause;
        ++tries;
        look = paused - lookedAt >= lookEvery;
      } while (!look && !VlnLockWaitSpent(tries, paused) && !StateWouldGrant(*fs_, stream_.Handle(), heldNow, wanted));
      // The last try looks too: a lock error is never owed to a dead holder.
      look = look || VlnLockWaitSpent(tries, paused);
      EnterHeader();
      if (look) lookedAt = paused;
      had = look ? tryPastTheDead() : TryLock(heldNow, wanted);
    }
  } catch (...) {
    // A clean-up that failed: the announcement is taken back all the same,
    // or the header would count this session as waiting for good.
    if (nesting_ > 0) {
      slotBytes_[kWaitedAt] = vlkNone;
      SetWaiting(Waiting() - 1);
      if (upgrade) SetUpgraders(Upgraders() - 1);
      try {
        WriteSlot(slot_);
        WriteHeader();
      } catch (...) {
        // The first failure is the one to report.
      }
    }
    throw;
  }

  slotBytes_[kWaitedAt] = vlkNone;
  SetWaiting(Waiting() - 1);
  if (upgrade) SetUpgraders(Upgraders() - 1);
  WriteSlot(slot_);
  WriteHeader();
  if (had) lockHeld_ = wanted;
  return had;
}

void TVlnLockFile::Unlock(int held, int keep) {
  if (slot_ < 0) return;
  if (held == vlkShared) {
    RemoveReader();
  } else if (held == vlkExclusive) {
    ReleaseWriter();
  }
  if (keep == vlkShared) TryAddReader();
  WriteSlot(slot_);
  WriteHeader();
  lockHeld_ = keep == vlkShared ? vlkShared : vlkNone;
}

void TVlnLockFile::UnlockGuarded(int held, int keep) {
  HeaderGuard guard(*this);
  Unlock(held, keep);
}

// --- record claims ---------------------------------------------------------------

bool TVlnLockFile::ClaimIsFree(int32_t value) {
  if (value == 0) return true;
  int32_t count = std::min(SlotCount(), SlotsInFile());
  uint8_t slot[kSlotSize];
  for (int32_t i = 0; i < count; ++i) {
    if (i == slot_) continue;
    ReadSlotBytes(i, slot);
    if (SlotInUse(slot) && ThvMemory::ReadInteger(slot, kClaimAt) == value) return false;
  }
  return true;
}

bool TVlnLockFile::ClaimValue(int32_t value) {
  if (slot_ < 0) return false;
  HeaderGuard guard(*this);
  bool free = ClaimIsFree(value);
  if (!free) {
    LeaveHeader();
    VlnLockWaitSleep(VlnLockWaitTime());
    EnterHeader();
    free = ClaimIsFree(value);
    if (!free && CleanUp()) free = ClaimIsFree(value);
  }
  if (free) {
    ThvMemory::WriteInteger(slotBytes_, kClaimAt, value);
    WriteSlot(slot_);
  }
  return free;
}

void TVlnLockFile::ReleaseClaim() {
  if (slot_ < 0) return;
  HeaderGuard guard(*this);
  ThvMemory::WriteInteger(slotBytes_, kClaimAt, 0);
  WriteSlot(slot_);
}

void TVlnLockFile::RenameClaim(int32_t oldValue, int32_t newValue) {
  if (slot_ < 0 || oldValue == 0) return;
  HeaderGuard guard(*this);
  int32_t count = std::min(SlotCount(), SlotsInFile());
  uint8_t slot[kSlotSize];
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* bytes = i == slot_ ? slotBytes_ : slot;
    if (i != slot_) ReadSlotBytes(i, slot);
    if (!SlotInUse(bytes) || ThvMemory::ReadInteger(bytes, kClaimAt) != oldValue) continue;
    ThvMemory::WriteInteger(bytes, kClaimAt, newValue);
    WriteSlotBytes(i, bytes, kSlotDataSize);
  }
}

// --- change counter, index count, usage ---------------------------------------------

bool TVlnLockFile::ChangedByOthers() {
  if (slot_ < 0) return false;
  HeaderGuard guard(*this);
  return ChangeCounter() > cachedChangeCounter_;
}

bool TVlnLockFile::OthersWaiting() {
  if (slot_ < 0 || stream_.Handle() < 0) return false;
  // Not through the stream: a failed read there would drop the handle, and
  // with it every lock this session holds on the file.
  uint8_t counts[4];
  if (fs_->ReadAt(stream_.Handle(), counts, kWaitingAt, 4) != 4) return false;
  return Signed16(ThvMemory::ReadWord(counts, 0)) > 0 || Signed16(ThvMemory::ReadWord(counts, 2)) > 0;
}

void TVlnLockFile::SetIndexCount(int32_t count) {
  if (slot_ < 0) return;
  HeaderGuard guard(*this);
  ThvMemory::WriteWord(header_, kIndexCountAt, static_cast<uint16_t>(count));
  WriteHeader();
}

void TVlnLockFile::GetInfo(TVlnTableUsage& out) {
  out = TVlnTableUsage();
  if (slot_ < 0) return;
  HeaderGuard guard(*this);
  out.slotCount = SlotCount();
  out.userCount = UserCount();
  out.lockState = LockState();
  out.waitingCount = Waiting();
  out.upgraderCount = Upgraders();
  out.changeCounterLow = static_cast<int32_t>(static_cast<uint32_t>(ChangeCounter()));
  int32_t count = std::min(SlotCount(), SlotsInFile());
  uint8_t slot[kSlotSize];
  for (int32_t i = 0; i < count; ++i) {
    ReadSlotBytes(i, slot);
    TVlnTableUsageEntry e;
    e.connectionName = ThvMemory::ReadShortStr(slot, kNameAt);
    if (e.connectionName.size() > static_cast<size_t>(kMaxConnectionName)) e.connectionName.resize(kMaxConnectionName);
    e.sessionId = ThvMemory::ReadCardinal(slot, kIdAt);
    e.inUse = SlotInUse(slot);
    e.lockHeld = slot[kHeldAt] == vlkShared ? 1 : slot[kHeldAt] == vlkExclusive ? -1 : 0;
    e.claimedValue = ThvMemory::ReadInteger(slot, kClaimAt);
    out.entries.push_back(std::move(e));
  }
}

// --- change log ------------------------------------------------------------------------

void TVlnLockFile::PostChange(int32_t oldNumber, int32_t newNumber) {
  if (slot_ < 0) return;
  // One 8-byte write under the header mutex: two posting sessions can never
  // interleave their halves at the same end.
  HeaderGuard guard(*this);
  int64_t end = changeLog_.Size();
  if (end < 0) RaiseStreamError(changeLog_, changeLogName_);
  if (end > INT32_MAX - 8) VlnRaiseEngineError(vleWriteError, changeLogName_);
  uint8_t record[8];
  ThvMemory::WriteInteger(record, 0, newNumber);
  ThvMemory::WriteInteger(record, 4, oldNumber);
  if (changeLog_.WriteAt(8, record, end, false) != 0) RaiseStreamError(changeLog_, changeLogName_);
  changeLogPosition_ = static_cast<int32_t>(end + 8);
}

void TVlnLockFile::PostMoves(const std::vector<TRecordMove>& moves) {
  if (slot_ < 0 || moves.empty()) return;
  HeaderGuard guard(*this);
  // Claims first, as each RenameClaim came before its PostChange: a claim
  // follows its record through every move after it, in order.
  int32_t count = std::min(SlotCount(), SlotsInFile());
  uint8_t slot[kSlotSize];
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* bytes = i == slot_ ? slotBytes_ : slot;
    if (i != slot_) ReadSlotBytes(i, slot);
    if (!SlotInUse(bytes)) continue;
    const int32_t claimed = ThvMemory::ReadInteger(bytes, kClaimAt);
    if (claimed == 0) continue;
    int32_t value = claimed;
    for (const TRecordMove& move : moves)
      if (value == move.oldNumber) value = move.newNumber;
    if (value == claimed) continue;
    ThvMemory::WriteInteger(bytes, kClaimAt, value);
    WriteSlotBytes(i, bytes, kSlotDataSize);
  }
  int64_t end = changeLog_.Size();
  if (end < 0) RaiseStreamError(changeLog_, changeLogName_);
  const int64_t length = 8 * static_cast<int64_t>(moves.size());
  if (end > INT32_MAX - length) VlnRaiseEngineError(vleWriteError, changeLogName_);
  std::vector<uint8_t> records(static_cast<size_t>(length));
  for (size_t i = 0; i < moves.size(); ++i) {
    ThvMemory::WriteInteger(records.data(), 8 * i, moves[i].newNumber);
    ThvMemory::WriteInteger(records.data(), 8 * i + 4, moves[i].oldNumber);
  }
  if (changeLog_.WriteAt(static_cast<int32_t>(length), records.data(), end, false) != 0)
    RaiseStreamError(changeLog_, changeLogName_);
  changeLogPosition_ = static_cast<int32_t>(end + length);
}

bool TVlnLockFile::NextChange(int32_t& oldNumber, int32_t& newNumber) {
  if (slot_ < 0) return false;
  int64_t size = changeLog_.Size();
  if (size < 0) RaiseStreamError(changeLog_, changeLogName_);
  // A record not yet whole is not read (nor one past a shortened file).
  if (static_cast<int64_t>(changeLogPosition_) + 8 > size) return false;
  uint8_t record[8];
  if (changeLog_.ReadAt(8, record, changeLogPosition_, false) != 0) RaiseStreamError(changeLog_, changeLogName_);
  newNumber = ThvMemory::ReadInteger(record, 0);
  oldNumber = ThvMemory::ReadInteger(record, 4);
  changeLogPosition_ += 8;
  return true;
}
