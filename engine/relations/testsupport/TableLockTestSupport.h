// Helpers for the tests of the engine table's locks, transactions and
// several processes: the session's unlock thread (which gives idle
// lock-file locks back), a control over the release for waiting sessions, a
// table's whole contents as comparable values, and an integrity walk that
// checks every index against the records and every memo and blob chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/storage/VlnLocks.h"

// Lets tests switch the release for waiting sessions off and back on, so
// that a test can tell what the deferred release keeps.
class TVlnTableLockTestAccess {
 public:
  static void SetEagerRelease(bool on) { TVlnTable::releaseForWaiters_ = on; }
  static bool EagerRelease() { return TVlnTable::releaseForWaiters_; }
  // The tick count of the table's last lock release.
  static uint32_t ReleaseTick(const TVlnTable& table) { return table.releaseTick_; }
  // How long the table's last hand-over of its write lock took to write.
  static uint32_t LastHandOverMs(const TVlnTable& table) { return table.handOverMs_; }
  // Pages a spill of the table left uncommitted in the single file wait
  // for its next commit.  Read in the table's section: the unlock thread's
  // idle flush writes the mark in it.
  static bool SpillWaits(TVlnTable& table) {
    table.EnterSection();
    const bool waits = table.spillUndoneMark_ >= 0;
    table.LeaveSection();
    return waits;
  }
};

// Switches the eager release off for a scope.
class NoEagerRelease {
 public:
  NoEagerRelease() : saved_(TVlnTableLockTestAccess::EagerRelease()) { TVlnTableLockTestAccess::SetEagerRelease(false); }
  ~NoEagerRelease() { TVlnTableLockTestAccess::SetEagerRelease(saved_); }
  NoEagerRelease(const NoEagerRelease&) = delete;
  NoEagerRelease& operator=(const NoEagerRelease&) = delete;

 private:
  bool saved_;
};

// Lock waits of 1 ms and 20 tries for a scope: refusals come at once.
class ShortLockWaits {
 public:
  ShortLockWaits() : wait_(VlnLockWaitTime()), attempts_(VlnLockAttempts()) { VlnSetLockRetries(1, 20); }
  ~ShortLockWaits() { VlnSetLockRetries(wait_, attempts_); }
  ShortLockWaits(const ShortLockWaits&) = delete;
  ShortLockWaits& operator=(const ShortLockWaits&) = delete;

 private:
  int32_t wait_;
  int32_t attempts_;
};

// What a session's unlock thread does: every 5 ms each table may give back
// a lock-file lock that has been idle for 10 ms.  Joined when it goes.
class TestUnlockThread {
 public:
  explicit TestUnlockThread(std::vector<TVlnTable*> tables);
  ~TestUnlockThread();
  TestUnlockThread(const TestUnlockThread&) = delete;
  TestUnlockThread& operator=(const TestUnlockThread&) = delete;

 private:
  std::vector<TVlnTable*> tables_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One record as values: the text of every column that lives in the record
// (block references left out) and the contents of every memo, blob and
// wide-memo column.
struct RecordValues {
  std::vector<std::string> fields;
  std::vector<std::string> blocks;
  bool operator==(const RecordValues& other) const { return fields == other.fields && blocks == other.blocks; }
};

// Every record in record-number order, read under the table's read lock; a
// record that cannot be read comes back with the single field
// "<unreadable>", and a refused lock as one record "<no read lock>".
std::vector<RecordValues> TableContents(TVlnTable& table);
std::string Describe(const RecordValues& values);

// Everything that is wrong, empty when nothing is: every index holds
// exactly one key per record, built from that record under its number; no
// two records share a memo or blob chain, and every chain reads back.
// checkFreeList: the memo file's chains must not meet each other or its
// free list (not after a recovery, which abandons the free list).
std::vector<std::string> IntegrityProblems(TVlnTable& table, bool checkFreeList = true);

// Record helpers over a table whose columns are found by name.
std::vector<uint8_t> NewRecord(TVlnTable& table);
void PutText(TVlnTable& table, std::vector<uint8_t>& record, const std::string& column, const std::string& text);
void PutNumber(TVlnTable& table, std::vector<uint8_t>& record, const std::string& column, int32_t value);
// A new record of a table with the key column "Schluessel" and the number
// "Wert", the row the crash, fault and damage tests write.
std::vector<uint8_t> KeyValueRecord(TVlnTable& table, const std::string& key, int32_t value);
std::string TextOf(TVlnTable& table, const std::vector<uint8_t>& record, const std::string& column);
int32_t NumberOf(TVlnTable& table, const std::vector<uint8_t>& record, const std::string& column);
std::vector<uint8_t> ReadRecordOf(TVlnTable& table, int32_t n);
// Memo, blob or wide-memo contents of a column as 8-bit bytes (wide memos
// as UTF-8).
std::string BlockOf(TVlnTable& table, const std::vector<uint8_t>& record, int column);
// A pending-value list with one entry of new contents for a memo (8-bit), a
// blob (bytes) or a wide-memo column (the text taken as UTF-8).
void AddPending(TVlnTable& table, TVlnBlobDataList& pending, const std::string& column, const std::string& contents);
