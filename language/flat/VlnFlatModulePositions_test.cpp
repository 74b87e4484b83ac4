// Positions in a program of two modules, where A uses B, as the module
// editor reads them through the flat interface: the debugger's pauses name
// the module whose line it is (a used module's procedure is its own), a
// breakpoint holds in either module whichever was compiled first, and a
// run-time error names the module and line it happened on, not those of
// an earlier failure the program survived.
#include "language/flat/VlnFlatCompiler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/testsupport/TempDir.h"
#include "language/testsupport/LanguageSession.h"

namespace {

std::function<void(int32_t)> onDebug;
void Debug(int32_t firstCall) {
  if (onDebug) onDebug(firstCall);
}

const char* const kModuleA =
    "uses B\n"           // 1
    "dim n: Integer\n"   // 2
    "n := 1\n"           // 3
    "n := Doppelt(n)\n"  // 4
    "n := n + 1\n";      // 5
const char* const kModuleB =
    "procedure Doppelt(x: Integer): Integer\n"  // 1
    "  return x * 2\n"                          // 2
    "endproc\n";                                // 3

// The ways the application compiles the two: A alone (B through its
// "uses"), or both as a project in either order.
enum class Compiled { AAlone, AFirst, BFirst };

class FlatModulePositionsTest : public ::testing::TestWithParam<Compiled> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    onDebug = nullptr;
    VlnSetDebugHook(Debug);
    session = db.number;
  }
  void TearDown() override {
    VlnFreeCompiler(session);
    VlnSetDebugHook(nullptr);
    onDebug = nullptr;
  }

  // Writes the sources, compiles them the given way and loads the program.
  void Load(const std::string& a, const std::string& b, Compiled how) {
    WriteTestFile(dir.File("A.mod"), a);
    WriteTestFile(dir.File("B.mod"), b);
    std::string program = dir.File("A.PRG");
    if (how == Compiled::AAlone) {
      ASSERT_EQ(VlnCompileFile(session, dir.File("A.mod").c_str(), 0), kVlnFlatOk);
    } else {
      program = dir.File("AB.PRG");
      const std::string modules = how == Compiled::AFirst ? dir.File("A.mod") + "," + dir.File("B.mod")
                                                          : dir.File("B.mod") + "," + dir.File("A.mod");
      ASSERT_EQ(VlnCompileProject(session, modules.c_str(), "", "", dir.Path().string().c_str(), program.c_str(), 1),
                kVlnFlatOk);
    }
    ASSERT_EQ(VlnLoadProgram(session, program.c_str()), kVlnFlatOk);
  }
  // "module:line" of the last run's error.
  std::string RunErrorPosition() {
    char module[64] = {};
    int32_t line = -1;
    EXPECT_EQ(VlnGetRunErrorPosition(session, module, 63, &line), kVlnFlatOk);
    return std::string(module) + ":" + std::to_string(line);
  }

  LanguageSession db{false};
  TempDir dir;
  int32_t session = 0;
};

TEST_P(FlatModulePositionsTest, PausesNameTheModuleWhoseLineItIs) {
  ASSERT_NO_FATAL_FAILURE(Load(kModuleA, kModuleB, GetParam()));
  ASSERT_EQ(VlnAddBreakpoint(session, "A.mod", 4), kVlnFlatOk);
  ASSERT_EQ(VlnAddBreakpoint(session, "A.mod", 5), kVlnFlatOk);
  // At A's line 4 the step goes into B's procedure; from there the run
  // goes on to the next breakpoint, back in A.
  std::vector<std::string> pauses;
  std::vector<std::function<void()>> steps = {[&] { VlnDebugStepInto(session); }, [&] { VlnDebugRun(session); },
                                              [&] { VlnDebugRun(session); }};
  onDebug = [&](int32_t first) {
    if (first == 1) {
      char module[64] = {};
      int32_t line = 0;
      EXPECT_EQ(VlnGetCurrentPosition(session, module, 63, &line), kVlnFlatOk);
      pauses.push_back(std::string(module) + ":" + std::to_string(line));
      return;
    }
    if (pauses.size() > steps.size()) {
      VlnDebugStop(session);
      return;
    }
    steps[pauses.size() - 1]();
  };
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_EQ(pauses, (std::vector<std::string>{"A.mod:4", "B.mod:2", "A.mod:5"}));

  // A breakpoint in the used module holds there too.
  ASSERT_EQ(VlnRemoveBreakpoint(session, "A.mod", 4), kVlnFlatOk);
  ASSERT_EQ(VlnRemoveBreakpoint(session, "A.mod", 5), kVlnFlatOk);
  ASSERT_EQ(VlnAddBreakpoint(session, "B.mod", 2), kVlnFlatOk);
  pauses.clear();
  steps = {[&] { VlnDebugRun(session); }};
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_EQ(pauses, (std::vector<std::string>{"B.mod:2"}));
}

TEST_P(FlatModulePositionsTest, RunErrorsNameTheModuleAndLineTheyHappenedOn) {
  struct Case {
    const char* what;
    const char* a;
    const char* b;
    const char* position;
  };
  const std::vector<Case> cases = {
      {"in the used module's procedure", "uses B\ndim n: Integer\nn := 1\nn := Teile(n)\n",
       "procedure Teile(x: Integer): Integer\n  dim y: Integer\n  y := x - 1\n  return x div y\nendproc\n", "B.mod:4"},
      {"in the module's own line", "uses B\ndim n: Integer\nn := Teile(2)\nn := n div 0\n",
       "procedure Teile(x: Integer): Integer\n  return x div 1\nendproc\n", "A.mod:4"},
      // The procedure's failure was taken by a handler: the error that
      // ended the run is the later one of A's.
      {"after a failure a handler took",
       "uses B\ndim n: Integer\ntry\n  n := Teile(0)\nexcept\n  n := 0\nend\n"
       "n := 1\nn := n div 0\n",
       "procedure Teile(x: Integer): Integer\n  return 1 div x\nendproc\n", "A.mod:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Load(c.a, c.b, GetParam()));
    EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatRunFailed);
    EXPECT_EQ(RunErrorPosition(), c.position);
    ASSERT_EQ(VlnUnloadProgram(session), kVlnFlatOk);
  }
}

// A run that fails before it begins, or a text run at once, has no module
// line: the last program's failure is not passed off as theirs.
TEST_P(FlatModulePositionsTest, AFailureOutsideTheModulesNamesNone) {
  ASSERT_NO_FATAL_FAILURE(Load("uses B\ndim n: Integer\nn := Teile(0)\n",
                               "procedure Teile(x: Integer): Integer\n  return 1 div x\nendproc\n", GetParam()));
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatRunFailed);
  EXPECT_EQ(RunErrorPosition(), "B.mod:2");
  const uint16_t text[] = {'n', ' ', ':', '=', ' ', '1', ' ', 'd', 'i', 'v', ' ', '0', 0};
  EXPECT_EQ(VlnExecuteText(session, 999999, nullptr, 0, text, 0), kVlnFlatInvalidObject);
  EXPECT_EQ(RunErrorPosition(), ":0") << "no run, no position";
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatRunFailed);
  EXPECT_EQ(RunErrorPosition(), "B.mod:2");
  EXPECT_EQ(VlnExecuteText(session, 0, nullptr, 0, text, 0), kVlnFlatEvaluationFailed);
  EXPECT_EQ(RunErrorPosition(), ":0") << "the text is no module's";
}

// Text the host runs at once while a module's run is paused (from the
// debugger's callback, as the design mode's evaluator does) compiles among
// that module's names but is none of its lines: its pause and its error
// name no module, and the paused run goes on where it was.
TEST_P(FlatModulePositionsTest, TextRunWithinAModulesRunIsNoLineOfIt) {
  ASSERT_NO_FATAL_FAILURE(Load(kModuleA, kModuleB, GetParam()));
  ASSERT_EQ(VlnAddBreakpoint(session, "B.mod", 2), kVlnFlatOk);
  ASSERT_EQ(VlnAddBreakpoint(session, "A.mod", 5), kVlnFlatOk);
  // Runs statements at once: debugMode 2 debugs them.
  auto execute = [&](const std::string& text, int32_t debugMode) {
    std::vector<uint16_t> wide(text.begin(), text.end());
    wide.push_back(0);
    return VlnExecuteText(session, 0, nullptr, 0, wide.data(), debugMode);
  };
  std::vector<std::string> pauses, textErrors;
  int depth = 0;
  onDebug = [&](int32_t first) {
    if (first != 1) {
      VlnDebugRun(session);
      return;
    }
    char module[64] = {};
    int32_t line = 0;
    EXPECT_EQ(VlnGetCurrentPosition(session, module, 63, &line), kVlnFlatOk);
    pauses.push_back(std::string(module) + ":" + std::to_string(line));
    if (depth > 0) return;
    ++depth;
    EXPECT_EQ(execute("dim t: Integer\nt := 0\nt := 1 div t", 0), kVlnFlatEvaluationFailed);
    textErrors.push_back(RunErrorPosition());
    // Debugged, the text pauses on its own first line.
    EXPECT_EQ(execute("dim u: Integer\nu := 1", 2), kVlnFlatOk);
    --depth;
  };
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_EQ(pauses, (std::vector<std::string>{"B.mod:2", "<unknown module>:1", "A.mod:5", "<unknown module>:1"}));
  EXPECT_EQ(textErrors, (std::vector<std::string>{":0", ":0"}));
}

INSTANTIATE_TEST_SUITE_P(EveryWayOfCompiling, FlatModulePositionsTest,
                         ::testing::Values(Compiled::AAlone, Compiled::AFirst, Compiled::BFirst),
                         [](const ::testing::TestParamInfo<Compiled>& info) {
                           switch (info.param) {
                             case Compiled::AAlone:
                               return std::string("AAlone");
                             case Compiled::AFirst:
                               return std::string("ProjectAFirst");
                             default:
                               return std::string("ProjectBFirst");
                           }
                         });

}  // namespace
