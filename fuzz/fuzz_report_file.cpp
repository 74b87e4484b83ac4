// Report files (.ber) from arbitrary bytes, the version-43 body and its
// form model included: loaded, written and loaded again, or refused with
// one of the report file's messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/reports/model/testsupport/ReportFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (report_file_fuzzing::ReportFile(bytes) == report_file_fuzzing::Outcome::Broken) std::abort();
  return 0;
}
