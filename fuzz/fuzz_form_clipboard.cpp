// The form designer's clipboard text pasted into a form: read without a
// crash, every object read written back the same, and the form with the
// pasted elements saved and reloaded unchanged
// (app/designers/model/form/testsupport/FormClipboardFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/designers/model/form/testsupport/FormClipboardFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!form_clipboard_fuzz::RunClipboardPaste(data, size)) std::abort();
  return 0;
}
