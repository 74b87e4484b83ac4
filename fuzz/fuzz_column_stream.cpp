// Reads a column definition from arbitrary stream bytes
// (engine/relations/testsupport/ColumnStreamFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/relations/testsupport/ColumnStreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!column_stream_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
