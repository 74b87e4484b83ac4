// Bytes pasted into the report designer: either objects of ours, which
// copy back to the same bytes, or nothing; never a crash or an exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/reports/model/testsupport/ReportClipboardFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (report_clipboard_fuzzing::Paste(bytes) == report_clipboard_fuzzing::Outcome::Broken) std::abort();
  return 0;
}
