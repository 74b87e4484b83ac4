/*
 * Builds the dialog in code and keeps the answer in its widgets alone. The three radio buttons,
 * spread over two group boxes, form one exclusive choice that Choice translates into the enum. The
 * browse button writes the chosen folder into the location field and moves the choice to the
 * existing database. OK and Cancel only close the dialog, so the answer can still be read from it
 * afterwards.
 */
#include "app/shell/QelDataBaseTypeDialog.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/QelMessageBox.h"

TQelDataBaseTypeDialog::TQelDataBaseTypeDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TQelDataBaseTypeDialog"));
  setWindowTitle(QStringLiteral("Neues Projekt anlegen"));
  auto* layout = new QVBoxLayout(this);
  auto* fresh = new QGroupBox(QStringLiteral("Neue Datenbank erstellen"), this);
  auto* freshLayout = new QVBoxLayout(fresh);
  separate_ = new QRadioButton(QStringLiteral("Tabellen in getrennten Datenbank-Dateien halten"), fresh);
  separate_->setObjectName(QStringLiteral("SeparateFilesButton"));
  oneFile_ = new QRadioButton(QStringLiteral("Tabellen in einer Datenbank-Datei zusammenfassen"), fresh);
  oneFile_->setObjectName(QStringLiteral("OneFileButton"));
  freshLayout->addWidget(separate_);
  freshLayout->addWidget(oneFile_);
  layout->addWidget(fresh);
  auto* old = new QGroupBox(QStringLiteral("Bestehende Datenbank vewenden"), this);
  auto* oldLayout = new QVBoxLayout(old);
  existing_ = new QRadioButton(QStringLiteral("Datenbank auswählen"), old);
  existing_->setObjectName(QStringLiteral("ExistingButton"));
  oldLayout->addWidget(existing_);
  auto* row = new QHBoxLayout;
  location_ = new QLineEdit(old);
  location_->setObjectName(QStringLiteral("LocationEdit"));
  browse_ = new QPushButton(QStringLiteral("..."), old);
  browse_->setObjectName(QStringLiteral("BrowseButton"));
  row->addWidget(location_);
  row->addWidget(browse_);
  oldLayout->addLayout(row);
  layout->addWidget(old);
  // One group of choices across both boxes.
  auto* group = new QButtonGroup(this);
  // Radio buttons exclude each other by themselves only under the same parent; without the group,
  // one in each box could be checked at once.
  for (QRadioButton* b : {separate_, oneFile_, existing_}) group->addButton(b);
  // Gives the group a checked button from the start; a click can then move the check but not
  // remove it.
  separate_->setChecked(true);
  connect(browse_, &QPushButton::clicked, this, [this] {
    QFileDialog dialog(this, QStringLiteral("Datenbank auswählen"), location_->text());
    // The location is a folder, not a file.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling leaves both the location and the choice as they were.
    if (QelExecDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      location_->setText(dialog.selectedFiles().front());
      // Browsing implies the existing database, even if a new one was checked before.
      existing_->setChecked(true);
    }
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("OkBtn"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancel_->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The group allows one checked button, so the order of the tests does not matter; SeparateFiles is
// what remains.
TQelDataBaseTypeDialog::TChoice TQelDataBaseTypeDialog::Choice() const {
  if (existing_->isChecked()) return Existing;
  if (oneFile_->isChecked()) return OneFile;
  return SeparateFiles;
}

// The text stays in the field when the choice moves back to a new database, so read it together
// with Choice.
QString TQelDataBaseTypeDialog::DatabaseLocation() const { return location_->text(); }
