/*
 * Drives the password dialog as a user would, first alone and then through a real protected table.
 * An answerer is set up before each modal call, and its callback types, clicks and checks while
 * Execute() or Open() is still waiting. The dialog tests cover the layout, the joined key text and
 * the length limit. The fixture test checks the installed handler end to end, once with the right
 * password and key and once with Cancel.
 */
#include "app/designers/table/VlnPwdDlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/storage/VlnEncryption.h"
#include "language/scripting/VlnScriptingErrors.h"

using VlnDataSet::TVlnTable;

TEST(VlnPasswordDlg, LooksAsDesigned) {
  TVlnPasswordDlg dialog;
  std::u16string key;
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    // The geometry follows from the constructor: edits are 320 - 16 - 70 = 234 wide, and the
    // height is 153 + 25 + 10 = 188.
    EXPECT_EQ(DumpWidgetTree(&d),
              "TVlnPasswordDlg VlnPasswordDlg \"VorlaneDB Password\" 320x188 visible enabled\n"
              "  QLabel InfoLabel \"The table is protected. Please enter the password. If the table is encrpyted "
              "you must enter a key as well.\" 8,8 304x42 visible enabled\n"
              "  QLabel TableLabel \"Table\" 8,61 70x15 visible enabled\n"
              "  QLineEdit TableNameEdit \"KUNDEN\" 78,58 234x21 visible enabled\n"
              "  QLabel PasswordLabel \"Password\" 8,90 70x15 visible enabled\n"
              "  QLineEdit PasswordEdit \"\" 78,87 234x21 visible enabled\n"
              "  QLabel KeyLabel \"Key\" 8,119 70x15 visible enabled\n"
              "  QLineEdit KeyEdit \"\" 78,116 234x21 visible enabled\n"
              "  QPushButton OkBtn \"Ok\" 154,153 75x25 visible enabled\n"
              "  QPushButton CancelBtn \"Cancel\" 237,153 75x25 visible enabled\n");
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "PasswordDialog"));
  });
  dialog.Execute("KUNDEN", key);
}

TEST(VlnPasswordDlg, KeyTextFromBothEdits) {
  // An empty key adds no separator, while an empty password still gives ";123". A key with letters
  // passes through unchanged. The last row is cancelled, so its valid input must not reach the
  // caller.
  const struct {
    const char* password;
    const char* key;
    bool ok;
    const char* text;  // nullptr: left as it was
  } cases[] = {
      {"geheim", "", true, "geheim"},
      {"", "123", true, ";123"},
      {"geheim", "12ab", true, "geheim;12ab"},
      {"geheim", "123", false, nullptr},
  };
  // One dialog serves all cases, so text left over from one would show up in the next result.
  TVlnPasswordDlg dialog;
  for (const auto& c : cases) {
    // A known starting value makes an untouched key distinguishable from an emptied one.
    std::u16string key = u"vorher";
    ScopedDialogAnswerer answerer([&](QDialog&) {
      QTest::keyClicks(dialog.PasswordEdit(), c.password);
      QTest::keyClicks(dialog.KeyEdit(), c.key);
      EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
      EXPECT_EQ(dialog.KeyEdit()->echoMode(), QLineEdit::Password);
      QTest::mouseClick(c.ok ? dialog.OkBtn() : dialog.CancelBtn(), Qt::LeftButton);
    });
    const int result = dialog.Execute("T", key);
    EXPECT_EQ(result, c.ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(hvWideToUtf8(key), c.text != nullptr ? c.text : "vorher") << c.password << "|" << c.key;
    // Nothing typed stays behind in the dialog.
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.KeyEdit()->text().isEmpty());
  }
}

TEST(VlnPasswordDlg, OverlongKeyTextIsRefusedNotCut) {
  TVlnPasswordDlg dialog;
  std::u16string key = u"vorher";
  bool stayedOpen = false;
  // Answers the refusal message, which would otherwise block the click on OK, and records its text
  // for the checks below.
  ScopedMessageAnswers messages;
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    // 70 + 1 + 10 = 81 characters, one more than the 80 that the message names. Neither edit is
    // too long by itself.
    dialog.PasswordEdit()->setText(QString(70, QLatin1Char('p')));
    dialog.KeyEdit()->setText(QString(10, QLatin1Char('1')));  // 81 with the ";"
    QTest::mouseClick(dialog.OkBtn(), Qt::LeftButton);
    // Read between the two clicks, since the Cancel that follows closes the dialog in any case.
    stayedOpen = d.isVisible();
    QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.Execute("T", key), QDialog::Rejected);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(messages.Asked().size(), 1u);
  EXPECT_EQ(messages.Asked()[0].text.toStdString(),
            "Passwort und Schlüssel sind zusammen länger als 80 Zeichen. Bitte kürzer eingeben.");
  EXPECT_EQ(hvWideToUtf8(key), "vorher");
}

// Provides a classic encrypted level 3 table with one record, closed and with the prompt
// installed, so that a table object without a password has to ask.
class PasswordPromptTableTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    TVlnTable maker;
    maker.SetDatabaseName("Db");
    maker.SetTableName("Geschützt");
    maker.SetTableLevel(3);
    // Written in the form the dialog produces, password, ";" and key, so typing the two parts into
    // the edits must open the table.
    maker.Password = u"geheim;4711";
    maker.EncryptionMethod = temClassic;
    maker.FieldDefsVln().Add("Name", dtString, false, 20);
    maker.CreateTable();
    maker.Open();
    maker.Append();
    maker.FieldByName("Name")->SetAsString("Meier");
    maker.Post();
    maker.Close();
    // The relation is given up, so the next open asks.
    database->SetConnected(false);
    database->SetConnected(true);
    InstallPasswordRequester();
  }
  // Takes the process-wide handler away before the base fixture is torn down, so it does not carry
  // over into other tests.
  void TearDown() override {
    UninstallPasswordRequester();
    EngineDataSetTest::TearDown();
  }
};

TEST_F(PasswordPromptTableTest, OpensAfterThePromptAndCancelGivesTheEnginesError) {
  std::string askedFor;
  {
    // The inner block ends this answerer before the second one for the Cancel run is created.
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      // The cast relies on the password prompt being the only dialog that opens here.
      auto& dialog = static_cast<TVlnPasswordDlg&>(d);
      askedFor = dialog.TableNameEdit()->text().toStdString();
      QTest::keyClicks(dialog.PasswordEdit(), "geheim");
      QTest::keyClicks(dialog.KeyEdit(), "4711");
      QTest::mouseClick(dialog.OkBtn(), Qt::LeftButton);
    });
    TVlnTable table;
    table.SetDatabaseName("Db");
    table.SetTableName("Geschützt");
    table.Open();
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "Meier");
    table.Close();
  }
  // A substring check, so the prompt may show the table name with more text around it.
  EXPECT_NE(askedFor.find("Geschützt"), std::string::npos) << "[" << askedFor << "]";
  // Reconnecting again makes the second open ask, although the table was just opened successfully.
  database->SetConnected(false);
  database->SetConnected(true);
  int asked = 0;
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    ++asked;
    auto& dialog = static_cast<TVlnPasswordDlg&>(d);
    // Something is typed before Cancel to show that the entry is dropped and not tried as a
    // password.
    QTest::keyClicks(dialog.PasswordEdit(), "geheim");
    QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
  });
  TVlnTable table;
  table.SetDatabaseName("Db");
  table.SetTableName("Geschützt");
  try {
    table.Open();
    // Reached only when Open() does not throw, which would mean that Cancel let the table open.
    ADD_FAILURE() << "opened without the password";
  } catch (const EVorlaneDBError& e) {
    EXPECT_NE(std::string(e.what()).find("Falsches Passwort"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(table.Active());
  // The engine's question and the component's are one for the user: a
  // Cancel ends it at once.
  EXPECT_EQ(asked, 1);
}
