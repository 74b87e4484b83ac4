// The usage record read from the documented bytes (written here by hand,
// offset by offset), its comparison and the monitor's rows.
#include "app/designers/model/tools/UsageRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Writes the least significant byte first: 0x01020304 becomes 04 03 02 01. Callers cast signed
// values to unsigned, so -1 is written as four 0xFF bytes.
void PutInt(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The values one slot is written from. A slot counts as in use unless a test says otherwise, so
// {"A", 1} is enough for an occupied slot without a lock.
struct SlotBytes {
  std::string name;
  uint32_t id = 0;
  uint8_t inUse = 1;
  int32_t lock = 0;
  int32_t edited = 0;
};

// Head: slot count, sessions, lock state, waiting, upgrading, changes.
std::vector<uint8_t> UsageBytes(int32_t slotCount, const std::vector<SlotBytes>& slots, int32_t sessions = 1,
                                int32_t lock = 0, int32_t changes = 0) {
  // Sized by the slots given, not by slotCount, so that a test can claim more or fewer slots than
  // the bytes hold. Whatever is not written below stays zero, including the waiting and upgrading
  // counters.
  std::vector<uint8_t> bytes(28 + 276 * slots.size(), 0);
  PutInt(bytes, 0, static_cast<uint32_t>(slotCount));
  PutInt(bytes, 4, static_cast<uint32_t>(sessions));
  PutInt(bytes, 8, static_cast<uint32_t>(lock));
  PutInt(bytes, 20, static_cast<uint32_t>(changes));
  for (size_t i = 0; i < slots.size(); ++i) {
    // Slot 0 starts at 28, slot 1 at 304.
    const size_t at = 28 + 276 * i;
    // Length byte first, then the characters; a name must stay within 255 bytes or it would run
    // into the identifier.
    bytes[at] = static_cast<uint8_t>(slots[i].name.size());
    std::copy(slots[i].name.begin(), slots[i].name.end(), bytes.begin() + static_cast<long>(at) + 1);
    PutInt(bytes, at + 256, slots[i].id);
    bytes[at + 260] = slots[i].inUse;
    PutInt(bytes, at + 264, static_cast<uint32_t>(slots[i].lock));
    PutInt(bytes, at + 272, static_cast<uint32_t>(slots[i].edited));
  }
  return bytes;
}

// The counters at 12 and 16 and the reserved bytes are patched in by hand, because UsageBytes
// leaves them zero. Neighbouring fields mostly get different values, so that a read from the wrong
// offset shows up.
TEST(UsageRecord, ReadsTheDocumentedOffsets) {
  std::vector<uint8_t> bytes = UsageBytes(2, {{"Kasse", 7, 1, -1, 12}, {"", 0, 0, 0, 0}}, 1, -1, 9);
  PutInt(bytes, 12, 3);
  PutInt(bytes, 16, 4);
  bytes[24] = 0xA1;
  bytes[25] = 0xA2;
  bytes[28 + 261] = 0xB1;
  // Four different bytes, so that a wrong byte order would be noticed.
  PutInt(bytes, 28 + 268, 0x01020304);
  const TUsageRecord record = ReadUsageRecord(bytes);
  EXPECT_EQ(record.slotCount, 2);
  EXPECT_EQ(record.sessionCount, 1);
  EXPECT_EQ(record.lockState, -1);
  EXPECT_EQ(record.waitingCount, 3);
  EXPECT_EQ(record.upgradeWaitingCount, 4);
  EXPECT_EQ(record.changeCount, 9);
  EXPECT_EQ(record.reserved[0], 0xA1);
  EXPECT_EQ(record.reserved[1], 0xA2);
  ASSERT_EQ(record.sessionSlots.size(), 2u);
  EXPECT_EQ(record.sessionSlots[0].sessionName, "Kasse");
  EXPECT_EQ(record.sessionSlots[0].sessionId, 7u);
  EXPECT_EQ(record.sessionSlots[0].inUse, 1);
  EXPECT_EQ(record.sessionSlots[0].reserved[0], 0xB1);
  EXPECT_EQ(record.sessionSlots[0].lockHeld, -1);
  EXPECT_EQ(record.sessionSlots[0].reservedValue, 0x01020304);
  EXPECT_EQ(record.sessionSlots[0].editedRecord, 12);
  EXPECT_EQ(record.sessionSlots[1].inUse, 0);
}

// The lock file names its own slot count: the reader keeps to 1000 slots,
// to the slots the bytes hold whole, and to none for a negative count.
TEST(UsageRecord, SlotsReadAreBoundedByCountBytesAndLimit) {
  // Each row makes a different limit the smallest. With 5000 claimed and 1200 present the maximum
  // of 1000 decides; with 3 claimed and 2 present the bytes do; a negative claim counts as none.
  struct Case {
    const char* what;
    int32_t claimed;
    size_t present;
    size_t expected;
  } cases[] = {
      {"as claimed", 3, 3, 3},
      {"claims more than the bytes hold", 3, 2, 2},
      {"claims fewer than the bytes hold", 1, 3, 1},
      {"claims 5000", 5000, 5000, 1000},
      {"claims 5000, holds 1200", 5000, 1200, 1000},
      {"negative count", -4, 3, 0},
      {"no slots", 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<SlotBytes> sessionSlots(c.present, SlotBytes{"S", 1, 1, 0, 0});
    EXPECT_EQ(ReadUsageRecord(UsageBytes(c.claimed, sessionSlots)).sessionSlots.size(), c.expected) << c.what;
  }
  std::vector<uint8_t> cut = UsageBytes(2, {{"A", 1}, {"B", 2}});
  // 580 bytes become 579. Less the head that leaves 551, one short of two slots of 276, so only
  // the first slot is read.
  cut.resize(cut.size() - 1);
  EXPECT_EQ(ReadUsageRecord(cut).sessionSlots.size(), 1u) << "a slot cut short is not read";
  // One byte short of the head. The bytes are 0xFF so that reading any counter from them would
  // make the record differ from the empty one.
  EXPECT_TRUE(ReadUsageRecord(std::vector<uint8_t>(27, 0xFF)) == TUsageRecord{}) << "head cut short";
  EXPECT_TRUE(ReadUsageRecord({}) == TUsageRecord{});
}

// Every value of the head and of every slot up to the slot count takes
// part in the comparison, also slots past the session count.
TEST(UsageRecord, AnyChangeUpToTheSlotCountIsSeen) {
  // The session count is 1 and the third slot is free, yet changes in that slot must still be
  // seen, because the slot count of 3 decides what is read.
  const std::vector<SlotBytes> sessionSlots = {{"A", 1, 1, 1, 5}, {"B", 2, 1, 0, 0}, {"C", 3, 0, 0, 0}};
  const std::vector<uint8_t> base = UsageBytes(3, sessionSlots, 1);
  const TUsageRecord before = ReadUsageRecord(base);
  EXPECT_TRUE(before == ReadUsageRecord(base));
  struct Change {
    const char* what;
    size_t at;
    uint8_t value;
  } changes[] = {
      {"slot count", 0, 2},           {"session count", 4, 2},        {"lock state", 8, 0xFF},
      {"waiting", 12, 1},             {"upgrading", 16, 1},           {"change count", 20, 1},
      {"reserved head byte", 25, 1},  {"name length", 28, 0},         {"name", 29, 'Z'},
      {"id", 28 + 256, 9},            {"in use", 28 + 260, 0},        {"reserved slot byte", 28 + 262, 1},
      {"lock", 28 + 264, 0xFF},       {"reserved value", 28 + 268, 1}, {"edited record", 28 + 272, 6},
      {"third slot, past the session count", 28 + 2 * 276 + 260, 1},
      {"third slot's edited record", 28 + 2 * 276 + 272, 1},
  };
  // Each change starts from a fresh copy of the base and sets one byte to a value it does not
  // already hold, so a miss points to the field named in what. Lowering the slot count to 2 also
  // shortens the list of slots.
  for (const Change& c : changes) {
    std::vector<uint8_t> bytes = base;
    bytes[c.at] = c.value;
    EXPECT_FALSE(before == ReadUsageRecord(bytes)) << c.what;
  }
  // A fourth slot marked in use is appended while the head still claims 3, so the reader stops
  // before it and the records stay equal.
  std::vector<uint8_t> past = base;
  past.resize(past.size() + 276, 0);
  past[past.size() - 276 + 260] = 1;
  EXPECT_TRUE(before == ReadUsageRecord(past)) << "bytes past the slot count are no part of the record";
}

TEST(UsageRecord, RowsOfTheSlotsInUse) {
  // The third slot is free and drops out, so rows[2] comes from the fourth slot. The identifier
  // 0xFFFFFFFF would print as -1 if it were treated as signed.
  const TUsageRecord record = ReadUsageRecord(UsageBytes(
      4, {{"Kasse", 7, 1, -1, 12}, {"Lager", 0xFFFFFFFFu, 1, 1, 0}, {"frei", 9, 0, 0, 0}, {"B\xFCro", 8, 1, 0, -1}}));
  // 8 is the identifier of the last slot, so just that row is marked as the own session.
  const std::vector<TUsageRow> rows = UsageRows(record, 8);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].sessionName, "Kasse");
  EXPECT_EQ(rows[0].sessionId, "7");
  EXPECT_EQ(rows[0].editedRecord, "12");
  EXPECT_EQ(rows[0].lock, "Table lock");
  EXPECT_TRUE(rows[0].writeLock);
  EXPECT_FALSE(rows[0].ownSession);
  EXPECT_EQ(rows[1].sessionId, "4294967295") << "unsigned decimal";
  EXPECT_EQ(rows[1].lock, "1");
  EXPECT_FALSE(rows[1].writeLock);
  EXPECT_EQ(rows[2].sessionName, "B\xFCro") << "the name stays Windows-1252 bytes";
  EXPECT_EQ(rows[2].editedRecord, "-1");
  // A slot without a lock still gets a row, with "0" as its lock text.
  EXPECT_EQ(rows[2].lock, "0");
  EXPECT_TRUE(rows[2].ownSession);
  EXPECT_EQ(UsageLockText(-1), "Table lock");
  EXPECT_EQ(UsageLockText(3), "3");
}

// Here the bytes really hold 5000 slots, all in use, so neither missing bytes nor free slots
// reduce the rows; the limit in ReadUsageRecord alone does.
TEST(UsageRecord, AClaimOf5000SlotsGivesAtMost1000Rows) {
  std::vector<SlotBytes> sessionSlots(5000, SlotBytes{"S", 1, 1, 0, 0});
  EXPECT_EQ(UsageRows(ReadUsageRecord(UsageBytes(5000, sessionSlots)), 0).size(), 1000u);
}

}  // namespace
