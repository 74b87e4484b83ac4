// The compiler's frame: start and end of a compilation, the first-error
// record, and the road of every expression through the coder and the
// solver's check.  The statements themselves are compiled in the files
// beside this one, by concern.
#include "language/compiler/VlnCompiler.h"

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/hvCodePage.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/store/VlnVariables.h"

namespace {

// The compiler keeps the coder as a reference, so the session's coder must be set before a
// compiler is made and stay in place as long as it is used.
TVlnCoder& CoderOf(TVlnServices& services) {
  hvCheckPrecondition(services.Coder() != nullptr, "The session has no coder");
  return *services.Coder();
}

}  // namespace

// An empty text gives no lines, and a line break at the very end adds no empty line after it; "a",
// two line feeds and "b" give three lines, the middle one empty.
std::vector<TVlnSourceLine> VlnSplitSourceLines(const std::string& text) {
  std::vector<TVlnSourceLine> lines;
  size_t at = 0;
  const auto addPhysical = [&](std::string physical) {
    while (physical.size() > static_cast<size_t>(kVlnMaxSourceLine)) {
      // The search starts at index 254, the 255th character. With 300 characters and the last such
      // blank at index 200, the first piece has 200 characters, the blank is dropped and 99
      // remain. A blank at index 0 is refused, as it would give an empty piece.
      const size_t blank = physical.rfind(' ', kVlnMaxSourceLine - 1);
      if (blank != std::string::npos && blank > 0) {
        lines.push_back({physical.substr(0, blank), kVlnLineBroken});
        physical.erase(0, blank + 1);
      } else {
        // Nothing is dropped here: 600 characters without a blank become pieces of 255, 255 and
        // 90, the last one marked complete.
        lines.push_back({physical.substr(0, kVlnMaxSourceLine), kVlnLineCut});
        physical.erase(0, kVlnMaxSourceLine);
      }
    }
    lines.push_back({std::move(physical), kVlnLineComplete});
  };
  while (at < text.size()) {
    const size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      addPhysical(text.substr(at));
      break;
    }
    addPhysical(text.substr(at, end - at));
    at = end + 1;
    // CR LF counts as one break; without this step the LF would add an empty line and shift all
    // later line numbers.
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

TVlnCompiler::TVlnCompiler(TVlnServices& services, TVlnPrintOut& printOut)
    : services_(services), printOut_(printOut), coder_(CoderOf(services)), store_(VlnVariablesOf(services)) {}

// Module mode is switched off here, so SetModuleMode has to come after this call. The self class
// and the recorded first error stay as they are.
void TVlnCompiler::Clear() {
  code_.Clear();
  sections_ = {};
  programTables_ = {};
  moduleMode_ = false;
  moduleKind_ = kVlnKindJob;
  reportMode_ = false;
  section_ = kVlnSectionNone;
  pendingSortKey_.clear();
}

// Only the job kind is raised to module; a more specific kind already set is kept, and switching
// the mode off leaves the kind alone.
void TVlnCompiler::SetModuleMode(bool on) {
  moduleMode_ = on;
  if (on && moduleKind_ == kVlnKindJob) moduleKind_ = kVlnKindModule;
}

// Takes the number with either sign and turns 0 into 82, so a failure can't be returned as
// success. Only the first error is recorded, but the result belongs to this call: after error 56,
// a call with 92 returns -92 while 56 stays recorded.
int TVlnCompiler::Fail(int number, const std::u16string& argument, int32_t column) {
  if (number < 0) number = -number;
  if (number == 0) number = 82;
  if (error_ == 0) {
    error_ = static_cast<int16_t>(number);
    errorText_ = argument;
    errorColumn_ = column < 1 ? 1 : column;
  }
  return -number;
}

int TVlnCompiler::Fail(int number, const std::string& argument, int32_t column) {
  return Fail(number, hvAnsiToWide(argument), column);
}

// The coder counts its position from 1 within the expression, hence the minus 1: an expression at
// column 10 failing at position 4 is reported at column 13. Without a position the error falls on
// the expression's first column.
int TVlnCompiler::FailFromCoder(int status, int32_t column) {
  int32_t inside = 1;
  if (auto* core = dynamic_cast<TVlnCoreCoder*>(&coder_); core && core->FailPosition > 0) inside = core->FailPosition;
  return Fail(status < 0 ? -status : status, coder_.ErrorText, column + inside - 1);
}

int TVlnCompiler::Emit(int status, int32_t column) {
  if (status == 0) return 0;
  return Fail(-status, u"", column);
}

// Tables count for the whole program, for every subreport still open, not just the innermost, and
// for the open data part, since each keeps its own set in its record.
void TVlnCompiler::UseTables(const TVlnTableSet& tables) {
  VlnSetUnion(programTables_, tables);
  for (TVlnOpenSection& open : subreports_) VlnSetUnion(open.Record.Tables, tables);
  if (dataPartOpen_) VlnSetUnion(dataPart_.Record.Tables, tables);
}

// Tables are noted only after the coder succeeds. The solver's check is not part of this;
// CheckCode does it as a separate step.
int TVlnCompiler::CompileExpression(const std::string& text, int32_t column, TVlnCode& code, TVlnTableSet* usedOut) {
  TVlnTableSet used{};
  code.clear();
  const int status = coder_.CompileText(selfClass_, coder_.CurrentTable, hvAnsiToWide(text), code, used);
  if (status != 0) return FailFromCoder(status, column);
  UseTables(used);
  if (usedOut) *usedOut = used;
  return 0;
}

int TVlnCompiler::CheckCode(const TVlnCode& code, int32_t column) {
  TVlnSolver* solver = services_.Solver();
  // Without a solver the code is accepted unchecked.
  if (!solver) return 0;
  // In a class module the members resolve against an object of the
  // module's class, made for the check with the members declared so far.
  auto* core = dynamic_cast<TVlnCoreSolver*>(solver);
  const int32_t self = selfClass_ != 0 && core ? core->NewObject(selfClass_) : 0;
  const int status = solver->Check(self, code);
  // The object is freed before the status is looked at, so a failed check does not leave it
  // behind.
  if (self > 0) core->Objects().FreeObject(self);
  if (status == 0) return 0;
  return Fail(status < 0 ? -status : status, solver->ErrorText, column);
}

bool TVlnCompiler::ModuleOnlyAllowed() const {
  return moduleMode_ || section_ == kVlnSectionPrologue || section_ == kVlnSectionEpilogue;
}

int TVlnCompiler::CompileText(const std::string& text, bool stored, const std::string& fileName) {
  return Compile(VlnSplitSourceLines(text), selfClass_, stored, false, fileName);
}

// Code is appended at the current write position; only Clear empties the code area. Helpers report
// through error_, which is tested after each step, and the result is that positive number, unlike
// the negated ones the helpers return.
int TVlnCompiler::Compile(const std::vector<TVlnSourceLine>& lines, int selfClass, bool stored, bool continuation,
                          const std::string& fileName) {
  error_ = 0;
  errorText_.clear();
  errorColumn_ = 0;
  haveFirstError_ = false;
  firstError_ = {};
  coder_.CurrentProcedure = 0;
  blocks_.clear();
  subreports_.clear();
  currentProcedure_ = 0;
  subreportsInPart_ = 0;

  // Restored on every way out, also when an exception leaves the compile.
  // Checking a statement must leave the program's variables as they are:
  // the solver assigns nothing while the compile runs (a "let" gets its
  // compile-time value from the compiler itself).
  struct Restore {
    TVlnSolver* solver;
    uint8_t execution;
    uint8_t strict;
    uint8_t suppress;
    TVlnSettingSwitches& switches;
    bool ak;
    TVlnServices& services;
    uint8_t servicesAk;
    ~Restore() {
      if (solver) {
        solver->ExecutionEnabled = execution;
        solver->SuppressAssignment = suppress;
        solver->ExchangeOption(strict);
      }
      switches.AkOption = ak;
      // The initialisers follow the member order of Restore and read the old values, so this
      // object must be built before the flags below are changed.
      services.SetAkOption(servicesAk);
    }
  } restore{services_.Solver(), services_.Solver() ? services_.Solver()->ExecutionEnabled : uint8_t{0},
            services_.Solver() ? services_.Solver()->Strict() : uint8_t{0},
            services_.Solver() ? services_.Solver()->SuppressAssignment : uint8_t{0}, switches_, switches_.AkOption,
            services_, services_.AkOption()};
  if (services_.Solver()) {
    services_.Solver()->ExecutionEnabled = 0;
    services_.Solver()->SuppressAssignment = 1;
  }

  selfClass_ = selfClass;
  stored_ = stored;
  continuation_ = continuation;
  lines_ = &lines;
  fileName_ = fileName;
  scanStart_ = moduleMode_ ? 1 : 2;
  dataPart_ = {};
  dataPartOpen_ = false;
  switches_.AutomaticLineEnd = true;
  // Taken before any line is compiled: it is the main section's start and the beginning of the
  // code that WrapPlainJob works on.
  const int32_t start = code_.Position();
  if (!continuation) {
    section_ = kVlnSectionNone;
    sections_ = {};
    sections_[kVlnSectionMain] = start;
    // A key "sortby" left pending sorts only the program it was written in.
    pendingSortKey_.clear();
    // A job starts from fresh page settings; a module keeps the settings of
    // the program that uses it.
    if (!moduleMode_) printOut_.ClearSettings();
  }

  lineNumber_ = 0;
  // The number is raised before the line compiles and the loop stops at the first error, so
  // lineNumber_ still names the failing line when the error is recorded.
  for (const TVlnSourceLine& line : lines) {
    ++lineNumber_;
    CompileLine(line.Text, line.Kind, false);
    if (error_ != 0) break;
  }

  if (error_ == 0) {
    // Read before sopEnd is written, so it is the position of that opcode and not the one behind
    // it.
    const int32_t finalEnd = code_.Position();
    Emit(code_.EmitOpcode(sopEnd), 1);
    // A source that ends with something open reports one error only: subreport first, then block,
    // then procedure. The subreport's error is moved back to the line that opened it; the other
    // two stay on the last line.
    if (error_ == 0 && !subreports_.empty()) {
      lineNumber_ = subreports_.back().SourceLine;
      Fail(92, u"", 1);
    } else if (error_ == 0 && !blocks_.empty()) {
      Fail(97, BlockName(blocks_.back().Token), 1);
    } else if (error_ == 0 && currentProcedure_ != 0) {
      Fail(102, u"", 1);
    }
    // A continuation skips this, because the program it belongs to is still being compiled.
    if (error_ == 0 && !continuation) {
      if (dataPartOpen_) {
        CompleteDataPart(finalEnd);
      } else if (!moduleMode_ && !reportMode_) {
        WrapPlainJob(start, finalEnd);
      }
    }
  }
  // A procedure still open at the end of the source, error 102 above, comes through here as well.
  if (currentProcedure_ != 0) {
    // An error inside a procedure: its local scope goes with the compile.
    store_.RestoreFrame(store_.CurrentUnit(), procedureCeiling_, procedureFrame_);
    currentProcedure_ = 0;
    coder_.CurrentProcedure = 0;
  }
  if (error_ != 0) RecordFirstError(lines, fileName);
  lines_ = nullptr;
  return error_;
}

void TVlnCompiler::RecordFirstError(const std::vector<TVlnSourceLine>& lines, const std::string& fileName) {
  if (haveFirstError_) return;
  haveFirstError_ = true;
  int32_t line = lineNumber_;
  if (line < 1) line = 1;
  if (line > static_cast<int32_t>(lines.size())) line = static_cast<int32_t>(lines.size());
  int32_t offset = 0;
  for (int32_t i = 0; i + 1 < line; ++i) offset += static_cast<int32_t>(lines[static_cast<size_t>(i)].Text.size()) + 2;
  firstError_.FileName = fileName;
  firstError_.Number = error_;
  firstError_.Argument = errorText_;
  firstError_.Line = line;
  firstError_.Column = errorColumn_;
  firstError_.Offset = offset + errorColumn_;
  if (error_ != 9999) {
    const std::u16string text =
        line >= 1 ? hvAnsiToWide(lines[static_cast<size_t>(line - 1)].Text) : std::u16string();
    services_.SetErrorAt(error_, errorText_, true, text, errorColumn_);
  }
}

// With no error recorded the result is 0 and the three output arguments keep their old values.
int TVlnCompiler::GetCompileError(std::string& fileName, int32_t& line, int32_t& column) const {
  if (!haveFirstError_) return 0;
  fileName = firstError_.FileName;
  line = firstError_.Line;
  column = firstError_.Column;
  return firstError_.Number;
}
