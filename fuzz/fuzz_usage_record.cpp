// Usage records as another process may have left them in the lock file:
// read within their bytes and 1000 slots, compared and listed without a
// crash (app/designers/model/tools/testsupport/DesignerToolsFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/designers/model/tools/testsupport/DesignerToolsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!designer_tools_fuzz::RunUsageRecord(data, size)) std::abort();
  return 0;
}
