// Collation and pattern matching on arbitrary texts and patterns
// (foundation/testsupport/CollationFuzz.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/testsupport/CollationFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!collation_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
