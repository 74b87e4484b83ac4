#include "platform/hvErrorCodes.h"

#include "foundation/VlnFileHelpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {
thread_local int32_t lastError = ERROR_SUCCESS;
}

int32_t hvErrorFromErrno(int err) {
  // The foundation's table serves the file routines' I/O results; the calls
  // made here mean something more specific by these.
  switch (err) {
    case EAGAIN: return ERROR_LOCK_VIOLATION;  // a byte-range lock refused
    case EBADF: return ERROR_INVALID_HANDLE;
    case EEXIST: return ERROR_ALREADY_EXISTS;  // mkdir, rename
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ETXTBSY: return ERROR_ACCESS_DENIED;  // a running program opened for writing
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EILSEQ: return ERROR_INVALID_NAME;
    case EOPNOTSUPP:
    case ENOSYS: return ERROR_NOT_SUPPORTED;
    case EDQUOT: return ERROR_DISK_FULL;
    default: return IoResultFromErrno(err);
  }
}

int32_t hvErrorFromErrnoForPath(int err, const char* nativePath) {
  if (err != ENOENT || !nativePath) return hvErrorFromErrno(err);
  std::string path(nativePath);
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos || cut == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  if (::stat(path.substr(0, cut).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

int32_t hvGetLastError() { return lastError; }

void hvSetLastError(int32_t code) { lastError = code; }

void hvSetLastErrorFromErrno() { lastError = hvErrorFromErrno(errno); }
