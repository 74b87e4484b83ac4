// Transaction journals from arbitrary bytes, walked back as a recovery does
// (engine/storage/testsupport/JournalFuzz.h gives the input form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/storage/testsupport/JournalFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!journal_fuzz::RunOne(data, size).ok) std::abort();
  return 0;
}
