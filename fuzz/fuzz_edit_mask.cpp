// Edit masks of form files: the translator into Qt input masks gives a
// well-formed mask or none, never crashes (app/forms/model/testsupport/EditMaskFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/forms/model/testsupport/EditMaskFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!editmask_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
