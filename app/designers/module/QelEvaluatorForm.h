// "Ausdruck berechnen": the design mode's expression evaluator.  The frame
// hands it the scripting session; "Auswerten" evaluates the expression in
// the module of the active editor (the paused program's variables are
// visible there) and shows the value, or the error's message, in "Wert".
#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class TVlnEasyModule;
class TVlnEasyScripting;

class TEvaluatorForm : public QDialog {
  Q_OBJECT

 public:
  explicit TEvaluatorForm(QWidget* parent = nullptr);

  void SetScripting(TVlnEasyScripting* scripting) { scripting_ = scripting; }
  TVlnEasyScripting* Scripting() const { return scripting_; }
  // The module of the active editor window; none: nothing is evaluated.
  std::function<TVlnEasyModule*()> ActiveModule;

  void Evaluate();

  QLineEdit* ExpressionEdit() const { return expression_; }
  QLineEdit* ValueEdit() const { return value_; }
  QPushButton* EvaluateButton() const { return evaluate_; }

 private:
  TVlnEasyScripting* scripting_ = nullptr;
  QLineEdit* expression_;
  QLineEdit* value_;
  QPushButton* evaluate_;
};
