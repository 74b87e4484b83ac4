// A compound file made of arbitrary bytes, opened, walked and changed
// (engine/storage/testsupport/CompoundFileFuzz.h).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/storage/testsupport/CompoundFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_compound_file." + std::to_string(::getpid()) + ".vlnd";
  compound_file_fuzz::RunOne(path, data, size);
  return 0;
}
