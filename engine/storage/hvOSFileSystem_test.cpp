#include "engine/storage/hvOSFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/hvErrorCodes.h"
#include "platform/testsupport/hvTestDir.h"

namespace {

class OSFileSystemTest : public ::testing::Test {
 protected:
  OSFileSystemTest() { fs.SetRootDir(dir.Path()); }

  std::string Read(int32_t h, int64_t pos, int32_t count) {
    std::string buf(static_cast<size_t>(count), '\0');
    int32_t n = fs.ReadAt(h, buf.data(), pos, count);
    buf.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return buf;
  }

  ThvTestDir dir;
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
  for (const Case& c : cases) {
    ThvOSFileSystem fs;
    fs.SetRootDir(c.root);
    EXPECT_EQ(fs.ResolveName(c.name), c.resolved) << "root " << c.root << " name " << c.name;
    EXPECT_EQ(fs.GetRootDir(), c.root);
  }
}

TEST_F(OSFileSystemTest, CreateWriteReadAndSize) {
  int32_t h = fs.CreateFile("a.dat");
  ASSERT_GT(h, 0);
  EXPECT_EQ(fs.WriteAt(h, "hello world", 0, 11), 11);
  EXPECT_EQ(fs.WriteAt(h, "W", 6, 1), 1);
  EXPECT_EQ(Read(h, 0, 11), "hello World");
  EXPECT_EQ(fs.GetFileSize(h), 11);
  // At or past the end: 0 bytes, or the shorter count, without failing.
  EXPECT_EQ(fs.ReadAt(h, nullptr, 11, 0), 0);
  EXPECT_EQ(Read(h, 11, 4), "");
  EXPECT_EQ(Read(h, 100, 4), "");
  EXPECT_EQ(Read(h, 8, 10), "rld");
  EXPECT_TRUE(fs.IsPastEnd(h, 11));
  EXPECT_FALSE(fs.IsPastEnd(h, 10));
  fs.CloseFile(h);
  EXPECT_EQ(hvTestReadFile(dir / "a.dat"), "hello World");
  EXPECT_EQ(fs.GetPageSize(), 8192);
}

TEST_F(OSFileSystemTest, SetFileSizeOnlyShortens) {
  hvTestWriteFile(dir / "s.dat", "0123456789");
  int32_t h = fs.OpenFile("s.dat", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GT(h, 0);
  EXPECT_NO_THROW(fs.SetFileSize(h, 10));
  EXPECT_NO_THROW(fs.SetFileSize(h, 50));
  EXPECT_EQ(fs.GetFileSize(h), 10);
  fs.SetFileSize(h, 4);
  EXPECT_EQ(fs.GetFileSize(h), 4);
  fs.CloseFile(h);
  EXPECT_EQ(hvTestReadFile(dir / "s.dat"), "0123");

  // Shortening through a read-only handle is refused with an I/O error.
  h = fs.OpenFile("s.dat", fmOpenRead | fmShareDenyNone);
  ASSERT_GT(h, 0);
  try {
    fs.SetFileSize(h, 1);
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "Cannot set end of of file");
    EXPECT_EQ(e.ErrorCode(), ERROR_ACCESS_DENIED);
  }
  fs.CloseFile(h);
}

TEST_F(OSFileSystemTest, GetFileSizeOfABadHandleRaises) {
  int32_t h = fs.CreateFile("gone.dat");
  fs.CloseFile(h);
  try {
    fs.GetFileSize(h);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Windows cannot determine file size (6).");
  }
  EXPECT_THROW(fs.IsPastEnd(h, 0), Exception);
  EXPECT_EQ(fs.ReadAt(h, nullptr, 0, 1), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(OSFileSystemTest, CreateTruncatesAnExistingFile) {
  hvTestWriteFile(dir / "t.dat", "old contents");
  int32_t h = fs.CreateFile("t.dat");
  ASSERT_GT(h, 0);
  EXPECT_EQ(fs.GetFileSize(h), 0);
  fs.CloseFile(h);
}

TEST_F(OSFileSystemTest, OpenFailuresCarryTheirErrorCodes) {
  std::filesystem::create_directory(dir / "sub");
  hvTestWriteFile(dir / "f.dat", "x");
  struct Case {
    const char* name;
    uint8_t mode;
    int32_t error;
  } cases[] = {
      {"missing.dat", 0x40, ERROR_FILE_NOT_FOUND},
      {"nodir/missing.dat", 0x40, ERROR_PATH_NOT_FOUND},
      {"f.dat/x", 0x40, ERROR_PATH_NOT_FOUND},
      {"sub", 0x40, ERROR_ACCESS_DENIED},
      {"f.dat", 0x53, ERROR_INVALID_PARAMETER},  // sharing 5
      {"f.dat", 0x43, ERROR_INVALID_PARAMETER},  // access 3
  };
  for (const Case& c : cases) {
    fs.SetLastError(0);
    EXPECT_EQ(fs.OpenFile(c.name, c.mode), -1) << c.name;
    EXPECT_EQ(fs.GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(fs.CreateFile("nodir/new.dat"), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(OSFileSystemTest, AccessOfTheOpenModeIsEnforced) {
  hvTestWriteFile(dir / "m.dat", "abc");
  int32_t r = fs.OpenFile("m.dat", fmOpenRead | fmShareDenyNone);
  int32_t w = fs.OpenFile("m.dat", fmOpenWrite | fmShareDenyNone);
  ASSERT_GT(r, 0);
  ASSERT_GT(w, 0);
  EXPECT_EQ(fs.WriteAt(r, "x", 0, 1), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_ACCESS_DENIED);
  char c;
  EXPECT_EQ(fs.ReadAt(w, &c, 0, 1), -1);
  EXPECT_EQ(fs.GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(fs.WriteAt(w, "X", 0, 1), 1);
  EXPECT_EQ(Read(r, 0, 3), "Xbc");
  // A negative position fails the way a failed seek does.
  EXPECT_EQ(fs.ReadAt(r, &c, -1, 1), 0);
  fs.CloseFile(r);
  fs.CloseFile(w);
}

TEST_F(OSFileSystemTest, HandleIsNeverZero) {
  // Descriptor 0 is free in the child, so the first open gets it.
  hvTestWriteFile(dir / "z.dat", "z");
  std::string path = dir / "z.dat";
  int rc = hvRunInChild([&] {
    ::close(0);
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
  std::filesystem::create_directory(dir / "Data");
  hvTestWriteFile(dir / "Data/Table.DAT", "rows");
  int32_t h = fs.OpenFile("data\\TABLE.dat", fmOpenRead | fmShareDenyNone);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Read(h, 0, 4), "rows");
  fs.CloseFile(h);
  EXPECT_TRUE(fs.FileExists("DATA/table.dat"));

  // Creating an existing name in another case reuses that file...
  h = fs.CreateFile("DATA/TABLE.DAT");
  ASSERT_GT(h, 0);
  fs.CloseFile(h);
  EXPECT_EQ(hvTestReadFile(dir / "Data/Table.DAT"), "");
  // ...and a new one keeps the case given, inside the existing directory.
  h = fs.CreateFile("DATA/NewFile.Dat");
  ASSERT_GT(h, 0);
  fs.CloseFile(h);
  EXPECT_TRUE(std::filesystem::exists(dir / "Data/NewFile.Dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "DATA"));
}

TEST_F(OSFileSystemTest, NamesAreWindows1252OnTheEngineSide) {
  const std::string ansi = "Gr\xF6\xDF" "e.dat";  // Größe.dat
  int32_t h = fs.CreateFile(ansi);
  ASSERT_GT(h, 0);
  fs.CloseFile(h);
  EXPECT_TRUE(std::filesystem::exists(dir / "Gr\xC3\xB6\xC3\x9F" "e.dat"));
  ThvFindFileRec rec;
  ASSERT_TRUE(fs.FindFirst("*.dat", 0, rec));
  EXPECT_EQ(rec.name, ansi);
  fs.FindClose(rec);
  EXPECT_TRUE(fs.FileExists("GR\xD6\xDF" "E.DAT"));  // GRÖßE.DAT
}

TEST_F(OSFileSystemTest, FindListsMatchesAndFiltersDirectories) {
  hvTestWriteFile(dir / "b.dat", "bb");
  hvTestWriteFile(dir / "a.dat", "a");
  hvTestWriteFile(dir / "c.txt", "c");
  std::filesystem::create_directory(dir / "d.dat");
  auto names = [&](const std::string& pattern, uint32_t attr) {
    std::string out;
    ThvFindFileRec rec;
    for (bool ok = fs.FindFirst(pattern, attr, rec); ok; ok = fs.FindNext(rec)) out += rec.name + ";";
    fs.FindClose(rec);
    return out;
  };
  EXPECT_EQ(names("*.dat", 0), "a.dat;b.dat;");
  EXPECT_EQ(names("*.DAT", faDirectory), "a.dat;b.dat;d.dat;");
  EXPECT_EQ(names("*.*", 0), "a.dat;b.dat;c.txt;");
  EXPECT_EQ(names("?.txt", 0), "c.txt;");
  EXPECT_EQ(names("*.none", 0), "");
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(names("missing/*.*", 0), "");
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);

  ThvFindFileRec rec;
  ASSERT_TRUE(fs.FindFirst("B.DAT", 0, rec));
  EXPECT_EQ(rec.name, "b.dat");
  EXPECT_EQ(rec.size, 2);
  EXPECT_TRUE(rec.attr & faArchive);
  EXPECT_NE(rec.time, 0);
  EXPECT_FALSE(fs.FindNext(rec));
  fs.FindClose(rec);
  EXPECT_EQ(rec.state, nullptr);

  EXPECT_TRUE(fs.FileExists("a.dat"));
  EXPECT_FALSE(fs.FileExists("d.dat"));  // a directory
  EXPECT_FALSE(fs.FileExists("x.dat"));
  EXPECT_FALSE(fs.FileExists(""));
}

TEST_F(OSFileSystemTest, DeleteAndRename) {
  hvTestWriteFile(dir / "one.dat", "1");
  hvTestWriteFile(dir / "two.dat", "2");
  std::filesystem::create_directory(dir / "sub");

  EXPECT_FALSE(fs.RenameFile("one.dat", "TWO.DAT"));
  EXPECT_EQ(fs.GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(hvTestReadFile(dir / "two.dat"), "2");

  EXPECT_TRUE(fs.RenameFile("ONE.DAT", "sub\\Three.dat"));
  EXPECT_EQ(hvTestReadFile(dir / "sub/Three.dat"), "1");
  EXPECT_TRUE(fs.RenameFile("sub/three.dat", "sub/THREE.DAT"));  // only the case changes
  EXPECT_EQ(hvTestReadFile(dir / "sub/THREE.DAT"), "1");
  EXPECT_FALSE(std::filesystem::exists(dir / "sub/Three.dat"));
  EXPECT_FALSE(fs.RenameFile("none.dat", "x.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(fs.DeleteFile("Two.Dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "two.dat"));
  EXPECT_FALSE(fs.DeleteFile("two.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs.DeleteFile("sub"));
  EXPECT_EQ(fs.GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(OSFileSystemTest, Directories) {
  EXPECT_TRUE(fs.CreateDir("Sub"));
  EXPECT_FALSE(fs.CreateDir("sub"));
  EXPECT_EQ(fs.GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(fs.CreateDir("no/such"));
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);
  hvTestWriteFile(dir / "Sub/f", "");
  EXPECT_FALSE(fs.RemoveDir("SUB"));
  EXPECT_EQ(fs.GetLastError(), ERROR_DIR_NOT_EMPTY);
  std::filesystem::remove(dir / "Sub/f");
  EXPECT_TRUE(fs.RemoveDir("SUB"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Sub"));
  EXPECT_TRUE(fs.EnsureDirectory(dir / "anything"));
}

TEST_F(OSFileSystemTest, ExpandFileNameIgnoresTheRoot) {
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(fs.ExpandFileName("x\\y.dat"), cwd + "/x/y.dat");
  EXPECT_EQ(fs.ExpandFileName("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(fs.ExpandFileName("/a/b/"), "/a/b/");
  EXPECT_EQ(fs.ExpandFileName("/../x"), "/x");
}

}  // namespace
