// The decoded form of an expression: the byte code of one simple expression
// read once into a flat list of steps over a value stack, with constants
// already made values, function entries looked up and, for every step that
// can fail, the code position the byte-code reader would stand on at that
// failure.  The solver evaluates this form instead of reading the bytes on
// every evaluation; the byte-code reader stays the reference.
//
// Invariants:
// - Decoding follows the byte-code reader's grammar exactly (simple
//   expression, term, factor) and gives up (no form) on anything it does not
//   cover or on code the reader would reject: such code is always evaluated
//   by the reader, which reports its errors.
// - A form never depends on run-time state: variables, fields, the mode, the
//   self handle, the session and the table-level flag are looked at when the
//   form is evaluated, in the reader's order.
// - Steps run in code order; a step's stack effect is fixed, so StackSize is
//   the deepest the stack gets.
// - Common sequences of steps are fused into one step that does the same
//   operations in the same order and fails at the position of the part that
//   fails, so that the step loop dispatches a fraction of the steps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/session/VlnCoder.h"
#include "foundation/VlnVariant.h"
#include "language/functions/VlnFunctionCall.h"

class TVlnVariable;
class TVlnSingleVariable;
class TVlnRelation;
class TVlnColumnDef;

// A variable step's variable as the store last resolved its handle: right
// while the store's generation is still the one it was resolved in (see
// VlnVariables::TVlnVariables::Generation), resolved again otherwise.  A
// form's steps are evaluated by one solver at a time, which keeps these up.
struct TVlnVariableBinding {
  uint64_t Generation = 0;
  TVlnVariable* Variable = nullptr;
};

// A field step's column as last looked up in the relation of its slot:
// right while the slot holds that same relation and its columns stamp (see
// TVlnRelation::GetColumnsStamp) is the one it was looked up under, looked
// up again otherwise.  Which relation the slot holds is asked on every
// evaluation; only the column's definition and what follows from its type
// are kept.
struct TVlnFieldBinding {
  const TVlnRelation* Relation = nullptr;  // nullptr: not bound
  uint64_t Stamp = 0;
  const TVlnColumnDef* Def = nullptr;
  // The value lies in the record (not in a memo or blob file).
  bool InRecord = false;
  // The zero value's type a null is read as without the strict flag.
  uint16_t ZeroType = 0;
};

enum class EVlnStep : uint8_t {
  Constant,       // push Constants[Index]
  Variable,       // push the variable Handle
  Field,          // push the field (Slot, Column)
  TableReference, // push the slot number Slot
  Negate,         // unary minus on the top
  CheckLeft,      // the left operand of an operator must have a value (161)
  Add,
  Subtract,
  Multiply,
  Divide,
  Mod,
  Div,
  Call,           // Count arguments on the top -> the function's result
  AsType,         // conversion to Handle (a type code)
  CheckAssignable, // the variable Handle may be assigned (Slot 1: an old reference)
  AssignVariable, // the top into the variable Handle; the top stays
  // An array element's index on the top made a whole number (an integer).
  ArrayIndex,
  // Count indexes on the top -> the element of the array Handle.
  ArrayElement,
  // The array Handle has Count dimensions; its indexes stay on the top.
  ArrayCheck,
  // Count indexes and the value on the top: the value into the element of
  // the array Handle; the value stays in the indexes' place.
  ArrayAssign,
  // Fused steps, each what the sequence it stands for does, in its order:
  // CheckLeft, Constant Index, Operator.
  OperateConstant,
  // CheckLeft, Variable Handle, Operator.
  OperateVariable,
  // Variable Handle, CheckLeft, Constant Index, Operator.
  VariableOperateConstant,
  // Variable Handle, Call of a built-in with a shortcut (Quick) on it alone.
  VariableCall,
};

// The built-ins a Text form (TVlnDecodedExpression::Text) computes itself,
// in their shortcuts' cases only: Str of one integer and Length of one text.
enum class EVlnTextCall : uint8_t { None, Str, Length };

// The binary arithmetic steps: two operands on the stack, one result.
inline bool VlnIsOperatorStep(EVlnStep op) {
  switch (op) {
    case EVlnStep::Add:
    case EVlnStep::Subtract:
    case EVlnStep::Multiply:
    case EVlnStep::Divide:
    case EVlnStep::Mod:
    case EVlnStep::Div:
      return true;
    default:
      return false;
  }
}

// What a step does after its own operation (in this order), standing for
// the steps that followed it.
constexpr uint8_t kStepAssign = 1;    // AssignVariable AssignHandle
constexpr uint8_t kStepCheckTop = 2;  // CheckLeft

struct TVlnStep {
  EVlnStep Op = EVlnStep::Constant;
  uint8_t Slot = 0;
  uint8_t Group = 0;
  uint8_t Token = 0;
  uint16_t Handle = 0;  // variable handle, column, type code
  uint16_t Count = 0;   // arguments of a call
  // The reader's nesting depth (simple expressions and factors) inside the
  // decoded code when it runs this step; nested evaluations see it.
  int16_t Depth = 0;
  // The position the reader stands on when this step fails.
  int32_t Position = 0;
  int32_t Index = 0;  // constant index
  const TVlnFunctionEntry* Entry = nullptr;
  // The built-in's shortcut for its common arguments (never one with
  // outside effects), tried before the call itself.
  TVlnQuickRoutine Quick = nullptr;
  // A call of one argument to a built-in a Text form computes itself.
  EVlnTextCall TextCall = EVlnTextCall::None;
  bool OutsideEffects = false;  // refused in table-level code
  // Fused steps: the operator, the parts' failure positions and the
  // assignment's variable and nesting depth.
  uint8_t Flags = 0;
  EVlnStep Operator = EVlnStep::Add;
  uint16_t AssignHandle = 0;
  int16_t AssignDepth = 0;
  int32_t CheckPosition = 0;
  int32_t OperatorPosition = 0;
  int32_t AssignPosition = 0;
  int32_t TopCheckPosition = 0;
  // A fused call's own nesting depth and failure position.
  int16_t CallDepth = 0;
  int32_t CallPosition = 0;
  // The variables of Handle and AssignHandle, bound on first use.
  mutable TVlnVariableBinding Bound;
  mutable TVlnVariableBinding AssignBound;
  // A field step's column, bound on first use.
  mutable TVlnFieldBinding Column;
  // The step may open, close or move a table (anything but reading fields
  // and constants and computing with values): a field read after it finds
  // its table anew.
  bool DropsTables = true;
};

// The variables of a numeric or text form (TVlnDecodedExpression::Numeric,
// Text) as the store resolved their handles, all at once: right while the
// store's generation is the one they were resolved in.  Only plain
// variables are kept (Usable false otherwise); their type, flags and value
// may change meanwhile and are looked at on every evaluation.
// The deepest stack a numeric or text form may use: its operands live in a
// fixed array of that size.
constexpr int kVlnMaxNumericStack = 8;

struct TVlnNumericBinding {
  uint64_t Generation = 0;
  bool Usable = false;
  // By step: the variable the step reads (Handle), nullptr where it reads none.
  std::vector<TVlnSingleVariable*> Read;
  // The variable the last step assigns, and the one the form's check is for.
  TVlnSingleVariable* Target = nullptr;
  TVlnSingleVariable* Checked = nullptr;
};

// The steps of a decoded form with common sequences fused into one step
// each; the same operations in the same order.
std::vector<TVlnStep> VlnFuseSteps(const std::vector<TVlnStep>& steps);

struct TVlnDecodedExpression {
  std::vector<TVlnStep> Steps;
  std::vector<TVlnVariant> Constants;
  int StackSize = 0;
  int MaxDepth = 0;   // the reader's deepest nesting inside the code
  int32_t End = 0;    // the position after the expression
  // Assigns variables: with error reporting on, a failed assignment is
  // reported and the evaluation goes on, which only the reader does.
  bool Assigns = false;
  // A form that starts by assigning to a variable checks first that the
  // variable may be assigned (Check, a CheckAssignable step), before its
  // steps rather than as one of them.
  bool Checks = false;
  TVlnStep Check;
  // One step, a constant or a variable, with nothing after it and no check
  // before it.
  bool Lone = false;
  // Arithmetic on variables and number constants only (no field, array,
  // negation or conversion; of calls only Length of a text variable),
  // assigning at most once, in its last step: while every operand holds an
  // integer or a real (the Length's variable a text), the form is computed
  // on bare numbers and its one assignment made at the end; any other
  // value, and anything the general operation has more to do for, leaves it
  // to the steps before anything has changed.
  bool Numeric = false;
  // What a Numeric form is with text constants, Str and Length calls
  // (EVlnTextCall) and texts joined by "+" as well: computed on bare numbers
  // and on the texts' pieces where they lie (constants, variables, Str's
  // digits), the text made once, at the end, in the buffer of the variable
  // it is assigned to (or of the value).  Any operand or operation the
  // general steps would convert, refuse or compute otherwise leaves it to
  // the steps before anything has changed.  A Numeric form is a Text form
  // too: its variables may hold texts (s := s + t), which only the Text
  // form computes.
  bool Text = false;
  // A Numeric or Text form that assigns (in its last step).
  bool AssignsLast = false;
  mutable TVlnNumericBinding Numbers;
};

// The form of the simple expression starting at the 1-based position, or
// nullptr where the code holds anything the form does not cover (the
// reader evaluates it then).
std::unique_ptr<TVlnDecodedExpression> VlnDecodeExpression(const TVlnCode& code, int32_t position);

// The decoded form of a whole condition as compiled (no skip markers in it):
// its and/or/not structure as steps in evaluation order over a stack of
// truth values, each comparison with the decoded forms of its operands.
// With no markers in the code the evaluator evaluates every right operand
// of and/or, which is what these steps do; where it would have written a
// marker, the evaluation with this form writes one only when a later step
// fails, so that the code the failure is reported on is the evaluator's.
//
// Invariants: decoding gives up (no form) on code with a skip marker, on
// "in" tests, on operands the expression form does not cover, on code the
// evaluator would reject and on nesting deeper than kMaxConditionNesting.
enum class EVlnConditionStep : uint8_t {
  Compare,     // Comparisons[Index] -> a truth
  RightStart,  // the right operand of and/or starts
  And,         // the two top truths joined
  Or,
  Not,         // the top truth negated
};

struct TVlnConditionStep {
  EVlnConditionStep Op;
  int32_t Index = 0;
  // And/Or: where the evaluator would write the right operand's skip
  // marker and where that operand ends (positions in the compiled code).
  int32_t Marker = 0;
  int32_t End = 0;
};

struct TVlnDecodedComparison {
  uint8_t Op = 139;  // 139: a bare value
  int32_t Left = 0, Right = 0, Second = 0;  // start positions
  std::unique_ptr<TVlnDecodedExpression> LeftForm, RightForm, SecondForm;
};

struct TVlnDecodedCondition {
  static constexpr int kMaxConditionNesting = 64;
  std::vector<TVlnConditionStep> Steps;
  std::vector<TVlnDecodedComparison> Comparisons;
  int StackSize = 0;
};

// The form of the condition code as a whole, or nullptr where the evaluator
// must read it.
std::unique_ptr<TVlnDecodedCondition> VlnDecodeCondition(const TVlnCode& code);

// The decoded forms of one code object, kept by whoever keeps the code
// itself unchanged (the interpreter's kept instructions): found without
// hashing or comparing the code's bytes.  One form per start position the
// evaluator reached (an expression: 1; a condition the evaluator reads:
// each comparison operand), and a condition's form as a whole.  The keeper
// forgets them whenever it reads its code anew.
//
// Invariant: the forms are used only while the code is exactly the bytes
// they were decoded from.  Evaluation itself changes a condition's code
// only by writing a skip marker; that marks the forms unusable (Stable
// false) and the keeper then hands the evaluator a fresh copy each time.
struct TVlnKeptForms {
  struct Operand {
    int32_t Position = 0;
    std::unique_ptr<TVlnDecodedExpression> Form;  // null: the reader evaluates it
  };
  std::vector<Operand> Operands;
  // The whole condition's form, decoded at its first evaluation.
  std::unique_ptr<TVlnDecodedCondition> Condition;
  bool ConditionDecoded = false;
  bool Stable = true;
  // The form of a whole expression (its operand at position 1), found at
  // its first evaluation and entered straight from then on; null when the
  // reader evaluates it.
  const TVlnDecodedExpression* Whole = nullptr;
  bool WholeFound = false;
  void Forget() {
    Operands.clear();
    Condition.reset();
    ConditionDecoded = false;
    Stable = true;
    Whole = nullptr;
    WholeFound = false;
  }
};
