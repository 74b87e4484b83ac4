// The table page of the table designer: location and file shown, level,
// password, numeric key and language driver edited.  A table whose method
// is not edited here shows its password and key read-only.
#pragma once

#include <QWidget>

#include "app/designers/model/table/VlnTableProperties.h"

class QComboBox;
class QLineEdit;

class TTablePropertyEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TTablePropertyEditor(QWidget* parent = nullptr);

  void SetProperties(TVlnTableProperties* properties);
  void SetReadOnly(bool readOnly);
  // Stores every edit; false when one was refused.
  bool StorePending();

  QLineEdit* TablenameEdit() const { return tablenameEdit_; }
  QLineEdit* DatabaseNameEdit() const { return databaseNameEdit_; }
  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QLineEdit* KeyEdit() const { return keyEdit_; }
  QComboBox* TableLevelComboBox() const { return tableLevelComboBox_; }
  QLineEdit* LangDriverEdit() const { return langDriverEdit_; }

 private:
  void Show();
  bool PasswordEditExit();
  bool KeyEditExit();
  void TableLevelComboBoxExit();
  void LangDriverEditExit();
  void UpdateReadOnly();

  TVlnTableProperties* properties_ = nullptr;
  bool readOnly_ = false;
  QLineEdit* tablenameEdit_;
  QLineEdit* databaseNameEdit_;
  QLineEdit* passwordEdit_;
  QLineEdit* keyEdit_;
  QComboBox* tableLevelComboBox_;
  QLineEdit* langDriverEdit_;
};
