// The solver's side of the memo and blob functions: it reads their first
// argument as a field operand (table slot and column) without evaluating it,
// evaluates the arguments after it, and hands the field's accessor to the
// routine (language/memo).  A first argument that is no field of an open
// table is the routine's kind error (169 memo, 168 blob).
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "language/code/VlnCodeBytes.h"
#include "language/memo/VlnMemoFunctions.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/values/VlnValueConversion.h"
#include "language/vocabulary/VlnResWordTokens.h"

void TVlnCoreSolver::FieldFunctionCall(uint8_t token, TVlnVariant& value) {
  const int kindError = VlnFieldKindError(token);
  if (!Accept(CodeByte::OpenParen) || !Accept(CodeByte::Field)) return Fail(kindError);
  uint8_t slot = 0;
  uint16_t column = 0;
  if (!ReadByte(slot) || !ReadWord(column)) return;
  TVlnAccessor* accessor = (slot >= 1 && slot <= 254) ? GetAccessor(slot) : nullptr;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation || column < 1 || column > relation->ColumnCount()) return Fail(kindError);
  UpdateHighest(slot);
  std::vector<TVlnVariant> args;
  const uint8_t single = SingleOperand;
  SingleOperand = 0;
  while (!Failed() && Accept(CodeByte::Comma)) {
    if (args.size() >= 64) {
      Fail(56, u")");
      break;
    }
    args.emplace_back();
    SimpleExpression(args.back());
  }
  if (!Failed()) Expect(CodeByte::CloseParen);
  SingleOperand = single;
  if (Failed()) return;
  if (TableLevel && VlnFieldFunctionHasOutsideEffects(token)) return Fail(45, VlnFunctionNameW(rgMisc, token));
  TVlnFunctionContext ctx;
  VlnUseSessionSettings(ctx, services_);
  ctx.Executing = Executing();
  ctx.Strict = Strict() != 0;
  ctx.Convert = [this](TVlnVariant& dest, const TVlnVariant& source, uint16_t type, std::u16string& text) {
    std::u16string saved = ErrorText;
    TVlnValueScope scope = Scope();
    const int status = VlnConvertValue(scope, dest, source, Strict() != 0, type);
    text = ErrorText;
    ErrorText = saved;
    return status;
  };
  TVlnFieldCall call{ctx, mode_, *accessor, column, args};
  VlnVarClear(value);
  VlnVarSetNull(value);
  VlnCallFieldFunction(token, call, value);
  MarkDependsOnData();
  if (ctx.Failed()) return Fail(ctx.ErrorNumber, ctx.ErrorText);
  // A file error that became the result leaves its text for the message.
  if (!ctx.ErrorText.empty()) ErrorText = ctx.ErrorText;
}
