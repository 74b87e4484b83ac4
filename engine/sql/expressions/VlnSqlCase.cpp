// The CASE operand: the first WHEN condition that holds selects its result;
// without one the ELSE result, or NULL.
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnCommon.h"
#include "language/solver/VlnCoreSolver.h"

// Conditions and Results are parallel lists: Results[i] belongs to Conditions[i], and an ELSE
// result is one extra entry at the end. Cloning in order keeps that pairing, on which the
// evaluation and both text methods rely.
TVlnSqlCaseOperation::TVlnSqlCaseOperation(const TVlnSqlCaseOperation& other) : TVlnFactor(other), Runtime(other.Runtime) {
  for (const auto& c : other.Conditions) Conditions.push_back(c->Clone());
  for (const auto& r : other.Results) Results.push_back(r->Clone());
}

bool TVlnSqlCaseOperation::IsAggregate() const {
  for (const auto& r : Results)
    if (r->IsAggregate()) return true;
  return false;
}

void TVlnSqlCaseOperation::GetTableNames(std::vector<std::u16string>& names) const {
  for (const auto& r : Results) r->CollectTableNames(names);
}

void TVlnSqlCaseOperation::Prepare(TVlnSqlBinding& binding) {
  Runtime = VlnSqlRuntimeOf(binding);
  for (auto& c : Conditions) c->Prepare(binding);
  // The first result with a known type gives the CASE its type, and each later one must be
  // convertible to it, or error 44 names both types. Untyped and NULL results are skipped: for
  // NULL, integer, string the type is integer and only the string is checked. If no result has a
  // type, the CASE stays kSqlTypeUnknown.
  Type = kSqlTypeUnknown;
  for (auto& r : Results) {
    r->Prepare(binding);
    if (r->Type == kSqlTypeUnknown || r->Type == kSqlTypeNull) continue;
    if (Type == kSqlTypeUnknown) {
      Type = r->Type;
    } else if (!Runtime.Solver->CanConvert(VlnSqlValueTypeOf(Type), VlnSqlValueTypeOf(r->Type), true)) {
      throw EVlnEngine(44, VlnSqlTypeName(r->Type) + u"->" + VlnSqlTypeName(Type));
    }
  }
}

void TVlnSqlCaseOperation::Evaluate(TVlnVariant& value, TVlnSqlPosition& position) {
  for (size_t i = 0; i < Conditions.size(); ++i) {
    // A fresh position for each condition, merged into the caller's before the truth is tested, so
    // conditions that do not hold count as well.
    TVlnSqlPosition at = kSqlNoPosition;
    const uint8_t truth = Conditions[i]->EvaluateThreeValued(at);
    VlnSqlNotePosition(position, at);
    // An unknown truth value is passed over just like false. Conditions after the first true one
    // are not evaluated, nor are the results that were not chosen.
    if (truth == kSqlTrue) {
      Results[i]->Evaluate(value, position);
      ApplySign(value);
      return;
    }
  }
  if (HasElse()) {
    Results.back()->Evaluate(value, position);
    ApplySign(value);
  } else {
    VlnVarSetNull(value);
  }
}

std::u16string TVlnSqlCaseOperation::GetSqlText() const {
  std::u16string text = SignText() + u"CASE";
  for (size_t i = 0; i < Conditions.size(); ++i)
    text += u" WHEN " + Conditions[i]->GetSqlText() + u" THEN " + Results[i]->GetSqlText();
  if (HasElse()) text += u" ELSE " + Results.back()->GetSqlText();
  return text + u" END";
}

// Each WHEN opens a Choice whose last argument is the rest of the CASE, so as many brackets close
// at the end as there are conditions. Two WHENs with an ELSE give Choice(Sel(c1), r1,
// Choice(Sel(c2), r2, e)).
std::u16string TVlnSqlCaseOperation::GetNativeText() {
  std::u16string text = SignText();
  for (size_t i = 0; i < Conditions.size(); ++i)
    text += u"Choice(Sel(" + Conditions[i]->GetNativeText() + u"), " + Results[i]->GetNativeText() + u", ";
  text += HasElse() ? Results.back()->GetNativeText() : u"null";
  return text + std::u16string(Conditions.size(), u')');
}

void TVlnSqlCaseOperation::Accept(TVlnSyntaxNodeVisitor& visitor) {
  // A visitor that returns false for this node is not taken into its conditions and results.
  if (!visitor.Visit(*this)) return;
  for (auto& c : Conditions) c->Accept(visitor);
  for (auto& r : Results) r->Accept(visitor);
}

bool TVlnSqlCaseOperation::Equals(const TVlnFactor& other) const {
  // Structural equality, so that a CASE parsed back from its SQL text (or
  // written twice in a statement) is recognised as the same.
  const auto* o = dynamic_cast<const TVlnSqlCaseOperation*>(&other);
  // The sizes must match before the loops index both lists. They also tell a CASE with an ELSE
  // from one without, since the ELSE makes Results one longer.
  if (!o || o->Sign != Sign || o->Conditions.size() != Conditions.size() || o->Results.size() != Results.size())
    return false;
  for (size_t i = 0; i < Conditions.size(); ++i)
    if (!Conditions[i]->Equals(*o->Conditions[i])) return false;
  for (size_t i = 0; i < Results.size(); ++i)
    if (!Results[i]->Equals(*o->Results[i])) return false;
  return true;
}

void TVlnSqlCaseOperation::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  for (auto& c : Conditions) c->RenameQualifier(oldName, newName);
  for (auto& r : Results) r->RenameQualifier(oldName, newName);
}

void TVlnSqlCaseOperation::MarkOuterReferences() {
  for (auto& r : Results) r->MarkOuterReferences();
}

void TVlnSqlCaseOperation::ResetAggregates() {
  for (auto& r : Results) r->ResetAggregates();
}

// Every result accumulates, whichever WHEN may hold for the current row, because the choice is
// made only in Evaluate.
void TVlnSqlCaseOperation::Accumulate(TVlnSqlPosition& position) {
  for (auto& r : Results) r->Accumulate(position);
}
