// The record functions' loop over the current table of the database
// context: LoopRecs (Link), Exists (Sub), CountRecs and SumRecs walk the
// records of that table in the best index order for the condition and test
// or sum each one.
//
// Invariants: the accessor's state (position, order, range) and the
// relation's read lock are given back on every path; the condition is
// checked (mode 2) before the first record is read, so a faulty condition
// reads no record; Exists stops at the first record that satisfies it.
#include <cstdint>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/VlnErrors.h"
#include "language/code/VlnCodeBytes.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/values/VlnValueArithmetic.h"

namespace {

// Gives the accessor's pushed state back when the loop ends.
class AccessorStateScope {
 public:
  explicit AccessorStateScope(TVlnAccessor& accessor) : accessor_(accessor) { accessor_.PushState(); }
  ~AccessorStateScope() { accessor_.PopState(); }
  AccessorStateScope(const AccessorStateScope&) = delete;
  AccessorStateScope& operator=(const AccessorStateScope&) = delete;

 private:
  TVlnAccessor& accessor_;
};

}  // namespace

int TVlnCoreSolver::TableRecordLoop(uint8_t opcode, TVlnCode& code, TVlnVariant& value) {
  TVlnDbContext* context = GetDbContext();
  const int slot = context ? context->GetCurrentTable() : 0;
  TVlnAccessor* accessor = slot > 0 ? GetAccessor(slot) : nullptr;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation) return -58;
  const bool sum = opcode == CodeByte::LinkSum;
  AccessorStateScope state(*accessor);
  {
    // A condition that cannot run stops before any record is read.
    TVlnVariant trial;
    int highest = 0;
    int32_t at = 1;
    const int error = sum ? Evaluate(self_, code, highest, trial, 0, at) : -TestCondition(self_, code, 2);
    if (error > 0) {
      Fail(error, ErrorText);
      return 0;
    }
  }
  TVlnTableSet current;
  VlnSetSingle(slot, current);
  if (opcode == CodeByte::Link) ResetStatistics(0, current, false);
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return lock.status();
  if (!sum) accessor->SelectBestIndexForCode(code);
  VlnVarSetInt64(value, false, 0);
  int16_t status = accessor->First();
  for (; status == 0; status = accessor->Next()) {
    ++RecordsVisited;
    if (sum) {
      TVlnVariant term;
      const int error = Execute(self_, code, term);
      if (error > 0) {
        Fail(error, ErrorText);
        return 0;
      }
      TVlnValueScope scope = Scope();
      const int added = VlnAddValues(scope, value, term);
      if (added < 0) return added;
      continue;
    }
    uint16_t positions = 0;
    int error = 0;
    const bool holds = EvaluateCondition(self_, code, positions, error, 3);
    if (error > 0) {
      Fail(error, ErrorText);
      return 0;
    }
    if (!holds) continue;
    if (opcode == CodeByte::CountRecs) {
      VlnVarSetInt64(value, false, value.Num + 1);
      continue;
    }
    VlnVarSetInt64(value, false, 1);
    if (opcode == CodeByte::Sub) break;
    UpdateStatistics(current);
  }
  // The end of the table is the normal end.
  return status == 0 || status == -vleRecordNotFound ? 0 : status;
}
