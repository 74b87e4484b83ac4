/*
 * Decodes the bytes of a table's usage record into a head and session slots, compares two decoded
 * records, and turns the slots in use into text rows for display. ReadUsageRecord does the
 * bounding: the slots it stores are limited by the claimed count, the fixed maximum and the bytes
 * present. The comparison and UsageRows then work on the stored slots alone and need no byte
 * offsets.
 */
#include "app/designers/model/tools/UsageRecord.h"

#include <algorithm>

#include "foundation/hvMemory.h"

// Works on decoded values, so bytes behind the name's length do not count, while the reserved
// bytes and reservedValue do.
bool TUsageSlot::operator==(const TUsageSlot& other) const {
  return sessionName == other.sessionName && sessionId == other.sessionId && inUse == other.inUse &&
         reserved[0] == other.reserved[0] && reserved[1] == other.reserved[1] && lockHeld == other.lockHeld &&
         reservedValue == other.reservedValue && editedRecord == other.editedRecord;
}

// The vector comparison covers the number of slots read and then each slot through TUsageSlot's
// operator.
bool TUsageRecord::operator==(const TUsageRecord& other) const {
  return slotCount == other.slotCount && sessionCount == other.sessionCount && lockState == other.lockState &&
         waitingCount == other.waitingCount && upgradeWaitingCount == other.upgradeWaitingCount &&
         changeCount == other.changeCount && reserved[0] == other.reserved[0] && reserved[1] == other.reserved[1] &&
         sessionSlots == other.sessionSlots;
}

TUsageRecord ReadUsageRecord(const std::vector<uint8_t>& bytes) {
  TUsageRecord record;
  if (bytes.size() < kUsageRecordHead) return record;
  const uint8_t* data = bytes.data();
  record.slotCount = ThvMemory::ReadInteger(data, 0);
  record.sessionCount = ThvMemory::ReadInteger(data, 4);
  record.lockState = ThvMemory::ReadInteger(data, 8);
  record.waitingCount = ThvMemory::ReadInteger(data, 12);
  record.upgradeWaitingCount = ThvMemory::ReadInteger(data, 16);
  record.changeCount = ThvMemory::ReadInteger(data, 20);
  record.reserved[0] = data[24];
  record.reserved[1] = data[25];
  // The head check above keeps this subtraction from wrapping; the division drops a slot that is
  // only partly there.
  const size_t whole = (bytes.size() - kUsageRecordHead) / kUsageRecordSlot;
  // Clamped while still signed, because a negative count cast to size_t would become huge: -4
  // gives 0 and 5000 gives 1000, before the bytes present limit it further.
  const size_t count = std::min({static_cast<size_t>(std::clamp(record.slotCount, 0, kMaxUsageSlots)), whole});
  record.sessionSlots.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* at = data + kUsageRecordHead + kUsageRecordSlot * i;
    TUsageSlot& slot = record.sessionSlots[i];
    // The first byte is the name's length, at most 255, so the name cannot run into the identifier
    // at offset 256.
    slot.sessionName.assign(reinterpret_cast<const char*>(at + 1), at[0]);
    slot.sessionId = ThvMemory::ReadCardinal(at, 256);
    slot.inUse = at[260];
    slot.reserved[0] = at[261];
    slot.reserved[1] = at[262];
    slot.lockHeld = ThvMemory::ReadInteger(at, 264);
    slot.reservedValue = ThvMemory::ReadInteger(at, 268);
    slot.editedRecord = ThvMemory::ReadInteger(at, 272);
  }
  return record;
}

// Any negative value counts as the write lock, not just -1.
std::string UsageLockText(int32_t lock) { return lock < 0 ? "Table lock" : std::to_string(lock); }

std::vector<TUsageRow> UsageRows(const TUsageRecord& record, uint32_t ownSessionId) {
  std::vector<TUsageRow> rows;
  for (const TUsageSlot& slot : record.sessionSlots) {
    // Free slots give no row, so a row's index is not its slot's index.
    if (slot.inUse == 0) continue;
    TUsageRow row;
    row.sessionName = slot.sessionName;
    row.sessionId = std::to_string(slot.sessionId);
    row.editedRecord = std::to_string(slot.editedRecord);
    row.lock = UsageLockText(slot.lockHeld);
    row.writeLock = slot.lockHeld < 0;
    row.ownSession = slot.sessionId == ownSessionId;
    rows.push_back(std::move(row));
  }
  return rows;
}
