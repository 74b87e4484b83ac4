// "Compile" called by a program the application runs: the module file is
// compiled into its program file beside it, finding what it uses along the
// session's search paths, while the running program goes on with its own
// variables and procedures; the written file loads and runs in a session
// of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/VlnFileHelpers.h"
#include "foundation/testsupport/TempDir.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/testsupport/LanguageSession.h"

namespace {

TEST(FlatCompileModuleTest, ARunningProgramCompilesAnotherModule) {
  TempDir dir;
  {
    // One language session at a time: the last one to go ends the language.
    LanguageSession db{false};
    ASSERT_TRUE(db.Ok());
    // The module uses one that only the project's search path finds.
    std::filesystem::create_directories(dir.File("sub"));
    WriteTestFile(dir.File("Helper.mod"), "dim h: Integer\nh := 100\n");
    WriteTestFile(dir.File("sub/Lib.mod"),
                  "uses Helper\ndim y: Integer\nprocedure Triple(n: Integer): Integer\n  return n * 3\nendproc\n"
                  "y := Triple(5) + h\n");
    WriteTestFile(dir.File("Broken.mod"), "dim y: Integer\ny := (1 +\n");
    const std::string lib = dir.File("sub/Lib.mod");
    const std::string broken = dir.File("Broken.mod");
    WriteTestFile(dir.File("main.mod"), "dim a, b, n: Integer\n"
                                        "procedure Twice(k: Integer): Integer\n  return k * 2\nendproc\n"
                                        "n := 21\n"
                                        "a := Compile('" + lib + "')\n"
                                        "b := Compile('" + broken + "')\n"
                                        "n := Twice(n)\n");
    const int32_t session = db.number;
    const std::string program = dir.File("program.PRG");
    ASSERT_EQ(VlnCompileProject(session, dir.File("main.mod").c_str(), "", "", dir.Path().string().c_str(),
                                program.c_str(), 1),
              0);
    ASSERT_EQ(VlnLoadProgram(session, program.c_str()), 0);
    ASSERT_EQ(VlnRunProgram(session, 0), 0);
    auto integer = [&](const char16_t* name) {
      LanguageOutcome outcome = db.Run(0, name);
      EXPECT_EQ(outcome.error, 0) << hvWideToAnsi(outcome.errorText);
      return outcome.value.Num;
    };
    EXPECT_EQ(integer(u"a"), 0);
    EXPECT_LT(integer(u"b"), 0) << "minus the compile error's number";
    EXPECT_EQ(integer(u"n"), 42) << "the program's variables and procedures survived";
    EXPECT_TRUE(VlnIsPlainFile(dir.File("sub/Lib.PRG")));
    EXPECT_FALSE(VlnIsPlainFile(dir.File("Broken.PRG")));
    VlnFreeCompiler(session);
  }

  LanguageSession other{false};
  ASSERT_TRUE(other.Ok());
  ASSERT_EQ(VlnLoadProgram(other.number, dir.File("sub/Lib.PRG").c_str()), 0);
  ASSERT_EQ(VlnRunProgram(other.number, 0), 0);
  LanguageOutcome y = other.Run(0, u"y");
  EXPECT_EQ(y.value.Num, 115);
  VlnFreeCompiler(other.number);
}

}  // namespace
