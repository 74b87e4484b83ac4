/*
 * Shows a formula error in read-only fields, with a close button and a help button. Fill spreads
 * an error object over the fields through the setters. Window title and help topic both derive
 * from the stored error number with its sign turned round, so caption and number can be set in
 * either order.
 */
#include "app/forms/dialogs/QelExpressionErrorDialog.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {
// A pixel size keeps the height independent of the screen's resolution setting.
QFont FixedFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(13);
  return font;
}
}  // namespace

TQelVorlaneExpressionErrorDialog::TQelVorlaneExpressionErrorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("VorlaneExpressionErrorDialog"));
  setWindowTitle(QStringLiteral("Vorlane Expression Fehler"));
  auto* grid = new QGridLayout;
  errorLine_ = new QLineEdit(this);
  errorLine_->setObjectName(QStringLiteral("ErrorLineEdit"));
  errorLine_->setReadOnly(true);
  errorLine_->setFont(FixedFont());
  module_ = new QLineEdit(this);
  module_->setObjectName(QStringLiteral("ModuleEdit"));
  module_->setReadOnly(true);
  module_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  element_ = new QLineEdit(this);
  element_->setObjectName(QStringLiteral("ElementEdit"));
  element_->setReadOnly(true);
  element_->setFont(FixedFont());
  grid->addWidget(new QLabel(QStringLiteral("Ausdruck"), this), 0, 0);
  grid->addWidget(module_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Hinter"), this), 1, 0);
  grid->addWidget(errorLine_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Element"), this), 2, 0);
  grid->addWidget(element_, 2, 1);
  auto* group = new QGroupBox(this);
  group->setFlat(true);
  group->setStyleSheet(QStringLiteral("QGroupBox { background: white; border: none; }"));
  reason_ = new QPlainTextEdit(group);
  reason_->setObjectName(QStringLiteral("ReasonMemo"));
  reason_->setReadOnly(true);
  QFont bold = reason_->font();
  bold.setPixelSize(13);
  bold.setBold(true);
  reason_->setFont(bold);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(reason_);
  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  // As the default button it also answers the Enter key.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  help_ = new QPushButton(QStringLiteral("Hilfe"), this);
  help_->setObjectName(QStringLiteral("HelpButton"));
  connect(help_, &QPushButton::clicked, this, [this] {
    // The router is looked up at the click, so it may be set after construction; without one the
    // button does nothing.
    if (HelpRouter) HelpRouter(GetHelpContext());
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);
  buttons->addWidget(help_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(group);
  layout->addLayout(buttons);
}

// Keeps the bare text apart from the title, so a later number can be appended afresh: "X" with
// number -7 gives "X [7]".
void TQelVorlaneExpressionErrorDialog::SetCaption(const QString& text) {
  caption_ = text;
  setWindowTitle(text + QStringLiteral(" [%1]").arg(-errorNumber_));
}

void TQelVorlaneExpressionErrorDialog::SetErrorNumber(int32_t number) {
  errorNumber_ = number;
  // Rebuilds the title, which would otherwise go on showing the old number.
  SetCaption(caption_);
}

void TQelVorlaneExpressionErrorDialog::SetModuleText(const QString& text) { module_->setText(text); }
void TQelVorlaneExpressionErrorDialog::SetErrorLineText(const QString& text) { errorLine_->setText(text); }
void TQelVorlaneExpressionErrorDialog::SetReasonText(const QString& text) { reason_->setPlainText(text); }

std::string TQelVorlaneExpressionErrorDialog::GetHelpContext() const {
  char name[32];
  // At least three digits: -7 gives "ctxErr007", -1234 gives "ctxErr1234". A positive number would
  // keep a minus sign, as in "ctxErr-005". The longest result fits the 32 bytes easily.
  std::snprintf(name, sizeof name, "ctxErr%.3d", -errorNumber_);
  return name;
}

// The expression, the text before the error and the detail come in the ANSI code page and are
// converted; element, property and what() are taken as UTF-8. Mixing these up would garble
// umlauts.
void TQelVorlaneExpressionErrorDialog::Fill(const EVorlaneDBExpressionError& error, const std::string& element,
                                            const std::string& property) {
  SetCaption(QStringLiteral("Fehler im Audruck"));
  SetErrorNumber(error.ErrorCode);
  element_->setText(QString::fromUtf8(element + "." + property));
  SetModuleText(QString::fromUtf8(hvAnsiToUtf8(error.Expression)));
  SetErrorLineText(QString::fromUtf8(hvAnsiToUtf8(error.TextBeforeError)));
  SetReasonText(QString::fromUtf8(std::string(error.what()) + ".") + QStringLiteral("\n") +
                QString::fromUtf8(hvAnsiToUtf8(error.ErrorDetail)));
}
