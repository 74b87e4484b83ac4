// Calls of members of language objects through coder and solver: property
// reads and assignments, methods with by-value, by-reference and omitted
// arguments, the errors of wrong counts, kinds and types, invalid and null
// objects, failing members, and the session's "Error" object of the
// "Exception" class.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/hvCodePage.h"
#include "language/coder/testsupport/CoderTestSession.h"
#include "language/external/VlnExternalCalls.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/objects/VlnExceptionClass.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/external/testsupport/TestExternalFolder.h"

namespace {

// By position in a member's signature, the first entry describes the result and the later ones the
// arguments. A reference of 1 marks a by-reference parameter, as for b of Add.
TEasyMemberSignature Sig(const char* name, uint16_t type, uint8_t reference = 0) {
  TEasyMemberSignature s;
  s.Name = name;
  s.TypeCode = type;
  s.ReferenceKind = reference;
  return s;
}

// The required count leaves out the result entry: Add has three signature entries and requires 2
// arguments, Greet has three as well and requires 1, which makes times optional.
TMemberAttributes Member(int32_t n, const char* name, uint8_t property, std::vector<TEasyMemberSignature> signature,
                         int32_t required) {
  TMemberAttributes m;
  m.Number = n;
  m.Name = name;
  m.PropertyFlag = property;
  m.Signature = std::move(signature);
  m.RequiredCount = required;
  return m;
}

// Wert: an integer property.  Add(a; var b): b becomes a + b, the result
// a * 2.  Greet(name [; times]): the name, times times (an omitted count is
// 0, which gives the name once).  Fail: refuses with status -45.
class TRechner : public TEasyObject {
 public:
  using TEasyObject::TEasyObject;
  // The member numbers are those given in TRechnerClass. Entry 0 of the frame takes the result and
  // the arguments start at entry 2, so a second argument is entry 3. The call counter goes up
  // before the member is chosen, so a refused call counts too.
  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool, uint8_t read) override {
    ++calls;
    switch (member) {
      // Member 0 delivers the object's own text, here the name that follows the status in "E45
      // Rechner". It is written only into a wide text entry and needs its closing zero.
      case 0: {
        TUserStackEntry* r = frame.Entry(0);
        if (r && r->Type == kUserStackWideText) {
          const std::u16string t = u"Rechner";
          std::copy(t.begin(), t.end(), r->Text);
          r->Text[t.size()] = 0;
        }
        return 0;
      }
      // One member serves both directions of the property: a read puts the value into entry 0, a
      // write takes the new value from entry 2, where a method has its first argument.
      case 1:
        if (read)
          frame.Entry(0)->Integer = wert;
        else
          wert = frame.Entry(2)->Integer;
        return 0;
      case 2: {
        const int64_t a = frame.Entry(2)->Integer;
        // The sum changes only the frame; the variable gets it when the caller copies the entry
        // back. With a = 3 and b = 5 entry 3 holds 8 and entry 0 holds 6.
        frame.Entry(3)->Integer += a;
        frame.Entry(0)->Integer = a * 2;
        return 0;
      }
      case 3: {
        std::u16string name(frame.Entry(2)->Text);
        std::u16string text = name;
        // The text already holds the name once, so the count starts at 1: a times of 3 appends
        // twice, while 0 and 1 append nothing.
        for (int64_t i = 1; i < frame.Entry(3)->Integer; ++i) text += name;
        TUserStackEntry* r = frame.Entry(0);
        // A long text is cut to one character less than the entry's room, which leaves the place
        // for the closing zero.
        const size_t n = std::min(text.size(), r->TextRoom - 1);
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), r->Text);
        r->Text[n] = 0;
        return 0;
      }
      default:
        // The negative status comes back from the evaluation as the positive error 45.
        return -45;
    }
  }
  // Tests rely on this start value, both for the first read and to show that an assignment without
  // execution changed nothing.
  int64_t wert = 7;
  int calls = 0;
};

// The signature of Wert has the result entry alone, and the assignment gets along with it too. The
// names and counts here must stay in step with the entries that TRechner::Invoke reads.
class TRechnerClass : public TEasyObjectClass {
 public:
  TRechnerClass()
      : TEasyObjectClass("Rechner",
                         {Member(1, "Wert", 1, {Sig("", ValueType::Integer)}, 0),
                          Member(2, "Add", 0,
                                 {Sig("", ValueType::Integer), Sig("a", ValueType::Integer),
                                  Sig("b", ValueType::Integer, 1)},
                                 2),
                          Member(3, "Greet", 0,
                                 {Sig("", ValueType::String), Sig("name", ValueType::String),
                                  Sig("times", ValueType::Integer)},
                                 1),
                          Member(4, "Fail", 0, {Sig("", ValueType::Integer)}, 0)},
                         "") {}
  TEasyObject* CreateObject(uint16_t session, uint16_t classId) override { return new TRechner(session, classId); }
};

// A function library: Twice(a) gives a * 2; Refuse gives status -45.
class TRechLibrary : public TEasyObject {
 public:
  using TEasyObject::TEasyObject;
  // The frame has the same layout as for an object's method: the result is entry 0 and the first
  // argument entry 2. Member 0 again supplies the text for error messages.
  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool, uint8_t) override {
    if (member == 0) {
      TUserStackEntry* r = frame.Entry(0);
      if (r && r->Type == kUserStackWideText) {
        const std::u16string t = u"Bibliothek";
        std::copy(t.begin(), t.end(), r->Text);
        r->Text[t.size()] = 0;
      }
      return 0;
    }
    if (member == 1) {
      frame.Entry(0)->Integer = frame.Entry(2)->Integer * 2;
      return 0;
    }
    return -45;
  }
};

// Unlike the members of Rechner, these functions are called by their bare names, as in Twice(21),
// with no object variable in front.
class TRechLibraryClass : public TEasyObjectClass {
 public:
  TRechLibraryClass()
      : TEasyObjectClass(":Rech",
                         {Member(1, "Twice", 0, {Sig("", ValueType::Integer), Sig("a", ValueType::Integer)}, 1),
                          Member(2, "Refuse", 0, {Sig("", ValueType::Integer)}, 0)},
                         "") {}
  TEasyObject* CreateObject(uint16_t session, uint16_t classId) override {
    return new TRechLibrary(session, classId);
  }
};

// Each test starts with r holding a fresh Rechner object and n holding 5. The classes are
// registered first, because the type of r and the object itself both need the class number.
class MemberCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnRegisterEasyClass(std::make_unique<TRechnerClass>());
    VlnRegisterEasyClass(std::make_unique<TRechLibraryClass>());
    classId = VlnEasyClasses().FindByName("Rechner");
    ASSERT_GT(classId, 0);
    auto& store = session.Store();
    r = store.AddSingle("r", false, static_cast<uint16_t>(classId));
    n = store.AddSingle("n", false, ValueType::Integer);
    solver = std::make_unique<TVlnCoreSolver>(*session.services);
    // The object lives in the solver's table and r holds just its handle. That is why the solver
    // is made before the variable gets its value, and why r can outlast the object in the Errors
    // test.
    handle = solver->Objects().NewObject(classId);
    ASSERT_GT(handle, 0);
    TVlnVariant object;
    VlnVarSetOrdinal(object, static_cast<uint16_t>(classId), handle, false);
    ASSERT_EQ(store.AssignVariable(r, object), 0);
    Set(n, 5);
  }
  // Looks the object up by its handle at each use, so it is meant for the time the object lives:
  // Errors uses it for the last time before FreeObject.
  TRechner& Object() { return *dynamic_cast<TRechner*>(solver->Objects().ObjectOfHandle(handle)); }
  void Set(int variable, int64_t value) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, value);
    ASSERT_EQ(session.Store().AssignVariable(variable, v), 0);
  }
  // Reads the store directly instead of evaluating "n", so a written-back argument is checked
  // without help from the solver.
  int64_t Get(int variable) {
    TVlnVariant v;
    int error = 0;
    session.Store().ReadVariable(variable, 3, error, v);
    return v.Num;
  }
  // The value as "I:5" / "S:text" / "null", or "E<n> <text>"; "C<status>"
  // when the coder refuses the text.
  std::string Value(const std::u16string& text, bool executing = true) {
    TVlnVariant v;
    // The sign tells the two stages apart: negative is the coder's status, positive the solver's
    // error. The blank after the error number is there even when the error text is empty, hence
    // "E177 " in the tests. Null is checked before the type, because a null value still has one.
    const int error = session.Evaluate(*solver, text, v, executing);
    if (error < 0) return "C" + std::to_string(error);
    if (error > 0) return "E" + std::to_string(error) + " " + hvWideToAnsi(solver->ErrorText);
    if (VlnVarIsNull(v)) return "null";
    if (v.VType == ValueType::String) return "S:" + hvWideToAnsi(v.Str);
    return "I:" + std::to_string(v.Num);
  }

  // The solver is built on the session's services, so it is declared after the session: members
  // are destroyed in reverse order and the solver goes first.
  CoderTestSession session;
  std::unique_ptr<TVlnCoreSolver> solver;
  int classId = 0, r = 0, n = 0;
  uint16_t handle = 0;
};

TEST_F(MemberCallsTest, PropertiesAndMethods) {
  EXPECT_EQ(Value(u"r.Wert"), "I:7");
  EXPECT_EQ(Value(u"r.Wert + 1"), "I:8");
  EXPECT_EQ(Value(u"r.Wert := 41"), "null");
  EXPECT_EQ(Object().wert, 41);
  EXPECT_EQ(Value(u"r.Wert"), "I:41");
  // by value and by reference: n is written back after the call
  EXPECT_EQ(Value(u"r.Add(3, n)"), "I:6");
  // n started at 5 and a was 3.
  EXPECT_EQ(Get(n), 8);
  // The inner call has a = 1, raises n from 8 to 9 and returns 2. The outer call then adds this 2
  // to the n already written back, giving 11, and returns 4. Reading the outer n before the inner
  // call would end at 10.
  EXPECT_EQ(Value(u"r.Add(r.Add(1, n), n)"), "I:4") << "nested calls write back in turn";
  EXPECT_EQ(Get(n), 8 + 1 + 2);
  // an omitted optional argument arrives as 0
  EXPECT_EQ(Value(u"r.Greet('ab')"), "S:ab");
  EXPECT_EQ(Value(u"r.Greet('ab', 3)"), "S:ababab");
  EXPECT_EQ(Value(u"r.Greet(12)"), "S:12") << "a number converts to the string parameter";
}

TEST_F(MemberCallsTest, Errors) {
  const int before = Object().calls;
  EXPECT_EQ(Value(u"r.Add(3)"), "E177 ") << "a required argument missing";
  EXPECT_EQ(Value(u"r.Add(3, 4)"), "E89 ") << "a by-reference argument must be a variable";
  // Only the number is compared here, the text behind it is left open.
  EXPECT_EQ(Value(u"r.Add(3, n, 1)").substr(0, 3), "E56") << "a surplus argument";
  EXPECT_EQ(Object().calls, before) << "no call after an argument error";
  // This call does reach Invoke, so the status is the object's own and not the solver's argument
  // check.
  EXPECT_EQ(Value(u"r.Fail"), "E45 Rechner") << "a refusing member: its status and the object's text";
  // a freed object and no object
  ASSERT_TRUE(solver->Objects().FreeObject(handle));
  EXPECT_EQ(Value(u"r.Wert"), "E133 ");
  TVlnVariant none;
  // Handle 0 with the null flag is a variable without an object, reported as 126. The stale handle
  // above is a different case with its own number, 133.
  VlnVarSetOrdinal(none, static_cast<uint16_t>(classId), 0, true);
  ASSERT_EQ(session.Store().AssignVariable(r, none), 0);
  EXPECT_EQ(Value(u"r.Wert"), "E126 ");
}

// Without execution an expression still yields a value of its type: the method's integer result is
// 0 and an assignment is null, as when it runs. The object, its counter and n stay untouched.
TEST_F(MemberCallsTest, WithoutExecutionNothingRuns) {
  const int before = Object().calls;
  EXPECT_EQ(Value(u"r.Add(3, n)", false), "I:0");
  EXPECT_EQ(Value(u"r.Wert := 99", false), "null");
  EXPECT_EQ(Object().calls, before);
  EXPECT_EQ(Object().wert, 7);
  EXPECT_EQ(Get(n), 5);
}

TEST_F(MemberCallsTest, LibraryFunctions) {
  EXPECT_EQ(Value(u"Twice(21)"), "I:42");
  // The inner call gives 4, the outer 8, and the addition makes 9.
  EXPECT_EQ(Value(u"Twice(Twice(2)) + 1"), "I:9");
  EXPECT_EQ(Value(u"Twice()").substr(0, 4), "E177");
  EXPECT_EQ(Value(u"Refuse"), "E45 Bibliothek");
  EXPECT_EQ(Value(u"Twice(21)", false), "I:0") << "not called without execution";
}

// Native functions of the external-call table: by value, by reference
// written back, and an entry point that is missing.
TEST_F(MemberCallsTest, ExternalFunctions) {
  auto& calls = VlnExternalCallsOf(*session.services);
  calls.SetBaseDirectory(TestExternalFolder());
  // The first native type is the result and the rest are arguments, all of them required. A result
  // of tntNone gets type code 0, which makes the call's value null.
  auto declare = [&](const std::string& name, std::vector<TVlnNativeType> natives, bool reference) {
    TExternalDeclaration d;
    d.Name = name;
    d.Signature.resize(natives.size());
    for (size_t i = 0; i < natives.size(); ++i)
      d.Signature[i].TypeCode = natives[i] == tntNone ? 0 : ValueType::Integer;
    // Entry 0 is the result, so this marks the first argument as by reference.
    if (reference) d.Signature[1].ReferenceKind = 1;
    d.RequiredCount = static_cast<int32_t>(natives.size() - 1);
    ASSERT_EQ(calls.DeclareFunction("VlnTestExt.dll", d, static_cast<int>(natives.size() - 1), natives), 1);
  };
  declare("AddI4", {tntI4, tntI4, tntI4}, false);
  declare("IncI4", {tntNone, tntI4}, true);
  // Declaring a missing entry point still has to return 1; the failure shows at the call, as error
  // 119 with the function's name.
  declare("NoSuchEntry", {tntI4, tntI4}, false);
  EXPECT_EQ(Value(u"AddI4(40, 2)"), "I:42");
  EXPECT_EQ(Value(u"AddI4(40)"), "E177 ");
  EXPECT_EQ(Value(u"IncI4(n)"), "null");
  EXPECT_EQ(Get(n), 6) << "written back";
  EXPECT_EQ(Value(u"IncI4(5)"), "E89 ");
  EXPECT_EQ(Value(u"NoSuchEntry(1)"), "E119 NoSuchEntry");
}

// The output opcode hands its argument's code to the print hook while
// executing; the hook's failure is the evaluation's error.
TEST_F(MemberCallsTest, PrintHandsItsCodeToTheHook) {
  std::vector<TVlnCode> printed;
  int status = 0;
  // The status is captured by reference, so the test can make the same hook fail later on.
  solver->PrintHook = [&](const TVlnCode& code, TVlnDbContext*) {
    printed.push_back(code);
    return status;
  };
  TVlnCode argument;
  // The argument is compiled on its own to have something to compare with: the hook must get
  // exactly this code, without the Print around it.
  ASSERT_EQ(session.Compile(u"n + 1", 0, argument), 0);
  EXPECT_EQ(Value(u"Print(n + 1)").substr(0, 2), "S:");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], argument);
  Value(u"Print(n + 1)", false);
  EXPECT_EQ(printed.size(), 1u) << "not without execution";
  status = -99;
  EXPECT_EQ(Value(u"Print(n)").substr(0, 3), "E99");
}

// The "Error" variable of the session holds an "Exception" object that the
// solver's error operations keep up to date.
TEST_F(MemberCallsTest, TheErrorObject) {
  ASSERT_GT(session.Store().FindGlobal("Error"), 0);
  ASSERT_NE(solver->ErrorObject(), nullptr);
  // SetError keeps the engine message with its argument as the text.
  solver->SetError(88, u"Kunden");
  EXPECT_EQ(solver->ErrorObject()->Number(), 88);
  // Number and Nummer are two names of one value, as are Description and Beschreibung, Message and
  // Meldung below.
  EXPECT_EQ(Value(u"Error.Number"), "I:88");
  EXPECT_EQ(Value(u"Error.Nummer"), "I:88");
  std::string message = VlnErrorMessage(88).value_or("");
  // The message of 88 has to contain a %s: without one, find returns npos and replace throws.
  message.replace(message.find("%s"), 2, "Kunden");
  EXPECT_EQ(Value(u"Error.Description"), "S:" + message);
  // An object holding 88 and the text 'Kunden': the message of 88 with it.
  solver->SetErrorText(88, u"Kunden");
  // After SetErrorText the description is the bare text, while Message is still built from the
  // number and that text. After SetError both would read alike.
  EXPECT_EQ(Value(u"Error.Beschreibung"), "S:Kunden");
  EXPECT_EQ(Value(u"Error.Message"), "S:" + message);
  EXPECT_EQ(Value(u"Error.Meldung"), "S:" + message);
  solver->SetErrorText(212, u"eigener Text");
  EXPECT_EQ(Value(u"Error.Description"), "S:eigener Text");
  EXPECT_EQ(Value(u"Error.Message"), "S:") << "no engine message beyond 188";
  solver->SetError(0, u"");
  EXPECT_EQ(Value(u"Error.Number"), "I:0");
  EXPECT_EQ(Value(u"Error.Description"), "S:");
  // The assignment is accepted without an error and evaluates to null, but has no effect, as the
  // next read shows.
  EXPECT_EQ(Value(u"Error.Number := 5"), "null");
  EXPECT_EQ(Value(u"Error.Number"), "I:0") << "the members cannot be written";
}

}  // namespace
