// Programs compiled from source and run by the interpreter core over the
// real solver: control structures, try/except, the handler stack's limit,
// damaged code and the step hook.
#include "language/interpreter/VlnInterpreter.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"
#include "language/compiler/VlnCompiler.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/InterpretedProgram.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

class InterpreterTest : public ::testing::Test, protected InterpretedProgram {
 protected:
  // Compiles with the session's stub solver, then runs over the real one.
  int CompileAndRun(const std::string& source, int& error) {
    const int compiled = session.Compile(source, true);
    if (compiled != 0) return compiled;
    UseRealSolver();
    error = interpreter.Run(session.compiler->Code().Code());
    return 0;
  }
};

struct ProgramCase {
  const char* name;
  const char* source;
  int64_t x;
};

TEST_F(InterpreterTest, ControlStructuresComputeTheirResults) {
  const std::vector<ProgramCase> cases = {
      {"assign", "x := 7", 7},
      {"if-true", "x := 5\nif x > 1\n  x := 10\nelse\n  x := 20\nend", 10},
      {"if-false", "x := 0\nif x > 1\n  x := 10\nelse\n  x := 20\nend", 20},
      {"elsif", "x := 0\nif x > 1\n  x := 1\nelsif x = 0\n  x := 2\nelse\n  x := 3\nend", 2},
      {"while", "x := 0\nwhile x < 10\n  x := x + 3\nend", 12},
      {"repeat", "x := 0\nrepeat\n  x := x + 4\nuntil x > 10", 12},
      {"for", "Umsatz := 0\nfor x := 1 to 4\n  Umsatz := Umsatz + x\nnext\nx := Umsatz", 10},
      {"conditional-line", "x := 2\n?x > 1/x := 9", 9},
      {"exit", "x := 1\nexit\nx := 2", 1},
      {"definition", "Umsatz := 4\ndef dd := Umsatz * 2\nUmsatz := 5\nx := dd + 1", 11},
      {"solve-computed", "s := 'x := 3 + 4'\ndo _s", 7},
      {"computed-not-text", "x := 2\ntry\n  do _x\n  x := 5\nexcept\n  x := x + 10\nend", 12},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    int error = -1;
    ASSERT_EQ(CompileAndRun(c.source, error), 0) << c.source;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(X(), c.x);
  }
}

TEST_F(InterpreterTest, TryTakesTheErrorAndNestedHandlersUnwindInOrder) {
  int error = -1;
  // 1/0 fails; the handler runs and the error is kept.
  ASSERT_EQ(CompileAndRun("x := 1\ntry\n  x := 1 div 0\n  x := 50\nexcept\n  x := x + 100\nend", error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(X(), 101);
  EXPECT_NE(interpreter.LastError(), 0);
  // The inner handler takes the error; the outer block ends normally.
  ASSERT_EQ(CompileAndRun("x := 0\ntry\n  try\n    x := 1 div 0\n  except\n    x := 5\n  end\n  x := x + 1\n"
                          "except\n  x := 99\nend",
                          error),
            0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(X(), 6);
  // An error inside the handler goes to the outer one.
  ASSERT_EQ(CompileAndRun("x := 0\ntry\n  try\n    x := 1 div 0\n  except\n    x := 1 div 0\n  end\n"
                          "except\n  x := 77\nend",
                          error),
            0);
  EXPECT_EQ(X(), 77);
  // Without a handler the error ends the run.
  session.compiler->LineMarkers = true;
  ASSERT_EQ(CompileAndRun("x := 3\nx := 1 div 0\nx := 4", error), 0);
  EXPECT_LT(error, 0);
  EXPECT_EQ(interpreter.ErrorLine(), 2);
  EXPECT_EQ(interpreter.CurrentLine(), 0);
  EXPECT_EQ(interpreter.LastEnd(), TVlnRunEnd::Error);
  EXPECT_EQ(X(), 3);
}

TEST_F(InterpreterTest, HandlerStackRefusesOverflow) {
  UseRealSolver();
  // Nesting that deep is refused by the compiler's block limit already; the
  // interpreter's own guard is tested on code a damaged file could hold.
  TVlnStatementCode code;
  int32_t field = 0;
  for (int i = 0; i < kVlnMaxHandlers + 1; ++i) ASSERT_EQ(code.EmitJump(sopTry, field), 0);
  ASSERT_EQ(code.EmitOpcode(sopEnd), 0);
  EXPECT_EQ(interpreter.Run(code.Code()), -60);
  EXPECT_EQ(interpreter.LastEnd(), TVlnRunEnd::Error);
}

TEST_F(InterpreterTest, DamagedCodeEndsTheRunWithAnError) {
  UseRealSolver();
  const std::vector<std::pair<TVlnCode, int>> cases = {
      {TVlnCode("\x0e", 1), 82},                      // unassigned opcode
      {TVlnCode("\x00\x01\x00", 3), 41},              // truncated jump
      {TVlnCode("\x00\x00\x10\x00\x00", 5), 41},      // jump outside the code
      {TVlnCode("\x06\x05\x00" "ab", 5), 41},         // string longer than the code
      {TVlnCode("\x25", 1), 82},                      // endtry without try
  };
  for (const auto& [code, number] : cases) {
    EXPECT_EQ(interpreter.Run(code), -number);
    EXPECT_EQ(interpreter.LastEnd(), TVlnRunEnd::Error);
  }
}

TEST_F(InterpreterTest, StepHookSeesEveryInstructionAndCanStop) {
  ASSERT_EQ(session.Compile("x := 1\nx := 2\nx := 3", true), 0);
  UseRealSolver();
  std::vector<int32_t> positions;
  interpreter.StepHook = [&](int32_t position) {
    positions.push_back(position);
    return positions.size() < 2;
  };
  EXPECT_EQ(interpreter.Run(session.compiler->Code().Code()), -9999);
  EXPECT_EQ(X(), 1);
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0], 1);
}

TEST_F(InterpreterTest, HaltStopsTheProgramAtTheNextInstructionOnly) {
  ASSERT_EQ(session.Compile("x := 1\nHalt\nx := 2", true), 0);
  UseRealSolver();
  const TVlnCode& code = session.compiler->Code().Code();
  EXPECT_EQ(interpreter.Run(code), -9999);
  EXPECT_EQ(X(), 1);
  EXPECT_EQ(session.db.services->AbortFlag(), 1);
  // The next program starts without the halt and stops at its own.
  EXPECT_EQ(interpreter.Run(code), -9999);
  EXPECT_EQ(X(), 1);
  ASSERT_EQ(session.Compile("x := 5\nx := x + 1", true), 0);
  EXPECT_EQ(interpreter.Run(session.compiler->Code().Code()), 0);
  EXPECT_EQ(X(), 6);
  EXPECT_EQ(session.db.services->AbortFlag(), 0);
}

TEST_F(InterpreterTest, RecursionDepthIsBounded) {
  UseRealSolver();
  // A program that calls itself through the procedure entry without end.
  TVlnCode code("\x02", 1);
  int depthSeen = 0;
  interpreter.StepHook = [&](int32_t) {
    depthSeen = std::max(depthSeen, interpreter.Depth());
    return interpreter.CallProcedure(code, 1) == 0;
  };
  EXPECT_NE(interpreter.Run(code), 0);
  EXPECT_EQ(depthSeen, kVlnMaxCallDepth);
}

TEST_F(InterpreterTest, ProcedureEntryRunsInItsOwnFrameAndReturnsItsResult) {
  ASSERT_EQ(Load("procedure Twice(a: Integer; b: Integer): Integer\n  dim t: Integer\n"
                 "  t := a * 2 + b\n  if t > 10\n    t := 10\n  end\n  x := t\n  return t\nendproc\n"
                 "procedure Nothing\n  x := 42\nendproc"),
            0);
  auto& store = session.db.Store();
  const int twice = store.FindProcedure("Twice");
  ASSERT_GT(twice, 0);
  const int highest = store.HighestSlot();
  struct CallCase {
    int64_t a, b, result;
  };
  for (const CallCase& c : std::vector<CallCase>{{1, 1, 3}, {4, 0, 8}, {9, 9, 10}}) {
    TVlnVariant a, b, result;
    VlnVarSetInt64(a, false, c.a);
    VlnVarSetInt64(b, false, c.b);
    ASSERT_EQ(interpreter.CallProcedure(twice, {a, b}, result), 0);
    EXPECT_EQ(result.Num, c.result);
    EXPECT_EQ(X(), c.result);
    // The frame is gone: no variable of the call is left behind.
    EXPECT_EQ(store.HighestSlot(), highest);
  }
  TVlnVariant a, result;
  EXPECT_EQ(interpreter.CallProcedure(twice, {a}, result), -177);
  EXPECT_EQ(store.HighestSlot(), highest);
  EXPECT_EQ(interpreter.CallProcedure(9999, {}, result), -82);
  ASSERT_EQ(interpreter.CallProcedure(store.FindProcedure("Nothing"), {}, result), 0);
  EXPECT_EQ(X(), 42);
}

TEST_F(InterpreterTest, JobTextLinesReachTheOutput) {
  ASSERT_EQ(session.Compile("Dear customer,\n!x := 5\n!s := 'Meier'\nYour name is $s!\nCosts: $$ $(s + 'x') total\n"
                            "?x > 1/big\n?x > 9/huge\n.. a comment",
                            false),
            0);
  UseRealSolver();
  EXPECT_EQ(interpreter.Run(session.compiler->Code().Code()), 0);
  EXPECT_EQ(output.Lines, (std::vector<std::u16string>{u"Dear customer,", u"Your name is Meier!",
                                                         u"Costs: $ Meierx total", u"big"}));
}

// Each "$" item of a template prints as text whatever its type; an item's
// own expression still follows the value rules.
TEST_F(InterpreterTest, TemplateItemsPrintAsTextWhateverTheirType) {
  struct Case {
    std::string line;
    std::u16string printed;
    int error;
  };
  const std::vector<Case> cases = {
      {"Count: $x pieces", u"Count: 5 pieces", 0},
      {"$x$x", u"55", 0},
      {"Sum $(x + 2)!", u"Sum 7!", 0},
      {"Half $(x / 2)", u"Half 2.5", 0},
      {"$(s + '+') and $s", u"Meier+ and Meier", 0},
      {"Plus + sign $x + 1", u"Plus + sign 5 + 1", 0},
      {"$((x + 1) * 2) [$s]", u"12 [Meier]", 0},
      {"Bad $(s + 1)", u"", 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(session.Compile("!x := 5\n!s := 'Meier'\n" + c.line + "\n", false), 0);
    UseRealSolver();
    output.Lines.clear();
    EXPECT_EQ(interpreter.Run(session.compiler->Code().Code()), -c.error);
    if (c.error == 0) {
      EXPECT_EQ(output.Lines, std::vector<std::u16string>{c.printed});
    }
  }
}

TEST_F(InterpreterTest, CodeRunAtOncePrintsItsSourceLinesFromMemory) {
  const std::vector<TVlnSourceLine> lines = VlnSplitSourceLines("Plain line\n!x := 1\nSecond plain");
  session.compiler->Clear();
  ASSERT_EQ(session.compiler->Compile(lines, 0, false, false, "ExecText"), 0);
  UseRealSolver();
  const TVlnCode& code = session.compiler->Code().Code();
  // Without the lines a reference is damaged code.
  EXPECT_EQ(interpreter.Run(code), -41);
  interpreter.SetSourceLines(&lines);
  output.Lines.clear();
  EXPECT_EQ(interpreter.Run(code), 0);
  EXPECT_EQ(output.Lines, (std::vector<std::u16string>{u"Plain line", u"Second plain"}));
}

// EC: an error inside the expression of a "let" goes on into its
// assignment, which reports it (the variable "Fehler") and gives the
// variable its empty value; an error of any other instruction ends the run,
// handlers or not.  "do" drops the error of its statements.
TEST_F(InterpreterTest, ErrorContinuationLetsOnlyTheAssignmentRun) {
  constexpr int kDivisionByZero = 178;
  struct Case {
    const char* name;
    const char* source;
    int error;  // of the run
    int64_t x;
  };
  const std::vector<Case> cases = {
      {"let without EC stops", "x := 5\nlet x := 1 div 0\nx := 9", kDivisionByZero, 5},
      {"let without EC goes to the handler", "x := 5\ntry\n  let x := 1 div 0\nexcept\n  x := 8\nend", 0, 8},
      {"let with EC assigns and goes on", ".EC 1\nx := 5\nlet x := 1 div 0\nUmsatz := Fehler\nx := x + 3", 0, 3},
      {"the reported error is readable", ".EC 1\nlet x := 1 div 0\nx := Fehler", 0, kDivisionByZero},
      {"condition with EC stops", ".EC 1\nx := 5\nif 1 div 0 > 0\n  x := 6\nend\nx := 7", kDivisionByZero, 5},
      {"EC ignores handlers", ".EC 1\nx := 5\ntry\n  if 1 div 0 > 0\n    x := 6\n  end\nexcept\n  x := 8\nend",
       kDivisionByZero, 5},
      {"EC switched off again", ".EC 1\nlet x := 1 div 0\n.EC 0\nx := 4\nlet x := 1 div 0\nx := 9",
       kDivisionByZero, 4},
      {"do with EC drops the error", ".EC 1\ns := 'x := 1 div 0'\ndo _s\nx := 7", 0, 7},
      {"do without EC stops", "x := 2\ns := 'x := 1 div 0'\ndo _s\nx := 7", kDivisionByZero, 2},
      {"do runs each statement of the list", "s := 'x := 3; x := x + 4;'\ndo _s", 0, 7},
      {"the last statement needs no semicolon", "s := 'x := 3; x := x * 5'\ndo _s", 0, 15},
      {"a failing statement ends the list", "x := 0\ns := 'x := 3; 1 div 0; x := 9'\ndo _s\nx := x + 1",
       kDivisionByZero, 3},
      {"with EC the list ends quietly", ".EC 1\nx := 0\ns := 'x := 3; 1 div 0; x := 9'\ndo _s\nx := x + 1", 0, 4},
      {"a part not ended by a semicolon", "x := 0\ns := 'x := 3 x := 9'\ndo _s", 56, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(session.Compile(c.source, true), 0) << c.source;
    UseRealSolver();
    real->ErrorReporting = 0;
    interpreter.SetPrintOut(&session.printOut);
    EXPECT_EQ(interpreter.Run(session.compiler->Code().Code()), -c.error);
    EXPECT_EQ(X(), c.x);
  }
  // A report's EC ends with the report: its caller's flag is back.
  real->ErrorReporting = 0;
  ASSERT_EQ(session.Compile(".report\n.EC 1\n!x := 1 div 0\nafter\n", false), 0);
  output.Lines.clear();
  EXPECT_EQ(interpreter.RunReport(session.compiler->Code().Code(), session.compiler->Sections()), 0)
      << hvWideToAnsi(interpreter.LastErrorArgument());
  EXPECT_EQ(output.Lines, std::vector<std::u16string>{u"after"});
  EXPECT_EQ(real->ErrorReporting, 0);
}

// The end of a run feeds the statistic functions of the run's table set
// (empty: the functions over no table) when the print output asks for it,
// and the print output has its own set back afterwards.
TEST_F(InterpreterTest, ARunEndFeedsTheStatisticsWhenThePrintOutputAsks) {
  ASSERT_EQ(Load("dim t: Integer\nx := 3\nt := Sum(x)\nUmsatz := Count(x)"), 0);
  interpreter.SetPrintOut(&session.printOut);
  TVlnTableSet marker{};
  VlnSetInclude(marker, 7);
  session.printOut.RunTables = marker;
  const TVlnCode& code = session.compiler->Code().Code();
  struct Step {
    bool asks;
    int64_t sumSeen;    // t: the sum as the run read it
    int64_t countSeen;  // Umsatz
  };
  // Fed only after runs that the output asked for: 0, 0, then 3, then 6.
  for (const Step& step : std::vector<Step>{{false, 0, 0}, {true, 0, 0}, {true, 3, 1}, {false, 6, 2}}) {
    session.printOut.StatisticsAtRunEnd = step.asks;
    ASSERT_EQ(interpreter.Run(code), 0);
    int error = 0;
    EXPECT_EQ(Value(u"t", error).Num, step.sumSeen);
    EXPECT_EQ(Value(u"Umsatz", error).Num, step.countSeen);
    EXPECT_EQ(session.printOut.RunTables, marker);
  }
  interpreter.SetPrintOut(nullptr);
}

}  // namespace

namespace {

// Programs whose instructions the interpreter keeps for a run: a loop's
// later passes must compute what its first pass would, and a new run must
// never take instructions of the code that ran before.
class InterpreterCacheTest : public InterpreterTest {};

TEST_F(InterpreterCacheTest, LoopPassesSeeTheirOwnValues) {
  const std::vector<ProgramCase> cases = {
      // The right side of "and" decides in some passes only.
      {"and decided on later passes", "x := 0\nn := 0\nwhile x < 9\n  x := x + 1\n  if x > 2 and x mod 2 = 0\n"
                                      "    n := n + 1\n  end\nend\nx := n",
       3},
      {"or decided on later passes", "x := 0\nn := 0\nwhile x < 9\n  x := x + 1\n  if x < 3 or x mod 3 = 0\n"
                                     "    n := n + 1\n  end\nend\nx := n",
       5},
      {"nested loops", "n := 0\nfor x := 1 to 4\n  for Umsatz := 1 to x\n    n := n + Umsatz\n  next\nnext\nx := n",
       20},
      {"handler inside a loop", "n := 0\nfor x := 0 to 3\n  try\n    n := n + 12 div x\n  except\n    n := n + 100\n"
                                "  end\nnext\nx := n",
       100 + 12 + 6 + 4},
  };
  // The counter the cases share, declared once in the session's store.
  int error = -1;
  ASSERT_EQ(CompileAndRun("dim n: Integer", error), 0);
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CompileAndRun(c.source, error), 0) << c.source;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(X(), c.x);
  }
}

TEST_F(InterpreterCacheTest, ARunNeverTakesInstructionsOfTheCodeBefore) {
  UseRealSolver();
  // Programs of the same length compiled into the same code area.
  int error = -1;
  for (const auto& [source, x] : std::vector<std::pair<const char*, int64_t>>{{"x := 1", 1}, {"x := 2", 2}, {"x := 3", 3}}) {
    ASSERT_EQ(CompileAndRun(source, error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(X(), x) << source;
  }
  // One code object changed in place between runs: same buffer, same size.
  ASSERT_EQ(session.Compile("x := 4", true), 0);
  TVlnCode code = session.compiler->Code().Code();
  ASSERT_EQ(interpreter.Run(code), 0);
  EXPECT_EQ(X(), 4);
  const TVlnCode five = [&] {
    EXPECT_EQ(session.Compile("x := 5", true), 0);
    return session.compiler->Code().Code();
  }();
  ASSERT_EQ(five.size(), code.size());
  const char* buffer = code.data();
  std::copy(five.begin(), five.end(), code.begin());
  ASSERT_EQ(code.data(), buffer);
  ASSERT_EQ(interpreter.Run(code), 0);
  EXPECT_EQ(X(), 5);
}

// The handler reads the error through the session's error object: its
// description is the error's argument, its message the engine's text with
// the argument filled in once.
TEST(InterpreterHandlerTest, TheHandlerSeesTheErrorsArgumentAndItsMessageOnce) {
  LanguageDatabase db{false};
  db.Solver().ExecutionEnabled = 1;
  VlnVariables::TVlnVariables& store = VlnVariablesOf(*db.session->Services());
  TRecordingPrintOut printOut{static_cast<uint16_t>(db.number), &store};
  TVlnCompiler compiler{*db.session->Services(), printOut};
  TVlnInterpreter interpreter{*db.session->Services()};
  store.AddScopeUnit(0);
  compiler.SetModuleMode(true);
  ASSERT_EQ(compiler.CompileText("dim t, m: String\ndim n: Integer\ndim d: Date\n"
                                 "try\n  d := MakeDate(2009, 2, 30)\nexcept\n"
                                 "  n := Error.Number\n  t := Error.Description\n  m := Error.Message\nend\n",
                                 true, "test.mod"),
            0)
      << hvWideToAnsi(db.session->Services()->GetErrorTextW());
  ASSERT_EQ(interpreter.Run(compiler.Code().Code()), 0);
  TVlnVariant value;
  ASSERT_EQ(db.Run(0, u"n", value), 0);
  EXPECT_EQ(value.Num, 137);
  ASSERT_EQ(db.Run(0, u"t", value), 0);
  EXPECT_EQ(value.Str, u"2009-2-30");
  ASSERT_EQ(db.Run(0, u"m", value), 0);
  const std::string message = hvWideToUtf8(value.Str);
  EXPECT_EQ(message.rfind("\"2009-2-30\" ist kein g", 0), 0u) << message;
  EXPECT_EQ(message.find("2009-2-30", 2), std::string::npos) << "the argument once: " << message;
}

}  // namespace
