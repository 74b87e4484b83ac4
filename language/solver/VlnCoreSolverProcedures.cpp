// Calls of the loaded modules' procedures from expressions (223) and the
// macro form ExecMacro (220).
//
// A procedure call opens a frame in the variables store before its first
// argument is read: the procedure's module becomes current, its parameters
// and locals are declared above the caller's variables, each argument is
// bound to its parameter (a value assigned, a variable or an array shared),
// the frame is entered and the procedure hook runs the code.  Whatever
// happens between (a wrong argument, an error inside the procedure), the
// frame is entered and released again, so only the call's own variables are
// freed and the caller's frame, module and strict option are as before.
#include <string>

#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/store/VlnVariables.h"
#include "language/values/VlnValueHelpers.h"

namespace {

std::u16string OneChar(uint8_t b) { return std::u16string(1, static_cast<char16_t>(b)); }
bool IsObjectType(uint16_t t) { return t == ValueType::Object || t >= 1000; }

constexpr int kErrorNotAllowed = 82;
constexpr int kErrorArrayExpected = 51;
constexpr int kErrorVariableExpected = 89;
constexpr int kErrorTooFewArguments = 177;
constexpr int kErrorSyntax = 25;
constexpr int kErrorModuleRefused = 37;

}  // namespace

void TVlnCoreSolver::ProcedureCall(uint16_t number, TVlnVariant& value) {
  VlnVariables::TVlnVariables* store = Store();
  TVlnEasyProc* procedure = store ? store->Procedure(number) : nullptr;
  if (!procedure) return Fail(kErrorNotAllowed, hvAnsiToWide(std::to_string(number)));
  const int32_t self = !VlnVarIsNull(value) && IsObjectType(value.VType) ? value.Ref : self_;
  const int module = store->CurrentUnit();
  const int ceiling = store->BeginCall(procedure->Module);
  const uint8_t strict = ExchangeOption(static_cast<uint8_t>(procedure->Flags & 1));
  const int declared = store->DeclareParameters(procedure->Locals, true);
  if (declared < 0)
    FailStatus(declared);
  else
    BindProcedureArguments(*store, *procedure);
  const int frameBase = store->EnterFrame();
  if (!Failed() && Executing()) {
    TVlnVariant result;
    ErrorText.clear();
    const int status = ProcedureHook(self, GetDbContext(), result, number);
    if (status < 0) {
      Fail(-status, ErrorText);
    } else if (result.VType == ValueType::None && procedure->ResultType != 0) {
      VlnVarSetDefault(value, procedure->ResultType);
    } else {
      value = std::move(result);
    }
  } else if (!Failed()) {
    VlnVarSetNull(value);
    if (procedure->ResultType != 0) VlnVarSetDefault(value, procedure->ResultType);
    MarkDependsOnData();
  }
  store->ReleaseParamHandles(procedure->Locals);
  store->RestoreFrame(module, ceiling, frameBase);
  ExchangeOption(strict);
}

void TVlnCoreSolver::BindProcedureArguments(VlnVariables::TVlnVariables& store, TVlnEasyProc& procedure) {
  const size_t count = std::min<size_t>(procedure.ParameterCount, procedure.Locals.size());
  if (count == 0) {
    if (Accept(CodeByte::OpenParen)) Expect(CodeByte::CloseParen);
    return;
  }
  for (size_t i = 0; i < count && !Failed(); ++i) {
    const uint8_t separator = i == 0 ? CodeByte::OpenParen : CodeByte::Comma;
    if (!Accept(separator)) {
      // A list that ends early lacks arguments; anything else is a syntax fault.
      if (i == 0 || Peek(CodeByte::CloseParen)) return Fail(kErrorTooFewArguments);
      return void(Expect(separator));
    }
    const TVlnLocalVarDef& parameter = procedure.Locals[i];
    const int handle = parameter.handles.empty() ? 0 : parameter.handles.back();
    if (parameter.kind == kVlnKindArray) {
      uint16_t variable = 0;
      uint8_t dimensions = 0;
      if (!Accept(CodeByte::ArrayElement) || !ReadWord(variable) || !ReadByte(dimensions) ||
          Peek(CodeByte::OpenBracket) || !store.IsArray(variable) || store.ArrayDimensions(variable) != dimensions ||
          store.ArrayDimensions(handle) != dimensions || store.Variable(variable)->Type() != parameter.type)
        return Fail(kErrorArrayExpected);
      const int status = CopyVariable(handle, variable);
      if (status < 0) return Fail(-status, ErrorText);
    } else if (parameter.flags & kVlnVarReference) {
      uint16_t variable = 0;
      // The argument must be the variable alone, not an expression that starts with one.
      if (!Accept(CodeByte::Variable) || !ReadWord(variable) || !store.IsValidHandle(variable) ||
          store.IsArray(variable) || !(Peek(CodeByte::Comma) || Peek(CodeByte::CloseParen)))
        return Fail(kErrorVariableExpected);
      const int status = CopyVariable(handle, variable);
      if (status < 0) return Fail(-status, ErrorText);
    } else {
      TVlnVariant argument;
      SimpleExpression(argument);
      if (Failed()) return;
      int error = 0;
      AssignValue(handle, argument, error);
      if (error > 0) return Fail(error, ErrorText);
    }
  }
  if (!Failed() && !Accept(CodeByte::CloseParen)) {
    // One argument more than the procedure takes.
    Fail(56, OneChar(CodeByte::CloseParen));
  }
}

void TVlnCoreSolver::MacroCall(TVlnVariant& value) {
  if (!Expect(CodeByte::OpenParen)) return;
  std::u16string module;
  if (!Accept(CodeByte::StringConstant)) return Fail(kErrorSyntax, u"ExecMacro(");
  if (VlnReadCodeWideString(*code_, position_, module) != 0) return Fail(41);
  const bool switched = static_cast<bool>(EnterModuleHook);
  if (switched && EnterModuleHook(module) != 0) return Fail(kErrorModuleRefused, module);
  VlnVarSetNull(value);
  while (!Failed() && Accept(CodeByte::Comma)) {
    VlnVarClear(value);
    SimpleExpression(value);
  }
  if (switched && LeaveModuleHook) LeaveModuleHook();
  if (!Failed()) Expect(CodeByte::CloseParen);
}
