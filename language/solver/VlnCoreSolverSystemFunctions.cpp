// The solver's side of the system functions (language/system): it evaluates
// their arguments, notes whether an argument list was written, and answers
// what only the running solver knows (its session, database context, notes
// and objects).  An array argument is read as its variable handle, a field
// argument as its accessor and column.  IsUndef reads a field operand itself, so that a null field
// is seen as null rather than as its type's default.
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "language/code/VlnCodeBytes.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/system/VlnSystemFunctions.h"
#include "language/vocabulary/VlnResWordTokens.h"

namespace {

class TSolverSystemHost : public IVlnSystemHost {
 public:
  TSolverSystemHost(TVlnCoreSolver& solver, TVlnServices& services) : solver_(solver), services_(services) {}
  TVlnServices& Services() override { return services_; }
  TVlnDbContext* DbContext() override { return solver_.GetDbContext(); }
  TVlnSolverNotes& Notes() override { return solver_.Notes; }
  TEasyObjectTable& Objects() override { return solver_.Objects(); }
  bool AssignmentSuppressed() override { return solver_.SuppressAssignment != 0; }

 private:
  TVlnCoreSolver& solver_;
  TVlnServices& services_;
};

}  // namespace

void TVlnCoreSolver::SystemFunctionCall(uint8_t group, uint8_t token, TVlnVariant& value) {
  std::vector<TVlnVariant> args;
  const int arrayAt = VlnSystemArrayArgument(group, token);
  const int fieldAt = VlnSystemFieldArgument(group, token);
  const bool twoArrays = VlnSystemTakesTwoArrays(group, token);
  int arrayHandles[2] = {0, 0};
  TVlnAccessor* fieldAccessor = nullptr;
  int fieldColumn = 0;
  const bool withList = Accept(CodeByte::OpenParen);
  if (withList) {
    const uint8_t single = SingleOperand;
    SingleOperand = 0;
    if (!Accept(CodeByte::CloseParen)) {
      do {
        if (args.size() >= 64) {
          Fail(56, u")");
          break;
        }
        args.emplace_back();
        const int at = static_cast<int>(args.size()) - 1;
        if ((at == arrayAt || (twoArrays && at == 1)) && Accept(CodeByte::ArrayElement)) {
          // The whole array: its handle, not an element's value.
          uint16_t handle = 0;
          uint8_t dimensions = 0;
          if (!ReadWord(handle) || !ReadByte(dimensions)) break;
          if (Peek(CodeByte::OpenBracket)) {
            Fail(51);
            break;
          }
          arrayHandles[at == arrayAt ? 0 : 1] = handle;
        } else if (at == fieldAt && Accept(CodeByte::Field)) {
          // The field itself: its accessor and column.
          uint8_t slot = 0;
          uint16_t column = 0;
          if (!ReadByte(slot) || !ReadWord(column)) break;
          fieldAccessor = (slot >= 1 && slot <= 254) ? GetAccessor(slot) : nullptr;
          TVlnRelation* relation = fieldAccessor ? fieldAccessor->GetRelation() : nullptr;
          if (!relation || column < 1 || column > relation->ColumnCount()) {
            Fail(58);
            break;
          }
          UpdateHighest(slot);
          fieldColumn = column;
        } else if (group == rgMisc && token == mcIsUndef && args.size() == 1 && Accept(CodeByte::Field)) {
          uint8_t slot = 0;
          uint16_t column = 0;
          if (!ReadByte(slot) || !ReadWord(column)) break;
          TVlnAccessor* accessor = (slot >= 1 && slot <= 254) ? GetAccessor(slot) : nullptr;
          TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
          if (!relation || column < 1 || column > relation->ColumnCount()) {
            Fail(58);
            break;
          }
          UpdateHighest(slot);
          const int status = accessor->GetKeyOrFieldValue(mode_, column, args.back());
          if (status < 0) FailStatus(status);
        } else {
          SimpleExpression(args.back());
        }
      } while (!Failed() && Accept(CodeByte::Comma));
      if (!Failed()) Expect(CodeByte::CloseParen);
    }
    SingleOperand = single;
    if (Failed()) return;
  }
  if (TableLevel && VlnFunctionHasOutsideEffects(group, token)) return Fail(45, VlnFunctionNameW(group, token));
  TVlnFunctionContext ctx;
  PrepareFunctionContext(ctx);
  TSolverSystemHost host(*this, services_);
  TVlnSystemCall call{ctx, host, args, !withList, arrayHandles[0], arrayHandles[1], fieldAccessor, fieldColumn, mode_};
  VlnVarClear(value);
  VlnVarSetNull(value);
  VlnCallSystemFunction(group, token, call, value);
  if (ctx.Failed()) return Fail(ctx.ErrorNumber, ctx.ErrorText);
  if (ctx.NotConstant) MarkDependsOnData();
}
