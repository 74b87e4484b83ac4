// The session's text readers on arbitrary input
// (engine/session/testsupport/SessionTextFuzz.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/session/testsupport/SessionTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!session_text_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
