// SQL statements against SQLite on the same rows: a customer table (rows /
// 10), an order table (rows) and a town table (100 rows), with the same
// indexes on both sides (orders by number, by customer and by amount;
// customers and towns by number).  A fixed set of queries runs through the
// statement object (parse, prepare with the planner, execute, read every
// row of the result through an accessor) and through SQLite (prepare, step,
// read every column).  After the load both sides start afresh (a new
// session, a new connection) and run every query once, one after another:
// these first runs, which also build the temporary indexes our planner asks
// for, and their total are the workload a new user's session meets.  Each
// query then runs three times more; the best run shows the steady state on
// a loaded machine.  Prints the times, the ratios ours / SQLite of the first
// and of the best runs against the target (1.0) with "met" or "MISSED", and
// whether row counts and checksums agree (for a write, the counts of rows
// written).  The writes come last and work on their own copy table, where
// each run starts from the same rows (an untimed statement before or after
// it); SQLite writes with its rollback journal and synchronous=OFF, the
// durability of our default.  A query our dialect cannot run prints its
// error instead of a time.
//
//   sql_vs_sqlite [--rows N] [--only WHAT]   (default 1000000 rows; --only
//   runs just the queries whose description starts with WHAT, or with one
//   of several WHATs separated by "|", for a profiler: "point|two-table"
//   meets the join with the order table already open, as the whole run does)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/sql/VlnSql.h"
#include "engine/sql/statements/VlnStatement.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/VlnLanguage.h"
#include "bench/OurSqlSession.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Measured {
  long long rows = 0;
  double sum = 0;  // of every numeric column of every row
  double seconds = 0;
  std::string error;
};

struct BenchQuery {
  const char* what;
  const char* sql;
  const char* lite = nullptr;  // SQLite's text where the dialects differ
  bool write = false;          // counts the rows written instead of reading a result
  const char* before = nullptr;  // untimed, before each run (both dialects)
  const char* after = nullptr;   // untimed, after each run
};

constexpr const char* kFillCopy = "INSERT INTO kopie SELECT nr, betrag FROM auftrag WHERE betrag < 10000";

// Both dialects read these alike.
const BenchQuery kQueries[] = {
    {"point selection", "SELECT nr, betrag FROM auftrag WHERE nr = 777"},
    {"range selection", "SELECT nr, betrag FROM auftrag WHERE betrag BETWEEN 1000 AND 1999"},
    {"range, two columns", "SELECT nr, code FROM auftrag WHERE knr = 50 AND betrag > 50000"},
    {"two-table join",
     "SELECT k.nr, a.betrag FROM kunde k, auftrag a WHERE a.knr = k.nr AND k.rabatt = 1 AND k.ort = 7"},
    {"three-table join",
     "SELECT o.plz, k.nr, a.betrag FROM ort o, kunde k, auftrag a "
     "WHERE k.ort = o.nr AND a.knr = k.nr AND o.plz < 1005"},
    {"ordering", "SELECT nr, code FROM auftrag WHERE betrag < 5000 ORDER BY code"},
    {"correlated sub-query",
     "SELECT k.nr FROM kunde k WHERE k.ort = 3 AND EXISTS "
     "(SELECT a.nr FROM auftrag a WHERE a.knr = k.nr AND a.betrag > 90000)"},
    {"grouping with aggregates",
     "SELECT knr, COUNT(*), SUM(betrag), MIN(betrag), MAX(betrag) FROM auftrag WHERE knr <= 1000 GROUP BY knr"},
    {"set operation", "SELECT nr FROM kunde WHERE rabatt = 1 UNION SELECT knr FROM auftrag WHERE betrag < 100"},
    {"IN (SELECT ... GROUP BY)",
     "SELECT nr, ort FROM kunde WHERE ort <= 10 AND nr IN "
     "(SELECT knr FROM auftrag WHERE betrag < 20000 GROUP BY knr HAVING SUM(betrag) > 25000)"},
    {"IN (SELECT DISTINCT)",
     "SELECT nr, ort FROM kunde WHERE ort <= 10 AND nr IN (SELECT DISTINCT knr FROM auftrag WHERE betrag < 500)"},
    {"NOT IN (SELECT DISTINCT)",
     "SELECT nr FROM kunde WHERE ort = 5 AND nr NOT IN (SELECT DISTINCT knr FROM auftrag WHERE betrag < 3000)"},
    {"NOT EXISTS anti-join",
     "SELECT k.nr FROM kunde k WHERE k.ort = 5 AND NOT EXISTS "
     "(SELECT a.nr FROM auftrag a WHERE a.knr = k.nr AND a.betrag < 3000)"},
    {"LEFT JOIN ... IS NULL",
     "SELECT k.nr FROM kunde k LEFT OUTER JOIN auftrag a ON a.knr = k.nr AND a.betrag < 3000 "
     "WHERE k.ort = 5 AND a.nr IS NULL"},
    {"EXISTS",
     "SELECT k.nr FROM kunde k WHERE k.ort = 5 AND EXISTS "
     "(SELECT a.nr FROM auftrag a WHERE a.knr = k.nr AND a.betrag < 3000)"},
    {"ORDER BY with TOP", "SELECT TOP 100 nr, code FROM auftrag ORDER BY code DESC",
     "SELECT nr, code FROM auftrag ORDER BY code DESC LIMIT 100"},
    {"DISTINCT", "SELECT DISTINCT knr FROM auftrag WHERE betrag < 20000"},
    {"HAVING",
     "SELECT knr, SUM(betrag) FROM auftrag WHERE betrag < 50000 GROUP BY knr HAVING SUM(betrag) > 140000"},
    {"UNION ALL", "SELECT nr FROM kunde WHERE rabatt = 1 UNION ALL SELECT knr FROM auftrag WHERE betrag < 100"},
    {"INTERSECT", "SELECT nr FROM kunde WHERE rabatt = 1 INTERSECT SELECT knr FROM auftrag WHERE betrag < 1000"},
    {"EXCEPT", "SELECT nr FROM kunde WHERE rabatt = 1 EXCEPT SELECT knr FROM auftrag WHERE betrag < 1000"},
    {"ORDER BY two columns", "SELECT nr, knr, betrag FROM auftrag ORDER BY betrag, knr"},
    {"INSERT ... SELECT", kFillCopy, nullptr, true, nullptr, "DELETE FROM kopie"},
    {"UPDATE over an index", "UPDATE auftrag SET code = code + 1 WHERE nr BETWEEN 1000 AND 10999", nullptr, true},
    {"DELETE over an index", "DELETE FROM kopie WHERE nr <= 500000", nullptr, true, kFillCopy, "DELETE FROM kopie"},
};

constexpr double kTarget = 1.0;

constexpr int kRepeats = 3;

// The faster of two runs of one query (the first is replaced when asked).
Measured Faster(const Measured& best, const Measured& run, bool replace) {
  return replace || run.seconds < best.seconds ? run : best;
}

int Amount(long long i) { return static_cast<int>((i * 7919) % 100000); }
int Code(long long i) { return static_cast<int>((i * 104729) % 1000003); }

class Ours : public OurSqlSession {
 public:
  explicit Ours(const std::string& folder) : OurSqlSession(folder) {}
  void Index(int slot, const char* name, const char16_t* definition) {
    dynamic_cast<TVlnTable&>(*session_->GetRelation(slot)).CreateIndex(name, definition, nullptr, 0, false);
  }
  Measured Run(const char* sql) {
    Measured m;
    const auto start = Clock::now();
    TVlnStatement statement(session_);
    int status = statement.Parse(hvUtf8ToWide(sql));
    if (status >= 0) status = statement.Prepare();
    if (status >= 0) status = statement.Execute();
    if (status < 0 || statement.GetQueryResult() < 1) {
      m.error = "status " + std::to_string(status) + ": " + hvWideToUtf8(hvAnsiToWide(session_->Services()->GetErrorText()));
      return m;
    }
    TVlnAccessor reader(static_cast<uint16_t>(number_), "reader", static_cast<uint16_t>(statement.GetQueryResult()));
    const int columns = reader.GetRelation()->ColumnCount();
    for (int16_t s = reader.First(); s == 0; s = reader.Next()) {
      ++m.rows;
      for (int c = 1; c <= columns; ++c) {
        TVlnVariant v;
        reader.GetFieldData(c, v);
        if (!VlnVarIsNull(v)) m.sum += VlnVarAsFloat(v);
      }
    }
    m.seconds = Seconds(start);
    return m;
  }
  Measured Write(const char* sql) {
    Measured m;
    const auto start = Clock::now();
    TVlnStatement statement(session_);
    int status = statement.Parse(hvUtf8ToWide(sql));
    if (status >= 0) status = statement.Prepare();
    if (status >= 0) status = statement.Execute();
    m.seconds = Seconds(start);
    if (status < 0)
      m.error = "status " + std::to_string(status) + ": " + hvWideToUtf8(hvAnsiToWide(session_->Services()->GetErrorText()));
    else
      m.rows = status;
    return m;
  }
  Measured Measure(const BenchQuery& q) {
    if (q.before) Write(q.before);
    Measured m = q.write ? Write(q.sql) : Run(q.sql);
    if (q.after) Write(q.after);
    return m;
  }
};

Measured RunLite(sqlite3* db, const char* sql) {
  Measured m;
  const auto start = Clock::now();
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    m.error = sqlite3_errmsg(db);
    return m;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++m.rows;
    for (int c = 0; c < sqlite3_column_count(s); ++c)
      if (sqlite3_column_type(s, c) != SQLITE_NULL) m.sum += sqlite3_column_double(s, c);
  }
  sqlite3_finalize(s);
  m.seconds = Seconds(start);
  return m;
}

Measured MeasureLite(sqlite3* db, const BenchQuery& q) {
  if (q.before) sqlite3_exec(db, q.before, nullptr, nullptr, nullptr);
  Measured m = RunLite(db, q.lite ? q.lite : q.sql);
  if (q.write) m.rows = sqlite3_changes(db);
  if (q.after) sqlite3_exec(db, q.after, nullptr, nullptr, nullptr);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  long long rows = 1000000;
  std::string only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::max(100LL, std::atoll(argv[i + 1]));
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  auto chosen = [&only](size_t q) {
    if (only.empty()) return true;
    const std::string what = kQueries[q].what;
    for (size_t from = 0; from <= only.size();) {
      const size_t bar = std::min(only.find('|', from), only.size());
      if (bar > from && what.rfind(only.substr(from, bar - from), 0) == 0) return true;
      from = bar + 1;
    }
    return false;
  };
  const long long customers = std::max(1LL, rows / 10);
  const long long towns = 100;
  const std::string folder = std::filesystem::temp_directory_path() / ("sql_vs_sqlite_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder + "/db");
  const size_t count = std::size(kQueries);
  std::vector<Measured> oursFirst(count), oursSecond(count), liteFirst(count), liteSecond(count);
  double oursLoad = 0, liteLoad = 0;
  {
    Ours ours(folder + "/db");
    auto start = Clock::now();
    const int ort = ours.MakeTable("ort", {"nr", "plz"});
    const int kunde = ours.MakeTable("kunde", {"nr", "ort", "rabatt"});
    const int auftrag = ours.MakeTable("auftrag", {"nr", "knr", "betrag", "code"});
    const int kopie = ours.MakeTable("kopie", {"nr", "betrag"});
    for (long long i = 1; i <= towns; ++i) ours.Append(ort, {i, 1000 + i});
    for (long long i = 1; i <= customers; ++i) ours.Append(kunde, {i, i % towns + 1, i % 5});
    for (long long i = 1; i <= rows; ++i) ours.Append(auftrag, {i, i % customers + 1, Amount(i), Code(i)});
    ours.Index(ort, "ByNr", u"nr");
    ours.Index(kunde, "ByNr", u"nr");
    ours.Index(auftrag, "ByNr", u"nr");
    ours.Index(auftrag, "ByKnr", u"knr");
    ours.Index(auftrag, "ByBetrag", u"betrag");
    ours.Index(kopie, "ByNr", u"nr");
    oursLoad = Seconds(start);
  }
  {
    Ours ours(folder + "/db");
    for (size_t q = 0; q < count; ++q)
      if (chosen(q)) oursFirst[q] = ours.Measure(kQueries[q]);
    for (size_t q = 0; q < count; ++q) {
      if (!chosen(q)) continue;
      oursSecond[q] = oursFirst[q];
      for (int n = 0; n < kRepeats && oursFirst[q].error.empty(); ++n)
        oursSecond[q] = Faster(oursSecond[q], ours.Measure(kQueries[q]), n == 0);
    }
  }
  {
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/lite.db").c_str(), &db);
    auto start = Clock::now();
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE ort(nr INTEGER, plz INTEGER);"
                 "CREATE TABLE kunde(nr INTEGER, ort INTEGER, rabatt INTEGER);"
                 "CREATE TABLE auftrag(nr INTEGER, knr INTEGER, betrag INTEGER, code INTEGER);"
                 "CREATE TABLE kopie(nr INTEGER, betrag INTEGER); BEGIN;",
                 nullptr, nullptr, nullptr);
    auto insert = [&](const char* sql, long long n, auto values) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
      for (long long i = 1; i <= n; ++i) {
        const std::vector<long long> v = values(i);
        for (size_t c = 0; c < v.size(); ++c) sqlite3_bind_int64(s, static_cast<int>(c) + 1, v[c]);
        sqlite3_step(s);
        sqlite3_reset(s);
      }
      sqlite3_finalize(s);
    };
    insert("INSERT INTO ort VALUES(?,?)", towns, [](long long i) { return std::vector<long long>{i, 1000 + i}; });
    insert("INSERT INTO kunde VALUES(?,?,?)", customers,
           [&](long long i) { return std::vector<long long>{i, i % towns + 1, i % 5}; });
    insert("INSERT INTO auftrag VALUES(?,?,?,?)", rows,
           [&](long long i) { return std::vector<long long>{i, i % customers + 1, Amount(i), Code(i)}; });
    sqlite3_exec(db,
                 "COMMIT; CREATE INDEX OrtNr ON ort(nr); CREATE INDEX KundeNr ON kunde(nr);"
                 "CREATE INDEX AuftragNr ON auftrag(nr); CREATE INDEX AuftragKnr ON auftrag(knr);"
                 "CREATE INDEX AuftragBetrag ON auftrag(betrag); CREATE INDEX KopieNr ON kopie(nr); ANALYZE;",
                 nullptr, nullptr, nullptr);
    liteLoad = Seconds(start);
    sqlite3_close(db);
    sqlite3_open((folder + "/lite.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    for (size_t q = 0; q < count; ++q)
      if (chosen(q)) liteFirst[q] = MeasureLite(db, kQueries[q]);
    for (size_t q = 0; q < count; ++q) {
      if (!chosen(q)) continue;
      liteSecond[q] = liteFirst[q];
      for (int n = 0; n < kRepeats; ++n) liteSecond[q] = Faster(liteSecond[q], MeasureLite(db, kQueries[q]), n == 0);
    }
    sqlite3_close(db);
  }
  std::filesystem::remove_all(folder);
  std::printf("sql_vs_sqlite: %lld orders, %lld customers, %lld towns; load and index ours %.2f s, sqlite %.2f s\n",
              rows, customers, towns, oursLoad, liteLoad);
  std::printf("%-26s %9s %9s %9s %9s %7s %7s %6s  %s\n", "query (seconds)", "ours 1st", "ours best", "lite 1st",
              "lite best", "1st", "best", "target", "rows / checksum");
  auto verdict = [](double ratio) { return ratio <= kTarget ? "met" : "MISSED"; };
  double oursTotal = 0, liteTotal = 0;
  bool whole = true;
  for (size_t q = 0; q < count; ++q) {
    if (!chosen(q)) continue;
    const Measured& o = oursSecond[q];
    const Measured& l = liteSecond[q];
    if (!o.error.empty()) {
      std::printf("%-26s ours not available (%s); sqlite %.4f s\n", kQueries[q].what, o.error.c_str(), l.seconds);
      whole = false;
      continue;
    }
    oursTotal += oursFirst[q].seconds;
    liteTotal += liteFirst[q].seconds;
    const bool agree = o.rows == l.rows && std::fabs(o.sum - l.sum) <= 1e-6 * std::max(1.0, std::fabs(l.sum));
    const double first = liteFirst[q].seconds > 0 ? oursFirst[q].seconds / liteFirst[q].seconds : 0.0;
    const double best = l.seconds > 0 ? o.seconds / l.seconds : 0.0;
    std::printf("%-26s %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f %6.1f  %s  %lld/%lld %s\n", kQueries[q].what,
                oursFirst[q].seconds, o.seconds, liteFirst[q].seconds, l.seconds, first, best, kTarget,
                std::max(first, best) <= kTarget ? "met" : "MISSED", o.rows, l.rows, agree ? "agree" : "DIFFER");
  }
  const double ratio = liteTotal > 0 ? oursTotal / liteTotal : 0.0;
  std::printf("whole workload, first runs in one fresh session%s: ours %.3f s, sqlite %.3f s, ratio %.2f (target %.1f) %s\n",
              whole ? "" : " (without the queries ours cannot run)", oursTotal, liteTotal, ratio, kTarget,
              verdict(ratio));
  return 0;
}
