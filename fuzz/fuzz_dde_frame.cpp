// Frames of DDE conversations from arbitrary bytes, in arbitrary pieces:
// read back exactly or refused with the network error (see DdeFrameFuzz.h).
#include <cstdlib>

#include "platform/testsupport/DdeFrameFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!dde_frame_fuzz::Run(data, size)) std::abort();
  return 0;
}
