// Decoding of expression code into its flat form.  The decoder walks the
// same grammar as the solver's reader and gives up wherever the reader's
// path would depend on run-time values (string subscripts, rounding
// suffixes), would change state other than a variable's or an array
// element's (assignments to fields), or reads operands the form does not
// cover (members, paths, whole arrays, special forms, field, system and
// table functions).
#include "language/solver/VlnDecodedExpression.h"

#include <algorithm>

#include "foundation/VlnDate.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/fulltext/VlnTableFulltextFunctions.h"
#include "language/memo/VlnMemoFunctions.h"
#include "language/records/VlnTableFunctions.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/system/VlnSystemFunctions.h"
#include "language/vocabulary/VlnResWordTokens.h"

namespace {

// The limit counts one short: the test in FunctionCall runs before the next argument is decoded
// and refuses at 63, so a call with 63 arguments decodes and one with 64 gives the whole
// expression up.
constexpr int kMaxArguments = 64;

// Whether the form is Numeric or Text (see TVlnDecodedExpression): the same
// shape of steps, a Text form with text constants and the calls it computes
// itself besides; every Numeric form is a Text form too.
void MarkFast(TVlnDecodedExpression& form) {
  // Cleared first, so that every early return below leaves the form to the general steps.
  form.Numeric = form.Text = form.AssignsLast = false;
  if (form.Steps.empty() || form.Lone || form.StackSize > kVlnMaxNumericStack) return;
  // A Slot other than 0 means the assignment target came through the OldVariable opcode; such a
  // form stays with the steps.
  if (form.Checks && form.Check.Slot != 0) return;
  bool numeric = true;
  // A constant's type: a number keeps the form numeric, a text makes it a
  // text form, any other leaves it to the steps.
  const auto constant = [&form, &numeric](int32_t index) {
    // An index outside Constants refuses the fast forms instead of reading past the vector.
    if (index < 0 || static_cast<size_t>(index) >= form.Constants.size()) return false;
    const uint16_t type = form.Constants[static_cast<size_t>(index)].VType;
    if (type == ValueType::String) numeric = false;
    return type == ValueType::Integer || type == ValueType::Float || type == ValueType::String;
  };
  bool assigns = false;
  for (size_t i = 0; i < form.Steps.size(); ++i) {
    const TVlnStep& step = form.Steps[i];
    const bool last = i + 1 == form.Steps.size();
    if ((step.Flags & ~(kStepAssign | kStepCheckTop)) != 0) return;
    // The assignment comes last (after its own top check, if any): no
    // step after it can leave the form to the steps.
    if ((step.Flags & kStepAssign) && (!last || (step.Flags & kStepCheckTop))) return;
    switch (step.Op) {
      case EVlnStep::Constant:
      case EVlnStep::OperateConstant:
      case EVlnStep::VariableOperateConstant:
        if (!constant(step.Index)) return;
        break;
      case EVlnStep::AssignVariable:
        // VlnFuseSteps normally folds an assignment into the step before it. One still standing
        // alone is accepted only as the very last step, with nothing fused onto it.
        if (!last || step.Flags != 0) return;
        assigns = true;
        break;
      case EVlnStep::Variable:
      case EVlnStep::CheckLeft:
      case EVlnStep::OperateVariable:
        break;
      // Length of a text variable is read where the text lies: a number.
      case EVlnStep::VariableCall:
        if (step.TextCall == EVlnTextCall::None) return;
        if (step.TextCall != EVlnTextCall::Length) numeric = false;
        break;
      case EVlnStep::Call:
        if (step.TextCall == EVlnTextCall::None) return;
        // The argument was computed by earlier steps rather than read from a variable, so even a
        // Length here rules out the Numeric form; only Text remains possible.
        numeric = false;
        break;
      default:
        // Fields, arrays, negation, conversions, table references and an inner CheckAssignable all
        // end up here and refuse both fast forms.
        if (!VlnIsOperatorStep(step.Op)) return;
        break;
    }
    if (step.Flags & kStepAssign) assigns = true;
  }
  // The flags are set only once every step has passed, so a form is never left half marked.
  form.Numeric = numeric;
  form.Text = true;
  form.AssignsLast = assigns;
}

// A recursive descent over the bytes that emits steps in postfix order: operands first, then their
// operator. For "a + 2" it emits Variable, CheckLeft, Constant, Add; the stack height runs 1, 1,
// 2, 1, so StackSize is 2. Each grammar method returns false to abandon the decoding as a whole;
// nothing is rolled back, since the half-built form is thrown away. One object serves one Run,
// which moves the form out.
class Decoder {
 public:
  Decoder(const TVlnCode& code, int32_t position) : code_(code), position_(position) {}

  // The order matters: fusing comes first, then a leading check is taken out of Steps, then Lone
  // is judged on what is left, and MarkFast comes last because it reads Lone, Checks and
  // StackSize. "v := v + 1" decodes to six steps; fusing leaves CheckAssignable and one
  // VariableOperateConstant carrying kStepAssign, and after the check has moved to Check a single
  // step remains.
  std::unique_ptr<TVlnDecodedExpression> Run() {
    form_ = std::make_unique<TVlnDecodedExpression>();
    if (!SimpleExpression(0)) return nullptr;
    form_->End = position_;
    form_->Steps = VlnFuseSteps(form_->Steps);
    std::vector<TVlnStep>& steps = form_->Steps;
    // This relies on VlnFuseSteps keeping CheckAssignable as a step of its own; were it fused with
    // its neighbour, erasing it would lose an operation.
    if (steps.size() > 1 && steps.front().Op == EVlnStep::CheckAssignable) {
      form_->Check = steps.front();
      form_->Checks = true;
      steps.erase(steps.begin());
    }
    // Flags must be 0 because a single constant or variable step may carry a fused assignment, as
    // in "v := 5", and then has more to do than deliver its value.
    form_->Lone = steps.size() == 1 && !form_->Checks && steps[0].Flags == 0 &&
                  (steps[0].Op == EVlnStep::Constant || steps[0].Op == EVlnStep::Variable);
    // Measured on the unfused steps, whose stack effects Emit added up.
    form_->StackSize = maxStack_;
    form_->MaxDepth = maxDepth_;
    MarkFast(*form_);
    return std::move(form_);
  }

 private:
  int32_t Size() const { return static_cast<int32_t>(code_.size()); }
  // Positions are 1-based, as the code readers count them: position p is the byte at index p - 1,
  // and Size() + 1 is the position just past the code.
  bool AtEnd() const { return position_ < 1 || position_ > Size(); }
  // Gives 0 past the end, which a real byte could also hold; NextIs therefore tests AtEnd itself.
  uint8_t Next() const { return AtEnd() ? 0 : static_cast<uint8_t>(code_[static_cast<size_t>(position_ - 1)]); }
  bool NextIs(uint8_t b) const { return !AtEnd() && Next() == b; }
  bool Accept(uint8_t b) {
    if (!NextIs(b)) return false;
    ++position_;
    return true;
  }
  bool ReadByte(uint8_t& b) { return VlnReadCodeByte(code_, position_, b) == 0; }
  bool ReadWord(uint16_t& w) { return VlnReadCodeWord(code_, position_, w) == 0; }

  // Call once per simple expression and once per factor, as the reader's nesting is counted. A
  // lone constant passes SimpleExpression (1) and Factor (2), so its step has Depth 2 and the form
  // MaxDepth 2; each pair of parentheses adds two more.
  int Enter(int depth) {
    maxDepth_ = std::max(maxDepth_, depth + 1);
    return depth + 1;
  }
  // Position is taken from where the decoder stands now, so operand bytes must be read before the
  // call for the failure position to lie behind them. The returned reference is good only until
  // the next Emit, which may reallocate Steps: fill in the step's fields before decoding anything
  // further.
  TVlnStep& Emit(EVlnStep op, int depth, int stackChange) {
    TVlnStep step;
    step.Op = op;
    step.Depth = static_cast<int16_t>(depth);
    step.Position = position_;
    form_->Steps.push_back(step);
    stack_ += stackChange;
    maxStack_ = std::max(maxStack_, stack_);
    return form_->Steps.back();
  }
  void PushConstant(TVlnVariant&& value, int depth) {
    form_->Constants.push_back(std::move(value));
    Emit(EVlnStep::Constant, depth, 1).Index = static_cast<int32_t>(form_->Constants.size() - 1);
  }

  // The loop makes operators of equal rank group to the left: "a - b - c" emits the first Subtract
  // before c is decoded.
  bool SimpleExpression(int depth) {
    depth = Enter(depth);
    if (!Term(depth)) return false;
    while (NextIs(CodeByte::Plus) || NextIs(CodeByte::Minus)) {
      const bool plus = Next() == CodeByte::Plus;
      ++position_;
      // Emitted after the operator byte is passed, so a missing left operand is reported at the
      // position behind the operator, and before the right operand's steps, so it fails before
      // that operand is evaluated.
      Emit(EVlnStep::CheckLeft, depth, 0);
      if (!Term(depth)) return false;
      Emit(plus ? EVlnStep::Add : EVlnStep::Subtract, depth, -1);
    }
    // Taken after all the terms, so the conversion applies to the whole sum and not to its last
    // term.
    if (Accept(CodeByte::AsType)) {
      uint16_t type = 0;
      if (!ReadWord(type)) return false;
      Emit(EVlnStep::AsType, depth, 0).Handle = type;
    }
    // A rounding suffix is taken only by a number: where one could follow,
    // the end of the expression depends on its value.
    if (NextIs(CodeByte::RoundingSuffix) && position_ + 1 <= Size()) {
      // As positions are 1-based, index position_ is the byte after the suffix. With any other tag
      // there, the suffix byte stays unread and the expression ends before it.
      const uint8_t tag = static_cast<uint8_t>(code_[static_cast<size_t>(position_)]);
      if (tag == CodeByte::ByteConstant || tag == CodeByte::WordConstant || tag == CodeByte::Int64Constant)
        return false;
    }
    return true;
  }

  // Works like the loop in SimpleExpression one level tighter: in "a + b * c" the Multiply is
  // emitted inside the right Term, before the Add.
  bool Term(int depth) {
    if (!Factor(depth)) return false;
    for (;;) {
      const uint8_t op = Next();
      EVlnStep step;
      if (AtEnd()) return true;
      switch (op) {
        case CodeByte::Multiply:
          step = EVlnStep::Multiply;
          break;
        case CodeByte::Divide:
          step = EVlnStep::Divide;
          break;
        case CodeByte::Mod:
          step = EVlnStep::Mod;
          break;
        case CodeByte::Div:
          step = EVlnStep::Div;
          break;
        default:
          return true;
      }
      ++position_;
      Emit(EVlnStep::CheckLeft, depth, 0);
      if (!Factor(depth)) return false;
      Emit(step, depth, -1);
    }
  }

  bool Factor(int depth) {
    if (AtEnd()) return false;
    depth = Enter(depth);
    uint8_t opcode = 0;
    if (!ReadByte(opcode) || !Operand(opcode, depth)) return false;
    // Members ("a.b") and subscripts of texts ("s[2]") are left to the
    // reader: a subscript applies only when the value is a text.
    if (NextIs(CodeByte::Dot) || NextIs(CodeByte::OpenBracket)) return false;
    return true;
  }

  bool Operand(uint8_t opcode, int depth) {
    switch (opcode) {
      // Parentheses leave no step behind; they show only in the order of the steps and in the
      // greater depth.
      case CodeByte::OpenParen:
        return SimpleExpression(depth) && Accept(CodeByte::CloseParen);
      // A unary plus emits nothing, so the operand's value passes through unchanged and unchecked.
      case CodeByte::Plus:
        return Factor(depth);
      // The sign takes a single factor: "-a * b" negates a first and then multiplies.
      case CodeByte::Minus:
        if (!Factor(depth)) return false;
        Emit(EVlnStep::Negate, depth, 0);
        return true;
      case CodeByte::Null: {
        TVlnVariant value;
        VlnVarSetNull(value);
        PushConstant(std::move(value), depth);
        return true;
      }
      case CodeByte::DoubleConstant: {
        double x = 0;
        if (VlnReadCodeDouble(code_, position_, x) != 0) return false;
        TVlnVariant value;
        VlnVarSetFloat(value, false, ValueType::Float, x);
        PushConstant(std::move(value), depth);
        return true;
      }
      case CodeByte::StringConstant: {
        std::u16string text;
        if (VlnReadCodeWideString(code_, position_, text) != 0) return false;
        TVlnVariant value;
        VlnVarSetString(value, text, false);
        PushConstant(std::move(value), depth);
        return true;
      }
      case CodeByte::Int64Constant:
      case CodeByte::WordConstant:
      case CodeByte::ByteConstant: {
        // Factor has already consumed the opcode, but here it is also the tag that tells
        // VlnReadIntOperand the constant's width, so step back onto it.
        --position_;
        int64_t n = 0;
        if (VlnReadIntOperand(code_, position_, n) != 0) return false;
        TVlnVariant value;
        VlnVarSetInt64(value, false, n);
        PushConstant(std::move(value), depth);
        return true;
      }
      case CodeByte::TimeConstant: {
        int64_t ticks = 0;
        if (VlnReadCodeTime(code_, position_, ticks) != 0) return false;
        TVlnVariant value;
        VlnVarSetTime(value, ticks);
        PushConstant(std::move(value), depth);
        return true;
      }
      case CodeByte::DateConstant: {
        int32_t packed = 0;
        if (VlnReadCodeDate(code_, position_, packed) != 0) return false;
        TVlnVariant value;
        VlnVarSetDate(value, VlnDateToDays(packed));
        PushConstant(std::move(value), depth);
        return true;
      }
      case CodeByte::TimeStampConstant: {
        TVlnTimeStamp t{};
        if (VlnReadCodeTimeStamp(code_, position_, t) != 0) return false;
        TVlnVariant value;
        VlnVarSetTimeStamp(value, t);
        PushConstant(std::move(value), depth);
        return true;
      }
      case CodeByte::HostName: {
        std::string name;
        if (VlnReadCodeShortString(code_, position_, name) != 0) return false;
        TVlnVariant value;
        VlnVarSetString(value, u"", false);
        PushConstant(std::move(value), depth);
        return true;
      }
      case CodeByte::TableReference: {
        uint8_t slot = 0;
        if (!ReadByte(slot)) return false;
        Emit(EVlnStep::TableReference, depth, 1).Slot = slot;
        return true;
      }
      case CodeByte::OldVariable:
      case CodeByte::Variable: {
        uint16_t handle = 0;
        if (!ReadWord(handle)) return false;
        // An assignment is itself an operand whose value is a full simple expression: "2 * v := 3
        // + 4" stores 7 in v and yields 14. The check is emitted before the value's steps, so a
        // variable that may not be assigned fails before anything on the right is evaluated.
        if (Accept(CodeByte::Assign)) {
          TVlnStep& check = Emit(EVlnStep::CheckAssignable, depth, 0);
          check.Handle = handle;
          check.Slot = opcode == CodeByte::OldVariable ? 1 : 0;
          if (!SimpleExpression(depth)) return false;
          // No stack change: the assigned value stays on top as the result of the operand.
          Emit(EVlnStep::AssignVariable, depth, 0).Handle = handle;
          form_->Assigns = true;
          return true;
        }
        Emit(EVlnStep::Variable, depth, 1).Handle = handle;
        return true;
      }
      case CodeByte::ArrayElement:
        return ArrayElement(depth);
      case CodeByte::Field: {
        uint8_t slot = 0;
        uint16_t column = 0;
        // An Assign byte after the column means a field would be changed, which gives the
        // expression up.
        if (!ReadByte(slot) || !ReadWord(column) || NextIs(CodeByte::Assign)) return false;
        TVlnStep& step = Emit(EVlnStep::Field, depth, 1);
        step.Slot = slot;
        step.Handle = column;
        return true;
      }
      default:
        // The opcode itself serves as the function's group; FunctionCall reads the token from the
        // byte that follows.
        if (opcode >= CodeByte::FirstGroup && opcode <= CodeByte::LastGroup && opcode != 205 && opcode != 208)
          return FunctionCall(opcode, depth);
        return false;
    }
  }

  // The reader's order: each index evaluated and made a whole number, the
  // array checked after the closing bracket, then the element read or the
  // assigned value evaluated and stored.
  bool ArrayElement(int depth) {
    uint16_t handle = 0;
    uint8_t dimensions = 0;
    if (!ReadWord(handle) || !ReadByte(dimensions) || !Accept(CodeByte::OpenBracket)) return false;
    // With zero dimensions the loop does nothing and the brackets must be empty.
    for (int i = 0; i < dimensions; ++i) {
      if (i > 0 && !Accept(CodeByte::Comma)) return false;
      if (!SimpleExpression(depth)) return false;
      Emit(EVlnStep::ArrayIndex, depth, 0);
    }
    if (!Accept(CodeByte::CloseBracket)) return false;
    if (NextIs(CodeByte::Assign)) {
      // Emitted while the decoder still stands on the Assign byte, just behind the closing
      // bracket; passing that byte first would shift the position a failed check is reported at.
      TVlnStep& check = Emit(EVlnStep::ArrayCheck, depth, 0);
      check.Handle = handle;
      check.Count = dimensions;
      ++position_;
      if (!SimpleExpression(depth)) return false;
      // The indexes and the value come off and the value goes back: with two dimensions three
      // entries become one, a change of -2.
      TVlnStep& assign = Emit(EVlnStep::ArrayAssign, depth, -dimensions);
      assign.Handle = handle;
      assign.Count = dimensions;
      form_->Assigns = true;
      return true;
    }
    // The indexes are replaced by one element: two dimensions change the stack by -1, zero
    // dimensions by +1.
    TVlnStep& element = Emit(EVlnStep::ArrayElement, depth, 1 - dimensions);
    element.Handle = handle;
    element.Count = dimensions;
    return true;
  }

  // Decodes the arguments in order, each leaving one value on the stack, then emits the Call that
  // takes them all. A function that is refused or not found ends the decoding before any argument
  // is read.
  bool FunctionCall(uint8_t group, int depth) {
    uint8_t token = 0;
    if (!ReadByte(token)) return false;
    if (VlnIsFieldFunction(group, token) || VlnIsSystemFunction(group, token)) return false;
    if (group == rgTable && (VlnTableFunctionVariableArgument(token) >= 0 || VlnIsTableFulltextFunction(token)))
      return false;
    const TVlnFunctionEntry* entry = VlnFindFunction(group, token);
    if (!entry) return false;
    int count = 0;
    // A name without parentheses and one with empty parentheses both skip the loop and give a
    // count of 0. In the second case the inner Accept has already consumed the closing bracket.
    if (Accept(CodeByte::OpenParen) && !Accept(CodeByte::CloseParen)) {
      do {
        if (count >= kMaxArguments - 1) return false;
        if (!SimpleExpression(depth)) return false;
        ++count;
      } while (Accept(CodeByte::Comma));
      if (!Accept(CodeByte::CloseParen)) return false;
    }
    // The arguments are replaced by one result: three arguments change the stack by -2, none by
    // +1.
    TVlnStep& step = Emit(EVlnStep::Call, depth, 1 - count);
    step.Group = group;
    step.Token = token;
    step.Count = static_cast<uint16_t>(count);
    step.Entry = entry;
    // Table functions count as having outside effects unless known only to read, so a new one is
    // refused in table-level code until it is listed as reading.
    step.OutsideEffects =
        (group == rgTable && !VlnTableFunctionOnlyReads(token)) || VlnFunctionHasOutsideEffects(group, token);
    if (!step.OutsideEffects) step.Quick = VlnFindQuickFunction(group, token);
    // TextCall depends on Quick and on exactly one argument; MarkFast refuses every call without
    // it, so other argument counts always go through the steps.
    if (step.Quick && count == 1) {
      if (group == rgMisc && token == mcStr) step.TextCall = EVlnTextCall::Str;
      if (group == rgString && token == stLength) step.TextCall = EVlnTextCall::Length;
    }
    return true;
  }

  // Held by reference: the code must outlive Run and stay unchanged during it.
  const TVlnCode& code_;
  int32_t position_;
  std::unique_ptr<TVlnDecodedExpression> form_;
  int stack_ = 0;
  int maxStack_ = 0;
  int maxDepth_ = 0;
};

}  // namespace

namespace {

// Steps that only read fields and constants and compute with values: a
// table's accessor and relation stay as they are across them.
bool KeepsTables(const TVlnStep& step) {
  // Tested first, because a fused assignment makes even a constant or an operator step one that
  // does more than compute.
  if (step.Flags & kStepAssign) return false;
  if (VlnIsOperatorStep(step.Op)) return true;
  switch (step.Op) {
    case EVlnStep::Constant:
    case EVlnStep::Field:
    case EVlnStep::TableReference:
    case EVlnStep::Negate:
    case EVlnStep::CheckLeft:
    case EVlnStep::OperateConstant:
    // Array elements are the store's own bytes: reading them, and checking
    // an array, touch no table.
    case EVlnStep::ArrayIndex:
    case EVlnStep::ArrayCheck:
    case EVlnStep::ArrayElement:
      return true;
    // Whatever is not listed counts as dropping the tables, plain variable reads and calls
    // included. That is the careful side: a wrong "drops" costs a new lookup, a wrong "keeps"
    // would let a field read use a stale table.
    default:
      return false;
  }
}

}  // namespace

// One pass from left to right: each turn takes the sequence starting at i, folds in a following
// assignment and check, and appends one step. "a + 2 * b" arrives as seven steps (Variable,
// CheckLeft, Constant, CheckLeft, Variable, Multiply, Add) and leaves as four: Variable with
// kStepCheckTop, Constant, OperateVariable with Multiply, and Add.
std::vector<TVlnStep> VlnFuseSteps(const std::vector<TVlnStep>& steps) {
  std::vector<TVlnStep> fused;
  fused.reserve(steps.size());
  const size_t n = steps.size();
  // False past the end, so the patterns below can look ahead without bounds tests of their own.
  const auto is = [&](size_t i, EVlnStep op) { return i < n && steps[i].Op == op; };
  const auto isOperator = [&](size_t i) { return i < n && VlnIsOperatorStep(steps[i].Op); };
  for (size_t i = 0; i < n;) {
    // A copy of the first part: its Handle, Depth and Position stay, and the later parts only add
    // their own fields.
    TVlnStep step = steps[i];
    if (is(i, EVlnStep::Variable) && is(i + 1, EVlnStep::CheckLeft) && is(i + 2, EVlnStep::Constant) &&
        isOperator(i + 3)) {
      step.Op = EVlnStep::VariableOperateConstant;
      step.CheckPosition = steps[i + 1].Position;
      step.Index = steps[i + 2].Index;
      step.Operator = steps[i + 3].Op;
      step.OperatorPosition = steps[i + 3].Position;
      i += 4;
    } else if (is(i, EVlnStep::CheckLeft) && (is(i + 1, EVlnStep::Constant) || is(i + 1, EVlnStep::Variable)) &&
               isOperator(i + 2)) {
      const TVlnStep& operand = steps[i + 1];
      // Here the operand, not the leading check, supplies Handle, Index, Depth and Position; the
      // check leaves only its position.
      step = operand;
      step.Op = operand.Op == EVlnStep::Constant ? EVlnStep::OperateConstant : EVlnStep::OperateVariable;
      step.CheckPosition = steps[i].Position;
      step.Operator = steps[i + 2].Op;
      step.OperatorPosition = steps[i + 2].Position;
      i += 3;
    } else if (is(i, EVlnStep::Variable) && is(i + 1, EVlnStep::Call) && steps[i + 1].Count == 1 &&
               steps[i + 1].Quick) {
      // The variable is the call's one argument: the top it pushed.
      const TVlnStep& call = steps[i + 1];
      step.Op = EVlnStep::VariableCall;
      step.Group = call.Group;
      step.Token = call.Token;
      step.Count = call.Count;
      step.Entry = call.Entry;
      step.Quick = call.Quick;
      step.TextCall = call.TextCall;
      step.OutsideEffects = call.OutsideEffects;
      // The call stands less deep than its argument. In "Length(v)" alone the call has depth 2 and
      // v depth 4, and a failure must see the depth of the part that failed.
      step.CallDepth = call.Depth;
      step.CallPosition = call.Position;
      i += 2;
    } else {
      ++i;
    }
    // What follows the step at once: its assignment, then the check of the
    // value it leaves.
    if (is(i, EVlnStep::AssignVariable) && step.Op != EVlnStep::CheckAssignable && step.Op != EVlnStep::CheckLeft) {
      step.Flags |= kStepAssign;
      step.AssignHandle = steps[i].Handle;
      step.AssignDepth = steps[i].Depth;
      step.AssignPosition = steps[i].Position;
      ++i;
    }
    // A check that starts a fused operation stays with it.
    const bool startsOperation =
        (is(i + 1, EVlnStep::Constant) || is(i + 1, EVlnStep::Variable)) && isOperator(i + 2);
    if (is(i, EVlnStep::CheckLeft) && !startsOperation && step.Op != EVlnStep::CheckAssignable &&
        step.Op != EVlnStep::CheckLeft) {
      step.Flags |= kStepCheckTop;
      step.TopCheckPosition = steps[i].Position;
      ++i;
    }
    // Must come after the flags are set, since KeepsTables looks at kStepAssign.
    step.DropsTables = !KeepsTables(step);
    fused.push_back(step);
  }
  return fused;
}

std::unique_ptr<TVlnDecodedExpression> VlnDecodeExpression(const TVlnCode& code, int32_t position) {
  // Also turns away empty code, where even position 1 lies past the end.
  if (position < 1 || position > static_cast<int32_t>(code.size())) return nullptr;
  return Decoder(code, position).Run();
}

namespace {

// Walks the condition evaluator's grammar (or, and, not, comparison) over
// the code without evaluating anything.
class ConditionDecoder {
 public:
  explicit ConditionDecoder(const TVlnCode& code) : code_(code) {}

  // The whole code must be used up: bytes left behind a complete condition mean there is no form.
  std::unique_ptr<TVlnDecodedCondition> Run() {
    form_ = std::make_unique<TVlnDecodedCondition>();
    if (!Or(0) || position_ != Size() + 1) return nullptr;
    form_->StackSize = maxStack_;
    return std::move(form_);
  }

 private:
  int32_t Size() const { return static_cast<int32_t>(code_.size()); }
  bool NextIs(uint8_t b) const {
    return position_ >= 1 && position_ <= Size() && static_cast<uint8_t>(code_[static_cast<size_t>(position_ - 1)]) == b;
  }
  bool Accept(uint8_t b) {
    if (!NextIs(b)) return false;
    ++position_;
    return true;
  }
  void Push(EVlnConditionStep op, int32_t index, int change) {
    form_->Steps.push_back(TVlnConditionStep{op, index});
    stack_ += change;
    maxStack_ = std::max(maxStack_, stack_);
  }
  // The right operand of and/or: no marker may be there yet.
  bool Right(bool (ConditionDecoder::*level)(int), int depth, EVlnConditionStep join) {
    if (NextIs(CodeByte::SkipField)) return false;
    // Remembered before the operand is decoded, as the marker belongs where the operand starts.
    const int32_t marker = position_;
    Push(EVlnConditionStep::RightStart, 0, 0);
    if (!(this->*level)(depth)) return false;
    Push(join, 0, -1);
    form_->Steps.back().Marker = marker;
    form_->Steps.back().End = position_;
    return true;
  }
  bool Or(int depth) {
    if (!And(depth)) return false;
    while (Accept(CodeByte::Or))
      if (!Right(&ConditionDecoder::And, depth, EVlnConditionStep::Or)) return false;
    return true;
  }
  bool And(int depth) {
    if (!Not(depth)) return false;
    // In the condition code the comma is the "and".
    while (Accept(CodeByte::Comma))
      if (!Right(&ConditionDecoder::Not, depth, EVlnConditionStep::And)) return false;
    return true;
  }
  bool Not(int depth) {
    // Only "not" and parentheses deepen the nesting; long chains of and/or stay level. 64 nested
    // parentheses decode, a 65th gives up, which also bounds the recursion here.
    if (depth > TVlnDecodedCondition::kMaxConditionNesting) return false;
    if (Accept(CodeByte::Not)) {
      if (!Not(depth + 1)) return false;
      Push(EVlnConditionStep::Not, 0, 0);
      return true;
    }
    // A parenthesis at this place opens a nested condition, not an arithmetic operand. In "(a + b)
    // > c" the group ends as a bare value, the comparison is left over, and Run gives up, leaving
    // the condition to the evaluator.
    if (Accept(CodeByte::OpenParen)) return Or(depth + 1) && Accept(CodeByte::CloseParen);
    return Comparison();
  }
  // Each operand is an expression form of its own, with its depth counted from 0 again; its End is
  // where this decoder goes on.
  bool Operand(int32_t& start, std::unique_ptr<TVlnDecodedExpression>& form) {
    start = position_;
    form = VlnDecodeExpression(code_, position_);
    if (!form) return false;
    position_ = form->End;
    return true;
  }
  bool Comparison() {
    TVlnDecodedComparison comparison;
    if (!Operand(comparison.Left, comparison.LeftForm)) return false;
    if (position_ <= Size()) {
      const uint8_t next = static_cast<uint8_t>(code_[static_cast<size_t>(position_ - 1)]);
      // Without an operator byte Op keeps its default of 139, a bare value, and no right operand
      // is looked for.
      if (next >= CodeByte::RangeFrom && next <= 139) {
        ++position_;
        comparison.Op = next;
      }
    }
    if (comparison.Op == CodeByte::In) return false;
    if (comparison.Op != 139) {
      if (!Operand(comparison.Right, comparison.RightForm)) return false;
      // A range has three operands: Left is the value tested, Right follows RangeFrom, and Second
      // follows a LessEqual byte that must be there.
      if (comparison.Op == CodeByte::RangeFrom &&
          (!Accept(CodeByte::LessEqual) || !Operand(comparison.Second, comparison.SecondForm)))
        return false;
    }
    form_->Comparisons.push_back(std::move(comparison));
    // The index is taken after the push, so the step names the comparison just added; however many
    // operands it has, it leaves one truth.
    Push(EVlnConditionStep::Compare, static_cast<int32_t>(form_->Comparisons.size() - 1), 1);
    return true;
  }

  const TVlnCode& code_;
  int32_t position_ = 1;
  std::unique_ptr<TVlnDecodedCondition> form_;
  int stack_ = 0;
  int maxStack_ = 0;
};

}  // namespace

std::unique_ptr<TVlnDecodedCondition> VlnDecodeCondition(const TVlnCode& code) {
  if (code.empty()) return nullptr;
  return ConditionDecoder(code).Run();
}
