// The scripting session: the application's road into the language of one
// database.  It holds no language state of its own: every operation is a
// call of the flat compiler interface with the session number of its
// database, and every failure becomes an exception (EEasyCompiler for
// compile errors, EEasyRuntime for run errors, the database errors with a
// context otherwise).
//
// Invariants:
// - The flat interface's hooks are process-wide and reach one instance, the
//   last one opened; destroying that instance clears the receiver and
//   removes the print, render and font hooks.
// - DebugState is edsNone outside Execute, RunJob and RunToOutput and is
//   put back on every exit; a run is refused while another is in progress.
// - The object references belong to the instance: Close and the destructor
//   free them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/VlnVariant.h"
#include "language/scripting/VlnScriptingDatabase.h"
#include "language/scripting/VlnScriptingErrors.h"
#include "language/scripting/hvRenderer.h"

class TVlnEasyModule;
class TUserStackBuilder;

enum class TEasyDebugState { edsNone, edsDebug, edsRunning, edsPaused };

// The handler of a host object: (access kind: 233 property read, 235
// method call or property write; member number; result cell; argument
// frame; execute flag).
using TEasyObjectHandler =
    std::function<void(int32_t kind, int32_t member, int16_t& result, TUserStackBuilder* frame, bool execute)>;

class TVlnEasyScripting {
 public:
  TVlnEasyScripting();
  ~TVlnEasyScripting();
  TVlnEasyScripting(const TVlnEasyScripting&) = delete;
  TVlnEasyScripting& operator=(const TVlnEasyScripting&) = delete;

  // Published properties.
  std::string Name;
  int32_t Tag = 0;
  std::string SearchPaths;  // one folder per line
  std::string DatabaseName;
  const std::string& CurrentModuleName() const { return currentModuleName_; }
  int32_t CurrentLineNo() const { return currentLineNo_; }
  bool DefaultFunctions = false;
  ThvRenderer* Renderer = nullptr;
  TEasyDebugState DebugState() const { return debugState_; }
  std::function<void(TVlnEasyScripting& sender, bool& programLoaded)> OnProgramNeeded;
  // Raised for each registered module file as CompileProject starts.
  std::function<void(TVlnEasyScripting& sender, const std::string& moduleName)> OnBeforeCompileModule;
  std::function<void(int16_t group, int16_t command, bool extMode, TUserStackBuilder& stack, int16_t& error)>
      OnEasyCall;
  std::function<void()> OnDebugMessageLoop;
  std::function<void()> OnDebugPaused;

  // Session and lifetime.
  void Open();
  void Close();
  bool IsOpen() const { return open_; }
  void CheckOpen() const;
  int32_t GetSessionNo() const;

  // Programs.
  void AddProjectModule(const std::string& tableName, const std::string& className, const std::string& moduleFile);
  void ClearProjectModules();
  void CompileProject(const std::string& outputFile);
  void CompileFile(const TVlnScriptingTable* table, const std::string& sourceFile);
  void LoadProgram(const std::string& sourceFile);
  int16_t UnloadProgram();
  bool ProgramLoaded() const { return programLoaded_; }
  void NeedProgram();
  void UseUnits(const std::string& moduleNames);

  // Running, with the table handles of the module (none without one).
  void Execute(int32_t object, const std::string& statements, TVlnEasyModule* module);
  void ExecuteText(int32_t object, const std::string& statements, TVlnEasyModule* module);
  int16_t ExecuteStatement(int32_t object, const std::string& statements, TVlnEasyModule* module);
  // Runs the job or module of the source file in the loaded program for
  // the table's records (with marked: its marked records) under the
  // debugger, paused at its first line, printing through the hooks.
  void RunJob(const TVlnScriptingTable* table, bool marked, const std::string& sourceFile);
  // Runs the module's file, after its tables are synchronised, with the
  // print output in the mode: 1 through the hooks to the renderer, 4 into
  // the HTML file named by the output file.
  void RunToOutput(const TVlnScriptingTable* table, TVlnEasyModule* module, bool marked, const std::string& outputFile,
                   uint8_t outputMode);
  void Evaluate(int32_t object, const std::string& expression, TVlnVariant& result, TVlnEasyModule* module);
  void CheckCondition(int32_t object, const std::string& text, TVlnEasyModule* module);
  void CheckExpression(int32_t object, const std::string& text, TVlnEasyModule* module);
  bool EvaluateCondition(int32_t object, const std::string& text, TVlnEasyModule* module);

  // Host classes and objects.  Member records are the 642-byte member
  // descriptors; lastIndex + 1 of them are read.
  int32_t RegisterClass(const std::string& className, const std::string& ancestorName, int32_t lastIndex,
                        const uint8_t* memberRecords);
  int32_t RegisterObject(const std::string& className, TEasyObjectHandler handler);
  void UnregisterObject(int32_t handle);
  int16_t UnregisterClass(const std::string& className);

  // Debugger.
  void AddBreakpoint(const std::string& module, int32_t line);
  void RemoveBreakpoint(const std::string& module, int32_t line);
  int16_t DebugRun();
  void DebugPause();
  void DebugStop();
  void DebugStepOver();
  void DebugStepInto();
  int32_t GetVariableCount();
  // n counted from 0.
  void GetVariable(int32_t n, std::string& name, std::string& value);

  // Failures of the flat interface as exceptions.
  [[noreturn]] void RaiseCompileError(int code);
  [[noreturn]] void RaiseRuntimeError(int code);
  // A run's result: nothing for 0, EEasyCompiler for a compile failure,
  // EEasyRuntime for any other.
  void RaiseRunError(int code);
  // A statement run's negative result as EEasyRuntime, unless the program
  // was stopped (the user, the debugger, or the program itself ending
  // the application): such a run ends without further output.
  void RaiseRuntimeErrorUnlessStopped(int code);

  // Called by the debugger's hook: once with the flag when the program
  // pauses, then without while it stays paused.
  void DebugPaused(bool firstCall);

  // The hook receiver's answers (the flat hooks forward here).
  int16_t HookBeginDocument();
  int16_t HookBeginPage();
  int16_t HookEndPage();
  int16_t HookEndDocument();
  void HookResolution(int32_t& x, int32_t& y);
  void HookSheetSize(int32_t& width, int32_t& height);
  void HookTextOut(int32_t x, int32_t y, const std::u16string& text);
  void HookCharMetrics(int32_t& width, int32_t& height);
  void HookTextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height);
  void HookMoveTo(int32_t x, int32_t y);
  void HookLineTo(int32_t x, int32_t y);
  void HookDrawImage(const uint8_t* data, int32_t size, int32_t pictureCode, int32_t x, int32_t y, int32_t width,
                     int32_t height);
  void HookBold(bool on);
  void HookItalic(bool on);
  void HookSetFont(const std::string& name, int32_t size, bool italic, bool bold, bool underline);
  // The host classes' entry point for a member of the object (the handle
  // the frame carries in slot 1): the result cell of its handler; 0 when
  // the object has none.
  int16_t CallHostObject(int32_t object, int32_t kind, int32_t member, int32_t execute, TUserStackBuilder* frame);

  // The instance that receives the hooks; nullptr when none.
  static TVlnEasyScripting* HookReceiver();

 private:
  void InstallHooks();
  void RemoveHooks();
  void UnregisterDefaultFunctions() {}
  void FreeObjectReferences();
  void ApplyFont();
  std::vector<int16_t> HandlesOf(const TVlnEasyModule* module) const;
  // Starts a run: refused unless no run is in progress; the state is
  // put back when the guard ends.
  class RunGuard;

  std::vector<std::string> moduleFiles_;
  std::vector<std::string> tableNames_;
  std::vector<std::string> classNames_;
  bool open_ = false;
  bool programLoaded_ = false;
  TVlnScriptingDatabase* database_ = nullptr;
  std::map<int32_t, TEasyObjectHandler> objectReferences_;
  std::string currentModuleName_;
  int32_t currentLineNo_ = 0;
  TEasyDebugState debugState_ = TEasyDebugState::edsNone;
  std::string fontName_ = "Arial";
  int32_t fontSize_ = 10;
  int32_t fontStyle_ = 0;
};
