// How the source editor and its dialogs look: widget trees and golden
// pictures under the fixed test surroundings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include "app/designers/editor/QelSourceDialogs.h"
#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"
#include "language/testsupport/MemberRecords.h"

namespace {

// Checks the frame twice: the widget tree pins names, texts and geometry, and the picture pins
// what is painted, such as the breakpoint and the debug line, which the tree cannot show.
TEST(SourceEditorLookTest, MarginWithBreakpointAndDebugLine) {
  TSourceEditorFrm frame;
  frame.resize(420, 200);
  frame.MemoEditor()->SetLines({u"procedure Zeigen", u"  dim i: Integer", u"  i := 1  .. Anfang",
                                u"  while i < 10", u"    i := i + 1  { weiter }", u"  ende", u"  s := 'fertig'",
                                u"endproc"});
  // The memo counts from 0, so the breakpoint is on the third line, "i := 1", and the debug line
  // is the fifth, "i := i + 1".
  frame.MemoEditor()->SetMark(2, true);
  frame.MemoEditor()->SetDebugLine(4);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // No focus: the caret blinks and would make the picture differ.
  frame.MemoEditor()->clearFocus();
  // The status bar is hidden until a host shows it, so the memo takes the full 420x200. The margin
  // lies within the memo's border of one pixel, hence its height of 198. The panels read "visible"
  // inside the hidden bar because the dump gives each widget's own state.
  EXPECT_EQ(DumpWidgetTree(&frame),
            "TSourceEditorFrm SourceEditorFrm \"\" 420x200 visible enabled\n"
            "  TQelSourceMemo MemoEditor \"procedure Zeigen\\n  dim i: Integer\\n  i := 1  .. Anfang\\n  while i < 10\\n    i := i + 1  { weiter }\\n  ende\\n  s := 'fertig'\\nendproc\" 0,0 420x200 visible enabled\n"
            "    QWidget Gutter 1,1 54x198 visible enabled\n"
            "  QStatusBar SourceEditorStatusBar 0,0 100x30 hidden enabled\n"
            "    QLabel Panel0 \"1:1\" 2,3 90x25 visible enabled\n"
            "    QLabel Panel1 \"\" 32,3 90x25 visible enabled\n"
            "    QLabel Panel2 \"Einfügen\" 62,3 90x25 visible enabled\n"
            "    QLabel Panel3 \"\" 93,3 7x25 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&frame), "SourceEditorMargin"));
}

// Expected tree of the dialog without replacement. The children stand in their order in the
// parent, not by position, so the label comes after the fields. The widths add up as margin 11,
// label 75, gap 6, which puts the field at 92.
const char* const kFindTree =
    "TQelFindDialog AdvMemoFindDialog \"Suchen\" 300x122 visible enabled\n"
    "  QLineEdit FindEdit \"\" 92,11 108x22 visible enabled\n"
    "  QCheckBox CaseCheckBox \"&Groß-/Kleinschreibung\" 11,39 189x20 visible enabled\n"
    "  QCheckBox WordCheckBox \"Nur ganzes &Wort\" 11,65 189x20 visible enabled\n"
    "  QCheckBox BackwardCheckBox \"&Rückwärts\" 11,91 189x20 visible enabled\n"
    "  QLabel - \"Suchen &nach:\" 11,11 75x22 visible enabled\n"
    "  QPushButton FindNextBtn \"&Weitersuchen\" 206,11 83x22 visible enabled\n"
    "  QPushButton CancelBtn \"Abbrechen\" 206,39 83x22 visible enabled\n";
// The longer label "Ersetzen durch:" widens the first column from 75 to 85. This moves the fields
// from 92 to 102 and the buttons from 206 to 216, and makes the window 310 wide instead of 300. A
// changed label text therefore shifts most of these numbers.
const char* const kReplaceTree =
    "TQelFindDialog AdvMemoFindReplaceDialog \"Ersetzen\" 310x150 visible enabled\n"
    "  QLineEdit FindEdit \"\" 102,11 108x22 visible enabled\n"
    "  QLineEdit ReplaceEdit \"\" 102,39 108x22 visible enabled\n"
    "  QCheckBox CaseCheckBox \"&Groß-/Kleinschreibung\" 11,67 199x20 visible enabled\n"
    "  QCheckBox WordCheckBox \"Nur ganzes &Wort\" 11,93 199x20 visible enabled\n"
    "  QCheckBox BackwardCheckBox \"&Rückwärts\" 11,119 199x20 visible enabled\n"
    "  QLabel - \"Suchen &nach:\" 11,11 75x22 visible enabled\n"
    "  QLabel - \"Ersetzen &durch:\" 11,39 85x22 visible enabled\n"
    "  QPushButton FindNextBtn \"&Weitersuchen\" 216,11 83x22 visible enabled\n"
    "  QPushButton ReplaceBtn \"&Ersetzen\" 216,39 83x22 visible enabled\n"
    "  QPushButton ReplaceAllBtn \"&Alle ersetzen\" 216,67 83x22 visible enabled\n"
    "  QPushButton CancelBtn \"Abbrechen\" 216,95 83x22 visible enabled\n";

// The dialogs are opened with show, which returns at once, so no answerer is needed and the test
// can inspect them directly.
TEST(SourceEditorLookTest, Dialogs) {
  TQelGotoLineNoDialog gotoLine;
  gotoLine.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gotoLine));
  EXPECT_EQ(DumpWidgetTree(&gotoLine),
            "TQelGotoLineNoDialog QelGotoLineNoDialog \"Gehe zu Zeile\" 224x72 visible enabled\n"
            "  QLabel Label1 \"Zeilen-Nummer:\" 11,11 88x22 visible enabled\n"
            "  QLineEdit LineNoEdit \"1\" 105,11 108x22 visible enabled\n"
            "  QPushButton OKBtn \"OK\" 47,39 80x22 visible enabled\n"
            "  QPushButton CancelBtn \"Abbrechen\" 133,39 80x22 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&gotoLine), "GotoLineNoDialog"));

  TQelSourceEditorOptionsDialog options;
  // The values are set before the dialog is shown. The tree lists the spin boxes and the font box
  // without their contents, so only the picture proves that 10 and 2 arrived.
  options.SetValues(QStringLiteral("Courier New"), 10, 2);
  options.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
  EXPECT_EQ(DumpWidgetTree(&options),
            "TQelSourceEditorOptionsDialog QelSourceEditorOptionsDialog \"Editor Einstellungen\" 206x130 visible enabled\n"
            "  QSpinBox TabWidthEdit 76,11 119x23 visible enabled\n"
            "  QComboBox FontComboBox 76,40 119x22 visible enabled\n"
            "  QSpinBox FontSizeEdit 76,68 119x23 visible enabled\n"
            "  QLabel - \"Tabulator\" 11,11 51x23 visible enabled\n"
            "  QLabel - \"Schriftart\" 11,40 49x22 visible enabled\n"
            "  QLabel - \"Schriftgrad\" 11,68 59x23 visible enabled\n"
            "  QPushButton OKBtn \"OK\" 29,97 80x22 visible enabled\n"
            "  QPushButton CancelBtn \"Abbrechen\" 115,97 80x22 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&options), "SourceEditorOptionsDialog"));

  // Serves both dialogs as the editor to search in. It stands outside the loop so that it outlives
  // them, and it is not shown itself.
  QPlainTextEdit edit;
  for (bool replace : {false, true}) {
    // One class makes both forms; the flag adds the second field and the two replace buttons. Each
    // pass builds a new dialog, which is gone before the next one appears.
    TQelFindDialog find(&edit, replace);
    find.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&find));
    EXPECT_EQ(DumpWidgetTree(&find), replace ? kReplaceTree : kFindTree);
    EXPECT_TRUE(MatchesGolden(GrabWidget(&find), replace ? "FindReplaceDialog" : "FindDialog"));
  }
}

// The hint window and the symbol list come from a real scripting session:
// the hint of a built-in function, the members of a host class.
TEST(SourceEditorLookTest, HintWindowAndSymbolList) {
  LanguageSession db{false};
  ASSERT_TRUE(db.Ok());
  TestDatabase database{"LookDb", db.number};
  TempDir dir;
  TVlnEasyScripting scripting;
  scripting.DatabaseName = "LookDb";
  scripting.SearchPaths = dir.Path().string();
  scripting.Open();
  TVlnEasyModule module;
  module.Scripting = &scripting;
  TSourceEditorFrm frame;
  frame.SetModule(&module);
  frame.SetScripting(&scripting);
  frame.resize(420, 200);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

  frame.MemoEditor()->SetLines({u"x := Abs("});
  // ShowParameters looks for the "(" directly before the caret, so the caret has to stand at the
  // very end of "x := Abs(".
  frame.MemoEditor()->moveCursor(QTextCursor::End);
  frame.ShowParameters();
  QLabel* hint = frame.HintWindow();
  ASSERT_TRUE(hint->isVisible());
  // The hint is a window of its own, so waiting for the frame was not enough; its size and picture
  // are final only once it is exposed too.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(hint));
  EXPECT_EQ(DumpWidgetTree(hint), "QLabel HintWindow \"Berechnet die Zahl ohne Vorzeichen.\" 142x34 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(hint), "SourceEditorHintWindow"));
  // The key goes to the memo, not to the hint, and still has to close it.
  QTest::keyClick(frame.MemoEditor(), Qt::Key_Escape);
  EXPECT_FALSE(hint->isVisible());

  const std::vector<uint8_t> records =
      MemberRecords({MemberDescriptor(1, "Title", "Titel", "", 1, "String", "Caption of the window"),
                     MemberDescriptor(2, "Hide", "Verbergen", "", 0, "", "")});
  ASSERT_GE(scripting.RegisterClass("EditWindow", "", 1, records.data()), 1000);
  frame.MemoEditor()->SetLines({u"dim w: EditWindow", u"w."});
  // Puts the caret right behind the dot of "w.", where the object expression ends.
  frame.MemoEditor()->moveCursor(QTextCursor::End);
  // The checks of the dialog sit in the lambda and are skipped if no dialog opens. This flag makes
  // that a failure instead of a silent pass.
  bool shown = false;
  {
    ScopedDialogAnswerer look([&](QDialog& dialog) {
      shown = true;
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      // The description is filled in although nothing was clicked: the first entry is already
      // current when the list opens.
      EXPECT_EQ(DumpWidgetTree(&dialog),
                "TSymbolChoiceDialog SymbolChoiceDialog \"Symbole\" 260x300 visible enabled\n"
                "  QListWidget SymbolListBox 11,11 238x204 visible enabled\n"
                "  QLabel DescriptionPanel \"Caption of the window\" 11,221 238x40 visible enabled\n"
                "  QPushButton OKBtn \"OK\" 83,267 80x22 visible enabled\n"
                "  QPushButton CancelBtn \"Abbrechen\" 169,267 80x22 visible enabled\n");
      QStringList listed;
      auto* list = dialog.findChild<QListWidget*>(QStringLiteral("SymbolListBox"));
      // Without the list the loop does not run and the comparison below fails on an empty string,
      // instead of the test crashing.
      for (int i = 0; list != nullptr && i < list->count(); ++i) listed << list->item(i)->text();
      // Both names of a member are listed one after the other, the German one first, and the
      // members keep the order of their numbers.
      EXPECT_EQ(listed.join(QLatin1Char('|')), QStringLiteral("Titel|Title|Verbergen|Hide"));
      EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "SymbolChoiceDialog"));
      dialog.reject();
    });
    frame.ShowSymbols();
  }
  EXPECT_TRUE(shown);
  // The class is taken back while the session is still open, so this has to come before Close.
  scripting.UnregisterClass("EditWindow");
  scripting.Close();
}

}  // namespace
