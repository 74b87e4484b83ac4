// Power loss under the engine table, simulated: a process runs transactions
// and the power is cut before one of its syncs (every sync and folder sync
// the workload makes, in turn); only what was synced survives, per file, and
// only the folder entries that were synced (PowerLossRecorder).  After the
// restart every transaction whose commit answered 0 is there, the one in
// flight is there whole or not at all, nothing is torn, and the indexes agree
// with the records — in a directory and in a single-file database.
//
// The default run cuts at up to kSampledCuts boundaries spread over the
// workload; VLN_POWERLOSS=full cuts at every one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/testsupport/PowerLossRecorder.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"
#include "engine/storage/testsupport/DatabaseKindName.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFlags = 15 | kOpenIndexes;
constexpr int kTransactions = 3;
constexpr int kSampledCuts = 12;

bool FullRun() {
  const char* text = std::getenv("VLN_POWERLOSS");
  return text && std::string(text) == "full";
}

TestTableSpec Spec() {
  TestTableSpec spec;
  spec.columns = {{"Schluessel", kTypeString, 24}, {"Wert", kTypeLongInt}, {"Notiz", kTypeMemo}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}, {"ByWert", u"Wert"}};
  return spec;
}

// Transaction t: three appends and a modify with memos.  False when a call
// failed.
bool RunTransaction(TableTestDatabase& db, TVlnTable& table, int t) {
  db.Services().SetSessionFlags(kVlnTransactionFlag);
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) {
    std::vector<uint8_t> record = KeyValueRecord(table, "T" + std::to_string(t) + "-" + std::to_string(i), t * 10 + i);
    TVlnBlobDataList pending;
    AddPending(table, pending, "Notiz", "memo " + std::to_string(t) + std::string(2000, static_cast<char>('a' + i)));
    ok = table.AppendRecord(record.data(), &pending) > 0;
  }
  if (ok) {
    std::vector<uint8_t> old = ReadRecordOf(table, t + 1);
    std::vector<uint8_t> record = old;
    PutNumber(table, record, "Wert", 9000 + t);
    ok = table.ModifyRecord(record.data(), old.data(), nullptr, t + 1) == 0;
  }
  ok = ok && table.EndJournal() == 0;
  db.Services().SetSessionFlags(0);
  while (table.GetWriteLockDepth() > 0) table.ReleaseWriteLock();
  return ok;
}

class VlnTablePowerLoss : public ::testing::TestWithParam<bool> {
 protected:
  bool SingleFile() const { return GetParam(); }

  // A fresh copy of the prepared database (ten records); its folder.
  std::string NewCopy() {
    dirs_.emplace_back();
    const std::string dir = dirs_.back().Path().string();
    fs::copy(template_, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return dir;
  }

  std::string Location(const std::string& dir) const { return dir + "/" + fileName_; }

  std::string template_, fileName_;
  std::list<TempDir> dirs_;
};

TEST_P(VlnTablePowerLoss, WhatWasCommittedSurvivesAndNothingIsTorn) {
  // The prepared database, made in a folder of its own.
  {
    std::unique_ptr<TableTestDatabase> made = TableTestDatabase::New(SingleFile());
    auto table = made->CreateAndOpen("T", Spec());
    ASSERT_TRUE(table);
    for (int i = 1; i <= 10; ++i) {
      std::vector<uint8_t> record = KeyValueRecord(*table, "S" + std::to_string(i), i);
      ASSERT_EQ(table->AppendRecord(record.data(), nullptr), i);
    }
    table->CloseAndRelease();
    table.reset();
    fileName_ = SingleFile() ? fs::path(made->Location()).filename().string() : std::string();
    dirs_.emplace_back();
    template_ = dirs_.back().Path().string();
    // Every table is closed: the files hold all of it (the compound file
    // commits as its last inner file closes).
    fs::copy(made->Directory(), template_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // The states after each commit, and the sync boundaries the workload has.
  std::vector<std::vector<RecordValues>> states;
  int64_t boundaries;
  {
    const std::string dir = NewCopy();
    {
      TableTestDatabase db(Location(dir), 1, SingleFile());
      auto table = db.OpenTable("T", kFlags);
      ASSERT_TRUE(table);
      states.push_back(TableContents(*table));
    }
    {
      PowerLossRecorder counter(dir, dir + ".shadow");
      TableTestDatabase db(Location(dir), 2, SingleFile());
      auto table = db.OpenTable("T", kFlags);
      ASSERT_TRUE(table);
      for (int t = 0; t < kTransactions; ++t) {
        ASSERT_TRUE(RunTransaction(db, *table, t));
        states.push_back(TableContents(*table));
      }
      table->CloseAndRelease();
      table.reset();
      boundaries = counter.Counted();
    }
  }
  ASSERT_GT(boundaries, kTransactions);

  std::vector<int64_t> cuts;
  for (int64_t n = 1; n <= boundaries; ++n) cuts.push_back(n);
  if (!FullRun() && static_cast<int>(cuts.size()) > kSampledCuts) {
    std::vector<int64_t> sample;
    for (int i = 0; i < kSampledCuts; ++i) sample.push_back(cuts[static_cast<size_t>(i) * (cuts.size() - 1) / (kSampledCuts - 1)]);
    cuts = sample;
  }
  for (int64_t n : cuts) {
    SCOPED_TRACE("power cut before sync " + std::to_string(n) + " of " + std::to_string(boundaries));
    const std::string dir = NewCopy();
    const std::string location = Location(dir);
    const bool single = SingleFile();
    ThvChildProcess child([&, location, single, n](ThvChildProcess& self) {
      PowerLossRecorder recorder(dir, dir + ".shadow", n);
      TableTestDatabase db(location, 2, single);
      auto table = db.OpenTable("T", kFlags);
      if (!table) return 1;
      for (int t = 0; t < kTransactions; ++t) {
        if (!RunTransaction(db, *table, t)) return 2;
        self.Send('c');
      }
      table->CloseAndRelease();
      return 0;
    });
    int committed = 0;
    for (;;) {
      const int c = child.Receive();
      if (c != 'c') break;
      ++committed;
    }
    child.Join();
    PowerLossRecorder::Restore(dir, dir + ".shadow");

    TableTestDatabase db(location, 3, SingleFile());
    auto table = db.OpenTable("T", kFlags);
    ASSERT_TRUE(table) << "the database does not open after the power loss";
    const std::vector<RecordValues> now = TableContents(*table);
    const bool atCommitted = now == states[static_cast<size_t>(committed)];
    const bool inFlightDone = static_cast<size_t>(committed + 1) < states.size() &&
                              now == states[static_cast<size_t>(committed + 1)];
    EXPECT_TRUE(atCommitted || inFlightDone)
        << committed << " commits answered 0; the table holds " << now.size() << " records";
    const std::vector<std::string> problems = IntegrityProblems(*table, false);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  }
  std::printf("[ power    ] %s: %zu cuts of %lld sync boundaries\n", SingleFile() ? "single file" : "directory",
              cuts.size(), static_cast<long long>(boundaries));
}

INSTANTIATE_TEST_SUITE_P(Databases, VlnTablePowerLoss, ::testing::Values(false, true), DatabaseKindName);

}  // namespace
