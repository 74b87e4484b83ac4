/*
 * Drives one error dialog the way a failed compile would: it sets number, title, position and
 * texts, checks what is shown after the steps, then clicks both buttons and compares the layout
 * with a stored tree and picture.
 */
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

// The steps build on each other: the dump near the end expects the values set last, so a changed
// setter call also changes the expected tree.
TEST(QelVorlanePLErrorDialogTest, CaptionPositionAndHelpTopic) {
  TQelVorlanePLErrorDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("VorlanePL Fehler"));
  EXPECT_EQ(dialog.PositionLabel()->text(), QStringLiteral("Position:"));
  // The number may come before the title: the caption follows both.
  dialog.SetErrorCode(-12);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("VorlanePL Fehler"));
  dialog.SetTitle("Fehler beim Übersetzen");
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Fehler beim Übersetzen [12]"));
  // A new number under the same title must replace the old one in the caption, not be added to it.
  dialog.SetErrorCode(-7);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Fehler beim Übersetzen [7]"));
  // Back to -12, because the help topic and the dump further down are built on that number.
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
  // The router notes its topics in a list, so a click that called it twice would fail as well.
  std::vector<std::string> topics;
  dialog.HelpRouter = [&](const std::string& topic) { topics.push_back(topic); };
  dialog.HelpButton()->click();
  // The sign is dropped and the number padded to three digits: -12 becomes "ctxErr012".
  EXPECT_EQ(topics, std::vector<std::string>{"ctxErr012"});
  EXPECT_TRUE(dialog.OKBtn()->isDefault());
  EXPECT_EQ(dialog.OKBtn()->text(), QString::fromUtf8("Schließen"));

  dialog.show();
  // The dump contains sizes and visibility, which hold only once the window is laid out and on
  // screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(DumpWidgetTree(&dialog),
            "TQelVorlanePLErrorDialog QelVorlanePLErrorDialog \"Fehler beim Übersetzen [12]\" 420x240 visible enabled\n"
            "  QGroupBox ReasonGroupBox \"\" 11,11 398x114 visible enabled\n"
            "    QPlainTextEdit ReasonMemo \"Ausdruck erwartet\" 12,26 374x64 visible enabled\n"
            "  QLabel ModulLabel \"Modul\" 11,131 34x22 visible enabled\n"
            "  QLineEdit ModulEdit \"Kunden.mod\" 51,131 358x22 visible enabled\n"
            "  QLabel LineLabel \"Zeile\" 11,159 34x22 visible enabled\n"
            "  QLineEdit ErrorLineEdit \"  x := \" 51,159 358x22 visible enabled\n"
            "  QLabel PositionLabel \"Zeile 5, Spalte 7\" 51,187 358x14 visible enabled\n"
            "  QPushButton HelpButton \"Hilfe\" 11,207 80x22 visible enabled\n"
            "  QPushButton OKBtn \"Schließen\" 329,207 80x22 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "VorlanePLErrorDialog"));
  // Closing comes last, since it hides the dialog that the dump and the picture need.
  dialog.OKBtn()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
