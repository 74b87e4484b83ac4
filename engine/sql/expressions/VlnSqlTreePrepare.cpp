// Binding the SQL tree to a database context: literals converted by the
// type they are compared with, columns found in the context, parameters and
// outer references bound to their variables, and the type of every sum and
// product fixed by the type rules.
#include <charconv>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnDateText.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvUtils.h"
#include "language/scanner/VlnTextReaders.h"
#include "language/solver/VlnCoreSolver.h"

namespace {

// Only a is upper-cased, so b has to be given in capitals. Blanks around a are kept and make the
// two differ.
bool EqualsIgnoringCase(const std::u16string& a, const char16_t* b) {
  std::u16string upper;
  for (char16_t c : a) upper += hvUpCaseWideChar(c);
  return upper == b;
}

// Strips blanks at both ends but no other white space; text that is empty or all blanks comes back
// empty.
std::string Trimmed(const std::u16string& text) {
  std::string s = hvWideToAnsi(text);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool ParseInteger(const std::string& s, int64_t& value) {
  const char* begin = s.data();
  // std::from_chars accepts a minus but no plus sign, so a leading "+" is stepped over by hand.
  if (!s.empty() && s[0] == '+') ++begin;
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
  // The number has to use up the whole text: "12" passes, while "3.5" stops at the point and
  // fails, as does a number beyond 64 bits.
  return ec == std::errc() && end == s.data() + s.size() && begin != end;
}

// s is a copy, so a lenient literal can have its commas turned to points in place: "3,5" is read
// as 3.5. A number the reader returns as Integer is widened, so the caller gets a double either
// way.
bool ParseFloat(std::string s, bool lenient, double& value) {
  if (lenient)
    for (char& c : s)
      if (c == ',') c = '.';
  TVlnVariant v;
  if (s.empty() || VlnParseNumberText(s, v) != 0) return false;
  if (v.VType == ValueType::Integer) value = static_cast<double>(v.Num);
  else if (v.VType == ValueType::Float) value = VlnVarAsFloat(v);
  else return false;
  return true;
}

}  // namespace

// Converts by the type code passed in, whatever form the literal was written in, and throws
// EVlnEngine with the offending text where it does not fit. Numbers and times are read from the
// trimmed s, strings, Booleans and bytes from the text as given. accessor and column matter only
// for case 8.
void VlnSqlLiteralToValue(const std::u16string& text, uint8_t columnType, bool lenient, TVlnVariant& value,
                          TVlnAccessor* accessor, int column) {
  const std::string s = Trimmed(text);
  switch (columnType) {
    case 0: case 1: case 7: case 18: case 19: VlnVarSetString(value, text, false); return;
    case 21: {
      std::u16string upper;
      for (char16_t c : text) upper += hvUpCaseWideChar(c);
      VlnVarSetString(value, upper, false);
      return;
    }
    case 3: {
      double x = 0;
      if (!ParseFloat(s, lenient, x)) throw EVlnEngine(46, text);
      VlnVarSetFloat(value, false, ValueType::Float, x);
      return;
    }
    // Words only: "1" raises error 44 here.
    case 5:
      if (EqualsIgnoringCase(text, u"JA") || EqualsIgnoringCase(text, u"TRUE")) VlnVarSetInt64(value, false, 1);
      else if (EqualsIgnoringCase(text, u"NEIN") || EqualsIgnoringCase(text, u"FALSE")) VlnVarSetInt64(value, false, 0);
      else throw EVlnEngine(44, u"\"" + text + u"\"->Boolean");
      return;
    case 6: {
      int32_t packed = 0;
      if (s.empty() || VlnStrToDate(s, packed) != 0 || packed == 0) {
        // Leniently, the platform's date forms too.
        TVlnTimeStamp t;
        // A packed date of 0 counts as no date even if the reader reports success. Strictly, the
        // chain throws before the time stamp reader is tried; leniently, the date part of what it
        // reads is kept and the time dropped.
        if (!lenient || s.empty() || VlnStrToTimeStampW(text, t) != 0 || t.Date == 0) throw EVlnEngine(137, text);
        packed = t.Date;
      }
      VlnVarSetDate(value, VlnDateToDays(packed));
      return;
    }
    case 8: {
      int64_t ordinal = 0;
      // A whole number is taken as the ordinal itself; only other text is looked up as a name in
      // the relation.
      if (!ParseInteger(s, ordinal) && accessor && accessor->GetRelation())
        ordinal = accessor->GetRelation()->EnumOrdinal(column, hvWideToAnsi(text));
      // Ordinals start at 1, so a literal "0" is refused too.
      if (ordinal <= 0) throw EVlnEngine(50, text);
      VlnVarSetInt64(value, false, ordinal);
      return;
    }
    // The length is in bytes, two for each UTF-16 unit: "AB" gives 4.
    case 11: VlnVarSetTaggedBytes(value, text, 0, static_cast<int32_t>(text.size() * 2), false); return;
    case 12: case kSqlTypeNull: VlnVarSetNull(value); return;
    case 13: {
      int64_t ticks = 0;
      if (s.empty() || VlnStrToTimeTicks(s, ticks) != 0) throw EVlnEngine(140, text);
      VlnVarSetTime(value, ticks);
      return;
    }
    case 17: {
      TVlnTimeStamp t;
      if (s.empty() || VlnStrToTimeStamp(s, t) != 0) throw EVlnEngine(158, text);
      VlnVarSetTimeStamp(value, t);
      return;
    }
    case 2: case 4: case 9: case 10: case 16: case 20: {
      int64_t n = 0;
      if (!ParseInteger(s, n)) throw EVlnEngine(46, text);
      VlnVarSetInt64(value, false, n);
      return;
    }
    default: VlnVarClear(value); return;
  }
}

// ---- simple factors ------------------------------------------------------------------

void TVlnSimpleFactor::Prepare(TVlnSqlBinding& binding) {
  Runtime = VlnSqlRuntimeOf(binding);
  switch (Kind) {
    case SqlFactorKind::Function:
      Function->Prepare(binding);
      Type = Function->ResultType;
      break;
    case SqlFactorKind::SubExpression:
      SubExpression->Prepare(binding);
      Type = SubExpression->Type;
      break;
    case SqlFactorKind::Literal: PrepareLiteral(binding); break;
    case SqlFactorKind::Column: PrepareColumn(binding); break;
    case SqlFactorKind::Parameter: PrepareParameter(binding); break;
    case SqlFactorKind::OuterReference: PrepareOuterReference(binding); break;
    default: break;
  }
}

void TVlnSimpleFactor::PrepareLiteral(TVlnSqlBinding& binding) {
  if (Type == kSqlTypeNull) {
    VlnVarSetNull(Value);
  } else {
    // Type may by now be that of a compared column, which is why operands borrow before their
    // literals are prepared.
    VlnSqlLiteralToValue(NameText, Type, (binding.Options & kSqlLenientLiterals) != 0, Value, Accessor,
                         ColumnNumber);
  }
  // NativeLiteral tests this flag and then uses Value as converted here, instead of converting
  // again without the lenient option.
  literalConverted_ = true;
}

// Looks in the current table, then in the whole context, then asks the resolver for a variable of
// an outer query; error 50 if all three fail. The order decides which column a name means when
// several tables have it.
void TVlnSimpleFactor::PrepareColumn(TVlnSqlBinding& binding) {
  int column = 0, slot = 0;
  TVlnDbContext* context = binding.Context;
  const std::string name = hvWideToAnsi(NameText);
  // A plain name is first a column of the context's current table (the
  // table whose check rule or calculated column this is), then of any.
  TVlnRelation* current = context && context->GetCurrentTable() > 0 && name.find('.') == std::string::npos
                              ? context->Session()->GetRelation(context->GetCurrentTable())
                              : nullptr;
  if (current && context->GetAccessor(context->GetCurrentTable()) && current->ColumnNoFromSpec(name) > 0) {
    slot = context->GetCurrentTable();
    column = current->ColumnNoFromSpec(name);
  }
  // A hit in the current table sets slot above 0, which keeps FindColumn from running and
  // overwriting it. Any answer other than 1 goes on to the resolver.
  if (slot > 0 || (context && context->FindColumn(name, false, column, slot) == 1)) {
    Accessor = context->GetAccessor(slot);
    TVlnRelation* relation = Accessor ? Accessor->GetRelation() : nullptr;
    if (!relation) throw EVlnEngine(50, NameText);
    ContextPosition = static_cast<int16_t>(context->IndexOfTable(slot));
    ColumnNumber = static_cast<int16_t>(column);
    Type = static_cast<uint8_t>(relation->ColumnType(column));
    // The native text relies on this: a list test or a bare LIKE operand is written for a column
    // only if it cannot be NULL.
    Nullable = relation->IsColumnNullable(column) ? 1 : 0;
    return;
  }
  if (binding.Resolver) {
    if (TVlnSqlVariable* variable = binding.Resolver(binding.Command, *this, NameText)) {
      // From here on the factor is an outer reference for good. With NameText cleared, a later
      // Prepare asks the resolver by the variable's own name.
      Kind = SqlFactorKind::OuterReference;
      Variable = variable;
      Type = variable->ColumnType;
      NameText.clear();
      return;
    }
  }
  throw EVlnEngine(50, NameText);
}

// The factor's own list takes precedence over the binding's, and having neither is error 50. A
// name not yet in the list is added, so a parameter needs no declaration before the tree is bound.
void TVlnSimpleFactor::PrepareParameter(TVlnSqlBinding& binding) {
  TVlnSqlVariableList* list = VariableList ? VariableList : binding.Variables;
  if (!list) throw EVlnEngine(50, hvAnsiToWide(ParameterName));
  Variable = list->FindByName(ParameterName);
  if (!Variable) Variable = list->Add(ParameterName);
  // A parameter compared with a column passes that column's type and name on to its variable,
  // replacing what the variable held.
  if (Accessor && ColumnNumber > 0 && Accessor->GetRelation()) {
    Variable->ColumnType = static_cast<uint8_t>(Accessor->GetRelation()->ColumnType(ColumnNumber));
    Variable->ColumnName = hvAnsiToWide(Accessor->GetRelation()->ColumnName(ColumnNumber));
  }
  // Fills a gap only: a type the factor already has is kept.
  if (Type == kSqlTypeUnknown) Type = Variable->ColumnType;
}

void TVlnSimpleFactor::PrepareOuterReference(TVlnSqlBinding& binding) {
  // NameText is empty once the reference has been bound, so a repeated Prepare falls back on the
  // name of the variable found before.
  const std::u16string name = NameText.empty() && Variable ? hvAnsiToWide(Variable->Name) : NameText;
  TVlnSqlVariable* variable = binding.Resolver ? binding.Resolver(binding.Command, *this, name) : nullptr;
  if (!variable) throw EVlnEngine(50, name);
  Variable = variable;
  Type = variable->ColumnType;
  NameText.clear();
}

// 0 means no table, as slots in use are above 0.
int TVlnSimpleFactor::GetTableSlot() const { return Accessor ? Accessor->Slot() : 0; }

// ---- types of products and sums ----------------------------------------------------------

namespace {

// Such a type fits any partner: the rules below let it pass instead of raising a mismatch.
bool IsVoid(uint8_t type) { return type == kSqlTypeNull || type == kSqlTypeUnknown; }

// op is 0 for *, 1 for /, 2 for DIV and 3 for MOD. Division gives 3 even for two integers, and an
// integer times NULL gives 3 too, since NULL is no integer type. Of two void sides, NULL wins over
// unknown.
uint8_t ProductType(uint8_t first, uint8_t op, uint8_t rest) {
  if (IsVoid(first) && IsVoid(rest)) return first == kSqlTypeNull || rest == kSqlTypeNull ? kSqlTypeNull : first;
  switch (op) {
    case 0: return VlnSqlIsIntegerType(first) && VlnSqlIsIntegerType(rest) ? 20 : 3;
    case 1: return 3;
    default: return 20;
  }
}

// Being noreturn, it can end a case of SumType without a break or a fall into the next one.
[[noreturn]] void Mismatch(uint8_t a, uint8_t b) { throw EVlnEngine(44, VlnSqlTypeName(a) + u"->" + VlnSqlTypeName(b)); }

// op 0 adds and 1 subtracts. A void side leaves the other side's type standing; otherwise first
// selects the rule, so the order of the operands matters.
uint8_t SumType(uint8_t first, uint8_t op, uint8_t rest) {
  if (IsVoid(rest)) return IsVoid(first) ? first : first;
  if (IsVoid(first)) return rest;
  const bool restInt = VlnSqlIsIntegerType(rest), restFloat = VlnSqlIsFloatType(rest);
  switch (first) {
    case 1: case 18: case 0: case 7: case 19:
      if (op == 1) throw EVlnEngine(42, u"- & " + VlnSqlTypeName(first));
      if (!VlnSqlIsStringType(rest)) Mismatch(rest, first);
      // Only two operands of type 1 keep that type; any other mix of strings becomes 18.
      return first == 1 && rest == 1 ? 1 : 18;
    case 3:
      if (restInt || restFloat) return 3;
      Mismatch(first, rest);
    case 6:
      if (restInt) return 6;
      if (restFloat) return 17;
      // Two dates can be subtracted but not added; the difference is of type 16, an integer type.
      if (op == 1 && rest == 6) return 16;
      if (op == 1 && rest == 17) return 17;
      Mismatch(first, rest);
    case 13:
      if (restInt || restFloat) return 13;
      if (op == 1 && rest == 13) return 3;
      Mismatch(first, rest);
    case 17:
      if (restInt || restFloat) return 17;
      if (op == 1 && (rest == 6 || rest == 17)) return 3;
      Mismatch(first, rest);
    default:
      if (VlnSqlIsIntegerType(first)) {
        if (restInt) return 20;
        if (restFloat) return 3;
      }
      Mismatch(first, rest);
  }
}

}  // namespace

// Needs at least one factor. Operators[i] stands between factors i and i+1, and the types are
// folded from the right: for integers a / b * c, b * c gives 20, then a / 20 gives 3.
void TVlnTerm::Prepare(TVlnSqlBinding& binding) {
  Runtime = VlnSqlRuntimeOf(binding);
  for (auto& factor : Factors) factor->Prepare(binding);
  uint8_t type = Factors.back()->Type;
  for (size_t i = Factors.size() - 1; i-- > 0;) type = ProductType(Factors[i]->Type, Operators[i], type);
  Type = type;
}

// Folds from the right like a term: for date - date + 5, date + 5 gives 6, then date - 6 gives 16.
void TVlnExpression::Prepare(TVlnSqlBinding& binding) {
  Runtime = VlnSqlRuntimeOf(binding);
  for (auto& term : Terms) term->Prepare(binding);
  uint8_t type = Terms.back()->Type;
  for (size_t i = Terms.size() - 1; i-- > 0;) type = SumType(Terms[i]->Type, Operators[i], type);
  Type = type;
}

// ---- predicates ----------------------------------------------------------------------------

namespace {

// A cast of a null pointer yields null, so a missing expression, one without a lone factor and one
// whose factor is of another class all come back as null.
TVlnSimpleFactor* LoneSimple(TVlnExpression* e) {
  return e ? dynamic_cast<TVlnSimpleFactor*>(e->LoneFactor()) : nullptr;
}

// A lone literal or parameter takes the column of a single column
// reference, so that it is read in the column's type.  Only literals
// written as text (or TRUE and FALSE) change their type; a number stays a
// number and compares as one.
void Borrow(TVlnExpression* value, TVlnExpression* from) {
  TVlnSimpleFactor* target = LoneSimple(value);
  TVlnSimpleFactor* column = LoneSimple(from);
  if (!target || !column || !column->IsColumn() || !value->IsLoneValue()) return;
  // WrittenType stays what the parser saw, while Type may already come from a column. With an
  // integer column, '3' is thus read as the integer 3, but 3.5 remains a float.
  if (target->IsLiteral() && !VlnSqlIsStringType(target->WrittenType) && target->WrittenType != 5) return;
  target->BorrowColumn(*column);
}

// Compares value types, not column types, so all integer codes agree with each other. NULL and
// types not yet known pass unchecked.
void CheckCompatible(const TVlnSqlRuntime& runtime, const TVlnExpression& left, const TVlnExpression& right) {
  const uint16_t a = VlnSqlValueTypeOf(left.Type), b = VlnSqlValueTypeOf(right.Type);
  if (a == ValueType::None || b == ValueType::None || a == ValueType::Null || b == ValueType::Null) return;
  if (!runtime.Solver->AreCompatible(a, b)) throw EVlnEngine(44, VlnSqlTypeName(right.Type) + u"->" + VlnSqlTypeName(left.Type));
}

}  // namespace

// Works in two passes: operands that are no lone value are bound first, so that a column knows its
// table and type; then lone values borrow from it and are bound last. Binding a literal earlier
// would convert it by its written type.
void TVlnBooleanFactor::Prepare(TVlnSqlBinding& binding) {
  Runtime = VlnSqlRuntimeOf(binding);
  if (Nested) {
    Nested->Prepare(binding);
    return;
  }
  Options = binding.Options;
  TVlnExpression* operands[] = {Left.get(), Right.get(), Low.get()};
  for (TVlnExpression* e : operands)
    if (e && !e->IsLoneValue()) e->Prepare(binding);
  const bool pattern = Kind == SqlPredicate::Like || Kind == SqlPredicate::Has;
  if (pattern) {
    // A pattern or substring is text, whatever it is matched against.
  } else if (Left && !Left->IsLoneValue()) {
    // The left side is the preferred lender, and Borrow does nothing unless it is a lone column.
    // Right is also the upper bound of BETWEEN, with Low the lower.
    Borrow(Right.get(), Left.get());
    Borrow(Low.get(), Left.get());
    for (auto& item : ValueSet) Borrow(item.get(), Left.get());
  } else if (Right && !Right->IsLoneValue()) {
    Borrow(Left.get(), Right.get());
    Borrow(Low.get(), Right.get());
  }
  for (TVlnExpression* e : operands)
    if (e && e->IsLoneValue()) e->Prepare(binding);
  for (auto& item : ValueSet) item->Prepare(binding);
  if (Left && Right && Kind != SqlPredicate::Like && Kind != SqlPredicate::Has) CheckCompatible(Runtime, *Left, *Right);
  if (Left && Low) CheckCompatible(Runtime, *Left, *Low);
  for (auto& item : ValueSet) CheckCompatible(Runtime, *Left, *item);
}

// Does for one operand what a predicate does for its own. bound has to be prepared already: its
// column and type are read here, but it is not bound here.
void VlnSqlPrepareComparedOperand(TVlnExpression& operand, TVlnExpression& bound, TVlnSqlBinding& binding) {
  if (!operand.IsLoneValue()) operand.Prepare(binding);
  if (!bound.IsLoneValue()) Borrow(&operand, &bound);
  if (operand.IsLoneValue()) operand.Prepare(binding);
  CheckCompatible(VlnSqlRuntimeOf(binding), bound, operand);
}

// Binds the predicates of all OR branches, so an unknown column in the last one is raised now and
// not when that branch is first evaluated.
void TVlnSearchCondition::Prepare(TVlnSqlBinding& binding) {
  for (auto& term : Terms)
    for (auto& p : term->Predicates) p->Prepare(binding);
}
