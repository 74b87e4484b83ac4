// The language's evaluator against SQLite evaluating the same expressions
// over the same generated rows as engine_vs_sqlite (its BenchData, loaded by
// its two engine sides into a fresh folder, then read here):
//   1. a filter of three comparisons, a string function and a date function,
//      counting the matching rows: ours a language condition as an accessor
//      filter, SQLite SELECT count(*) ... WHERE ...;
//   2. a calculated column of arithmetic and string concatenation evaluated
//      for every row of a full scan: ours a language calculation on the
//      accessor's record buffer, SQLite the same expression in a SELECT;
//   3. the evaluator alone: the calculation of 2 evaluated 10,000,000 times
//      on one record, beside a plain C++ loop building the same strings (the
//      physical limit, not SQLite).  It stands in for the program loop until
//      the statement interpreter exists.
// Each side's results are checked against the other (counts, total length of
// the built strings); a mismatch fails the run.  Timings are the best of
// --repeat runs, taken after the load.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/engine_vs_sqlite/BenchData.h"
#include "bench/engine_vs_sqlite/EngineUnderTest.h"
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/VlnLanguage.h"

namespace {

// The same expressions in both languages.  SQLite keeps a date as the
// number yyyymmdd, so its year is day / 10000.  Day is also the name of a
// function of the language: the column is named with its table.
constexpr const char16_t* kFilterOurs =
    u"Amount > 25000 and Category <= 12 and Key > 1000 and Pos(\"Q\", Name) > 0 and Year(bench.Day) >= 2000";
constexpr const char* kFilterSqlite =
    "SELECT count(*) FROM bench WHERE amount > 25000 AND category <= 12 AND key > 1000 "
    "AND instr(name, 'Q') > 0 AND day / 10000 >= 2000";
constexpr const char16_t* kColumnOurs = u"LeftStr(Name, 8) + \"-\" + Str(Key * 3 + Category * 7 - 11)";
constexpr const char* kColumnSqlite = "SELECT substr(name, 1, 8) || '-' || (key * 3 + category * 7 - 11) FROM bench";
constexpr int64_t kLoopIterations = 10000000;

double Seconds(const std::function<void()>& work, int repeat) {
  double best = 1e300;
  for (int i = 0; i < repeat; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void Load(const std::string& folder, int64_t rows) {
  BenchData data(rows);
  BenchRecord record;
  for (auto make : {MakeOurEngine, MakeSqliteEngine}) {
    std::unique_ptr<EngineUnderTest> engine = make();
    engine->Create(folder, Layout::Directory, Durability::Off);
    engine->BeginLoad();
    for (int64_t row = 0; row < rows; ++row) {
      data.Fill(row, record);
      engine->Append(record);
    }
    engine->EndLoad();
    engine->Close();
  }
}

class Ours {
 public:
  explicit Ours(const std::string& folder) {
    VlnStartLanguage();
    VlnCreateSessionList();
    VlnCreateRelationList();
    session_ = new TVlnLocalSession;
    number_ = VlnSessionList()->Add(session_);
    if (number_ <= 0 || session_->Start(static_cast<uint16_t>(number_)) < 0) throw std::runtime_error("ours: session");
    session_->SetDatabasePath(folder);
    if (session_->OpenDatabase() < 0) throw std::runtime_error("ours: open database");
    slot_ = session_->EnsureTableOpen("bench", u"", 15, false, true);
    if (slot_ <= 0) throw std::runtime_error("ours: open table");
    // The table's own accessor: the one whose record a condition reads.
    reader_ = session_->GetAccessor(slot_);
  }
  ~Ours() {
    VlnSessionList()->Remove(number_);
    VlnFreeSessionList();
    VlnFreeRelationList();
    VlnEndLanguage();
  }

  int64_t Filter() {
    class ConditionFilter : public IVlnAccessorFilter {
     public:
      ConditionFilter(TVlnLocalSession& s, int16_t slot)
          : session(s), slot(slot), condition(VlnCreateCondition(s.Services(), kFilterOurs, kVlnLanguageKind)) {
        session.DbContext()->SetCurrentTable(slot);
        condition->Prepare(slot);
      }
      bool Passes(TVlnAccessor&) override {
        session.DbContext()->SetCurrentTable(slot);
        return condition->Test();
      }
      TVlnLocalSession& session;
      int16_t slot;
      std::unique_ptr<TVlnCondition> condition;
    };
    auto filter = std::make_shared<ConditionFilter>(*session_, static_cast<int16_t>(slot_));
    TVlnAccessorFilterRef previous;
    reader_->SwapFilter(filter, previous);
    int64_t count = 0;
    for (int16_t s = reader_->First(); s == 0; s = reader_->Next()) ++count;
    reader_->SwapFilter(previous, previous);
    return count;
  }

  std::unique_ptr<TVlnCalculation> Column() {
    auto calc = VlnCreateCalculation(session_->Services(), kColumnOurs, kVlnLanguageKind);
    session_->DbContext()->SetCurrentTable(static_cast<int16_t>(slot_));
    calc->Prepare(static_cast<int16_t>(slot_));
    return calc;
  }

  int64_t CalculatedColumn() {
    auto calc = Column();
    TVlnVariant value;
    int64_t length = 0;
    const auto slot = static_cast<int16_t>(slot_);
    for (int16_t s = reader_->First(); s == 0; s = reader_->Next()) {
      calc->Calculate(slot, reader_->GetRecordBuffer(), value);
      length += static_cast<int64_t>(value.Str.size());
    }
    return length;
  }

  // The calculation on the first record, again and again; its text too.
  int64_t EvaluatorLoop(std::string& first) {
    auto calc = Column();
    if (reader_->First() != 0) throw std::runtime_error("ours: empty table");
    const auto slot = static_cast<int16_t>(slot_);
    TVlnRelation& relation = *session_->GetRelation(slot_);
    std::string name;
    relation.GetFieldAsString(reader_->GetRecordBuffer(), 2, name);
    std::string key, category;
    relation.GetFieldAsString(reader_->GetRecordBuffer(), 1, key);
    relation.GetFieldAsString(reader_->GetRecordBuffer(), 5, category);
    keyOfFirst = std::stoll(key);
    categoryOfFirst = std::stoll(category);
    nameOfFirst = name;
    TVlnVariant value;
    int64_t length = 0;
    uint8_t* record = reader_->GetRecordBuffer();
    for (int64_t i = 0; i < kLoopIterations; ++i) {
      calc->Calculate(slot, record, value);
      length += static_cast<int64_t>(value.Str.size());
    }
    first = VlnVarToStr(value);
    return length;
  }

  int64_t keyOfFirst = 0, categoryOfFirst = 0;
  std::string nameOfFirst;

 private:
  TVlnLocalSession* session_ = nullptr;
  int number_ = 0;
  int slot_ = 0;
  TVlnAccessor* reader_ = nullptr;
};

class Sqlite {
 public:
  explicit Sqlite(const std::string& folder) {
    if (sqlite3_open_v2((folder + "/bench.db").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("sqlite: open");
    sqlite3_exec(db_, "PRAGMA cache_size=-40960", nullptr, nullptr, nullptr);
  }
  ~Sqlite() { sqlite3_close(db_); }

  int64_t Count() {
    int64_t result = 0;
    Each(kFilterSqlite, [&](sqlite3_stmt* s) { result = sqlite3_column_int64(s, 0); });
    return result;
  }
  int64_t Column() {
    int64_t length = 0;
    Each(kColumnSqlite, [&](sqlite3_stmt* s) {
      sqlite3_column_text(s, 0);
      length += sqlite3_column_bytes(s, 0);
    });
    return length;
  }

 private:
  void Each(const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    while (sqlite3_step(s) == SQLITE_ROW) row(s);
    sqlite3_finalize(s);
  }
  sqlite3* db_ = nullptr;
};

// The physical limit of the evaluator loop: the same string built in C++.
int64_t PlainLoop(const std::string& name, int64_t key, int64_t category, std::string& last) {
  int64_t length = 0;
  std::string s;
  for (int64_t i = 0; i < kLoopIterations; ++i) {
    s.assign(name, 0, 8);
    s += '-';
    s += std::to_string(key * 3 + category * 7 - 11);
    length += static_cast<int64_t>(s.size());
  }
  last = s;
  return length;
}

void Line(const char* what, double ours, double other, const char* otherName, double target) {
  const double ratio = ours / other;
  std::printf("%-58s ours %8.3f s  %-8s %8.3f s  ratio %6.2f  target <= %4.1f  %s\n", what, ours, otherName, other, ratio,
              target, ratio <= target ? "met" : "MISSED");
}

void Check(bool same, const std::string& what) {
  if (!same) throw std::runtime_error("results differ: " + what);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t rows = 1000000;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) rows = std::atoll(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: language_vs_sqlite [--rows N] [--repeat N]\n");
      return 2;
    }
  }
  try {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("language_vs_sqlite." + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    struct Remove {
      std::string f;
      ~Remove() { std::filesystem::remove_all(f); }
    } remove{folder};
    std::printf("language_vs_sqlite: %lld rows (engine_vs_sqlite's generator), best of %d, sqlite %s\n",
                static_cast<long long>(rows), repeat, sqlite3_libversion());
    Load(folder, rows);
    Ours ours(folder);
    Sqlite sqlite(folder);
    std::printf("filter:  %s\ncolumn:  %s\n", hvWideToAnsi(kFilterOurs).c_str(), hvWideToAnsi(kColumnOurs).c_str());

    int64_t a = 0, b = 0;
    const double filterOurs = Seconds([&] { a = ours.Filter(); }, repeat);
    const double filterSqlite = Seconds([&] { b = sqlite.Count(); }, repeat);
    Check(a == b, "filter count " + std::to_string(a) + " / " + std::to_string(b));
    std::printf("  filter matches %lld rows\n", static_cast<long long>(a));
    const double columnOurs = Seconds([&] { a = ours.CalculatedColumn(); }, repeat);
    const double columnSqlite = Seconds([&] { b = sqlite.Column(); }, repeat);
    Check(a == b, "column length " + std::to_string(a) + " / " + std::to_string(b));
    std::string first, plainLast;
    const double loopOurs = Seconds([&] { a = ours.EvaluatorLoop(first); }, repeat);
    const double loopPlain =
        Seconds([&] { b = PlainLoop(ours.nameOfFirst, ours.keyOfFirst, ours.categoryOfFirst, plainLast); }, repeat);
    Check(a == b && first.find(plainLast) != std::string::npos, "loop " + first + " / " + plainLast);

    Line("1 filter, count of matching rows (vs SQLite)", filterOurs, filterSqlite, "sqlite", 1.0);
    Line("2 calculated column read for every row (vs SQLite)", columnOurs, columnSqlite, "sqlite", 1.0);
    std::printf("3 aggregate in a program's record loop: not measured (no statement interpreter yet)\n");
    Line("4 evaluator alone, 10,000,000 evaluations (vs plain C++)", loopOurs, loopPlain, "C++", 20.0);
    std::printf("  (4 stands in for the program loop; the C++ loop is the physical limit, not SQLite)\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "language_vs_sqlite: %s\n", e.what());
    return 1;
  }
  return 0;
}
