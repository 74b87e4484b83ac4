// A list to choose one entry from ("Tabellen"): the caller sets the
// caption and fills the list; a double click chooses the entry.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TQelListBoxDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelListBoxDialog(QWidget* parent = nullptr);

  QLabel* Label() const { return label_; }
  QListWidget* ListBox() const { return list_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  QLabel* label_;
  QListWidget* list_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
