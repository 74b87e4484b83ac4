// SQLite's side of the comparison, used the way its documentation recommends
// for bulk work: one transaction around the load, prepared statements reused
// with reset.  Its page cache gets the same budget as our engine's default
// cache share of a session (40,960 KiB) instead of SQLite's default of about
// 2 MiB, so that the ratios compare the engines and not their cache defaults;
// reads run in autocommit mode, each taking and dropping its shared lock.
//
// The table mirrors ours rather than SQLite's fastest shape: rows live in
// rowid order (our record order) and the key is an ordinary column with its
// own UNIQUE index, as our key index is a separate B-tree beside the data
// file.  Dates are stored as INTEGER yyyymmdd, which orders like the date;
// an absent memo is NULL.  Create checks with EXPLAIN QUERY PLAN that every
// read goes through the index it is meant to measure, since a silent table
// scan would make the numbers meaningless.
//
// Durability: Normal is the default rollback journal (journal_mode=DELETE)
// with synchronous=FULL; Off is journal_mode=OFF with synchronous=OFF.  The
// text printed is read back from the open connection, not assumed.
#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "bench/engine_vs_sqlite/EngineUnderTest.h"
#include "foundation/VlnDate.h"

namespace {

constexpr int kCacheKiB = 40960;
constexpr const char* kColumns = "key, name, amount, day, category, memo";

int DayValue(int32_t packedDate) {
  int year, month, day;
  VlnUnpackDate(packedDate, year, month, day);
  return (year * 100 + month) * 100 + day;
}

int32_t PackedDate(int dayValue) { return VlnPackDate(dayValue / 10000, dayValue / 100 % 100, dayValue % 100); }

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { Finalize(); }

  void Finalize() {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
  sqlite3_stmt** Out() {
    Finalize();
    return &statement_;
  }
  sqlite3_stmt* operator*() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteEngine final : public EngineUnderTest {
 public:
  ~SqliteEngine() override { CloseQuietly(); }

  std::string Name() const override { return "SQLite"; }
  bool OneLayout() const override { return true; }

  std::vector<std::string> Describe() const override {
    return {
        std::string("SQLite ") + sqlite3_libversion() + ", page_size " + PragmaText("page_size") + ", cache_size " +
            PragmaText("cache_size") + " (negative: KiB), mmap_size " + PragmaText("mmap_size") + ", locking_mode " +
            PragmaText("locking_mode"),
        "SQLite table: rows in rowid order, key INTEGER with its own UNIQUE index, indexes on name and on "
        "date (INTEGER yyyymmdd), memo TEXT or NULL",
    };
  }

  std::string DurabilityText() const override {
    static const char* const kSynchronous[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
    int synchronous = std::stoi(PragmaText("synchronous"));
    return "journal_mode=" + PragmaText("journal_mode") + ", synchronous=" +
           (synchronous >= 0 && synchronous <= 3 ? kSynchronous[synchronous] : std::to_string(synchronous));
  }

  void Create(const std::string& folder, Layout, Durability durability) override {
    Connect(folder, durability, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Exec("CREATE TABLE bench (key INTEGER NOT NULL, name TEXT NOT NULL, amount REAL NOT NULL, "
         "day INTEGER NOT NULL, category INTEGER NOT NULL, memo TEXT)");
    Exec("CREATE UNIQUE INDEX bench_key ON bench (key)");
    Exec("CREATE INDEX bench_name ON bench (name)");
    Exec("CREATE INDEX bench_day ON bench (day)");
    Prepare();
    ExpectPlan(SeekSql(), "USING INDEX bench_key");
    ExpectPlan(RangeSql(), "USING INDEX bench_day");
    ExpectPlan(ScanSql(), "SCAN bench");
  }

  void Open(const std::string& folder, Layout, Durability durability) override {
    Connect(folder, durability, SQLITE_OPEN_READWRITE);
    Prepare();
  }

  void Close() override {
    FinalizeAll();
    if (db_ && sqlite3_close(db_) != SQLITE_OK) throw std::runtime_error(Error("close"));
    db_ = nullptr;
  }

  void BeginLoad() override { Exec("BEGIN"); }

  void Append(const BenchRecord& r) override {
    sqlite3_stmt* s = *insert_;
    sqlite3_bind_int(s, 1, r.Key);
    sqlite3_bind_text(s, 2, r.Name.data(), static_cast<int>(r.Name.size()), SQLITE_STATIC);
    sqlite3_bind_double(s, 3, r.Amount);
    sqlite3_bind_int(s, 4, DayValue(r.Date));
    sqlite3_bind_int(s, 5, r.Category);
    if (r.Memo.empty()) {
      sqlite3_bind_null(s, 6);
    } else {
      sqlite3_bind_text(s, 6, r.Memo.data(), static_cast<int>(r.Memo.size()), SQLITE_STATIC);
    }
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(Error("insert"));
  }

  void EndLoad() override { Exec("COMMIT"); }

  bool Seek(int32_t key, BenchRecord& record) override {
    sqlite3_stmt* s = *seek_;
    sqlite3_bind_int(s, 1, key);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) ReadRow(s, record);
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(Error("seek"));
    return rc == SQLITE_ROW;
  }

  void ScanDates(int32_t firstDate, int32_t lastDate, BenchRecord& record, RecordSink& sink) override {
    sqlite3_stmt* s = *range_;
    sqlite3_bind_int(s, 1, DayValue(firstDate));
    sqlite3_bind_int(s, 2, DayValue(lastDate));
    Drain(s, record, sink, "range scan");
  }

  void ScanAll(BenchRecord& record, RecordSink& sink) override { Drain(*scan_, record, sink, "full scan"); }

 private:
  static std::string SeekSql() { return std::string("SELECT ") + kColumns + " FROM bench WHERE key = ?1"; }
  static std::string RangeSql() {
    return std::string("SELECT ") + kColumns + " FROM bench WHERE day BETWEEN ?1 AND ?2 ORDER BY day";
  }
  static std::string ScanSql() { return std::string("SELECT ") + kColumns + " FROM bench ORDER BY rowid"; }

  void Connect(const std::string& folder, Durability durability, int flags) {
    CloseQuietly();
    std::string path = folder + "/bench.db";
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string message = Error("open " + path);
      CloseQuietly();
      throw std::runtime_error(message);
    }
    Exec("PRAGMA cache_size = -" + std::to_string(kCacheKiB));
    if (durability == Durability::Normal) {
      Exec("PRAGMA journal_mode = DELETE");
      Exec("PRAGMA synchronous = FULL");
    } else {
      Exec("PRAGMA journal_mode = OFF");
      Exec("PRAGMA synchronous = OFF");
    }
  }

  void Prepare() {
    PrepareOne(std::string("INSERT INTO bench (") + kColumns + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6)", insert_);
    PrepareOne(SeekSql(), seek_);
    PrepareOne(RangeSql(), range_);
    PrepareOne(ScanSql(), scan_);
  }

  void PrepareOne(const std::string& sql, Statement& statement) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
      throw std::runtime_error(Error("prepare " + sql));
    }
  }

  void FinalizeAll() {
    insert_.Finalize();
    seek_.Finalize();
    range_.Finalize();
    scan_.Finalize();
  }

  void CloseQuietly() {
    FinalizeAll();
    sqlite3_close(db_);
    db_ = nullptr;
  }

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = "SQLite: " + sql + ": " + (message ? message : "unknown error");
      sqlite3_free(message);
      throw std::runtime_error(text);
    }
  }

  // The first column of the first row of a statement, as text.
  std::string FirstValue(const std::string& sql) const {
    Statement statement;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
      throw std::runtime_error(Error(sql));
    }
    if (sqlite3_step(*statement) != SQLITE_ROW) throw std::runtime_error(Error(sql));
    const unsigned char* text = sqlite3_column_text(*statement, 0);
    return text ? reinterpret_cast<const char*>(text) : "";
  }

  std::string PragmaText(const std::string& name) const { return FirstValue("PRAGMA " + name); }

  void ExpectPlan(const std::string& sql, const std::string& expected) const {
    Statement statement;
    std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db_, explain.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
      throw std::runtime_error(Error(explain));
    }
    std::string plan;
    while (sqlite3_step(*statement) == SQLITE_ROW) {
      plan += reinterpret_cast<const char*>(sqlite3_column_text(*statement, 3));
      plan += "; ";
    }
    if (plan.find(expected) == std::string::npos || plan.find("TEMP B-TREE") != std::string::npos) {
      throw std::runtime_error("SQLite would not run \"" + sql + "\" as measured: " + plan);
    }
  }

  static void ReadText(sqlite3_stmt* s, int column, std::string& out) {
    const unsigned char* text = sqlite3_column_text(s, column);
    if (!text) {
      out.clear();
      return;
    }
    out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(s, column)));
  }

  static void ReadRow(sqlite3_stmt* s, BenchRecord& r) {
    r.Key = sqlite3_column_int(s, 0);
    ReadText(s, 1, r.Name);
    r.Amount = sqlite3_column_double(s, 2);
    r.Date = PackedDate(sqlite3_column_int(s, 3));
    r.Category = static_cast<uint8_t>(sqlite3_column_int(s, 4));
    ReadText(s, 5, r.Memo);
  }

  void Drain(sqlite3_stmt* s, BenchRecord& record, RecordSink& sink, const char* what) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      ReadRow(s, record);
      sink.Take(record);
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(Error(what));
  }

  std::string Error(const std::string& what) const {
    return "SQLite: " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
  }

  sqlite3* db_ = nullptr;
  Statement insert_, seek_, range_, scan_;
};

}  // namespace

std::unique_ptr<EngineUnderTest> MakeSqliteEngine() { return std::make_unique<SqliteEngine>(); }
