#include "app/designers/module/QelVorlanePLErrorDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

TEST(QelVorlanePLErrorDialogTest, CaptionPositionAndHelpTopic) {
  TQelVorlanePLErrorDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("VorlanePL Fehler"));
  EXPECT_EQ(dialog.PositionLabel()->text(), QStringLiteral("Position:"));
  // The number may come before the title: the caption follows both.
  dialog.SetErrorCode(-12);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("VorlanePL Fehler"));
  dialog.SetTitle("Fehler beim Übersetzen");
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Fehler beim Übersetzen [12]"));
  dialog.SetErrorCode(-7);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Fehler beim Übersetzen [7]"));
  dialog.SetErrorCode(-12);
  dialog.SetErrorLine(5);
  dialog.SetErrorColumn(7);
  EXPECT_EQ(dialog.PositionLabel()->text(), QStringLiteral("Zeile 5, Spalte 7"));
  dialog.SetModuleName("Kunden.mod");
  dialog.SetErrorLineText("  x := ");
  dialog.SetReason("Ausdruck erwartet");
  EXPECT_EQ(dialog.ModulEdit()->text(), QStringLiteral("Kunden.mod"));
  EXPECT_TRUE(dialog.ModulEdit()->isReadOnly() && dialog.ErrorLineEdit()->isReadOnly() &&
              dialog.ReasonMemo()->isReadOnly());
  std::vector<std::string> topics;
  dialog.HelpRouter = [&](const std::string& topic) { topics.push_back(topic); };
  dialog.HelpButton()->click();
  EXPECT_EQ(topics, std::vector<std::string>{"ctxErr012"});
  EXPECT_TRUE(dialog.OKBtn()->isDefault());
  EXPECT_EQ(dialog.OKBtn()->text(), QString::fromUtf8("Schließen"));

  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const std::string tree = DumpWidgetTree(&dialog);
  for (const char* name : {"ReasonMemo", "ModulLabel \"Modul\"", "ModulEdit \"Kunden.mod\"", "LineLabel \"Zeile\"",
                           "ErrorLineEdit \"  x := \"", "PositionLabel \"Zeile 5, Spalte 7\"", "HelpButton \"Hilfe\""})
    EXPECT_NE(tree.find(name), std::string::npos) << name << "\n" << tree;
  EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "VorlanePLErrorDialog"));
  dialog.OKBtn()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
