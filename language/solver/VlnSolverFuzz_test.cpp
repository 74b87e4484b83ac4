// The solver fuzz target's corpus, replayed in every build: each input runs
// through the same checks as under the fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "language/testsupport/VlnSolverFuzzing.h"

namespace {

TEST(SolverFuzz, TheCorpusRunsCleanly) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "fuzz_solver";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_TRUE(vln_solver_fuzzing::RunOne(data.data(), data.size()));
    ++files;
  }
  EXPECT_GE(files, 10);
}

// Every cut of every seed ends cleanly: code that stops inside an operand
// is an error, never a read past the end.
TEST(SolverFuzz, EveryCutOfTheSeedsRunsCleanly) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "fuzz_solver";
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ok_", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t cut = 1; cut < data.size(); ++cut) EXPECT_TRUE(vln_solver_fuzzing::RunOne(data.data(), cut)) << name << cut;
  }
}

}  // namespace
