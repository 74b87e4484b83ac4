// The project's passwords: the master password and master key on the first
// page, the administrator password on the second, each typed twice.  The
// frame shows the master page alone to change the master password.
//
// Closing with OK checks the fields first (the labels of the fields at
// fault turn red, a message tells why, the dialog stays open): the two
// master passwords must agree, then the two keys, each key must be a
// number from 0 to 4294967295, a key needs a master password, and, with
// both pages, the two administrator passwords must agree.
#pragma once

#include <QDialog>

#include <cstdint>
#include <initializer_list>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TQelProjectPasswordsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelProjectPasswordsDialog(QWidget* parent = nullptr);

  // False after construction; the administrator page is left out while
  // it is set.
  bool MasterOnly = false;

  std::string GetMasterPassword() const;
  // The typed key; 0 when none is typed.
  int32_t GetMasterKey() const;
  // Empty when master only.
  std::string GetAdminPassword() const;

  QTabWidget* Pages() const { return pages_; }
  QLabel* MasterPasswordLabel1() const { return labels_[0]; }
  QLabel* MasterPasswordLabel2() const { return labels_[1]; }
  QLabel* MasterKeyLabel1() const { return labels_[2]; }
  QLabel* MasterKeyLabel2() const { return labels_[3]; }
  QLabel* AdminPasswordLabel1() const { return labels_[4]; }
  QLabel* AdminPasswordLabel2() const { return labels_[5]; }
  QLineEdit* MasterPasswordEdit1() const { return edits_[0]; }
  QLineEdit* MasterPasswordEdit2() const { return edits_[1]; }
  QLineEdit* MasterKeyEdit1() const { return edits_[2]; }
  QLineEdit* MasterKeyEdit2() const { return edits_[3]; }
  QLineEdit* AdminPasswordEdit1() const { return edits_[4]; }
  QLineEdit* AdminPasswordEdit2() const { return edits_[5]; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Colours the labels red and tells why; always false.
  bool Refuse(std::initializer_list<QLabel*> labels, const char* message);

  QTabWidget* pages_;
  QWidget* adminPage_;
  QLabel* labels_[6];
  QLineEdit* edits_[6];
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
