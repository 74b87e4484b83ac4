// Program files come from disk and may be damaged or made by anyone: the
// loader must refuse what it cannot trust with its error and keep the
// program below, and whatever it accepts must write back and load again to
// the same bytes (language/compiler/testsupport/ProgramFileFuzzing.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "language/compiler/testsupport/ProgramFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CompilerTestSession* session = new CompilerTestSession();
  if (!RunProgramFileInput(*session, data, size)) std::abort();
  return 0;
}
