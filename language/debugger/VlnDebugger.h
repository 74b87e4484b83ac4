// The debugger of the statement interpreter: breakpoints on source lines,
// step into, step over, run to the end and stop, and the variables of the
// paused program.  It works through the interpreter's line hook, so the
// module editor drives it with the same commands the tests script.
//
// Invariants:
// - While paused the debugger stays in its pause loop on the interpreter's
//   thread: it calls the application's debug hook with 1 to announce the
//   pause, then with 0 every 10 ms; only a command (step, run, stop) ends
//   the pause.  Without a hook a pause ends at once as "run", so a program
//   never hangs on a missing editor.
// - "Stop" ends the run with error 9999, which no try block catches, and
//   stays in force so nested runs unwind one after the other at their next
//   line marker.  "Pause" given while the program runs pauses at the next
//   line marker.
// - Step over pauses at the next line at the same or a shallower call depth;
//   step into at the very next line.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "foundation/VlnVariant.h"

class TVlnInterpreter;
class TVlnServices;

enum class TVlnDebugCommand { None, Pause, StepInto, StepOver, Run, Stop };

class TVlnDebugger {
 public:
  TVlnDebugger(TVlnServices& services, TVlnInterpreter& interpreter);
  ~TVlnDebugger();
  TVlnDebugger(const TVlnDebugger&) = delete;
  TVlnDebugger& operator=(const TVlnDebugger&) = delete;

  void SetBreakpoint(int32_t module, int32_t line) { breakpoints_.insert({module, line}); }
  void ClearBreakpoint(int32_t module, int32_t line) { breakpoints_.erase({module, line}); }
  void ClearBreakpoints() { breakpoints_.clear(); }
  // Pause at the first line the next run reaches.
  void BreakAtStart() { mode_ = TVlnDebugCommand::StepInto; }

  // The application's hook: called with 1 when a pause begins, then with 0
  // every 10 ms while paused; it gives the next command through Command().
  std::function<void(TVlnDebugger&, int32_t announce)> DebugHook;
  void Command(TVlnDebugCommand command) { command_ = command; }

  bool Paused() const { return paused_; }
  int32_t PausedModule() const { return module_; }
  int32_t PausedLine() const { return line_; }
  int PausedDepth() const { return depth_; }
  // A variable of the paused program by name, in its current frame: 0, or
  // the store's error (a negated number) for an unknown name.
  int ReadVariable(const std::string& name, TVlnVariant& value);

 private:
  bool OnLine(int32_t module, int32_t line, int depth);
  bool PauseLoop();

  TVlnServices& services_;
  TVlnInterpreter& interpreter_;
  std::set<std::pair<int32_t, int32_t>> breakpoints_;
  TVlnDebugCommand mode_ = TVlnDebugCommand::Run;
  TVlnDebugCommand command_ = TVlnDebugCommand::None;
  int stepDepth_ = 0;
  bool paused_ = false;
  int32_t module_ = 0;
  int32_t line_ = 0;
  int depth_ = 0;
};
