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
// In this mode right operands are evaluated even when the left side has decided the result, so
// that CondComparison also meets the comparisons behind it and can offer them to AnalyseRange.
bool Analysis(uint8_t mode) { return mode == 0; }
}  // namespace

// Joins one right operand of an and/or chain to the result so far, or passes over it. The level
// argument is the parser for the operand: CondAnd for an or, CondNot for an and. The result is
// true when the operand was not evaluated, either skipped or stopped by an unreadable marker.
// RunCondition joins truths and low/high the same way on its own stack, so a change to the joining
// here belongs there too.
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
  // A decided operand without a marker still has to be evaluated once, because its end is not
  // known before position_ has run through it. With a marker, distance leads straight to that end.
  if (present && !Analysis(mode_) && decided) {
    position_ += distance;
    return true;
  }
  // Taken after the marker has been read, so the length computed below covers the operand alone.
  // It includes markers that nested conditions inserted into the operand meanwhile, because those
  // moved position_ as well.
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
  // Only the condition's own code may grow. While a value list is being read, code_ points at the
  // list, and a marker must not go there. A failed operand has no reliable end and gets no marker.
  if (!present && !Failed() && condCode_ && code_ == condCode_) {
    const size_t length = static_cast<size_t>(position_ - start);
    // The code changes: forms kept for its old bytes no longer apply.
    if (kept_ && keptCode_ == condCode_) kept_->Stable = false;
    // A marker takes three bytes in front of the operand, so the current position moves with the
    // code. An operand at 10 that ends before 17 gets length 7 and position_ becomes 20; later,
    // reading the marker leads to 13, and 13 + 7 gives 20 again.
    if (VlnInsertSkipField(*condCode_, markerPosition, length) == 0) position_ += 3;
  }
  return false;
}

// Lowest binding level: a chain of CondAnd groups. "a or b and c" therefore joins b and c first
// and then joins a with that result.
uint8_t TVlnCoreSolver::CondOr(int depth, uint8_t& low, uint8_t& high) {
  uint8_t result = CondAnd(depth, low, high);
  while (!Failed() && Accept(CodeByte::Or)) {
    // With an or at the top level, rows outside the range can still satisfy the other side, so a
    // range set by the left side would lose them. Switching index analysis off also stops the
    // comparisons that follow from setting a new one. An or inside parentheses has a depth above 0
    // and needs none of this, since comparisons there set no range.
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

// The and level, written as a comma in the code. A false left side decides the result, while an
// unknown one does not, because a false right side can still turn it into false.
uint8_t TVlnCoreSolver::CondAnd(int depth, uint8_t& low, uint8_t& high) {
  uint8_t result = CondNot(depth, low, high);
  while (!Failed() && Accept(CodeByte::Comma))
    SkipRightOperand(result == vtFalse, result, &TVlnCoreSolver::CondNot, depth, low, high, false);
  return result;
}

// Handles a leading not, a parenthesised condition, or a plain comparison. Not and parentheses
// both raise the depth, which bounds the recursion and also keeps the comparisons inside them from
// setting key ranges, as AnalyseRange is reached at depth 0 only.
uint8_t TVlnCoreSolver::CondNot(int depth, uint8_t& low, uint8_t& high) {
  if (depth > kMaxDepth) {
    Fail(60);
    return vtUnknown;
  }
  if (Accept(CodeByte::Not)) {
    // The operand is again at this level, so a not covers just the next comparison or parenthesis,
    // not the and/or chain after it.
    const uint8_t inner = CondNot(depth + 1, low, high);
    // CondComparison puts its reach into low or high depending on whether it is true, so negating
    // the truth has to exchange the two.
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

// Evaluates one comparison, an "in" test or a bare value, and reports through low and high how far
// its operands reached. The reach is the largest highest_ left behind by the operands; a true
// result stores it in high, a false or unknown one in low, and the other side gets zeroPosition_.
uint8_t TVlnCoreSolver::CondComparison(int depth, uint8_t& low, uint8_t& high) {
  // The range candidate: a field of the current table followed directly by
  // an ordered operator.
  int candidate = 0;
  // Positions count from 1. A field takes four bytes: the field code, the table, then the column
  // number with its low byte first, so column bytes 5 and 1 give 5 + 256 = 261. The operator must
  // be the fifth byte; a field that is part of a larger expression is no candidate. This must be
  // read before ConditionOperand moves the position.
  if (Analysis(mode_) && Peek(CodeByte::Field) && position_ + 4 <= static_cast<int32_t>(code_->size())) {
    const auto at = [&](int32_t p) { return static_cast<uint8_t>((*code_)[p - 1]); };
    TVlnDbContext* context = GetDbContext();
    const uint8_t op = at(position_ + 4);
    if (context && at(position_ + 1) == context->GetCurrentTable() && op >= CodeByte::RangeFrom && op <= 136)
      candidate = at(position_ + 2) | (at(position_ + 3) << 8);
  }
  // The operands are evaluated with SingleOperand at 0, and the caller's value is put back once
  // they are done, on the failure path too.
  const uint8_t single = SingleOperand;
  SingleOperand = 0;
  highest_ = 0;
  TVlnVariant left, right, second;
  ConditionOperand(left);
  int reach = highest_;
  // 139 stands for "no comparison operator" and leads to BareTruth further down.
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
  if (!Failed() && op == CodeByte::In) {
    // The left value is used as a pattern against the fields of the current table. A null value
    // gives false here, not unknown.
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
        // Analysis still reads the list, so that errors in its elements show up, but it does not
        // report a hit as true.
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
      // A range has two parts in the code, the lower bound after the range operator and the upper
      // bound after a less-or-equal code.
      if (!Accept(CodeByte::LessEqual)) {
        Fail(48);
      } else {
        highest_ = 0;
        ConditionOperand(second);
        rightReadsTables = rightReadsTables || highest_ != 0;
        reach = std::max(reach, highest_);
      }
    }
    // Operands are complete before the truth is computed; a failure in one of them leaves the
    // result unknown and skips the comparison.
    if (!Failed()) result = ComparisonTruth(op, left, right, second);
  } else if (!Failed()) {
    result = BareTruth(left);
  }
  SingleOperand = single;
  // The reach is held as an int but travels in one byte, so larger values are capped at 255.
  const uint8_t r = static_cast<uint8_t>(std::min(reach, 255));
  if (Failed()) {
    low = r;
    high = zeroPosition_;
    return vtUnknown;
  }
  // A negative status that did not count as a failure must not carry over into the next
  // comparison.
  if (error_ < 0) error_ = 0;
  if (result == vtTrue) {
    low = zeroPosition_;
    high = r;
  } else {
    low = r;
    high = zeroPosition_;
  }
  // Bounds that read a table could change from row to row, so they cannot fix a key range in
  // advance. The values passed on are the right operands; the left one is represented by its
  // column number.
  if (Analysis(mode_) && IndexAnalysis() && candidate != 0 && depth == 0 && !rightReadsTables && op != 139)
    AnalyseRange(candidate, op, right, second);
  return result;
}

// Returns one of the compare codes, or a negative status that callers must test before using the
// order. The integer shortcut ignores flags.
int TVlnCoreSolver::CompareOperands(const TVlnVariant& a, const TVlnVariant& b, int flags) {
  if (a.VType == ValueType::None || b.VType == ValueType::None) return -44;
  // Two integers, the common case, in the general comparison's order.
  if (a.VType == ValueType::Integer && b.VType == ValueType::Integer)
    return a.Num < b.Num ? kVlnCompareLess : a.Num == b.Num ? kVlnCompareEqual : kVlnCompareGreater;
  TVlnValueScope scope = Scope();
  return VlnCompareVariants(scope, a, b, flags);
}

// Turns evaluated operands into a truth value for both the evaluator and RunCondition, so the two
// cannot differ in how an operator works. Failures are recorded through Fail or FailStatus and
// come back as unknown.
uint8_t TVlnCoreSolver::ComparisonTruth(uint8_t op, const TVlnVariant& left, const TVlnVariant& right,
                                        const TVlnVariant& second) {
  const bool anyNull =
      VlnVarIsNull(left) || VlnVarIsNull(right) || (op == CodeByte::RangeFrom && VlnVarIsNull(second));
  switch (op) {
    case CodeByte::RangeFrom: {
      // A null among the three operands passes 0 for both orders, which VlnTruthOfBetween receives
      // instead of a real compare code. The bounds are compared with flags 0, whereas the single
      // comparisons below use the configured options.
      const int lower = anyNull ? 0 : CompareOperands(left, right, 0);
      const int upper = anyNull ? 0 : CompareOperands(left, second, 0);
      if (lower < 0 || upper < 0) {
        FailStatus(std::min(lower, upper));
        return vtUnknown;
      }
      return VlnTruthOfBetween(lower, upper);
    }
    case CodeByte::Contains:
    case CodeByte::Like:
    case CodeByte::Similar:
    case 137:
      // The null test comes before the type test, so a null operand gives unknown without raising
      // a type error.
      if (anyNull) return vtUnknown;
      if (left.VType != ValueType::String || right.VType != ValueType::String || op == 137) {
        Fail(45, std::u16string(1, static_cast<char16_t>(op)));
        return vtUnknown;
      }
      if (op == CodeByte::Contains) return left.Str.find(right.Str) != std::u16string::npos ? vtTrue : vtFalse;
      if (op == CodeByte::Like) return VlnLikeMatchW(left.Str, right.Str, false, u'?', u'*', 0) ? vtTrue : vtFalse;
      return VlnFnSoundex(left.Str) == VlnFnSoundex(right.Str) ? vtTrue : vtFalse;
    default: {
      const int c = anyNull ? 0 : CompareOperands(left, right, services_.CompareOptions());
      if (c < 0) {
        FailStatus(c);
        return vtUnknown;
      }
      // This check follows the comparison, and because a null skips the comparison but not the
      // check, an operator outside the range fails even with null operands.
      if (op < CodeByte::Less || op > CodeByte::Greater) {
        Fail(45, std::u16string(1, static_cast<char16_t>(op)));
        return vtUnknown;
      }
      return VlnTruthOfComparison(static_cast<TVlnWordToken>(op), c);
    }
  }
}

// Truth of a value standing alone: a string counts as true when it is not empty, other types when
// they differ from their type's default value. An integer 7 is true, for example, and 0 is false.
uint8_t TVlnCoreSolver::BareTruth(const TVlnVariant& left) {
  if (VlnVarIsNull(left)) return vtUnknown;
  if (left.VType == ValueType::String) return left.Str.empty() ? vtFalse : vtTrue;
  TVlnVariant zero;
  VlnVarSetDefault(zero, left.VType);
  const int c = CompareOperands(left, zero, 1);
  if (c < 0) return vtTrue;  // values without an order (objects) count by presence
  return c == kVlnCompareEqual ? vtFalse : vtTrue;
}

// Runs a decoded condition as a stack program: Compare pushes a truth with its reach, And and Or
// replace the top two entries by one, Not changes the top entry. It has no analysis mode and
// evaluates right operands without skipping. "a or b and c" runs Compare a, Compare b, Compare c,
// And, Or, with a RightStart before each right operand. On success one entry is left; low and high
// are written only then.
uint8_t TVlnCoreSolver::RunCondition(const TVlnDecodedCondition& form, uint8_t& low, uint8_t& high) {
  // One frame per nesting depth, reused by later runs. An operand may itself run a condition,
  // which then takes the next frame. The frames are held by pointer, so growing the list leaves
  // this frame and its stack where they are.
  if (conditionFrames_.size() == conditionDepth_) conditionFrames_.push_back(std::make_unique<ConditionFrame>());
  ConditionFrame& frame = *conditionFrames_[conditionDepth_];
  if (frame.Truths.size() < static_cast<size_t>(form.StackSize)) frame.Truths.resize(static_cast<size_t>(form.StackSize));
  ++conditionDepth_;
  ConditionFrame::Truth* stack = frame.Truths.data();
  size_t sp = 0;
  // The right operands of and/or evaluated to their end: the evaluator
  // writes a skip marker before each.
  size_t completed = 0;
  const auto operand = [&](int32_t start, const TVlnDecodedExpression* decoded, TVlnVariant& value) {
    position_ = start;
    // RunForm's test, inline: a comparison's operands are mostly one step.
    if (decoded && Direct(*decoded)) return RunDecoded(*decoded, value);
    VlnVarClear(value);
    SimpleExpression(value);
  };
  for (const TVlnConditionStep& step : form.Steps) {
    switch (step.Op) {
      case EVlnConditionStep::Compare: {
        // As the evaluator's comparison: operands first, then the truth
        // and the reach of the tables read.
        const TVlnDecodedComparison& c = form.Comparisons[static_cast<size_t>(step.Index)];
        const uint8_t single = SingleOperand;
        SingleOperand = 0;
        highest_ = 0;
        operand(c.Left, c.LeftForm.get(), frame.Left);
        int reach = highest_;
        uint8_t result = vtUnknown;
        if (!Failed() && c.Op != 139) {
          highest_ = 0;
          operand(c.Right, c.RightForm.get(), frame.Right);
          reach = std::max(reach, highest_);
          if (!Failed() && c.Op == CodeByte::RangeFrom) {
            highest_ = 0;
            operand(c.Second, c.SecondForm.get(), frame.Second);
            reach = std::max(reach, highest_);
          }
          if (!Failed()) result = ComparisonTruth(c.Op, frame.Left, frame.Right, frame.Second);
        } else if (!Failed()) {
          result = BareTruth(frame.Left);
        }
        SingleOperand = single;
        const uint8_t r = static_cast<uint8_t>(std::min(reach, 255));
        // The entry is pushed even after a failure; the test behind the switch then ends the run.
        ConditionFrame::Truth& t = stack[sp++];
        if (Failed()) {
          t = {vtUnknown, r, zeroPosition_};
          break;
        }
        if (error_ < 0) error_ = 0;
        t = result == vtTrue ? ConditionFrame::Truth{result, zeroPosition_, r}
                             : ConditionFrame::Truth{result, r, zeroPosition_};
        break;
      }
      case EVlnConditionStep::RightStart:
        ++RightOperandsEvaluated;
        break;
      case EVlnConditionStep::And:
      case EVlnConditionStep::Or: {
        ConditionFrame::Truth& a = stack[sp - 2];
        const ConditionFrame::Truth& b = stack[sp - 1];
        const auto x = static_cast<TVlnTruth>(a.Value), y = static_cast<TVlnTruth>(b.Value);
        if (step.Op == EVlnConditionStep::Or) {
          a.Value = VlnTruthOr(x, y, false);
          a.Low = std::max(a.Low, b.Low);
          a.High = std::min(a.High, b.High);
        } else {
          a.Value = VlnTruthAnd(x, y, false);
          const uint8_t l = std::min(a.Low, b.Low), h = std::max(a.Low, b.Low);
          a.Low = l;
          a.High = h;
        }
        --sp;
        // Counts finished and/or steps, which is how many markers WriteSkipMarkers has to write if
        // a later step fails.
        ++completed;
        break;
      }
      case EVlnConditionStep::Not: {
        ConditionFrame::Truth& a = stack[sp - 1];
        std::swap(a.Low, a.High);
        a.Value = VlnTruthNot(static_cast<TVlnTruth>(a.Value), false);
        break;
      }
    }
    if (Failed()) {
      // The evaluator would have left markers for the operands finished before the failure, and
      // they shift the error position. Writing them now gives the same code and the same position.
      WriteSkipMarkers(form, completed);
      break;
    }
  }
  // The frame outlives this call, so its values are released here and not kept until the next run.
  VlnVarClear(frame.Left);
  VlnVarClear(frame.Right);
  VlnVarClear(frame.Second);
  --conditionDepth_;
  if (Failed()) return vtUnknown;
  // One past the last byte, where the evaluator would stand after reading the whole condition.
  position_ = static_cast<int32_t>(code_->size()) + 1;
  low = stack[0].Low;
  high = stack[0].High;
  return stack[0].Value;
}

// Inserts the markers for the first completed and/or steps after a failed decoded run and moves
// position_ to match. Marker and End in the steps refer to the code without markers. The order of
// the steps matters: an inner operand ends before the outer one, so its marker must be counted in
// the outer length.
void TVlnCoreSolver::WriteSkipMarkers(const TVlnDecodedCondition& form, size_t completed) {
  if (completed == 0 || !condCode_ || code_ != condCode_) return;
  // The evaluator writes each marker when its operand ends, at positions
  // moved by the markers written before it.
  std::vector<int32_t> written;
  // Translates a position in the unmarked code into the present code by adding three bytes for
  // each marker written before it.
  const auto moved = [&](int32_t p) {
    int32_t at = p;
    for (const int32_t m : written)
      if (m <= p && m != p) at += 3;
    return at;
  };
  const int32_t failedAt = position_;
  if (kept_ && keptCode_ == condCode_) kept_->Stable = false;
  for (const TVlnConditionStep& step : form.Steps) {
    if (completed == 0) break;
    if (step.Op != EVlnConditionStep::And && step.Op != EVlnConditionStep::Or) continue;
    --completed;
    const int32_t marker = moved(step.Marker);
    // Suppose an inner operand covers 20 to 26 and an outer one 10 to 26. The inner marker gets
    // length 6. For the outer one, 10 stays 10 and 26 becomes 29, so its length is 19.
    const size_t length = static_cast<size_t>(moved(step.End) - marker);
    // A marker that could not be inserted is not recorded, since it moved nothing.
    if (VlnInsertSkipField(*condCode_, marker, length) == 0) written.push_back(step.Marker);
  }
  int32_t at = failedAt;
  for (const int32_t m : written)
    if (m <= failedAt) at += 3;
  position_ = at;
}

// Evaluates the elements of a value list by pointing the solver at the list's own code for the
// duration. The loop leaves by break, never by return, so that code_ and position_ are restored on
// failure as well.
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
    // Null elements are passed over, and a null left value matches nothing, although the elements
    // are then still evaluated.
    if (!found && !VlnVarIsNull(left) && !VlnVarIsNull(element) && element.VType != ValueType::None) {
      const int c = VlnCompareVariants(scope, left, element, 0);
      if (c < 0) {
        FailStatus(c);
        break;
      }
      if (c == kVlnCompareEqual) {
        found = true;
        // Analysis goes on after a hit, so that the remaining elements are evaluated too.
        if (!Analysis(mode_)) break;
      }
    }
    if (!Accept(CodeByte::Comma)) break;
  }
  code_ = savedCode;
  position_ = savedPosition;
  return found;
}

// True as soon as one string column matches the pattern. Columns that cannot be read, nulls and
// other types are passed over without failing.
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

// Text for a key bound. The narrow text of other types is widened one char at a time, without
// decoding.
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
  // A range applies only while the accessor runs in index order, and the index must be open and
  // built from columns, not from an expression.
  if (!relation || accessor->OrderKind() != kOrderIndex) return;
  if (!relation->EnsureIndexOpen(accessor->IndexNo(), true)) return;
  TVlnIndexFile* index = relation->GetIndex(accessor->IndexNo());
  if (!index || !index->IsOpen() || index->IsExpression()) return;
  const TVlnKeyDescriptor& key = index->Descriptor();
  const uint16_t part0 = key.Column(0), part1 = key.Column(1);
  // The low 15 bits of a key part hold the column number; the top bit means that its bounds have
  // to be exchanged. A part of 0x8005 is thus column 5 with lower and upper swapped.
  const bool firstPart = (part0 & 0x7FFF) == column;
  // Score 4 means the first key part is fixed to one value. Without that, the keys matching a
  // second part are not one connected stretch of the index.
  const bool secondPart = rangeScore_ == 4 && part1 != 0 && (part1 & 0x7FFF) == column;
  if (!firstPart && !secondPart) return;
  const uint16_t columnType = VlnValueTypeOfCode(relation->ColumnType(column));
  const int flags = services_.CompareOptions();
  const bool text = columnType == ValueType::String;
  if (text && (flags & kCompareCaseSensitive)) return;
  const bool wildcards = (flags & kCompareTrailingWildcard) != 0;
  TVlnValueScope scope = Scope();
  // Trying for a range must not leave a message behind: a value that does not convert to the
  // column's type just means no range.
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
  // Pads a text to the length of the key part with a high character, so that the bound lies behind
  // the texts starting with it. With a part length of 5, "ab" gets three such characters.
  const auto highFilled = [&](std::u16string prefix) {
    const int fill = std::max(0, partLength - static_cast<int>(prefix.size()));
    prefix.append(static_cast<size_t>(std::min(fill, 255)), u'\x7f');
    return prefix;
  };
  const auto dropStar = [&](std::u16string v) {
    if (text && wildcards && !v.empty() && v.back() == u'*') v.pop_back();
    return v;
  };
  // The kind measures how tight the range is and becomes the score: 0 none, 1 bounded on one side,
  // 2 on both, 3 a common beginning, 4 one exact value.
  uint8_t kind = 0;
  switch (op) {
    // A star at the end stays part of the bound here, matching ComparisonTruth, which compares
    // ranges with flags 0 and so without the wildcard option.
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
      // With a trailing star, "ab*" has to admit "abz" as well, hence the filled bound.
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
      // Only the part before the first wildcard can bound the keys. "Me?er*" is cut at 2 and gives
      // the range from "Me" to "Me" filled up. A pattern that starts with a wildcard gives no
      // range.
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
      // Soundex codes keep the first letter, so the first character is all that can bound the
      // keys.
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
    // Done before the merge below, so that the stored bounds and the new ones are in the same key
    // order.
    if (part0 & 0x8000) std::swap(lower, upper);
    // The comparisons of one condition are joined by "and" here (an "or"
    // ends the analysis): a one-sided bound keeps the other side that an
    // earlier one-sided comparison of the same column set, so that
    // "Nummer >= 40 and Nummer <= 45" reads only the keys from 40 to 45.
    if (kind == 1 && rangeScore_ == 1 && rangeColumn_ == column) {
      // After ">= 40" the lower bound is "40" and the score 1. "<= 45" then brings an empty lower
      // bound, takes over "40" and becomes kind 2. Two bounds on the same side do not merge; the
      // later one replaces the earlier.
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
    // Kept for an exact value only, because it becomes the beginning of the two-part keys built
    // below.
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
  // The two values are joined by a comma. A side without a bound falls back to the first value
  // alone, with a part count of 1. With first value "12" and ">= 5" on the second column, the
  // lower text is "12,5" with two parts and the upper one is "12".
  if (accessor->SetRangeText(accessor->IndexNo(), lower.empty() ? rangeFirstValue_ : prefix + lower, lower.empty() ? 1 : 2,
                             upper.empty() ? rangeFirstValue_ : prefix + upper) != 0)
    return;
  // The score goes from 4 to between 5 and 8, so a further comparison of the second column no
  // longer qualifies and this range stays.
  rangeScore_ = static_cast<uint8_t>(rangeScore_ + kind);
}
