// A session's compiler parts for the flat interface (see
// VlnSessionCompiler.h).
#include "language/flat/VlnSessionCompiler.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "language/flat/VlnFlatGuard.h"

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/calls/VlnProcedureCalls.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/compiler/VlnDeclarationCode.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/store/VlnVariables.h"

TVlnSessionCompiler::TVlnSessionCompiler(TVlnServices& services) : services_(services) {
  printOut_ = std::make_unique<TVlnHookPrintOut>(
      services.SessionNumber(), services.Variables() != nullptr ? &VlnVariablesOf(services) : nullptr);
  printOut_->Fonts().DefaultFonts();
  compiler_ = std::make_unique<TVlnCompiler>(services, *printOut_);
  // Programs compiled here can always be debugged.
  compiler_->LineMarkers = true;
  loader_ = std::make_unique<TVlnModuleLoader>(services, *compiler_, *printOut_);
  interpreter_ = std::make_unique<TVlnInterpreter>(services, printOut_.get());
  // Reports page the output: page breaks, headers and footers.
  interpreter_->SetPrintOut(printOut_.get());
  // Procedures and methods called from expressions run in this interpreter,
  // from the compiler's current program: the one loaded last, from the
  // moment it is loaded, whether it has run or not.
  interpreter_->SetProgram(&compiler_->Code().Code());
  if (auto* solver = dynamic_cast<TVlnCoreSolver*>(services.Solver())) VlnConnectProcedureCalls(*solver, *interpreter_);
  ConnectMacroModules();
  MakeDebugger();
}

void TVlnSessionCompiler::ConnectMacroModules() {
  auto* coder = dynamic_cast<TVlnCoreCoder*>(services_.Coder());
  if (coder == nullptr) return;
  // The arguments of an ExecMacro compile in the module it names, as they
  // run in it; the module current before returns after them.
  auto previous = std::make_shared<std::vector<int>>();
  TVlnServices* services = &services_;
  coder->EnterModuleHook = [services, previous](const std::u16string& name) -> int {
    if (services->Variables() == nullptr) return 0;
    VlnVariables::TVlnVariables& store = VlnVariablesOf(*services);
    const int module = store.FindUnit(hvWideToAnsi(name));
    if (module <= 0) return 0;
    previous->push_back(store.CurrentUnit());
    store.SetCurrentUnit(module);
    return 1;
  };
  coder->LeaveModuleHook = [services, previous] {
    if (previous->empty() || services->Variables() == nullptr) return;
    VlnVariablesOf(*services).SetCurrentUnit(previous->back());
    previous->pop_back();
  };
}

void TVlnSessionCompiler::MakeDebugger() {
  // The old debugger unhooks itself from the interpreter on destruction.
  debugger_.reset();
  debugger_ = std::make_unique<TVlnDebugger>(services_, *interpreter_);
  debugger_->DebugHook = [](TVlnDebugger&, int32_t announce) {
    if (VlnFlatHooks().Debug) VlnFlatHooks().Debug(announce);
  };
}

void TVlnSessionCompiler::RequestPause() {
  if (runs_ > 0) {
    debugger_->Command(TVlnDebugCommand::Pause);
  } else {
    pauseRequested_ = true;
  }
}

TVlnSessionCompiler::~TVlnSessionCompiler() {
  // The debugger and the loader hook into the interpreter and the compiler.
  debugger_.reset();
  if (auto* solver = dynamic_cast<TVlnCoreSolver*>(services_.Solver())) VlnDisconnectProcedureCalls(*solver);
  if (auto* coder = dynamic_cast<TVlnCoreCoder*>(services_.Coder())) {
    coder->EnterModuleHook = nullptr;
    coder->LeaveModuleHook = nullptr;
  }
  interpreter_.reset();
  loader_.reset();
  compiler_.reset();
}

int TVlnSessionCompiler::ModuleNumber(const std::string& moduleFile) const {
  if (services_.Variables() == nullptr) return 0;
  return VlnVariablesOf(services_).FindUnit(moduleFile);
}

std::string TVlnSessionCompiler::ModuleName(int number) const {
  if (services_.Variables() == nullptr) return {};
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  if (number <= 0 || number > store.UnitCount()) return {};
  const TVlnEasyUnit* unit = store.UnitRecord(number);
  return unit == nullptr ? std::string() : unit->name;
}

void TVlnSessionCompiler::PrepareDebugger(bool pauseAtStart) {
  if (runs_ > 0) {
    if (pauseAtStart) debugger_->BreakAtStart();
    return;
  }
  MakeDebugger();
  if (pauseAtStart || pauseRequested_) debugger_->BreakAtStart();
  pauseRequested_ = false;
  for (const auto& [module, lines] : Breakpoints) {
    const int number = ModuleNumber(module);
    if (number <= 0) continue;
    for (int32_t line : lines) debugger_->SetBreakpoint(number, line);
  }
}

using VlnFlat::ExecutionScope;

namespace {
// Counts a run in progress until it ends, however it ends.
class RunCount {
 public:
  explicit RunCount(int& runs) : runs_(runs) { ++runs_; }
  ~RunCount() { --runs_; }
  RunCount(const RunCount&) = delete;
  RunCount& operator=(const RunCount&) = delete;

 private:
  int& runs_;
};

// The hook output closed on every exit of a run.
// The hook output closed when the outermost run ends, however it ends; a
// run nested in another prints into the outer one's document.
class OutputScope {
 public:
  OutputScope(TVlnHookPrintOut& output, int runs) : output_(output), outermost_(runs == 0) {}
  ~OutputScope() { Finish(); }
  // Closes the output now: 0, or the engine error of a file that could not
  // be written or closed.
  int Finish() {
    if (!outermost_ || finished_) return 0;
    finished_ = true;
    return output_.Close();
  }
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;

 private:
  TVlnHookPrintOut& output_;
  const bool outermost_;
  bool finished_ = false;
};
}  // namespace

namespace {
// Without the debugger's hooks: the declarations a load runs are no run the
// application debugs, and a "stop" left from the last run must not refuse
// them.
class NoDebuggerScope {
 public:
  explicit NoDebuggerScope(TVlnInterpreter& interpreter)
      : interpreter_(interpreter), line_(std::move(interpreter.LineHook)), step_(std::move(interpreter.StepHook)) {
    interpreter_.LineHook = nullptr;
    interpreter_.StepHook = nullptr;
  }
  ~NoDebuggerScope() {
    interpreter_.LineHook = std::move(line_);
    interpreter_.StepHook = std::move(step_);
  }
  NoDebuggerScope(const NoDebuggerScope&) = delete;
  NoDebuggerScope& operator=(const NoDebuggerScope&) = delete;

 private:
  TVlnInterpreter& interpreter_;
  std::function<bool(int32_t, int32_t, int)> line_;
  std::function<bool(int32_t)> step_;
};
}  // namespace

int TVlnSessionCompiler::LoadProgram(const std::string& fileName) {
  const int status = compiler_->LoadProgram(fileName);
  if (status != 0) {
    // A file of another format names its version; any other failure is
    // the file's reading.
    services_.SetError(status == -vleWrongVersion ? vleWrongVersion : vleReadError, fileName);
    return status;
  }
  const TVlnCode& code = compiler_->Code().Code();
  const TVlnCode declarations = VlnDeclarationCode(code, VlnVariablesOf(services_));
  if (declarations.size() <= 1) return 0;
  int result = 0;
  {
    // The declarations' own statements, run as the program's run runs
    // them: procedures their values call run from the loaded code.
    services_.SetAbortFlag(0);
    NoDebuggerScope noDebugger(*interpreter_);
    ExecutionScope execution(services_.Solver());
    RunCount running(runs_);
    interpreter_->SetProgram(&code);
    try {
      result = interpreter_->Run(declarations);
    } catch (...) {
      compiler_->UnloadProgram();
      throw;
    }
  }
  if (result == 0) return 0;
  // A value that cannot be had fails the load as it would fail the run;
  // the error stays in the services for the caller.
  const int error = -result;
  const std::u16string argument = interpreter_->LastErrorArgument();
  if (services_.ErrorNumber() != error) services_.SetError(error, argument);
  compiler_->UnloadProgram();
  interpreter_->SetProgram(&compiler_->Code().Code());
  return result;
}

int TVlnSessionCompiler::RunProgram(bool pauseAtStart) {
  PrepareDebugger(pauseAtStart);
  services_.SetAbortFlag(0);
  ExecutionScope execution(services_.Solver());
  OutputScope output(*printOut_, runs_);
  RunCount running(runs_);
  const TVlnCode& code = compiler_->Code().Code();
  interpreter_->SetProgram(&code);
  const TVlnSectionTable& sections = compiler_->Sections();
  bool hasSections = false;
  for (size_t i = 2; i < sections.size(); ++i) hasSections = hasSections || sections[i] != 0;
  return hasSections ? interpreter_->RunReport(code, sections) : interpreter_->Run(code);
}

namespace {
// What a job run changes around it and puts back on every exit: the
// solver's context, the print output's report state, the compiler's module
// mode, the session's user links and the virtual relations it opens.
class JobRunScope {
 public:
  JobRunScope(TVlnServices& services, TVlnCompiler& compiler, TVlnPrintOut& output, TVlnDbContext* context)
      : services_(services), compiler_(compiler), output_(output), context_(context),
        report_(output.EncodeReportBlock()), settings_(output.EncodeSettingsBlock()),
        moduleMode_(compiler.ModuleMode()) {
    TVlnLocalSession* session = context != nullptr ? context->Session() : nullptr;
    if (session != nullptr) {
      if (TVlnAdlModel* links = session->LinkModel()) userLinks_ = links->GetUserLinkCount();
      for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot)
        virtualBefore_[static_cast<size_t>(slot)] = IsVirtual(*session, slot);
    }
    TVlnSolver* solver = services.Solver();
    if (solver != nullptr && context != nullptr) {
      previous_ = solver->SwapDbContext(context);
      swapped_ = true;
    }
    compiler.SetModuleMode(false);
  }
  ~JobRunScope() {
    compiler_.SetModuleMode(moduleMode_);
    output_.DecodeReportBlock(report_);
    output_.DecodeSettingsBlock(settings_);
    if (swapped_) services_.Solver()->SwapDbContext(previous_);
    TVlnLocalSession* session = context_ != nullptr ? context_->Session() : nullptr;
    if (session == nullptr) return;
    if (TVlnAdlModel* links = session->LinkModel(); links != nullptr && links->GetUserLinkCount() > userLinks_)
      links->TrimUserLinks(userLinks_);
    for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
      if (virtualBefore_[static_cast<size_t>(slot)] || !IsVirtual(*session, slot)) continue;
      if (context_->GetAccessor(slot) != nullptr) context_->RemoveTable(slot);
      session->CloseTable(slot, false, true);
    }
  }
  JobRunScope(const JobRunScope&) = delete;
  JobRunScope& operator=(const JobRunScope&) = delete;

 private:
  static bool IsVirtual(TVlnLocalSession& session, int slot) {
    return dynamic_cast<TVlnVirtualRelation*>(session.GetRelation(slot)) != nullptr;
  }

  TVlnServices& services_;
  TVlnCompiler& compiler_;
  TVlnPrintOut& output_;
  TVlnDbContext* context_;
  const TVlnReportBlock report_;
  const TVlnPrintSettingsBlock settings_;
  const bool moduleMode_;
  int userLinks_ = 0;
  std::array<bool, kVlnLastTableSlot + 1> virtualBefore_{};
  TVlnDbContext* previous_ = nullptr;
  bool swapped_ = false;
};
}  // namespace

int TVlnSessionCompiler::RunFile(const std::string& moduleName, const std::string& outputFile, bool pauseAtStart,
                                 TVlnDbContext* context, int outputMode) {
  JobRunScope scope(services_, *compiler_, *printOut_, context);
  PrepareDebugger(pauseAtStart);
  const int refused = runs_ == 0 ? printOut_->OpenOutput(outputMode, outputFile) : 0;
  if (refused != 0) {
    services_.SetError(refused, outputFile);
    return -refused;
  }
  OutputScope output(*printOut_, runs_);
  services_.SetAbortFlag(0);
  int status = 0;
  {
    ExecutionScope execution(services_.Solver());
    RunCount running(runs_);
    const int unit = ModuleNumber(moduleName);
    status = unit > 0 ? RunModule(unit) : 0;
  }
  // A file that lost bytes fails the run, however the program ended.
  const int closed = output.Finish();
  if (closed != 0 && status >= 0) {
    services_.SetError(closed, printOut_->FileName());
    return -closed;
  }
  return status;
}

int TVlnSessionCompiler::RunModule(int unit) {
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  const TVlnEasyUnit& record = *store.UnitRecord(unit);
  printOut_->DecodeReportBlock(record.reportBlock);
  printOut_->DecodeSettingsBlock(record.printSettings);
  printOut_->LayOut();
  const TVlnSectionTable sections = record.sectionTable;
  const int outerUnit = store.CurrentUnit();
  store.SetCurrentUnit(unit);
  struct UnitScope {
    VlnVariables::TVlnVariables& store;
    int unit;
    ~UnitScope() { store.SetCurrentUnit(unit); }
  } restore{store, outerUnit};
  const TVlnCode& code = compiler_->Code().Code();
  interpreter_->SetProgram(&code);
  bool hasSections = false;
  for (size_t i = 2; i < sections.size(); ++i) hasSections = hasSections || sections[i] != 0;
  if (record.kind == kVlnUnitJob && hasSections) return interpreter_->RunReport(code, sections);
  return interpreter_->Run(code, record.kind == kVlnUnitJob && sections[1] > 0 ? sections[1] : 1);
}

int TVlnSessionCompiler::ExecuteText(const std::string& text, bool pauseAtStart, int& compileError,
                                     int32_t selfHandle, int selfClass) {
  compileError = 0;
  // The statements are compiled behind the program's code, so its
  // procedures and variables stay visible, and cut off again afterwards.
  TVlnStatementCode& code = compiler_->Code();
  const TVlnCode before = code.Code();
  const std::vector<TVlnSourceLine> lines = VlnSplitSourceLines(text);
  const int32_t capacity = code.Capacity();
  {
    // The compiler gives each assigned variable the value its checking
    // solver computes; statements run at once would take effect twice.
    TVlnSolver* solver = services_.Solver();
    services_.SetSolver(nullptr);
    // Statements each line, whatever the compiler did last: a session
    // that only loaded its program has not been in module mode.
    const bool moduleMode = compiler_->ModuleMode();
    compiler_->SetModuleMode(true);
    const bool markersNameNoModule = compiler_->MarkersNameNoModule;
    compiler_->MarkersNameNoModule = true;
    try {
      compileError = compiler_->Compile(lines, selfClass, false, false, "");
    } catch (...) {
      compiler_->MarkersNameNoModule = markersNameNoModule;
      compiler_->SetModuleMode(moduleMode);
      services_.SetSolver(solver);
      code.Assign(before, capacity);
      throw;
    }
    compiler_->MarkersNameNoModule = markersNameNoModule;
    compiler_->SetModuleMode(moduleMode);
    services_.SetSolver(solver);
  }
  int result = 0;
  if (compileError == 0) {
    PrepareDebugger(pauseAtStart);
    services_.SetAbortFlag(0);
    ExecutionScope execution(services_.Solver());
    OutputScope output(*printOut_, runs_);
    RunCount running(runs_);
    interpreter_->SetSourceLines(&lines);
    const TVlnCode all = code.Code();
    interpreter_->SetProgram(&all);
    const int32_t outerSelf = interpreter_->SelfHandle;
    interpreter_->SelfHandle = selfHandle;
    try {
      result = interpreter_->Run(all, static_cast<int32_t>(before.size()) + 1);
    } catch (...) {
      interpreter_->SelfHandle = outerSelf;
      interpreter_->SetSourceLines(nullptr);
      interpreter_->SetProgram(&code.Code());
      code.Assign(before, capacity);
      throw;
    }
    interpreter_->SelfHandle = outerSelf;
    interpreter_->SetSourceLines(nullptr);
    interpreter_->SetProgram(&code.Code());
  }
  code.Assign(before, capacity);
  return result;
}

namespace {
// Puts the interpreter's program and source lines back when a nested run
// ends.
class InterpreterProgramScope {
 public:
  explicit InterpreterProgramScope(TVlnInterpreter& interpreter)
      : interpreter_(interpreter), program_(interpreter.Program()), lines_(interpreter.SourceLines()) {}
  ~InterpreterProgramScope() {
    interpreter_.SetProgram(program_);
    interpreter_.SetSourceLines(lines_);
  }
  InterpreterProgramScope(const InterpreterProgramScope&) = delete;
  InterpreterProgramScope& operator=(const InterpreterProgramScope&) = delete;

 private:
  TVlnInterpreter& interpreter_;
  const TVlnCode* program_;
  const std::vector<TVlnSourceLine>* lines_;
};

// The code area as it was, also when the compile or the run throws.
class CodeAreaScope {
 public:
  explicit CodeAreaScope(TVlnStatementCode& code) : code_(code), before_(code.Code()), capacity_(code.Capacity()) {}
  ~CodeAreaScope() { code_.Assign(before_, capacity_); }
  CodeAreaScope(const CodeAreaScope&) = delete;
  CodeAreaScope& operator=(const CodeAreaScope&) = delete;
  const TVlnCode& Before() const { return before_; }

 private:
  TVlnStatementCode& code_;
  const TVlnCode before_;
  const int32_t capacity_;
};

// The services without their solver while a compile runs: the compiler's
// checks would otherwise give assigned variables their values before the
// run does.
class NoSolverScope {
 public:
  explicit NoSolverScope(TVlnServices& services) : services_(services), solver_(services.Solver()) {
    services_.SetSolver(nullptr);
  }
  ~NoSolverScope() { services_.SetSolver(solver_); }
  NoSolverScope(const NoSolverScope&) = delete;
  NoSolverScope& operator=(const NoSolverScope&) = delete;

 private:
  TVlnServices& services_;
  TVlnSolver* solver_;
};

constexpr const char* kExecTextModule = "ExecText";

// The module that run lines belong to, made the first time a program runs
// lines; its variables stay visible to the program.  0 with the error
// number in error when the store holds no more modules.
int ExecTextModule(VlnVariables::TVlnVariables& store, int& error) {
  error = 0;
  for (int unit = 1; unit <= store.UnitCount(); ++unit)
    if (store.UnitRecord(unit)->name == kExecTextModule) return unit;
  const int unit = store.AddUnit(kExecTextModule, kExecTextModule, error, kVlnUnitModule, "", "");
  if (unit > 0) store.UnitRecord(unit)->state = kVlnUnitCompiled;
  return unit;
}

// While run lines compile and run: their module is the current one (and
// named by their line markers), and the break-check flag they may switch
// with NB is the program's again afterwards, at compile and at run time,
// however the lines end.
class ExecTextScope {
 public:
  ExecTextScope(VlnVariables::TVlnVariables& store, TVlnCompiler& compiler, TVlnInterpreter& interpreter, int unit)
      : store_(store),
        compiler_(compiler),
        interpreter_(interpreter),
        unit_(store.CurrentUnit()),
        compileBreakCheck_(compiler.Switches().BreakCheck),
        runBreakCheck_(interpreter.BreakCheck()) {
    if (!store.IsInScope(unit)) store.AddScopeUnit(unit);
    store.SetCurrentUnit(unit);
  }
  ~ExecTextScope() {
    store_.SetCurrentUnit(unit_);
    compiler_.Switches().BreakCheck = compileBreakCheck_;
    interpreter_.SetBreakCheck(runBreakCheck_);
  }
  ExecTextScope(const ExecTextScope&) = delete;
  ExecTextScope& operator=(const ExecTextScope&) = delete;

 private:
  VlnVariables::TVlnVariables& store_;
  TVlnCompiler& compiler_;
  TVlnInterpreter& interpreter_;
  const int unit_;
  const bool compileBreakCheck_;
  const bool runBreakCheck_;
};

}  // namespace

int TVlnSessionCompiler::RunLines(const std::vector<std::u16string>& lines) {
  std::string text;
  for (const std::u16string& line : lines) text += hvWideToAnsi(line) + "\n";
  const std::vector<TVlnSourceLine> source = VlnSplitSourceLines(text);
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  int error = 0;
  const int unit = ExecTextModule(store, error);
  if (unit <= 0) {
    services_.SetError(error, kExecTextModule);
    return error;
  }
  ExecTextScope module(store, *compiler_, *interpreter_, unit);
  CodeAreaScope area(compiler_->Code());
  const bool moduleMode = compiler_->ModuleMode();
  {
    NoSolverScope noSolver(services_);
    // Statements each line, as a continuation: the program's sections and
    // page settings stay as they are.
    compiler_->SetModuleMode(true);
    try {
      error = compiler_->Compile(source, 0, false, true, kExecTextModule);
    } catch (...) {
      compiler_->SetModuleMode(moduleMode);
      throw;
    }
    compiler_->SetModuleMode(moduleMode);
  }
  if (error != 0) return error;
  InterpreterProgramScope program(*interpreter_);
  ExecutionScope execution(services_.Solver());
  RunCount running(runs_);
  const TVlnCode all = compiler_->Code().Code();
  interpreter_->SetSourceLines(&source);
  interpreter_->SetProgram(&all);
  return -interpreter_->Run(all, static_cast<int32_t>(area.Before().size()) + 1);
}
