// Expression texts come from users, table files and program sources: the
// coder must answer any text with code or its error, never a crash, a hang
// or a read outside the text.
#include <cstddef>
#include <cstdint>

#include "language/coder/testsupport/CoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CoderTestSession* db = new CoderTestSession;
  RunCoderInput(*db, data, size);
  return 0;
}
