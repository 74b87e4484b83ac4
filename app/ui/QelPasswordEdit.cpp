#include "app/ui/QelPasswordEdit.h"

#include <QLineEdit>

void QelSetPasswordMask(QLineEdit* edit, bool masked) {
  edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  // The style sheet property takes the character's code: 42 is "*".
  edit->setStyleSheet(masked ? QStringLiteral("QLineEdit { lineedit-password-character: 42; }") : QString());
}
