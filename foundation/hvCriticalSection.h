// A re-entrant lock, as the design's critical sections are: the thread that
// holds it may enter again and must leave as often as it entered.
#pragma once

#include <mutex>

#include "foundation/hvObject.h"

class ThvCriticalSection : public TObject {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

  // For std::lock_guard / std::unique_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for one scope, leaving it on every exit path.
class ThvLock {
 public:
  explicit ThvLock(ThvCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~ThvLock() { cs_.Leave(); }
  ThvLock(const ThvLock&) = delete;
  ThvLock& operator=(const ThvLock&) = delete;

 private:
  ThvCriticalSection& cs_;
};
