// The solver fuzz target's corpus, replayed in every build: each input runs
// through the same checks as under the fuzzer, on the same bench.
#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/session/VlnExternalCalls.h"
#include "engine/session/VlnSolver.h"
#include "language/code/VlnCodeBytes.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/VlnSolverFuzzing.h"

namespace {

TEST(SolverFuzz, TheCorpusRunsCleanly) {
  vln_solver_fuzzing::TSolverBench bench;
  const std::string corpus = "fuzz_solver";
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    const std::vector<uint8_t> data(entry.bytes.begin(), entry.bytes.end());
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(vln_solver_fuzzing::RunOne(bench, data.data(), data.size()));
    ++files;
  }
  EXPECT_GE(files, 10);
}

// Every cut of every seed ends cleanly: code that stops inside an operand
// is an error, never a read past the end.
TEST(SolverFuzz, EveryCutOfTheSeedsRunsCleanly) {
  vln_solver_fuzzing::TSolverBench bench;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_solver")) {
    const std::string& name = entry.name;
    if (name.rfind("ok_", 0) != 0) continue;
    const std::vector<uint8_t>& data = entry.bytes;
    for (size_t cut = 1; cut < data.size(); ++cut)
      EXPECT_TRUE(vln_solver_fuzzing::RunOne(bench, data.data(), cut)) << name << cut;
  }
}

// Code read from a table file may call an external function in a session
// whose services hold only the engine's plain table (the language's was
// never registered): the code's error, never an exception.
TEST(SolverFuzz, AnExternalCallWithoutTheLanguagesTableIsAnErrorOfTheCode) {
  VlnSetExternalCallsFactory(nullptr);
  VlnRegisterVariablesStore();
  TVlnServices services(1);
  VlnRegisterSolver();
  std::unique_ptr<TVlnSolver> solver(VlnSolverFactory()(services));
  VlnUnregisterSolver();
  const TVlnCode code{static_cast<char>(CodeByte::External), 0, 0};
  for (uint8_t mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    TVlnVariant value;
    int highest = 0;
    int32_t position = 1;
    int error = 0;
    EXPECT_NO_THROW(error = solver->Evaluate(0, code, highest, value, mode, position));
    EXPECT_EQ(error, 136);
    EXPECT_NO_THROW(solver->Check(0, code));
  }
}

}  // namespace
