// The record functions (LoopRecs, Exists, CountRecs, SumRecs) over one real
// table, on a directory database and on a single-file database: results
// against values computed plainly from the rows, Exists stopping at its
// first hit, the index choice narrowing what is read, errors inside the
// loop, and the accessor's state and locks given back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "language/records/VlnLanguageFilter.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

class RecordFunctionsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    db = std::make_unique<LanguageDatabase>(GetParam());
    t = db->MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Nummer", kTypeLongInt}, {"Gruppe", kTypeLongInt}});
    for (int i = 1; i <= kRows; ++i) ASSERT_EQ(db->Append(t, {{2, i}, {3, i % 7}}), 0);
  }
  TVlnCoreSolver& Solver() { return dynamic_cast<TVlnCoreSolver&>(db->Solver()); }
  // The value of the text, or the error as "E<number>".
  std::string Value(const std::u16string& text) {
    TVlnVariant v;
    const int error = db->Run(t, text, v);
    if (error != 0) return "E" + std::to_string(error);
    return (v.VType == ValueType::Integer ? "I:" : "T" + std::to_string(v.VType) + ":") + VlnVarToStr(v);
  }
  void Index() {
    auto* table = dynamic_cast<TVlnTable*>(&db->Relation(t));
    ASSERT_GT(table->CreateIndex("NachNummer", u"Nummer", {}, 0, false), 0);
  }

  static constexpr int kRows = 60;
  std::unique_ptr<LanguageDatabase> db;
  int t = 0;
};

INSTANTIATE_TEST_SUITE_P(BothKinds, RecordFunctionsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SingleFile" : "Directory"; });

TEST_P(RecordFunctionsTest, AgainstPlainlyComputedValues) {
  struct Case {
    std::u16string condition;
    bool (*holds)(int nummer, int gruppe);
  } cases[] = {
      {u"Gruppe = 3", [](int, int g) { return g == 3; }},
      {u"Nummer > 50", [](int n, int) { return n > 50; }},
      {u"Nummer von 10 bis 20 and Gruppe <> 0", [](int n, int g) { return n >= 10 && n <= 20 && g != 0; }},
      {u"Nummer > 1000", [](int, int) { return false; }},
      {u"Gruppe = 1 or Nummer < 3", [](int n, int g) { return g == 1 || n < 3; }},
  };
  for (const Case& c : cases) {
    int count = 0;
    for (int i = 1; i <= kRows; ++i)
      if (c.holds(i, i % 7)) ++count;
    const std::string cond(c.condition.begin(), c.condition.end());
    for (const char16_t* name : {u"CountRecs", u"LinkCount"})
      EXPECT_EQ(Value(std::u16string(name) + u"(" + c.condition + u")"), "I:" + std::to_string(count)) << cond;
    for (const char16_t* name : {u"Exists", u"EsGibt", u"Sub", u"LoopRecs", u"Link"})
      EXPECT_EQ(Value(std::u16string(name) + u"(" + c.condition + u")"), count ? "I:1" : "I:0") << cond;
  }
  int64_t all = 0, squares = 0;
  for (int i = 1; i <= kRows; ++i) {
    all += i;
    squares += static_cast<int64_t>(i) * (i % 7);
  }
  EXPECT_EQ(Value(u"SumRecs(Nummer)"), "I:" + std::to_string(all));
  EXPECT_EQ(Value(u"LinkSum(Nummer * Gruppe)"), "I:" + std::to_string(squares));
  EXPECT_EQ(Value(u"SumRecs(Nummer * 0.5)"), "T2:" + std::to_string(all / 2));
}

TEST_P(RecordFunctionsTest, ExistsStopsAtTheFirstHit) {
  TVlnCoreSolver& solver = Solver();
  solver.RecordsVisited = 0;
  EXPECT_EQ(Value(u"Exists(Nummer = 5)"), "I:1");
  EXPECT_EQ(solver.RecordsVisited, 5) << "records 1 to 5 in record order";
  solver.RecordsVisited = 0;
  EXPECT_EQ(Value(u"CountRecs(Nummer = 5)"), "I:1");
  EXPECT_EQ(solver.RecordsVisited, kRows) << "a count reads every record";
  solver.RecordsVisited = 0;
  EXPECT_EQ(Value(u"Exists(Nummer = 0)"), "I:0");
  EXPECT_EQ(solver.RecordsVisited, kRows);
}

TEST_P(RecordFunctionsTest, TheIndexNarrowsWhatIsRead) {
  Index();
  TVlnCoreSolver& solver = Solver();
  solver.RecordsVisited = 0;
  EXPECT_EQ(Value(u"CountRecs(Nummer >= 40 and Nummer <= 45)"), "I:6");
  EXPECT_LE(solver.RecordsVisited, 7);
  solver.RecordsVisited = 0;
  EXPECT_EQ(Value(u"Exists(Nummer = 58)"), "I:1");
  EXPECT_EQ(solver.RecordsVisited, 1);
  solver.RecordsVisited = 0;
  EXPECT_EQ(Value(u"CountRecs(Gruppe = 2)"), "I:9");
  EXPECT_EQ(solver.RecordsVisited, kRows);
}

TEST_P(RecordFunctionsTest, StateAndLocksAreGivenBack) {
  Index();
  TVlnAccessor& a = db->Accessor(t);
  ASSERT_EQ(a.GoToRecord(17), 0);
  EXPECT_EQ(Value(u"CountRecs(Nummer > 30)"), "I:30");
  EXPECT_EQ(Value(u"Nummer"), "I:17") << "the record the program stood on";
  EXPECT_EQ(a.OrderKind(), kOrderRecord);
  EXPECT_FALSE(a.HasRange());
  // No read lock is left behind: a write lock of the same session succeeds
  // and is the only one.
  ASSERT_GE(db->Relation(t).WriteLock(), 0);
  db->Relation(t).ReleaseWriteLock();
}

TEST_P(RecordFunctionsTest, ErrorsInsideTheLoop) {
  TVlnCoreSolver& solver = Solver();
  solver.RecordsVisited = 0;
  // A condition that fails on its first run reads no record.
  EXPECT_EQ(Value(u"CountRecs(Nummer like 5)"), "E45");
  EXPECT_EQ(solver.RecordsVisited, 0);
  // One that fails on some records stops the loop there (division by 0).
  ASSERT_EQ(db->Accessor(t).GoToRecord(9), 0);
  solver.RecordsVisited = 0;
  EXPECT_EQ(Value(u"SumRecs(100 div (Nummer - 3))"), "E178");
  EXPECT_EQ(solver.RecordsVisited, 3);
  EXPECT_EQ(Value(u"Nummer"), "I:9") << "the accessor is back where it was";
}

// The loops honour the accessor's filter: records the filter refuses are
// neither counted nor read by the loop.
TEST_P(RecordFunctionsTest, TheAccessorsFilterApplies) {
  TVlnAccessor& a = db->Accessor(t);
  auto filter = std::make_shared<TVlnLanguageFilter>(*db->session->Services(), *db->session->DbContext(), t,
                                                     u"Gruppe = 0");
  TVlnAccessorFilterRef previous;
  a.SwapFilter(filter, previous);
  EXPECT_EQ(Value(u"CountRecs(Nummer > 20)"), "I:6");  // 21, 28, 35, 42, 49, 56
  EXPECT_EQ(filter->RecordsAsked(), kRows);
  a.SwapFilter(previous, previous);
}

}  // namespace
