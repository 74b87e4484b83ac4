// Template lines are compiled bytes that reach the print output whole: any
// bytes read as one must end, stay inside the sheet and leave no rest behind
// (language/print/testsupport gives the checks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "language/print/testsupport/TemplateLineFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!template_line_fuzzing::PrintsCleanly(bytes)) std::abort();
  return 0;
}
