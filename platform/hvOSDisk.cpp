// Drive type and free space of a folder's file system; see hvOSDisk.h.
#include "platform/hvOSDisk.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include "platform/hvOSPath.h"

namespace {

// Magic numbers of statfs(2) for the kinds Windows tells apart.
constexpr long kNfs = 0x6969;
constexpr long kSmb = 0x517B;
constexpr long kCifs = static_cast<long>(0xFF534D42);
constexpr long kSmb2 = static_cast<long>(0xFE534D42);
constexpr long kFuse = 0x65735546;
constexpr long kIso9660 = 0x9660;
constexpr long kUdf = 0x15013346;
constexpr long kTmpfs = 0x01021994;
constexpr long kRamfs = static_cast<long>(0x858458F6);

}  // namespace

// An empty folder stands for the current directory. A file system type not listed counts as fixed,
// so a memory stick with an ordinary disk format also gives hvDriveFixed; hvDriveRemovable and
// hvDriveUnknown are never returned.
int32_t hvDriveType(const std::string& folder) {
  struct statfs fs {};
  const std::string native = hvResolveNativePath(folder.empty() ? "." : folder);
  if (::statfs(native.c_str(), &fs) != 0) return hvDriveNoRootDir;
  switch (static_cast<long>(fs.f_type)) {
    case kNfs:
    case kSmb:
    case kCifs:
    case kSmb2:
    case kFuse:
      return hvDriveRemote;
    case kIso9660:
    case kUdf:
      return hvDriveCdRom;
    case kTmpfs:
    case kRamfs:
      return hvDriveRamDisk;
    default:
      return hvDriveFixed;
  }
}

// f_bavail counts blocks of f_frsize bytes and leaves out those reserved for root: 1000 blocks of
// 4096 give 4096000. A full file system gives 0, which callers must keep apart from the -1 of a
// failed query.
int64_t hvDiskFree(const std::string& folder) {
  struct statvfs fs {};
  const std::string native = hvResolveNativePath(folder.empty() ? "." : folder);
  if (::statvfs(native.c_str(), &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}
