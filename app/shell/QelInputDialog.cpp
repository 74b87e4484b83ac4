/*
 * Asks for one line of text in a modal dialog of fixed width. The constructor lays out the
 * controls for a one-line label and keeps the resulting heights as a baseline. Execute sets the
 * texts and runs the dialog; showEvent then fits positions and height to the actual label. One
 * object can be run repeatedly.
 */
#include "app/shell/QelInputDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/shell/QelDialogLayout.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelPasswordEdit.h"

namespace {
constexpr int kWidth = 340;
constexpr int kMargin = 8;
constexpr int kEditHeight = 21;
}  // namespace

TQelInputDialog::TQelInputDialog(QWidget* parent)
    : QDialog(parent),
      labelInput_(new QLabel(QStringLiteral("Eingabe"), this)),
      editInput_(new QLineEdit(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelInputDialog"));
  setWindowTitle(QStringLiteral("Eingabe"));
  labelInput_->setObjectName(QStringLiteral("LabelInput"));
  editInput_->setObjectName(QStringLiteral("EditInput"));
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  // Lets Enter in the edit press OK.
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);

  labelInput_->move(kMargin, kMargin);
  labelInput_->adjustSize();
  // Measured with the one-line text set above; showEvent computes growth against it.
  designedLabelHeight_ = labelInput_->height();
  const int editTop = kMargin + designedLabelHeight_ + 6;
  const int buttonTop = editTop + kEditHeight + 12;
  designedFormHeight_ = buttonTop + kButtonHeight + 10;
  editInput_->setGeometry(kMargin, editTop, kWidth - 2 * kMargin, kEditHeight);
  PlaceDialogButtons(this, {okBtn_, cancelBtn_}, kWidth, buttonTop);
  setFixedSize(kWidth, designedFormHeight_);
}

bool TQelInputDialog::Execute(const QString& caption, const QString& labelText, QString& text, bool masked) {
  setWindowTitle(caption);
  labelInput_->setText(labelText);
  editInput_->setText(text);
  // Set on every run, since an earlier one may have left the other mode.
  QelSetPasswordMask(editInput_, masked);
  if (QelExecDialog(*this) != QDialog::Accepted) return false;
  text = editInput_->text();
  return true;
}

void TQelInputDialog::showEvent(QShowEvent* event) {
  // The label sizes itself to its text; everything below moves down by
  // what it grew.
  labelInput_->adjustSize();
  // Taken from the designed height, not the last one, so repeated showing does not add up: a label
  // of 28 over a designed 14 always gives 14.
  const int grown = labelInput_->height() - designedLabelHeight_;
  const int editTop = kMargin + labelInput_->height() + 6;
  editInput_->move(kMargin, editTop);
  const int buttonTop = editTop + kEditHeight + 12;
  okBtn_->move(okBtn_->x(), buttonTop);
  cancelBtn_->move(cancelBtn_->x(), buttonTop);
  setFixedSize(kWidth, designedFormHeight_ + grown);
  // Comes after the resizing, so that the final size is centred.
  CenterOnScreen(this);
  QDialog::showEvent(event);
  editInput_->setFocus();
  // Typing then replaces the old text.
  editInput_->selectAll();
}
