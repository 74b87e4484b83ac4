// RIFF/WAVE sounds from arbitrary bytes: read or refused cleanly (see
// WaveFuzz.h).
#include <cstdlib>

#include "components/pictures/testsupport/WaveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!wave_fuzz::Run(data, size)) std::abort();
  return 0;
}
