// File copy; see hvFileCopy.h.
#include "platform/hvFileCopy.h"

#include <vector>

#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

namespace {

constexpr int32_t kCopyBlock = 1 << 16;

// Closes its handle on every return path; a negative handle is a failed open and is left alone. A
// copy would close the same handle twice.
struct TClosing {
  int32_t handle;
  ~TClosing() {
    if (handle >= 0) hvFileClose(handle);
  }
};

}  // namespace

int32_t hvCopyFile(const std::string& source, const std::string& target) {
  // The same file as source and target would be truncated before it is read.
  if (hvSameFileName(hvExpandFileName(source), hvExpandFileName(target))) return ERROR_ACCESS_DENIED;
  // Opened before the target is created, so a source that cannot be opened leaves an existing
  // target untouched.
  TClosing in{hvFileOpen(source, 0)};
  if (in.handle < 0) return hvGetLastError();
  TClosing out{hvFileCreate(target)};
  if (out.handle < 0) return hvGetLastError();
  std::vector<uint8_t> block(kCopyBlock);
  for (int64_t at = 0;;) {
    const int32_t got = hvFileRead(in.handle, block.data(), at, kCopyBlock);
    if (got < 0) return hvGetLastError();
    if (got == 0) break;
    if (hvFileWrite(out.handle, block.data(), at, got) != got) {
      const int32_t error = hvGetLastError();
      // A short write may leave no error code; returning 0 then would report success.
      return error != 0 ? error : ERROR_DISK_FULL;
    }
    at += got;
  }
  return 0;
}
