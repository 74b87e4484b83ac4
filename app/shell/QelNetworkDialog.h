// The settings dialog of the per-user settings: installation folder,
// linked-records inquiry, station name, private folder and log level.
// OK is refused while the private folder names no existing folder.
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TQelChooseFolderDialog;

class TQelNetworkDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelNetworkDialog(QWidget* parent = nullptr);

  QLineEdit* EditInstallDir() const { return editInstallDir_; }
  QPushButton* ButtonInstallDir() const { return buttonInstallDir_; }
  QCheckBox* CheckBoxAdlInquiry() const { return checkBoxAdlInquiry_; }
  QLineEdit* EditStationName() const { return editStationName_; }
  QLineEdit* EditPrivDir() const { return editPrivDir_; }
  QPushButton* ButtonPrivDir() const { return buttonPrivDir_; }
  QPushButton* ButtonOK() const { return buttonOK_; }
  QPushButton* ButtonCancel() const { return buttonCancel_; }
  // The four log level buttons: "Kein", "Hinweise", "Warnungen", "Fehler".
  QRadioButton* LogLevelButton(int level) const { return logLevel_[level]; }

  // 1 "Hinweise", 2 "Warnungen", 3 "Fehler", otherwise 0.
  int GetLogLevel() const;
  // 1 to 3 check those buttons, any other level "Kein".
  void SetLogLevel(int level);

  void ButtonInstallDirClick();
  void ButtonPrivDirClick();
  // Whether the dialog may close with OK.
  bool FormCloseQuery();

  void accept() override;

 private:
  // Asks for a folder with the given caption; empty when cancelled.
  QString BrowseFolder(const QString& caption);

  QLineEdit* editInstallDir_;
  QPushButton* buttonInstallDir_;
  QCheckBox* checkBoxAdlInquiry_;
  QLineEdit* editStationName_;
  QLineEdit* editPrivDir_;
  QPushButton* buttonPrivDir_;
  QRadioButton* logLevel_[4];
  QPushButton* buttonOK_;
  QPushButton* buttonCancel_;
  TQelChooseFolderDialog* folderDialog_ = nullptr;
};
