// Construction, copying, comparison and walking of the SQL expression tree.
#include "engine/sql/expressions/VlnSqlTree.h"

#include <algorithm>

#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

// 0 means that the kind has no counterpart, as for 0, 4 and numbers from 10 up. The other entries
// are pairs, so asking twice leads back to the start: 6 gives 9 and 9 gives 6.
uint8_t VlnSqlNegatedPredicate(uint8_t kind) {
  static constexpr uint8_t kNegated[10] = {0, 2, 1, 5, 0, 3, 9, 8, 7, 6};
  return kind < 10 ? kNegated[kind] : 0;
}

// Kinds 3, 4 and 5 map to themselves, 6 pairs with 8 and 7 with 9. As above, 0 means there is no
// answer, here also for kinds 1 and 2.
uint8_t VlnSqlSwappedPredicate(uint8_t kind) {
  static constexpr uint8_t kSwapped[10] = {0, 0, 0, 3, 4, 5, 8, 9, 6, 7};
  return kind < 10 ? kSwapped[kind] : 0;
}

// Walks the list in the order of adding, so the first of several equal names wins. The pointer
// returned stays owned by the list; nullptr when no name matches.
TVlnSqlVariable* TVlnSqlVariableList::FindByName(const std::string& name) const {
  for (const auto& v : Items)
    if (VlnCompareWStr(hvAnsiToWide(v->Name), hvAnsiToWide(name)) == 0) return v.get();
  return nullptr;
}

// Does not look for an equal name that is already there. The returned pointer survives later
// additions, because the vector may move its unique_ptrs but not the variables they own.
TVlnSqlVariable* TVlnSqlVariableList::Add(const std::string& name) {
  Items.push_back(std::make_unique<TVlnSqlVariable>(name));
  return Items.back().get();
}

namespace {

// Deep copies in the same order. The items must not be null, and each is copied by its own Clone,
// since T may be a base class such as TVlnFactor.
template <class T>
std::vector<std::unique_ptr<T>> CloneAll(const std::vector<std::unique_ptr<T>>& items) {
  std::vector<std::unique_ptr<T>> copies;
  copies.reserve(items.size());
  for (const auto& item : items) copies.push_back(item->Clone());
  return copies;
}

// Compares position by position, so the same items in another order are not equal.
template <class T>
bool AllEqual(const std::vector<std::unique_ptr<T>>& a, const std::vector<std::unique_ptr<T>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i]->Equals(*b[i])) return false;
  return true;
}

// Two missing parts are equal; one missing and one present are not.
template <class T>
bool BothEqual(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a->Equals(*b);
}

// Equal by VlnCompareWStr, the compare used for names throughout this code, and not by code units.
bool SameText(const std::u16string& a, const std::u16string& b) { return VlnCompareWStr(a, b) == 0; }

}  // namespace

// ---- simple factor ----------------------------------------------------------

TVlnSimpleFactor::TVlnSimpleFactor(const TVlnSimpleFactor& other)
    : TVlnFactor(other),
      VariableList(other.VariableList),
      Kind(other.Kind),
      NameText(other.NameText),
      QualifierLength(other.QualifierLength),
      WrittenType(other.WrittenType),
      ParameterName(other.ParameterName),
      SubExpression(other.SubExpression ? other.SubExpression->Clone() : nullptr),
      Function(other.Function ? other.Function->Clone() : nullptr),
      Variable(other.Variable),
      Accessor(other.Accessor),
      ContextPosition(other.ContextPosition),
      ColumnNumber(other.ColumnNumber),
      Nullable(other.Nullable),
      Runtime(other.Runtime),
      literalConverted_(other.literalConverted_) {}

TVlnSimpleFactor::~TVlnSimpleFactor() = default;

std::unique_ptr<TVlnSimpleFactor> TVlnSimpleFactor::CreateLiteral(std::u16string text, uint8_t columnType) {
  auto factor = std::make_unique<TVlnSimpleFactor>();
  factor->SetLiteral(std::move(text), columnType);
  return factor;
}

// Type may later be changed by BorrowColumn, while WrittenType keeps what the text said. Clearing
// literalConverted_ makes a value converted from an earlier text or type count as stale.
void TVlnSimpleFactor::SetLiteral(std::u16string text, uint8_t columnType) {
  Kind = SqlFactorKind::Literal;
  NameText = std::move(text);
  Type = columnType;
  WrittenType = columnType;
  literalConverted_ = false;
}

void TVlnSimpleFactor::SetColumn(std::u16string name, size_t qualifierLength) {
  Kind = SqlFactorKind::Column;
  NameText = std::move(name);
  // The qualifier must be shorter than the name: "Kunden.Name" with 6 keeps 6, while a length that
  // reaches the end of the name is stored as 0, meaning no qualifier.
  QualifierLength = qualifierLength < NameText.size() ? qualifierLength : 0;
}

void TVlnSimpleFactor::SetParameter(std::string name) {
  Kind = SqlFactorKind::Parameter;
  ParameterName = std::move(name);
}

// Takes ownership. Accept, ResetAggregates and Accumulate go by the SubExpression and Function
// pointers, not by Kind, so the pointer set has to agree with Kind.
void TVlnSimpleFactor::SetSubExpression(std::unique_ptr<TVlnExpression> expression) {
  Kind = SqlFactorKind::SubExpression;
  SubExpression = std::move(expression);
}

void TVlnSimpleFactor::SetFunction(std::unique_ptr<TVlnFunction> function) {
  Kind = SqlFactorKind::Function;
  Function = std::move(function);
}

bool TVlnSimpleFactor::IsAggregate() const { return Kind == SqlFactorKind::Function && Function->IsAggregate(); }

// An outer reference counts as constant because its value stays fixed while the sub-query runs
// over its own rows. A column of the query itself does not.
bool TVlnSimpleFactor::IsConstant() const {
  switch (Kind) {
    case SqlFactorKind::Literal:
    case SqlFactorKind::Parameter:
    case SqlFactorKind::OuterReference: return true;
    case SqlFactorKind::SubExpression: return SubExpression->IsConstant();
    case SqlFactorKind::Function: return Function->IsConstant();
    default: return false;
  }
}

// Appends names as they occur, duplicates included; TVlnExpression::GetTableNames sorts them out.
// A column marked as an outer reference has another Kind and contributes nothing.
void TVlnSimpleFactor::GetTableNames(std::vector<std::u16string>& names) const {
  if (Kind == SqlFactorKind::Column) {
    if (QualifierLength > 0) names.push_back(NameText.substr(0, QualifierLength));
  } else if (Kind == SqlFactorKind::SubExpression) {
    SubExpression->CollectTableNames(names);
  } else if (Kind == SqlFactorKind::Function) {
    Function->CollectTableNames(names);
  }
}

// The sub-expression and function are copied deeply, but the copy stays bound to the same accessor
// and column number.
std::unique_ptr<TVlnFactor> TVlnSimpleFactor::Clone() const { return std::make_unique<TVlnSimpleFactor>(*this); }

// A visitor that answers false from Visit keeps the walk out of this factor's children; its
// siblings are still visited.
void TVlnSimpleFactor::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (!visitor.Visit(*this)) return;
  if (SubExpression) SubExpression->Accept(visitor);
  if (Function) Function->Accept(visitor);
}

// Compares what was written, not what was bound: Accessor, ColumnNumber and Type take no part, so
// a bound factor can equal an unbound one. Parameter names must match exactly, other names by
// SameText.
bool TVlnSimpleFactor::Equals(const TVlnFactor& other) const {
  const auto* o = dynamic_cast<const TVlnSimpleFactor*>(&other);
  if (!o || o->Sign != Sign || o->Kind != Kind || !SameText(o->NameText, NameText) ||
      o->ParameterName != ParameterName || o->QualifierLength != QualifierLength)
    return false;
  // Tells the text '5' from the number 5. WrittenType serves here because BorrowColumn may have
  // changed Type.
  if (Kind == SqlFactorKind::Literal && o->WrittenType != WrittenType) return false;
  if (!BothEqual(SubExpression, o->SubExpression)) return false;
  // Reached with equal sub-expressions; if either function is missing, the factors are equal only
  // when both are.
  if (!Function || !o->Function) return !Function && !o->Function;
  return Function->Equals(*o->Function);
}

void TVlnSimpleFactor::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  if (Kind == SqlFactorKind::Column) {
    // The dot belongs to the prefix, so renaming Kunde leaves "Kunden.Name" alone. Renaming k to
    // Kunden turns "k.Name" into "Kunden.Name" with QualifierLength 6.
    const std::u16string prefix = oldName + u".";
    if (NameText.size() > prefix.size() && SameText(NameText.substr(0, prefix.size()), prefix)) {
      NameText = newName + u"." + NameText.substr(prefix.size());
      QualifierLength = newName.size();
    }
  } else if (SubExpression) {
    SubExpression->RenameQualifier(oldName, newName);
  } else if (Function) {
    Function->RenameQualifier(oldName, newName);
  }
}

// From here on the factor is constant to IsConstant, names no table and is passed over by
// RenameQualifier, so a renaming has to come before the marking.
void TVlnSimpleFactor::MarkOuterReferences() {
  if (Kind == SqlFactorKind::Column) Kind = SqlFactorKind::OuterReference;
  else if (SubExpression) SubExpression->MarkOuterReferences();
  else if (Function) Function->MarkOuterReferences();
}

void TVlnSimpleFactor::BorrowColumn(const TVlnSimpleFactor& column) {
  Accessor = column.Accessor;
  ColumnNumber = column.ColumnNumber;
  // A literal takes the type of the column it is compared with, so '1.2.2020' beside a date column
  // is converted as a date. A NULL literal keeps its type, and a column of unknown type changes
  // nothing.
  if (Kind == SqlFactorKind::Literal && column.Type != kSqlTypeUnknown && Type != kSqlTypeNull) {
    Type = column.Type;
    literalConverted_ = false;
  }
  // A parameter takes the column's type only while it has none of its own.
  if (Kind == SqlFactorKind::Parameter && Type == kSqlTypeUnknown) Type = column.Type;
}

void TVlnSimpleFactor::ResetAggregates() {
  if (SubExpression) SubExpression->ResetAggregates();
  if (Function) Function->ResetAggregates();
}

void TVlnSimpleFactor::Accumulate(TVlnSqlPosition& position) {
  if (SubExpression) SubExpression->Accumulate(position);
  if (Function) Function->Accumulate(position);
}

// ---- terms and expressions --------------------------------------------------

TVlnTerm::TVlnTerm(const TVlnTerm& other)
    : TObject(), Factors(CloneAll(other.Factors)), Operators(other.Operators), Type(other.Type),
      Runtime(other.Runtime) {}

// Order counts: a * b and b * a are different terms, although their values agree.
bool TVlnTerm::Equals(const TVlnTerm& other) const {
  return Operators == other.Operators && AllEqual(Factors, other.Factors);
}

TVlnExpression::TVlnExpression(const TVlnExpression& other)
    : TObject(), Operators(other.Operators), Type(other.Type), Runtime(other.Runtime) {
  for (const auto& term : other.Terms) Terms.push_back(std::make_unique<TVlnTerm>(*term));
}

// Builds the smallest expression, one term with one factor and no operators, which is the shape
// LoneFactor recognises.
TVlnExpression::TVlnExpression(std::unique_ptr<TVlnFactor> factor) {
  auto term = std::make_unique<TVlnTerm>();
  term->Factors.push_back(std::move(factor));
  Terms.push_back(std::move(term));
}

bool TVlnExpression::Equals(const TVlnExpression& other) const {
  if (Operators != other.Operators || Terms.size() != other.Terms.size()) return false;
  for (size_t i = 0; i < Terms.size(); ++i)
    if (!Terms[i]->Equals(*other.Terms[i])) return false;
  return true;
}

// The visitor sees the expression and its factors; the terms between them are not announced.
void TVlnExpression::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (!visitor.Visit(*this)) return;
  for (auto& term : Terms)
    for (auto& factor : term->Factors) factor->Accept(visitor);
}

void TVlnExpression::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  for (auto& term : Terms)
    for (auto& factor : term->Factors) factor->RenameQualifier(oldName, newName);
}

void TVlnExpression::MarkOuterReferences() {
  for (auto& term : Terms)
    for (auto& factor : term->Factors) factor->MarkOuterReferences();
}

void TVlnExpression::CollectTableNames(std::vector<std::u16string>& names) const {
  for (const auto& term : Terms)
    for (const auto& factor : term->Factors) factor->GetTableNames(names);
}

// Gives the distinct qualifiers, sorted and joined by commas: b.x + a.y * b.z gives "a,b". Without
// qualified columns the text is empty.
std::u16string TVlnExpression::GetTableNames() const {
  std::vector<std::u16string> names;
  CollectTableNames(names);
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return VlnCompareWStr(a, b) < 0;
  });
  // unique drops only neighbours, so the sort before it must use the same compare; names that
  // differ but compare equal then stand side by side and shrink to one.
  names.erase(std::unique(names.begin(), names.end(), SameText), names.end());
  std::u16string joined;
  for (const auto& name : names) joined += (joined.empty() ? u"" : u",") + name;
  return joined;
}

// One factor that is not constant decides against the whole expression; an expression without
// terms is constant.
bool TVlnExpression::IsConstant() const {
  for (const auto& term : Terms)
    for (const auto& factor : term->Factors)
      if (!factor->IsConstant()) return false;
  return true;
}

bool TVlnExpression::IsAggregate() const {
  for (const auto& term : Terms)
    for (const auto& factor : term->Factors)
      if (factor->IsAggregate()) return true;
  return false;
}

// Null as soon as there is an operator, as in a + b or a * b. The factor stays owned by the
// expression.
TVlnFactor* TVlnExpression::LoneFactor() const {
  if (Terms.size() != 1 || Terms[0]->Factors.size() != 1) return nullptr;
  return Terms[0]->Factors[0].get();
}

bool TVlnExpression::IsSimpleColumn() const {
  // "-qty" reads the column but shows another value: no plain column.
  const TVlnFactor* f = LoneFactor();
  return f && f->IsColumn() && f->Sign != 1;
}

// Unlike IsSimpleColumn this ignores the sign, so a literal or parameter with a minus still counts
// as a lone value.
bool TVlnExpression::IsLoneValue() const {
  const TVlnFactor* f = LoneFactor();
  return f && (f->IsLiteral() || f->IsParameter());
}

void TVlnExpression::ResetAggregates() {
  for (auto& term : Terms)
    for (auto& factor : term->Factors) factor->ResetAggregates();
}

// Reaches each factor without stopping early: in SUM(a) + SUM(b) both functions have to take in
// the row.
void TVlnExpression::Accumulate(TVlnSqlPosition& position) {
  for (auto& term : Terms)
    for (auto& factor : term->Factors) factor->Accumulate(position);
}

// ---- conditions --------------------------------------------------------------

TVlnBooleanFactor::TVlnBooleanFactor(const TVlnBooleanFactor& other)
    : TObject(),
      Runtime(other.Runtime),
      Right(other.Right ? other.Right->Clone() : nullptr),
      Low(other.Low ? other.Low->Clone() : nullptr),
      ValueSet(CloneAll(other.ValueSet)),
      Nested(other.Nested ? other.Nested->Clone() : nullptr),
      Options(other.Options),
      Not(other.Not),
      Kind(other.Kind),
      Escape(other.Escape),
      Left(other.Left ? other.Left->Clone() : nullptr) {}

TVlnBooleanFactor::~TVlnBooleanFactor() = default;

std::unique_ptr<TVlnBooleanFactor> TVlnBooleanFactor::Clone() const {
  return std::make_unique<TVlnBooleanFactor>(*this);
}

// Options takes no part in the comparison. The value set is compared in order, so IN (1, 2) does
// not equal IN (2, 1).
bool TVlnBooleanFactor::Equals(const TVlnBooleanFactor& other) const {
  return Kind == other.Kind && Not == other.Not && Escape == other.Escape && BothEqual(Left, other.Left) &&
         BothEqual(Right, other.Right) && BothEqual(Low, other.Low) && AllEqual(ValueSet, other.ValueSet) &&
         BothEqual(Nested, other.Nested);
}

// An operand the predicate does not use is null and is skipped, so this works for any kind without
// asking Kind.
void TVlnBooleanFactor::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  if (Left) Left->RenameQualifier(oldName, newName);
  if (Right) Right->RenameQualifier(oldName, newName);
  if (Low) Low->RenameQualifier(oldName, newName);
  for (auto& item : ValueSet) item->RenameQualifier(oldName, newName);
  if (Nested) Nested->RenameQualifier(oldName, newName);
}

// The operands are visited in a fixed order: Left, Right, Low, the value set, then the nested
// condition.
void TVlnBooleanFactor::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (!visitor.Visit(*this)) return;
  if (Left) Left->Accept(visitor);
  if (Right) Right->Accept(visitor);
  if (Low) Low->Accept(visitor);
  for (auto& item : ValueSet) item->Accept(visitor);
  if (Nested) Nested->Accept(visitor);
}

TVlnBooleanTerm::TVlnBooleanTerm(const TVlnBooleanTerm& other) : TObject(), Predicates(CloneAll(other.Predicates)) {}

TVlnSearchCondition::TVlnSearchCondition(const TVlnSearchCondition& other) : TObject() {
  for (const auto& term : other.Terms) Terms.push_back(std::make_unique<TVlnBooleanTerm>(*term));
}

// A condition is an OR of terms and a term an AND of predicates; a single predicate therefore
// becomes one term holding one predicate.
TVlnSearchCondition::TVlnSearchCondition(std::unique_ptr<TVlnBooleanFactor> predicate) {
  auto term = std::make_unique<TVlnBooleanTerm>();
  term->Predicates.push_back(std::move(predicate));
  Terms.push_back(std::move(term));
}

// Compares by position only: a OR b does not equal b OR a.
bool TVlnSearchCondition::Equals(const TVlnSearchCondition& other) const {
  if (Terms.size() != other.Terms.size()) return false;
  for (size_t i = 0; i < Terms.size(); ++i)
    if (!AllEqual(Terms[i]->Predicates, other.Terms[i]->Predicates)) return false;
  return true;
}

void TVlnSearchCondition::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  for (auto& term : Terms)
    for (auto& p : term->Predicates) p->RenameQualifier(oldName, newName);
}

void TVlnSearchCondition::Accept(TVlnSyntaxNodeVisitor& visitor) {
  if (!visitor.Visit(*this)) return;
  for (auto& term : Terms)
    for (auto& p : term->Predicates) p->Accept(visitor);
}

// ---- Flatten -------------------------------------------------------------------

namespace {

// NOT is excluded, because IS NOT NULL is the same kind with Not set.
bool IsPlainIsNull(const TVlnBooleanFactor& p) { return p.Kind == SqlPredicate::IsNull && !p.Not && p.Left; }

// NOT A <> B counts as an equality too: both forms give the same truth, also unknown when a side
// is NULL.
bool IsPlainEquality(const TVlnBooleanFactor& p) {
  return p.Left && p.Right && ((p.Kind == SqlPredicate::Equal && !p.Not) || (p.Kind == SqlPredicate::NotEqual && p.Not));
}

}  // namespace

void TVlnBooleanFactor::Flatten() {
  if (Nested) Nested->Flatten();
}

// Removes needless parentheses from the inside out, then folds the long form of a comparison that
// lets two NULLs match. The folding compares shapes, so it depends on the parentheses being gone
// first.
void TVlnSearchCondition::Flatten() {
  for (auto& term : Terms) {
    for (auto& p : term->Predicates) {
      // The inside goes first, so in ((a)) the inner pair is already gone when the outer one is
      // examined.
      p->Flatten();
      // NOT (a) keeps its parentheses, since the NOT sits on the outer factor and would be lost
      // with it.
      if (!p->Not && p->Nested && p->Nested->Terms.size() == 1 && p->Nested->Terms[0]->Predicates.size() == 1) {
        // Taken out into a local first, because assigning to p destroys the nested condition the
        // inner predicate belongs to.
        std::unique_ptr<TVlnBooleanFactor> inner = std::move(p->Nested->Terms[0]->Predicates[0]);
        p = std::move(inner);
      }
    }
  }
  // Parentheses around the whole condition may hold several terms: (a OR b) becomes a OR b. Beside
  // another predicate, as in (a OR b) AND c, they must stay, because the AND binds more tightly.
  if (Terms.size() == 1 && Terms[0]->Predicates.size() == 1) {
    TVlnBooleanFactor& only = *Terms[0]->Predicates[0];
    if (!only.Not && only.Nested && !only.Left) {
      // Held by a local because replacing Terms destroys the predicate that owned the nested
      // condition; the reference only is dead after that.
      std::unique_ptr<TVlnSearchCondition> nested = std::move(only.Nested);
      Terms = std::move(nested->Terms);
    }
  }
  // A = B OR (A IS NULL AND B IS NULL): one predicate that also holds for
  // two NULLs.  It is unknown where the OR is unknown (one side NULL), so
  // a NOT around it keeps its meaning.
  if (Terms.size() == 2 && Terms[0]->Predicates.size() == 1) {
    // The second chain, written with or without parentheses.
    TVlnBooleanTerm* nulls = Terms[1].get();
    // A parenthesised pair of IS NULL tests survives the loop above, as that unwraps single
    // predicates only. Without parentheses the second term holds the two tests itself.
    if (nulls->Predicates.size() == 1 && !nulls->Predicates[0]->Not && nulls->Predicates[0]->Nested &&
        nulls->Predicates[0]->Nested->Terms.size() == 1)
      nulls = nulls->Predicates[0]->Nested->Terms[0].get();
    TVlnBooleanFactor& eq = *Terms[0]->Predicates[0];
    if (nulls->Predicates.size() == 2 && IsPlainEquality(eq) && IsPlainIsNull(*nulls->Predicates[0]) &&
        IsPlainIsNull(*nulls->Predicates[1])) {
      const TVlnExpression& n1 = *nulls->Predicates[0]->Left;
      const TVlnExpression& n2 = *nulls->Predicates[1]->Left;
      // The IS NULL tests may come in either order but must name the two sides of the equality: A
      // = B OR (A IS NULL AND C IS NULL) stays as it is.
      if ((eq.Left->Equals(n1) && eq.Right->Equals(n2)) || (eq.Left->Equals(n2) && eq.Right->Equals(n1))) {
        eq.Kind = SqlPredicate::EqualOrBothNull;
        // An equality written as NOT A <> B arrives with Not set; left in place, it would negate
        // the new kind.
        eq.Not = 0;
        // This destroys the expressions n1 and n2 refer to, so it has to come last; eq lives in
        // the first term and stays valid.
        Terms.pop_back();
      }
    }
  }
}
