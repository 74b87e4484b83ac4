/*
 * Asks the user for a table's password and key and hands both back as one key text. A question
 * from the database components travels from the installed handler through the requester and
 * VlnAskTablePassword to a dialog built for that one question. There accept() joins the two edits
 * into keyText_, and Execute() copies that to the caller on OK, then blanks the edits and the
 * member. The requester is a single static object, and the installed handler points to it.
 */
#include "app/designers/table/VlnPwdDlg.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "app/designers/model/table/VlnPasswordKeyText.h"
#include "app/shell/QelDialogLayout.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelPasswordEdit.h"
#include "components/database/VlnDatabase.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr int kWidth = 320;
constexpr int kMargin = 8;
constexpr int kLabelWidth = 70;
constexpr int kEditHeight = 21;

// The 3 pixel offset centres the 15 high label beside the 21 high edit of the same row.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(kMargin, top + 3, kLabelWidth, 15);
  return label;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, int top) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(kMargin + kLabelWidth, top, kWidth - 2 * kMargin - kLabelWidth, kEditHeight);
  return edit;
}

// Overwrites an edit's text before dropping it, so the typed secret does
// not linger in the edit's buffers or its undo history.
void WipeEdit(QLineEdit* edit) {
  edit->setText(QString(edit->text().size(), QLatin1Char(' ')));
  edit->clear();
}

std::unique_ptr<TPasswordRequester>& Requester() {
  static std::unique_ptr<TPasswordRequester> requester;
  return requester;
}

}  // namespace

TVlnPasswordDlg::TVlnPasswordDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("VlnPasswordDlg"));
  setWindowTitle(QStringLiteral("VorlaneDB Password"));
  auto* text = new QLabel(QStringLiteral("The table is protected. Please enter the password. If the table is "
                                         "encrpyted you must enter a key as well."),
                          this);
  text->setObjectName(QStringLiteral("InfoLabel"));
  text->setWordWrap(true);
  text->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, 42);
  // Rows step by 29: table at 58, password at 87, key at 116. The larger last step puts the
  // buttons at 153.
  int top = 58;
  AddLabel(this, "TableLabel", QStringLiteral("Table"), top);
  tableNameEdit_ = AddEdit(this, "TableNameEdit", top);
  tableNameEdit_->setReadOnly(true);
  top += 29;
  AddLabel(this, "PasswordLabel", QStringLiteral("Password"), top);
  passwordEdit_ = AddEdit(this, "PasswordEdit", top);
  QelSetPasswordMask(passwordEdit_, true);
  top += 29;
  AddLabel(this, "KeyLabel", QStringLiteral("Key"), top);
  keyEdit_ = AddEdit(this, "KeyEdit", top);
  QelSetPasswordMask(keyEdit_, true);
  top += 29 + 8;
  okBtn_ = new QPushButton(QStringLiteral("Ok"), this);
  okBtn_->setObjectName(QStringLiteral("OkBtn"));
  okBtn_->setDefault(true);
  cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  PlaceDialogButtons(this, {okBtn_, cancelBtn_}, kWidth, top);
  setFixedSize(kWidth, top + kButtonHeight + 10);
}

// The edits are child widgets that Qt deletes after this body, so they can still be wiped here.
TVlnPasswordDlg::~TVlnPasswordDlg() { ClearEdits(); }

void TVlnPasswordDlg::ClearEdits() {
  WipeEdit(passwordEdit_);
  WipeEdit(keyEdit_);
}

void TVlnPasswordDlg::accept() {
  std::u16string text;
  // Returning without QDialog::accept() keeps the dialog open with both edits as typed, and
  // keyText_ is not touched.
  if (!VlnPasswordKeyText(passwordEdit_->text().toStdU16String(), keyEdit_->text().toStdU16String(), text)) {
    QelMessageBox(this, QString::fromStdU16String(VlnPasswordTooLongMessage()), windowTitle(), mbOK, miError);
    return;
  }
  keyText_ = std::move(text);
  QDialog::accept();
}

int TVlnPasswordDlg::Execute(const std::string& tableName, std::u16string& keyText) {
  tableNameEdit_->setText(QString::fromStdU16String(hvUtf8ToWide(tableName)));
  ClearEdits();
  keyText_.clear();
  passwordEdit_->setFocus();
  const int result = QelExecDialog(*this);
  ClearEdits();
  // After a Cancel the caller's text stays as it was passed in.
  if (result == QDialog::Accepted) keyText = keyText_;
  // Blanked at full length first, because clear() alone just resets the length and leaves the
  // characters in the buffer.
  keyText_.assign(keyText_.size(), u' ');
  keyText_.clear();
  return result;
}

bool VlnAskTablePassword(const std::string& tableName, std::u16string& keyText) {
  TVlnPasswordDlg dialog(QApplication::activeWindow());
  return dialog.Execute(tableName, keyText) == QDialog::Accepted;
}

void TPasswordRequester::DatabasePassword(TObject*, const std::string& tableName, std::u16string& key,
                                          bool& retry) {
  // OK asks for another attempt with the new key; Cancel gives false and leaves key unchanged.
  retry = VlnAskTablePassword(tableName, key);
}

void InstallPasswordRequester() {
  // A second install reuses the existing requester, so the pointer held by an earlier handler
  // stays valid.
  if (!Requester()) Requester() = std::make_unique<TPasswordRequester>();
  TPasswordRequester* requester = Requester().get();
  VlnSetDefaultPasswordHandler([requester](TObject* sender, const std::string& tableName, std::u16string& key,
                                           bool& retry) { requester->DatabasePassword(sender, tableName, key, retry); });
}

void UninstallPasswordRequester() {
  // The handler goes first because it holds a raw pointer to the requester destroyed on the next
  // line.
  VlnSetDefaultPasswordHandler(nullptr);
  Requester().reset();
}
