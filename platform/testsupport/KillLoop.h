// The kill loop of the crash tests: a child process changes something
// from one whole state to another (a table from one layout to the other)
// and is killed with SIGKILL at a random moment; after every kill the state
// must be whole, the old one or the new one.  The first round lets the
// child finish, to learn how long a change takes; later rounds kill it
// anywhere in that time (odd rounds) or in its last tenth, where files are
// swapped (even rounds).  The seed is fixed, so a failure repeats.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

struct KillLoopResult {
  std::chrono::microseconds length{0};  // of one change run to its end
  int changed = 0;                      // kills after which the new state was found
  int kept = 0;                         // kills after which the old one was
};

struct KillLoop {
  // The body of the child that changes the state away from `state`; the
  // parent side may prepare for it first.  The child sends 'b' when its
  // change begins.
  std::function<std::function<int(ThvChildProcess&)>(char state)> child;
  // After the child ended: the state found, or 0 with the problem.
  std::function<char(int round, std::string& problem)> inspect;
};

// Rounds 0 to `kills`, starting in state `first`.  Fails the test at the
// first round that finds no whole state.
inline void RunKillLoop(const KillLoop& loop, int kills, char first, KillLoopResult& result) {
  std::mt19937 random(20261213);
  char state = first;
  for (int round = 0; round <= kills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ThvChildProcess child(loop.child(state));
    ASSERT_EQ(child.Receive(), 'b');
    const auto started = std::chrono::steady_clock::now();
    if (round == 0) {
      ASSERT_EQ(child.Join(), 0);
      result.length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    } else {
      const uint32_t whole = static_cast<uint32_t>(result.length.count()) + 1;
      const uint32_t delay = round % 2 ? random() % (whole + whole / 5) : whole - whole / 10 + random() % (whole / 5 + 1);
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      child.Kill();
    }
    std::string problem;
    const char now = loop.inspect(round, problem);
    ASSERT_NE(now, 0) << problem;
    if (round > 0) (now != state ? result.changed : result.kept)++;
    state = now;
  }
}
