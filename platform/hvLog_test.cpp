/*
 * Runs the log in a temporary directory and judges it mostly by what it leaves there: which
 * numbered names are present and what they hold. Some tests plant files first to set up a
 * rotation, since the log takes its numbering from the directory, and a small size limit forces
 * new files. The last two tests check what other handles may do while the log is open, and the
 * error when no file can be made.
 */
#include "platform/hvLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  std::string Numbered(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "pm%.4d.log", n);
    return dir.File(name);
  }

  // The numbered files present, as "0004 0005 ...".
  std::string Present() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    // Directory iteration has no fixed order; with four-digit numbers the order of names is also
    // the order of numbers.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }

  TempDir dir;
};

TEST_F(LogTest, LinesOfFormatZero) {
  ThvLog log(dir.File("pm.log"), ThvLog::lfPlain, 2, 1 << 20, 5);
  log.Write(1, "Page Manager", "storage %d of %s", 3, "t.dat");
  log.Write(2, "Page Manager", "warning");
  log.Write(3, "Page Manager", "not written at level 2");
  log.Write(0, "Page Manager", "always");
  log.Close();
  std::string text = hvTestReadFile(Numbered(1));
  // The match covers the whole text, so the level 3 message would make it fail. The last line
  // begins with four blanks: the three of LevelName(0) and the separator.
  std::regex line(
      "ERR \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} storage 3 of t\\.dat\r\n"
      "War \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} warning\r\n"
      "    \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} always\r\n");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
  EXPECT_EQ(ThvLog::LevelName(0), "   ");
  EXPECT_EQ(ThvLog::LevelName(3), "   ");
  EXPECT_EQ(ThvLog::LevelName(4), "   ");
}

TEST_F(LogTest, LinesOfFormatOne) {
  ThvLog log(dir.File("pm.log"), ThvLog::lfFields, 4, 1 << 20, 5);
  log.Write(4, "Page Manager", "x=%s", "y");
  log.Close();
  std::string text = hvTestReadFile(Numbered(1));
  EXPECT_TRUE(std::regex_match(text, std::regex("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d;4;Page Manager;x=y\r\n")))
      << text;
}

TEST_F(LogTest, ANewFileStartsOnceTheSizeIsReached) {
  ThvLog log(dir.File("pm.log"), ThvLog::lfPlain, 4, 60, 3);
  for (int i = 0; i < 7; ++i) log.Write(1, "c", "line %d", i);  // 36 bytes each: two per file
  EXPECT_EQ(log.BytesWritten(), 36u);
  log.Close();
  // Six lines fill files 1 to 3 and the seventh goes alone into file 4; starting that one removes
  // file 1, as three are kept.
  EXPECT_EQ(Present(), "pm0002.log pm0003.log pm0004.log");
  std::string last = hvTestReadFile(Numbered(4));
  EXPECT_NE(last.find("line 6"), std::string::npos);
  EXPECT_EQ(last.size(), 36u);
  EXPECT_NE(hvTestReadFile(Numbered(3)).find("line 5"), std::string::npos);
}

TEST_F(LogTest, OldestFilesGoSoThatTheKeptCountRemains) {
  for (int n = 1; n <= 7; ++n) hvTestWriteFile(Numbered(n), std::to_string(n));
  // Names that do not carry a number above 0 are not the log's.
  hvTestWriteFile(dir.File("pm0000.log"), "");
  hvTestWriteFile(dir.File("pmabcd.log"), "");
  hvTestWriteFile(dir.File("pm00001.log"), "");
  // A directory is passed over although its name fits the pattern; if it counted, the next number
  // would be 10 and not 8.
  std::filesystem::create_directory(dir.File("pm0009.log"));
  ThvLog log(dir.File("pm.log"), ThvLog::lfPlain, 4, 100, 5);
  log.StartNewFile();
  EXPECT_EQ(Present(),
            "pm0000.log pm00001.log pm0004.log pm0005.log pm0006.log pm0007.log pm0008.log pm0009.log pmabcd.log");
  EXPECT_EQ(hvTestReadFile(Numbered(8)), "");
}

TEST_F(LogTest, NumbersStartAgainPastTheLast) {
  for (int n = 9995; n <= 9999; ++n) hvTestWriteFile(Numbered(n), std::to_string(n));
  ThvLog log(dir.File("pm.log"), ThvLog::lfPlain, 4, 100, 5);
  log.Write(1, "c", "fresh");
  log.Close();
  // File 9995 is removed, 9996 to 9999 become 1 to 4 and the new file takes 5. The number planted
  // in each file shows below where it went.
  EXPECT_EQ(Present(), "pm0001.log pm0002.log pm0003.log pm0004.log pm0005.log");
  EXPECT_EQ(hvTestReadFile(Numbered(1)), "9996");
  EXPECT_EQ(hvTestReadFile(Numbered(4)), "9999");
  EXPECT_NE(hvTestReadFile(Numbered(5)).find("fresh"), std::string::npos);
}

TEST_F(LogTest, TheOpenLogDeniesOthersWriting) {
  ThvLog log(dir.File("pm.log"), ThvLog::lfPlain, 4, 100, 5);
  log.StartNewFile();
  EXPECT_EQ(hvFileOpen(Numbered(1), fmOpenReadWrite | fmShareDenyNone), -1);
  EXPECT_EQ(hvGetLastError(), ERROR_SHARING_VIOLATION);
  // The reader has to deny nothing: the log's handle has write access, so an open that denied
  // writing would be refused.
  int32_t reader = hvFileOpen(Numbered(1), fmOpenRead | fmShareDenyNone);
  EXPECT_GT(reader, 0);
  hvFileClose(reader);
}

TEST_F(LogTest, AFileThatCannotBeMadeRaises) {
  ThvLog log(dir.File("missing/pm.log"), ThvLog::lfPlain, 4, 100, 5);
  try {
    log.Write(1, "c", "x");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create log file \"" + dir.File("missing/pm0001.log") + "\"");
  }
  EXPECT_EQ(log.Handle(), -1);
}

}  // namespace
