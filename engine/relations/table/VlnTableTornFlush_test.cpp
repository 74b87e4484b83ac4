// A transaction whose files are left half written: a child runs one
// transaction (appends that grow the data, memo, blob and index files,
// modifies that replace memo and blob chains, deletes, then enough appends
// that every index grows from one node to three levels and the data file by
// several tiles) and commits it, and
// every change it makes to the database's folder is logged with its bytes.
// The parent then builds, on copies of the folder, what a kill or a power
// cut could leave: every change up to a point, and of the writes between
// two syncs (or other folder changes) only the first k in some order — as
// issued, in file order, reversed, with each file's first page first, and
// with it last — for every k.  Each such folder must open, recover the
// journal, and hold exactly the table before the transaction, or after it
// once the journal is gone, with indexes and chains agreeing with the
// records; in a directory and in a single file.
//
// VLN_TORN_TRACE=1 prints the logged changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnRedoLog.h"
#include "engine/storage/testsupport/DatabaseKindName.h"
#include "engine/storage/testsupport/FileChangeLog.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "engine/storage/testsupport/TornWrites.h"
#include "foundation/testsupport/SweepStride.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFlags = 15 | kOpenIndexes;
constexpr int kStartRecords = 24;
// Appended at the transaction's end: with keys this wide a node holds some
// 40 entries, so the indexes split their leaves and then their inner nodes.
constexpr int kBulkRecords = 1500;
constexpr int kKeyWidth = 90;
// Failures reported per folder kind before the rest are only counted.
constexpr int kReportedFailures = 8;

TestTableSpec Spec() {
  TestTableSpec spec;
  spec.columns = {
      {"Schluessel", kTypeString, kKeyWidth}, {"Wert", kTypeLongInt}, {"Notiz", kTypeMemo}, {"Bild", kTypeBlob}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}, {"ByWert", u"Wert,Schluessel"}};
  return spec;
}

std::string Filler(int n, size_t length) {
  std::string text;
  while (text.size() < length) text += "inhalt " + std::to_string(n) + " ";
  text.resize(length);
  return text;
}

bool Append(TVlnTable& table, int n, size_t memoLength, size_t blobLength) {
  std::vector<uint8_t> record = KeyValueRecord(table, "K" + std::to_string(n), n);
  TVlnBlobDataList pending;
  AddPending(table, pending, "Notiz", "memo " + Filler(n, memoLength));
  AddPending(table, pending, "Bild", Filler(n * 7, blobLength));
  return table.AppendRecord(record.data(), &pending) > 0;
}

// The transaction: chains are replaced and freed, the last records move
// into deleted places, the table is flushed, then appends take the freed
// blocks and grow every file by more than a tile, so that the block files'
// free lists end empty (a header then names no free block inside the file);
// last, records without memo or blob make the indexes three levels deep (a
// header then names a root and pages that a torn flush may not have
// written).  False when a call failed.
bool RunTransaction(TableTestDatabase& db, TVlnTable& table) {
  db.Services().SetSessionFlags(kVlnTransactionFlag);
  bool ok = true;
  for (int n : {3, 9, 14}) {
    if (!ok) break;
    std::vector<uint8_t> old = ReadRecordOf(table, n);
    std::vector<uint8_t> record = old;
    PutNumber(table, record, "Wert", 5000 + n);
    TVlnBlobDataList pending;
    AddPending(table, pending, "Notiz", "neu " + Filler(n, 900));
    AddPending(table, pending, "Bild", Filler(n, 300));
    ok = table.ModifyRecord(record.data(), old.data(), &pending, n) == 0;
  }
  for (int n : {5, 11}) {
    if (!ok) break;
    std::vector<uint8_t> record = ReadRecordOf(table, n);
    ok = table.DeleteRecord(record.data(), n) == 0;
  }
  // A flush amid the transaction: the commit's flush writes some tiles a
  // second time.
  ok = ok && table.Flush() == 0;
  for (int i = 0; i < 5 && ok; ++i) ok = Append(table, 100 + i, 2000 + 300 * static_cast<size_t>(i), 6000);
  for (int i = 0; i < kBulkRecords && ok; ++i) {
    // Keys in a scattered order: splits all over each level.
    const int n = 1000 + (i * 379) % kBulkRecords;
    std::vector<uint8_t> record = KeyValueRecord(table, "K" + std::to_string(n), n);
    ok = table.AppendRecord(record.data(), nullptr) > 0;
  }
  ok = ok && table.EndJournal() == 0;
  db.Services().SetSessionFlags(0);
  return ok;
}

bool IsJournal(const LoggedFileChange& c) { return fs::path(c.name).extension() == ".tra"; }

// The commit: the journal emptied to its start, which nothing undoes.
bool IsCommit(const LoggedFileChange& c) {
  return IsJournal(c) && c.kind == ThvFileChange::SetSize && c.pos <= TVlnRedoLog::kStartSize;
}

bool JournalIn(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".tra") return true;
  }
  return false;
}

class VlnTableTornFlush : public ::testing::TestWithParam<bool> {
 protected:
  bool SingleFile() const { return GetParam(); }
  std::string Location(const std::string& dir) const { return SingleFile() ? dir + "/" + fileName_ : dir; }

  std::string NewFolder() {
    dirs_.emplace_back();
    return dirs_.back().Path().string();
  }
  std::string CopyOf(const std::string& from) {
    const std::string dir = NewFolder();
    fs::copy(from, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return dir;
  }

  enum Owed { kEither, kBefore, kAfter };

  // What is wrong with the table the folder holds; "" when nothing.
  std::string Check(const std::string& dir, Owed owed) {
    const bool owesBefore = owed == kBefore, owesAfter = owed == kAfter;
    TableTestDatabase db(Location(dir), 3, SingleFile());
    auto table = db.OpenTable("T", kFlags);
    if (!table) return "the table does not open: " + db.Services().GetErrorText();
    const std::vector<RecordValues> now = TableContents(*table);
    const bool isBefore = now == contentsBefore_, isAfter = now == contentsAfter_;
    if ((owesBefore && !isBefore) || (owesAfter && !isAfter) || (!isBefore && !isAfter)) {
      return std::string("holds ") + (isBefore ? "the state before" : isAfter ? "the state after" : "neither state") +
             " (" + std::to_string(now.size()) + " records)";
    }
    if (const std::vector<std::string> problems = IntegrityProblems(*table, false); !problems.empty())
      return std::to_string(problems.size()) + " integrity problems, first: " + problems.front();
    if (JournalIn(dir)) return "the journal stays";
    return std::string();
  }

  std::string fileName_;
  std::list<TempDir> dirs_;
  std::vector<RecordValues> contentsBefore_, contentsAfter_;
};

TEST_P(VlnTableTornFlush, AnySubsetOfAFlushsWritesRecoversToBeforeOrAfter) {
  // The database before the transaction, in a folder of its own.
  std::string before;
  {
    std::unique_ptr<TableTestDatabase> made = TableTestDatabase::New(SingleFile());
    auto table = made->CreateAndOpen("T", Spec());
    ASSERT_TRUE(table);
    for (int i = 1; i <= kStartRecords; ++i) ASSERT_TRUE(Append(*table, i, 40 + 37 * static_cast<size_t>(i % 9), 200 * static_cast<size_t>(i % 4)));
    table->CloseAndRelease();
    table.reset();
    fileName_ = SingleFile() ? fs::path(made->Location()).filename().string() : std::string();
    before = CopyOf(made->Directory());
  }
  {
    const std::string dir = CopyOf(before);
    TableTestDatabase db(Location(dir), 2, SingleFile());
    auto table = db.OpenTable("T", kFlags);
    ASSERT_TRUE(table);
    contentsBefore_ = TableContents(*table);
    ASSERT_TRUE(RunTransaction(db, *table));
    contentsAfter_ = TableContents(*table);
    ASSERT_NE(contentsBefore_, contentsAfter_);
    for (int slot = table->GetFirstIndexNo(); slot <= table->GetLastIndexNo(); ++slot) {
      if (!table->GetIndex(slot)) continue;
      ASSERT_TRUE(table->EnsureIndexOpen(slot, true));
      EXPECT_GE(table->GetIndex(slot)->Tree().Height(), 3) << table->GetIndex(slot)->IndexName;
    }
  }

  // The transaction once more in a child that logs every change and ends
  // as soon as it has committed.
  const std::string logged = CopyOf(before);
  const std::string logPath = NewFolder() + "/changes";
  const std::string location = Location(logged);
  const bool single = SingleFile();
  ASSERT_EQ(hvRunInChild([&] {
              FileChangeLog log(logged, logPath);
              TableTestDatabase db(location, 2, single);
              auto table = db.OpenTable("T", kFlags);
              if (!table || !RunTransaction(db, *table)) return 1;
              ::_exit(0);
            }),
            0);
  const std::vector<LoggedFileChange> changes = FileChangeLog::Load(logPath);
  ASSERT_FALSE(changes.empty());
  TraceTornChanges(changes);

  const std::vector<std::vector<size_t>> runs = TornWriteRuns(changes);

  int cases = 0, failures = 0;
  int64_t seen = 0;
  // In a directory the journal's emptying is the commit point; a single
  // file's journal lies inside it, and either state may come back.
  bool committed = false;
  auto owed = [&](bool commitInRun) { return SingleFile() ? kEither : committed || commitInRun ? kAfter : kBefore; };
  const std::string progress = CopyOf(before);  // every change before the run
  size_t applied = 0;
  for (const std::vector<size_t>& run : runs) {
    if (run.empty()) continue;
    for (; applied < run.front(); ++applied) {
      FileChangeLog::Apply(progress, changes[applied]);
      committed = committed || IsCommit(changes[applied]);
    }
    ForEachTornSubset(changes, run, [&](const char* orderName, const std::vector<const LoggedFileChange*>& made) {
      if (!SweepVisits(seen++, 0, -1)) return;
      ++cases;
      const std::string dir = CopyOf(progress);
      bool commitInRun = false;
      for (const LoggedFileChange* change : made) {
        FileChangeLog::Apply(dir, *change);
        commitInRun = commitInRun || IsCommit(*change);
      }
      const std::string problem = Check(dir, owed(commitInRun));
      if (!problem.empty() && ++failures <= kReportedFailures) {
        const LoggedFileChange& last = made.empty() ? changes[run.front()] : *made.back();
        ADD_FAILURE() << "changes before " << run.front() << " of " << changes.size() << ", then " << made.size()
                      << " of " << run.size() << " writes " << orderName << " (last: " << last.name << " at "
                      << last.pos << "): " << problem;
      }
      dirs_.pop_back();
    });
  }
  // Every change made.
  for (; applied < changes.size(); ++applied) FileChangeLog::Apply(progress, changes[applied]);
  EXPECT_EQ(Check(progress, kAfter), "");
  EXPECT_EQ(failures, 0) << "of " << cases << " folders";
  std::printf("[ torn     ] %s: %d folders from %zu logged changes in %zu runs, %d failed\n",
              SingleFile() ? "single file" : "directory", cases, changes.size(), runs.size(), failures);
}

INSTANTIATE_TEST_SUITE_P(Databases, VlnTableTornFlush, ::testing::Values(false, true), DatabaseKindName);

}  // namespace
