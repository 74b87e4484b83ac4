/*
 * Lets the user assemble a formula in one edit line from lists and buttons, and checks it before
 * OK closes the dialog. Each showing refills the lists from Tables and the engine, so the public
 * settings must be in place before that. Insertions share one path: State() reads the edit, a text
 * function works out the new text and caret, and Insert() carries the difference back.
 * currentTable_ counts entries of Tables, not of the combo box, which skips entries that are not
 * tables.
 */
#include "app/forms/dialogs/QelExpressionDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

#include "app/forms/dialogs/QelConditionText.h"
#include "app/forms/dialogs/QelDialogTextConvert.h"
#include "app/forms/dialogs/QelFormulaCheck.h"
#include "app/forms/dialogs/QelProcedureList.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

namespace {

// The groups of built-in functions the list offers: date and time,
// strings, mathematics, string search, miscellaneous.
constexpr uint8_t kFunctionGroups[] = {200, 201, 202, 206, 207};

// The table name without folder and extension.
QString ShortTableName(const std::string& tableName) {
  // The folder goes first, so that a dot in a folder name is not taken for the extension:
  // "a.b/kunden" gives "kunden", where cutting at the dot first would leave "a".
  std::string name = tableName;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return QString::fromStdString(name);  // the component's names are UTF-8
}

QToolButton* BitmapButton(QWidget* parent, const QString& name, QStyle::StandardPixmap pixmap) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(parent->style()->standardIcon(pixmap));
  return button;
}

QLabel* Caption(QWidget* parent, const QString& text, const QString& name, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// The widgets are children of the dialog, which deletes them; the pointers kept in the members own
// nothing.
TQelExpressionDialog::TQelExpressionDialog(QWidget* parent)
    : QDialog(parent),
      tablesBox_(new QComboBox(this)),
      fieldList_(new QListWidget(this)),
      functionList_(new QListWidget(this)),
      formulaEdit_(new QLineEdit(this)),
      undoBtn_(BitmapButton(this, QStringLiteral("UndoBtn"), QStyle::SP_ArrowBack)),
      insertTableBtn_(BitmapButton(this, QStringLiteral("InsertTableBtn"), QStyle::SP_ArrowDown)),
      insertFieldBtn_(BitmapButton(this, QStringLiteral("InsertFieldBtn"), QStyle::SP_ArrowDown)),
      insertFunctionBtn_(BitmapButton(this, QStringLiteral("InsertFunctionBtn"), QStyle::SP_ArrowDown)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelExpressionDialog"));
  setWindowTitle(QStringLiteral("Formel-Assistent"));
  tablesBox_->setObjectName(QStringLiteral("TablesBox"));
  fieldList_->setObjectName(QStringLiteral("FieldList"));
  functionList_->setObjectName(QStringLiteral("FunctionList"));
  formulaEdit_->setObjectName(QStringLiteral("FormulaEdit"));
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  // Follows the user's choice of table. FillTables() blocks this signal, so whoever calls it has
  // to call FillFields() afterwards.
  connect(tablesBox_, &QComboBox::currentIndexChanged, this, [this] { FillFields(); });
  connect(fieldList_, &QListWidget::itemDoubleClicked, this, [this] { InsertField(); });
  connect(functionList_, &QListWidget::itemDoubleClicked, this, [this] { InsertFunction(); });
  connect(undoBtn_, &QToolButton::clicked, this, &TQelExpressionDialog::Undo);
  // Runs after the text has changed, so the previous text has to be remembered in shownText_.
  // After typing "a" and then "b", shownText_ is "ab" and undoText_ is "a".
  connect(formulaEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    undoText_ = shownText_;
    shownText_ = text;
  });
  connect(insertTableBtn_, &QToolButton::clicked, this, &TQelExpressionDialog::InsertTable);
  connect(insertFieldBtn_, &QToolButton::clicked, this, &TQelExpressionDialog::InsertField);
  connect(insertFunctionBtn_, &QToolButton::clicked, this, &TQelExpressionDialog::InsertFunction);

  // Tables and fields on the left, functions on the right, each with the
  // button that inserts its selection.
  auto* lists = new QGridLayout;
  lists->addWidget(Caption(this, QStringLiteral("Tabellen"), QStringLiteral("TablesLabel"), tablesBox_), 0, 0);
  lists->addWidget(tablesBox_, 1, 0);
  lists->addWidget(insertTableBtn_, 1, 1);
  lists->addWidget(Caption(this, QStringLiteral("Felder"), QStringLiteral("FieldsLabel"), fieldList_), 2, 0);
  lists->addWidget(fieldList_, 3, 0);
  lists->addWidget(insertFieldBtn_, 3, 1, Qt::AlignTop);
  lists->addWidget(Caption(this, QStringLiteral("Funktionen"), QStringLiteral("FunctionsLabel"), functionList_), 2,
                   2);
  lists->addWidget(functionList_, 3, 2);
  lists->addWidget(insertFunctionBtn_, 3, 3, Qt::AlignTop);
  lists->setColumnStretch(0, 1);
  lists->setColumnStretch(2, 1);

  auto* formulaRow = new QHBoxLayout;
  formulaRow->addWidget(formulaEdit_, 1);
  formulaRow->addWidget(undoBtn_);

  auto* operators = new QGroupBox(QStringLiteral("Operatoren"), this);
  operators->setObjectName(QStringLiteral("OperatorsGroup"));
  auto* specials = new QGroupBox(QStringLiteral("Sonderzeichen"), this);
  specials->setObjectName(QStringLiteral("SpecialsGroup"));
  auto* operatorGrid = new QGridLayout(operators);
  auto* specialGrid = new QGridLayout(specials);
  // Each group counts its own buttons, since the table may mix operators and special characters.
  int operatorCount = 0, specialCount = 0;
  for (const TQelFormulaButton& button : QelFormulaButtons()) {
    QWidget* group = button.special ? specials : operators;
    auto* pushButton = new QPushButton(QelWideToQt(button.caption), group);
    pushButton->setObjectName(QString::fromUtf8(button.objectName));
    // Keeps OK the button that Enter presses.
    pushButton->setAutoDefault(false);
    // A click leaves the focus in the formula line, where the user goes on typing.
    pushButton->setFocusPolicy(Qt::NoFocus);
    // Five buttons to a row: the seventh of a group has n = 6 and lands in row 1, column 1, both
    // counted from 0.
    const int n = button.special ? specialCount++ : operatorCount++;
    (button.special ? specialGrid : operatorGrid)->addWidget(pushButton, n / 5, n % 5);
    // The lambda keeps a reference to the table's entry, not a copy, so the table behind
    // QelFormulaButtons() has to outlive the dialog.
    connect(pushButton, &QPushButton::clicked, this, [this, &button] { ApplyButton(button); });
    // Both groups go into one vector in table order, which is what FormulaButton() relies on.
    formulaButtons_.push_back(pushButton);
  }
  auto* groups = new QHBoxLayout;
  groups->addWidget(operators, 2);
  groups->addWidget(specials, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addWidget(Caption(this, QStringLiteral("Formel"), QStringLiteral("FormulaLabel"), formulaEdit_));
  layout->addLayout(formulaRow);
  layout->addLayout(groups);
  layout->addLayout(buttons);
  setMinimumSize(564, 448);
  resize(564, 448);
}

void TQelExpressionDialog::SetExpression(const QString& text) { formulaEdit_->setText(text); }

QString TQelExpressionDialog::GetExpression() const { return formulaEdit_->text(); }

// Gives null without a list, for an index outside it and for a component that is not a table, so
// callers need only the one test.
VlnDataSet::TVlnTable* TQelExpressionDialog::TableAt(int index) const {
  if (Tables == nullptr || index < 0 || index >= static_cast<int>(Tables->size())) return nullptr;
  return dynamic_cast<VlnDataSet::TVlnTable*>((*Tables)[static_cast<size_t>(index)]);
}

// Looks for the base name and not the pointer, so the table passed in may be a different object
// from the entry in the list. Without a match the index stays 0. Tables has to be set before, or
// there is nothing to search.
void TQelExpressionDialog::SetTable(VlnDataSet::TVlnTable* table) {
  currentTable_ = 0;
  if (table == nullptr || Tables == nullptr) return;
  const std::string baseName = table->GetTableBaseName();
  for (int i = 0; i < static_cast<int>(Tables->size()); ++i) {
    VlnDataSet::TVlnTable* entry = TableAt(i);
    if (entry != nullptr && QelSameText(entry->GetTableBaseName(), baseName)) {
      currentTable_ = i;
      return;
    }
  }
}

VlnDataSet::TVlnTable* TQelExpressionDialog::SelectedTable() const {
  if (tablesBox_->currentIndex() < 0) return nullptr;
  // FillTables() stored exactly a TVlnTable pointer as void*, and only a cast back to that same
  // type is valid. Storing a TComponent pointer there would break this.
  return static_cast<VlnDataSet::TVlnTable*>(tablesBox_->currentData().value<void*>());
}

void TQelExpressionDialog::FillTables() {
  // Clearing and adding change the current index, and each change would refill the field list from
  // a half-built box.
  const QSignalBlocker block(tablesBox_);
  tablesBox_->clear();
  VlnDataSet::TVlnTable* current = TableAt(currentTable_);
  if (Tables != nullptr) {
    for (int i = 0; i < static_cast<int>(Tables->size()); ++i) {
      VlnDataSet::TVlnTable* table = TableAt(i);
      if (table == nullptr) continue;
      tablesBox_->addItem(ShortTableName(table->TableName()), QVariant::fromValue(static_cast<void*>(table)));
      if (table == current) tablesBox_->setCurrentIndex(tablesBox_->count() - 1);
    }
  }
  // A combo box selects the first item added to it by itself. When the current entry is not a
  // table, that choice has to be taken back.
  if (current == nullptr) tablesBox_->setCurrentIndex(-1);
}

void TQelExpressionDialog::FillFields() {
  fieldList_->clear();
  VlnDataSet::TVlnTable* table = SelectedTable();
  // A table that is not active leaves the list empty.
  if (table == nullptr || !table->Active()) return;
  TFields& fields = table->Fields();
  for (int i = 0; i < fields.Count(); ++i) fieldList_->addItem(QString::fromStdString(fields[i]->FieldName()));
}

void TQelExpressionDialog::FillFunctions() {
  functionList_->clear();
  std::vector<std::string> names;
  for (uint8_t group : kFunctionGroups) {
    const int32_t count = VlnGetFunctionCount(group);
    // The engine numbers the functions of a group from 1 to count.
    for (int32_t n = 1; n <= count; ++n) {
      // Zeroed and one byte longer than the length passed on, so the name stays terminated even if
      // all 255 bytes are used.
      char name[256] = {};
      VlnGetFunctionName(group, n, name, 255, nullptr);
      names.emplace_back(name);
    }
  }
  // Sorts across the groups, so the list is one alphabet and does not show which group a function
  // belongs to.
  QelSortFolded(names);
  for (const std::string& name : names) functionList_->addItem(QelAnsiToQString(name));
}

TQelFormulaState TQelExpressionDialog::State() const {
  TQelFormulaState state;
  state.text = QelQtToWide(formulaEdit_->text());
  if (formulaEdit_->hasSelectedText()) {
    // With a selection the cursor may stand at either end, depending on the direction of
    // selecting. The start is used so that caret plus selectionLength covers the selected text.
    state.caret = formulaEdit_->selectionStart();
    state.selectionLength = formulaEdit_->selectionLength();
  } else {
    state.caret = formulaEdit_->cursorPosition();
  }
  return state;
}

// Works out which part of the changed text is new and puts only that in place of the selection.
// The text before the caret and after the selection must be unchanged. With "b" selected in
// "a+b*c", the caret is 2 and the tail 5 - 2 - 1 = 2; if the new text is "a+Sum*c", the inserted
// part is 7 - 2 - 2 = 3 characters, "Sum".
void TQelExpressionDialog::Insert(const TQelFormulaState& changed) {
  const TQelFormulaState before = State();
  const int tail = static_cast<int>(before.text.size()) - before.caret - before.selectionLength;
  const int insertedLength = static_cast<int>(changed.text.size()) - before.caret - tail;
  const QString inserted =
      QelWideToQt(changed.text.substr(static_cast<size_t>(before.caret), static_cast<size_t>(insertedLength)));
  // With length 0 this only places the cursor.
  formulaEdit_->setSelection(before.caret, before.selectionLength);
  // Replaces the selection as one change, so Undo() takes back the whole insertion. setText()
  // would also clear the edit's own undo history.
  formulaEdit_->insert(inserted);
  // insert() leaves the cursor behind the new text, but the wanted caret may be elsewhere.
  formulaEdit_->setCursorPosition(changed.caret);
  formulaEdit_->setFocus();
}

void TQelExpressionDialog::ApplyButton(const TQelFormulaButton& button) {
  Insert(QelApplyFormulaButton(State(), button));
}

void TQelExpressionDialog::InsertTable() {
  if (tablesBox_->currentIndex() < 0) return;
  Insert(QelInsertAtCaret(State(), QelQtToWide(tablesBox_->currentText())));
}

void TQelExpressionDialog::InsertField() {
  QListWidgetItem* item = fieldList_->currentItem();
  // A list can have a current item that is not selected, so both are tested before anything is
  // inserted.
  if (item == nullptr || !item->isSelected()) return;
  // Tells the text function whether the field belongs to the current table or to another one
  // chosen in the box.
  const bool own = SelectedTable() == TableAt(currentTable_);
  Insert(QelInsertAtCaret(State(), QelFieldInsertText(QelQtToWide(tablesBox_->currentText()),
                                                      QelQtToWide(item->text()), own)));
}

void TQelExpressionDialog::InsertFunction() {
  QListWidgetItem* item = functionList_->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  Insert(QelInsertAtCaret(State(), QelQtToWide(item->text())));
}

// Setting the text runs the textChanged handler, which stores the replaced text in undoText_; that
// is how a second call redoes.
void TQelExpressionDialog::Undo() {
  formulaEdit_->setText(undoText_);
  formulaEdit_->setFocus();
}

// The tables come first, because FillFields() reads the selection in the box. Selecting the whole
// formula at the end means that typing replaces it, and so does an insertion made before the
// selection is changed.
void TQelExpressionDialog::showEvent(QShowEvent* event) {
  FillTables();
  FillFields();
  FillFunctions();
  QDialog::showEvent(event);
  formulaEdit_->setFocus();
  formulaEdit_->selectAll();
}

// Accepting and rejecting both end up here. Only accepting checks the formula; cancelling closes
// the dialog even with a broken one.
void TQelExpressionDialog::done(int result) {
  if (result == QDialog::Accepted) {
    const QString formula = formulaEdit_->text();
    TQelFormulaContext context;
    context.module = Module;
    context.contextObject = ContextObject;
    context.conditionMode = ConditionMode;
    context.table = TableAt(currentTable_);
    std::u16string message;
    try {
      message = QelFormulaError(context, QelQtToWide(formula));
    } catch (const std::exception& e) {
      // An exception from the check counts as a failed check: its text is shown and the dialog
      // stays open.
      message = QelQtToWide(QString::fromUtf8(e.what()));
    }
    if (!message.empty()) {
      QelShowError(this, QelWideToQt(message));
      // Returning without QDialog::done() keeps the dialog open with the formula untouched, so the
      // user can correct it.
      return;
    }
    // Checked by the engine, the formula is kept as it was checked.
    if (Module == nullptr && !formula.trimmed().isEmpty())
      formulaEdit_->setText(QelWideToQt(QelTrimmed(QelQtToWide(formula))));
  }
  QDialog::done(result);
}

TQelFormulaAssistantCallback QelFormulaAssistantCallback(TQelExpressionDialog& assistant,
                                                         VlnDataSet::TVlnTable* mainTable) {
  // The callback holds a reference to the assistant and the bare table pointer, so both must still
  // exist whenever it is called.
  return [&assistant, mainTable](const QString& currentText, const TQelPropertySetter& setter) {
    // A module or context object left by an earlier caller may belong to a
    // window that is gone.
    assistant.Module = nullptr;
    assistant.ContextObject = 0;
    assistant.ConditionMode = false;
    assistant.SetExpression(currentText);
    assistant.SetTable(mainTable);
    // The setter runs only after OK, so cancelling leaves the property as it was. An empty setter
    // is skipped, since calling an empty std::function throws.
    if (QelExecDialog(assistant) == QDialog::Accepted && setter) setter(assistant.GetExpression());
    return true;
  };
}
