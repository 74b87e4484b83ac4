// Date, time and timestamp texts: every reader answers valid or invalid,
// never crashes (foundation/testsupport/DateTextFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/testsupport/DateTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!datetext_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
