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
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/testsupport/PowerLossRecorder.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/SweepStride.h"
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

// Where the power is cut: before each of the changes 1 to count, or before
// kSampledCuts of them spread over the run.
std::vector<int64_t> Cuts(int64_t count) {
  std::vector<int64_t> cuts;
  for (int64_t n = 1; n <= count; ++n) cuts.push_back(n);
  if (!FullRun() && static_cast<int>(cuts.size()) > kSampledCuts) {
    std::vector<int64_t> sample;
    for (int i = 0; i < kSampledCuts; ++i)
      sample.push_back(cuts[static_cast<size_t>(i) * (cuts.size() - 1) / (kSampledCuts - 1)]);
    cuts = std::move(sample);
  }
  std::vector<int64_t> visited;
  const int64_t last = static_cast<int64_t>(cuts.size()) - 1;
  for (int64_t i = 0; i <= last; ++i)
    if (SweepVisits(i, 0, last)) visited.push_back(cuts[static_cast<size_t>(i)]);
  return visited;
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

// Enough records that the coldest pages of a spill were often changed
// before the journal's last sync.
constexpr int kWriteBackRecords = 20000;

bool IsJournal(const std::string& name) {
  for (const std::string end : {".tra", ".rtr", "-journal"}) {
    if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) return true;
  }
  return false;
}

bool WrittenBackAtOnce(const std::string& name) { return !IsJournal(name); }

// Keys in no order: a step through the residues of a prime.
std::string KeyOf(int i) { return "K" + std::to_string((static_cast<int64_t>(i) * 7919) % 100003); }

// A cache of sixteen tiles: the transaction's pages spill as it goes.
void SmallCache() {
  TVlnPageManager& pm = VlnPageManager();
  pm.SubtractCacheLimit(pm.CacheLimit() / 1024 - 512);
}

// Appends with memos, modifies, and deletes that move the last records
// down and cut the data file, in one transaction.  False when a call
// failed.
bool RunScatteredTransaction(TableTestDatabase& db, TVlnTable& table) {
  db.Services().SetSessionFlags(kVlnTransactionFlag);
  bool ok = true;
  for (int i = 0; i < kWriteBackRecords && ok; ++i) {
    std::vector<uint8_t> record = KeyValueRecord(table, KeyOf(i), i);
    TVlnBlobDataList pending;
    if (i % 10 == 0) AddPending(table, pending, "Notiz", std::string(300 + i % 50, static_cast<char>('a' + i % 26)));
    ok = table.AppendRecord(record.data(), &pending) > 0;
  }
  for (int n = 7; n <= kWriteBackRecords && ok; n += 37) {
    std::vector<uint8_t> old = ReadRecordOf(table, n);
    std::vector<uint8_t> record = old;
    PutNumber(table, record, "Wert", 100000 + n);
    ok = table.ModifyRecord(record.data(), old.data(), nullptr, n) == 0;
  }
  for (int n = 3; n <= 60 && ok; n += 11) {
    std::vector<uint8_t> image = ReadRecordOf(table, n);
    ok = table.DeleteRecord(image.data(), n) == 0;
  }
  ok = ok && table.EndJournal() == 0;
  db.Services().SetSessionFlags(0);
  while (table.GetWriteLockDepth() > 0) table.ReleaseWriteLock();
  return ok;
}

class VlnTablePowerLoss : public ::testing::TestWithParam<bool> {
 protected:
  bool SingleFile() const { return GetParam(); }

  // The prepared database (ten records), made in a folder of its own.
  void PrepareTemplate() {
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

  // A fresh copy of the prepared database (ten records); its folder.
  std::string NewCopy() {
    dirs_.emplace_back();
    const std::string dir = dirs_.back().Path().string();
    shadows_.push_back(dir + ".shadow");
    fs::copy(template_, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return dir;
  }

  std::string Location(const std::string& dir) const { return dir + "/" + fileName_; }

  // What the restarted process finds once the power is back: the table's
  // records, and where its indexes disagree with them.
  void AfterPowerLoss(const std::string& dir, std::vector<RecordValues>& records, std::vector<std::string>& problems) {
    PowerLossRecorder::Restore(dir, dir + ".shadow");
    TableTestDatabase db(Location(dir), 3, SingleFile());
    auto table = db.OpenTable("T", kFlags);
    ASSERT_TRUE(table) << "the database does not open after the power loss";
    records = TableContents(*table);
    problems = IntegrityProblems(*table, false);
  }

  std::string template_, fileName_;
  std::list<TempDir> dirs_;
  // Each copy's recorder keeps its shadow beside the copy, outside it.
  std::list<std::string> shadows_;
  void TearDown() override {
    std::error_code ignored;
    for (const std::string& shadow : shadows_) fs::remove_all(shadow, ignored);
  }
};

TEST_P(VlnTablePowerLoss, WhatWasCommittedSurvivesAndNothingIsTorn) {
  ASSERT_NO_FATAL_FAILURE(PrepareTemplate());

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

  const std::vector<int64_t> cuts = Cuts(boundaries);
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
    std::vector<RecordValues> now;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(AfterPowerLoss(dir, now, problems));
    const bool atCommitted = now == states[static_cast<size_t>(committed)];
    const bool inFlightDone = static_cast<size_t>(committed + 1) < states.size() &&
                              now == states[static_cast<size_t>(committed + 1)];
    EXPECT_TRUE(atCommitted || inFlightDone)
        << committed << " commits answered 0; the table holds " << now.size() << " records";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  }
  std::printf("[ power    ] %s: %zu cuts of %lld sync boundaries\n", SingleFile() ? "single file" : "directory",
              cuts.size(), static_cast<long long>(boundaries));
}

// The worst order a page cache may write in: the table's files reach the
// disk the moment they are written, the journals only as far as their
// syncs (PowerLossRecorder's write-back mode).  A transaction of scattered
// keys runs in a cache of a few tiles, so that its pages spill into the
// files as it goes, and the power is cut before a change spread over it:
// the transaction is there whole or not at all afterwards, and the indexes
// agree with the records.  This holds the engine to the journal before the
// data: a page that reached its file before the entry that undoes it
// leaves a change no rollback can take back.  A spill that writes only
// pages changed before the journal's last sync needs no sync of its own,
// and the counting run shows that some do without.

TEST_P(VlnTablePowerLoss, PagesWrittenBackAtOnceNeverOutrunTheJournal) {
  ASSERT_NO_FATAL_FAILURE(PrepareTemplate());

  // The counting run, in a child of its own as the cut runs are: the
  // contents before and after, and the changes there are to cut before.
  std::vector<RecordValues> before, after;
  int64_t changes = 0;
  {
    const std::string dir = NewCopy();
    {
      TableTestDatabase db(Location(dir), 1, SingleFile());
      auto table = db.OpenTable("T", kFlags);
      ASSERT_TRUE(table);
      before = TableContents(*table);
    }
    const std::string location = Location(dir);
    const bool single = SingleFile();
    ThvChildProcess child([&, location, single](ThvChildProcess& self) {
      PowerLossRecorder counter(dir, dir + ".shadow", 0, false, WrittenBackAtOnce);
      TableTestDatabase db(location, 2, single);
      auto table = db.OpenTable("T", kFlags);
      if (!table) return 1;
      SmallCache();
      const int64_t spillsBefore = VlnPageManager().PartialSpillCount();
      int64_t journalSyncs = 0;
      struct SyncCounter : ThvFileChangeHook {
        explicit SyncCounter(ThvFileChangeHook& next, int64_t& syncs) : next(next), syncs(syncs) {}
        int Before(const ThvFileChangeEvent& event) override {
          if (event.kind == ThvFileChange::Sync && IsJournal(fs::path(event.path).filename().string())) ++syncs;
          return next.Before(event);
        }
        void After(const ThvFileChangeEvent& event) override { next.After(event); }
        ThvFileChangeHook& next;
        int64_t& syncs;
      } syncCounter(counter, journalSyncs);
      hvSetFileChangeHook(&syncCounter);
      const bool ok = RunScatteredTransaction(db, *table);
      hvSetFileChangeHook(&counter);
      if (!ok) return 2;
      const int64_t spills = VlnPageManager().PartialSpillCount() - spillsBefore;
      self.SendNumber(static_cast<uint64_t>(counter.Counted()));
      self.SendNumber(static_cast<uint64_t>(spills));
      self.SendNumber(static_cast<uint64_t>(journalSyncs));
      table->CloseAndRelease();
      return 0;
    });
    uint64_t counted = 0, spills = 0, journalSyncs = 0;
    const bool told = child.ReceiveNumber(counted) && child.ReceiveNumber(spills) && child.ReceiveNumber(journalSyncs);
    ASSERT_EQ(child.Join(), 0);
    ASSERT_TRUE(told);
    changes = static_cast<int64_t>(counted);
    TableTestDatabase db(Location(dir), 3, SingleFile());
    auto table = db.OpenTable("T", kFlags);
    ASSERT_TRUE(table);
    after = TableContents(*table);
    ASSERT_NE(after, before);
    std::printf("[ spills   ] %llu partial spills, %llu journal syncs\n", static_cast<unsigned long long>(spills), static_cast<unsigned long long>(journalSyncs));
    ASSERT_GT(spills, 10u) << "the transaction should spill as it goes";
    if (!SingleFile()) {
      // A single file puts its journal's entries in the file itself.
      EXPECT_GT(journalSyncs, 0u);
      // A run of entries takes two syncs (written unsealed, then sealed).
      EXPECT_LT(journalSyncs, 2 * spills) << "every spill synced the journal, even of pages changed before its last sync";
    }
  }

  const std::vector<int64_t> cuts = Cuts(changes);
  int none = 0, all = 0;
  for (int64_t n : cuts) {
    SCOPED_TRACE("power cut before change " + std::to_string(n) + " of " + std::to_string(changes));
    const std::string dir = NewCopy();
    const std::string location = Location(dir);
    const bool single = SingleFile();
    ThvChildProcess child([&, location, single, n](ThvChildProcess&) {
      PowerLossRecorder recorder(dir, dir + ".shadow", n, false, WrittenBackAtOnce);
      TableTestDatabase db(location, 2, single);
      auto table = db.OpenTable("T", kFlags);
      if (!table) return 1;
      SmallCache();
      if (!RunScatteredTransaction(db, *table)) return 2;
      table->CloseAndRelease();
      return 0;
    });
    child.Join();
    std::vector<RecordValues> now;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(AfterPowerLoss(dir, now, problems));
    if (now == before) {
      ++none;
    } else {
      ++all;
      EXPECT_EQ(now, after) << "neither all nor none of the transaction: " << now.size() << " records";
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  }
  std::printf("[ power    ] %s, pages written back at once: %zu cuts of %lld changes, %d none, %d all\n",
              SingleFile() ? "single file" : "directory", cuts.size(), static_cast<long long>(changes), none, all);
}

INSTANTIATE_TEST_SUITE_P(Databases, VlnTablePowerLoss, ::testing::Values(false, true), DatabaseKindName);

}  // namespace
