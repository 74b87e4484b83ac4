// Expression texts, declaration lines and member descriptors come from
// users and from library classes: the scanner, the text readers and the
// declaration parser must answer any bytes with a result or their error,
// never a crash, a hang or a read outside the text.
#include <cstddef>
#include <cstdint>

#include "language/scanner/testsupport/LanguageScannerFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunLanguageScannerInput(data, size);
  return 0;
}
