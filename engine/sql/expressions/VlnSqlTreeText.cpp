// The SQL text and the native condition text of the expression tree.
//
// SQL text parses back into an equal tree: string literals double their
// quotes, date, time and timestamp literals keep their keyword, names that
// are no plain identifier are quoted.  Native text means what the SQL
// means or is refused with error 44: a parameter is written as its value,
// a LIKE pattern only where the language's wildcards say the same.
#include <string>

#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlKeywords.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnTextHelpers.h"
#include "foundation/hvCodePage.h"

namespace {

std::u16string Quoted(const std::u16string& text, char16_t quote) {
  std::u16string out(1, quote);
  for (char16_t c : text) {
    out += c;
    if (c == quote) out += c;
  }
  out += quote;
  return out;
}

bool IsPlainName(const std::u16string& name) {
  if (name.empty() || !SqlIsIdentifierStart(name[0])) return false;
  for (char16_t c : name)
    if (!SqlIsIdentifierChar(c)) return false;
  uint8_t group = 0, token = 0;
  return SqlFindReservedWord(name) < 0 && SqlFindFunction(name) == 0 && SqlFindTypeName(name) == 0 &&
         !TSqlParser::IsEngineFunction(name, group, token) && TSqlParser::FindAggregateClass(name) == 0;
}

std::u16string NameSql(const std::u16string& name) {
  return IsPlainName(name) ? name : Quoted(name, u'"');
}

// A column reference: qualifier and column each as a name.  The parser
// takes a final ".dat" off a qualifier, so one that ends so gets it twice.
std::u16string ColumnSql(const std::u16string& text, size_t qualifierLength) {
  if (qualifierLength == 0) return NameSql(text);
  std::u16string qualifier = text.substr(0, qualifierLength);
  if (qualifier.ends_with(u".dat")) qualifier += u".dat";
  return NameSql(qualifier) + u"." + NameSql(text.substr(qualifierLength + 1));
}

const char16_t* SqlKindName(uint8_t kind) {
  switch (kind) {
    case SqlPredicate::Equal: return u"=";
    case SqlPredicate::NotEqual: return u"<>";
    case SqlPredicate::Less: return u"<";
    case SqlPredicate::LessEqual: return u"<=";
    case SqlPredicate::Greater: return u">";
    case SqlPredicate::GreaterEqual: return u">=";
    case SqlPredicate::Between: return u"BETWEEN";
    case SqlPredicate::Like: return u"LIKE";
    case SqlPredicate::Has: return u"HAS";
    case SqlPredicate::Contains: return u"CONTAINS";
    case SqlPredicate::FullTextRank: return u"FULLTEXTRANK";
    default: return u"";
  }
}

// The native text of a value, as a literal the coder reads.
std::u16string NativeValue(const TVlnVariant& value) {
  switch (value.VType) {
    case ValueType::Null:
    case ValueType::None: return u"null";
    case ValueType::String: return VlnQuoteLiteralW(value.Str);
    default: return hvAnsiToWide(VlnVarToStr(value));
  }
}

}  // namespace

std::u16string VlnSqlNameText(const std::u16string& name) { return NameSql(name); }

void TVlnFactor::ApplySign(TVlnVariant& value) const {
  if (Sign == 1 && !VlnVarIsNull(value)) VlnVarNegate(value);
}

std::u16string TVlnFactor::SignText() const { return Sign == 1 ? u"-" : Sign == 2 ? u"+" : u""; }

// ---- SQL text -------------------------------------------------------------------

std::u16string TVlnSimpleFactor::GetSqlText() const {
  std::u16string text = SignText();
  switch (Kind) {
    case SqlFactorKind::Function: return text + Function->GetSqlText();
    case SqlFactorKind::SubExpression: return text + u"(" + SubExpression->GetSqlText() + u")";
    case SqlFactorKind::Literal:
      switch (WrittenType) {
        case kSqlTypeNull: return text + u"NULL";
        case 6: return text + u"DATE " + Quoted(NameText, u'\'');
        case 13: return text + u"TIME " + Quoted(NameText, u'\'');
        case 17: return text + u"TIMESTAMP " + Quoted(NameText, u'\'');
        case 1: case 7: case 8: case 11: case 18: case 19: return text + Quoted(NameText, u'\'');
        default: return text + NameText;
      }
    case SqlFactorKind::Column: return text + ColumnSql(NameText, QualifierLength);
    case SqlFactorKind::Parameter: return text + u":" + hvAnsiToWide(ParameterName);
    case SqlFactorKind::OuterReference:
      return text + (NameText.empty() && Variable ? NameSql(hvAnsiToWide(Variable->Name))
                                                  : ColumnSql(NameText, QualifierLength));
    default: return text;
  }
}

std::u16string TVlnExpression::GetSqlText() const {
  static const char16_t* const kTermOps[] = {u"*", u"/", u" DIV ", u" MOD "};
  std::u16string text;
  for (size_t t = 0; t < Terms.size(); ++t) {
    if (t > 0) text += Operators[t - 1] == 0 ? u" + " : u" - ";
    const TVlnTerm& term = *Terms[t];
    for (size_t f = 0; f < term.Factors.size(); ++f) {
      if (f > 0) text += kTermOps[term.Operators[f - 1] & 3];
      text += term.Factors[f]->GetSqlText();
    }
  }
  return text;
}

std::u16string TVlnBooleanFactor::GetSqlText() const {
  std::u16string text = Not ? u"NOT " : u"";
  if (Nested) return text + u"(" + Nested->GetSqlText() + u")";
  const std::u16string left = Left ? Left->GetSqlText() : std::u16string();
  switch (Kind) {
    case SqlPredicate::IsNull: return text + left + u" IS NULL";
    case SqlPredicate::IsNotNull: return text + left + u" IS NOT NULL";
    case SqlPredicate::EqualOrBothNull: {
      const std::u16string right = Right->GetSqlText();
      return text + u"(" + left + u" = " + right + u" OR " + left + u" IS NULL AND " + right + u" IS NULL)";
    }
    case SqlPredicate::In: {
      text += left + u" IN (";
      for (size_t i = 0; i < ValueSet.size(); ++i) text += (i ? u", " : u"") + ValueSet[i]->GetSqlText();
      return text + u")";
    }
    case SqlPredicate::Between:
      return text + left + u" BETWEEN " + Low->GetSqlText() + u" AND " + Right->GetSqlText();
    default: break;
  }
  text += left + u" " + SqlKindName(Kind) + u" " + (Right ? Right->GetSqlText() : std::u16string());
  if (Kind == SqlPredicate::Like && Escape) text += u" ESCAPE " + Quoted(std::u16string(1, Escape), u'\'');
  return text;
}

std::u16string TVlnSearchCondition::GetSqlText() const {
  std::u16string text;
  for (size_t t = 0; t < Terms.size(); ++t) {
    if (t > 0) text += u" OR ";
    const auto& predicates = Terms[t]->Predicates;
    for (size_t p = 0; p < predicates.size(); ++p) text += (p ? u" AND " : u"") + predicates[p]->GetSqlText();
  }
  return text;
}

// ---- native text -----------------------------------------------------------------

std::u16string TVlnSimpleFactor::NativeLiteral() {
  if (Type == kSqlTypeNull || WrittenType == kSqlTypeNull) return u"null";
  if (VlnSqlIsStringType(Type) || Type == 11) return VlnQuoteLiteralW(NameText);
  if (NameText.empty()) return u"null";
  // A number as written reads back as the same value; its shortest text
  // form might not.
  if (Type == WrittenType && (Type == 20 || Type == 3)) return NameText;
  if (!literalConverted_) {
    VlnSqlLiteralToValue(NameText, Type == kSqlTypeUnknown ? WrittenType : Type, false, Value);
    literalConverted_ = true;
  }
  return NativeValue(Value);
}

std::u16string TVlnSimpleFactor::GetNativeText() {
  std::u16string text = SignText();
  switch (Kind) {
    case SqlFactorKind::Function: return text + Function->GetNativeText();
    case SqlFactorKind::SubExpression: return text + u"(" + SubExpression->GetNativeText() + u")";
    case SqlFactorKind::Literal: return text + NativeLiteral();
    case SqlFactorKind::Column: return text + u"${" + NameText + u"}";
    case SqlFactorKind::Parameter:
    case SqlFactorKind::OuterReference:
      // The language has no parameters: the value the SQL would read now.
      if (!Variable || Variable->Value.VType == ValueType::None)
        throw EVlnEngine(44, u":" + hvAnsiToWide(Variable ? Variable->Name : ParameterName));
      return text + NativeValue(Variable->Value);
    default: return text;
  }
}

std::u16string TVlnExpression::GetNativeText() {
  static const char16_t* const kTermOps[] = {u" * ", u" / ", u" div ", u" mod "};
  std::u16string text;
  for (size_t t = 0; t < Terms.size(); ++t) {
    if (t > 0) text += Operators[t - 1] == 0 ? u" + " : u" - ";
    TVlnTerm& term = *Terms[t];
    for (size_t f = 0; f < term.Factors.size(); ++f) {
      if (f > 0) text += kTermOps[term.Operators[f - 1] & 3];
      text += term.Factors[f]->GetNativeText();
    }
  }
  return text;
}

namespace {

// A LIKE pattern in the language's wildcards; refused where the language
// would read a character as a wildcard that SQL takes literally.
std::u16string NativePattern(TVlnExpression& pattern, char16_t escape) {
  const TVlnFactor* lone = pattern.LoneFactor();
  const auto* literal = dynamic_cast<const TVlnSimpleFactor*>(lone);
  if (!literal || !literal->IsLiteral() || escape || literal->Sign)
    throw EVlnEngine(44, u"LIKE " + pattern.GetSqlText());
  std::u16string text;
  for (char16_t c : literal->NameText) {
    if (c == u'*' || c == u'?') throw EVlnEngine(44, u"LIKE " + pattern.GetSqlText());
    text += c == u'%' ? u'*' : c == u'_' ? u'?' : c;
  }
  return VlnQuoteLiteralW(text);
}

// A literal or a parameter with a value, neither of them NULL.
bool IsNonNullValue(const TVlnExpression& e) {
  const auto* f = dynamic_cast<const TVlnSimpleFactor*>(e.LoneFactor());
  if (!f) return false;
  if (f->IsLiteral()) return f->WrittenType != kSqlTypeNull && f->Type != kSqlTypeNull;
  if (f->IsParameter() || f->IsOuterReference())
    return f->Variable && !VlnVarIsNull(f->Variable->Value) && f->Variable->Value.VType != ValueType::None;
  return false;
}

// LIKE and HAS read a NULL as the empty text (they are never unknown); the
// language's do not, but its text routines read a NULL as empty.
std::u16string NullAsEmpty(const TVlnExpression& e, const std::u16string& text) {
  const auto* f = dynamic_cast<const TVlnSimpleFactor*>(e.LoneFactor());
  if (f && f->IsColumn() && f->Accessor && !f->Nullable) return text;
  if (IsNonNullValue(e)) return text;
  return u"LeftStr(" + text + u", Length(" + text + u"))";
}

}  // namespace

std::u16string TVlnBooleanFactor::GetNativeText() {
  std::u16string body;
  if (Nested) {
    body = u"(" + Nested->GetNativeText() + u")";
  } else if (Kind == SqlPredicate::Exists) {
    body = u"Exists(1)";
  } else {
    // The language reads a "(" that opens a condition as a nested
    // condition, as SQL does: a sign keeps it an operand.
    std::u16string left = Left->GetNativeText();
    if (!left.empty() && left[0] == u'(') left = u"+" + left;
    switch (Kind) {
      case SqlPredicate::IsNull: body = u"IsUndef(" + left + u")"; break;
      case SqlPredicate::IsNotNull: body = u"NOT IsUndef(" + left + u")"; break;
      case SqlPredicate::EqualOrBothNull: {
        const std::u16string right = Right->GetNativeText();
        body = u"((" + left + u" = " + right + u") OR (IsUndef(" + left + u") AND IsUndef(" + right + u")))";
        break;
      }
      case SqlPredicate::In: {
        // The language's list test is false, not unknown, for a NULL on
        // the left: it serves only where no NULL can take part.
        const auto* column = dynamic_cast<const TVlnSimpleFactor*>(Left->LoneFactor());
        bool listForm = column && column->IsColumn() && column->Accessor && !column->Nullable;
        for (const auto& item : ValueSet) listForm = listForm && IsNonNullValue(*item);
        if (listForm) {
          body = left + u" in [";
          for (size_t i = 0; i < ValueSet.size(); ++i) body += (i ? u", " : u"") + ValueSet[i]->GetNativeText();
          body += u"]";
        } else {
          body = u"(";
          for (size_t i = 0; i < ValueSet.size(); ++i)
            body += (i ? u" OR " : u"") + left + u" = " + ValueSet[i]->GetNativeText();
          body += u")";
        }
        break;
      }
      case SqlPredicate::Between: {
        // The language's range form is unknown when a bound is NULL even
        // where the other bound already decides; only with two bounds that
        // cannot be NULL does it say what SQL says.
        const std::u16string low = Low->GetNativeText(), high = Right->GetNativeText();
        if (IsNonNullValue(*Low) && IsNonNullValue(*Right))
          body = left + u" VON " + low + u" BIS " + high;
        else
          body = u"(" + left + u" >= " + low + u" AND " + left + u" <= " + high + u")";
        break;
      }
      case SqlPredicate::Like: body = NullAsEmpty(*Left, left) + u" LIKE " + NativePattern(*Right, Escape); break;
      case SqlPredicate::Has:
        body = NullAsEmpty(*Left, left) + u" HAS " + NullAsEmpty(*Right, Right->GetNativeText());
        break;
      default: body = left + u" " + SqlKindName(Kind) + u" " + Right->GetNativeText(); break;
    }
  }
  return Not ? u"NOT (" + body + u")" : body;
}

std::u16string TVlnSearchCondition::GetNativeText() {
  std::u16string text;
  for (size_t t = 0; t < Terms.size(); ++t) {
    if (t > 0) text += u" OR ";
    auto& predicates = Terms[t]->Predicates;
    const bool group = Terms.size() > 1 && predicates.size() > 1;
    if (group) text += u"(";
    for (size_t p = 0; p < predicates.size(); ++p) text += (p ? u" AND " : u"") + predicates[p]->GetNativeText();
    if (group) text += u")";
  }
  return text;
}
