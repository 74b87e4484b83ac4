// The I/O-fault and kill-point hook of the tests; see FileFaultInjector.h.
#include "engine/storage/testsupport/FileFaultInjector.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <utility>

FileFaultInjector::FileFaultInjector(std::initializer_list<ThvFileChange> kinds, std::string suffix, int64_t n,
                                     int error, Mode mode)
    : kinds_(kinds), suffix_(std::move(suffix)), n_(n), error_(error), mode_(mode) {
  // Done in the body, when every member is initialised, because another thread may call Before at
  // once.
  hvSetFileChangeHook(this);
}

FileFaultInjector::~FileFaultInjector() { hvSetFileChangeHook(nullptr); }

bool FileFaultInjector::Matches(const ThvFileChangeEvent& event) const {
  if (std::find(kinds_.begin(), kinds_.end(), event.kind) == kinds_.end()) return false;
  const std::string& path = event.path;
  // The size test keeps the subtraction from wrapping on a path shorter than the suffix. An empty
  // suffix compares nothing with nothing and so matches every path.
  return path.size() >= suffix_.size() && path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
}

int FileFaultInjector::Before(const ThvFileChangeEvent& event) {
  if (!Matches(event)) return 0;
  // The atomic increment gives each matching change its own number, so just one thread can see k
  // == n_. It stands before the tests below so that counting goes on with n_ = 0 and after Heal.
  const int64_t k = ++seen_;
  if (n_ <= 0 || healed_) return 0;
  // Ends before the change is made and without running destructors: with n_ = 3, two matching
  // changes have been let through and the third has not.
  if (k == n_ && mode_ == kDie) ::_exit(0);
  // With n_ = 3, kOnce fails change 3 alone, while kFromThenOn fails 3, 4, 5 and so on until
  // healed.
  if (k == n_ || (k > n_ && mode_ == kFromThenOn)) {
    // The variable holds the number k of the change to trace; the stack goes to standard error,
    // and only if that change is one that fails.
    if (std::getenv("VLN_FAULT_TRACE") && k == std::atoll(std::getenv("VLN_FAULT_TRACE"))) {
      // Where the failing change came from, for a developer chasing a case.
      void* frames[40];
      ::backtrace_symbols_fd(frames, ::backtrace(frames, 40), 2);
    }
    ++fired_;
    return error_;
  }
  return 0;
}

FileReadFaultInjector::FileReadFaultInjector(std::string suffix, int64_t n, int error, bool fromThenOn)
    : suffix_(std::move(suffix)), n_(n), error_(error), fromThenOn_(fromThenOn) {
  hvSetFileReadHook(this);
}

FileReadFaultInjector::~FileReadFaultInjector() { hvSetFileReadHook(nullptr); }

int FileReadFaultInjector::BeforeRead(const std::string& path, int64_t, int32_t) {
  if (path.size() < suffix_.size() || path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) != 0)
    return 0;
  const int64_t k = ++seen_;
  // Passes the read unless it is the n-th, or a later one with fromThenOn_. Like Before, it has
  // counted the read already, so Heal does not stop the numbering.
  if (n_ <= 0 || healed_ || (k != n_ && !(k > n_ && fromThenOn_))) return 0;
  ++fired_;
  return error_;
}

const char* FileChangeName(ThvFileChange kind) {
  switch (kind) {
    case ThvFileChange::Write: return "write";
    case ThvFileChange::SetSize: return "extend";
    case ThvFileChange::Sync: return "sync";
    case ThvFileChange::Create: return "create";
    // SetSize prints as "extend" even where it shrinks the file.
    case ThvFileChange::Delete: return "delete";
    case ThvFileChange::Rename: return "rename";
    case ThvFileChange::SyncFolder: return "folder sync";
  }
  return "?";
}
