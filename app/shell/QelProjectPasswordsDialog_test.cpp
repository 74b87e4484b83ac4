// The project passwords dialog: what it empties when shown, the checks
// before OK closes it (as cases: which labels turn red, which message),
// the key read from its text, and the master page alone.
#include "app/shell/QelProjectPasswordsDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

// The labels whose text is red, by name.
std::string RedLabels(TQelProjectPasswordsDialog& dialog) {
  // Each name is followed by a space, so the expected strings end with one as well. The search
  // goes down into the pages, and the labels come in the order they were created.
  std::string red;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->palette().color(QPalette::WindowText) == Qt::red) red += label->objectName().toStdString() + " ";
  return red;
}

// The texts to type, in the order of the edits listed in Close; an empty string types nothing.
struct Fields {
  const char* password1;
  const char* password2;
  const char* key1;
  const char* key2;
  const char* admin1;
  const char* admin2;
};

// Each test gets a new dialog, but the cases within one test share it.
class ProjectPasswordsDialogTest : public ::testing::Test {
 protected:
  // Shows the dialog, types the fields and presses OK; true when it closed.
  bool Close(const Fields& f, bool masterOnly = false) {
    // Set before the dialog is shown, because showEvent decides by it which page is visible.
    dialog.MasterOnly = masterOnly;
    int result = -1;
    ScopedDialogAnswerer answerer([&](QDialog&) {
      QLineEdit* edits[] = {dialog.MasterPasswordEdit1(), dialog.MasterPasswordEdit2(), dialog.MasterKeyEdit1(),
                            dialog.MasterKeyEdit2(),      dialog.AdminPasswordEdit1(),  dialog.AdminPasswordEdit2()};
      const char* texts[] = {f.password1, f.password2, f.key1, f.key2, f.admin1, f.admin2};
      // Showing has emptied the edits by now. The keys are sent straight to each edit, so the
      // administrator page need not be the current one.
      for (int i = 0; i < 6; ++i) QTest::keyClicks(edits[i], texts[i]);
      QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
      result = dialog.isVisible() ? 0 : 1;
      // After a refusal the dialog is still open and has to be rejected for QelExecDialog to
      // return.
      if (dialog.isVisible()) dialog.reject();
    });
    QelExecDialog(dialog);
    return result == 1;
  }

  TQelProjectPasswordsDialog dialog;
};

TEST_F(ProjectPasswordsDialogTest, ChecksBeforeClosing) {
  const char* mismatch = "Die Inhalte der rot gekennzeichneten Felder stimmen nicht überein.";
  const struct {
    Fields fields;
    bool closes;
    const char* red;
    const char* message;
  } cases[] = {
      {{"", "", "", "", "", ""}, true, "", nullptr},
      {{"geheim", "geheim", "17", "17", "admin", "admin"}, true, "", nullptr},
      {{"geheim", "Geheim", "", "", "", ""}, false, "MasterPasswordLabel1 MasterPasswordLabel2 ", mismatch},
      {{"geheim", "geheim", "17", "18", "", ""}, false, "MasterKeyLabel1 MasterKeyLabel2 ", mismatch},
      // The password mismatch is told first.
      {{"a", "b", "1", "2", "x", "y"}, false, "MasterPasswordLabel1 MasterPasswordLabel2 ", mismatch},
      {{"", "", "17", "17", "", ""}, false, "MasterPasswordLabel1 MasterPasswordLabel2 ",
       "Um ein Projekt mit einem Master-Schlüssel versehen zu können, muss auch ein Master-Passwort vergeben werden."},
      {{"geheim", "geheim", "4294967296", "4294967296", "", ""}, false, "MasterKeyLabel1 MasterKeyLabel2 ",
       "Der Schlüssel muss eine Zahl von 0 bis 4294967295 sein."},
      {{"geheim", "geheim", "abc", "abc", "", ""}, false, "MasterKeyLabel1 MasterKeyLabel2 ",
       "Der Schlüssel muss eine Zahl von 0 bis 4294967295 sein."},
      {{"geheim", "geheim", "", "", "admin", "Admin"}, false, "AdminPasswordLabel1 AdminPasswordLabel2 ", mismatch},
  };
  // One dialog serves all cases, so each relies on showing to empty the fields and on OK to reset
  // the labels. The message record is new for each case and counts only that case's message.
  for (const auto& c : cases) {
    ScopedMessageAnswers answers;
    EXPECT_EQ(Close(c.fields), c.closes) << c.fields.password1 << "/" << c.fields.key1;
    // The red can still be read after the dialog was rejected, since only the next OK takes it
    // away.
    EXPECT_EQ(RedLabels(dialog), c.red) << c.fields.password1 << "/" << c.fields.key1;
    if (c.message == nullptr) {
      EXPECT_TRUE(answers.Asked().empty());
      continue;
    }
    // Stops the test before the first message is read from an empty record.
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].caption, "Fehler");
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), c.message);
  }
}

// The first try turns the master password labels red. The second passes that check and fails on
// the administrator passwords, so only those two labels may be red at the end.
TEST_F(ProjectPasswordsDialogTest, RedLabelsTurnBackOnTheNextTry) {
  ScopedMessageAnswers answers;
  EXPECT_FALSE(Close({"a", "b", "", "", "", ""}));
  EXPECT_FALSE(Close({"a", "a", "", "", "x", "y"}));
  EXPECT_EQ(RedLabels(dialog), "AdminPasswordLabel1 AdminPasswordLabel2 ");
}

TEST_F(ProjectPasswordsDialogTest, ValuesReadFromTheFields) {
  EXPECT_TRUE(Close({"geheim", "geheim", "4294967295", "4294967295", "admin", "admin"}));
  EXPECT_EQ(dialog.GetMasterPassword(), "geheim");
  // 4294967295 has all 32 bits set, which reads as -1 in a signed number.
  EXPECT_EQ(dialog.GetMasterKey(), -1);
  EXPECT_EQ(dialog.GetAdminPassword(), "admin");
  // Closing again with empty fields shows that the key comes from the current text and is not kept
  // from the first time.
  EXPECT_TRUE(Close({"", "", "", "", "", ""}));
  EXPECT_EQ(dialog.GetMasterKey(), 0);
}

TEST_F(ProjectPasswordsDialogTest, MasterOnlyLeavesOutTheAdministratorPage) {
  ScopedMessageAnswers answers;
  // Left over from an earlier use: the page is not there to check.
  dialog.AdminPasswordEdit1()->setText("x");
  ScopedDialogAnswerer answerer([&](QDialog&) {
    EXPECT_FALSE(dialog.Pages()->isTabVisible(1));
    EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
    EXPECT_EQ(dialog.focusWidget(), dialog.MasterPasswordEdit1());
    // With both pages, "x" against the empty repetition would be refused; here OK has to close
    // without a message.
    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
  });
  dialog.MasterOnly = true;
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Accepted);
  EXPECT_TRUE(answers.Asked().empty());
  // Empty because of MasterOnly, although the edit was filled above.
  EXPECT_EQ(dialog.GetAdminPassword(), "");
  dialog.MasterOnly = false;
  // Back with both pages, showing must also clear the leftover "x", or the two administrator
  // fields would disagree and the dialog would not close.
  EXPECT_TRUE(Close({"", "", "", "", "", ""}));
  EXPECT_TRUE(dialog.Pages()->isTabVisible(1));
}

// Looks at one field of each page after showing. Then "a" is typed without its repetition, which
// OK would refuse, while Cancel closes without any check.
TEST_F(ProjectPasswordsDialogTest, ShowingEmptiesTheFieldsAndCancelAlwaysCloses) {
  dialog.MasterPasswordEdit1()->setText("alt");
  dialog.AdminPasswordEdit2()->setText("alt");
  ScopedMessageAnswers answers;
  ScopedDialogAnswerer answerer([&](QDialog&) {
    EXPECT_EQ(dialog.MasterPasswordEdit1()->text(), "");
    EXPECT_EQ(dialog.AdminPasswordEdit2()->text(), "");
    QTest::keyClicks(dialog.MasterPasswordEdit1(), "a");
    QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Rejected);
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_EQ(dialog.windowTitle(), "Projekt-Passwörter");
  EXPECT_EQ(dialog.MasterPasswordEdit1()->echoMode(), QLineEdit::Password);
}

}  // namespace
