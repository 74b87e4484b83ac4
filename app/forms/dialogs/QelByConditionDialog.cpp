/*
 * Lets the user enter a search condition either as lines of junction, field, comparison and value
 * or as free text, and choose what happens to the records found. The check box on the direct page,
 * not the visible page, decides which of the two counts. Leaving the line page copies the built
 * condition into the text as a starting point, and typing in the text ticks the box. SetTable
 * supplies the field names and the table against which the condition is checked on Ok; a condition
 * with an error keeps the dialog open. Afterwards the caller reads GetCondition, Action and
 * RestrictToFound.
 */
#include "app/forms/dialogs/QelByConditionDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "app/forms/dialogs/QelClickLabel.h"
#include "app/forms/dialogs/QelDialogTextConvert.h"
#include "app/forms/dialogs/QelFormulaCheck.h"
#include "app/forms/dialogs/QelProcedureList.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"

namespace {

// These are tab indexes and must match the order of the addTab calls in the constructor.
constexpr int kConditionPage = 0;
constexpr int kDirectPage = 1;
const QColor kSortedColour(0xC0, 0xC0, 0xC0);
const QColor kUnsortedColour(0x00, 0x00, 0xFF);

QComboBox* DropDown(QWidget* parent, const QString& name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  return box;
}

}  // namespace

TQelByConditionDialog::TQelByConditionDialog(QWidget* parent)
    : QDialog(parent),
      pages_(new QTabWidget(this)),
      sortLabel_(nullptr),
      directBox_(nullptr),
      memo_(nullptr),
      actionGroup_(new QGroupBox(QStringLiteral("Aktion"), this)),
      actions_(new QButtonGroup(this)),
      restrictBox_(new QCheckBox(
          QStringLiteral("Falls passende Datensätze gefunden wurden, Anzeige auf diese beschränken"), this)),
      okBtn_(new QPushButton(QStringLiteral("Ok"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelByConditionDialog"));
  setWindowTitle(QStringLiteral("Suchen mit Bedingung"));
  pages_->setObjectName(QStringLiteral("Pages"));
  actionGroup_->setObjectName(QStringLiteral("ActionGroup"));
  restrictBox_->setObjectName(QStringLiteral("RestrictBox"));
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));

  // Page "Bedingung": column labels, three lines, the sort switch.
  auto* conditionPage = new QWidget;
  conditionPage->setObjectName(QStringLiteral("ConditionPage"));
  auto* grid = new QGridLayout(conditionPage);
  grid->setVerticalSpacing(4);
  grid->setContentsMargins(6, 6, 6, 6);
  const char* headers[] = {"Verknüpfung", "Feld", "Vergleich", "Wert"};
  const char* headerNames[] = {"JunctionLabel", "FieldLabel", "ComparisonLabel", "ValueLabel"};
  // The headers take grid row 0, so line n of the condition, counted from 0, sits in row n + 1.
  for (int column = 0; column < 4; ++column) {
    auto* label = new QLabel(QString::fromUtf8(headers[column]), conditionPage);
    label->setObjectName(QString::fromUtf8(headerNames[column]));
    grid->addWidget(label, 0, column);
  }
  for (int line = 0; line < kLineCount; ++line) {
    const QString n = QString::number(line + 1);
    const size_t i = static_cast<size_t>(line);
    // The first line has nothing to be joined to and gets no junction box; ClearLine and
    // LinesCondition test for null because of this.
    if (line > 0) {
      junction_[i] = DropDown(conditionPage, "JunctionBox" + n);
      for (const std::u16string& junction : QelConditionJunctions()) junction_[i]->addItem(QelWideToQt(junction));
      junction_[i]->addItem(QString());  // a line may follow without junction
      // Nothing is preselected, so an untouched box reads as empty text. The same is done for the
      // comparisons below.
      junction_[i]->setCurrentIndex(-1);
      grid->addWidget(junction_[i], line + 1, 0);
    }
    field_[i] = DropDown(conditionPage, "FieldBox" + n);
    if (line < 2) field_[i]->setMaxVisibleItems(20);
    grid->addWidget(field_[i], line + 1, 1);
    comparison_[i] = DropDown(conditionPage, "ComparisonBox" + n);
    for (const std::u16string& comparison : QelConditionComparisons())
      comparison_[i]->addItem(QelWideToQt(comparison));
    comparison_[i]->setCurrentIndex(-1);
    grid->addWidget(comparison_[i], line + 1, 2);
    value_[i] = DropDown(conditionPage, "ValueBox" + n);
    value_[i]->setEditable(true);
    // Pressing Enter in the box does not add to its list; RememberValues does that on Ok.
    value_[i]->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(value_[i], line + 1, 3);
    clear_[i] = new QToolButton(conditionPage);
    clear_[i]->setObjectName("ClearBtn" + n);
    clear_[i]->setText(QStringLiteral("X"));
    clear_[i]->setToolTip(QStringLiteral("Zeile leeren"));
    // Captures line by value, so each button clears its own row.
    connect(clear_[i], &QToolButton::clicked, this, [this, line] { ClearLine(line); });
    grid->addWidget(clear_[i], line + 1, 4);
  }
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(3, 2);
  sortLabel_ = new TQelClickLabel(QStringLiteral("Liste sortieren"), conditionPage);
  sortLabel_->setObjectName(QStringLiteral("SortLabel"));
  sortLabel_->setToolTip(QStringLiteral("Alphabetische Sortierung der Feldlisten ein- und ausschalten"));
  sortLabel_->setCursor(Qt::PointingHandCursor);
  connect(sortLabel_, &TQelClickLabel::clicked, this, &TQelByConditionDialog::ToggleSorting);
  grid->addWidget(sortLabel_, kLineCount + 1, 1);
  grid->setRowStretch(kLineCount + 2, 1);
  // Starts in the colour that ToggleSorting uses for unsorted lists; the colour is the only sign
  // of the state.
  QPalette palette = sortLabel_->palette();
  palette.setColor(QPalette::WindowText, kUnsortedColour);
  sortLabel_->setPalette(palette);

  // Page "Direkt": the condition as text.
  auto* directPage = new QWidget;
  directPage->setObjectName(QStringLiteral("DirectPage"));
  auto* direct = new QVBoxLayout(directPage);
  directBox_ = new QCheckBox(QStringLiteral("Suchbedingung direkt eingeben"), directPage);
  directBox_->setObjectName(QStringLiteral("DirectBox"));
  memo_ = new QPlainTextEdit(directPage);
  memo_->setObjectName(QStringLiteral("Memo"));
  // Lets eventFilter see a key before the text field handles it.
  memo_->installEventFilter(this);
  direct->addWidget(directBox_);
  direct->addWidget(memo_);

  pages_->addTab(conditionPage, QStringLiteral("Bedingung"));
  pages_->addTab(directPage, QStringLiteral("Direkt"));
  // Chosen before the signal is connected, so PageChanged does not run on the half-built dialog;
  // shownPage_ therefore has to be set by hand.
  pages_->setCurrentIndex(kDirectPage);
  shownPage_ = kDirectPage;
  connect(pages_, &QTabWidget::currentChanged, this, &TQelByConditionDialog::PageChanged);

  const char* actionTexts[] = {"Ersten passenden Datensatz selektieren", "Gefundene Datensätze markieren",
                               "Gefundene Datensätze zu den Markierungen hinzufügen",
                               "Gefundene Datensätze von den Markierungen wegnehmen"};
  auto* actionLayout = new QVBoxLayout(actionGroup_);
  actionLayout->setSpacing(2);
  actionLayout->setContentsMargins(9, 4, 9, 4);
  for (int i = 0; i < 4; ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(actionTexts[i]), actionGroup_);
    button->setObjectName("ActionBtn" + QString::number(i));
    // The button ids 0 to 3 are what Action returns, so the order of the texts above is part of
    // the dialog's interface.
    actions_->addButton(button, i);
    actionLayout->addWidget(button);
  }
  actions_->button(1)->setChecked(true);
  restrictBox_->setChecked(true);

  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, [this] {
    // Runs before accept, so the values are in the lists even if done then finds an error and the
    // dialog stays open.
    RememberValues();
    accept();
  });
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addWidget(actionGroup_);
  layout->addWidget(restrictBox_);
  layout->addLayout(buttons);
  setMinimumSize(512, 372);
  setMaximumHeight(458);
  resize(512, 372);
}

// Keeps the pointer without owning it: the table has to stay alive while the dialog can refill its
// lists or check a condition. Null empties the lists and switches off the check.
void TQelByConditionDialog::SetTable(VlnDataSet::TVlnTable* table) {
  table_ = table;
  FillFieldLists();
}

void TQelByConditionDialog::FillFieldLists() {
  std::vector<std::string> names;
  if (table_ != nullptr) {
    TVlnFieldDefs& defs = table_->FieldDefsVln();
    for (int i = 0; i < defs.Count(); ++i) names.push_back(defs[i].Name());
  }
  // Unsorted lists show the fields in the order of the table's definitions. Sorting works on the
  // copied names and leaves the table alone.
  if (sorted_) QelSortFolded(names);
  for (QComboBox* box : field_) {
    // Refilling also drops the fields already chosen, so after a new table or a change of sorting
    // every line needs its field again.
    box->clear();
    for (const std::string& name : names) box->addItem(QString::fromStdString(name));  // the component's names are UTF-8
    box->setCurrentIndex(-1);
  }
}

void TQelByConditionDialog::ToggleSorting() {
  for (QComboBox* box : field_) box->clear();
  // Has to change before FillFieldLists, which reads it.
  sorted_ = !sorted_;
  FillFieldLists();
  QPalette palette = sortLabel_->palette();
  palette.setColor(QPalette::WindowText, sorted_ ? kSortedColour : kUnsortedColour);
  sortLabel_->setPalette(palette);
}

void TQelByConditionDialog::ClearLine(int line) {
  const size_t i = static_cast<size_t>(line);
  if (junction_[i] != nullptr) junction_[i]->setCurrentIndex(-1);
  comparison_[i]->setCurrentIndex(-1);
  field_[i]->setCurrentIndex(-1);
  // Clears only the text; values remembered in the list stay available.
  value_[i]->setEditText(QString());
}

QString TQelByConditionDialog::LinesCondition() const {
  std::vector<TQelConditionLine> lines;
  // Passes on every line, empty ones included, and leaves it to QelConditionFromLines to make a
  // condition of them.
  for (size_t i = 0; i < kLineCount; ++i) {
    lines.push_back({junction_[i] != nullptr ? QelQtToWide(junction_[i]->currentText()) : std::u16string(),
                     QelQtToWide(field_[i]->currentText()), QelQtToWide(comparison_[i]->currentText()),
                     QelQtToWide(value_[i]->currentText())});
  }
  return QelWideToQt(QelConditionFromLines(lines));
}

QString TQelByConditionDialog::GetCondition() const {
  // While the box is ticked the lines are ignored, even if their page is the one showing.
  return directBox_->isChecked() ? memo_->toPlainText() : LinesCondition();
}

// The id of the checked button, 0 to 3, or -1 if none is checked.
int TQelByConditionDialog::Action() const { return actions_->checkedId(); }

bool TQelByConditionDialog::RestrictToFound() const { return restrictBox_->isChecked(); }

// Only greys out the choice; Action and RestrictToFound go on returning what is set.
void TQelByConditionDialog::SetActionEnabled(bool enabled) {
  actionGroup_->setEnabled(enabled);
  restrictBox_->setEnabled(enabled);
}

// Null for an index without a button.
QRadioButton* TQelByConditionDialog::ActionButton(int index) const {
  return qobject_cast<QRadioButton*>(actions_->button(index));
}

void TQelByConditionDialog::PageChanged(int index) {
  // Copies only when the line page is left and the text is not in charge, so a condition typed
  // directly is never overwritten by the lines.
  if (shownPage_ == kConditionPage && index != kConditionPage && !directBox_->isChecked())
    memo_->setPlainText(LinesCondition());
  // The signal gives only the new page, so the one being left must be remembered for the next
  // change.
  shownPage_ = index;
  FocusPage();
}

void TQelByConditionDialog::FocusPage() {
  if (pages_->currentIndex() == kConditionPage)
    field_[0]->setFocus();
  else if (memo_->isEnabled())
    memo_->setFocus();
}

void TQelByConditionDialog::RememberValues() {
  for (QComboBox* box : value_) {
    const QString text = box->currentText();
    if (text.isEmpty()) continue;
    // Puts the value at the top of the list for the next search; empty boxes add nothing.
    box->insertItem(0, text);
    // Sets the text again, so that the insertion cannot change what the box shows and what
    // GetCondition then reads.
    box->setEditText(text);
  }
}

void TQelByConditionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Sets the focus on each showing, since PageChanged does so only when the page changes.
  FocusPage();
}

bool TQelByConditionDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only printable characters tick the box; arrow keys or Backspace do not. The event is passed
    // on, so the character still reaches the text.
    if (!key->text().isEmpty() && key->text().at(0).isPrint()) directBox_->setChecked(true);
  }
  return QDialog::eventFilter(watched, event);
}

// Qt's accept and reject both end here, so the check also covers an accept that does not come from
// the Ok button. Cancelling skips it, as does a dialog without a table.
void TQelByConditionDialog::done(int result) {
  if (result == QDialog::Accepted && table_ != nullptr) {
    const QString condition = GetCondition();
    std::u16string message;
    try {
      message = QelSearchConditionError(*table_, QelQtToWide(condition));
    } catch (const std::exception& e) {
      // An exception during the check counts as an error in the condition, with its text shown as
      // the message.
      message = QelQtToWide(QString::fromUtf8(e.what()));
    }
    if (!message.empty()) {
      QelShowError(this, QelWideToQt(message));
      // Returning without the base call keeps the dialog open with all entries, so the condition
      // can be corrected.
      return;
    }
  }
  QDialog::done(result);
}
