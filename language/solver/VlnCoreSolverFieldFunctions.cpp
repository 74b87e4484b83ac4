// The solver's side of the memo and blob functions: it reads their first
// argument as a field operand (table slot and column, or a link path to the
// linked record's field) without evaluating it,
// evaluates the arguments after it, and hands the field's accessor to the
// routine (language/memo).  A first argument that is no field of an open
// table is the routine's kind error (169 memo, 168 blob).
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/memo/VlnMemoFunctions.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/values/VlnValueConversion.h"
#include "language/vocabulary/VlnResWordTokens.h"

void TVlnCoreSolver::FieldFunctionCall(uint8_t token, TVlnVariant& value) {
  const int kindError = VlnFieldKindError(token);
  if (!Accept(CodeByte::OpenParen)) return Fail(kindError);
  TVlnAccessor* accessor = nullptr;
  int column = 0;
  // A link path moves the linked table's accessor to the linked record for
  // the call and back afterwards.
  bool pushed = false;
  bool noLinkedRecord = false;
  if (Accept(CodeByte::Field)) {
    uint8_t slot = 0;
    uint16_t number = 0;
    if (!ReadByte(slot) || !ReadWord(number)) return;
    accessor = (slot >= 1 && slot <= 254) ? GetAccessor(slot) : nullptr;
    column = number;
    UpdateHighest(slot);
  } else if (Accept(CodeByte::FieldPath)) {
    TVlnFieldPath path;
    if (VlnReadCodeFieldPath(*code_, position_, path) != 0) return Fail(41);
    UpdateHighest(path.Elements[0].Slot);
    TVlnLinkPathEntry entries[kVlnMaxPathHops + 1];
    for (int i = 0; i <= path.Hops; ++i) {
      entries[i].slot = path.Elements[i].Slot;
      entries[i].column = static_cast<int16_t>(path.Elements[i].Column);
    }
    std::string buffer;
    int slot = 0;
    const int status = ResolveLinkPath(entries, path.Hops, buffer, slot, column);
    accessor = slot ? GetAccessor(slot) : nullptr;
    pushed = accessor != nullptr;
    if (status < 0 && status != -19) {
      if (pushed) accessor->PopState();
      return FailStatus(status);
    }
    noLinkedRecord = status == -19;
  } else {
    return Fail(kindError);
  }
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation || column < 1 || column > relation->ColumnCount()) {
    if (pushed) accessor->PopState();
    return Fail(kindError);
  }
  CallFieldFunction(token, *accessor, column, noLinkedRecord, value);
  if (pushed) accessor->PopState();
}

void TVlnCoreSolver::CallFieldFunction(uint8_t token, TVlnAccessor& accessor, int column, bool noRecord,
                                       TVlnVariant& value) {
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
  MarkDependsOnData();
  VlnVarClear(value);
  VlnVarSetNull(value);
  // No linked record: nothing to read or write, the value stays null.
  if (noRecord) return;
  TVlnFunctionContext ctx;
  PrepareFunctionContext(ctx);
  TVlnFieldCall call{ctx, mode_, accessor, column, args};
  VlnCallFieldFunction(token, call, value);
  if (ctx.Failed()) return Fail(ctx.ErrorNumber, ctx.ErrorText);
  // A file error that became the result leaves its text for the message.
  if (!ctx.ErrorText.empty()) ErrorText = ctx.ErrorText;
}

void TVlnCoreSolver::RefreshFunctionContext(TVlnFunctionContext& ctx) {
  VlnUseSessionSettings(ctx, services_);
  ctx.Executing = Executing();
  ctx.Strict = Strict() != 0;
}

void TVlnCoreSolver::PrepareFunctionContext(TVlnFunctionContext& ctx) {
  RefreshFunctionContext(ctx);
  ctx.Convert = [this](TVlnVariant& dest, const TVlnVariant& source, uint16_t type, std::u16string& text) {
    std::u16string saved = ErrorText;
    TVlnValueScope scope = Scope();
    const int status = VlnConvertValue(scope, dest, source, Strict() != 0, type);
    text = ErrorText;
    ErrorText = saved;
    return status;
  };
}
