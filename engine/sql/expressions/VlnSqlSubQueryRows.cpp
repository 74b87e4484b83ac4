// A quantified comparison of an aggregate with the rows of its sub-query:
// x op ANY (...) is true when the comparison holds for some row, x op ALL
// (...) when it fails for none; otherwise unknown when a NULL took part,
// as standard SQL has it.  IN is = ANY.  A sub-query that runs once per
// statement answers IN, = ANY and <> ALL by a lookup among its sorted values.
#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnErrors.h"

namespace {

bool IsComparison(uint8_t kind) {
  return kind == SqlPredicate::In || (kind >= SqlPredicate::Equal && kind <= SqlPredicate::GreaterEqual &&
                                      kind != SqlPredicate::EqualOrBothNull);
}

// The truth of left op right from the compare's answer (0: NULL involved).
uint8_t Holds(uint8_t kind, int compared) {
  if (compared == 0) return kSqlUnknown;
  bool holds = false;
  switch (kind) {
    case SqlPredicate::NotEqual: holds = compared != 2; break;
    case SqlPredicate::Less: holds = compared == 1; break;
    case SqlPredicate::LessEqual: holds = compared != 3; break;
    case SqlPredicate::Greater: holds = compared == 3; break;
    case SqlPredicate::GreaterEqual: holds = compared != 1; break;
    default: holds = compared == 2; break;
  }
  return holds ? kSqlTrue : kSqlFalse;
}

}  // namespace

bool TVlnSqlSubQueryComparison::ComparesRows() const { return IsComparison(Kind) && Left && Left->IsAggregate(); }

uint8_t TVlnSqlSubQueryComparison::EvaluateOverRows(TVlnSqlPosition& position) {
  if (!Runtime.Services) throw EVlnEngine(25, GetSqlText());
  if (Query->Parent) Query->Parent->RefreshOuterReferences();
  if (Query->NeedsRecalculation()) Query->Recalculate();
  TVlnVariant left;
  Left->Evaluate(left, position);
  // ANY looks for a row where it holds, ALL for one where it fails.
  const uint8_t decisive = AllFlag ? kSqlFalse : kSqlTrue;
  uint8_t truth = AllFlag ? kSqlTrue : kSqlFalse;
  TVlnAccessor rows(Runtime.Services->SessionNumber(), "SubQueryRows", static_cast<uint16_t>(ResultRelation->GetSlot()));
  for (int16_t status = rows.First(); status == 0 && truth != decisive; status = rows.Next()) {
    TVlnVariant value;
    rows.GetFieldData(1, value);
    const uint8_t row = Holds(Kind, VlnSqlCompare(Runtime, left, value, false));
    if (row == decisive) truth = decisive;
    else if (row == kSqlUnknown) truth = kSqlUnknown;
  }
  if (Not && truth != kSqlUnknown) truth = truth == kSqlTrue ? kSqlFalse : kSqlTrue;
  return truth;
}

bool TVlnSqlSubQueryComparison::IsMembership() const {
  return Kind == SqlPredicate::In || (Kind == SqlPredicate::Equal && !AllFlag) ||
         (Kind == SqlPredicate::NotEqual && AllFlag);
}

void TVlnSqlSubQueryComparison::ForgetRows() {
  heldValues_.clear();
  heldValid_ = false;
}

void TVlnSqlSubQueryComparison::HoldRows() {
  heldValues_.clear();
  heldAnyRow_ = heldNull_ = false;
  TVlnAccessor rows(Runtime.Services->SessionNumber(), "SubQueryRows", static_cast<uint16_t>(ResultRelation->GetSlot()));
  for (int16_t status = rows.First(); status == 0; status = rows.Next()) {
    heldAnyRow_ = true;
    TVlnVariant value;
    rows.GetFieldData(1, value);
    if (VlnVarIsNull(value)) heldNull_ = true;
    else heldValues_.push_back(std::move(value));
  }
  // The values are of the one column type, so the compare orders them all.
  std::sort(heldValues_.begin(), heldValues_.end(), [this](const TVlnVariant& a, const TVlnVariant& b) {
    return VlnSqlCompare(Runtime, a, b, false) == 1;
  });
  heldValid_ = true;
}

uint8_t TVlnSqlSubQueryComparison::EvaluateOnce(TVlnSqlPosition& position) {
  if (!Runtime.Services) throw EVlnEngine(25, GetSqlText());
  // Should an outer value reach the sub-query after all, it runs again
  // whenever that value changes, and its values are read anew.
  if (Query->Parent) Query->Parent->RefreshOuterReferences();
  if (Query->NeedsRecalculation()) {
    Query->Recalculate();
    heldValid_ = false;
  }
  if (!heldValid_) HoldRows();
  TVlnVariant left;
  Left->Evaluate(left, position);
  // x IN (...): false without rows, unknown for a NULL x, true when found,
  // else unknown when a NULL was among the rows.  x <> ALL (...) is its
  // negation.
  uint8_t truth = kSqlFalse;
  if (heldAnyRow_) {
    if (VlnVarIsNull(left)) {
      truth = kSqlUnknown;
    } else {
      const auto found = std::lower_bound(
          heldValues_.begin(), heldValues_.end(), left,
          [this](const TVlnVariant& row, const TVlnVariant& value) { return VlnSqlCompare(Runtime, row, value, false) == 1; });
      if (found != heldValues_.end() && VlnSqlCompare(Runtime, *found, left, false) == 2) truth = kSqlTrue;
      else if (heldNull_) truth = kSqlUnknown;
    }
  }
  const bool negated = (AllFlag && Kind == SqlPredicate::NotEqual) != (Not != 0);
  if (negated && truth != kSqlUnknown) truth = truth == kSqlTrue ? kSqlFalse : kSqlTrue;
  return truth;
}
