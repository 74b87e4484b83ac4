/*
 * Lets the user mark any number of a data set's fields. The constructor builds the widgets once,
 * and SetTable refills the list before each use. GetSelCount and GetSelected read the marks
 * straight from the list widget, so they still answer after the dialog has closed, until the next
 * SetTable clears them.
 */
#include "app/forms/tools/QelFieldListDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/base/DataSet.h"

TQelFieldListDialog::TQelFieldListDialog(QWidget* parent)
    : QDialog(parent),
      list_(new QListWidget(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelFieldListDialog"));
  setWindowTitle(QStringLiteral("Dialog"));
  setSizeGripEnabled(true);
  list_->setObjectName(QStringLiteral("FieldListBox"));
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);

  auto* label = new QLabel(QString::fromUtf8("Markieren Sie die gewünschten Felder"), this);
  label->setObjectName(QStringLiteral("FieldListLabel"));
  label->setBuddy(list_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  setMinimumSize(368, 300);
  resize(368, 300);
}

// The table is only borrowed and stays open afterwards. The list is cleared before the null check,
// so passing null leaves an empty chooser.
void TQelFieldListDialog::SetTable(TDataSet* table) {
  table_ = table;
  list_->clear();
  if (table_ == nullptr) return;
  table_->Open();
  TFieldDefs& defs = table_->FieldDefs();
  for (int i = 0; i < defs.Count(); ++i) list_->addItem(QString::fromStdString(defs[i].Name));
}

int TQelFieldListDialog::GetSelCount() const {
  int count = 0;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) ++count;
  return count;
}

// Counts n down over the marked rows: with rows 1 and 3 marked and n = 1, row 1 lowers n to 0 and
// row 3 supplies the text.
void TQelFieldListDialog::GetSelected(int n, QString& text) const {
  for (int i = 0; i < list_->count(); ++i) {
    if (!list_->item(i)->isSelected()) continue;
    if (n == 0) {
      text = list_->item(i)->text();
      return;
    }
    --n;
  }
}
