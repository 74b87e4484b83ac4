// What the flat compiler interface keeps per session: the statement
// compiler with its module loader, the hook print output, the interpreter
// and the debugger, made on first use of a session number and freed with
// VlnFreeCompiler or at the end of the language.
//
// Invariants:
// - The parts refer to the session's services, which outlive them: a
//   session's compiler is freed before its session is removed.
// - Breakpoints are kept by module file name (as the application names
//   them) and handed to the debugger by module number.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnModuleLoader.h"
#include "language/debugger/VlnDebugger.h"
#include "language/flat/VlnFlatHooks.h"
#include "language/interpreter/VlnInterpreter.h"

class TVlnServices;
class TVlnDbContext;

// Installs the service a running program asks of its session's compiler
// (running text lines) as the system functions' hook, keeping the other
// hooks; the removal clears it again.
void VlnInstallSessionCompilerHooks();
void VlnRemoveSessionCompilerHooks();

class TVlnSessionCompiler {
 public:
  explicit TVlnSessionCompiler(TVlnServices& services);
  ~TVlnSessionCompiler();

  TVlnServices& Services() { return services_; }
  TVlnCompiler& Compiler() { return *compiler_; }
  TVlnModuleLoader& Loader() { return *loader_; }
  TVlnInterpreter& Interpreter() { return *interpreter_; }
  TVlnDebugger& Debugger() { return *debugger_; }
  TVlnHookPrintOut& PrintOut() { return *printOut_; }

  // Module number of a module file name of the current program; 0 when
  // the program has no such module.
  int ModuleNumber(const std::string& moduleFile) const;
  // Module file name of a module number; empty when there is none.
  std::string ModuleName(int number) const;

  std::map<std::string, std::set<int32_t>> Breakpoints;
  // Pause at the next line: at once while a program runs, else at the
  // first line of the next run.
  void RequestPause();

  // Loads the program file on top of the current program and gives its
  // module-level variables the values their declarations name, as a run
  // would before its first other statement; no other statement runs.  0,
  // or the negated error: the file's (2, 29), or the run error of a
  // declaration's value, after which the program is unloaded again and the
  // one below is current as before.
  int LoadProgram(const std::string& fileName);
  // Runs the current program's sections through the hook output: 0 or the
  // negated engine error.
  int RunProgram(bool pauseAtStart);
  // Runs the job, report or module of the current program that the file
  // name names (nothing when the program has no such module) in the
  // database context, which is the solver's for the run, with the print
  // output opened in the output mode for the output file; with the pause
  // flag the debugger breaks at the first line.  The print output's report
  // state, the module mode and the session's user links are as before
  // afterwards, and the virtual relations the run opened are closed.  0 or
  // the negated engine error (a refused output file: its error with an
  // empty text).  A run nested in another prints into the outer one's
  // output.
  int RunFile(const std::string& moduleName, const std::string& outputFile, bool pauseAtStart,
              TVlnDbContext* context, int outputMode);
  // Compiles the statements (for the class of the self object, 0 none)
  // and runs them with that object as self: 0, or the run's negated error;
  // a compile error's number comes back through compileError.
  int ExecuteText(const std::string& text, bool pauseAtStart, int& compileError, int32_t selfHandle = 0,
                  int selfClass = 0);
  // Runs program lines that a running program hands over (its own text
  // files, memos and string arrays): compiled as statements behind the
  // program's code, so its procedures stay callable, run, and cut off
  // again; the program's code, sections and run state are as before on
  // every path.  The lines belong to the module "ExecText" (made on first
  // use, its variables visible to the program afterwards); the current
  // module and the break-check flag (NB) are the program's again however
  // the lines end.  0 or the error number (a compile error or the run's).
  int RunLines(const std::vector<std::u16string>& lines);

 private:
  // Before a run that no other run encloses: a fresh debugger (a "stop"
  // of the last run stays in force for runs nested in it, not for the next
  // one) with the breakpoints of modules the program has.
  void PrepareDebugger(bool pauseAtStart);
  void MakeDebugger();
  // The coder's module switch for the arguments of ExecMacro.
  void ConnectMacroModules();
  // A module's report state restored and the module run as a report (a job
  // with sections) or from the program's start.
  int RunModule(int unit);

  int runs_ = 0;  // runs in progress, nested ones included
  bool pauseRequested_ = false;

  TVlnServices& services_;
  std::unique_ptr<TVlnHookPrintOut> printOut_;
  std::unique_ptr<TVlnCompiler> compiler_;
  std::unique_ptr<TVlnModuleLoader> loader_;
  std::unique_ptr<TVlnInterpreter> interpreter_;
  std::unique_ptr<TVlnDebugger> debugger_;
};
