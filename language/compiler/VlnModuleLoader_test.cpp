// The module loader: sources found beside the compiled file, then along the
// search paths in order; modules used twice compiled once; a module that
// uses itself refused with 166; a source not found refused with 37; and a
// source file compiled into its program file beside it.
#include "language/compiler/VlnModuleLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/VlnFileHelpers.h"
#include "foundation/testsupport/TempDir.h"
#include "language/compiler/testsupport/CompilerTestSession.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnNativeClasses.h"
#include "language/testsupport/InterpretedProgram.h"

namespace {

// Writes small sources into a temporary folder, compiles them through a module loader and checks
// what comes out. The result is read in two ways: by running the code still held in the compiling
// session and reading x, or by loading the written program file into a second, fresh session.
// Write must come before the compile, since sources are found on disk. The interpreter, the
// session and the loader share one compiler, so the code a test runs is whatever was compiled
// last.
class ModuleLoaderTest : public ::testing::Test {
 protected:
  // The parent folders are created first, so a relative name such as "first/Helper.mod" also lays
  // out the folder that a search path then names.
  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir.File(relative)).parent_path());
    WriteTestFile(dir.File(relative), text);
  }
  // Compiles the main source through the loader; the compiler's status.
  int CompileMain(const std::string& relative) {
    return loader.CompileFile(dir.File(relative));
  }
  VlnVariables::TVlnVariables& Store() { return session.db.Store(); }
  // Runs the compiled program over the real solver; the value of x.
  int64_t RunAndReadX() {
    program.UseRealSolver();
    // EXPECT, not ASSERT: a fatal assertion returns without a value and so cannot stand in a
    // function that returns one. After a failed run x is still read.
    EXPECT_EQ(program.interpreter.Run(session.compiler->Code().Code()), 0);
    return program.X();
  }

  // The order of these members matters. The session is a reference into program, and the loader is
  // built from that session's services, compiler and print-out. Destruction runs in reverse, so
  // the loader takes its hooks out of a compiler that still exists.
  TempDir dir;
  InterpretedProgram program;
  CompilerTestSession& session = program.session;
  TVlnModuleLoader loader{*session.db.services, *session.compiler, session.printOut};
};

TEST_F(ModuleLoaderTest, SourcesCompileIntoProgramFilesBesideThem) {
  struct Case {
    const char* source;
    const char* output;
    const char* text;
  };
  // The extension picks the output: a module gives ".PRG", a job or text source ".DBJ".
  // "Batch.JOB" shows that the extension's case does not matter.
  const std::vector<Case> cases = {
      {"prog.mod", "prog.PRG", "dim x: Integer\nx := 1\n"},
      {"report.txt", "report.DBJ", "Hello\n"},
      {"Batch.JOB", "Batch.DBJ", "Hello $(1 + 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Write(c.source, c.text);
    ASSERT_EQ(CompileMain(c.source), 0) << hvWideToAnsi(session.db.services->GetErrorTextW());
    ASSERT_TRUE(VlnIsPlainFile(dir.File(c.output)));
    // A second session reads the program file, so the unit name must come from the file and not
    // from what the compile left in memory.
    CompilerTestSession loaded;
    EXPECT_EQ(loaded.compiler->LoadProgram(dir.File(c.output)), 0);
    EXPECT_EQ(loaded.db.Store().UnitRecord(1)->name, c.source);
  }
  // A main source that is not found gives the same 37 as a missing used module.
  EXPECT_EQ(CompileMain("missing.mod"), 37);
}

TEST_F(ModuleLoaderTest, UsedModulesRunTheirCodeFirstAndShareTheirVariables) {
  Write("Helper.mod", "dim h: Integer\nh := 5\n");
  Write("main.mod", "dim x: Integer\nuses Helper\nx := h + 1\n");
  ASSERT_EQ(CompileMain("main.mod"), 0) << hvWideToAnsi(session.db.services->GetErrorTextW());
  // The main source is unit 1, so the module it uses becomes unit 2.
  EXPECT_EQ(Store().FindUnit("Helper.mod"), 2);
  EXPECT_EQ(RunAndReadX(), 6);
}

TEST_F(ModuleLoaderTest, SourcesAreFoundBesideTheFileThenAlongTheSearchPaths) {
  Write("first/Helper.mod", "dim h: Integer\nh := 1\n");
  Write("second/Helper.mod", "dim h: Integer\nh := 2\n");
  Write("second/Other.mod", "dim o: Integer\no := 30\n");
  Write("main/main.mod", "dim x: Integer\nuses Helper\nuses Other\nx := h + o\n");
  // Helper exists in both folders and Other only in the second. The first folder's h = 1 plus o =
  // 30 gives 31; a Helper taken from the second would give 32.
  loader.SetSearchPaths(dir.File("first") + "\n" + dir.File("second") + "\n");
  ASSERT_EQ(CompileMain("main/main.mod"), 0) << hvWideToAnsi(session.db.services->GetErrorTextW());
  EXPECT_EQ(RunAndReadX(), 31);
  // A module beside the compiled file wins over the search paths.
  Write("main/Helper.mod", "dim h: Integer\nh := 7\n");
  // The same loader compiles again and must look for the sources afresh: h is now 7, so x is 7 +
  // 30 = 37.
  ASSERT_EQ(CompileMain("main/main.mod"), 0);
  EXPECT_EQ(RunAndReadX(), 37);
}

TEST_F(ModuleLoaderTest, AModuleUsedTwiceIsCompiledOnce) {
  Write("Base.mod", "procedure Shared\nendproc\n");
  Write("Left.mod", "uses Base\n");
  // Base is reached twice, directly and through Left, which is compiled after it. A second
  // compilation would add another procedure named Shared.
  Write("main.mod", "uses Base\nuses Left\n");
  ASSERT_EQ(CompileMain("main.mod"), 0) << hvWideToAnsi(session.db.services->GetErrorTextW());
  int shared = 0;
  for (int p = 1; p <= Store().ProcedureCount(); ++p) shared += Store().Procedure(p)->Name == "Shared";
  EXPECT_EQ(shared, 1);
}

TEST_F(ModuleLoaderTest, ModulesThatUseThemselvesAndMissingSourcesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    int error;
    std::string argument;
  };
  // In the cycle, main uses A, A uses B, and B uses A while A is still being compiled. The last
  // field is a piece of the error text: for 37 it is the name that was looked for.
  const std::vector<Case> cases = {
      {"direct cycle", {{"A.mod", "uses B\n"}, {"B.mod", "uses A\n"}, {"main.mod", "uses A\n"}}, 166, "selbst"},
      {"self", {{"main.mod", "uses main\n"}}, 166, "selbst"},
      {"missing module", {{"main.mod", "uses Nowhere\n"}}, 37, "Nowhere"},
      {"missing include", {{"main.mod", "include 'part.inc'\n"}}, 37, "part.inc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is kept between cases, so each one replaces main.mod of the case before.
    for (const auto& [name, text] : c.files) Write(name, text);
    EXPECT_EQ(CompileMain("main.mod"), c.error);
    EXPECT_EQ(session.compiler->FirstError().Number, c.error);
    EXPECT_NE(hvWideToAnsi(session.db.services->GetErrorTextW()).find(c.argument), std::string::npos)
        << hvWideToAnsi(session.db.services->GetErrorTextW());
    EXPECT_FALSE(VlnIsPlainFile(dir.File("main.PRG")));
  }
}

TEST_F(ModuleLoaderTest, IncludedLinesCompileInPlace) {
  Write("part.inc", "x := x * 10\n");
  Write("main.mod", "dim x: Integer\nx := 4\ninclude 'part.inc'\nx := x + 2\n");
  // The place of the included line shows in the result: 4 * 10 + 2 is 42, while running it after
  // the last line would give (4 + 2) * 10 = 60.
  ASSERT_EQ(CompileMain("main.mod"), 0) << hvWideToAnsi(session.db.services->GetErrorTextW());
  EXPECT_EQ(RunAndReadX(), 42);
}

TEST_F(ModuleLoaderTest, AProjectCompilesItsModulesIntoOneProgramFile) {
  Write("lib/Tools.mod", "dim t: Integer\nprocedure Tool\nendproc\n");
  Write("Main.mod", "dim x: Integer\nuses Tools\nx := 2\n");
  Write("Nightly.job", "Report line\n");
  const std::string output = dir.File("project.prg");
  // The second item is quoted and follows a blank, so trimming and quote removal are covered too.
  // "Kunden," gives a table to the first module and an empty entry to the second.
  ASSERT_EQ(loader.CompileProject(dir.File("Main.mod") + ", '" + dir.File("Nightly.job") + "'", "Kunden,", true, output,
                                  dir.File("lib") + "\n", ""),
            0)
      << hvWideToAnsi(session.db.services->GetErrorTextW());
  CompilerTestSession loaded;
  ASSERT_EQ(loaded.compiler->LoadProgram(output), 0);
  EXPECT_TRUE(loaded.compiler->LineMarkers);
  VlnVariables::TVlnVariables& store = loaded.db.Store();
  // The listed modules take units 1 and 2 in list order. Tools comes third, although Main uses it
  // before Nightly's turn.
  ASSERT_EQ(store.UnitCount(), 3);
  EXPECT_EQ(store.UnitRecord(1)->name, "Main.mod");
  EXPECT_EQ(store.UnitRecord(1)->kind, kVlnUnitModule);
  EXPECT_EQ(store.UnitRecord(2)->name, "Nightly.job");
  EXPECT_EQ(store.UnitRecord(2)->kind, kVlnUnitJob);
  EXPECT_EQ(store.UnitRecord(3)->name, "Tools.mod");
  EXPECT_EQ(store.FindProcedureInModule("Tools.mod", "Tool"), 1);
  // The index comes from the code the compiling session still holds after writing, so the last
  // instruction byte of the project must be found at the same place in the loaded program.
  EXPECT_EQ(static_cast<uint8_t>(loaded.compiler->Code().Code()[static_cast<size_t>(
                session.compiler->Code().Code().size() - 1)]),
            sopEnd);

  // A module that does not compile resets the program and writes nothing.
  Write("Broken.mod", "if x >\n");
  const std::string second = dir.File("broken.prg");
  // Main compiles before Broken fails, yet it does not survive: the unit count drops to 0 as well.
  EXPECT_EQ(loader.CompileProject(dir.File("Main.mod") + "," + dir.File("Broken.mod"), "", false, second, dir.File("lib"), ""),
            -61);
  EXPECT_FALSE(VlnIsPlainFile(second));
  EXPECT_EQ(Store().UnitCount(), 0);
  // A file that cannot be written.
  EXPECT_EQ(loader.CompileProject(dir.File("Main.mod"), "", false, dir.File("no/such/folder/p.prg"), dir.File("lib"), ""),
            -54);
}

// The report state a compilation leaves (footer reserve, chosen font) is
// not carried into a project's modules, nor from one module into the next.
TEST_F(ModuleLoaderTest, EachModuleOfAProjectStartsWithAFreshReportState) {
  ASSERT_EQ(session.Compile(".report\n.footer\nOne\nTwo\n.data\nx\n", false), 0);
  // Without a reserve left over from this report, the check for 0 below would prove nothing.
  ASSERT_GT(session.printOut.FooterReserve, 0);
  Write("First.mod", "dim a: Integer\nsetfont h1\na := 1\n");
  Write("Second.mod", "dim b: Integer\nb := 2\n");
  // Only First selects a font. Second sets none, so a font still selected at the end would have
  // been carried over from First.
  ASSERT_EQ(loader.CompileProject(dir.File("First.mod") + "," + dir.File("Second.mod"), "", false,
                                  dir.File("two.prg"), "", ""),
            0)
      << session.compiler->FirstError().Number << " line " << session.compiler->FirstError().Line;
  EXPECT_EQ(session.printOut.FooterReserve, 0);
  EXPECT_EQ(session.printOut.SelectedFont, -1) << "the first module's font stays with it";
  EXPECT_EQ(session.printOut.ReportMode, 0);
}

// A module the project binds to a class sees that class's members by their
// bare names in its procedures; the class stays with that module: neither
// the next module of the project nor a module it uses sees them.
TEST_F(ModuleLoaderTest, AModuleBoundToAClassSeesItsMembers) {
  TMemberAttributesList members(1);
  // One member with two names; Form.mod assigns it through "Title" and reads it through "Titel",
  // so both must resolve.
  members[0] = {1, "Title", "Titel", 1, 0, 0, {{"", ValueType::Integer, 0, 0}}, 0, ""};
  const int id = VlnRegisterHostClass(
      "LoaderWindow", [](int32_t, int32_t, int32_t, int32_t, TUserStackBuilder*) { return int32_t{0}; }, members, "");
  ASSERT_GT(id, 0);
  // Removes the class on any way out of the test, a failed assertion included, because the class
  // registry is not part of the fixture and would keep it for later tests. It is set up only once
  // the id is known to be valid.
  struct ClassGone {
    int id;
    ~ClassGone() { VlnEasyClasses().Remove(id); }
  } gone{id};
  Write("Form.mod", "dim n: Integer\nprocedure Setze\n  Title := 5\n  n := Titel\nendproc\n");
  Write("Plain.mod", "procedure Frei\n  Title := 1\nendproc\n");
  Write("Helper.mod", "procedure Hilfe\n  Title := 1\nendproc\n");
  Write("User.mod", "uses Helper\nprocedure Setze\n  Title := 5\nendproc\n");
  Write("Late.mod", "uses Form\nprocedure Danach\n  Title := 6\nendproc\n");
  struct Case {
    const char* what;
    std::string modules, classes;
    int status;
  };
  // Classes pair with modules by position: "LoaderWindow," binds Form and leaves Plain unbound,
  // and ",LoaderWindow" binds only Form. Late uses Form before its own procedure names Title, so
  // its own binding, present or absent, must be back in force after the nested compilation.
  const std::vector<Case> cases = {
      {"bound to the class", "Form.mod", "LoaderWindow", 0},
      {"the class named in other case", "Form.mod", "loaderwindow", 0},
      {"bound to no class", "Form.mod", "", -61},
      {"a class not registered", "Form.mod", "NoSuchWindow", -61},
      {"the next module is not bound", "Form.mod,Plain.mod", "LoaderWindow,", -61},
      {"a used module is not bound", "User.mod", "LoaderWindow", -61},
      {"back in the using module after a use", "Late.mod,Form.mod", "LoaderWindow,LoaderWindow", 0},
      {"a used module's class stays with it", "Late.mod,Form.mod", ",LoaderWindow", -61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string modules;
    // The modules are written as bare names in the table, and each gets the temporary folder in
    // front before the list is joined again.
    for (const std::string& name : VlnModuleListItems(c.modules))
      modules += (modules.empty() ? "" : ",") + dir.File(name);
    EXPECT_EQ(loader.CompileProject(modules, "", false, dir.File("bound.prg"), "", c.classes), c.status);
    if (c.status != 0) {
      // -61 covers any module that does not compile. The error number ties the refusal to the
      // unresolved name, so a source that was not found, which is 37, would not pass.
      EXPECT_EQ(session.compiler->FirstError().Number, 50) << hvWideToAnsi(session.db.services->GetErrorTextW());
    }
    // Checked after failures too, since a compilation that stops early must also drop the binding.
    EXPECT_EQ(session.compiler->SelfClass(), 0) << "the class does not outlast the module";
  }
}

}  // namespace
