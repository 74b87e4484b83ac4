/*
 * Drives both password dialogs as a user would: each test registers an answerer whose callback
 * types and clicks while QelExecDialog shows the dialog, then checks the result. The answerer has
 * to exist before QelExecDialog is called, because that call comes back only after the dialog has
 * closed. ScopedMessageAnswers records the messages asked, so a refusal can be counted and its
 * text compared. Two tests also hold a grabbed picture against a golden one.
 */
#include "app/shell/QelPasswordDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ui/QelMessageBox.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

TEST(QelPasswordInputDialog, AlwaysOpensEmptyWithThePasswordFocused) {
  TQelPasswordInputDialog dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Passwort eingeben");
  EXPECT_EQ(dialog.CommentLabel()->text().toStdString(),
            "Das Element ist geschützt. Bitte geben Sie Passwort und Schlüssel ein.");
  EXPECT_TRUE(dialog.CommentLabel()->wordWrap());
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.KeyEdit()->echoMode(), QLineEdit::Password);
  // Two rounds on one dialog object: the second would find "Kennwort" and "4711" left from the
  // first if showing did not empty the edits.
  for (int round = 0; round < 2; ++round) {
    ScopedDialogAnswerer answerer([&](QDialog&) {
      EXPECT_EQ(dialog.PasswordEdit()->text().toStdString(), "") << round;
      EXPECT_EQ(dialog.KeyEdit()->text().toStdString(), "") << round;
      EXPECT_EQ(dialog.focusWidget(), dialog.PasswordEdit()) << round;
      QTest::keyClicks(dialog.PasswordEdit(), "Kennwort");
      QTest::keyClicks(dialog.KeyEdit(), "4711");
      QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    });
    EXPECT_EQ(QelExecDialog(dialog), QDialog::Accepted);
    // The values are read after closing, so the edits must keep their text until the next showing.
    EXPECT_EQ(dialog.PasswordEdit()->text().toStdString(), "Kennwort");
    EXPECT_EQ(dialog.Key(), 4711u);
  }
}

TEST(QelPasswordInputDialog, KeysOutside32BitsOrNotNumbersAreRefused) {
  struct Case {
    const char* key;
    bool accepted;
    uint32_t value;
  };
  // 4294967295 is the largest 32-bit value; one more would turn into 0 if it were cut to 32 bits,
  // so it has to be refused instead.
  for (const Case& c : {Case{"", true, 0}, Case{"4294967295", true, 4294967295u}, Case{"4294967296", false, 0},
                        Case{"abc", false, 0}, Case{"-5", false, 0}}) {
    TQelPasswordInputDialog dialog;
    ScopedMessageAnswers answers;
    bool stayedOpen = false;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      QTest::keyClicks(dialog.KeyEdit(), c.key);
      QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
      // Still visible after the click on OK means accept() refused the key.
      stayedOpen = d.isVisible();
      if (stayedOpen) {
        EXPECT_EQ(dialog.focusWidget(), dialog.KeyEdit());
        // A refused dialog stays open, so it is cancelled here; otherwise QelExecDialog would not
        // return.
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
      }
    });
    const int result = QelExecDialog(dialog);
    EXPECT_EQ(result == QDialog::Accepted, c.accepted) << c.key;
    EXPECT_EQ(stayedOpen, !c.accepted) << c.key;
    if (c.accepted) {
      EXPECT_EQ(dialog.Key(), c.value) << c.key;
      EXPECT_TRUE(answers.Asked().empty()) << c.key;
    } else {
      ASSERT_EQ(answers.Asked().size(), 1u) << c.key;
      EXPECT_EQ(answers.Asked()[0].text.toStdString(), kQelInvalidKeyMessage);
    }
  }
}

TEST(QelPasswordInputDialog, CommentSetByTheCallerAndPicture) {
  TQelPasswordInputDialog dialog;
  dialog.CommentLabel()->setText(
      QString::fromUtf8("Das Projekt ist geschützt. Bitte geben Sie Master-Passwort und Schlüssel ein."));
  // The callback presses neither button, and the run is expected to end as Rejected.
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    QTest::keyClicks(dialog.PasswordEdit(), "abc");
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "PasswordInputDialog"));
  });
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Rejected);
}

TEST(QelAdministratorPasswordDialog, TextFocusAndPicture) {
  TQelAdministratorPasswordDialog dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Administrator-Passwort");
  auto* text = dialog.findChild<QLabel*>("TextLabel");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(),
            "Geben Sie das Administrator-Passwort ein. Ohne \nPasswort wird das Projekt im User-Modus geöffnet.");
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  // The frame empties the edit before showing; the dialog itself keeps it.
  dialog.PasswordEdit()->setText("vorher");
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    EXPECT_EQ(dialog.focusWidget(), dialog.PasswordEdit());
    EXPECT_EQ(dialog.PasswordEdit()->text().toStdString(), "vorher");
    // Emptied after the check so that neither the picture nor the text read at the end contains
    // "vorher".
    dialog.PasswordEdit()->clear();
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "AdministratorPasswordDialog"));
    QTest::keyClicks(dialog.PasswordEdit(), "Admin");
    // Return in the edit has to work like a click on OK; the Accepted result below depends on it.
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
  });
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.PasswordEdit()->text().toStdString(), "Admin");
}
