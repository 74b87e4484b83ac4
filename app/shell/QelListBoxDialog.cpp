/*
 * Lays out a fixed-size dialog by hand: caption, list, then the two buttons. OK and a double click
 * on an entry both end it as accepted, Abbrechen as rejected.
 */
#include "app/shell/QelListBoxDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/shell/QelDialogLayout.h"

namespace {
constexpr int kWidth = 260;
constexpr int kMargin = 8;
constexpr int kListHeight = 220;
}  // namespace

TQelListBoxDialog::TQelListBoxDialog(QWidget* parent)
    : QDialog(parent),
      label_(new QLabel(QStringLiteral("Tabellen"), this)),
      list_(new QListWidget(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelListBoxDialog"));
  label_->setObjectName(QStringLiteral("Label"));
  list_->setObjectName(QStringLiteral("ListBox"));
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  label_->move(kMargin, kMargin);
  label_->adjustSize();
  // The label's height depends on the font, so everything below is derived from it. With a label
  // 14 pixels high the list starts at 8 + 14 + 4 = 26 and the buttons at 26 + 220 + 10 = 256.
  const int listTop = kMargin + label_->height() + 4;
  list_->setGeometry(kMargin, listTop, kWidth - 2 * kMargin, kListHeight);
  const int buttonTop = listTop + kListHeight + 10;
  PlaceDialogButtons(this, {okBtn_, cancelBtn_}, kWidth, buttonTop);
  setFixedSize(kWidth, buttonTop + kButtonHeight + 10);
}
