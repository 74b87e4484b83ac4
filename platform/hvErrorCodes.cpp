#include "platform/hvErrorCodes.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {
thread_local int32_t lastError = ERROR_SUCCESS;
}

int32_t hvErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EOPNOTSUPP:
    case ENOSYS: return ERROR_NOT_SUPPORTED;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EILSEQ: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    default: return ERROR_GEN_FAILURE;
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
