// The solver on arbitrary expression code: evaluation, checks, conditions
// with their skip markers and assignment lists (language/testsupport/
// VlnSolverFuzzing.h gives the input form and the checks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "language/testsupport/VlnSolverFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!vln_solver_fuzzing::RunOne(data, size)) std::abort();
  return 0;
}
