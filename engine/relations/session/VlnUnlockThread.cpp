// The unlock thread of a local session.  See VlnUnlockThread.h.
#include "engine/relations/session/VlnUnlockThread.h"

#include <chrono>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/storage/VlnForkGate.h"
#include "foundation/hvUtils.h"

namespace {

constexpr auto kPassPeriod = std::chrono::milliseconds(5);

}  // namespace

TVlnUnlockThread::TVlnUnlockThread(TVlnLocalSession* session) : session_(session) {}

TVlnUnlockThread::~TVlnUnlockThread() { Terminate(); }

void TVlnUnlockThread::Start() {
  if (thread_.joinable()) return;
  VlnGuardBackgroundPassForks();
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
  // The session's lock before the fork gate (see VlnForkGate.h).
  session_->Lock();
  TVlnBackgroundPass gate = VlnEnterBackgroundPass();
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
