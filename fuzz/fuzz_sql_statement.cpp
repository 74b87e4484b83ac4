// The SQL statement parser on arbitrary text: statement texts come from
// users, programs and stored queries, so any text must parse or fail with a
// syntax error, and every statement must survive its own SQL text
// (engine/sql/testsupport/SqlStatementFuzzing.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/sql/testsupport/SqlStatementFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!sql_statement_fuzzing::RunOne(data, size)) std::abort();
  return 0;
}
