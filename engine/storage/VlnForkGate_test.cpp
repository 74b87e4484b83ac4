// A fork and the engine's background passes: the fork waits for a pass in
// progress, and the child's own passes are never held up by the copy of the
// gate it inherited.
#include "engine/storage/VlnForkGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/testsupport/hvTestProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(ForkGate, AForkWaitsForThePassInProgressAndTheChildPassesAtOnce) {
  VlnGuardBackgroundPassForks();
  std::atomic<bool> inPass{false};
  std::atomic<bool> passEnded{false};
  std::thread pass([&] {
    TVlnBackgroundPass gate = VlnEnterBackgroundPass();
    inPass = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    passEnded = true;
  });
  while (!inPass) std::this_thread::yield();

  // The child is made only once the pass has ended; in the child a pass
  // starts at once although the parent's gate was taken at the fork.
  const int rc = hvRunInChild([&] {
    if (!passEnded) return 1;
    const auto start = Clock::now();
    { TVlnBackgroundPass gate = VlnEnterBackgroundPass(); }
    return Clock::now() - start < std::chrono::seconds(5) ? 0 : 2;
  });
  EXPECT_EQ(rc, 0);
  pass.join();

  // After the fork the parent's passes go on.
  std::thread after([] { TVlnBackgroundPass gate = VlnEnterBackgroundPass(); });
  after.join();
}

}  // namespace
