/*
 * Plays the user of the print dialog: the buttons are clicked with simulated mouse events and the
 * outcome is read back through the getters. Execute is modal, so a test that runs it first
 * installs a ScopedDialogAnswerer, whose callback acts while the dialog is on screen. The same
 * callback also receives dialogs opened from within, the file and page setup dialogs, and tells
 * them apart by their type. State seen only while the dialog is shown is copied into locals and
 * compared after Execute has returned.
 */
#include "app/print/QelPrintPreviewDialog.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/testsupport/TempDir.h"

// One dialog object serves all the cases, so the run also proves that each Execute starts at the
// preview again, whatever button the case before left checked.
TEST(QelPrintPreviewDialog, EachChoiceGivesItsCodes) {
  TQelPrintPreviewDialog dialog;
  struct Case {
    // A pointer to the accessor, not to a button, lets the table stay constant and independent of
    // the dialog object; (dialog.*c.radio)() fetches the button.
    QRadioButton* (TQelPrintPreviewDialog::*radio)() const;
    int32_t target, format;
    bool fileEnabled;
    int filterIndex;
  };
  // The five buttons exclude each other, so printer and preview leave no text format checked and
  // report format 2 with filter entry 1. Format codes and filter entries are numbered differently:
  // DOS text is format 1 but entry 2, Windows text format 2 but entry 1.
  const Case cases[] = {
      {&TQelPrintPreviewDialog::RadioButtonPreview, 2, 2, false, 1},
      {&TQelPrintPreviewDialog::RadioButtonPrinter, 1, 2, false, 1},
      {&TQelPrintPreviewDialog::WindowsTextRadioButton, 3, 2, true, 1},
      {&TQelPrintPreviewDialog::DosTextRadioButton, 3, 1, true, 2},
      {&TQelPrintPreviewDialog::HtmlRadioButton, 3, 3, true, 3},
  };
  for (const Case& c : cases) {
    bool editEnabled = false, browseEnabled = false, previewAtShow = false;
    ScopedDialogAnswerer answerer([&](QDialog&) {
      previewAtShow = dialog.RadioButtonPreview()->isChecked();
      // The click goes near the left edge, onto the round indicator. A click in the middle of the
      // 160 pixel wide button can miss a short label such as "HTML", and Qt then ignores it.
      QTest::mouseClick((dialog.*c.radio)(), Qt::LeftButton, {}, QPoint(5, 10));
      // Taken before OK is clicked, so the values are those the user sees right after choosing.
      editEnabled = dialog.EditFileName()->isEnabled();
      browseEnabled = dialog.ButtonSearchFile()->isEnabled();
      QTest::mouseClick(dialog.ButtonOk(), Qt::LeftButton);
    });
    const QString name = (dialog.*c.radio)()->text();
    EXPECT_TRUE(dialog.Execute()) << name.toStdString();
    EXPECT_TRUE(previewAtShow) << name.toStdString();
    EXPECT_EQ(dialog.GetTarget(), c.target) << name.toStdString();
    EXPECT_EQ(dialog.GetFileFormat(), c.format) << name.toStdString();
    EXPECT_EQ(editEnabled, c.fileEnabled) << name.toStdString();
    EXPECT_EQ(browseEnabled, c.fileEnabled) << name.toStdString();
    EXPECT_EQ(dialog.BrowseFilterIndex(), c.filterIndex) << name.toStdString();
  }
  // Nothing checked counts as the preview.
  for (const Case& c : cases) {
    (dialog.*c.radio)()->setAutoExclusive(false);
    (dialog.*c.radio)()->setChecked(false);
  }
  // Qt refuses to uncheck the checked button of an exclusive group, which is why the loop switches
  // the exclusiveness off before it unchecks.
  EXPECT_EQ(dialog.GetTarget(), 2);
  EXPECT_EQ(dialog.GetFileFormat(), 2);
}

// The name is completed by GetFileName alone, so these cases need no Execute and set the buttons
// directly.
TEST(QelPrintPreviewDialog, FileNamesGetTheFormatsExtension) {
  TQelPrintPreviewDialog dialog;
  struct Case {
    QRadioButton* (TQelPrintPreviewDialog::*radio)() const;
    const char* given;
    const char* expected;
  };
  // Only a dot in the last part of the path counts as an extension: "/tmp/ordner.neu/liste" still
  // gets ".html". An extension that is there stays even when it does not fit the format, as ".csv"
  // does with HTML.
  const Case cases[] = {
      {&TQelPrintPreviewDialog::HtmlRadioButton, "/tmp/liste", "/tmp/liste.html"},
      {&TQelPrintPreviewDialog::WindowsTextRadioButton, "/tmp/liste", "/tmp/liste.txt"},
      {&TQelPrintPreviewDialog::DosTextRadioButton, "liste", "liste.txt"},
      {&TQelPrintPreviewDialog::HtmlRadioButton, "/tmp/liste.csv", "/tmp/liste.csv"},
      {&TQelPrintPreviewDialog::HtmlRadioButton, "/tmp/ordner.neu/liste", "/tmp/ordner.neu/liste.html"},
      {&TQelPrintPreviewDialog::WindowsTextRadioButton, "", ""},
  };
  for (const Case& c : cases) {
    (dialog.*c.radio)()->setChecked(true);
    dialog.SetFileName(c.given);
    // GetFileName has to run before the edit is compared, because the call itself writes the
    // completed name into the edit.
    EXPECT_EQ(dialog.GetFileName().toStdString(), c.expected) << c.given;
    EXPECT_EQ(dialog.EditFileName()->text().toStdString(), c.expected) << c.given;
  }
}

TEST(QelPrintPreviewDialog, BrowseOffersTheCheckedFormatsFilter) {
  TempDir dir;
  // The file is really created, because a QFileDialog that asks for an existing file does not
  // accept a missing one.
  const std::string existing = dir.File("ausgabe.txt");
  WriteTestFile(existing, "x");
  TQelPrintPreviewDialog dialog;
  QString title, selectedFilter;
  QStringList filters;
  bool mustExist = false;
  // Called for the print dialog first and again for the file dialog that the browse button opens,
  // so the inner dialog is tested for first and left with an early return.
  ScopedDialogAnswerer answerer([&](QDialog& shown) {
    if (auto* open = qobject_cast<QFileDialog*>(&shown)) {
      title = open->windowTitle();
      filters = open->nameFilters();
      selectedFilter = open->selectedNameFilter();
      mustExist = open->fileMode() == QFileDialog::ExistingFile;
      open->selectFile(QString::fromStdString(existing));
      shown.accept();
      return;
    }
    // DOS text comes first because the browse button is disabled while the preview is checked, and
    // a disabled button ignores clicks.
    QTest::mouseClick(dialog.DosTextRadioButton(), Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseClick(dialog.ButtonSearchFile(), Qt::LeftButton);
    QTest::mouseClick(dialog.ButtonOk(), Qt::LeftButton);
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(title.toStdString(), "Öffnen");
  EXPECT_EQ(filters.join('|').toStdString(), "Windows-Text (*.txt)|DOS-Text (*.txt)|HTML (*.html)");
  // Entry 2 of the list. Both text filters use the pattern *.txt, so only the label shows that the
  // right one was preselected.
  EXPECT_EQ(selectedFilter.toStdString(), "DOS-Text (*.txt)");
  EXPECT_TRUE(mustExist);
  EXPECT_EQ(dialog.GetFileName().toStdString(), existing);
}

TEST(QelPrintPreviewDialog, SetupPrinterRunsThePageSetup) {
  TQelPrintPreviewDialog dialog;
  bool setupShown = false;
  // The page setup is accepted while the print dialog itself is cancelled, so Execute gives false
  // although the setup ran.
  ScopedDialogAnswerer answerer([&](QDialog& shown) {
    if (qobject_cast<QPageSetupDialog*>(&shown)) {
      setupShown = true;
      shown.accept();
      return;
    }
    QTest::mouseClick(dialog.ButtonSetupPrinter(), Qt::LeftButton);
    QTest::mouseClick(dialog.ButtonCancel(), Qt::LeftButton);
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(setupShown);
  // Only the fixed prefix is compared, since the rest depends on the printers of the machine.
  EXPECT_EQ(dialog.LabelPrinterName()->text().left(6).toStdString(), "Name: ");
}

TEST(QelPrintPreviewDialog, LayoutAndPicture) {
  TQelPrintPreviewDialog dialog;
  dialog.SetCaption("Kundenliste");
  dialog.SetFileName("/tmp/kunden");
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    // The printer labels depend on the machine's printers: shown fixed.
    dialog.LabelPrinterName()->setText("Name: PDF");
    dialog.LabelPrinterPort()->setText("Standort: Datei");
    // The edit and the browse button appear disabled because the dialog opens on the preview. The
    // file name still lacks an extension, since nothing has called GetFileName.
    EXPECT_EQ(DumpWidgetTree(&d),
              "TQelPrintPreviewDialog QelPrintPreviewDialog \"Drucken\" 360x250 visible enabled\n"
              "  QLabel LabelPrintWhat \"Drucken von Kundenliste\" 8,8 344x16 visible enabled\n"
              "  QLabel LabelPrinterName \"Name: PDF\" 8,34 246x16 visible enabled\n"
              "  QLabel LabelPrinterPort \"Standort: Datei\" 8,52 246x16 visible enabled\n"
              "  QRadioButton RadioButtonPreview \"Druckvorschau\" 8,80 160x20 visible enabled\n"
              "  QRadioButton RadioButtonPrinter \"Drucker\" 8,100 160x20 visible enabled\n"
              "  QRadioButton WindowsTextRadioButton \"Windows-Text\" 8,120 160x20 visible enabled\n"
              "  QRadioButton DosTextRadioButton \"DOS-Text\" 8,140 160x20 visible enabled\n"
              "  QRadioButton HtmlRadioButton \"HTML\" 8,160 160x20 visible enabled\n"
              "  QLineEdit EditFileName \"/tmp/kunden\" 8,186 246x21 visible disabled\n"
              "  QPushButton ButtonSearchFile \"Durchsuchen...\" 262,184 90x25 visible disabled\n"
              "  QPushButton ButtonSetupPrinter \"Einrichten...\" 262,36 90x25 visible enabled\n"
              "  QPushButton ButtonOk \"OK\" 194,215 75x25 visible enabled\n"
              "  QPushButton ButtonCancel \"Abbrechen\" 277,215 75x25 visible enabled\n");
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "PrintPreviewDialog"));
  });
  dialog.Execute();
}
