// A failing disk under the engine table: the n-th write, sync or length
// change of one kind of file (data, index, memo, blob, lock file, journal,
// compound file and its journal) fails with EIO or ENOSPC, once or from then
// on, while a transaction appends, modifies and deletes records with memos
// and blobs and commits, and the table is closed.  For every n: no call that
// answers with a status throws; a failure is reported; what was reported as
// committed is there after a reopen without the fault; the transaction is
// there whole or not at all; the indexes agree with the records.
//
// The default run samples n (at most kSampledPoints per case, spread over
// the range); VLN_FAULT_SWEEP=full tries every n a workload reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/TempDir.h"

namespace {

constexpr uint16_t kAllRights = 15;
constexpr int kStartRecords = 50;
constexpr int kSampledPoints = 3;

bool FullSweep() {
  const char* text = std::getenv("VLN_FAULT_SWEEP");
  return text && std::string(text) == "full";
}

TestTableSpec FaultSpec() {
  TestTableSpec spec;
  spec.columns = {{"Schluessel", kTypeString, 24}, {"Wert", kTypeLongInt}, {"Notiz", kTypeMemo}, {"Bild", kTypeBlob}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}, {"ByWert", u"Wert"}};
  return spec;
}

// What the workload reports; `threw` names a call that threw instead.
struct Outcome {
  std::string threw;
  bool committed = false;       // EndJournal answered 0
  bool anyFailure = false;      // some call answered an error
  int appended = 0;             // appends after the transaction that answered a record number
  bool closed = false;          // the close answered 0
};

// The call's answer, or -9999 with the exception noted when it threw.
template <typename Call>
int64_t Answer(Outcome& out, const char* name, Call call) {
  try {
    return static_cast<int64_t>(call());
  } catch (const std::exception& e) {
    if (out.threw.empty()) out.threw = std::string(name) + ": " + e.what();
    return -9999;
  }
}

// The transaction: appends, modifies and deletes with memos and blobs, then
// the commit and the close.
Outcome RunWorkload(TableTestDatabase& db) {
  Outcome out;
  std::unique_ptr<TVlnTable> table = db.NewTable("T");
  table->SetFlags(kAllRights | kOpenIndexes);
  if (Answer(out, "open", [&] { return table->Open(0); }) != 0) {
    out.anyFailure = true;
    return out;
  }
  db.Services().SetSessionFlags(kVlnTransactionFlag);
  bool failed = false;
  for (int i = 0; i < 8 && !failed && out.threw.empty(); ++i) {
    TVlnBlobDataList pending;
    AddPending(*table, pending, "Notiz", "neu " + std::to_string(i) + std::string(700, 'n'));
    AddPending(*table, pending, "Bild", std::string(5000 + i * 100, static_cast<char>('a' + i)));
    int64_t status;
    if (i % 3 == 0) {
      std::vector<uint8_t> record = KeyValueRecord(*table, "N" + std::to_string(i), 1000 + i);
      status = Answer(out, "append", [&] { return table->AppendRecord(record.data(), &pending); });
      failed = status <= 0;
    } else if (i % 3 == 1) {
      std::vector<uint8_t> old = ReadRecordOf(*table, i + 1);
      std::vector<uint8_t> record = old;
      PutNumber(*table, record, "Wert", 5000 + i);
      status = Answer(out, "modify", [&] { return table->ModifyRecord(record.data(), old.data(), &pending, i + 1); });
      failed = status != 0;
    } else {
      std::vector<uint8_t> record = ReadRecordOf(*table, i + 1);
      status = Answer(out, "delete", [&] { return table->DeleteRecord(record.data(), i + 1); });
      failed = status != 0;
    }
  }
  if (out.threw.empty()) {
    const int64_t end = failed ? Answer(out, "rollback", [&] { return table->RollbackJournal(); })
                               : Answer(out, "commit", [&] { return table->EndJournal(); });
    out.committed = !failed && end == 0;
    failed = failed || end != 0;
  }
  db.Services().SetSessionFlags(0);
  while (out.threw.empty() && table->GetWriteLockDepth() > 0) Answer(out, "release", [&] { return table->ReleaseWriteLock(); });
  // Appends, each a transaction of its own, with memos long enough to make
  // the files flush and grow in the middle of an append.
  for (int i = 0; i < 4 && !failed && out.threw.empty(); ++i) {
    db.Services().SetSessionFlags(kVlnTransactionFlag);
    std::vector<uint8_t> record = KeyValueRecord(*table, "L" + std::to_string(i), 7000 + i);
    TVlnBlobDataList pending;
    AddPending(*table, pending, "Notiz", std::string(30000, static_cast<char>('p' + i)));
    AddPending(*table, pending, "Bild", std::string(20000, static_cast<char>('q' + i)));
    int64_t status = Answer(out, "append", [&] { return table->AppendRecord(record.data(), &pending); });
    if (status > 0) status = Answer(out, "commit", [&] { return table->EndJournal(); }) == 0 ? 1 : -1;
    if (status > 0) {
      ++out.appended;
    } else {
      failed = true;
      if (out.threw.empty()) Answer(out, "rollback", [&] { return table->RollbackJournal(); });
    }
    db.Services().SetSessionFlags(0);
    while (out.threw.empty() && table->GetWriteLockDepth() > 0)
      Answer(out, "release", [&] { return table->ReleaseWriteLock(); });
  }
  if (out.threw.empty()) {
    const int64_t closed = Answer(out, "close", [&] { return table->CloseAndRelease(); });
    out.closed = closed == 0;
    if (!out.closed) failed = true;
  }
  out.anyFailure = failed;
  return out;
}

struct FileKind {
  const char* name;
  const char* suffix;
  bool singleFile;
};

const FileKind kKinds[] = {
    {"data", ".dat", false},         {"index", ".ind", false},      {"memo", ".mmo", false},
    {"blob", ".blb", false},         {"lock file", ".net", false},  {"journal", ".tra", false},
    {"compound file", ".vlnd", true}, {"compound journal", ".vlnd-journal", true}, {"lock file", ".net", true},
};

// Names the case in gtest's messages.
void PrintTo(const FileKind& kind, std::ostream* os) { *os << kind.name << (kind.singleFile ? " (single file)" : ""); }

// A cache of sixteen tiles while it lives: the transaction's pages spill
// as it goes.
class SmallCacheScope {
 public:
  explicit SmallCacheScope(bool on) : shrink_(on ? VlnPageManager().CacheLimit() / 1024 - 512 : 0) {
    if (shrink_ > 0) VlnPageManager().SubtractCacheLimit(shrink_);
  }
  ~SmallCacheScope() {
    if (shrink_ > 0) VlnPageManager().AddCacheLimit(shrink_);
  }
  SmallCacheScope(const SmallCacheScope&) = delete;
  SmallCacheScope& operator=(const SmallCacheScope&) = delete;

 private:
  int64_t shrink_;
};

// How the fault runs of one layout and cache size ended, seen after a
// reopen: a call answered an error and what is there is what the answers
// said; every call answered success and all of it is there; what is there
// is not what the answers said (a transaction whose commit failed found
// whole, a failed append found), so the caller could not know.
struct SweepFigures {
  int cases = 0;
  int reported = 0;
  int committedAndDurable = 0;
  int unknown = 0;
};

class VlnTableFaults : public ::testing::TestWithParam<FileKind> {
 public:
  // A line per layout and cache size, over every kind of file.
  static void TearDownTestSuite() {
    for (const auto& [configuration, f] : figures_) {
      std::printf("[ sweep    ] %s, %s cache: %d cases, %d reported, %d committed and durable, %d unknown\n",
                  configuration.first ? "single file" : "directory", configuration.second ? "small" : "normal",
                  f.cases, f.reported, f.committedAndDurable, f.unknown);
    }
  }

 protected:
  static inline std::map<std::pair<bool, bool>, SweepFigures> figures_;

  // A copy of the database made once (a table of 50 records), in a folder
  // of its own.
  std::unique_ptr<TableTestDatabase> NewDatabase() {
    namespace fs = std::filesystem;
    const auto copy = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    if (templateDir_.empty()) {
      std::unique_ptr<TableTestDatabase> made = MakeDatabase();
      runs_.emplace_back();
      templateDir_ = runs_.back().Path().string();
      fs::copy(made->Directory(), templateDir_, copy);
      fileName_ = GetParam().singleFile ? fs::path(made->Location()).filename().string() : std::string();
    }
    runs_.emplace_back();
    const std::string dir = runs_.back().Path().string();
    fs::copy(templateDir_, dir, copy);
    return std::make_unique<TableTestDatabase>(dir + "/" + fileName_, 1, GetParam().singleFile);
  }

  std::unique_ptr<TableTestDatabase> MakeDatabase() {
    std::unique_ptr<TableTestDatabase> db = TableTestDatabase::New(GetParam().singleFile);
    auto table = db->CreateAndOpen("T", FaultSpec());
    for (int i = 1; i <= kStartRecords; ++i) {
      std::vector<uint8_t> record = KeyValueRecord(*table, "S" + std::to_string(i), i);
      TVlnBlobDataList pending;
      AddPending(*table, pending, "Notiz", "alt " + std::to_string(i));
      AddPending(*table, pending, "Bild", std::string(static_cast<size_t>(i) * 50, 'b'));
      EXPECT_EQ(table->AppendRecord(record.data(), &pending), i);
    }
    table->CloseAndRelease();
    return db;
  }

  std::string templateDir_, fileName_;
  std::list<TempDir> runs_;
};

TEST_P(VlnTableFaults, AFailingFileReportsAndLosesNothingCommitted) {
  const FileKind kind = GetParam();
  // What the workload does to the table when nothing fails.
  std::vector<RecordValues> before, after;
  std::vector<int64_t> counts(3);
  const ThvFileChange kinds[] = {ThvFileChange::Write, ThvFileChange::Sync, ThvFileChange::SetSize};
  {
    std::unique_ptr<TableTestDatabase> db = NewDatabase();
    {
      auto table = db->OpenTable("T", kAllRights | kOpenIndexes);
      before = TableContents(*table);
    }
    FileFaultInjector writes({ThvFileChange::Write}, kind.suffix, 0);
    Outcome out;
    {
      TableTestDatabase session(db->Location(), 2, kind.singleFile);
      out = RunWorkload(session);
    }
    counts[0] = writes.Seen();
    ASSERT_TRUE(out.threw.empty()) << out.threw;
    ASSERT_TRUE(out.committed);
    ASSERT_TRUE(out.closed);
    auto table = db->OpenTable("T", kAllRights | kOpenIndexes);
    after = TableContents(*table);
    ASSERT_EQ(out.appended, 4);
    after.resize(after.size() - 4);  // the transaction's result
  }
  for (size_t k = 1; k < 3; ++k) {
    std::unique_ptr<TableTestDatabase> db = NewDatabase();
    FileFaultInjector count({kinds[k]}, kind.suffix, 0);
    TableTestDatabase session(db->Location(), 2, kind.singleFile);
    RunWorkload(session);
    counts[k] = count.Seen();
  }
  ASSERT_NE(before, after);

  int runs = 0;
  for (const bool smallCache : {false, true}) {
    // The changes the workload makes with this cache, counted on a run without a fault.
    std::vector<int64_t> changes = counts;
    if (smallCache) {
      for (size_t k = 0; k < 3; ++k) {
        std::unique_ptr<TableTestDatabase> db = NewDatabase();
        FileFaultInjector count({kinds[k]}, kind.suffix, 0);
        SmallCacheScope cache(true);
        TableTestDatabase session(db->Location(), 2, kind.singleFile);
        RunWorkload(session);
        changes[k] = count.Seen();
      }
    }
    for (size_t k = 0; k < 3; ++k) {
      std::vector<int64_t> points;
      for (int64_t n = 1; n <= changes[k]; ++n) points.push_back(n);
      if (!FullSweep() && static_cast<int>(points.size()) > kSampledPoints) {
        std::vector<int64_t> sample;
        for (int i = 0; i < kSampledPoints; ++i)
          sample.push_back(points[static_cast<size_t>(i) * (points.size() - 1) / (kSampledPoints - 1)]);
        points = sample;
      }
      for (int error : {EIO, ENOSPC}) {
        for (auto mode : {FileFaultInjector::kOnce, FileFaultInjector::kFromThenOn}) {
          for (int64_t n : points) {
            SCOPED_TRACE(std::string(kind.name) + (kind.singleFile ? " (single file)" : "") + ": " +
                         FileChangeName(kinds[k]) + " " + std::to_string(n) + " of " + std::to_string(changes[k]) +
                         " fails with " + (error == EIO ? "EIO" : "ENOSPC") +
                         (mode == FileFaultInjector::kOnce ? " once" : " from then on") +
                         (smallCache ? ", small cache" : ""));
            ++runs;
            std::unique_ptr<TableTestDatabase> db = NewDatabase();
            Outcome out;
            int64_t failures;
            {
              FileFaultInjector fault({kinds[k]}, kind.suffix, n, error, mode);
              SmallCacheScope cache(smallCache);
              {
                TableTestDatabase session(db->Location(), 2, kind.singleFile);
                out = RunWorkload(session);
              }
              failures = fault.FailedCount();
            }
            SweepFigures& figures = figures_[{kind.singleFile, smallCache}];
            ++figures.cases;
            EXPECT_TRUE(out.threw.empty()) << "threw instead of answering: " << out.threw;
            if (failures > 1) {
              // A disk that keeps failing must be noticed (one failed change
              // may be one the engine needed no more, as the emptying of a
              // journal it deletes next).
              EXPECT_TRUE(out.anyFailure) << "the failures went unreported";
            }
            auto table = db->OpenTable("T", kAllRights | kOpenIndexes);
            if (!table) ++figures.unknown;
            ASSERT_TRUE(table) << "the database does not open after the fault";
            const std::vector<RecordValues> now = TableContents(*table);
            // What is there is what the answers said: the transaction and
            // the appends answered as done, or nothing of the transaction.
            const bool asAnswered =
                out.committed ? now.size() == after.size() + static_cast<size_t>(out.appended) &&
                                    std::equal(after.begin(), after.end(), now.begin())
                              : now == before;
            if (asAnswered && out.anyFailure) {
              ++figures.reported;
            } else if (asAnswered) {
              ++figures.committedAndDurable;
            } else {
              ++figures.unknown;
            }
            if (out.committed) {
              ASSERT_GE(now.size(), after.size());
              EXPECT_EQ(std::vector<RecordValues>(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(after.size())),
                        after)
                  << "a commit reported as done is not there";
              // The appends committed are there; one that failed may be there
              // whole or not at all.
              EXPECT_GE(now.size(), after.size() + static_cast<size_t>(out.appended));
              EXPECT_LE(now.size(), after.size() + static_cast<size_t>(out.appended) + 1) << "a failed append left more";
            } else {
              EXPECT_TRUE(now == before || now == after) << "neither all nor none of the transaction";
            }
            const std::vector<std::string> problems = IntegrityProblems(*table, false);
            EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
          }
        }
      }
    }
  }
  std::printf("[ faults   ] %s%s: %d runs (writes %lld, syncs %lld, length changes %lld)\n", kind.name,
              kind.singleFile ? " (single file)" : "", runs, static_cast<long long>(counts[0]),
              static_cast<long long>(counts[1]), static_cast<long long>(counts[2]));
}

INSTANTIATE_TEST_SUITE_P(Files, VlnTableFaults, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<FileKind>& info) {
                           std::string name = std::string(info.param.name) + (info.param.singleFile ? "_single" : "");
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

}  // namespace

namespace {

// A flush that fails while an operation holds the write lock (a lock given
// up eagerly in the middle of an append flushes) must not refuse that
// operation's own nested locks: its further index inserts, and the taking
// back of the keys it already put in when it fails, need them.  A fresh
// lock is refused until a flush works again.
TEST(VlnTableFaultsPending, AFailedFlushRefusesNewLocksButNotNestedOnes) {
  TableTestDatabase db;
  auto table = db.CreateAndOpen("T", FaultSpec());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->WriteLock(), 0);
  std::vector<uint8_t> record = KeyValueRecord(*table, "A", 1);
  TVlnBlobDataList pending;
  AddPending(*table, pending, "Notiz", std::string(3000, 'm'));
  ASSERT_EQ(table->AppendRecord(record.data(), &pending), 1);
  {
    FileFaultInjector fault({ThvFileChange::Write}, ".mmo", 1, EIO, FileFaultInjector::kFromThenOn);
    EXPECT_EQ(table->Flush(), -vleWriteError);
    ASSERT_TRUE(fault.Fired());
    EXPECT_EQ(table->WriteLock(), 0) << "a nested lock was refused";
    table->ReleaseWriteLock();
    table->ReleaseWriteLock();
    table->SyncFileLock();
    EXPECT_EQ(table->WriteLock(), -vleWriteError) << "a fresh lock went on over pages that could not be written";
  }
  EXPECT_EQ(table->Flush(), 0);
  ASSERT_EQ(table->WriteLock(), 0);
  table->ReleaseWriteLock();
  EXPECT_TRUE(IntegrityProblems(*table, false).empty());
}

}  // namespace

namespace {

// A single file takes a failed emptying back whole.  The emptying cuts the
// data file inside the single file and rewrites its header; with every
// write to the single file failing from the k-th on, for every k, the
// table afterwards, and after a reopen, holds either all its records
// readable or none, and goes on working.
TEST(VlnTableFaultsEmptying, AFailedEmptyingOfASingleFileIsTakenBackWhole) {
  constexpr int kRecords = 6;
  TestTableSpec spec;
  spec.columns = {{"Schluessel", kTypeString, 24}, {"Wert", kTypeLongInt}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}};
  std::unique_ptr<TableTestDatabase> made = TableTestDatabase::New(true);
  std::vector<RecordValues> before;
  {
    auto table = made->CreateAndOpen("Alpha", spec);
    ASSERT_TRUE(table);
    for (int i = 1; i <= kRecords; ++i) {
      std::vector<uint8_t> record = KeyValueRecord(*table, "S" + std::to_string(i), i);
      ASSERT_EQ(table->AppendRecord(record.data(), nullptr), i);
    }
    before = TableContents(*table);
    ASSERT_EQ(table->CloseAndRelease(), 0);
  }
  const std::string fileName = std::filesystem::path(made->Location()).filename().string();
  namespace fs = std::filesystem;
  std::list<TempDir> runs;
  auto copy = [&] {
    runs.emplace_back();
    fs::copy(made->Directory(), runs.back().Path(), fs::copy_options::recursive);
    return std::make_unique<TableTestDatabase>(runs.back().Path().string() + "/" + fileName, 1, true);
  };

  int64_t writes = 0;
  for (int64_t k = 0; k == 0 || k <= writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes) + " fails from then on");
    std::unique_ptr<TableTestDatabase> db = copy();
    int16_t status;
    {
      auto table = db->OpenTable("Alpha", kAllRights | kOpenIndexes);
      ASSERT_TRUE(table);
      {
        FileFaultInjector fault({ThvFileChange::Write}, ".vlnd", k, EIO, FileFaultInjector::kFromThenOn);
        status = table->DeleteAllRecords();
        if (k == 0) writes = fault.Seen();
      }
      if (k == 0) {
        ASSERT_EQ(status, 0);
      }
      EXPECT_EQ(table->Flush(), 0) << "the disk is back";
      const std::vector<RecordValues> now = TableContents(*table);
      EXPECT_TRUE(now.empty() || now == before) << now.size() << " records in the same session";
      const std::vector<std::string> problems = IntegrityProblems(*table, false);
      EXPECT_TRUE(problems.empty()) << problems.size() << " problems in the same session, first: " << problems.front();
      if (status == 0) {
        EXPECT_TRUE(now.empty());
      }
      table->CloseAndRelease();
    }
    auto table = db->OpenTable("Alpha", kAllRights | kOpenIndexes);
    ASSERT_TRUE(table) << "the database does not open after the fault";
    const std::vector<RecordValues> now = TableContents(*table);
    EXPECT_TRUE(now.empty() || now == before) << now.size() << " records after reopening";
    EXPECT_EQ(table->GetRecordCount(), static_cast<int32_t>(now.size()));
    const std::vector<std::string> problems = IntegrityProblems(*table, false);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    std::vector<uint8_t> record = KeyValueRecord(*table, "N", 99);
    EXPECT_EQ(table->AppendRecord(record.data(), nullptr), static_cast<int32_t>(now.size()) + 1);
    if (HasFailure()) return;
  }
  EXPECT_GT(writes, 3);
}

}  // namespace
