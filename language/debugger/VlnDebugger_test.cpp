// The debugger scripted through its commands: breakpoints, stepping, run to
// the end, stop, variables read while paused and the pause loop's ticks.
#include "language/debugger/VlnDebugger.h"

#include <gtest/gtest.h>

#include <deque>

#include "language/testsupport/InterpretedProgram.h"

namespace {

class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.compiler->LineMarkers = true;
    ASSERT_EQ(program.Load("x := 1\nx := x + 1\nif x > 100\n  x := 0\nend\nx := x * 10\nx := x + 5"), 0);
    debugger.DebugHook = [this](TVlnDebugger& d, int32_t announce) {
      if (announce == 1) {
        ++announced;
        return;  // the announcement gives no command: the loop must wait
      }
      ++ticks;
      TVlnVariant value;
      ASSERT_EQ(d.ReadVariable("x", value), 0);
      stops.push_back({d.PausedLine(), value.Num});
      ASSERT_FALSE(script.empty());
      d.Command(script.front());
      script.pop_front();
    };
  }
  int Run() { return interpreter.Run(session.compiler->Code().Code()); }
  int64_t X() {
    TVlnVariant value;
    EXPECT_EQ(debugger.ReadVariable("x", value), 0);
    return value.Num;
  }

  InterpretedProgram program;
  CompilerTestSession& session = program.session;
  TVlnInterpreter& interpreter = program.interpreter;
  TVlnDebugger debugger{*session.db.services, interpreter};
  std::deque<TVlnDebugCommand> script;
  std::vector<std::pair<int32_t, int64_t>> stops;  // line, x when paused
  int ticks = 0;
  int announced = 0;
};

TEST_F(DebuggerTest, BreakpointThenStepsThenRunToTheEnd) {
  debugger.SetBreakpoint(session.db.Store().CurrentUnit(), 2);
  script = {TVlnDebugCommand::StepInto, TVlnDebugCommand::StepOver, TVlnDebugCommand::Run};
  EXPECT_EQ(Run(), 0);
  // Paused before line 2 runs (x still 1), then at 3, then at 6 (the if
  // body is skipped).
  EXPECT_EQ(stops, (std::vector<std::pair<int32_t, int64_t>>{{2, 1}, {3, 2}, {6, 2}}));
  EXPECT_EQ(announced, 3);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(X(), 25);
  EXPECT_FALSE(debugger.Paused());
}

TEST_F(DebuggerTest, StopEndsTheRunAndNoHandlerCatchesIt) {
  debugger.BreakAtStart();
  script = {TVlnDebugCommand::StepInto, TVlnDebugCommand::Stop};
  EXPECT_EQ(Run(), -9999);
  EXPECT_EQ(stops.size(), 2u);
  EXPECT_EQ(X(), 1);
}

TEST_F(DebuggerTest, WithoutHookABreakpointDoesNotHang) {
  debugger.DebugHook = nullptr;
  debugger.SetBreakpoint(session.db.Store().CurrentUnit(), 2);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(X(), 25);
  TVlnVariant value;
  EXPECT_EQ(debugger.ReadVariable("nosuch", value), -89);
}

TEST_F(DebuggerTest, PauseGivenWhileRunningStopsAtTheNextLine) {
  interpreter.StepHook = [this](int32_t) {
    if (!debugger.Paused() && stops.empty()) debugger.Command(TVlnDebugCommand::Pause);
    return true;
  };
  script = {TVlnDebugCommand::Run};
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].first, 1);
  EXPECT_EQ(X(), 25);
}

TEST_F(DebuggerTest, StopStaysInForceForNestedRuns) {
  debugger.BreakAtStart();
  script = {TVlnDebugCommand::Stop};
  EXPECT_EQ(Run(), -9999);
  // The next run ends at its first line marker without pausing.
  EXPECT_EQ(Run(), -9999);
  EXPECT_EQ(stops.size(), 1u);
}

}  // namespace
