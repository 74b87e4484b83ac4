// Makes the n-th change of a kind to matching files fail, as a failing disk
// would (EIO, ENOSPC), once or from then on, or ends the process there
// (_exit, as a kill at that very moment): the I/O-fault and kill-point tests
// of the storage and the engine table.  It is the process's file-change hook
// (platform/hvOSFile.h) while it lives.
//
//   FileFaultInjector faults({ThvFileChange::Write}, ".vlnd", 3, EIO, FileFaultInjector::kOnce);
//   ... the third write to a file whose name ends with ".vlnd" fails ...
//   EXPECT_TRUE(faults.Fired());
//
// Counting only (n = 0) tells a test how many changes a workload makes.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hvOSFile.h"

// Final: it is the hook from its constructor on, while other threads (a
// session's unlock thread, the single file's idle commit) may already call
// it; a derived part built after that would change it under them.
class FileFaultInjector final : public ThvFileChangeHook {
 public:
  enum Mode { kOnce, kFromThenOn, kDie };

  // Changes of `kinds` to files whose native path ends with `suffix` ("" for
  // every file) are counted; the n-th (1-based; 0 never) and, with
  // kFromThenOn, every later one fails with `error`; with kDie the process
  // ends with status 0 instead of making the n-th.
  FileFaultInjector(std::initializer_list<ThvFileChange> kinds, std::string suffix, int64_t n, int error = 5,
                    Mode mode = kOnce);
  ~FileFaultInjector() override;
  FileFaultInjector(const FileFaultInjector&) = delete;
  FileFaultInjector& operator=(const FileFaultInjector&) = delete;

  int Before(const ThvFileChangeEvent& event) override;

  // Matching changes asked for so far, refused ones included.
  int64_t Seen() const { return seen_.load(); }
  bool Fired() const { return fired_.load() > 0; }
  int64_t FailedCount() const { return fired_.load(); }
  // Stops failing (the disk is back); counting goes on.
  void Heal() { healed_ = true; }

 private:
  bool Matches(const ThvFileChangeEvent& event) const;

  std::vector<ThvFileChange> kinds_;
  std::string suffix_;
  int64_t n_;
  int error_;
  Mode mode_;
  std::atomic<int64_t> seen_{0};
  std::atomic<int64_t> fired_{0};
  std::atomic<bool> healed_{false};
};

// Makes the n-th read of files whose native path ends with `suffix` fail
// with `error` (EIO unless told), once or from then on; the process's read
// hook (platform/hvOSFile.h) while it lives.
class FileReadFaultInjector final : public ThvFileReadHook {
 public:
  FileReadFaultInjector(std::string suffix, int64_t n, int error = 5, bool fromThenOn = false);
  ~FileReadFaultInjector() override;
  FileReadFaultInjector(const FileReadFaultInjector&) = delete;
  FileReadFaultInjector& operator=(const FileReadFaultInjector&) = delete;

  int BeforeRead(const std::string& path, int64_t pos, int32_t count) override;

  bool Fired() const { return fired_.load() > 0; }
  // Stops failing (the disk is back).
  void Heal() { healed_ = true; }

 private:
  std::string suffix_;
  int64_t n_;
  int error_;
  bool fromThenOn_;
  std::atomic<int64_t> seen_{0};
  std::atomic<int64_t> fired_{0};
  std::atomic<bool> healed_{false};
};

// A disk that takes writes but makes none of them durable: every sync
// fails with EIO while the object lives.
class EverySyncFails {
 public:
  bool Fired() const { return faults_.Fired(); }

 private:
  FileFaultInjector faults_{{ThvFileChange::Sync}, "", 1, 5, FileFaultInjector::kFromThenOn};
};

// The names tests and sweeps print.
const char* FileChangeName(ThvFileChange kind);
