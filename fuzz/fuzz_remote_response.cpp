// The remote session's answer decoding on arbitrary answers, for every
// request code (engine/relations/testsupport/RemoteResponseFuzz.h gives the
// input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/relations/testsupport/RemoteResponseFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!remote_response_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
