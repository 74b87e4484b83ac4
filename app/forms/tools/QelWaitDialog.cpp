/*
 * Builds a fixed 300 by 90 pixel window with one label, whose text the caller sets, and centres it
 * in showEvent before the base class handles the event.
 */
#include "app/forms/tools/QelWaitDialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/QelDialogLayout.h"

TQelWaitDialog::TQelWaitDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), label_(new QLabel(this)) {
  setObjectName(QStringLiteral("QelWaitDialog"));
  setWindowTitle(QStringLiteral("Bitte warten..."));
  label_->setObjectName(QStringLiteral("WaitTextLabel"));
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  setFixedSize(300, 90);
}

void TQelWaitDialog::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QDialog::showEvent(event);
}
