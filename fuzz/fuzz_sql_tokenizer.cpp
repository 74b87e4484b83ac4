// The SQL scanner on arbitrary text: statements, check rules and cursor
// filters come from users and stored tables, so any text must scan to its
// end or a syntax error, never read past the text or stall
// (engine/sql/testsupport/SqlScanFuzzing.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/sql/testsupport/SqlScanFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!sql_scan_fuzzing::RunOne(data, size)) std::abort();
  return 0;
}
