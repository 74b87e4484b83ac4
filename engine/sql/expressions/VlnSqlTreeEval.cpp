// Evaluation of the SQL tree: sums and products left to right through the
// language's value operations, predicates in three-valued logic, AND and OR
// chains by the standard truth tables (independent of operand order).
#include "engine/relations/access/VlnAccessor.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"

void TVlnSimpleFactor::Evaluate(TVlnVariant& value, TVlnSqlPosition& position) {
  switch (Kind) {
    case SqlFactorKind::Function: Function->Evaluate(value, position); break;
    case SqlFactorKind::SubExpression: SubExpression->Evaluate(value, position); break;
    case SqlFactorKind::Literal:
      if (!literalConverted_) {
        VlnSqlLiteralToValue(NameText, Type == kSqlTypeUnknown ? WrittenType : Type, false, Value);
        literalConverted_ = true;
      }
      VlnVarAssign(value, Value);
      break;
    case SqlFactorKind::Column: {
      if (!Accessor) throw EVlnEngine(50, NameText);
      const int16_t status = Accessor->GetFieldData(ColumnNumber, value);
      if (status < 0) throw EVlnEngine(static_cast<int16_t>(-status), NameText);
      if (value.VType == ValueType::None) VlnVarSetNull(value);
      VlnSqlNotePosition(position, ContextPosition);
      break;
    }
    case SqlFactorKind::Parameter:
    case SqlFactorKind::OuterReference:
      if (!Variable) throw EVlnEngine(50, hvAnsiToWide(ParameterName) + NameText);
      if (Variable->Value.VType == ValueType::None)
        throw EVlnEngine(161, u":" + (Variable->ColumnName.empty() ? hvAnsiToWide(Variable->Name) : Variable->ColumnName));
      VlnVarAssign(value, Variable->Value);
      break;
    default: VlnVarClear(value); break;
  }
  ApplySign(value);
}

void TVlnTerm::Evaluate(TVlnVariant& value, TVlnSqlPosition& position) {
  static constexpr int kOperation[] = {2, 3, 4, 5};
  Factors[0]->Evaluate(value, position);
  for (size_t i = 1; i < Factors.size(); ++i) {
    Factors[i]->Evaluate(Scratch, position);
    VlnSqlArithmetic(Runtime, kOperation[Operators[i - 1] & 3], value, Scratch);
  }
}

void TVlnExpression::Evaluate(TVlnVariant& value) {
  TVlnSqlPosition position = kSqlNoPosition;
  Evaluate(value, position);
}

void TVlnExpression::Evaluate(TVlnVariant& value, TVlnSqlPosition& position) {
  Terms[0]->Evaluate(value, position);
  // Most expressions are one term (a column read once a row for an
  // aggregate): they make no value for the rest.
  if (Terms.size() > 1) {
    TVlnVariant rest;
    for (size_t i = 1; i < Terms.size(); ++i) {
      Terms[i]->Evaluate(rest, position);
      VlnSqlArithmetic(Runtime, Operators[i - 1] == 0 ? 0 : 1, value, rest);
    }
  }
  if (value.VType == ValueType::None) throw EVlnEngine(161, GetSqlText());
  const uint16_t wanted = VlnSqlValueTypeOf(Type);
  if (wanted != ValueType::None && wanted != ValueType::Null && wanted != ValueType::Bytes && !VlnVarIsNull(value) &&
      value.VType != wanted)
    VlnSqlConvert(Runtime, value, wanted);
}

// ---- predicates ---------------------------------------------------------------------------

uint8_t TVlnBooleanFactor::Compare(uint8_t kind, const TVlnVariant& left, const TVlnVariant& right) const {
  const bool partial = (Options & kSqlPartialCompare) != 0;
  if (kind == SqlPredicate::EqualOrBothNull && VlnVarIsNull(left) && VlnVarIsNull(right)) return kSqlTrue;
  const int c = VlnSqlCompare(Runtime, left, right, partial);
  if (c == 0) return kSqlUnknown;
  switch (kind) {
    case SqlPredicate::Equal:
    case SqlPredicate::EqualOrBothNull: return c == 2;
    case SqlPredicate::NotEqual: return c != 2;
    case SqlPredicate::Less: return c == 1;
    case SqlPredicate::LessEqual: return c <= 2;
    case SqlPredicate::Greater: return c == 3;
    case SqlPredicate::GreaterEqual: return c >= 2;
    default: return kSqlFalse;
  }
}

namespace {

std::u16string TextOf(const TVlnVariant& v) {
  if (VlnVarIsNull(v) || v.VType == ValueType::None) return std::u16string();
  if (v.VType == ValueType::String) return v.Str;
  return hvAnsiToWide(VlnVarToStr(v));
}

}  // namespace

bool TVlnBooleanFactor::LikeMatches() const {
  const std::u16string text = TextOf(LeftValue), pattern = TextOf(RightValue);
  // Letter case never counts, in every clause alike (the engine's default).
  if (Options & kSqlLanguageWildcards) return VlnLikeMatchW(text, pattern, false, Escape, u'*', 0);
  return VlnLikeMatchW(text, pattern, false, u'_', u'%', Escape);
}

uint8_t TVlnBooleanFactor::EvaluateThreeValued(TVlnSqlPosition& position) {
  uint8_t result = kSqlFalse;
  if (Nested) {
    result = Nested->EvaluateThreeValued(position);
  } else {
    Left->Evaluate(LeftValue, position);
    switch (Kind) {
      case SqlPredicate::IsNull: result = VlnVarIsNull(LeftValue); break;
      case SqlPredicate::IsNotNull: result = !VlnVarIsNull(LeftValue); break;
      case SqlPredicate::Between:
        Right->Evaluate(RightValue, position);
        result = Compare(SqlPredicate::LessEqual, LeftValue, RightValue);
        if (result != kSqlFalse) {
          Low->Evaluate(RightValue, position);
          const uint8_t low = Compare(SqlPredicate::GreaterEqual, LeftValue, RightValue);
          result = low == kSqlFalse ? kSqlFalse : (result == kSqlTrue && low == kSqlTrue ? kSqlTrue : kSqlUnknown);
        }
        break;
      case SqlPredicate::Like:
        Right->Evaluate(RightValue, position);
        result = LikeMatches();
        break;
      case SqlPredicate::Has: {
        Right->Evaluate(RightValue, position);
        const std::u16string text = TextOf(LeftValue), part = TextOf(RightValue);
        result = !part.empty() && text.find(part) != std::u16string::npos;
        break;
      }
      case SqlPredicate::In: {
        bool nullSeen = VlnVarIsNull(LeftValue);
        for (auto& item : ValueSet) {
          item->Evaluate(RightValue, position);
          const uint8_t r = Compare(SqlPredicate::Equal, LeftValue, RightValue);
          if (r == kSqlTrue) {
            result = kSqlTrue;
            break;
          }
          if (r == kSqlUnknown) nullSeen = true;
        }
        if (result != kSqlTrue) result = nullSeen && !ValueSet.empty() ? kSqlUnknown : kSqlFalse;
        break;
      }
      default:
        if (Kind < SqlPredicate::IsNull || Kind > SqlPredicate::GreaterEqual) throw EVlnEngine(50, GetSqlText());
        Right->Evaluate(RightValue, position);
        result = Compare(Kind, LeftValue, RightValue);
        break;
    }
  }
  if (Not && result != kSqlUnknown) result = result == kSqlTrue ? kSqlFalse : kSqlTrue;
  return result;
}

uint8_t TVlnSearchCondition::EvaluateThreeValued(TVlnSqlPosition& position) {
  // A false predicate decides its AND chain, a true term its OR chain, on
  // the tables that one read; any other outcome depends on everything read.
  TVlnSqlPosition all = kSqlNoPosition;
  bool anyUnknown = false;
  for (auto& term : Terms) {
    uint8_t termResult = kSqlTrue;
    TVlnSqlPosition termAt = kSqlNoPosition;
    for (auto& p : term->Predicates) {
      TVlnSqlPosition own = kSqlNoPosition;
      const uint8_t r = p->EvaluateThreeValued(own);
      if (r == kSqlFalse) {
        termResult = kSqlFalse;
        termAt = own;
        break;
      }
      if (r == kSqlUnknown) termResult = kSqlUnknown;
      VlnSqlNotePosition(termAt, own);
    }
    if (termResult == kSqlTrue) {
      VlnSqlNotePosition(position, termAt);
      return kSqlTrue;
    }
    if (termResult == kSqlUnknown) anyUnknown = true;
    VlnSqlNotePosition(all, termAt);
  }
  VlnSqlNotePosition(position, all);
  return anyUnknown ? kSqlUnknown : kSqlFalse;
}

TVlnSqlPosition TVlnSearchCondition::Evaluate() {
  TVlnSqlPosition position = kSqlNoPosition;
  return EvaluateThreeValued(position) == kSqlTrue ? -1 : position;
}
