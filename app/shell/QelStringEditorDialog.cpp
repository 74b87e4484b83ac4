/*
 * Builds the dialog in code and passes text in and out through its one multi-line field. Execute
 * loads the field, runs the dialog and hands the text back only after OK.
 */
#include "app/shell/QelStringEditorDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/QelMessageBox.h"

TQelStringEditorDialog::TQelStringEditorDialog(QWidget* parent)
    : QDialog(parent),
      memo_(new QPlainTextEdit(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("StringEditorDialog"));
  setWindowTitle(QStringLiteral("Texteingabe"));
  auto* label = new QLabel(QStringLiteral("Text"), this);
  label->setObjectName(QStringLiteral("TextLabel"));
  memo_->setObjectName(QStringLiteral("Memo"));
  // Long lines stay unwrapped and scroll sideways, so the line breaks on screen are those in the
  // text.
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  label->setBuddy(memo_);
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  // Enter triggers OK from outside the field; inside it, Enter starts a new line.
  okBtn_->setDefault(true);
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(memo_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  layout->addLayout(buttons);
  resize(400, 300);
}

void TQelStringEditorDialog::SetText(const QString& text) { memo_->setPlainText(text); }

QString TQelStringEditorDialog::GetText() const { return memo_->toPlainText(); }

// After a cancel the caller's text is untouched, but the field still holds the discarded edits
// until the next SetText.
bool TQelStringEditorDialog::Execute(QString& text) {
  SetText(text);
  // Typing can start at once, without a click into the field.
  memo_->setFocus();
  if (QelExecDialog(*this) != QDialog::Accepted) return false;
  text = GetText();
  return true;
}
