// The fuzz target's corpus, replayed in every build: each input goes through
// the scanner, the bracket matchers, the text readers, the declaration
// parser and the member descriptor conversion, which must all end cleanly.
#include "language/scanner/testsupport/LanguageScannerFuzz.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(LanguageScannerFuzzTest, TheCorpusScansAndParsesOrFailsCleanly) {
  const std::string corpus = "fuzz_language_scanner";
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    SCOPED_TRACE(entry.name);
    const std::string bytes = entry.Text();
    RunLanguageScannerInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++files;
  }
  EXPECT_GE(files, 80);
}

}  // namespace
