/*
 * Builds a settings dialog of three hand-placed groups and guards its OK button. The dialog stores
 * no settings itself: values go in and out through its widgets and the log level methods. The two
 * "..." buttons run a shared folder chooser and copy its answer into the field beside them. OK
 * passes through accept, which asks FormCloseQuery first, while Abbrechen goes straight to reject
 * and is not checked.
 */
#include "app/shell/QelNetworkDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/shell/QelChooseFolderDialog.h"
#include "app/shell/QelDialogLayout.h"
#include "app/ui/QelMessageBox.h"

namespace {

constexpr int kWidth = 420;

QLabel* Label(const QString& text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QLineEdit* Edit(const char* name, QWidget* parent, const QRect& geometry) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(geometry);
  return edit;
}

QPushButton* DotsButton(const char* name, QWidget* parent, int x, int y) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Push buttons in a QDialog are auto-default, so one with the focus would take the Enter key.
  // With this off, Enter stays with OK.
  button->setAutoDefault(false);
  button->setGeometry(x, y, 30, 23);
  return button;
}

}  // namespace

TQelNetworkDialog::TQelNetworkDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QelNetworkDialog"));
  setWindowTitle(QStringLiteral("Einstellungen"));
  const int groupWidth = kWidth - 16;

  auto* application = new QGroupBox(QStringLiteral("Anwendung"), this);
  application->setObjectName(QStringLiteral("GroupBoxApplication"));
  application->setGeometry(8, 8, groupWidth, 100);
  Label(QStringLiteral("Verzeichnis mit den Installations-Dateien dieser Anwendung"), application, 10, 22);
  // The group is 420 - 16 = 404 wide: the edit runs from 10 to 358, the button from 364 to 394,
  // which leaves the same margin of 10 on the right.
  editInstallDir_ = Edit("EditInstallDir", application, QRect(10, 40, groupWidth - 56, 21));
  buttonInstallDir_ = DotsButton("ButtonInstallDir", application, groupWidth - 40, 39);
  checkBoxAdlInquiry_ =
      new QCheckBox(QStringLiteral("Bei der Eingabe angekoppelter Datensätze immer nachfragen"), application);
  checkBoxAdlInquiry_->setObjectName(QStringLiteral("CheckBoxAdlInquiry"));
  checkBoxAdlInquiry_->setGeometry(10, 70, groupWidth - 20, 20);

  auto* network = new QGroupBox(QStringLiteral("Netzwerk"), this);
  network->setObjectName(QStringLiteral("GroupBoxNetwork"));
  network->setGeometry(8, 116, groupWidth, 82);
  Label(QStringLiteral("Name des Rechners"), network, 10, 26);
  editStationName_ = Edit("EditStationName", network, QRect(140, 23, groupWidth - 150, 21));
  Label(QStringLiteral("Privates Verzeichnis"), network, 10, 54);
  editPrivDir_ = Edit("EditPrivDir", network, QRect(140, 51, groupWidth - 186, 21));
  buttonPrivDir_ = DotsButton("ButtonPrivDir", network, groupWidth - 40, 50);

  auto* logging = new QGroupBox(QStringLiteral("Logging"), this);
  logging->setObjectName(QStringLiteral("GroupBoxLogging"));
  logging->setGeometry(8, 206, groupWidth, 50);
  const char* const names[4] = {"RadioButtonNone", "RadioButtonHints", "RadioButtonWarnings", "RadioButtonErrors"};
  const char* const texts[4] = {"Kein", "Hinweise", "Warnungen", "Fehler"};
  // The index is the log level itself, so the order of both arrays must match GetLogLevel and
  // SetLogLevel. Sharing one parent makes the buttons exclusive.
  for (int i = 0; i < 4; ++i) {
    logLevel_[i] = new QRadioButton(QString::fromUtf8(texts[i]), logging);
    logLevel_[i]->setObjectName(QString::fromLatin1(names[i]));
    logLevel_[i]->setGeometry(10 + i * 95, 22, 90, 20);
  }
  // One button has to be checked from the start, since exclusive radio buttons begin with none
  // checked.
  logLevel_[0]->setChecked(true);

  buttonOK_ = new QPushButton(QStringLiteral("OK"), this);
  buttonCancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  buttonOK_->setObjectName(QStringLiteral("ButtonOK"));
  buttonCancel_->setObjectName(QStringLiteral("ButtonCancel"));
  buttonOK_->setDefault(true);
  PlaceDialogButtons(this, {buttonOK_, buttonCancel_}, kWidth, 266);
  setFixedSize(kWidth, 301);

  connect(buttonOK_, &QPushButton::clicked, this, &QDialog::accept);
  connect(buttonCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(buttonInstallDir_, &QPushButton::clicked, this, &TQelNetworkDialog::ButtonInstallDirClick);
  connect(buttonPrivDir_, &QPushButton::clicked, this, &TQelNetworkDialog::ButtonPrivDirClick);
}

int TQelNetworkDialog::GetLogLevel() const {
  for (int level = 1; level <= 3; ++level)
    if (logLevel_[level]->isChecked()) return level;
  return 0;
}

// Levels outside 1 to 3, such as 7 or -1, become index 0, which also keeps the access inside the
// array. Checking one button unchecks the others.
void TQelNetworkDialog::SetLogLevel(int level) { logLevel_[level >= 1 && level <= 3 ? level : 0]->setChecked(true); }

QString TQelNetworkDialog::BrowseFolder(const QString& caption) {
  // Created at the first use and kept for both buttons; as its parent, this dialog deletes it.
  if (!folderDialog_) folderDialog_ = new TQelChooseFolderDialog(this);
  folderDialog_->setWindowTitle(caption);
  // The chooser is reused, so its path is reset; otherwise the folder picked last time, perhaps
  // for the other field, would still be set.
  QelChooseFolderSetPath(*folderDialog_, QString());
  if (QelExecDialog(*folderDialog_) != QDialog::Accepted) return QString();
  return QelChooseFolderGetPath(*folderDialog_);
}

void TQelNetworkDialog::ButtonInstallDirClick() {
  const QString folder = BrowseFolder(QStringLiteral("Installations Verzeichnis festlegen"));
  // An empty answer means cancelled, and the text already in the field stays.
  if (!folder.isEmpty()) editInstallDir_->setText(folder);
}

void TQelNetworkDialog::ButtonPrivDirClick() {
  const QString folder = BrowseFolder(QStringLiteral("Privates Verzeichnis festlegen"));
  if (!folder.isEmpty()) editPrivDir_->setText(folder);
}

bool TQelNetworkDialog::FormCloseQuery() {
  const QString folder = editPrivDir_->text();
  // An empty field is allowed. The test is for a folder, so a path that names an existing plain
  // file is refused as well.
  if (folder.isEmpty() || QFileInfo(folder).isDir()) return true;
  QelMessageBox(this, QStringLiteral("Ungültige Eingabe für privates Verzeichnis - Verzeichnis existiert nicht"),
                QStringLiteral("Information"), mbOK, miInformation);
  return false;
}

// QDialog::accept is virtual, so the OK button's connection to it ends up here. When the check
// fails the base is not called and the dialog stays open with its entries.
void TQelNetworkDialog::accept() {
  if (FormCloseQuery()) QDialog::accept();
}
