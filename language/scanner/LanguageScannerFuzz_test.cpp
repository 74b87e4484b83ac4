// The fuzz target's corpus, replayed in every build: each input goes through
// the scanner, the bracket matchers, the text readers, the declaration
// parser and the member descriptor conversion, which must all end cleanly.
#include "language/scanner/testsupport/LanguageScannerFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(LanguageScannerFuzzTest, TheCorpusScansAndParsesOrFailsCleanly) {
  namespace fs = std::filesystem;
  const fs::path corpus =
      fs::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "fuzz_language_scanner";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RunLanguageScannerInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++files;
  }
  EXPECT_GE(files, 80);
}

}  // namespace
