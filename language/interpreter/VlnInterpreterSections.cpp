// Record sections and the table statements of the interpreter: a section's
// body runs once for every record of its table that satisfies its
// condition; "table", "setaccess", "selection" and "aggregates" change what
// the following sections walk.
//
// Invariants:
// - A section walks its records in the table's current order (the same
//   accessor walk as the record functions) and gives the accessor's state
//   and the relation's read lock back on every path.
// - A section whose tables are all empty does nothing; a table that is not
//   open in the session is error 58; a section over more than one table
//   needs the query plan of the SQL layer, which this build does not attach
//   to the interpreter: it ends with error 82 naming "sub" rather than
//   walking the wrong rows.
// - The condition is checked before the first record is read, so a faulty
//   condition reads no record.
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnTableSet.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/statements/VlnStatementCode.h"
#include "language/store/VlnVariables.h"

namespace {

constexpr int kErrorNotOpen = 58;
constexpr int kErrorUnexpected = 82;
constexpr int kErrorTypeMismatch = 44;
constexpr int kErrorNoIndex = 36;

// Gives the accessor's pushed state back when the walk ends.
class AccessorState {
 public:
  explicit AccessorState(TVlnAccessor& accessor) : accessor_(accessor) { accessor_.PushState(); }
  ~AccessorState() { accessor_.PopState(); }
  AccessorState(const AccessorState&) = delete;
  AccessorState& operator=(const AccessorState&) = delete;

 private:
  TVlnAccessor& accessor_;
};

std::vector<int> SlotsOf(const TVlnTableSet& set) {
  std::vector<int> slots;
  for (int slot = 1; slot < 256; ++slot) {
    if (VlnSetContains(set, slot)) slots.push_back(slot);
  }
  return slots;
}

}  // namespace

int TVlnInterpreter::SectionCondition(const TVlnSectionRecord& record, TVlnCode& condition, TVlnTableSet& tables,
                                      std::u16string& argument) {
  TVlnSolver& solver = *services_.Solver();
  if (!record.Dynamic) {
    condition = record.Condition;
    return 0;
  }
  std::u16string text;
  if (record.Selection) {
    text = selection_;
  } else {
    TVlnCode expression;
    TVlnTableSet used{};
    int status = services_.Coder()->CompileText(0, CurrentTableSlot(), hvAnsiToWide(record.Condition), expression, used);
    if (status < 0) return -status;
    TVlnVariant value;
    status = solver.Execute(0, expression, value);
    if (status > 0) {
      argument = solver.ErrorText;
      return status;
    }
    if (value.VType != ValueType::String) {
      argument = hvAnsiToWide(VlnTypeName(value.VType) + "->String");
      return kErrorTypeMismatch;
    }
    text = value.Str;
  }
  condition.clear();
  if (text.empty()) return 0;
  TVlnTableSet used{};
  const int status = services_.Coder()->CompileText(0, CurrentTableSlot(), text, condition, used);
  if (status < 0) {
    argument = text;
    return -status;
  }
  VlnSetUnion(tables, used);
  return 0;
}

int TVlnInterpreter::CurrentTableSlot() const {
  TVlnDbContext* context = services_.Solver()->GetDbContext();
  return context ? context->GetCurrentTable() : 0;
}

int TVlnInterpreter::RunSection(const TVlnCode& code, const TVlnStatementInstruction& instruction,
                                std::u16string& argument, bool& exited) {
  exited = false;
  const TVlnSectionRecord& record = instruction.Section;
  TVlnSolver& solver = *services_.Solver();
  TVlnTableSet tables = record.Tables;
  VlnSetUnion(tables, record.ConditionTables);
  TVlnCode condition;
  if (const int status = SectionCondition(record, condition, tables, argument); status != 0) return status;
  const std::vector<int> slots = SlotsOf(tables);
  if (slots.empty()) return 0;
  for (int slot : slots) {
    if (!solver.GetAccessor(slot)) {
      argument = hvAnsiToWide(std::to_string(slot));
      return kErrorNotOpen;
    }
  }
  if (slots.size() > 1) {
    argument = u"sub";
    return kErrorUnexpected;
  }
  const int slot = slots.front();
  TVlnAccessor& accessor = *solver.GetAccessor(slot);
  TVlnRelation* relation = accessor.GetRelation();
  if (!relation) return kErrorNotOpen;
  if (!condition.empty()) {
    // A condition that cannot run stops before any record is read.
    const int checked = solver.TestCondition(0, condition, 2);
    if (checked < 0) {
      argument = solver.ErrorText;
      return -checked;
    }
  }
  TVlnDbContext* context = solver.GetDbContext();
  const int previousTable = context ? context->GetCurrentTable() : 0;
  TVlnTableSet single{};
  VlnSetSingle(slot, single);
  solver.ResetStatistics(0, single, false);
  int error = 0;
  {
    AccessorState state(accessor);
    RelationLockScope lock(*relation, false);
    if (lock.status() < 0) return -lock.status();
    if (!condition.empty()) accessor.SelectBestIndexForCode(condition);
    int16_t status = accessor.First();
    for (; status == 0 && error == 0; status = accessor.Next()) {
      if (!condition.empty()) {
        uint16_t positions = 0;
        int conditionError = 0;
        const bool holds = solver.EvaluateCondition(0, condition, positions, conditionError, 3);
        if (conditionError < 0) conditionError = -conditionError;
        if (conditionError > 0) {
          argument = solver.ErrorText;
          error = conditionError;
          break;
        }
        if (!holds) continue;
      }
      solver.UpdateStatistics(single);
      if (context) context->SetCurrentTable(slot);
      error = Execute(code, instruction.BodyPosition);
      if (context) context->SetCurrentTable(previousTable);
      if (error != 0) {
        argument = lastErrorArgument_;
        break;
      }
      if (lastEnd_ == TVlnRunEnd::Exit || lastEnd_ == TVlnRunEnd::Return) {
        exited = true;
        break;
      }
    }
    if (error == 0 && status != 0 && status != -vleRecordNotFound && !exited) error = -status;
  }
  return error;
}

int TVlnInterpreter::SetAccess(const std::u16string& text, std::u16string& argument) {
  TVlnSolver& solver = *services_.Solver();
  const int slot = CurrentTableSlot();
  TVlnAccessor* accessor = slot > 0 ? solver.GetAccessor(slot) : nullptr;
  if (!accessor || !accessor->GetRelation()) {
    argument = text;
    return kErrorNotOpen;
  }
  if (text == u"Markierung") {
    accessor->SetOrder(kOrderBookmarks, 0);
  } else if (text == u"Nummer") {
    accessor->SetOrder(kOrderRecord, 0);
  } else {
    const int index = accessor->GetRelation()->FindIndexByName(hvWideToAnsi(text));
    if (index < 0) {
      argument = text;
      return kErrorNoIndex;
    }
    accessor->SetOrder(kOrderIndex, index);
  }
  return 0;
}

int TVlnInterpreter::SetAggregates(const TVlnStatementInstruction& instruction) {
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  for (int slot = 1; slot <= store.HighestSlot(); ++slot) {
    if (auto* statistic = dynamic_cast<TVlnStatisticFunction*>(store.VariableAt(slot))) statistic->Active = 0;
  }
  for (uint16_t handle : instruction.AggregateVariables) {
    auto* statistic = dynamic_cast<TVlnStatisticFunction*>(store.Variable(handle));
    if (!statistic) return kErrorUnexpected;
    statistic->Active = 1;
  }
  return 0;
}
