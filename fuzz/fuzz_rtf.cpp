// Memo texts are data: whatever a memo holds, printing it as RTF must end
// (language/print/testsupport gives the checks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "language/print/testsupport/RTFFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!rtf_fuzzing::TokenizesCleanly(bytes)) std::abort();
  return 0;
}
