// The solver's evaluation of decoded expressions: the cache of forms, found
// by the bytes of their code, the loop over a form's steps and the plain
// variable reads and assignments that the steps do most.
//
// Invariants:
// - A form is used only for code whose bytes equal the bytes it was decoded
//   from (compared in full on every look-up), so code that changes is
//   decoded anew, never evaluated through a stale form.
// - Each step does what the reader does at the same place, through the same
//   shared operations, in the same order, with the reader's nesting depth
//   and, on failure, its position: results, errors, error texts, highest
//   table and the positions reported are the reader's.
// - Code the form does not cover, and code nested so deep that the reader
//   would stop at its depth limit, goes to the reader.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/session/VlnServices.h"
#include "language/code/VlnCodeBytes.h"
#include "language/functions/VlnStringFunctions.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/solver/VlnValueSwap.h"
#include "language/store/VlnVariable.h"
#include "language/store/VlnVariables.h"
#include "language/values/VlnValueHelpers.h"

namespace {

constexpr size_t kDecodedEntries = 256;  // a power of two
// Longer code is read by the reader: hashing and comparing it would cost
// more than the form saves.
constexpr size_t kMaxDecodedCode = 4096;

// Eight bytes at a time: code read anew into another buffer (a statement
// per pass of a loop) is hashed on every evaluation.
uint64_t HashOf(const TVlnCode& code, int32_t position) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(position) << 32) ^ code.size();
  const char* bytes = code.data();
  size_t left = code.size();
  for (; left >= 8; left -= 8, bytes += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes, left);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

constexpr size_t kDecodedPlaces = 64;  // a power of two

// A constant into a stack value: constants hold no object, list or
// interface, so the number fields and the text are all there is to copy
// (the text into the buffer the stack value already has).
void CopyConstant(TVlnVariant& target, const TVlnVariant& constant) {
  if (VlnVarHoldsPayload(target)) vln_variant_detail::Release(target);
  target.VType = constant.VType;
  target.Num = constant.Num;
  target.Ref = constant.Ref;
  if (!constant.Str.empty()) target.Str.assign(constant.Str);
}

// The value of a number as a real (AsReal), without the call.
double RealOf(const TVlnVariant& number) {
  return number.VType == ValueType::Integer ? static_cast<double>(number.Num) : std::bit_cast<double>(number.Num);
}

// Two numbers' operation computed in reals, as the general operation
// computes it: false where that operation has more to do (Mod and Div, a
// zero divisor, a result that is no finite number), which it then reports.
bool RealOperation(EVlnStep op, double a, double b, double& x) {
  switch (op) {
    case EVlnStep::Add:
      x = a + b;
      break;
    case EVlnStep::Subtract:
      x = a - b;
      break;
    case EVlnStep::Multiply:
      x = a * b;
      break;
    case EVlnStep::Divide:
      if (b == 0.0) return false;
      x = a / b;
      break;
    default:
      return false;
  }
  return std::isfinite(x);
}

// Column types whose value lies in the record itself and becomes a value
// of its own (null or not) whatever the value held before: memos and blobs
// live in their files.
bool HeldInRecord(int type) {
  switch (type) {
    case kTypeChar:
    case kTypeString:
    case kTypeSmallInt:
    case kTypeFloat:
    case kTypeByte:
    case kTypeBoolean:
    case kTypeDate:
    case kTypeEnum:
    case kTypeRecordId:
    case kTypeLink:
    case kTypeRelation:
    case kTypeTime:
    case kTypeLongInt:
    case kTypeDateTime:
    case kTypeWideString:
    case kTypeLargeInt:
    case kTypeGuid:
      return true;
    default:
      return false;
  }
}

uint8_t TermByte(EVlnStep op) {
  switch (op) {
    case EVlnStep::Multiply:
      return CodeByte::Multiply;
    case EVlnStep::Divide:
      return CodeByte::Divide;
    case EVlnStep::Mod:
      return CodeByte::Mod;
    default:
      return CodeByte::Div;
  }
}

}  // namespace

bool TVlnCoreSolver::SameCode(const DecodedEntry& entry, const TVlnCode& code, int32_t position) {
  return entry.Used && entry.Position == position && entry.Code.size() == code.size() &&
         std::memcmp(entry.Code.data(), code.data(), code.size()) == 0;
}

inline bool TVlnCoreSolver::KeptForm(const TVlnDecodedExpression*& form) {
  if (!kept_ || code_ != keptCode_ || !kept_->Stable) return false;
  for (const TVlnKeptForms::Operand& operand : kept_->Operands)
    if (operand.Position == position_) {
      form = operand.Form.get();
      return true;
    }
  TVlnKeptForms::Operand& operand = kept_->Operands.emplace_back();
  operand.Position = position_;
  if (code_->size() <= kMaxDecodedCode) operand.Form = VlnDecodeExpression(*code_, position_);
  form = operand.Form.get();
  return true;
}

const TVlnDecodedExpression* TVlnCoreSolver::FindWholeForm(TVlnKeptForms& kept, const TVlnCode& code) {
  if (!kept.Stable || code.empty()) return nullptr;
  // The operand KeptForm finds at position 1: one form for both entries.
  const auto found = std::find_if(kept.Operands.begin(), kept.Operands.end(),
                                  [](const TVlnKeptForms::Operand& operand) { return operand.Position == 1; });
  const bool listed = found != kept.Operands.end();
  TVlnKeptForms::Operand& operand = listed ? *found : kept.Operands.emplace_back();
  if (!listed) {
    operand.Position = 1;
    if (code.size() <= kMaxDecodedCode) operand.Form = VlnDecodeExpression(code, 1);
  }
  kept.Whole = operand.Form.get();
  kept.WholeFound = true;
  return kept.Whole;
}

bool TVlnCoreSolver::EvaluateDecoded(TVlnVariant& value) {
  if (!DecodedEvaluation || SingleOperand || !code_) return false;
  const TVlnDecodedExpression* kept = nullptr;
  if (KeptForm(kept)) return RunForm(kept, value);
  const TVlnCode& code = *code_;
  if (code.size() > kMaxDecodedCode) return false;
  if (decoded_.empty()) {
    decoded_.resize(kDecodedEntries);
    decodedPlaces_.resize(kDecodedPlaces);
  }
  // Code evaluated again from the same place is found without hashing its
  // bytes; its bytes are compared all the same.
  DecodedPlace& place =
      decodedPlaces_[((reinterpret_cast<uintptr_t>(code.data()) >> 3) ^ static_cast<uintptr_t>(position_)) &
                     (kDecodedPlaces - 1)];
  DecodedEntry* entry = place.Entry;
  if (!entry || place.Data != code.data() || !SameCode(*entry, code, position_)) {
    const uint64_t hash = HashOf(code, position_);
    entry = &decoded_[hash & (kDecodedEntries - 1)];
    if (entry->Hash != hash || !SameCode(*entry, code, position_)) {
      if (entry->Running > 0) return false;
      entry->Code = code;
      entry->Position = position_;
      entry->Hash = hash;
      entry->Used = true;
      entry->Form = VlnDecodeExpression(code, position_);
    }
    place.Data = code.data();
    place.Entry = entry;
  }
  ++entry->Running;
  const bool ran = RunForm(entry->Form.get(), value);
  --entry->Running;
  return ran;
}

bool TVlnCoreSolver::BindColumn(const TVlnRelation& relation, uint16_t column, TVlnFieldBinding& binding) {
  binding.Relation = nullptr;
  if (column < 1 || column > relation.ColumnCount()) return false;
  const TVlnColumnDef* def = relation.ColumnDef(column);
  binding.Def = def;
  binding.InRecord = def && HeldInRecord(def->ColumnType);
  binding.ZeroType = def ? VlnValueTypeOfCode(def->ColumnType) : 0;
  binding.Stamp = relation.GetColumnsStamp();
  binding.Relation = &relation;
  return true;
}

bool TVlnCoreSolver::RunForm(const TVlnDecodedExpression* form, TVlnVariant& value) {
  if (!form || depth_ + form->MaxDepth > kMaxDepth || (form->Assigns && ErrorReporting)) return false;
  RunDecoded(*form, value);
  return true;
}

// Operate's own results for two integers, without the call: the steps'
// commonest operation.
// Inlined into the step loop's four operator steps in any case: a call
// would cost as much as the operation.
[[gnu::always_inline]] inline void TVlnCoreSolver::OperateStep(EVlnStep op, TVlnVariant& left,
                                                               const TVlnVariant& right, TVlnVariant& scratch) {
  const uint16_t leftType = left.VType, rightType = right.VType;
  if (leftType == ValueType::Integer && rightType == ValueType::Integer) {
    switch (op) {
      case EVlnStep::Add:
        VlnVarPutInteger(left, vln_values::WrapAdd(left.Num, right.Num));
        return;
      case EVlnStep::Subtract:
        VlnVarPutInteger(left, vln_values::WrapSub(left.Num, right.Num));
        return;
      case EVlnStep::Multiply:
        VlnVarPutInteger(left, vln_values::WrapMul(left.Num, right.Num));
        return;
      case EVlnStep::Mod:
      case EVlnStep::Div:
        if (right.Num == 0) break;
        VlnVarPutInteger(left, vln_values::IntegerQuotient(op == EVlnStep::Mod, left.Num, right.Num));
        return;
      default:
        break;
    }
  } else if (vln_values::IsNumber(leftType) && vln_values::IsNumber(rightType)) {
    // Operate's own results for two numbers, one of them real.
    double x = 0;
    if (RealOperation(op, RealOf(left), RealOf(right), x)) return VlnVarPutReal(left, ValueType::Float, x);
  } else if (op == EVlnStep::Add && leftType == ValueType::String && rightType == ValueType::String) {
    // Operate's own result for two texts: the right one appended in the
    // left one's buffer.
    left.Str += right.Str;
    return;
  }
  Operate(op, left, right, scratch);
}

void TVlnCoreSolver::Operate(EVlnStep op, TVlnVariant& left, const TVlnVariant& right, TVlnVariant& scratch) {
  // Two integers and two texts, the common operands, need none of the
  // general operation's type checks: the same result without them (a zero
  // divisor is the general operation's error).
  const bool integers = left.VType == ValueType::Integer && right.VType == ValueType::Integer;
  // Two numbers, one of them real: the general operation computes in
  // reals and fails only on a result that is no finite number (or a zero
  // divisor), which it is left to report.
  if (!integers && vln_values::IsNumber(left.VType) && vln_values::IsNumber(right.VType)) {
    double x = 0;
    if (RealOperation(op, RealOf(left), RealOf(right), x)) {
      VlnVarPutReal(left, ValueType::Float, x);
      return;
    }
  }
  switch (op) {
    case EVlnStep::Add:
    case EVlnStep::Subtract:
      if (integers)
        VlnVarSetInt64(left, false, op == EVlnStep::Add ? vln_values::WrapAdd(left.Num, right.Num)
                                                        : vln_values::WrapSub(left.Num, right.Num));
      else if (op == EVlnStep::Add && left.VType == ValueType::String && right.VType == ValueType::String)
        left.Str += right.Str;
      else
        AddOperand(op == EVlnStep::Add, left, right);
      return;
    case EVlnStep::Multiply:
      if (integers) {
        VlnVarSetInt64(left, false, vln_values::WrapMul(left.Num, right.Num));
        return;
      }
      break;
    case EVlnStep::Mod:
    case EVlnStep::Div:
      if (integers && right.Num != 0) {
        VlnVarSetInt64(left, false, vln_values::IntegerQuotient(op == EVlnStep::Mod, left.Num, right.Num));
        return;
      }
      break;
    default:
      break;
  }
  TermOperation(TermByte(op), left, right, scratch);
  VlnVarClearQuick(scratch);
}

// Here, beside the decoded steps that use them most, so that they are
// compiled into them.
VlnVariables::TVlnVariables* TVlnCoreSolver::Store() const {
  ::TVlnVariables* variables = services_.Variables();
  if (variables != storeSeen_) {
    storeSeen_ = variables;
    store_ = dynamic_cast<VlnVariables::TVlnVariables*>(variables);
  }
  return store_;
}

inline TVlnVariable* TVlnCoreSolver::BoundVariable(int handle, TVlnVariableBinding& binding) {
  VlnVariables::TVlnVariables* store = Store();
  if (!store) return nullptr;
  const uint64_t generation = store->Generation();
  if (binding.Generation != generation) {
    // While the slots and the frame stay as they are, ValidVariable gives
    // the same variable for the handle (and Variable, which differs from it
    // only for handles without one, too).
    binding.Variable = store->ValidVariable(handle);
    binding.Generation = generation;
  }
  return binding.Variable;
}

bool TVlnCoreSolver::ReadPlainVariable(uint16_t handle, TVlnVariant& value) {
  VlnVariables::TVlnVariables* store = Store();
  return ReadPlain(store ? store->ValidVariable(handle) : nullptr, value);
}

inline bool TVlnCoreSolver::ReadPlain(TVlnVariable* variable, TVlnVariant& value) {
  if (!variable || variable->Kind() != TVlnVariableKind::Single) return false;
  auto* single = static_cast<TVlnSingleVariable*>(variable);
  // A plain variable is of this class itself (its kind says so), whose
  // refresh is known: no call through the table.
  single->TVlnSingleVariable::Refresh();
  // A number or a text is copied as the value's own copy would copy it
  // (the text into the buffer the target has); anything else through the
  // variable.
  const TVlnVariant& stored = single->Value();
  if (stored.VType == ValueType::Integer || stored.VType == ValueType::Float) {
    if (VlnVarHoldsPayload(value)) vln_variant_detail::Release(value);
    value.VType = stored.VType;
    value.Ref = 0;
    value.Num = stored.Num;
  } else if (stored.VType == ValueType::String && !stored.Intf && !stored.ListFirst) {
    if (value.Intf || value.ListFirst) vln_variant_detail::Release(value);
    value.VType = ValueType::String;
    value.Ref = 0;
    value.Num = 0;
    value.Str.assign(stored.Str);
  } else {
    single->GetValue(value);
  }
  return true;
}

bool TVlnCoreSolver::AssignPlainVariable(uint16_t handle, const TVlnVariant& value) {
  VlnVariables::TVlnVariables* store = Store();
  return AssignPlain(store ? store->Variable(handle) : nullptr, value);
}

inline bool TVlnCoreSolver::AssignPlain(TVlnVariable* variable, const TVlnVariant& value) {
  if (!StorePlain(variable, value)) return false;
  if (error_ == -1) error_ = 0;
  return true;
}

void TVlnCoreSolver::AssignKept(int handle, TVlnVariableBinding& binding, const TVlnVariant& value, int& error) {
  // An error carried into the assignment is reported by the general path.
  if (error == 0 && StorePlain(BoundVariable(handle, binding), value)) return;
  AssignValue(handle, value, error);
}

namespace {

// A number into a variable's value of the number's type: what AssignValue
// and the variable's SetValue do, the text buffer kept for a later text.
[[gnu::always_inline]] inline void StoreNumberInPlace(TVlnVariant& target, uint16_t type, int64_t number) {
  if (target.Intf || target.ListFirst) vln_variant_detail::Release(target);
  if (!target.Str.empty()) target.Str.clear();
  target.VType = type;
  target.Ref = 0;
  target.Num = number;
}

}  // namespace

inline bool TVlnCoreSolver::StorePlain(TVlnVariable* variable, const TVlnVariant& value) {
  if (ErrorReporting || SuppressAssignment) return false;
  const uint16_t type = value.VType;
  if (type != ValueType::Integer && type != ValueType::Float && type != ValueType::String) return false;
  if (!variable || variable->Kind() != TVlnVariableKind::Single || variable->Type() != type) return false;
  // What AssignValue and the variable's SetValue do for a value of the
  // variable's own type, the text into the buffer the variable has.
  TVlnVariant& target = static_cast<TVlnSingleVariable*>(variable)->Value();
  if (type != ValueType::String) {
    StoreNumberInPlace(target, type, value.Num);
    return true;
  }
  if (target.Intf || target.ListFirst) vln_variant_detail::Release(target);
  target.VType = type;
  target.Ref = 0;
  target.Str.assign(value.Str);
  target.Num = 0;
  return true;
}

inline void TVlnCoreSolver::PushVariable(uint16_t handle, TVlnVariableBinding& binding, TVlnVariant& target) {
  if (ReadPlain(BoundVariable(handle, binding), target)) return;
  StartOperand(target);
  ReadVariable(handle, target);
}

// Inlined into the step loop: every assignment of a loop passes here.
[[gnu::always_inline]] inline void TVlnCoreSolver::AssignTop(uint16_t handle, TVlnVariableBinding& binding, const TVlnVariant& assigned) {
  if (assigned.VType == ValueType::None) return Fail(161);
  TVlnVariable* variable = BoundVariable(handle, binding);
  if (!variable) {
    VlnVariables::TVlnVariables* store = Store();
    if (!store || !store->IsValidHandle(handle)) return Fail(51);
  }
  if (!AssignPlain(variable, assigned)) AssignValue(handle, assigned, error_);
}

inline bool TVlnCoreSolver::Assignable(const TVlnStep& check) {
  if (check.Slot != 0) return false;  // an old value's reference
  // The constant flag is the variable's own: looked at every time.
  const TVlnVariable* variable = BoundVariable(check.Handle, check.Bound);
  return variable ? (variable->Flags() & kVlnVarConstant) == 0 : !(Store() && Store()->IsConstant(check.Handle));
}

namespace {

// A number of a numeric form: an integer, or a real's bits (as in a value).
struct Number {
  uint16_t Type;
  int64_t Num;
};

double RealOf(const Number& number) {
  return number.Type == ValueType::Integer ? static_cast<double>(number.Num) : std::bit_cast<double>(number.Num);
}

// A value's number: false for any other value.
[[gnu::always_inline]] inline bool NumberOf(const TVlnVariant& value, Number& number) {
  if (value.VType != ValueType::Integer && value.VType != ValueType::Float) return false;
  number.Type = value.VType;
  number.Num = value.Num;
  return true;
}

// A numeric form's constant step's number (an integer or a real, by the
// form's decoding).
[[gnu::always_inline]] inline Number ConstantNumber(const TVlnDecodedExpression& form, const TVlnStep& step) {
  const TVlnVariant& constant = form.Constants[static_cast<size_t>(step.Index)];
  return Number{constant.VType, constant.Num};
}

// OperateStep's result for two numbers where it computes it itself (see
// there); false where the general operation has more to do.
[[gnu::always_inline]] inline bool NumberOperation(EVlnStep op, Number& left, const Number& right) {
  if (left.Type == ValueType::Integer && right.Type == ValueType::Integer) {
    switch (op) {
      case EVlnStep::Add:
        left.Num = vln_values::WrapAdd(left.Num, right.Num);
        return true;
      case EVlnStep::Subtract:
        left.Num = vln_values::WrapSub(left.Num, right.Num);
        return true;
      case EVlnStep::Multiply:
        left.Num = vln_values::WrapMul(left.Num, right.Num);
        return true;
      case EVlnStep::Mod:
      case EVlnStep::Div:
        if (right.Num == 0) return false;
        left.Num = vln_values::IntegerQuotient(op == EVlnStep::Mod, left.Num, right.Num);
        return true;
      default:
        return false;
    }
  }
  double x = 0;
  if (!RealOperation(op, RealOf(left), RealOf(right), x)) return false;
  left.Type = ValueType::Float;
  left.Num = std::bit_cast<int64_t>(x);
  return true;
}

// A text value as ReadPlain copies it and the shortcuts take it.
[[gnu::always_inline]] inline bool PlainText(const TVlnVariant& value) {
  return value.VType == ValueType::String && !value.Intf && !value.ListFirst;
}

TVlnSingleVariable* PlainVariable(TVlnVariable* variable) {
  return variable && variable->Kind() == TVlnVariableKind::Single ? static_cast<TVlnSingleVariable*>(variable)
                                                                   : nullptr;
}

}  // namespace

bool TVlnCoreSolver::BindNumbers(const TVlnDecodedExpression& form) {
  TVlnNumericBinding& numbers = form.Numbers;
  VlnVariables::TVlnVariables* store = Store();
  if (!store) return false;
  const uint64_t generation = store->Generation();
  if (numbers.Generation == generation) return numbers.Usable;
  numbers.Generation = generation;
  numbers.Usable = false;
  numbers.Read.assign(form.Steps.size(), nullptr);
  numbers.Target = numbers.Checked = nullptr;
  for (size_t i = 0; i < form.Steps.size(); ++i) {
    const TVlnStep& step = form.Steps[i];
    switch (step.Op) {
      case EVlnStep::Variable:
      case EVlnStep::OperateVariable:
      case EVlnStep::VariableOperateConstant:
      case EVlnStep::VariableCall:
        if (!(numbers.Read[i] = PlainVariable(store->ValidVariable(step.Handle)))) return false;
        break;
      case EVlnStep::AssignVariable:
        if (!(numbers.Target = PlainVariable(store->ValidVariable(step.Handle)))) return false;
        break;
      default:
        break;
    }
    if ((step.Flags & kStepAssign) && !(numbers.Target = PlainVariable(store->ValidVariable(step.AssignHandle))))
      return false;
  }
  if (form.Checks && !(numbers.Checked = PlainVariable(store->ValidVariable(form.Check.Handle)))) return false;
  numbers.Usable = true;
  return true;
}

inline bool TVlnCoreSolver::FastFormMayRun(const TVlnDecodedExpression& form) {
  if (error_ > 0 || (form.AssignsLast && (ErrorReporting || SuppressAssignment))) return false;
  const TVlnNumericBinding& numbers = form.Numbers;
  // The binding checked here, resolved again only in another generation.
  VlnVariables::TVlnVariables* store = Store();
  if (!store || (numbers.Generation == store->Generation() ? !numbers.Usable : !BindNumbers(form))) return false;
  // The check refuses a constant (error 125): the steps report that.
  return !(form.Checks && (numbers.Checked->Flags() & kVlnVarConstant) != 0);
}

bool TVlnCoreSolver::RunNumeric(const TVlnDecodedExpression& form, TVlnVariant& value) {
  if (!FastFormMayRun(form)) return false;
  const TVlnNumericBinding& numbers = form.Numbers;
  Number stack[kVlnMaxNumericStack];
  size_t sp = 0;
  const size_t count = form.Steps.size();
  for (size_t i = 0; i < count; ++i) {
    const TVlnStep& step = form.Steps[i];
    switch (step.Op) {
      case EVlnStep::Constant:
        stack[sp++] = ConstantNumber(form, step);
        break;
      case EVlnStep::Variable:
        if (!NumberOf(numbers.Read[i]->Value(), stack[sp++])) return false;
        break;
      case EVlnStep::CheckLeft:
      case EVlnStep::AssignVariable:
        break;
      case EVlnStep::OperateConstant: {
        if (!NumberOperation(step.Operator, stack[sp - 1], ConstantNumber(form, step))) return false;
        break;
      }
      case EVlnStep::OperateVariable: {
        Number right{};
        if (!NumberOf(numbers.Read[i]->Value(), right) || !NumberOperation(step.Operator, stack[sp - 1], right))
          return false;
        break;
      }
      case EVlnStep::VariableOperateConstant: {
        if (!NumberOf(numbers.Read[i]->Value(), stack[sp]) ||
            !NumberOperation(step.Operator, stack[sp], ConstantNumber(form, step)))
          return false;
        ++sp;
        break;
      }
      case EVlnStep::VariableCall: {
        // Length of a text variable (the form's only call): the text
        // measured where it lies.
        const TVlnVariant& text = numbers.Read[i]->Value();
        if (!PlainText(text)) return false;
        stack[sp++] = Number{ValueType::Integer, static_cast<int64_t>(text.Str.size())};
        break;
      }
      default:
        --sp;
        if (!NumberOperation(step.Op, stack[sp - 1], stack[sp])) return false;
        break;
    }
  }
  const Number& result = stack[0];
  if (form.AssignsLast) {
    // StorePlain's case only: a value of the variable's own type.
    TVlnSingleVariable& target = *numbers.Target;
    if (target.Type() != result.Type) return false;
    StoreNumberInPlace(target.Value(), result.Type, result.Num);
    if (error_ == -1) error_ = 0;
  }
  if (VlnVarHoldsPayload(value)) vln_variant_detail::Release(value);
  value.VType = result.Type;
  value.Ref = 0;
  value.Num = result.Num;
  position_ = form.End;
  return true;
}

namespace {

// The operands of a Text form under way: numbers, and texts as runs of
// pieces that point where the text lies (a constant, a variable's value,
// Str's digits here).  The pieces of the texts on the stack follow each
// other in stack order, so that joining the two texts on top joins their
// runs and a text taken off the top gives back the pieces at the end.
class TextOperands {
 public:
  static constexpr size_t kMaxPieces = 16;

  // target: the value the text will be made in, if any (a variable's value
  // may be shared by another by reference: told by the value, not the
  // variable).
  explicit TextOperands(const TVlnVariant* target) : target_(target) {}

  // False for anything but a number or a plain text (left to the steps).
  [[gnu::always_inline]] bool Push(const TVlnVariant& value) {
    if (PlainText(value)) {
      if (&value == target_) readsTarget_ = true;
      return PushText(value.Str.data(), value.Str.size());
    }
    Item& item = items_[sp_++];
    item.Text = false;
    return NumberOf(value, item.Value);
  }
  // OperateStep's result for the two operands on top where it computes it
  // without conversion: numbers as NumberOperation, two texts joined by
  // "+"; false for anything else.
  [[gnu::always_inline]] bool Operate(EVlnStep op) {
    Item& left = items_[sp_ - 2];
    const Item& right = items_[sp_ - 1];
    if (!left.Text && !right.Text) {
      if (!NumberOperation(op, left.Value, right.Value)) return false;
    } else if (left.Text && right.Text && op == EVlnStep::Add) {
      left.Count += right.Count;
    } else {
      return false;
    }
    --sp_;
    return true;
  }
  // The shortcut's result for the operand on top: Str of an integer,
  // Length of a text; false for any other operand.
  [[gnu::always_inline]] bool Call(EVlnTextCall call) {
    Item& top = items_[sp_ - 1];
    if (call == EVlnTextCall::Length) {
      if (!top.Text) return false;
      size_t length = 0;
      for (size_t p = top.First; p < top.First + top.Count; ++p) length += pieces_[p].Size;
      pieceCount_ = top.First;
      top.Text = false;
      top.Value = Number{ValueType::Integer, static_cast<int64_t>(length)};
      return true;
    }
    if (top.Text || top.Value.Type != ValueType::Integer || pieceCount_ == kMaxPieces) return false;
    // The digits in the buffer of the piece they become.
    char16_t* const end = digits_[pieceCount_] + kVlnIntegerDigits;
    const char16_t* start = VlnIntegerDigitsW(top.Value.Num, end);
    --sp_;
    return PushText(start, static_cast<size_t>(end - start));
  }

  // The result: the one operand left at the end.
  bool ResultIsText() const { return items_[0].Text; }
  const Number& ResultNumber() const { return items_[0].Value; }

  // The text on the stack's bottom into `out` (as a text value's buffer):
  // in place where its pieces do not lie in that buffer, or where the first
  // one is that buffer's whole text and no other lies there (s := s + 'x');
  // otherwise made in `aside` and swapped in.  No piece lies in the
  // target's buffer where none was read from the target.
  void MakeText(std::u16string& out, std::u16string& aside) const {
    const Item& text = items_[0];
    const TextPiece* first = pieces_ + text.First;
    const TextPiece* const end = first + text.Count;
    if (readsTarget_ || !target_ || &out != &target_->Str) {
      const char16_t* const begin = out.data();
      const char16_t* const limit = begin + out.capacity();
      const bool keepsFirst = first != end && first->Data == begin && first->Size == out.size();
      for (const TextPiece* piece = keepsFirst ? first + 1 : first; piece != end; ++piece) {
        if (piece->Size != 0 && piece->Data < limit && piece->Data + piece->Size > begin) {
          aside.clear();
          for (const TextPiece* part = first; part != end; ++part) aside.append(part->Data, part->Size);
          out.swap(aside);
          return;
        }
      }
      if (keepsFirst) {
        for (++first; first != end; ++first) out.append(first->Data, first->Size);
        return;
      }
    }
    // Sized once (shrinking or keeping the length is no call), then the
    // pieces copied over.
    size_t length = 0;
    for (const TextPiece* piece = first; piece != end; ++piece) length += piece->Size;
    out.resize(length);
    char16_t* at = out.data();
    for (; first != end; at += first->Size, ++first) {
      if (first->Size == 1)
        *at = *first->Data;
      else
        std::char_traits<char16_t>::copy(at, first->Data, first->Size);
    }
  }

 private:
  struct TextPiece {
    const char16_t* Data;
    size_t Size;
  };
  struct Item {
    bool Text;
    uint8_t First;  // a text's pieces
    uint8_t Count;
    Number Value;
  };

  [[gnu::always_inline]] bool PushText(const char16_t* data, size_t size) {
    if (pieceCount_ == kMaxPieces) return false;
    Item& item = items_[sp_++];
    item.Text = true;
    item.First = static_cast<uint8_t>(pieceCount_);
    item.Count = 1;
    pieces_[pieceCount_++] = TextPiece{data, size};
    return true;
  }

  const TVlnVariant* target_;
  bool readsTarget_ = false;
  Item items_[kVlnMaxNumericStack];
  size_t sp_ = 0;
  TextPiece pieces_[kMaxPieces];
  size_t pieceCount_ = 0;
  char16_t digits_[kMaxPieces][kVlnIntegerDigits];
};

}  // namespace

bool TVlnCoreSolver::RunText(const TVlnDecodedExpression& form, TVlnVariant& value) {
  if (!FastFormMayRun(form)) return false;
  const TVlnNumericBinding& bound = form.Numbers;
  TextOperands operands(form.AssignsLast ? &bound.Target->Value() : nullptr);
  const size_t count = form.Steps.size();
  for (size_t i = 0; i < count; ++i) {
    const TVlnStep& step = form.Steps[i];
    bool done = true;
    switch (step.Op) {
      case EVlnStep::Constant:
        done = operands.Push(form.Constants[static_cast<size_t>(step.Index)]);
        break;
      case EVlnStep::Variable:
        done = operands.Push(bound.Read[i]->Value());
        break;
      case EVlnStep::CheckLeft:
      case EVlnStep::AssignVariable:
        break;
      case EVlnStep::OperateConstant:
        done = operands.Push(form.Constants[static_cast<size_t>(step.Index)]) && operands.Operate(step.Operator);
        break;
      case EVlnStep::OperateVariable:
        done = operands.Push(bound.Read[i]->Value()) && operands.Operate(step.Operator);
        break;
      case EVlnStep::VariableOperateConstant:
        done = operands.Push(bound.Read[i]->Value()) &&
               operands.Push(form.Constants[static_cast<size_t>(step.Index)]) && operands.Operate(step.Operator);
        break;
      case EVlnStep::Call:
        done = operands.Call(step.TextCall);
        break;
      case EVlnStep::VariableCall:
        done = operands.Push(bound.Read[i]->Value()) && operands.Call(step.TextCall);
        break;
      default:
        done = operands.Operate(step.Op);
        break;
    }
    if (!done) return false;
  }
  if (form.AssignsLast) {
    // StorePlain's case only: a value of the variable's own type.
    TVlnSingleVariable& target = *bound.Target;
    TVlnVariant& stored = target.Value();
    if (operands.ResultIsText()) {
      if (target.Type() != ValueType::String) return false;
      // A value holding an object or a list is no plain text: none of the
      // pieces lies in it.
      if (stored.Intf || stored.ListFirst) vln_variant_detail::Release(stored);
      operands.MakeText(stored.Str, textScratch_);
      stored.VType = ValueType::String;
      stored.Ref = 0;
      stored.Num = 0;
    } else {
      const Number& result = operands.ResultNumber();
      if (target.Type() != result.Type) return false;
      StoreNumberInPlace(stored, result.Type, result.Num);
    }
    if (error_ == -1) error_ = 0;
    if (value.Intf || value.ListFirst) vln_variant_detail::Release(value);
    value.VType = stored.VType;
    value.Ref = 0;
    value.Num = stored.Num;
    if (stored.VType == ValueType::String)
      value.Str.assign(stored.Str);
    else if (!value.Str.empty())
      value.Str.clear();
  } else {
    if (value.Intf || value.ListFirst) vln_variant_detail::Release(value);
    value.Ref = 0;
    if (operands.ResultIsText()) {
      operands.MakeText(value.Str, textScratch_);
      value.VType = ValueType::String;
      value.Num = 0;
    } else {
      if (!value.Str.empty()) value.Str.clear();
      value.VType = operands.ResultNumber().Type;
      value.Num = operands.ResultNumber().Num;
    }
  }
  position_ = form.End;
  return true;
}

void TVlnCoreSolver::RunSteps(const TVlnDecodedExpression& form, TVlnVariant& value) {
  // A lone constant or variable (a comparison's operand, mostly) goes
  // straight into the value: what the step loop would leave there.
  if (form.Lone) {
    const TVlnStep& step = form.Steps[0];
    if (step.Op == EVlnStep::Constant) {
      CopyConstant(value, form.Constants[static_cast<size_t>(step.Index)]);
      position_ = form.End;
      return;
    }
    // A plain variable's read cannot fail; any other goes through the loop.
    if (step.Op == EVlnStep::Variable && ReadPlain(BoundVariable(step.Handle, step.Bound), value)) {
      position_ = form.End;
      return;
    }
  }
  if (decodedDepth_ == decodedStacks_.size()) decodedStacks_.push_back(std::make_unique<DecodedStack>());
  DecodedStack& frame = *decodedStacks_[decodedDepth_];
  if (frame.Values.size() < static_cast<size_t>(form.StackSize)) frame.Values.resize(static_cast<size_t>(form.StackSize));
  ++decodedDepth_;
  TVlnVariant* stack = frame.Values.data();
  size_t sp = 0;
  const int baseDepth = depth_;
  int32_t failedAt = form.End;
  // The tables the field steps read.  The session of their accessors is
  // looked up once per evaluation (an evaluation cannot outlive the session
  // whose solver runs it).  The table of the last field read, with its
  // accessor, relation and level, stays while only steps run that read
  // fields and constants and compute with values: they can neither open,
  // close, restructure nor reorder a table.
  TVlnLocalSession* fieldSession = nullptr;
  uint16_t fieldSessionNumber = 0;
  uint8_t fieldSlot = 0;
  TVlnAccessor* fieldAccessor = nullptr;
  TVlnRelation* fieldRelation = nullptr;
  int16_t fieldLevel = 0;
  // The accessor's current record, asked for at the first field read from
  // it and kept with the accessor (nullptr: ask again).
  const uint8_t* fieldRecord = nullptr;
  // What FieldOf and ReadField do, the column's definition looked up once.
  // A failure leaves the target to be cleared with the stack.
  const auto readField = [&](const TVlnStep& step, TVlnVariant& target) {
    const bool found = fieldAccessor && step.Slot == fieldSlot;
    if (!found) {
      fieldSlot = step.Slot;
      fieldAccessor = step.Slot >= 1 && step.Slot <= 254 ? GetAccessor(step.Slot) : nullptr;
      fieldRelation = nullptr;
      fieldRecord = nullptr;
      if (fieldAccessor) {
        if (!fieldSession || fieldSessionNumber != fieldAccessor->SessionNumber()) {
          fieldSession = fieldAccessor->GetSession();
          fieldSessionNumber = fieldAccessor->SessionNumber();
        }
        if (fieldSession) fieldRelation = fieldSession->GetRelation(fieldAccessor->Slot());
      }
      if (!fieldRelation) {
        fieldAccessor = nullptr;
        return Fail(58);
      }
      fieldLevel = fieldRelation->GetLevel();
    }
    TVlnFieldBinding& column = step.Column;
    if (column.Relation != fieldRelation || column.Stamp != fieldRelation->GetColumnsStamp()) {
      if (!BindColumn(*fieldRelation, step.Handle, column)) {
        fieldAccessor = nullptr;
        return Fail(58);
      }
    }
    if (!found) UpdateHighest(step.Slot);
    // Outside mode 3 a key column may be read from the index key; memos and
    // blobs are read from their files: both as the accessor reads them.  A
    // value read from the record replaces whatever the target held.
    if (mode_ != 3 || !column.InRecord) {
      fieldRecord = nullptr;
      StartOperand(target);
      return ReadField(*fieldAccessor, *fieldRelation, step.Handle, target);
    }
    if (!fieldRecord) fieldRecord = fieldAccessor->GetRecordBuffer();
    const TVlnColumnDef& def = *column.Def;
    VlnFieldToVariant(fieldRecord, def.ColumnType, def.Offset, def.Size, def.IsNullable(), fieldLevel, target);
    if (VlnVarIsNull(target) && !Strict()) VlnVarSetDefault(target, column.ZeroType);
  };
  // A built-in's call on the Count values on the top, its result in the
  // first one's place.
  const auto callBuiltIn = [&](const TVlnStep& step) {
    const size_t first = sp - step.Count;
    if (TableLevel && step.OutsideEffects) return Fail(45, VlnFunctionNameW(step.Group, step.Token));
    // CallFunction starts the result as null itself.
    TVlnVariant& result = frame.Result;
    CallFunction(step.Entry, step.Group, step.Token, TVlnFunctionArgs(stack + first, step.Count), result);
    // The result into the first argument's place; that argument, now in
    // the result, is cleared with the others.
    VlnVarSwap(stack[first], result);
    VlnVarClearQuick(result);
    for (size_t i = first + 1; i < sp; ++i) VlnVarClearQuick(stack[i]);
    sp = first + 1;
  };
  std::span<const TVlnStep> steps(form.Steps);
  if (form.Checks && !Assignable(form.Check)) {
    Fail(125);
    failedAt = form.Check.Position;
    steps = {};
  }
  for (const TVlnStep& step : steps) {
    depth_ = baseDepth + step.Depth;
    // The position of the part of the step under way, for its failure.
    int32_t at = step.Position;
    switch (step.Op) {
      case EVlnStep::Constant:
        CopyConstant(stack[sp++], form.Constants[static_cast<size_t>(step.Index)]);
        break;
      case EVlnStep::Variable:
        PushVariable(step.Handle, step.Bound, stack[sp++]);
        break;
      case EVlnStep::Field:
        readField(step, stack[sp++]);
        break;
      case EVlnStep::TableReference:
        VlnVarSetInt64(stack[sp++], false, step.Slot);
        UpdateHighest(step.Slot);
        break;
      case EVlnStep::Negate:
        NegateValue(stack[sp - 1]);
        break;
      case EVlnStep::CheckLeft:
        if (stack[sp - 1].VType == ValueType::None) Fail(161);
        break;
      case EVlnStep::Add:
      case EVlnStep::Subtract:
      case EVlnStep::Multiply:
      case EVlnStep::Divide:
      case EVlnStep::Mod:
      case EVlnStep::Div:
        OperateStep(step.Op, stack[sp - 2], stack[sp - 1], frame.Result);
        VlnVarClearQuick(stack[--sp]);
        break;
      case EVlnStep::OperateConstant:
        at = step.CheckPosition;
        if (stack[sp - 1].VType == ValueType::None) {
          Fail(161);
          break;
        }
        at = step.OperatorPosition;
        OperateStep(step.Operator, stack[sp - 1], form.Constants[static_cast<size_t>(step.Index)], frame.Result);
        break;
      case EVlnStep::OperateVariable:
        at = step.CheckPosition;
        if (stack[sp - 1].VType == ValueType::None) {
          Fail(161);
          break;
        }
        at = step.Position;
        PushVariable(step.Handle, step.Bound, stack[sp]);
        if (Failed()) {
          VlnVarClearQuick(stack[sp]);
          break;
        }
        at = step.OperatorPosition;
        OperateStep(step.Operator, stack[sp - 1], stack[sp], frame.Result);
        VlnVarClearQuick(stack[sp]);
        break;
      case EVlnStep::VariableOperateConstant:
        PushVariable(step.Handle, step.Bound, stack[sp++]);
        if (Failed()) break;
        at = step.CheckPosition;
        if (stack[sp - 1].VType == ValueType::None) {
          Fail(161);
          break;
        }
        at = step.OperatorPosition;
        OperateStep(step.Operator, stack[sp - 1], form.Constants[static_cast<size_t>(step.Index)], frame.Result);
        break;
      case EVlnStep::Call: {
        // Through the shortcut where it takes the arguments: its result in
        // the first one's place.
        const size_t first = sp - step.Count;
        if (step.Quick && step.Quick(TVlnFunctionArgs(stack + first, step.Count), stack[first])) {
          for (size_t i = first + 1; i < sp; ++i) VlnVarClearQuick(stack[i]);
          sp = first + 1;
          break;
        }
        callBuiltIn(step);
        break;
      }
      case EVlnStep::VariableCall: {
        // A plain variable's value, as the variable step would copy it, is
        // handed to the shortcut where it is stored; any other value, and
        // one the shortcut does not take, goes the steps' own way.
        TVlnVariable* variable = BoundVariable(step.Handle, step.Bound);
        if (variable && variable->Kind() == TVlnVariableKind::Single) {
          auto* single = static_cast<TVlnSingleVariable*>(variable);
          single->TVlnSingleVariable::Refresh();
          const TVlnVariant& stored = single->Value();
          if ((stored.VType == ValueType::Integer || stored.VType == ValueType::Float ||
               (stored.VType == ValueType::String && !stored.Intf && !stored.ListFirst)) &&
              step.Quick(TVlnFunctionArgs(&stored, 1), stack[sp])) {
            ++sp;
            break;
          }
        }
        PushVariable(step.Handle, step.Bound, stack[sp++]);
        if (Failed()) break;
        depth_ = baseDepth + step.CallDepth;
        at = step.CallPosition;
        callBuiltIn(step);
        break;
      }
      case EVlnStep::AsType:
        ConvertToType(step.Handle, stack[sp - 1]);
        break;
      case EVlnStep::CheckAssignable:
        if (!Assignable(step)) Fail(125);
        break;
      case EVlnStep::AssignVariable:
        AssignTop(step.Handle, step.Bound, stack[sp - 1]);
        break;
      case EVlnStep::ArrayIndex: {
        int64_t n = 0;
        if (!WholeNumberOf(stack[sp - 1], n)) break;
        if (n < INT32_MIN || n > INT32_MAX) {
          Fail(43);
          break;
        }
        VlnVarPutInteger(stack[sp - 1], n);
        break;
      }
      case EVlnStep::ArrayCheck:
        ArrayHasDimensions(step.Handle, static_cast<uint8_t>(step.Count));
        break;
      case EVlnStep::ArrayElement:
      case EVlnStep::ArrayAssign: {
        // The indexes, whole numbers in range by their steps; the element
        // read, or the value assigned, takes the first one's place.
        const bool assigns = step.Op == EVlnStep::ArrayAssign;
        const size_t first = sp - step.Count - (assigns ? 1 : 0);
        decodedIndexes_.clear();
        for (size_t i = first; i < first + step.Count; ++i)
          decodedIndexes_.push_back(static_cast<int32_t>(stack[i].Num));
        if (assigns) {
          AssignArrayElement(step.Handle, decodedIndexes_, stack[sp - 1]);
        } else if (ArrayHasDimensions(step.Handle, static_cast<uint8_t>(step.Count))) {
          if (sp == first) ++sp;  // no indexes: the element's own place
          StartOperand(stack[first]);
          ReadArrayElement(step.Handle, decodedIndexes_, stack[first]);
        }
        if (Failed()) break;
        if (assigns && sp - 1 != first) VlnVarSwap(stack[first], stack[sp - 1]);
        for (size_t i = first + 1; i < sp; ++i) VlnVarClearQuick(stack[i]);
        sp = first + 1;
        break;
      }
    }
    if (step.DropsTables) fieldAccessor = nullptr;
    if (step.Flags != 0 && !Failed()) {
      if (step.Flags & kStepAssign) {
        at = step.AssignPosition;
        depth_ = baseDepth + step.AssignDepth;
        AssignTop(step.AssignHandle, step.AssignBound, stack[sp - 1]);
      }
      if ((step.Flags & kStepCheckTop) && !Failed()) {
        at = step.TopCheckPosition;
        if (stack[sp - 1].VType == ValueType::None) Fail(161);
      }
    }
    if (Failed()) {
      failedAt = at;
      break;
    }
  }
  depth_ = baseDepth;
  if (!Failed()) VlnVarTake(value, stack[0]);
  for (size_t i = Failed() ? 0 : 1; i < sp; ++i) VlnVarClearQuick(stack[i]);
  position_ = failedAt;
  --decodedDepth_;
}

void TVlnCoreSolver::CheckCountingRound(const TVlnKeptForms& increment, const TVlnKeptForms& test,
                                        TVlnCountingRound& round) {
  round = TVlnCountingRound{};
  round.Checked = true;
  round.Increment = increment.Whole;
  round.Test = test.Condition.get();
  if (!round.Increment || !round.Test) return;
  // The increment: the check that v may be assigned, then v, the constant
  // added and the sum assigned to v, as one fused step.
  const TVlnDecodedExpression& add = *round.Increment;
  if (!add.Checks || add.Steps.size() != 1) return;
  const TVlnStep& step = add.Steps[0];
  const uint16_t handle = step.Handle;
  if (step.Op != EVlnStep::VariableOperateConstant || step.Operator != EVlnStep::Add || step.Flags != kStepAssign ||
      step.AssignHandle != handle || add.Check.Slot != 0 || add.Check.Handle != handle)
    return;
  const TVlnVariant& addend = add.Constants[static_cast<size_t>(step.Index)];
  if (addend.VType != ValueType::Integer) return;
  // The test: one comparison, v <= a constant or a variable.
  const TVlnDecodedCondition& condition = *round.Test;
  if (condition.Steps.size() != 1 || condition.Steps[0].Op != EVlnConditionStep::Compare) return;
  const TVlnDecodedComparison& compare = condition.Comparisons[static_cast<size_t>(condition.Steps[0].Index)];
  if (compare.Op != CodeByte::LessEqual || !compare.LeftForm || !compare.RightForm) return;
  const TVlnDecodedExpression& left = *compare.LeftForm;
  const TVlnDecodedExpression& right = *compare.RightForm;
  if (!left.Lone || !right.Lone || left.Steps[0].Op != EVlnStep::Variable || left.Steps[0].Handle != handle) return;
  const TVlnStep& boundStep = right.Steps[0];
  if (boundStep.Op == EVlnStep::Constant)
    round.BoundConstant = &right.Constants[static_cast<size_t>(boundStep.Index)];
  else if (boundStep.Op == EVlnStep::Variable)
    round.BoundVariable = &boundStep;
  else
    return;
  round.Handle = handle;
  round.Addend = addend.Num;
  round.MaxDepth = std::max({add.MaxDepth, left.MaxDepth, right.MaxDepth});
  round.Usable = true;
}

int TVlnCoreSolver::CountingLoopRound(const TVlnKeptForms& increment, const TVlnKeptForms& test,
                                      TVlnCountingRound& round, TVlnVariant& result) {
  if (ErrorReporting || SuppressAssignment || !increment.Stable || !test.Stable) return -1;
  if (!round.Checked || round.Increment != increment.Whole || round.Test != test.Condition.get())
    CheckCountingRound(increment, test, round);
  // The three forms may run directly (Direct, whose assignment test the
  // error reporting above has made).
  if (!round.Usable || !DecodedEvaluation || SingleOperand || depth_ + round.MaxDepth > kMaxDepth) return -1;
  // v a plain Integer variable that holds an integer and may be assigned:
  // its sum goes in without the general assignment (StorePlain's case).
  TVlnVariable* variable = BoundVariable(round.Handle, round.Increment->Check.Bound);
  if (!variable || variable->Kind() != TVlnVariableKind::Single || variable->Type() != ValueType::Integer ||
      (variable->Flags() & kVlnVarConstant) != 0)
    return -1;
  TVlnVariant& counter = static_cast<TVlnSingleVariable*>(variable)->Value();
  if (counter.VType != ValueType::Integer || VlnVarHoldsPayload(counter)) return -1;
  // The bound, read after the increment as the test reads it.
  const TVlnVariant* bound = round.BoundConstant;
  if (!bound) {
    TVlnVariable* boundVariable = BoundVariable(round.BoundVariable->Handle, round.BoundVariable->Bound);
    if (!boundVariable || boundVariable->Kind() != TVlnVariableKind::Single) return -1;
    bound = &static_cast<TVlnSingleVariable*>(boundVariable)->Value();
  }
  if (bound->VType != ValueType::Integer && bound != &counter) return -1;
  counter.Ref = 0;
  counter.Num = vln_values::WrapAdd(counter.Num, round.Addend);
  VlnVarPutInteger(result, counter.Num);
  return counter.Num <= bound->Num ? 1 : 0;
}
