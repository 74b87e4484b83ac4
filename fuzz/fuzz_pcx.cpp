// PCX pictures from arbitrary bytes: converted into a BMP file or refused
// cleanly (see PcxFuzz.h).
#include <cstdlib>

#include "components/pictures/testsupport/PcxFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!pcx_fuzz::Run(data, size)) std::abort();
  return 0;
}
