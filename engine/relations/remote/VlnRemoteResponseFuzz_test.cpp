// The fuzz target's corpus of remote answers, replayed in every build, and
// random answers for every request the client sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "engine/relations/testsupport/RemoteResponseFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

TEST(RemoteResponseFuzzCorpus, EveryInputIsDecodedWithinTheRules) {
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_remote_response")) {
    ++files;
    EXPECT_TRUE(remote_response_fuzz::RunOne(entry.bytes.data(), entry.bytes.size())) << entry.name;
  }
  EXPECT_GE(files, 31);
}

TEST(RemoteResponseFuzzCorpus, TheTableHasEveryRequestOnce) {
  std::set<uint16_t> codes;
  for (const auto& call : remote_response_fuzz::Calls()) EXPECT_TRUE(codes.insert(call.code).second) << call.code;
  // The session, relation, cursor, blob and statement requests of the
  // protocol (a blob transfer's pieces and end come with its first request).
  EXPECT_EQ(codes.size(), 51u + 71u);
}

// Random answers: a correct head and random fields, for every request.
TEST(RemoteResponseFuzzCorpus, RandomAnswersForEveryRequest) {
  const char* rounds = std::getenv("VLN_FUZZ_ROUNDS");
  const int perCall = rounds != nullptr ? std::max(1, std::atoi(rounds)) : 40;
  std::mt19937 random(60);
  const size_t calls = remote_response_fuzz::Calls().size();
  for (size_t selector = 0; selector < calls; ++selector) {
    for (int round = 0; round < perCall; ++round) {
      std::vector<uint8_t> input = {static_cast<uint8_t>(selector), static_cast<uint8_t>(round % 4 != 0),
                                    static_cast<uint8_t>(random() % 40)};
      const size_t length = random() % 64;
      for (size_t i = 0; i < length; ++i) {
        // Small counts are the interesting ones: bias towards them.
        const uint32_t r = random();
        input.push_back(static_cast<uint8_t>(r % 3 == 0 ? r % 8 : r >> 8));
      }
      ASSERT_TRUE(remote_response_fuzz::RunOne(input.data(), input.size())) << "selector " << selector;
    }
  }
}

}  // namespace
