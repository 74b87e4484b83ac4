// The language's error dialog: where an error happened (module, line,
// column, the faulty line's text), why, and its number, with a button for
// the error's help topic.  One dialog lives as long as the frame; the frame
// fills it after a failed compile and after run-time errors and shows it.
//
// Error numbers arrive negative and are shown positive; the magnitude is
// shown whatever the sign (QelErrorDialogCaption).
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TQelVorlanePLErrorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelVorlanePLErrorDialog(QWidget* parent = nullptr);

  // Texts are UTF-8.
  void SetTitle(const std::string& title);
  void SetErrorCode(int32_t number);
  void SetErrorLine(int32_t line);
  void SetErrorColumn(int32_t column);
  void SetModuleName(const std::string& name);
  void SetErrorLineText(const std::string& text);
  void SetReason(const std::string& text);

  int32_t ErrorLine() const { return line_; }
  int32_t ErrorColumn() const { return column_; }
  int32_t ErrorCode() const { return code_; }
  // "ctxErr012" for error -12.
  std::string HelpTopic() const;
  // Shows a help topic of the program's help; the frame sets it.
  std::function<void(const std::string& topic)> HelpRouter;

  QPlainTextEdit* ReasonMemo() const { return reasonMemo_; }
  QLineEdit* ModulEdit() const { return modulEdit_; }
  QLineEdit* ErrorLineEdit() const { return errorLineEdit_; }
  QLabel* PositionLabel() const { return positionLabel_; }
  QPushButton* HelpButton() const { return helpButton_; }
  QPushButton* OKBtn() const { return okBtn_; }

 private:
  void UpdateCaption();
  void UpdatePosition();

  QPlainTextEdit* reasonMemo_;
  QLineEdit* modulEdit_;
  QLineEdit* errorLineEdit_;
  QLabel* positionLabel_;
  QPushButton* helpButton_;
  QPushButton* okBtn_;
  int32_t line_ = 0;
  int32_t column_ = 0;
  int32_t code_ = 0;
  std::string title_;
  bool titleSet_ = false;
};
