// Rich-text memos come from fields and files that anyone may have written:
// reading them must end, and what we write of the result must read back to
// the same text (app/forms/richtext/testsupport gives the check).
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/forms/richtext/testsupport/RtfReaderFuzzing.h"

namespace {

// Fonts and colours of a document need the GUI library's application
// object; the fuzzer brings none of its own.
void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz_rtf_reader";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  EnsureApplication();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!rtf_reader_fuzzing::RoundTripsCleanly(bytes)) std::abort();
  return 0;
}
