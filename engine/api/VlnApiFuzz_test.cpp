// The fuzz target's corpus replayed in every build, and random call
// sequences from a fixed seed: every call returns a status and nothing is
// written past an output buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "engine/api/testsupport/FlatCallFuzzing.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

TEST(ApiFuzz, TheCorpusRunsCleanly) {
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_flat_calls")) {
    ++files;
    EXPECT_TRUE(flat_call_fuzzing::RunOne(entry.bytes.data(), entry.bytes.size())) << entry.name;
  }
  EXPECT_GE(files, 8);
}

TEST(ApiFuzz, RandomCallSequencesRunCleanly) {
  const char* rounds = std::getenv("VLN_FUZZ_ROUNDS");
  const int count = rounds != nullptr ? std::atoi(rounds) : 20;
  std::mt19937 rng(58);
  for (int round = 0; round < count; ++round) {
    std::vector<uint8_t> bytes(200 + rng() % 3000);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    ASSERT_TRUE(flat_call_fuzzing::RunOne(bytes.data(), bytes.size())) << "round " << round;
  }
}

}  // namespace
