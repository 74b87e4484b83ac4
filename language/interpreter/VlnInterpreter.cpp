// The statement interpreter's core loop: control flow, expression
// statements, conditions, the handler stack of "try" blocks and the call
// depth guard.  See VlnInterpreter.h for the invariants.
#include "language/interpreter/VlnInterpreter.h"
#include "language/interpreter/VlnTemplateSolver.h"

#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeWalk.h"
#include "language/compiler/VlnCompiler.h"
#include "language/print/VlnPrintOut.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnValueSwap.h"
#include "language/statements/VlnStatementCode.h"
#include "language/store/VlnVariables.h"

namespace {

constexpr int kErrorUnexpected = 82;
constexpr int kErrorIncomplete = 41;
constexpr int kErrorOverflow = 60;
constexpr int kErrorStopped = 9999;
constexpr int kErrorArguments = 177;
constexpr int kErrorTypeMismatch = 44;

struct Handler {
  int32_t Target = 0;
};

}  // namespace

int TVlnInterpreter::Run(const TVlnCode& code, int32_t start) {
  if (depth_ >= kVlnMaxCallDepth) {
    lastEnd_ = TVlnRunEnd::Error;
    return -kErrorOverflow;
  }
  ++depth_;
  if (depth_ == 1) {
    errorModule_ = errorLine_ = 0;
    errorSerial_ = 0;
    // A halt asked for by an earlier program is over.
    services_.SetAbortFlag(0);
    stopped_ = false;
  }
  const int32_t module = module_;
  const int32_t line = line_;
  const uint64_t lineSerial = lineSerial_;
  int result = 0;
  try {
    result = Execute(code, start);
  } catch (...) {
    // An exception leaves the run as a failure would: position and depth
    // as before, and a line half built by the outermost run dropped.
    module_ = module;
    line_ = line;
    lineSerial_ = lineSerial;
    if (--depth_ == 0) lineText_.clear();
    throw;
  }
  // A run called from the failing line recorded the failure already.
  if (result != 0 && errorSerial_ <= lineSerial_) {
    errorModule_ = module_;
    errorLine_ = line_;
    errorSerial_ = ++serials_;
  }
  module_ = module;
  line_ = line;
  lineSerial_ = lineSerial;
  --depth_;
  return -result;
}

int TVlnInterpreter::RunReport(const TVlnCode& code, const std::array<int32_t, 9>& sections) {
  constexpr int kMain = 1, kPrologue = 2, kHeader = 3, kGroupHeader = 5, kGroupFooter = 6, kData = 7,
                kEpilogue = 8;
  // The report's group state starts afresh; the sections are known to the
  // data part's walk for the length of the run.
  // The solver's EC flag that the report's settings lines switch is the
  // caller's again when the report ends.
  struct ReportScope {
    TVlnInterpreter& self;
    uint8_t errorReporting;
    ~ReportScope() {
      self.reportCode_ = nullptr;
      self.services_.Solver()->ErrorReporting = errorReporting;
    }
  } scope{*this, services_.Solver()->ErrorReporting};
  reportCode_ = &code;
  reportSections_ = sections;
  groupTest_ = false;
  groupFirst_ = true;
  groupPrevious_ = TVlnVariant();
  // The first page and its first line.
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  store.SetGlobalInteger(kVlnGlobalPage, 1);
  store.SetGlobalInteger(kVlnGlobalLine, 1);
  if (printOut_) {
    printOut_->SetPage(1);
    printOut_->SetLine(1);
    printOut_->ColumnCounter = 0;
  }
  for (int section : {kMain, kHeader, kPrologue, kData, kEpilogue}) {
    // The first page starts after the main code, whose settings lines may
    // ask for columns; the group test is decided when the data part starts.
    if (section == kHeader && printOut_) StartColumn();
    if (section == kData)
      groupTest_ = printOut_ && printOut_->GC && printOut_->GroupVariable != 0 &&
                   (sections[kGroupHeader] != 0 || sections[kGroupFooter] != 0);
    if (sections[static_cast<size_t>(section)] == 0) continue;
    const int status = Run(code, sections[static_cast<size_t>(section)]);
    if (status != 0 || lastEnd_ == TVlnRunEnd::Exit) return status;
  }
  // The last page ends: its footer only when FL asks for it (a report
  // whose last page is no full one may leave its footer out).
  std::u16string argument;
  const int status = printOut_ && printOut_->FL ? RunPageFooter(argument) : 0;
  if (printOut_) printOut_->EndPage();
  return -status;
}

int TVlnInterpreter::ApplyRunSettings(const std::u16string& line, std::u16string& argument) {
  if (!printOut_) return 0;
  runSwitches_.Aborted = runSwitches_.Stopped = false;
  TVlnSolver& solver = *services_.Solver();
  // The switches start as the solver, the services and the session have
  // them: a line changes only the codes it names.
  TVlnLocalSession* session = Session();
  runSwitches_.ErrorReporting = solver.ErrorReporting != 0;
  runSwitches_.SolverOption = solver.Strict();
  runSwitches_.AkOption = services_.AkOption() != 0;
  runSwitches_.BreakCheck = session ? session->BreakAllowed.load() : true;
  // PA and CP break the page as a full page does, so that the footer,
  // the page number and the header follow.
  int breakError = 0;
  std::u16string breakArgument;
  runSwitches_.PageBreak = [&] {
    if (breakError == 0) breakError = PageBreak(breakArgument);
  };
  const TVlnSettingsError error = VlnParseSettings(line, false, *printOut_, runSwitches_);
  runSwitches_.PageBreak = nullptr;
  solver.ErrorReporting = runSwitches_.ErrorReporting ? 1 : 0;
  solver.ExchangeOption(runSwitches_.SolverOption);
  services_.SetAkOption(runSwitches_.AkOption ? 1 : 0);
  if (session) session->BreakAllowed = runSwitches_.BreakCheck;
  if (breakError != 0) {
    argument = breakArgument;
    return breakError;
  }
  if (error.Number != 0) {
    argument = error.Argument;
    return error.Number;
  }
  // ST: the program stops as at a user break.
  if (runSwitches_.Aborted) services_.SetAbortFlag(1);
  return 0;
}

TVlnLocalSession* TVlnInterpreter::Session() const {
  TVlnDbContext* context = services_.Solver() ? services_.Solver()->GetDbContext() : nullptr;
  return context ? context->Session() : nullptr;
}

bool TVlnInterpreter::BreakCheck() const {
  const TVlnLocalSession* session = Session();
  return session ? session->BreakAllowed.load() : runSwitches_.BreakCheck;
}

void TVlnInterpreter::SetBreakCheck(bool on) {
  runSwitches_.BreakCheck = on;
  if (TVlnLocalSession* session = Session()) session->BreakAllowed = on;
}

bool TVlnInterpreter::UserBreak(TVlnLocalSession* session) {
  if (!session || !session->BreakAllowed.load(std::memory_order_relaxed) || !session->UserBreak()) return false;
  services_.SetAbortFlag(1);
  return true;
}

int TVlnInterpreter::CallProcedure(int number, const std::vector<TVlnVariant>& arguments, TVlnVariant& result) {
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  TVlnEasyProc* procedure = number > 0 ? store.Procedure(number) : nullptr;
  if (!procedure || !program_) return -kErrorUnexpected;
  if (arguments.size() != procedure->ParameterCount) return -kErrorArguments;
  const int module = store.CurrentUnit();
  const int ceiling = store.BeginCall(procedure->Module);
  int error = 0;
  const int declared = store.DeclareParameters(procedure->Locals, true);
  if (declared < 0) error = -declared;
  for (size_t i = 0; error == 0 && i < arguments.size(); ++i) {
    const std::vector<int32_t>& handles = procedure->Locals[i].handles;
    if (handles.empty()) {
      error = kErrorUnexpected;
      break;
    }
    const int assigned = store.AssignVariable(handles.back(), arguments[i]);
    if (assigned < 0) error = -assigned;
  }
  // The frame is entered also after a failed binding, so that leaving it
  // frees the call's own variables and never the caller's.
  const int frameBase = store.EnterFrame();
  if (error == 0) error = -RunBoundProcedure(number, result);
  store.ReleaseParamHandles(procedure->Locals);
  store.RestoreFrame(module, ceiling, frameBase);
  return -error;
}

int TVlnInterpreter::RunBoundProcedure(int number, TVlnVariant& result, int32_t self) {
  TVlnEasyProc* procedure = number > 0 ? VlnVariablesOf(services_).Procedure(number) : nullptr;
  if (!procedure || !program_) return -kErrorUnexpected;
  accumulator_ = TVlnVariant();
  struct SelfScope {
    int32_t& current;
    int32_t outer;
    ~SelfScope() { current = outer; }
  } scope{SelfHandle, SelfHandle};
  SelfHandle = self;
  const int status = Run(*program_, procedure->CodePosition);
  result = lastEnd_ == TVlnRunEnd::Return ? accumulator_ : TVlnVariant();
  return status;
}

int TVlnInterpreter::PendingText(std::u16string& text) {
  if (pendingIsCode_) {
    // The operand of sopText as it stands: a statement's argument text.
    text = hvAnsiToWide(pendingCode_);
    return 0;
  }
  TVlnVariant converted;
  const int status = services_.Solver()->ConvertValue(converted, pendingText_, ValueType::String, true);
  if (status < 0) return -status;
  text = converted.Str;
  return 0;
}

int TVlnInterpreter::PrintTemplate(std::u16string& text, std::u16string& argument) {
  if (!pendingIsCode_) return PendingText(text);
  return TemplateText(pendingCode_, text, argument);
}

int TVlnInterpreter::PrintCode(const TVlnCode& code) {
  TVlnSolver& solver = *services_.Solver();
  std::u16string argument;
  int error = PageBreakIfFull(argument);
  std::u16string text;
  // The print form's argument is one expression, whatever operators it
  // holds ("/" divides): it is one item of the line.
  if (error == 0 && LaysOut())
    error = LayOutTemplateCode("(" + code + ")", argument);
  else if (error == 0)
    error = TemplateText(code, text, argument);
  if (error != 0) {
    solver.ErrorText = argument;
    return -error;
  }
  lineText_ += text;
  return 0;
}

int TVlnInterpreter::LayOutTemplate(std::u16string& argument) {
  if (pendingIsCode_) return LayOutTemplateCode(pendingCode_, argument);
  std::u16string text;
  if (const int status = PendingText(text); status != 0) return status;
  output_->PrintText(text);
  return 0;
}

int TVlnInterpreter::LayOutTemplateCode(const TVlnCode& code, std::u16string& argument) {
  int breakError = 0;
  TVlnSolverTemplateLanguage language(services_, SelfHandle, [this, &breakError, &argument] {
    std::u16string breakArgument;
    if (printOut_ && reportCode_) {
      if (const int error = PageBreak(breakArgument); error != 0 && breakError == 0) {
        breakError = error;
        argument = breakArgument;
      }
    } else {
      output_->BreakPage();
    }
  });
  // The code is copied: the footer and header of a page break set the
  // text register themselves.
  const TVlnCode line = code;
  // A rest goes on at most once a page; a page that holds no line of it
  // must not repeat the line forever.
  constexpr int kMaxRepeats = 10000;
  for (int repeat = 0;; ++repeat) {
    size_t position = 0;
    // A status of the line's own (not the solver's) names the byte it
    // stopped at, never an earlier error's text.
    TVlnSolver& solver = *services_.Solver();
    solver.ErrorText.clear();
    const int status = output_->PrintTemplateLine(line, language, position);
    if (status != 0) {
      argument = solver.ErrorText.empty() ? hvAnsiToWide(std::to_string(position)) : solver.ErrorText;
      return status;
    }
    if (breakError != 0) return breakError;
    if (!output_->HasOverflowText() || repeat >= kMaxRepeats) return 0;
    // The rest prints on the next line, after a page break when the page
    // is full (a run that does not page itself breaks at the line's start).
    output_->EndLine();
    if (const int error = PageBreakIfFull(argument); error != 0) return error;
  }
}

int TVlnInterpreter::TemplateText(const TVlnCode& code, std::u16string& text, std::u16string& argument) {
  // A template is its pieces joined by "+" outside brackets: string
  // constants and the values of "$" items, each printed as text whatever
  // its type.
  TVlnSolver& solver = *services_.Solver();
  const auto size = static_cast<int32_t>(code.size());
  int32_t start = 1;
  while (start <= size) {
    int32_t position = start;
    std::u16string walkError;
    while (position <= size && static_cast<uint8_t>(code[static_cast<size_t>(position - 1)]) != '+') {
      const uint8_t byte = static_cast<uint8_t>(code[static_cast<size_t>(position - 1)]);
      const int walked = byte == '(' || byte == '['
                             ? VlnSkipBracketGroup(code, position, walkError)
                             : VlnSkipCodeElement(code, position, walkError);
      if (walked < 0) {
        argument = walkError;
        return -walked;
      }
    }
    const TVlnCode piece = code.substr(static_cast<size_t>(start - 1), static_cast<size_t>(position - start));
    TVlnVariant value;
    int status = solver.Execute(SelfHandle, piece, value);
    if (status > 0) {
      argument = solver.ErrorText;
      return status;
    }
    if (status == 0 && !VlnVarIsNull(value)) {
      TVlnVariant converted;
      status = solver.ConvertValue(converted, value, ValueType::String, true);
      if (status < 0) return -status;
      if (!VlnVarIsNull(converted)) text += converted.Str;
    }
    start = position + 1;
  }
  return 0;
}

int TVlnInterpreter::CompilePendingText(std::u16string& argument) {
  std::u16string text;
  if (const int status = PendingText(text); status != 0) return status;
  TVlnCode compiled;
  TVlnTableSet used{};
  const int status = services_.Coder()->CompileText(0, CurrentTableSlot(), text, compiled, used);
  if (status != 0) {
    argument = text;
    return status < 0 ? -status : status;
  }
  // The register now holds code, as an instruction's compiled operand would.
  pendingCode_ = std::move(compiled);
  pendingIsCode_ = true;
  return 0;
}

int TVlnInterpreter::DefineVariable(int handle, std::u16string& argument) {
  TVlnCode code;
  TVlnTableSet used{};
  int status = services_.Coder()->CompileText(0, 0, hvAnsiToWide(definitionText_), code, used);
  if (status == 0) status = VlnVariablesOf(services_).SetDefinition(handle, code);
  if (status < 0) status = -status;
  if (status > 0) argument = hvAnsiToWide(definitionText_);
  return status;
}

int TVlnInterpreter::DynamicStatement(uint8_t opcode, std::u16string& argument) {
  std::u16string text;
  if (const int status = PendingText(text); status != 0) return status;
  argument = text;
  if (opcode == sopDeclare) {
    TVlnTableSet tables{};
    int error = 0;
    services_.Coder()->DeclareVariable(0, text, tables, error);
    return error < 0 ? -error : error;
  }
  // sopSolve: the text is a list of expressions run for their effect, each
  // but the last followed by ";".
  TVlnCode code;
  TVlnTableSet used{};
  int status = services_.Coder()->CompileText(0, 0, text, code, used);
  if (status < 0) return -status;
  if (status > 0) return status;
  TVlnSolver& solver = *services_.Solver();
  const auto size = static_cast<int32_t>(code.size());
  int32_t position = 1;
  while (position <= size) {
    TVlnVariant value;
    int highest = 0;
    status = solver.Evaluate(SelfHandle, code, highest, value, 3, position);
    if (status > 0) {
      argument = solver.ErrorText;
      return status;
    }
    if (position > size) break;
    if (static_cast<uint8_t>(code[static_cast<size_t>(position - 1)]) != ';') {
      argument = u";";
      return 56;
    }
    ++position;
  }
  return 0;
}

int TVlnInterpreter::ExecuteStatementList(std::u16string& argument) {
  const int error = DynamicStatement(sopSolve, argument);
  // EC: the statements' error is dropped; the run goes on.
  if (error != 0 && services_.Solver()->ErrorReporting != 0) return 0;
  return error;
}

int TVlnInterpreter::Execute(const TVlnCode& code, int32_t start, const TVlnTableSet& tables, bool resume) {
  // The run's table set is the print output's while the run lasts; a run
  // nested in it (a procedure, a section's body) puts it back when it ends.
  struct RunTablesScope {
    TVlnPrintOut* printOut;
    TVlnTableSet outer{};
    RunTablesScope(TVlnPrintOut* out, const TVlnTableSet& tables) : printOut(out) {
      if (!printOut) return;
      outer = printOut->RunTables;
      printOut->RunTables = tables;
    }
    ~RunTablesScope() {
      if (printOut) printOut->RunTables = outer;
    }
  } scope(printOut_, tables);
  const int error = ExecuteInstructions(code, start, resume);
  // A run that ended (also with an error) feeds the statistics of its set
  // when the print output asks for it; a halted run does not.
  if (error != kErrorStopped && printOut_ && printOut_->StatisticsAtRunEnd) {
    const int status = services_.Solver()->UpdateStatistics(tables);
    if (error == 0 && status < 0) {
      lastEnd_ = TVlnRunEnd::Error;
      lastError_ = -status;
      lastErrorArgument_ = services_.Solver()->ErrorText;
      return -status;
    }
  }
  return error;
}

TVlnStatementCache* TVlnInterpreter::CacheForNesting() {
  if (nesting_ > kCachedNestings) return nullptr;
  while (caches_.size() < static_cast<size_t>(nesting_)) caches_.push_back(std::make_unique<TVlnStatementCache>());
  return caches_[static_cast<size_t>(nesting_ - 1)].get();
}

void TVlnInterpreter::FindSeriesNext(TVlnStatementCache& cache, const TVlnCode& code, TVlnKeptInstruction& kept) {
  kept.SeriesFound = true;
  int32_t position = kept.Next;
  const TVlnKeptInstruction* line = nullptr;
  for (;;) {
    // The end of the code and an instruction that cannot be read are the
    // loop's to take (and report).
    if (position > static_cast<int32_t>(code.size())) return;
    TVlnKeptInstruction* next = nullptr;
    if (cache.Fetch(code, position, next) != 0) return;
    if (next->Instruction.Opcode == sopLine) {
      line = next;
      continue;
    }
    // A jump straight to an expression statement (the end of a loop's
    // body back to its increment) is followed.
    if (next->Instruction.Opcode == sopJump && !line && !kept.SeriesJumps) {
      kept.SeriesJumps = true;
      position = next->Instruction.Target;
      if (position < 1) return;
      continue;
    }
    if (next->Instruction.Opcode != sopEvaluate || (kept.SeriesJumps && line)) return;
    kept.SeriesNext = next;
    kept.SeriesLine = line;
    kept.SeriesPosition = position;
    return;
  }
}

int TVlnInterpreter::ExecuteInstructions(const TVlnCode& code, int32_t start, bool resume) {
  TVlnSolver& solver = *services_.Solver();
  std::vector<Handler> handlers;
  bool condition = false;
  int32_t position = start;
  // An expression's error waiting for its assignment (EC).
  int carried = 0;
  std::u16string carriedArgument;
  // Each nesting of runs reads into a cache of its own: a run nested in
  // this one (a section's body, a procedure) must not overwrite the
  // instruction this one is executing.  Past the cached nestings every
  // instruction is read into one object as it comes.
  struct Nesting {
    int& count;
    explicit Nesting(int& c) : count(c) { ++count; }
    ~Nesting() { --count; }
  } nesting(nesting_);
  TVlnStatementCache* cache = CacheForNesting();
  // Asked before each instruction whether the user breaks the program,
  // unless the program has switched the test off (NB).
  TVlnLocalSession* const session = Session();
  // A resumed run keeps what the cache holds: a run in between at this
  // nesting (a procedure a condition called, a report section) read other
  // code, which the cache notices by its buffer and binds to anew, or read
  // the same unchanged code, whose entries stay right.
  if (cache && !resume) cache->Bind(code);
  // Kept instructions keep their expressions' decoded forms beside them
  // when the solver is the language's own.
  auto* core = cache && KeepDecodedForms ? dynamic_cast<TVlnCoreSolver*>(&solver) : nullptr;
  TVlnStatementInstruction uncached;
  // An expression's value before it becomes the accumulator, and an error's
  // argument: kept from one instruction to the next for their buffers.
  TVlnVariant evaluated;
  std::u16string argument;
  // A condition runs on a copy of its code: the evaluator writes its skip
  // markers into the code it is given, and every pass evaluates the
  // condition as compiled.
  TVlnCode conditionCode;
  auto fail = [&](int number, const std::u16string& argument, int32_t& at) -> bool {
    // True when a handler took the error and execution goes on at "at".
    if (handlers.empty() || number == kErrorStopped) return false;
    at = handlers.back().Target;
    handlers.pop_back();
    lastError_ = number;
    lastErrorArgument_ = argument;
    // The handler reads the error through the session's error object: its
    // description is the error's argument, which the object's message
    // fills into the engine's text itself.
    solver.SetErrorText(number, argument);
    return true;
  };
  for (;;) {
    if (services_.AbortFlag() != 0 || UserBreak(session) || (StepHook && !StepHook(position))) {
      lastEnd_ = TVlnRunEnd::Error;
      stopped_ = true;
      return kErrorStopped;
    }
    if (position == static_cast<int32_t>(code.size()) + 1) {
      lastEnd_ = TVlnRunEnd::End;
      return 0;
    }
    TVlnKeptInstruction* kept = nullptr;
    const int status =
        cache ? cache->Fetch(code, position, kept) : VlnReadStatementInstruction(code, position, uncached);
    if (status < 0) {
      lastEnd_ = TVlnRunEnd::Error;
      return -status;
    }
    TVlnStatementInstruction& instruction = kept ? kept->Instruction : uncached;
    if (!core) kept = nullptr;
    int error = 0;
    argument.clear();
    switch (instruction.Opcode) {
      case sopJump:
        position = instruction.Target;
        break;
      case sopJumpIfFalse:
        if (!condition) position = instruction.Target;
        break;
      case sopCondition: {
        uint16_t tables = 0;
        if (kept) {
          if (!kept->ConditionCopied || !kept->Forms.Stable) {
            kept->Condition.assign(instruction.Text);
            kept->ConditionCopied = true;
            // The copy is the code as compiled again, the forms' own bytes.
            kept->Forms.Stable = true;
          }
          condition = core->EvaluateConditionKept(SelfHandle, kept->Condition, kept->Forms, tables, error, 3);
        } else {
          conditionCode.assign(instruction.Text);
          condition = solver.EvaluateCondition(SelfHandle, conditionCode, tables, error, 3);
        }
        if (error < 0) error = -error;
        if (error > 0) argument = solver.ErrorText;
        break;
      }
      case sopEvaluate: {
        // A counting loop's increment, its test and its exit jump in one
        // round where the solver can take them together (a plain integer
        // counter and bound); each step taken alone otherwise.  A debugger
        // stepping through the run sees every instruction.
        if (kept && kept->LoopHead != 1 && !StepHook) {
          if (kept->LoopHead == 0) {
            int32_t at = position;
            TVlnKeptInstruction* test = nullptr;
            TVlnKeptInstruction* exit = nullptr;
            // Instructions after this one that cannot be read leave the
            // question open: they are read, and reported, when reached.
            int status = position > static_cast<int32_t>(code.size()) ? 1 : cache->Fetch(code, at, test);
            if (status == 0 && test->Instruction.Opcode == sopCondition) status = cache->Fetch(code, at, exit);
            if (status >= 0)
              kept->LoopHead = status == 0 && exit && exit->Instruction.Opcode == sopJumpIfFalse ? 2 : 1;
            if (kept->LoopHead == 2) {
              kept->LoopTest = test;
              kept->LoopExit = exit;
              kept->LoopBody = at;
            }
          }
          if (kept->LoopHead == 2 && kept->LoopTest->ConditionCopied) {
            const int holds = core->CountingLoopRound(kept->Forms, kept->LoopTest->Forms, kept->Round, accumulator_);
            if (holds >= 0) {
              condition = holds != 0;
              position = condition ? kept->LoopBody : kept->LoopExit->Instruction.Target;
              break;
            }
          }
        }
        // Into a value of this run first: a procedure the expression calls
        // runs statements of its own that set the accumulator meanwhile.
        if (!kept) {
          error = solver.Execute(SelfHandle, instruction.Text, evaluated);
          // The accumulator's old value is released now, as before.
          VlnVarTake(accumulator_, evaluated);
        } else {
          // The expression statements that follow this one (and the line
          // markers between them) run in the same entry into the solver,
          // each as it would run alone, up to the first that fails or the
          // first other instruction.  A debugger's step or line hook sees
          // every instruction one at a time.  Each statement's value (and
          // the loop round's) overwrites the one before it in "evaluated":
          // only the last becomes the accumulator, which nothing reads
          // while the series runs (a procedure a statement calls starts
          // from an empty accumulator of its own).
          TVlnCoreSolver::KeptSeries series(*core);
          for (;;) {
            error = series.Execute(SelfHandle, kept->Instruction.Text, kept->Forms, evaluated);
            if (error > 0) break;
            if (!kept->SeriesFound) FindSeriesNext(*cache, code, *kept);
            // What the loop does before each instruction: the abort flag
            // (nothing in between can set it) and the hooks.  A counting
            // loop's increment goes on in its own round.
            TVlnKeptInstruction* next = kept->SeriesNext;
            if (!next || services_.AbortFlag() != 0 || StepHook || (kept->SeriesLine && LineHook) ||
                UserBreak(session))
              break;
            if (kept->SeriesJumps) {
              // The jump back to a counting loop's increment, the loop's
              // round and, while the loop goes on, its body's first
              // statement: what the loop does with them where the round
              // can be taken together; otherwise the loop takes the jump.
              if (next->LoopHead != 2 || !next->LoopTest->ConditionCopied) break;
              const int holds = core->CountingLoopRound(next->Forms, next->LoopTest->Forms, next->Round, evaluated);
              if (holds < 0) break;
              condition = holds != 0;
              if (!condition) {
                position = next->LoopExit->Instruction.Target;
                break;
              }
              position = next->LoopBody;
              // The round cannot set the abort flag: the loop's test before
              // the body's first instruction is the one above.
              if (position > static_cast<int32_t>(code.size())) break;
              int32_t at = position;
              TVlnKeptInstruction* body = nullptr;
              if (cache->Fetch(code, at, body) != 0 || body->Instruction.Opcode != sopEvaluate ||
                  body->LoopHead == 2)
                break;
              position = at;
              kept = body;
              continue;
            }
            // A counting loop's increment goes on in its own round.
            if (next->LoopHead == 2) break;
            if (const TVlnKeptInstruction* line = kept->SeriesLine) {
              module_ = line->Instruction.Number;
              line_ = line->Instruction.Line;
              lineSerial_ = ++serials_;
            }
            position = kept->SeriesPosition;
            kept = next;
          }
          VlnVarTake(accumulator_, evaluated);
        }
        if (error < 0) error = 0;  // -1: no value, not an error
        if (error > 0) {
          argument = solver.ErrorText;
          // A failed expression leaves no value: an assignment that runs on
          // (EC) gives the variable its type's empty value.
          accumulator_ = TVlnVariant();
        }
        break;
      }
      case sopAssign:
        // The error an expression left for its assignment (EC): the solver
        // reports it and clears it before it assigns.
        error = carried;
        if (carried != 0) solver.ErrorText = carriedArgument;
        carried = 0;
        if (kept)
          core->AssignKept(instruction.Number, kept->Bound, accumulator_, error);
        else
          solver.AssignValue(instruction.Number, accumulator_, error);
        if (error < 0) error = -error;
        if (error > 0) argument = solver.ErrorText;
        break;
      case sopText: {
        pendingCode_ = instruction.Text;
        pendingIsCode_ = true;
        break;
      }
      case sopPrintTemplate: {
        if ((error = PageBreakIfFull(argument)) != 0) break;
        if (LaysOut()) {
          error = LayOutTemplate(argument);
          break;
        }
        std::u16string text;
        error = PrintTemplate(text, argument);
        lineText_ += text;
        break;
      }
      case sopPrintLine:
        if ((error = PageBreakIfFull(argument)) != 0) break;
        // A reference outside the kept lines is damaged code.
        if (!sourceLines_ || instruction.Number < 1 ||
            instruction.Number > static_cast<int32_t>(sourceLines_->size())) {
          error = kErrorIncomplete;
          break;
        }
        if (LaysOut())
          output_->PrintText(hvAnsiToWide((*sourceLines_)[static_cast<size_t>(instruction.Number - 1)].Text));
        else
          lineText_ += hvAnsiToWide((*sourceLines_)[static_cast<size_t>(instruction.Number - 1)].Text);
        break;
      case sopEvaluateText: {
        // Into a local first: a procedure called inside the text may run
        // statements that set the pending text themselves.
        pendingIsCode_ = false;
        TVlnVariant value;
        error = kept ? core->ExecuteKept(SelfHandle, instruction.Text, kept->Forms, value)
                     : solver.Execute(SelfHandle, instruction.Text, value);
        VlnVarSwap(pendingText_, value);
        if (error < 0) error = 0;
        if (error > 0) {
          argument = solver.ErrorText;
        } else if (pendingText_.VType != ValueType::String) {
          error = kErrorTypeMismatch;
          argument = u"->String";
        }
        break;
      }
      case sopDeclare:
        error = DynamicStatement(instruction.Opcode, argument);
        break;
      case sopSolve:
        error = ExecuteStatementList(argument);
        break;
      case sopTextValue:
        definitionText_ = instruction.Text;
        break;
      case sopDefine:
        error = DefineVariable(instruction.Number, argument);
        break;
      case sopLineEnd:
        if (LaysOut())
          output_->EndLine();
        else if (output_)
          output_->WriteLine(lineText_);
        lineText_.clear();
        break;
      case sopLine:
        module_ = instruction.Number;
        line_ = instruction.Line;
        lineSerial_ = ++serials_;
        if (LineHook && !LineHook(module_, line_, depth_)) {
          lastEnd_ = TVlnRunEnd::Error;
          stopped_ = true;
          return kErrorStopped;
        }
        break;
      case sopTry:
        if (static_cast<int>(handlers.size()) >= kVlnMaxHandlers) {
          // The overflow itself is not caught: the stack it would use is full.
          lastEnd_ = TVlnRunEnd::Error;
          lastError_ = kErrorOverflow;
          lastErrorArgument_ = u"try";
          return kErrorOverflow;
        }
        handlers.push_back(Handler{instruction.Target});
        break;
      case sopEndTry:
        if (handlers.empty()) {
          error = kErrorUnexpected;
          argument = u"except";
        } else {
          handlers.pop_back();
        }
        break;
      case sopSection: {
        bool exited = false;
        error = RunSection(code, instruction, argument, exited);
        if (error == 0 && exited) return 0;
        position = instruction.Target;
        break;
      }
      case sopTable:
        if (TVlnDbContext* context = solver.GetDbContext()) context->SetCurrentTable(instruction.Number);
        break;
      case sopSetAccess: {
        std::u16string text;
        error = PendingText(text);
        if (error == 0) error = SetAccess(text, argument);
        break;
      }
      case sopSelection:
        error = PendingText(selection_);
        break;
      case sopRelation: {
        std::u16string text;
        error = PendingText(text);
        if (error == 0) error = SetRelations(text, argument);
        break;
      }
      case sopFilter:
      case sopSortBy: {
        std::u16string text;
        error = PendingText(text);
        if (error == 0) error = instruction.Opcode == sopFilter ? SetFilter(text, argument) : SortBy(text, argument);
        break;
      }
      case sopSettings:
      case sopFont:
      case sopSetFont: {
        std::u16string text = instruction.Opcode == sopSettings ? u"" : hvAnsiToWide(instruction.Text);
        if (instruction.Opcode == sopSettings) error = PendingText(text);
        if (error == 0 && instruction.Opcode == sopSettings) error = ApplyRunSettings(text, argument);
        if (error == 0 && instruction.Opcode == sopFont && text.find(u'=') == std::u16string::npos) {
          error = 56;
          argument = u"=";
        }
        if (error == 0 && output_) {
          error = instruction.Opcode == sopSettings ? output_->ApplySettings(text)
                  : instruction.Opcode == sopFont   ? output_->DefineFont(text)
                                                    : output_->SelectFont(text);
          if (error != 0) argument = text;
        }
        break;
      }
      case sopCompileText:
        error = CompilePendingText(argument);
        break;
      case sopAppend:
      case sopReplace:
        error = ChangeRecord(instruction.Opcode, argument);
        break;
      case sopAggregates:
        error = SetAggregates(instruction);
        break;
      case sopEnd:
        lastEnd_ = TVlnRunEnd::End;
        return 0;
      case sopExit:
        lastEnd_ = TVlnRunEnd::Exit;
        return 0;
      case sopReturn:
        lastEnd_ = TVlnRunEnd::Return;
        return 0;
      default:
        error = kErrorUnexpected;
        argument = hvAnsiToWide(VlnStatementOpcodeName(instruction.Opcode));
        break;
    }
    if (error > 0 && solver.ErrorReporting != 0) {
      // EC: an error goes on only into the assignment that follows its
      // expression; any other error ends the run, handlers or not.
      const bool assignmentFollows = position >= 1 && position <= static_cast<int32_t>(code.size()) &&
                                     static_cast<uint8_t>(code[static_cast<size_t>(position - 1)]) == sopAssign;
      if (assignmentFollows) {
        carried = error;
        carriedArgument = argument;
        continue;
      }
      lastEnd_ = TVlnRunEnd::Error;
      lastError_ = error;
      lastErrorArgument_ = argument;
      return error;
    }
    if (error > 0) {
      int32_t next = 0;
      if (!fail(error, argument, next)) {
        lastEnd_ = TVlnRunEnd::Error;
        lastError_ = error;
        lastErrorArgument_ = argument;
        return error;
      }
      position = next;
    }
  }
}
