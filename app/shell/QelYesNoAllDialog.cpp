/*
 * Builds a fixed-width question box with four buttons and turns the way it was closed into an
 * answer. Each button ends the dialog with its enum value as the result code, and Ask maps that
 * code back to the enum. The layout is done at show time, when the question's text is set and its
 * height can be measured.
 */
#include "app/shell/QelYesNoAllDialog.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <utility>

#include "app/shell/QelDialogLayout.h"
#include "app/ui/QelMessageBox.h"

namespace {
constexpr int kWidth = 400;
constexpr int kMargin = 12;
}  // namespace

TQelYesNoAllDialog::TQelYesNoAllDialog(QWidget* parent)
    : QDialog(parent),
      textLabel_(new QLabel(this)),
      yesBtn_(new QPushButton(QStringLiteral("Ja"), this)),
      noBtn_(new QPushButton(QStringLiteral("Nein"), this)),
      yesToAllBtn_(new QPushButton(QStringLiteral("Ja alle"), this)),
      noToAllBtn_(new QPushButton(QStringLiteral("Nein alle"), this)) {
  setObjectName(QStringLiteral("QelYesNoAllDialog"));
  setWindowTitle(QStringLiteral("Bestätigen"));
  textLabel_->setObjectName(QStringLiteral("TextLabel"));
  textLabel_->setWordWrap(true);
  yesBtn_->setObjectName(QStringLiteral("YesBtn"));
  noBtn_->setObjectName(QStringLiteral("NoBtn"));
  yesToAllBtn_->setObjectName(QStringLiteral("YesToAllBtn"));
  noToAllBtn_->setObjectName(QStringLiteral("NoToAllBtn"));
  yesToAllBtn_->setDefault(true);
  const std::pair<QPushButton*, TQelYesNoAllAnswer> answers[] = {
      {yesBtn_, yaYes}, {noBtn_, yaNo}, {yesToAllBtn_, yaYesToAll}, {noToAllBtn_, yaNoToAll}};
  // The init-capture copies the answer, because a structured binding can't be captured directly in
  // C++17.
  for (const auto& [button, answer] : answers)
    connect(button, &QPushButton::clicked, this, [this, answer = answer] { done(answer); });
  textLabel_->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, 40);
}

TQelYesNoAllAnswer TQelYesNoAllDialog::Ask(const QString& text) {
  textLabel_->setText(text);
  const int result = QelExecDialog(*this);
  switch (result) {
    case yaYes:
    case yaNo:
    case yaYesToAll:
      return static_cast<TQelYesNoAllAnswer>(result);
    // Escape or the close box yields QDialog::Rejected, 0, which is none of the enum values, so it
    // ends here together with "Nein alle".
    default:
      return yaNoToAll;
  }
}

void TQelYesNoAllDialog::showEvent(QShowEvent* event) {
  // The text may take more lines than designed: the buttons go below it.
  const int textHeight = std::max(40, textLabel_->heightForWidth(kWidth - 2 * kMargin));
  textLabel_->setFixedHeight(textHeight);
  // A one-line text keeps the height 40, so the buttons start at 12 + 40 + 12 = 64; a text 70 high
  // moves them to 94.
  const int buttonTop = kMargin + textHeight + 12;
  PlaceDialogButtons(this, {yesBtn_, noBtn_, yesToAllBtn_, noToAllBtn_}, kWidth, buttonTop);
  setFixedSize(kWidth, buttonTop + kButtonHeight + 10);
  QDialog::showEvent(event);
}
