// Execution plans against SQLite on the same rows: a link join of a master
// table (rows / 10 records) with a detail table (rows records) through an
// index on the detail's link column, and a walk of the detail table in the
// order of an index on an amount column, and a result sorted by a column
// without index (filled, sorted and read back through an accessor; once
// with the session's default cache share and once with a share the sort
// must spill from).  Both sides read every column they report (count and
// sum), so neither can answer from an index alone.  Prints the times, the
// ratio ours / SQLite against the target (1.0) with "met" or "MISSED", and
// for the sorted result the sort's runs, the peak it held and the growth of
// the peak resident size over the step on both sides.
//
//   plan_vs_sqlite [--rows N]   (default 1000000)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnSession.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/VlnSql.h"
#include "foundation/VlnVariant.h"
#include "language/VlnLanguage.h"
#include "bench/OurSqlSession.h"
#include "bench/process_memory/ProcessMemory.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Result {
  long long rows = 0;
  long long sum = 0;
  double seconds = 0;
};

constexpr double kTarget = 1.0;

int Amount(long long i) { return static_cast<int>((i * 7919) % 100000); }
// A column in no order the rows were added in, and without index.
int Code(long long i) { return static_cast<int>((i * 104729) % 1000003); }

// How far the resident size rose above its level at the step's start; -1
// when the kernel will not reset its mark (the figure would then depend on
// what ran before).
class ResidentGrowth {
 public:
  ResidentGrowth() : startKiB_(ProcessMemory::CurrentKiB()), reset_(ProcessMemory::ResetPeak()) {}
  long long KiB() const { return reset_ && startKiB_ >= 0 ? ProcessMemory::PeakKiB() - startKiB_ : -1; }

 private:
  int64_t startKiB_;
  bool reset_;
};

class Ours : public OurSqlSession {
 public:
  explicit Ours(const std::string& folder) : OurSqlSession(folder) {}
  TVlnShortKeyDescriptor Keys(int slot, int column) {
    TVlnShortKeyDescriptor d{};
    TVlnFieldSpec spec;
    session_->GetRelation(slot)->GetColumnInfo(column, spec);
    d.SetEntry(0, static_cast<uint16_t>(column), spec.Size(), static_cast<uint8_t>(spec.ColumnType()));
    return d;
  }
  long long Value(TVlnAccessor* a, int column) {
    TVlnVariant v;
    a->GetFieldData(column, v);
    return static_cast<long long>(VlnVarAsFloat(v));
  }
};

}  // namespace

int main(int argc, char** argv) {
  long long rows = 1000000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoll(argv[i + 1]);
  const long long masters = std::max(1LL, rows / 10);
  const std::string folder = std::filesystem::temp_directory_path() / ("plan_vs_sqlite_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder + "/db");

  Result oursJoin, oursSorted, liteJoin, liteSorted, liteResult;
  Result oursResult[2];
  TVlnResultSortStats sortStats[2];
  long long residentGrowth[2] = {0, 0};
  long long liteResidentGrowth = 0;
  double fillSeconds[2] = {0, 0};
  const uint32_t shares[2] = {4096, kVlnDefaultCacheShare};
  {
    Ours ours(folder + "/db");
    const int master = ours.MakeTable("Kunde", {"Id", "Rabatt"});
    const int detail = ours.MakeTable("Auftrag", {"Nr", "Kunde", "Betrag", "Code"});
    const auto load = Clock::now();
    for (long long i = 1; i <= masters; ++i) ours.Append(master, {i, i % 5});
    for (long long i = 1; i <= rows; ++i) ours.Append(detail, {i, i % masters + 1, Amount(i), Code(i)});
    std::printf("load ours: %.2f s\n", Seconds(load));
    TVlnRelation& details = *ours.session_->GetRelation(detail);
    details.FindIndexByDescriptor(ours.Keys(detail, 2), true, true);
    const int byAmount = details.FindIndexByDescriptor(ours.Keys(detail, 3), true, true);

    TVlnDbContext context(ours.session_, false);
    context.AddAccessor(new TVlnAccessor(static_cast<uint16_t>(ours.number_), "bench", static_cast<uint16_t>(master)));
    context.AddAccessor(new TVlnAccessor(static_cast<uint16_t>(ours.number_), "bench", static_cast<uint16_t>(detail)));
    TVlnQueryExecutionPlan join(ours.session_);
    join.SetContext(&context);
    join.PushRelation(master);
    join.PushRelation(detail);
    join.PushJoin(kJoinInner, detail, ours.Keys(master, 1), ours.Keys(detail, 2), master);
    join.Finish();
    auto start = Clock::now();
    join.Open();
    TVlnAccessor* m = context.GetAccessor(master);
    TVlnAccessor* d = context.GetAccessor(detail);
    while (join.Next()) {
      ++oursJoin.rows;
      oursJoin.sum += ours.Value(d, 3) * ours.Value(m, 2);
    }
    oursJoin.seconds = Seconds(start);

    TVlnQueryExecutionPlan sorted(ours.session_);
    sorted.PrepareSingle(&context, detail);
    sorted.SetOrder(detail, byAmount);
    start = Clock::now();
    sorted.Open();
    long long previous = -1;
    while (sorted.Next()) {
      const long long amount = ours.Value(d, 3);
      if (amount < previous) std::printf("ours: order broken\n");
      previous = amount;
      ++oursSorted.rows;
      oursSorted.sum += amount + ours.Value(d, 1) % 7;
    }
    oursSorted.seconds = Seconds(start);

    // SELECT Code, Nr FROM Auftrag ORDER BY Code, as a query builds it.
    for (int pass = 0; pass < 2; ++pass) {
      auto resultContext = std::make_unique<TVlnDbContext>(ours.session_, false);
      resultContext->AddAccessor(
          new TVlnAccessor(static_cast<uint16_t>(ours.number_), "result", static_cast<uint16_t>(detail)));
      auto plan = std::make_unique<TVlnQueryExecutionPlan>(ours.session_);
      plan->PrepareSingle(resultContext.get(), detail);
      std::vector<std::unique_ptr<TVlnColumnDef>> columns;
      std::vector<std::unique_ptr<TVlnColumnOrigin>> origins;
      for (int column : {4, 1}) {
        columns.push_back(VlnResultColumnOf(details, detail, column));
        origins.push_back(std::make_unique<TVlnColumnOrigin>());
      }
      auto* result = new TVlnResultSet(ours.session_, "SimpleResultSet");
      result->SetContext(std::move(resultContext));
      result->SetPlan(std::move(plan));
      result->SetColumns(std::move(columns), std::move(origins));
      result->Open(0);
      const int slot = ours.session_->AddRelation(result);
      if (result->SetSortOrder(u"Code") != 0) std::printf("ours: sort order refused\n");
      const uint32_t savedShare = ours.session_->CacheShare;
      ours.session_->CacheShare = shares[pass];
      const ResidentGrowth growth;
      start = Clock::now();
      if (result->Fill() != 0) std::printf("ours: fill failed\n");
      fillSeconds[pass] = Seconds(start);
      TVlnAccessor reader(static_cast<uint16_t>(ours.number_), "reader", static_cast<uint16_t>(slot));
      long long previousCode = -1;
      for (int16_t s = reader.First(); s == 0; s = reader.Next()) {
        const long long code = ours.Value(&reader, 1);
        if (code < previousCode) std::printf("ours: result order broken\n");
        previousCode = code;
        ++oursResult[pass].rows;
        oursResult[pass].sum += code + ours.Value(&reader, 2) % 7;
      }
      oursResult[pass].seconds = Seconds(start);
      residentGrowth[pass] = growth.KiB();
      sortStats[pass] = result->LastSort();
      ours.session_->CacheShare = savedShare;
      ours.session_->CloseTable(slot, false, true);
    }
  }
  {
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/lite.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE Kunde(Id INTEGER, Rabatt INTEGER);"
                     "CREATE TABLE Auftrag(Nr INTEGER, Kunde INTEGER, Betrag INTEGER, Code INTEGER); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Kunde VALUES(?,?)", -1, &insert, nullptr);
    for (long long i = 1; i <= masters; ++i) {
      sqlite3_bind_int64(insert, 1, i);
      sqlite3_bind_int64(insert, 2, i % 5);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(db, "INSERT INTO Auftrag VALUES(?,?,?,?)", -1, &insert, nullptr);
    for (long long i = 1; i <= rows; ++i) {
      sqlite3_bind_int64(insert, 1, i);
      sqlite3_bind_int64(insert, 2, i % masters + 1);
      sqlite3_bind_int64(insert, 3, Amount(i));
      sqlite3_bind_int64(insert, 4, Code(i));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT; CREATE INDEX ByKunde ON Auftrag(Kunde); CREATE INDEX ByBetrag ON Auftrag(Betrag); ANALYZE;",
                 nullptr, nullptr, nullptr);
    auto run = [&](const char* sql, Result& r, bool joined, long long* grew = nullptr) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
      const ResidentGrowth growth;
      const auto start = Clock::now();
      while (sqlite3_step(s) == SQLITE_ROW) {
        ++r.rows;
        r.sum += joined ? sqlite3_column_int64(s, 0) * sqlite3_column_int64(s, 1)
                        : sqlite3_column_int64(s, 0) + sqlite3_column_int64(s, 1) % 7;
      }
      r.seconds = Seconds(start);
      if (grew) *grew = growth.KiB();
      sqlite3_finalize(s);
    };
    // The same nested loop SQLite would choose: master outside, the index
    // on the detail's link column inside.
    run("SELECT a.Betrag, k.Rabatt FROM Kunde k CROSS JOIN Auftrag a ON a.Kunde = k.Id", liteJoin, true);
    run("SELECT Betrag, Nr FROM Auftrag ORDER BY Betrag", liteSorted, false);
    run("SELECT Code, Nr FROM Auftrag ORDER BY Code", liteResult, false, &liteResidentGrowth);
    sqlite3_close(db);
  }
  std::filesystem::remove_all(folder);
  auto report = [](const char* what, const Result& o, const Result& l) {
    const double ratio = l.seconds > 0 ? o.seconds / l.seconds : 0.0;
    std::printf("%-28s ours %8.3f s  sqlite %8.3f s  ratio %.2f (target %.1f) %-6s  (rows %lld/%lld, sums %s)\n", what,
                o.seconds, l.seconds, ratio, kTarget, ratio <= kTarget ? "met" : "MISSED", o.rows, l.rows,
                o.sum == l.sum ? "agree" : "DIFFER");
  };
  std::printf("plan_vs_sqlite: %lld detail rows, %lld master rows\n", rows, masters);
  report("link join (index inside)", oursJoin, liteJoin);
  report("ordered by an index", oursSorted, liteSorted);
  for (int pass = 0; pass < 2; ++pass) {
    char what[64];
    std::snprintf(what, sizeof what, "sorted result, share %u KiB", shares[pass]);
    report(what, oursResult[pass], liteResult);
    std::printf("%-28s fill and sort %.3f s, sort runs %d, peak %zu of %zu bytes, resident size grew %lld KiB\n", "",
                fillSeconds[pass], sortStats[pass].Runs, sortStats[pass].PeakBytes, sortStats[pass].Budget,
                residentGrowth[pass]);
  }
  std::printf("%-28s sqlite's resident size grew %lld KiB\n", "", liteResidentGrowth);
  return 0;
}
