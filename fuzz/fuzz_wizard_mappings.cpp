// Mappings lines and column assignment steps: read, written and assigned
// without a crash, every source used once
// (app/designers/model/tools/testsupport/DesignerToolsFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/designers/model/tools/testsupport/DesignerToolsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!designer_tools_fuzz::RunMappings(data, size)) std::abort();
  return 0;
}
