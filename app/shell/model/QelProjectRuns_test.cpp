// Macros and project events over a compiled project program in the real
// scripting session: the event runs in the table modules in project order,
// the exact name only, "EndProg" ends the walk and asks the frame to
// close, run-time errors reach the frame's error display; macros chosen,
// cancelled and debugged.
#include "app/shell/model/QelProjectRuns.h"

#include <gtest/gtest.h>

#include "app/shell/model/testsupport/ObjectModelFixtures.h"

namespace {

class ProjectRunsTest : public ObjectModelTest {
 protected:
  // A table with a module of that source (none when empty).
  void AddTableModule(const std::string& table, const std::string& source) {
    TQelProjectFamily& family = AddTable(table);
    AddElement<TQelProjectReport>(family, "Liste", table + ".ber");
    if (source.empty()) return;
    AddElement<TQelProjectModule>(family, "Modul", table + ".mod");
    WriteTestFile(dir.File(table + ".mod"), hvUtf8ToAnsi(source));
    scripting.AddProjectModule(table, "", dir.File(table + ".mod"));
  }
  // Registers the model, compiles the project's modules against it and
  // loads the program.
  void Compile() {
    Model().RegisterObjectModel();
    scripting.CompileProject(dir.File("Einkauf.prg"));
    scripting.LoadProgram(dir.File("Einkauf.prg"));
  }
  TQelProjectRuns runs{Model()};
};

TEST_F(ProjectRunsTest, OpenProjectRunsInTheTableModulesInProjectOrder) {
  AddTableModule("Kunden", "procedure OnOpenProject\n  Trace('Kunden')\nendproc\n");
  AddTableModule("Ohne", "");
  AddTableModule("Artikel", "procedure Hilfe\nendproc\nprocedure OnOpenProject\n  Trace('Artikel')\nendproc\n");
  // Differs only in case: not run.
  AddTableModule("Lager", "procedure onopenproject\n  Trace('Lager')\nendproc\n");
  Compile();
  runs.RunProjectEvent("OnOpenProject");
  EXPECT_EQ(frame.Hints, (std::vector<std::string>{"Kunden", "Artikel"}));
  EXPECT_EQ(frame.CloseRequests, 0);
  EXPECT_TRUE(frame.RuntimeErrors.empty());
  frame.Hints.clear();
  runs.RunProjectEvent("OnCloseProject");
  EXPECT_TRUE(frame.Hints.empty());
}

TEST_F(ProjectRunsTest, EndProgStopsTheWalkAndAsksTheFrameToClose) {
  AddTableModule("Kunden", "procedure OnCloseProject\n  Trace('Kunden')\n  EndProg\nendproc\n");
  AddTableModule("Artikel", "procedure OnCloseProject\n  Trace('Artikel')\nendproc\n");
  Compile();
  runs.RunProjectEvent("OnCloseProject");
  EXPECT_EQ(frame.Hints, std::vector<std::string>{"Kunden"});
  EXPECT_EQ(frame.CloseRequests, 1);
  // The program stopped itself: no run-time error.
  EXPECT_TRUE(frame.RuntimeErrors.empty()) << frame.RuntimeErrors.front();
  // The flag is cleared before the next run.
  frame.Hints.clear();
  TQelProjectFamily& artikel = project.GetFamily(1);
  TVlnEasyModule module;
  module.Scripting = &scripting;
  module.FileName = artikel.FindModule()->FileName;
  runs.ExecuteMacro("", module, false, false, 0, "OnCloseProject");
  EXPECT_EQ(frame.Hints, std::vector<std::string>{"Artikel"});
  EXPECT_EQ(frame.CloseRequests, 1);
  EXPECT_TRUE(frame.RuntimeErrors.empty()) << frame.RuntimeErrors.front();
}

TEST_F(ProjectRunsTest, RunTimeErrorsReachTheFrame) {
  AddTableModule("Kunden", "dim n: Integer\nprocedure OnOpenProject\n  n := 0\n  n := 1 div n\nendproc\n");
  AddTableModule("Artikel", "procedure OnOpenProject\n  Trace('Artikel')\nendproc\n");
  Compile();
  runs.RunProjectEvent("OnOpenProject");
  ASSERT_EQ(frame.RuntimeErrors.size(), 1u);
  EXPECT_NE(frame.RuntimeErrors[0].find("Ursache: Division durch 0."), std::string::npos) << frame.RuntimeErrors[0];
  // The walk goes on with the next table.
  EXPECT_EQ(frame.Hints, std::vector<std::string>{"Artikel"});
}

TEST_F(ProjectRunsTest, MacrosChosenCancelledAndDebugged) {
  AddTableModule("Kunden", "procedure Eins\n  Trace('Eins')\nendproc\nprocedure Zwei\n  Trace('Zwei')\nendproc\n");
  Compile();
  TVlnEasyModule module;
  module.Scripting = &scripting;
  module.FileName = project.GetFamily(0).FindModule()->FileName;
  struct Case {
    const char* what;
    bool choose, debug;
    std::string chosen;
    std::vector<std::string> hints;
    std::vector<bool> debugging;
  };
  const std::vector<Case> cases = {
      {"given procedure", false, false, "", {"Eins"}, {}},
      {"chosen in the dialog", true, false, "Zwei", {"Zwei"}, {}},
      {"dialog cancelled", true, false, "", {}, {}},
      {"debugged", false, true, "", {"Eins"}, {true, false}},
  };
  scripting.OnDebugMessageLoop = [&] { scripting.DebugRun(); };
  for (const Case& c : cases) {
    frame.Hints.clear();
    frame.Debugging.clear();
    frame.Chosen = c.chosen;
    runs.ExecuteMacro("Kunden.Liste", module, c.choose, c.debug, 0, "Eins");
    EXPECT_EQ(frame.Hints, c.hints) << c.what;
    EXPECT_EQ(frame.Debugging, c.debugging) << c.what;
    EXPECT_TRUE(frame.RuntimeErrors.empty()) << c.what;
    EXPECT_TRUE(messages.Asked.empty()) << c.what;
  }
}

}  // namespace
