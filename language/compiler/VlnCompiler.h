// The statement compiler of a session: turns the lines of a module, a
// database job or a report text into statement code (language/statements),
// declaring procedures, variables, constants and external procedures in the
// session's store as it goes.  Expressions, conditions and assignment lists
// go through the session's coder and are embedded as string operands; the
// solver checks them once, without effect.
//
// Invariants:
// - Every fixed structure is bounded and refuses with a compile error
//   instead of growing: 42 open blocks, 11 open subreports (error 60), a
//   sort key of at most 10 parts in its 50-byte area (60), the code area's
//   2,000,000 bytes (99), 8192 variables (53), 16 MB arrays (127).
// - Compilation stops at the first error; the first error of a compilation
//   is kept with file name, line, column and character offset and reported
//   to the services object (9999 only stops, it is never recorded there).
// - The solver's execution flag and the services' AK option are restored on
//   every exit, also when an exception leaves the compilation.
// - Absolute positions (section table, section records, procedure entries)
//   always point into the code that was written; forward jumps are patched
//   before the compilation ends without error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/session/VlnTableSet.h"
#include "language/print/VlnPrintSettings.h"
#include "language/statements/VlnStatementCode.h"
#include "language/statements/VlnStatementKeywords.h"
#include "language/store/VlnStoreRecords.h"

class TVlnServices;
class TVlnCoder;
class ThvStream;
namespace VlnVariables {
class TVlnVariables;
}

constexpr int kVlnMaxSourceLine = 255;
constexpr int kVlnMaxOpenBlocks = 42;
constexpr int kVlnMaxOpenSubreports = 11;
constexpr int32_t kVlnMaxArrayBytes = 16777216;

// Line kinds of a source.
enum : uint8_t {
  kVlnLineComplete = 0,  // ended by a line break or the end of the text
  kVlnLineBroken = 1,    // broken at its last blank: too long
  kVlnLineCut = 2,       // cut after 255 characters: it had no blank
};

struct TVlnSourceLine {
  std::string Text;  // Windows-1252, at most 255 characters
  uint8_t Kind = kVlnLineComplete;
};

// Splits a text at CR LF, LF or CR into source lines; a longer physical line
// is broken at its last blank within 255 characters, or cut hard.
std::vector<TVlnSourceLine> VlnSplitSourceLines(const std::string& text);

// Report sections (also the indexes of the section table).
enum : int {
  kVlnSectionNone = 0,
  kVlnSectionMain = 1,
  kVlnSectionPrologue = 2,
  kVlnSectionHeader = 3,
  kVlnSectionFooter = 4,
  kVlnSectionGroupHeader = 5,
  kVlnSectionGroupFooter = 6,
  kVlnSectionData = 7,
  kVlnSectionEpilogue = 8,
};

struct TVlnCompileError {
  std::string FileName;
  int Number = 0;
  std::u16string Argument;
  int32_t Line = 0;    // from 1
  int32_t Column = 0;  // from 1
  int32_t Offset = 0;  // (length + 2) over the lines before, plus the column
};

// One open block of the block stack.
struct TVlnOpenBlock {
  uint8_t Token = 0;           // the statement that opened it, or its later form
  int32_t Placeholder = 0;     // a pending jump distance (0: none)
  int32_t EndChain = 0;        // head of the chain of jumps to the block's end
  int32_t LoopStart = 0;
  bool Conditional = false;    // a "?" line's pending jump
};

// One open subreport, or the report's data part.
struct TVlnOpenSection {
  TVlnSectionRecord Record;
  int32_t RecordPosition = 0;  // of the record (after the sopSection byte)
  int32_t EndField = 0;
  int32_t SourceLine = 0;
};

// Module kinds the first line may set.
enum : uint8_t {
  kVlnKindJob = 0,
  kVlnKindModule = 1,
  kVlnKindClass = 2,
  kVlnKindReport = 3,
  kVlnKindLetter = 4,
};

// What a loaded program put aside of the program below it.
struct TVlnNestedProgram {
  TVlnStatementCode Code;
  bool LineMarkers = false;
  std::string FileName;
  int16_t UseCount = 0;
  TVlnSectionTable Sections{};
  bool ModuleMode = false;
  uint8_t ModuleKind = 0;
  std::vector<int16_t> Scope;
  int CurrentModule = 0;
};

constexpr uint8_t kVlnProgramFormat = 0x21;
constexpr int32_t kVlnMaxProgramFile = 2000000;

class TVlnCompiler {
 public:
  // The print output is the compiler's (settings lines and fonts act on it
  // at compile time); it must outlive the compiler.
  TVlnCompiler(TVlnServices& services, TVlnPrintOut& printOut);
  // Unregisters the native classes of the session's modules: they read the
  // store through the program this compiler made or loaded.
  ~TVlnCompiler();
  TVlnCompiler(const TVlnCompiler&) = delete;
  TVlnCompiler& operator=(const TVlnCompiler&) = delete;

  // Loading other sources belongs to the program loader, which installs
  // these: (module or file name, number after ",") -> 0 or a negated error.
  std::function<int(const std::string& name, int32_t number)> UsesHook;
  std::function<int(const std::string& name, int32_t number)> IncludeHook;
  // Registers the native class of a class module; its class id, or 0.
  std::function<int(const std::string& className)> ClassHook;

  // Compiles the lines from the current write position.  stored: the code
  // is kept in a program file; continuation: the lines belong to a program
  // already being compiled.  The error number (0 on success).  Code that is
  // neither stored nor a continuation may print a text line through
  // sopPrintLine, whose reference is the line's number in these lines: the
  // caller keeps them while the code runs.
  int Compile(const std::vector<TVlnSourceLine>& lines, int selfClass, bool stored, bool continuation,
              const std::string& fileName);
  int CompileText(const std::string& text, bool stored = true, const std::string& fileName = "");

  // The recorded first error; its number (0 when none).
  int GetCompileError(std::string& fileName, int32_t& line, int32_t& column) const;
  const TVlnCompileError& FirstError() const { return firstError_; }

  // A procedure head; the procedure number, or 0 with the error set.
  int DeclareProcedure(const std::string& head, int32_t column);
  // "dim"/"vardef" declarations and the groups of a parameter list.
  int DeclareVariables(int procedure, const std::string& text, bool parameters, int32_t column);
  // Applies a relation list (tables, "name = table" virtual relations and
  // "$" link conditions, separated by ","): 0, or the negated error.
  int SetRelations(const std::string& text, int32_t column);
  static std::string ConvertMarkup(const std::string& line, const std::string& defaultFont = "n1");
  int EnsureCodeSpace(int32_t count) { return code_.EnsureCodeSpace(count); }

  // Starts a new program: empty code area and section table.
  void Clear();
  // Modules and class modules are compiled with module mode on from their
  // first line (the loader knows them by their file kind).
  void SetModuleMode(bool on);

  TVlnStatementCode& Code() { return code_; }
  const TVlnStatementCode& Code() const { return code_; }
  const TVlnSectionTable& Sections() const { return sections_; }
  const TVlnTableSet& ProgramTables() const { return programTables_; }
  bool ModuleMode() const { return moduleMode_; }
  uint8_t ModuleKind() const { return moduleKind_; }
  int SelfClass() const { return selfClass_; }
  // The loader puts the self class of the source that used a module back.
  void SetSelfClass(int id) { selfClass_ = id; }
  int GroupVariable() const { return groupVariable_; }
  const TVlnSettingSwitches& Switches() const { return switches_; }
  TVlnSettingSwitches& Switches() { return switches_; }

  // Line markers name the store's current module: the one the loader is
  // compiling, so a used module's lines are its own.  Lines run at once
  // belong to no module, even when they compile inside a module's run and
  // see its names: their markers name none, or the debugger would show and
  // stop at them as that module's lines.
  bool LineMarkers = false;
  bool MarkersNameNoModule = false;

  // Program files (VlnCompilerProgramFile.cpp).  WriteProgram: 0 or the
  // first failing part's error (3 writing).  LoadProgram puts the file's
  // program on top of the current one: 0, -2 (unreadable or damaged), -29
  // (wrong format byte); a refused file leaves the current program as it was.
  int WriteProgram(ThvStream& stream) const;
  int SaveProgram(const std::string& fileName) const;
  int LoadProgram(const std::string& fileName);
  int LoadProgramImage(const uint8_t* bytes, size_t size, const std::string& fileName);
  // Removes the most recently loaded program; the one below returns.
  void UnloadProgram();
  // Compiles a job or module source into its program file beside it
  // (TVlnModuleLoader::CompileFile) with a second compiler of the session,
  // which finds used modules along the search paths, while the current
  // program's state is put aside and afterwards restored as it was
  // (VlnCompilerModuleFile.cpp).  0 or the negated error.
  int CompileModuleFile(const std::string& fileName, const std::vector<std::string>& searchPaths = {});
  int NestingDepth() const { return static_cast<int>(nested_.size()); }
  const std::string& ProgramFileName() const { return programFile_; }
  // The program state a new compilation starts from: code, variables,
  // procedures, modules, external calls and the native classes of modules.
  void ResetProgram();

 private:
  int ReadProgram(ThvStream& stream, size_t size);
  int CheckLoadedProgram() const;
  // Errors: the first sticks; the result is always the negated number.
  int Fail(int number, const std::u16string& argument, int32_t column);
  int Fail(int number, const std::string& argument, int32_t column);
  int FailFromCoder(int status, int32_t column);
  void RecordFirstError(const std::vector<TVlnSourceLine>& lines, const std::string& fileName);

  // Lines and text (VlnCompilerLines.cpp).
  int CompileLine(const std::string& text, uint8_t kind, bool conditionalRest);
  int CompileStatementLine(const std::string& line, int32_t start, bool conditionalRest);
  int CompileConditionalLine(const std::string& line, int32_t start);
  int CompileTextLine(const std::string& line, uint8_t kind, bool conditionalRest);
  int CompileTemplate(const std::string& line, TVlnCode& code);
  int CompileSettingsLine(const std::string& line, int32_t column);

  // Statements by token (VlnCompilerStatements.cpp).
  int CompileStatement(uint8_t token, const std::string& argument, bool dynamic, int32_t keywordColumn,
                       int32_t argumentColumn);
  int CompileExpressionStatements(const std::string& text, int32_t column);
  int CompileDynamic(uint8_t token, const std::string& argument, int32_t column);
  int CompileAggregates(const std::string& argument, int32_t column);
  int CompileAssignment(const std::string& argument, int32_t column);
  void AssignCompileTimeValue(int handle, const TVlnCode& code);
  int CompileDefinition(const std::string& argument, int32_t column);
  int CompileReturn(const std::string& argument, int32_t column);
  int CompileFirstLineKind(uint8_t token, int32_t column);
  int CompileUses(uint8_t token, const std::string& argument, int32_t column);
  int CompileFont(uint8_t token, const std::string& argument, int32_t column);

  // Blocks (VlnCompilerBlocks.cpp).
  int OpenBlock(uint8_t token, int32_t column, TVlnOpenBlock*& block);
  int CompileBlockStatement(uint8_t token, const std::string& argument, int32_t keywordColumn,
                            int32_t argumentColumn);
  int CompileFor(const std::string& argument, int32_t column);
  static std::u16string BlockName(uint8_t token);

  // Declarations (VlnCompilerDeclarations.cpp).
  int CompileProcedureHead(const std::string& argument, int32_t keywordColumn, int32_t argumentColumn);
  int CompileEndProc(int32_t column);
  int CompileConst(const std::string& argument, int32_t column);
  int CompileDllProc(const std::string& argument, int32_t column);
  // The record size of the open table of that name; 0 when none is open.
  int32_t TableRecordSize(const std::string& name) const;

  // Report sections and subreports (VlnCompilerSections.cpp).
  int CompileSection(int section, const std::string& argument, int32_t column);
  int CompleteDataPart(int32_t endPosition);
  int OpenSubreport(const std::string& argument, bool dynamic, int32_t column);
  int CloseSubreport(const std::string& key, int32_t column);
  int SortKey(const std::string& key, int slot, TVlnSectionRecord& record, int32_t column);
  int WriteSectionRecord(const TVlnOpenSection& section);
  int WrapPlainJob(int32_t start, int32_t finalEnd);
  int PrimaryTable(const TVlnTableSet& tables) const;

  // Expressions through the coder, checked by the solver.
  int CompileExpression(const std::string& text, int32_t column, TVlnCode& code, TVlnTableSet* used = nullptr);
  int CheckCode(const TVlnCode& code, int32_t column);
  void UseTables(const TVlnTableSet& tables);
  int Emit(int status, int32_t column);
  bool ModuleOnlyAllowed() const;

  TVlnServices& services_;
  TVlnPrintOut& printOut_;
  TVlnCoder& coder_;
  VlnVariables::TVlnVariables& store_;

  TVlnStatementCode code_;
  int16_t error_ = 0;
  std::u16string errorText_;
  int32_t errorColumn_ = 0;
  TVlnCompileError firstError_;
  bool haveFirstError_ = false;

  bool moduleMode_ = false;
  uint8_t moduleKind_ = kVlnKindJob;
  bool reportMode_ = false;
  bool stored_ = true;
  bool continuation_ = false;
  int section_ = kVlnSectionNone;
  TVlnSectionTable sections_{};
  int32_t scanStart_ = 2;
  int32_t lineNumber_ = 0;
  std::string pendingSortKey_;
  std::vector<TVlnOpenBlock> blocks_;
  std::vector<TVlnOpenSection> subreports_;
  TVlnOpenSection dataPart_;
  bool dataPartOpen_ = false;
  TVlnTableSet programTables_{};
  int currentProcedure_ = 0;
  int32_t procedureJump_ = 0;
  int procedureCeiling_ = 0;
  int procedureFrame_ = 0;
  int selfClass_ = 0;
  int groupVariable_ = 0;
  int subreportsInPart_ = 0;  // subreports opened in the module or the current section
  TVlnSettingSwitches switches_;
  const std::vector<TVlnSourceLine>* lines_ = nullptr;
  std::string fileName_;
  std::vector<TVlnNestedProgram> nested_;
  std::string programFile_;
  int16_t useCount_ = 0;
};
