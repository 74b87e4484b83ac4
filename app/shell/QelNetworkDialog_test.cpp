/*
 * Drives the settings dialog as a user would and checks its results, messages and layout. The log
 * level test works on the widgets directly; the others run the dialog with QelExecDialog, while a
 * ScopedDialogAnswerer callback fills in fields, clicks buttons or inspects the open dialog.
 * ScopedMessageAnswers records the message boxes, so a test can tell that one was shown or that
 * none was. Where the folder chooser opens inside the dialog, the same callback serves both.
 */
#include "app/shell/QelNetworkDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include "app/shell/QelChooseFolderDialog.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/testsupport/TempDir.h"

TEST(QelNetworkDialog, LogLevels) {
  TQelNetworkDialog dialog;
  struct Case {
    int set;
    const char* checked;
    int get;
  };
  for (const Case& c : {Case{0, "Kein", 0}, Case{1, "Hinweise", 1}, Case{2, "Warnungen", 2}, Case{3, "Fehler", 3},
                        Case{7, "Kein", 0}, Case{-1, "Kein", 0}}) {
    // Gives 3 - 1 = 2 when the case sets 3, and 3 for every other case. Each case thus starts from
    // another button than the one it expects, and a SetLogLevel that did nothing would be noticed.
    dialog.SetLogLevel(3 - (c.set == 3));  // a different level first
    dialog.SetLogLevel(c.set);
    // Collects the texts of all checked buttons, so two checked at once would give something like
    // "KeinFehler" and fail the comparison.
    std::string checked;
    for (int i = 0; i < 4; ++i)
      if (dialog.LogLevelButton(i)->isChecked()) checked += dialog.LogLevelButton(i)->text().toStdString();
    EXPECT_EQ(checked, c.checked) << c.set;
    EXPECT_EQ(dialog.GetLogLevel(), c.get) << c.set;
  }
}

TEST(QelNetworkDialog, OkIsRefusedWhileThePrivateFolderDoesNotExist) {
  TempDir dir;
  struct Case {
    std::string privateDir;
    bool accepted;
  };
  // An empty folder and an existing one are accepted; "fehlt" is never created in the temporary
  // folder, so it is refused.
  for (const Case& c : {Case{"", true}, Case{dir.Path().string(), true}, Case{dir.File("fehlt"), false}}) {
    TQelNetworkDialog dialog;
    ScopedMessageAnswers answers;
    bool stayedOpen = false;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      dialog.EditPrivDir()->setText(QString::fromStdString(c.privateDir));
      QTest::mouseClick(dialog.ButtonOK(), Qt::LeftButton);
      // Read right after the click on OK: a refused dialog is still visible and an accepted one is
      // already hidden. The refused one is then ended with Abbrechen, so that QelExecDialog can
      // return.
      stayedOpen = d.isVisible();
      if (stayedOpen) QTest::mouseClick(dialog.ButtonCancel(), Qt::LeftButton);
    });
    EXPECT_EQ(QelExecDialog(dialog) == QDialog::Accepted, c.accepted) << c.privateDir;
    EXPECT_EQ(stayedOpen, !c.accepted) << c.privateDir;
    if (c.accepted) {
      EXPECT_TRUE(answers.Asked().empty());
    } else {
      // A refusal shows exactly one message; the later click on Abbrechen must not add a second.
      ASSERT_EQ(answers.Asked().size(), 1u);
      EXPECT_EQ(answers.Asked()[0].text.toStdString(),
                "Ungültige Eingabe für privates Verzeichnis - Verzeichnis existiert nicht");
      EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Information");
      EXPECT_EQ(answers.Asked()[0].icon, miInformation);
    }
  }
}

TEST(QelNetworkDialog, CancelIsNeverRefusedAndTheInstallFolderIsNotChecked) {
  TQelNetworkDialog dialog;
  // Spans both runs below, so the one check at the end covers the cancelled and the accepted run.
  ScopedMessageAnswers answers;
  {
    // The inner scope removes this answerer before the next one is set up for the same dialog.
    ScopedDialogAnswerer answerer([&](QDialog&) {
      dialog.EditPrivDir()->setText("/gibt/es/nicht");
      QTest::mouseClick(dialog.ButtonCancel(), Qt::LeftButton);
    });
    EXPECT_EQ(QelExecDialog(dialog), QDialog::Rejected);
  }
  ScopedDialogAnswerer answerer([&](QDialog&) {
    // The missing private folder from the first run is still in the field and would make OK
    // refuse, so it is cleared. Only the missing installation folder is left to be tested.
    dialog.EditPrivDir()->clear();
    dialog.EditInstallDir()->setText("/gibt/es/auch/nicht");
    QTest::mouseClick(dialog.ButtonOK(), Qt::LeftButton);
  });
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Accepted);
  EXPECT_TRUE(answers.Asked().empty());
}

TEST(QelNetworkDialog, FolderButtonsAskTheFolderChooser) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "Setup");
  const QString setup = QString::fromStdString((dir.Path() / "Setup").string());
  TQelNetworkDialog dialog;
  // A text that differs from the chosen folder shows whether a case changed the field.
  dialog.EditInstallDir()->setText("alt");
  dialog.EditPrivDir()->setText("alt");
  struct Case {
    QPushButton* button;
    QLineEdit* edit;
    const char* caption;
    bool choose;
    QString expected;
  };
  // The order matters, because the dialog and its fields are shared by all cases: for each button
  // the cancelled case comes first, while the field still holds "alt".
  const Case cases[] = {
      {dialog.ButtonInstallDir(), dialog.EditInstallDir(), "Installations Verzeichnis festlegen", false, "alt"},
      {dialog.ButtonInstallDir(), dialog.EditInstallDir(), "Installations Verzeichnis festlegen", true, setup},
      {dialog.ButtonPrivDir(), dialog.EditPrivDir(), "Privates Verzeichnis festlegen", false, "alt"},
      {dialog.ButtonPrivDir(), dialog.EditPrivDir(), "Privates Verzeichnis festlegen", true, setup},
  };
  for (const Case& c : cases) {
    std::vector<std::string> captions;
    bool startedEmpty = false;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      // The callback runs twice, nested: first for the settings dialog, whose "..." click opens
      // the chooser, then for the chooser. Once the chooser has closed, the outer call goes on and
      // clicks Abbrechen.
      if (&d == &dialog) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        QTest::mouseClick(dialog.ButtonCancel(), Qt::LeftButton);
        return;
      }
      auto& chooser = static_cast<TQelChooseFolderDialog&>(d);
      captions.push_back(chooser.windowTitle().toStdString());
      // Has to be read before the path is set below. From the second case on the chooser has been
      // used before, so this shows that its old path was reset.
      startedEmpty = QelChooseFolderGetPath(chooser).isEmpty();
      // Set even when the case cancels, to show that a path in a cancelled chooser does not reach
      // the field.
      QelChooseFolderSetPath(chooser, setup);
      QTest::mouseClick(c.choose ? chooser.OkBtn() : chooser.CancelBtn(), Qt::LeftButton);
    });
    QelExecDialog(dialog);
    EXPECT_EQ(captions, std::vector<std::string>{c.caption});
    EXPECT_TRUE(startedEmpty);
    EXPECT_EQ(c.edit->text(), c.expected) << c.caption << c.choose;
  }
}

TEST(QelNetworkDialog, LayoutAndPicture) {
  TQelNetworkDialog dialog;
  dialog.EditInstallDir()->setText("/opt/kasse");
  dialog.EditStationName()->setText("Kasse 1");
  dialog.CheckBoxAdlInquiry()->setChecked(true);
  dialog.SetLogLevel(2);
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Einstellungen");
    // Positions are relative to the parent and follow from the constructor: the groups are 420 -
    // 16 = 404 wide, and the radio buttons stand at 10 + 95 * i, giving 10, 105, 200 and 295. The
    // label sizes come from adjustSize and so depend on the test's font.
    EXPECT_EQ(DumpWidgetTree(&d),
              "TQelNetworkDialog QelNetworkDialog \"Einstellungen\" 420x301 visible enabled\n"
              "  QGroupBox GroupBoxApplication \"Anwendung\" 8,8 404x100 visible enabled\n"
              "    QLabel - \"Verzeichnis mit den Installations-Dateien dieser Anwendung\" 10,22 326x14 visible enabled\n"
              "    QLineEdit EditInstallDir \"/opt/kasse\" 10,40 348x21 visible enabled\n"
              "    QPushButton ButtonInstallDir \"...\" 364,39 30x23 visible enabled\n"
              "    QCheckBox CheckBoxAdlInquiry \"Bei der Eingabe angekoppelter Datensätze immer nachfragen\" 10,70 384x20 visible enabled\n"
              "  QGroupBox GroupBoxNetwork \"Netzwerk\" 8,116 404x82 visible enabled\n"
              "    QLabel - \"Name des Rechners\" 10,26 112x14 visible enabled\n"
              "    QLineEdit EditStationName \"Kasse 1\" 140,23 254x21 visible enabled\n"
              "    QLabel - \"Privates Verzeichnis\" 10,54 110x14 visible enabled\n"
              "    QLineEdit EditPrivDir \"\" 140,51 218x21 visible enabled\n"
              "    QPushButton ButtonPrivDir \"...\" 364,50 30x23 visible enabled\n"
              "  QGroupBox GroupBoxLogging \"Logging\" 8,206 404x50 visible enabled\n"
              "    QRadioButton RadioButtonNone \"Kein\" 10,22 90x20 visible enabled\n"
              "    QRadioButton RadioButtonHints \"Hinweise\" 105,22 90x20 visible enabled\n"
              "    QRadioButton RadioButtonWarnings \"Warnungen\" 200,22 90x20 visible enabled\n"
              "    QRadioButton RadioButtonErrors \"Fehler\" 295,22 90x20 visible enabled\n"
              "  QPushButton ButtonOK \"OK\" 254,266 75x25 visible enabled\n"
              "  QPushButton ButtonCancel \"Abbrechen\" 337,266 75x25 visible enabled\n");
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "NetworkDialog"));
  });
  QelExecDialog(dialog);
}
