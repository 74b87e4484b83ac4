// The flat compiler interface called as the application calls it: statuses
// of every function for sessions that do not exist, compile errors with
// their position, programs that do not load, texts run and evaluated,
// exceptions turned into statuses, and the hooks called in order.
#include "language/flat/VlnFlatCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/testsupport/TempDir.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// What the recording hooks saw, in order.
std::vector<std::string> events;
// The debug hook is a plain function that is handed no context of its own, so a test's capturing
// lambda is reached through this global. The lambdas capture locals of their test by reference, so
// one must not outlive its test; SetUp clears it before each test.
std::function<void(int32_t)> onDebug;
// While set, TextOut throws before it records anything, so a failed output leaves no text event.
bool throwOnTextOut = false;

// Keeps the low byte of each 16-bit unit, which is enough for the ASCII texts used here. A null
// pointer gives an empty string.
std::string Narrow(const uint16_t* text) {
  std::string s;
  for (; text != nullptr && *text != 0; ++text) s.push_back(static_cast<char>(*text));
  return s;
}

// The four print hooks share the event list with TextOut and SetFont, so one comparison checks the
// order across all of them.
int16_t BeginDocument() { events.push_back("begin document"); return 0; }
int16_t BeginPage() { events.push_back("begin page"); return 0; }
int16_t EndPage() { events.push_back("end page"); return 0; }
int16_t EndDocument() { events.push_back("end document"); return 0; }
void TextOut(int32_t x, int32_t y, const uint16_t* text) {
  if (throwOnTextOut) throw std::runtime_error("renderer gone");
  events.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + Narrow(text));
}
// One character cell is 8 wide and 12 high. Expected positions are multiples of these: column 2 is
// x 16 and the second line is y 12, so a change here changes the expected texts of the print
// tests.
void CharMetrics(int32_t* width, int32_t* height) { *width = 8; *height = 12; }
void SheetSize(int32_t* width, int32_t* height) { *width = 800; *height = 36; }  // three lines a page
// The print output measures "A" for its line height: the character metrics'.
void TextExtent(const uint16_t* text, int32_t n, int32_t* width, int32_t* height) {
  // A negative n measures the whole text, a larger one is cut to its length. For "A", both n = -1
  // and n = 10 give a width of 8.
  int32_t length = 0;
  while (text[length] != 0) ++length;
  *width = 8 * (n < 0 ? length : std::min(n, length));
  *height = 12;
}
// The three style flags are run together as italic, bold, underline: bold alone reads "010",
// italic with underline reads "101".
void SetFont(const char* name, int32_t size, int32_t italic, int32_t bold, int32_t underline) {
  events.push_back("font " + std::string(name) + " " + std::to_string(size) + " " + std::to_string(italic) +
                   std::to_string(bold) + std::to_string(underline));
}
// During one pause the hook is called with 1 first and with 0 after that, until something resumes
// or ends the run. The tests therefore look around on 1 and act on 0. With onDebug empty, a pause
// would find nothing here to resume it.
void Debug(int32_t firstCall) {
  if (onDebug) onDebug(firstCall);
}

// Each test gets a fresh database session and temporary folder. The hooks are set without a
// session number, so they are shared by all sessions of the process and must be installed and
// taken away around each test.
class FlatCompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    events.clear();
    onDebug = nullptr;
    throwOnTextOut = false;
    VlnSetPrintHooks(BeginDocument, BeginPage, EndPage, EndDocument);
    VlnSetRenderHooks(nullptr, SheetSize, TextOut, CharMetrics, TextExtent, nullptr, nullptr, nullptr);
    VlnSetFontHooks(nullptr, nullptr, SetFont);
    VlnSetDebugHook(Debug);
    session = db.number;
  }
  // This also runs when SetUp stops at its first check; session is then still 0, a number the
  // compiler functions refuse. The status is ignored because a test may have freed the compiler
  // already. The hooks are cleared so that later code does not call into this file.
  void TearDown() override {
    VlnFreeCompiler(session);
    VlnSetPrintHooks(nullptr, nullptr, nullptr, nullptr);
    VlnSetRenderHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    VlnSetFontHooks(nullptr, nullptr, nullptr);
    VlnSetDebugHook(nullptr);
  }
  // Writes the source, compiles it into its program file and loads that.
  int16_t CompileAndLoad(const std::string& name, const std::string& text, const std::string& program) {
    // The caller names the program file, because its extension follows that of the source: a .mod
    // file compiles to .PRG and a .job file to .DBJ. When compiling fails, its status is returned
    // and nothing is loaded.
    WriteTestFile(dir.File(name), text);
    const int16_t compiled = VlnCompileFile(session, dir.File(name).c_str(), 0);
    if (compiled != 0) return compiled;
    return VlnLoadProgram(session, dir.File(program).c_str());
  }
  // Widens each character to one 16-bit unit and adds the terminating zero that the function needs
  // to find the end, so only ASCII texts should be passed. No object and no table handles are
  // given.
  int16_t Execute(const std::string& text, int32_t debugMode = 0) {
    std::vector<uint16_t> wide(text.begin(), text.end());
    wide.push_back(0);
    return VlnExecuteText(session, 0, nullptr, 0, wide.data(), debugMode);
  }
  // The condition is passed as a 4-byte length followed by the characters, with no terminator: "x
  // = 3" becomes nine bytes, the number 5 and five characters. The result is 0 when the condition
  // holds, 1 when it does not, and negative when it cannot be evaluated.
  int16_t Evaluate(const std::string& text) {
    std::vector<uint8_t> counted(4 + text.size());
    const int32_t length = static_cast<int32_t>(text.size());
    std::memcpy(counted.data(), &length, 4);
    std::memcpy(counted.data() + 4, text.data(), text.size());
    return VlnEvaluateText(session, 0, nullptr, 0, counted.data());
  }
  // The function hands out the error number negated; it is turned positive here so that tests
  // compare with plain numbers such as 123. The size passed is one less than the array, which
  // leaves room for the terminator.
  std::pair<int16_t, std::string> LastError() {
    char text[256] = {};
    int16_t code = 0;
    VlnGetLastError(session, &code, text, 255);
    return {static_cast<int16_t>(-code), text};
  }

  // The error number, read without a text buffer.
  int32_t LastErrorCodeWithoutText() {
    int16_t code = 0;
    // The text pointer is null although a size of 10 is given, so the size alone must not lead to
    // a write. A status other than 0 is returned in place of the error number.
    const int32_t status = VlnGetLastError(session, &code, nullptr, 10);
    return status != 0 ? status : -code;
  }

  LanguageSession db{false};
  TempDir dir;
  int32_t session = 0;
};

TEST_F(FlatCompilerTest, EveryFunctionRefusesASessionThatDoesNotExist) {
  // The numbers cover zero, a negative one, the direct neighbour of the live session, and 40000,
  // which does not fit a signed 16-bit number.
  const std::vector<int32_t> absent = {0, -1, session + 1, 100, 40000};
  for (int32_t s : absent) {
    SCOPED_TRACE(s);
    int16_t line = 0, column = 0;
    char text[32] = {};
    int32_t lines[4] = {};
    int32_t at = 0;
    const uint16_t wide[] = {'x', 0};
    // A counted text of length 1, low byte first, then its one character. The texts and buffers
    // are well formed, so that the session number is what gets refused.
    const uint8_t counted[] = {1, 0, 0, 0, 'x'};
    // The calls run while this list is being built; the loop below only compares. Statuses of both
    // widths are held as int32_t so that one table serves them all.
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {"CompileFile", VlnCompileFile(s, "a.mod", 0)},
        {"CompileProject", VlnCompileProject(s, "a.mod", "", "", "", "a.PRG", 0)},
        {"GetCompileError", VlnGetCompileError(s, &line, &column, text, 31)},
        {"LoadProgram", VlnLoadProgram(s, "a.PRG")},
        {"UnloadProgram", VlnUnloadProgram(s)},
        {"SetSearchPaths", VlnSetSearchPaths(s, "/tmp")},
        {"FreeCompiler", VlnFreeCompiler(s)},
        {"RunProgram", VlnRunProgram(s, 0)},
        {"EvaluateText", VlnEvaluateText(s, 0, nullptr, 0, counted)},
        {"ExecuteText", VlnExecuteText(s, 0, nullptr, 0, wide, 0)},
        {"AbortProgram", VlnAbortProgram(s)},
        {"ProgramStopped", VlnProgramStopped(s)},
        {"GetLastError", VlnGetLastError(s, nullptr, text, 31)},
        {"DebugPause", VlnDebugPause(s)},
        {"DebugStepInto", VlnDebugStepInto(s)},
        {"DebugStepOver", VlnDebugStepOver(s)},
        {"DebugStop", VlnDebugStop(s)},
        {"DebugRun", VlnDebugRun(s)},
        {"AddBreakpoint", VlnAddBreakpoint(s, "a.mod", 1)},
        {"RemoveBreakpoint", VlnRemoveBreakpoint(s, "a.mod", 1)},
        {"GetBreakpointCount", VlnGetBreakpointCount(s, "a.mod")},
        {"GetBreakpoints", VlnGetBreakpoints(s, "a.mod", lines, 4)},
        {"GetCurrentPosition", VlnGetCurrentPosition(s, text, 31, &at)},
        {"GetRunErrorPosition", VlnGetRunErrorPosition(s, text, 31, &at)},
        {"GetProcedureCount", VlnGetProcedureCount(s, "")},
        {"GetVariableCount", VlnGetVariableCount(s)},
        {"GetVariable", VlnGetVariable(s, 1, text, 31, text, 31)},
        {"FindProcedure", VlnFindProcedure(s, "", 1)},
        {"GetProcedureName", VlnGetProcedureName(s, 1, text, 31)},
        {"GetProcedureParams", VlnGetProcedureParams(s, 1, text, 31)},
    };
    for (const auto& [name, status] : cases) EXPECT_EQ(status, kVlnFlatInvalidSession) << name;
  }
}

TEST_F(FlatCompilerTest, CompileErrorsKeepTheirLineColumnAndFile) {
  struct Case {
    const char* name;
    const char* text;
    int16_t line;
  };
  const std::vector<Case> cases = {
      {"second.mod", "dim x: Integer\nx := (1 +\nx := 2\n", 2},
      {"third.mod", "dim x: Integer\nx := 1\nif x > 0\n", 3},
      {"first.mod", "endproc\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTestFile(dir.File(c.name), c.text);
    EXPECT_EQ(VlnCompileFile(session, dir.File(c.name).c_str(), 0), kVlnFlatCompileFailed);
    int16_t line = 0, column = 0;
    char file[300] = {};
    EXPECT_GT(VlnGetCompileError(session, &line, &column, file, 299), 0);
    EXPECT_EQ(line, c.line);
    EXPECT_GE(column, 1);
    EXPECT_NE(std::string(file).find(c.name), std::string::npos) << file;
    // A short buffer gets a terminated prefix, never more.
    char shortName[5];
    // Filling the buffer first makes a missing terminator visible. With size 3 the call may write
    // four bytes, three characters and the zero; if the zero were missing, strlen would run on
    // into the 'z' and not give 3.
    std::memset(shortName, 'z', sizeof shortName);
    VlnGetCompileError(session, &line, &column, shortName, 3);
    EXPECT_EQ(std::strlen(shortName), 3u);
  }
  // The same session compiles a correct file after three failures, so an earlier error must not
  // stick. A source file that does not exist gives the same status as one with errors.
  WriteTestFile(dir.File("good.mod"), "dim x: Integer\nx := 1\n");
  EXPECT_EQ(VlnCompileFile(session, dir.File("good.mod").c_str(), 0), kVlnFlatOk);
  EXPECT_EQ(VlnCompileFile(session, dir.File("missing.mod").c_str(), 0), kVlnFlatCompileFailed);
}

TEST_F(FlatCompilerTest, ProgramsThatDoNotLoadLeaveTheirErrorInTheSession) {
  WriteTestFile(dir.File("garbage.PRG"), "not a program at all");
  struct Case {
    std::string file;
    int16_t error;
  };
  // A missing file names itself; a file of another format is refused by
  // its version.
  const std::vector<Case> cases = {{dir.File("none.PRG"), 2}, {dir.File("garbage.PRG"), 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(VlnLoadProgram(session, c.file.c_str()), kVlnFlatRunFailed);
    const auto [number, text] = LastError();
    EXPECT_EQ(number, c.error) << text;
    if (c.error == 2) {
      EXPECT_NE(text.find(c.file), std::string::npos) << text;
    }
  }
  // Failed loads must leave the session usable. The program sets x to 41 and adds 1, and the
  // condition x = 42 shows that its variables can still be read after the run has ended.
  EXPECT_EQ(CompileAndLoad("prog.mod", "dim x: Integer\nx := 41\nx := x + 1\n", "prog.PRG"), kVlnFlatOk);
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_EQ(Evaluate("x = 42"), 0);
  EXPECT_EQ(VlnUnloadProgram(session), kVlnFlatOk);
}

TEST_F(FlatCompilerTest, TextsRunAndEvaluateWithTheirStatuses) {
  ASSERT_EQ(CompileAndLoad("vars.mod", "dim x: Integer\nx := 0\n", "vars.PRG"), kVlnFlatOk);
  ASSERT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  struct Case {
    const char* what;
    std::function<int16_t()> call;
    int16_t status;
  };
  // The rows build on each other, so their order matters. x starts at 0, becomes 3, then 4, then
  // (4 - 1) * 10 = 30, and must still be 30 after the two failing statements. The calls are held
  // as lambdas so that each one runs when the loop reaches it, not while the list is built.
  const std::vector<Case> cases = {
      {"assign", [&] { return Execute("x := 3"); }, kVlnFlatOk},
      {"holds", [&] { return Evaluate("x = 3"); }, 0},
      {"does not hold", [&] { return Evaluate("x = 4"); }, 1},
      {"empty condition holds", [&] { return Evaluate(""); }, 0},
      {"empty statements", [&] { return Execute(""); }, kVlnFlatOk},
      // Each statement takes effect once, however often the text compiles.
      {"increment", [&] { return Execute("x := x + 1"); }, kVlnFlatOk},
      {"incremented once", [&] { return Evaluate("x = 4"); }, 0},
      {"two lines", [&] { return Execute("x := x - 1\nx := x * 10"); }, kVlnFlatOk},
      {"result", [&] { return Evaluate("x = 30"); }, 0},
      {"does not compile", [&] { return static_cast<int16_t>(Execute("x := (1 +") > 0 ? 1 : 0); }, 1},
      {"run fails", [&] { return Execute("x := 1 div 0"); }, kVlnFlatEvaluationFailed},
      {"unchanged after failures", [&] { return Evaluate("x = 30"); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.status) << c.what;
  // A condition that does not compile or names something unknown is negative, so it cannot be
  // mistaken for 1, which means that the condition was evaluated and does not hold.
  EXPECT_LT(Evaluate("x = ("), 0);
  EXPECT_LT(Evaluate("nosuchname > 1"), 0);
}

TEST_F(FlatCompilerTest, ProgramPrintOutputReachesTheRenderHooksInOrder) {
  ASSERT_EQ(CompileAndLoad("letter.job", "Hello\nWorld\nThird\nFourth\n", "letter.DBJ"), kVlnFlatOk);
  ASSERT_EQ(VlnRunProgram(session, 0), kVlnFlatOk) << LastError().second;
  // Lines of height 12 start at 0, 12 and 24 on a sheet of 36. The fourth would reach from 36 to
  // 48, so the page is ended and the line starts again at 0 on a new one.
  const std::vector<std::string> expected = {
      "begin document", "begin page", "text 0,0 Hello", "text 0,12 World", "text 0,24 Third", "end page",
      "begin page",     "text 0,0 Fourth", "end page", "end document"};
  EXPECT_EQ(events, expected);
  // Without hooks the program runs all the same.
  VlnSetPrintHooks(nullptr, nullptr, nullptr, nullptr);
  // With these hooks gone as well there are no character metrics and no sheet size to ask for, and
  // the program must still run to its end.
  VlnSetRenderHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  events.clear();
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_TRUE(events.empty());
}

TEST_F(FlatCompilerTest, ExceptionsInsideBecomeStatusesWithError123) {
  ASSERT_EQ(CompileAndLoad("boom.job", "Hello\n", "boom.DBJ"), kVlnFlatOk);
  // The exception is thrown inside a hook, deep in the run, and must come back from the C function
  // as a status, with the exception's message kept as the error text.
  throwOnTextOut = true;
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatException);
  const auto [number, text] = LastError();
  EXPECT_EQ(number, 123);
  EXPECT_NE(text.find("renderer gone"), std::string::npos) << text;
  // The document was still ended: the output is closed on every exit.
  EXPECT_EQ(events.back(), "end document");
  throwOnTextOut = false;
  events.clear();
  // The program loaded before the exception is run again without loading it anew, so the failed
  // run must not damage it.
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
}

TEST_F(FlatCompilerTest, BreakpointsPauseThroughTheDebugHook) {
  ASSERT_EQ(CompileAndLoad("dbg.mod", "dim x: Integer\nx := 1\nx := x + 1\nx := x * 10\n", "dbg.PRG"), kVlnFlatOk);
  struct Case {
    const char* module;
    int16_t status;
  };
  for (const Case& c : std::vector<Case>{{"dbg.mod", kVlnFlatOk}, {"other.mod", kVlnFlatUnknownBreakpointModule}})
    EXPECT_EQ(VlnAddBreakpoint(session, c.module, 3), c.status) << c.module;
  EXPECT_EQ(VlnAddBreakpoint(session, "dbg.mod", 4), kVlnFlatOk);
  EXPECT_EQ(VlnRemoveBreakpoint(session, "other.mod", 4), kVlnFlatUnknownBreakpointModule);
  EXPECT_EQ(VlnGetBreakpointCount(session, "dbg.mod"), 2);
  int32_t lines[1] = {};
  // The return value is the number of breakpoints, 2, even though the array takes only one. A
  // caller can thus see that its array was too short; the one line written is the lowest, 3.
  EXPECT_EQ(VlnGetBreakpoints(session, "dbg.mod", lines, 1), 2);
  EXPECT_EQ(lines[0], 3);

  std::vector<std::string> pauses;
  // The hook runs inside VlnRunProgram, so these calls enter the same session again while its
  // program is running. The first call reads the position and returns without resuming; the next
  // call of the same pause lets the program go on.
  onDebug = [&](int32_t first) {
    if (first == 1) {
      char module[64] = {};
      int32_t line = 0;
      EXPECT_EQ(VlnGetCurrentPosition(session, module, 63, &line), kVlnFlatOk);
      pauses.push_back(std::string(module) + ":" + std::to_string(line));
      return;
    }
    VlnDebugRun(session);
  };
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_EQ(pauses, (std::vector<std::string>{"dbg.mod:3", "dbg.mod:4"}));
  // Both pauses resumed without skipping or repeating a statement: (1 + 1) * 10 = 20.
  EXPECT_EQ(Evaluate("x = 20"), 0);

  // Removed breakpoints no longer pause; pause at start still does, and
  // stop ends the run as a failed run that was stopped.
  EXPECT_EQ(VlnRemoveBreakpoint(session, "dbg.mod", 3), kVlnFlatOk);
  EXPECT_EQ(VlnRemoveBreakpoint(session, "dbg.mod", 4), kVlnFlatOk);
  pauses.clear();
  onDebug = [&](int32_t first) {
    if (first == 1) pauses.push_back("paused");
    else VlnDebugStop(session);
  };
  // The 1 asks for a pause at the start. With both breakpoints removed that is the only pause, and
  // stopping there gives the status of a failed run, which is why VlnProgramStopped is asked next.
  EXPECT_EQ(VlnRunProgram(session, 1), kVlnFlatRunFailed);
  EXPECT_EQ(VlnProgramStopped(session), 1) << "the caller can tell it from a failure";
  EXPECT_EQ(pauses.size(), 1u);
  char module[64] = {};
  int32_t line = -1;
  // The position can still be asked for after the run was stopped; only the status is checked, not
  // the line.
  EXPECT_EQ(VlnGetCurrentPosition(session, module, 63, &line), kVlnFlatOk);
}

TEST_F(FlatCompilerTest, FreeingTheCompilerIsReportedOnce) {
  EXPECT_EQ(VlnSetSearchPaths(session, dir.Path().string().c_str()), kVlnFlatOk);  // makes the compiler
  EXPECT_EQ(VlnFreeCompiler(session), kVlnFlatOk);
  // The first call left no compiler for this session, so the second is answered like a session
  // that does not exist, although the database session itself is still open.
  EXPECT_EQ(VlnFreeCompiler(session), kVlnFlatInvalidSession);
}

// The page settings place the lines: the left margin in widths of "A",
// the top margin in its heights, a page full when the next line would pass
// the sheet; a margin set on an open page moves the line at once.
TEST_F(FlatCompilerTest, PageSettingsPlaceTheLines) {
  struct Case {
    const char* name;
    const char* job;
    std::vector<std::string> expected;
  };
  // Margins count in cells: PO 2 gives x = 2 * 8 = 16 and MT 1 gives y = 1 * 12 = 12. The lines
  // then start at 12 and 24, and a third at 36 would pass the sheet. Without line feeds, "Two"
  // follows "One" at x = 3 * 8 = 24 on the same line.
  const Case cases[] = {
      {"margins", ".MT 1, PO 2\nHello\nWorld\nThird\n",
       {"begin document", "begin page", "text 16,12 Hello", "text 16,24 World", "end page", "begin page",
        "text 16,12 Third", "end page", "end document"}},
      // Executed on the open page, MT moves the line back up to the margin:
      // the page takes a fourth line.
      {"top margin on the open page", "First\nSecond\nThird\n.MT 0\nFourth\n",
       {"begin document", "begin page", "text 0,0 First", "text 0,12 Second", "text 0,24 Third", "text 0,0 Fourth",
        "end page", "end document"}},
      {"no line feed", ".NL\nOne\nTwo\n",
       {"begin document", "begin page", "text 0,0 One", "text 24,0 Two", "end page", "end document"}},
  };
  for (const Case& c : cases) {
    // The cases share one fixture and one file name. The events are cleared and the program is
    // compiled and loaded anew each time, so that no case sees the output of the one before.
    events.clear();
    ASSERT_EQ(CompileAndLoad("place.job", c.job, "place.DBJ"), kVlnFlatOk) << c.name;
    ASSERT_EQ(VlnRunProgram(session, 0), kVlnFlatOk) << LastError().second;
    EXPECT_EQ(events, c.expected) << c.name;
  }
}

// GotoXY places the next text in report units (widths and heights of
// "A"); WhereX and WhereY read the position back the same way.
TEST_F(FlatCompilerTest, GotoXYPlacesTheNextText) {
  ASSERT_EQ(CompileAndLoad("xy.job",
                           ".dim r: Integer\n.dim x: Integer\n.dim y: Integer\n"
                           "!r := GotoXY(3, 2)\nHere\n!x := WhereX\n!y := WhereY\n",
                           "xy.DBJ"),
            kVlnFlatOk);
  ASSERT_EQ(VlnRunProgram(session, 0), kVlnFlatOk) << LastError().second;
  // Column 3 is x = 3 * 8 = 24 and row 2 is y = 2 * 12 = 24. After the line y is 36, the sheet's
  // lower edge, yet no second page begins: a new page is opened only when another line has to be
  // placed.
  const std::vector<std::string> expected = {"begin document", "begin page", "text 24,24 Here", "end page",
                                             "end document"};
  EXPECT_EQ(events, expected);
  // After the line: the start of the next one (y 36 is three heights).
  EXPECT_EQ(Evaluate("(r = 0) and (x = 0) and (y = 3)"), 0);
}

TEST_F(FlatCompilerTest, FontCommandsReachTheFontHookBeforeTheirText) {
  ASSERT_EQ(CompileAndLoad("fonts.job", ".font big = Arial, 14, b\n.font slim = Courier, 9, iu\nPlain\n"
                           ".setfont big\nBig\n.setfont slim\nSlim\nStill slim\n",
                           "fonts.DBJ"),
            kVlnFlatOk);
  ASSERT_EQ(VlnRunProgram(session, 0), kVlnFlatOk) << LastError().second;
  // The first line uses no font, so no font event comes before it. A chosen font is announced
  // once, just before its first text, and stays in force over the page break: "Still slim" has no
  // font event of its own.
  const std::vector<std::string> expected = {
      "begin document",  "begin page",     "text 0,0 Plain", "font Arial 14 010",
      "text 0,12 Big",   "font Courier 9 101", "text 0,24 Slim", "end page",
      "begin page",      "text 0,0 Still slim", "end page",    "end document"};
  EXPECT_EQ(events, expected);
}

TEST_F(FlatCompilerTest, SessionsKeepTheirOwnProgramsAndVariables) {
  // A second session on its own database beside the fixture's.
  auto* other = new TVlnLocalSession;
  // The list gives out the number that Start needs, so adding comes first. The folder is created
  // and set as the database path before the database is opened.
  const int second = VlnSessionList()->Add(other);
  ASSERT_GT(second, 0);
  ASSERT_EQ(other->Start(static_cast<uint16_t>(second)), 0);
  const std::string location = dir.File("second-db");
  std::filesystem::create_directories(location);
  other->SetDatabasePath(location);
  ASSERT_EQ(other->OpenDatabase(), 0);

  ASSERT_EQ(CompileAndLoad("one.mod", "dim x: Integer\ndim onlyOne: Integer\nx := 1\n", "one.PRG"), kVlnFlatOk);
  WriteTestFile(dir.File("two.mod"), "dim x: Integer\nx := 2\n");
  ASSERT_EQ(VlnCompileFile(second, dir.File("two.mod").c_str(), 0), kVlnFlatOk);
  ASSERT_EQ(VlnLoadProgram(second, dir.File("two.PRG").c_str()), kVlnFlatOk);
  // Both programs run before either variable is checked. If the sessions shared their variables,
  // the second run would have set the first session's x to 2.
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_EQ(VlnRunProgram(second, 0), kVlnFlatOk);

  // Builds the same counted text as the fixture's Evaluate, but for a session given by number; the
  // fixture's helper is tied to its own session.
  auto evaluateIn = [](int32_t s, const std::string& text) {
    std::vector<uint8_t> counted(4 + text.size());
    const int32_t length = static_cast<int32_t>(text.size());
    std::memcpy(counted.data(), &length, 4);
    std::memcpy(counted.data() + 4, text.data(), text.size());
    return VlnEvaluateText(s, 0, nullptr, 0, counted.data());
  };
  EXPECT_EQ(evaluateIn(session, "x = 1"), 0);
  EXPECT_EQ(evaluateIn(second, "x = 2"), 0);
  EXPECT_LT(evaluateIn(second, "onlyOne = 0"), 0);  // not declared there
  // Breakpoints are checked against the program of their own session: one.mod is loaded only in
  // the first, and the breakpoint set in two.mod must not be counted there.
  EXPECT_EQ(VlnAddBreakpoint(second, "one.mod", 1), kVlnFlatUnknownBreakpointModule);
  EXPECT_EQ(VlnAddBreakpoint(second, "two.mod", 1), kVlnFlatOk);
  EXPECT_EQ(VlnGetBreakpointCount(session, "two.mod"), 0);

  // The compiler is freed while its session is still in the list; after Remove the number is
  // refused. The first session keeps its program and its x.
  EXPECT_EQ(VlnFreeCompiler(second), kVlnFlatOk);
  VlnSessionList()->Remove(second);
  EXPECT_EQ(VlnRunProgram(second, 0), kVlnFlatInvalidSession);
  EXPECT_EQ(evaluateIn(session, "x = 1"), 0);
}

TEST_F(FlatCompilerTest, ProceduresAreListedByModule) {
  WriteTestFile(dir.File("Helper.mod"), "procedure Helping\nendproc\nprocedure WithArgs(a: Integer; b: String)\nendproc\n");
  ASSERT_EQ(CompileAndLoad("main.mod",
                           "uses Helper\nprocedure Start\nendproc\nprocedure Twice(n: Integer): Integer\n"
                           "  return n * 2\nendproc\nprocedure Finish\nendproc\n",
                           "main.PRG"),
            kVlnFlatOk);
  struct Case {
    const char* module;
    int32_t count;
    std::vector<std::string> names;
  };
  // By module name, only procedures without parameters and result are listed, so Twice and
  // WithArgs are left out. The empty name lists all five, those of the used module first.
  const std::vector<Case> cases = {
      {"main.mod", 2, {"Start", "Finish"}},
      {"Helper.mod", 1, {"Helping"}},
      {"", 5, {"Helping", "WithArgs", "Start", "Twice", "Finish"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    ASSERT_EQ(VlnGetProcedureCount(session, c.module), c.count);
    std::vector<std::string> names;
    for (int32_t n = 1; n <= c.count; ++n) {
      // VlnFindProcedure turns a position in one module's list, counted from 1, into the number
      // that the name and parameter functions take. Position 0 and the one past the end are
      // refused.
      const int32_t number = VlnFindProcedure(session, c.module, n);
      ASSERT_GT(number, 0);
      char name[64] = {};
      const int32_t length = VlnGetProcedureName(session, number, name, 63);
      EXPECT_EQ(length, static_cast<int32_t>(std::strlen(name)));
      names.push_back(name);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(VlnFindProcedure(session, c.module, c.count + 1), kVlnFlatUnknownProcedure);
    EXPECT_EQ(VlnFindProcedure(session, c.module, 0), kVlnFlatUnknownProcedure);
  }
  EXPECT_EQ(VlnGetProcedureCount(session, "nosuch.mod"), kVlnFlatUnknownModule);
  EXPECT_EQ(VlnFindProcedure(session, "nosuch.mod", 1), kVlnFlatUnknownModule);
  const int32_t withArgs = VlnFindProcedure(session, "", 2);
  char params[64] = {};
  // One code per parameter: "I" an Integer by value, "Result" a String.
  EXPECT_EQ(VlnGetProcedureParams(session, withArgs, params, 63), 7);
  EXPECT_STREQ(params, "IResult");
  char small[3] = {};
  // The return value is the full length, 8 for "WithArgs", even when only two characters and the
  // terminator fit. A caller can use it to choose a larger buffer.
  EXPECT_EQ(VlnGetProcedureName(session, withArgs, small, 2), 8);
  EXPECT_STREQ(small, "Wi");
  // The program has five procedures, so 6 is the first number past the end.
  for (int32_t bad : {0, -1, 6, 1000}) {
    EXPECT_EQ(VlnGetProcedureName(session, bad, params, 63), kVlnFlatUnknownProcedure) << bad;
    EXPECT_EQ(VlnGetProcedureParams(session, bad, params, 63), kVlnFlatUnknownProcedure) << bad;
  }
}

TEST_F(FlatCompilerTest, ProjectsCompileIntoOneProgramWithTheirStatuses) {
  const std::string lib = dir.File("lib");
  std::filesystem::create_directories(lib);
  WriteTestFile(lib + "/Shared.mod", "dim shared: Integer\nshared := 5\n");
  WriteTestFile(dir.File("app.mod"), "dim x: Integer\nuses Shared\nx := shared * 2\n");
  WriteTestFile(dir.File("broken.mod"), "dim y: Integer\ny := (\n");
  struct Case {
    const char* what;
    std::string modules;
    std::string output;
    int16_t status;
  };
  // The last row compiles the same correct module as the first and differs only in its output
  // folder, which does not exist, so its status can only come from writing.
  const std::vector<Case> cases = {
      {"found along the search path", dir.File("app.mod"), dir.File("app.PRG"), kVlnFlatOk},
      {"does not compile", dir.File("broken.mod"), dir.File("broken.PRG"), kVlnFlatCompileFailed},
      {"cannot be written", dir.File("app.mod"), dir.File("no/such/folder/app.PRG"), kVlnFlatWriteFailed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VlnCompileProject(session, c.modules.c_str(), "", "", lib.c_str(), c.output.c_str(), 1), c.status)
        << c.what << ": " << LastError().second;
  ASSERT_EQ(VlnLoadProgram(session, dir.File("app.PRG").c_str()), kVlnFlatOk);
  ASSERT_EQ(VlnRunProgram(session, 0), kVlnFlatOk) << LastError().second;
  // The used module's statements must run before those of app.mod: shared is 5 by the time x :=
  // shared * 2 gives 10.
  EXPECT_EQ(Evaluate("x = 10"), 0);
}

TEST_F(FlatCompilerTest, AbortFromTheDebugHookEndsTheRun) {
  ASSERT_EQ(CompileAndLoad("long.mod", "dim x: Integer\nx := 1\nx := 2\nx := 3\n", "long.PRG"), kVlnFlatOk);
  ASSERT_EQ(VlnAddBreakpoint(session, "long.mod", 3), kVlnFlatOk);
  onDebug = [&](int32_t first) {
    if (first == 0) VlnAbortProgram(session);
  };
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatRunFailed);
  EXPECT_EQ(VlnProgramStopped(session), 1) << "stopped, not failed";
  EXPECT_EQ(Evaluate("x = 1"), 0);
  // The next run starts afresh.
  onDebug = [&](int32_t first) {
    if (first == 0) VlnDebugRun(session);
  };
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_EQ(VlnProgramStopped(session), 0);
  EXPECT_EQ(Evaluate("x = 3"), 0);
  // A pause asked for between runs holds at the next run's first line; a
  // breakpoint set while paused holds in the same run.
  ASSERT_EQ(VlnRemoveBreakpoint(session, "long.mod", 3), kVlnFlatOk);
  ASSERT_EQ(VlnDebugPause(session), kVlnFlatOk);
  std::vector<int32_t> pausedAt;
  onDebug = [&](int32_t first) {
    if (first == 1) {
      char module[32] = {};
      int32_t line = 0;
      VlnGetCurrentPosition(session, module, 31, &line);
      pausedAt.push_back(line);
      if (pausedAt.size() == 1) VlnAddBreakpoint(session, "long.mod", 4);
      return;
    }
    VlnDebugRun(session);
  };
  EXPECT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  EXPECT_EQ(pausedAt, (std::vector<int32_t>{1, 4}));
}

TEST_F(FlatCompilerTest, VariablesListNewestFirstWithTheirValuesAsText) {
  ASSERT_EQ(CompileAndLoad("vars.mod",
                           "dim amount: Integer\ndim title: String\ndim list: Integer[4]\namount := 12\n"
                           "title := 'Tee'\n",
                           "vars.PRG"),
            kVlnFlatOk);
  ASSERT_EQ(VlnRunProgram(session, 0), kVlnFlatOk) << LastError().second;
  const int32_t count = VlnGetVariableCount(session);
  // The session may hold more variables than the three declared here, so only a lower bound is
  // checked. Index 1 is the newest, which keeps the indexes below right whatever older variables
  // there are.
  ASSERT_GE(count, 3);
  struct Case {
    int32_t index;
    const char* name;
    const char* value;
  };
  // An array declared with bound 4 has the elements 0 to 4.
  const std::vector<Case> cases = {{1, "list", "5 items"}, {2, "title", "\"Tee\""}, {3, "amount", "12"}};
  // Names are compared without regard to case, values exactly: a String is shown in quotes and an
  // array as its number of elements.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name[32] = {}, value[32] = {};
    ASSERT_EQ(VlnGetVariable(session, c.index, name, 31, value, 31), kVlnFlatOk);
    EXPECT_STRCASEEQ(name, c.name);
    EXPECT_STREQ(value, c.value);
  }
  char name[32] = {}, value[32] = {};
  // An index outside 1 to count gets the same status as an unknown procedure number.
  for (int32_t bad : {0, -1, count + 1})
    EXPECT_EQ(VlnGetVariable(session, bad, name, 31, value, 31), kVlnFlatUnknownProcedure) << bad;
}

TEST_F(FlatCompilerTest, NullArgumentsAreEmptyTextsAndOutputsAreSkipped) {
  // The calls run in the order written, which matters for "last error": it expects 2, the error of
  // a missing file, so the successful calls after the failed load must not clear it. "variable"
  // succeeds with no program loaded, so index 1 exists even then.
  const std::vector<std::pair<const char*, int32_t>> cases = {
      {"compile file", VlnCompileFile(session, nullptr, 0)},
      {"load", VlnLoadProgram(session, nullptr)},
      {"search paths", VlnSetSearchPaths(session, nullptr)},
      {"evaluate", VlnEvaluateText(session, 0, nullptr, 0, nullptr)},
      {"execute", VlnExecuteText(session, 0, nullptr, 0, nullptr, 0)},
      {"compile error", VlnGetCompileError(session, nullptr, nullptr, nullptr, 10)},
      {"last error", LastErrorCodeWithoutText()},
      {"breakpoint", VlnAddBreakpoint(session, nullptr, 1)},
      {"breakpoint count", VlnGetBreakpointCount(session, nullptr)},
      {"breakpoints", VlnGetBreakpoints(session, nullptr, nullptr, 5)},
      {"position", VlnGetCurrentPosition(session, nullptr, 10, nullptr)},
      {"run error position", VlnGetRunErrorPosition(session, nullptr, 10, nullptr)},
      {"procedures", VlnGetProcedureCount(session, nullptr)},
      {"variable", VlnGetVariable(session, 1, nullptr, 10, nullptr, 10)},
  };
  const std::vector<int32_t> expected = {kVlnFlatCompileFailed,
                                         kVlnFlatRunFailed,
                                         kVlnFlatOk,
                                         kVlnFlatOk,
                                         kVlnFlatOk,
                                         0,
                                         2,
                                         kVlnFlatUnknownBreakpointModule,
                                         0,
                                         0,
                                         kVlnFlatOk,
                                         kVlnFlatOk,
                                         0,
                                         kVlnFlatOk};
  // The two lists are matched by position. A row added to only one of them stops the test here,
  // before the loop could read past the shorter list.
  ASSERT_EQ(cases.size(), expected.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].second, expected[i]) << cases[i].first;
  // A negative length is an empty text.
  const uint8_t negative[] = {0xff, 0xff, 0xff, 0xff};
  // The four bytes read as -1 and no characters follow them, so the length must be turned away
  // before any text is read.
  EXPECT_EQ(VlnEvaluateText(session, 0, nullptr, 0, negative), 0);
}

}  // namespace
