/*
 * Checks the path functions with plain strings and with real files in temporary folders. The tests
 * for masks, name resolution and files as written run through tables of cases and print the
 * failing name. Upper and lower case variants of one name must be able to exist side by side, so
 * the tests need a file system that tells case apart. Two tests change environment variables of
 * the whole process and put them back before they check their results.
 */
#include "platform/hvOSPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "foundation/VlnFileHelpers.h"
#include "platform/hvErrorCodes.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// Covers both ways a mask can fail: the name runs out too early, as with "pm001.log" against four
// question marks, or has text left over, as with "a.dat.bak" against "*.dat".
TEST(OSPath, MasksMatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"pm0001.log", "pm????.log", true}, {"PM0001.LOG", "pm????.log", true}, {"pm001.log", "pm????.log", false},
      {"pm00001.log", "pm????.log", false}, {"a.dat", "*.dat", true},      {"a.dat.bak", "*.dat", false},
      {"noext", "*.*", true},             {"x", "*", true},                {"abc", "a*c", true},
      {"abbbc", "a*b*c", true},           {"abcd", "a*c", false},          {"", "?", false},
      {"\xE4rger.dat", "\xC4RGER.DAT", true},  // ärger / ÄRGER
      {"\xFF", "\x9F", true},                   // ÿ / Ÿ
  };
  for (const Case& c : cases) EXPECT_EQ(hvMatchesFileMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
  // The literals are split because a hex escape takes in all hex digits that follow, and "e" is
  // one. The sharp s has no capital in the folding and must equal itself.
  EXPECT_TRUE(hvSameFileName("Stra\xDF" "e", "STRA\xDF" "E"));
  EXPECT_FALSE(hvSameFileName("a", "b"));
  EXPECT_EQ(hvFileNameKey("\xF6l"), hvFileNameKey("\xD6L"));
}

TEST(OSPath, ExistingPartsAreFoundWhateverTheirCase) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("Alpha/Beta"));
  hvTestWriteFile(dir.File("Alpha/Beta/file.TXT"), "");
  hvTestWriteFile(dir.File("Alpha/b.dat"), "");
  // Differs from the file above in case alone, to test both the exact match and the choice between
  // two matches.
  hvTestWriteFile(dir.File("Alpha/B.dat"), "");
  struct Case {
    std::string name, native;
  } cases[] = {
      {dir.File("ALPHA\\beta\\FILE.txt"), dir.File("Alpha/Beta/file.TXT")},
      {dir.File("alpha/BETA/new.txt"), dir.File("Alpha/Beta/new.txt")},       // the new part keeps its case
      {dir.File("alpha/Gamma/x/Y.txt"), dir.File("Alpha/Gamma/x/Y.txt")},     // below a missing part, as written
      {dir.File("alpha\\b.DAT"), dir.File("Alpha/B.dat")},                     // of two matches the smaller
      {dir.File("alpha/b.dat"), dir.File("Alpha/b.dat")},                      // an exact match first
      {dir.File("ALPHA/"), dir.File("Alpha/")},
      {dir.File("Alpha/Beta/FILE.txt"), dir.File("Alpha/Beta/file.TXT")},  // the folder as written
      {dir.File("Alpha/Beta/New.txt"), dir.File("Alpha/Beta/New.txt")},
      {dir.File("Alpha/./B.DAT"), dir.File("Alpha/./B.dat")},
      {dir.File("Alpha/Beta/../b.DAT"), dir.File("Alpha/Beta/../B.dat")},
      {dir.File("Alpha//Beta/FILE.txt"), dir.File("Alpha/Beta/file.TXT")},
      {dir.File("Alpha/Beta/.."), dir.File("Alpha/Beta/..")},
  };
  // Paths are compared as text, so the "." and ".." parts in the table must come back unfolded
  // while the doubled slash must come back as one.
  for (const Case& c : cases) EXPECT_EQ(hvResolveNativePath(c.name), c.native) << c.name;
  // 0xFC takes two bytes in UTF-8; the next check takes the same name back, and its delimiter
  // stays "/".
  EXPECT_EQ(NativeFileName("a\\b\xFC"), "a/b\xC3\xBC");
  EXPECT_EQ(hvEngineName("a/b\xC3\xBC"), "a/b\xFC");
}

// The quick look before a listing: only what it can be sure of says true.
TEST(OSPath, AFileAsWrittenIsSeenWithoutTheListing) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("Sub/Folder"));
  hvTestWriteFile(dir.File("Sub/Table.tra"), "");
  // The target is never created, so following the link fails and only a look at the link itself
  // finds it.
  std::filesystem::create_symlink(dir.File("Sub/gone"), dir.File("Sub/dangling.tra"));
  struct Case {
    std::string name;
    bool file;
  } cases[] = {
      {dir.File("Sub/Table.tra"), true},
      {dir.File("Sub\\Table.tra"), true},
      {dir.File("Sub/TABLE.TRA"), false},  // another case: for the listing to tell
      {dir.File("Sub/Folder"), false},
      {dir.File("Sub/dangling.tra"), true},  // the listing counts a broken link as a file too
      {dir.File("Sub/none.tra"), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hvIsFileAsWritten(c.name), c.file) << c.name;
}

TEST(OSPath, ListingReportsSizesAttributesAndTimes) {
  TempDir dir;
  hvTestWriteFile(dir.File("b.dat"), "12345");
  std::filesystem::create_directory(dir.File("a.dat"));
  std::vector<ThvDirEntry> entries;
  // The upper case mask must find both lower case names.
  ASSERT_TRUE(hvListDirectory(dir.Path().string(), "*.DAT", entries));
  // The checks below index the list, so a wrong count has to stop the test here.
  ASSERT_EQ(entries.size(), 2u);
  // The folder was made after the file but comes first, which shows that the result is sorted by
  // name.
  EXPECT_EQ(entries[0].name, "a.dat");
  EXPECT_EQ(entries[0].attr, static_cast<uint32_t>(faDirectory));
  EXPECT_EQ(entries[1].name, "b.dat");
  EXPECT_EQ(entries[1].size, 5);
  EXPECT_EQ(entries[1].attr, static_cast<uint32_t>(faArchive));
  // A missing folder must be told as a missing path, not as a missing file.
  EXPECT_FALSE(hvListDirectory(dir.File("none"), "*", entries));
  EXPECT_EQ(hvGetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(OSPath, DosDateTimeIsPackedLocalTime) {
  // Copied into a string because setenv may invalidate the text getenv points to.
  std::string oldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
  bool hadTz = std::getenv("TZ") != nullptr;
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2024-02-29 13:45:58 UTC
  int32_t packed = hvDosDateTime(1709214358);
  // 2024 is stored as 44 years after 1980, and 58 seconds as 29.
  int32_t expected = (44 << 25) | (2 << 21) | (29 << 16) | (13 << 11) | (45 << 5) | 29;
  int32_t early = hvDosDateTime(0);  // 1970 cannot be packed: the earliest date instead
  if (hadTz) {
    ::setenv("TZ", oldTz.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  // Checked after the time zone is restored, so a failure here cannot leave UTC set for later
  // tests.
  EXPECT_EQ(packed, expected);
  EXPECT_EQ(early, (1 << 21) | (1 << 16));
}

TEST(OSPath, TempAndCurrentDirectoriesEndWithADelimiter) {
  std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  bool had = std::getenv("TMPDIR") != nullptr;
  ::setenv("TMPDIR", "/var/tmp", 1);
  std::string set = hvGetTempPath();
  ::unsetenv("TMPDIR");
  std::string unset = hvGetTempPath();
  // The variable is already unset at this point, so only a former value has to be put back.
  if (had) ::setenv("TMPDIR", old.c_str(), 1);
  EXPECT_EQ(set, "/var/tmp/");
  EXPECT_EQ(unset, "/tmp/");
  EXPECT_EQ(hvGetCurrentDir(), std::filesystem::current_path().string() + "/");
}

}  // namespace
