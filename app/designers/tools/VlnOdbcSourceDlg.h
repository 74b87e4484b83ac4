// TVlnOdbcSourceDlg: where the import wizard's ODBC source comes from: the
// data source's name (one the driver manager lists, or typed), the user and
// the password.  The password is shown as dots; the caller reads it once to
// connect and clears it (ClearPassword), so it is kept nowhere, written
// nowhere and never part of a message.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "components/odbc/VlnOdbcQuery.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TVlnOdbcSourceDlg : public QDialog {
  Q_OBJECT

 public:
  // The sources listed to choose from; `source` and `user` are preset.
  TVlnOdbcSourceDlg(QWidget* parent, const std::vector<TVlnOdbcDataSource>& sources, const std::string& source,
                    const std::string& user);

  std::string Source() const;
  std::string User() const;
  std::string Password() const;
  void ClearPassword();

  QComboBox* SourceComboBox() const { return sourceComboBox_; }
  QLineEdit* UserEdit() const { return userEdit_; }
  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  QComboBox* sourceComboBox_;
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};
