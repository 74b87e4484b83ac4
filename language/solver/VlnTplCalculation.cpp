/*
 * Evaluates expressions of the language for the table engine: one class yields a value, the other
 * a yes or no. Both turn their Text into code with the session's coder and keep it in code_, so
 * Compile or SetCode has to come before Evaluate. The solver belongs to the session, so a scoped
 * object sets its flags for one evaluation and puts them back before an error is raised. Error
 * statuses of coder and solver leave here as EVlnEngine exceptions. The registration at the end
 * makes both classes available to the relation layer under the language's kind.
 */
#include "language/solver/VlnTplCalculation.h"

#include <typeinfo>

#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnVariant.h"
#include "language/solver/VlnCoreSolver.h"

namespace {

// Null services and services without a solver both raise engine error 187 with an empty text, so
// callers use the reference unchecked.
TVlnSolver& SolverOf(TVlnServices* services) {
  TVlnSolver* solver = services ? services->Solver() : nullptr;
  if (!solver) throw EVlnEngine(187, std::u16string());
  return *solver;
}

TVlnCoder& CoderOf(TVlnServices* services) {
  TVlnCoder* coder = services ? services->Coder() : nullptr;
  if (!coder) throw EVlnEngine(187, std::u16string());
  return *coder;
}

// The solver as the core solver, or nullptr.  Once per evaluated row: the
// exact class is recognised by its type alone, without the search of a
// cast through the class tree.
TVlnCoreSolver* CoreOf(TVlnSolver& solver) {
  if (typeid(solver) == typeid(TVlnCoreSolver)) return static_cast<TVlnCoreSolver*>(&solver);
  return dynamic_cast<TVlnCoreSolver*>(&solver);
}

// Table-level run: mode 3, execution on, strict, outside effects refused;
// the solver's flags come back on every path.
class TableLevelRun {
 public:
  // ExchangeOption returns the strict setting it replaces, which the destructor hands back.
  // Without a core solver there is no TableLevel to set.
  TableLevelRun(TVlnSolver& solver, TVlnCoreSolver* core) : solver_(solver), core_(core) {
    execution_ = solver_.ExecutionEnabled;
    solver_.ExecutionEnabled = 1;
    strict_ = solver_.ExchangeOption(1);
    if (core_) {
      tableLevel_ = core_->TableLevel;
      core_->TableLevel = true;
    }
  }
  ~TableLevelRun() {
    solver_.ExecutionEnabled = execution_;
    solver_.ExchangeOption(strict_);
    if (core_) core_->TableLevel = tableLevel_;
  }
  // A copy would put the flags back a second time, possibly in the middle of another run.
  TableLevelRun(const TableLevelRun&) = delete;
  TableLevelRun& operator=(const TableLevelRun&) = delete;

 private:
  TVlnSolver& solver_;
  TVlnCoreSolver* core_;
  uint8_t execution_ = 0;
  uint8_t strict_ = 0;
  bool tableLevel_ = false;
};

}  // namespace

void TVlnTplCalculation::Reset() {
  code_.clear();
  kept_.Forget();
  TableSlot = 0;
}

// Codes the text, then evaluates it once in mode 0, so an expression that fails there is refused
// now and not at the first record. A null context means no tables and current table 0.
void TVlnTplCalculation::Compile(TVlnDbContext* context) {
  TVlnTableSet tables;
  if (context) context->GetTableSet(tables);
  code_.clear();
  kept_.Forget();
  TVlnCoder& coder = CoderOf(Services);
  int32_t position = 1;
  const int status = coder.Code(0, context ? context->GetCurrentTable() : 0, position, Text, tables, code_, TablesUsed);
  // The coder reports errors as negative numbers, the exception carries them positive: -25 becomes
  // 25.
  if (status < 0) throw EVlnEngine(static_cast<int16_t>(-status), coder.ErrorText);
  TVlnSolver& solver = SolverOf(Services);
  TVlnVariant value;
  int highest = 0;
  int32_t at = 1;
  const int error = solver.EvaluateIn(0, code_, highest, value, context, 0, at);
  if (error > 0) throw EVlnEngine(static_cast<int16_t>(error), solver.ErrorText);
  // Positions count from 1, so code of 8 bytes must leave at on 9; a smaller value means bytes
  // were left over and raises error 25.
  if (at <= static_cast<int32_t>(code_.size())) throw EVlnEngine(25, Text);
}

void TVlnTplCalculation::Evaluate(TVlnDbContext* context, TVlnVariant& value) {
  VlnVarClear(value);
  TVlnSolver& solver = SolverOf(Services);
  TVlnCoreSolver* core = CoreOf(solver);
  // Declared outside the block, so that the flags are already restored when the error is thrown.
  int error = 0;
  {
    TableLevelRun run(solver, core);
    int highest = 0;
    int32_t position = 1;
    // The code stays as compiled from one row to the next: its decoded form
    // is kept beside it instead of being found by its bytes every time.
    error = core ? core->EvaluateInKept(0, code_, kept_, highest, value, context, 3, position)
                 : solver.EvaluateIn(0, code_, highest, value, context, 3, position);
  }
  if (error > 0) throw EVlnEngine(static_cast<int16_t>(error), solver.ErrorText);
}

// The copy takes code_ along, so the clone of a compiled condition needs no Compile of its own.
std::unique_ptr<TVlnCondition> TVlnTplCondition::Clone() const { return std::make_unique<TVlnTplCondition>(*this); }

void TVlnTplCondition::Reset() {
  code_.clear();
  TableSlot = 0;
}

// Unlike the calculation there is no trial evaluation here; errors of evaluation first show in
// Evaluate.
void TVlnTplCondition::Compile(TVlnDbContext* context) {
  TVlnCoder& coder = CoderOf(Services);
  TVlnTableSet used;
  code_.clear();
  const int status = coder.CompileText(0, context ? context->GetCurrentTable() : 0, Text, code_, used);
  if (status < 0) throw EVlnEngine(static_cast<int16_t>(-status), coder.ErrorText);
}

bool TVlnTplCondition::Evaluate(TVlnDbContext* context) {
  // Empty code means that neither Compile nor SetCode has supplied any since the last Reset.
  if (code_.empty()) throw EVlnEngine(7, Text);
  TVlnSolver& solver = SolverOf(Services);
  int error = 0;
  bool holds = false;
  {
    TableLevelRun run(solver, CoreOf(solver));
    uint16_t positions = 0;
    holds = solver.EvaluateConditionIn(0, code_, positions, error, context, 3);
  }
  if (error > 0) throw EVlnEngine(static_cast<int16_t>(error), solver.ErrorText);
  return holds;
}

void VlnRegisterTplCalculations() {
  VlnRegisterCalculationFactory(kVlnLanguageKind, [](TVlnServices* services, const std::u16string& text) {
    return std::unique_ptr<TVlnCalculation>(new TVlnTplCalculation(services, text));
  });
  VlnRegisterConditionFactory(kVlnLanguageKind, [](TVlnServices* services, const std::u16string& text) {
    return std::unique_ptr<TVlnCondition>(new TVlnTplCondition(services, text));
  });
}

void VlnUnregisterTplCalculations() {
  VlnRegisterCalculationFactory(kVlnLanguageKind, nullptr);
  VlnRegisterConditionFactory(kVlnLanguageKind, nullptr);
}
