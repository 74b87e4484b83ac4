/*
 * Checks the operating system's file system on real files: how names are resolved, matched without
 * regard to case and converted between character sets, and which handles and error codes come
 * back. Most tests share a fixture whose root is a temporary directory. They act through the file
 * system and then look at the disk directly, or the other way round, so that both sides of the
 * name mapping are seen.
 */
#include "engine/storage/hvOSFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/hvErrorCodes.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

class OSFileSystemTest : public ::testing::Test {
 protected:
  OSFileSystemTest() { fs.SetRootDir(dir.Path().string()); }

  // Gives the bytes really read: fewer than count at the end of the file, and none on failure, so
  // an error looks like an empty read.
  std::string Read(int32_t h, int64_t pos, int32_t count) {
    std::string buf(static_cast<size_t>(count), '\0');
    int32_t n = fs.ReadAt(h, buf.data(), pos, count);
    buf.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return buf;
  }

  TempDir dir;
  ThvOSFileSystem fs;
};

TEST(OSFileSystemNames, ResolvesAgainstTheRoot) {
  struct Case {
    const char* root;
    const char* name;
    const char* resolved;
  } cases[] = {
      {"/data/db", "..\\x.dat", "/data/x.dat"},
      {"/data/db", "../x.dat", "/data/x.dat"},
      {"/data/db", ".\\y.dat", "/data/db/y.dat"},
      {"/data/db", "/z.dat", "/z.dat"},
      {"/data/db", "\\z.dat", "\\z.dat"},
      {"/data/db", "C:\\z.dat", "C:\\z.dat"},
      {"/data/db", "", "/data/db/"},
      {"/data/db/", "", "/data/db/"},
      {"/data/db/", "t.dat", "/data/db/t.dat"},
      {"/data/db", "sub\\t.dat", "/data/db/sub\\t.dat"},
      {"/data/db", "..\\..\\..\\x.dat", "/x.dat"},
      {"", "rel.dat", "rel.dat"},
      {"", "", ""},
  };
  // Each row starts from a fresh object. In the row with three "..", the first two take "db" and
  // "data" off the root and the third finds nothing left to remove, which gives "/x.dat".
  for (const Case& c : cases) {
    ThvOSFileSystem fs;
    fs.SetRootDir(c.root);
    EXPECT_EQ(fs.ResolveName(c.name), c.resolved) << "root " << c.root << " name " << c.name;
    EXPECT_EQ(fs.GetRootDir(), c.root);
  }
}

TEST_F(OSFileSystemTest, AFileInThePlaceOfADirectoryIsAMissingPath) {
  hvTestWriteFile(dir.File("f.dat"), "x");
  EXPECT_EQ(fs.OpenFile("f.dat/x", 0x40), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(OSFileSystemTest, HandleIsNeverZero) {
  // Descriptor 0 is free in the child, so the first open gets it.
  hvTestWriteFile(dir.File("z.dat"), "z");
  std::string path = dir.File("z.dat");
  // Closing descriptor 0 must not disturb the test runner, so it happens in a child process. The
  // child's result is a number that tells which check failed, with 0 for success.
  int rc = hvRunInChild([&] {
    ::close(0);
    // This object has no root, so the path is used exactly as given.
    ThvOSFileSystem child;
    int32_t h = child.OpenFile(path, fmOpenRead | fmShareDenyNone);
    char c = 0;
    if (h <= 0) return 1;
    if (::fcntl(0, F_GETFD) < 0) return 2;  // the file really sits on descriptor 0
    if (child.ReadAt(h, &c, 0, 1) != 1 || c != 'z') return 3;
    child.CloseFile(h);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(OSFileSystemTest, NamesAreFoundWhateverTheirCase) {
  std::filesystem::create_directory(dir.File("Data"));
  hvTestWriteFile(dir.File("Data/Table.DAT"), "rows");
  int32_t h = fs.OpenFile("data\\TABLE.dat", fmOpenRead | fmShareDenyNone);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Read(h, 0, 4), "rows");
  fs.CloseFile(h);
  EXPECT_TRUE(fs.FileExists("DATA/table.dat"));

  // Creating an existing name in another case reuses that file...
  h = fs.CreateFile("DATA/TABLE.DAT");
  ASSERT_GT(h, 0);
  fs.CloseFile(h);
  // The contents are gone from the file under its old name, which shows that creating it emptied
  // that file instead of making a second one.
  EXPECT_EQ(hvTestReadFile(dir.File("Data/Table.DAT")), "");
  // ...and a new one keeps the case given, inside the existing directory.
  h = fs.CreateFile("DATA/NewFile.Dat");
  ASSERT_GT(h, 0);
  fs.CloseFile(h);
  EXPECT_TRUE(std::filesystem::exists(dir.File("Data/NewFile.Dat")));
  // This asks the disk for the exact case, so a second directory beside "Data" would be noticed.
  EXPECT_FALSE(std::filesystem::exists(dir.File("DATA")));
}

TEST_F(OSFileSystemTest, NamesAreWindows1252OnTheEngineSide) {
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // "e" would become part of \xDF.
  const std::string ansi = "Gr\xF6\xDF" "e.dat";  // Größe.dat
  int32_t h = fs.CreateFile(ansi);
  ASSERT_GT(h, 0);
  fs.CloseFile(h);
  // On disk the name is UTF-8: the single byte F6 has become C3 B6, and DF has become C3 9F.
  EXPECT_TRUE(std::filesystem::exists(dir.File("Gr\xC3\xB6\xC3\x9F" "e.dat")));
  ThvFindFileRec rec;
  ASSERT_TRUE(fs.FindFirst("*.dat", 0, rec));
  EXPECT_EQ(rec.name, ansi);
  fs.FindClose(rec);
  // D6 is the capital of F6, so case is ignored for letters outside ASCII too.
  EXPECT_TRUE(fs.FileExists("GR\xD6\xDF" "E.DAT"));  // GRÖßE.DAT
}

// Relative names are completed from the process's current directory. A ".." above "/" is dropped,
// and a trailing delimiter is kept.
TEST_F(OSFileSystemTest, ExpandFileNameIgnoresTheRoot) {
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(fs.ExpandFileName("x\\y.dat"), cwd + "/x/y.dat");
  EXPECT_EQ(fs.ExpandFileName("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(fs.ExpandFileName("/a/b/"), "/a/b/");
  EXPECT_EQ(fs.ExpandFileName("/../x"), "/x");
}

}  // namespace
