// The expression evaluator of the solver: the three grammar levels (simple
// expression, term, factor) and every operand of expression code.  Reads the
// code only through the bounds-checked readers; a code that ends inside an
// operand is error 41.
#include <algorithm>
#include <cmath>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnDate.h"
#include "foundation/hvMemory.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnCodeWalk.h"
#include "language/code/VlnExpressionCode.h"
#include "language/memo/VlnMemoFunctions.h"
#include "language/records/VlnTableFunctions.h"
#include "language/vocabulary/VlnResWordTokens.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "language/fulltext/VlnTableFulltextFunctions.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/solver/VlnValueSwap.h"
#include "language/store/VlnVariables.h"
#include "language/system/VlnSystemFunctions.h"
#include "language/values/VlnValueArithmetic.h"
#include "language/values/VlnValueConversion.h"
#include "language/values/VlnValueHelpers.h"

namespace {

// Widens one code byte to a one-character text, which the error paths use to name the offending
// opcode or the missing token.
std::u16string OneChar(uint8_t b) { return std::u16string(1, static_cast<char16_t>(b)); }

bool IsObjectType(uint16_t t) { return t == ValueType::Object || t >= 1000; }

}  // namespace

// The first error wins: once error_ is positive, later calls change neither the number nor the
// text. Callers can therefore report a follow-up failure without hiding the cause.
void TVlnCoreSolver::Fail(int error, std::u16string text) {
  if (error_ > 0) return;
  error_ = error;
  ErrorText = std::move(text);
}

// Takes a status of either sign, so -58 and 58 both become error 58, and 0 does nothing. ErrorText
// is left alone; a caller that wants a text sets it itself.
void TVlnCoreSolver::FailStatus(int status) {
  if (status < 0) {
    if (error_ <= 0) error_ = -status;
  } else if (status > 0 && error_ <= 0) {
    error_ = status;
  }
}

// The byte and word readers check the bounds themselves (as the general
// readers do): they run for every opcode and operand.
bool TVlnCoreSolver::ReadByte(uint8_t& b) {
  // position_ counts from 1, so position 1 is index 0 of the code, and a position of size + 1
  // means that everything has been read.
  if (code_ && position_ >= 1 && position_ <= static_cast<int32_t>(code_->size())) {
    b = static_cast<uint8_t>((*code_)[static_cast<size_t>(position_ - 1)]);
    ++position_;
    return true;
  }
  b = 0;
  Fail(41);
  return false;
}

bool TVlnCoreSolver::ReadWord(uint16_t& w) {
  // Both bytes must lie inside the code. With 5 bytes and position_ 5 the test is 6 <= 5, so the
  // read fails with 41 and position_ stays. The sum is made in 64 bits so that it cannot overflow.
  if (code_ && position_ >= 1 && static_cast<int64_t>(position_) + 1 <= static_cast<int64_t>(code_->size())) {
    w = ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(code_->data()), static_cast<size_t>(position_ - 1));
    position_ += 2;
    return true;
  }
  w = 0;
  Fail(41);
  return false;
}

// The end of the code is no error here, only a mismatch. Optional tokens such as operators,
// suffixes and brackets can therefore be tested for after the last operand.
bool TVlnCoreSolver::Peek(uint8_t b) const {
  return code_ && position_ >= 1 && position_ <= static_cast<int32_t>(code_->size()) &&
         static_cast<uint8_t>((*code_)[position_ - 1]) == b;
}

bool TVlnCoreSolver::Accept(uint8_t b) {
  if (!Peek(b)) return false;
  ++position_;
  return true;
}

// For tokens the grammar demands: a mismatch is error 56 with the expected byte as its text, and
// position_ stays on the byte that was found.
bool TVlnCoreSolver::Expect(uint8_t b) {
  if (Accept(b)) return true;
  Fail(56, OneChar(b));
  return false;
}

// Evaluates a whole expression, not just a constant, and rounds its value. When the expression
// itself fails, n is left as the caller set it.
bool TVlnCoreSolver::IntegerOperand(int64_t& n) {
  TVlnVariant value;
  SimpleExpression(value);
  if (Failed()) return false;
  return WholeNumberOf(value, n);
}

// A value that is no number and a number that RoundToInt64 refuses end alike in error 44, whose
// text names the value's type.
bool TVlnCoreSolver::WholeNumberOf(const TVlnVariant& value, int64_t& n) {
  if (!vln_values::IsNumber(value.VType) || !vln_values::RoundToInt64(VlnVarAsFloat(value), n)) {
    Fail(44, vln_values::TypeNameW(value.VType) + u"->Integer");
    return false;
  }
  return true;
}

// highest_ only grows during an evaluation, so the order in which tables are met does not matter.
void TVlnCoreSolver::UpdateHighest(int slot) { highest_ = std::max(highest_, TableSlot(slot)); }

// Stands in for a value that is not read outside execution: ReadArrayElement uses it so that the
// surrounding expression still meets an operand of the element's type. A type without a case here
// leaves value unchanged.
void TVlnCoreSolver::TrialValue(uint16_t type, TVlnVariant& value) {
  switch (type) {
    case ValueType::Integer:
    case 10:
      VlnVarSetInt64(value, false, 9999);
      break;
    case ValueType::Float:
      VlnVarSetFloat(value, false, ValueType::Float, 99999999.99999999);
      break;
    case ValueType::String:
      VlnVarSetString(value, u"<DEFAULT>", false);
      break;
    case ValueType::Time:
      VlnVarSetTime(value, 999999999);
      break;
    case ValueType::Date:
      VlnVarSetDate(value, 999999);
      break;
    case ValueType::TimeStamp:
      VlnVarSetTimeStamp(value, TVlnTimeStamp{999999, 999999});
      break;
    default:
      if (IsObjectType(type)) VlnVarSetOrdinal(value, type, 0, true);
      break;
  }
}

// ---- grammar levels ---------------------------------------------------------

void TVlnCoreSolver::SimpleExpression(TVlnVariant& value) {
  // depth_ is both the recursion limit and the index of this level's operand storage, so every
  // return below must lower it again. Factor raises it too: a lone constant reaches depth 2, the
  // same constant in parentheses depth 4.
  if (++depth_ > kMaxDepth) {
    Fail(60);
    --depth_;
    return;
  }
  Term(value);
  // With SingleOperand set, Term has already stopped after one factor. Stopping here as well
  // leaves operators, the type conversion and the rounding suffix unread for the caller.
  if (SingleOperand) {
    --depth_;
    return;
  }
  // Folds from left to right with value as the accumulator: 10 - 3 - 2 becomes 7 and then 5. An
  // operand inside Term can nest further expressions, but those work at a greater depth_.
  while (!Failed() && (Peek(CodeByte::Plus) || Peek(CodeByte::Minus))) {
    const bool plus = Peek(CodeByte::Plus);
    ++position_;
    if (value.VType == ValueType::None) {
      Fail(161);
      break;
    }
    // The right operand's value of this nesting level, kept between
    // evaluations so that its text keeps its storage; cleared after use.
    while (rightOperands_.size() <= static_cast<size_t>(depth_)) rightOperands_.push_back(std::make_unique<TVlnVariant>());
    // The pool holds pointers, so this reference stays valid when a nested expression inside Term
    // makes rightOperands_ grow.
    TVlnVariant& right = *rightOperands_[depth_];
    Term(right);
    if (!Failed()) AddOperand(plus, value, right);
    VlnVarClear(right);
    if (Failed()) break;
  }
  // Read after the additions, so the conversion applies to the whole sum and not to its last term.
  if (!Failed() && Accept(CodeByte::AsType)) {
    uint16_t type = 0;
    if (ReadWord(type)) ConvertToType(type, value);
  }
  // The rounding suffix is looked for after the conversion, so the converted type decides. An
  // Integer has the suffix consumed but keeps its value.
  if (!Failed() && (value.VType == ValueType::Integer || value.VType == ValueType::Float) &&
      Peek(CodeByte::RoundingSuffix)) {
    // The operand is read through a local position. If that read fails, position_ still stands on
    // the suffix byte and the value is not rounded.
    int32_t at = position_ + 1;
    int64_t decimals = 0;
    if (code_ && VlnReadIntOperand(*code_, at, decimals) == 0) {
      position_ = at;
      if (value.VType == ValueType::Float && !VlnVarIsNull(value)) {
        // Decimals outside 0 to 10 are pulled to the nearer limit: -3 rounds to whole numbers, 15
        // to ten decimals.
        const int n = static_cast<int>(std::clamp<int64_t>(decimals, 0, 10));
        const double factor = std::pow(10.0, n);
        const double x = VlnVarAsFloat(value);
        // Halves go away from zero on both sides: with one decimal 1.25 gives floor(12.5 + 0.5) /
        // 10 = 1.3, and -1.25 gives -1.3. A plain floor on the negative number would give -1.2.
        const double rounded = (x < 0 ? -std::floor(-x * factor + 0.5) : std::floor(x * factor + 0.5)) / factor;
        // Scaling can overflow, as 1e300 times 10^10 does. The value then stays unrounded instead
        // of becoming infinite.
        if (std::isfinite(rounded)) VlnVarSetFloat(value, false, ValueType::Float, rounded);
      }
    }
  }
  --depth_;
}

// Reads one factor and folds further ones into value from left to right, so 12 / 4 * 3 is 9. The
// first byte that is none of the four operators ends the term and stays unread for
// SimpleExpression.
void TVlnCoreSolver::Term(TVlnVariant& value) {
  Factor(value);
  if (SingleOperand) return;
  while (!Failed()) {
    if (!code_ || position_ < 1 || position_ > static_cast<int32_t>(code_->size())) return;
    const uint8_t op = static_cast<uint8_t>((*code_)[static_cast<size_t>(position_ - 1)]);
    if (op != CodeByte::Multiply && op != CodeByte::Divide && op != CodeByte::Mod && op != CodeByte::Div) return;
    ++position_;
    if (value.VType == ValueType::None) {
      Fail(161);
      return;
    }
    while (termOperands_.size() <= static_cast<size_t>(depth_)) termOperands_.push_back(std::make_unique<TermOperands>());
    // Term does not raise depth_ itself, so it uses the storage of the enclosing SimpleExpression.
    // The two terms of a sum share one slot, which works because the first is finished before the
    // second starts.
    TVlnVariant& right = termOperands_[depth_]->Right;
    TVlnVariant& result = termOperands_[depth_]->Result;
    // Cleared on every way out: the next term of this level starts empty.
    struct ClearAfterUse {
      TVlnVariant& right;
      TVlnVariant& result;
      ~ClearAfterUse() {
        VlnVarClear(right);
        VlnVarClear(result);
      }
    } clear{right, result};
    Factor(right);
    if (Failed()) return;
    TermOperation(op, value, right, result);
  }
}

// The operators' own checks, shared by the reader and the decoded form.

void TVlnCoreSolver::AddOperand(bool plus, TVlnVariant& value, const TVlnVariant& right) {
  // Only the right side is tested here; SimpleExpression has already refused a left side of type
  // None before it reads the right one.
  if (right.VType == ValueType::None) return Fail(161);
  TVlnValueScope scope = Scope();
  const int status = plus ? VlnAddValues(scope, value, right) : VlnSubtractValues(scope, value, right);
  if (status < 0) FailStatus(status);
}

// Computes into result so that value stays intact as the left operand until the outcome is known.
// After a success the swap leaves the old left operand in result, which Term then clears.
void TVlnCoreSolver::TermOperation(uint8_t op, TVlnVariant& value, const TVlnVariant& right, TVlnVariant& result) {
  TVlnValueScope scope = Scope();
  // Every operation sets the whole result when it succeeds.
  VlnVarClear(result);
  int status = 0;
  switch (op) {
    case CodeByte::Multiply:
      status = VlnMultiplyValues(scope, value, right, result);
      break;
    case CodeByte::Divide:
      status = VlnDivideValues(scope, value, right, result);
      break;
    case CodeByte::Mod:
      status = VlnModValues(scope, value, right, result);
      break;
    default:
      status = VlnDivValues(scope, value, right, result);
      break;
  }
  // Only status 0 takes over the result. For -43 and -178 outside mode 3, value keeps its left
  // operand and the evaluation goes on; every other status becomes an error.
  if (status == 0) {
    VlnVarSwap(value, result);
  } else if ((status == -43 || status == -178) && mode_ != 3) {
    // Range faults are data, not errors, outside execution.
  } else {
    // FailStatus sets only the number, so the text with both type names has to be written here.
    if (status == -44)
      ErrorText = vln_values::TypeNameW(right.VType) + u" -> " + vln_values::TypeNameW(value.VType);
    FailStatus(status);
  }
}

// When executing, value is source and target of the same conversion. Otherwise it just becomes the
// default of the target type, so that the code after it is checked against the right type without
// depending on trial data.
void TVlnCoreSolver::ConvertToType(uint16_t type, TVlnVariant& value) {
  if (Executing()) {
    TVlnValueScope scope = Scope();
    const int status = VlnConvertValue(scope, value, value, Strict() != 0, type);
    if (status < 0) FailStatus(status);
  } else {
    VlnVarSetDefault(value, type);
  }
}

// An untyped Null stays Null without an error. A null that carries a number type goes on to
// VlnVarNegate, and whatever cannot be negated is error 42.
void TVlnCoreSolver::NegateValue(TVlnVariant& value) {
  if (VlnVarIsNull(value) && value.VType == ValueType::Null) return;
  if (!vln_values::IsNumber(value.VType) || !VlnVarNegate(value))
    Fail(42, u"- & " + vln_values::TypeNameW(value.VType));
}

// Reads one operand with everything bound to it: its opcode, a chain of object members, and a
// bracket that cuts a piece from a string. Term, the unary signs and SimpleExpression reach every
// operand through here.
void TVlnCoreSolver::Factor(TVlnVariant& value) {
  StartOperand(value);
  if (!code_ || position_ > static_cast<int32_t>(code_->size())) {
    Fail(41);
    return;
  }
  if (++depth_ > kMaxDepth) {
    Fail(60);
    --depth_;
    return;
  }
  uint8_t opcode = 0;
  if (ReadByte(opcode)) Operand(opcode, value);
  // Members of the object the operand gave: "a.b.c".
  while (!Failed() && Peek(CodeByte::Dot) && position_ + 1 <= static_cast<int32_t>(code_->size())) {
    // position_ stands on the dot and counts from 1, so as an index it names the byte after the
    // dot.
    const uint8_t next = static_cast<uint8_t>((*code_)[position_]);
    // A dot before any other byte is no member access; it stays unread and ends the chain.
    if (next != CodeByte::Property && next != CodeByte::Method && next != CodeByte::OleMember) break;
    // Skips the dot and the member opcode, since Operand expects its opcode to be consumed. value
    // still holds the object and is replaced by the member's result.
    position_ += 2;
    Operand(next, value);
  }
  --depth_;
  // Text subscript "[start, length]" with positions from 1 and a length of 1 when none is given.
  if (!Failed() && value.VType == ValueType::String && Peek(CodeByte::OpenBracket)) {
    ++position_;
    int64_t start = 0, length = 1;
    if (!IntegerOperand(start)) return;
    if (Accept(CodeByte::Comma) && !IntegerOperand(length)) return;
    if (!Expect(CodeByte::CloseBracket)) return;
    const int64_t size = static_cast<int64_t>(value.Str.size());
    std::u16string part;
    // For "Hello", [2,3] gives "ell", and [4,10] gives "lo" because the length is cut to min(10, 5
    // - 4 + 1) = 2. A start of 0 or 6, or a length below 1, gives an empty text instead of an
    // error.
    if (start >= 1 && start <= size && length > 0)
      part = value.Str.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::min(length, size - start + 1)));
    VlnVarSetString(value, part, false);
  }
}

// Dispatches on an opcode that the caller has already consumed, so position_ stands on the
// operand's own data. code_ must be set: the constant readers dereference it without a test, and
// Factor calls this only after reading a byte from it.
void TVlnCoreSolver::Operand(uint8_t opcode, TVlnVariant& value) {
  switch (opcode) {
    case CodeByte::OpenParen: {
      // Parentheses always hold a complete expression, even where only a single operand is wanted.
      // The flag is put back before the closing parenthesis is checked, so an error does not leave
      // it changed.
      const uint8_t single = SingleOperand;
      SingleOperand = 0;
      SimpleExpression(value);
      SingleOperand = single;
      if (!Failed()) Expect(CodeByte::CloseParen);
      return;
    }
    case CodeByte::Plus:
    case CodeByte::Minus: {
      // A sign binds to one factor only, so -2 * 3 is (-2) * 3. Repeated signs recurse through
      // Factor and so count against the depth limit. A plus returns the operand as it is, without
      // testing for a number.
      Factor(value);
      if (Failed() || opcode == CodeByte::Plus) return;
      return NegateValue(value);
    }
    case CodeByte::Null:
      VlnVarSetNull(value);
      return;
    case CodeByte::DoubleConstant: {
      double x = 0;
      if (VlnReadCodeDouble(*code_, position_, x) != 0) return Fail(41);
      VlnVarSetFloat(value, false, ValueType::Float, x);
      return;
    }
    case CodeByte::StringConstant: {
      std::u16string text;
      if (VlnReadCodeWideString(*code_, position_, text) != 0) return Fail(41);
      VlnVarSetString(value, text, false);
      return;
    }
    case CodeByte::Int64Constant:
    case CodeByte::WordConstant:
    case CodeByte::ByteConstant: {
      // VlnReadIntOperand wants the opcode byte itself, which the caller has consumed, hence the
      // step back. On failure position_ is put behind the opcode again.
      --position_;
      int64_t n = 0;
      if (VlnReadIntOperand(*code_, position_, n) != 0) {
        ++position_;
        return Fail(41);
      }
      VlnVarSetInt64(value, false, n);
      return;
    }
    case CodeByte::TableReference: {
      uint8_t slot = 0;
      if (!ReadByte(slot)) return;
      VlnVarSetInt64(value, false, slot);
      UpdateHighest(slot);
      return;
    }
    case CodeByte::HostName: {
      std::string name;
      if (VlnReadCodeShortString(*code_, position_, name) != 0) return Fail(41);
      VlnVarSetString(value, u"", false);
      return;
    }
    case CodeByte::TimeConstant: {
      int64_t ticks = 0;
      if (VlnReadCodeTime(*code_, position_, ticks) != 0) return Fail(41);
      VlnVarSetTime(value, ticks);
      return;
    }
    case CodeByte::DateConstant: {
      int32_t packed = 0;
      if (VlnReadCodeDate(*code_, position_, packed) != 0) return Fail(41);
      VlnVarSetDate(value, VlnDateToDays(packed));
      return;
    }
    case CodeByte::TimeStampConstant: {
      TVlnTimeStamp t{};
      if (VlnReadCodeTimeStamp(*code_, position_, t) != 0) return Fail(41);
      VlnVarSetTimeStamp(value, t);
      return;
    }
    case CodeByte::OldVariable:
    case CodeByte::Variable:
      return VariableOperand(opcode, value);
    case CodeByte::ArrayElement:
      return ArrayOperand(value);
    case CodeByte::Field:
      return FieldOperand(value);
    case CodeByte::FieldPath:
      return PathOperand(value);
    case CodeByte::Property:
    case CodeByte::Method:
      return MemberCall(opcode, value);
    case CodeByte::OleMember:
      if (TableLevel) return Fail(45, OneChar(opcode));
      return AutomationCall(value);
    case CodeByte::Print:
    case CodeByte::Fields: {
      std::string text;
      if (VlnReadCodeShortString(*code_, position_, text) != 0) return Fail(41);
      std::u16string wide(text.begin(), text.end());
      // Where char is signed, the copy above sign-extends bytes from 0x80 up: 0xE4 arrives as
      // 0xFFE4. Cutting back to the low byte restores 0x00E4.
      for (char16_t& c : wide) c = static_cast<char16_t>(static_cast<uint8_t>(c));
      VlnVarSetString(value, wide, false);
      // Print and Fields both yield their text as value; only Print also hands it to the hook, and
      // only when executing.
      if (opcode == CodeByte::Print && Executing() && PrintHook) {
        const int status = PrintHook(text, GetDbContext());
        if (status < 0) FailStatus(status);
      }
      return;
    }
    case CodeByte::All:
      VlnVarSetString(value, OneChar(CodeByte::All), false);
      highest_ = std::max(highest_, 1);
      MarkDependsOnData();
      return;
    case CodeByte::Choice:
      return ChoiceForm(value);
    case CodeByte::ValueSet:
      return ValueSetForm(value);
    case CodeByte::NLoop:
      return CountingLoop(value);
    case CodeByte::Sel:
    case CodeByte::Link:
    case CodeByte::Sub:
    case CodeByte::CountRecs:
    case CodeByte::LinkSum:
      return RecordForm(opcode, value);
    case CodeByte::ValueList: {
      TVlnCode list;
      if (VlnReadCodeLong(*code_, position_, list) != 0) return Fail(41);
      std::u16string bytes;
      // Each byte becomes one character, through uint8_t so that bytes from 0x80 up are not
      // sign-extended. The string carries the list's code, not readable text.
      for (char c : list) bytes.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
      VlnVarSetString(value, bytes, false);
      MarkDependsOnData();
      return;
    }
    case CodeByte::Procedure: {
      uint16_t number = 0;
      if (!ReadWord(number)) return;
      // Procedure number 0 is accepted as no call at all; value stays as StartOperand left it.
      if (number == 0) return;
      if (TableLevel) return Fail(45, u"Prozedur");
      // A missing hook is an error only when executing. Outside execution the call goes on to
      // ProcedureCall, so code can be checked without a host that runs procedures.
      if (!ProcedureHook && Executing()) return Fail(45, OneChar(opcode));
      return ProcedureCall(number, value);
    }
    case CodeByte::ExecMacro:
      if (TableLevel || (!EnterModuleHook && Executing())) return Fail(45, TableLevel ? u"ExecMacro" : OneChar(opcode));
      return MacroCall(value);
    case CodeByte::External:
    case CodeByte::LibraryFunction:
      if (TableLevel) return Fail(45, OneChar(opcode));
      return FunctionOfLibraryCall(opcode, value);
    default:
      // Opcodes 205 and 208 lie inside the group range but start no function call; like any
      // unknown opcode they end in error 45.
      if (opcode >= CodeByte::FirstGroup && opcode <= CodeByte::LastGroup && opcode != 205 && opcode != 208)
        return FunctionCall(opcode, value);
      return Fail(45, OneChar(opcode));
  }
}

// ---- variables and fields ---------------------------------------------------

void TVlnCoreSolver::VariableOperand(uint8_t opcode, TVlnVariant& value) {
  uint16_t handle = 0;
  if (!ReadWord(handle)) return;
  VlnVariables::TVlnVariables* store = Store();
  // An assignment is an expression: it leaves the assigned value in value, so it can stand inside
  // a larger one. OldVariable and constants are refused before the right side is evaluated.
  if (Accept(CodeByte::Assign)) {
    if (opcode == CodeByte::OldVariable || (store && store->IsConstant(handle))) return Fail(125);
    SimpleExpression(value);
    if (!Failed() && value.VType == ValueType::None) Fail(161);
    if (Failed()) {
      // With ErrorReporting, an error of the right side goes to SetError and is then taken back,
      // so the surrounding expression continues. The assignment itself is skipped.
      if (ErrorReporting) {
        SetError(error_, ErrorText);
        error_ = 0;
      }
      return;
    }
    if (!store || !store->IsValidHandle(handle)) return Fail(51);
    AssignValue(handle, value, error_);
    return;
  }
  ReadVariable(handle, value);
}

void TVlnCoreSolver::ReadVariable(uint16_t handle, TVlnVariant& value) {
  VlnVariables::TVlnVariables* store = Store();
  if (!store || !store->IsValidHandle(handle)) return Fail(51);
  // The plain case is tried first; a value delivered there skips the table dependency check below.
  if (ReadPlainVariable(handle, value)) return;
  int error = 0;
  const int status = store->ReadVariable(handle, mode_, error, value);
  // Any status other than 0 counts as a failure here, whichever sign it has.
  if (status != 0) return FailStatus(-std::abs(status));
  if (error > 0) return Fail(error);
  if (store->DependsOnTables(handle)) {
    highest_ = std::max(highest_, 1);
    MarkDependsOnData();
  }
}

void TVlnCoreSolver::ArrayOperand(TVlnVariant& value) {
  uint16_t handle = 0;
  uint8_t dimensions = 0;
  // The code holds the handle as a word, the number of dimensions as a byte, and then the
  // bracketed indexes. That byte sets how many indexes are read; whether it fits the variable is
  // checked after the closing bracket.
  if (!ReadWord(handle) || !ReadByte(dimensions) || !Expect(CodeByte::OpenBracket)) return;
  std::vector<int32_t> indexes;
  for (int i = 0; i < dimensions; ++i) {
    if (i > 0 && !Accept(CodeByte::Comma)) return Fail(56, u",");
    int64_t n = 0;
    if (!IntegerOperand(n)) return;
    // Tested before the cast, since a larger index would otherwise be cut to 32 bits and address
    // another element. It fails with 43.
    if (n < INT32_MIN || n > INT32_MAX) return Fail(43);
    indexes.push_back(static_cast<int32_t>(n));
  }
  if (!Expect(CodeByte::CloseBracket) || !ArrayHasDimensions(handle, dimensions)) return;
  if (Accept(CodeByte::Assign)) {
    SimpleExpression(value);
    if (!Failed()) AssignArrayElement(handle, indexes, value);
    // Unlike VariableOperand, this also reports and takes back errors of the assignment itself,
    // such as a type that cannot be converted.
    if (Failed() && ErrorReporting) {
      SetError(error_, ErrorText);
      error_ = 0;
    }
    return;
  }
  ReadArrayElement(handle, indexes, value);
}

bool TVlnCoreSolver::ArrayHasDimensions(uint16_t handle, uint8_t dimensions) {
  VlnVariables::TVlnVariables* store = Store();
  if (store && store->IsArray(handle) && store->ArrayDimensions(handle) == dimensions) return true;
  Fail(51);
  return false;
}

void TVlnCoreSolver::ReadArrayElement(uint16_t handle, const std::vector<int32_t>& indexes, TVlnVariant& value) {
  VlnVariables::TVlnVariables* store = Store();
  if (!store) return Fail(51);
  if (Executing()) {
    const int status = store->ArrayGetElement(handle, indexes, value);
    if (status < 0) FailStatus(status);
    return;
  }
  const TVlnVariable* variable = store->Variable(handle);
  TrialValue(variable ? variable->Type() : ValueType::Null, value);
}

void TVlnCoreSolver::AssignArrayElement(uint16_t handle, const std::vector<int32_t>& indexes,
                                        const TVlnVariant& value) {
  if (value.VType == ValueType::None) return Fail(161);
  // Outside execution only the test for type None has run by now; whether the value converts to
  // the element type is first tested when the element is really stored.
  if (!Executing() || SuppressAssignment) return;
  VlnVariables::TVlnVariables* store = Store();
  if (!store) return Fail(51);
  const TVlnVariable* variable = store->Variable(handle);
  const uint16_t elementType = variable ? variable->Type() : ValueType::Null;
  if (!VlnCanConvert(elementType, value.VType, Strict() != 0))
    return Fail(44, vln_values::TypeNameW(value.VType) + u" -> " + vln_values::TypeNameW(elementType));
  const int status = store->ArraySetElement(handle, indexes, value);
  if (status < 0) FailStatus(status);
}

void TVlnCoreSolver::FieldOperand(TVlnVariant& value) {
  uint8_t slot = 0;
  uint16_t column = 0;
  if (!ReadByte(slot) || !ReadWord(column)) return;
  TVlnRelation* relation = nullptr;
  TVlnAccessor* accessor = FieldOf(slot, column, relation);
  if (!accessor) return;
  if (Accept(CodeByte::Assign)) {
    SimpleExpression(value);
    if (!Failed() && value.VType == ValueType::None) Fail(161);
    // The right side is evaluated in every mode, so its errors show up in a check as well. The
    // field is written only when executing and when no enclosing ChoiceForm suppresses
    // assignments.
    if (Failed() || !Executing() || SuppressAssignment) return;
    const int status = accessor->SetFieldValue(column, value);
    if (status < 0) {
      FailStatus(status);
      // Error 50 gets the rejected value as its text.
      if (error_ == 50) {
        const std::string text = VlnVarToStr(value);
        ErrorText.assign(text.begin(), text.end());
      }
    }
    return;
  }
  ReadField(*accessor, *relation, column, value);
}

// Accepts slots 1 to 254 and columns 1 to ColumnCount; everything else is error 58 and a null
// result. On failure relation may still be set, so callers test the returned accessor. Only a
// valid field raises highest_.
TVlnAccessor* TVlnCoreSolver::FieldOf(uint8_t slot, uint16_t column, TVlnRelation*& relation) {
  TVlnAccessor* accessor = (slot >= 1 && slot <= 254) ? GetAccessor(slot) : nullptr;
  relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation || column < 1 || column > relation->ColumnCount()) {
    Fail(58);
    return nullptr;
  }
  UpdateHighest(slot);
  return accessor;
}

void TVlnCoreSolver::ReadField(TVlnAccessor& accessor, TVlnRelation& relation, uint16_t column, TVlnVariant& value) {
  const int status = accessor.GetKeyOrFieldValue(relation, mode_, column, value);
  if (status < 0) return FailStatus(status);
  // Outside strict mode a null field reads as the default of its column type, so expressions get a
  // typed operand instead of a null.
  if (VlnVarIsNull(value) && !Strict()) VlnVarSetDefault(value, VlnValueTypeOfCode(relation.ColumnType(column)));
}

void TVlnCoreSolver::PathOperand(TVlnVariant& value) {
  TVlnFieldPath path;
  if (VlnReadCodeFieldPath(*code_, position_, path) != 0) return Fail(41);
  UpdateHighest(path.Elements[0].Slot);
  // A path with 2 hops has 3 elements, the start and one per hop, hence the extra entry and the
  // inclusive loop bound.
  TVlnLinkPathEntry entries[kVlnMaxPathHops + 1];
  for (int i = 0; i <= path.Hops; ++i) {
    entries[i].slot = path.Elements[i].Slot;
    entries[i].column = static_cast<int16_t>(path.Elements[i].Column);
  }
  std::string buffer;
  int slot = 0, column = 0;
  // From here on, every return has to call PopState on the accessor of the target slot if there is
  // one. A new way out must do the same.
  int status = ResolveLinkPath(entries, path.Hops, buffer, slot, column);
  MarkDependsOnData();
  TVlnAccessor* accessor = slot ? GetAccessor(slot) : nullptr;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (Accept(CodeByte::Assign)) {
    // Outside execution -19 does not stop an assignment, so its right side is still checked. When
    // executing it is an error.
    if (status == -19 && !Executing()) status = 0;
    if (status < 0) {
      if (accessor) accessor->PopState();
      return FailStatus(status);
    }
    SimpleExpression(value);
    if (!Failed() && value.VType == ValueType::None) Fail(161);
    if (!Failed() && Executing() && !SuppressAssignment && accessor && relation) {
      if (TableLevel) {
        Fail(45, u":=");
      } else {
        // The path assignment carries out the whole change itself: Edit, set the field, Post. A
        // failure in any of the steps cancels the edit, and the first negative status is reported.
        int16_t st = accessor->Edit();
        if (st >= 0) st = accessor->SetFieldValue(column, value);
        if (st >= 0) st = accessor->Post();
        if (st < 0) {
          accessor->Cancel();
          FailStatus(st);
        }
      }
    }
    if (accessor) accessor->PopState();
    return;
  }
  // When reading, -19 is no error but yields a null. Outside strict mode that null becomes the
  // default of the target column's type, provided the relation is known.
  if (status == -19 || (status == 0 && accessor && relation)) {
    if (status == 0) {
      const int st = accessor->GetKeyOrFieldValue(3, column, value);
      if (st < 0) FailStatus(st);
    } else {
      VlnVarSetNull(value);
    }
    if (!Failed() && VlnVarIsNull(value)) {
      if (!Strict() && relation)
        VlnVarSetDefault(value, VlnValueTypeOfCode(relation->ColumnType(column)));
      else
        VlnVarSetNull(value);
    }
    if (accessor) accessor->PopState();
    return;
  }
  if (accessor) accessor->PopState();
  // Status 0 arrives here when the path gave no usable accessor or relation; that is reported as
  // error 58.
  FailStatus(status < 0 ? status : -58);
}

// ---- special forms ------------------------------------------------------------

void TVlnCoreSolver::RecordForm(uint8_t opcode, TVlnVariant& value) {
  TVlnTableSet tables;
  std::string nested;
  if (VlnReadCodeTableSet(*code_, position_, tables) != 0 || VlnReadCodeShortString(*code_, position_, nested) != 0)
    return Fail(41);
  Accept(CodeByte::RecordSetSuffix);
  highest_ = std::max(highest_, 1);
  VlnVarSetInt64(value, false, 0);
  // Outside mode 3 no records are visited. The result is the integer 0 set above, marked as
  // depending on data so that it does not pass for a constant.
  if (mode_ != 3 || error_ > 0) {
    MarkDependsOnData();
    return;
  }
  if (opcode == CodeByte::Sel) {
    // Sel does not loop: the nested code is evaluated once as a condition and gives 1 or 0.
    TVlnCode condition(nested);
    uint16_t positions = 0;
    int error = 0;
    const bool holds = EvaluateCondition(self_, condition, positions, error, 3);
    if (error > 0) return Fail(error);
    VlnVarSetInt64(value, false, holds ? 1 : 0);
    return;
  }
  TVlnDbContext* context = GetDbContext();
  // The current table does not count as linked. If it was the only one in the set, the set is now
  // empty and TableRecordLoop runs; with other tables left, LinkedRecordLoop does.
  if (context) VlnSetExclude(tables, context->GetCurrentTable());
  TVlnCode code(nested);
  const int status =
      VlnSetIsEmpty(tables) ? TableRecordLoop(opcode, code, value) : LinkedRecordLoop(opcode, tables, code, value);
  if (status < 0 && !Failed()) FailStatus(status);
}

// The choice table holds offsets counted from 1 at the byte after the table, where the selector
// starts; the last one marks the end. With base 20 and offsets 4, 9 and 15 there are two
// alternatives, at 23 and 28, and the form ends at 34.
void TVlnCoreSolver::ChoiceForm(TVlnVariant& value) {
  std::vector<uint16_t> offsets;
  if (VlnReadChoiceTable(*code_, position_, offsets) != 0 || offsets.size() < 2) return Fail(41);
  const int32_t base = position_;
  const int32_t end = base + offsets.back() - 1;
  const int n = static_cast<int>(offsets.size()) - 1;
  const uint8_t suppress = SuppressAssignment;
  // Holds for the selector and for the alternatives, so field and array assignments inside them
  // are evaluated but not stored. Every way out below must restore the old setting.
  SuppressAssignment = 1;
  TVlnVariant selector;
  SimpleExpression(selector);
  if (!Failed() && !vln_values::IsNumber(selector.VType) && selector.VType != ValueType::Null)
    Fail(44, vln_values::TypeNameW(selector.VType) + u"->Integer");
  if (Failed()) {
    SuppressAssignment = suppress;
    return;
  }
  const uint8_t savedMode = mode_;
  if (mode_ >= 2) {
    int64_t pick = 0;
    if (!VlnVarIsNull(selector)) vln_values::RoundToInt64(VlnVarAsFloat(selector), pick);
    // A null selector leaves pick at 0, and everything outside 1 to n takes the last alternative:
    // with three of them, 0 and 7 both choose the third.
    if (pick < 1 || pick > n) pick = n;
    position_ = base + offsets[pick - 1] - 1;
    SimpleExpression(value);
  } else {
    uint16_t type = ValueType::Null;
    // Below mode 2 every alternative is evaluated, so errors in those not chosen are found too.
    // value ends up as the last one that is not null.
    for (int i = 0; i < n && !Failed(); ++i) {
      position_ = base + offsets[i] - 1;
      TVlnVariant alternative;
      SimpleExpression(alternative);
      if (Failed() || VlnVarIsNull(alternative)) continue;
      // Each alternative is compared with the previous one that was not null, and a conversion in
      // either direction is enough.
      if (type != ValueType::Null && !VlnCanConvert(type, alternative.VType, false) &&
          !VlnCanConvert(alternative.VType, type, false)) {
        Fail(44, vln_values::TypeNameW(alternative.VType) + u"->" + vln_values::TypeNameW(type));
        break;
      }
      type = alternative.VType;
      value = alternative;
    }
  }
  mode_ = savedMode;
  SuppressAssignment = suppress;
  // Only one alternative may have been read, so position_ is set behind the whole form. After an
  // error it stays where reading stopped.
  if (!Failed()) position_ = end;
}

void TVlnCoreSolver::ValueSetForm(TVlnVariant& value) {
  TVlnVariant element;
  SimpleExpression(element);
  std::u16string positions;
  while (!Failed() && Accept(CodeByte::Comma)) {
    // Stores where the next element starts, counted from 0; the elements' values are dropped. With
    // elements at positions 10 to 12 and 14 to 16 and the comma at 13, the string holds 13 and,
    // from the final entry, 16, the offset just behind the last element.
    positions.push_back(static_cast<char16_t>(position_ - 1));
    SimpleExpression(element);
  }
  positions.push_back(static_cast<char16_t>(position_ - 1));
  VlnVarSetString(value, positions, false);
  MarkDependsOnData();
}

void TVlnCoreSolver::CountingLoop(TVlnVariant& value) {
  uint8_t length = 0;
  if (!Expect(CodeByte::SpanMarker) || !ReadByte(length)) return;
  // The span is counted from the byte after the length, so the end of the loop is known before its
  // body is read.
  const int32_t end = position_ + length;
  if (!Accept(CodeByte::Variable)) return Fail(89);
  uint16_t handle = 0;
  if (!ReadWord(handle) || !Expect(CodeByte::Comma)) return;
  int64_t n = 0;
  if (!IntegerOperand(n)) return;
  const int32_t body = position_;
  auto runBody = [&]() {
    // Each pass starts over at the same place. The body is a run of expressions, each introduced
    // by a comma, whose values are dropped.
    position_ = body;
    TVlnVariant scratch;
    while (!Failed() && Accept(CodeByte::Comma)) SimpleExpression(scratch);
  };
  if (Executing()) {
    // The upper bound is included: n = 3 makes four passes with the counter at 0, 1, 2 and 3, and
    // a negative n makes none.
    for (int64_t i = 0; i <= n && !Failed(); ++i) {
      TVlnVariant counter;
      VlnVarSetInt64(counter, false, i);
      AssignValue(handle, counter, error_);
      if (Failed()) break;
      runBody();
    }
  } else {
    // One pass without touching the counter is enough to check the body and to collect what it
    // depends on.
    runBody();
  }
  if (Failed()) return;
  // end may lie one past the last byte, which is where a loop at the very end of the code stops:
  // with 30 bytes, 31 is allowed and 32 is error 41.
  if (end > static_cast<int32_t>(code_->size()) + 1) return Fail(41);
  // Needed when no pass ran, since position_ then still stands before the body.
  position_ = std::max(position_, end);
  VlnVarSetInt64(value, false, n);
}

// ---- built-in functions -----------------------------------------------------

void TVlnCoreSolver::FunctionCall(uint8_t group, TVlnVariant& value) {
  uint8_t token = 0;
  if (!ReadByte(token)) return;
  // These three kinds read their arguments from the code themselves, so they must be split off
  // before the general argument list is evaluated.
  if (VlnIsFieldFunction(group, token)) return FieldFunctionCall(token, value);
  if (VlnIsSystemFunction(group, token)) return SystemFunctionCall(group, token, value);
  if (group == rgTable && (VlnTableFunctionVariableArgument(token) >= 0 || VlnIsTableFulltextFunction(token)))
    return TableFunctionWithCodeArguments(token, value);
  // This call's argument frame; nested calls take deeper frames, so a frame
  // never grows while one of its values is being evaluated.
  if (argDepth_ == argFrames_.size()) argFrames_.push_back(std::make_unique<std::vector<TVlnVariant>>());
  std::vector<TVlnVariant>& frame = *argFrames_[argDepth_];
  // Runs on every return: it clears the values this call used and gives the frame back. The frame
  // keeps its elements, so later calls at this depth reuse them.
  struct FrameUse {
    size_t& depth;
    std::vector<TVlnVariant>& frame;
    size_t used = 0;
    ~FrameUse() {
      for (size_t i = 0; i < used; ++i) VlnVarClear(frame[i]);
      --depth;
    }
  } use{argDepth_, frame};
  ++argDepth_;
  // The argument list is optional: a function without parentheses and one with empty parentheses
  // both get zero arguments.
  if (Accept(CodeByte::OpenParen)) {
    const uint8_t single = SingleOperand;
    SingleOperand = 0;
    if (!Accept(CodeByte::CloseParen)) {
      do {
        // At most 64 arguments are taken; a 65th is error 56.
        if (use.used >= 64) {
          Fail(56, u")");
          break;
        }
        if (use.used == frame.size()) frame.emplace_back();
        // used is raised before the evaluation starts, so an argument that fails halfway is
        // cleared with the others.
        SimpleExpression(frame[use.used++]);
      } while (!Failed() && Accept(CodeByte::Comma));
      if (!Failed()) Expect(CodeByte::CloseParen);
    }
    SingleOperand = single;
    if (Failed()) return;
  }
  if (TableLevel && ((group == rgTable && !VlnTableFunctionOnlyReads(token)) || VlnFunctionHasOutsideEffects(group, token)))
    return Fail(45, VlnFunctionNameW(group, token));
  const TVlnFunctionEntry* entry = VlnFindFunction(group, token);
  // A missing entry is allowed for the rgTable group only; CallFunction then passes the token to
  // VlnCallTableFunction.
  if (!entry && group != rgTable) return Fail(45, VlnFunctionNameW(group, token));
  CallFunction(entry, group, token, TVlnFunctionArgs(frame.data(), use.used), value);
}

void TVlnCoreSolver::CallFunction(const TVlnFunctionEntry* entry, uint8_t group, uint8_t token, TVlnFunctionArgs args,
                                  TVlnVariant& value) {
  // The context of this nesting of calls, made once and reset per call.
  const TVlnFunctionContextStack::Scope call(builtInContexts_, [this](TVlnFunctionContext& made) {
    PrepareFunctionContext(made);
    // Lets a function compile and run expression text in mode 3. It returns 0 or a positive error
    // number; message is the text itself if it does not compile, and ErrorText if its evaluation
    // fails.
    made.EvaluateText = [this](const std::u16string& text, TVlnVariant& result, std::u16string& message) {
      TVlnCoder* coder = services_.Coder();
      if (!coder) {
        message = text;
        return 25;
      }
      TVlnCode compiled;
      TVlnTableSet used;
      const int status = coder->CompileText(0, 0, text, compiled, used);
      if (status < 0) {
        message = text;
        return -status;
      }
      int highest = 0;
      int32_t at = 1;
      const int error = Evaluate(0, compiled, highest, result, 3, at);
      if (error > 0) message = ErrorText;
      return error > 0 ? error : 0;
    };
  });
  TVlnFunctionContext& ctx = call.Context();
  // The context outlives a single call, so its per-call state has to be renewed before the routine
  // sees it.
  RefreshFunctionContext(ctx);
  // The result starts as null, so a routine that sets nothing returns null and not a leftover
  // operand.
  VlnVarSetNull(value);
  if (!entry) {
    TVlnTableFunctionHost host = TableFunctionHost();
    if (!VlnCallTableFunction(host, ctx, token, args, value)) return Fail(45, VlnFunctionNameW(group, token));
  } else {
    entry->Routine(ctx, args, value);
  }
  // Routines report errors through the context; without this transfer the solver would go on with
  // an unfinished value.
  if (ctx.Failed()) return Fail(ctx.ErrorNumber, ctx.ErrorText);
  if (ctx.NotConstant) MarkDependsOnData();
}

TVlnTableFunctionHost TVlnCoreSolver::TableFunctionHost() {
  TVlnTableFunctionHost host;
  host.Accessor = [this](int slot) { return GetAccessor(slot); };
  // Returns the table that is current after the change, which the context decides, or 0 without a
  // context.
  host.MakeCurrent = [this](int slot) {
    TVlnDbContext* context = GetDbContext();
    if (!context) return 0;
    context->SetCurrentTable(slot);
    return context->GetCurrentTable();
  };
  host.Session = VlnGetLocalSession(services_.SessionNumber());
  // Mode and store are captured at this moment, so the host is built anew for each call and not
  // kept.
  host.Mode3 = mode_ == 3;
  host.Store = Store();
  return host;
}

// A table function whose arguments are not all values: one a variable
// (an array, 251 without indexes, or a plain variable, 255) whose handle the
// function gets, or a field list that must be written with Fields.
void TVlnCoreSolver::TableFunctionWithCodeArguments(uint8_t token, TVlnVariant& value) {
  if (TableLevel) return Fail(45, VlnFunctionNameW(rgTable, token));
  const int variableAt = VlnTableFunctionVariableArgument(token);
  const int fieldsAt = VlnTableFunctionFieldListArgument(token);
  std::vector<TVlnVariant> args;
  uint16_t variable = 0;
  bool asArray = false;
  bool variableGiven = false;
  if (!Expect(CodeByte::OpenParen)) return;
  // i counts arguments as written, while args receives only the values. If the variable stands at
  // index 1 of three arguments, args holds the first and third, and the handle goes to variable.
  for (int i = 0; !Failed(); ++i) {
    if (i > 0 && !Accept(CodeByte::Comma)) break;
    if (i >= 64) return Fail(56, u")");
    if (i == variableAt) {
      if (Accept(CodeByte::ArrayElement)) {
        uint8_t dimensions = 0;
        if (!ReadWord(variable) || !ReadByte(dimensions)) return;
        if (Peek(CodeByte::OpenBracket)) return Fail(51);
        asArray = true;
      } else if (!Accept(CodeByte::Variable) || !ReadWord(variable)) {
        return Fail(51);
      }
      variableGiven = true;
      continue;
    }
    // The field list must literally start with the Fields opcode; an expression that yields the
    // same text is refused with error 14.
    if (i == fieldsAt && !Peek(CodeByte::Fields)) return Fail(14, u"Fields");
    args.emplace_back();
    SimpleExpression(args.back());
  }
  if (Failed() || !Expect(CodeByte::CloseParen)) return;
  // At least one value argument is required, which also guarantees that args[0] exists in the call
  // below.
  if (args.empty() || (variableAt >= 0 && !variableGiven)) return Fail(177);
  TVlnFunctionContext ctx;
  PrepareFunctionContext(ctx);
  TVlnTableFunctionHost host = TableFunctionHost();
  VlnVarClear(value);
  if (VlnIsTableFulltextFunction(token))
    VlnCallTableFulltextFunction(host, ctx, token, TVlnFunctionArgs(args.data(), args.size()), variable, value);
  else
    VlnCallTableVariableFunction(host, ctx, token, args[0], variable, asArray, value);
  if (ctx.Failed()) return Fail(ctx.ErrorNumber, ctx.ErrorText);
  if (ctx.NotConstant) MarkDependsOnData();
}
