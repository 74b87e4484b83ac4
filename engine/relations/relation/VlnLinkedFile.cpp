// The linked-file resolver (see VlnLinkedFile.h).
#include "engine/relations/relation/VlnLinkedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/hvOSPath.h"

namespace {

// realpath(3), empty when the name does not resolve.
std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool Inside(const std::string& root, const std::string& path) {
  const std::string prefix = root == "/" ? root : root + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

TVlnLinkedFileReason CheckStat(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return lfrNotRegular;
  if (st.st_size > kVlnMaxLinkedFileSize) return lfrTooLarge;
  return lfrFollowed;
}

}  // namespace

const char* VlnLinkedFileReasonText(TVlnLinkedFileReason reason) {
  switch (reason) {
    case lfrFollowed: return "";
    case lfrEmptyName: return "no file name stored";
    case lfrAbsolute: return "absolute file name";
    case lfrOutside: return "file lies outside the database folder";
    case lfrMissing: return "file does not exist";
    case lfrNotRegular: return "not a regular file";
    case lfrTooLarge: return "file is larger than a blob can hold";
    case lfrUnreadable: return "file cannot be read";
  }
  return "";
}

TVlnLinkedFile VlnResolveLinkedFile(const std::string& folder, const std::string& storedName) {
  TVlnLinkedFile result;
  std::string name = storedName;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty()) return result;
  if (name[0] == '/') {
    result.Reason = lfrAbsolute;
    return result;
  }
  const std::string root = RealPath(folder.empty() ? std::string(".") : folder);
  if (root.empty()) {
    result.Reason = lfrMissing;
    return result;
  }
  // ".." is folded by text first: a name that climbs out is refused even
  // when the place it names does not exist.
  const std::string lexical = hvExpandFileName(root + "/" + name);
  if (!Inside(root, lexical)) {
    result.Reason = lfrOutside;
    return result;
  }
  const std::string real = RealPath(lexical);
  if (real.empty()) {
    result.Reason = errno == ENOENT ? lfrMissing : lfrUnreadable;
    // A dangling symbolic link counts as leading nowhere, not as missing.
    struct stat st;
    if (result.Reason == lfrMissing && ::lstat(lexical.c_str(), &st) == 0) result.Reason = lfrOutside;
    if (result.Reason == lfrMissing) result.Path = lexical;
    return result;
  }
  if (!Inside(root, real)) {
    result.Reason = lfrOutside;
    return result;
  }
  struct stat st;
  if (::stat(real.c_str(), &st) != 0) {
    result.Reason = lfrUnreadable;
    return result;
  }
  result.Reason = CheckStat(st);
  if (result.Reason == lfrFollowed) result.Path = real;
  return result;
}

bool VlnReadLinkedFile(const std::string& folder, const std::string& storedName, std::vector<uint8_t>& content,
                       TVlnLinkedFile& result) {
  content.clear();
  result = VlnResolveLinkedFile(folder, storedName);
  if (result.Reason != lfrFollowed) return false;
  // O_NOFOLLOW and O_NONBLOCK: a name swapped for a link or a FIFO since
  // it was resolved neither leads out nor blocks; the handle is checked
  // again below.
  const int fd = ::open(result.Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.Reason = lfrUnreadable;
    result.Path.clear();
    return false;
  }
  struct stat st;
  TVlnLinkedFileReason reason = ::fstat(fd, &st) == 0 ? CheckStat(st) : lfrUnreadable;
  if (reason == lfrFollowed) {
    content.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) reason = lfrUnreadable;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file cut short while read gives what was there; a read error nothing.
    if (done < content.size()) content.resize(done);
  }
  ::close(fd);
  if (reason != lfrFollowed) {
    content.clear();
    result.Reason = reason;
    result.Path.clear();
    return false;
  }
  return true;
}
