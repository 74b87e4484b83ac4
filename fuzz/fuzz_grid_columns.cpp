// Data grid elements from arbitrary bytes, as a form file: each grid reads
// its sub-form, realises its columns over a small table, shows its rows and
// writes itself back; only the form reader's or the grid's errors
// (app/forms/controls/testsupport/GridColumnsFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/forms/controls/testsupport/GridColumnsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  if (grid_columns_fuzz::RunOne(data, size) == model_files_fuzzing::Outcome::Broken) std::abort();
  return 0;
}
