/*
 * Builds a dialog with an expression field and a read-only result field, and evaluates on demand.
 * A click runs Evaluate, which asks for the module anew each time, passes the expression on as
 * ANSI text and shows the result as Unicode. Values and the messages of caught exceptions share
 * the result field.
 */
#include "app/designers/module/QelEvaluatorForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyModule.h"

namespace {

// Messages of the language come in either encoding.
QString Message(const std::string& text) {
  QString utf8 = QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
  // Bytes that are not valid UTF-8 decode to U+FFFD, so a lone 0xFC, for example, sends the whole
  // text through the ANSI conversion instead.
  return utf8.contains(QChar::ReplacementCharacter) ? QString::fromStdU16String(hvAnsiToWide(text)) : utf8;
}

}  // namespace

TEvaluatorForm::TEvaluatorForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("EvaluatorForm"));
  setWindowTitle(QStringLiteral("Ausdruck berechnen"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  expression_ = new QLineEdit(this);
  expression_->setObjectName(QStringLiteral("ExpressionEdit"));
  form->addRow(QStringLiteral("Ausdruck"), expression_);
  value_ = new QLineEdit(this);
  value_->setObjectName(QStringLiteral("ValueEdit"));
  value_->setReadOnly(true);
  form->addRow(QStringLiteral("Wert"), value_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  evaluate_ = new QPushButton(QStringLiteral("Auswerten"), this);
  evaluate_->setObjectName(QStringLiteral("EvaluateButton"));
  // Enter in the expression field presses this button.
  evaluate_->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("C&lose"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  buttons->addWidget(evaluate_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(evaluate_, &QPushButton::clicked, this, &TEvaluatorForm::Evaluate);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(360, 110);
}

void TEvaluatorForm::Evaluate() {
  TVlnEasyModule* module = ActiveModule ? ActiveModule() : nullptr;
  // An empty std::function throws when called, hence the test before the call. A module of another
  // session counts as none, and clearing the field keeps an earlier value from passing for this
  // result.
  if (module == nullptr || scripting_ == nullptr || module->Scripting != scripting_) {
    value_->clear();
    return;
  }
  try {
    TVlnVariant result;
    module->Evaluate(0, hvWideToAnsi(expression_->text().toStdU16String()), result);
    value_->setText(QString::fromStdU16String(hvAnsiToWide(VlnVarToStr(result))));
  } catch (const std::exception& e) {
    value_->setText(Message(e.what()));
  }
}
