/*
 * Builds two modest password dialogs from shared helpers for labels, masked fields and buttons.
 * The first asks for a password and a numeric key and refuses OK until the key parses; it empties
 * both fields whenever it is shown, so a caller has to read them before showing it again. The
 * second asks for a password alone, accepts any input and keeps its text between showings.
 */
#include "app/shell/QelPasswordDialogs.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/shell/QelDialogLayout.h"
#include "app/shell/QelTypedKey.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelPasswordEdit.h"

// The upper limit is the largest value of the uint32_t that Key returns.
const char* const kQelInvalidKeyMessage = "Der Schlüssel muss eine Zahl von 0 bis 4294967295 sein.";

namespace {

QLabel* MakeLabel(const QString& text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QLineEdit* MakeMaskedEdit(const char* name, QWidget* parent, const QRect& geometry) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(geometry);
  QelSetPasswordMask(edit, true);
  return edit;
}

// Hands the new buttons back through the reference parameters. Since accept is virtual, the OK
// connection reaches a dialog's own override.
void MakeButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, int width, int top) {
  ok = new QPushButton(QStringLiteral("OK"), dialog);
  cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
  ok->setObjectName(QStringLiteral("OKButton"));
  cancel->setObjectName(QStringLiteral("CancelButton"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  PlaceDialogButtons(dialog, {ok, cancel}, width, top);
}

}  // namespace

TQelPasswordInputDialog::TQelPasswordInputDialog(QWidget* parent) : QDialog(parent) {
  constexpr int kWidth = 330;
  setObjectName(QStringLiteral("QelPasswordInputDialog"));
  setWindowTitle(QStringLiteral("Passwort eingeben"));
  commentLabel_ = new QLabel(
      QStringLiteral("Das Element ist geschützt. Bitte geben Sie Passwort und Schlüssel ein."), this);
  commentLabel_->setObjectName(QStringLiteral("CommentLabel"));
  commentLabel_->setWordWrap(true);
  commentLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  commentLabel_->setGeometry(8, 8, kWidth - 16, 32);
  MakeLabel(QStringLiteral("Passwort"), this, 8, 53);
  passwordEdit_ = MakeMaskedEdit("PasswordEdit", this, QRect(90, 50, kWidth - 98, 21));
  MakeLabel(QStringLiteral("Schlüssel"), this, 8, 81);
  keyEdit_ = MakeMaskedEdit("KeyEdit", this, QRect(90, 78, kWidth - 98, 21));
  MakeButtons(this, okButton_, cancelButton_, kWidth, 112);
  setFixedSize(kWidth, 147);
}

// Parses the field's text anew at each call and ignores failure; key starts at 0 so that it has a
// defined value. At the moment the dialog is accepted, the text has passed the same parse.
uint32_t TQelPasswordInputDialog::Key() const {
  uint32_t key = 0;
  QelParseTypedKey(keyEdit_->text().toStdString(), key);
  return key;
}

void TQelPasswordInputDialog::accept() {
  uint32_t key;
  if (!QelParseTypedKey(keyEdit_->text().toStdString(), key)) {
    QelMessageBox(this, QString::fromUtf8(kQelInvalidKeyMessage), QStringLiteral("Information"), mbOK,
                  miInformation);
    // The refused key is selected, so typing replaces it at once. The password is left as it was.
    keyEdit_->setFocus();
    keyEdit_->selectAll();
    return;
  }
  QDialog::accept();
}

void TQelPasswordInputDialog::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QDialog::showEvent(event);
  // Hiding a dialog does not clear its fields, so the last entries would otherwise reappear. Text
  // set before showing is lost here too.
  passwordEdit_->clear();
  keyEdit_->clear();
  passwordEdit_->setFocus();
}

TQelAdministratorPasswordDialog::TQelAdministratorPasswordDialog(QWidget* parent) : QDialog(parent) {
  constexpr int kWidth = 330;
  setObjectName(QStringLiteral("QelAdministratorPasswordDialog"));
  setWindowTitle(QStringLiteral("Administrator-Passwort"));
  // The design's text breaks the line after "Ohne".
  auto* text = MakeLabel(QStringLiteral("Geben Sie das Administrator-Passwort ein. Ohne \n"
                                        "Passwort wird das Projekt im User-Modus geöffnet."),
                         this, 8, 8);
  text->setObjectName(QStringLiteral("TextLabel"));
  MakeLabel(QStringLiteral("Passwort"), this, 8, 53);
  passwordEdit_ = MakeMaskedEdit("PasswordEdit", this, QRect(90, 50, kWidth - 98, 21));
  MakeButtons(this, okButton_, cancelButton_, kWidth, 84);
  setFixedSize(kWidth, 119);
}

void TQelAdministratorPasswordDialog::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QDialog::showEvent(event);
  passwordEdit_->setFocus();
}

void TQelAdministratorPasswordDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The event arrives both when the window becomes active and when it stops being so;
  // isActiveWindow picks out the first. Returning from another window therefore puts the cursor
  // back in the password field.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) passwordEdit_->setFocus();
}
