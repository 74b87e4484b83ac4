// The condition evaluator of the solver: or, and, not and comparisons over
// condition code, three-valued (0 true, 1 false, 2 unknown) by the truth
// tables of the mode, with the skip markers it inserts into the code on the
// first evaluation so that later evaluations pass over decided right-hand
// sides.  A comparison with null is unknown; so is a bare null value.
//
// Invariant: markers never change a result.  In analysis mode (0) nothing is
// skipped, and an or at the top level clears the current accessor's range.
#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnCollation.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/functions/VlnStringFunctions.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/values/VlnConditionTruth.h"
#include "language/values/VlnValueComparison.h"
#include "language/values/VlnValueConversion.h"
#include "language/values/VlnValueHelpers.h"

namespace {
bool Analysis(uint8_t mode) { return mode == 0; }
}  // namespace

bool TVlnCoreSolver::SkipRightOperand(bool decided, uint8_t& result,
                                      uint8_t (TVlnCoreSolver::*level)(int, uint8_t&, uint8_t&), int depth,
                                      uint8_t& low, uint8_t& high, bool isOr) {
  const int32_t markerPosition = position_;
  bool present = false;
  uint16_t distance = 0;
  if (VlnReadSkipField(*code_, position_, present, distance) != 0) {
    Fail(41);
    result = vtUnknown;
    return true;
  }
  if (present && !Analysis(mode_) && decided) {
    position_ += distance;
    return true;
  }
  const int32_t start = position_;
  ++RightOperandsEvaluated;
  uint8_t low2 = zeroPosition_, high2 = zeroPosition_;
  const uint8_t right = (this->*level)(depth, low2, high2);
  const bool analysis = Analysis(mode_);
  const auto a = static_cast<TVlnTruth>(result), b = static_cast<TVlnTruth>(right);
  result = isOr ? VlnTruthOr(a, b, analysis) : VlnTruthAnd(a, b, analysis);
  if (isOr) {
    low = std::max(low, low2);
    high = std::min(high, high2);
  } else {
    const uint8_t l = std::min(low, low2), h = std::max(low, low2);
    low = l;
    high = h;
  }
  if (!present && !Failed() && condCode_ && code_ == condCode_) {
    const size_t length = static_cast<size_t>(position_ - start);
    // The code changes: forms kept for its old bytes no longer apply.
    if (kept_ && keptCode_ == condCode_) kept_->Stable = false;
    if (VlnInsertSkipField(*condCode_, markerPosition, length) == 0) position_ += 3;
  }
  return false;
}

uint8_t TVlnCoreSolver::CondOr(int depth, uint8_t& low, uint8_t& high) {
  uint8_t result = CondAnd(depth, low, high);
  while (!Failed() && Accept(CodeByte::Or)) {
    if (Analysis(mode_) && depth == 0 && IndexAnalysis()) {
      if (TVlnDbContext* context = GetDbContext())
        if (TVlnAccessor* accessor = context->GetCurrentAccessor()) accessor->ClearRange();
      SetIndexAnalysis(false);
      // No range restricts the index any more: the score says so.
      rangeScore_ = 0;
    }
    SkipRightOperand(result == vtTrue, result, &TVlnCoreSolver::CondAnd, depth, low, high, true);
  }
  return result;
}

uint8_t TVlnCoreSolver::CondAnd(int depth, uint8_t& low, uint8_t& high) {
  uint8_t result = CondNot(depth, low, high);
  while (!Failed() && Accept(CodeByte::Comma))
    SkipRightOperand(result == vtFalse, result, &TVlnCoreSolver::CondNot, depth, low, high, false);
  return result;
}

uint8_t TVlnCoreSolver::CondNot(int depth, uint8_t& low, uint8_t& high) {
  if (depth > kMaxDepth) {
    Fail(60);
    return vtUnknown;
  }
  if (Accept(CodeByte::Not)) {
    const uint8_t inner = CondNot(depth + 1, low, high);
    std::swap(low, high);
    return VlnTruthNot(static_cast<TVlnTruth>(inner), Analysis(mode_));
  }
  if (Accept(CodeByte::OpenParen)) {
    const uint8_t inner = CondOr(depth + 1, low, high);
    if (!Failed()) Expect(CodeByte::CloseParen);
    return Failed() ? static_cast<uint8_t>(vtUnknown) : inner;
  }
  return CondComparison(depth, low, high);
}

uint8_t TVlnCoreSolver::CondComparison(int depth, uint8_t& low, uint8_t& high) {
  // The range candidate: a field of the current table followed directly by
  // an ordered operator.
  int candidate = 0;
  if (Analysis(mode_) && Peek(CodeByte::Field) && position_ + 4 <= static_cast<int32_t>(code_->size())) {
    const auto at = [&](int32_t p) { return static_cast<uint8_t>((*code_)[p - 1]); };
    TVlnDbContext* context = GetDbContext();
    const uint8_t op = at(position_ + 4);
    if (context && at(position_ + 1) == context->GetCurrentTable() && op >= CodeByte::RangeFrom && op <= 136)
      candidate = at(position_ + 2) | (at(position_ + 3) << 8);
  }
  const uint8_t single = SingleOperand;
  SingleOperand = 0;
  highest_ = 0;
  TVlnVariant left, right, second;
  ConditionOperand(left);
  int reach = highest_;
  uint8_t op = 139;
  uint8_t result = vtUnknown;
  bool rightReadsTables = false;
  if (!Failed() && code_ && position_ <= static_cast<int32_t>(code_->size())) {
    const uint8_t next = static_cast<uint8_t>((*code_)[position_ - 1]);
    if (next >= CodeByte::RangeFrom && next <= 139) {
      ++position_;
      op = next;
    }
  }
  TVlnValueScope scope = Scope();
  const int flags = services_.CompareOptions();
  auto compare = [&](const TVlnVariant& a, const TVlnVariant& b, int f) {
    if (a.VType == ValueType::None || b.VType == ValueType::None) return -44;
    return VlnCompareVariants(scope, a, b, f);
  };
  if (!Failed() && op == CodeByte::In) {
    if (Accept(CodeByte::All)) {
      if (left.VType != ValueType::String && !VlnVarIsNull(left)) {
        Fail(44, vln_values::TypeNameW(left.VType) + u"->String");
      } else {
        highest_ = std::max(highest_, 1);
        TVlnDbContext* context = GetDbContext();
        result = (!VlnVarIsNull(left) && context && AllFieldsMatch(context->GetCurrentTable(), left.Str)) ? vtTrue
                                                                                                          : vtFalse;
      }
    } else if (Accept(CodeByte::ValueList)) {
      TVlnCode list;
      if (VlnReadCodeLong(*code_, position_, list) != 0) {
        Fail(41);
      } else {
        const bool found = ValueListContains(left, list);
        if (!Failed()) result = (found && !Analysis(mode_)) ? vtTrue : vtFalse;
      }
    } else {
      Fail(56, u"[");
    }
  } else if (!Failed() && op != 139) {
    highest_ = 0;
    ConditionOperand(right);
    rightReadsTables = highest_ != 0;
    reach = std::max(reach, highest_);
    if (!Failed() && op == CodeByte::RangeFrom) {
      if (!Accept(CodeByte::LessEqual)) {
        Fail(48);
      } else {
        highest_ = 0;
        ConditionOperand(second);
        rightReadsTables = rightReadsTables || highest_ != 0;
        reach = std::max(reach, highest_);
      }
    }
    if (!Failed()) {
      const bool anyNull = VlnVarIsNull(left) || VlnVarIsNull(right) ||
                           (op == CodeByte::RangeFrom && VlnVarIsNull(second));
      switch (op) {
        case CodeByte::RangeFrom: {
          const int lower = anyNull ? 0 : compare(left, right, 0);
          const int upper = anyNull ? 0 : compare(left, second, 0);
          if (lower < 0 || upper < 0)
            FailStatus(std::min(lower, upper));
          else
            result = VlnTruthOfBetween(lower, upper);
          break;
        }
        case CodeByte::Contains:
        case CodeByte::Like:
        case CodeByte::Similar:
        case 137:
          if (anyNull) {
            result = vtUnknown;
          } else if (left.VType != ValueType::String || right.VType != ValueType::String || op == 137) {
            Fail(45, std::u16string(1, static_cast<char16_t>(op)));
          } else if (op == CodeByte::Contains) {
            result = left.Str.find(right.Str) != std::u16string::npos ? vtTrue : vtFalse;
          } else if (op == CodeByte::Like) {
            result = VlnLikeMatchW(left.Str, right.Str, false, u'?', u'*', 0) ? vtTrue : vtFalse;
          } else {
            result = VlnFnSoundex(left.Str) == VlnFnSoundex(right.Str) ? vtTrue : vtFalse;
          }
          break;
        default: {
          const int c = anyNull ? 0 : compare(left, right, flags);
          if (c < 0)
            FailStatus(c);
          else if (op < CodeByte::Less || op > CodeByte::Greater)
            Fail(45, std::u16string(1, static_cast<char16_t>(op)));
          else
            result = VlnTruthOfComparison(static_cast<TVlnWordToken>(op), c);
          break;
        }
      }
    }
  } else if (!Failed()) {
    if (VlnVarIsNull(left)) {
      result = vtUnknown;
    } else {
      TVlnVariant zero;
      VlnVarSetDefault(zero, left.VType);
      const int c = compare(left, zero, 1);
      if (c < 0 && left.VType != ValueType::String)
        result = vtTrue;  // values without an order (objects) count by presence
      else
        result = c == kVlnCompareEqual ? vtFalse : vtTrue;
      if (left.VType == ValueType::String) result = left.Str.empty() ? vtFalse : vtTrue;
    }
  }
  SingleOperand = single;
  const uint8_t r = static_cast<uint8_t>(std::min(reach, 255));
  if (Failed()) {
    low = r;
    high = zeroPosition_;
    return vtUnknown;
  }
  if (error_ < 0) error_ = 0;
  if (result == vtTrue) {
    low = zeroPosition_;
    high = r;
  } else {
    low = r;
    high = zeroPosition_;
  }
  if (Analysis(mode_) && IndexAnalysis() && candidate != 0 && depth == 0 && !rightReadsTables && op != 139)
    AnalyseRange(candidate, op, right, second);
  return result;
}

bool TVlnCoreSolver::ValueListContains(const TVlnVariant& left, const TVlnCode& list) {
  const TVlnCode* savedCode = code_;
  const int32_t savedPosition = position_;
  code_ = &list;
  position_ = 1;
  bool found = false;
  TVlnValueScope scope = Scope();
  while (!Failed() && position_ <= static_cast<int32_t>(list.size())) {
    TVlnVariant element;
    SimpleExpression(element);
    if (Failed()) break;
    if (!found && !VlnVarIsNull(left) && !VlnVarIsNull(element) && element.VType != ValueType::None) {
      const int c = VlnCompareVariants(scope, left, element, 0);
      if (c < 0) {
        FailStatus(c);
        break;
      }
      if (c == kVlnCompareEqual) {
        found = true;
        if (!Analysis(mode_)) break;
      }
    }
    if (!Accept(CodeByte::Comma)) break;
  }
  code_ = savedCode;
  position_ = savedPosition;
  return found;
}

bool TVlnCoreSolver::AllFieldsMatch(int slot, const std::u16string& text) {
  TVlnAccessor* accessor = GetAccessor(slot);
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation) return false;
  for (int column = 1; column <= relation->ColumnCount(); ++column) {
    TVlnVariant value;
    if (accessor->GetFieldData(column, value) < 0) continue;
    if (value.VType == ValueType::String && !VlnVarIsNull(value) &&
        VlnLikeMatchW(value.Str, text, false, u'?', u'*', 0))
      return true;
  }
  return false;
}

namespace {

std::u16string TextOfValue(const TVlnVariant& v) {
  if (v.VType == ValueType::String) return v.Str;
  const std::string text = VlnVarToStr(v);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

// Key ranges from one comparison of a column of the current table's index
// with values that read no table: the bounds as texts that the accessor
// turns into keys, the remaining key parts filled lowest (lower bound) or
// highest (upper bound).
void TVlnCoreSolver::AnalyseRange(int column, uint8_t op, const TVlnVariant& first, const TVlnVariant& second) {
  TVlnDbContext* context = GetDbContext();
  TVlnAccessor* accessor = context ? context->GetCurrentAccessor() : nullptr;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation || accessor->OrderKind() != kOrderIndex) return;
  if (!relation->EnsureIndexOpen(accessor->IndexNo(), true)) return;
  TVlnIndexFile* index = relation->GetIndex(accessor->IndexNo());
  if (!index || !index->IsOpen() || index->IsExpression()) return;
  const TVlnKeyDescriptor& key = index->Descriptor();
  const uint16_t part0 = key.Column(0), part1 = key.Column(1);
  const bool firstPart = (part0 & 0x7FFF) == column;
  const bool secondPart = rangeScore_ == 4 && part1 != 0 && (part1 & 0x7FFF) == column;
  if (!firstPart && !secondPart) return;
  const uint16_t columnType = VlnValueTypeOfCode(relation->ColumnType(column));
  const int flags = services_.CompareOptions();
  const bool text = columnType == ValueType::String;
  if (text && (flags & kCompareCaseSensitive)) return;
  const bool wildcards = (flags & kCompareTrailingWildcard) != 0;
  TVlnValueScope scope = Scope();
  std::u16string savedText = ErrorText;
  auto convert = [&](const TVlnVariant& v, std::u16string& out) {
    TVlnVariant converted;
    if (VlnVarIsNull(v) || VlnConvertValue(scope, converted, v, true, columnType) < 0 || VlnVarIsNull(converted))
      return false;
    out = TextOfValue(converted);
    return true;
  };
  std::u16string value, upperValue, lower, upper;
  if (!convert(first, value)) {
    ErrorText = savedText;
    return;
  }
  const int partLength = key.Length(secondPart ? 1 : 0);
  const auto highFilled = [&](std::u16string prefix) {
    const int fill = std::max(0, partLength - static_cast<int>(prefix.size()));
    prefix.append(static_cast<size_t>(std::min(fill, 255)), u'\x7f');
    return prefix;
  };
  const auto dropStar = [&](std::u16string v) {
    if (text && wildcards && !v.empty() && v.back() == u'*') v.pop_back();
    return v;
  };
  uint8_t kind = 0;
  switch (op) {
    case CodeByte::RangeFrom:
      if (!convert(second, upperValue)) break;
      lower = value;
      upper = upperValue;
      kind = 2;
      break;
    case CodeByte::Less:
      upper = dropStar(value);
      kind = 1;
      break;
    case CodeByte::LessEqual:
      upper = text && wildcards ? highFilled(dropStar(value)) : dropStar(value);
      kind = 1;
      break;
    case CodeByte::GreaterEqual:
      lower = dropStar(value);
      kind = 1;
      break;
    case CodeByte::Greater:
      lower = text && wildcards ? highFilled(dropStar(value)) : dropStar(value);
      kind = 1;
      break;
    case CodeByte::Equal:
      if (text && wildcards && !value.empty() && value.back() == u'*') {
        value.pop_back();
        lower = value;
        upper = highFilled(value);
        kind = 3;
      } else {
        lower = upper = value;
        kind = 4;
      }
      break;
    case CodeByte::Like: {
      if (!text) break;
      std::u16string stops = u"*?";
      if (services_.CaretOption()) stops += u'^';
      const size_t cut = value.find_first_of(stops);
      if (cut == std::u16string::npos) {
        lower = upper = value;
        kind = 4;
      } else if (cut > 0) {
        lower = value.substr(0, cut);
        upper = highFilled(lower);
        kind = 3;
      }
      break;
    }
    case CodeByte::Similar:
      if (!text || value.empty()) break;
      lower = value.substr(0, 1);
      upper = highFilled(lower);
      kind = 3;
      break;
    default:
      break;
  }
  ErrorText = savedText;
  if (kind == 0) return;
  if (firstPart) {
    if (part0 & 0x8000) std::swap(lower, upper);
    // The comparisons of one condition are joined by "and" here (an "or"
    // ends the analysis): a one-sided bound keeps the other side that an
    // earlier one-sided comparison of the same column set, so that
    // "Nummer >= 40 and Nummer <= 45" reads only the keys from 40 to 45.
    if (kind == 1 && rangeScore_ == 1 && rangeColumn_ == column) {
      if (lower.empty()) lower = rangeLower_;
      if (upper.empty()) upper = rangeUpper_;
      if (!lower.empty() && !upper.empty()) kind = 2;
    } else if (kind == 1 && rangeScore_ > 1) {
      return;  // a range bounded on both sides already reads less
    }
    if (accessor->SetRangeText(accessor->IndexNo(), lower, 1, upper) != 0) {
      accessor->ClearRange();
      return;
    }
    rangeFirstValue_ = kind == 4 ? lower : std::u16string();
    rangeLower_ = lower;
    rangeUpper_ = upper;
    rangeColumn_ = column;
    rangeScore_ = kind;
    return;
  }
  // The second key part after an exact first one.
  if (part1 & 0x8000) std::swap(lower, upper);
  const std::u16string prefix = rangeFirstValue_ + u",";
  if (accessor->SetRangeText(accessor->IndexNo(), lower.empty() ? rangeFirstValue_ : prefix + lower, lower.empty() ? 1 : 2,
                             upper.empty() ? rangeFirstValue_ : prefix + upper) != 0)
    return;
  rangeScore_ = static_cast<uint8_t>(rangeScore_ + kind);
}
