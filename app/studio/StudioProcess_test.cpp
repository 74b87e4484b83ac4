// The design environment as a real process on a generated demo: started
// offscreen with its test hook, it opens the project in design mode, writes
// its widget tree, menus, tool bars and a screenshot, and closes.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ui/testsupport/GoldenImage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Without VLN_TEST_BIN_DIR the programs are looked for below the current directory.
std::string BinDir() {
  const char* dir = std::getenv("VLN_TEST_BIN_DIR");
  return dir != nullptr ? dir : ".";
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the program's own exit code, -1 when it did not start or ran longer than two minutes, and
// -2 when it crashed. The tests compare with 0, so each of these fails them.
int RunProgram(const std::string& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QString::fromStdString(program), args);
  if (!process.waitForFinished(120000)) {
    process.kill();
    // Waits for the killed process to end, so that the QProcess is not destroyed while it still
    // runs.
    process.waitForFinished();
    return -1;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

TEST(StudioProcessTest, TheStudioOpensTheDemoInDesignMode) {
  // One folder each for the generated project, the hook's output and the per-user settings; the
  // last keeps the developer's own configuration out of the run.
  TempDir demo, hook, config;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  ASSERT_EQ(RunProgram(BinDir() + "/tools/vln_make_demo",
                {QStringLiteral("--rows"), QStringLiteral("5"), QString::fromStdString(demo.Path().string())}, system),
            0);
  QProcessEnvironment env = system;
  // Set in the studio's environment alone: the demo generator above runs with the plain one.
  env.insert("VLN_STUDIO_TEST_HOOK", QString::fromStdString(hook.Path().string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path().string()));
  ASSERT_EQ(RunProgram(BinDir() + "/vln_studio", {QString::fromStdString(demo.File("Einkauf.VLN"))}, env), 0);

  // No message box and no dialog came up, as the hook writes a line for either.
  EXPECT_EQ(ReadText(hook.Path() / "messages.txt"), "");
  EXPECT_EQ(ReadText(hook.Path() / "state.txt"), "UserMode=0\nNoDesign=0\nProjectOpen=1\n");
  // Searched line by line rather than compared whole, so further menu items do not break the test.
  // A sub-menu's items carry its path in front, as in "&Datei/&Neu ...|&Projekt ...".
  const std::string menus = ReadText(hook.Path() / "menus.txt");
  for (const char* line : {"&Datei|visible\n", "&Debug|hidden\n", "&Fenster|visible\n", "&Hilfe|visible\n",
                           "&Datei|Anwendung testen|visible|enabled\n", "&Datei/&Neu ...|&Projekt ...|visible|enabled\n",
                           "&Datei|Zuletzt geöffnete Projekte|visible|enabled\n",
                           "&Debug|Pa&use|visible|disabled\n", "&Fenster|A&lle schließen|visible|disabled\n"})
    EXPECT_NE(menus.find(line), std::string::npos) << line << menus;
  // Compared whole: a new, removed or reordered tool bar action has to be entered here too.
  EXPECT_EQ(ReadText(hook.Path() / "toolbars.txt"),
            "FrameToolBar|visible\n"
            "  ActFileNewProject|enabled\n"
            "  ActFileOpenProject|enabled\n"
            "  ActFileSave|disabled\n"
            "  ActFileSaveAll|enabled\n"
            "  ActFileApplicationTest|enabled\n"
            "  ActHelpContents|enabled\n"
            "  ActWindowProjectNavigatorToggle|enabled\n"
            "DebugToolBar|hidden\n"
            "  ActDebugStepOver|disabled\n"
            "  ActDebugTraceInto|disabled\n"
            "  ActDebugEvaluate|disabled\n"
            "  ActDebugContinue|enabled\n"
            "  ActDebugPause|disabled\n"
            "  ActDebugReset|disabled\n");
  const std::string tree = ReadText(hook.Path() / "tree.txt");
  for (const char* line :
       {"TQelDataWindowFrame QelFrame \"VorlaneDB Studio 4 - Einkauf\" 800x600 visible enabled\n",
        "  QToolBar FrameToolBar 0,19 800x29 visible enabled\n",
        "        QWidget ProjectTreePanel 0,0 256x406 visible enabled\n",
        "              QTreeWidget ProjectTree 0,0 256x108 visible enabled\n",
        "          QTabBar FrameTabControl 0,406 540x0 visible enabled\n",
        "  QMenuBar NoUserModeMenu 0,0 800x19 visible enabled\n", "  QMenuBar UserModeMenu 0,0 100x30 hidden enabled"})
    EXPECT_NE(tree.find(line), std::string::npos) << line << tree;
  // The hook empties the hints before it takes this picture, because they name the temporary
  // folders, which differ from run to run.
  EXPECT_TRUE(MatchesGolden(QImage(QString::fromStdString((hook.Path() / "frame.png").string())), "StudioOnDemo"));
}

// Two studio processes on one demo and one per-user configuration: the
// first opens Kunden's table window, moves a column and closes; the second
// opens the project again and gets the window back with the column moved.
TEST(StudioProcessTest, ATableWindowsLayoutOutlivesTheProcess) {
  // Both runs share these folders. The second run overwrites table.txt, so the first run's copy
  // has to be read before it starts.
  TempDir demo, hook, config;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  ASSERT_EQ(RunProgram(BinDir() + "/tools/vln_make_demo",
                {QStringLiteral("--rows"), QStringLiteral("5"), QString::fromStdString(demo.Path().string())}, system),
            0);
  QProcessEnvironment env = system;
  env.insert("VLN_STUDIO_TEST_HOOK", QString::fromStdString(hook.Path().string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path().string()));
  env.insert("VLN_STUDIO_TEST_TABLE", "Kunden");
  // The move is asked of the first process alone; the second gets the same environment without it.
  QProcessEnvironment first = env;
  first.insert("VLN_STUDIO_TEST_TABLE_MOVE", "1");
  ASSERT_EQ(RunProgram(BinDir() + "/vln_studio", {QString::fromStdString(demo.File("Einkauf.VLN"))}, first), 0);
  // The hook writes the headers before it drags the column, so this is the order before the move.
  const std::string before = ReadText(hook.Path() / "table.txt");
  const size_t firstEnd = before.find('\n');
  const size_t secondEnd = before.find('\n', firstEnd + 1);
  // Also catches a file without any line break: firstEnd is then npos, firstEnd + 1 wraps to 0 and
  // the second search finds nothing either.
  ASSERT_NE(secondEnd, std::string::npos) << before;
  // Swaps the first two lines. With "A\nB\nC\n" the ends are 1 and 3, the pieces "B\n", "A\n" and
  // "C\n", and the result "B\nA\nC\n".
  const std::string moved = before.substr(firstEnd + 1, secondEnd - firstEnd) + before.substr(0, firstEnd + 1) +
                            before.substr(secondEnd + 1);
  EXPECT_EQ(ReadText(hook.Path() / "messages.txt"), "");

  ASSERT_EQ(RunProgram(BinDir() + "/vln_studio", {QString::fromStdString(demo.File("Einkauf.VLN"))}, env), 0);
  // Nothing moved a column in this run, so the changed order can only come from what the first
  // process saved.
  EXPECT_EQ(ReadText(hook.Path() / "table.txt"), moved);
  // The hook appends to this file, so it still covers both runs.
  EXPECT_EQ(ReadText(hook.Path() / "messages.txt"), "");
}

}  // namespace
