/*
 * Refreshes the variables through which correlated sub-queries read outer columns, and supplies
 * two tree walks: one flags outer references, the other renames a qualifier in search conditions.
 */
#include "engine/sql/expressions/VlnSqlOuterReference.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/sql/expressions/VlnSqlValues.h"

bool TSqlOuterReference::Update(TVlnDbContext& context, const TVlnSqlRuntime& runtime) {
  if (!Variable) return false;
  TVlnVariant value;
  if (Source) {
    value = Source->Value;
  } else {
    TVlnAccessor* accessor = context.GetAccessor(TableSlot);
    if (!accessor) return false;
    accessor->GetFieldData(Column, value);
  }
  if (value.VType == ValueType::None) VlnVarSetNull(value);
  const TVlnVariant& held = Variable->Value;
  // A variable still at None has not been filled yet, so the first value is stored and reported
  // even when it is NULL.
  if (held.VType != ValueType::None) {
    if (VlnVarIsNull(held) && VlnVarIsNull(value)) return false;
    // Result 2 counts as equal, but an equal value of another type still replaces the held one.
    if (VlnSqlCompare(runtime, held, value, false) == 2 && held.VType == value.VType) return false;
  }
  Variable->Value = value;
  return true;
}

bool TVlnCheckCorrelatedVisitor::Visit(TObject& node) {
  if (auto* factor = dynamic_cast<TVlnFactor*>(&node); factor && factor->IsOuterReference()) Correlated = true;
  return true;
}

bool TVlnReplaceOuterAliasVisitor::Visit(TObject& node) {
  if (auto* condition = dynamic_cast<TVlnSearchCondition*>(&node)) condition->RenameQualifier(OldName, NewName);
  return true;
}
