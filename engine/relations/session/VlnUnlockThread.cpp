// The unlock thread of a local session.  See VlnUnlockThread.h.
#include "engine/relations/session/VlnUnlockThread.h"

#include <pthread.h>

#include <chrono>
#include <shared_mutex>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/storage/VlnTileMemory.h"
#include "foundation/hvUtils.h"

namespace {

constexpr auto kPassPeriod = std::chrono::milliseconds(5);

// A fork copies only the forking thread: a pass cut off by a fork would
// leave the child with locks (the session's, a table's, the page cache's)
// that no thread of it will ever release.  A fork therefore waits for the
// pass in progress, and no pass starts until it is done.  Passes of
// different sessions share the gate, so they never wait for each other (a
// pass waiting for its session's lock must not hold up another session's
// pass, which that session's owner may be waiting for).  The gate lives as
// long as the process, so a late fork still finds it.
std::shared_mutex*& GatePointer() {
  static std::shared_mutex* gate = new std::shared_mutex;
  return gate;
}

std::shared_mutex& PassGate() { return *GatePointer(); }

// The child gets a fresh gate: the copy it inherits is write-locked by the
// parent's thread, and a read-write lock cannot be unlocked from a thread
// of another id (the child's passes would wait for it for ever).  The copy
// is left behind, as the child has no thread that could hold it.  A pass
// takes tile memory (flushing pages) while it holds the gate, so the tile
// allocator's handlers are registered first: a fork takes the gate first.
void GuardForks() {
  static std::once_flag once;
  std::call_once(once, [] {
    VlnGuardTileMemoryForks();
    pthread_atfork([] { PassGate().lock(); }, [] { PassGate().unlock(); },
                   [] { GatePointer() = new std::shared_mutex; });
  });
}

}  // namespace

TVlnUnlockThread::TVlnUnlockThread(TVlnLocalSession* session) : session_(session) {}

TVlnUnlockThread::~TVlnUnlockThread() { Terminate(); }

void TVlnUnlockThread::Start() {
  if (thread_.joinable()) return;
  GuardForks();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    terminated_ = false;
  }
  thread_ = std::thread([this] { Execute(); });
}

void TVlnUnlockThread::Terminate() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TVlnUnlockThread::Execute() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!terminated_) {
    // A terminate request wakes the sleep, so a close never waits for more
    // than the pass in progress.
    if (wake_.wait_for(lock, kPassPeriod, [this] { return terminated_; })) break;
    lock.unlock();
    Pass();
    lock.lock();
    ++passes_;
  }
}

void TVlnUnlockThread::Pass() {
  // The session's lock first: a thread that forks while holding it must not
  // find a pass holding the gate and waiting for that lock.
  session_->Lock();
  std::shared_lock<std::shared_mutex> gate(PassGate());
  uint32_t now = hvGetTickCount();
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
    auto* table = dynamic_cast<TVlnTable*>(session_->GetRelation(slot));
    if (!table) continue;
    try {
      table->IdleUnlock(now);
    } catch (...) {
      // One table's failure must not keep the others' locks, nor end the
      // thread.
    }
  }
  session_->Unlock();
}

uint64_t TVlnUnlockThread::PassCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return passes_;
}
