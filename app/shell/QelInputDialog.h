// The one-line input dialog of the host library ("Input"): a caption, a
// label of one or more lines and an edit, plain or masked.  A label of
// several lines makes the dialog taller by the lines it adds.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TQelInputDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelInputDialog(QWidget* parent = nullptr);

  // Shows the dialog modally; on OK the edit's text goes to `text` and the
  // result is true, otherwise `text` stays as it was.
  bool Execute(const QString& caption, const QString& labelText, QString& text, bool masked);

  QLabel* LabelInput() const { return labelInput_; }
  QLineEdit* EditInput() const { return editInput_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* labelInput_;
  QLineEdit* editInput_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  // The label's and the form's heights as designed.
  int designedLabelHeight_;
  int designedFormHeight_;
};
