// The lock file of a table and its change log: how several sessions, in one
// process or in many, share one table without a server.
//
// Lock file (".net", ".rnt" for a relation table), little-endian.  Header, 26
// bytes at offset 0:
//
//   0  4  magic 55 CF 4B 83 (0x834BCF55)
//   4  2  version, 5
//   6  8  change counter, unsigned: +1 each time a session gives up the
//         exclusive lock, and when a clean-up clears the slot of a dead
//         session that held it
//  14  2  index count published by the table
//  16  2  lock state, signed: 0 none, n > 0 readers, -1 one writer
//  18  2  live sessions waiting for a lock
//  20  2  live sessions holding the shared lock and waiting for the exclusive
//  22  2  slot count (56-byte slots that follow)
//  24  2  user count (sessions that have the table open)
//
// Slot i, 56 bytes at 26 + 56 * i:
//
//   0  4  session id (random, non-zero)      4  4  second id (written 0)
//   8 41  connection name: length byte and up to 40 characters
//  49  1  lock held: 0, 1 shared, 2 exclusive
//  50  1  lock waited for: 0, 1, 2
//  51  4  claimed value, signed (0 none): the session's record claim
//  55  1  liveness byte, written 255 and never read
//
// Invariants:
// - Header and slots change only while the header mutex (an exclusive lock on
//   bytes 0 to 3) is held; the header and the own slot are read on entering it.
// - A session keeps its slot's liveness byte locked from open to close; a slot
//   in use (first eight bytes not all zero) whose byte is not locked belongs to
//   a process that has ended, and the next clean-up clears it and recounts the
//   header.  Slots are read and written as their first 55 bytes only, so no one
//   touches a liveness byte another handle holds; a slot is written whole only
//   when it is taken.
// - A new lock file is written complete under a temporary name and renamed
//   into place, so no session ever sees a lock file shorter than its header.
//   After taking the header mutex a session checks that the name still leads
//   to the file it has open, so two sessions never coordinate on two files.
// - The lock file and the change log exist while at least one session has the
//   table open; the last one to close deletes them.
//
// Change log (".mov", ".rmv"): no header; 8-byte records of two signed 32-bit
// numbers, the new record number n and the old one C (record C moved into n).
// A session reads only records posted after it opened, and never its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/VlnStream.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/hvObject.h"

// Process-wide lock waiting: one wait of about waitMs milliseconds between
// attempts, attempts tries before a lock is given up.  5 ms and 4000 unless
// set at start-up.
void VlnSetLockRetries(int32_t waitMs, int32_t attempts);
int32_t VlnLockWaitTime();
int32_t VlnLockAttempts();
// Sleeps t + random(t div 4) milliseconds, so waiting processes drift apart.
void VlnLockWaitSleep(int32_t t);

// Table locks as the lock file and its slots count them.
enum : int { vlkNone = 0, vlkShared = 1, vlkExclusive = 2 };

// One slot of the table-usage information.
struct TVlnTableUsageEntry {
  std::string connectionName;
  uint32_t sessionId = 0;
  bool inUse = false;
  int32_t lockHeld = 0;  // 1 shared, -1 exclusive, 0 none
  int32_t reserved = 0;
  int32_t claimedValue = 0;
};

struct TVlnTableUsage {
  int32_t slotCount = 0;
  int32_t userCount = 0;
  int32_t lockState = 0;
  int32_t waitingCount = 0;
  int32_t upgraderCount = 0;
  int32_t changeCounterLow = 0;
  std::vector<TVlnTableUsageEntry> entries;
};

class TVlnLockFile : public TObject {
 public:
  static constexpr uint32_t kMagic = 0x834BCF55u;
  static constexpr uint16_t kVersion = 5;
  static constexpr int32_t kHeaderSize = 26;
  static constexpr int32_t kSlotSize = 56;
  static constexpr int32_t kSlotDataSize = 55;  // what is read and written of a slot
  static constexpr int32_t kLivenessOffset = 55;
  static constexpr int kMaxConnectionName = 40;

  explicit TVlnLockFile(ThvFileSystem* fileSystem);
  ~TVlnLockFile() override;
  TVlnLockFile(const TVlnLockFile&) = delete;
  TVlnLockFile& operator=(const TVlnLockFile&) = delete;

  // Set by the table before Open.
  void SetSessionId(uint32_t sessionId, uint32_t secondId = 0);
  void SetConnectionName(const std::string& name) { connectionName_ = name; }
  // Called (inside the header mutex) when a clean-up cleared dead sessions.
  void SetNotification(std::function<void()> notification) { notification_ = std::move(notification); }

  // Raises EVlnEngine: 3 when the file cannot be made, 185 when it is not a
  // lock file of this version, 1 when it cannot be opened, 2 or 3 when a read
  // or write fails, 110 when a lock of the file itself fails.
  void Open(const std::string& baseName, bool relationTable);
  void Close();
  bool IsOpen() const { return slot_ >= 0; }
  // A transfer failed and may have cost the handle its locks: the mutex is
  // refused from then on and the file must be opened anew.
  bool IsBroken() const;

  // The header mutex; enter and leave must balance.
  void EnterHeader();
  void LeaveHeader();
  void ReleaseHeader() { LeaveHeader(); }
  // Whether this object holds the header mutex now (also inside a clean-up
  // notification, which runs within it).
  bool InsideHeader() const { return nesting_ > 0; }
  // True when this session is the only user; the mutex is then kept.
  bool EnterIfAlone();

  bool Lock(int heldNow, int wanted, bool noWait);
  // Inside the mutex.
  void Unlock(int held, int keep);
  void UnlockGuarded(int held, int keep);

  bool ClaimValue(int32_t value);
  void ReleaseClaim();
  void RenameClaim(int32_t oldValue, int32_t newValue);
  int32_t OwnClaimedValue() const;

  bool ChangedByOthers();
  // Whether some session waits for a table lock, as the header's waiting
  // count tells when read outside the mutex: a hint for a session that
  // holds the table and could let the waiter in.  Reads two unlocked
  // header fields straight from the file and changes nothing; false when
  // the read fails.
  bool OthersWaiting();
  // The header's, as last read.
  uint64_t ChangeCounter() const;
  uint64_t CachedChangeCounter() const { return cachedChangeCounter_; }
  void SetCachedChangeCounter(uint64_t value) { cachedChangeCounter_ = value; }

  int32_t UserCount() const;
  int32_t IndexCount() const;
  // Publishes the table's index count (takes the mutex itself).
  void SetIndexCount(int32_t count);
  int32_t ReservedZero() const { return 0; }
  static int32_t HeaderSize() { return kHeaderSize; }

  // Inside the mutex.  True when dead sessions were cleared.
  bool CleanUp();
  void GetInfo(TVlnTableUsage& out);

  // The change log.
  void PostChange(int32_t oldNumber, int32_t newNumber);
  // Several record moves at once, as that many RenameClaim and PostChange
  // calls in their order would leave the file, under one hold of the header
  // mutex: each slot is read once and written only when its claim changes,
  // and the records go to the change log in one write.
  struct TRecordMove {
    int32_t oldNumber;
    int32_t newNumber;
  };
  void PostMoves(const std::vector<TRecordMove>& moves);
  bool NextChange(int32_t& oldNumber, int32_t& newNumber);

  // Lower level, inside the mutex.  ReadSlot and WriteSlot move the own
  // slot's bytes between the file and this object.
  void ReadHeader();
  void WriteHeader();
  void ReadSlot(int32_t index);
  void WriteSlot(int32_t index);
  bool TryAddReader();
  bool TryTakeWriter();
  bool TryUpgrade();
  void RemoveReader();
  void ReleaseWriter();

  int LockHeld() const { return lockHeld_; }
  int32_t SlotIndex() const { return slot_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& ChangeLogName() const { return changeLogName_; }
  // The last Open failed because the file could not be created at all (no
  // right to make a file there), not because a write to it failed.
  bool CreationRefused() const { return creationRefused_; }

 private:
  // Header fields.
  int32_t LockState() const;
  void SetLockState(int32_t v);
  int32_t Waiting() const;
  void SetWaiting(int32_t v);
  int32_t Upgraders() const;
  void SetUpgraders(int32_t v);
  int32_t SlotCount() const;
  void SetSlotCount(int32_t v);
  void SetUserCount(int32_t v);

  static int64_t SlotPos(int32_t index) { return kHeaderSize + static_cast<int64_t>(kSlotSize) * index; }
  [[noreturn]] void RaiseStreamError(ThvFileSystemStream& stream, const std::string& name);
  void ReadSlotBytes(int32_t index, uint8_t* buffer);
  void WriteSlotBytes(int32_t index, const uint8_t* buffer, int32_t count);
  // The number of whole slots the file holds.
  int32_t SlotsInFile();
  // Takes the exclusive lock on bytes 0 to 3, waiting as long as another
  // session holds it.
  void LockHeaderMutex();
  bool TryLock(int heldNow, int wanted);
  // The claim is held by no other session's slot.
  bool ClaimIsFree(int32_t value);
  void CreateLockFile();
  void OpenLockStream();
  void Register();
  void OpenChangeLog();
  void CloseStreams();

  ThvFileSystem* fs_;
  uint32_t sessionId_ = 0;
  uint32_t secondId_ = 0;
  std::string connectionName_;
  ThvFileSystemStream stream_;
  ThvFileSystemStream changeLog_;
  uint64_t cachedChangeCounter_ = 0;
  uint8_t header_[kHeaderSize] = {};
  int lockHeld_ = vlkNone;
  int32_t slot_ = -1;
  uint8_t slotBytes_[kSlotSize] = {};
  int32_t changeLogPosition_ = 0;
  int16_t nesting_ = 0;
  std::function<void()> notification_;

  std::string fileName_;
  std::string changeLogName_;
  bool creationRefused_ = false;
  // The handle the locks were taken on: a stream that reopened its file after
  // a failure holds none of them any more.
  int32_t lockedHandle_ = -1;
};
