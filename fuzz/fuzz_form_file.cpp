// Form files (.frm) from arbitrary bytes: loaded, written and loaded again,
// or refused with one of the form file's messages; a loaded form's menu,
// tool-bar and shortcut definitions also go through the menu designer's
// rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/designers/model/menu/testsupport/MenuDesignFuzz.h"
#include "app/forms/model/testsupport/ModelFilesFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (model_files_fuzzing::FormFile(bytes, menu_design_fuzz::SavedTwiceAlike) == model_files_fuzzing::Outcome::Broken)
    std::abort();
  return 0;
}
