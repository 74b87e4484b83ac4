// Counts the syncs (of files and of folders) asked for by the thread that
// made it, while it lives.  The single file's idle thread commits whenever
// the writer pauses longer than its interval, so its syncs follow the clock
// (many more under the sanitizers' slowness), not the work: they are not
// counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/hvOSFile.h"

class OwnSyncCounter final : public ThvFileChangeHook {
 public:
  OwnSyncCounter() { hvSetFileChangeHook(this); }
  ~OwnSyncCounter() override { hvSetFileChangeHook(nullptr); }
  OwnSyncCounter(const OwnSyncCounter&) = delete;
  OwnSyncCounter& operator=(const OwnSyncCounter&) = delete;

  int Before(const ThvFileChangeEvent& event) override {
    const bool sync = event.kind == ThvFileChange::Sync || event.kind == ThvFileChange::SyncFolder;
    if (sync && std::this_thread::get_id() == owner_) ++seen_;
    return 0;
  }
  int64_t Seen() const { return seen_.load(); }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  std::atomic<int64_t> seen_{0};
};
