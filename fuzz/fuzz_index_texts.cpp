// Index definition texts through the index dialog's and manager's readers
// (app/designers/model/table/testsupport/IndexTextFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/designers/model/table/testsupport/IndexTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!indextext_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
