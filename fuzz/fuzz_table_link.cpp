// Table link texts and lists of them: split, built and joined without a
// crash, every part a piece of the input
// (app/designers/model/tools/testsupport/DesignerToolsFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/designers/model/tools/testsupport/DesignerToolsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!designer_tools_fuzz::RunLinkText(data, size)) std::abort();
  return 0;
}
