/*
 * Builds the dialog in which an index is defined as a field list, an expression or a fulltext
 * index, and hands the choices out through getters. SetTable fills the column and dictionary lists
 * and must come before LoadIndex, which puts an existing index into the widgets. The field list
 * lives in descriptions_; the list box on the right is only redrawn from it by ShowDescriptions
 * after a change. Edits end in UpdateOk, which decides anew whether OK is enabled. accept keeps
 * the name and the uniqueness, while the other getters read the widgets as they stand.
 */
#include "app/designers/table/VlnNewIndexDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"

using namespace VlnIndexDesign;

namespace {

// Table, field and index names reach this code as UTF-8, Qt holds UTF-16, and the VlnIndexDesign
// helpers take and return u16string. Q and U8 convert at the table side, so text from
// descriptions_ goes through hvWideToUtf8 instead.
QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str(), static_cast<int>(utf8.size())); }
std::string U8(const QString& text) { return text.toUtf8().toStdString(); }

// Hands the widget back with its own type, so that creating, naming and storing it is one
// expression. The name is read as Latin-1.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Only the caption: the entry is recognised by its position 1 in the combo box, not by this text.
const char* const kNewDictionary = "(New Dictionary)";

}  // namespace

TIndexDefinition::TIndexDefinition(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("IndexDefinition"));
  setWindowTitle(QStringLiteral("Indexdefinition"));
  auto* layout = new QVBoxLayout(this);
  pages_ = Named(new QTabWidget(this), "PageControl");
  layout->addWidget(pages_, 1);

  // The pages are created without a parent; addTab gives each one to the tab widget, which then
  // deletes it.
  auto* general = Named(new QWidget, "Index");
  auto* generalLayout = new QGridLayout(general);
  indexNameEdit_ = Named(new QLineEdit(general), "IndexNameEdit");
  hirarchRBtn_ = Named(new QRadioButton(QStringLiteral("&Hierarchisch (Eine Liste von Datenfeldern)"), general),
                       "HirarchRBtn");
  calcRBtn_ = Named(new QRadioButton(QStringLiteral("Bere&chnet (Eine Berechnungsvorschrift)"), general), "CalcRBtn");
  fTextRBtn_ = Named(new QRadioButton(QStringLiteral("&Fulltext"), general), "FTextRBtn");
  uniqueCheckBox_ = Named(new QCheckBox(QStringLiteral("Eindeutigkeit"), general), "UniqueCheckBox");
  // Set before the signals are connected, so TypeChanged does not run here; the constructor calls
  // it itself at the end.
  hirarchRBtn_->setChecked(true);
  generalLayout->addWidget(new QLabel(QStringLiteral("Indexname"), general), 0, 0);
  generalLayout->addWidget(indexNameEdit_, 0, 1);
  generalLayout->addWidget(new QLabel(QStringLiteral("Indextyp"), general), 1, 0);
  generalLayout->addWidget(hirarchRBtn_, 1, 1);
  generalLayout->addWidget(calcRBtn_, 2, 1);
  generalLayout->addWidget(fTextRBtn_, 3, 1);
  generalLayout->addWidget(uniqueCheckBox_, 4, 1);
  generalLayout->setRowStretch(5, 1);
  pages_->addTab(general, QStringLiteral("Allgemein"));

  hirarchicTab_ = Named(new QWidget, "HirarchicTab");
  auto* hLayout = new QGridLayout(hirarchicTab_);
  columnsListBox_ = Named(new QListWidget(hirarchicTab_), "ColumnsListBox");
  // Sorted, so a column taken back from the index falls into its alphabetical place, not at the
  // end.
  columnsListBox_->setSortingEnabled(true);
  definitionListBox_ = Named(new QListWidget(hirarchicTab_), "DefinitionListBox");
  auto* buttons = new QVBoxLayout;
  insertBtn_ = Named(new QPushButton(QStringLiteral(">"), hirarchicTab_), "InsertBtn");
  deleteBtn_ = Named(new QPushButton(QStringLiteral("<"), hirarchicTab_), "DeleteBtn");
  deleteAllBtn_ = Named(new QPushButton(QStringLiteral("<<"), hirarchicTab_), "DeleteAllBtn");
  moveUpBtn_ = Named(new QPushButton(QStringLiteral("Auf"), hirarchicTab_), "MoveUpBtn");
  moveDownBtn_ = Named(new QPushButton(QStringLiteral("Ab"), hirarchicTab_), "MoveDownBtn");
  for (QPushButton* b : {insertBtn_, deleteBtn_, deleteAllBtn_, moveUpBtn_, moveDownBtn_}) buttons->addWidget(b);
  buttons->addStretch(1);
  ascendingRBtn_ = Named(new QRadioButton(QStringLiteral("A&ufsteigend"), hirarchicTab_), "AscendingRBtn");
  descendingRBtn_ = Named(new QRadioButton(QStringLiteral("A&bsteigend"), hirarchicTab_), "DescendingRBtn");
  ascendingRBtn_->setChecked(true);
  fieldLengthEdit_ = Named(new QSpinBox(hirarchicTab_), "FieldLengthEdit");
  fieldLengthLabel_ = Named(new QLabel(QStringLiteral("Länge"), hirarchicTab_), "FieldLengthLabel");
  hLayout->addWidget(new QLabel(QStringLiteral("Tabellenfelder"), hirarchicTab_), 0, 0);
  hLayout->addWidget(new QLabel(QStringLiteral("Indexfelder"), hirarchicTab_), 0, 2);
  hLayout->addWidget(columnsListBox_, 1, 0, 4, 1);
  hLayout->addLayout(buttons, 1, 1, 4, 1);
  hLayout->addWidget(definitionListBox_, 1, 2, 1, 2);
  hLayout->addWidget(ascendingRBtn_, 2, 2);
  hLayout->addWidget(descendingRBtn_, 2, 3);
  hLayout->addWidget(fieldLengthLabel_, 3, 2);
  hLayout->addWidget(fieldLengthEdit_, 3, 3);
  pages_->addTab(hirarchicTab_, QStringLiteral("Hierarchisch"));

  calculatedTab_ = Named(new QWidget, "CalculatedTab");
  auto* cLayout = new QVBoxLayout(calculatedTab_);
  expressionInfoLabel_ = Named(new QLabel(calculatedTab_), "ExpressionInfoLabel");
  expressionInfoLabel_->setWordWrap(true);
  defPhraseLabel_ = Named(new QLabel(QStringLiteral("Berechnungsvorschrift"), calculatedTab_), "DefPhraseLabel");
  indexInput_ = Named(new QLineEdit(calculatedTab_), "IndexInput");
  cLayout->addWidget(expressionInfoLabel_);
  cLayout->addWidget(defPhraseLabel_);
  cLayout->addWidget(indexInput_);
  cLayout->addStretch(1);
  pages_->addTab(calculatedTab_, QStringLiteral("Berechnet"));

  advancedTab_ = Named(new QWidget, "AdvancedTab");
  auto* aLayout = new QVBoxLayout(advancedTab_);
  capacityComboBox_ = Named(new QComboBox(advancedTab_), "CapacityComboBox");
  capacityComboBox_->setEditable(true);
  capacityComboBox_->addItems({QStringLiteral("1000000"), QStringLiteral("10000000"), QStringLiteral("100000000"),
                               QStringLiteral("1000000000"), QStringLiteral("2000000000")});
  // Only a starting value; SetTable replaces it with the table's own capacity.
  capacityComboBox_->setEditText(QStringLiteral("10000000"));
  auto* capacityLabel = Named(
      new QLabel(QStringLiteral("Für Tabellen bis Level 3 kann die Kapazität des Index festgelegt werden. Ändern Sie "
                                "diesen Wert, falls Ihre Tabelle sehr groß ist oder um zu optimieren. Die Kapazität "
                                "ist die maximale Anzahl an Datensätzen die der Index halten kann.Ab Tabellen-Level "
                                "4 wird die Kapazität bei der Tabelle gespeichert."),
                 advancedTab_),
      "CapacityLabel");
  capacityLabel->setWordWrap(true);
  aLayout->addWidget(new QLabel(QStringLiteral("Seitengröße"), advancedTab_));
  aLayout->addWidget(capacityComboBox_);
  aLayout->addWidget(capacityLabel);
  aLayout->addStretch(1);
  pages_->addTab(advancedTab_, QStringLiteral("Erweitert"));

  fulltextTab_ = Named(new QWidget, "FulltextTab");
  auto* fLayout = new QVBoxLayout(fulltextTab_);
  columnsCheckListBox_ = Named(new QListWidget(fulltextTab_), "ColumnsCheckListBox");
  dictionaryComboBox_ = Named(new QComboBox(fulltextTab_), "DictionaryComboBox");
  auto* group = Named(new QGroupBox(QStringLiteral("New Dictionary Options"), fulltextTab_), "NewDictionaryGroup");
  auto* gLayout = new QGridLayout(group);
  dicTableNameEdit_ = Named(new QLineEdit(group), "DicTableNameEdit");
  dicKeywordLenSpinEdit_ = Named(new QSpinBox(group), "DicKeywordLenSpinEdit");
  dicKeywordLenSpinEdit_->setRange(10, 32768);
  dicKeywordLenSpinEdit_->setValue(20);
  gLayout->addWidget(new QLabel(QStringLiteral("Table name"), group), 0, 0);
  gLayout->addWidget(dicTableNameEdit_, 0, 1);
  gLayout->addWidget(new QLabel(QStringLiteral("Max. keyword length"), group), 1, 0);
  gLayout->addWidget(dicKeywordLenSpinEdit_, 1, 1);
  minRelevanceSpinEdit_ = Named(new QSpinBox(fulltextTab_), "MinRelevanceSpinEdit");
  minRelevanceSpinEdit_->setRange(0, 100);
  minRelevanceSpinEdit_->setValue(50);
  minRelevanceSpinEdit_->hide();
  fLayout->addWidget(new QLabel(QStringLiteral("Columns"), fulltextTab_));
  fLayout->addWidget(columnsCheckListBox_, 1);
  fLayout->addWidget(new QLabel(QStringLiteral("Dictionary"), fulltextTab_));
  fLayout->addWidget(dictionaryComboBox_);
  fLayout->addWidget(group);
  pages_->addTab(fulltextTab_, QStringLiteral("Fulltext"));

  auto* bottom = new QHBoxLayout;
  okBtn_ = Named(new QPushButton(QStringLiteral("&OK"), this), "OKBtn");
  okBtn_->setDefault(true);
  okBtn_->setEnabled(false);
  cancelBtn_ = Named(new QPushButton(QStringLiteral("Abbrechen"), this), "CancelBtn");
  bottom->addStretch(1);
  bottom->addWidget(okBtn_);
  bottom->addWidget(cancelBtn_);
  layout->addLayout(bottom);
  resize(460, 380);

  connect(okBtn_, &QPushButton::clicked, this, &TIndexDefinition::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  connect(indexNameEdit_, &QLineEdit::textChanged, this, &TIndexDefinition::UpdateOk);
  connect(indexInput_, &QLineEdit::textChanged, this, &TIndexDefinition::UpdateOk);
  for (QRadioButton* b : {hirarchRBtn_, calcRBtn_, fTextRBtn_})
    connect(b, &QRadioButton::toggled, this, &TIndexDefinition::TypeChanged);
  connect(insertBtn_, &QPushButton::clicked, this, &TIndexDefinition::InsertColumn);
  connect(deleteBtn_, &QPushButton::clicked, this, &TIndexDefinition::DeleteColumn);
  connect(deleteAllBtn_, &QPushButton::clicked, this, [this] {
    while (!descriptions_.empty()) {
      definitionListBox_->setCurrentRow(0);
      DeleteColumn();
    }
  });
  connect(moveUpBtn_, &QPushButton::clicked, this, [this] { MoveColumn(-1); });
  connect(moveDownBtn_, &QPushButton::clicked, this, [this] { MoveColumn(1); });
  // Connected to clicked and not to toggled: DescriptionSelected sets these buttons with
  // setChecked, which emits no clicked, so showing a column does not write its direction back.
  connect(ascendingRBtn_, &QRadioButton::clicked, this, [this] {
    const int row = definitionListBox_->currentRow();
    if (row < 0) return;
    descriptions_[static_cast<size_t>(row)].Ascending = true;
    ShowDescriptions(row);
  });
  connect(descendingRBtn_, &QRadioButton::clicked, this, [this] {
    const int row = definitionListBox_->currentRow();
    if (row < 0) return;
    descriptions_[static_cast<size_t>(row)].Ascending = false;
    ShowDescriptions(row);
  });
  connect(definitionListBox_, &QListWidget::currentRowChanged, this, &TIndexDefinition::DescriptionSelected);
  // Takes only lengths the user enters. showing_ keeps out the values DescriptionSelected sets
  // itself, and a disabled box means that the column has no length to choose. The redraw leads
  // back into DescriptionSelected, where showing_ again stops this handler from calling itself.
  connect(fieldLengthEdit_, &QSpinBox::valueChanged, this, [this](int value) {
    const int row = definitionListBox_->currentRow();
    if (showing_ || row < 0 || !fieldLengthEdit_->isEnabled()) return;
    descriptions_[static_cast<size_t>(row)].Length = value;
    ShowDescriptions(row);
  });
  connect(columnsCheckListBox_, &QListWidget::itemChanged, this, &TIndexDefinition::UpdateOk);
  connect(dictionaryComboBox_, &QComboBox::currentIndexChanged, this, &TIndexDefinition::UpdateOk);
  connect(dicTableNameEdit_, &QLineEdit::textChanged, this, &TIndexDefinition::UpdateOk);
  // These two calls come last because TypeChanged leads to UpdateOk, which reads widgets from
  // several pages; all of them must exist by then.
  SetEditableStringLength(false);
  TypeChanged();
}

// The table must not be null. Its pointer is kept and used again by LoadIndex, ColumnSize and
// DescriptionSelected, so the table has to live as long as the dialog is in use.
void TIndexDefinition::SetTable(VlnDataSet::TVlnTable* table) {
  table_ = table;
  columnsListBox_->clear();
  columnsCheckListBox_->clear();
  TVlnFieldDefs& defs = table->FieldDefsVln();
  for (int i = 0; i < defs.Count(); ++i) {
    const TVlnDataType type = defs[i].DataTypeVln();
    // Blobs, relations and unknown types are offered for no kind of index. Memos pass this line
    // but are left out of the hierarchical list below, so they can be checked for fulltext only.
    if (type == dtUnknown || type == dtBlob || type == dtRelation) continue;
    auto* item = new QListWidgetItem(Q(defs[i].Name()), columnsCheckListBox_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    if (type != dtMemo) columnsListBox_->addItem(Q(defs[i].Name()));
  }
  if (columnsListBox_->count() > 0) columnsListBox_->setCurrentRow(0);
  if (columnsCheckListBox_->count() > 0) columnsCheckListBox_->setCurrentRow(0);
  const int level = table->TableLevel();
  const int limit = level < 4 ? 40 : 255;
  // A hidden tab keeps its index, so indexOf still finds the page when it is to be shown again.
  pages_->setTabVisible(pages_->indexOf(advancedTab_), level < 4);
  // accept parses this text at every level, also from level 4 on, where the page is hidden.
  capacityComboBox_->setEditText(QString::number(table->Capacity));
  // The expression may have 40 characters below level 4 and 255 from there on; the same limit goes
  // into the explanatory text.
  indexInput_->setMaxLength(limit);
  fTextRBtn_->setVisible(level >= 4);
  expressionInfoLabel_->setText(QString::fromStdU16String(ExpressionInfo(limit)));
  expressionInfoLabel_->setFixedHeight(level < 5 ? 66 : 108);
  dictionaryComboBox_->clear();
  // The order is fixed: 0 is the blank entry, 1 the new dictionary, and the database's tables
  // follow from 2. NewDictionary and UpdateOk test for position 1. Without a database only the
  // first two entries are there.
  dictionaryComboBox_->addItem(QString());
  dictionaryComboBox_->addItem(QString::fromLatin1(kNewDictionary));
  if (TVlnDatabase* database = table->GetDatabase(); database != nullptr) {
    std::vector<std::string> names;
    database->GetTableNames(names);
    for (const std::string& name : names) dictionaryComboBox_->addItem(Q(name));
  }
  dictionaryComboBox_->setCurrentIndex(0);
  TypeChanged();
}

// Shows or hides the length box with its label, and throws once the dialog is visible. The
// constructor's call passes because the dialog is not shown yet.
void TIndexDefinition::SetEditableStringLength(bool editable) {
  if (isVisible()) throw Exception("EditableStringLength must be set before displaying this dialog");
  editableLength_ = editable;
  fieldLengthEdit_->setVisible(editable);
  fieldLengthLabel_->setVisible(editable);
}

// Returns false, with the widgets untouched, when no table is set or the table has no index of
// that name. The descending fields come from the caller, as only the field list is taken from the
// definition here.
bool TIndexDefinition::LoadIndex(const std::string& name, const std::string& descendingFields) {
  if (table_ == nullptr) return false;
  TIndexDef* def = table_->IndexDefs().Find(name);
  if (def == nullptr) return false;
  indexNameEdit_->setText(Q(def->Name));
  uniqueCheckBox_->setChecked((def->Options & ixUnique) != 0);
  descriptions_.clear();
  if ((def->Options & ixExpression) != 0) {
    calcRBtn_->setChecked(true);
    std::string expression = def->Expression;
    if (expression.size() >= 2 && expression.front() == '(' && expression.back() == ')')
      expression = expression.substr(1, expression.size() - 2);
    indexInput_->setText(Q(expression));
  } else {
    hirarchRBtn_->setChecked(true);
    descriptions_ = ParseFieldsText(hvUtf8ToWide(def->Fields), hvUtf8ToWide(descendingFields));
    for (const TIndexDescription& d : descriptions_) {
      // Columns already in the index leave the list of available ones, so each stands on one side
      // only. MatchFixedString ignores case, so a definition saying "ort" still finds the column
      // "Ort". Deleting an item also takes it out of its list.
      const QList<QListWidgetItem*> found = columnsListBox_->findItems(QString::fromStdU16String(d.Name), Qt::MatchFixedString);
      for (QListWidgetItem* item : found) delete item;
    }
  }
  ShowDescriptions(descriptions_.empty() ? -1 : 0);
  loaded_ = true;
  // Taken only after all widgets are filled, because Shape reads them; IsChanged later compares
  // against this state.
  kept_ = Shape();
  // An index that was loaded cannot be turned into a fulltext index.
  fTextRBtn_->setEnabled(false);
  UpdateOk();
  return true;
}

// A snapshot of the dialog for comparing. Expression and fields are both recorded whichever type
// is chosen. Capacity and the fulltext settings are not part of it, so a change to them alone does
// not show in the comparison.
VlnIndexDesign::TIndexShape TIndexDefinition::Shape() const {
  TIndexShape shape;
  shape.Name = indexNameEdit_->text().toStdU16String();
  // Uniqueness is bit 2 and a calculated index bit 16, so an index with both gives 18.
  shape.Options = static_cast<uint8_t>((uniqueCheckBox_->isChecked() ? 2 : 0) | (calcRBtn_->isChecked() ? 16 : 0));
  shape.Expression = indexInput_->text().toStdU16String();
  shape.Fields = FieldList(descriptions_, flmAll);
  shape.DescendingFields = FieldList(descriptions_, flmDescending);
  return shape;
}

// A definition that was not loaded counts as changed, since there is nothing to compare it with.
bool TIndexDefinition::IsChanged() const { return !loaded_ || VlnIndexDesign::IsChanged(kept_, Shape()); }

// Name and uniqueness are the values accept stored; what is typed before OK does not show here.
std::string TIndexDefinition::IndexName() const { return name_; }
bool TIndexDefinition::IsUnique() const { return unique_; }
bool TIndexDefinition::IsCalculated() const { return calcRBtn_->isChecked(); }
bool TIndexDefinition::IsFulltext() const { return fTextRBtn_->isChecked(); }
// Empty for the other types, even if text is still standing in the hidden input.
std::string TIndexDefinition::GetExpression() const { return IsCalculated() ? U8(indexInput_->text()) : std::string(); }

// Mode 2 gives the checked fulltext columns, mode 1 the descending fields, and any other value all
// fields of the hierarchical list. The checked ones come in the table's column order: with "Name"
// and "Ort" checked the result is "Name;Ort".
std::string TIndexDefinition::GetFieldList(int mode) const {
  if (mode == 2) {
    QStringList checked;
    for (int i = 0; i < columnsCheckListBox_->count(); ++i)
      if (columnsCheckListBox_->item(i)->checkState() == Qt::Checked)
        checked << columnsCheckListBox_->item(i)->text().trimmed();
    return U8(checked.join(QLatin1Char(';')));
  }
  return hvWideToUtf8(FieldList(descriptions_, mode == 1 ? flmDescending : flmAll));
}

// 0 stands for text that is no valid capacity; accept does not close the dialog on such text.
int32_t TIndexDefinition::GetCapacity() const {
  int32_t capacity = 0;
  return ParseCapacity(capacityComboBox_->currentText().toStdU16String(), capacity) ? capacity : 0;
}

// For a new dictionary the name typed for its table, trimmed; otherwise the chosen table, or an
// empty string for the blank entry.
std::string TIndexDefinition::Dictionary() const {
  return NewDictionary() ? U8(dicTableNameEdit_->text().trimmed()) : U8(dictionaryComboBox_->currentText());
}
bool TIndexDefinition::NewDictionary() const { return dictionaryComboBox_->currentIndex() == 1; }
int32_t TIndexDefinition::NewDictionaryKeywordLength() const { return dicKeywordLenSpinEdit_->value(); }

void TIndexDefinition::accept() {
  // A capacity that is no number keeps the dialog open, without a word.
  int32_t capacity = 0;
  if (!ParseCapacity(capacityComboBox_->currentText().toStdU16String(), capacity)) return;
  // Stored only after the capacity has passed, so a refused OK leaves the earlier values in place.
  name_ = U8(indexNameEdit_->text());
  unique_ = uniqueCheckBox_->isChecked();
  QDialog::accept();
}

// The defined size of a column, used for its display line; 0 without a table or when the table has
// no such field.
int32_t TIndexDefinition::ColumnSize(const std::u16string& name) const {
  if (table_ == nullptr) return 0;
  TVlnFieldDef* def = table_->FieldDefsVln().Find(hvWideToUtf8(name));
  return def == nullptr ? 0 : def->Size();
}

void TIndexDefinition::InsertColumn() {
  QListWidgetItem* item = columnsListBox_->currentItem();
  if (item == nullptr) return;
  // A new column starts ascending with length 0, which stands for the full field size. The text
  // has to be copied before the item is deleted in the next line.
  descriptions_.push_back({item->text().toStdU16String(), 0, true});
  delete item;
  if (columnsListBox_->count() > 0) columnsListBox_->setCurrentRow(0);
  ShowDescriptions(static_cast<int>(descriptions_.size()) - 1);
}

// Only the name goes back to the available columns. Length and direction are lost, so inserting
// the column again starts with the full length, ascending.
void TIndexDefinition::DeleteColumn() {
  const int row = definitionListBox_->currentRow();
  if (row < 0) return;
  columnsListBox_->addItem(QString::fromStdU16String(descriptions_[static_cast<size_t>(row)].Name));
  descriptions_.erase(descriptions_.begin() + row);
  // The left list has no current line if it was empty before; one is selected so that InsertColumn
  // finds an item.
  if (columnsListBox_->currentRow() < 0) columnsListBox_->setCurrentRow(0);
  // The same row now holds the next column. If the last of three was deleted, row 2 no longer
  // exists and ShowDescriptions goes back to 1; after the only one it ends at -1, no selection.
  ShowDescriptions(row);
}

void TIndexDefinition::MoveColumn(int delta) {
  const int row = definitionListBox_->currentRow();
  const int to = row + delta;
  // The test of row itself is needed: without a selection row is -1, and moving down gives 0,
  // which would pass the range test and then swap with an index of -1. At the ends nothing moves:
  // row 0 going up gives -1, row 2 of three going down gives 3.
  if (row < 0 || to < 0 || to >= static_cast<int>(descriptions_.size())) return;
  std::swap(descriptions_[static_cast<size_t>(row)], descriptions_[static_cast<size_t>(to)]);
  ShowDescriptions(to);
}

// Draws every line anew, since each carries its position number and a move or deletion shifts
// those after it. Callers change descriptions_ first and pass the row to select; one beyond the
// end becomes the last, and -1 selects nothing.
void TIndexDefinition::ShowDescriptions(int select) {
  showing_ = true;
  definitionListBox_->clear();
  for (size_t i = 0; i < descriptions_.size(); ++i)
    definitionListBox_->addItem(QString::fromStdU16String(
        DescriptionLine(static_cast<int>(i) + 1, descriptions_[i], ColumnSize(descriptions_[i].Name))));
  if (select >= static_cast<int>(descriptions_.size())) select = static_cast<int>(descriptions_.size()) - 1;
  showing_ = false;
  definitionListBox_->setCurrentRow(select);
  // Called directly as well, because setCurrentRow emits no signal when the row stays the same, as
  // with -1 on an emptied list; the length box would then keep the old column's state.
  DescriptionSelected();
  UpdateOk();
}

// Brings the direction buttons and the length box in line with the selected column. A row outside
// descriptions_ is treated as no selection, because the list box and the vector are changed in
// separate steps.
void TIndexDefinition::DescriptionSelected() {
  const int row = definitionListBox_->currentRow();
  showing_ = true;
  if (row < 0 || row >= static_cast<int>(descriptions_.size())) {
    fieldLengthEdit_->setEnabled(false);
    fieldLengthEdit_->setRange(0, 0);
    fieldLengthEdit_->setValue(0);
  } else {
    const TIndexDescription& d = descriptions_[static_cast<size_t>(row)];
    (d.Ascending ? ascendingRBtn_ : descendingRBtn_)->setChecked(true);
    TVlnFieldDef* def = table_ != nullptr ? table_->FieldDefsVln().Find(hvWideToUtf8(d.Name)) : nullptr;
    // Only string columns can be indexed by part of their length; for others the box is disabled
    // at 0.
    const bool text = def != nullptr && (def->DataTypeVln() == dtString || def->DataTypeVln() == dtWideString);
    fieldLengthEdit_->setEnabled(text);
    if (text) {
      // For a column of size 30 with length 0, coming from a box at 0, the range first pushes the
      // value to 1 and the next line sets 30. Both steps emit valueChanged; without showing_ they
      // would overwrite the stored 0.
      fieldLengthEdit_->setRange(1, def->Size());
      fieldLengthEdit_->setValue(d.Length != 0 ? d.Length : def->Size());
    } else {
      fieldLengthEdit_->setRange(0, 0);
      fieldLengthEdit_->setValue(0);
    }
  }
  fieldLengthLabel_->setEnabled(fieldLengthEdit_->isEnabled());
  showing_ = false;
}

// Switching the type emits toggled from two buttons, the one going off and the one going on, so
// this runs twice. It sets everything from the buttons' present state, so the order of the two
// does not matter.
void TIndexDefinition::TypeChanged() {
  pages_->setTabVisible(pages_->indexOf(hirarchicTab_), hirarchRBtn_->isChecked());
  pages_->setTabVisible(pages_->indexOf(calculatedTab_), calcRBtn_->isChecked());
  pages_->setTabVisible(pages_->indexOf(fulltextTab_), fTextRBtn_->isChecked());
  uniqueCheckBox_->setEnabled(!fTextRBtn_->isChecked());
  UpdateOk();
}

// Collects the state and leaves the decision to OkEnabled. Runs on nearly every edit, so it only
// reads the definition and changes nothing but what is enabled.
void TIndexDefinition::UpdateOk() {
  TIndexDialogState s;
  s.Name = indexNameEdit_->text().toStdU16String();
  s.Kind = calcRBtn_->isChecked() ? ikCalculated : fTextRBtn_->isChecked() ? ikFulltext : ikHierarchical;
  s.DescriptionCount = static_cast<int>(descriptions_.size());
  s.Expression = indexInput_->text().toStdU16String();
  for (int i = 0; i < columnsCheckListBox_->count(); ++i)
    if (columnsCheckListBox_->item(i)->checkState() == Qt::Checked) ++s.CheckedColumns;
  // The combo box has no current entry before SetTable and while it is being cleared; its -1 is
  // passed on as 0, the blank entry.
  s.DictionaryItem = dictionaryComboBox_->currentIndex() < 0 ? 0 : dictionaryComboBox_->currentIndex();
  s.NewDictionaryName = dicTableNameEdit_->text().toStdU16String();
  okBtn_->setEnabled(OkEnabled(s));
  // The table name and keyword length matter only for a dictionary still to be made, so they are
  // locked for an existing one.
  const bool newDictionary = dictionaryComboBox_->currentIndex() == 1;
  dicTableNameEdit_->setEnabled(newDictionary);
  dicKeywordLenSpinEdit_->setEnabled(newDictionary);
}
