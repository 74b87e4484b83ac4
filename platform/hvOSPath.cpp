/*
 * Lets code that uses case-blind Windows-1252 names work on a Linux file system. hvListDirectory,
 * hvCreateDir, hvRemoveDir and hvChangeMark pass their names through hvResolveNativePath, which
 * corrects the letter case against the folders on disk. Name comparison, masks and the folder
 * search share Fold, so they agree on which letters are equal. Nothing is cached between calls, so
 * a resolved path can be out of date once another process renames something. The directory
 * operations give the reason for a failure through hvSetLastError.
 */
#include "platform/hvOSPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "platform/hvErrorCodes.h"

namespace {

// Upper case of the letters the stored names can hold: ASCII, Latin-1 and
// the four Windows-1252 letters outside it.  Other characters compare as
// they are.
char16_t FoldChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // 0xF7 is the division sign and 32 below it stands the multiplication sign, so these two must
  // not fold together.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  // The capital lies outside Latin-1; subtracting 32 would give 0xDF, a different letter.
  if (c == 0xFF) return 0x178;
  if (c == 0x161 || c == 0x153 || c == 0x17E) return static_cast<char16_t>(c - 1);
  return c;
}

std::u16string Fold(std::u16string s) {
  for (char16_t& c : s) c = FoldChar(c);
  return s;
}

// Matches greedily and, on a mismatch, goes back to the latest star alone, so no recursion is
// needed. With "abbbc" against "a*b*c" the second star grows to take in "bb" before "c" fits.
bool WildMatch(const std::u16string& name, const std::u16string& mask) {
  size_t n = 0, m = 0, starAt = std::u16string::npos, resumeAt = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == u'*') {
      starAt = m++;
      resumeAt = n;
    } else if (starAt != std::u16string::npos) {
      m = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  // A rest of the mask other than stars still wants characters, so an empty name fails against
  // "?".
  return m == mask.size();
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The entry of dir (native) that equals part without regard to case; empty
// when there is none.
std::string FindIgnoringCase(const std::string& dir, const std::string& part) {
  // An empty dir is how hvResolveNativePath asks about the first part of a relative path.
  DirPtr d(::opendir(dir.empty() ? "." : dir.c_str()));
  if (!d) return std::string();
  std::u16string want = Fold(hvUtf8ToWide(part));
  std::string best;
  while (dirent* e = ::readdir(d.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (Fold(hvUtf8ToWide(name)) != want) continue;
    // readdir gives no fixed order; taking the smallest name makes the choice repeatable, "B.dat"
    // before "b.dat".
    if (best.empty() || name < best) best = name;
  }
  return best;
}

// lstat looks at a link itself, so a link that leads nowhere still counts as an existing name.
bool Exists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

std::string WithTrailingDelimiter(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace

std::string hvEngineName(const std::string& nativeName) { return hvUtf8ToAnsi(nativeName); }

std::string hvResolveNativePath(const std::string& name) {
  std::string native = NativeFileName(name);
  // An exact spelling wins over other cases and costs a single look at the disk.
  if (native.empty() || Exists(native)) return native;
  // Mostly the folder is there as written and only the file is not (a side
  // file not made yet): one look at the folder then answers for every part
  // of it, where the walk below looks at each.
  const size_t lastSlash = native.find_last_of('/');
  // Left to the walk are names directly under the root, where folder would be empty, names ending
  // in a slash, where last would be, and doubled slashes, which the walk collapses.
  if (lastSlash != std::string::npos && lastSlash > 0 && lastSlash + 1 < native.size() &&
      native.find("//") == std::string::npos) {
    const std::string folder = native.substr(0, lastSlash);
    const std::string last = native.substr(lastSlash + 1);
    if (last != "." && last != ".." && Exists(folder)) {
      const std::string match = FindIgnoringCase(folder, last);
      return folder + "/" + (match.empty() ? last : match);
    }
  }

  // Empty parts are dropped here, which also loses a trailing slash; it is put back at the end.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= native.size()) {
    size_t slash = native.find('/', start);
    if (slash == std::string::npos) slash = native.size();
    if (slash > start) parts.push_back(native.substr(start, slash - start));
    start = slash + 1;
  }
  std::string cur = native[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string candidate = cur + part;
    // "." and ".." are kept as they are, since FindIgnoringCase skips those entries.
    if (part != "." && part != ".." && !Exists(candidate)) {
      std::string match = FindIgnoringCase(cur, part);
      if (match.empty()) {
        // Nothing below a missing part can exist: keep the rest as written.
        for (size_t j = i + 1; j < parts.size(); ++j) candidate += "/" + parts[j];
        cur = candidate;
        break;
      }
      candidate = cur + match;
    }
    cur = candidate;
    if (i + 1 < parts.size()) cur += '/';
  }
  if (native.back() == '/' && (cur.empty() || cur.back() != '/')) cur += '/';
  return cur;
}

bool hvIsFileAsWritten(const std::string& name) {
  const std::string native = NativeFileName(name);
  if (native.empty()) return false;
  struct stat st;
  // stat follows links, so a link to a directory is no file. When it fails, lstat can still
  // succeed for a link whose target is gone.
  if (::stat(native.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  return ::lstat(native.c_str(), &st) == 0;
}

// Two names get the same key exactly when hvSameFileName is true for them, as both fold the same
// text.
std::u16string hvFileNameKey(const std::string& name) { return Fold(hvAnsiToWide(name)); }

bool hvSameFileName(const std::string& a, const std::string& b) {
  return Fold(hvAnsiToWide(a)) == Fold(hvAnsiToWide(b));
}

bool hvMatchesFileMask(const std::string& name, const std::string& mask) {
  // Taken literally, "*.*" would demand a dot and miss a name such as "noext".
  if (mask == "*.*" || mask == "*") return true;
  return WildMatch(Fold(hvAnsiToWide(name)), Fold(hvAnsiToWide(mask)));
}

namespace {

// Longer than a tick of the coarse clock that file times come from.
constexpr int64_t kChangeMarkSettleNanos = INT64_C(100000000);

int64_t Nanos(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

std::string hvChangeMark(const std::string& name) {
  struct stat st;
  if (::stat(hvResolveNativePath(name).c_str(), &st) != 0) return std::string();
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Setting a file's modification time by hand still moves its ctime, so the later of the two
  // tells when it was last touched.
  const int64_t changed = std::max(Nanos(st.st_mtim), Nanos(st.st_ctim));
  // A change 40 ms ago gives 40000000, below the limit, so no mark is given. A time in the future
  // gives a negative difference and ends the same way.
  if (Nanos(now) - changed < kChangeMarkSettleNanos) return std::string();
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(Nanos(st.st_mtim)) + ":" +
         std::to_string(Nanos(st.st_ctim)) + ":" + std::to_string(st.st_size);
}

int32_t hvDosDateTime(int64_t unixTime) {
  time_t t = static_cast<time_t>(unixTime);
  struct tm lt {};
  if (!::localtime_r(&t, &lt) || lt.tm_year < 80) return (1 << 21) | (1 << 16);  // 1980-01-01, the earliest
  // Year since 1980 from bit 25, month from 21, day from 16, hour from 11, minute from 5, then
  // seconds in steps of two, so 59 is stored as 29. From 2044 on the year reaches the top bit,
  // hence the unsigned arithmetic and a negative result.
  uint32_t packed = (static_cast<uint32_t>(lt.tm_year - 80) << 25) | (static_cast<uint32_t>(lt.tm_mon + 1) << 21) |
                    (static_cast<uint32_t>(lt.tm_mday) << 16) | (static_cast<uint32_t>(lt.tm_hour) << 11) |
                    (static_cast<uint32_t>(lt.tm_min) << 5) | static_cast<uint32_t>(lt.tm_sec / 2);
  return static_cast<int32_t>(packed);
}

bool hvListDirectory(const std::string& dirName, const std::string& mask, std::vector<ThvDirEntry>& entries) {
  // Cleared before anything can fail, so a caller never sees entries of an earlier listing.
  entries.clear();
  std::string dir = dirName.empty() ? std::string(".") : hvResolveNativePath(dirName);
  DirPtr d(::opendir(dir.c_str()));
  if (!d) {
    hvSetLastError(hvErrorFromErrno(errno) == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : hvErrorFromErrno(errno));
    return false;
  }
  // The descriptor belongs to the DIR and is closed with it; it must not be closed separately.
  int dfd = ::dirfd(d.get());
  while (dirent* e = ::readdir(d.get())) {
    std::string native = e->d_name;
    if (native == "." || native == "..") continue;
    ThvDirEntry entry;
    entry.name = hvEngineName(native);
    if (!hvMatchesFileMask(entry.name, mask)) continue;
    struct stat st;
    // The target of a link is described where there is one, otherwise the link itself. An entry
    // deleted since readdir fails both calls and is left out.
    if (::fstatat(dfd, e->d_name, &st, 0) != 0 && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      entry.attr = faDirectory;
    } else {
      entry.attr = faArchive;
      entry.size = st.st_size;
    }
    // The owner's write bit alone decides, whoever runs the process.
    if (!(st.st_mode & S_IWUSR)) entry.attr |= faReadOnly;
    entry.time = hvDosDateTime(st.st_mtime);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const ThvDirEntry& a, const ThvDirEntry& b) { return a.name < b.name; });
  return true;
}

bool hvCreateDir(const std::string& name) {
  std::string native = hvResolveNativePath(name);
  if (native.empty()) {
    hvSetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // The resolved path carries the case found on disk, so asking for "ALPHA" beside an existing
  // "Alpha" ends here instead of making a second folder.
  if (Exists(native)) {
    hvSetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (::mkdir(native.c_str(), 0777) != 0) {
    hvSetLastError(hvErrorFromErrnoForPath(errno, native.c_str()));
    return false;
  }
  return true;
}

bool hvRemoveDir(const std::string& name) {
  std::string native = hvResolveNativePath(name);
  if (::rmdir(native.c_str()) != 0) {
    int err = errno;
    // POSIX lets rmdir report a folder that still has entries as EEXIST, which here must not be
    // told as "already exists".
    hvSetLastError(err == EEXIST ? ERROR_DIR_NOT_EMPTY : hvErrorFromErrnoForPath(err, native.c_str()));
    return false;
  }
  return true;
}

std::string hvGetCurrentDir() {
  // With a null buffer getcwd allocates the text with malloc, so free has to release it.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return WithTrailingDelimiter(cwd ? hvEngineName(cwd.get()) : std::string("/"));
}

std::string hvGetTempPath() {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as not set.
  return WithTrailingDelimiter(hvEngineName(tmp && *tmp ? tmp : "/tmp"));
}

// Works on the text alone: with "/w/sub/" as current directory, "..\b.dat" becomes
// "/w/sub/../b.dat" and then "/w/b.dat".
std::string hvExpandFileName(const std::string& name) {
  if (name.empty()) return std::string();
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path[0] != '/') path = hvGetCurrentDir() + path;
  std::vector<std::string> kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      // At the root there is nothing to go up from, so "/../a" gives "/a".
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& part : kept) out += "/" + part;
  // A delimiter at the end of the input is kept, and a path folded away completely becomes "/".
  if (out.empty() || path.back() == '/') out += '/';
  return out;
}
