/*
 * Runs the in-memory file system against the process's store and checks name resolution, sharing
 * and byte-range locks between two instances, writes too far out to be stored, and the codes a
 * failed directory removal leaves. No test has a store of its own, so entries left behind would be
 * met by the next one. That is why the tests that create files or directories close and delete
 * them as their last steps.
 */
#include "engine/storage/hvMemoryFileSystem.h"

#include <gtest/gtest.h>

#include "platform/hvErrorCodes.h"

namespace {

TEST(MemoryFileSystem, ResolvesNamesWithBackslashes) {
  ThvMemoryFileSystem fs;
  EXPECT_EQ(fs.GetRootDir(), "\\");
  EXPECT_EQ(fs.ResolveName("a.dat"), "\\a.dat");
  fs.SetRootDir("\\data\\db");
  struct Case {
    const char* name;
    const char* resolved;
  } cases[] = {
      {"..\\x.dat", "\\data\\x.dat"}, {"../x.dat", "\\data\\x.dat"}, {".\\y.dat", "\\data\\db\\y.dat"},
      {"/z.dat", "\\z.dat"},          {"C:\\z.dat", "C:\\z.dat"},    {"", "\\data\\db\\"},
      {"sub/t.dat", "\\data\\db\\sub\\t.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(fs.ResolveName(c.name), c.resolved) << c.name;
  // The root is still "\data\db" here, yet the result starts at "\": expanding a name does not use
  // the root.
  EXPECT_EQ(fs.ExpandFileName("a/b"), "\\a\\b");
}

TEST(MemoryFileSystem, OneStoreServesEveryInstance) {
  ThvMemoryFileSystem a, b;
  ASSERT_TRUE(a.CreateDir("\\shared"));
  a.SetRootDir("\\shared");
  int32_t h = a.CreateFile("t.dat");
  ASSERT_GT(h, 0);
  ASSERT_EQ(a.WriteAt(h, "abc", 0, 3), 3);
  EXPECT_EQ(b.OpenFile("\\shared\\t.dat", 0x40), -1);  // created files are not shared
  a.CloseFile(h);
  h = a.OpenFile("t.dat", 0x42);
  // The range is half open, so 1 to 2 locks byte 1 alone. Reading bytes 0 to 2 through the other
  // handle touches it and fails, while reading byte 2 alone passes.
  ASSERT_EQ(a.LockRange(h, true, 1, 2), 1);

  // The other instance sees the file and meets the lock.
  int32_t g = b.OpenFile("\\SHARED\\T.DAT", 0x40);
  ASSERT_GT(g, 0);
  EXPECT_NE(g, h);
  char buf[3];
  EXPECT_EQ(b.ReadAt(g, buf, 0, 3), -1);
  EXPECT_EQ(b.GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(b.ReadAt(g, buf, 2, 1), 1);
  // No UnlockRange is called: closing the handle drops its lock, and the same three-byte read then
  // succeeds.
  a.CloseFile(h);
  EXPECT_EQ(b.ReadAt(g, buf, 0, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  b.CloseFile(g);

  ThvMemoryFile* f = hvMemoryFileStore().directory.Find("\\Shared\\t.DAT");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, "\\shared\\t.dat");
  EXPECT_TRUE(a.DeleteFile("t.dat"));
  EXPECT_EQ(hvMemoryFileStore().directory.Find("\\shared\\t.dat"), nullptr);
  EXPECT_TRUE(a.RemoveDir("\\shared"));
}

TEST(MemoryFileSystem, AHugeWriteFailsAsAFullDisk) {
  ThvMemoryFileSystem fs;
  int32_t h = fs.CreateFile("\\huge.dat");
  ASSERT_GT(h, 0);
  EXPECT_EQ(fs.WriteAt(h, "x", INT64_C(1) << 40, 1), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_DISK_FULL);
  // Adding the count to this position would overflow 64 bits, so the end of the write cannot be
  // found by plain addition. Neither failed write may leave the file longer, hence the size of 0
  // below.
  EXPECT_EQ(fs.WriteAt(h, "x", INT64_MAX, 1), -1);
  char c;
  EXPECT_EQ(fs.ReadAt(h, &c, INT64_MAX, 1), 0);
  EXPECT_EQ(fs.GetFileSize(h), 0);
  fs.CloseFile(h);
  EXPECT_TRUE(fs.DeleteFile("\\huge.dat"));
}

TEST(MemoryFileSystem, RemovingAFileAsADirectoryFails) {
  ThvMemoryFileSystem fs;
  int32_t h = fs.CreateFile("\\plain.dat");
  fs.CloseFile(h);
  EXPECT_FALSE(fs.RemoveDir("\\plain.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(fs.RemoveDir("\\nothing"));
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(fs.DeleteFile("\\plain.dat"));
}

}  // namespace
