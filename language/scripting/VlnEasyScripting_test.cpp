// The scripting session as the application uses it: opened on a database
// component, programs compiled, loaded and run, statements and expressions
// in a module's context, host classes and objects, the debugger's pause
// with its events, the hooks forwarding to the renderer, failures raised as
// their exception classes with their texts, and several sessions side by
// side.
#include "language/scripting/VlnEasyScripting.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <string>
#include <vector>

#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "language/declarations/VlnMemberDescriptor.h"
#include "language/testsupport/MemberRecords.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/flat/VlnFlatHooks.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// Members are destroyed in reverse order, so the cursor, module and session go before the
// renderer, the database component and the language session that they point at or were built from.
// A new member belongs below everything whose address or number it takes.
class EasyScriptingTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The instance is only configured, not
  // opened, so each test chooses when Open happens. The database name is written in another case
  // than the component's "ProjectDb", and Open finds it all the same.
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    ASSERT_TRUE(customers.Ok());
    module.PrimaryTable = &customers.Table;
    scripting.DatabaseName = "projectdb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Renderer = &renderer;
    module.Scripting = &scripting;
  }
  // The session's compiler goes before its session.
  void TearDown() override { scripting.Close(); }
  // The steps depend on each other: compiling needs the open session and the written file, and
  // loading needs the program the compile produced. LoadProgram is given the source's name, not
  // the program's. module.FileName stays set, so a test can reuse the path afterwards.
  void OpenAndLoad(const std::string& name, const std::string& text) {
    scripting.Open();
    module.FileName = dir.File(name);
    WriteTestFile(module.FileName, text);
    module.Compile();
    scripting.LoadProgram(module.FileName);
  }

  LanguageSession db{false};
  TempDir dir;
  TestDatabase database{"ProjectDb", db.number};
  RecordingRenderer renderer;
  TVlnEasyScripting scripting;
  TVlnEasyModule module;
  CustomerCursor customers{db, {"Anna"}};
};

TEST_F(EasyScriptingTest, OpensOnlyOnAConnectedDatabase) {
  // The last argument makes this component known by name but not connected, which separates the
  // second failure below from an unknown name.
  TestDatabase offline{"Offline", db.number, false};
  struct Case {
    const char* database;
    std::pair<std::string, std::string> raised;
  };
  const std::vector<Case> cases = {
      {"nosuchdb", {"EDatabaseError", "Scripting needs valid database"}},
      {"OFFLINE", {"EDatabaseError", "Scripting needs connected database"}},
  };
  TVlnEasyScripting other;
  // One instance is used for both cases, so the second also shows that a failed Open leaves it
  // closed and able to try again.
  for (const Case& c : cases) {
    other.DatabaseName = c.database;
    EXPECT_EQ(Raised([&] { other.Open(); }), c.raised) << c.database;
    EXPECT_FALSE(other.IsOpen());
    // An instance that is not open answers session number 1 instead of raising.
    EXPECT_EQ(other.GetSessionNo(), 1);
  }
  // A last index of -1 means no member records, so the null pointer is not read. The call is
  // refused because the instance is closed.
  EXPECT_EQ(Raised([&] { other.RegisterClass("Thing", "", -1, nullptr); }),
            (std::pair<std::string, std::string>{"Exception", "EasyScripting not open"}));
  scripting.Open();
  EXPECT_TRUE(scripting.IsOpen());
  EXPECT_EQ(scripting.GetSessionNo(), db.number);
  EXPECT_EQ(TVlnEasyScripting::HookReceiver(), &scripting);
  scripting.Close();
  EXPECT_FALSE(scripting.IsOpen());
}

TEST_F(EasyScriptingTest, ProgramPrintOutputReachesTheRendererPageByPage) {
  scripting.Open();
  // The font definition and its selection are commands and print nothing, so four lines of text
  // remain. At 12 units a line, three of them fit on a page (0, 12 and 24) and "Fourth" opens the
  // second page. The letters "bu" give style 5: bold 1 plus underline 4.
  WriteTestFile(dir.File("letter.job"), "Hello\n.font big = Courier, 14, bu\n.setfont big\nWorld\nThird\nFourth\n");
  scripting.CompileFile(nullptr, dir.File("letter.job"));
  scripting.LoadProgram(dir.File("letter.job"));
  // RunJob pauses at the first line and calls this handler while it stays paused. Without the
  // DebugRun call the job would not go on to print.
  scripting.OnDebugMessageLoop = [&] { scripting.DebugRun(); };
  scripting.RunJob(&customers.Table, false, dir.File("letter.job"));
  const std::vector<std::string> expected = {
      "begin doc", "begin page", "font Arial", "size 10", "style 0",
      "move 0,0", "text Hello",
      "font Courier", "size 14", "style 5",
      "move 0,12", "text World", "move 0,24", "text Third", "end page",
      // A new page starts with the font in force.
      "begin page", "font Courier", "size 14", "style 5", "move 0,0", "text Fourth", "end page", "end doc"};
  EXPECT_EQ(renderer.Drawn(), expected);
  EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);

  // A module's own renderer takes the output for its run only.
  RecordingRenderer own;
  // The session still points at the fixture's renderer here. The module puts its own in place for
  // the run and restores the session's pointer afterwards, which the last check of this test
  // reads.
  module.Renderer = &own;
  module.FileName = dir.File("letter.job");
  renderer.Events.clear();
  module.Run(false);
  EXPECT_TRUE(renderer.Events.empty());
  EXPECT_EQ(own.Drawn().front(), "begin doc");
  EXPECT_EQ(scripting.Renderer, &renderer);
}

TEST_F(EasyScriptingTest, CompileAndRunFailuresRaiseTheirExceptionClasses) {
  scripting.Open();
  module.FileName = dir.File("broken.mod");
  WriteTestFile(module.FileName, "dim x: Integer\nx := (1 +\n");
  const auto compile = Raised([&] { module.Compile(); });
  EXPECT_EQ(compile.first, "EEasyCompiler");
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // message starts with this text.
  EXPECT_EQ(compile.second.rfind("Fehler beim Kompilieren (61) beim Übersetzen von ", 0), 0u) << compile.second;
  EXPECT_NE(compile.second.find("broken.mod in Zeile 2, Spalte "), std::string::npos) << compile.second;
  EXPECT_NE(compile.second.find("\r\nUrsache: "), std::string::npos) << compile.second;

  // A program that cannot be read is neither a compile nor a run error, so it arrives as the
  // database exception with the action and file name as its context.
  const auto missing = Raised([&] { scripting.LoadProgram(dir.File("none.mod")); });
  EXPECT_EQ(missing.first, "EVorlaneDBError");
  EXPECT_EQ(missing.second.rfind("Error while reading program " + dir.File("none.mod") +
                                 ": Fehler beim Ausführen des Programms. ", 0),
            0u)
      << missing.second;
  EXPECT_FALSE(scripting.ProgramLoaded());

  // The same file is overwritten with a source that compiles. This is also why UseUnits("broken")
  // succeeds in the cases below, in spite of the name.
  WriteTestFile(module.FileName, "dim x: Integer\nx := 1\n");
  module.Compile();
  // Execute breaks at its first line; the application lets it go on.
  scripting.OnDebugMessageLoop = [&] { scripting.DebugRun(); };
  scripting.LoadProgram(module.FileName);
  EXPECT_TRUE(scripting.ProgramLoaded());
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string raised;
    std::string begins;
  };
  // The cases share one loaded program and run in order. An empty class name means that no
  // exception is expected. The first case sets x to 5, and the failing assignments after it must
  // leave that value alone, as the evaluation after the loop checks.
  const std::vector<Case> cases = {
      {"statement runs", [&] { scripting.ExecuteStatement(0, "x := 5", &module); }, "", ""},
      {"statement fails", [&] { scripting.ExecuteStatement(0, "x := 1 div 0", &module); }, "EEasyRuntime",
       "Ungültiger Ausdruck beim Ausführen der Anweisung:\r\n"},
      {"statement does not compile", [&] { scripting.ExecuteStatement(0, "x := (", &module); }, "EEasyCompiler", ""},
      {"execute fails", [&] { scripting.Execute(0, "x := 1 div 0", &module); }, "EEasyRuntime", ""},
      {"units", [&] { scripting.UseUnits("broken"); }, "", ""},
      {"unknown unit", [&] { scripting.UseUnits("nothere"); }, "EVorlaneDBError",
       "Cannot access units \"nothere\": Modul kann nicht geöffnet werden. "},
  };
  for (const Case& c : cases) {
    const auto [raised, message] = Raised(c.call);
    EXPECT_EQ(raised, c.raised) << c.what << ": " << message;
    // An empty beginning matches at position 0 of every string, so cases without a text check the
    // exception class only.
    EXPECT_EQ(message.rfind(c.begins, 0), 0u) << c.what << ": " << message;
  }
  // Several of the runs above ended in an exception, so this checks that the state is put back on
  // the failing exits too. A state left behind would make the next run be refused.
  EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);
  TVlnVariant value;
  // The expression is evaluated without a module, since a program variable needs no table handles.
  // The 5 comes from the first case, not from the source's own x := 1.
  scripting.Evaluate(0, "x", value, nullptr);
  EXPECT_EQ(value.VType, ValueType::Integer);
  EXPECT_EQ(value.Num, 5);
  EXPECT_EQ(scripting.UnloadProgram(), 0);
  EXPECT_FALSE(scripting.ProgramLoaded());
}

// Every failed compile shares the flat status; the session's own error
// number says which error it was, and the exceptions carry it (the error
// dialog's caption and help topic are made from it).
TEST_F(EasyScriptingTest, ErrorsCarryTheSessionsErrorNumberBesideTheStatus) {
  scripting.Open();
  struct Case {
    const char* source;
    int number;
  };
  // The two sources fail for different reasons, an undeclared name and an unclosed bracket, so
  // they share the flat status but must differ in the session's number.
  const std::vector<Case> cases = {
      {"dim x: Integer\nx := Unbekannt\n", 50},
      {"dim x: Integer\nx := (1 +\n", 41},
  };
  for (const Case& c : cases) {
    module.FileName = dir.File("numbered.mod");
    WriteTestFile(module.FileName, c.source);
    // A plain try block is used because the helper Raised yields only the class and the text,
    // while the number fields of the exception are needed here. ADD_FAILURE catches the case that
    // nothing was raised.
    try {
      module.Compile();
      ADD_FAILURE() << c.source << " compiled";
    } catch (const EEasyCompiler& e) {
      EXPECT_EQ(e.ErrorNumber, kVlnFlatCompileFailed) << c.source;
      // The number is compared without its sign, so the test does not depend on whether the
      // session reports it as negative.
      EXPECT_EQ(std::abs(e.LastErrorNumber), c.number) << c.source;
    }
  }
  // The array is declared with 2, so index 7 is out of range. The failing assignment is the third
  // line of the file, which is the line expected for the call of Setze(7).
  WriteTestFile(module.FileName, "dim a: Integer[2]\nprocedure Setze(i: Integer)\n  a[i] := 1\nendproc\n");
  module.Compile();
  scripting.OnDebugMessageLoop = [&] { scripting.DebugRun(); };
  scripting.LoadProgram(module.FileName);
  // A run-time error stands where the run failed: the procedure's line in
  // its module, or nowhere for the statement's own text.
  struct RunCase {
    const char* statement;
    std::string module;
    int line;
  };
  for (const RunCase& c : std::vector<RunCase>{{"Setze(7)", "numbered.mod", 3}, {"a[7] := 1", "", 0}}) {
    try {
      scripting.ExecuteStatement(0, c.statement, &module);
      ADD_FAILURE() << c.statement << " ran";
    } catch (const EEasyRuntime& e) {
      EXPECT_NE(e.LastErrorNumber, 0) << c.statement;
      // The two numbers must differ even when signs are ignored; otherwise the exception would
      // merely repeat the status of the flat call.
      EXPECT_NE(std::abs(e.LastErrorNumber), std::abs(e.ErrorNumber)) << c.statement;
      EXPECT_EQ(e.ModuleFileName, c.module) << c.statement;
      EXPECT_EQ(e.Line, c.line) << c.statement;
    }
  }
}

// The runtime loads a program that another process compiled: its session
// never compiled anything, and its statements still run from their first
// line.
TEST_F(EasyScriptingTest, StatementsRunInASessionThatOnlyLoadedItsProgram) {
  OpenAndLoad("Loaded.mod", "dim x: Integer\nprocedure Setze\n  x := 7\nendproc\n");
  // The compiling instance is closed before another opens on the same database, so the second has
  // only the program file to work from. TearDown closes this instance again, so Close must accept
  // one that is already closed.
  scripting.Close();
  TVlnEasyScripting loading;
  loading.DatabaseName = "projectdb";
  loading.SearchPaths = dir.Path().string();
  loading.Open();
  loading.LoadProgram(module.FileName);
  TVlnEasyModule loaded;
  loaded.Scripting = &loading;
  loaded.FileName = module.FileName;
  // The first statement assigns directly and the second calls a procedure of the loaded program.
  // The values 5 and 7 differ, so the second evaluation cannot pass on the result of the first.
  loaded.ExecuteStatement(0, "x := 5");
  TVlnVariant value;
  loading.Evaluate(0, "x", value, &loaded);
  EXPECT_EQ(value.Num, 5);
  loaded.ExecuteStatement(0, "Setze");
  loading.Evaluate(0, "x", value, &loaded);
  EXPECT_EQ(value.Num, 7);
  loading.Close();
}

TEST_F(EasyScriptingTest, LoadProgramTakesTheProgramNameOfItsSource) {
  scripting.Open();
  WriteTestFile(dir.File("Caps.mod"), "dim c: Integer\nc := 3\n");
  WriteTestFile(dir.File("job.job"), "Text\n");
  scripting.CompileFile(nullptr, dir.File("Caps.mod"));
  scripting.CompileFile(nullptr, dir.File("job.job"));
  struct Case {
    std::string source;
    bool loads;
  };
  // The extensions of modules and jobs are recognised in capitals too and lead to the compiled
  // program. Caps.txt is taken as the program's own name, and no such file was written, so it
  // fails.
  const std::vector<Case> cases = {
      {dir.File("Caps.MOD"), true},  // extension written in capitals
      {dir.File("job.JOB"), true},
      {dir.File("Caps.PRG"), true},  // any other extension: the name itself
      {dir.File("Caps.txt"), false},
  };
  for (const Case& c : cases) {
    const auto raised = Raised([&] { scripting.LoadProgram(c.source); });
    EXPECT_EQ(raised.first.empty(), c.loads) << c.source << ": " << raised.second;
    // Unloading after each success makes the next case start without a program, so a load that did
    // nothing could not pass for a success.
    if (c.loads) scripting.UnloadProgram();
  }
}

TEST_F(EasyScriptingTest, DebuggerPausesWithItsEventsAndRefusesASecondRun) {
  OpenAndLoad("dbg.mod", "dim x: Integer\nx := 1\nx := 2\nx := 3\n");
  scripting.AddBreakpoint("dbg.mod", 3);
  std::vector<std::string> seen;
  std::string refused;
  scripting.OnDebugPaused = [&] {
    seen.push_back("paused " + scripting.CurrentModuleName() + ":" + std::to_string(scripting.CurrentLineNo()));
  };
  // At each pause a second run is attempted from inside the first. The refusal must leave the
  // outer run paused and intact, since DebugRun then continues it. The trace would change if the
  // refused call had reset the state.
  scripting.OnDebugMessageLoop = [&] {
    seen.push_back(scripting.DebugState() == TEasyDebugState::edsPaused ? "loop paused" : "loop?");
    refused = Raised([&] { scripting.Execute(0, "x := 9", nullptr); }).second;
    scripting.DebugRun();
  };
  scripting.RunJob(&customers.Table, false, module.FileName);
  // Paused at the first line, then at the breakpoint.
  const std::vector<std::string> expected = {"paused dbg.mod:1", "loop paused", "paused dbg.mod:3", "loop paused"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(refused, "Debug mode already active");
  EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);
  // Variables stay readable after the run has ended, because the program is still loaded. The
  // value is 3 from the last line, so the run did go on past the breakpoint.
  ASSERT_GE(scripting.GetVariableCount(), 1);
  std::string name, value;
  scripting.GetVariable(0, name, value);
  EXPECT_STRCASEEQ(name.c_str(), "x");
  EXPECT_EQ(value, "3");
  // The module loads the session's breakpoints on request, so it is asked again after the removal
  // before its count is read.
  module.LoadBreakpoints();
  ASSERT_EQ(module.GetBreakpointCount(), 1);
  EXPECT_EQ(module.GetBreakpointLine(0), 3);
  scripting.RemoveBreakpoint("dbg.mod", 3);
  module.LoadBreakpoints();
  EXPECT_EQ(module.GetBreakpointCount(), 0);
  // Stopping ends the run without an error; without a table nothing runs,
  // which stays an error after a stopped run.
  scripting.OnDebugMessageLoop = [&] { scripting.DebugStop(); };
  EXPECT_EQ(Raised([&] { scripting.RunJob(&customers.Table, false, module.FileName); }).first, "");
  EXPECT_EQ(Raised([&] { scripting.RunJob(nullptr, false, module.FileName); }).first, "EEasyRuntime");
  EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);
}

TEST_F(EasyScriptingTest, HostObjectsAnswerThroughTheirHandlers) {
  scripting.Open();
  const std::vector<uint8_t> bytes = MemberRecords(
      {MemberDescriptor(1, "Title", "", "", 1, "Integer", "The caption"), MemberDescriptor(2, "Close", "", "", 0, "", "")});
  // The third argument is the index of the last record, not the count: 1 stands for the two
  // records built above. A count passed here would read past the end of the bytes.
  const int32_t id = scripting.RegisterClass("AppWindow", "", 1, bytes.data());
  ASSERT_GE(id, 1000);
  const auto twice = Raised([&] { scripting.RegisterClass("AppWindow", "", 1, bytes.data()); });
  EXPECT_EQ(twice.first, "EVorlaneDBError");
  EXPECT_EQ(twice.second.rfind("Registering easy class AppWindow: Unspezifizierter Fehler", 0), 0u) << twice.second;

  std::vector<std::string> calls;
  // The handler writes a property's value into slot 0 of the frame, while the result cell carries
  // 0 for success. Title therefore reads as 640, and Title * 2 below gives 1280. The handler holds
  // calls by reference, so the object must be unregistered before that vector goes.
  const int32_t object = scripting.RegisterObject(
      "AppWindow", [&](int32_t kind, int32_t member, int16_t& result, TUserStackBuilder* frame, bool) {
        calls.push_back(std::to_string(kind) + ":" + std::to_string(member));
        if (kind == 233 && frame != nullptr && frame->Entry(0) != nullptr) frame->Entry(0)->Integer = 640;
        result = 0;
      });
  ASSERT_GT(object, 0);
  TVlnVariant value;
  // The object's handle is the context of the expression, which is what lets the bare name Title
  // find the member of the host object.
  scripting.Evaluate(object, "Title * 2", value, nullptr);
  EXPECT_EQ(value.Num, 1280);
  EXPECT_TRUE(scripting.EvaluateCondition(object, "Title = 640", nullptr));
  EXPECT_FALSE(scripting.EvaluateCondition(object, "Title > 640", nullptr));
  ASSERT_FALSE(calls.empty());
  // The entry is the access kind and the member number: 233 for a property read and 1 from Title's
  // record. Only the first is compared, so the number of reads for the three expressions is left
  // open.
  EXPECT_EQ(calls.front(), "233:1");

  // An object whose reference is gone is answered with 0, its handler not
  // called.
  calls.clear();
  // This handle was not registered by the test. The next call uses one whose reference has just
  // been removed; both end in the same answer of 0.
  EXPECT_EQ(scripting.CallHostObject(object + 100, 233, 1, 1, nullptr), 0);
  scripting.UnregisterObject(object);
  EXPECT_EQ(scripting.CallHostObject(object, 233, 1, 1, nullptr), 0);
  EXPECT_TRUE(calls.empty());
  const auto unknown = Raised([&] { scripting.RegisterObject("NoSuchClass", nullptr); });
  EXPECT_EQ(unknown.second.rfind("Registering easy object for class NoSuchClass: ", 0), 0u) << unknown.second;
  EXPECT_EQ(scripting.UnregisterClass("AppWindow"), 0);
}

TEST_F(EasyScriptingTest, HostMembersAreCalledByTheNumbersOfTheirRecords) {
  scripting.Open();
  // Numbers with a gap and far from the members' places, and a class that
  // derives from another: each call reaches the handler under the number
  // its record carries.
  const std::vector<uint8_t> base =
      MemberRecords({MemberDescriptor(1001, "Close", "", "", 0, "", ""), MemberDescriptor(1201, "Rows", "", "", 1, "Integer", "")});
  const std::vector<uint8_t> own =
      MemberRecords({MemberDescriptor(1, "First", "", "", 1, "Integer", ""), MemberDescriptor(50, "Fifty", "", "", 1, "Integer", "")});
  // The base class is registered first, because the derived class names it as its ancestor.
  ASSERT_GT(scripting.RegisterClass("BaseWindow", "", 1, base.data()), 0);
  ASSERT_GT(scripting.RegisterClass("OwnWindow", "BaseWindow", 1, own.data()), 0);
  std::vector<int32_t> called;
  const int32_t object = scripting.RegisterObject(
      "OwnWindow", [&](int32_t, int32_t member, int16_t& result, TUserStackBuilder* frame, bool) {
        called.push_back(member);
        // The handler answers with the member number it was given, so the value of the expression
        // shows which member was reached.
        if (frame != nullptr && frame->Entry(0) != nullptr) frame->Entry(0)->Integer = member;
        result = 0;
      });
  TVlnVariant value;
  for (const char* text : {"Fifty", "First", "Rows"}) {
    scripting.Evaluate(object, text, value, nullptr);
    EXPECT_EQ(value.Num, called.back()) << text;
  }
  // Rows is found through the ancestor and keeps the number 1201 of the base class's record. The
  // exact list also requires one handler call for each expression.
  EXPECT_EQ(called, (std::vector<int32_t>{50, 1, 1201}));
  // Removal runs against the order of registration: the object, then its class, then the ancestor.
  scripting.UnregisterObject(object);
  scripting.UnregisterClass("OwnWindow");
  scripting.UnregisterClass("BaseWindow");
}

TEST_F(EasyScriptingTest, HooksForwardToTheRenderer) {
  scripting.Open();
  // The hooks are taken from the process-wide set and called directly, so the forwarding is tested
  // without a program running.
  TVlnFlatHookSet& hooks = VlnFlatHooks();
  ASSERT_NE(hooks.DrawImage, nullptr);
  const uint8_t picture[] = {1, 2, 3, 4};
  struct Case {
    int32_t code;
    bool drawn;
  };
  // 1 bitmap, 4 metafile, 5 GIF, 6 JPEG; 2 (PCX) and others draw nothing.
  for (const Case& c : std::vector<Case>{{1, true}, {2, false}, {4, true}, {5, true}, {6, true}, {0, false}, {7, false}}) {
    renderer.Events.clear();
    hooks.DrawImage(picture, 4, c.code, 10, 20, 30, 40);
    const std::vector<std::string> expected =
        c.drawn ? std::vector<std::string>{"move 10,20", "picture " + std::to_string(c.code) + " 4 30x40"}
                : std::vector<std::string>{};
    EXPECT_EQ(renderer.Events, expected) << c.code;
  }
  // The position is set before the picture is attempted, so a failing picture still leaves its
  // move in the events, and the failure does not reach the caller.
  renderer.FailPictures = true;
  renderer.Events.clear();
  hooks.DrawImage(picture, 4, 5, 1, 2, 3, 4);  // a picture that fails is left out
  EXPECT_EQ(renderer.Events, std::vector<std::string>{"move 1,2"});

  int32_t x = 0, y = 0, w = 0, h = 0;
  hooks.Resolution(&x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(600, 1200));
  const uint16_t text[] = {'a', 'b', 'c', 0};
  // The length argument counts, not the terminating zero: only "ab" is measured, giving 16, and
  // the "c" is left out.
  hooks.TextExtent(text, 2, &w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(16, 12));
  renderer.Events.clear();
  // The flags are italic, bold and underline in that order, and the style is a sum of bold 1,
  // italic 2 and underline 4. Here that is 2 + 4 = 6; Bold(1) then makes it 7 and Italic(0) leaves
  // 5. Bold and Italic send only the style, not the name or size again.
  hooks.SetFont("Times", 12, 1, 0, 1);
  hooks.Bold(1);
  hooks.Italic(0);
  hooks.LineTo(5, 6);
  const std::vector<std::string> fonts = {"font Times", "size 12", "style 6", "style 7", "style 5", "line 5,6"};
  EXPECT_EQ(renderer.Events, fonts);
  // The renderer is looked up at each call, so clearing the pointer takes effect at once. Without
  // one the resolution falls back to 300 by 300 and the page calls still report success, so a
  // program can run with no output.
  scripting.Renderer = nullptr;
  hooks.Resolution(&x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(300, 300));
  EXPECT_EQ(hooks.BeginDocument(), 0);
  EXPECT_EQ(hooks.EndPage(), 0);
}

TEST_F(EasyScriptingTest, DestroyingTheReceiverRemovesThePrintHooks) {
  {
    // The inner block ends the second instance while the first is still open. The hooks do not go
    // back to the first: the receiver becomes null and the print hooks are removed.
    TVlnEasyScripting second;
    second.DatabaseName = "ProjectDb";
    scripting.Open();
    second.Open();  // the hooks now reach the second instance
    EXPECT_EQ(TVlnEasyScripting::HookReceiver(), &second);
  }
  EXPECT_EQ(TVlnEasyScripting::HookReceiver(), nullptr);
  EXPECT_EQ(VlnFlatHooks().BeginDocument, nullptr);
  EXPECT_EQ(VlnFlatHooks().TextOut, nullptr);
  EXPECT_EQ(VlnFlatHooks().SetFont, nullptr);
}

TEST_F(EasyScriptingTest, SessionsKeepTheirOwnProgramsAndVariables) {
  // The second session gets its own folder and number. It is declared before the component and the
  // instance that use it, so it outlives both.
  ExtraSession extra(dir.File("second-db"));
  ASSERT_TRUE(extra.ok);
  TestDatabase secondDb{"SecondDb", extra.number};
  TVlnEasyScripting second;
  second.DatabaseName = "SecondDb";
  OpenAndLoad("one.mod", "dim x: Integer\ndim onlyOne: Integer\nx := 1\n");
  second.Open();
  WriteTestFile(dir.File("two.mod"), "dim x: Integer\nx := 2\n");
  second.CompileFile(nullptr, dir.File("two.mod"));
  second.LoadProgram(dir.File("two.mod"));
  // Both programs have a variable x, and the statements run in alternate sessions before either
  // value is read. If the sessions shared storage, the later x := 10 would overwrite the 20.
  second.ExecuteStatement(0, "x := 20", nullptr);
  scripting.ExecuteStatement(0, "x := 10", nullptr);
  TVlnVariant one, two;
  scripting.Evaluate(0, "x", one, nullptr);
  second.Evaluate(0, "x", two, nullptr);
  EXPECT_EQ(one.Num, 10);
  EXPECT_EQ(two.Num, 20);
  const auto unseen = Raised([&] { second.Evaluate(0, "onlyOne", two, nullptr); });
  EXPECT_EQ(unseen.first, "EVorlaneDBError");
  EXPECT_EQ(unseen.second.rfind("Ausdruck \"onlyOne\" auswerten: Ungültiger Ausdruck", 0), 0u) << unseen.second;

  // Unloading takes away the program of the component's own session only.
  EXPECT_EQ(second.UnloadProgram(), 0);
  // onlyOne is declared but not assigned, so it counts as 0 and the sum is 10. The expression
  // needs both variables, so it also shows that the first program is still complete.
  scripting.Evaluate(0, "onlyOne + x", one, nullptr);
  EXPECT_EQ(one.Num, 10);
  // The instance is closed before the compiler with its session number is freed, and both happen
  // while the extra session still exists.
  second.Close();
  VlnFreeCompiler(extra.number);
}

TEST_F(EasyScriptingTest, ProgramNeededIsAskedOnceWhenNoneIsLoaded) {
  scripting.Open();
  WriteTestFile(dir.File("lazy.mod"), "procedure Start\nendproc\n");
  scripting.CompileFile(nullptr, dir.File("lazy.mod"));
  int asked = 0;
  scripting.OnProgramNeeded = [&](TVlnEasyScripting& sender, bool& loaded) {
    ++asked;
    EXPECT_EQ(&sender, &scripting);
    EXPECT_FALSE(loaded);
    // The first request is declined by leaving the flag false. The second loads the program from
    // inside the event and sets the flag, which tells the caller to carry on with it.
    if (asked > 1) {
      sender.LoadProgram(dir.File("lazy.mod"));
      loaded = true;
    }
  };
  module.FileName = dir.File("lazy.mod");
  module.NeedProgram();  // declined: asked once, no loop
  EXPECT_EQ(asked, 1);
  // Counting the procedures needs a program, and none was loaded by the declined request, so this
  // call asks a second time. The name read afterwards finds the program loaded and does not ask
  // again.
  EXPECT_EQ(module.GetProcedureCount(), 1);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(module.GetProcedureName(0), "Start");
  EXPECT_EQ(asked, 2);
}

}  // namespace

namespace {

// Compiling the project announces every registered module once, in the
// order they were registered, before the compiler runs: a module that fails
// to compile has been announced all the same.
TEST_F(EasyScriptingTest, CompileProjectAnnouncesEachRegisteredModuleFirst) {
  scripting.Open();
  WriteTestFile(dir.File("eins.mod"), "dim a: Integer\na := 1\n");
  // The open bracket makes the second module fail, so the project's compile raises. The first
  // module is correct, which keeps the failure tied to this one.
  WriteTestFile(dir.File("zwei.mod"), "dim b: Integer\nb := (\n");
  scripting.AddProjectModule("Kunden", "", dir.File("eins.mod"));
  scripting.AddProjectModule("Kunden", "", dir.File("zwei.mod"));
  std::vector<std::string> announced;
  scripting.OnBeforeCompileModule = [&](TVlnEasyScripting& sender, const std::string& name) {
    EXPECT_EQ(&sender, &scripting);
    announced.push_back(name);
  };
  const auto raised = Raised([&] { scripting.CompileProject(dir.File("projekt.prg")); });
  EXPECT_EQ(raised.first, "EEasyCompiler") << raised.second;
  EXPECT_EQ(announced, (std::vector<std::string>{dir.File("eins.mod"), dir.File("zwei.mod")}));

  announced.clear();
  // The event handler stays in place, so an empty list shows that no module is registered any
  // more. Compiling a project without modules is not an error.
  scripting.ClearProjectModules();
  scripting.CompileProject(dir.File("leer.prg"));
  EXPECT_TRUE(announced.empty());
}

}  // namespace
