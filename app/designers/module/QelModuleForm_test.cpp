// The module window: its file-name rule, the close question with the
// compile answer, Shift+F9, the saved configuration, menus and tool bar,
// and how it looks.
#include "app/designers/module/QelModuleForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <fstream>
#include <iterator>

#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/shell/model/QelFormConfiguration.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Binary mode keeps each CR LF as it stands on disk, so comparisons see the exact bytes. A file
// that can't be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The expected texts are UTF-8 literals with umlauts; decoding them here lets them be compared
// with the QString the widgets return.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Each test starts with a loaded module of three CR LF lines and a compile handler that counts its
// calls, keeps the file's bytes as they were at that moment and answers with compileAnswer. A test
// steers the compile by setting compileAnswer before it acts. The temporary directory is declared
// before the form, so it outlives the form on teardown.
class QelModuleFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("Kunden.mod");
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before LoadSource is called.
    std::ofstream(path, std::ios::binary) << "procedure Test\r\n  x := 1\r\nendproc\r\n";
    form.SetFileName(path);
    form.SetDisplayName("Kunden");
    form.LoadSource();
    form.SetCompileEvent([this](TQelModuleForm&, bool& success) {
      ++compiles;
      // Reading the file inside the handler is what lets a test prove the order: the edited text
      // must be on disk before the compile starts.
      savedAtCompile = ReadBytes(path);
      success = compileAnswer;
    });
  }
  void Type(const char* text) {
    form.Editor().MemoEditor()->moveCursor(QTextCursor::End);
    form.Editor().MemoEditor()->insertPlainText(Q(text));
  }

  TempDir dir;
  std::string path;
  TQelModuleForm form;
  int compiles = 0;
  bool compileAnswer = true;
  std::string savedAtCompile;
};

// The rule looks for ".mod" anywhere in the name and in any letter case, not just at the end:
// "kunden.mod.alt" and "KUNDEN.MOD" stay as given, while "kunden.txt" becomes "kunden.txt.mod".
TEST(QelModuleFormNames, FileNameGetsModOnlyWhenItHasNone) {
  const std::pair<const char*, const char*> cases[] = {
      {"kunden", "kunden.mod"},           {"/daten/Kunden", "/daten/Kunden.mod"},
      {"KUNDEN.MOD", "KUNDEN.MOD"},       {"/daten/Kunden.Mod", "/daten/Kunden.Mod"},
      {"kunden.mod.alt", "kunden.mod.alt"}, {"kunden.txt", "kunden.txt.mod"},
  };
  for (const auto& [given, stored] : cases) {
    TQelModuleForm form;
    form.SetFileName(given);
    EXPECT_EQ(form.FileName(), stored);
    // The window's module component must carry the same name as the window, with the extension
    // already added.
    EXPECT_EQ(form.Module().FileName, stored);
  }
}

// Walks through the answers to the close question on one form. Yes saves first and then compiles,
// and the window closes only if the compile succeeds; Cancel does neither; No closes without
// writing.
TEST_F(QelModuleFormTest, CloseQueryAnswers) {
  // Unchanged: no question.
  {
    ScopedMessageAnswers none;
    EXPECT_TRUE(form.CloseQuery());
    EXPECT_TRUE(none.Asked().empty());
  }
  // From here on the memo holds the fixture's three lines plus "..neu", which is the text a save
  // must write.
  Type("..neu");
  struct Case {
    const char* name;
    int answer;
    bool compileAnswer;
    bool closes;
    int compiles;
    // Whether the file holds the edited text afterwards. A failed compile still leaves it saved,
    // although the window stays.
    bool saved;
  } cases[] = {
      {"cancel keeps the window", idCancel, true, false, 0, false},
      {"yes with a failed compile keeps the window, saved", idYes, false, false, 1, true},
      {"yes with a compile closes", idYes, true, true, 1, true},
  };
  for (const Case& c : cases) {
    // The file goes back to the unedited text in each round; otherwise the save of one case would
    // make the next look saved as well.
    std::ofstream(path, std::ios::binary) << "procedure Test\r\n  x := 1\r\nendproc\r\n";
    // The memo's text is kept from round to round but a save may have reset its modified state,
    // and without that state no question is asked.
    form.Editor().SetModified(true);
    compiles = 0;
    compileAnswer = c.compileAnswer;
    savedAtCompile.clear();
    // One prepared answer for each round: the size check below fails if the window asks nothing or
    // asks a second time.
    ScopedMessageAnswers answers({c.answer});
    EXPECT_EQ(form.CloseQuery(), c.closes) << c.name;
    ASSERT_EQ(answers.Asked().size(), 1u) << c.name;
    EXPECT_EQ(answers.Asked()[0].caption, Q("Bestätigen"));
    EXPECT_EQ(answers.Asked()[0].buttons, mbYesNoCancel);
    EXPECT_EQ(answers.Asked()[0].text, Q("Kunden wurde geändert\r\nMöchten Sie das geänderte Modul speichern?"));
    EXPECT_EQ(compiles, c.compiles) << c.name;
    const std::string expected = "procedure Test\r\n  x := 1\r\nendproc\r\n..neu";
    // Compares in both directions: with saved false the file must differ from the edited text, so
    // an unwanted write on Cancel is caught too.
    EXPECT_EQ(ReadBytes(path) == expected, c.saved) << c.name;
    if (c.compiles > 0) {
      EXPECT_EQ(savedAtCompile, expected) << c.name;
    }
  }
  // No: closes, the memo is no longer modified, the file as it was.
  std::ofstream(path, std::ios::binary) << "alt";
  // The file now holds "alt", which is neither the loaded nor the edited text, so a write of
  // either would show.
  form.Editor().SetModified(true);
  ScopedMessageAnswers no({idNo});
  EXPECT_TRUE(form.CloseQuery());
  EXPECT_FALSE(form.IsModified());
  EXPECT_EQ(ReadBytes(path), "alt");
}

// A failed save must stop the whole closing: no compile, the file untouched and the memo still
// modified, so nothing typed is lost.
TEST_F(QelModuleFormTest, ACharacterThatCannotBeSavedKeepsTheWindow) {
  Type("s := 'Ω'");
  // The first answer is for the close question, the second dismisses the error message.
  ScopedMessageAnswers answers({idYes, idOK});
  EXPECT_FALSE(form.CloseQuery());
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1].caption, Q("Fehler"));
  EXPECT_TRUE(answers.Asked()[1].text.contains(Q("Zeile 4, Spalte 7"))) << answers.Asked()[1].text.toStdString();
  EXPECT_EQ(compiles, 0);
  EXPECT_EQ(ReadBytes(path), "procedure Test\r\n  x := 1\r\nendproc\r\n");
  EXPECT_TRUE(form.IsModified());
}

// Keys are sent to the memo, where the user's focus is, to prove that the window's shortcuts get
// through from there. Both counters are checked after each key, so F9 and Shift+F9 can't set off
// each other's action.
TEST_F(QelModuleFormTest, ShiftF9CompilesAndF9RunsAProcedure) {
  int runs = 0;
  form.SetRunProcedureEvent([&](TQelModuleForm&) { ++runs; });
  form.resize(400, 300);
  form.show();
  // Shortcuts need a window that is really shown, so the keys wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.Editor().MemoEditor()->setFocus();
  QTest::keyClick(form.Editor().MemoEditor(), Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(compiles, 1);
  EXPECT_EQ(runs, 0);
  QTest::keyClick(form.Editor().MemoEditor(), Qt::Key_F9);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(compiles, 1);
  EXPECT_EQ(form.ActModuleCompile->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
}

TEST_F(QelModuleFormTest, ConfigurationEditorByteIsOne) {
  TQelFormConfiguration configuration;
  form.SaveConfiguration(configuration, 1);
  EXPECT_EQ(configuration.EditorFlag, 1);
  EXPECT_EQ(configuration.OpenFlag, 1);
}

TEST_F(QelModuleFormTest, MenusToolBarAndLook) {
  // Turns a menu into one line that can be compared: items are joined by "|", a separator becomes
  // "-", and a shortcut follows "=", as in "&Weitersuchen=F3". Order, captions and shortcuts are
  // thus checked together.
  auto items = [](QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
      out << (a->isSeparator() ? QStringLiteral("-")
                               : a->text() + (a->shortcut().isEmpty() ? QString() : QLatin1Char('=') + a->shortcut().toString()));
    return out.join(QLatin1Char('|'));
  };
  QList<QAction*> menus = form.GetMenuBar()->actions();
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[0]->text(), Q("&Bearbeiten"));
  // The group number travels as a dynamic property on the menu's action, where the merging into
  // the frame's menu can find it.
  EXPECT_EQ(menus[0]->property("GroupIndex").toInt(), 2);
  EXPECT_EQ(items(menus[0]->menu()),
            Q("&Rückgängig=Ctrl+Z|&Wiederherstellen=Ctrl+Shift+Z|-|A&usschneiden|&Kopieren|&Einfügen|&Löschen|"
              "&Alles auswählen|-|Zeilen einrücken=Ctrl+I|Zeilen ausrücken=Ctrl+U|Zeilen kommentieren=Ctrl+K|"
              "Zeilen ent-kommentieren=Ctrl+J|-|&Ausdruck einfügen...=Ctrl+E"));
  EXPECT_EQ(menus[1]->text(), Q("&Suchen"));
  EXPECT_EQ(items(menus[1]->menu()),
            Q("&Suchen...=Ctrl+F|&Weitersuchen=F3|Erse&tzen...=Ctrl+H|Im &Projekt suchen...|-|Gehe zu &Zeile...=Ctrl+G"));
  EXPECT_EQ(menus[2]->text(), Q("&Modul"));
  EXPECT_EQ(menus[2]->property("GroupIndex").toInt(), 4);
  EXPECT_EQ(items(menus[2]->menu()),
            Q("Prozedur &ausführen...=F9|&Übersetzen=Shift+F9|-|&Drucken...|&Einstellungen..."));
  QStringList tools;
  // Buttons are listed by the object names of their actions, so this check doesn't depend on
  // captions.
  for (QAction* a : form.GetToolBar()->actions()) tools << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  EXPECT_EQ(tools.join(QLatin1Char('|')),
            Q("ActModulePrint|-|ActEditUndo|ActEditRedo|-|ActEditCut|ActEditCopy|ActEditPaste|ActEditDelete|-|"
              "ActSearchFind|ActSearchFindNext|ActSearchReplace|-|ActModuleCompile|ActModuleRunProcedure"));
  EXPECT_EQ(form.windowTitle(), Q("Module"));
  // The window has no status bar of its own; it must hand out the very object that belongs to the
  // editor.
  EXPECT_EQ(form.GetStatusBar(), form.Editor().StatusBar());

  // The size is fixed because the dump and the picture depend on it: of the 160 pixels in height
  // the status bar takes 19 and the memo the other 141.
  form.resize(420, 160);
  form.GetStatusBar()->show();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Without focus the memo draws no blinking text cursor, which would make the picture differ from
  // run to run.
  form.Editor().MemoEditor()->clearFocus();
  // The menu bar and the tool bar are merged into the frame's: hidden here.
  EXPECT_EQ(DumpWidgetTree(&form),
            "TQelModuleForm QelModuleForm \"Module\" 420x160 visible enabled\n"
            "  TSourceEditorFrm SourceEditorFrm 0,0 420x160 visible enabled\n"
            "    TQelSourceMemo MemoEditor \"procedure Test\\n  x := 1\\nendproc\\n\" 0,0 420x141 visible enabled\n"
            "      QWidget Gutter 1,1 54x139 visible enabled\n"
            "    QStatusBar SourceEditorStatusBar 0,141 420x19 visible enabled\n"
            "      QLabel Panel0 \"1:1\" 2,3 90x14 visible enabled\n"
            "      QLabel Panel1 \"\" 98,3 90x14 visible enabled\n"
            "      QLabel Panel2 \"Einfügen\" 194,3 90x14 visible enabled\n"
            "      QLabel Panel3 \"\" 290,3 130x14 visible enabled\n"
            "  QMenuBar ModuleMenu 0,0 100x30 hidden enabled\n"
            "  QToolBar ToolBar 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Drucken\" 0,0 100x30 hidden enabled\n"
            "    QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Rückgängig\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Wiederherstellen\" 0,0 100x30 hidden enabled\n"
            "    QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Ausschneiden\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Kopieren\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Einfügen\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Löschen\" 0,0 100x30 hidden enabled\n"
            "    QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Suchen\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Weitersuchen\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Ersetzen\" 0,0 100x30 hidden enabled\n"
            "    QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Übersetzen\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Prozedur ausführen\" 0,0 100x30 hidden enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&form), "ModuleForm"));
}

}  // namespace
