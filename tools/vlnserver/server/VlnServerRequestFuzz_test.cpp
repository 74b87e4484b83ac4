// The fuzz target's corpus of requests, replayed in every build.
#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"
#include "tools/vlnserver/server/testsupport/ServerRequestFuzz.h"

namespace {

TEST(ServerRequestFuzzCorpus, EveryInputIsRefusedOrAnsweredInStep) {
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_server_request")) {
    ++files;
    EXPECT_TRUE(server_request_fuzz::RunOne(entry.bytes.data(), entry.bytes.size())) << entry.name;
  }
  EXPECT_GE(files, 10);
}

}  // namespace
