// Several real processes on one table (each forked first, then opening
// everything itself, with an unlock thread as its session would run):
// concurrent appends with two indexes and a memo column, read-modify-write
// increments under the record lock, readers together and a writer waiting
// its turn, a reader that gets the table from a writer that never pauses,
// an index created by one process that the others pick up, and a lock
// kept by a process that ended.
#include "engine/relations/table/VlnTable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr uint16_t kAllRights = 15;
constexpr int kChildTimeoutMs = 240000;

// A record's key, unique over all processes, and the memo that goes with it.
std::string KeyOf(int process, int i) { return "P" + std::to_string(process) + "-" + std::to_string(i); }
std::string MemoOf(const std::string& key) { return "Memo of " + key + std::string(key.size() * 37 % 500, 'm'); }

TestTableSpec AppendSpec() {
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Schluessel", kTypeString, 24}, {"Prozess", kTypeLongInt},
                  {"Notiz", kTypeMemo}};
  spec.indexes = {{"BySchluessel", u"Schluessel", true}, {"ByProzess", u"Prozess"}};
  return spec;
}

// Makes the table in a new directory database and closes everything, so
// that children forked afterwards share nothing with the parent.
std::unique_ptr<TableTestDatabase> NewDatabase(const TestTableSpec& spec,
                                              const std::function<void(TVlnTable&)>& fill = nullptr) {
  auto db = std::make_unique<TableTestDatabase>();
  auto table = db->CreateAndOpen("T", spec);
  if (!table) return nullptr;
  if (fill) fill(*table);
  table->CloseAndRelease();
  return db;
}

// A child's session on the parent's database.
struct ChildSession {
  ChildSession(const std::string& location, uint16_t number) : db(location, number) {
    db.Services().SetLockTimeout(120000, 0, 0);
  }
  std::unique_ptr<TVlnTable> Open(uint16_t flags = kAllRights) { return db.OpenTable("T", flags); }
  TableTestDatabase db;
};

// Runs body in `processes` children at once, each with its own session and
// unlock thread on the table; body gets the table and the process number
// (from 1) and answers 0 for success.  Every child's exit code.
std::vector<int> RunInProcesses(const std::string& location, int processes,
                                const std::function<int(TVlnTable&, int)>& body) {
  std::vector<std::unique_ptr<ThvChildProcess>> children;
  for (int p = 1; p <= processes; ++p) {
    children.push_back(std::make_unique<ThvChildProcess>([location, p, body](ThvChildProcess&) {
      ChildSession session(location, static_cast<uint16_t>(p + 1));
      auto table = session.Open();
      if (!table) return 1;
      TestUnlockThread unlocker({table.get()});
      return body(*table, p);
    }));
  }
  std::vector<int> codes;
  for (auto& child : children) codes.push_back(child->Join(kChildTimeoutMs));
  return codes;
}

// Appends until it works: a lock refused after the lock file's waiting is
// tried again, as an application would.
int32_t AppendWithRetry(TVlnTable& table, std::vector<uint8_t>& record, TVlnBlobDataList* pending) {
  for (;;) {
    std::vector<uint8_t> copy = record;
    TVlnBlobDataList values = pending ? *pending : TVlnBlobDataList();
    const int32_t n = table.AppendRecord(copy.data(), pending ? &values : nullptr);
    if (n != -vleTableLocked) return n;
  }
}

TEST(VlnTableProcesses, FourProcessesAppendingEndWithEveryRecordOnceInEveryIndex) {
  constexpr int kProcesses = 4;
  constexpr int kAppends = 2500;
  auto db = NewDatabase(AppendSpec());
  ASSERT_TRUE(db);
  const std::string location = db->Location();

  const std::vector<int> codes = RunInProcesses(location, kProcesses, [](TVlnTable& table, int p) {
    for (int i = 1; i <= kAppends; ++i) {
      std::vector<uint8_t> record = NewRecord(table);
      PutText(table, record, "Schluessel", KeyOf(p, i));
      PutNumber(table, record, "Prozess", p);
      TVlnBlobDataList pending;
      AddPending(table, pending, "Notiz", MemoOf(KeyOf(p, i)));
      if (AppendWithRetry(table, record, &pending) <= 0) return 2;
      // Now and then the table goes idle, so that the unlock thread lets the
      // others in.
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(12));
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));

  auto table = db->OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->GetRecordCount(), kProcesses * kAppends);
  const std::vector<std::string> problems = IntegrityProblems(*table);
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  std::set<std::string> keys;
  std::set<int32_t> ids;
  for (int32_t n = 1; n <= table->GetRecordCount(); ++n) {
    std::vector<uint8_t> record = ReadRecordOf(*table, n);
    const std::string key = TextOf(*table, record, "Schluessel");
    keys.insert(key);
    ids.insert(NumberOf(*table, record, "Id"));
    EXPECT_EQ(BlockOf(*table, record, table->FindColumn("Notiz")), MemoOf(key)) << "record " << n;
  }
  EXPECT_EQ(keys.size(), static_cast<size_t>(kProcesses * kAppends));
  EXPECT_EQ(ids.size(), static_cast<size_t>(kProcesses * kAppends));
  for (int p = 1; p <= kProcesses; ++p) {
    EXPECT_TRUE(keys.count(KeyOf(p, 1)) && keys.count(KeyOf(p, kAppends)));
  }
}

TEST(VlnTableProcesses, IncrementsUnderTheRecordLockAreNeverLost) {
  constexpr int kProcesses = 4;
  constexpr int kIncrements = 1000;
  TestTableSpec spec;
  spec.columns = {{"Name", kTypeString, 10}, {"Zaehler", kTypeLongInt}};
  auto db = NewDatabase(spec, [](TVlnTable& table) {
    std::vector<uint8_t> record = NewRecord(table);
    PutText(table, record, "Name", "Zaehler");
    PutNumber(table, record, "Zaehler", 0);
    ASSERT_EQ(table.AppendRecord(record.data(), nullptr), 1);
  });
  ASSERT_TRUE(db);
  const std::string location = db->Location();

  const std::vector<int> codes = RunInProcesses(location, kProcesses, [](TVlnTable& table, int) {
    for (int i = 0; i < kIncrements; ++i) {
      if (table.LockRecord(1, nullptr) != 0) return 2;
      std::vector<uint8_t> old = ReadRecordOf(table, 1);
      if (old.empty()) return 3;
      std::vector<uint8_t> record = old;
      PutNumber(table, record, "Zaehler", NumberOf(table, old, "Zaehler") + 1);
      int16_t status;
      while ((status = table.ModifyRecord(record.data(), old.data(), nullptr, 1)) == -vleTableLocked) {
      }
      if (status != 0) return 4;
      table.UnlockRecord(1);
      // Now and then idle, so that the others get the record in between.
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(12));
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));

  auto table = db->OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  EXPECT_EQ(NumberOf(*table, ReadRecordOf(*table, 1), "Zaehler"), kProcesses * kIncrements);
}

// Waits (bounded) until the table's lock file shows what is wanted.
bool WaitForUsage(TVlnTable& table, const std::function<bool(const TVlnTableUsage&)>& wanted) {
  for (int i = 0; i < 4000; ++i) {
    TVlnTableUsage usage;
    table.GetUsageInfo(usage);
    if (wanted(usage)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(VlnTableProcesses, ReadersShareTheTableAndAWriterWaitsUntilTheyAreGone) {
  auto db = NewDatabase(AppendSpec());
  ASSERT_TRUE(db);
  const std::string location = db->Location();

  // Readers: take the read lock, say so, hold it until told, then let it go.
  auto reader = [location](uint16_t number) {
    return [location, number](ThvChildProcess& self) {
      ChildSession session(location, number);
      auto table = session.Open();
      if (!table || table->ReadLock() != 0) return 1;
      self.Send('r');
      if (self.Receive() != 'x') return 2;
      table->ReleaseReadLock();
      table->SyncFileLock();
      self.Send('d');
      return self.Receive() == 'q' ? 0 : 3;
    };
  };
  ThvChildProcess first(reader(2));
  ThvChildProcess second(reader(3));
  // The writer: refused at once without waiting, then waits its turn.
  ThvChildProcess writer([location](ThvChildProcess& self) {
    ChildSession session(location, 4);
    auto table = session.Open();
    if (!table) return 1;
    // The open's own read lock is given back lazily: give it back before the
    // parent counts the readers.
    table->SyncFileLock();
    self.Send('o');
    if (self.Receive() != 'w') return 1;
    session.db.Services().ClearError();
    if (table->TryWriteLock() != -vleTableLocked || session.db.Services().ErrorNumber() != -vleTableLocked) return 2;
    self.Send('n');
    if (table->WriteLock() != 0) return 3;
    self.Send('g');
    std::vector<uint8_t> record = NewRecord(*table);
    PutText(*table, record, "Schluessel", "written");
    if (table->AppendRecord(record.data(), nullptr) != 1) return 4;
    table->ReleaseWriteLock();
    table->SyncFileLock();
    self.Send('d');
    return 0;
  });

  ASSERT_EQ(first.Receive(), 'r');
  ASSERT_EQ(second.Receive(), 'r');
  ASSERT_EQ(writer.Receive(), 'o');
  auto table = db->OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  // The open's own read lock is given back lazily; give it back now so that
  // only the readers' locks are counted.
  table->SyncFileLock();
  // Both readers hold the shared lock at once, and a third reader joins.
  TVlnTableUsage usage;
  table->GetUsageInfo(usage);
  EXPECT_EQ(usage.lockState, 2);
  ASSERT_EQ(table->TryReadLock(), 0);
  table->GetUsageInfo(usage);
  EXPECT_EQ(usage.lockState, 3);
  table->ReleaseReadLock();
  table->SyncFileLock();

  writer.Send('w');
  ASSERT_EQ(writer.Receive(), 'n');
  // The writer announces its wait in the lock file and stays out.
  EXPECT_TRUE(WaitForUsage(*table, [](const TVlnTableUsage& u) { return u.waitingCount == 1; }));
  table->GetUsageInfo(usage);
  EXPECT_EQ(usage.lockState, 2);
  first.Send('x');
  ASSERT_EQ(first.Receive(), 'd');
  table->GetUsageInfo(usage);
  EXPECT_EQ(usage.lockState, 1);
  EXPECT_EQ(usage.waitingCount, 1);
  second.Send('x');
  ASSERT_EQ(second.Receive(), 'd');
  ASSERT_EQ(writer.Receive(), 'g');
  ASSERT_EQ(writer.Receive(), 'd');
  EXPECT_EQ(writer.Join(), 0);
  first.Send('q');
  second.Send('q');
  EXPECT_EQ(first.Join(), 0);
  EXPECT_EQ(second.Join(), 0);

  ASSERT_EQ(table->ReadLock(), 0);
  EXPECT_EQ(table->GetRecordCount(), 1);
  table->ReleaseReadLock();
  EXPECT_EQ(TextOf(*table, ReadRecordOf(*table, 1), "Schluessel"), "written");
}

// A process that appends without a pause never goes idle, so its unlock
// thread never gives the table back; a process that asks for the read lock
// meanwhile still gets it within the lock wait (4000 tries 5 ms apart),
// because the writer sees it waiting in the lock file and lets it in.
TEST(VlnTableProcesses, AReaderWaitingBesideAWriterThatNeverPausesGetsTheTable) {
  auto db = NewDatabase(AppendSpec());
  ASSERT_TRUE(db);
  const std::string location = db->Location();

  ThvChildProcess writer([location](ThvChildProcess& self) {
    ChildSession session(location, 2);
    auto table = session.Open();
    if (!table) return 1;
    TestUnlockThread unlocker({table.get()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 1; std::chrono::steady_clock::now() < deadline; ++i) {
      std::vector<uint8_t> record = NewRecord(*table);
      PutText(*table, record, "Schluessel", KeyOf(2, i));
      PutNumber(*table, record, "Prozess", 2);
      if (AppendWithRetry(*table, record, nullptr) <= 0) return 2;
      if (i == 100) self.Send('s');
      if (i > 100 && self.Receive(0) == 'q') return 0;
    }
    return 3;
  });
  ThvChildProcess reader([location](ThvChildProcess& self) {
    ChildSession session(location, 3);
    auto table = session.Open();
    if (!table || self.Receive() != 'g') return 1;
    if (table->ReadLock() != 0) return 2;
    const int32_t count = table->GetRecordCount();
    table->ReleaseReadLock();
    table->SyncFileLock();
    self.Send(count >= 100 ? 'y' : 'n');
    return 0;
  });

  ASSERT_EQ(writer.Receive(), 's');
  reader.Send('g');
  EXPECT_EQ(reader.Receive(), 'y');
  writer.Send('q');
  EXPECT_EQ(reader.Join(), 0);
  EXPECT_EQ(writer.Join(), 0);
}

// A table gives its write lock back to the lock file lazily, once it is
// idle.  A process that ends before that (killed here) leaves the lock to
// nobody: another session that has the table open gets it from its first
// try, not after waiting out every try, and a try that would not wait is
// not refused.
TEST(VlnTableProcesses, ALockKeptByAProcessThatEndedIsGrantedAtOnce) {
  auto db = NewDatabase(AppendSpec());
  ASSERT_TRUE(db);
  const std::string location = db->Location();
  ThvChildProcess holder([location](ThvChildProcess& self) {
    ChildSession session(location, 2);
    auto table = session.Open();
    if (!table) return 1;
    table->SyncFileLock();
    self.Send('o');
    if (self.Receive() != 'l' || table->WriteLock() != 0) return 2;
    table->ReleaseWriteLock();
    self.Send('h');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(holder.Receive(), 'o');
  auto table = db->OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  table->SyncFileLock();
  holder.Send('l');
  ASSERT_EQ(holder.Receive(), 'h');
  TVlnTableUsage usage;
  table->GetUsageInfo(usage);
  ASSERT_EQ(usage.lockState, -1) << "the holder's table gave its lock back at once";
  holder.Kill();

  EXPECT_EQ(table->TryReadLock(), 0) << db->Services().GetErrorText();
  table->GetUsageInfo(usage);
  EXPECT_EQ(usage.userCount, 1);
  EXPECT_EQ(usage.lockState, 1);
  table->ReleaseReadLock();
  EXPECT_EQ(table->TryWriteLock(), 0) << db->Services().GetErrorText();
  table->ReleaseWriteLock();
}

TEST(VlnTableProcesses, AnIndexOneProcessCreatesIsUsedAndKeptByTheOthers) {
  auto db = NewDatabase(AppendSpec(), [](TVlnTable& table) {
    for (int i = 1; i <= 20; ++i) {
      std::vector<uint8_t> record = NewRecord(table);
      PutText(table, record, "Schluessel", KeyOf(0, i));
      PutNumber(table, record, "Prozess", 100 - i);
      ASSERT_EQ(table.AppendRecord(record.data(), nullptr), i);
    }
  });
  ASSERT_TRUE(db);
  const std::string location = db->Location();

  ThvChildProcess creator([location](ThvChildProcess& self) {
    ChildSession session(location, 2);
    auto table = session.Open(kAllRights | kOpenIndexes);
    if (!table || self.Receive() != 'c') return 1;
    if (table->CreateIndex("ByNummer", u"Id", nullptr, 0, false) < 0) return 2;
    table->SyncFileLock();
    self.Send('c');
    return self.Receive() == 'q' ? 0 : 3;
  });
  ThvChildProcess user([location](ThvChildProcess& self) {
    ChildSession session(location, 3);
    auto table = session.Open();
    if (!table) return 1;
    self.Send('o');
    if (self.Receive() != 'a') return 2;
    if (table->FindIndexByName("ByNummer") >= 0) return 3;  // not yet: no lock taken since
    std::vector<uint8_t> record = NewRecord(*table);
    PutText(*table, record, "Schluessel", "from the user");
    if (table->AppendRecord(record.data(), nullptr) != 21) return 4;
    if (table->FindIndexByName("ByNummer") < 0) return 5;
    table->SyncFileLock();
    self.Send('a');
    return 0;
  });

  ASSERT_EQ(user.Receive(), 'o');
  creator.Send('c');
  ASSERT_EQ(creator.Receive(), 'c');
  user.Send('a');
  ASSERT_EQ(user.Receive(), 'a');
  EXPECT_EQ(user.Join(), 0);
  creator.Send('q');
  EXPECT_EQ(creator.Join(), 0);

  auto table = db->OpenTable("T", kAllRights);
  ASSERT_TRUE(table);
  const int slot = table->FindIndexByName("ByNummer");
  ASSERT_GE(slot, 0);
  const std::vector<std::string> problems = IntegrityProblems(*table);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(table->GetRecordCount(), 21);
}

// Emptying writes no journal: in a directory the emptied data file reaches
// the disk first and a mark tells that the indexes may still hold the
// records.  A process that dies in between (here at its first write of an
// index file) leaves the old keys beside an empty data file.  A session
// that kept the table open all along never opens it again: its next lock,
// a reader's or a writer's, must finish the emptying, or its indexes answer
// records that are gone and refuse the keys they had.
TEST(VlnTableProcesses, ASessionKeepingTheTableOpenFinishesAnEmptyingWhoseProcessDied) {
  constexpr int kRecords = 40;
  for (const bool readFirst : {true, false}) {
    SCOPED_TRACE(readFirst ? "a read lock first" : "an append first");
    auto db = NewDatabase(AppendSpec(), [](TVlnTable& table) {
      for (int i = 1; i <= kRecords; ++i) {
        std::vector<uint8_t> record = NewRecord(table);
        PutText(table, record, "Schluessel", KeyOf(1, i));
        PutNumber(table, record, "Prozess", 1);
        ASSERT_EQ(table.AppendRecord(record.data(), nullptr), i);
      }
    });
    ASSERT_TRUE(db);
    const std::string location = db->Location();
    // Forked before this process opens the table: the child shares nothing.
    ThvChildProcess emptier([location](ThvChildProcess& self) {
      if (self.Receive() != 'g') return 1;
      ChildSession session(location, 2);
      auto table = session.Open();
      if (!table) return 2;
      FileFaultInjector die({ThvFileChange::Write, ThvFileChange::SetSize}, ".ind", 1, EIO, FileFaultInjector::kDie);
      table->DeleteAllRecords();
      return 3;
    });

    auto table = db->OpenTable("T", kAllRights);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->GetRecordCount(), kRecords);
    ASSERT_TRUE(IntegrityProblems(*table).empty());
    {
      // Lets the lock go once idle, so that the child gets the table.
      TestUnlockThread unlocker({table.get()});
      emptier.Send('g');
      ASSERT_EQ(emptier.Join(kChildTimeoutMs), 0) << "the child did not die where it should";
    }
    auto markStands = [&db] {
      for (const auto& entry : std::filesystem::directory_iterator(db->Directory())) {
        if (entry.path().extension() == ".tem") return true;
      }
      return false;
    };
    ASSERT_TRUE(markStands()) << "the child died before the emptied records reached their file";

    if (readFirst) {
      ASSERT_EQ(table->ReadLock(), 0) << db->Services().GetErrorText();
      EXPECT_EQ(table->GetRecordCount(), 0);
      const std::vector<std::string> problems = IntegrityProblems(*table);
      EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
      table->ReleaseReadLock();
    }
    // A gone record's key is free again, and the indexes hold the new
    // record alone.
    std::vector<uint8_t> record = NewRecord(*table);
    PutText(*table, record, "Schluessel", KeyOf(1, 7));
    PutNumber(*table, record, "Prozess", 2);
    ASSERT_EQ(table->AppendRecord(record.data(), nullptr), 1) << db->Services().GetErrorText();
    EXPECT_EQ(table->GetRecordCount(), 1);
    const std::vector<std::string> problems = IntegrityProblems(*table);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    EXPECT_FALSE(markStands()) << "the emptying was finished";
    table->CloseAndRelease();
    auto reopened = db->OpenTable("T", kAllRights);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetRecordCount(), 1);
    EXPECT_TRUE(IntegrityProblems(*reopened).empty());
  }
}

}  // namespace
