// Random call sequences over the engine interface on a scratch database:
// random handles, sizes and record bytes; every call returns a status and
// no output is written past its buffer (engine/api/testsupport/
// FlatCallFuzzing.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/api/testsupport/FlatCallFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!flat_call_fuzzing::RunOne(data, size)) std::abort();
  return 0;
}
