// Delimited text files from arbitrary bytes, read row by row through the
// text table (see DelimitedFuzz.h).
#include "engine/relations/testsupport/DelimitedFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  delimited_fuzz::Run(data, size);
  return 0;
}
