// dBase tables and their memo files from arbitrary bytes: opened, every
// record and field read, or refused cleanly (see DBaseFuzz.h).
#include "engine/relations/testsupport/DBaseFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dbase_fuzz::Run(data, size);
  return 0;
}
