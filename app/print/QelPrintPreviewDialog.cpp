// The output-target dialog (see QelPrintPreviewDialog.h).
#include "app/print/QelPrintPreviewDialog.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

#include "app/print/QelCurrentPrinter.h"
#include "app/shell/QelDialogLayout.h"
#include "app/ui/QelMessageBox.h"

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 250;
constexpr int kMargin = 8;
constexpr int kSideButtonWidth = 90;
// Left edge of the side buttons: 360 - 8 - 90 = 262. The labels and the file name field end 8
// pixels before it.
constexpr int kRightColumn = kWidth - kMargin - kSideButtonWidth;

// Whether the name's last part has an extension (a dot, however short
// what follows).
bool HasExtension(const QString& name) {
  // With no slash this is -1, so a dot at position 0 or later counts, while a name with neither
  // compares -1 with -1 and has no extension. In "a.b/list" the dot is at 1 and the slash at 3, so
  // the folder's dot is not taken for one.
  const qsizetype slash = name.lastIndexOf(u'/');
  return name.lastIndexOf(u'.') > slash;
}

}  // namespace

// Builds the dialog at fixed positions without a layout. The radio buttons share the dialog as
// parent, which makes them exclusive without a button group.
TQelPrintPreviewDialog::TQelPrintPreviewDialog(QWidget* parent)
    : QDialog(parent),
      labelPrintWhat_(new QLabel(QStringLiteral("Drucken von "), this)),
      labelPrinterName_(new QLabel(QStringLiteral("Name: "), this)),
      labelPrinterPort_(new QLabel(QStringLiteral("Standort: "), this)),
      radioButtonPreview_(new QRadioButton(QStringLiteral("Druckvorschau"), this)),
      radioButtonPrinter_(new QRadioButton(QStringLiteral("Drucker"), this)),
      windowsTextRadioButton_(new QRadioButton(QStringLiteral("Windows-Text"), this)),
      dosTextRadioButton_(new QRadioButton(QStringLiteral("DOS-Text"), this)),
      htmlRadioButton_(new QRadioButton(QStringLiteral("HTML"), this)),
      editFileName_(new QLineEdit(this)),
      buttonSearchFile_(new QPushButton(QStringLiteral("Durchsuchen..."), this)),
      buttonSetupPrinter_(new QPushButton(QStringLiteral("Einrichten..."), this)),
      buttonOk_(new QPushButton(QStringLiteral("OK"), this)),
      buttonCancel_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelPrintPreviewDialog"));
  setWindowTitle(QStringLiteral("Drucken"));
  labelPrintWhat_->setObjectName(QStringLiteral("LabelPrintWhat"));
  labelPrinterName_->setObjectName(QStringLiteral("LabelPrinterName"));
  labelPrinterPort_->setObjectName(QStringLiteral("LabelPrinterPort"));
  radioButtonPreview_->setObjectName(QStringLiteral("RadioButtonPreview"));
  radioButtonPrinter_->setObjectName(QStringLiteral("RadioButtonPrinter"));
  windowsTextRadioButton_->setObjectName(QStringLiteral("WindowsTextRadioButton"));
  dosTextRadioButton_->setObjectName(QStringLiteral("DosTextRadioButton"));
  htmlRadioButton_->setObjectName(QStringLiteral("HtmlRadioButton"));
  editFileName_->setObjectName(QStringLiteral("EditFileName"));
  buttonSearchFile_->setObjectName(QStringLiteral("ButtonSearchFile"));
  buttonSetupPrinter_->setObjectName(QStringLiteral("ButtonSetupPrinter"));
  buttonOk_->setObjectName(QStringLiteral("ButtonOk"));
  buttonCancel_->setObjectName(QStringLiteral("ButtonCancel"));

  labelPrintWhat_->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, 16);
  labelPrinterName_->setGeometry(kMargin, 34, kRightColumn - 2 * kMargin, 16);
  labelPrinterPort_->setGeometry(kMargin, 52, kRightColumn - 2 * kMargin, 16);
  buttonSetupPrinter_->setGeometry(kRightColumn, 36, kSideButtonWidth, kButtonHeight);
  // The five radio buttons stand 20 pixels apart from 80 on and end at 180, just above the file
  // name field at 186. Another one would need the rows below moved down.
  int top = 80;
  for (QRadioButton* radio :
       {radioButtonPreview_, radioButtonPrinter_, windowsTextRadioButton_, dosTextRadioButton_, htmlRadioButton_}) {
    radio->setGeometry(kMargin, top, 160, 20);
    top += 20;
    // clicked comes from the user and not from setChecked, so code that checks a button must see
    // to the file fields itself.
    connect(radio, &QRadioButton::clicked, this, &TQelPrintPreviewDialog::RadioClicked);
  }
  editFileName_->setGeometry(kMargin, 186, kRightColumn - 2 * kMargin, 21);
  buttonSearchFile_->setGeometry(kRightColumn, 184, kSideButtonWidth, kButtonHeight);
  PlaceDialogButtons(this, {buttonOk_, buttonCancel_}, kWidth, kHeight - kButtonHeight - 10);
  setFixedSize(kWidth, kHeight);

  radioButtonPreview_->setChecked(true);
  editFileName_->setEnabled(false);
  buttonSearchFile_->setEnabled(false);
  buttonOk_->setDefault(true);
  connect(buttonOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(buttonCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(buttonSetupPrinter_, &QPushButton::clicked, this, &TQelPrintPreviewDialog::SetupPrinter);
  connect(buttonSearchFile_, &QPushButton::clicked, this, &TQelPrintPreviewDialog::SearchFile);
}

void TQelPrintPreviewDialog::SetCaption(const QString& name) { labelPrintWhat_->setText("Drucken von " + name); }

void TQelPrintPreviewDialog::SetFileName(const QString& name) { editFileName_->setText(name); }

// Shows the dialog modally and returns true for OK. The caller then reads the choice through the
// getters.
bool TQelPrintPreviewDialog::Execute() { return QelExecDialog(*this) == QDialog::Accepted; }

// Returns 1 for the printer, 2 for the preview and 3 for a file in one of the three text formats.
int32_t TQelPrintPreviewDialog::GetTarget() const {
  if (radioButtonPrinter_->isChecked()) return 1;
  if (windowsTextRadioButton_->isChecked() || dosTextRadioButton_->isChecked() || htmlRadioButton_->isChecked())
    return 3;
  return 2;
}

// Returns 1 for DOS text, 2 for Windows text and 3 for HTML. The 2 also comes back for printer and
// preview, so the value has a meaning only when GetTarget gives 3.
int32_t TQelPrintPreviewDialog::GetFileFormat() const {
  if (dosTextRadioButton_->isChecked()) return 1;
  if (htmlRadioButton_->isChecked()) return 3;
  return 2;
}

// Completes a name without an extension and writes it back into the field, which is why the method
// is not const. With HTML chosen, "liste" becomes "liste.html"; "liste.txt" stays as it is, and so
// does an empty name.
QString TQelPrintPreviewDialog::GetFileName() {
  const QString name = editFileName_->text();
  if (!name.isEmpty() && !HasExtension(name))
    editFileName_->setText(name + (GetFileFormat() == 3 ? QStringLiteral(".html") : QStringLiteral(".txt")));
  return editFileName_->text();
}

// Position of the chosen format in the filter list of SearchFile, counted from 1. The numbering
// differs from GetFileFormat: Windows text is 1 here and 2 there, DOS text the other way round.
int TQelPrintPreviewDialog::BrowseFilterIndex() const {
  if (dosTextRadioButton_->isChecked()) return 2;
  if (htmlRadioButton_->isChecked()) return 3;
  return 1;
}

// Runs each time the dialog is shown, so an earlier choice of target is not kept, while the text
// in the file name field stays. The printer labels are read anew because the current printer may
// have changed in between.
void TQelPrintPreviewDialog::showEvent(QShowEvent* event) {
  ShowPrinter();
  radioButtonPreview_->setChecked(true);
  // setChecked does not emit clicked, so the file fields have to be switched off by this call.
  RadioClicked();
  CenterOnScreen(this);
  QDialog::showEvent(event);
}

void TQelPrintPreviewDialog::ShowPrinter() {
  const QPrinter& printer = QelCurrentPrinter();
  labelPrinterName_->setText("Name: " + printer.printerName());
  // The location is looked up by the printer's name; if the system knows no such printer, it is
  // empty.
  labelPrinterPort_->setText("Standort: " + QPrinterInfo::printerInfo(printer.printerName()).location());
}

// The file name and the browse button can be used just when the target is a file.
void TQelPrintPreviewDialog::RadioClicked() {
  const bool file = GetTarget() == 3;
  editFileName_->setEnabled(file);
  buttonSearchFile_->setEnabled(file);
}

void TQelPrintPreviewDialog::SetupPrinter() {
  // The page setup works on the shared current printer itself, so accepted settings also hold for
  // later users of it, such as the preview window's renderer.
  QPageSetupDialog setup(&QelCurrentPrinter(), this);
  if (QelExecDialog(setup) == QDialog::Accepted) ShowPrinter();
}

void TQelPrintPreviewDialog::SearchFile() {
  QFileDialog open(this, QStringLiteral("Öffnen"));
  // Qt's own dialog is chosen before the other properties are set, as they apply to the dialog in
  // use.
  open.setOption(QFileDialog::DontUseNativeDialog);
  // An existing file has to be picked here; a new name is typed into the field of this dialog
  // instead.
  open.setFileMode(QFileDialog::ExistingFile);
  const QStringList filters = {QStringLiteral("Windows-Text (*.txt)"), QStringLiteral("DOS-Text (*.txt)"),
                               QStringLiteral("HTML (*.html)")};
  open.setNameFilters(filters);
  // BrowseFilterIndex counts from 1 and the list from 0, so HTML gives filters[2]. The order of
  // the list must match that method.
  open.selectNameFilter(filters[BrowseFilterIndex() - 1]);
  if (QelExecDialog(open) == QDialog::Accepted && !open.selectedFiles().isEmpty())
    editFileName_->setText(open.selectedFiles().first());
}
