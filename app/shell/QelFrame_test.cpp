/*
 * Checks the main frame window from the outside: the state it has after construction, the settings
 * it reads from and writes to an INI file, its project panel, hint list, help topics, settings
 * dialog and widget layout. Each test builds its own frame on a fixture that points the
 * configuration folder at a temporary directory. The frame reads its settings while it is
 * constructed and writes them when it is destroyed, so tests of the written file end the frame's
 * scope first and only then read the file. Tests that need particular settings must write the INI
 * file before they construct the frame.
 */
#include "app/shell/QelFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/QelHistory.h"
#include "app/shell/QelNetworkDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "app/ui/QelMemoFont.h"
#include "app/ui/QelUpdateLock.h"
#include "app/ui/QelUrlOpener.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/testsupport/TempDir.h"
#include "components/database/VlnDatabase.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// Member order matters here: the directory is declared before the environment override, so its
// path exists when the override is built. Destruction runs the other way round, and the variable
// stops pointing at the directory before the directory object goes.
class QelFrameTest : public ::testing::Test {
 protected:
  QelFrameTest() : xdg_("XDG_CONFIG_HOME", dir.Path().string()) {}

  std::string UserFolder() const { return dir.File("Halvane/VorlaneDB Studio/"); }
  // The file is named after the executable, not after the application name, so a test that calls
  // setApplicationName still finds the same file. completeBaseName drops only the last suffix: a
  // program called a.b.exe would give a.b.ini. The folder string already ends in a slash, so plain
  // concatenation is enough.
  std::string IniFile() const {
    return UserFolder() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString() + ".ini";
  }
  // Creates the folder chain first, because no frame has run yet that could have made it. It has
  // to be called before the frame under test is constructed, or while no frame is alive, since a
  // dying frame writes the same file.
  void WriteIni(const std::string& text) {
    std::filesystem::create_directories(UserFolder());
    WriteTestFile(IniFile(), text);
  }

  TempDir dir;

 private:
  ScopedEnv xdg_;
};

// Asks whether the tab is offered at all, not whether it is the current one. An unknown title is
// reported as a failure of its own; without that, an EXPECT_FALSE on a misspelt or removed tab
// would pass unnoticed.
bool TabShown(QTabWidget* tabs, const char* title) {
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == QString::fromUtf8(title)) return tabs->isTabVisible(i);
  ADD_FAILURE() << "no tab " << title;
  return false;
}

}  // namespace

TEST_F(QelFrameTest, FormCreateRunsItsStepsInOrder) {
  TQelFrame frame;
  // The whole list is compared, so a step that is added, dropped or moved fails here. ReadSettings
  // comes last, when the panels and the project window that take the values already exist.
  EXPECT_EQ(frame.CreationSteps(),
            (std::vector<std::string>{"Caption", "ApplicationEvents", "HelpFile", "NoProject", "ProjectDb", "UserMode",
                                      "ProjectPanel", "ProjectWindow", "History", "Fields", "Tabs", "ElementPalette",
                                      "TableElementPalettes", "Scripting", "BottomPanel", "ReadSettings"}));
  EXPECT_EQ(frame.windowTitle(), QCoreApplication::applicationName());
  // The project window starts empty, in the hidden panel on the left.
  ASSERT_NE(frame.ProjectWindow(), nullptr);
  EXPECT_EQ(frame.ProjectWindow()->parentWidget(), frame.ProjectTreePanel());
  auto* empty = frame.ProjectWindow()->findChild<QLabel*>("EmptyLabel");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text().toStdString(), "Kein Projekt geladen");
  // isHidden looks at the widget's own hidden flag. The frame is not shown in this test, so
  // isVisible would be false for its children in any case and would prove nothing.
  EXPECT_TRUE(frame.ProjectTreePanel()->isHidden());
  EXPECT_EQ(frame.FrameProjectSplitter()->indexOf(frame.ProjectTreePanel()), 0);
  EXPECT_EQ(frame.ProjectFileName, "");
  EXPECT_EQ(frame.ProjectOpen, 0);
  EXPECT_EQ(frame.UserMode, 0);
  EXPECT_EQ(frame.NoDesign, 0);
  // The element palette is an empty panel in the hidden "Standard-Elemente" page.
  ASSERT_NE(frame.ElementPalette(), nullptr);
  EXPECT_TRUE(frame.ElementPalette()->children().isEmpty());
  EXPECT_TRUE(TabShown(frame.DebuggerPageControl(), "Hinweise"));
  EXPECT_FALSE(TabShown(frame.DebuggerPageControl(), "Lokale Variablen"));
  EXPECT_FALSE(TabShown(frame.DebuggerPageControl(), "Standard-Elemente"));
  EXPECT_FALSE(TabShown(frame.DebuggerPageControl(), "Tabellen-Element"));
  EXPECT_TRUE(frame.DebugToolBar()->isHidden());
  // The history lives under the product's key; the scripting session is named.
  EXPECT_EQ(frame.GetRegistryKey(), "Software\\Halvane\\VorlaneDB Studio 4");
  ASSERT_NE(frame.History(), nullptr);
  ASSERT_NE(frame.Scripting(), nullptr);
  EXPECT_EQ(frame.Scripting()->Name, "VlnEasyScripting");
  EXPECT_EQ(frame.Scripting()->DatabaseName, "ProjectDb");
  EXPECT_TRUE(frame.Scripting()->DefaultFunctions);
  // The database the scripting session names is the frame's own.
  ASSERT_NE(frame.ProjectDb(), nullptr);
  EXPECT_EQ(frame.ProjectDb()->DatabaseName(), "ProjectDb");
  // Compares pointers: looking up the name the scripting session uses must yield this frame's
  // database object, not merely one with an equal name.
  EXPECT_EQ(VlnFindDatabaseComponent("ProjectDb"), frame.ProjectDb());
  EXPECT_EQ(frame.BottomPanelTag, -1);
  EXPECT_EQ(frame.OutputFileFormat, 0);
}

TEST_F(QelFrameTest, TheUpdateLockHoldsTheFramesPaintingUntilTheOutermostEnd) {
  TQelFrame frame;
  frame.show();
  {
    // The locks nest. After the inner one ends, the frame must still refuse updates, and only the
    // end of the outer one turns them on again.
    TQelUpdateLock outer;
    EXPECT_FALSE(frame.updatesEnabled());
    {
      TQelUpdateLock inner;
      EXPECT_FALSE(frame.updatesEnabled());
    }
    EXPECT_FALSE(frame.updatesEnabled());
  }
  EXPECT_TRUE(frame.updatesEnabled());
}

// Starts with no INI file at all, so the values seen in the frame are the built-in defaults. The
// inner scope ends the frame, and that makes it write the file compared afterwards.
TEST_F(QelFrameTest, FirstStartGivesTheDefaultsAndWritesEveryKey) {
  {
    TQelFrame frame;
    EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
    // 3 stands for the left side and is written as "left"; 4 is the right side and is written as
    // "right".
    EXPECT_EQ(frame.ProjectPanelAlign, 3);
    EXPECT_EQ(frame.ProjectPanelWidth, 220);
    EXPECT_EQ(frame.EditorFontName, "Courier New");
    EXPECT_EQ(frame.EditorFontSize, 10);
    EXPECT_EQ(frame.EditorTabWidth, 2);
    EXPECT_EQ(frame.JobFontName, "Courier New");
    EXPECT_EQ(frame.JobFontSize, 12);
    // The memo font is held in globals rather than in the frame, so it outlives a frame.
    // Constructing the next one has to set it again, or the values of an earlier test would show
    // up here.
    EXPECT_EQ(QelMemoFontName, "Arial");
    EXPECT_EQ(QelMemoFontSize, 10);
    EXPECT_EQ(frame.LockingTimeout, 20000);
    EXPECT_EQ(frame.LogLevel, 0);
    EXPECT_EQ(frame.AdlInquiry, 0);
    EXPECT_EQ(frame.ConnectionName, "");
    EXPECT_EQ(frame.PrivateFolder, "");
    EXPECT_EQ(frame.SetupFolder, "");
    EXPECT_EQ(frame.ProjectWindow()->InspectorHeight(), 240);
    EXPECT_FALSE(std::filesystem::exists(IniFile())) << "reading creates nothing";
  }
  // Maximised: no Position.
  EXPECT_EQ(ReadTestFile(IniFile()),
            "[Start]\n"
            "WindowState=1\n"
            "ProjectPanelAlign=left\n"
            "ProjectPanelWidth=220\n"
            "InspectorHeight=240\n"
            "\n"
            "[Jobs]\n"
            "Font=Courier New,12\n"
            "\n"
            "[Editor]\n"
            "Font=Courier New,10\n"
            "TabWidth=2\n"
            "\n"
            "[Memos]\n"
            "Font=Arial,10\n"
            "\n"
            "[Debug]\n"
            "LogLevel=0\n"
            "\n"
            "[Network]\n"
            "ConnectionName=\n"
            "PrivateDir=\n"
            "\n"
            "[User]\n"
            "SetupFolder=\n"
            "AdlInquiry=0\n"
            "LockingTimeout=20000\n");
}

TEST_F(QelFrameTest, ValuesOfTheIniFileAreReadAndWrittenBack) {
  // The input is deliberately uneven: the section "start" and the key "position" are in lower
  // case, and there are blanks around some numbers and before the editor font size. All of it must
  // be read like the tidy form.
  WriteIni(
      "[start]\nposition=10, 20 ,640,480\nWindowState=0\nProjectPanelAlign=right\nProjectPanelWidth=300\n"
      "InspectorHeight=111\n[Jobs]\nFont=Arial,9\n[Editor]\nFont=Consolas, 11\nTabWidth=4\n[Memos]\nFont=Verdana,8\n"
      "[Debug]\nLogLevel=2\n[Network]\nConnectionName=Kasse 1\nPrivateDir=/tmp\n[User]\nSetupFolder=/opt/kasse\n"
      "AdlInquiry=1\nLockingTimeout=5000\n");
  {
    TQelFrame frame;
    EXPECT_FALSE(frame.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(frame.geometry(), QRect(10, 20, 640, 480));
    EXPECT_EQ(frame.ProjectPanelAlign, 4);
    EXPECT_EQ(frame.FrameProjectSplitter()->indexOf(frame.ProjectTreePanel()), 1);
    EXPECT_EQ(frame.ProjectPanelAlignAction()->text().toStdString(), "Projektfenster links &anordnen");
    EXPECT_EQ(frame.ProjectPanelWidth, 300);
    EXPECT_EQ(frame.ProjectWindow()->InspectorHeight(), 111);
    // Name and size are joined into one string so that a single comparison covers both; "Arial,9"
    // in the file becomes "Arial/9" here.
    EXPECT_EQ(frame.JobFontName + "/" + std::to_string(frame.JobFontSize), "Arial/9");
    EXPECT_EQ(frame.EditorFontName + "/" + std::to_string(frame.EditorFontSize), "Consolas/11");
    EXPECT_EQ(frame.EditorTabWidth, 4);
    EXPECT_EQ(QelMemoFontName + "/" + std::to_string(QelMemoFontSize), "Verdana/8");
    EXPECT_EQ(frame.LogLevel, 2);
    EXPECT_EQ(frame.ConnectionName, "Kasse 1");
    EXPECT_EQ(frame.PrivateFolder, "/tmp");
    EXPECT_EQ(frame.SetupFolder, "/opt/kasse");
    EXPECT_EQ(frame.AdlInquiry, 1);
    EXPECT_EQ(frame.LockingTimeout, 5000);
    // Moves the window away from the position that was read. The file checked below can then only
    // hold these numbers if the frame saved its current geometry.
    frame.setGeometry(30, 40, 700, 500);
  }
  const std::string written = ReadTestFile(IniFile());
  EXPECT_NE(written.find("Position=30,40,700,500\n"), std::string::npos) << written;
  EXPECT_NE(written.find("WindowState=0\n"), std::string::npos) << written;
  EXPECT_NE(written.find("ProjectPanelAlign=right\n"), std::string::npos) << written;
  // The value was read as "Consolas, 11" and comes back without the blank, so saving normalises
  // the spelling.
  EXPECT_NE(written.find("Font=Consolas,11\n"), std::string::npos) << written;
}

TEST_F(QelFrameTest, AFrameClosedMaximisedKeepsThePreviousPosition) {
  WriteIni("[Start]\nPosition=1,2,300,400\nWindowState=1\n");
  { TQelFrame frame; }
  // Position is neither replaced by the maximised geometry nor removed. The cut ends just before
  // ProjectPanelAlign; if that key were missing, find would return npos, the whole text would be
  // compared and the check would fail.
  const std::string written = ReadTestFile(IniFile());
  EXPECT_EQ(written.substr(0, written.find("ProjectPanelAlign")),
            "[Start]\nPosition=1,2,300,400\nWindowState=1\n");
}

TEST_F(QelFrameTest, TheMisspeltOldPanelKeyIsMigrated) {
  struct Case {
    const char* start;
    int align;
    // Whether the old key is still in the file after the settings have been read. It disappears
    // only in the case where its value is actually taken over.
    bool oldKeyLeft;
  };
  // For example, the old key with "right" gives 4 and is removed, while "Right" is not recognised,
  // gives the default 3 and stays. In the fourth case the new key says left, so the old one is
  // ignored and left alone. The last case shows that the new key is also compared exactly: "RIGHT"
  // gives 3.
  const Case cases[] = {
      {"ProjectPanalAlign=right\n", 4, false},
      {"ProjectPanalAlign=Right\n", 3, true},  // exactly "right" only
      {"ProjectPanalAlign=left\n", 3, true},
      {"ProjectPanelAlign=left\nProjectPanalAlign=right\n", 3, true},  // the new key wins
      {"ProjectPanelAlign=RIGHT\n", 3, false},
  };
  for (const Case& c : cases) {
    WriteIni(std::string("[Start]\n") + c.start);
    {
      TQelFrame frame;
      EXPECT_EQ(frame.ProjectPanelAlign, c.align) << c.start;
      // Read while the frame is still alive, so this sees the change made by reading the settings
      // and not the later save on destruction.
      EXPECT_EQ(ReadTestFile(IniFile()).find("ProjectPanalAlign") != std::string::npos, c.oldKeyLeft) << c.start;
    }
    // The frame is gone and has saved. Whatever key the side came from, it now stands under the
    // new one, so the second case ends with ProjectPanelAlign=left.
    const std::string written = ReadTestFile(IniFile());
    EXPECT_NE(written.find(c.align == 4 ? "ProjectPanelAlign=right\n" : "ProjectPanelAlign=left\n"),
              std::string::npos)
        << c.start << written;
  }
}

TEST_F(QelFrameTest, FontValuesThatHoldOnlyAName) {
  struct Case {
    const char* value;
    const char* name;
    // Expected sizes for the three fonts. They differ where the value holds no usable size,
    // because each font then keeps its own default: 12 for jobs, 10 for the editor and 10 for
    // memos.
    int jobs, editor, memos;
  };
  // The name is what stands before the comma and the size is the number after it. "Arial,gross"
  // has no number, so the name is taken and the sizes stay 12, 10 and 10. ",9" works the other way
  // round: the empty name is accepted as it is and the size becomes 9.
  const Case cases[] = {
      {"Times New Roman", "Times New Roman", 12, 10, 10},
      {"Arial,", "Arial", 12, 10, 10},
      {"Arial,gross", "Arial", 12, 10, 10},
      {"Arial, 14", "Arial", 14, 14, 14},
      {",9", "", 9, 9, 9},
  };
  for (const Case& c : cases) {
    WriteIni(std::string("[Jobs]\nFont=") + c.value + "\n[Editor]\nFont=" + c.value + "\n[Memos]\nFont=" + c.value +
             "\n");
    // Lives for one pass of the loop only. Its save on destruction therefore happens before the
    // next WriteIni and cannot overwrite the next case.
    TQelFrame frame;
    EXPECT_EQ(frame.JobFontName, c.name) << c.value;
    EXPECT_EQ(frame.JobFontSize, c.jobs) << c.value;
    EXPECT_EQ(frame.EditorFontName, c.name) << c.value;
    EXPECT_EQ(frame.EditorFontSize, c.editor) << c.value;
    EXPECT_EQ(QelMemoFontName, c.name) << c.value;
    EXPECT_EQ(QelMemoFontSize, c.memos) << c.value;
  }
}

TEST_F(QelFrameTest, PositionPartsSetLeftTopWidthHeightInTurn) {
  struct Case {
    const char* value;
    QRect expected;
  };
  // Four values that differ from those in the cases, so each part that was not read can be
  // recognised by its old number.
  const QRect start(5, 6, 700, 500);
  // The parts are applied from left to right. With "10,x,300,400" the left edge becomes 10, then x
  // stops the reading, and top 6, width 700 and height 500 remain, although 300 and 400 are valid
  // numbers. Changing left or top moves the window and leaves its size as it was.
  const Case cases[] = {
      {"10,20,300,400", QRect(10, 20, 300, 400)},
      {" 10,\t20 , 300,  400", QRect(10, 20, 300, 400)},
      {"10,20", QRect(10, 20, 700, 500)},
      {"10", QRect(10, 6, 700, 500)},
      {"10,x,300,400", QRect(10, 6, 700, 500)},  // the first part that is no integer ends it
      {"", start},
  };
  for (const Case& c : cases) {
    // WindowState=0 is needed because a frame without that key starts maximised, as on a first
    // start.
    WriteIni(std::string("[Start]\nWindowState=0\nPosition=") + c.value + "\n");
    // The form's own placement before the INI file is read.
    TQelFrame frame;
    // The constructor has already read the file once. Placing the window again and calling
    // ReadSettings a second time makes the known start geometry the base on which the parts are
    // applied.
    frame.setGeometry(start);
    frame.ReadSettings();
    EXPECT_EQ(frame.geometry(), c.expected) << c.value;
  }
}

TEST_F(QelFrameTest, SettingsDialogRoundTrip) {
  WriteIni("[Network]\nConnectionName=Kasse 1\nPrivateDir=" + dir.Path().string() +
           "\n[User]\nSetupFolder=/opt/kasse\nAdlInquiry=1\n[Debug]\nLogLevel=7\n");
  TQelFrame frame;
  // Cancel changes nothing.
  {
    // Collects the message boxes, so that the end of this block can show that cancelling raises
    // none.
    ScopedMessageAnswers answers;
    // Has to be in place before EditNetworkSettings is called, since the lambda plays the user
    // while that call has its dialog open. The cast relies on the network dialog being the only
    // one that opens here.
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& dialog = static_cast<TQelNetworkDialog&>(d);
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Anwender und Netzwerk Einstellungen");
      EXPECT_EQ(dialog.EditStationName()->text().toStdString(), "Kasse 1");
      EXPECT_EQ(dialog.EditPrivDir()->text().toStdString(), dir.Path().string());
      EXPECT_EQ(dialog.EditInstallDir()->text().toStdString(), "/opt/kasse");
      EXPECT_TRUE(dialog.CheckBoxAdlInquiry()->isChecked());
      EXPECT_EQ(dialog.GetLogLevel(), 0) << "a log level of 7 shows Kein";
      // An edit that must be lost: after Cancel the frame still has "Kasse 1".
      dialog.EditStationName()->setText("verworfen");
      QTest::mouseClick(dialog.ButtonCancel(), Qt::LeftButton);
    });
    frame.EditNetworkSettings();
    EXPECT_EQ(frame.ConnectionName, "Kasse 1");
    // The dialog could only show 0 for this level, yet Cancel must not write that back; the 7 from
    // the file stays.
    EXPECT_EQ(frame.LogLevel, 7);
    EXPECT_FALSE(frame.ProjectWindow()->Modified());
    EXPECT_TRUE(answers.Asked().empty());
  }
  // OK takes the five values back, marks the project changed and says when
  // they apply.
  ScopedMessageAnswers answers;
  // The answerer of the Cancel round ended with its block, so only this one handles the second
  // dialog.
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    auto& dialog = static_cast<TQelNetworkDialog&>(d);
    dialog.EditStationName()->setText("Kasse 2");
    dialog.EditPrivDir()->clear();
    dialog.EditInstallDir()->setText("/srv/kasse");
    dialog.CheckBoxAdlInquiry()->setChecked(false);
    QTest::mouseClick(dialog.LogLevelButton(3), Qt::LeftButton);
    QTest::mouseClick(dialog.ButtonOK(), Qt::LeftButton);
  });
  frame.EditNetworkSettings();
  EXPECT_EQ(frame.ConnectionName, "Kasse 2");
  EXPECT_EQ(frame.PrivateFolder, "");
  EXPECT_EQ(frame.SetupFolder, "/srv/kasse");
  EXPECT_EQ(frame.AdlInquiry, 0);
  EXPECT_EQ(frame.LogLevel, 3);
  EXPECT_TRUE(frame.ProjectWindow()->Modified());
  // An ASSERT, because the next lines index the first entry and an empty list must end the test
  // before that.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Die Änderung wird erst beim nächsten Öffnen des Projekts wirksam.");
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Information");
}

TEST_F(QelFrameTest, PerUserFolderWithProjectAndExecutableFolderAsFallback) {
  TQelFrame frame;
  EXPECT_EQ(frame.GetUserDataFolder(), dir.File("Halvane/VorlaneDB Studio/"));
  // Only the base name of the project is used: its folder and the .vln suffix are dropped, and the
  // given extension is appended to Einkauf inside the per-user folder.
  EXPECT_EQ(frame.GetUserDataFileName("/home/anna/Projekte/Einkauf.vln", ".cfg"),
            dir.File("Halvane/VorlaneDB Studio/Einkauf.cfg"));
  EXPECT_EQ(frame.UserSettingsFileName(), dir.File("Halvane/VorlaneDB Studio/registry.ini"));
  // With both variables unset there is no per-user folder to derive. These overrides are declared
  // after the frame and so end before it, which means its closing save again sees the fixture's
  // folder.
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const std::string exeFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
  EXPECT_EQ(frame.GetUserDataFolder(), exeFolder);
  // ProjectFolder is set without a trailing slash and the result has one, so callers can append a
  // file name directly. An open project's folder takes precedence over the executable's folder in
  // this fallback.
  frame.ProjectFolder = "/home/anna/Projekte";
  frame.ProjectFileName = "/home/anna/Projekte/Einkauf.vln";
  EXPECT_EQ(frame.GetUserDataFolder(), "/home/anna/Projekte/");
  EXPECT_EQ(frame.GetUserDataFileName(frame.ProjectFileName, ".cfg"), "/home/anna/Projekte/Einkauf.cfg");
  // With a project set, its base name takes the place of the product name that the key ends in
  // otherwise.
  EXPECT_EQ(frame.GetRegistryKey(), "Software\\Halvane\\Einkauf");
  // Takes the invented project back out, so the frame is destroyed in the state without a project
  // in which it was created.
  frame.ProjectFolder.clear();
  frame.ProjectFileName.clear();
}

TEST_F(QelFrameTest, HintsDropTheOldestLinesWhenFull) {
  TQelFrame frame;
  // An empty hint adds no line, not even a blank one; otherwise the text compared further down
  // would begin with a line break.
  frame.AddHint("");
  EXPECT_EQ(frame.HintsEdit()->toPlainText().toStdString(), "");
  // Hints are Windows-1252 text.
  frame.AddHint("Projekt wird ge\xF6" "ffnet");
  // The literal before this one is split after \xF6 because the following f's are hexadecimal
  // digits and would be drawn into the escape. The t after \xE4 is not such a digit, so no split
  // is needed here.
  frame.AddHintFmt("Tabelle %s: %d S\xE4tze", "Kunden", 42);
  EXPECT_EQ(frame.HintsEdit()->toPlainText().toStdString(), "Projekt wird geöffnet\nTabelle Kunden: 42 Sätze");
  // 20 lines of 100 characters fill 2038 of the 2054 characters (a line
  // break counts two); the next line must push out the oldest.
  TQelFrame full;
  // Each line starts with its own letter, a to t, so the first character tells which lines are
  // left.
  for (int i = 0; i < 20; ++i) full.AddHint(std::string(1, static_cast<char>('a' + i)) + std::string(99, '.'));
  const std::string before = full.HintsEdit()->toPlainText().toStdString();
  // The editor's text has one character per break, so this is 2000 + 19 = 2019, while the limit
  // counts 2000 + 2 * 19 = 2038.
  ASSERT_EQ(before.size(), 20u * 100 + 19);
  // The hint has 37 characters: 2038 + 2 + 37 = 2077 is over 2054. Dropping the line of a's with
  // its break frees 102 and leaves 1975, so one line is enough and b comes first.
  full.AddHint("Fehler beim \xD6" "ffnen der Tabelle Kunden");
  const QStringList lines = full.HintsEdit()->toPlainText().split('\n');
  EXPECT_EQ(lines.back().toStdString(), "Fehler beim Öffnen der Tabelle Kunden");
  EXPECT_TRUE(lines.front().startsWith('b'));
  qsizetype length = 0;
  // Rebuilds the length as the limit counts it, two characters for a break. The last line has no
  // break after it, hence the 2 subtracted in the check.
  for (const QString& l : lines) length += l.size() + 2;
  EXPECT_LE(length - 2, TQelFrame::kHintsLimit);
  EXPECT_FALSE(lines.front().startsWith('a')) << "the oldest line went first";
  // A line longer than the whole list replaces everything, cut to the limit.
  full.AddHint(std::string(3000, 'x'));
  EXPECT_EQ(full.HintsEdit()->toPlainText().size(), TQelFrame::kHintsLimit);
}

TEST_F(QelFrameTest, HostErrorAndHelpTopics) {
  TQelFrame frame;
  // Returns the negated code while the stored code stays positive, so a caller can record the
  // error and pass on a negative result in one expression.
  EXPECT_EQ(frame.SetHostError(17, u"Kanal geschlossen"), -17);
  EXPECT_EQ(frame.HostErrorCode, 17);
  EXPECT_EQ(frame.HostErrorText, u"Kanal geschlossen");

  frame.HelpFolder = dir.File("help/");
  std::filesystem::create_directories(dir.File("help"));
  WriteTestFile(dir.File("help/1200.html"), "<html/>");
  std::vector<std::string> opened;
  // Replaces the opener by one that only records, so no browser starts. The lambda refers to the
  // local vector, which is why the previous opener must be put back before the test returns.
  auto previous = SetQelUrlOpener([&](const QUrl& u) {
    opened.push_back(u.toLocalFile().toStdString());
    return true;
  });
  // Only "1200" has a page in the help folder. An unknown topic, one with a path in it and an
  // empty one all lead to index.html, which is requested even though this test never creates it.
  frame.ShowHelpTopic("1200");
  frame.ShowHelpTopic("9999");
  frame.ShowHelpTopic("../1200");
  frame.ShowHelpTopic("");
  SetQelUrlOpener(previous);
  EXPECT_EQ(opened, (std::vector<std::string>{dir.File("help/1200.html"), dir.File("help/index.html"),
                                              dir.File("help/index.html"), dir.File("help/index.html")}));
}

TEST_F(QelFrameTest, ProjectPanelSideAndVisibility) {
  TQelFrame frame;
  struct Case {
    int align;
    int expectedAlign;
    // Position in the splitter: 0 puts the panel left of the workspace, 1 puts it right.
    int index;
    const char* caption;
  };
  // Values beside the two known ones are brought back to one of them: 5 ends as 4 and 0 as 3. The
  // caption names the side the action would move the panel to, so it is the opposite of the
  // present one.
  for (const Case& c : {Case{4, 4, 1, "Projektfenster links &anordnen"}, Case{5, 4, 1, "Projektfenster links &anordnen"},
                        Case{3, 3, 0, "Projektfenster rechts &anordnen"}, Case{0, 3, 0, "Projektfenster rechts &anordnen"}}) {
    frame.SetProjectPanelAlign(c.align);
    EXPECT_EQ(frame.ProjectPanelAlign, c.expectedAlign) << c.align;
    EXPECT_EQ(frame.FrameProjectSplitter()->indexOf(frame.ProjectTreePanel()), c.index) << c.align;
    EXPECT_EQ(frame.ProjectPanelAlignAction()->text().toStdString(), c.caption) << c.align;
  }
  frame.ShowProjectPanel(true);
  EXPECT_FALSE(frame.ProjectTreePanel()->isHidden());
  // The project window is switched together with the panel around it, so both flags are checked in
  // each direction.
  EXPECT_FALSE(frame.ProjectWindow()->isHidden());
  frame.ShowProjectPanel(false);
  EXPECT_TRUE(frame.ProjectTreePanel()->isHidden());
  EXPECT_TRUE(frame.ProjectWindow()->isHidden());
}

TEST_F(QelFrameTest, LayoutAndPictureOfAFrameWithoutProject) {
  WriteIni("[Start]\nWindowState=0\nPosition=0,0,640,480\n");
  // A project closed earlier in the same process names the application
  // after the product; the frame's title is the application's name.
  QCoreApplication::setApplicationName(QStringLiteral("vln_shell_tests"));
  // Constructed only after the name is set, because the caption is fixed in one of the creation
  // steps.
  TQelFrame frame;
  frame.show();
  // Sizes are meaningful only after the window has been laid out and exposed; an ASSERT, since the
  // dump and the picture would be pointless without that.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The visible parts add up: tool bar 17, centre 441 and status bar 22 make the 480 of the frame.
  // Within the centre, 317 for the upper part and 120 for the bottom panel leave 4 for the
  // splitter handle, so the panel starts at 321. Widgets that were never laid out keep Qt's
  // initial 100x30.
  EXPECT_EQ(DumpWidgetTree(&frame),
            "TQelFrame QelFrame \"vln_shell_tests\" 640x480 visible enabled\n"
            "  QToolBar FrameToolBar 0,0 640x17 visible enabled\n"
            "  QToolBar DebugToolBar 0,0 100x30 hidden enabled\n"
            "  QWidget FrameCentre 0,17 640x441 visible enabled\n"
            "    QSplitter FrameBottomSplitter 0,0 640x441 visible enabled\n"
            "      QWidget FrameBottomPanel 0,321 640x120 visible enabled\n"
            "        QTabWidget DebuggerPageControl 0,0 640x120 visible enabled\n"
            "      QSplitter FrameProjectSplitter 0,0 640x317 visible enabled\n"
            "        QWidget WorkspacePanel 0,0 640x317 visible enabled\n"
            "          QMdiArea Workspace 0,0 640x317 visible enabled\n"
            "            QWidget - 0,0 640x317 visible enabled\n"
            "          QTabBar FrameTabControl 0,317 640x0 visible enabled\n"
            "            QToolButton ScrollLeftButton \"\" 0,0 100x30 hidden enabled\n"
            "            QToolButton ScrollRightButton \"\" 0,0 100x30 hidden enabled\n"
            "        QWidget ProjectTreePanel 0,0 0x317 hidden enabled\n"
            "          TQelProjectWindow ProjectWindow 0,0 100x30 visible enabled\n"
            "            QLabel EmptyLabel \"Kein Projekt geladen\" 0,0 100x30 visible enabled\n"
            "            QToolBar ToolBar 0,0 100x30 visible enabled\n"
            "              QToolButton - \"Ausf\xC3\xBChren\" 0,0 27x27 hidden disabled\n"
            "              QToolButton - \"Entwerfen\" 0,0 27x27 hidden disabled\n"
            "              QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "              QToolButton - \"Alles aufklappen\" 0,0 27x27 hidden disabled\n"
            "              QToolButton - \"Alles zuklappen\" 0,0 27x27 hidden disabled\n"
            "            QStatusBar StatusBar 0,0 100x30 visible enabled\n"
            "              QLabel StatusPanel \"\" 2,3 98x25 visible enabled\n"
            "  QStatusBar FrameStatusBar 0,458 640x22 visible enabled\n"
            "    QSizeGrip - 623,5 17x17 visible enabled\n"
            "  QMenuBar NoUserModeMenu 0,0 640x0 visible enabled\n"
            "  QMenuBar UserModeMenu 0,0 100x30 hidden enabled\n");
  // The dump covers structure and geometry only; the picture also catches changes in what is
  // painted.
  EXPECT_TRUE(MatchesGolden(GrabWidget(&frame), "FrameWithoutProject"));
}
