// Programs whose ":System" table members fail: the call ends the statement
// with the session's own error, which a try block takes and the program
// reads through "Fehler", with the engine's text for that error.
#include <gtest/gtest.h>

#include "engine/relations/relation/VlnColumns.h"
#include "foundation/VlnErrors.h"
#include "language/compiler/VlnCompiler.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

class SystemTablesProgramTest : public ::testing::Test {
 protected:
  SystemTablesProgramTest() {
    db.MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Nummer", kTypeLongInt}});
    db.Solver().ExecutionEnabled = 1;
  }
  // Compiles a fresh program and runs it: 0 or the negated error.
  int Run(const std::string& source) {
    VlnVariables::TVlnVariables& store = VlnVariablesOf(*db.session->Services());
    store.Reset();
    store.ClearScope();
    store.AddScopeUnit(0);
    compiler.Clear();
    compiler.SetModuleMode(true);
    const int compiled = compiler.CompileText(source, true, "test.mod");
    EXPECT_EQ(compiled, 0) << hvWideToAnsi(db.session->Services()->GetErrorTextW());
    if (compiled != 0) return -compiled;
    return interpreter.Run(compiler.Code().Code());
  }
  TVlnVariant Value(const char* name) {
    TVlnVariant value;
    EXPECT_EQ(db.Run(0, hvAnsiToWide(name), value), 0);
    return value;
  }

  LanguageDatabase db{false};
  TRecordingPrintOut printOut{static_cast<uint16_t>(db.number), &VlnVariablesOf(*db.session->Services())};
  TVlnCompiler compiler{*db.session->Services(), printOut};
  TVlnInterpreter interpreter{*db.session->Services()};
};

TEST_F(SystemTablesProgramTest, FailedTableMembersAreErrorsATryBlockTakes) {
  struct Case {
    const char* call;
    int error;
    const char* argument;
  };
  const std::vector<Case> cases = {
      {"OpenDB('Fehlt', '', 0, 15)", vleFileNotFoundOrDenied, "Fehlt"},
      {"DelTable('Fehlt', '')", vleFileNotFoundOrDenied, "Fehlt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Without a handler the run ends with the error itself, not a stop.
    EXPECT_EQ(Run(std::string("dim r: Integer\nr := ") + c.call + "\n"), -c.error);
    EXPECT_EQ(interpreter.LastError(), c.error);
    EXPECT_NE(hvWideToAnsi(interpreter.LastErrorArgument()).find(c.argument), std::string::npos)
        << hvWideToAnsi(interpreter.LastErrorArgument());
    // A handler takes it; the program reads the number and the engine's text.
    ASSERT_EQ(Run(std::string("dim r, after: Integer\ndim t: String\nafter := 0\ntry\n  r := ") + c.call +
                  "\n  after := 1\nexcept\n  r := Fehler\n  t := Error.Message\nend\n"),
              0)
        << hvWideToAnsi(interpreter.LastErrorArgument());
    EXPECT_EQ(Value("after").Num, 0);
    EXPECT_EQ(Value("r").Num, c.error);
    const std::string text = hvWideToAnsi(Value("t").Str);
    EXPECT_NE(text.find(c.argument), std::string::npos) << text;
  }
}

}  // namespace
