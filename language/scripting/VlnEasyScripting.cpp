// The scripting session over the flat compiler interface (see
// VlnEasyScripting.h).
#include "language/scripting/VlnEasyScripting.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "foundation/VlnCollation.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/flat/VlnFlatGuard.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnScriptingEvaluate.h"

namespace {

// Connects the application to the language's flat functions: it passes texts, files and table
// handles in, and turns the statuses that come back into exceptions. Open finds the database, sets
// the hooks and makes this session the receiver; most other calls rely on the session number that
// this gives. The hooks are plain functions, so output, pauses and calls to host objects come back
// through the one receiver to its renderer and handlers. Runs hold a debug state through RunGuard,
// which refuses a second run while one is active. Failures gather their position and reason from
// the session before they are thrown.
constexpr int32_t kCheckArea = 8192;
constexpr int32_t kConditionArea = 255;
constexpr int kBadCondition = -44;
// Room told to the flat functions. The buffers are one byte larger and zeroed, so a text that
// fills the room still ends in a terminator.
constexpr int kReadBuffer = 255;

// The session that the hooks reach. Each successful Open takes it over, so the session opened last
// gets the output and pauses; Close leaves it set and the destructor clears it.
TVlnEasyScripting* receiver = nullptr;

// Converts to UTF-16 units with a closing 0, the form VlnExecuteText is given. "ab" becomes three
// units, and an empty text still has one, so data() points at a valid terminator.
std::vector<uint16_t> WideZ(const std::string& ansi) {
  const std::u16string wide = hvAnsiToWide(ansi);
  std::vector<uint16_t> out(wide.begin(), wide.end());
  out.push_back(0);
  return out;
}

// Builds the comma lists for VlnCompileProject: {"a", "b"} gives "a,b", and an empty list gives an
// empty text.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i > 0 ? "," : "") + items[i];
  return text;
}

// The hook entry points: plain functions that reach the receiver.
int16_t BeginDocument() { return receiver != nullptr ? receiver->HookBeginDocument() : 0; }
int16_t BeginPage() { return receiver != nullptr ? receiver->HookBeginPage() : 0; }
int16_t EndPage() { return receiver != nullptr ? receiver->HookEndPage() : 0; }
int16_t EndDocument() { return receiver != nullptr ? receiver->HookEndDocument() : 0; }
// The values are gathered in locals first, so a caller may pass null for either one, and without a
// receiver the answer is 300 by 300.
void Resolution(int32_t* x, int32_t* y) {
  int32_t rx = 300, ry = 300;
  if (receiver != nullptr) receiver->HookResolution(rx, ry);
  if (x != nullptr) *x = rx;
  if (y != nullptr) *y = ry;
}
// Without a receiver or a renderer the sheet is reported as 0 by 0.
void SheetSize(int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  if (receiver != nullptr) receiver->HookSheetSize(w, h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}
// Copies up to the terminating 0; a null pointer gives an empty text.
std::u16string WideOf(const uint16_t* text) {
  std::u16string wide;
  for (; text != nullptr && *text != 0; ++text) wide.push_back(static_cast<char16_t>(*text));
  return wide;
}
void TextOut(int32_t x, int32_t y, const uint16_t* text) {
  if (receiver != nullptr) receiver->HookTextOut(x, y, WideOf(text));
}
void CharMetrics(int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  if (receiver != nullptr) receiver->HookCharMetrics(w, h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}
void TextExtent(const uint16_t* text, int32_t n, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  if (receiver != nullptr) receiver->HookTextExtent(WideOf(text), n, w, h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}
void MoveTo(int32_t x, int32_t y) {
  if (receiver != nullptr) receiver->HookMoveTo(x, y);
}
void LineTo(int32_t x, int32_t y) {
  if (receiver != nullptr) receiver->HookLineTo(x, y);
}
void DrawImage(const void* data, int32_t size, int32_t code, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (receiver != nullptr)
    receiver->HookDrawImage(static_cast<const uint8_t*>(data), size, code, x, y, width, height);
}
void Bold(int32_t on) {
  if (receiver != nullptr) receiver->HookBold(on != 0);
}
void Italic(int32_t on) {
  if (receiver != nullptr) receiver->HookItalic(on != 0);
}
void SetFont(const char* name, int32_t size, int32_t italic, int32_t bold, int32_t underline) {
  if (receiver != nullptr)
    receiver->HookSetFont(name != nullptr ? name : "", size, italic != 0, bold != 0, underline != 0);
}
// The running program waits inside this call: it goes on when DebugPaused returns.
void Debug(int32_t firstCall) {
  if (receiver != nullptr) receiver->DebugPaused(firstCall != 0);
}
// The single entry point for the objects of every registered class; the object handle picks the
// handler. Without a receiver it answers 0, as for an unknown object.
int32_t HostEntry(int32_t object, int32_t kind, int32_t member, int32_t execute, TUserStackBuilder* frame) {
  return receiver != nullptr ? receiver->CallHostObject(object, kind, member, execute, frame) : 0;
}

}  // namespace

// Marks the session as running for the length of one run and back to none at its end, also when
// the run throws.
class TVlnEasyScripting::RunGuard {
 public:
  explicit RunGuard(TVlnEasyScripting& owner) : owner_(owner) {
    // Thrown before the state is touched. As the constructor has not finished, the destructor does
    // not run, and the outer run keeps its state.
    if (owner_.debugState_ != TEasyDebugState::edsNone) throw Exception("Debug mode already active");
    owner_.debugState_ = TEasyDebugState::edsRunning;
  }
  ~RunGuard() { owner_.debugState_ = TEasyDebugState::edsNone; }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  TVlnEasyScripting& owner_;
};

TVlnEasyScripting::TVlnEasyScripting() = default;

TVlnEasyScripting::~TVlnEasyScripting() {
  // Only the receiver takes the hooks off; destroying another session must not cut the active one
  // from its output.
  if (receiver == this) {
    receiver = nullptr;
    RemoveHooks();
  }
  FreeObjectReferences();
}

TVlnEasyScripting* TVlnEasyScripting::HookReceiver() { return receiver; }

// ---- session and lifetime ----------------------------------------------------

void TVlnEasyScripting::Open() {
  if (open_) return;
  TVlnScriptingDatabase* database = VlnFindDatabase(DatabaseName);
  if (database == nullptr) throw EDatabaseError("Scripting needs valid database");
  if (!database->Connected()) throw EDatabaseError("Scripting needs connected database");
  database_ = database;
  // Handed over only now: before the database is found the session number
  // would name some other component's session.
  VlnSetSearchPaths(GetSessionNo(), SearchPaths.c_str());
  open_ = true;
  InstallHooks();
  receiver = this;
}

// Ends the language's work for this session, but database_ stays set, so GetSessionNo still
// answers with the same number. The handlers are dropped after the compiler is freed, so a host
// call made up to then still finds its object.
void TVlnEasyScripting::Close() {
  if (DefaultFunctions) UnregisterDefaultFunctions();
  VlnFreeCompiler(GetSessionNo());
  FreeObjectReferences();
  open_ = false;
  programLoaded_ = false;
}

void TVlnEasyScripting::CheckOpen() const {
  if (!open_) throw Exception("EasyScripting not open");
}

// Before the first successful Open there is no database, and the number is 1.
int32_t TVlnEasyScripting::GetSessionNo() const { return database_ != nullptr ? database_->SessionHandle() : 1; }

void TVlnEasyScripting::FreeObjectReferences() { objectReferences_.clear(); }

// ---- programs ----------------------------------------------------------------------

void TVlnEasyScripting::AddProjectModule(const std::string& tableName, const std::string& className,
                                         const std::string& moduleFile) {
  // The three lists run in parallel: entry i of each describes the same module, so they must grow
  // and be cleared together.
  tableNames_.push_back(tableName);
  classNames_.push_back(className);
  moduleFiles_.push_back(moduleFile);
}

void TVlnEasyScripting::ClearProjectModules() {
  tableNames_.clear();
  classNames_.clear();
  moduleFiles_.clear();
}

void TVlnEasyScripting::CompileProject(const std::string& outputFile) {
  // The project's modules are compiled together: each is announced first.
  if (OnBeforeCompileModule)
    for (const std::string& module : moduleFiles_) OnBeforeCompileModule(*this, module);
  const int16_t result = VlnCompileProject(GetSessionNo(), Joined(moduleFiles_).c_str(), Joined(tableNames_).c_str(),
                                           Joined(classNames_).c_str(), SearchPaths.c_str(), outputFile.c_str(), 1);
  // A failed compile has a source position and becomes EEasyCompiler. The other statuses have none
  // and are reported as database errors that name the output file.
  if (result == kVlnFlatCompileFailed) RaiseCompileError(result);
  if (result != 0)
    VlnDatabaseError(GetSessionNo(),
                     "Das Programm \"" + hvAnsiToUtf8(outputFile) + "\" kann nicht übersetzt werden", result);
}

// Without a table the handle is 0, and the source is compiled with no table of its own.
void TVlnEasyScripting::CompileFile(const TVlnScriptingTable* table, const std::string& sourceFile) {
  const int16_t handle = table != nullptr ? table->CursorHandle() : 0;
  const int16_t result = VlnCompileFile(GetSessionNo(), sourceFile.c_str(), handle);
  if (result == kVlnFlatCompileFailed) RaiseCompileError(result);
  if (result != 0) VlnDatabaseError(GetSessionNo(), "Cannot compile program " + hvAnsiToUtf8(sourceFile), result);
}

// Takes the source name and loads the compiled file beside it: "kunden.mod" leads to "kunden.prg",
// or to "kunden.PRG" if only that exists. A .job leads to .dbj in the same way, and any other name
// is loaded as given.
void TVlnEasyScripting::LoadProgram(const std::string& sourceFile) {
  const FileNameParts parts = VlnSplitFileName(sourceFile);
  std::string program = sourceFile;
  std::string extension;
  if (VlnCompareShortStr(parts.extension, ".mod") == 0) extension = "prg";
  if (VlnCompareShortStr(parts.extension, ".job") == 0) extension = "dbj";
  if (!extension.empty()) {
    // The compiler writes the extension in capitals; file names here tell
    // the cases apart, so either spelling is taken.
    program = parts.directory + parts.baseName + "." + extension;
    std::string upper = extension;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string capitals = parts.directory + parts.baseName + "." + upper;
    std::error_code error;
    // With the error code argument exists() does not throw. If neither spelling is found, the
    // small one goes on to VlnLoadProgram, whose status then reports the failure.
    if (!std::filesystem::exists(program, error) && std::filesystem::exists(capitals, error)) program = capitals;
  }
  const int16_t result = VlnLoadProgram(GetSessionNo(), program.c_str());
  if (result < 0) VlnDatabaseError(GetSessionNo(), "Error while reading program " + hvAnsiToUtf8(sourceFile), result);
  programLoaded_ = true;
}

int16_t TVlnEasyScripting::UnloadProgram() {
  // Cleared so that the next NeedProgram asks the application for a program again.
  programLoaded_ = false;
  return VlnUnloadProgram(GetSessionNo());
}

// The handler receives programLoaded_ itself, so setting its argument, or calling LoadProgram,
// ends the asking for later calls.
void TVlnEasyScripting::NeedProgram() {
  // The handler may decline; asking once per call keeps a declining
  // handler from holding the application in a loop.
  if (!programLoaded_ && OnProgramNeeded) OnProgramNeeded(*this, programLoaded_);
}

void TVlnEasyScripting::UseUnits(const std::string& moduleNames) {
  const int16_t result = VlnSetUsedModules(GetSessionNo(), moduleNames.c_str());
  if (result < 0) VlnDatabaseError(GetSessionNo(), "Cannot access units \"" + hvAnsiToUtf8(moduleNames) + "\"", result);
}

// ---- running -------------------------------------------------------------------------

std::vector<int16_t> TVlnEasyScripting::HandlesOf(const TVlnEasyModule* module) const {
  return module != nullptr ? module->TableHandles() : std::vector<int16_t>();
}

// Runs the text as a guarded run, so it is refused while another one is active or paused.
void TVlnEasyScripting::Execute(int32_t object, const std::string& statements, TVlnEasyModule* module) {
  RunGuard run(*this);
  ExecuteText(object, statements, module);
}

void TVlnEasyScripting::ExecuteText(int32_t object, const std::string& statements, TVlnEasyModule* module) {
  const std::vector<int16_t> handles = HandlesOf(module);
  const std::vector<uint16_t> text = WideZ(statements);
  // An empty list is passed as a null pointer with count 0.
  const int16_t result = VlnExecuteText(GetSessionNo(), object, handles.empty() ? nullptr : handles.data(),
                                        static_cast<int32_t>(handles.size()), text.data(), 2);
  RaiseRuntimeErrorUnlessStopped(result);
}

// Lets 0 and positive codes pass. A negative one is raised unless it is the failed evaluation that
// stopping the program from the debugger produces.
void TVlnEasyScripting::RaiseRuntimeErrorUnlessStopped(int code) {
  // A stopped program ends without further output: no error to show.
  if (code < 0 && !(code == kVlnFlatEvaluationFailed && VlnProgramStopped(GetSessionNo()) == 1))
    RaiseRuntimeError(code);
}

// Takes no RunGuard, so the debug state does not refuse a statement, not even while a run is
// paused.
int16_t TVlnEasyScripting::ExecuteStatement(int32_t object, const std::string& statements, TVlnEasyModule* module) {
  const std::vector<int16_t> handles = HandlesOf(module);
  const std::vector<uint16_t> text = WideZ(statements);
  const int16_t result = VlnExecuteText(GetSessionNo(), object, handles.empty() ? nullptr : handles.data(),
                                        static_cast<int32_t>(handles.size()), text.data(), 0);
  // Here a positive answer means that the text did not compile, and a negative one that it failed
  // while running; each has its own exception.
  if (result > 0) RaiseCompileError(result);
  RaiseRuntimeErrorUnlessStopped(result);
  return 0;
}

// Expects the tables to be synchronised already, which the module's Run does before calling it.
void TVlnEasyScripting::RunJob(const TVlnScriptingTable* table, bool marked, const std::string& sourceFile) {
  RunGuard run(*this);
  const int16_t result = VlnRunJob(table != nullptr ? table->CursorHandle() : 0, sourceFile.c_str(), "",
                                   kVlnOutputModeHooks, marked ? 1 : 0, 1);
  RaiseRunError(result);
}

void TVlnEasyScripting::RunToOutput(const TVlnScriptingTable* table, TVlnEasyModule* module, bool marked,
                                    const std::string& outputFile, uint8_t outputMode) {
  RunGuard run(*this);
  // The language sees the data sets' unsaved edits.
  if (module != nullptr) module->SyncTables();
  const std::string file = module != nullptr ? module->FileName : std::string();
  const int16_t result = VlnRunJob(table != nullptr ? table->CursorHandle() : 0, file.c_str(), outputFile.c_str(),
                                   outputMode, marked ? 1 : 0, 0);
  RaiseRunError(result);
}

// The compile failure is sorted out first because its position is read in another way. What is
// left is raised for any code but 0, except when the user stopped the program.
void TVlnEasyScripting::RaiseRunError(int code) {
  if (code == kVlnFlatCompileFailed) RaiseCompileError(code);
  // A stopped program ends without further output: no error to show.
  if (code != 0 && !(code == kVlnFlatRunFailed && VlnProgramStopped(GetSessionNo()) == 1)) RaiseRuntimeError(code);
}

void TVlnEasyScripting::Evaluate(int32_t object, const std::string& expression, TVlnVariant& result,
                                 TVlnEasyModule* module) {
  VlnEvaluateToVariant(GetSessionNo(), HandlesOf(module), object, result, hvAnsiToWide(expression));
}

// Compiles the condition over the module's tables and throws the code away; returning at all means
// that it is valid.
void TVlnEasyScripting::CheckCondition(int32_t object, const std::string& text, TVlnEasyModule* module) {
  std::vector<uint8_t> code;
  const int result = VlnEvaluateOnCursors(GetSessionNo(), HandlesOf(module), object, code, hvAnsiToWide(text),
                                          kCheckArea);
  // A positive answer is the place of the error and not a status, so a fixed status is reported
  // instead. "Name = (" thus reads as an invalid search condition.
  if (result > 0) VlnDatabaseError(GetSessionNo(), "Prüfen der Bedingung", kBadCondition);
  if (result < 0) VlnDatabaseError(GetSessionNo(), "Prüfen der Bedingung", result);
}

void TVlnEasyScripting::CheckExpression(int32_t object, const std::string& text, TVlnEasyModule* module) {
  std::vector<uint8_t> code;
  const int result = VlnEvaluate(GetSessionNo(), object, HandlesOf(module), code, hvAnsiToWide(text), kCheckArea);
  // A failed compile answers the (positive) error position, not a status:
  // the check then reports the refused expression, so the message reads as
  // the failure it is and not as "no error".
  if (result != 0)
    VlnRaiseExpressionError(GetSessionNo(), hvAnsiToWide(text), result > 0 ? kVlnFlatEvaluationFailed : result);
}

// Works in two steps: a trial compile that finds errors in the text, then the evaluation over the
// module's tables as its windows show them.
bool TVlnEasyScripting::EvaluateCondition(int32_t object, const std::string& text, TVlnEasyModule* module) {
  std::vector<uint8_t> code;
  // The condition is compiled over the session's own tables only to find
  // its errors; the compiled code is not kept.
  const int compiled = VlnEvaluateOnCursors(GetSessionNo(), {}, object, code, hvAnsiToWide(text), kCheckArea);
  if (compiled != 0) VlnRaiseExpressionError(GetSessionNo(), hvAnsiToWide(text), compiled);
  // Done after the trial compile, so a condition refused there has not moved the cursors yet.
  if (module != nullptr) module->SyncTables();
  const std::vector<int16_t> handles = HandlesOf(module);
  // The language takes this text with a 4-byte length in front and no terminator: "Nr = 2" has 6
  // characters and makes 10 bytes.
  std::vector<uint8_t> counted(4 + text.size());
  ThvMemory::WriteInteger(counted.data(), 0, static_cast<int32_t>(text.size()));
  std::memcpy(counted.data() + 4, text.data(), text.size());
  const int16_t result = VlnEvaluateText(GetSessionNo(), object, handles.empty() ? nullptr : handles.data(),
                                         static_cast<int32_t>(handles.size()), counted.data());
  if (result < 0) VlnRaiseExpressionError(GetSessionNo(), hvAnsiToWide(text), result);
  // Status 0 means that the condition holds, a positive one that it does not; negative ones were
  // raised above.
  return result == 0;
}

// ---- host classes and objects -----------------------------------------------------

int32_t TVlnEasyScripting::RegisterClass(const std::string& className, const std::string& ancestorName,
                                         int32_t lastIndex, const uint8_t* memberRecords) {
  CheckOpen();
  const int32_t result = VlnRegisterExternalClass(GetSessionNo(), className.c_str(), ancestorName.c_str(),
                                                  lastIndex + 1, memberRecords, HostEntry);
  if (result < 0) VlnDatabaseError(GetSessionNo(), "Registering easy class " + hvAnsiToUtf8(className), result);
  return result;
}

int32_t TVlnEasyScripting::RegisterObject(const std::string& className, TEasyObjectHandler handler) {
  const int32_t handle = VlnCreateObject(GetSessionNo(), className.c_str());
  if (handle < 0)
    VlnDatabaseError(GetSessionNo(), "Registering easy object for class " + hvAnsiToUtf8(className), handle);
  // Stored only once the object exists, under the handle by which HostEntry will look the handler
  // up.
  objectReferences_[handle] = std::move(handler);
  return handle;
}

// The object is freed before its handler is erased, so a call that the freeing makes to the object
// is still answered.
void TVlnEasyScripting::UnregisterObject(int32_t handle) {
  VlnFreeObject(GetSessionNo(), handle);
  objectReferences_.erase(handle);
}

int16_t TVlnEasyScripting::UnregisterClass(const std::string& className) {
  return VlnUnregisterClass(GetSessionNo(), className.c_str());
}

// Passes a program's access to a host object on to the handler registered for it. An unknown
// handle or an empty handler gives 0, which is also the result when a handler sets none.
int16_t TVlnEasyScripting::CallHostObject(int32_t object, int32_t kind, int32_t member, int32_t execute,
                                          TUserStackBuilder* frame) {
  const auto found = objectReferences_.find(object);
  if (found == objectReferences_.end() || !found->second) return 0;
  int16_t result = 0;
  found->second(kind, member, result, frame, execute != 0);
  return result;
}

// ---- debugger -------------------------------------------------------------------------

void TVlnEasyScripting::AddBreakpoint(const std::string& module, int32_t line) {
  VlnAddBreakpoint(GetSessionNo(), module.c_str(), line);
}
void TVlnEasyScripting::RemoveBreakpoint(const std::string& module, int32_t line) {
  VlnRemoveBreakpoint(GetSessionNo(), module.c_str(), line);
}
int16_t TVlnEasyScripting::DebugRun() { return VlnDebugRun(GetSessionNo()); }
void TVlnEasyScripting::DebugPause() { VlnDebugPause(GetSessionNo()); }
void TVlnEasyScripting::DebugStop() { VlnDebugStop(GetSessionNo()); }
void TVlnEasyScripting::DebugStepOver() { VlnDebugStepOver(GetSessionNo()); }
void TVlnEasyScripting::DebugStepInto() { VlnDebugStepInto(GetSessionNo()); }
int32_t TVlnEasyScripting::GetVariableCount() { return VlnGetVariableCount(GetSessionNo()); }

// Variables count from 0 here and from 1 in the language. The zeroed buffers make both texts empty
// if nothing is written to them.
void TVlnEasyScripting::GetVariable(int32_t n, std::string& name, std::string& value) {
  char nameBuffer[kReadBuffer + 1] = {};
  char valueBuffer[kReadBuffer + 1] = {};
  VlnGetVariable(GetSessionNo(), n + 1, nameBuffer, kReadBuffer, valueBuffer, kReadBuffer);
  name = nameBuffer;
  value = valueBuffer;
}

// Called by the debug hook while the program waits. The position is read and OnDebugPaused told on
// the first call of a pause only, whereas the message loop runs on every call. The state is paused
// until that loop returns, which is when the application may step, run on or stop.
void TVlnEasyScripting::DebugPaused(bool firstCall) {
  debugState_ = TEasyDebugState::edsPaused;
  if (firstCall) {
    char module[kReadBuffer + 1] = {};
    int32_t line = 0;
    // The position is replaced only on success; otherwise the last known module and line stay.
    if (VlnGetCurrentPosition(GetSessionNo(), module, kReadBuffer, &line) == 0) {
      currentModuleName_ = module;
      currentLineNo_ = line;
    }
    if (OnDebugPaused) OnDebugPaused();
  }
  if (OnDebugMessageLoop) OnDebugMessageLoop();
  debugState_ = TEasyDebugState::edsRunning;
}

// ---- errors ---------------------------------------------------------------------------

namespace {

// What the session knows of its last failure, as both exception kinds
// carry it.  The position is the compile error's for a failed compile and
// the failing line's for a failed run: each kind has its own.
struct FailureContext {
  std::string status, reason, file, statement;
  int32_t line = 0, column = 0;
  // Error position as the session's services give it; RaiseRuntimeError passes it on, while
  // RaiseCompileError uses the column.
  int position = 0;
  int lastError = 0;
};

enum class FailureKind { Compile, Run };

// Collects everything at once, before another call on the session can replace its last error. The
// kind decides whether the compile error's place or the failing line is read.
FailureContext FailureOf(int32_t session, int code, FailureKind kind) {
  FailureContext failure;
  failure.status = VlnGetErrorMessage(code);
  char reason[kReadBuffer + 1] = {};
  int16_t lastError = 0;
  VlnGetLastError(session, &lastError, reason, kReadBuffer);
  failure.lastError = lastError;
  char file[kReadBuffer + 1] = {};
  if (kind == FailureKind::Compile) {
    // The compile error comes back in 16-bit values, which are widened into the context; the run
    // error's line is written there directly.
    int16_t line = 0, column = 0;
    VlnGetCompileError(session, &line, &column, file, kReadBuffer);
    failure.line = line;
    failure.column = column;
  } else {
    VlnGetRunErrorPosition(session, file, kReadBuffer, &failure.line);
  }
  // The flat functions answer in the ANSI code page, while the exceptions carry UTF-8.
  failure.reason = hvAnsiToUtf8(reason);
  failure.file = hvAnsiToUtf8(file);
  // Without services for the session number the statement stays empty and the position 0; the rest
  // of the context is still reported.
  if (TVlnServices* services = VlnFlat::ServicesOf(session)) {
    failure.statement = hvWideToUtf8(services->PositionText());
    failure.position = services->PositionOfError();
  }
  return failure;
}

}  // namespace

// Does not return. The code becomes the status text, and the session supplies file, line, column,
// statement and reason.
void TVlnEasyScripting::RaiseCompileError(int code) {
  const FailureContext f = FailureOf(GetSessionNo(), code, FailureKind::Compile);
  EEasyCompiler error(code, f.status, f.file, f.line, f.column, f.statement, f.reason);
  error.LastErrorNumber = f.lastError;
  throw error;
}

// The counterpart for failed runs, which also does not return. Its exception takes the statement
// before the line, and the error position instead of a column.
void TVlnEasyScripting::RaiseRuntimeError(int code) {
  const FailureContext f = FailureOf(GetSessionNo(), code, FailureKind::Run);
  EEasyRuntime error(code, f.status, f.statement, f.line, f.position, f.file, f.reason);
  error.LastErrorNumber = f.lastError;
  throw error;
}

// ---- hooks ------------------------------------------------------------------------------

void TVlnEasyScripting::InstallHooks() {
  VlnSetPrintHooks(BeginDocument, BeginPage, EndPage, EndDocument);
  VlnSetRenderHooks(Resolution, SheetSize, ::TextOut, CharMetrics, ::TextExtent, ::MoveTo, ::LineTo, DrawImage);
  VlnSetFontHooks(Bold, Italic, SetFont);
  VlnSetDebugHook(Debug);
}

void TVlnEasyScripting::RemoveHooks() {
  VlnSetPrintHooks(nullptr, nullptr, nullptr, nullptr);
  VlnSetRenderHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  VlnSetFontHooks(nullptr, nullptr, nullptr);
}

// Sends the remembered font to the renderer as a whole. The three fields are kept even without a
// renderer, so the font is known whenever it is applied.
void TVlnEasyScripting::ApplyFont() {
  if (Renderer == nullptr) return;
  Renderer->SetFontName(fontName_);
  Renderer->SetFontSize(fontSize_);
  Renderer->SetFontStyle(fontStyle_);
}

// Each document starts from Arial 10 without styles, whatever the previous one ended with. The
// renderer gets this font with the first page.
int16_t TVlnEasyScripting::HookBeginDocument() {
  fontName_ = "Arial";
  fontSize_ = 10;
  fontStyle_ = 0;
  if (Renderer != nullptr) Renderer->BeginDoc();
  return 0;
}

int16_t TVlnEasyScripting::HookBeginPage() {
  if (Renderer != nullptr) Renderer->BeginPage();
  // Set again after every page start, so a font chosen on one page carries over to the next.
  ApplyFont();
  return 0;
}

int16_t TVlnEasyScripting::HookEndPage() {
  if (Renderer != nullptr) Renderer->EndPage();
  return 0;
}

int16_t TVlnEasyScripting::HookEndDocument() {
  if (Renderer != nullptr) Renderer->EndDoc();
  return 0;
}

// The defaults go in first, so they stand when there is no renderer to overwrite them.
void TVlnEasyScripting::HookResolution(int32_t& x, int32_t& y) {
  x = 300;
  y = 300;
  if (Renderer != nullptr) Renderer->GetResolution(x, y);
}

// Without a renderer both values stay as the caller set them, which is 0 when called from the
// hook.
void TVlnEasyScripting::HookSheetSize(int32_t& width, int32_t& height) {
  if (Renderer != nullptr) Renderer->GetSheetSizeMapped(1, width, height);
}

// The renderer's text call takes no coordinates, so the position has to be set right before it.
void TVlnEasyScripting::HookTextOut(int32_t x, int32_t y, const std::u16string& text) {
  if (Renderer == nullptr) return;
  Renderer->MoveTo(x, y);
  Renderer->TextOut(text);
}

void TVlnEasyScripting::HookCharMetrics(int32_t& width, int32_t& height) {
  if (Renderer != nullptr) Renderer->GetCharMetrics(width, height);
}

void TVlnEasyScripting::HookTextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height) {
  if (Renderer != nullptr) Renderer->TextExtent(text, n, width, height);
}

void TVlnEasyScripting::HookMoveTo(int32_t x, int32_t y) {
  if (Renderer != nullptr) Renderer->MoveTo(x, y);
}

void TVlnEasyScripting::HookLineTo(int32_t x, int32_t y) {
  if (Renderer != nullptr) Renderer->LineTo(x, y);
}

// Draws an embedded picture at a position and size. Missing data, a negative size or a picture
// code outside the four accepted ones draws nothing and reports no error.
void TVlnEasyScripting::HookDrawImage(const uint8_t* data, int32_t size, int32_t pictureCode, int32_t x, int32_t y,
                                      int32_t width, int32_t height) {
  if (Renderer == nullptr || data == nullptr || size < 0) return;
  if (pictureCode != 1 && pictureCode != 4 && pictureCode != 5 && pictureCode != 6) return;
  try {
    ThvPicture picture;
    picture.Code = pictureCode;
    // The bytes are copied, so the picture does not depend on the program's memory while it is
    // drawn.
    picture.Bytes.assign(data, data + size);
    Renderer->MoveTo(x, y);
    Renderer->DrawGraphic(picture, width, height);
  } catch (...) {
    // A picture that does not load or draw is left out of the page.
  }
}

// Bit 1 of the style is bold, and the other bits stay: italic and underlined, 2 + 4 = 6, becomes 7
// with bold on and 6 again with it off.
void TVlnEasyScripting::HookBold(bool on) {
  fontStyle_ = on ? (fontStyle_ | 1) : (fontStyle_ & ~1);
  if (Renderer != nullptr) Renderer->SetFontStyle(fontStyle_);
}

// Bit 2 is italic: switching it off turns bold italic, 3, into plain bold, 1.
void TVlnEasyScripting::HookItalic(bool on) {
  fontStyle_ = on ? (fontStyle_ | 2) : (fontStyle_ & ~2);
  if (Renderer != nullptr) Renderer->SetFontStyle(fontStyle_);
}

// Replaces the whole style instead of changing single bits, so a style set earlier does not
// survive: italic with underline gives 2 + 4 = 6, even if bold was on before.
void TVlnEasyScripting::HookSetFont(const std::string& name, int32_t size, bool italic, bool bold, bool underline) {
  fontStyle_ = (italic ? 2 : 0) + (bold ? 1 : 0) + (underline ? 4 : 0);
  fontName_ = name;
  fontSize_ = size;
  ApplyFont();
}
