// Settings lines and font definitions come from program sources and from
// "SetPara" and "InitFont" at run time, so any text must end in a result or
// error 82, never a crash (language/print/testsupport gives the checks).
// Input: texts, one a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "language/print/testsupport/PrintSettingsFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!print_settings_fuzzing::AppliesOrFailsCleanly(bytes)) std::abort();
  return 0;
}
