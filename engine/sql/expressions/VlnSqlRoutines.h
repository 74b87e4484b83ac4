// Calls of the language's built-in routines from SQL: one function context
// per call, executing (functions that check their arguments only when
// executing check them here), with the session's decimal separator and the
// solver's conversion; a recorded error is raised as an engine error.
#pragma once

#include <cstdint>
#include <span>

#include "engine/sql/expressions/VlnSqlTree.h"
#include "language/functions/VlnFunctionCall.h"

TVlnFunctionContext VlnSqlFunctionContext(const TVlnSqlRuntime& runtime);
// Raises the context's error, if any.
void VlnSqlRaiseFunctionError(const TVlnFunctionContext& ctx);
// The routine of the vocabulary group and code with the values; engine
// error 50 with the name when no routine exists.
void VlnSqlCallRoutine(const TVlnSqlRuntime& runtime, uint8_t group, uint8_t code, std::span<const TVlnVariant> args,
                       TVlnVariant& result);
