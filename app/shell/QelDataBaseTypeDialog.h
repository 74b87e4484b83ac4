// The database choice of a new project: tables in separate files, in one
// database file, or an existing database chosen by its location.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

class TQelDataBaseTypeDialog : public QDialog {
  Q_OBJECT

 public:
  enum TChoice { SeparateFiles, OneFile, Existing };

  explicit TQelDataBaseTypeDialog(QWidget* parent = nullptr);

  TChoice Choice() const;
  QString DatabaseLocation() const;

  QRadioButton* SeparateFilesButton() const { return separate_; }
  QRadioButton* OneFileButton() const { return oneFile_; }
  QRadioButton* ExistingButton() const { return existing_; }
  QLineEdit* LocationEdit() const { return location_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* OkBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }

 private:
  QRadioButton* separate_;
  QRadioButton* oneFile_;
  QRadioButton* existing_;
  QLineEdit* location_;
  QPushButton* browse_;
  QPushButton* ok_;
  QPushButton* cancel_;
};
