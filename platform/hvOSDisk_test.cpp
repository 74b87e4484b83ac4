// Drive type and free space of a folder's file system, against statfs and
// statvfs asked directly.
#include "platform/hvOSDisk.h"

#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include "foundation/testsupport/TempDir.h"

namespace {

TEST(OSDisk, DriveTypesOfFoldersAndMissingOnes) {
  TempDir dir;
  const int32_t type = hvDriveType(dir.Path().string());
  struct statfs fs {};
  ASSERT_EQ(statfs(dir.Path().c_str(), &fs), 0);
  // The temporary folder lies on tmpfs or on a local disk.
  EXPECT_EQ(type, fs.f_type == 0x01021994 ? hvDriveRamDisk : hvDriveFixed);
  EXPECT_EQ(hvDriveType("/proc"), hvDriveFixed) << "an ordinary kernel file system";
  EXPECT_EQ(hvDriveType(dir.File("missing/folder")), hvDriveNoRootDir);
}

TEST(OSDisk, FreeBytesAsTheSystemCountsThem) {
  TempDir dir;
  struct statvfs fs {};
  ASSERT_EQ(statvfs(dir.Path().c_str(), &fs), 0);
  const int64_t expected = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  const int64_t free = hvDiskFree(dir.Path().string());
  // Other processes write meanwhile: within a few megabytes.
  EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * 1024 * 1024);
  EXPECT_EQ(hvDiskFree(dir.File("missing/folder")), -1);
}

}  // namespace
