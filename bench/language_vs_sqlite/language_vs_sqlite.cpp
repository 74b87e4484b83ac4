// The language's evaluator against SQLite evaluating the same expressions
// over the same generated rows as engine_vs_sqlite (its BenchData, loaded by
// its two engine sides into a fresh folder, then read here):
//   1. a filter of three comparisons, a string function and a date function,
//      counting the matching rows: ours a language condition as an accessor
//      filter, SQLite SELECT count(*) ... WHERE ...;
//   2. a calculated column of arithmetic and string concatenation evaluated
//      for every row of a full scan: ours a language calculation on the
//      accessor's record buffer, SQLite the same expression in a SELECT;
//   3. an aggregate over all rows: a compiled program's record loop summing
//      an expression into an array indexed by the category, against SQLite's
//      GROUP BY;
//   4. a compiled program's loop of 10,000,000 iterations doing integer and
//      real arithmetic and string building, beside the same loop in plain
//      C++ (the physical limit, not SQLite);
//   5. the evaluator alone: the calculation of 2 evaluated 10,000,000 times
//      on one record, beside a plain C++ loop building the same strings.
// Each side's results are checked against the other (counts, sums, total
// length of the built strings); a mismatch fails the run.  Each timing is
// the best of --repeat runs, taken after the load, as wall time and as the
// process's processor time (the machine may be shared: processor time is
// the steadier of the two).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnCoder.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/VlnLanguage.h"
#include "language/compiler/VlnCompiler.h"
#include "language/flat/VlnFlatHooks.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/store/VlnVariables.h"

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
// Fewer with --loop, for counting instructions under a profiler.
int64_t loopIterations = 10000000;
// The aggregate: a sum per category of an expression of every row.
constexpr const char* kAggregateProgram =
    "dim total: Real[16]\n"
    "primtableis bench\n"
    "sub\n"
    "  total[Category] := total[Category] + Amount * 2 - Key mod 7\n"
    "endsub\n";
constexpr const char* kAggregateSqlite =
    "SELECT category, sum(amount * 2 - key % 7) FROM bench GROUP BY category";
// The program loop: integer and real arithmetic and a string built and
// measured in every iteration.
std::string LoopProgram() {
  return "dim i, n, total: Integer\n"
         "dim r: Real\n"
         "dim s: String\n"
         "n := 0; total := 0; r := 0\n"
         "for i := 1 to " + std::to_string(loopIterations) + "\n"
         "  n := n + i * 3 mod 7\n"
         "  r := r + i * 0.25\n"
         "  s := 'x' + Str(i mod 1000)\n"
         "  total := total + Length(s)\n"
         "next\n";
}

std::string LoopText(int64_t n, double r, int64_t total) {
  char real[64];
  std::snprintf(real, sizeof real, "%.2f", r);
  return std::to_string(n) + " " + real + " " + std::to_string(total);
}

struct Timing {
  double wall = 1e300;
  double processor = 1e300;
};

double ProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Timing Seconds(const std::function<void()>& work, int repeat) {
  Timing best;
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double processorStart = ProcessorSeconds();
    work();
    best.processor = std::min(best.processor, ProcessorSeconds() - processorStart);
    best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
    TVlnServices& services = *session_->Services();
    services.Solver()->ExecutionEnabled = 1;  // as a running program has it
    printOut_ = std::make_unique<TVlnHookPrintOut>(static_cast<uint16_t>(number_), &VlnVariablesOf(services));
    compiler_ = std::make_unique<TVlnCompiler>(services, *printOut_);
    interpreter_ = std::make_unique<TVlnInterpreter>(services, printOut_.get());
  }
  ~Ours() {
    interpreter_.reset();
    compiler_.reset();
    printOut_.reset();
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
    for (int64_t i = 0; i < loopIterations; ++i) {
      calc->Calculate(slot, record, value);
      length += static_cast<int64_t>(value.Str.size());
    }
    first = VlnVarToStr(value);
    return length;
  }

  // Compiles the program as a module in a fresh store and runs it.
  void RunProgram(const char* source) {
    VlnVariables::TVlnVariables& store = VlnVariablesOf(*session_->Services());
    store.Reset();
    store.ClearScope();
    store.AddScopeUnit(0);
    session_->DbContext()->SetCurrentTable(static_cast<int16_t>(slot_));
    compiler_->Clear();
    compiler_->SetModuleMode(true);
    if (compiler_->CompileText(source, true, "bench.mod") != 0)
      throw std::runtime_error("ours: compiling " + hvWideToAnsi(session_->Services()->GetErrorTextW()));
    const int status = interpreter_->Run(compiler_->Code().Code());
    if (status != 0)
      throw std::runtime_error("ours: program ended with " + std::to_string(status) + " " +
                               hvWideToAnsi(interpreter_->LastErrorArgument()));
  }
  // The value of an expression over the store the last program left.
  TVlnVariant Value(const std::u16string& text) {
    TVlnCode code;
    TVlnTableSet used{};
    if (session_->Services()->Coder()->CompileText(0, slot_, text, code, used) < 0)
      throw std::runtime_error("ours: compiling " + hvWideToAnsi(text));
    TVlnVariant value;
    if (session_->Services()->Solver()->Execute(0, code, value) > 0)
      throw std::runtime_error("ours: evaluating " + hvWideToAnsi(text));
    return value;
  }

  std::vector<double> Aggregate() {
    RunProgram(kAggregateProgram);
    std::vector<double> sums;
    for (int c = 0; c <= BenchData::kCategories; ++c)
      sums.push_back(VlnVarAsFloat(Value(u"total[" + hvAnsiToWide(std::to_string(c)) + u"]")));
    return sums;
  }

  // n, r and total of the program loop, as one text.
  std::string ProgramLoop() {
    RunProgram(LoopProgram().c_str());
    return LoopText(Value(u"n").Num, VlnVarAsFloat(Value(u"r")), Value(u"total").Num);
  }

  int64_t keyOfFirst = 0, categoryOfFirst = 0;
  std::string nameOfFirst;

 private:
  TVlnLocalSession* session_ = nullptr;
  int number_ = 0;
  int slot_ = 0;
  TVlnAccessor* reader_ = nullptr;
  std::unique_ptr<TVlnHookPrintOut> printOut_;
  std::unique_ptr<TVlnCompiler> compiler_;
  std::unique_ptr<TVlnInterpreter> interpreter_;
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
  std::vector<double> Aggregate() {
    std::vector<double> sums(BenchData::kCategories + 1, 0.0);
    Each(kAggregateSqlite, [&](sqlite3_stmt* s) {
      const int category = sqlite3_column_int(s, 0);
      if (category >= 0 && category <= BenchData::kCategories) sums[static_cast<size_t>(category)] = sqlite3_column_double(s, 1);
    });
    return sums;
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
  for (int64_t i = 0; i < loopIterations; ++i) {
    s.assign(name, 0, 8);
    s += '-';
    s += std::to_string(key * 3 + category * 7 - 11);
    length += static_cast<int64_t>(s.size());
  }
  last = s;
  return length;
}

// The program loop in C++: the same values as the program's n, r, total.
std::string PlainProgramLoop() {
  int64_t n = 0, total = 0;
  double r = 0;
  std::string s;
  for (int64_t i = 1; i <= loopIterations; ++i) {
    n += i * 3 % 7;
    r += static_cast<double>(i) * 0.25;
    s = "x";
    s += std::to_string(i % 1000);
    total += static_cast<int64_t>(s.size());
  }
  return LoopText(n, r, total);
}

// Wall time decides "met"; processor time is printed beside it.
std::string Line(const char* what, const Timing& ours, const Timing& other, const char* otherName, double target) {
  const double ratio = ours.wall / other.wall;
  char text[400];
  std::snprintf(text, sizeof text,
                "%-52s ours %7.3f s (cpu %7.3f)  %-6s %7.3f s (cpu %7.3f)  ratio %6.2f (cpu %6.2f)  target <= %4.1f  %s\n",
                what, ours.wall, ours.processor, otherName, other.wall, other.processor, ratio,
                ours.processor / other.processor, target, ratio <= target ? "met" : "MISSED");
  return text;
}

void Check(bool same, const std::string& what) {
  if (!same) throw std::runtime_error("results differ: " + what);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t rows = 1000000;
  int repeat = 3;
  std::string only;  // workload numbers to run (profiling one of them); empty: all
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) rows = std::atoll(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--loop" && i + 1 < argc) loopIterations = std::max(1LL, std::atoll(argv[++i]));
    else {
      std::fprintf(stderr, "usage: language_vs_sqlite [--rows N] [--repeat N] [--only 1-5...] [--loop iterations]\n");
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

    const auto selected = [&](char workload) { return only.empty() || only.find(workload) != std::string::npos; };
    std::vector<std::string> lines;  // printed together after the last workload
    const auto line = [&](const char* what, const Timing& ours, const Timing& other, const char* otherName,
                          double target) { lines.push_back(Line(what, ours, other, otherName, target)); };
    int64_t a = 0, b = 0;
    if (selected('1')) {
      const Timing filterOurs = Seconds([&] { a = ours.Filter(); }, repeat);
      const Timing filterSqlite = Seconds([&] { b = sqlite.Count(); }, repeat);
      Check(a == b, "filter count " + std::to_string(a) + " / " + std::to_string(b));
      std::printf("  filter matches %lld rows\n", static_cast<long long>(a));
      line("1 filter, count of matching rows (vs SQLite)", filterOurs, filterSqlite, "sqlite", 1.0);
    }
    if (selected('2')) {
      const Timing columnOurs = Seconds([&] { a = ours.CalculatedColumn(); }, repeat);
      const Timing columnSqlite = Seconds([&] { b = sqlite.Column(); }, repeat);
      Check(a == b, "column length " + std::to_string(a) + " / " + std::to_string(b));
      line("2 calculated column read for every row (vs SQLite)", columnOurs, columnSqlite, "sqlite", 1.0);
    }
    if (selected('3')) {
      std::vector<double> sumsOurs, sumsSqlite;
      const Timing aggregateOurs = Seconds([&] { sumsOurs = ours.Aggregate(); }, repeat);
      const Timing aggregateSqlite = Seconds([&] { sumsSqlite = sqlite.Aggregate(); }, repeat);
      for (size_t c = 0; c < sumsSqlite.size(); ++c)
        Check(std::fabs(sumsOurs[c] - sumsSqlite[c]) <= 1e-9 * std::max(1.0, std::fabs(sumsSqlite[c])),
              "aggregate of category " + std::to_string(c) + ": " + std::to_string(sumsOurs[c]) + " / " +
                  std::to_string(sumsSqlite[c]));
      line("3 grouped sum in a program's record loop (vs SQLite)", aggregateOurs, aggregateSqlite, "sqlite", 1.0);
    }
    if (selected('4')) {
      std::string programOurs, programPlain;
      const Timing programLoopOurs = Seconds([&] { programOurs = ours.ProgramLoop(); }, repeat);
      const Timing programLoopPlain = Seconds([&] { programPlain = PlainProgramLoop(); }, repeat);
      Check(programOurs == programPlain, "program loop " + programOurs + " / " + programPlain);
      line("4 program loop (vs plain C++)", programLoopOurs, programLoopPlain, "C++", 20.0);
    }
    if (selected('5')) {
      std::string first, plainLast;
      const Timing loopOurs = Seconds([&] { a = ours.EvaluatorLoop(first); }, repeat);
      const Timing loopPlain =
          Seconds([&] { b = PlainLoop(ours.nameOfFirst, ours.keyOfFirst, ours.categoryOfFirst, plainLast); }, repeat);
      Check(a == b && first.find(plainLast) != std::string::npos, "loop " + first + " / " + plainLast);
      line("5 evaluator alone (vs plain C++)", loopOurs, loopPlain, "C++", 20.0);
    }
    for (const std::string& text : lines) std::fputs(text.c_str(), stdout);
    std::printf("  (the C++ loops are the physical limit, not SQLite)\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "language_vs_sqlite: %s\n", e.what());
    return 1;
  }
  return 0;
}
