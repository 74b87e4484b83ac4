// The statement interpreter's core: runs the statement code of one program
// from a position until its end, an "exit" or a "return", executing
// expressions and conditions through the session's solver.
//
// Invariants:
// - Every fixed structure is bounded: the handler stack holds at most
//   kVlnMaxHandlers open "try" blocks and the call depth is at most
//   kVlnMaxCallDepth; one more ends the run with error 60 instead of growing.
// - The interpreter never reads outside the code: every instruction goes
//   through the bounds-checked reader, so damaged code ends the run with its
//   error (41, 82) rather than a crash.
// - An error inside a "try" block is taken by the innermost handler opened
//   in the same run: the handler stack is cut back to it and execution goes
//   on at its "except" part with the error kept in LastError(); an error
//   with no handler ends the run and is returned.
// - Statement opcodes that need other subsystems not yet attached end the
//   run with error 82 and the opcode's name instead of being skipped
//   silently.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/VlnVariant.h"
#include "language/interpreter/VlnStatementCache.h"
#include "language/print/VlnPrintSettings.h"

class TVlnAccessor;
class TVlnLocalSession;
class TVlnPrintOut;
class TVlnLinkedRecordWalk;
class TVlnServices;
struct TVlnSourceLine;
struct TVlnSectionRecord;
struct TVlnStatementInstruction;
class TVlnStatementCache;
class TVlnTemplateLanguage;
struct TVlnKeptInstruction;

constexpr int kVlnMaxHandlers = 53;
constexpr int kVlnMaxCallDepth = 200;

// Where the text lines of jobs and reports go; the report layer supplies
// the real output (pages, fonts, positions).
class TVlnInterpreterOutput {
 public:
  virtual ~TVlnInterpreterOutput() = default;
  virtual void WriteLine(const std::u16string& text) = 0;
  // A print-settings line, a font definition ("name = face, size,
  // styles") and the selection of a font by name, at run time: 0 or an
  // engine error number.
  virtual int ApplySettings(const std::u16string& line) = 0;
  virtual int DefineFont(const std::u16string& definition) = 0;
  virtual int SelectFont(const std::u16string& name) = 0;

  // An output that lays out pages takes a line in pieces: texts, the
  // compiled code of template lines (run against the records by its layout
  // engine, with the status position of a failure) and the line's end.
  // Any other output gets whole lines (WriteLine).
  virtual bool LaysOut() const { return false; }
  virtual void PrintText(const std::u16string& text) { (void)text; }
  virtual int PrintTemplateLine(const TVlnCode& code, TVlnTemplateLanguage& language, size_t& statusPosition) {
    (void)code, (void)language, (void)statusPosition;
    return 0;
  }
  virtual void EndLine() {}
  // A template line left a rest that goes on on the next page.
  virtual bool HasOverflowText() const { return false; }
  // A page break of a run that does not page itself (no report).
  virtual void BreakPage() {}
};

// Keeps the lines, and the settings and font commands, for tests.
class TVlnRecordingOutput : public TVlnInterpreterOutput {
 public:
  void WriteLine(const std::u16string& text) override { Lines.push_back(text); }
  int ApplySettings(const std::u16string& line) override { return Record(u"settings " + line); }
  int DefineFont(const std::u16string& definition) override { return Record(u"font " + definition); }
  int SelectFont(const std::u16string& name) override { return Record(u"setfont " + name); }
  std::vector<std::u16string> Lines;
  std::vector<std::u16string> Commands;

 private:
  int Record(const std::u16string& command) {
    Commands.push_back(command);
    return 0;
  }
};

// How a run ended.
enum class TVlnRunEnd { End, Exit, Return, Error };

class TVlnInterpreter {
 public:
  explicit TVlnInterpreter(TVlnServices& services, TVlnInterpreterOutput* output = nullptr)
      : services_(services), output_(output) {}

  // Runs the code from the position (1-based).  0, or the negated engine
  // error number that ended the run.  Reentrant: the solver may call it again
  // for a procedure's code through the call entry below.
  int Run(const TVlnCode& code, int32_t start = 1);

  // Runs a compiled report or letter by its section table: the main code
  // (1), the page header (3), the prologue (2), the data part (7) and the
  // epilogue (8), each when its entry is not 0; then the last page ends,
  // with the page footer (4) only when the print output's FL is set.
  // With a print output attached whose GC flag is set when the data part
  // starts (a settings line may set it at run time) and which names a group
  // variable, the data part's records run the group change test: the group
  // section (5) when the value changes (and before the first record with
  // GP), the group footer (6) before each change after the first and after
  // the last record.  Otherwise the group sections do not run.  With RW
  // columns each page start moves to the next column, and a full column
  // ends with the page footer and goes on in the next column; the output's
  // page ends when the last column is full.  0 or the negated error of the
  // first section that fails.
  int RunReport(const TVlnCode& code, const std::array<int32_t, 9>& sections);

  // Runs code one call level deeper from the entry position (0 or the
  // negated error number; -60 when the call depth is exhausted).
  int CallProcedure(const TVlnCode& code, int32_t entry) { return Run(code, entry); }

  // The print output whose report flags and group variable RunReport uses;
  // it must outlive the runs (nullptr: none).
  void SetPrintOut(TVlnPrintOut* printOut) { printOut_ = printOut; }

  // The program whose procedures CallProcedure(number, ...) runs; it must
  // outlive the runs.
  void SetProgram(const TVlnCode* program) { program_ = program; }
  const TVlnCode* Program() const { return program_; }
  // The entry a procedure call from an expression uses: a frame for the
  // procedure's parameters and locals in the store, the argument values
  // assigned to the parameters in order, the procedure's code run from its
  // entry, its result (the value of "return") in result, the frame released
  // on every exit.  0 or the negated error number: -177 for a wrong
  // argument count, -82 for an unknown procedure or no program.
  int CallProcedure(int number, const std::vector<TVlnVariant>& arguments, TVlnVariant& result);
  // Runs a procedure whose parameters the caller has already bound in the
  // store (the solver's calls from expressions): its code from the entry,
  // its result in result.  The self object (a method's object, 0 for
  // none) is the object every expression of the procedure reads its
  // members from.  0 or the negated error number (-82 for an unknown
  // procedure or no program).
  int RunBoundProcedure(int number, TVlnVariant& result, int32_t self = 0);

  // The print form of an expression (the solver's print hook): the
  // argument's code printed as a template line's items are, onto the line
  // being built, after a page break when the page is full.  0 or the
  // negated error number, its argument in the solver's error text.
  int PrintCode(const TVlnCode& code);

  // The language object whose class the statements were compiled for (0:
  // none); its members are reached through it.
  int32_t SelfHandle = 0;
  // Kept instructions keep the decoded forms of their expressions and
  // conditions beside them; off: every evaluation finds its form through
  // the solver's own cache, the reference the kept forms are tested against.
  bool KeepDecodedForms = true;

  // The value of the last expression statement (what "return" hands back).
  const TVlnVariant& Result() const { return accumulator_; }
  // The source lines of code compiled to run at once, whose text lines the
  // code prints by line number (sopPrintLine); they must outlive the runs.
  void SetSourceLines(const std::vector<TVlnSourceLine>* lines) { sourceLines_ = lines; }
  const std::vector<TVlnSourceLine>* SourceLines() const { return sourceLines_; }
  // The break-check flag as the print setting NB leaves it at run time.
  // The user-break test at run time: the session's flag, which NB switches.
  bool BreakCheck() const;
  void SetBreakCheck(bool on);

  TVlnRunEnd LastEnd() const { return lastEnd_; }
  // The last outermost run was stopped (a user break, the debugger's stop,
  // ST) and did not end by an error of its own; a new run clears it.
  bool Stopped() const { return stopped_; }
  // A caller starting a run that may fail before it begins: neither the
  // last run's stop nor its error's position stays.
  void ForgetLastRun() {
    stopped_ = false;
    errorModule_ = errorLine_ = 0;
    errorSerial_ = 0;
  }
  // The error a handler took last (0: none) and its argument.
  int LastError() const { return lastError_; }
  const std::u16string& LastErrorArgument() const { return lastErrorArgument_; }
  // Where the last error without handler ended a run (module, line of the
  // last line marker before it; 0 without line markers): the innermost run
  // it ended, the procedure it failed in.  A failure its caller took (a
  // handler, lines whose error became a value) gives way to the next error
  // that ends a run on a later line.
  int32_t ErrorModule() const { return errorModule_; }
  int32_t ErrorLine() const { return errorLine_; }
  // The source line of the last sopLine (module, line); a run leaves them
  // as it found them.
  int32_t CurrentModule() const { return module_; }
  int32_t CurrentLine() const { return line_; }
  int Depth() const { return depth_; }
  TVlnServices& Services() const { return services_; }

  // Called before each instruction with its position; the debugger's hook.
  // Returning false stops the run with error 9999 (-9999).
  std::function<bool(int32_t position)> StepHook;
  // Called after each line marker (module, line) at the current call depth;
  // the debugger pauses here.  Returning false stops the run with 9999.
  std::function<bool(int32_t module, int32_t line, int depth)> LineHook;

 private:
  // One run from the position: the table set (empty in every run made here)
  // is installed in the print output for the run, and the statistics of
  // that set are fed at its end when the print output asks for it.  0 or
  // the error number.
  // resume: the run goes on with the instructions the last run at this
  // nesting kept, read from the same code while the run around it (a
  // record section's walk) holds that code unchanged.
  int Execute(const TVlnCode& code, int32_t start, const TVlnTableSet& tables = TVlnTableSet{},
              bool resume = false);
  int ExecuteInstructions(const TVlnCode& code, int32_t start, bool resume);
  // The instruction cache of the current nesting of ExecuteInstructions
  // (nullptr past kCachedNestings).
  TVlnStatementCache* CacheForNesting();
  // The kept expression statement's successor in a series, found once
  // (see TVlnKeptInstruction::SeriesNext).
  void FindSeriesNext(TVlnStatementCache& cache, const TVlnCode& code, TVlnKeptInstruction& kept);
  // The run-time forms of computed arguments and definitions: 0 or an
  // error number, its argument in argument.
  int DefineVariable(int handle, std::u16string& argument);
  int DynamicStatement(uint8_t opcode, std::u16string& argument);
  // sopSolve: the text register run as statements; with the solver's EC
  // flag set their error is cleared.
  int ExecuteStatementList(std::u16string& argument);
  // sopCompileText: the text register compiled for the current table; the
  // code takes the text's place.
  int CompilePendingText(std::u16string& argument);
  // Record sections and table statements (VlnInterpreterSections.cpp): 0 or
  // an error number with its argument.  exited: the body ended the run.
  int RunSection(const TVlnCode& code, const TVlnStatementInstruction& instruction, std::u16string& argument,
                 bool& exited);
  int WalkSection(const TVlnCode& code, const TVlnStatementInstruction& instruction, std::u16string& argument,
                  bool& exited);
  // The sorted walk of a section: the rows of the walk (nullptr: the
  // accessor's own records), keyed on the accessor's record; positioned are
  // the accessors each row puts back before the body runs.
  int RunSortedSection(const TVlnSectionRecord& record, TVlnAccessor& accessor, TVlnLinkedRecordWalk* rows,
                       const std::vector<TVlnAccessor*>& positioned, const std::function<bool(int&)>& qualifies,
                       const std::function<int()>& body, std::u16string& argument, bool& exited);
  // The group change test before a data record (forced: after the last);
  // 0 or an error number with its argument.
  int GroupChange(bool forced, std::u16string& argument);
  // The end of a grouped data part's walk; the walk's error passes through.
  int EndGroups(int error, bool exited, std::u16string& argument);
  // Before a printed piece of a report: a new page when the print output
  // has no line left: the page footer (4), the output's new page, page
  // number + 1 and line 1, the page header (3), the statistics reset when
  // there is no group variable or PS is set.  A page break inside the
  // footer or header only restarts the line count.
  int PageBreakIfFull(std::u16string& argument);
  // Ends the page now: footer, new page, next page number, first line,
  // header; inside a break only the line counter restarts.
  int PageBreak(std::u16string& argument);
  // Runs one section of the report being run, when present.
  int RunReportSection(int section, std::u16string& argument);
  // The page footer (4), printed into the footer area of the print output.
  int RunPageFooter(std::u16string& argument);
  // A page start's column: the next one in multi-column output (the
  // column counter advances), else the first column's offset.
  void StartColumn();
  // sopSettings: the line applied to the print output at run time; 0 or
  // the error of an unknown code with its argument.
  int ApplyRunSettings(const std::u16string& line, std::u16string& argument);
  int SectionCondition(const TVlnSectionRecord& record, TVlnCode& condition, TVlnTableSet& tables,
                       std::u16string& argument);
  int SetAccess(const std::u16string& text, std::u16string& argument);
  int SetAggregates(const TVlnStatementInstruction& instruction);
  int SetFilter(const std::u16string& text, std::u16string& argument);
  int SortBy(const std::u16string& text, std::u16string& argument);
  // sopRelation: the program's relation list applied again, as the
  // compiler applied it (VlnRelationList.h).
  int SetRelations(const std::u16string& text, std::u16string& argument);
  // sopAppend, sopReplace: the text register's assignment list on a new or
  // the current record of its table, posted.
  int ChangeRecord(uint8_t opcode, std::u16string& argument);
  int CurrentTableSlot() const;
  // The session of the solver's context (nullptr: none), whose break-check
  // flag NB switches.
  TVlnLocalSession* Session() const;
  // The user-break test while the session's break-check flag is set: true
  // (and the abort flag set) when the user breaks the program.
  bool UserBreak(TVlnLocalSession* session);
  // The text register as text.
  int PendingText(std::u16string& text);
  // The text register printed as a template line.
  int PrintTemplate(std::u16string& text, std::u16string& argument);
  // The text of a template's code: its items' values as text.
  int TemplateText(const TVlnCode& code, std::u16string& text, std::u16string& argument);
  // The text register, or a template's code, printed by an output that
  // lays out pages; a template line is run again while its rest goes on.
  int LayOutTemplate(std::u16string& argument);
  int LayOutTemplateCode(const TVlnCode& code, std::u16string& argument);
  bool LaysOut() const { return output_ && output_->LaysOut(); }

  TVlnServices& services_;
  TVlnInterpreterOutput* output_;
  TVlnPrintOut* printOut_ = nullptr;
  // The report being run (RunReport), for its group sections.
  const TVlnCode* reportCode_ = nullptr;
  std::array<int32_t, 9> reportSections_{};
  // The group change test's state: off when the value could not be read.
  bool groupTest_ = false;
  // What run-time settings lines switch beyond the print output.
  TVlnSettingSwitches runSwitches_;
  bool inPageBreak_ = false;
  bool groupFirst_ = true;
  TVlnVariant groupPrevious_;
  const TVlnCode* program_ = nullptr;
  // The object the running procedure was called for (0: none).
  const std::vector<TVlnSourceLine>* sourceLines_ = nullptr;
  TVlnVariant accumulator_;
  // The text register: the operand of the last sopText (a statement's
  // argument text, or a template's compiled code), or the value of the last
  // sopEvaluateText.
  TVlnCode pendingCode_;
  bool pendingIsCode_ = false;
  TVlnVariant pendingText_;
  std::string definitionText_;  // the expression text of the last sopTextValue
  std::u16string lineText_;  // the output line being built
  std::u16string selection_;  // the selection condition of the report's data part
  TVlnRunEnd lastEnd_ = TVlnRunEnd::End;
  bool stopped_ = false;
  int lastError_ = 0;
  std::u16string lastErrorArgument_;
  int32_t module_ = 0;
  int32_t line_ = 0;
  int32_t errorModule_ = 0;
  int32_t errorLine_ = 0;
  // Every line marker passed gets the next serial: the current line's, and
  // the recorded error's.  An error recorded after the current line began
  // ended a run this line called, and the failure is still the same one.
  uint64_t serials_ = 0;
  uint64_t lineSerial_ = 0;
  uint64_t errorSerial_ = 0;
  int depth_ = 0;
  // Runs of ExecuteInstructions under way, and their instruction caches by
  // nesting; deeper nestings (deep recursion) read without one rather than
  // keeping a position table per level.
  static constexpr int kCachedNestings = 8;
  int nesting_ = 0;
  std::vector<std::unique_ptr<TVlnStatementCache>> caches_;
};
