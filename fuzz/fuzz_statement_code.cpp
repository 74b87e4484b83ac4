// Statement code reaches the interpreter from program files on disk, so
// damaged code must end in an engine error, never in a read past the end or
// a jump outside the code (language/statements/testsupport gives the
// checks).  Input: the code's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "language/statements/testsupport/StatementCodeFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const TVlnCode code(reinterpret_cast<const char*>(data), size);
  if (!statement_code_fuzzing::ReadsOrFailsCleanly(code)) std::abort();
  return 0;
}
