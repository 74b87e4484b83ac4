// Native classes made from class modules (members: the module's data, then
// its procedures), their objects' member variables, and host classes whose
// members reach the application's callback.
#include <gtest/gtest.h>

#include "language/compiler/testsupport/CompilerTestSession.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/objects/VlnNativeClasses.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/solver/VlnCoreSolver.h"

namespace {

// Tests native classes from three sides: the member list read from a compiled module, objects
// invoked directly with hand-built frames, and program text run by the solver. CompileClassModule
// adds the module to the session's store and compiles it; the compiler reports the class through
// its hook, which registers it while the compilation is still running. Host classes are tested
// without this fixture, through a callback that records its calls. Both kinds go into the shared
// class registry, so a test must find its class by the returned id.
class NativeClassTest : public ::testing::Test {
 protected:
  // Compiles the class module "Kreis.mod" as module 1 of the store; the
  // class's id, or 0.
  int CompileClassModule(const std::string& text) {
    VlnVariables::TVlnVariables& store = session.db.Store();
    int error = 0;
    // Added as an ordinary module. Compiling the "class" line is what makes it a class module,
    // which the first test confirms from the unit's record.
    const int unit = store.AddUnit("Kreis.mod", "/src/Kreis.mod", error, kVlnUnitModule, "", "");
    EXPECT_GT(unit, 0);
    store.BeginUnit(unit);
    int id = 0;
    // Stores the id and also returns it to the compiler. The id stays 0 when no class is reported
    // or the name is already taken.
    session.compiler->ClassHook = [&](const std::string& name) { return id = VlnRegisterNativeClass(name, unit, store); };
    session.compiler->Clear();
    session.compiler->SetModuleMode(true);
    EXPECT_EQ(session.compiler->CompileText(text, true, "/src/Kreis.mod"), 0)
        << hvWideToAnsi(session.db.services->GetErrorTextW());
    return id;
  }

  CompilerTestSession session;
};

// Two data members and three procedures. Between them they cover a method with a result, one with
// a reference and a value parameter, and one with neither result nor parameters.
const char* const kKreis =
    "class\n"
    "dim Radius: Real\n"
    "dim Name: String\n"
    "procedure Flaeche: Real\n  return Radius * Radius * 3;\nendproc\n"
    "procedure Setze(var r: Integer; faktor: Real): Integer\n  return r;\nendproc\n"
    "procedure Leer\nendproc\n";

TEST_F(NativeClassTest, DataMembersComeFirstThenTheProcedures) {
  const int id = CompileClassModule(kKreis);
  ASSERT_GE(id, kVlnFirstClassSlotId);
  const TEasyObjectClass* cls = VlnEasyClasses().GetClass(id);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->Name(), "Kreis");
  // Two declarations plus three procedures.
  ASSERT_EQ(cls->MemberCount(), 5);
  struct Expected {
    int32_t number;
    std::string name;
    uint8_t property;
    std::vector<std::pair<uint16_t, uint8_t>> signature;  // type, kind
    int32_t parameters;
  };
  // A method's signature starts with its result, kind 1. "Setze" therefore has three entries: the
  // result, "r" as a reference (2) and "faktor" by value (0). "Leer" still has a result entry,
  // with type 0.
  const std::vector<Expected> expected = {
      {1, "Radius", 1, {{ValueType::Float, 0}}, 0},
      {2, "Name", 1, {{ValueType::String, 0}}, 0},
      {3, "Flaeche", 0, {{ValueType::Float, 1}}, 0},
      {4, "Setze", 0, {{ValueType::Integer, 1}, {ValueType::Integer, 2}, {ValueType::Float, 0}}, 2},
      {5, "Leer", 0, {{0, 1}}, 0},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    TMemberAttributes member;
    ASSERT_TRUE(cls->GetMember(e.number, member));
    EXPECT_EQ(member.Number, e.number);
    EXPECT_EQ(member.Name, e.name);
    EXPECT_EQ(member.PropertyFlag, e.property);
    ASSERT_EQ(member.Signature.size(), e.signature.size());
    for (size_t i = 0; i < e.signature.size(); ++i) {
      EXPECT_EQ(member.Signature[i].TypeCode, e.signature[i].first) << i;
      EXPECT_EQ(member.Signature[i].ReferenceKind, e.signature[i].second) << i;
    }
    EXPECT_EQ(member.RequiredCount, e.parameters);
  }
  TMemberAttributes none;
  // The numbers just outside the valid range 1 to 5 are refused.
  EXPECT_FALSE(cls->GetMember(6, none));
  EXPECT_FALSE(cls->GetMember(0, none));
  // The module record says it is a class module.
  EXPECT_EQ(session.db.Store().UnitRecord(1)->kind, kVlnUnitClassModule);
}

TEST_F(NativeClassTest, ANameAlreadyRegisteredKeepsTheFirstClass) {
  const int id = CompileClassModule(kKreis);
  ASSERT_NE(id, 0);
  // The name differs from the registered one in case alone and is still taken as the same.
  EXPECT_EQ(VlnRegisterNativeClass("kreis", 1, session.db.Store()), 0);
  EXPECT_EQ(VlnEasyClasses().FindByName("Kreis"), id);
  EXPECT_EQ(VlnEasyClasses().GetClass(id)->MemberCount(), 5);
  // Resetting the program removes it.
  session.compiler->ResetProgram();
  EXPECT_EQ(VlnEasyClasses().GetClass(id), nullptr);
}

TEST_F(NativeClassTest, ObjectsOwnOneVariablePerDataMember) {
  const int id = CompileClassModule(kKreis);
  ASSERT_NE(id, 0);
  TEasyObjectClass* cls = VlnEasyClasses().GetClass(id);
  // The objects are made directly by the class and enter no object table, so the test owns and
  // frees them.
  std::unique_ptr<TEasyObject> first(cls->CreateObject(1, static_cast<uint16_t>(id)));
  std::unique_ptr<TEasyObject> second(cls->CreateObject(1, static_cast<uint16_t>(id)));
  ASSERT_NE(first, nullptr);
  // Builds the frame for a write: empty result, object handle, then whatever "push" adds as entry
  // 2. It returns the status unchecked, so that refusals can be tested too.
  auto write = [](TEasyObject& object, int32_t member, auto push) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushEmpty();
    frame.PushInt64(object.Handle());
    push(frame);
    return object.Invoke(member, frame, true, 0);
  };
  // The result slot must be pushed as a double, because the object picks the float or integer
  // field by the slot's type.
  auto readReal = [](TEasyObject& object, int32_t member) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushDouble(0);
    frame.PushInt64(object.Handle());
    EXPECT_EQ(object.Invoke(member, frame, true, 1), 0);
    return frame.Entry(0)->Float;
  };
  // The result slot must be a text slot. It lies under the handle, which is popped first so that
  // PopText finds the text on top.
  auto readText = [](TEasyObject& object, int32_t member) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(object.Handle());
    EXPECT_EQ(object.Invoke(member, frame, true, 1), 0);
    frame.Pop();  // the handle
    return frame.PopText();
  };
  EXPECT_EQ(write(*first, 1, [](TUserStackBuilder& f) { f.PushDouble(2.5); }), 0);
  EXPECT_EQ(write(*first, 2, [](TUserStackBuilder& f) { f.PushText(u"Rund"); }), 0);
  // An integer written to the Real member is converted, so it reads back as 4.0 below.
  EXPECT_EQ(write(*second, 1, [](TUserStackBuilder& f) { f.PushInt64(4); }), 0);
  EXPECT_DOUBLE_EQ(readReal(*first, 1), 2.5);
  EXPECT_DOUBLE_EQ(readReal(*second, 1), 4.0);
  EXPECT_EQ(readText(*first, 2), u"Rund");
  // This member was never written. The empty text also shows that "Rund" did not leak over from
  // the first object.
  EXPECT_EQ(readText(*second, 2), u"");
  // Methods and members that do not exist are refused, not read.
  EXPECT_LT(write(*first, 3, [](TUserStackBuilder&) {}), 0);
  EXPECT_LT(write(*first, 9, [](TUserStackBuilder&) {}), 0);
}

// Programs read and write the data members of a native object through the
// solver like any other object's members.
TEST_F(NativeClassTest, ProgramsUseTheDataMembersOfNativeObjects) {
  const int id = CompileClassModule(kKreis);
  ASSERT_NE(id, 0);
  VlnVariables::TVlnVariables& store = session.db.Store();
  // Compiling the module left the store at unit 1. The variables and statements below belong to
  // unit 0, which is made the one unit in scope.
  store.SetCurrentUnit(0);
  store.ClearScope();
  store.AddScopeUnit(0);
  auto* solver = new TVlnCoreSolver(*session.db.services);
  // Takes over the session's previous solver and frees it when the test ends. It must be fetched
  // before SetSolver puts the new one in its place.
  std::unique_ptr<TVlnSolver> stub(session.db.services->Solver());
  session.db.services->SetSolver(solver);
  solver->ExecutionEnabled = 1;
  // The class id serves as the variable's type.
  const int k = store.AddSingle("k", false, static_cast<uint16_t>(id));
  const int y = store.AddSingle("y", false, ValueType::Float);
  const int t = store.AddSingle("t", false, ValueType::String);
  ASSERT_GT(k, 0);
  // The object must come from this solver's own table, since the statements reach it through the
  // handle stored in "k".
  const uint16_t handle = static_cast<uint16_t>(solver->Objects().NewObject(id));
  ASSERT_GT(handle, 0);
  TVlnVariant object;
  VlnVarSetOrdinal(object, static_cast<uint16_t>(id), handle, false);
  ASSERT_EQ(store.AssignVariable(k, object), 0);
  TVlnVariant value;
  // The order matters, since the last two statements read what the first two wrote: 1.5 * 2 gives
  // 3.0, and 'Rund' + '!' gives "Rund!".
  for (const std::u16string text : {u"k.Radius := 1.5", u"k.Name := 'Rund'", u"y := k.Radius * 2", u"t := k.Name + '!'"}) {
    TVlnCode code;
    ASSERT_EQ(session.db.Compile(text, 0, code), 0) << hvWideToAnsi(text);
    ASSERT_LE(solver->Execute(0, code, value), 0) << hvWideToAnsi(text) << " " << hvWideToAnsi(solver->ErrorText);
  }
  int error = 0;
  ASSERT_EQ(store.ReadVariable(y, 3, error, value), 0);
  EXPECT_DOUBLE_EQ(VlnVarAsFloat(value), 3.0);
  ASSERT_EQ(store.ReadVariable(t, 3, error, value), 0);
  EXPECT_EQ(value.Str, u"Rund!");
}

struct HostCall {
  int32_t handle, kind, member, execute;
};
// At namespace scope because the callback is a plain function pointer and cannot carry state of
// its own.
std::vector<HostCall> hostCalls;

// Answers a property read with 77 in the result slot and makes member 3 fail, so the test can
// follow both a value and an error code on their way back.
int32_t HostCallback(int32_t handle, int32_t kind, int32_t member, int32_t execute, TUserStackBuilder* frame) {
  hostCalls.push_back({handle, kind, member, execute});
  if (kind == kVlnHostPropertyRead && frame && frame->Entry(0)) frame->Entry(0)->Integer = 77;
  return member == 3 ? -165 : 0;
}

TEST(HostClassTest, MembersReachTheCallbackWithTheirAccessKind) {
  hostCalls.clear();
  // The record numbers match the positions 1 to 3, so the callback sees the same member numbers as
  // Invoke.
  TMemberAttributesList members(3);
  members[0] = {1, "Title", "Titel", 1, 0, 0, {{"", ValueType::Integer, 0, 0}}, 0, ""};
  members[1] = {2, "Show", "Zeige", 0, 0, 0, {{"", 0, 0, 0}}, 0, ""};
  members[2] = {3, "Fail", "Scheitere", 0, 0, 0, {{"", 0, 0, 0}}, 0, ""};
  const int id = VlnRegisterHostClass("HostWindow", HostCallback, members, "");
  ASSERT_GE(id, kVlnFirstClassSlotId);
  EXPECT_EQ(VlnRegisterHostClass("hostwindow", HostCallback, members, ""), 0);
  TEasyObjectClass* cls = VlnEasyClasses().GetClass(id);
  EXPECT_EQ(cls->MemberCount(), 3);
  std::unique_ptr<TEasyObject> object(cls->CreateObject(1, static_cast<uint16_t>(id)));
  // Set by hand, as no table assigns one here. The callback must receive this 12.
  object->SetHandle(12);
  TUserStackBuilder frame;
  frame.NewFrame();
  frame.PushInt64(0);
  frame.PushInt64(12);
  EXPECT_EQ(object->Invoke(1, frame, true, 1), 0);
  // The value the callback wrote directly into the caller's frame.
  EXPECT_EQ(frame.Entry(0)->Integer, 77);
  // With execute false the call still reaches the callback, which sees the flag as 0.
  EXPECT_EQ(object->Invoke(2, frame, false, 0), 0);
  // A negative host result within 16 bits comes back unchanged.
  EXPECT_EQ(object->Invoke(3, frame, true, 0), -165);
  ASSERT_EQ(hostCalls.size(), 3u);
  EXPECT_EQ(hostCalls[0].kind, kVlnHostPropertyRead);
  EXPECT_EQ(hostCalls[0].handle, 12);
  EXPECT_EQ(hostCalls[0].execute, 1);
  EXPECT_EQ(hostCalls[1].kind, kVlnHostCall);
  EXPECT_EQ(hostCalls[1].member, 2);
  EXPECT_EQ(hostCalls[1].execute, 0);
  // The registry outlives this test and no fixture clears it here, so the class has to be removed
  // to free its name.
  VlnEasyClasses().Remove(id);
}

}  // namespace
