// The source editor frame in a window of its own, headless: files through
// the memo, line operations with the caret and selection, go to line,
// error positions, find and replace through their dialogs, the status bar,
// options, printing into a PDF read back with pdftotext, and breakpoints
// kept in a real scripting session.
#include "app/designers/editor/SourceEditorFrm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QFontDatabase>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/designers/editor/QelSourceDialogs.h"
#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/model/editor/QelSourceFile.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/testsupport/MemberRecords.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"

namespace {

// Binary mode keeps CR and LF exactly as they stand in the file, which the save tests compare byte
// by byte. A file that cannot be opened gives an empty string, so it shows up as a failed
// comparison.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed before the
// function returns and LoadFromFile can read the file at once.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Each test gets a fresh frame that is already on screen, because the checks of scrolling and the
// clicks into the margin need a window that has been laid out.
class SourceEditorFrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.resize(500, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  }
  TQelSourceMemo& Memo() { return *frame.MemoEditor(); }
  // Splits at each LF and hands the lines straight to the memo, past LoadFromFile, so no file name
  // is involved. There is one line more than there are LFs: "a\nb" gives two lines, and an empty
  // text gives one empty line. Write LF only in the literals, since a CR would stay in its line as
  // a character.
  void SetText(const char* utf8) {
    std::u16string text = hvUtf8ToWide(utf8);
    std::vector<std::u16string> lines(1);
    for (char16_t c : text)
      if (c == u'\n')
        lines.emplace_back();
      else
        lines.back().push_back(c);
    Memo().SetLines(lines);
  }
  // Lines and columns count from 0 here, unlike the frame's own 1-based line numbers. The anchor
  // goes to the first position and the caret to the second; equal positions only place the caret.
  // Both lines must exist in the text.
  void Select(int fromLine, int fromColumn, int toLine, int toColumn) {
    QTextDocument* d = Memo().document();
    QTextCursor c(d);
    c.setPosition(d->findBlockByNumber(fromLine).position() + fromColumn);
    c.setPosition(d->findBlockByNumber(toLine).position() + toColumn, QTextCursor::KeepAnchor);
    Memo().setTextCursor(c);
  }
  // GetText joins the lines with CR LF and adds none after the last, so expectations are written
  // with "\r\n" although SetText takes "\n".
  std::string Text() { return hvWideToUtf8(frame.GetText()); }

  // Declared before the frame so that the directory is destroyed after it.
  TempDir dir;
  TSourceEditorFrm frame;
};

// Builds eight lines from all byte values except CR and LF: the first has 30 bytes, the others 32.
// NUL and the values without a Windows-1252 character are among them, and they too must come back
// unchanged from the trip through Unicode.
TEST_F(SourceEditorFrmTest, EveryByteValueThroughTheMemoAndLfFilesSaveWithCrLf) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    bytes.push_back(static_cast<char>(b));
    if (b % 32 == 31) bytes += "\r\n";
  }
  // The loop has already ended the last line after byte 255, so this adds an empty line that the
  // round trip must keep as well.
  bytes += "\r\n";
  const std::string path = dir.File("all.mod");
  WriteBytes(path, bytes);
  frame.LoadFromFile(path);
  EXPECT_FALSE(frame.NeedsSave());
  EXPECT_EQ(frame.FileName(), "all.mod");
  // Saving under another name makes sure the bytes come from the memo and are not simply the old
  // contents of the loaded file.
  const std::string copy = dir.File("copy.mod");
  frame.SaveToFile(copy);
  EXPECT_EQ(ReadBytes(copy), bytes);

  // Line ends are not remembered from the file: whatever was loaded, saving writes CR LF, so two
  // LFs become two CR LF pairs.
  WriteBytes(path, "a\nb\n");
  frame.LoadFromFile(path);
  frame.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n");
}

// Omega has no Windows-1252 code. The save has to find that out before it opens the file for
// writing, or the old contents would be lost along with the refused text.
TEST_F(SourceEditorFrmTest, CharacterWithoutCodeRefusesTheSave) {
  const std::string path = dir.File("keep.mod");
  WriteBytes(path, "x := 1\r\n");
  frame.LoadFromFile(path);
  // The file ends with CR LF, so the end of the text is an empty second line and the insertion
  // starts there at column 1.
  Memo().moveCursor(QTextCursor::End);
  Memo().insertPlainText(Q("s := 'Ω'"));
  EXPECT_TRUE(frame.NeedsSave());
  try {
    frame.SaveToFile(path);
    FAIL() << "saved";
  } catch (const EQelSourceCharacter& e) {
    // Line and column are 1-based. In s := 'Ω' the quote is character 6 and the omega character 7.
    EXPECT_EQ(e.Line(), 2);
    EXPECT_EQ(e.Column(), 7);
  }
  EXPECT_EQ(ReadBytes(path), "x := 1\r\n");
  // A refused save must not clear the modified state, otherwise the host could close the window
  // without asking.
  EXPECT_TRUE(frame.NeedsSave());
}

TEST_F(SourceEditorFrmTest, LineOperationsWorkOnTheSelectedLinesAsOneUndoStep) {
  struct Case {
    const char* name;
    void (TSourceEditorFrm::*operation)();
    const char* before;
    int fromLine, fromColumn, toLine, toColumn;
    const char* after;
    bool changed;
  } cases[] = {
      {"comment", &TSourceEditorFrm::CommentLines, "a\nb\nc", 0, 1, 1, 0, "..a\r\n..b\r\nc", true},
      {"uncomment some", &TSourceEditorFrm::UncommentLines, "..a\nb\n..c", 0, 0, 2, 1, "a\r\nb\r\nc", true},
      {"uncomment none", &TSourceEditorFrm::UncommentLines, "a\nb", 0, 0, 1, 1, "a\r\nb", false},
      {"indent caret line", &TSourceEditorFrm::IndentLines, "a\nb", 1, 1, 1, 1, "a\r\n  b", true},
      {"unindent", &TSourceEditorFrm::UnindentLines, "   a\n b", 0, 0, 1, 0, " a\r\n b", true},
  };
  for (const Case& c : cases) {
    SetText(c.before);
    // Comes after SetText so that only the operation itself can set the modified state. The
    // "uncomment none" case relies on this: an operation that changes no line must leave NeedsSave
    // false.
    frame.SetModified(false);
    Select(c.fromLine, c.fromColumn, c.toLine, c.toColumn);
    (frame.*c.operation)();
    EXPECT_EQ(Text(), c.after) << c.name;
    EXPECT_EQ(frame.NeedsSave(), c.changed) << c.name;
    if (c.changed) {
      // A single Undo has to restore all the lines at once. If each line were its own undo step,
      // the cases that change two lines would come back only half restored.
      frame.Undo();
      std::string before = c.before;
      // Turns LF into CR LF to match Text(). The insertion pushes the LF one place on, so the
      // search continues two places further; stepping by one would find the same LF again and
      // never end.
      for (size_t at = 0; (at = before.find('\n', at)) != std::string::npos; at += 2) before.insert(at, "\r");
      EXPECT_EQ(Text(), before) << c.name;
    }
  }
}

TEST_F(SourceEditorFrmTest, SelectErrorPosition) {
  SetText("x := 1\n\n    y := z\nende");
  frame.SelectErrorPosition(3, 2);
  EXPECT_EQ(Memo().textCursor().selectedText(), Q("y := z"));
  // The caret stands at the end of the selection and the anchor at its start.
  EXPECT_EQ(Memo().textCursor().position(), Memo().textCursor().selectionEnd());
  frame.SelectErrorPosition(3, 7);
  EXPECT_EQ(Memo().textCursor().selectedText(), Q("y :"));
  frame.SelectErrorPosition(1, 0);
  EXPECT_EQ(Memo().textCursor().selectedText(), Q("x := 1"));
  Memo().SetDebugLine(2);
  frame.SelectErrorPosition(9, 1);  // beyond the text: ignored, the marks reset
  EXPECT_EQ(Memo().textCursor().selectedText(), Q("x := 1"));
  EXPECT_EQ(Memo().DebugLine(), -1);
}

TEST_F(SourceEditorFrmTest, GotoLineScrollsOnlyWhenTheLineIsOutOfView) {
  std::vector<std::u16string> lines;
  for (int n = 1; n <= 200; ++n) lines.push_back(u"line " + hvAsciiToWide(std::to_string(n)));
  Memo().SetLines(lines);
  const int visible = Memo().VisibleLineCount();
  ASSERT_GT(visible, 4);
  frame.GotoLine(3);
  EXPECT_EQ(Memo().textCursor().blockNumber(), 2);
  EXPECT_EQ(Memo().FirstVisibleLine(), 0);  // visible: no scroll
  frame.GotoLine(120);
  EXPECT_EQ(Memo().textCursor().blockNumber(), 119);
  EXPECT_EQ(Memo().textCursor().positionInBlock(), 0);
  EXPECT_EQ(Memo().FirstVisibleLine(), 119 - visible / 2);
  const int top = Memo().FirstVisibleLine();
  frame.GotoLine(top + 2);  // in view now: stays
  EXPECT_EQ(Memo().FirstVisibleLine(), top);
  frame.GotoLine(201);  // beyond the last line: nothing
  frame.GotoLine(0);
  // The caret is still where GotoLine(top + 2) put it, as that 1-based number is block top + 1.
  // Neither 201 nor 0 has moved it.
  EXPECT_EQ(Memo().textCursor().blockNumber(), top + 1);

  // The answerer must exist before GotoLineDialog is called, because that call returns only when
  // the dialog is closed. The lambda runs while the dialog is open.
  ScopedDialogAnswerer answer([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), Q("Gehe zu Zeile"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("LineNoEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), Q("1"));
    edit->setText(QStringLiteral("7"));
    dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  frame.GotoLineDialog();
  EXPECT_EQ(Memo().textCursor().blockNumber(), 6);
}

// The three spellings of "wert" show that the search ignores case unless the box is ticked. The
// dialog answerers overlap until the test ends, so the one made last has to be the one that meets
// the next dialog.
TEST_F(SourceEditorFrmTest, FindFindNextAndReplace) {
  SetText("Wert := 1\nwert := 2\nx := WERT");
  {
    ScopedMessageAnswers messages;
    frame.FindNext();  // no search yet: nothing at all
    EXPECT_TRUE(messages.Asked().empty());
    EXPECT_EQ(Memo().textCursor().position(), 0);
  }
  ScopedDialogAnswerer find([](QDialog& dialog) {
    auto* find = dynamic_cast<TQelFindDialog*>(&dialog);
    ASSERT_NE(find, nullptr);
    find->FindEdit()->setText(QStringLiteral("wert"));
    // The button does the first search while the dialog is open. Closing it then hands the search
    // text to the frame, where FindNext picks it up.
    find->findChild<QPushButton*>(QStringLiteral("FindNextBtn"))->click();
    dialog.accept();
  });
  frame.Find();
  EXPECT_EQ(frame.LastSearchText(), Q("wert"));
  EXPECT_EQ(Memo().textCursor().blockNumber(), 0);
  frame.FindNext();
  EXPECT_EQ(Memo().textCursor().blockNumber(), 1);
  frame.FindNext();
  EXPECT_EQ(Memo().textCursor().blockNumber(), 2);
  {
    ScopedMessageAnswers messages;
    // The third line held the last hit. The search does not wrap to the top, so the user gets a
    // message instead of the first line again.
    frame.FindNext();
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_EQ(messages.Asked()[0].caption, Q("Information"));
    EXPECT_EQ(messages.Asked()[0].text, Q("Text nicht gefunden."));
  }
  // The last search text comes back into the find dialog.
  ScopedDialogAnswerer again([](QDialog& dialog) {
    EXPECT_EQ(dynamic_cast<TQelFindDialog&>(dialog).FindEdit()->text(), Q("wert"));
    dialog.reject();
  });
  frame.Find();

  ScopedDialogAnswerer replace([](QDialog& dialog) {
    auto& d = dynamic_cast<TQelFindDialog&>(dialog);
    ASSERT_NE(d.ReplaceEdit(), nullptr);
    d.FindEdit()->setText(QStringLiteral("wert"));
    d.ReplaceEdit()->setText(QStringLiteral("Betrag"));
    // With case respected only the second line matches. It lies above the line where the searches
    // ended, so replacing all is not limited to the text after the caret.
    d.CaseBox()->setChecked(true);
    d.findChild<QPushButton*>(QStringLiteral("ReplaceAllBtn"))->click();
    dialog.reject();
  });
  frame.FindReplace();
  // Closing the replace dialog with reject leaves no last search text, although "wert" stood in
  // its field.
  EXPECT_TRUE(frame.LastSearchText().isEmpty());
  EXPECT_EQ(Text(), "Wert := 1\r\nBetrag := 2\r\nx := WERT");
  frame.Undo();
  EXPECT_EQ(Text(), "Wert := 1\r\nwert := 2\r\nx := WERT");

  // Created before the dialog opens, because this message appears during the button click inside
  // the lambda. The dialog words it differently from FindNext.
  ScopedMessageAnswers messages;
  ScopedDialogAnswerer missing([](QDialog& dialog) {
    auto& d = dynamic_cast<TQelFindDialog&>(dialog);
    d.FindEdit()->setText(QStringLiteral("nirgends"));
    d.findChild<QPushButton*>(QStringLiteral("FindNextBtn"))->click();
    dialog.reject();
  });
  frame.Find();
  ASSERT_EQ(messages.Asked().size(), 1u);
  EXPECT_EQ(messages.Asked()[0].text, Q("Der Text wurde nicht gefunden."));
}

// The caret panel is 1-based, so block 1, column 2 reads "2:3". The panels are kept up to date
// while the bar is hidden, since showing it is left to the host.
TEST_F(SourceEditorFrmTest, StatusBarFollowsCaretModificationAndOverwrite) {
  SetText("abc\ndefg");
  frame.SetModified(false);
  Select(1, 2, 1, 2);
  EXPECT_EQ(frame.StatusPanel(0)->text(), Q("2:3"));
  EXPECT_EQ(frame.StatusPanel(1)->text(), Q(""));
  EXPECT_EQ(frame.StatusPanel(2)->text(), Q("Einfügen"));
  EXPECT_TRUE(frame.StatusBar()->isHidden());
  Memo().setFocus();
  QTest::keyClick(&Memo(), Qt::Key_X);
  EXPECT_EQ(frame.StatusPanel(0)->text(), Q("2:4"));
  EXPECT_EQ(frame.StatusPanel(1)->text(), Q("Geändert"));
  QTest::keyClick(&Memo(), Qt::Key_Insert);
  EXPECT_EQ(frame.StatusPanel(2)->text(), Q("Überschreiben"));
  QTest::keyClick(&Memo(), Qt::Key_Y);
  // X was inserted between "de" and "fg". In overwrite mode Y then took the place of the "f",
  // which turns "dexfg" into "dexyg".
  EXPECT_EQ(Text(), "abc\r\ndexyg");
  QTest::keyClick(&Memo(), Qt::Key_Insert);
  EXPECT_EQ(frame.StatusPanel(2)->text(), Q("Einfügen"));
}

TEST_F(SourceEditorFrmTest, OptionsDialogAppliesFontSizeAndTabs) {
  int fired = 0;
  frame.OnOptionsChanged = [&](TSourceEditorFrm&) { ++fired; };
  ScopedDialogAnswerer cancel([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), Q("Editor Einstellungen"));
    dialog.reject();
  });
  // A cancelled dialog must not fire the callback, which tells the host that options were
  // confirmed.
  frame.EditOptions();
  EXPECT_EQ(fired, 0);
  ScopedDialogAnswerer ok([](QDialog& dialog) {
    auto& d = dynamic_cast<TQelSourceEditorOptionsDialog&>(dialog);
    EXPECT_EQ(d.SizeEdit()->value(), 10);
    EXPECT_EQ(d.TabEdit()->value(), 2);
    EXPECT_EQ(d.TabEdit()->maximum(), 20);
    EXPECT_EQ(d.SizeEdit()->maximum(), 1000);
    ASSERT_GT(d.FontCombo()->count(), 0);
    for (int i = 0; i < d.FontCombo()->count(); ++i) {
      // Courier New is exempt, so the check does not depend on this font being installed where the
      // test runs.
      if (d.FontCombo()->itemText(i) == Q("Courier New")) continue;
      EXPECT_TRUE(QFontDatabase::isFixedPitch(d.FontCombo()->itemText(i))) << d.FontCombo()->itemText(i).toStdString();
    }
    d.SizeEdit()->setValue(14);
    d.TabEdit()->setValue(4);
    d.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  frame.EditOptions();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Memo().font().pointSize(), 14);
  // The tab distance is four blanks of the new 14 point font. It has to be worked out after the
  // font change; measured with the old font, it would be too small.
  EXPECT_NEAR(Memo().tabStopDistance(), QFontMetricsF(Memo().font()).horizontalAdvance(QLatin1Char(' ')) * 4, 0.01);
}

TEST_F(SourceEditorFrmTest, WordAtCaretAndPopupMenu) {
  SetText("x := Länge(name)");
  // The caret stands inside the word, between "ä" and "n", and the whole identifier is returned in
  // Windows-1252, where "ä" is one byte. Position 2 touches only a blank and the colon, so the
  // result there is empty.
  Select(0, 7, 0, 7);
  EXPECT_EQ(frame.GetWordAtCaret(), hvUtf8ToAnsi("Länge"));
  Select(0, 2, 0, 2);
  EXPECT_EQ(frame.GetWordAtCaret(), "");
  QStringList items;
  for (QAction* a : frame.PopupMenu()->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(items.join(QLatin1Char('|')),
            Q("Rückgängig|Wiederherstellen|-|Ausschneiden|Kopieren|Einfügen|Löschen|Alles auswählen|-|"
              "Haltepunkt setzen/entfernen|Symbole anzeigen...|Parameter anzeigen..."));
  // Without a scripting session there is nothing to hold a breakpoint, so the action is disabled;
  // the breakpoint test sees it enabled.
  EXPECT_FALSE(frame.ActDebugToggleBreakpoint()->isEnabled());
  EXPECT_EQ(frame.ActDebugToggleBreakpoint()->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST_F(SourceEditorFrmTest, PrintedPdfHoldsTheLines) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is missing";
  SetText("procedure Druck\n  x := 'Größe'\n{ Kommentar }\nendproc");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = dir.File("source.pdf");
  printer.setOutputFileName(QString::fromStdString(pdf));
  frame.PrintTo(printer);
  const std::string text = dir.File("source.txt");
  // The layout option keeps the leading blanks, so the indentation of the second line can be
  // compared.
  ASSERT_EQ(std::system(("pdftotext -layout -enc UTF-8 '" + pdf + "' '" + text + "'").c_str()), 0);
  std::string printed = ReadBytes(text);
  // pdftotext ends each page with a form feed; the lines stand as they are.
  while (!printed.empty() && (printed.back() == '\f' || printed.back() == '\n')) printed.pop_back();
  EXPECT_EQ(printed, "procedure Druck\n  x := 'Größe'\n{ Kommentar }\nendproc");
}

// Breakpoints live in a real scripting session on a database of its own.
class SourceEditorBreakpointTest : public SourceEditorFrmTest {
 protected:
  // The names and the search path are set before Open. The frame gets the module first and the
  // session last, once both are ready for use.
  void SetUp() override {
    SourceEditorFrmTest::SetUp();
    ASSERT_TRUE(db.Ok());
    scripting.DatabaseName = "EditorDb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    module.Scripting = &scripting;
    frame.SetModule(&module);
    frame.SetScripting(&scripting);
  }
  void TearDown() override { scripting.Close(); }
  // Asks the session itself, so the result does not depend on what the memo shows. Lines are
  // 1-based and the file is named without its directory. A negative result counts as no
  // breakpoints.
  std::vector<int32_t> SessionLines(const char* file) {
    std::vector<int32_t> lines(64);
    int32_t n = VlnGetBreakpoints(scripting.GetSessionNo(), file, lines.data(), 64);
    lines.resize(static_cast<size_t>(std::max(n, 0)));
    return lines;
  }
  // Counted from 0, so each mark is one less than its line in SessionLines.
  std::set<int32_t> Marks() { return Memo().Marks().Lines(); }

  // The order of these members matters: the database is created with the number of the language
  // session, and destruction runs backwards, so the scripting object goes before the database and
  // the session.
  LanguageSession db{false};
  TestDatabase database{"EditorDb", db.number};
  TVlnEasyScripting scripting;
  TVlnEasyModule module;
};

TEST_F(SourceEditorBreakpointTest, ToggleMoveAndRestoreMarks) {
  // The session keeps breakpoints of modules its program holds.
  const std::string path = dir.File("bp.mod");
  WriteBytes(path, "dim a: Integer\r\na := 1\r\na := 2\r\na := 3\r\na := 4\r\n");
  module.FileName = path;
  module.Compile();
  scripting.LoadProgram(path);
  frame.LoadFromFile(path);
  EXPECT_EQ(module.FileName, path);
  EXPECT_TRUE(frame.ActDebugToggleBreakpoint()->isEnabled());
  // F5 on the caret line, a click into the margin on another.
  Select(2, 0, 2, 0);
  Memo().setFocus();
  frame.ActDebugToggleBreakpoint()->trigger();
  const QRect line4 = Memo().cursorRect(QTextCursor(Memo().document()->findBlockByNumber(3)));
  QTest::mouseClick(Memo().Margin(), Qt::LeftButton, {}, QPoint(5, line4.center().y()));
  EXPECT_EQ(Marks(), (std::set<int32_t>{2, 3}));
  EXPECT_EQ(SessionLines("bp.mod"), (std::vector<int32_t>{3, 4}));
  // Two lines typed above: marks and breakpoints move with their text.
  Select(0, 0, 0, 0);
  Memo().insertPlainText(QStringLiteral("neu\nneu\n"));
  EXPECT_EQ(Marks(), (std::set<int32_t>{4, 5}));
  EXPECT_EQ(SessionLines("bp.mod"), (std::vector<int32_t>{5, 6}));
  // The marked line "c" deleted whole: its breakpoint goes too.
  Select(4, 0, 5, 0);
  Memo().textCursor().removeSelectedText();
  EXPECT_EQ(Marks(), (std::set<int32_t>{4}));
  EXPECT_EQ(SessionLines("bp.mod"), (std::vector<int32_t>{5}));
  // F5 again on the marked line takes it off.
  QTest::mouseClick(Memo().Margin(), Qt::LeftButton, {},
                    QPoint(5, Memo().cursorRect(QTextCursor(Memo().document()->findBlockByNumber(4))).center().y()));
  EXPECT_TRUE(Marks().empty());
  EXPECT_TRUE(SessionLines("bp.mod").empty());
  // Marks come back from the session when the file is loaded again.
  scripting.AddBreakpoint("bp.mod", 2);
  frame.LoadFromFile(path);
  EXPECT_EQ(Marks(), (std::set<int32_t>{1}));
}

TEST_F(SourceEditorBreakpointTest, SymbolListAfterAnObjectOfAHostClassInsertsTheChoice) {
  // Each member has two names, an English and a German one, and only the first has a description.
  const std::vector<uint8_t> records =
      MemberRecords({MemberDescriptor(1, "Title", "Titel", "", 1, "String", "Caption of the window"),
                     MemberDescriptor(2, "Hide", "Verbergen", "", 0, "", "")});
  ASSERT_GE(scripting.RegisterClass("EditWindow", "", 1, records.data()), 1000);
  struct Case {
    const char* name;
    const char* text;
    int line, column;
    bool shown;
    const char* choice;  // nullptr: Cancel
    const char* after;
  } cases[] = {
      {"chosen after the dot", "dim w: EditWindow\nw.", 1, 2, true, "Titel", "dim w: EditWindow\r\nw.Titel"},
      {"the other member", "dim w: EditWindow\nw.", 1, 2, true, "Hide", "dim w: EditWindow\r\nw.Hide"},
      {"cancelled", "dim w: EditWindow\nw.", 1, 2, true, nullptr, "dim w: EditWindow\r\nw."},
      {"no object before the caret", "dim n: Integer\nn := ", 1, 5, false, nullptr, "dim n: Integer\r\nn := "},
  };
  for (const Case& c : cases) {
    SetText(c.text);
    frame.SetModified(false);
    Select(c.line, c.column, c.line, c.column);
    QStringList listed;
    QString help;
    bool shown = false;
    // For the case without an object no dialog may open. The lambda then does not run and shown
    // stays false, which is what that case expects.
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      shown = true;
      auto& d = dynamic_cast<TSymbolChoiceDialog&>(dialog);
      EXPECT_EQ(d.windowTitle(), Q("Symbole"));
      for (int i = 0; i < d.SymbolListBox()->count(); ++i) listed << d.SymbolListBox()->item(i)->text();
      if (c.choice == nullptr) {
        dialog.reject();
        return;
      }
      const QList<QListWidgetItem*> found = d.SymbolListBox()->findItems(Q(c.choice), Qt::MatchExactly);
      ASSERT_FALSE(found.isEmpty()) << c.choice;
      // Choosing the entry updates the description, so the panel is read after this and before OK
      // closes the dialog.
      d.SymbolListBox()->setCurrentItem(found.front());
      help = d.DescriptionPanel()->text();
      d.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    frame.ShowSymbols();
    EXPECT_EQ(shown, c.shown) << c.name;
    if (c.shown) {
      for (const char* member : {"Title", "Titel", "Hide", "Verbergen"})
        EXPECT_TRUE(listed.contains(Q(member))) << c.name << ": " << member << " in " << listed.join(',').toStdString();
    }
    if (c.choice != nullptr) {
      // "Titel" shows the description of its member. "Hide" has an empty one, for which the dialog
      // puts a standard text.
      EXPECT_EQ(help, std::string(c.choice) == "Titel" ? Q("Caption of the window") : Q("No description available"))
          << c.name;
    }
    EXPECT_EQ(Text(), c.after) << c.name;
    // Only an inserted name modifies the text; cancelling or finding no object leaves it
    // unmodified.
    EXPECT_EQ(frame.NeedsSave(), c.choice != nullptr) << c.name;
  }
  scripting.UnregisterClass("EditWindow");
}

}  // namespace
