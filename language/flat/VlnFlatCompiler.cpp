// The flat compiler interface over session numbers (see
// VlnFlatCompiler.h).  Each function looks up the session, then runs its
// body inside Guarded, which turns every exception into a status and
// records it as engine error 123 in the session's services.
#include "language/flat/VlnFlatCompiler.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"
#include "language/flat/VlnFlatGuard.h"
#include "language/flat/VlnFlatTables.h"
#include "language/flat/VlnSessionCompiler.h"
#include "language/system/VlnSystemFunctions.h"
#include "language/store/VlnVariables.h"

using namespace VlnFlat;

namespace {

// Lets a C caller compile, load, run, debug and inspect the programs of a session known by its
// number. Texts come in as pointers and leave through CopyOut into the caller's buffer. The usual
// path is to compile a project, load its program, run it and then read variables, procedures or
// the error position from the same session compiler, until VlnFreeCompiler lets it go. The print,
// render, font and debug hooks are set without a session number. VlnInstallSessionCompilerHooks
// works the other way round and lets a running program call back into its session's compiler.
constexpr int kUnknownModuleError = 20;

// Modules are named by their file name; a folder before it is not part of
// the name.
std::string ModuleKey(const char* moduleFile) {
  // Accepts both separators: src/Main.mod and src\Main.mod give Main.mod. Breakpoints are kept
  // under this key, so equal file names in different folders count as the same module.
  const std::string name = Text(moduleFile);
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

int16_t DebugCommand(int32_t session, TVlnDebugCommand command) {
  // Pause on a program that is not paused becomes a request; other commands, and Pause on a paused
  // program, go straight to the debugger. The status says that the command was passed on, not that
  // the program has reacted.
  return Guarded<int16_t>(session, [command](TVlnSessionCompiler& c) -> int16_t {
    if (command == TVlnDebugCommand::Pause && !c.Debugger().Paused()) {
      c.RequestPause();
    } else {
      c.Debugger().Command(command);
    }
    return kVlnFlatOk;
  });
}

// The procedures VlnGetProcedureCount counts, in order; -3 for an
// unknown module.
int ListProcedures(TVlnSessionCompiler& c, const std::string& module, std::vector<int>& numbers) {
  if (c.Services().Variables() == nullptr) return kVlnFlatUnknownModule;
  VlnVariables::TVlnVariables& store = VlnVariablesOf(c.Services());
  // Unit 0 means that no module was asked for; the results of FindUnit that are accepted start at
  // 1, so the two cannot be mixed up.
  int unit = 0;
  if (!module.empty()) {
    unit = store.FindUnit(module);
    if (unit <= 0) return kVlnFlatUnknownModule;
  }
  for (int number = 1; number <= store.ProcedureCount(); ++number) {
    const TVlnEasyProc* procedure = store.Procedure(number);
    // Numbers can have gaps, which are skipped, so a place in the list is not the procedure's
    // number.
    if (procedure == nullptr) continue;
    // Without a module every procedure is listed; with one, just those of that module that take no
    // parameters.
    if (unit == 0 || (procedure->Module == unit && procedure->ParameterCount == 0)) numbers.push_back(number);
  }
  return 0;
}

// Common part of the name and parameter queries; read is called with the store and the number and
// returns the text. The result is the length of the whole text, whatever max is, so a caller can
// see that its buffer was too small.
template <typename Read>
int32_t ProcedureText(int32_t session, int32_t procedure, char* out, int32_t max, Read read) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    if (c.Services().Variables() == nullptr) return kVlnFlatUnknownProcedure;
    VlnVariables::TVlnVariables& store = VlnVariablesOf(c.Services());
    if (store.Procedure(procedure) == nullptr) return kVlnFlatUnknownProcedure;
    const std::string text = read(store, procedure);
    CopyOut(text, out, max);
    return static_cast<int32_t>(text.size());
  });
}

}  // namespace

extern "C" {

// Gives the highest slot, not the number of filled ones, so VlnGetVariable can refuse an index
// within this count when its slot is empty. Without a variable store it is 0.
int32_t VlnGetVariableCount(int32_t session) {
  return Guarded<int32_t>(session, [](TVlnSessionCompiler& c) -> int32_t {
    if (c.Services().Variables() == nullptr) return 0;
    return VlnVariablesOf(c.Services()).HighestSlot();
  });
}

int16_t VlnGetVariable(int32_t session, int32_t index, char* name, int32_t maxName, char* value,
                       int32_t maxValue) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    if (c.Services().Variables() == nullptr) return kVlnFlatUnknownProcedure;
    VlnVariables::TVlnVariables& store = VlnVariablesOf(c.Services());
    // Indexes run backwards through the slots: with 10 slots, index 1 is slot 10 and index 10 is
    // slot 1. Index 11 would give slot 0 and is refused.
    const int slot = store.HighestSlot() - index + 1;
    if (index < 1 || slot < 1 || store.VariableAt(slot) == nullptr) return kVlnFlatUnknownProcedure;
    std::string variableName;
    uint16_t type = 0;
    store.VariableNameAndType(slot, variableName, type);
    std::string text;
    if (store.IsArray(slot)) {
      text = std::to_string(store.ArrayElementCount(slot)) + " items";
    } else {
      int error = 0;
      TVlnVariant read;
      const int status = store.ReadVariable(slot, 3, error, read);
      // Positive numbers from the store are failures and go out negated, so 5 becomes -5 and
      // cannot be taken for success.
      if (status > 0) return static_cast<int16_t>(-status);
      if (error > 0) return static_cast<int16_t>(-error);
      text = VlnVarToStr(read);
      if (read.VType == ValueType::String) text = "\"" + text + "\"";
    }
    // Both texts are copied at the end, so this function writes neither output buffer when it
    // returns a failure.
    CopyOut(variableName, name, maxName);
    CopyOut(text, value, maxValue);
    return kVlnFlatOk;
  });
}

int32_t VlnGetProcedureCount(int32_t session, const char* moduleFile) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    std::vector<int> numbers;
    const int status = ListProcedures(c, ModuleKey(moduleFile), numbers);
    return status != 0 ? status : static_cast<int32_t>(numbers.size());
  });
}

int32_t VlnFindProcedure(int32_t session, const char* moduleFile, int32_t n) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    std::vector<int> numbers;
    const int status = ListProcedures(c, ModuleKey(moduleFile), numbers);
    if (status != 0) return status;
    // n counts from 1 in the list that VlnGetProcedureCount counts for the same module name. The
    // list is built anew by each call, so n holds as long as the program's procedures stay the
    // same. The result is the procedure's number, which the name and parameter queries take.
    if (n < 1 || n > static_cast<int32_t>(numbers.size())) return kVlnFlatUnknownProcedure;
    return numbers[static_cast<size_t>(n - 1)];
  });
}

int32_t VlnGetProcedureName(int32_t session, int32_t procedure, char* name, int32_t max) {
  return ProcedureText(session, procedure, name, max,
                       [](VlnVariables::TVlnVariables& store, int number) { return store.ProcedureName(number); });
}

int32_t VlnGetProcedureParams(int32_t session, int32_t procedure, char* params, int32_t max) {
  return ProcedureText(session, procedure, params, max, [](VlnVariables::TVlnVariables& store, int number) {
    return store.ParameterSignature(number);
  });
}

int16_t VlnCompileFile(int32_t session, const char* fileName, int16_t tableHandle) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    TVlnCursor* cursor = tableHandle != 0 ? CursorOfSession(c.Services(), tableHandle) : nullptr;
    if (tableHandle != 0 && cursor == nullptr) return kVlnFlatInvalidTableHandle;
    // The source compiles in the context of the handle's table: its
    // columns are names of the module.
    std::unique_ptr<CursorContext> context;
    if (cursor != nullptr) context = std::make_unique<CursorContext>(*cursor, false);
    // Declared after the context, so it is destroyed first and does not outlive what it points to.
    // Without a table it gets null and slot 0.
    CompileContextScope scope(c.Services(), context ? &context->Context() : nullptr, cursor ? cursor->Slot() : 0);
    // The source's report flags and footer reserve are its own, not added
    // to those of the last source compiled.
    c.PrintOut().ResetReportState();
    return c.Loader().CompileFile(Text(fileName)) == 0 ? kVlnFlatOk : kVlnFlatCompileFailed;
  });
}

int16_t VlnRunJob(int16_t cursorHandle, const char* jobModule, const char* outputFile, uint8_t outputMode,
                  uint8_t marked, int32_t pauseAtStart) {
  TVlnCursor* cursor = nullptr;
  int32_t session = 0;
  // The session comes from the cursor instead of a parameter and has to be known before Guarded
  // can be entered. This part therefore has a catch of its own, and a failure here counts as an
  // invalid table handle.
  try {
    cursor = VlnGetCursor(cursorHandle);
    if (cursor == nullptr || cursor->Session() == nullptr) return kVlnFlatInvalidTableHandle;
    session = cursor->Session()->GetSessionNumber();
  } catch (...) {
    return kVlnFlatInvalidTableHandle;
  }
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    // An error or a position left by the run before could otherwise be taken for the result of
    // this one.
    c.Services().ClearError();
    c.Interpreter().ForgetLastRun();
    CursorContext context(*cursor, marked != 0);
    const int status =
        c.RunFile(ModuleKey(jobModule), Text(outputFile), pauseAtStart != 0, &context.Context(), outputMode);
    if (status == 0) return kVlnFlatOk;
    // The run's status is a negated error number: minus kExceptionError becomes the exception
    // status, and other errors become the general run failure.
    return -status == kExceptionError ? kVlnFlatException : kVlnFlatRunFailed;
  });
}

int16_t VlnCompileProject(int32_t session, const char* modules, const char* tables, const char* classes,
                          const char* searchPaths, const char* outputFile, int32_t debug) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    // The order changes here: the loader takes the debug flag and the output file before the
    // search paths, and the classes last. Apart from the flag the arguments are texts, so a swap
    // would compile unnoticed.
    return static_cast<int16_t>(c.Loader().CompileProject(Text(modules), Text(tables), debug != 0, Text(outputFile),
                                                          Text(searchPaths), Text(classes)));
  });
}

int16_t VlnGetCompileError(int32_t session, int16_t* line, int16_t* column, char* fileName, int32_t max) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    std::string name;
    int32_t l = 0, col = 0;
    const int number = c.Compiler().GetCompileError(name, l, col);
    if (line != nullptr) *line = static_cast<int16_t>(std::clamp<int32_t>(l, INT16_MIN, INT16_MAX));
    if (column != nullptr) *column = static_cast<int16_t>(std::clamp<int32_t>(col, INT16_MIN, INT16_MAX));
    CopyOut(name, fileName, max);
    return static_cast<int16_t>(number);
  });
}

int16_t VlnLoadProgram(int32_t session, const char* fileName) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    return c.LoadProgram(Text(fileName)) == 0 ? kVlnFlatOk : kVlnFlatRunFailed;
  });
}

int16_t VlnUnloadProgram(int32_t session) {
  return Guarded<int16_t>(session, [](TVlnSessionCompiler& c) -> int16_t {
    c.Compiler().UnloadProgram();
    return kVlnFlatOk;
  });
}

int16_t VlnSetSearchPaths(int32_t session, const char* paths) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    c.Loader().SetSearchPaths(Text(paths));
    return kVlnFlatOk;
  });
}

int16_t VlnFreeCompiler(int32_t session) {
  // Guarded is not used here, because it would hand out the very compiler that is being freed. The
  // catch takes its place, and the exception is turned into a status without being recorded here.
  try {
    return FreeCompilerOf(session) ? kVlnFlatOk : kVlnFlatInvalidSession;
  } catch (...) {
    return kVlnFlatException;
  }
}

int16_t VlnRunProgram(int32_t session, int32_t pauseAtStart) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    c.Services().ClearError();
    c.Interpreter().ForgetLastRun();
    const int status = c.RunProgram(pauseAtStart != 0);
    if (status == 0) return kVlnFlatOk;
    return -status == kExceptionError ? kVlnFlatException : kVlnFlatRunFailed;
  });
}

int16_t VlnEvaluateText(int32_t session, int32_t self, const int16_t* tableHandles, int32_t handleCount,
                        const uint8_t* countedText) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    const int selfClass = SelfClass(c.Services(), self);
    if (selfClass < 0) return kVlnFlatInvalidObject;
    TableScope tables(c.Services(), tableHandles, handleCount);
    if (tables.Status() != 0) return static_cast<int16_t>(tables.Status());
    const std::string text = CountedText(countedText);
    // An empty text gives 0, the same answer as a condition that holds.
    if (text.empty()) return kVlnFlatOk;
    TVlnCode code;
    TVlnTableSet used{};
    TVlnCoder* coder = c.Services().Coder();
    TVlnSolver* solver = c.Services().Solver();
    if (coder == nullptr || solver == nullptr) return kVlnFlatEvaluationFailed;
    const int compiled = coder->CompileText(selfClass, tables.CurrentSlot(), hvAnsiToWide(text), code, used);
    if (compiled < 0) return static_cast<int16_t>(compiled);
    ExecutionScope execution(solver);
    uint16_t positions = 0;
    int error = 0;
    const bool holds = solver->EvaluateConditionIn(self, code, positions, error, nullptr, 3);
    // Made negative whatever its sign, so 5 and -5 both give -5 and stay apart from the answers 0
    // and 1.
    if (error != 0) return static_cast<int16_t>(-std::abs(error));
    // 0 means that the condition holds and 1 that it does not, the reverse of a C truth value.
    return holds ? 0 : 1;
  });
}

int16_t VlnExecuteText(int32_t session, int32_t self, const int16_t* tableHandles, int32_t handleCount,
                       const uint16_t* text, int32_t debugMode) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    // The last run is forgotten before the checks, but the session's error is cleared after them,
    // so a refused object or an empty text does not clear an earlier error.
    c.Interpreter().ForgetLastRun();
    const int selfClass = SelfClass(c.Services(), self);
    if (selfClass < 0) return kVlnFlatInvalidObject;
    TableScope tables(c.Services(), tableHandles, handleCount);
    if (tables.Status() != 0) return static_cast<int16_t>(tables.Status());
    const std::u16string wide = WideText(text);
    if (wide.empty()) return kVlnFlatOk;
    c.Services().ClearError();
    int compileError = 0;
    const int status = c.ExecuteText(hvWideToAnsi(wide), debugMode == 2, compileError, self, selfClass);
    // A compile error is looked at first and comes back as a positive number whatever its sign,
    // unlike in VlnEvaluateText, where errors are negative.
    if (compileError != 0) return static_cast<int16_t>(std::abs(compileError));
    return status == 0 ? kVlnFlatOk : kVlnFlatEvaluationFailed;
  });
}

int16_t VlnAbortProgram(int32_t session) {
  return Guarded<int16_t>(session, [](TVlnSessionCompiler& c) -> int16_t {
    // The flag is set before the debugger gets Stop, so it is already up when the debugger acts on
    // the command.
    c.Services().SetAbortFlag(1);
    c.Debugger().Command(TVlnDebugCommand::Stop);
    return kVlnFlatOk;
  });
}

int16_t VlnProgramStopped(int32_t session) {
  return Guarded<int16_t>(session,
                          [](TVlnSessionCompiler& c) -> int16_t { return c.Interpreter().Stopped() ? 1 : 0; });
}

int16_t VlnDebugPause(int32_t session) { return DebugCommand(session, TVlnDebugCommand::Pause); }
int16_t VlnDebugStepInto(int32_t session) { return DebugCommand(session, TVlnDebugCommand::StepInto); }
int16_t VlnDebugStepOver(int32_t session) { return DebugCommand(session, TVlnDebugCommand::StepOver); }
int16_t VlnDebugStop(int32_t session) { return DebugCommand(session, TVlnDebugCommand::Stop); }
int16_t VlnDebugRun(int32_t session) { return DebugCommand(session, TVlnDebugCommand::Run); }

namespace {

// Sets or clears one breakpoint; a module the session does not know is
// refused with its name as the session's error.
int16_t ChangeBreakpoint(int32_t session, const char* moduleFile, int32_t line, bool set) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    const std::string module = ModuleKey(moduleFile);
    const int number = c.ModuleNumber(module);
    if (number <= 0) {
      c.Services().SetError(kUnknownModuleError, module);
      return kVlnFlatUnknownBreakpointModule;
    }
    if (set) {
      // The list and the debugger must change together: VlnGetBreakpoints reads the list, while
      // the debugger is told by module number.
      c.Breakpoints[module].insert(line);
      c.Debugger().SetBreakpoint(number, line);
    } else {
      c.Breakpoints[module].erase(line);
      c.Debugger().ClearBreakpoint(number, line);
    }
    return kVlnFlatOk;
  });
}

}  // namespace

int16_t VlnAddBreakpoint(int32_t session, const char* moduleFile, int32_t line) {
  return ChangeBreakpoint(session, moduleFile, line, true);
}

int16_t VlnRemoveBreakpoint(int32_t session, const char* moduleFile, int32_t line) {
  return ChangeBreakpoint(session, moduleFile, line, false);
}

int32_t VlnGetBreakpointCount(int32_t session, const char* moduleFile) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    auto found = c.Breakpoints.find(ModuleKey(moduleFile));
    return found == c.Breakpoints.end() ? 0 : static_cast<int32_t>(found->second.size());
  });
}

int32_t VlnGetBreakpoints(int32_t session, const char* moduleFile, int32_t* lines, int32_t max) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    auto found = c.Breakpoints.find(ModuleKey(moduleFile));
    if (found == c.Breakpoints.end()) return 0;
    int32_t n = 0;
    for (int32_t line : found->second) {
      // Stops at max or without a buffer, but the result is still the full count: with 5
      // breakpoints and max 3, three lines are written and 5 is returned. Passing null for lines
      // asks for the count alone.
      if (n >= max || lines == nullptr) break;
      lines[n++] = line;
    }
    return static_cast<int32_t>(found->second.size());
  });
}

int16_t VlnGetCurrentPosition(int32_t session, char* moduleName, int32_t max, int32_t* line) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    // Read once, so that module and line come from the same source: the debugger when paused, the
    // interpreter otherwise.
    const bool paused = c.Debugger().Paused();
    const int32_t module = paused ? c.Debugger().PausedModule() : c.Interpreter().CurrentModule();
    std::string name = c.ModuleName(module);
    if (name.empty()) name = "<unknown module>";
    CopyOut(name, moduleName, max);
    if (line != nullptr) *line = paused ? c.Debugger().PausedLine() : c.Interpreter().CurrentLine();
    return kVlnFlatOk;
  });
}

int16_t VlnGetRunErrorPosition(int32_t session, char* moduleName, int32_t max, int32_t* line) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    const std::string name = c.ModuleName(c.Interpreter().ErrorModule());
    CopyOut(name, moduleName, max);
    if (line != nullptr) *line = name.empty() ? 0 : c.Interpreter().ErrorLine();
    return kVlnFlatOk;
  });
}

void VlnSetPrintHooks(TVlnPrintHook beginDocument, TVlnPrintHook beginPage, TVlnPrintHook endPage,
                      TVlnPrintHook endDocument) {
  // Each of the four hook setters replaces its own group and leaves the others as they are, so
  // they can be called in any order. A null passed here replaces the hook set before.
  TVlnFlatHookSet& hooks = VlnFlatHooks();
  hooks.BeginDocument = beginDocument;
  hooks.BeginPage = beginPage;
  hooks.EndPage = endPage;
  hooks.EndDocument = endDocument;
}

void VlnSetRenderHooks(TVlnResolutionHook resolution, TVlnSheetSizeHook sheetSize, TVlnTextOutHook textOut,
                       TVlnCharMetricsHook charMetrics, TVlnTextExtentHook textExtent, TVlnMoveToHook moveTo,
                       TVlnLineToHook lineTo, TVlnDrawImageHook drawImage) {
  TVlnFlatHookSet& hooks = VlnFlatHooks();
  hooks.Resolution = resolution;
  hooks.SheetSize = sheetSize;
  hooks.TextOut = textOut;
  hooks.CharMetrics = charMetrics;
  hooks.TextExtent = textExtent;
  hooks.MoveTo = moveTo;
  hooks.LineTo = lineTo;
  hooks.DrawImage = drawImage;
}

void VlnSetFontHooks(TVlnFontStyleHook bold, TVlnFontStyleHook italic, TVlnSetFontHook setFont) {
  TVlnFlatHookSet& hooks = VlnFlatHooks();
  hooks.Bold = bold;
  hooks.Italic = italic;
  hooks.SetFont = setFont;
}

void VlnSetDebugHook(TVlnDebugHook hook) { VlnFlatHooks().Debug = hook; }

}  // extern "C"

void VlnInstallSessionCompilerHooks() {
  // Works on a copy of the present hooks and puts it back at the end, so hooks that are not named
  // here keep their values.
  TVlnSystemHooks hooks = VlnSystemHooks();
  // A failure inside is the program's error, never an exception through the
  // solver: the exception's error (123) is recorded in the session.
  hooks.RunText = [](uint16_t session, const std::vector<std::u16string>& lines) -> int64_t {
    const int16_t status =
        Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t { return static_cast<int16_t>(c.RunLines(lines)); });
    // An exception comes out as plus kExceptionError here but as minus in CompileModule, where
    // failures are negative numbers; an invalid session is -1 in both.
    return status == kVlnFlatException ? kExceptionError : status == kVlnFlatInvalidSession ? -1 : status;
  };
  hooks.CompileModule = [](uint16_t session, const std::u16string& moduleFile) -> int64_t {
    const int16_t status = Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
      return static_cast<int16_t>(c.Compiler().CompileModuleFile(hvWideToAnsi(moduleFile), c.Loader().SearchPaths()));
    });
    return status == kVlnFlatException ? -kExceptionError : status == kVlnFlatInvalidSession ? -1 : status;
  };
  // The print position of the session's print output.
  hooks.GotoXY = [](uint16_t session, int64_t x, int64_t y) -> int64_t {
    return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
      return static_cast<int16_t>(c.PrintOut().GotoXY(x, y));
    });
  };
  hooks.WhereXY = [](uint16_t session, bool line) -> int64_t {
    // Stays 0 when the session is invalid or the query throws, as the status of Guarded is dropped
    // here.
    int64_t where = 0;
    Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
      where = c.PrintOut().WhereXY(line);
      return kVlnFlatOk;
    });
    return where;
  };
  VlnSetSystemHooks(std::move(hooks));
}

void VlnRemoveSessionCompilerHooks() {
  // Clears the four hooks installed above and keeps the rest, so a second call changes nothing.
  TVlnSystemHooks hooks = VlnSystemHooks();
  hooks.RunText = nullptr;
  hooks.CompileModule = nullptr;
  hooks.GotoXY = nullptr;
  hooks.WhereXY = nullptr;
  VlnSetSystemHooks(std::move(hooks));
}
