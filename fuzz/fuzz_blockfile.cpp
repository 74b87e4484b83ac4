// Memo and blob files from arbitrary bytes, read and written to again
// (engine/storage/testsupport/BlockFileFuzz.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/storage/testsupport/BlockFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!blockfile_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
