// Index walks of one process while another process changes the table
// between the steps, on a directory and on a single-file database.  A step
// goes on from the leaf the last one ended on while nothing changed; the
// other process's changes come in through the table's foreign-change check
// at the step's read lock.  The walk must stay in key order: every record
// that is there from start to end is seen exactly once, no key comes twice
// and none goes back.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/testsupport/DatabaseKindName.h"
#include "foundation/hvMemory.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr uint16_t kAllRights = 15;
// Records the walk must see: Zahl 0, 3, 6, ...; the other process adds and
// moves records whose Zahl is not a multiple of 3.
constexpr int32_t kLasting = 900;
// Lasting records the walk passes between two batches of changes (each
// batch ends in a hard flush of the other process's table).
constexpr int kStepsPerChange = 6;

TestTableSpec StepSpec() {
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Zahl", kTypeLongInt}};
  spec.indexes = {{"ByZahl", u"Zahl"}};
  return spec;
}

int32_t Append(TVlnTable& table, int32_t zahl) {
  std::vector<uint8_t> record = NewRecord(table);
  PutNumber(table, record, "Zahl", zahl);
  return table.AppendRecord(record.data(), nullptr);
}

// The other process: on 'c' a batch of appends and moves of its own
// records around the value it is sent (a number after the 'c'), given
// back to the lock file before it answers 'd'; on 'q' it ends.
int ChangeOnRequest(ThvChildProcess& self, const std::string& location, bool singleFile) {
  TableTestDatabase session(location, 2, singleFile);
  auto table = session.OpenTable("T", kAllRights);
  if (!table) return 1;
  std::mt19937 rng(20261213);
  std::vector<int32_t> mine;  // record numbers of its records
  for (;;) {
    const char c = self.Receive(60000);
    if (c == 'q') return 0;
    if (c != 'c') return 2;
    uint64_t sent = 0;
    if (!self.ReceiveNumber(sent)) return 2;
    const int32_t near = static_cast<int32_t>(sent);
    const int changes = static_cast<int>(rng() % 60);
    for (int i = 0; i < changes; ++i) {
      // Mostly beside the walk's place (splits its leaf, or empties it
      // when records move away), now and then anywhere.
      const int32_t base =
          rng() % 4 == 0 ? static_cast<int32_t>(rng() % kLasting) * 3 : near + static_cast<int32_t>(rng() % 60) - 30;
      const int32_t zahl = (base / 3) * 3 + 1 + static_cast<int32_t>(rng() % 2);
      if (!mine.empty() && rng() % 5 < 2) {
        // A record of its own moves elsewhere: its key leaves one leaf
        // and enters another.
        const int32_t n = mine[rng() % mine.size()];
        const std::vector<uint8_t> old = ReadRecordOf(*table, n);
        if (old.empty()) return 3;
        std::vector<uint8_t> moved = old;
        PutNumber(*table, moved, "Zahl", rng() % 2 == 0 ? zahl : static_cast<int32_t>(rng() % kLasting) * 3 + 2);
        if (table->ModifyRecord(moved.data(), old.data(), nullptr, n) < 0) return 4;
        continue;
      }
      const int32_t n = Append(*table, zahl);
      if (n <= 0) return 5;
      mine.push_back(n);
    }
    table->SyncFileLock();
    self.Send('d');
  }
}

class VlnTableIndexSteps : public ::testing::TestWithParam<bool> {};

TEST_P(VlnTableIndexSteps, AWalkSeesEveryLastingRecordOnceInKeyOrderWhileAnotherProcessChangesTheTable) {
  const bool singleFile = GetParam();
  std::unique_ptr<TableTestDatabase> db = TableTestDatabase::New(singleFile, "Steps");
  {
    auto table = db->CreateAndOpen("T", StepSpec());
    ASSERT_TRUE(table);
    for (int32_t i = 0; i < kLasting; ++i) ASSERT_GT(Append(*table, i * 3), 0);
    table->CloseAndRelease();
  }
  const std::string location = db->Location();
  // Forked with nothing of the table open in this process.
  ThvChildProcess child([location, singleFile](ThvChildProcess& self) { return ChangeOnRequest(self, location, singleFile); });

  auto table = db->OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  const int slot = table->FindIndexByName("ByZahl");
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(table->EnsureIndexOpen(slot, false));
  std::vector<uint8_t> key(static_cast<size_t>(table->GetIndex(slot)->KeyLength()));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "forward" : "backward");
    const bool forward = pass == 0;
    std::set<int32_t> lasting;
    int64_t last = forward ? -1 : INT64_MAX;
    int32_t lastRecord = 0;
    int sinceChange = 0;
    int st = forward ? table->IndexFirst(slot, key.data()) : table->IndexLast(slot, key.data());
    for (int step = 0; st == 0; ++step) {
      const int32_t n = ThvMemory::ReadInteger(key.data(), 0);
      const int32_t zahl = NumberOf(*table, ReadRecordOf(*table, n), "Zahl");
      // Key order: by Zahl, equal values by record number.
      const bool inOrder = forward ? (zahl > last || (zahl == last && n > lastRecord))
                                   : (zahl < last || (zahl == last && n < lastRecord));
      ASSERT_TRUE(inOrder) << "step " << step << ": Zahl " << zahl << " record " << n << " after Zahl " << last
                           << " record " << lastRecord;
      if (zahl % 3 == 0) {
        EXPECT_TRUE(lasting.insert(zahl).second) << "Zahl " << zahl << " twice";
      }
      last = zahl;
      lastRecord = n;
      // Changes only while the walk stands on a lasting record: the other
      // process moves its own records, the one the walk stands on too.
      if (zahl % 3 == 0 && ++sinceChange >= kStepsPerChange) {
        sinceChange = 0;
        // The other process may write only once this one gave its lock back.
        table->SyncFileLock();
        child.Send('c');
        child.SendNumber(static_cast<uint64_t>(zahl));
        ASSERT_EQ(child.Receive(60000), 'd') << "the other process ended with " << child.Join();
      }
      st = forward ? table->IndexNext(slot, key.data()) : table->IndexPrior(slot, key.data());
    }
    EXPECT_EQ(st, 1) << "the walk ended with a failure";
    EXPECT_EQ(lasting.size(), static_cast<size_t>(kLasting)) << "lasting records skipped";
  }
  table->SyncFileLock();
  child.Send('q');
  EXPECT_EQ(child.Join(60000), 0);
  const std::vector<std::string> problems = IntegrityProblems(*table);
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Databases, VlnTableIndexSteps, ::testing::Values(false, true), DatabaseKindName);

}  // namespace
