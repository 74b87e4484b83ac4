// "Indexauswahl": one of the sort orders the caller lists; a double click
// on the list chooses the selected entry as OK does (nothing without one).
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

class TQelIndexDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelIndexDialog(QWidget* parent = nullptr);

  // Filled by the caller.
  QListWidget* IndexList() const { return list_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListWidget* list_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
