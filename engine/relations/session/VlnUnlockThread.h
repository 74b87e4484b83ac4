// The unlock thread of an open local session: every 5 ms it offers each
// engine table of the session the chance to give back a lock-file lock that
// has been idle for 10 ms or more, so that other processes do not wait for a
// lock that no operation of this session needs any more.
//
// Invariants:
// - Created suspended; runs from Start until Terminate, which wakes a
//   sleeping thread and joins it, so a close waits at most for the pass in
//   progress.
// - A pass holds the session's critical section throughout, so no slot is
//   placed or released while it runs; per table it only tries the table's
//   own section.
// - No exception leaves the thread.
// - A fork of the process waits for a pass in progress (passes of all
//   sessions go through one gate), so a child never inherits its locks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "foundation/hvObject.h"

class TVlnLocalSession;

class TVlnUnlockThread : public TObject {
 public:
  // Suspended; the session is not owned.
  explicit TVlnUnlockThread(TVlnLocalSession* session);
  // Terminates and joins a running thread.
  ~TVlnUnlockThread() override;
  TVlnUnlockThread(const TVlnUnlockThread&) = delete;
  TVlnUnlockThread& operator=(const TVlnUnlockThread&) = delete;

  void Start();
  // Asks the thread to end and waits for it; nothing when it never started.
  void Terminate();
  // One pass over the session's slots with the tick count of the pass.
  void Pass();
  // Passes completed so far.
  uint64_t PassCount() const;

 private:
  void Execute();

  TVlnLocalSession* session_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool terminated_ = false;
  uint64_t passes_ = 0;
};
