// A table keeps, between writes, its answer to whether it has anything a
// write must calculate or test (no calculated column, no check rule).  These
// tests change the structure under that answer the ways it can change: a
// rule given to the open table's data file, a rule and a calculated column
// added and removed by a restructure through the session, and a restructure
// by another process, seen when the table is opened again; the next append
// must apply what the structure then holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/testsupport/FakeCalculations.h"
#include "engine/relations/testsupport/SchemaTestSupport.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/session/testsupport/StubSolver.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvMemory.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr const char* kTable = "Regel";
constexpr int kZahl = 1;  // long integer, the first column: its bytes start the record

// "Sieben" gives 7.
class ConstantCalculation : public TVlnCalculation {
 public:
  using TVlnCalculation::TVlnCalculation;
  int Kind() const override { return kVlnLanguageKind; }
  void Prepare(int16_t slot) override { TableSlot = slot; }
  void Reset() override { TableSlot = 0; }
  void Calculate(int16_t, uint8_t*, TVlnVariant& value) override { VlnVarSetInt64(value, false, 7); }
};

// "Positiv" holds when Zahl is above 0.
class PositiveCondition : public TVlnCondition {
 public:
  using TVlnCondition::TVlnCondition;
  int Kind() const override { return kVlnLanguageKind; }
  std::unique_ptr<TVlnCondition> Clone() const override {
    return std::make_unique<PositiveCondition>(Services, Text);
  }
  void Prepare(int16_t slot) override { TableSlot = slot; }
  void Reset() override { TableSlot = 0; }
  bool Test() override { return true; }
  bool TestRecord(int16_t, uint8_t* record) override { return ThvMemory::ReadInteger(record, 0) > 0; }
};

// Lets an integer result into an integer column.
class IntegerSolver : public StubSolver {
 public:
  bool CanConvert(int target, int source, bool) override {
    return source == kVlnTypeInteger && target == kVlnTypeInteger;
  }
};

void RegisterRuleFactories() {
  VlnRegisterCalculationFactory(kVlnLanguageKind, [](TVlnServices* s, const std::u16string& text) {
    return std::make_unique<ConstantCalculation>(s, text);
  });
  VlnRegisterConditionFactory(kVlnLanguageKind, [](TVlnServices* s, const std::u16string& text) {
    return std::make_unique<PositiveCondition>(s, text);
  });
}

// Zahl, Name, and with calculated the column K (kind 4, "Sieben"); each kept
// column carries its values over from its place before.
TVlnFieldSpecList Columns(bool calculated, bool carried) {
  TVlnFieldSpecList columns = {
      VlnMakeFieldSpec("Zahl", kTypeLongInt, 0, 0, "", "", carried ? 1 : 0),
      VlnMakeFieldSpec("Name", kTypeString, 10, 0, "", "", carried ? 2 : 0),
  };
  if (calculated) columns.push_back(VlnMakeFieldSpec("K", kTypeLongInt, 0, kFlagCalculated, "", "@Sieben"));
  return columns;
}

const TVlnCheckSpecList kPositive = {{"R1", u"@Positiv"}};
const TVlnCheckSpecList kNoRules = {};

class TableRuleFacts : public SchemaSessionTest {
 protected:
  void SetUp() override {
    RegisterRuleFactories();
    SchemaSessionTest::SetUp();
    Services()->SetSolver(new IntegerSolver);
  }
  void TearDown() override {
    SchemaSessionTest::TearDown();
    UnregisterFactories();
  }

  // The table without rules, open, and two records appended (the second on
  // the kept answer), both of which the rules added later let stand; its
  // slot, or 0.
  int CreateWithoutRules() {
    if (Create(kTable, Columns(false, false)) != 0) return 0;
    const int slot = Open(kTable);
    if (slot <= 0 || AppendZahl(slot, 1) != 1 || AppendZahl(slot, 2) != 2) return 0;
    return slot;
  }

  int16_t Restructure(int slot, bool calculated, const TVlnCheckSpecList& checks) {
    return session->AlterTable(slot, "", nullptr, nullptr, &checks, nullptr, Columns(calculated, true), 0, 5, u"",
                               temNone);
  }

  // Appended through the table itself: the new record number or the error.
  int32_t AppendZahl(int slot, int32_t zahl) {
    TVlnTable& table = *Table(slot);
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
    table.PutIntegerOf(record.data(), kZahl, zahl, false);
    return table.AppendRecord(record.data(), nullptr);
  }

  // Appended through an accessor, which calculates before it stores; the
  // stored K, or the error.
  int32_t PostAndReadK(int slot, int32_t zahl) {
    TVlnAccessor accessor(static_cast<uint16_t>(session->Services()->SessionNumber()), "Regeln",
                          static_cast<uint16_t>(slot));
    if (int16_t status = accessor.Append(); status < 0) return status;
    TVlnTable& table = *Table(slot);
    table.PutIntegerOf(accessor.GetRecordBuffer(), kZahl, zahl, false);
    if (int16_t status = accessor.Post(); status < 0) return status;
    std::vector<uint8_t> stored(static_cast<size_t>(table.GetRecordSize()) + 1, 0);
    if (int16_t status = table.ReadRecord(table.GetRecordCount(), stored.data()); status < 0) return status;
    int32_t k = 0;
    table.GetIntegerOf(stored.data(), table.FindColumnByName("K"), k);
    return k;
  }
};

TEST_P(TableRuleFacts, ARuleGivenToTheOpenTablesDataFileIsSeenOnTheNextAppend) {
  const int slot = CreateWithoutRules();
  ASSERT_GT(slot, 0);
  // A rule the table holds no evaluating object for: a record is never
  // written past it.
  ASSERT_EQ(Table(slot)->DataFile()->AddConstraint("R1", u"@Positiv"), 0);
  Services()->ClearError();
  EXPECT_EQ(AppendZahl(slot, 5), -vleNotSupported);
  EXPECT_EQ(Table(slot)->GetRecordCount(), 2);
}

TEST_P(TableRuleFacts, RulesAndCalculatedColumnsAddedOrRemovedByARestructureApplyToTheNextAppend) {
  const int slot = CreateWithoutRules();
  ASSERT_GT(slot, 0);

  // A check rule and a calculated column come; the same table object stays
  // in the slot.
  TVlnTable* before = Table(slot);
  ASSERT_EQ(Restructure(slot, true, kPositive), 0) << Services()->GetErrorText();
  ASSERT_EQ(Table(slot), before);
  Services()->ClearError();
  EXPECT_EQ(AppendZahl(slot, -3), -167);
  EXPECT_EQ(Table(slot)->GetRecordCount(), 2);
  EXPECT_EQ(PostAndReadK(slot, 4), 7);
  EXPECT_EQ(Table(slot)->GetRecordCount(), 3);

  // The calculated column goes, the rule stays.
  ASSERT_EQ(Restructure(slot, false, kPositive), 0) << Services()->GetErrorText();
  EXPECT_LE(Table(slot)->FindColumnByName("K"), 0);
  EXPECT_EQ(AppendZahl(slot, -4), -167);
  EXPECT_EQ(AppendZahl(slot, 5), 4);

  // Both gone: nothing is refused any more.
  ASSERT_EQ(Restructure(slot, false, kNoRules), 0) << Services()->GetErrorText();
  EXPECT_EQ(AppendZahl(slot, -5), 5);
  EXPECT_EQ(AppendZahl(slot, -6), 6);

  // And back again, a calculated column alone.
  ASSERT_EQ(Restructure(slot, true, kNoRules), 0) << Services()->GetErrorText();
  EXPECT_EQ(PostAndReadK(slot, -7), 7);
}

TEST_P(TableRuleFacts, ARestructureByAnotherProcessIsSeenWhenTheTableIsOpenedAgain) {
  const int slot = CreateWithoutRules();
  ASSERT_GT(slot, 0);
  // The child opens the database itself: this session lets it go first.
  session->CloseDatabase();
  const std::string where = location;
  const int kind = GetParam();
  ThvChildProcess child([where, kind](ThvChildProcess&) {
    RegisterRuleFactories();
    ChildSession theirs(where, kind);
    if (!theirs.Opened()) return 1;
    theirs.Session().Services()->SetSolver(new IntegerSolver);
    const int theirSlot = OpenWithFlags(theirs.Session(), kTable);
    if (theirSlot <= 0) return 2;
    if (theirs.Session().AlterTable(theirSlot, "", nullptr, nullptr, &kPositive, nullptr, Columns(true, true), 0, 5,
                                    u"", temNone) != 0)
      return 3;
    return theirs.Session().CloseTable(theirSlot, false, true) == 0 ? 0 : 4;
  });
  ASSERT_EQ(child.Join(), 0);

  OpenDatabase();
  // The database opened anew starts without the solver.
  if (!Services()->Solver()) Services()->SetSolver(new IntegerSolver);
  const int again = Open(kTable);
  ASSERT_GT(again, 0);
  Services()->ClearError();
  EXPECT_EQ(AppendZahl(again, -3), -167);
  EXPECT_EQ(Table(again)->GetRecordCount(), 2);
  EXPECT_EQ(PostAndReadK(again, 3), 7);
  EXPECT_EQ(Table(again)->GetRecordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TableRuleFacts, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
