#include "platform/hvSaveFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

namespace {

std::atomic<uint32_t> tempCounter{0};

// Beside the target, so that the rename stays on one file system; the process
// id and a counter keep concurrent saves apart.
std::string TempNameFor(const std::string& name) {
  return name + ".~" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1)) + ".tmp";
}

bool WriteAll(int32_t handle, std::string_view bytes) {
  int64_t pos = 0;
  while (pos < static_cast<int64_t>(bytes.size())) {
    int64_t left = static_cast<int64_t>(bytes.size()) - pos;
    int32_t piece = static_cast<int32_t>(left > (1 << 20) ? (1 << 20) : left);
    int32_t written = hvFileWrite(handle, bytes.data() + pos, pos, piece);
    if (written <= 0) {
      if (written == 0) hvSetLastError(ERROR_DISK_FULL);
      return false;
    }
    pos += written;
  }
  return true;
}

}  // namespace

bool hvSaveFileReplacing(const std::string& name, std::string_view bytes) {
  const std::string temp = TempNameFor(name);
  int32_t handle = hvFileCreate(temp);
  if (handle < 0) return false;
  bool ok = WriteAll(handle, bytes) && hvFileSync(handle);
  int32_t error = ok ? 0 : hvGetLastError();
  hvFileClose(handle);
  if (ok) {
    struct stat old;
    if (::stat(hvResolveNativePath(name).c_str(), &old) == 0)
      ::chmod(hvResolveNativePath(temp).c_str(), old.st_mode & 07777);
    ok = hvReplaceFile(temp, name);
    if (!ok) error = hvGetLastError();
  }
  if (!ok) {
    hvDeleteFile(temp);
    hvSetLastError(error);
    return false;
  }
  // The rename is durable only once the folder's entries are on disk.
  return hvSyncFolderOf(name);
}
