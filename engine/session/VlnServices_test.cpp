/*
 * Checks the services of one session: the error record, the log files, the paths and ids, the
 * choice of file system, what is freed at the end, and the language drivers. Most tests drive a
 * services object directly and read its state back; a RecordingSolver stands in for the solver and
 * keeps the errors passed on to it. The log tests set directory and session id first, since both
 * go into the file name, then open a log with SetLogLevel and compare the lines on disk. The
 * driver tests load real shared libraries and ask the dynamic loader whether they are still in the
 * process.
 */
#include "engine/session/VlnServices.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnExternalCalls.h"
#include "engine/session/VlnVariables.h"
#include "engine/session/testsupport/FakeFileSystem.h"
#include "engine/session/testsupport/RecordingSolver.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnSort.h"
#include "foundation/VlnStack.h"
#include "foundation/hvCodePage.h"
#include "engine/session/testsupport/TestDriverFolder.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory for log files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable string; path_ then takes a copy
    // of the result.
    std::string pattern = (fs::temp_directory_path() / "vlnservicesXXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Dir() const { return path_ + "/"; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Reads the whole file in binary mode, so line ends arrive unchanged. A file that can't be opened
// gives an empty string, which the line counts in the tests then reveal.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// getline drops the line end, and a final line end adds no empty entry, so the size of the result
// is the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The columns of a log line: date and time, level, category, message.
::testing::AssertionResult IsLogLine(const std::string& line, int level, const std::string& category,
                                     const std::string& message) {
  char expected[64];
  // Level right-aligned to 2 columns, category to 20, with single blanks around them. Level 1 and
  // "Services" give a blank, " 1", a blank, 12 blanks of padding, the 8 letters and a last blank:
  // 25 characters before the message.
  std::snprintf(expected, sizeof expected, " %2d %20s ", level, category.c_str());
  const std::regex stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)");
  // The stamp takes 10 characters for the date, one blank and 8 for the time, 19 in all. The
  // length is tested first because substr(19) throws on a shorter line.
  if (line.size() < 19 || !std::regex_search(line.substr(0, 19), stamp))
    return ::testing::AssertionFailure() << "no date and time in: " << line;
  if (line.substr(19) != expected + message) return ::testing::AssertionFailure() << "line: " << line;
  return ::testing::AssertionSuccess();
}

TEST(TVlnServices, StateAfterCreation) {
  TVlnServices s(7);
  EXPECT_EQ(s.SessionNumber(), 7);
  EXPECT_EQ(s.DecimalSeparator(), ',');
  EXPECT_EQ(s.BlockSize(), 512);
  EXPECT_EQ(s.IndexPageSize(), 4096);
  EXPECT_EQ(s.DriverName(), "*");
  EXPECT_EQ(s.Coder(), nullptr);
  EXPECT_EQ(s.Solver(), nullptr);
  EXPECT_EQ(s.DatabaseFileSystem(), nullptr);
  EXPECT_EQ(s.OSFileSystem(), nullptr);
  EXPECT_EQ(s.DirectoryFileSystem(), nullptr);
  ASSERT_NE(s.Stack(), nullptr);
  ASSERT_NE(s.Sorter(), nullptr);
  ASSERT_NE(s.Variables(), nullptr);
  // Variables, sorter and session work on one shared stack, so what the sorter saves below must
  // show up on the stack the session returns.
  EXPECT_EQ(s.Variables()->Stack(), s.Stack());
  EXPECT_EQ(s.Variables()->Sorter(), s.Sorter());
  s.Sorter()->SaveState();  // the sorter saves its state on the session's stack
  EXPECT_FALSE(s.Stack()->IsEmpty());
  s.Sorter()->RestoreState();
  EXPECT_TRUE(s.Stack()->IsEmpty());
  EXPECT_NE(s.ExternalCalls(), nullptr);
  EXPECT_EQ(s.RecordRead(), 1);
  EXPECT_EQ(s.ErrorLevel(), kVlnNoError);
  EXPECT_EQ(s.ErrorNumber(), 0);
  EXPECT_EQ(s.GetErrorText(), "");
  EXPECT_EQ(s.LogLevel(), 0);
  EXPECT_EQ(s.GetSessionFlags(), 0);
  EXPECT_EQ(s.SessionId(), 0u);
  EXPECT_EQ(s.TempDirectory(), "");
  EXPECT_EQ(s.FindTable("x"), 0);
  EXPECT_EQ(s.RelationHandleOf(1), 0);
}

TEST(TVlnServices, SetErrorRecordsTheNegatedNumberAndItsArgument) {
  TVlnServices s(1);
  // Callers pass the positive number; the session stores it negated, the form in which methods
  // also return it as a status. The text is built from number and argument together.
  s.SetError(3, "Kunden.dat");
  EXPECT_EQ(s.ErrorLevel(), kVlnErrorRecorded);
  EXPECT_EQ(s.ErrorNumber(), -3);
  EXPECT_EQ(s.ErrorArgument(), u"Kunden.dat");
  EXPECT_EQ(s.GetErrorText(), "Fehler beim Schreiben in Datei \"Kunden.dat\"");

  s.SetError(kVlnKeepError, "ignored");  // the inner error stands
  EXPECT_EQ(s.ErrorNumber(), -3);
  EXPECT_EQ(s.ErrorArgument(), u"Kunden.dat");

  s.SetError(19, "");
  EXPECT_EQ(s.ErrorNumber(), -19);
  EXPECT_EQ(s.GetErrorText(), "Datensatz nicht gefunden");

  s.SetError(147, u"");
  // GetErrorText answers in the 8-bit code page, so the umlaut must be converted before it can
  // equal the UTF-8 literal. The W variant is compared as wide text directly.
  EXPECT_EQ(hvAnsiToUtf8(s.GetErrorText()), "Alle Tabellen einer Sitzung müssen den selben Sprachtreiber benutzen");
  EXPECT_EQ(s.GetErrorTextW(), hvUtf8ToWide("Alle Tabellen einer Sitzung müssen den selben Sprachtreiber benutzen"));

  s.SetError(500, "x");  // outside the table: stored all the same
  EXPECT_EQ(s.ErrorNumber(), -500);
  EXPECT_EQ(s.GetErrorText(), "Unbekannter Fehler Nr. 500");

  s.ClearError();
  EXPECT_EQ(s.ErrorLevel(), kVlnNoError);
  EXPECT_EQ(s.ErrorNumber(), 0);
  EXPECT_EQ(s.ErrorArgument(), u"");
  EXPECT_EQ(s.GetErrorText(), "");
}

TEST(TVlnServices, SetErrorAtForcedAndUnforced) {
  TVlnServices s(1);
  // The services take ownership of the solver and free it when they go. The raw pointer is only
  // for looking at it and is valid as long as s lives.
  auto* solver = new RecordingSolver;
  s.SetSolver(solver);

  // The tab in the source text comes back as a blank in PositionText. The solver is told the
  // positive number 50, while the session stores -50.
  s.SetErrorAt(50, u"Preis", false, u"Preis\t* 2", 1);
  EXPECT_EQ(s.ErrorLevel(), kVlnErrorWithPosition);
  EXPECT_EQ(s.ErrorNumber(), -50);
  EXPECT_EQ(s.PositionText(), u"Preis * 2");
  EXPECT_EQ(s.PositionOfError(), 1);
  ASSERT_EQ(solver->errors.size(), 1u);
  EXPECT_EQ(solver->errors[0].number, 50);
  EXPECT_EQ(solver->errors[0].argument, u"Preis");

  // Unforced: the first error and its position stay.
  s.SetErrorAt(45, u"#", false, u"other", 9);
  EXPECT_EQ(s.ErrorNumber(), -50);
  EXPECT_EQ(s.ErrorArgument(), u"Preis");
  EXPECT_EQ(s.PositionText(), u"Preis * 2");
  EXPECT_EQ(s.PositionOfError(), 1);
  EXPECT_EQ(solver->errors.size(), 1u);

  // Forced: replaces both.
  s.SetErrorAt(45, u"#", true, u"a # b", 3);
  EXPECT_EQ(s.ErrorNumber(), -45);
  EXPECT_EQ(s.PositionText(), u"a # b");
  EXPECT_EQ(s.PositionOfError(), 3);
  // The count rose from 1 to 2 with the forced call only: an unforced call that changes nothing
  // isn't passed to the solver either.
  ASSERT_EQ(solver->errors.size(), 2u);
  EXPECT_EQ(solver->errors[1].number, 45);

  // Forced 9999: the recorded error stands, the place moves.
  s.SetErrorAt(kVlnKeepError, u"", true, u"outer text", 5);
  EXPECT_EQ(s.ErrorNumber(), -45);
  EXPECT_EQ(s.PositionText(), u"outer text");
  // The solver receives the keep-error number itself, not the recorded 45, so it must know that
  // value as well.
  EXPECT_EQ(solver->errors.back().number, kVlnKeepError);

  // An error without position gets the position of an unforced call, but
  // keeps its number.
  s.ClearError();
  s.SetError(14, "Name");
  s.SetErrorAt(50, u"Nme", false, u"Nme + 1", 1);
  EXPECT_EQ(s.ErrorNumber(), -14);
  EXPECT_EQ(s.ErrorLevel(), kVlnErrorWithPosition);
  EXPECT_EQ(s.PositionText(), u"Nme + 1");
}

TEST(TVlnServices, SetErrorAtCutsTheSolversArgumentTo255) {
  TVlnServices s(1);
  auto* solver = new RecordingSolver;
  s.SetSolver(solver);
  const std::u16string longText(300, u'x');
  s.SetErrorAt(45, longText, true, u"", 0);
  // The session keeps all 300 characters; only the copy for the solver is cut to 255.
  EXPECT_EQ(s.ErrorArgument(), longText);
  ASSERT_EQ(solver->errors.size(), 1u);
  EXPECT_EQ(solver->errors[0].argument.size(), 255u);

  TVlnServices withoutSolver(2);
  // A session without a solver records error and position just the same.
  withoutSolver.SetErrorAt(45, longText, true, u"x", 1);
  EXPECT_EQ(withoutSolver.ErrorLevel(), kVlnErrorWithPosition);
}

class ServicesLog : public ::testing::Test {
 protected:
  void SetUp() override {
    services.SetTempDirectory(dir.Dir());
    // The id becomes part of the log's file name, so it must be set before a log is opened.
    services.SetSessionId(4711);
  }
  std::string LogFile(int n) const {
    char name[32];
    // The precision .2 pads the number with a zero: LogFile(1) is VlnLog4711_01.txt.
    std::snprintf(name, sizeof name, "VlnLog4711_%.2d.txt", n);
    return dir.File(name);
  }

  // Declared before the services and therefore destroyed after them: a log still open is closed
  // before its directory is removed.
  TempDir dir;
  TVlnServices services{1};
};

TEST_F(ServicesLog, LinesFollowTheColumnLayoutAndTheLevels) {
  services.Log(1, "Test", "not written: the log is off");
  EXPECT_FALSE(fs::exists(LogFile(1)));

  ASSERT_EQ(services.SetLogLevel(2), 0);
  EXPECT_EQ(services.LogLevel(), 2);
  services.Log(3, "Test", "too detailed");
  // The literal is split because a hex escape takes every hex digit that follows, and the letter e
  // would be one of them.
  services.Log(2, "Test", "Gr\xFC\xDF" "e");  // 8-bit text, written as UTF-8
  services.SetError(19, "");              // not logged
  services.SetError(3, "x.dat");
  services.SetLogLevel(4);                // no line
  services.Log(4, "Detail", "now written");
  services.SetLogLevel(0);
  EXPECT_EQ(services.LogLevel(), 0);
  services.Log(1, "Test", "after closing");

  const std::vector<std::string> lines = Lines(ReadFile(LogFile(1)));
  // The five lines are the opening, the level 2 text, error 3, the level 4 text and the closing.
  // Missing are the level 3 text, sent while the limit was 2, error 19, and whatever came before
  // opening or after closing.
  ASSERT_EQ(lines.size(), 5u) << ReadFile(LogFile(1));
  EXPECT_TRUE(IsLogLine(lines[0], 1, "Services", "VorlaneDB log file opened"));
  EXPECT_TRUE(IsLogLine(lines[1], 2, "Test", "Grüße"));
  // A logged error has level 2 and carries its positive number in the category column.
  EXPECT_TRUE(IsLogLine(lines[2], 2, "Error 3", "Fehler beim Schreiben in Datei \"x.dat\""));
  EXPECT_TRUE(IsLogLine(lines[3], 4, "Detail", "now written"));
  EXPECT_TRUE(IsLogLine(lines[4], 1, "Services", "VorlaneDB log file closed"));
}

TEST_F(ServicesLog, OpeningRotatesFiveFilesNewestFirst) {
  for (int n = 1; n <= 5; ++n) std::ofstream(LogFile(n)) << "old " << n;
  ASSERT_EQ(services.SetLogLevel(1), 0);
  // Each old file moves up by one number: "old 1" is now in 02 and "old 4" in 05. "old 5" has no
  // place left and is dropped, so no file 06 appears.
  for (int n = 2; n <= 5; ++n) EXPECT_EQ(ReadFile(LogFile(n)), "old " + std::to_string(n - 1)) << n;
  EXPECT_FALSE(fs::exists(LogFile(6)));
  const std::vector<std::string> lines = Lines(ReadFile(LogFile(1)));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(IsLogLine(lines[0], 1, "Services", "VorlaneDB log file opened"));
  services.SetLogLevel(0);
}

TEST_F(ServicesLog, RepeatedOpeningKeepsAtMostFiveFiles) {
  std::ofstream(LogFile(3)) << "gap";  // a missing 02 leaves its number free
  // Each round opens a new log, writes its own number and closes, so the seven rounds cause seven
  // rotations.
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(services.SetLogLevel(3), 0);
    services.Log(1, "Run", std::to_string(i));
    services.SetLogLevel(0);
  }
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Dir())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"VlnLog4711_01.txt", "VlnLog4711_02.txt", "VlnLog4711_03.txt",
                                          "VlnLog4711_04.txt", "VlnLog4711_05.txt"}));
  for (int n = 1; n <= 5; ++n) {
    const std::vector<std::string> lines = Lines(ReadFile(LogFile(n)));
    ASSERT_EQ(lines.size(), 3u) << n;
    // The line between opening and closing names the round. File 01 holds the last round, 6, and
    // file 05 holds round 2; rounds 0 and 1 and the "gap" file have been pushed out.
    EXPECT_TRUE(IsLogLine(lines[1], 1, "Run", std::to_string(7 - n))) << n;
  }
}

TEST_F(ServicesLog, ChangingTheLevelOfAnOpenLogWritesNothing) {
  ASSERT_EQ(services.SetLogLevel(2), 0);
  EXPECT_EQ(services.SetLogLevel(4), 0);
  // A level above 4 is accepted and held at 4 while the log is open. No file 02 may appear, since
  // that would mean the log had been opened afresh and rotated.
  EXPECT_EQ(services.SetLogLevel(9), 0);
  EXPECT_EQ(services.LogLevel(), 4);
  EXPECT_FALSE(fs::exists(LogFile(2)));
  EXPECT_EQ(Lines(ReadFile(LogFile(1))).size(), 1u);
  // A negative level works like 0. The closing line is the second line of the file.
  services.SetLogLevel(-1);  // closes
  EXPECT_EQ(services.LogLevel(), 0);
  EXPECT_EQ(Lines(ReadFile(LogFile(1))).size(), 2u);
}

TEST_F(ServicesLog, AnOpeningAboveFourIsHeldAtFour) {
  ASSERT_EQ(services.SetLogLevel(7), 0);
  EXPECT_EQ(services.LogLevel(), 4);
}

TEST_F(ServicesLog, ALogThatCannotBeCreatedRecordsErrorThree) {
  services.SetTempDirectory(dir.Dir() + "missing/");
  // The directory doesn't exist, so the file can't be created. The call returns the recorded error
  // with the full path as its argument, and the level stays 0, so the Log call below does nothing.
  EXPECT_EQ(services.SetLogLevel(2), -3);
  EXPECT_EQ(services.LogLevel(), 0);
  EXPECT_EQ(services.ErrorNumber(), -3);
  EXPECT_EQ(services.ErrorArgument(), hvAnsiToWide(dir.Dir() + "missing/VlnLog4711_01.txt"));
  services.Log(1, "Test", "nothing");
}

TEST_F(ServicesLog, FreeingTheServicesClosesTheLog) {
  {
    // A separate services object in its own block, because the fixture's own lives until after the
    // test body. Leaving the block runs the destructor, which has to write the closing line.
    TVlnServices s(2);
    s.SetTempDirectory(dir.Dir());
    s.SetSessionId(99);
    ASSERT_EQ(s.SetLogLevel(1), 0);
  }
  const std::vector<std::string> lines = Lines(ReadFile(dir.File("VlnLog99_01.txt")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(IsLogLine(lines[1], 1, "Services", "VorlaneDB log file closed"));
}

TEST(TVlnServices, TemporaryDirectoryKeepsATrailingDelimiter) {
  TVlnServices s(1);
  s.SetTempDirectory("/data/tmp");
  EXPECT_EQ(s.TempDirectory(), "/data/tmp/");
  s.SetTempDirectory("/data/tmp/");
  EXPECT_EQ(s.TempDirectory(), "/data/tmp/");
  // A trailing backslash counts as a delimiter too, so no slash is added after it.
  s.SetTempDirectory("C:\\Temp\\");
  EXPECT_EQ(s.TempDirectory(), "C:\\Temp\\");
  // An empty name doesn't leave the directory empty: the services choose one that exists and ends
  // in a slash.
  s.SetTempDirectory("");
  ASSERT_FALSE(s.TempDirectory().empty());
  EXPECT_EQ(s.TempDirectory().back(), '/');
  EXPECT_TRUE(fs::is_directory(s.TempDirectory()));
}

TEST(TVlnServices, SessionIds) {
  TVlnServices s(1);
  s.SetSessionId(123456);
  EXPECT_EQ(s.SessionId(), 123456u);
  // Until a connection name is set, the id in decimal digits serves as the name. Setting one
  // leaves the id as it is.
  EXPECT_EQ(s.ConnectionName(), "123456");
  s.SetConnectionName("Conn17");
  EXPECT_EQ(s.SessionId(), 123456u);
  EXPECT_EQ(s.ConnectionName(), "Conn17");

  std::set<uint32_t> drawn;
  for (int i = 0; i < 50; ++i) {
    const uint32_t id = VlnDrawSessionId();
    // The lower bound keeps out 0, the id of a session that hasn't been given one.
    EXPECT_GE(id, 1u);
    EXPECT_LE(id, 2147483646u);
    drawn.insert(id);
  }
  // Asks only for two different values among the 50, since random draws may repeat.
  EXPECT_GT(drawn.size(), 1u);
}

TEST(TVlnServices, FileSystemOfAPath) {
  TVlnServices s(1);
  FakeFileSystem database, directory;
  s.SetDatabaseFileSystem(&database);
  s.SetDirectoryFileSystem(&directory);
  // An empty path or a single delimiter of either kind means the database itself; a name or a
  // longer path goes to the directory file system.
  EXPECT_EQ(s.FileSystemOf(""), &database);
  EXPECT_EQ(s.FileSystemOf("/"), &database);
  EXPECT_EQ(s.FileSystemOf("\\"), &database);
  EXPECT_EQ(s.FileSystemOf("a"), &directory);
  EXPECT_EQ(s.FileSystemOf("/data/"), &directory);
  // The two fakes are declared after the services and so are destroyed first. Taking them out
  // leaves the services no pointer to a dead object.
  s.SetDatabaseFileSystem(nullptr);
  s.SetDirectoryFileSystem(nullptr);
}

// The services close and free the OS file system and free the solver, but the database and
// directory file systems are only lent and must survive. The flags live outside the block so that
// they can be read after the services are gone.
TEST(TVlnServices, FreeingReleasesWhatIsStillInstalled) {
  bool osClosed = false, osFreed = false, dbFreed = false, dirFreed = false;
  FakeFileSystem database(nullptr, &dbFreed), directory(nullptr, &dirFreed);
  // The counter is static and shared by all tests that use the solver, so it starts from 0 here.
  RecordingSolver::destroyed = 0;
  {
    TVlnServices s(1);
    s.SetOSFileSystem(new FakeFileSystem(&osClosed, &osFreed));
    s.SetDatabaseFileSystem(&database);  // lent by the page manager
    s.SetDirectoryFileSystem(&directory);
    s.SetSolver(new RecordingSolver);
  }
  EXPECT_TRUE(osClosed);
  EXPECT_TRUE(osFreed);
  EXPECT_FALSE(dbFreed);
  EXPECT_FALSE(dirFreed);
  EXPECT_EQ(RecordingSolver::destroyed, 1);
}

TEST(TVlnServices, SettingsAndCallbacks) {
  TVlnServices s(3);
  s.SetDecimalSeparator('.');
  EXPECT_EQ(s.DecimalSeparator(), '.');
  // A character that is no decimal separator resets to the comma; it doesn't keep the point set
  // before.
  s.SetDecimalSeparator('x');
  EXPECT_EQ(s.DecimalSeparator(), ',');
  s.SetLockTimeout(2500, 1, 1);
  EXPECT_EQ(s.LockTimeout(), 2500);
  EXPECT_EQ(s.LockOption(), 1);
  EXPECT_EQ(s.CaretOption(), 1);
  s.SetSessionFlags(kVlnTransactionFlag);
  EXPECT_EQ(s.GetSessionFlags(), kVlnTransactionFlag);

  // The services keep no table list of their own here: one callback turns a name into a slot, with
  // 0 for unknown, the other turns the slot into a handle. Slot 4 gives 256 * 2 + 4 = 516.
  s.SetTableLookup([](const std::string& name) { return name == "Kunden" ? 4 : 0; },
                   [](int slot) { return static_cast<int32_t>(256 * 2 + slot); });
  EXPECT_EQ(s.FindTable("Kunden"), 4);
  EXPECT_EQ(s.FindTable("Other"), 0);
  EXPECT_EQ(s.RelationHandleOf(4), 516);

  s.ExternalCalls()->SetBaseDirectory("/apps/lib");
  EXPECT_EQ(s.ExternalCalls()->BaseDirectory(), "/apps/lib/");
}

TEST(TVlnServices, MaxStrings) {
  EXPECT_EQ(VlnMaxString(3), "\x7F\x7F\x7F");
  EXPECT_EQ(VlnMaxString(0), "");
  // Zero and negative lengths both give an empty string.
  EXPECT_EQ(VlnMaxString(-2), "");
  EXPECT_EQ(VlnMaxStringW(2), u"\x7F\x7F");
}

// Language drivers: real libraries built beside the tests.
class LanguageDrivers : public ::testing::Test {
 protected:
  void SetUp() override {
    services.SetDriverPath(TestDriverFolder());
    services.SetSolver(solver);
  }
  static std::string DriverFile(const std::string& name) {
    return std::string(TestDriverFolder()) + "libVlnLDr60." + name + ".so";
  }
  // Whether the process still has the driver library loaded.
  static bool IsLoaded(const std::string& name) {
    // RTLD_NOLOAD returns a handle only if the library is already loaded. It still adds a
    // reference, so the handle must be closed again, or the query itself would keep the library in
    // the process.
    void* h = dlopen(DriverFile(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
  // Asks the loaded test driver which flags its last compare received. The results -100 (driver
  // not loaded) and -101 (function not exported) can't be confused with the flag values 0 and 3
  // expected by the tests.
  static int DriverLastFlags() {
    void* h = dlopen(DriverFile("TestGood").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return -100;
    auto lastFlags = reinterpret_cast<int32_t (*)()>(dlsym(h, "LastFlags"));
    const int flags = lastFlags ? lastFlags() : -101;
    dlclose(h);
    return flags;
  }

  TVlnServices services{1};
  // SetUp hands the solver to the services, which free it; the fixture must not delete it.
  RecordingSolver* solver = new RecordingSolver;
};

TEST_F(LanguageDrivers, ALoadedDriverReplacesTheCollation) {
  // Built-in: case-insensitive collation.
  EXPECT_EQ(services.CompareShortStrings("a", "b", 0), -1);
  EXPECT_EQ(services.CompareShortStrings("A", "a", 0), 0);
  EXPECT_EQ(services.CompareWideStrings(u"a", u"b", 0), -1);
  EXPECT_EQ(services.CompareShortStrings("abc", "ab*", kCompareTrailingWildcard), 0);

  ASSERT_EQ(services.SetLanguageDriver("TestGood"), 0);
  EXPECT_EQ(services.DriverName(), "TestGood");
  EXPECT_TRUE(IsLoaded("TestGood"));
  // The test driver orders by code units in reverse.
  EXPECT_EQ(services.CompareShortStrings("a", "b", 0), 1);
  // "A" is 0x41 and "a" is 0x61, so by code units "A" comes first, and reversed the answer is 1.
  // The built-in collation called the two equal.
  EXPECT_EQ(services.CompareShortStrings("A", "a", 0), 1);
  EXPECT_EQ(services.CompareStrA("ab", 2, "abc", 3, 0), 1);
  EXPECT_EQ(services.CompareStrA("abX", 2, "abY", 2, 0), 0);  // lengths are passed on
  EXPECT_EQ(services.CompareWideStrings(u"a", u"b", 0), 1);
  EXPECT_EQ(services.CompareStrW(u"b", 1, u"a", 1, 0), -1);
  // Only the case and wildcard bits reach a driver.
  services.CompareShortStrings("a", "b", 7);
  EXPECT_EQ(DriverLastFlags(), 3);
  services.CompareWideStrings(u"a", u"b", 4);
  EXPECT_EQ(DriverLastFlags(), 0);

  // The same name again loads nothing more: one unload frees the library.
  EXPECT_EQ(services.SetLanguageDriver("TestGood"), 0);
  services.UnloadLanguageDriver();
  // The name "*" stands for a session that has not chosen a driver; the built-in collation is back
  // in force.
  EXPECT_EQ(services.DriverName(), "*");
  EXPECT_FALSE(IsLoaded("TestGood"));
  EXPECT_EQ(services.CompareShortStrings("a", "b", 0), -1);
  EXPECT_EQ(services.CompareWideStrings(u"A", u"a", 0), 0);
}

TEST_F(LanguageDrivers, OneDriverPerSession) {
  ASSERT_EQ(services.SetLanguageDriver("TestGood"), 0);
  // A second name is refused while the first is in use: the solver gets the refused name, and the
  // loaded driver goes on comparing. Merely checking another name gives the same status.
  EXPECT_EQ(services.SetLanguageDriver("Other"), -147);
  EXPECT_EQ(solver->ErrorText, u"Other");
  EXPECT_EQ(services.CheckLanguageDriver("Other"), -147);
  EXPECT_EQ(services.DriverName(), "TestGood");
  EXPECT_EQ(services.CompareShortStrings("a", "b", 0), 1);
}

TEST_F(LanguageDrivers, AnEmptyNameChoosesTheCollationForTheSession) {
  EXPECT_EQ(services.SetLanguageDriver(""), 0);
  // An empty name is a choice, unlike "*": repeating it succeeds, but a driver asked for
  // afterwards is refused as a second one and isn't loaded.
  EXPECT_EQ(services.DriverName(), "");
  EXPECT_EQ(services.SetLanguageDriver(""), 0);
  EXPECT_EQ(services.SetLanguageDriver("TestGood"), -147);
  EXPECT_FALSE(IsLoaded("TestGood"));
  EXPECT_EQ(services.CompareShortStrings("a", "b", 0), -1);
}

TEST_F(LanguageDrivers, FaultyDriversAreRefused) {
  struct Case {
    const char* name;
    int status;
  } cases[] = {
      {"TestOld", -138},     // version 599
      {"TestNoWide", -138},  // no CompareStrW
      {"TestBroken", -159},  // compare answers -2
      {"Missing", -138},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a name left by the previous one can't pass for a new report.
    solver->ErrorText.clear();
    EXPECT_EQ(services.SetLanguageDriver(c.name), c.status) << c.name;
    EXPECT_EQ(solver->ErrorText, hvAsciiToWide(c.name)) << c.name;
    EXPECT_EQ(services.DriverName(), "*") << c.name;
    // A library that loads but fails its tests must be released again at once. The same holds for
    // the separate check below, which must give the same status.
    EXPECT_FALSE(IsLoaded(c.name)) << c.name;
    EXPECT_EQ(services.CheckLanguageDriver(c.name), c.status) << c.name;
    EXPECT_EQ(services.CompareShortStrings("a", "b", 0), -1) << c.name;
  }
  // A failure leaves the session free to take a driver.
  EXPECT_EQ(services.SetLanguageDriver("TestGood"), 0);
}

TEST_F(LanguageDrivers, ANameCannotLeaveTheDriverDirectory) {
  // A good driver outside the driver directory, and a directory whose name
  // would let a crafted driver name climb out to it.
  TempDir dir;
  const std::string sub = dir.File("sub");
  // The file name is built as prefix, driver name and ".so". With "./../../Esc" the prefix becomes
  // the directory "libVlnLDr60..", the first ".." leads back to sub, the second to the temporary
  // directory, and there lies Esc.so.
  fs::create_directories(sub + "/libVlnLDr60..");
  fs::copy_file(DriverFile("TestGood"), dir.File("Esc.so"));
  fs::copy_file(DriverFile("TestGood"), sub + "/libVlnLDr60.x.so");
  const std::string crafted = sub + "/libVlnLDr60." + "./../../Esc" + ".so";
  // Loading the path directly shows that a library can be reached there, so the -138 below comes
  // from the name being refused and not from a missing file.
  void* reachable = dlopen(crafted.c_str(), RTLD_NOW);
  ASSERT_NE(reachable, nullptr) << "the fixture must make the crafted path loadable";
  dlclose(reachable);

  services.SetDriverPath(sub);
  // A plain name works in this folder, so the folder itself is no reason for the refusals that
  // follow.
  EXPECT_EQ(services.CheckLanguageDriver("x"), 0);
  // The names contain slashes, dots, a blank, a backslash, a line feed or a byte above 0x7F. They
  // give the same -138 as a driver that isn't there.
  for (const char* name : {"./../../Esc", "../Esc", "/x", "x.", "x y", "x\\x", "x\n", "\xC4x"}) {
    EXPECT_EQ(services.SetLanguageDriver(name), -138) << name;
    EXPECT_EQ(services.DriverName(), "*") << name;
  }
}

TEST_F(LanguageDrivers, CheckingLoadsAndFreesAgain) {
  EXPECT_EQ(services.CheckLanguageDriver("TestGood"), 0);
  EXPECT_EQ(services.DriverName(), "*");
  EXPECT_FALSE(IsLoaded("TestGood"));
  EXPECT_EQ(services.CompareShortStrings("a", "b", 0), -1);
  // Checking the empty name succeeds but chooses nothing: DriverName stays "*", whereas
  // SetLanguageDriver would have changed it to empty.
  EXPECT_EQ(services.CheckLanguageDriver(""), 0);
  EXPECT_EQ(services.DriverName(), "*");
}

TEST_F(LanguageDrivers, FreeingTheServicesUnloadsTheDriver) {
  {
    // A separate object in its own block, so that its destructor runs before the loader is asked
    // again.
    TVlnServices s(2);
    s.SetDriverPath(TestDriverFolder());
    ASSERT_EQ(s.SetLanguageDriver("TestGood"), 0);
    EXPECT_TRUE(IsLoaded("TestGood"));
  }
  EXPECT_FALSE(IsLoaded("TestGood"));
}

TEST_F(LanguageDrivers, LoadingIntoACallersRecord) {
  TVlnLanguageDriver driver;
  // The library goes to the caller's record and the session's own driver stays unset. The caller
  // therefore has to free the handle, as done below.
  ASSERT_EQ(services.LoadLanguageDriver("TestGood", driver), 0);
  ASSERT_NE(driver.handle, nullptr);
  EXPECT_EQ(driver.getVersion(), 600);
  // The driver function takes both texts first, then both lengths and the flags, unlike
  // CompareStrA, where each length follows its text.
  EXPECT_EQ(driver.compareStrL("a", "b", 1, 1, 0), 1);
  EXPECT_EQ(services.DriverName(), "*");
  hvFreeLibrary(driver.handle);
  EXPECT_FALSE(IsLoaded("TestGood"));
}

}  // namespace
