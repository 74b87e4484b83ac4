// Project files (.vln) from arbitrary bytes: loaded, written and loaded
// again, or refused with the project file's message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/forms/model/testsupport/ModelFilesFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (model_files_fuzzing::ProjectFile(bytes) == model_files_fuzzing::Outcome::Broken) std::abort();
  return 0;
}
