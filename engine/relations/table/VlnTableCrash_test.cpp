// A process killed (SIGKILL) at a random moment inside a transaction of 100
// record operations, over and over: the next open recovers the journal, and
// the table then holds all of the transaction or none of it, and its
// indexes and memo chains agree with its records.  Kills land before the
// transaction, amid its operations, while its commit writes the files, and
// after it.
//
// VLN_CRASH_ITERATIONS sets the number of rounds (default 200, 50 in a
// sanitizer build).
#include "engine/relations/table/VlnTable.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"
#include "engine/storage/testsupport/DatabaseKindName.h"

namespace {

constexpr uint16_t kAllRights = 15;
constexpr int kOperations = 100;
constexpr int kStartRecords = 40;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultIterations = 50;
#else
constexpr int kDefaultIterations = 200;
#endif

TestTableSpec CrashSpec() {
  TestTableSpec spec;
  spec.columns = {{"Schluessel", kTypeString, 24}, {"Wert", kTypeLongInt}, {"Notiz", kTypeMemo}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}, {"ByWert", u"Wert"}};
  return spec;
}

// One operation of a round's transaction.
struct Operation {
  enum Kind { kAppend, kModify, kDelete } kind;
  int32_t position;  // modify and delete
  std::string key;   // append
  int32_t value;
  std::string memo;
};

// The round's operations, from its seed and the record count it starts with;
// deletes and appends balance, so the table keeps its size.
std::vector<Operation> PlanTransaction(uint32_t seed, int32_t count) {
  std::mt19937 random(seed);
  std::vector<Operation> plan;
  for (int i = 0; i < kOperations; ++i) {
    const uint32_t pick = random() % 100;
    Operation op;
    op.value = static_cast<int32_t>(random() % 1000000);
    op.memo = "memo " + std::to_string(seed) + "-" + std::to_string(i) + std::string(random() % 600, 'm');
    op.position = 0;
    if (pick < 40 || count < 10) {
      op.kind = Operation::kAppend;
      op.key = "K" + std::to_string(seed) + "-" + std::to_string(i);
      ++count;
    } else if (pick < 80) {
      op.kind = Operation::kDelete;
      op.position = static_cast<int32_t>(random() % static_cast<uint32_t>(count)) + 1;
      --count;
    } else {
      op.kind = Operation::kModify;
      op.position = static_cast<int32_t>(random() % static_cast<uint32_t>(count)) + 1;
    }
    plan.push_back(std::move(op));
  }
  return plan;
}

RecordValues ValuesFor(TVlnTable& table, const std::string& key, int32_t value, const std::string& memo) {
  std::vector<uint8_t> record = KeyValueRecord(table, key, value);
  RecordValues values;
  for (const char* column : {"Schluessel", "Wert"}) {
    std::string text;
    table.GetFieldAsString(record.data(), table.FindColumn(column), text);
    values.fields.push_back(text);
  }
  values.blocks.push_back(memo);
  return values;
}

// What the table holds after the whole transaction: records renumbered as
// the table does (the last one fills a deleted one's place).
std::vector<RecordValues> AfterTransaction(TVlnTable& table, std::vector<RecordValues> rows,
                                           const std::vector<Operation>& plan) {
  for (const Operation& op : plan) {
    switch (op.kind) {
      case Operation::kAppend:
        rows.push_back(ValuesFor(table, op.key, op.value, op.memo));
        break;
      case Operation::kModify: {
        RecordValues& row = rows[static_cast<size_t>(op.position) - 1];
        row = ValuesFor(table, row.fields[0], op.value, op.memo);
        break;
      }
      case Operation::kDelete:
        rows[static_cast<size_t>(op.position) - 1] = rows.back();
        rows.pop_back();
        break;
    }
  }
  return rows;
}

// A flushEvery that flushes nothing itself but leaves the transaction a page
// cache so small that its pages spill into the files as it goes.
constexpr int kSpillAlways = -1;

// Runs the plan in one transaction and commits: 0, or where it failed.
// With flushEvery, the table flushes after every flushEvery operations, so
// that the transaction's pages reach the files over several of the single
// file's commits.
int RunTransaction(TableTestDatabase& db, TVlnTable& table, const std::vector<Operation>& plan, int flushEvery) {
  db.Services().SetSessionFlags(kVlnTransactionFlag);
  int done = 0;
  for (const Operation& op : plan) {
    if (flushEvery > 0 && done > 0 && done % flushEvery == 0 && table.Flush() != 0) return 14;
    ++done;
    if (op.kind == Operation::kAppend) {
      std::vector<uint8_t> record = KeyValueRecord(table, op.key, op.value);
      TVlnBlobDataList pending;
      AddPending(table, pending, "Notiz", op.memo);
      if (table.AppendRecord(record.data(), &pending) <= 0) return 10;
    } else if (op.kind == Operation::kModify) {
      std::vector<uint8_t> old = ReadRecordOf(table, op.position);
      std::vector<uint8_t> record = old;
      PutNumber(table, record, "Wert", op.value);
      TVlnBlobDataList pending;
      AddPending(table, pending, "Notiz", op.memo);
      if (table.ModifyRecord(record.data(), old.data(), &pending, op.position) != 0) return 11;
    } else {
      std::vector<uint8_t> record = ReadRecordOf(table, op.position);
      if (table.DeleteRecord(record.data(), op.position) != 0) return 12;
    }
  }
  if (table.EndJournal() != 0) return 13;
  db.Services().SetSessionFlags(0);
  while (table.GetWriteLockDepth() > 0) table.ReleaseWriteLock();
  return 0;
}

// Kills `iterations` transactions at random moments (the first runs to its
// end) and checks that each left all of its changes or none.
void KillRounds(bool singleFile, int iterations, int flushEvery) {
  std::unique_ptr<TableTestDatabase> owned = TableTestDatabase::New(singleFile, "Crash");
  TableTestDatabase& db = *owned;
  {
    auto table = db.CreateAndOpen("T", CrashSpec());
    ASSERT_TRUE(table);
    for (int i = 1; i <= kStartRecords; ++i) {
      std::vector<uint8_t> record = KeyValueRecord(*table, "S" + std::to_string(i), i);
      TVlnBlobDataList pending;
      AddPending(*table, pending, "Notiz", "start " + std::to_string(i));
      ASSERT_EQ(table->AppendRecord(record.data(), &pending), i);
    }
  }
  const std::string location = db.Location();
  std::mt19937 random(20261212);
  std::chrono::microseconds roundLength{0};
  int none = 0, all = 0;

  for (int round = 0; round < iterations; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const uint32_t seed = static_cast<uint32_t>(round) + 1;
    std::vector<RecordValues> before, after;
    std::vector<Operation> plan;
    {
      auto table = db.OpenTable("T", kAllRights);
      ASSERT_TRUE(table);
      before = TableContents(*table);
      plan = PlanTransaction(seed, static_cast<int32_t>(before.size()));
      after = AfterTransaction(*table, before, plan);
    }

    // Forked with nothing of the table open in this process.
    ThvChildProcess child([location, plan, singleFile, flushEvery](ThvChildProcess& self) {
      TableTestDatabase session(location, 2, singleFile);
      auto table = session.OpenTable("T", kAllRights);
      if (!table) return 1;
      if (flushEvery == kSpillAlways) {
        // A cache of a few tiles: every release of the write lock spills.
        TVlnPageManager& pm = VlnPageManager();
        pm.SubtractCacheLimit(pm.CacheLimit() / 1024 - 32);
      }
      self.Send('b');
      const int status = RunTransaction(session, *table, plan, flushEvery);
      if (status != 0) return status;
      table->CloseAndRelease();
      return 0;
    });
    ASSERT_EQ(child.Receive(), 'b');
    const auto started = std::chrono::steady_clock::now();
    if (round == 0) {
      // The first round runs to its end and tells how long a round takes.
      ASSERT_EQ(child.Join(), 0);
      roundLength = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    } else {
      const auto delay = std::chrono::microseconds(random() % static_cast<uint32_t>(roundLength.count() * 11 / 10 + 1));
      std::this_thread::sleep_for(delay);
      child.Kill();
    }

    auto table = db.OpenTable("T", kAllRights);
    ASSERT_TRUE(table) << "the open after the kill failed";
    EXPECT_FALSE(db.DatabaseFileSystem().FileExists(table->SideFileBaseName() + ".tra"));
    const std::vector<RecordValues> now = TableContents(*table);
    if (now == before) {
      ++none;
    } else {
      ++all;
      ASSERT_EQ(now.size(), after.size()) << "neither all nor none of the transaction";
      for (size_t i = 0; i < now.size(); ++i) {
        ASSERT_EQ(now[i], after[i]) << "record " << i + 1 << ": " << Describe(now[i]) << " instead of "
                                    << Describe(after[i]);
      }
    }
    const std::vector<std::string> problems = IntegrityProblems(*table, false);
    ASSERT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  }
  ::testing::Test::RecordProperty("none", none);
  ::testing::Test::RecordProperty("all", all);
  std::printf("[ crash    ] %s%s, %d rounds: %d left none of the transaction, %d all of it\n",
              singleFile ? "single file" : "directory",
              flushEvery > 0 ? ", flushing as it goes" : flushEvery == kSpillAlways ? ", spilling as it goes" : "", iterations,
              none, all);
}

// A directory database, and a single-file database, whose compound file
// commits its own pages under a rollback journal beside it.
class VlnTableCrashKill : public ::testing::TestWithParam<bool> {};

TEST_P(VlnTableCrashKill, AProcessKilledInsideATransactionLeavesAllOrNoneOfIt) {
  KillRounds(GetParam(), EnvironmentCount("VLN_CRASH_ITERATIONS", kDefaultIterations), 0);
}

// The files a transaction grows reach the single file over several of its
// commits, and only the journal of the transaction can undo them then.
TEST_P(VlnTableCrashKill, AKilledTransactionThatFlushedAsItWentLeavesAllOrNoneOfIt) {
  KillRounds(GetParam(), std::max(1, EnvironmentCount("VLN_CRASH_ITERATIONS", kDefaultIterations) / 2), 5);
}

// The same when the transaction's pages leave the cache as spills, which in
// a single file wait uncommitted for the file's next commit.
TEST_P(VlnTableCrashKill, AKilledTransactionWhoseCacheSpilledLeavesAllOrNoneOfIt) {
  KillRounds(GetParam(), std::max(1, EnvironmentCount("VLN_CRASH_ITERATIONS", kDefaultIterations) / 2), kSpillAlways);
}

// An index renamed inside a transaction is closed and opened again under
// its new name while the transaction runs; its changes after that, written
// by a flush, are undone with the rest when the process dies before its
// commit.
TEST_P(VlnTableCrashKill, AnIndexOpenedInsideATransactionIsUndoneWithIt) {
  const bool singleFile = GetParam();
  std::unique_ptr<TableTestDatabase> owned = TableTestDatabase::New(singleFile, "Crash");
  TableTestDatabase& db = *owned;
  std::vector<RecordValues> before;
  {
    auto table = db.CreateAndOpen("T", CrashSpec());
    ASSERT_TRUE(table);
    for (int i = 1; i <= kStartRecords; ++i) {
      std::vector<uint8_t> record = KeyValueRecord(*table, "S" + std::to_string(i), i);
      TVlnBlobDataList pending;
      AddPending(*table, pending, "Notiz", "start " + std::to_string(i));
      ASSERT_EQ(table->AppendRecord(record.data(), &pending), i);
    }
    before = TableContents(*table);
  }
  const std::string location = db.Location();
  const std::vector<Operation> plan = PlanTransaction(4242, kStartRecords);
  const int status = hvRunInChild([&] {
    TableTestDatabase session(location, 2, singleFile);
    auto table = session.OpenTable("T", kAllRights);
    if (!table) return 1;
    const int slot = table->FindIndexByName("ByWert");
    if (slot < 0) return 2;
    // The first half, the rename, the second half and a flush; no commit.
    const size_t half = plan.size() / 2;
    const std::vector<Operation> first(plan.begin(), plan.begin() + static_cast<std::ptrdiff_t>(half));
    const std::vector<Operation> second(plan.begin() + static_cast<std::ptrdiff_t>(half), plan.end());
    const auto run = [&](const std::vector<Operation>& part) {
      for (const Operation& op : part) {
        if (op.kind == Operation::kAppend) {
          std::vector<uint8_t> record = KeyValueRecord(*table, op.key, op.value);
          TVlnBlobDataList pending;
          AddPending(*table, pending, "Notiz", op.memo);
          if (table->AppendRecord(record.data(), &pending) <= 0) return false;
        } else if (op.kind == Operation::kModify) {
          std::vector<uint8_t> old = ReadRecordOf(*table, op.position);
          std::vector<uint8_t> record = old;
          PutNumber(*table, record, "Wert", op.value);
          TVlnBlobDataList pending;
          AddPending(*table, pending, "Notiz", op.memo);
          if (table->ModifyRecord(record.data(), old.data(), &pending, op.position) != 0) return false;
        } else {
          std::vector<uint8_t> record = ReadRecordOf(*table, op.position);
          if (table->DeleteRecord(record.data(), op.position) != 0) return false;
        }
      }
      return true;
    };
    session.Services().SetSessionFlags(kVlnTransactionFlag);
    if (!run(first)) return 3;
    if (table->RenameIndex(slot, "NachWert") != 0) return 4;
    if (!run(second)) return 5;
    if (table->Flush() != 0) return 6;
    ::_exit(0);
  });
  ASSERT_EQ(status, 0);
  auto table = db.OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  EXPECT_FALSE(db.DatabaseFileSystem().FileExists(table->SideFileBaseName() + ".tra"));
  EXPECT_GE(table->FindIndexByName("NachWert"), 0);
  EXPECT_EQ(TableContents(*table), before);
  const std::vector<std::string> problems = IntegrityProblems(*table, false);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Databases, VlnTableCrashKill, ::testing::Values(false, true), DatabaseKindName);

// A process that dies after only some of its files were written: every
// subset of data file, memo file and indexes, each written whole, the rest
// never.  The journal undoes the transaction on every one of them.
TEST(VlnTableCrash, ADeathAfterAnySubsetOfTheFilesWasWrittenIsUndone) {
  enum : unsigned { kData = 1, kMemo = 2, kIndexes = 4 };
  for (unsigned subset = 0; subset < 8; ++subset) {
    SCOPED_TRACE("written: " + std::string(subset & kData ? "data " : "") + (subset & kMemo ? "memo " : "") +
                 (subset & kIndexes ? "indexes" : ""));
    TableTestDatabase db;
    std::vector<RecordValues> before;
    {
      auto table = db.CreateAndOpen("T", CrashSpec());
      ASSERT_TRUE(table);
      for (int i = 1; i <= 30; ++i) {
        std::vector<uint8_t> record = KeyValueRecord(*table, "S" + std::to_string(i), i);
        TVlnBlobDataList pending;
        AddPending(*table, pending, "Notiz", "start " + std::to_string(i) + std::string(static_cast<size_t>(i) * 20, 's'));
        ASSERT_EQ(table->AppendRecord(record.data(), &pending), i);
      }
      before = TableContents(*table);
    }
    const std::vector<Operation> plan = PlanTransaction(subset + 1000, 30);
    const int status = hvRunInChild([&] {
      TableTestDatabase session(db.Location(), 2);
      auto table = session.OpenTable("T", kAllRights);
      if (!table) return 1;
      std::vector<Operation> withoutCommit = plan;
      session.Services().SetSessionFlags(kVlnTransactionFlag);
      for (const Operation& op : withoutCommit) {
        if (op.kind == Operation::kAppend) {
          std::vector<uint8_t> record = KeyValueRecord(*table, op.key, op.value);
          TVlnBlobDataList pending;
          AddPending(*table, pending, "Notiz", op.memo);
          if (table->AppendRecord(record.data(), &pending) <= 0) return 2;
        } else if (op.kind == Operation::kModify) {
          std::vector<uint8_t> old = ReadRecordOf(*table, op.position);
          std::vector<uint8_t> record = old;
          PutNumber(*table, record, "Wert", op.value);
          TVlnBlobDataList pending;
          AddPending(*table, pending, "Notiz", op.memo);
          if (table->ModifyRecord(record.data(), old.data(), &pending, op.position) != 0) return 3;
        } else {
          std::vector<uint8_t> record = ReadRecordOf(*table, op.position);
          if (table->DeleteRecord(record.data(), op.position) != 0) return 4;
        }
      }
      if (subset & kData && table->DataFile()->Flush() != 0) return 5;
      if (subset & kMemo) table->MemoFile()->Flush();
      if (subset & kIndexes) {
        for (int slot = table->GetFirstIndexNo(); slot <= table->GetLastIndexNo(); ++slot) {
          TVlnIndexFile* index = table->GetIndex(slot);
          if (index && index->IsOpen() && VlnIndexFlush(*index) != 0) return 6;
        }
      }
      // Dies here: nothing else reaches the files, the journal stays.
      ::_exit(0);
    });
    ASSERT_EQ(status, 0);
    auto table = db.OpenTable("T", kAllRights);
    ASSERT_TRUE(table);
    EXPECT_EQ(TableContents(*table), before);
    const std::vector<std::string> problems = IntegrityProblems(*table, false);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

// A kill stops a write of journal entries between two pages, wherever that
// falls inside an entry.  The first entry of a transaction here is a
// modify of record 1 (its image, then its memo as it was); record 1's value
// is its own field's offset + 5, so that cut after its record number or
// after that field the entry ends with four bytes that read as the length
// of what stands of it.  After every cut the table opens, the journal is
// undone and gone, and the table holds its rows as before.
std::string LittleEndian(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

const std::string kJournalStart = std::string("\xb0\xc0\xd0\xe0", 4) + LittleEndian(0);

void WriteJournalBeside(const std::string& directory, const std::string& bytes) {
  WriteTestFile(directory + "/T.tra", bytes);
}

TEST(VlnTableCrash, EveryCutOfAJournalsFirstEntryOpensWithTheRowsBefore) {
  TableTestDatabase db;
  std::vector<RecordValues> before;
  std::string entries;
  {
    auto table = db.CreateAndOpen("T", CrashSpec());
    ASSERT_TRUE(table);
    const int wert = table->FindColumn("Wert");
    const int notiz = table->FindColumn("Notiz");
    const int32_t cutAfterValue = table->ColumnOffset(wert) + 5;
    for (int i = 1; i <= 5; ++i) {
      std::vector<uint8_t> record = KeyValueRecord(*table, "S" + std::to_string(i), i == 1 ? cutAfterValue : i);
      TVlnBlobDataList pending;
      AddPending(*table, pending, "Notiz", "start " + std::to_string(i));
      ASSERT_EQ(table->AppendRecord(record.data(), &pending), i);
    }
    before = TableContents(*table);
    const std::vector<uint8_t> image = ReadRecordOf(*table, 1);
    const std::string memo = "start 1";
    // Layout of the journal's entries: kind, number, body, back length.
    entries = '\x01' + LittleEndian(1) + std::string(image.begin(), image.end()) +
              LittleEndian(5 + static_cast<int32_t>(image.size()));
    entries += '\x03' + LittleEndian(notiz) + memo + LittleEndian(5 + static_cast<int32_t>(memo.size()));
  }
  int failures = 0;
  for (size_t cut = 0; cut <= entries.size(); ++cut) {
    SCOPED_TRACE("the entries cut after " + std::to_string(cut) + " of " + std::to_string(entries.size()) + " bytes");
    TempDir dir;
    std::filesystem::copy(db.Directory(), dir.Path(), std::filesystem::copy_options::recursive);
    WriteJournalBeside(dir.Path().string(), kJournalStart + entries.substr(0, cut));
    TableTestDatabase copy(dir.Path().string(), 2);
    auto table = copy.OpenTable("T", kAllRights);
    if (!table) {
      ADD_FAILURE() << "the open failed: " << copy.Services().GetErrorText();
      if (++failures > 3) return;
      continue;
    }
    EXPECT_EQ(TableContents(*table), before);
    EXPECT_FALSE(copy.DatabaseFileSystem().FileExists(table->SideFileBaseName() + ".tra"));
    const std::vector<std::string> problems = IntegrityProblems(*table, false);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

// A journal that cannot be undone keeps the table shut over it, and the
// failed open names what stopped it, though the table has no name of its
// own yet while it opens: a journal damaged below its end names the
// journal, an undo whose flush fails names the table.
TEST(VlnTableCrash, AnOpenThatCannotUndoTheJournalNamesWhatStoppedIt) {
  const struct {
    const char* name;
    std::string entries;
    bool writesFail;
    const char* named;
  } cases[] = {
      // An entry of an unknown kind, whole, under an append of record 2.
      {"damaged", '\x09' + LittleEndian(7) + LittleEndian(5) + '\x00' + LittleEndian(2) + LittleEndian(5), false,
       "T.tra\""},
      // The append of record 2 is undone, but no write reaches the data file.
      {"writes failing", '\x00' + LittleEndian(2) + LittleEndian(5), true, "Datei \"T\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableTestDatabase db;
    {
      auto table = db.CreateAndOpen("T", CrashSpec());
      ASSERT_TRUE(table);
      for (int i = 1; i <= 2; ++i) {
        std::vector<uint8_t> record = KeyValueRecord(*table, "S" + std::to_string(i), i);
        ASSERT_EQ(table->AppendRecord(record.data(), nullptr), i);
      }
    }
    WriteJournalBeside(db.Directory(), kJournalStart + c.entries);
    TableTestDatabase other(db.Location(), 2);
    std::unique_ptr<TVlnTable> table;
    {
      std::optional<FileFaultInjector> faults;
      if (c.writesFail) faults.emplace(std::initializer_list<ThvFileChange>{ThvFileChange::Write}, ".dat", 1, EIO,
                                       FileFaultInjector::kFromThenOn);
      EXPECT_NONFATAL_FAILURE(table = other.OpenTable("T", kAllRights), c.named);
    }
    EXPECT_FALSE(table);
    EXPECT_TRUE(std::filesystem::exists(db.Directory() + "/T.tra")) << "the journal stays for a later undo";
  }
}

}  // namespace
