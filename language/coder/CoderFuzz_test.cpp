// The coder fuzz target's corpus, replayed in every build.
#include "language/coder/testsupport/CoderFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

TEST(CoderFuzzTest, TheCorpusCompilesOrFailsCleanly) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "fuzz_coder";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  CoderTestSession db;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::getenv("CODER_FUZZ_TRACE")) std::fprintf(stderr, "%s\n", bytes.c_str());
    RunCoderInput(db, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++files;
  }
  EXPECT_GE(files, 40);
}

}  // namespace
