// The coder fuzz target's corpus, replayed in every build.
#include "language/coder/testsupport/CoderFuzz.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// Runs the coder over the corpus entries in turn, through one session they share; SCOPED_TRACE
// names the entry in a failure message.
TEST(CoderFuzzTest, TheCorpusCompilesOrFailsCleanly) {
  const std::string corpus = "fuzz_coder";
  CoderTestSession db;
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    SCOPED_TRACE(entry.name);
    const std::string bytes = entry.Text();
    if (std::getenv("CODER_FUZZ_TRACE")) std::fprintf(stderr, "%s\n", bytes.c_str());
    RunCoderInput(db, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++files;
  }
  // Without a floor, a missing or emptied corpus would pass unnoticed.
  EXPECT_GE(files, 40);
}

}  // namespace
