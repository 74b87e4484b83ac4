// Several processes writing one table at once, and changes inside one
// transaction, in our directory database, our single-file database and
// SQLite.
//
// Shared appends: N real processes (1, 2, 4, 8 by default) each append their
// own records to one table, every append its own commit, all at once.  The
// table has a unique index on the key and an index on the name; every 10th
// record of a process carries a memo.  Each process opens the database and
// waits at a barrier, so opening is not timed; the time runs from the
// barrier to the last process's exit.  Afterwards a fresh process walks the
// key index and checks that every key of every process is there exactly
// once, with its name and (every 10th) its memo.
//
// Durability is matched: our default (a flush hands the pages to the
// operating system) against SQLite's synchronous=OFF, our hard flush
// (write-through, 0x0200) against synchronous=FULL.  SQLite runs with its
// rollback journal and with WAL, one writer at a time as it allows (each
// append is BEGIN IMMEDIATE, INSERT, COMMIT, waiting through busy_timeout);
// its better mode is the one compared.  Our post returns once the record
// is in the table's caches under its lock; what it wrote reaches the files
// (and, with the hard flush, the disk) when the table's lock is given up:
// to another process that waits for it, or after a short idleness.
//
// The last column counts how often our writers handed the table to one
// another (each hand-over writes what the holder changed).
//
// Changes in a transaction: one process changes the name (an indexed
// column) and the amount of every record of a loaded table inside one
// session transaction (one SQLite transaction); the figure is the time per
// changed record.
//
// Sizes: --appends (or VLN_SHARED_APPENDS) records per process, --changes
// (or VLN_SHARED_CHANGES) records changed, --processes a list such as 1,2,4,8.
// Small defaults; make bench passes its own.  Files go under $TMPDIR, else
// beside the program (the build folder, a real disk).
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTableName = "shared";
constexpr const char* kSingleFileName = "shared.vlnd";
constexpr int16_t kTableLevel = 5;
constexpr uint16_t kAllRights = kOpenInsert | kOpenModify | kOpenDelete | kOpenIndexes;
constexpr size_t kNameLength = 30;
constexpr int kMemoEvery = 10;
constexpr double kLayoutTarget = 2.0;  // single file against the directory
constexpr double kSqliteTarget = 1.0;  // single file against SQLite's better mode

enum class Store { Directory, SingleFile, SqliteJournal, SqliteWal };
enum class Durability { Default, Hard };

const char* StoreName(Store s) {
  switch (s) {
    case Store::Directory: return "ours, directory";
    case Store::SingleFile: return "ours, single file";
    case Store::SqliteJournal: return "SQLite, rollback journal";
    case Store::SqliteWal: return "SQLite, WAL";
  }
  return "?";
}

// --- the records ------------------------------------------------------------

uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

struct Row {
  int32_t Key = 0;
  std::string Name;
  double Amount = 0;
  int32_t Date = 0;
  uint8_t Category = 0;
  std::string Memo;
};

// Record i of process p (keys 1..processes * appends, each once); `version`
// changes the name and amount as the changes workload does.
void FillRow(int32_t key, int index, int version, Row& r) {
  uint64_t h = Mix(static_cast<uint64_t>(key) * 31 + static_cast<uint64_t>(version));
  r.Key = key;
  r.Name.assign(kNameLength, 'A');
  for (size_t c = 0; c < kNameLength; ++c) {
    r.Name[c] = static_cast<char>('A' + h % 26);
    h = h / 26 ? h / 26 : Mix(h + c);
  }
  r.Amount = static_cast<double>(Mix(static_cast<uint64_t>(key) + version) % 1000000) / 100.0;
  r.Date = VlnPackDate(1990 + key % 30, 1 + key % 12, 1 + key % 28);
  r.Category = static_cast<uint8_t>(key % 16);
  r.Memo.clear();
  if (index % kMemoEvery == 0) {
    r.Memo = "Memo of record " + std::to_string(key) + ": ";
    while (r.Memo.size() < 200) r.Memo += static_cast<char>('a' + (r.Memo.size() * 7 + key) % 26);
  }
}

int32_t KeyOf(int process, int appends, int index) { return process * appends + index + 1; }

// --- our engine ---------------------------------------------------------------

enum Column { kKey = 1, kName, kAmount, kDay, kCategory, kMemo };

class EngineLists {
 public:
  EngineLists() {
    VlnCreateSessionList();
    VlnCreateRelationList();
  }
  ~EngineLists() {
    VlnFreeSessionList();
    VlnFreeRelationList();
  }
  EngineLists(const EngineLists&) = delete;
  EngineLists& operator=(const EngineLists&) = delete;
};

// One session on the table, as one process of an application holds it.
class OurTable {
 public:
  OurTable(const std::string& folder, Store store, Durability durability, bool create) {
    session_ = new TVlnLocalSession;
    number_ = VlnSessionList()->Add(session_);
    if (number_ <= 0) {
      delete session_;
      throw std::runtime_error("ours: no free session number");
    }
    if (session_->Start(static_cast<uint16_t>(number_)) < 0) Fail("starting the session");
    const bool single = store == Store::SingleFile;
    const std::string location = single ? folder + "/" + kSingleFileName : folder;
    if (create && session_->CreateDatabase(single ? 1 : 0, hvAnsiToWide(location), u"", temNone, false) < 0)
      Fail("creating the database");
    session_->WriteThrough = durability == Durability::Hard;
    session_->SetDatabasePath(location);
    Check(session_->OpenDatabase(), "opening the database");
    if (create) CreateTableFile();
    const int16_t slot = session_->EnsureTableOpen(kTableName, u"", kAllRights, false, true);
    Check(slot, "opening the table");
    table_ = dynamic_cast<TVlnTable*>(session_->GetRelation(slot));
    if (!table_) Fail("opening the table");
    if (create) {
      Check(table_->CreateIndex("ByKey", u"Key", nullptr, 0, true), "creating the key index");
      Check(table_->CreateIndex("ByName", u"Name", nullptr, 0, false), "creating the name index");
    }
    byKey_ = table_->OrderNoByName("ByKey");
    if (byKey_ < 0 || !table_->EnsureIndexOpen(byKey_, true)) Fail("opening the key index");
    accessor_ = std::make_unique<TVlnAccessor>(static_cast<uint16_t>(number_), "Shared", static_cast<uint16_t>(slot));
  }

  ~OurTable() {
    accessor_.reset();
    VlnSessionList()->Remove(number_);
  }
  OurTable(const OurTable&) = delete;
  OurTable& operator=(const OurTable&) = delete;

  void Append(const Row& r) {
    Check(accessor_->Append(), "append");
    Put(r);
    if (!r.Memo.empty()) Check(accessor_->WriteMemo(kMemo, r.Memo), "memo");
    Check(accessor_->Post(), "post");
  }

  void Change(int32_t record, const Row& r) {
    Check(accessor_->GoToRecord(record), "going to a record");
    Check(accessor_->Edit(), "edit");
    uint8_t* buffer = accessor_->GetRecordBuffer();
    table_->PutStringOf(buffer, kName, r.Name, false);
    table_->PutFloatOf(buffer, kAmount, r.Amount, false);
    Check(accessor_->Post(), "post");
  }

  void Begin() { Check(session_->StartTransaction(), "starting the transaction"); }
  void Commit() { Check(session_->EndTransaction(true), "committing"); }

  // Walks the key index: every key from 1 to count once, with the row that
  // expected(key) describes.  An empty text when all agree.
  std::string Verify(int32_t count, const std::function<void(int32_t, Row&)>& expected) {
    accessor_->SetOrder(kOrderIndex, byKey_);
    Row want, got;
    int32_t seen = 0;
    int16_t status = accessor_->First();
    while (status == 0) {
      ++seen;
      const uint8_t* record = accessor_->GetRecordBuffer();
      table_->GetIntegerOf(record, kKey, got.Key);
      table_->GetStringOf(record, kName, got.Name);
      if (got.Key != seen) return "key " + std::to_string(seen) + " missing (found " + std::to_string(got.Key) + ")";
      expected(got.Key, want);
      if (got.Name != want.Name) return "key " + std::to_string(got.Key) + " has another name";
      int32_t block = 0;
      table_->GetBlockRef(record, kMemo, block);
      got.Memo.clear();
      if (block > 0 && accessor_->ReadMemo(kMemo, got.Memo, -1) < 0) return "a memo cannot be read";
      if (got.Memo != want.Memo) return "key " + std::to_string(got.Key) + " has another memo";
      status = accessor_->Next();
    }
    if (status != -vleRecordNotFound) Check(status, "stepping through the key index");
    if (seen != count) return std::to_string(seen) + " records of " + std::to_string(count);
    if (table_->GetRecordCount() != count) return "the table counts " + std::to_string(table_->GetRecordCount());
    return {};
  }

 private:
  void Put(const Row& r) {
    uint8_t* record = accessor_->GetRecordBuffer();
    table_->PutIntegerOf(record, kKey, r.Key, false);
    table_->PutStringOf(record, kName, r.Name, false);
    table_->PutFloatOf(record, kAmount, r.Amount, false);
    table_->PutIntegerOf(record, kDay, r.Date, false);
    table_->PutByteOf(record, kCategory, r.Category, false);
  }

  void CreateTableFile() {
    struct ColumnSpec {
      const char* name;
      int type;
      int32_t size;
    };
    const ColumnSpec columns[] = {
        {"Key", kTypeLongInt, 0}, {"Name", kTypeString, static_cast<int32_t>(kNameLength)},
        {"Amount", kTypeFloat, 2}, {"Day", kTypeDate, 0}, {"Category", kTypeByte, 0}, {"Memo", kTypeMemo, 0},
    };
    TVlnTable table(session_->Services());
    table.FilePath = session_->TablePath(kTableName);
    table.SetFileLevel(kTableLevel);
    for (const ColumnSpec& c : columns)
      if (table.DataFile()->AddField(c.name, c.type, u"", u"", 0, c.size) < 0) Fail("adding a column");
    Check(table.CreateFiles(nullptr, nullptr), "creating the table files");
  }

  [[noreturn]] void Fail(const std::string& what) const {
    TVlnServices* services = session_->Services();
    std::string reason = services ? services->GetErrorText() : std::string();
    throw std::runtime_error("ours: " + what + (reason.empty() ? std::string() : ": " + reason));
  }
  void Check(int16_t status, const std::string& what) const {
    if (status < 0) Fail(what + " (status " + std::to_string(status) + ")");
  }

  EngineLists lists_;
  TVlnLocalSession* session_ = nullptr;  // owned by the session list
  int number_ = 0;
  TVlnTable* table_ = nullptr;
  int byKey_ = -1;
  std::unique_ptr<TVlnAccessor> accessor_;
};

// --- SQLite -------------------------------------------------------------------

class SqliteTable {
 public:
  SqliteTable(const std::string& folder, Store store, Durability durability, bool create) {
    if (sqlite3_open((folder + "/shared.sqlite").c_str(), &db_) != SQLITE_OK) Fail("open");
    sqlite3_busy_timeout(db_, 600000);
    Exec(store == Store::SqliteWal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    Exec(durability == Durability::Hard ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    if (create) {
      Exec("CREATE TABLE shared(key INTEGER NOT NULL, name TEXT, amount REAL, day INTEGER, category INTEGER, "
           "memo TEXT)");
      Exec("CREATE UNIQUE INDEX by_key ON shared(key)");
      Exec("CREATE INDEX by_name ON shared(name)");
    }
  }
  ~SqliteTable() {
    for (sqlite3_stmt* s : {insert_, update_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  SqliteTable(const SqliteTable&) = delete;
  SqliteTable& operator=(const SqliteTable&) = delete;

  void Append(const Row& r) {
    Prepare(insert_, "INSERT INTO shared(key, name, amount, day, category, memo) VALUES(?,?,?,?,?,?)");
    // Outside a transaction every append is its own.
    const bool own = sqlite3_get_autocommit(db_) != 0;
    if (own) Exec("BEGIN IMMEDIATE");
    sqlite3_bind_int(insert_, 1, r.Key);
    sqlite3_bind_text(insert_, 2, r.Name.data(), static_cast<int>(r.Name.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert_, 3, r.Amount);
    sqlite3_bind_int(insert_, 4, r.Date);
    sqlite3_bind_int(insert_, 5, r.Category);
    if (r.Memo.empty())
      sqlite3_bind_null(insert_, 6);
    else
      sqlite3_bind_text(insert_, 6, r.Memo.data(), static_cast<int>(r.Memo.size()), SQLITE_STATIC);
    Step(insert_);
    if (own) Exec("COMMIT");
  }

  void Change(int32_t rowid, const Row& r) {
    Prepare(update_, "UPDATE shared SET name = ?, amount = ? WHERE rowid = ?");
    sqlite3_bind_text(update_, 1, r.Name.data(), static_cast<int>(r.Name.size()), SQLITE_STATIC);
    sqlite3_bind_double(update_, 2, r.Amount);
    sqlite3_bind_int(update_, 3, rowid);
    Step(update_);
  }

  void Begin() { Exec("BEGIN IMMEDIATE"); }
  void Commit() { Exec("COMMIT"); }

  std::string Verify(int32_t count, const std::function<void(int32_t, Row&)>& expected) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, name, memo FROM shared ORDER BY key", -1, &s, nullptr) != SQLITE_OK)
      Fail("prepare");
    Row want;
    int32_t seen = 0;
    std::string problem;
    while (problem.empty() && sqlite3_step(s) == SQLITE_ROW) {
      ++seen;
      const int32_t key = sqlite3_column_int(s, 0);
      auto text = [s](int c) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, c))) : std::string();
      };
      if (key != seen) {
        problem = "key " + std::to_string(seen) + " missing";
        break;
      }
      expected(key, want);
      if (text(1) != want.Name || text(2) != want.Memo) problem = "key " + std::to_string(key) + " differs";
    }
    sqlite3_finalize(s);
    if (problem.empty() && seen != count) problem = std::to_string(seen) + " rows of " + std::to_string(count);
    return problem;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("SQLite: " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "no connection"));
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  void Prepare(sqlite3_stmt*& s, const char* sql) {
    if (!s && sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) Fail("prepare");
  }
  void Step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) Fail("step");
    sqlite3_reset(s);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
};

// --- processes ----------------------------------------------------------------

// Runs body in a forked child; its exit code (1 when it threw, with the
// message on stderr).  The parent never opens a database itself.
pid_t Spawn(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  int code = 0;
  try {
    body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child %d: %s\n", static_cast<int>(getpid()), e.what());
    code = 1;
  }
  std::fflush(nullptr);
  _exit(code);
}

bool Joined(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunInChild(const std::function<void()>& body, const std::string& what) {
  if (!Joined(Spawn(body))) throw std::runtime_error(what + " failed");
}

bool IsOurs(Store s) { return s == Store::Directory || s == Store::SingleFile; }

template <typename Body>
void WithTable(const std::string& folder, Store store, Durability durability, bool create, Body body) {
  if (IsOurs(store)) {
    OurTable t(folder, store, durability, create);
    body(t);
  } else {
    SqliteTable t(folder, store, durability, create);
    body(t);
  }
}

std::string FreshFolder(const std::string& base, const std::string& name) {
  std::filesystem::path p = std::filesystem::path(base) / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

struct AppendsRun {
  double seconds = 0;
  uint64_t handOvers = 0;  // of the table between our writers (SQLite: none counted)
};

// The seconds from the barrier to the last writer's end, and how often our
// writers handed the table to one another; throws when a writer failed or
// an append is missing afterwards.
AppendsRun SharedAppends(const std::string& folder, Store store, Durability durability, int processes, int appends) {
  RunInChild([&] { WithTable(folder, store, durability, true, [](auto&) {}); }, "creating the table");
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe failed");
  // Shared with the writers, which add their hand-overs as they end.
  void* shared =
      mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* handOvers = new (shared) std::atomic<uint64_t>(0);
  struct Unmap {
    void* at;
    ~Unmap() { munmap(at, sizeof(std::atomic<uint64_t>)); }
  } unmap{shared};
  std::vector<pid_t> writers;
  for (int p = 0; p < processes; ++p) {
    writers.push_back(Spawn([&, p] {
      close(ready[0]);
      close(go[1]);
      WithTable(folder, store, durability, false, [&](auto& t) {
        char byte = 'r';
        if (write(ready[1], &byte, 1) != 1) throw std::runtime_error("barrier");
        while (read(go[0], &byte, 1) > 0) {
        }
        Row r;
        for (int i = 0; i < appends; ++i) {
          FillRow(KeyOf(p, appends, i), i, 0, r);
          t.Append(r);
        }
      });
      *handOvers += TVlnTable::HandOvers();
    }));
  }
  close(ready[1]);
  close(go[0]);
  char byte;
  for (int p = 0; p < processes; ++p)
    if (read(ready[0], &byte, 1) != 1) throw std::runtime_error("a writer did not open the table");
  const auto start = Clock::now();
  close(go[1]);
  bool ok = true;
  for (pid_t pid : writers) ok = Joined(pid) && ok;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(ready[0]);
  if (!ok) throw std::runtime_error(std::string(StoreName(store)) + ": a writer failed");
  const int32_t count = processes * appends;
  RunInChild(
      [&] {
        WithTable(folder, store, durability, false, [&](auto& t) {
          const std::string problem = t.Verify(count, [appends](int32_t key, Row& r) {
            FillRow(key, (key - 1) % appends, 0, r);
          });
          if (!problem.empty()) throw std::runtime_error("after the appends: " + problem);
        });
      },
      std::string(StoreName(store)) + ": checking the appends");
  return {seconds, handOvers->load()};
}

// Seconds per record changed inside one transaction, on a table of
// `records` records loaded first in one transaction.
double ChangesInTransaction(const std::string& folder, Store store, Durability durability, int records) {
  RunInChild(
      [&] {
        WithTable(folder, store, durability, true, [&](auto& t) {
          Row r;
          t.Begin();
          for (int i = 0; i < records; ++i) {
            FillRow(i + 1, i, 0, r);
            t.Append(r);
          }
          t.Commit();
        });
      },
      "loading the table");
  int timing[2];
  if (pipe(timing) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = Spawn([&] {
    close(timing[0]);
    WithTable(folder, store, durability, false, [&](auto& t) {
      Row r;
      const auto start = Clock::now();
      t.Begin();
      for (int i = 0; i < records; ++i) {
        FillRow(i + 1, i, 1, r);
        t.Change(i + 1, r);
      }
      t.Commit();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (write(timing[1], &seconds, sizeof seconds) != sizeof seconds) throw std::runtime_error("pipe");
    });
  });
  close(timing[1]);
  double seconds = -1;
  const bool got = read(timing[0], &seconds, sizeof seconds) == sizeof seconds;
  close(timing[0]);
  if (!Joined(pid) || !got) throw std::runtime_error(std::string(StoreName(store)) + ": the changes failed");
  RunInChild(
      [&] {
        WithTable(folder, store, durability, false, [&](auto& t) {
          const std::string problem = t.Verify(records, [](int32_t key, Row& r) { FillRow(key, key - 1, 1, r); });
          if (!problem.empty()) throw std::runtime_error("after the changes: " + problem);
        });
      },
      std::string(StoreName(store)) + ": checking the changes");
  return seconds / records;
}

// --- the driver ----------------------------------------------------------------

int IntOption(int argc, char** argv, const char* flag, const char* env, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return std::atoi(argv[i + 1]);
  if (const char* v = std::getenv(env); v && *v) return std::atoi(v);
  return fallback;
}

std::vector<int> ProcessCounts(int argc, char** argv) {
  std::string list = "1,2,4,8";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--processes") == 0) list = argv[i + 1];
  std::vector<int> counts;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');)
    if (std::atoi(item.c_str()) > 0) counts.push_back(std::atoi(item.c_str()));
  return counts;
}

// --only appends|changes, --durability default|hard: one part alone.
bool Wanted(int argc, char** argv, const char* part, const char* flag = "--only") {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return std::strcmp(argv[i + 1], part) == 0;
  return true;
}

// --stores directory,single,journal,wal: the sides to run (all by default;
// a side left out shows as 0).
bool StoreWanted(int argc, char** argv, Store s) {
  static const char* const kNames[] = {"directory", "single", "journal", "wal"};
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--stores") == 0) return std::strstr(argv[i + 1], kNames[static_cast<int>(s)]) != nullptr;
  return true;
}

std::string BaseFolder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::temp_directory_path().string() : self.parent_path().string();
}

const char* Verdict(double ratio, double target) { return ratio <= target ? "met" : "MISSED"; }

const char* DurabilityName(Durability d) {
  return d == Durability::Default ? "our default / SQLite synchronous=OFF"
                                  : "hard flush (0x0200) / SQLite synchronous=FULL";
}

}  // namespace

int main(int argc, char** argv) {
  const int appends = IntOption(argc, argv, "--appends", "VLN_SHARED_APPENDS", 200);
  const int changes = IntOption(argc, argv, "--changes", "VLN_SHARED_CHANGES", 500);
  const std::vector<int> counts = ProcessCounts(argc, argv);
  const std::string base = BaseFolder() + "/shared_writes.data." + std::to_string(getpid());
  int met = 0, missed = 0;
  try {
    std::printf("shared writes: every append its own commit; unique key index and name index, a memo on every "
                "%dth record; %d appends per process; SQLite %s\n",
                kMemoEvery, appends, sqlite3_libversion());
    std::printf("files under %s\n", base.c_str());
    for (Durability d : {Durability::Default, Durability::Hard}) {
      if (!Wanted(argc, argv, "appends")) break;
      if (!Wanted(argc, argv, d == Durability::Default ? "default" : "hard", "--durability")) continue;
      std::printf("\n%s\n", DurabilityName(d));
      std::printf("%9s %10s %10s %10s %10s  %-22s %-22s %s\n", "processes", "directory", "single", "SQLite rj",
                  "SQLite WAL", "single/directory (2.0)", "single/SQLite best (1.0)", "hand-overs dir/single");
      for (int n : counts) {
        double t[4];
        uint64_t handOvers[4] = {};
        for (Store s : {Store::Directory, Store::SingleFile, Store::SqliteJournal, Store::SqliteWal}) {
          t[static_cast<int>(s)] = 0;
          if (!StoreWanted(argc, argv, s)) continue;
          const std::string folder = FreshFolder(base, "appends");
          const AppendsRun run = SharedAppends(folder, s, d, n, appends);
          t[static_cast<int>(s)] = run.seconds;
          handOvers[static_cast<int>(s)] = run.handOvers;
        }
        const double layout = t[1] / t[0], sqlite = t[1] / std::min(t[2], t[3]);
        std::printf("%9d %9.3fs %9.3fs %9.3fs %9.3fs  %6.2f %-15s %6.2f %-15s %llu/%llu\n", n, t[0], t[1], t[2], t[3],
                    layout, Verdict(layout, kLayoutTarget), sqlite, Verdict(sqlite, kSqliteTarget),
                    static_cast<unsigned long long>(handOvers[0]), static_cast<unsigned long long>(handOvers[1]));
        (layout <= kLayoutTarget ? met : missed)++;
        (sqlite <= kSqliteTarget ? met : missed)++;
      }
    }
    if (Wanted(argc, argv, "changes")) {
      std::printf("\nchanges inside one transaction: name (indexed) and amount of %d records, time per record\n",
                  changes);
      std::printf("%-48s %10s %10s %10s %10s  %-22s\n", "durability", "directory", "single", "SQLite rj",
                  "SQLite WAL", "single/directory (2.0)");
      for (Durability d : {Durability::Default, Durability::Hard}) {
        if (!Wanted(argc, argv, d == Durability::Default ? "default" : "hard", "--durability")) continue;
        double t[4];
        for (Store s : {Store::Directory, Store::SingleFile, Store::SqliteJournal, Store::SqliteWal}) {
          t[static_cast<int>(s)] = 0;
          if (!StoreWanted(argc, argv, s)) continue;
          const std::string folder = FreshFolder(base, "changes");
          t[static_cast<int>(s)] = ChangesInTransaction(folder, s, d, changes);
        }
        const double layout = t[1] / t[0];
        std::printf("%-48s %8.1fus %8.1fus %8.1fus %8.1fus  %6.2f %-15s\n", DurabilityName(d), t[0] * 1e6,
                    t[1] * 1e6, t[2] * 1e6, t[3] * 1e6, layout, Verdict(layout, kLayoutTarget));
        (layout <= kLayoutTarget ? met : missed)++;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shared_writes: %s\n", e.what());
    std::filesystem::remove_all(base);
    return 1;
  }
  std::filesystem::remove_all(base);
  std::printf("\ntargets met: %d of %d\n", met, met + missed);
  return 0;
}
