/*
 * Runs a built-in language routine for SQL: looks up its entry, gives it a fresh context that
 * converts values through the session's solver, and turns an error the routine recorded into an
 * exception.
 */
#include "engine/sql/expressions/VlnSqlRoutines.h"

#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnCommon.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"

TVlnFunctionContext VlnSqlFunctionContext(const TVlnSqlRuntime& runtime) {
  TVlnFunctionContext ctx;
  ctx.Executing = true;
  ctx.DecimalSeparator = runtime.DecimalSeparator;
  TVlnCoreSolver* solver = runtime.Solver;
  ctx.Convert = [solver](TVlnVariant& dest, const TVlnVariant& source, uint16_t targetType, std::u16string& text) {
    // Without a solver a conversion answers -44 and leaves text untouched.
    if (!solver) return -44;
    const int status = solver->ConvertValue(dest, source, targetType, false);
    if (status < 0) text = solver->ErrorText;
    return status;
  };
  return ctx;
}

void VlnSqlRaiseFunctionError(const TVlnFunctionContext& ctx) {
  // Only a positive number raises; zero and negative ones pass silently.
  if (ctx.ErrorNumber > 0) throw EVlnEngine(static_cast<int16_t>(ctx.ErrorNumber), ctx.ErrorText);
}

void VlnSqlCallRoutine(const TVlnSqlRuntime& runtime, uint8_t group, uint8_t code, std::span<const TVlnVariant> args,
                       TVlnVariant& result) {
  const TVlnFunctionEntry* entry = VlnFindFunction(group, code);
  if (!entry || !entry->Routine) throw EVlnEngine(50, VlnFunctionNameW(group, code));
  TVlnFunctionContext ctx = VlnSqlFunctionContext(runtime);
  // Cleared before the routine reads args, so result must not be one of the values in args.
  VlnVarClear(result);
  entry->Routine(ctx, args, result);
  VlnSqlRaiseFunctionError(ctx);
}
