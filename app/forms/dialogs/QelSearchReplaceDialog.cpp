/*
 * Lets the user collect field replacements and a condition, and gives both back as text. The
 * entries live in replacements_, and the list box is only a view of it: adding and removing change
 * the list first, then ShowList redraws the box, while a row the user picks flows back through the
 * box's signal. The two assistants are dialogs lent by the caller and shared with other uses, so
 * their state is set up before each run. Whoever opens the dialog reads ReplacementText and
 * Condition after it was accepted.
 */
#include "app/forms/dialogs/QelSearchReplaceDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/forms/dialogs/QelByConditionDialog.h"
#include "app/forms/dialogs/QelDialogTextConvert.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "language/scripting/VlnEasyModule.h"

namespace {

// The button is owned by the parent and takes its picture from the parent's style, so no image
// resource is needed.
QToolButton* BitmapButton(QWidget* parent, const QString& name, const QString& hint, QStyle::StandardPixmap pixmap) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setIcon(parent->style()->standardIcon(pixmap));
  return button;
}

// The buddy ties the caption to its input, but the label still has to be put into a layout by the
// caller.
QLabel* Caption(QWidget* parent, const QString& text, const QString& name, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// The members are created in the order the header declares them. That is also the order of the
// child widgets, which the tab order follows by default and the widget dump in the test lists.
TQelSearchReplaceDialog::TQelSearchReplaceDialog(QWidget* parent)
    : QDialog(parent),
      fieldBox_(new QComboBox(this)),
      expressionEdit_(new QLineEdit(this)),
      expressionAssistantBtn_(BitmapButton(this, QStringLiteral("ExpressionAssistantBtn"), QStringLiteral("Assistent"),
                                           QStyle::SP_FileDialogDetailedView)),
      addBtn_(BitmapButton(this, QStringLiteral("AddBtn"), QStringLiteral("Ersetzung hinzufügen"),
                           QStyle::SP_ArrowDown)),
      removeBtn_(BitmapButton(this, QStringLiteral("RemoveBtn"), QStringLiteral("Ersetzung entfernen"),
                              QStyle::SP_ArrowUp)),
      listBox_(new QListWidget(this)),
      conditionMemo_(new QPlainTextEdit(this)),
      conditionAssistantBtn_(BitmapButton(this, QStringLiteral("ConditionAssistantBtn"), QStringLiteral("Assistent"),
                                          QStyle::SP_FileDialogDetailedView)),
      okBtn_(new QPushButton(QStringLiteral("&OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("&Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelSearchReplaceDialog"));
  setWindowTitle(QStringLiteral("Suchen und Ersetzen"));
  fieldBox_->setObjectName(QStringLiteral("FieldBox"));
  expressionEdit_->setObjectName(QStringLiteral("ExpressionEdit"));
  listBox_->setObjectName(QStringLiteral("ReplacementList"));
  conditionMemo_->setObjectName(QStringLiteral("ConditionMemo"));
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  connect(addBtn_, &QToolButton::clicked, this, &TQelSearchReplaceDialog::AddReplacement);
  connect(removeBtn_, &QToolButton::clicked, this, &TQelSearchReplaceDialog::RemoveReplacement);
  connect(expressionAssistantBtn_, &QToolButton::clicked, this, &TQelSearchReplaceDialog::RunExpressionAssistant);
  connect(conditionAssistantBtn_, &QToolButton::clicked, this, &TQelSearchReplaceDialog::RunConditionAssistant);
  // Carries the user's choice into the list. A row of -1 means no current entry and is stored as
  // no selection.
  connect(listBox_, &QListWidget::currentRowChanged, this, [this](int row) { replacements_.SetSelection(row); });

  auto* grid = new QGridLayout;
  grid->addWidget(Caption(this, QStringLiteral("Inhalt von Feld"), QStringLiteral("FieldLabel"), fieldBox_), 0, 0);
  grid->addWidget(Caption(this, QStringLiteral("ersetzen durch"), QStringLiteral("ExpressionLabel"), expressionEdit_),
                  0, 1);
  grid->addWidget(fieldBox_, 1, 0);
  grid->addWidget(expressionEdit_, 1, 1);
  grid->addWidget(expressionAssistantBtn_, 1, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 2);

  auto* addRemove = new QHBoxLayout;
  addRemove->addStretch(1);
  addRemove->addWidget(addBtn_);
  addRemove->addWidget(removeBtn_);
  addRemove->addStretch(1);

  auto* conditionRow = new QHBoxLayout;
  conditionRow->addWidget(conditionMemo_, 1);
  conditionRow->addWidget(conditionAssistantBtn_, 0, Qt::AlignTop);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(addRemove);
  layout->addWidget(Caption(this, QStringLiteral("Liste der Ersetzungen"), QStringLiteral("ListLabel"), listBox_));
  layout->addWidget(listBox_, 1);
  layout->addWidget(Caption(this, QStringLiteral("In Datensätzen, auf die folgende Bedingung zutrifft"),
                            QStringLiteral("ConditionLabel"), conditionMemo_));
  layout->addLayout(conditionRow, 1);
  layout->addLayout(buttons);
  setMinimumSize(424, 338);
  resize(424, 338);
}

void TQelSearchReplaceDialog::ShowList() {
  // Without the blocker, emptying the box would report row -1, the connected lambda would store
  // that in replacements_, and the selection read in the last line would be lost.
  const QSignalBlocker block(listBox_);
  listBox_->clear();
  for (const std::u16string& entry : replacements_.Entries()) listBox_->addItem(QelWideToQt(entry));
  // The row comes from the list, which has already settled the selection after adding or removing;
  // -1 leaves the box without a current row.
  listBox_->setCurrentRow(replacements_.Selection());
}

void TQelSearchReplaceDialog::AddReplacement() {
  // With no field chosen an empty text is passed on, which Add refuses.
  const QString field = fieldBox_->currentIndex() >= 0 ? fieldBox_->currentText() : QString();
  // A refused entry leaves the box untouched. Field and expression keep their contents either way,
  // so a variation can be added without retyping.
  if (replacements_.Add(QelQtToWide(field), QelQtToWide(expressionEdit_->text()))) ShowList();
}

void TQelSearchReplaceDialog::RemoveReplacement() {
  // The selection is read from the box once more, because an entry can be current without being
  // selected, which currentRowChanged does not report. In that case -1 is set and Remove deletes
  // nothing.
  replacements_.SetSelection(listBox_->currentItem() != nullptr && listBox_->currentItem()->isSelected()
                                 ? listBox_->currentRow()
                                 : -1);
  replacements_.Remove();
  // Redrawn even when nothing was deleted, since Remove moves the selection all the same: with two
  // entries and none selected, the second becomes selected.
  ShowList();
}

// Opens the formula assistant on the current expression and takes its formula over when accepted.
// Does nothing while no assistant has been handed in.
void TQelSearchReplaceDialog::RunExpressionAssistant() {
  if (expressionDialog_ == nullptr) return;
  // Context and module are handed over on each run, because the assistant outlives this dialog and
  // may hold those of another caller.
  expressionDialog_->ContextObject = context_;
  expressionDialog_->Module = module_;
  // The replacement is an expression over the window's table, whatever an
  // earlier caller left set.
  expressionDialog_->ConditionMode = false;
  if (module_ != nullptr && module_->PrimaryTable != nullptr) {
    // The table component behind the module's primary table, when the
    // assistant lists it.
    expressionDialog_->SetTable(nullptr);
    if (expressionDialog_->Tables != nullptr) {
      for (size_t i = 0; i < expressionDialog_->Tables->size(); ++i) {
        // The assistant's list can hold components of other kinds; the cast gives null for them
        // and they are passed over.
        auto* table = dynamic_cast<VlnDataSet::TVlnTable*>((*expressionDialog_->Tables)[i]);
        // The module knows its primary table as a scripting object, so the component is found by
        // comparing identities, not names.
        if (table != nullptr && table->ScriptingTable() == module_->PrimaryTable) {
          expressionDialog_->SetTable(table);
          break;
        }
      }
    }
  }
  expressionDialog_->SetExpression(expressionEdit_->text());
  // A cancelled assistant leaves the expression as it was typed.
  if (QelExecDialog(*expressionDialog_) == QDialog::Accepted) expressionEdit_->setText(expressionDialog_->GetExpression());
}

// Lets the user build the condition in the search-by-condition dialog and copies its text into the
// memo when accepted. Does nothing while no such dialog has been handed in.
void TQelSearchReplaceDialog::RunConditionAssistant() {
  if (conditionDialog_ == nullptr) return;
  // Only the text of the condition is wanted here, so the dialog's choice of action is switched
  // off for this run.
  conditionDialog_->SetActionEnabled(false);
  const int result = QelExecDialog(*conditionDialog_);
  if (result == QDialog::Accepted) conditionMemo_->setPlainText(conditionDialog_->GetCondition());
  // Switched on again after OK and cancel alike, as the same dialog also serves other callers.
  conditionDialog_->SetActionEnabled(true);
}

// Built from the list at each call, so it reflects the entries as they stand, in the order they
// were added.
QString TQelSearchReplaceDialog::ReplacementText() const { return QelWideToQt(replacements_.DelimitedText()); }

QString TQelSearchReplaceDialog::Condition() const { return conditionMemo_->toPlainText(); }
