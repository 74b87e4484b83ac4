/*
 * Shows the caller's sort orders in a list and closes with OK, Abbrechen or a double click. The
 * list is filled and read from outside; the code here just decides when a double click counts as a
 * choice.
 */
#include "app/forms/dialogs/QelIndexDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TQelIndexDialog::TQelIndexDialog(QWidget* parent)
    : QDialog(parent),
      list_(new QListWidget(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelIndexDialog"));
  setWindowTitle(QStringLiteral("Indexauswahl"));
  list_->setObjectName(QStringLiteral("IndexList"));
  list_->setMinimumSize(300, 140);
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  // The viewport receives the list's mouse events, so the filter belongs there and not on list_
  // itself.
  list_->viewport()->installEventFilter(this);

  auto* label = new QLabel(QStringLiteral("Wählen sie aus der Liste der vorhandenen Sortierungen"), this);
  label->setObjectName(QStringLiteral("IndexLabel"));
  label->setBuddy(list_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  setMinimumSize(358, 240);
  resize(358, 240);
}

bool TQelIndexDialog::eventFilter(QObject* watched, QEvent* event) {
  // Anywhere on the list, also below its entries.
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const bool handled = QDialog::eventFilter(watched, event);
    // An item can be current without being selected, so both are checked; a double click with
    // nothing selected leaves the dialog open.
    if (list_->currentItem() != nullptr && list_->currentItem()->isSelected()) accept();
    // Passes on the base class's answer, so the list still handles the double click itself unless
    // that says otherwise.
    return handled;
  }
  return QDialog::eventFilter(watched, event);
}
