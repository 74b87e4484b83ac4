// "Fehler im Audruck": an error of a formula of the language with the text
// before the error position, the element and property it belongs to and
// the reason; "Hilfe" opens the help topic of the error number.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class EVorlaneDBExpressionError;

class TQelVorlaneExpressionErrorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelVorlaneExpressionErrorDialog(QWidget* parent = nullptr);

  // The caption becomes the text + " [n]" with the negated error number.
  void SetCaption(const QString& text);
  void SetErrorNumber(int32_t number);
  int32_t ErrorNumber() const { return errorNumber_; }
  void SetModuleText(const QString& text);
  void SetErrorLineText(const QString& text);
  void SetReasonText(const QString& text);
  // "ctxErr%.3d" of the negated error number.
  std::string GetHelpContext() const;

  // Fills the dialog as the data window shows an error (element and
  // property in UTF-8).
  void Fill(const EVorlaneDBExpressionError& error, const std::string& element, const std::string& property);

  // Shows a help topic by its context name; set by the caller.
  std::function<void(const std::string& context)> HelpRouter;

  QLineEdit* ErrorLineEdit() const { return errorLine_; }
  QLineEdit* ModuleEdit() const { return module_; }
  QLineEdit* ElementEdit() const { return element_; }
  QPlainTextEdit* ReasonMemo() const { return reason_; }
  QPushButton* HelpButton() const { return help_; }

 private:
  int32_t errorNumber_ = 0;
  QString caption_;
  QLineEdit* errorLine_;
  QLineEdit* module_;
  QLineEdit* element_;
  QPlainTextEdit* reason_;
  QPushButton* help_;
};
