// Opens an index file from arbitrary bytes and searches and changes it
// (engine/relations/testsupport/IndexHeaderFuzz.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/relations/testsupport/IndexHeaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!index_header_fuzz::RunOne(data, size).ok) std::abort();
  return 0;
}
