/*
 * Checks how a text and a table level lead to a calculation or condition of the right kind, and
 * what happens when no factory is there. The fixture fills the process-wide registry with fake
 * factories before each of its tests and empties it afterwards, so a test may clear entries
 * without disturbing the next one. Results are judged by the object returned and by the error
 * state of the session services, which a test clears between steps that each expect an error.
 */
#include "engine/relations/relation/VlnCalculation.h"

#include <gtest/gtest.h>

#include "engine/relations/testsupport/FakeCalculations.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"

namespace {

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFakeFactories(); }
  void TearDown() override { UnregisterFactories(); }

  TVlnServices services{1};
};

struct KindCase {
  std::u16string text;
  int level;
  int kind;
  std::u16string body;
};

// The "@" rule and the table level choose the kind.
const KindCase kKindCases[] = {
    {u"@a + b", 5, kVlnLanguageKind, u"a + b"},
    {u"a + b", 5, kVlnSqlKind, u"a + b"},
    {u"a + b", 4, kVlnLanguageKind, u"a + b"},
    {u"a + b", 1, kVlnLanguageKind, u"a + b"},
    {u"@a", 3, kVlnLanguageKind, u"a"},
    {u"", 5, kVlnSqlKind, u""},
    {u"", 4, kVlnLanguageKind, u""},
    {u"@", 5, kVlnLanguageKind, u""},
    {u"@@x", 5, kVlnLanguageKind, u"@x"},
    {u" @x", 5, kVlnSqlKind, u" @x"},
};

TEST_F(FactoryTest, KindFollowsTheAtRuleAndTheLevel) {
  for (const KindCase& c : kKindCases) {
    // The units are narrowed one by one for the trace message, which is enough because the case
    // texts are plain ASCII.
    SCOPED_TRACE(std::to_string(c.level) + " " + std::string(c.text.begin(), c.text.end()));
    auto calculation = VlnCreateCalculation(&services, c.text, c.level);
    ASSERT_NE(calculation, nullptr);
    EXPECT_EQ(calculation->Kind(), c.kind);
    EXPECT_EQ(calculation->Text, c.body);
    EXPECT_EQ(calculation->Services, &services);
    EXPECT_EQ(calculation->TableSlot, 0);

    auto condition = VlnCreateCondition(&services, c.text, c.level);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->Kind(), c.kind);
    EXPECT_EQ(condition->Text, c.body);
  }
  // One look at the end covers all cases, since nothing in the loop clears an error.
  EXPECT_EQ(services.ErrorLevel(), kVlnNoError);
}

TEST_F(FactoryTest, AMissingFactoryRecordsAnErrorAndGivesNothing) {
  // nullptr becomes an empty std::function and clears just this entry. Each table keeps its other
  // kind, which is why the same text "a" fails at level 5 and still succeeds at level 4.
  VlnRegisterCalculationFactory(kVlnSqlKind, nullptr);
  VlnRegisterConditionFactory(kVlnLanguageKind, nullptr);

  EXPECT_EQ(VlnCreateCalculation(&services, u"a", 5), nullptr);
  EXPECT_EQ(services.ErrorNumber(), -vleNotSupported);
  services.ClearError();
  EXPECT_NE(VlnCreateCalculation(&services, u"a", 4), nullptr);
  EXPECT_EQ(services.ErrorLevel(), kVlnNoError);

  EXPECT_EQ(VlnCreateCondition(&services, u"@a", 5), nullptr);
  EXPECT_EQ(services.ErrorNumber(), -vleNotSupported);

  // Without services there is nowhere to record; still nothing, no crash.
  EXPECT_EQ(VlnCreateCondition(nullptr, u"a", 3), nullptr);
  EXPECT_EQ(VlnCallCalculationFactory(kVlnSqlKind, nullptr, u"x"), nullptr);
}

TEST_F(FactoryTest, OnlyKindsZeroAndOneExist) {
  auto factory = [](TVlnServices* s, const std::u16string& t) { return std::make_unique<FakeCalculation>(s, t, 0); };
  EXPECT_FALSE(VlnRegisterCalculationFactory(2, factory));
  EXPECT_FALSE(VlnRegisterCalculationFactory(-1, factory));
  EXPECT_EQ(VlnCallCalculationFactory(2, &services, u"x"), nullptr);
  EXPECT_EQ(services.ErrorNumber(), -vleNotSupported);
  services.ClearError();
  EXPECT_EQ(VlnCallConditionFactory(-1, &services, u"x"), nullptr);
  EXPECT_EQ(services.ErrorNumber(), -vleNotSupported);
}

// This is a plain TEST, so the fixture's SetUp does not run. It holds in whatever order the tests
// run because TearDown empties the registry after each fixture test.
TEST(FactoryRegistry, NothingIsRegisteredBeforeTheExplicitCalls) {
  TVlnServices services(1);
  EXPECT_EQ(VlnCreateCalculation(&services, u"@x", 5), nullptr);
  EXPECT_EQ(VlnCreateCondition(&services, u"x", 5), nullptr);
  EXPECT_EQ(services.ErrorNumber(), -vleNotSupported);
}

TEST_F(FactoryTest, ConditionCopiesKeepServicesAndText) {
  auto condition = VlnCreateCondition(&services, u"x > 1", 5);
  // Preparing the original first makes the last check meaningful: the copy constructor passes over
  // TableSlot, so the clone must start at 0 again.
  condition->Prepare(7);
  auto clone = condition->Clone();
  EXPECT_EQ(clone->Kind(), kVlnSqlKind);
  EXPECT_EQ(clone->Text, u"x > 1");
  EXPECT_EQ(clone->Services, &services);
  EXPECT_EQ(clone->TableSlot, 0);
}

}  // namespace
