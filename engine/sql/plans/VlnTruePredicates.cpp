// Remembered true predicates of a join's WHERE condition; see
// VlnTruePredicates.h.
#include "engine/sql/plans/VlnTruePredicates.h"
#include "engine/sql/plans/VlnWholeNumberTypes.h"

#include <algorithm>
#include <typeinfo>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"

TVlnTruePredicates::TVlnTruePredicates(TVlnSearchCondition& condition) : condition_(condition) {
  if (condition.Terms.size() != 1) return;
  chain_ = true;
  for (auto& predicate : condition.Terms[0]->Predicates) {
    Entry entry;
    entry.predicate = predicate.get();
    entry.stable = Stable(*predicate, entry.reads);
    entry.records.resize(entry.reads.size());
    entries_.push_back(std::move(entry));
  }
}

// A literal, or a column stored in a table's record: a calculated column,
// a result set's column or a function may give another value on the same
// record.
bool TVlnTruePredicates::StableOperand(const TVlnExpression* expression, std::vector<TVlnAccessor*>& reads) {
  auto* factor = expression ? dynamic_cast<TVlnSimpleFactor*>(expression->LoneFactor()) : nullptr;
  if (!factor) return false;
  if (factor->IsLiteral()) return true;
  if (!factor->IsColumn() || !factor->Accessor) return false;
  TVlnRelation* relation = factor->Accessor->GetRelation();
  if (!relation) return false;
  TVlnRelation& owner = VlnIndexOwner(*relation);
  if (!dynamic_cast<TVlnTable*>(&owner) || owner.IsColumnCalculated(factor->ColumnNumber)) return false;
  reads.push_back(factor->Accessor);
  return true;
}

bool TVlnTruePredicates::Stable(TVlnBooleanFactor& predicate, std::vector<TVlnAccessor*>& reads) {
  if (typeid(predicate) != typeid(TVlnBooleanFactor) || predicate.Nested) return false;
  const bool comparison = predicate.Kind >= SqlPredicate::IsNull && predicate.Kind <= SqlPredicate::GreaterEqual;
  if (!comparison && predicate.Kind != SqlPredicate::Between) return false;
  if (!StableOperand(predicate.Left.get(), reads)) return false;
  if (predicate.Kind == SqlPredicate::IsNull || predicate.Kind == SqlPredicate::IsNotNull) return true;
  if (!StableOperand(predicate.Right.get(), reads)) return false;
  return predicate.Kind != SqlPredicate::Between || StableOperand(predicate.Low.get(), reads);
}

bool TVlnTruePredicates::StillTrue(const Entry& entry) const {
  if (!entry.known) return false;
  for (size_t i = 0; i < entry.reads.size(); ++i)
    if (entry.reads[i]->CurrentRecord() != entry.records[i]) return false;
  return true;
}

void TVlnTruePredicates::Remember(Entry& entry, TVlnSqlPosition position) {
  for (size_t i = 0; i < entry.reads.size(); ++i) {
    // The NULL row of an outer join, or no record at all.
    if (entry.reads[i]->IsNullRow() || entry.reads[i]->CurrentRecord() < 1) return;
    entry.records[i] = entry.reads[i]->CurrentRecord();
  }
  entry.position = position;
  entry.known = true;
}

namespace {

TVlnSimpleFactor* LoneFactorOf(const TVlnExpression* expression) {
  auto* factor = expression ? dynamic_cast<TVlnSimpleFactor*>(expression->LoneFactor()) : nullptr;
  return factor && factor->Sign == 0 ? factor : nullptr;
}

bool SameColumn(const TVlnSimpleFactor* factor, const TVlnAccessor* accessor, int column) {
  return factor && factor->IsColumn() && factor->Accessor == accessor && factor->ColumnNumber == column;
}

// Both bounds of a key part one value: the same column, literal or
// parameter on each side.
bool FixedPart(const TVlnExpression* low, const TVlnExpression* high) {
  const TVlnSimpleFactor* a = LoneFactorOf(low);
  const TVlnSimpleFactor* b = LoneFactorOf(high);
  return a && b && (a->IsColumn() || a->IsLiteral() || a->IsParameter()) && a->Equals(*b) &&
         (!a->IsColumn() || a->Accessor == b->Accessor);
}

// Key images of whole numbers are equal exactly where the numbers are; the
// range tells per restart whether its value went into the key unchanged.
bool WholeNumberColumn(const TVlnSimpleFactor& factor) {
  TVlnRelation* relation = factor.Accessor ? factor.Accessor->GetRelation() : nullptr;
  if (!relation) return false;
  return VlnIsWholeNumberType(relation->ColumnType(factor.ColumnNumber));
}

}  // namespace

void TVlnTruePredicates::AnswerByRange(const TVlnQueryRelationNode& node) {
  TVlnRelation* relation = node.Accessor ? node.Accessor->GetRelation() : nullptr;
  if (!relation || node.Order < 0 || !relation->GetIndex(node.Order)) return;
  // Below level 4 a NULL and a zero share their key.
  if (VlnIndexOwner(*relation).GetLevel() < 4) return;
  const TVlnKeyDescriptor& key = relation->GetIndex(node.Order)->Descriptor();
  if (VlnKeyIsExpression(key)) return;
  const auto& bounds = node.RangeExpressions;
  for (int part = 0; part < VlnKeyPartCount(key) && static_cast<size_t>(2 * part + 1) < bounds.size(); ++part) {
    const TVlnExpression* low = bounds[static_cast<size_t>(2 * part)].get();
    const TVlnExpression* high = bounds[static_cast<size_t>(2 * part + 1)].get();
    if (!FixedPart(low, high)) return;
    const int column = VlnKeyFieldColumn(key, part);
    const TVlnSimpleFactor* other = LoneFactorOf(low);
    for (Entry& entry : entries_) {
      TVlnBooleanFactor& predicate = *entry.predicate;
      if (!entry.stable || entry.answeredBy || predicate.Kind != SqlPredicate::Equal || predicate.Not ||
          (predicate.Options & kSqlPartialCompare))
        continue;
      const TVlnSimpleFactor* left = LoneFactorOf(predicate.Left.get());
      const TVlnSimpleFactor* right = LoneFactorOf(predicate.Right.get());
      if (!left || !right || !other->IsColumn() || other->Accessor == node.Accessor || !WholeNumberColumn(*left) ||
          !WholeNumberColumn(*right))
        continue;
      const bool answered =
          (SameColumn(left, node.Accessor, column) && SameColumn(right, other->Accessor, other->ColumnNumber)) ||
          (SameColumn(right, node.Accessor, column) && SameColumn(left, other->Accessor, other->ColumnNumber));
      if (!answered) continue;
      entry.answeredBy = &node;
      entry.answerPosition = std::max(left->ContextPosition, right->ContextPosition);
    }
  }
}

void TVlnTruePredicates::Forget() {
  for (Entry& entry : entries_) entry.known = false;
}

// The condition's own walk over its one AND chain: a false predicate
// decides on the tables it read; an unknown outcome depends on everything
// read.
TVlnSqlPosition TVlnTruePredicates::Evaluate() {
  if (!chain_) return condition_.Evaluate();
  bool unknown = false;
  TVlnSqlPosition read = kSqlNoPosition;
  for (Entry& entry : entries_) {
    if (entry.answeredBy && entry.answeredBy->StandsInExactRange()) {
      VlnSqlNotePosition(read, entry.answerPosition);
      continue;
    }
    if (StillTrue(entry)) {
      VlnSqlNotePosition(read, entry.position);
      continue;
    }
    entry.known = false;
    TVlnSqlPosition own = kSqlNoPosition;
    const uint8_t result = entry.predicate->EvaluateThreeValued(own);
    if (result == kSqlFalse) return own;
    if (result == kSqlUnknown) unknown = true;
    VlnSqlNotePosition(read, own);
    if (result == kSqlTrue && entry.stable) Remember(entry, own);
  }
  return unknown ? read : -1;
}
