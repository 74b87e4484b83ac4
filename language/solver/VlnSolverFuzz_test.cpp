// The solver fuzz target's corpus, replayed in every build: each input runs
// through the same checks as under the fuzzer.
#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "language/testsupport/VlnSolverFuzzing.h"

namespace {

TEST(SolverFuzz, TheCorpusRunsCleanly) {
  const std::string corpus = "fuzz_solver";
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    const std::vector<uint8_t> data(entry.bytes.begin(), entry.bytes.end());
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(vln_solver_fuzzing::RunOne(data.data(), data.size()));
    ++files;
  }
  EXPECT_GE(files, 10);
}

// Every cut of every seed ends cleanly: code that stops inside an operand
// is an error, never a read past the end.
TEST(SolverFuzz, EveryCutOfTheSeedsRunsCleanly) {
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_solver")) {
    const std::string& name = entry.name;
    if (name.rfind("ok_", 0) != 0) continue;
    const std::vector<uint8_t>& data = entry.bytes;
    for (size_t cut = 1; cut < data.size(); ++cut) EXPECT_TRUE(vln_solver_fuzzing::RunOne(data.data(), cut)) << name << cut;
  }
}

}  // namespace
