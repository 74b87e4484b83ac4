// The password dialogs of protected projects and tables, and the
// administrator password dialog.  Both open with the password edit focused;
// the password dialog also empties both edits every time it is shown.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class TQelPasswordInputDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelPasswordInputDialog(QWidget* parent = nullptr);

  QLabel* CommentLabel() const { return commentLabel_; }
  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QLineEdit* KeyEdit() const { return keyEdit_; }
  QPushButton* OKButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

  // The key typed, valid after the dialog was closed with OK.
  uint32_t Key() const;

  // OK is refused while the key is no number from 0 to 4294967295 (empty
  // is 0): the user is told and the key edit takes the focus.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* commentLabel_;
  QLineEdit* passwordEdit_;
  QLineEdit* keyEdit_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

class TQelAdministratorPasswordDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelAdministratorPasswordDialog(QWidget* parent = nullptr);

  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QPushButton* OKButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QLineEdit* passwordEdit_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

// The text shown when a typed key is refused.
extern const char* const kQelInvalidKeyMessage;
