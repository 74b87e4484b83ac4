// A quantified comparison of an aggregate with the rows of its sub-query:
// x op ANY (...) is true when the comparison holds for some row, x op ALL
// (...) when it fails for none; otherwise unknown when a NULL took part,
// as standard SQL has it.  IN is = ANY.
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
