// The language's built-in functions on arbitrary arguments: every routine of
// the string, date and numeric groups, in both evaluation modes, with values
// of every type (language/testsupport/VlnFunctionFuzzing.h gives the input
// form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "language/testsupport/VlnFunctionFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!vln_function_fuzzing::RunOne(data, size)) std::abort();
  return 0;
}
