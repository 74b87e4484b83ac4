// Procedure calls from expressions over the real solver and interpreter:
// modules compiled from source whose statements call their procedures with
// values, variables and arrays, recursion, errors inside the callee and
// wrong argument lists; and ExecMacro's module switch.
#include "language/calls/VlnProcedureCalls.h"

#include <gtest/gtest.h>

#include "language/testsupport/InterpretedProgram.h"

namespace {

// One program's session, its procedure calls connected to the interpreter.
struct CallSession : InterpretedProgram {
  CallSession() : InterpretedProgram(true) {}
  // Compiles the module with the session's stub solver, then runs it over
  // the real solver connected to the interpreter: 0 or the negated error.
  int RunModule(const std::string& source) {
    // EXPECT is used because gtest's ASSERT macros need a function returning void; the explicit
    // return below keeps a module that did not load from being run.
    const int loaded = Load(source);
    EXPECT_EQ(loaded, 0) << source;
    if (loaded != 0) return loaded;
    return interpreter.Run(session.compiler->Code().Code());
  }
};

// Inheriting the session gives each test a fresh program and store, with the session's members
// usable directly in the test body.
class ProcedureCallTest : public ::testing::Test, protected CallSession {};

// Common head of the test programs; statements appended behind it form the main part. Array bounds
// are inclusive: Integer[3] has the elements 0 to 3, which Total and Fill rely on. NoReturn
// assigns x, which it does not declare, and ends without a return.
const char* const kProcedures =
    "procedure Twice(a: Integer; b: Integer): Integer\n"
    "  return a * 2 + b\n"
    "endproc\n"
    "procedure Fact(n: Integer): Integer\n"
    "  if n <= 1\n    return 1\n  end\n"
    "  return n * Fact(n - 1)\n"
    "endproc\n"
    "procedure Inc(var n: Integer)\n"
    "  n := n + 1\n"
    "endproc\n"
    "procedure Tausche(var p: Integer; var q: Integer)\n"
    "  dim t: Integer\n  t := p\n  p := q\n  q := t\n"
    "endproc\n"
    "procedure Broken(n: Integer): Integer\n"
    "  return n div 0\n"
    "endproc\n"
    "procedure NoReturn(n: Integer): Integer\n"
    "  x := n\n"
    "endproc\n"
    "procedure Join(t: String; n: Integer): String\n"
    "  return t + Str(n)\n"
    "endproc\n"
    "procedure Forever(n: Integer): Integer\n"
    "  return Forever(n + 1)\n"
    "endproc\n"
    "procedure Total(var v: Integer[3]): Integer\n"
    "  return v[0] + v[1] + v[2] + v[3]\n"
    "endproc\n"
    "procedure Fill(var v: Integer[3]; start: Integer)\n"
    "  v[0] := start\n  v[3] := start * 2\n"
    "endproc\n"
    "procedure SumDown(n: Integer): Integer\n"
    "  dim t, i: Integer\n  t := 0\n"
    "  for i := 1 to n\n    t := t + i\n  next\n"
    "  if n > 0\n    t := t + SumDown(n - 1)\n  end\n"
    "  return t\n"
    "endproc\n"
    "dim w: Integer[3]\n"
    "dim wr: Real[3]\n"
    "dim w2: Integer[3, 3]\n";

// The statements run after kProcedures; x is the value the variable x must hold at the end.
struct CallCase {
  const char* name;
  const char* statements;
  int64_t x;
};

TEST(ProcedureCallTableTest, ValuesReferencesRecursionAndResults) {
  // Two results worked out: SumDown(12) adds the sums 1 to n for n from 12 down to 1, 12 * 13 * 14
  // / 6 = 364. Fill(w, 7) sets w[0] to 7 and w[3] to 14 while w[1] keeps its 5, so Total is 26 and
  // x is 26 * 100 + 14 = 2614. In the case without a return, the callee sets x to 4 and gives back
  // 0, hence 4 * 100 + 0 = 400.
  const std::vector<CallCase> cases = {
      {"by value", "x := Twice(3, 1)", 7},
      {"nested in arguments", "x := Twice(Twice(1, 1), 2)", 8},
      {"operand of an addition keeps its left side", "x := 100 + Twice(2, 0) * 10", 140},
      {"recursion", "x := Fact(6)", 720},
      // Each level loops while the levels below run loops of their own.
      {"recursion through loops, deeper than the cached run nestings", "x := SumDown(12)", 364},
      {"by reference written back", "Umsatz := 41\nInc(Umsatz)\nInc(Umsatz)\nx := Umsatz", 43},
      {"two references swapped", "Umsatz := 1\nx := 2\nTausche(Umsatz, x)\nx := Umsatz * 10 + x", 21},
      {"argument variable unchanged by value", "Umsatz := 5\nx := Twice(Umsatz, 0) + Umsatz", 15},
      {"no return gives the zero value", "x := 9\nUmsatz := NoReturn(4)\nx := x * 100 + Umsatz", 400},
      {"error caught by the caller's handler", "x := 1\ntry\n  x := Broken(3)\nexcept\n  x := x + 50\nend", 51},
      {"array shared with the callee", "w[1] := 5\nFill(w, 7)\nx := Total(w) * 100 + w[3]", 2614},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session per case, so variables such as Umsatz and w start unset by the case before.
    CallSession program;
    auto& store = program.session.db.Store();
    EXPECT_EQ(program.RunModule(std::string(kProcedures) + c.statements), 0);
    EXPECT_EQ(program.X(), c.x);
    // Every call's frame is gone again.
    EXPECT_EQ(store.FrameBase(), kVlnNoFrame);
    EXPECT_EQ(store.Ceiling(), kVlnNoFrame);
  }
}

TEST_F(ProcedureCallTest, TextArgumentsAndResults) {
  ASSERT_EQ(RunModule(std::string(kProcedures) + "s := Join('n=', 12)"), 0);
  int error = 0;
  EXPECT_EQ(Value(u"s", error).Str, u"n=12");
}

// An error of 0 does not mean success here: it stands for the division's own error, which is
// looked up at run time.
struct FaultCase {
  const char* name;
  const char* statement;
  int error;
};

// The cases share one session, so whatever a failed call left behind would also disturb the cases
// after it. Hence the checks on slots, frame, module and depth after each failure.
TEST_F(ProcedureCallTest, WrongArgumentListsAndFailuresGiveTheirErrors) {
  const std::vector<FaultCase> cases = {
      {"error inside the callee", "x := Broken(2)", 0},  // the division's own error, checked below
      {"too few arguments", "x := Twice(1)", 177},
      {"no arguments at all", "x := Twice", 177},
      {"too many arguments", "x := Twice(1, 2, 3)", 56},
      {"expression for a reference", "Inc(x + 1)", 89},
      {"constant for a reference", "Inc(5)", 89},
      {"runaway recursion", "x := Forever(1)", 60},
      {"element for an array", "x := Total(w[1])", 51},
      {"scalar for an array", "x := Total(x)", 51},
      {"array of another type", "x := Total(wr)", 51},
      {"array of other dimensions", "x := Total(w2)", 51},
  };
  ASSERT_EQ(Load(kProcedures), 0);
  int divisionError = 0;
  // Asks the solver for the number of a division by zero instead of fixing it here; the error
  // inside Broken must reach the caller as the same number.
  Value(u"1 div 0", divisionError);
  ASSERT_GT(divisionError, 0);
  auto& store = session.db.Store();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVlnCode code;
    // Wrong argument lists must still compile, since the errors under test are to come from
    // Execute. The iterator pair widens the ASCII statement to 16-bit characters.
    ASSERT_EQ(session.db.Compile(std::u16string(c.statement, c.statement + strlen(c.statement)), 0, code), 0);
    // Taken after compiling, so that the comparison below sees just what the execution changed.
    const int highest = store.HighestSlot();
    const int module = store.CurrentUnit();
    TVlnVariant value;
    EXPECT_EQ(real->Execute(0, code, value), c.error ? c.error : divisionError);
    EXPECT_EQ(store.HighestSlot(), highest);
    EXPECT_EQ(store.FrameBase(), kVlnNoFrame);
    EXPECT_EQ(store.CurrentUnit(), module);
    EXPECT_EQ(interpreter.Depth(), 0);
  }
}

// k goes from 10 to 11 by the first Inc. Twice(1) fails before the assignment, so the handler adds
// 100 to the intact 11, and the second Inc gives 112. A freed or overwritten local would show up
// as another number.
TEST_F(ProcedureCallTest, ByReferenceArgumentsFromACallersFrameStayTheCallers) {
  // A procedure's local passed on by reference; an error in a later call
  // must not free the caller's locals.
  const std::string source = std::string(kProcedures) +
                             "procedure Outer: Integer\n"
                             "  dim k: Integer\n  k := 10\n  Inc(k)\n"
                             "  try\n    k := k + Twice(1)\n  except\n    k := k + 100\n  end\n"
                             "  Inc(k)\n  return k\n"
                             "endproc\n"
                             "x := Outer()";
  ASSERT_EQ(Load(source), 0);
  EXPECT_EQ(interpreter.Run(session.compiler->Code().Code()), 0);
  EXPECT_EQ(X(), 112);
}

TEST_F(ProcedureCallTest, WithoutAConnectionACallIsRefused) {
  ASSERT_EQ(session.Compile(kProcedures, true), 0);
  UseRealSolver();
  // Has to come after UseRealSolver, so that the hooks are empty when the call is evaluated
  // whatever was set up before.
  VlnDisconnectProcedureCalls(*real);
  int error = 0;
  Value(u"Twice(1, 2)", error);
  EXPECT_EQ(error, 45);
}

// Check must judge a call without entering the procedure; the step hook counts interpreter steps
// and has to stay at zero.
TEST_F(ProcedureCallTest, CheckingACallRunsNothing) {
  ASSERT_EQ(Load(kProcedures), 0);
  TVlnCode code;
  ASSERT_EQ(session.db.Compile(u"x := Twice(3, 1)", 0, code), 0);
  int bumps = 0;
  interpreter.StepHook = [&](int32_t) { return ++bumps > 0; };
  EXPECT_EQ(real->Check(0, code), 0);
  EXPECT_EQ(bumps, 0);
  // The call with a missing argument compiles, and Check then finds the error. Check reports it
  // negated, -177, where Execute gives 177 for the same mistake.
  EXPECT_EQ(real->Check(0, [&] {
    TVlnCode shortCall;
    EXPECT_EQ(session.db.Compile(u"Twice(3)", 0, shortCall), 0);
    return shortCall;
  }()),
            -177);
}

}  // namespace

namespace {

TEST_F(ProcedureCallTest, ExecMacroEvaluatesInTheNamedModuleAndSwitchesBack) {
  ASSERT_EQ(Load(kProcedures), 0);
  auto& store = session.db.Store();
  int addError = 0;
  // The unit number must be above zero, because the enter hook treats zero and below as an unknown
  // module.
  const int module = store.AddUnit("macros.mod", "macros.mod", addError, kVlnUnitModule, "", "");
  ASSERT_GT(module, 0);
  // Sets a known starting module that differs from the macro's, so that both the switch and the
  // return to 0 can be told apart.
  store.SetCurrentUnit(0);
  // The coder compiles every module name; the run decides.
  session.db.coder->EnterModuleHook = [](const std::u16string&) { return 1; };
  // What is current while the arguments run.
  int seenModule = -1;
  // The connected hook is copied before it is replaced, and the wrapper calls the copy. The
  // wrapper holds references to locals of this test, so nothing may be evaluated through it once
  // the body has ended.
  auto enter = real->EnterModuleHook;
  real->EnterModuleHook = [&](const std::u16string& name) {
    const int status = enter(name);
    // Read after the real hook has run, so it shows the module that was switched to, or the
    // unchanged one when the name is unknown.
    seenModule = store.CurrentUnit();
    return status;
  };
  struct MacroCase {
    const char16_t* text;
    int error;
    int64_t value;
  };
  // The value is that of the last argument: Twice(4, 1) gives 4 * 2 + 1 = 9. The module is found
  // with and without its extension. For the unknown name the hook answers -20, which surfaces as
  // error 37.
  for (const MacroCase& c : std::vector<MacroCase>{{u"ExecMacro(macros, 5)", 0, 5},
                                                   {u"ExecMacro(macros.mod, 1, Twice(4, 1))", 0, 9},
                                                   {u"ExecMacro(nowhere, 1)", 37, 0}}) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    int error = 0;
    const TVlnVariant value = Value(c.text, error);
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(value.Num, c.value);
      EXPECT_EQ(seenModule, module);
    }
    // Holds for the failing case too: the enter hook gives up before it saves or changes the
    // current module, so there is nothing to undo.
    EXPECT_EQ(store.CurrentUnit(), 0);
  }
  // An unknown module names itself in the error.
  int error = 0;
  Value(u"ExecMacro(nowhere, 1)", error);
  EXPECT_EQ(real->ErrorText, u"nowhere");
}

}  // namespace
