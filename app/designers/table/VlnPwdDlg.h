// The table password prompt: the engine asks it when it opens a protected
// or encrypted table of a database that has no password handler of its
// own.  The dialog asks for the password and, for tables of the classic
// encryption, the numeric key; the requester is the process-wide default
// handler both programs install after their components have started.
#pragma once

#include <QDialog>

#include <string>

#include "foundation/hvObject.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TVlnPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVlnPasswordDlg(QWidget* parent = nullptr);
  ~TVlnPasswordDlg() override;

  // Shows the table name, empties both edits and shows the dialog; on OK
  // the key text is the password alone or the password, ";" and the key.
  // A key text the engine could not take whole is refused with a message
  // and the dialog stays open.  Both edits are emptied again afterwards.
  int Execute(const std::string& tableName, std::u16string& keyText);

  QLineEdit* TableNameEdit() const { return tableNameEdit_; }
  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QLineEdit* KeyEdit() const { return keyEdit_; }
  QPushButton* OkBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 protected:
  void accept() override;

 private:
  void ClearEdits();

  QLineEdit* tableNameEdit_;
  QLineEdit* passwordEdit_;
  QLineEdit* keyEdit_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  std::u16string keyText_;
};

// Runs the prompt for one table; true exactly for OK.
bool VlnAskTablePassword(const std::string& tableName, std::u16string& keyText);

// The default password handler of the database components.
class TPasswordRequester {
 public:
  void DatabasePassword(TObject* sender, const std::string& tableName, std::u16string& key, bool& retry);
};

// Makes the prompt the handler every database without OnPassword asks.
void InstallPasswordRequester();
// Takes it away again (the programs' end, tests).
void UninstallPasswordRequester();
