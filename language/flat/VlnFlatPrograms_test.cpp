// Whole programs compiled from source files into their program file, loaded
// and run as the application runs them: class modules whose methods other
// modules call on objects, texts compiled and run while a program runs, and
// reports whose printed lines reach the render hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/testsupport/TempDir.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/testsupport/LanguageSession.h"

namespace {

class FlatProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    session = db.number;
  }
  void TearDown() override { VlnFreeCompiler(session); }

  // Writes the sources (name, text), compiles the first as a project with
  // the folder as search path, loads and runs it: the run's status.
  int16_t CompileAndRun(const std::vector<std::pair<std::string, std::string>>& sources) {
    for (const auto& [name, text] : sources) WriteTestFile(dir.File(name), text);
    const std::string program = dir.File("program.PRG");
    const int16_t compiled =
        VlnCompileProject(session, dir.File(sources.front().first).c_str(), "", "", dir.Path().string().c_str(), program.c_str(), 1);
    if (compiled != 0) return compiled;
    const int16_t loaded = VlnLoadProgram(session, program.c_str());
    if (loaded != 0) return loaded;
    return VlnRunProgram(session, 0);
  }
  std::string LastError() {
    char text[256] = {};
    int16_t code = 0;
    VlnGetLastError(session, &code, text, 255);
    const int number = -code;
    return std::to_string(number) + " " + text;
  }
  TVlnVariant Value(const std::u16string& expression) {
    LanguageOutcome outcome = db.Run(0, expression);
    EXPECT_EQ(outcome.error, 0) << hvWideToAnsi(expression) << ": " << hvWideToAnsi(outcome.errorText);
    return outcome.value;
  }

  LanguageSession db{false};
  TempDir dir;
  int32_t session = 0;
};

const char* const kAccount =
    "class\n"
    "dim Saldo: Real\n"
    "dim Inhaber: String\n"
    "procedure Einzahlen(betrag: Real): Real\n"
    "  Saldo := Saldo + betrag\n"
    "  return Saldo\n"
    "endproc\n"
    "procedure Beschreibung: String\n"
    "  return Inhaber + ': ' + Str(Saldo)\n"
    "endproc\n"
    "procedure Tausch(var x: Integer)\n"
    "  x := x * 2\n"
    "endproc\n";

TEST_F(FlatProgramTest, MethodsOfAClassModuleRunForTheirObject) {
  ASSERT_EQ(CompileAndRun({{"Main.mod",
                            "uses Konto\n"
                            "dim k, m: Konto\n"
                            "dim a, b, c: Real\n"
                            "dim t: String\n"
                            "dim n: Integer\n"
                            "k := CreateObject('Konto')\n"
                            "m := CreateObject('Konto')\n"
                            "k.Inhaber := 'Meier'\n"
                            "a := k.Einzahlen(10)\n"
                            "b := k.Einzahlen(2.5)\n"
                            "c := m.Einzahlen(1)\n"
                            "t := k.Beschreibung\n"
                            "n := 21\n"
                            "k.Tausch(n)\n"},
                           {"Konto.mod", kAccount}}),
            0)
      << LastError();
  EXPECT_DOUBLE_EQ(VlnVarAsFloat(Value(u"a")), 10.0);
  EXPECT_DOUBLE_EQ(VlnVarAsFloat(Value(u"b")), 12.5) << "the object keeps its member between calls";
  EXPECT_DOUBLE_EQ(VlnVarAsFloat(Value(u"c")), 1.0) << "each object has its own members";
  EXPECT_EQ(Value(u"t").Str.substr(0, 7), u"Meier: ");
  EXPECT_EQ(Value(u"n").Num, 42) << "a var parameter goes back to the caller's variable";
}

TEST_F(FlatProgramTest, MethodCallsFailWithTheErrorsOfCalls) {
  // Each call in its own handler: the error object tells what went wrong.
  struct Case {
    const char* name;
    const char* call;
    int64_t error;
  };
  const std::vector<Case> cases = {
      {"no object yet", "a := u.Einzahlen(1)", 133},
      {"an error inside the method", "a := k.Teile(0)", 178},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string main = std::string("uses Konto\ndim k, u: Konto\ndim a: Real\ndim e: Integer\n") +
                             "k := CreateObject('Konto')\n" +
                             "try\n  " + c.call + "\nexcept\n  e := Error.Number\nend\n";
    ASSERT_EQ(CompileAndRun({{"Main.mod", main}, {"Konto.mod", std::string(kAccount) +
                                                                "procedure Teile(d: Real): Real\n  return 1 div d\nendproc\n"}}),
              0)
        << LastError();
    EXPECT_EQ(Value(u"e").Num, c.error);
  }
  // A call without its argument is refused when the program compiles.
  WriteTestFile(dir.File("Konto.mod"), kAccount);
  WriteTestFile(dir.File("Main.mod"), "uses Konto\ndim k: Konto\ndim a: Real\na := k.Einzahlen\n");
  EXPECT_EQ(VlnCompileProject(session, dir.File("Main.mod").c_str(), "", "", dir.Path().string().c_str(),
                              dir.File("p.PRG").c_str(), 1),
            kVlnFlatCompileFailed);
  EXPECT_EQ(LastError().substr(0, 4), "177 ");
}

// ExecProg runs lines from a string array, a file or a memo while the
// program runs; they see the program's variables and procedures, and an
// error in them is ExecProg's result, not the program's.
TEST_F(FlatProgramTest, ProgramsCompileAndRunTextWhileTheyRun) {
  WriteTestFile(dir.File("lines.txt"), "dim z: Integer\nz := Doppelt(x) + 1\n");
  const std::string main =
      "dim x, r1, r2, r3, r4, r5, nachher: Integer\n"
      "dim zeilen: String[3]\n"
      "procedure Doppelt(n: Integer): Integer\n  return n * 2\nendproc\n"
      "x := 1\n"
      "zeilen[0] := 'x := x + 10'\n"
      "zeilen[1] := 'x := Doppelt(x)'\n"
      "r1 := ExecProg(zeilen)\n"
      "r2 := ExecProg('" + dir.File("lines.txt") + "')\n"
      "zeilen[0] := 'x := x div 0'\n"
      "zeilen[1] := 'x := 99'\n"
      "r3 := ExecProg(zeilen)\n"
      "zeilen[0] := 'x := (1 +'\n"
      "r4 := ExecProg(zeilen)\n"
      "zeilen[0] := 'class'\n"
      "r5 := ExecProg(zeilen)\n"
      "nachher := x\n";
  ASSERT_EQ(CompileAndRun({{"Main.mod", main}}), 0) << LastError();
  EXPECT_EQ(Value(u"r1").Num, 0);
  EXPECT_EQ(Value(u"r2").Num, 0);
  EXPECT_EQ(Value(u"z").Num, 45) << "a procedure of the running program, called from the lines";
  EXPECT_EQ(Value(u"r3").Num, 178) << "the error of the lines is ExecProg's result";
  EXPECT_EQ(Value(u"nachher").Num, 22) << "the lines stopped at their error; the program went on";
  EXPECT_GT(Value(u"r4").Num, 0) << "lines that do not compile give their compile error";
  EXPECT_EQ(Value(u"r5").Num, 86) << "run text is no class module";
}

}  // namespace
