// Counts the pauses of every waiter for a lock between processes (and
// sleeps them, as real waiting does), for tests that tell how often a
// waiter tried and for how long it waited.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "engine/storage/VlnLockWait.h"

class CountedLockPauses {
 public:
  CountedLockPauses() : saved_(VlnSetLockPauser(Pause)) {
    taken_ = 0;
    longest_ = 0;
    total_ = 0;
  }
  ~CountedLockPauses() { VlnSetLockPauser(saved_); }
  CountedLockPauses(const CountedLockPauses &) = delete;
  CountedLockPauses &operator=(const CountedLockPauses &) = delete;

  static int Taken() { return taken_.load(); }
  static uint32_t Longest() { return longest_.load(); }
  static int64_t TotalMicroseconds() { return total_.load(); }

 private:
  static void Pause(uint32_t microseconds) {
    ++taken_;
    total_ += microseconds;
    uint32_t longest = longest_.load();
    while (microseconds > longest && !longest_.compare_exchange_weak(longest, microseconds)) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  }

  static inline std::atomic<int> taken_{0};
  static inline std::atomic<uint32_t> longest_{0};
  static inline std::atomic<int64_t> total_{0};
  TVlnLockPauser saved_;
};
