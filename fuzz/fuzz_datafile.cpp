// Opening a table data file from arbitrary bytes, without writing to it
// (engine/storage/testsupport/DataFileFuzz.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/storage/testsupport/DataFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (datafile_fuzz::RunOne(data, size).written) std::abort();
  return 0;
}
