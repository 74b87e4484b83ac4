// The SQL expression parser on arbitrary text: check rules, calculated
// columns and cursor filters come from users and stored tables, so any
// text must parse or fail with a syntax error, and every tree must render
// SQL text that parses back into the same tree
// (engine/sql/testsupport/SqlExpressionFuzzing.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/sql/testsupport/SqlExpressionFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!sql_expression_fuzzing::RunOne(data, size)) std::abort();
  return 0;
}
