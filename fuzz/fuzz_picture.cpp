// Picture content from arbitrary bytes through recognition, our readers and
// the blob provider (see PictureFuzz.h).
#include <cstdlib>

#include "components/pictures/testsupport/PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!picture_fuzz::Run(data, size)) std::abort();
  return 0;
}
