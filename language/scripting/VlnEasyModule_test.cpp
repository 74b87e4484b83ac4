// The script module as the application's windows use it: its source text,
// its table handles and the unsaved edits of its window's tables, checks and
// evaluations in its context with their exceptions, procedures, breakpoints
// and class members for the editors, and its own renderer for one run.
#include "language/scripting/VlnEasyModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "language/declarations/VlnMemberDescriptor.h"
#include "language/testsupport/MemberRecords.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// Runs the script module against a real language session with a customer table of three records,
// Anna, Bert and Carl. The fixture opens one scripting session and connects the module to it, with
// the table's cursor as the module's only handle. The tests then call the module as a window would
// and compare results, exception classes and message beginnings, taken through Raised. Recording
// renderers show which renderer a run drew on, and the debug callbacks stand in for the user at a
// breakpoint.
class EasyModuleTest : public ::testing::Test {
 protected:
  // The database name and search paths must be in place before Open, which looks the database up
  // by name and hands the paths to the language.
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    ASSERT_TRUE(customers.Ok());
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Renderer = &renderer;
    // Lets a paused program run on at once, so a test that does not replace this callback is not
    // held at a pause.
    scripting.OnDebugMessageLoop = [&] { scripting.DebugRun(); };
    scripting.Open();
    module.Scripting = &scripting;
    module.FileName = dir.File("kunden.mod");
    module.PrimaryTable = &table;
    module.AddTableHandle(cursor);
  }
  void TearDown() override { scripting.Close(); }

  // Declaration order matters: the database and the cursor are built on db. Destruction goes the
  // other way, so scripting, whose destructor takes its hooks off, is gone before the renderer and
  // the database it points to.
  LanguageSession db{false};
  TempDir dir;
  TestDatabase database{"ProjectDb", db.number};
  RecordingRenderer renderer;
  TVlnEasyScripting scripting;
  TVlnEasyModule module;
  CustomerCursor customers{db, {"Anna", "Bert", "Carl"}};
  TestTable& table = customers.Table;
  const int slot = customers.slot;
  const int16_t cursor = customers.cursor;
};

TEST_F(EasyModuleTest, SourceTextIsReadSavedAndCompiled) {
  EXPECT_TRUE(module.ModuleText().empty());
  EXPECT_FALSE(std::filesystem::exists(module.FileName));  // reading makes no file
  TVlnEasyModule unnamed;
  unnamed.Scripting = &scripting;
  // The missing name is refused before anything is written or compiled.
  EXPECT_EQ(Raised([&] { unnamed.SetModuleText({"x := 1"}); }),
            (std::pair<std::string, std::string>{"EEasyModule", "You must set a file name before modifying the text."}));
  module.SetModuleText({"dim total: Integer", "procedure Start", "  total := 1", "endproc",
                        "procedure Add(n: Integer)", "  total := total + n", "endproc", "procedure Finish", "endproc"});
  // The compiler writes its extension in capitals, and the file's presence shows that saving also
  // compiled.
  EXPECT_TRUE(std::filesystem::exists(dir.File("kunden.PRG")));
  // Nine lines were saved, each closed by CRLF; the last CRLF must not come back as an empty tenth
  // line.
  EXPECT_EQ(module.ModuleText().size(), 9u);
  EXPECT_EQ(module.ModuleText()[1], "procedure Start");
  // The open parenthesis stands in the second line, and the message has to name both the module
  // file and that line.
  const auto broken = Raised([&] { module.SetModuleText({"dim y: Integer", "y := ("}); });
  EXPECT_EQ(broken.first, "EEasyCompiler");
  EXPECT_NE(broken.second.find("kunden.mod in Zeile 2"), std::string::npos) << broken.second;
}

TEST_F(EasyModuleTest, ProceduresAreListedForTheEditor) {
  WriteTestFile(module.FileName, "procedure Start\nendproc\nprocedure Add(n: Integer; s: String)\nendproc\n"
                                 "procedure Finish\nendproc\n");
  module.Compile();
  // Nothing has loaded the program yet, so the first GetProcedureCount reaches this handler
  // through NeedProgram. Setting loaded keeps the later calls from asking again.
  scripting.OnProgramNeeded = [&](TVlnEasyScripting& sender, bool& loaded) {
    sender.LoadProgram(module.FileName);
    loaded = true;
  };
  // The file holds three procedures, but Add takes parameters and is not counted, which makes
  // Finish number 1 below.
  ASSERT_EQ(module.GetProcedureCount(), 2);  // those a user can start
  EXPECT_EQ(module.GetProcedureName(0), "Start");
  EXPECT_EQ(module.GetProcedureName(1), "Finish");
  EXPECT_EQ(module.GetProcedureParameters(0), "");
  // Index 2 is one past the last procedure, as the count is 2; the language is asked for number 3.
  const auto beyond = Raised([&] { module.GetProcedureName(2); });
  EXPECT_EQ(beyond.first, "EVorlaneDBError");
  EXPECT_EQ(beyond.second.rfind("Retrieving procedure name: Der Bezeichner ist kein gültiger VorlaneDB Bezeichner", 0),
            0u)
      << beyond.second;
  // Index -1 becomes number 0 for the language, and the message must carry the context for
  // parameters, not the one for names.
  const auto parameters = Raised([&] { module.GetProcedureParameters(-1); });
  EXPECT_EQ(parameters.second.rfind("Retrieving procedure parameters: ", 0), 0u) << parameters.second;
}

TEST_F(EasyModuleTest, ConditionsAndExpressionsSeeTheModulesTables) {
  // No window table is listed yet, so the conditions are judged on the record where the cursor is
  // put by hand.
  ASSERT_EQ(VlnGetCursor(cursor)->GoToRecord(2), 2);
  EXPECT_TRUE(module.EvaluateCondition(0, "Name = 'Bert'"));
  EXPECT_FALSE(module.EvaluateCondition(0, "Name = 'Anna'"));
  TVlnVariant value;
  module.Evaluate(0, "Name + '!'", value);
  EXPECT_EQ(value.Str, u"Bert!");
  module.Evaluate(0, "Nr * 10", value);
  EXPECT_EQ(value.VType, ValueType::Integer);

  // The window's table shows another record, being edited: the language
  // sees that record with its unsaved change.
  table.RecordNo = 3;
  table.IsEditing = true;
  TVlnCursor* c = VlnGetCursor(cursor);
  // SyncTables passes on a buffer only if it holds a whole record, so it is sized from the cursor.
  table.Buffer.assign(static_cast<size_t>(c->GetRecordSize()), 0);
  ASSERT_EQ(c->GoToRecord(3), 3);
  ASSERT_EQ(c->GetRecord(table.Buffer.data()), 0);
  // The change goes into the window's buffer alone; the stored record 3 still reads Carl.
  c->GetRelation()->PutStringOf(table.Buffer.data(), 2, "Cora", false);
  // Moves the cursor away, so the next condition can hold only if the module itself moves it to
  // record 3 and hands over the buffer.
  ASSERT_EQ(c->GoToRecord(1), 1);
  module.OwnerTables = {&table};
  EXPECT_TRUE(module.EvaluateCondition(0, "Name = 'Cora'"));
  EXPECT_EQ(c->GetRecordNo(), 3);

  // An empty raised means that no exception is expected, and an empty begins accepts any message.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string raised;
    std::string begins;
  };
  const std::vector<Case> cases = {
      {"good condition", [&] { module.CheckCondition(0, "Name = 'x'"); }, "", ""},
      {"good expression", [&] { module.CheckExpression(0, "Name + 'x'"); }, "", ""},
      {"condition that does not compile", [&] { module.CheckCondition(0, "Name = ("); }, "EVorlaneDBError",
       "Prüfen der Bedingung: Ungültige Suchbedingung"},
      {"evaluated condition that does not compile", [&] { module.EvaluateCondition(0, "Nosuch = 1"); },
       "EVorlaneDBExpressionError", ""},
      {"value that does not compile", [&] { module.Evaluate(0, "Name + (", value); }, "EVorlaneDBError",
       "Ausdruck \"Name + (\" auswerten: Ungültiger Ausdruck"},
      {"value that cannot be computed", [&] { module.Evaluate(0, "Name +", value); }, "EVorlaneDBExpressionError",
       "Ungültiger Ausdruck\r\nName +\r\nHinter\r\n"},
  };
  for (const Case& c : cases) {
    const auto [raised, message] = Raised(c.call);
    EXPECT_EQ(raised, c.raised) << c.what << ": " << message;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(message.rfind(c.begins, 0), 0u) << c.what << ": " << message;
  }
  // A module whose table handle is no cursor any more.
  TVlnEasyModule stale;
  stale.Scripting = &scripting;
  // The handle names no open cursor; the check must report that as the table's fault and not as an
  // error in the text, which is valid.
  stale.AddTableHandle(250);
  const auto invalid = Raised([&] { stale.CheckCondition(0, "1 = 1"); });
  EXPECT_EQ(invalid.second.rfind("Prüfen der Bedingung: Der Handle der Tabelle ist ungültig", 0), 0u)
      << invalid.second;
}

// A refused expression carries the failed check's status with its message
// and the engine's reason, never "no error".
TEST_F(EasyModuleTest, ARefusedExpressionSaysWhyItIsRefused) {
  struct Case {
    const char* what;
    const char* expression;
    int reason;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unknown name", "Nosuch + 1", 50,
       "Ungültiger Ausdruck\r\nNosuch + 1\r\nHinter\r\nNo\r\nUnbekannter Bezeichner \"Nosuch\""},
      {"syntax error", "Name + (", 41,
       "Ungültiger Ausdruck\r\nName + (\r\nHinter\r\nName + (\r\nAusdruck nicht vollständig"},
      {"wrong type", "Name * 2", 44,
       "Ungültiger Ausdruck\r\nName * 2\r\nHinter\r\n$Kunden.Name * 2\r\nTypen stimmen nicht überein: Integer -> "
       "String"},
  };
  for (const Case& c : cases) {
    try {
      module.CheckExpression(0, c.expression);
      // Reached only when the check throws nothing, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EVorlaneDBExpressionError& e) {
      // The compile answers with a positive error position, which CheckExpression turns into this
      // status; Reason keeps the engine's own number.
      EXPECT_EQ(e.ErrorCode, kVlnFlatEvaluationFailed) << c.what;
      EXPECT_EQ(e.Reason, c.reason) << c.what;
      EXPECT_EQ(e.what(), c.message) << c.what;
      EXPECT_EQ(e.Expression, c.expression) << c.what;
    }
  }
}

TEST_F(EasyModuleTest, ClassAtPositionAndMembersForTheEditor) {
  const std::vector<uint8_t> records =
      MemberRecords({MemberDescriptor(1, "Title", "", "", 1, "String", "Caption of the window"),
                     MemberDescriptor(2, "Hide", "", "", 0, "", "")});
  // The third argument is the index of the last member record, so 1 stands for the two records
  // above.
  const int32_t id = scripting.RegisterClass("EditWindow", "", 1, records.data());
  ASSERT_GE(id, 1000);

  const std::vector<std::string> lines = {"dim w: EditWindow", "dim n: Integer", "n := 1", "w.Ti"};
  struct Case {
    int32_t column, line, expected;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0}, {2, 3, id}, {1, 3, id}, {1, 2, 0}})
    EXPECT_EQ(module.ClassAtPosition(lines, c.column, c.line), c.expected) << c.line << ":" << c.column;
  // The error stands in a line before the position, and it still makes the whole request fail.
  const auto broken = Raised([&] { module.ClassAtPosition({"dim w: EditWindow", "w := (", "w."}, 2, 2); });
  EXPECT_EQ(broken.first, "EEasyCompiler");

  module.LoadClassMembers(id);
  // Two members with two names each make four entries.
  ASSERT_EQ(module.GetMemberCount(), 4);  // German and English names
  EXPECT_EQ(module.GetMemberName(1), "Title");
  EXPECT_EQ(module.GetMemberHelp("title"), "Caption of the window");
  // The language supplies this text for the empty description, so the module's German fallback
  // appears only for the unknown name below.
  EXPECT_EQ(module.GetMemberHelp("Hide"), "No description available");
  EXPECT_EQ(module.GetMemberHelp("NoSuchMember"), "Keine Hilfe verfügbar");
  // No class has this id, and the four entries loaded before must be gone.
  module.LoadClassMembers(60000);
  EXPECT_EQ(module.GetMemberCount(), 0);
  scripting.UnregisterClass("EditWindow");
}

TEST_F(EasyModuleTest, ModuleRendererIsPutBackAfterAStoppedRun) {
  RecordingRenderer own;
  module.Renderer = &own;
  WriteTestFile(dir.File("fail.job"), "Line\nSecond\nThird\n");
  scripting.CompileFile(nullptr, dir.File("fail.job"));
  scripting.LoadProgram(dir.File("fail.job"));
  scripting.AddBreakpoint("fail.job", 2);
  // Run on from the first line, stop at the breakpoint: the run ends
  // without further output and without an error.
  int pauses = 0;
  scripting.OnDebugMessageLoop = [&] {
    if (++pauses == 1) {
      scripting.DebugRun();
    } else {
      scripting.DebugStop();
    }
  };
  module.FileName = dir.File("fail.job");
  EXPECT_EQ(Raised([&] { module.Run(false); }).first, "");
  EXPECT_EQ(scripting.Renderer, &renderer);
  // The session's renderer must receive nothing, since the whole run belongs to the module's own.
  EXPECT_TRUE(renderer.Events.empty());
  EXPECT_EQ(own.Drawn().front(), "begin doc");
  // Even a stopped run closes its document, so the renderer is not left with an open one.
  EXPECT_EQ(own.Drawn().back(), "end doc");
  EXPECT_EQ(module.ExecuteStatement(0, ""), 0);
  EXPECT_EQ(module.GetSessionNo(), db.number);
  // Without a scripting session the number is 0, whereas the operations that need the session
  // throw.
  TVlnEasyModule alone;
  EXPECT_EQ(alone.GetSessionNo(), 0);
}

// A run that fails with an error puts the module's renderer back as well.
TEST_F(EasyModuleTest, ModuleRendererIsPutBackAfterAFailedRun) {
  RecordingRenderer own;
  module.Renderer = &own;
  // The division fails in the third line, after output has begun, so the renderer has to be put
  // back while the exception unwinds.
  WriteTestFile(dir.File("fail.job"), "Line\n.dim x: Integer\n.let x := 1 div 0\nThird\n");
  scripting.CompileFile(nullptr, dir.File("fail.job"));
  scripting.LoadProgram(dir.File("fail.job"));
  module.FileName = dir.File("fail.job");
  EXPECT_EQ(Raised([&] { module.Run(false); }).first, "EEasyRuntime");
  EXPECT_EQ(scripting.Renderer, &renderer);
  EXPECT_TRUE(renderer.Events.empty());
  EXPECT_EQ(own.Drawn().front(), "begin doc");
  // The session must still accept statements after the failed run.
  EXPECT_EQ(module.ExecuteStatement(0, ""), 0);
}

// RunToOutput synchronises the window's tables first: the module sees the
// record being edited with its unsaved change, and the run holds the debug
// state; a report goes into an HTML file; a run is refused while another
// is paused.
TEST_F(EasyModuleTest, RunToOutputSeesUnsavedEditsAndWritesItsFile) {
  WriteTestFile(module.FileName, "dim s: String\ns := Name\n");
  module.Compile();
  scripting.LoadProgram(module.FileName);
  TVlnCursor* c = VlnGetCursor(cursor);
  table.RecordNo = 2;
  table.IsEditing = true;
  table.Buffer.assign(static_cast<size_t>(c->GetRecordSize()), 0);
  ASSERT_EQ(c->GoToRecord(2), 2);
  ASSERT_EQ(c->GetRecord(table.Buffer.data()), 0);
  c->GetRelation()->PutStringOf(table.Buffer.data(), 2, "Berta", false);
  // The cursor leaves record 2, so "Berta" can reach the program only through the synchronisation
  // inside RunToOutput.
  ASSERT_EQ(c->GoToRecord(1), 1);
  module.OwnerTables = {&table};
  module.RunToOutput(kVlnOutputModeHooks, "", true);
  std::string name, value;
  // Variable 0 is s, the first one declared; the debugger shows strings in quotes.
  scripting.GetVariable(0, name, value);
  EXPECT_EQ(value, "\"Berta\"");
  EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);
  scripting.UnloadProgram();

  // With no window table listed, the report reads the stored records. Bert in the output shows
  // that the edit above was not saved.
  module.OwnerTables.clear();
  module.FileName = dir.File("liste.job");
  WriteTestFile(module.FileName, ".report\n.data\n$(Name)\n");
  module.Compile();
  scripting.LoadProgram(module.FileName);
  const std::string html = dir.File("liste.html");
  module.RunToOutput(kVlnOutputModeHtml, html, false);
  std::ifstream in(html);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<body>\r\nAnna<br>\r\nBert<br>\r\nCarl<br>\r\n</body>"), std::string::npos) << text.str();
  // The HTML file takes the text: the renderer is asked for its sheet only.
  EXPECT_TRUE(renderer.Drawn().empty());
  // The directory does not exist, so the output file cannot be created and the run fails.
  EXPECT_EQ(Raised([&] { module.RunToOutput(kVlnOutputModeHtml, dir.File("none/x.html"), false); }).first,
            "EEasyRuntime");

  // Paused in the debugger, a second run is refused and the state stays.
  std::string refused;
  // Called while the outer run is paused. The refused run must leave the state at paused, because
  // the outer run still owns it.
  scripting.OnDebugMessageLoop = [&] {
    refused = Raised([&] { module.RunToOutput(kVlnOutputModeHooks, "", false); }).second;
    EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsPaused);
    scripting.DebugRun();
  };
  module.Run(false);
  EXPECT_EQ(refused, "Debug mode already active");
  EXPECT_EQ(scripting.DebugState(), TEasyDebugState::edsNone);
}

}  // namespace
