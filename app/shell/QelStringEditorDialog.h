// The text-input dialog "Texteingabe" for the project's long texts: a label
// "Text", a multi-line field with both scroll bars, "OK" and "Abbrechen".
// The project window keeps the one instance; callers set its text before
// every use.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TQelStringEditorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelStringEditorDialog(QWidget* parent = nullptr);

  // The field's whole content, lines joined with line breaks.
  void SetText(const QString& text);
  QString GetText() const;
  // Shows the text modally; true with the edited text after OK.
  bool Execute(QString& text);

  QPlainTextEdit* Memo() const { return memo_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  QPlainTextEdit* memo_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
