/*
 * Drives the dialog through its modal run: an answerer's callback acts on the open dialog while
 * Execute waits, and the test then checks the result and the text handed back. Values seen inside
 * the callback are stored in locals captured by reference and compared after Execute returns.
 * Several tests run one dialog object more than once, which also shows that nothing sticks from
 * the run before.
 */
#include "app/shell/QelInputDialog.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

TEST(QelInputDialog, OkGivesTheTypedTextAndCancelKeepsTheOld) {
  TQelInputDialog dialog;
  struct Case {
    bool ok;
    const char* typed;
    const char* expected;
    bool result;
  };
  // Both cases start from "alt"; in the second the edit holds "verworfen" when Cancel is clicked,
  // yet the caller's text must not change.
  for (const Case& c : {Case{true, "Neuer Wert", "Neuer Wert", true}, Case{false, "verworfen", "alt", false}}) {
    QString text = "alt";
    bool selectedAll = false;
    ScopedDialogAnswerer answerer([&](QDialog&) {
      // The focus and the selection come from showEvent, so they are in place before the first
      // key.
      EXPECT_EQ(dialog.focusWidget(), dialog.EditInput());
      selectedAll = dialog.EditInput()->selectedText() == "alt";
      QTest::keyClicks(dialog.EditInput(), c.typed);  // replaces the selection
      QTest::mouseClick(c.ok ? dialog.OKBtn() : dialog.CancelBtn(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Execute("Frage", "Ihr Wert:", text, false), c.result);
    EXPECT_EQ(text.toStdString(), c.expected);
    EXPECT_TRUE(selectedAll);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Frage");
  }
}

TEST(QelInputDialog, EnterPressesOkAndEscapeCancels) {
  TQelInputDialog dialog;
  QString text;
  {
    ScopedDialogAnswerer answerer([&](QDialog&) {
      QTest::keyClicks(dialog.EditInput(), "x");
      QTest::keyClick(dialog.EditInput(), Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.Execute("Eingabe", "Wert", text, false));
    EXPECT_EQ(text.toStdString(), "x");
  }
  // The first answerer ended with its block, so only this one answers now.
  ScopedDialogAnswerer answerer([&](QDialog&) { QTest::keyClick(dialog.EditInput(), Qt::Key_Escape); });
  EXPECT_FALSE(dialog.Execute("Eingabe", "Wert", text, false));
  // Still the text accepted in the first run.
  EXPECT_EQ(text.toStdString(), "x");
}

TEST(QelInputDialog, MaskedInputShowsStars) {
  TQelInputDialog dialog;
  QString text = "geheim";
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  // One answerer serves both runs and overwrites the mode each time.
  ScopedDialogAnswerer answerer([&](QDialog&) {
    echo = dialog.EditInput()->echoMode();
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
  });
  dialog.Execute("Passwort", "Passwort:", text, true);
  EXPECT_EQ(echo, QLineEdit::Password);
  dialog.Execute("Name", "Name:", text, false);
  // The mask of the first run must not remain.
  EXPECT_EQ(echo, QLineEdit::Normal);
}

TEST(QelInputDialog, ATwoLineLabelGrowsTheDialogByOneLine) {
  TQelInputDialog dialog;
  // Taken before any showing, so this is the height the constructor set.
  const int designed = dialog.height();
  int oneLine = 0, twoLines = 0, okTopOne = 0, okTopTwo = 0;
  QString text;
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    (dialog.LabelInput()->text().contains('\n') ? twoLines : oneLine) = d.height();
    (dialog.LabelInput()->text().contains('\n') ? okTopTwo : okTopOne) = dialog.OKBtn()->y();
  });
  dialog.Execute("Eingabe", "Eine Zeile", text, false);
  dialog.Execute("Eingabe", "Erste Zeile\nzweite Zeile", text, false);
  // A one-line label adds nothing to the designed height.
  EXPECT_EQ(oneLine, designed);
  const int line = QFontMetrics(dialog.LabelInput()->font()).lineSpacing();
  EXPECT_EQ(twoLines - designed, line);
  // The buttons move down by the same amount as the dialog grows, so the space below them stays
  // equal.
  EXPECT_EQ(okTopTwo - okTopOne, line);
}

TEST(QelInputDialog, LayoutAndPicture) {
  TQelInputDialog dialog;
  QString text = "Wert";
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    // The positions follow from the label's height of 14: the edit starts at 8 + 14 + 6 = 28, the
    // buttons at 28 + 21 + 12 = 61, and the dialog ends at 61 + 25 + 10 = 96. The edit's width is
    // 340 less two margins of 8.
    EXPECT_EQ(DumpWidgetTree(&d),
              "TQelInputDialog QelInputDialog \"Eingabe\" 340x96 visible enabled\n"
              "  QLabel LabelInput \"Eingabe\" 8,8 46x14 visible enabled\n"
              "  QLineEdit EditInput \"Wert\" 8,28 324x21 visible enabled\n"
              "  QPushButton OKBtn \"OK\" 174,61 75x25 visible enabled\n"
              "  QPushButton CancelBtn \"Abbrechen\" 257,61 75x25 visible enabled\n");
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "InputDialog"));
  });
  dialog.Execute("Eingabe", "Eingabe", text, false);
}
