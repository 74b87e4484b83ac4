// The built-in function "Compile" inside a running program: another module
// file is compiled into its program file while the running program's
// variables, procedure frame and procedures stay as they were; a failure
// comes back as the negated error.
#include <gtest/gtest.h>

#include "foundation/VlnFileHelpers.h"
#include "foundation/testsupport/TempDir.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnModuleLoader.h"
#include "language/system/VlnSystemFunctions.h"
#include "language/testsupport/InterpretedProgram.h"

namespace {

// A session whose running program reaches "Compile" through the hook.
struct CompilingProgram : InterpretedProgram {
  CompilingProgram() : InterpretedProgram(true), saved_(VlnSystemHooks()) {
    TVlnSystemHooks hooks = saved_;
    hooks.CompileModule = [this](uint16_t, const std::u16string& file) -> int64_t {
      return session.compiler->CompileModuleFile(hvWideToAnsi(file));
    };
    VlnSetSystemHooks(hooks);
  }
  ~CompilingProgram() { VlnSetSystemHooks(saved_); }

  // The program: a procedure whose local, parameter and the module's own
  // variable are used after it called Compile on the file.
  int RunCaller(const std::string& file) {
    const std::string source =
        "dim r: Integer\n"
        "dim keep: String\n"
        "procedure Build(n: Integer): Integer\n"
        "  dim local: Integer\n"
        "  local := n * 10\n"
        "  r := Compile('" + file + "')\n"
        "  return local + n\n"
        "endproc\n"
        "keep := 'before'\n"
        "x := Build(4)\n"
        "x := x + Build(1)\n"
        "keep := keep + '!'\n";
    const int loaded = Load(source);
    EXPECT_EQ(loaded, 0) << hvWideToAnsi(session.db.services->GetErrorTextW());
    if (loaded != 0) return loaded;
    return interpreter.Run(session.compiler->Code().Code());
  }
  int64_t R() {
    int error = 0;
    return Value(u"r", error).Num;
  }


 private:
  TVlnSystemHooks saved_;
};

class CompileModuleFileTest : public ::testing::Test {
 protected:
  TempDir dir;
};

const char* const kOtherModule =
    "dim y: Integer\n"
    "procedure Triple(n: Integer): Integer\n"
    "  return n * 3\n"
    "endproc\n"
    "y := Triple(4) + 2\n";

TEST_F(CompileModuleFileTest, TheRunningProgramKeepsItsStateAndTheFileLoadsAndRuns) {
  WriteTestFile(dir.File("other.mod"), kOtherModule);
  CompilingProgram p;
  ASSERT_EQ(p.RunCaller(dir.File("other.mod")), 0) << hvWideToAnsi(p.session.db.services->GetErrorTextW());
  EXPECT_EQ(p.R(), 0);
  // 4*10+4 and 1*10+1: the locals, parameters and procedures survived.
  EXPECT_EQ(p.X(), 55);
  int error = 0;
  EXPECT_EQ(p.Value(u"keep", error).Str, u"before!");
  EXPECT_EQ(VlnVariablesOf(*p.session.db.services).FindProcedure("Triple"), 0);
  ASSERT_TRUE(VlnIsPlainFile(dir.File("other.PRG")));

  // The written program file loads into another session and runs.
  InterpretedProgram other(true);
  ASSERT_EQ(other.session.compiler->LoadProgram(dir.File("other.PRG")), 0);
  other.UseRealSolver();
  const TVlnCode& code = other.session.compiler->Code().Code();
  other.interpreter.SetProgram(&code);
  ASSERT_EQ(other.interpreter.Run(code), 0);
  EXPECT_EQ(other.Value(u"y", error).Num, 14);
}

TEST_F(CompileModuleFileTest, FailuresComeBackAsTheNegatedError) {
  // The error a compilation of the file on its own reports.
  WriteTestFile(dir.File("broken.mod"), "dim y: Integer\ny := (1 +\n");
  int brokenError = 0;
  {
    CompilerTestSession alone;
    TVlnModuleLoader loader(*alone.db.services, *alone.compiler, alone.printOut);
    brokenError = loader.CompileFile(dir.File("broken.mod"));
  }
  ASSERT_GT(brokenError, 0);
  struct Case {
    const char* file;
    int64_t result;
  };
  const std::vector<Case> cases = {
      {"broken.mod", -brokenError},
      {"missing.mod", -37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CompilingProgram p;
    ASSERT_EQ(p.RunCaller(dir.File(c.file)), 0) << hvWideToAnsi(p.session.db.services->GetErrorTextW());
    EXPECT_EQ(p.R(), c.result) << hvWideToAnsi(p.session.db.services->GetErrorTextW());
    EXPECT_EQ(p.X(), 55);
    EXPECT_FALSE(VlnIsPlainFile(dir.File("broken.PRG")));
  }
}

}  // namespace
