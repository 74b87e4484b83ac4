/*
 * Builds the error dialog's widgets in code and fills them from setters that may be called in any
 * order. The error's number, line and column are kept as plain values; each setter stores its part
 * and then rebuilds the caption or position text from all the parts known so far. The module name,
 * line text and reason go straight into read-only fields. The texts that follow from the numbers
 * come from the helpers in QelModuleTexts.
 */
#include "app/designers/module/QelVorlanePLErrorDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/designers/model/editor/QelModuleTexts.h"

TQelVorlanePLErrorDialog::TQelVorlanePLErrorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QelVorlanePLErrorDialog"));
  setWindowTitle(QStringLiteral("VorlanePL Fehler"));
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  box->setObjectName(QStringLiteral("ReasonGroupBox"));
  QPalette white = box->palette();
  white.setColor(QPalette::Window, Qt::white);
  box->setPalette(white);
  // The white palette colour shows only with this switched on, since a group box doesn't fill its
  // background by itself.
  box->setAutoFillBackground(true);
  auto* boxLayout = new QVBoxLayout(box);
  reasonMemo_ = new QPlainTextEdit(box);
  reasonMemo_->setObjectName(QStringLiteral("ReasonMemo"));
  reasonMemo_->setReadOnly(true);
  reasonMemo_->setFrameShape(QFrame::NoFrame);
  QFont bold(QStringLiteral("MS Sans Serif"));
  bold.setBold(true);
  reasonMemo_->setFont(bold);
  reasonMemo_->setFixedHeight(64);
  boxLayout->addWidget(reasonMemo_);
  layout->addWidget(box);

  auto* grid = new QGridLayout;
  auto* modulLabel = new QLabel(QStringLiteral("Modul"), this);
  modulLabel->setObjectName(QStringLiteral("ModulLabel"));
  modulEdit_ = new QLineEdit(this);
  modulEdit_->setObjectName(QStringLiteral("ModulEdit"));
  modulEdit_->setReadOnly(true);
  auto* lineLabel = new QLabel(QStringLiteral("Zeile"), this);
  lineLabel->setObjectName(QStringLiteral("LineLabel"));
  errorLineEdit_ = new QLineEdit(this);
  errorLineEdit_->setObjectName(QStringLiteral("ErrorLineEdit"));
  errorLineEdit_->setReadOnly(true);
  errorLineEdit_->setFont(QFont(QStringLiteral("Courier New")));
  positionLabel_ = new QLabel(QStringLiteral("Position:"), this);
  positionLabel_->setObjectName(QStringLiteral("PositionLabel"));
  grid->addWidget(modulLabel, 0, 0);
  grid->addWidget(modulEdit_, 0, 1);
  grid->addWidget(lineLabel, 1, 0);
  grid->addWidget(errorLineEdit_, 1, 1);
  grid->addWidget(positionLabel_, 2, 1);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  helpButton_ = new QPushButton(QStringLiteral("Hilfe"), this);
  helpButton_->setObjectName(QStringLiteral("HelpButton"));
  okBtn_ = new QPushButton(QStringLiteral("Schließen"), this);
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  // As the default button it also answers the Enter key.
  okBtn_->setDefault(true);
  buttons->addWidget(helpButton_);
  buttons->addStretch();
  buttons->addWidget(okBtn_);
  layout->addLayout(buttons);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  // The router and the topic are looked up at the click, so the frame may set HelpRouter after
  // construction and the topic fits the latest error code. With no router the click does nothing.
  connect(helpButton_, &QPushButton::clicked, this, [this] {
    if (HelpRouter) HelpRouter(HelpTopic());
  });
  resize(420, 240);
}

void TQelVorlanePLErrorDialog::UpdateCaption() {
  // Until a title has been set the constructor's caption stays, even if a code has arrived; the
  // code waits in code_. Title "Fehler beim Übersetzen" and code -12 then give "Fehler beim
  // Übersetzen [12]".
  if (titleSet_) setWindowTitle(QString::fromStdString(QelErrorDialogCaption(title_, code_)));
}

void TQelVorlanePLErrorDialog::UpdatePosition() {
  // Line and column arrive one at a time, so the text is built from both stored values. After
  // SetErrorLine(5) and SetErrorColumn(7) it reads "Zeile 5, Spalte 7".
  positionLabel_->setText(QString::fromStdString(QelErrorPositionText(line_, column_)));
}

void TQelVorlanePLErrorDialog::SetTitle(const std::string& title) {
  title_ = title;
  // A flag of its own, so that an empty title counts as set too.
  titleSet_ = true;
  UpdateCaption();
}

void TQelVorlanePLErrorDialog::SetErrorCode(int32_t number) {
  code_ = number;
  UpdateCaption();
}

void TQelVorlanePLErrorDialog::SetErrorLine(int32_t line) {
  line_ = line;
  UpdatePosition();
}

void TQelVorlanePLErrorDialog::SetErrorColumn(int32_t column) {
  column_ = column;
  UpdatePosition();
}

void TQelVorlanePLErrorDialog::SetModuleName(const std::string& name) {
  modulEdit_->setText(QString::fromStdString(name));
}

void TQelVorlanePLErrorDialog::SetErrorLineText(const std::string& text) {
  errorLineEdit_->setText(QString::fromStdString(text));
}

void TQelVorlanePLErrorDialog::SetReason(const std::string& text) {
  reasonMemo_->setPlainText(QString::fromStdString(text));
}

// Worked out from the stored code on each call, so it can't fall behind SetErrorCode.
std::string TQelVorlanePLErrorDialog::HelpTopic() const { return QelErrorHelpTopic(code_); }
