// Window configuration files (.cfg) from arbitrary bytes: loaded, written
// and loaded again, or refused with the configuration file's messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/forms/model/testsupport/ModelFilesFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (model_files_fuzzing::WindowConfigurationFile(bytes) == model_files_fuzzing::Outcome::Broken) std::abort();
  return 0;
}
