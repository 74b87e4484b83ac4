// A local session on a database of three tables "Alpha", "Beta" and
// "Gamma" (a string key with a unique index, a number with an index, a
// memo and a blob), in a directory or a single-file database, and the
// record steps the transaction tests make on them: appends, modifies and
// deletes with new memo and blob contents.
//
//   class MyTest : public TransactionDatabaseTest {};
//   OpenDatabase();                       // creates on the first call
//   int slot = OpenTable("Alpha");
//   ASSERT_EQ(AppendRow(slot, "key", 7), 0);
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnUnlockThread.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/ListedSession.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/testsupport/DatabaseKindName.h"
#include "foundation/hvCodePage.h"
#include "platform/testsupport/hvTestProcess.h"

inline const std::vector<TestColumn> kTransactionColumns = {
    {"Name", kTypeString, 24}, {"Wert", kTypeLongInt}, {"Notiz", kTypeMemo}, {"Bild", kTypeBlob}};
inline const char* const kTransactionTables[] = {"Alpha", "Beta", "Gamma"};

// The session's database of the test's kind: 0 directory, 1 single file.
class TransactionDatabase {
 public:
  TransactionDatabase(TVlnLocalSession& session, const std::string& location, int kind)
      : session_(session), location_(location), kind_(kind) {}

  // Creates the database and its three tables with their indexes, each
  // with `rows` rows, and leaves the database open.
  void Create(int rows) {
    if (kind_ == 1) {
      ASSERT_EQ(session_.CreateDatabase(1, hvAnsiToWide(location_), u"", 1, false), 0);
    } else {
      std::filesystem::create_directories(location_);
    }
    Open();
    for (const char* name : kTransactionTables) {
      ASSERT_EQ(CreateSessionTable(session_, name, kTransactionColumns), 0) << name;
      const int slot = OpenTable(name);
      ASSERT_GT(slot, 0);
      TVlnRelation* table = session_.GetRelation(slot);
      ASSERT_GE(table->ParseIndexDefinition("ByName", u"Name", true, 0, nullptr), 0);
      ASSERT_GE(table->ParseIndexDefinition("ByWert", u"Wert", false, 0, nullptr), 0);
      for (int i = 1; i <= rows; ++i)
        ASSERT_GT(AppendRow(slot, std::string(name) + "-" + std::to_string(i), i,
                            "memo " + std::to_string(i) + std::string(static_cast<size_t>(i) * 50, 'm'),
                            std::string(static_cast<size_t>(i) * 30, static_cast<char>('a' + i))),
                  0);
    }
  }
  void Open() {
    session_.SetDatabasePath(location_);
    ASSERT_EQ(session_.OpenDatabase(), 0) << session_.Services()->GetErrorText();
  }
  void Close() { ASSERT_EQ(session_.CloseDatabase(), 0); }
  int OpenTable(const std::string& name) {
    const int found = session_.FindTable(name);
    if (found > 0) return found;
    const int16_t slot = session_.OpenTable(name, u"", 15, true, 0, false, false);
    EXPECT_GT(slot, 0) << name << ": " << session_.Services()->GetErrorText();
    return slot;
  }
  // A slot that holds no table (an open that failed under load, say) ends
  // the test with its reason instead of a crash that hides it.
  TVlnTable& Table(int slot) {
    auto* table = slot > 0 ? dynamic_cast<TVlnTable*>(session_.GetRelation(slot)) : nullptr;
    if (!table) throw std::runtime_error("slot " + std::to_string(slot) + " holds no table");
    return *table;
  }

  // Record steps; the record number (append) or 0, else a negative status.
  int32_t AppendRow(int slot, const std::string& name, int32_t value, const std::string& memo,
                    const std::string& blob) {
    TVlnTable& table = Table(slot);
    std::vector<uint8_t> record = NewRecord(table);
    PutText(table, record, "Name", name);
    PutNumber(table, record, "Wert", value);
    TVlnBlobDataList pending;
    AddPending(table, pending, "Notiz", memo);
    AddPending(table, pending, "Bild", blob);
    return table.AppendRecord(record.data(), &pending);
  }
  int32_t ModifyRow(int slot, int32_t n, const std::string& name, int32_t value, const std::string& memo,
                    const std::string& blob) {
    TVlnTable& table = Table(slot);
    std::vector<uint8_t> old = ReadRecordOf(table, n);
    if (old.empty()) return -19;
    std::vector<uint8_t> record = old;
    PutText(table, record, "Name", name);
    PutNumber(table, record, "Wert", value);
    TVlnBlobDataList pending;
    AddPending(table, pending, "Notiz", memo);
    AddPending(table, pending, "Bild", blob);
    return table.ModifyRecord(record.data(), old.data(), &pending, n);
  }
  int32_t DeleteRow(int slot, int32_t n) {
    TVlnTable& table = Table(slot);
    std::vector<uint8_t> image = ReadRecordOf(table, n);
    if (image.empty()) return -19;
    return table.DeleteRecord(image.data(), n);
  }
  // One step of each kind in the table: a new row, row 2 changed, row 1
  // deleted.  0 or the first failure.
  int32_t ChangeTable(int slot, const std::string& tag) {
    const std::string name = Table(slot).Name();
    int32_t status = AppendRow(slot, name + "-new-" + tag, 1000, "new memo " + tag + std::string(700, 'n'),
                               std::string(900, 'b') + tag);
    if (status < 0) return status;
    status = ModifyRow(slot, 2, name + "-changed-" + tag, 2000, "changed memo " + tag, "changed blob " + tag);
    if (status < 0) return status;
    return DeleteRow(slot, 1);
  }
  // Every table's contents, in the order of kTransactionTables.
  std::vector<std::vector<RecordValues>> Contents() {
    std::vector<std::vector<RecordValues>> all;
    for (const char* name : kTransactionTables) all.push_back(TableContents(Table(OpenTable(name))));
    return all;
  }
  // Index and chain problems of all three tables.
  std::vector<std::string> Problems() {
    std::vector<std::string> all;
    for (const char* name : kTransactionTables) {
      for (std::string& p : IntegrityProblems(Table(OpenTable(name)), false)) all.push_back(name + (": " + p));
    }
    return all;
  }
  // Names of files in the database directory (or beside the single file)
  // and, for a single-file database, inside it, that end with extension.
  std::vector<std::string> FilesEndingWith(const std::string& extension) {
    std::vector<std::string> found;
    const std::string directory = kind_ == 1 ? std::filesystem::path(location_).parent_path().string() : location_;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      if (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        found.push_back(name);
    }
    if (kind_ == 1 && session_.IsActive()) {
      ThvFileSystem* fs = session_.Services()->DatabaseFileSystem();
      for (const char* table : kTransactionTables) {
        for (const char* side : {".tra", ".tcl"}) {
          const std::string name = std::filesystem::path(location_).stem().string() + "!" + table + side;
          if (side == extension && fs->FileExists(name)) found.push_back(name);
        }
      }
    }
    return found;
  }

  const std::string& Location() const { return location_; }
  int Kind() const { return kind_; }

 private:
  TVlnLocalSession& session_;
  std::string location_;
  int kind_;
};

// A started session (registered in the session list) and a database of
// the parameter's kind in a temporary directory.
class TransactionDatabaseTest : public LocalSessionTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    const std::string location = GetParam() == 1 ? temp.File("Shop.vlnd") : temp.File("Shop");
    db = std::make_unique<TransactionDatabase>(*session, location, GetParam());
  }
  void TearDown() override {
    db.reset();
    LocalSessionTest::TearDown();
  }

  // A database of two rows a table with the unlock thread stopped, and two
  // of its tables opened and flushed: their caches hold nothing, so what a
  // fault test changes next is all that a flush of theirs writes.  Their
  // slots, in the order named.
  std::array<int, 2> TwoFlushedTables(const char* first, const char* second);
  // A database of one row a table with the unlock thread stopped, and a
  // running transaction that moved Alpha's counter to 4711.  The counter
  // as it was before.
  int64_t AlphaMovedInATransaction();
  // After closing and opening the database again, Alpha's counter is
  // `expected`, no journal is left behind and every table agrees with its
  // indexes.
  void ExpectAlphaAfterReopening(int64_t expected);

  TempDir temp;
  std::unique_ptr<TransactionDatabase> db;
};

// A second session of this process (in the session list beside the test's)
// with the same database open.  End closes the database and takes the
// session out of the list; the destructor ends it when the test did not.
class OtherSession {
 public:
  OtherSession(const std::string& location, int kind) {
    TVlnLocalSession* session = nullptr;
    number_ = StartListedSession(session);
    if (number_ <= 0) return;
    session_ = session;
    db_ = std::make_unique<TransactionDatabase>(*session_, location, kind);
    db_->Open();
  }
  ~OtherSession() { End(); }
  OtherSession(const OtherSession&) = delete;
  OtherSession& operator=(const OtherSession&) = delete;

  bool Started() const { return db_ != nullptr; }
  TVlnLocalSession& Session() { return *session_; }
  TransactionDatabase& Db() { return *db_; }
  void End() {
    if (db_) db_->Close();
    db_.reset();
    if (number_ > 0) VlnSessionList()->Remove(number_);
    number_ = 0;
  }

 private:
  TVlnLocalSession* session_ = nullptr;  // owned by the session list
  int number_ = 0;
  std::unique_ptr<TransactionDatabase> db_;
};

// For a forked child: a session of its own (its own session number in the
// inherited list) on the database, which it opens itself.  The parent must
// not have the database open while it forks.
class ChildSession {
 public:
  ChildSession(const std::string& location, int kind) {
    session_ = new TVlnLocalSession;
    number_ = VlnSessionList()->Add(session_);
    session_->Start(static_cast<uint16_t>(number_));
    db_ = std::make_unique<TransactionDatabase>(*session_, location, kind);
    session_->SetDatabasePath(location);
    opened_ = session_->OpenDatabase() == 0;
  }
  bool Opened() const { return opened_; }
  TVlnLocalSession& Session() { return *session_; }
  TransactionDatabase& Db() { return *db_; }

 private:
  TVlnLocalSession* session_;
  int number_ = 0;
  bool opened_ = false;
  std::unique_ptr<TransactionDatabase> db_;
};

// Failures show the records as text.
inline void PrintTo(const RecordValues& values, std::ostream* os) { *os << Describe(values); }

// Row 1's "Wert": the counter the transaction tests move.
inline int64_t WertOf(TVlnTable& table) { return NumberOf(table, ReadRecordOf(table, 1), "Wert"); }

// Row 1's "Wert" set to `value` under the table's write lock; the status.
inline int16_t SetWert(TVlnTable& table, int64_t value) {
  const int16_t locked = table.WriteLock();
  if (locked < 0) return locked;
  std::vector<uint8_t> old = ReadRecordOf(table, 1);
  std::vector<uint8_t> changed = old;
  PutNumber(table, changed, "Wert", value);
  const int16_t status = table.ModifyRecord(changed.data(), old.data(), nullptr, 1);
  table.ReleaseWriteLock();
  return status;
}

// The single file of a session's single-file database.
inline ThvCompoundFileImpl& SingleFileOf(TVlnLocalSession& session) {
  return *dynamic_cast<ThvCompoundFileIntf*>(session.Services()->DatabaseFileSystem())->SharedFile();
}

// Keeps the single file's idle thread from committing for one scope, in
// which the test works on the given sessions' tables.  Everything is held in
// the engine's order (the sessions' locks, the tables' sections, the page
// manager's lock, the single file's section): held the other way round, the
// work inside would take them in both orders.
class SingleFileIdleHold {
 public:
  SingleFileIdleHold(ThvCompoundFileImpl& single, std::initializer_list<TVlnLocalSession*> sessions,
                     std::initializer_list<TVlnTable*> tables)
      : sessions_(sessions), tables_(tables) {
    for (TVlnLocalSession* session : sessions_) session->Lock();
    for (TVlnTable* table : tables_) table->EnterSection();
    pages_.emplace(VlnPageManager().Lock());
    file_.emplace(single.CriticalSection());
  }
  ~SingleFileIdleHold() {
    file_.reset();
    pages_.reset();
    for (auto table = tables_.rbegin(); table != tables_.rend(); ++table) (*table)->LeaveSection();
    for (auto session = sessions_.rbegin(); session != sessions_.rend(); ++session) (*session)->Unlock();
  }
  SingleFileIdleHold(const SingleFileIdleHold&) = delete;
  SingleFileIdleHold& operator=(const SingleFileIdleHold&) = delete;

 private:
  std::vector<TVlnLocalSession*> sessions_;
  std::vector<TVlnTable*> tables_;
  std::optional<ThvLock> pages_;
  std::optional<ThvLock> file_;
};

// A cache of a few tiles for a scope: the write lock's releases spill every
// few changes.
class TinyPageCache {
 public:
  TinyPageCache() : shrink_(VlnPageManager().CacheLimit() / 1024 - 32) { VlnPageManager().SubtractCacheLimit(shrink_); }
  ~TinyPageCache() { VlnPageManager().AddCacheLimit(shrink_); }
  TinyPageCache(const TinyPageCache&) = delete;
  TinyPageCache& operator=(const TinyPageCache&) = delete;

 private:
  int64_t shrink_;
};

// A session's unlock thread flushes and commits at moments a fault test
// does not choose (an injected fault is process-wide, and its failure would
// land on whichever call comes next): such tests stop it and drive every
// flush themselves.
inline void StopIdleWork(TVlnLocalSession& session) { session.GetUnlockThread()->Terminate(); }

inline std::array<int, 2> TransactionDatabaseTest::TwoFlushedTables(const char* first, const char* second) {
  db->Create(2);
  StopIdleWork(*session);
  const std::array<int, 2> slots = {db->OpenTable(first), db->OpenTable(second)};
  for (const int slot : slots) EXPECT_EQ(db->Table(slot).Flush(), 0) << db->Table(slot).Name();
  return slots;
}

inline int64_t TransactionDatabaseTest::AlphaMovedInATransaction() {
  db->Create(1);
  StopIdleWork(*session);
  TVlnTable& alpha = db->Table(db->OpenTable("Alpha"));
  const int64_t before = WertOf(alpha);
  EXPECT_EQ(session->StartTransaction(), 0);
  EXPECT_EQ(SetWert(alpha, 4711), 0);
  return before;
}

inline void TransactionDatabaseTest::ExpectAlphaAfterReopening(int64_t expected) {
  db->Close();
  db->Open();
  EXPECT_EQ(WertOf(db->Table(db->OpenTable("Alpha"))), expected);
  EXPECT_TRUE(db->FilesEndingWith(".tra").empty());
  const std::vector<std::string> problems = db->Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// The rounds of a kill test whose child runs transactions one after the
// other: the first round lets its child run one to its end and measures it;
// every later one kills its child after a random pause of up to one and a
// half times that, mostly inside its first transaction, sometimes in the
// second.
class KillRounds {
 public:
  explicit KillRounds(uint32_t seed) : random_(seed) {}
  // Once the child said it begins: its exit code in round 0, else 0 once
  // it was killed.
  int End(ThvChildProcess& child, int round) {
    const auto started = std::chrono::steady_clock::now();
    if (round == 0) {
      const int status = child.Join();
      length_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
      return status;
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(random_() % static_cast<uint32_t>(length_.count() * 3 / 2 + 1)));
    child.Kill();
    return 0;
  }

 private:
  std::mt19937 random_;
  std::chrono::microseconds length_{0};
};
