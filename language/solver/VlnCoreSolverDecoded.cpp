// The solver's evaluation of decoded expressions: the cache of forms, found
// by the bytes of their code, and the loop over a form's steps.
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
#include <cstring>

#include "engine/relations/access/VlnAccessor.h"
#include "language/code/VlnCodeBytes.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/solver/VlnValueSwap.h"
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
  vln_variant_detail::Release(target);
  target.VType = constant.VType;
  target.Num = constant.Num;
  target.Ref = constant.Ref;
  if (!constant.Str.empty()) target.Str.assign(constant.Str);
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

bool TVlnCoreSolver::KeptForm(const TVlnDecodedExpression*& form) {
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

bool TVlnCoreSolver::RunForm(const TVlnDecodedExpression* form, TVlnVariant& value) {
  if (!form || depth_ + form->MaxDepth > kMaxDepth || (form->Assigns && ErrorReporting)) return false;
  RunDecoded(*form, value);
  return true;
}

void TVlnCoreSolver::RunDecoded(const TVlnDecodedExpression& form, TVlnVariant& value) {
  if (decodedDepth_ == decodedStacks_.size()) decodedStacks_.push_back(std::make_unique<DecodedStack>());
  DecodedStack& frame = *decodedStacks_[decodedDepth_];
  if (frame.Values.size() < static_cast<size_t>(form.StackSize)) frame.Values.resize(static_cast<size_t>(form.StackSize));
  ++decodedDepth_;
  TVlnVariant* stack = frame.Values.data();
  size_t sp = 0;
  const int baseDepth = depth_;
  int32_t failedAt = form.End;
  for (const TVlnStep& step : form.Steps) {
    depth_ = baseDepth + step.Depth;
    switch (step.Op) {
      case EVlnStep::Constant:
        CopyConstant(stack[sp++], form.Constants[static_cast<size_t>(step.Index)]);
        break;
      case EVlnStep::Variable: {
        TVlnVariant& target = stack[sp++];
        if (ReadPlainVariable(step.Handle, target)) break;
        StartOperand(target);
        ReadVariable(step.Handle, target);
        break;
      }
      case EVlnStep::Field: {
        TVlnVariant& target = stack[sp++];
        StartOperand(target);
        TVlnRelation* relation = nullptr;
        if (TVlnAccessor* accessor = FieldOf(step.Slot, step.Handle, relation))
          ReadField(*accessor, *relation, step.Handle, target);
        break;
      }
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
      case EVlnStep::Subtract: {
        TVlnVariant& left = stack[sp - 2];
        const TVlnVariant& right = stack[sp - 1];
        // Two integers and two texts, the common operands, need none of the
        // general operation's type checks: the same result without them.
        if (left.VType == ValueType::Integer && right.VType == ValueType::Integer)
          VlnVarSetInt64(left, false, step.Op == EVlnStep::Add ? vln_values::WrapAdd(left.Num, right.Num)
                                                               : vln_values::WrapSub(left.Num, right.Num));
        else if (step.Op == EVlnStep::Add && left.VType == ValueType::String && right.VType == ValueType::String)
          left.Str += right.Str;
        else
          AddOperand(step.Op == EVlnStep::Add, left, right);
        VlnVarClear(stack[--sp]);
        break;
      }
      case EVlnStep::Multiply:
        if (stack[sp - 2].VType == ValueType::Integer && stack[sp - 1].VType == ValueType::Integer) {
          VlnVarSetInt64(stack[sp - 2], false, vln_values::WrapMul(stack[sp - 2].Num, stack[sp - 1].Num));
          VlnVarClear(stack[--sp]);
          break;
        }
        [[fallthrough]];
      case EVlnStep::Mod:
      case EVlnStep::Div:
        // Two integers with a divisor: the general operation's result
        // without its type checks (a zero divisor is its error).
        if (step.Op != EVlnStep::Multiply && stack[sp - 2].VType == ValueType::Integer &&
            stack[sp - 1].VType == ValueType::Integer && stack[sp - 1].Num != 0) {
          VlnVarSetInt64(stack[sp - 2], false,
                         vln_values::IntegerQuotient(step.Op == EVlnStep::Mod, stack[sp - 2].Num, stack[sp - 1].Num));
          VlnVarClear(stack[--sp]);
          break;
        }
        [[fallthrough]];
      case EVlnStep::Divide:
        TermOperation(TermByte(step.Op), stack[sp - 2], stack[sp - 1], frame.Result);
        VlnVarClear(stack[--sp]);
        VlnVarClear(frame.Result);
        break;
      case EVlnStep::Call: {
        const size_t first = sp - step.Count;
        if (TableLevel && step.OutsideEffects) {
          Fail(45, VlnFunctionNameW(step.Group, step.Token));
          break;
        }
        TVlnVariant& result = frame.Result;
        StartOperand(result);
        CallFunction(step.Entry, step.Group, step.Token, TVlnFunctionArgs(stack + first, step.Count), result);
        for (size_t i = first; i < sp; ++i) VlnVarClear(stack[i]);
        VlnVarSwap(stack[first], result);
        VlnVarClear(result);
        sp = first + 1;
        break;
      }
      case EVlnStep::AsType:
        ConvertToType(step.Handle, stack[sp - 1]);
        break;
      case EVlnStep::CheckAssignable: {
        VlnVariables::TVlnVariables* store = Store();
        if (step.Slot != 0 || (store && store->IsConstant(step.Handle))) Fail(125);
        break;
      }
      case EVlnStep::AssignVariable: {
        const TVlnVariant& assigned = stack[sp - 1];
        if (assigned.VType == ValueType::None) {
          Fail(161);
          break;
        }
        VlnVariables::TVlnVariables* store = Store();
        if (!store || !store->IsValidHandle(step.Handle)) {
          Fail(51);
          break;
        }
        if (!AssignPlainVariable(step.Handle, assigned)) AssignValue(step.Handle, assigned, error_);
        break;
      }
    }
    if (Failed()) {
      failedAt = step.Position;
      break;
    }
  }
  depth_ = baseDepth;
  if (!Failed()) VlnVarSwap(value, stack[0]);
  for (size_t i = 0; i < sp; ++i) VlnVarClear(stack[i]);
  position_ = failedAt;
  --decodedDepth_;
}
