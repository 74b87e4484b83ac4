/*
 * Builds the keyword search dialog and turns its input into one search text. The checkbox decides
 * between two sources: checked, the memo's text is handed out as typed; unchecked, the three
 * keyword edits are joined by QelKeywordSearchText. OK and Abbrechen just close the dialog with
 * their result, so the caller reads the table and the text afterwards, while the dialog object
 * still exists.
 */
#include "app/forms/dialogs/QelFulltextSearchDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "app/forms/dialogs/QelConditionText.h"
#include "app/forms/dialogs/QelDialogTextConvert.h"

TQelFulltextSearchDialog::TQelFulltextSearchDialog(QWidget* parent)
    : QDialog(parent),
      keywordTables_(new QComboBox(this)),
      directBox_(new QCheckBox(QStringLiteral("Suchbedingung direkt eingeben"), this)),
      memo_(new QPlainTextEdit(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelFulltextSearchDialog"));
  setWindowTitle(QStringLiteral("Suche mit Schlüsselwörtern"));
  keywordTables_->setObjectName(QStringLiteral("KeywordTableBox"));
  directBox_->setObjectName(QStringLiteral("DirectBox"));
  memo_->setObjectName(QStringLiteral("Memo"));
  // Set by hand to match the unchecked box: toggled fires on a change, so the connection below
  // does not set the first state.
  memo_->setEnabled(false);
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  connect(directBox_, &QCheckBox::toggled, memo_, &QWidget::setEnabled);

  auto* tableLabel = new QLabel(QStringLiteral("Zu verwendende Stichworttabelle"), this);
  tableLabel->setObjectName(QStringLiteral("KeywordTableLabel"));

  auto* terms = new QGroupBox(QStringLiteral("Suchbegriffe"), this);
  terms->setObjectName(QStringLiteral("TermsGroup"));
  auto* termsLayout = new QVBoxLayout(terms);
  auto* allLabel = new QLabel(QStringLiteral("Die folgenden Stichwörter sollen alle vorkommen"), terms);
  allLabel->setObjectName(QStringLiteral("AllLabel"));
  termsLayout->addWidget(allLabel);
  auto* row = new QHBoxLayout;
  // The edits are created here, so the array holds null pointers until this loop has run. Names
  // count from 1 while the array counts from 0: keywords_[0] is KeywordEdit1, and AndLabel1 stands
  // between the first two edits.
  for (size_t i = 0; i < keywords_.size(); ++i) {
    if (i > 0) {
      auto* andLabel = new QLabel(QStringLiteral("und"), terms);
      andLabel->setObjectName("AndLabel" + QString::number(i));
      row->addWidget(andLabel);
    }
    keywords_[i] = new QLineEdit(terms);
    keywords_[i]->setObjectName("KeywordEdit" + QString::number(i + 1));
    row->addWidget(keywords_[i], 1);
  }
  termsLayout->addLayout(row);

  auto* operators = new QGroupBox(this);
  operators->setObjectName(QStringLiteral("OperatorsGroup"));
  auto* operatorsLayout = new QVBoxLayout(operators);
  auto* explanation = new QLabel(QStringLiteral("Bedeutung der Operatoren\n, = AND | + = OR | - = NOT"), operators);
  explanation->setObjectName(QStringLiteral("OperatorsLabel"));
  operatorsLayout->addWidget(explanation);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);

  auto* tableRow = new QHBoxLayout;
  tableRow->addWidget(tableLabel);
  tableRow->addWidget(keywordTables_, 1);
  memo_->setMinimumHeight(30);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tableRow);
  layout->addWidget(terms);
  layout->addWidget(directBox_);
  layout->addWidget(memo_, 1);
  layout->addWidget(operators);
  layout->addLayout(buttons);
  setMinimumSize(419, 287);
  resize(419, 287);
}

QString TQelFulltextSearchDialog::GetKeywordTable() const {
  return keywordTables_->currentIndex() >= 0 ? keywordTables_->currentText() : QString();
}

QString TQelFulltextSearchDialog::GetSearchText() const {
  // The memo wins even when it is empty; keywords left in the edits are then ignored.
  if (directBox_->isChecked()) return memo_->toPlainText();
  std::vector<std::u16string> keywords;
  // Empty edits are passed along too; the joining leaves them out, so "a", "", "c" becomes "a ,
  // c".
  for (QLineEdit* edit : keywords_) keywords.push_back(QelQtToWide(edit->text()));
  return QelWideToQt(QelKeywordSearchText(keywords));
}

void TQelFulltextSearchDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs at each showing, so a dialog that is used again starts in the first keyword edit once
  // more.
  keywords_[0]->setFocus();
}
