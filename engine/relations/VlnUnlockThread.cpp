// The unlock thread.  (Being filled in.)
#include "engine/relations/VlnUnlockThread.h"

TVlnUnlockThread::TVlnUnlockThread(TVlnLocalSession* session) : session_(session) {}
TVlnUnlockThread::~TVlnUnlockThread() { Terminate(); }
void TVlnUnlockThread::Start() {}
void TVlnUnlockThread::Terminate() {}
void TVlnUnlockThread::Pass() {}
// Reads the counter under mutex_, so the caller gets one consistent value, which may already be
// outdated once the guard is released.
uint64_t TVlnUnlockThread::PassCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return passes_;
}
void TVlnUnlockThread::Execute() {}
