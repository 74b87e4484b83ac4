// The question with four answers that asks once per file of a run and
// lets the user answer for the rest of the run: "Ja", "Nein", "Ja alle"
// (the default) and "Nein alle".  Closing the dialog answers "Nein alle".
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

enum TQelYesNoAllAnswer : int {
  yaYes = 6,
  yaNo = 7,
  yaNoToAll = 9,
  yaYesToAll = 10,
};

class TQelYesNoAllDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelYesNoAllDialog(QWidget* parent = nullptr);

  // Asks the question modally (caption "Bestätigen") and answers one of
  // TQelYesNoAllAnswer.
  TQelYesNoAllAnswer Ask(const QString& text);

  QLabel* TextLabel() const { return textLabel_; }
  QPushButton* YesBtn() const { return yesBtn_; }
  QPushButton* NoBtn() const { return noBtn_; }
  QPushButton* YesToAllBtn() const { return yesToAllBtn_; }
  QPushButton* NoToAllBtn() const { return noToAllBtn_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* textLabel_;
  QPushButton* yesBtn_;
  QPushButton* noBtn_;
  QPushButton* yesToAllBtn_;
  QPushButton* noToAllBtn_;
};
