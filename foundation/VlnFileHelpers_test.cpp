/*
 * Checks the file helpers in two groups: name functions against tables of literal names, and disk
 * functions against real files in a temporary directory. The disk tests create their own files and
 * then compare both the returned code and the state left on disk. The two small helpers read and
 * write raw bytes, so contents compare exactly.
 */
#include "foundation/VlnFileHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/testsupport/TempDir.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete for the next call.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces make the end iterator; a file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(VlnFileHelpers, SplitFileName) {
  struct Case {
    const char *name, *directory, *base, *extension;
  } cases[] = {
      {"C:\\Daten\\kunden.alt.dat", "C:\\Daten\\", "kunden.alt", ".dat"},
      {"/tmp/x/readme", "/tmp/x/", "readme", ""},
      {"a.b", "", "a", ".b"},
      {"dir/.profile", "dir/", "", ".profile"},
      {"dir.d/file", "dir.d/", "file", ""},
      {"mixed/dir\\f.txt", "mixed/dir\\", "f", ".txt"},
      {"x.abcdefghijklmnopqrst", "", "x", ".abcdefghijklmno"},  // extension cut to 16
      {"trailing.", "", "trailing", "."},
      {"/", "/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    FileNameParts p = VlnSplitFileName(c.name);
    EXPECT_EQ(p.directory, c.directory) << c.name;
    EXPECT_EQ(p.baseName, c.base) << c.name;
    EXPECT_EQ(p.extension, c.extension) << c.name;
  }
}

TEST(VlnFileHelpers, JoinAndChange) {
  EXPECT_EQ(VlnJoinFileName("/tmp/d", "name", ".dat"), "/tmp/d/name.dat");
  EXPECT_EQ(VlnJoinFileName("/tmp/d/", "name", ".dat"), "/tmp/d/name.dat");
  EXPECT_EQ(VlnJoinFileName("C:\\Daten\\", "k", ".dat"), "C:\\Daten\\k.dat");
  EXPECT_EQ(VlnJoinFileName("", "k", ".dat"), "k.dat");  // stays relative, not under "/"
  EXPECT_EQ(VlnChangeDirAndExt("/new", "C:\\old\\kunden.dat", ".idx"), "/new/kunden.idx");
  EXPECT_EQ(VlnChangeDirAndExt("/new/", "plain", ".idx"), "/new/plain.idx");
  // Only the last extension is replaced, here by nothing: "a.b.c" keeps "a.b".
  EXPECT_EQ(VlnChangeDirAndExt("/new", "a.b.c", ""), "/new/a.b");
}

TEST(VlnFileHelpers, MediaTypeByExtension) {
  // Besides mixed case, the table holds near misses: a name without a dot, an extension on the
  // directory only, and extensions one letter short or long.
  struct Case {
    const char* name;
    int expected;
  } cases[] = {
      {"a.bmp", 1}, {"b.DIB", 1},  {"c.pcx", 2},   {"x.Wav", 3},   {"x.wmf", 4},         {"x.EMF", 4},
      {"x.gif", 5}, {"x.jpg", 6},  {"x.JPEG", 6},  {"x.png", 0},   {"jpg", 0},           {"d.jpg/file", 0},
      {"x.jp", 0},  {"x.bmpx", 0}, {"C:\\pics\\a.gif", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnMediaTypeOfFile(c.name), c.expected) << c.name;
}

TEST(VlnFileHelpers, ExpandFileName) {
  std::string cwd = fs::current_path().lexically_normal().string();
  // At the root the current directory already ends in "/", and a second one would spoil the
  // comparison.
  if (cwd.back() != '/') cwd += '/';
  // None of these directories has to exist, since "a/.." is cancelled in the text.
  EXPECT_EQ(VlnExpandFileNameShort("a/../b/./c.txt"), cwd + "b/c.txt");
  EXPECT_EQ(VlnExpandFileNameShort("/x/y/../z"), "/x/z");
  EXPECT_EQ(VlnExpandFileNameShort("\\x\\y"), "/x/y");
}

TEST(VlnFileHelpers, CopyEraseAndTest) {
  TempDir dir;
  std::string a = dir.File("a.txt"), b = dir.File("b.txt");
  WriteFile(a, "first");
  WriteFile(b, "old contents");
  EXPECT_EQ(VlnCopyFile(a, b), 0);
  EXPECT_EQ(ReadFile(b), "first");  // overwritten
  EXPECT_EQ(VlnCopyFile(dir.File("missing"), b), 101);
  // The source is fine here; the missing parent directory of the target makes the copy fail.
  EXPECT_EQ(VlnCopyFile(a, dir.File("no/such/dir")), 101);

  EXPECT_TRUE(VlnIsPlainFile(a));
  EXPECT_FALSE(VlnIsPlainFile(dir.Path().string()));
  EXPECT_FALSE(VlnIsPlainFile(dir.File("missing")));

  fs::permissions(b, fs::perms::owner_read);  // read-only: erase makes it writable first
  EXPECT_EQ(VlnEraseFile(b), 0);
  EXPECT_FALSE(fs::exists(b));
  // The file is gone after the first call, so the same name now gives "not found".
  EXPECT_EQ(VlnEraseFile(b), 2);
  EXPECT_EQ(VlnEraseFile(dir.Path().string()), 5);
  EXPECT_TRUE(fs::exists(dir.Path()));
  // A missing parent directory also raises ENOENT, hence 2 and not 3.
  EXPECT_EQ(VlnEraseFile(dir.File("nodir/x")), 2);
}

TEST(VlnFileHelpers, NamesAreWindows1252OnTheWayInAndUtf8OnDisk) {
  TempDir dir;
  // The literal is split because "e" is a hex digit and would otherwise join the \xDF escape.
  std::string ansiName = dir.File("Gr\xF6\xDF" "e.txt");  // Größe.txt in Windows-1252
  // Created under its UTF-8 name and looked up below by its Windows-1252 name, so the test passes
  // only if the helper converts.
  WriteFile((dir.Path() / "Größe.txt").string(), "x");
  EXPECT_TRUE(VlnIsPlainFile(ansiName));
  // the backslash is a delimiter too
  EXPECT_TRUE(VlnIsPlainFile(dir.Path().string() + "\\Gr\xF6\xDF" "e.txt"));
  EXPECT_EQ(NativeFileName("a\\Gr\xF6\xDF" "e"), "a/Größe");
}

TEST(VlnFileHelpers, SetTextFileAttr) {
  TempDir dir;
  std::string f = dir.File("t.txt");
  WriteFile(f, "x");
  // Sets the exact starting mode, 0620, whatever the umask gave the new file.
  fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
  EXPECT_EQ(VlnSetTextFileAttr(f, 0x01), 0);
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read);
  EXPECT_EQ(VlnSetTextFileAttr(f, 0x20), 0);
  // Group write was present at the start but does not return: 0620 became 0400 and is now 0600.
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(VlnSetTextFileAttr(dir.File("missing"), 0), -3);
}

TEST(VlnFileHelpers, IoResultCodes) {
  EXPECT_EQ(IoResultFromErrno(0), 0);
  EXPECT_EQ(IoResultFromErrno(ENOENT), 2);
  EXPECT_EQ(IoResultFromErrno(ENOTDIR), 3);
  EXPECT_EQ(IoResultFromErrno(EACCES), 5);
  EXPECT_EQ(IoResultFromErrno(ENOSPC), 112);
}

}  // namespace
