// Module, job and report sources reach the statement compiler from files
// anyone can edit, so any text must compile or end in an engine error with
// its place, and what compiled must read back as sound statement code
// (language/compiler/testsupport gives the checks).  Input: a mode byte and
// the source text.
#include <cstddef>
#include <cstdint>

#include "language/compiler/testsupport/CompilerFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CompilerTestSession* session = new CompilerTestSession();
  RunCompilerInput(*session, data, size);
  return 0;
}
