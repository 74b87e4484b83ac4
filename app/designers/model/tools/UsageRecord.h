// The usage record of a table as the monitor reads it from the table
// component: a head of six counters and two reserved bytes, then one slot
// per session of the table's lock file.
//
// The lock file is shared with other processes and names its own slot
// count, so nothing here trusts it: at most kMaxUsageSlots slots are read,
// and never more than the bytes hold.  Two records are equal when the head
// and every slot read are equal; the monitor rebuilds its list only when
// they differ, and a change in any slot up to the slot count is a change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kMaxUsageSlots = 1000;
constexpr size_t kUsageRecordHead = 28;
constexpr size_t kUsageRecordSlot = 276;

struct TUsageSlot {
  std::string sessionName;  // Windows-1252, as the lock file holds it
  uint32_t sessionId = 0;
  uint8_t inUse = 0;
  uint8_t reserved[2] = {0, 0};
  int32_t lockHeld = 0;  // 1 read lock, -1 write lock, 0 none
  int32_t reservedValue = 0;
  int32_t editedRecord = 0;

  bool operator==(const TUsageSlot& other) const;
};

struct TUsageRecord {
  int32_t slotCount = 0;
  int32_t sessionCount = 0;
  int32_t lockState = 0;  // read locks, -1 for a write lock
  int32_t waitingCount = 0;
  int32_t upgradeWaitingCount = 0;
  int32_t changeCount = 0;
  uint8_t reserved[2] = {0, 0};
  // The slots read: the slot count's, at most kMaxUsageSlots, and only
  // those the bytes hold whole.
  std::vector<TUsageSlot> sessionSlots;

  bool operator==(const TUsageRecord& other) const;
};

// Reads the record; bytes too short for the head give an empty record.
TUsageRecord ReadUsageRecord(const std::vector<uint8_t>& bytes);

// The lock text of the counter and the list: "Table lock" for a write lock.
std::string UsageLockText(int32_t lock);

// One row of the monitor's list.
struct TUsageRow {
  std::string sessionName;  // Windows-1252
  std::string sessionId;    // unsigned decimal
  std::string editedRecord;
  std::string lock;
  bool writeLock = false;
  bool ownSession = false;
};

// The rows of the slots in use, in slot order; the slot whose identifier
// is ownSessionId is the own session's.
std::vector<TUsageRow> UsageRows(const TUsageRecord& record, uint32_t ownSessionId);
