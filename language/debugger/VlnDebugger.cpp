// The debugger's pause decisions and its pause loop over the interpreter's
// line hook.  See VlnDebugger.h.
#include "language/debugger/VlnDebugger.h"

#include <chrono>
#include <thread>

#include "language/interpreter/VlnInterpreter.h"
#include "language/store/VlnVariables.h"

namespace {
constexpr auto kPauseTick = std::chrono::milliseconds(10);
constexpr int kErrorVariableExpected = 89;
}

TVlnDebugger::TVlnDebugger(TVlnServices& services, TVlnInterpreter& interpreter)
    : services_(services), interpreter_(interpreter) {
  // The hook captures this, so the destructor clears it, and the interpreter must outlive the
  // debugger because the destructor writes to it.
  interpreter_.LineHook = [this](int32_t module, int32_t line, int depth) { return OnLine(module, line, depth); };
}

TVlnDebugger::~TVlnDebugger() { interpreter_.LineHook = nullptr; }

bool TVlnDebugger::OnLine(int32_t module, int32_t line, int depth) {
  // Turned into a step before the mode is tested, so the pause falls on this very line. Clearing
  // the command keeps PauseLoop from taking it as the answer that ends the pause.
  if (command_ == TVlnDebugCommand::Pause) {
    mode_ = TVlnDebugCommand::StepInto;
    command_ = TVlnDebugCommand::None;
  }
  if (mode_ == TVlnDebugCommand::Stop) return false;
  bool pause = breakpoints_.count({module, line}) != 0;
  if (mode_ == TVlnDebugCommand::StepInto) pause = true;
  // After a pause at depth 2, lines at depth 3 run through, and the next line at depth 2 or 1
  // pauses.
  if (mode_ == TVlnDebugCommand::StepOver && depth <= stepDepth_) pause = true;
  if (!pause) return true;
  module_ = module;
  line_ = line;
  depth_ = depth;
  return PauseLoop();
}

bool TVlnDebugger::PauseLoop() {
  paused_ = true;
  if (DebugHook) DebugHook(*this, 1);
  for (;;) {
    // Counting a missing hook as Run also keeps the loop from calling an empty function below.
    const TVlnDebugCommand command = DebugHook ? command_ : TVlnDebugCommand::Run;
    command_ = TVlnDebugCommand::None;
    if (command != TVlnDebugCommand::None) {
      // OnLine knows no Pause mode, so Pause given during a pause acts as a single step.
      mode_ = command == TVlnDebugCommand::Pause ? TVlnDebugCommand::StepInto : command;
      break;
    }
    DebugHook(*this, 0);
    std::this_thread::sleep_for(kPauseTick);
  }
  paused_ = false;
  stepDepth_ = depth_;
  return mode_ != TVlnDebugCommand::Stop;
}

int TVlnDebugger::ReadVariable(const std::string& name, TVlnVariant& value) {
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  const int handle = store.FindVariable(name);
  if (handle <= 0) return -kErrorVariableExpected;
  int error = 0;
  const int status = store.ReadVariable(handle, 3, error, value);
  // A positive status takes precedence over the error; either comes back negated.
  if (status > 0) return -status;
  return error > 0 ? -error : 0;
}
