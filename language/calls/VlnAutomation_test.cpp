// The automation call path with a test implementation of the automation
// interface: names looked up, arguments converted and passed last first,
// property puts with the new value, results converted back, and the errors
// of an empty object, an unknown name, a failed call and a result type the
// language cannot hold.
#include "language/calls/VlnAutomation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/hvCodePage.h"
#include "language/coder/testsupport/CoderTestSession.h"
#include "language/solver/VlnCoreSolver.h"

namespace {

// Stands in for a host's object. GetDispatchId turns a name into a number, Invoke acts on that
// number, and the last call's kind and arguments are kept for the tests to inspect.
class TestAutomation : public IVlnAutomationObject {
 public:
  bool GetDispatchId(const std::u16string& name, int32_t& id) override {
    const std::u16string names[] = {u"Add", u"Caption", u"Broken", u"Odd", u"Child", u"Today"};
    for (int32_t i = 0; i < 6; ++i)
      if (names[i] == name) {
        // The id is the name's position plus one, so "Caption" at index 1 becomes 2. The cases in
        // Invoke rely on this order; moving a name means renumbering them.
        id = i + 1;
        return true;
      }
    return false;
  }
  int32_t Invoke(int32_t id, TVlnAutomationCall kind, const std::vector<TVlnAutomationValue>& arguments,
                 TVlnAutomationValue& result, std::u16string& message) override {
    // Recorded before the switch, so a call that fails leaves its trace as well.
    lastKind = kind;
    lastArguments = arguments;
    switch (id) {
      case 1:  // Add(a, b): a - b * 10, to show the order
        result.Type = avInteger;
        // Add(5, 2) arrives as {2, 5}, so this computes 5 - 2 * 10 = -15. Arguments in written
        // order would give 2 - 5 * 10 = -48, which makes a wrong order visible.
        result.Integer = arguments.at(1).Integer - arguments.at(0).Integer * 10;
        return 0;
      case 2:
        // A put stores the new value and leaves result as it came; the test expects such an
        // assignment to evaluate to "none".
        if (kind == TVlnAutomationCall::PropertyPut) {
          caption = arguments.at(0).Text;
          return 0;
        }
        result.Type = avString;
        result.Text = caption;
        return 0;
      case 3:
        message = u"kaputt";
        // A nonzero status marks the call as failed; the message set above is what the Errors test
        // finds behind E165.
        return -2147352567;
      case 4:
        // The call itself succeeds, but 13 is not among the known type numbers, so the failure
        // comes from VlnFromAutomation as 164.
        result.Type = 13;  // an unknown interface
        return 0;
      case 5:
        result.Type = avDispatch;
        result.Object = std::make_shared<TestAutomation>();
        return 0;
      default:
        // Reached by id 6, "Today". The half day shows that the fraction survives the conversion.
        result.Type = avDate;
        result.Real = 45000.5;
        return 0;
    }
  }
  TVlnAutomationCall lastKind = TVlnAutomationCall::Method;
  std::vector<TVlnAutomationValue> lastArguments;
  std::u16string caption = u"Anfang";
};

class AutomationTest : public ::testing::Test {
 protected:
  // The variable in the store and the fixture share one object, so a test can evaluate text and
  // then look at what the object received.
  void SetUp() override {
    ole = session.Store().AddSingle("ole", false, ValueType::OleObject);
    solver = std::make_unique<TVlnCoreSolver>(*session.services);
    object = std::make_shared<TestAutomation>();
    TVlnVariant v;
    VlnVarSetOleObject(v, object, false);
    ASSERT_EQ(session.Store().AssignVariable(ole, v), 0);
  }
  // Folds outcome and value into one string, so a single comparison covers both. The sign of the
  // error picks the prefix: "C" for negative codes, "E" with the solver's error text for positive
  // ones.
  std::string Value(const std::u16string& text, bool executing = true) {
    TVlnVariant v;
    const int error = session.Evaluate(*solver, text, v, executing);
    if (error < 0) return "C" + std::to_string(error);
    if (error > 0) return "E" + std::to_string(error) + " " + hvWideToAnsi(solver->ErrorText);
    if (v.VType == ValueType::OleObject) return v.Intf ? "O:object" : "O:empty";
    if (v.VType == ValueType::None) return "none";
    if (v.VType == ValueType::String) return "S:" + hvWideToAnsi(v.Str);
    return VlnVarToStr(v);
  }

  CoderTestSession session;
  std::unique_ptr<TVlnCoreSolver> solver;
  std::shared_ptr<TestAutomation> object;
  int ole = 0;
};

TEST_F(AutomationTest, CallsAndConversions) {
  EXPECT_EQ(Value(u"ole.Add(5, 2)"), "-15") << "the last argument comes first";
  EXPECT_EQ(object->lastKind, TVlnAutomationCall::Method);
  ASSERT_EQ(object->lastArguments.size(), 2u);
  // Integer arguments travel as avInt64 whatever their size, as VlnToAutomation has one integer
  // form.
  EXPECT_EQ(object->lastArguments[0].Type, avInt64);
  EXPECT_EQ(Value(u"ole.Caption"), "S:Anfang");
  EXPECT_EQ(object->lastKind, TVlnAutomationCall::PropertyGet);
  EXPECT_EQ(Value(u"ole.Caption := 'neu' + 'er'"), "none");
  EXPECT_EQ(object->lastKind, TVlnAutomationCall::PropertyPut);
  EXPECT_EQ(object->caption, u"neuer");
  EXPECT_EQ(Value(u"ole.Child"), "O:object");
  EXPECT_EQ(Value(u"ole.Today"), "45000.5");
  // Add would yield an integer, but its type is known only from a real call; without one the
  // result stays an empty object.
  EXPECT_EQ(Value(u"ole.Add(5, 2)", false), "O:empty") << "nothing called without execution";
}

TEST_F(AutomationTest, Errors) {
  EXPECT_EQ(Value(u"ole.Missing"), "E136 Missing");
  EXPECT_EQ(Value(u"ole.Broken"), "E165 kaputt");
  EXPECT_EQ(Value(u"ole.Odd"), "E164 OLE type 13");
  TVlnVariant empty;
  VlnVarSetOleObject(empty, nullptr, false);
  // Replaces the object set in SetUp with an empty one. The error text is empty too, which is why
  // the expected string ends in a blank.
  ASSERT_EQ(session.Store().AssignVariable(ole, empty), 0);
  EXPECT_EQ(Value(u"ole.Caption"), "E133 ");
}

TEST(AutomationValues, Conversions) {
  TVlnVariant v;
  VlnVarSetDate(v, 693594 + 2);
  EXPECT_EQ(VlnToAutomation(v).Type, avDate);
  EXPECT_EQ(VlnToAutomation(v).Real, 2.0);
  VlnVarSetString(v, u"x", false);
  EXPECT_EQ(VlnToAutomation(v).Text, u"x");
  std::u16string text;
  // The variant still holds the string "x" on the first pass, so this also shows that the old type
  // is replaced.
  for (uint16_t type : {avSmallInt, avInteger, avBoolean, avShortInt, avByte, avWord, avLongWord, avInt64}) {
    TVlnAutomationValue a;
    a.Type = type;
    a.Integer = 7;
    ASSERT_EQ(VlnFromAutomation(a, v, text), 0);
    EXPECT_EQ(v.VType, ValueType::Integer);
  }
  for (uint16_t type : {avSingle, avDouble, avCurrency, avDate}) {
    TVlnAutomationValue a;
    a.Type = type;
    ASSERT_EQ(VlnFromAutomation(a, v, text), 0);
    EXPECT_EQ(v.VType, ValueType::Float);
  }
  TVlnAutomationValue odd;
  // avNull has a number in the enum but no case in VlnFromAutomation, so it is reported by its
  // number, 1.
  odd.Type = avNull;
  EXPECT_EQ(VlnFromAutomation(odd, v, text), 164);
  EXPECT_EQ(text, u"OLE type 1");
}

}  // namespace
