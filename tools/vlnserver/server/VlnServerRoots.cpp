#include "tools/vlnserver/server/VlnServerRoots.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace {

std::string Real(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

bool HasParentStep(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

TVlnServerRoots::TVlnServerRoots(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::string real = Real(folder);
    if (!real.empty()) roots_.push_back(real);
  }
}

std::string TVlnServerRoots::Resolve(const std::string& name) const {
  // The engine reads a backslash as a folder delimiter: so is it judged.
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (roots_.empty() || path.empty() || path.find('\0') != std::string::npos || HasParentStep(path)) return {};
  std::string full = path[0] == '/' ? path : roots_.front() + "/" + path;
  // The existing part is resolved (links included); what is still to be
  // made is appended as written, and holds no ".." by the check above.
  std::string rest;
  std::string existing = full;
  std::string real = Real(existing);
  while (real.empty()) {
    // Something that exists but cannot be resolved (a dangling link) could
    // lead anywhere once created through.
    struct stat entry {};
    if (::lstat(existing.c_str(), &entry) == 0) return {};
    const size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return {};
    rest = existing.substr(slash) + rest;
    existing.erase(slash);
    real = Real(existing);
  }
  real += rest;
  for (const std::string& root : roots_) {
    if (real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                         (root == "/" || real[root.size()] == '/')))
      return real;
  }
  return {};
}
