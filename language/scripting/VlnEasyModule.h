// The script module: one module source of the application (a table's
// module, a form's script, a job or a report's code) towards the language.
// It forwards every operation to its scripting session with its own table
// handles, so that texts see the records of the tables the application
// listed, and keeps the lists the editors read: procedures, breakpoints and
// the members of a class.
//
// Invariants:
// - The member and breakpoint lists stay as loaded until the next
//   LoadClassMembers or LoadBreakpoints.
// - A module's renderer replaces the session's only for the length of one
//   run; the session's own renderer is back afterwards, also on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/VlnVariant.h"
#include "language/scripting/VlnEasyScripting.h"

class TVlnEasyModule {
 public:
  TVlnEasyModule() = default;
  TVlnEasyModule(const TVlnEasyModule&) = delete;
  TVlnEasyModule& operator=(const TVlnEasyModule&) = delete;

  // Published properties.
  std::string Name;
  int32_t Tag = 0;
  std::string DatabaseName;  // kept only
  std::string FileName;
  TVlnScriptingTable* PrimaryTable = nullptr;
  std::string PrimaryTableName;  // kept only
  ThvRenderer* Renderer = nullptr;
  // Set by the application; every operation goes through it.
  TVlnEasyScripting* Scripting = nullptr;
  // The table components of the module's window, whose unsaved edits the
  // language sees after SyncTables; empty without a window.
  std::vector<TVlnScriptingTable*> OwnerTables;

  // Source: the text of FileName (empty when the file does not exist), and
  // a new text saved to FileName and compiled.
  const std::vector<std::string>& ModuleText();
  void SetModuleText(const std::vector<std::string>& lines);
  void Compile();

  // Table context.
  void AddTableHandle(int16_t cursorHandle) { tableHandles_.push_back(cursorHandle); }
  void ClearTableHandles() { tableHandles_.clear(); }
  const std::vector<int16_t>& TableHandles() const { return tableHandles_; }
  void SyncTables();

  // Running, each after SyncTables: the file under the debugger, or with
  // the print output in the mode (1 through the hooks, 4 into the HTML
  // file named by the output file).
  void Run(bool marked);
  void RunToOutput(uint8_t outputMode, const std::string& outputFile, bool marked);
  int16_t ExecuteStatement(int32_t object, const std::string& statements);

  // Expressions in the class of the object (0: none).
  void Evaluate(int32_t object, const std::string& expression, TVlnVariant& result);
  void CheckCondition(int32_t object, const std::string& text);
  void CheckExpression(int32_t object, const std::string& text);
  bool EvaluateCondition(int32_t object, const std::string& text);
  // The class id of the object expression that ends at the position (line
  // from 0, column: the characters before it).
  int32_t ClassAtPosition(const std::vector<std::string>& lines, int32_t column, int32_t line);

  // Procedures of FileName, n from 0.
  int32_t GetProcedureCount();
  std::string GetProcedureName(int32_t n);
  std::string GetProcedureParameters(int32_t n);

  // Breakpoints of FileName.
  void LoadBreakpoints();
  int32_t GetBreakpointCount() const { return static_cast<int32_t>(breakpoints_.size()); }
  int32_t GetBreakpointLine(int32_t i) const { return breakpoints_.at(static_cast<size_t>(i)); }

  // Members of a class.
  void LoadClassMembers(int32_t classId);
  int32_t GetMemberCount() const { return static_cast<int32_t>(members_.size()); }
  std::string GetMemberName(int32_t i) const;
  std::string GetMemberHelp(const std::string& name) const;

  int32_t GetSessionNo() const { return Scripting != nullptr ? Scripting->GetSessionNo() : 0; }
  void NeedProgram();

 private:
  TVlnEasyScripting& Session() const;
  std::string ProcedureText(int32_t n, bool parameters);

  std::vector<std::string> moduleText_;
  std::vector<std::string> members_;
  std::vector<int32_t> breakpoints_;
  std::vector<int16_t> tableHandles_;
};
