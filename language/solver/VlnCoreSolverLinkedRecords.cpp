// The record functions' loop over linked tables: LoopRecs (Link), Exists
// (Sub), CountRecs and SumRecs over the rows of a plan that joins the
// current table's record with the tables of the form's table set and those
// their links reach.
//
// Invariants: the rows are positioned in the walk's own context, so the
// caller's accessors stay where they are; the record-loop flag is set and
// the single-operand flag and the index analysis are off while the loop
// runs, and all three are given back on every path; the condition is
// checked (mode 2) before the first row, so a faulty one reads no row;
// Exists stops at the first row that satisfies it.
#include <cstdint>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnTableSet.h"
#include "language/code/VlnCodeBytes.h"
#include "language/records/VlnLinkedRecordWalk.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/values/VlnValueHelpers.h"

namespace {

// The loop's flags on the solver, given back when the loop ends.
class LoopFlagsScope {
 public:
  LoopFlagsScope(TVlnCoreSolver& solver)
      : solver_(solver), loop_(solver.RecordLoop), single_(solver.SingleOperand), analysis_(solver.IndexAnalysis()) {
    solver_.RecordLoop = true;
    solver_.SingleOperand = 0;
    solver_.SetIndexAnalysis(false);
  }
  ~LoopFlagsScope() {
    solver_.RecordLoop = loop_;
    solver_.SingleOperand = single_;
    solver_.SetIndexAnalysis(analysis_);
  }
  LoopFlagsScope(const LoopFlagsScope&) = delete;
  LoopFlagsScope& operator=(const LoopFlagsScope&) = delete;

 private:
  TVlnCoreSolver& solver_;
  bool loop_;
  uint8_t single_;
  bool analysis_;
};

}  // namespace

int TVlnCoreSolver::LinkedRecordLoop(uint8_t opcode, const TVlnTableSet& tables, TVlnCode& code,
                                     TVlnVariant& value) {
  TVlnDbContext* context = GetDbContext();
  TVlnLocalSession* session = VlnGetLocalSession(services_.SessionNumber());
  const int current = context ? context->GetCurrentTable() : 0;
  TVlnAccessor* accessor = current > 0 ? GetAccessor(current) : nullptr;
  if (!session || !accessor) return -58;
  std::unique_ptr<TVlnLinkedRecordWalk> walk = VlnNewLinkedRecordWalk();
  if (!walk) {
    Fail(45, std::u16string(1, static_cast<char16_t>(opcode)));
    return 0;
  }
  const bool sum = opcode == CodeByte::LinkSum;
  LoopFlagsScope flags(*this);
  TVlnTableSet statistics = tables;
  VlnSetInclude(statistics, current);
  if (opcode == CodeByte::Link) ResetStatistics(0, statistics, false);
  const int opened = walk->Open(*session, tables, current, accessor->CurrentRecord());
  if (opened < 0) return opened;
  TVlnDbContext* rows = walk->Context();
  {
    // A condition that cannot run stops before the first row.
    TVlnVariant trial;
    int highest = 0;
    int32_t at = 1;
    TVlnDbContext* previous = SwapDbContext(rows);
    const int error = sum ? Evaluate(self_, code, highest, trial, 0, at) : -TestCondition(self_, code, 2);
    SwapDbContext(previous);
    if (error > 0) {
      Fail(error, ErrorText);
      return 0;
    }
  }
  double total = 0;
  int64_t hits = 0;
  while (walk->Next()) {
    ++RecordsVisited;
    if (sum) {
      TVlnVariant term;
      int highest = 0;
      int32_t at = 1;
      const int error = EvaluateIn(self_, code, highest, term, rows, 3, at);
      if (error > 0) {
        Fail(error, ErrorText);
        return 0;
      }
      if (VlnVarIsNull(term)) continue;
      if (!vln_values::IsNumber(term.VType)) {
        Fail(44, vln_values::TypeNameW(term.VType) + u"->Real");
        return 0;
      }
      total += VlnVarAsFloat(term);
      continue;
    }
    uint16_t positions = 0;
    int error = 0;
    const bool holds = EvaluateConditionIn(self_, code, positions, error, rows, 3);
    if (error > 0) {
      Fail(error, ErrorText);
      return 0;
    }
    if (!holds) continue;
    ++hits;
    if (opcode == CodeByte::Link) UpdateStatistics(statistics);
    if (opcode == CodeByte::Sub) break;
  }
  switch (opcode) {
    case CodeByte::Link:
      VlnVarSetFloat(value, false, ValueType::Float, hits > 0 ? 1.0 : 0.0);
      break;
    case CodeByte::LinkSum:
      VlnVarSetFloat(value, false, ValueType::Float, total);
      break;
    case CodeByte::Sub:
      VlnVarSetInt64(value, false, hits > 0 ? 1 : 0);
      break;
    default:
      VlnVarSetInt64(value, false, hits);
      break;
  }
  return 0;
}
