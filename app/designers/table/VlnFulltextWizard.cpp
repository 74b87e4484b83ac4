/*
 * Leads the user through five pages that gather the settings of a full-text index and then builds
 * it. SetTable prepares the wizard for a table and has to return true before Execute shows the
 * dialog. GoNext copies the input of the page being left into members, and on the last page Run
 * uses them to create the keyword table if a new one is wanted and to fill the index. The table's
 * FullTextTable is switched to the wizard's own component on the way; unless the run completes,
 * the earlier one is put back. Which page follows and which buttons are enabled is decided by the
 * rule functions NextPage, PrevPage and Buttons.
 */
#include "app/designers/table/VlnFulltextWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>

#include "app/designers/model/table/VlnTableDesignRules.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvMemory.h"

using VlnDataSet::TVlnTable;
using namespace VlnFulltextWizard;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

constexpr int kPageLeft = 170;
constexpr int kPageWidth = 360;

// Adds a wrapping label across the page, 344 pixels wide with a margin of 8 on both sides. The
// height is fixed, so longer texts have to ask for more than the default.
QLabel* AddLabel(QWidget* page, const char* name, const char* text, int top, int height = 30) {
  auto* label = new QLabel(QString::fromUtf8(text), page);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setGeometry(8, top, kPageWidth - 16, height);
  return label;
}

// Takes a copy of names and types, so the page rules can work on it without touching the table.
TWizardColumns ColumnsOf(TVlnTable& table) {
  TWizardColumns columns;
  TVlnFieldDefs& defs = table.FieldDefsVln();
  for (int i = 0; i < defs.Count(); ++i) columns.push_back({defs[i].Name(), defs[i].DataTypeVln()});
  return columns;
}

// The level the open table is stored at: the component's own level is the
// frame's default, and a restructure at that level would change the
// table's level unasked.
int32_t StoredLevel(TVlnTable& table) {
  uint8_t header[kVlnTableHeaderSize] = {};
  // When the header cannot be read, the level of the component has to do.
  if (VlnGetTableHeader(table.RelationHandle(), header) < 0) return table.TableLevel();
  // The word is read as signed, so 0xFFFF becomes -1 and falls back to the component's level, as 0
  // does.
  const int32_t level = static_cast<int16_t>(ThvMemory::ReadWord(header, 256));
  return level > 0 ? level : table.TableLevel();
}

}  // namespace

TVlnFulltextWizard::TVlnFulltextWizard(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FxtBrownieForm"));
  setWindowTitle(QString::fromUtf8(kCaption));
  // The width is 170 + 360 + 8 = 538 pixels. The button positions below are worked out from it.
  setFixedSize(kPageLeft + kPageWidth + 8, 330);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image"));
  picture->setGeometry(8, 8, kPageLeft - 16, 270);
  picture->setFrameShape(QFrame::StyledPanel);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("BrowniePageControl"));
  pages_->setGeometry(kPageLeft, 8, kPageWidth, 270);
  // ActivePage casts the index in the stack to TWizardPage, so the pages have to be added in the
  // order of that enumeration. The name edits must not be changed while the pages are built,
  // because their signals lead to UpdateButtons, which uses the buttons created further down.
  BuildChoosePage();
  BuildNamesPage();
  BuildColumnsPage();
  BuildLimitsPage();
  BuildRunPage();
  prevBtn_ = new QPushButton(QStringLiteral("< &Zurück"), this);
  prevBtn_->setObjectName(QStringLiteral("PrevBtn"));
  // The buttons are 80 wide in steps of 88, counted from the right edge: at a width of 538 they
  // start at 274, 362 and 450.
  prevBtn_->setGeometry(width() - 3 * 88, 292, 80, 25);
  nextBtn_ = new QPushButton(QString::fromUtf8(kNextCaption), this);
  nextBtn_->setObjectName(QStringLiteral("NextBtn"));
  nextBtn_->setGeometry(width() - 2 * 88, 292, 80, 25);
  nextBtn_->setDefault(true);
  cancelBtn_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  cancelBtn_->setGeometry(width() - 88, 292, 80, 25);
  connect(prevBtn_, &QPushButton::clicked, this, [this] { GoPrev(); });
  connect(nextBtn_, &QPushButton::clicked, this, [this] { GoNext(); });
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

TVlnFulltextWizard::~TVlnFulltextWizard() {
  // The keyword component goes with the wizard; the table keeps the one it
  // had unless the wizard ended with OK.
  if (table_ != nullptr && !finished_) RestoreKeywordTable();
}

void TVlnFulltextWizard::BuildChoosePage() {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("Step1Sheet"));
  AddLabel(page, "InfoLabel",
           "Für diese Tabelle exitiert bereits ein Volltext-Index. Sie können einen bestehenden Index erneuern "
           "oder einen neuen erstellen.",
           8, 60);
  refreshIndexRBtn_ = new QRadioButton(QStringLiteral("Bestehenden Volltext-Index erneuern"), page);
  refreshIndexRBtn_->setObjectName(QStringLiteral("RefreshIndexRBtn"));
  refreshIndexRBtn_->setGeometry(8, 80, kPageWidth - 16, 20);
  refreshIndexRBtn_->setChecked(true);
  relTablesComboBox_ = new QComboBox(page);
  relTablesComboBox_->setObjectName(QStringLiteral("RelTablesComboBox"));
  relTablesComboBox_->setGeometry(28, 104, kPageWidth - 36, 22);
  newIndexRBtn_ = new QRadioButton(QStringLiteral("Neuen Volltext-Index erzeugen"), page);
  newIndexRBtn_->setObjectName(QStringLiteral("NewIndexRBtn"));
  newIndexRBtn_->setGeometry(8, 136, kPageWidth - 16, 20);
  // Runs only on a click by the user. SetTable, which checks a button from code, has to set
  // newIndex_ itself.
  auto chosen = [this] {
    newIndex_ = newIndexRBtn_->isChecked();
    UpdateButtons();
  };
  connect(refreshIndexRBtn_, &QRadioButton::clicked, this, chosen);
  connect(newIndexRBtn_, &QRadioButton::clicked, this, chosen);
  pages_->addWidget(page);
}

void TVlnFulltextWizard::BuildNamesPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("Step2Sheet"));
  AddLabel(page, "Label2", "Geben Sie den Namen der Tabelle an, die die gefundenen Stichwörter enthalten soll.", 8);
  tableSelectEdit_ = new QLineEdit(page);
  tableSelectEdit_->setObjectName(QStringLiteral("TableSelectEdit"));
  tableSelectEdit_->setGeometry(8, 42, kPageWidth - 16, 21);
  AddLabel(page, "FieldSelectLabel",
           "Vergeben Sie nun einen Namen für das Feld der Haupttabelle, in dem die Stichwörter aus der "
           "Stichworttabelle angezeigt werden.",
           72, 44);
  fieldSelectEdit_ = new QLineEdit(page);
  fieldSelectEdit_->setObjectName(QStringLiteral("FieldSelectEdit"));
  fieldSelectEdit_->setGeometry(8, 120, kPageWidth - 16, 21);
  fieldSelectEdit_->setMaxLength(40);
  auto* maxLen = AddLabel(page, "MaxLenLabel", "Maximale Stichwortlänge", 154, 20);
  maxLen->setFixedWidth(180);
  maxLengthSpinEdit_ = new QSpinBox(page);
  maxLengthSpinEdit_->setObjectName(QStringLiteral("MaxLengthSpinEdit"));
  maxLengthSpinEdit_->setRange(1, 255);
  maxLengthSpinEdit_->setValue(20);
  maxLengthSpinEdit_->setGeometry(196, 152, 60, 21);
  unicodeInfoLabel_ = AddLabel(page, "UnicodeInfoLabel", "Die Tabelle enthält ein oder mehrere Unicode-Felder.", 188, 20);
  useUnicodeCheckBox_ = new QCheckBox(QStringLiteral("Unicode im Volltext-Index unterstützten"), page);
  useUnicodeCheckBox_->setObjectName(QStringLiteral("UseUnicodeCheckBox"));
  useUnicodeCheckBox_->setGeometry(8, 212, kPageWidth - 16, 20);
  connect(tableSelectEdit_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(fieldSelectEdit_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  // The buttons follow every keystroke, but the message about an existing field waits until the
  // edit is left, so that it does not interrupt typing.
  connect(fieldSelectEdit_, &QLineEdit::editingFinished, this, [this] { FieldSelectLeft(); });
  // The text columns on offer depend on this setting, so both lists are built again and the
  // columns chosen so far are lost.
  connect(useUnicodeCheckBox_, &QCheckBox::clicked, this, [this](bool checked) {
    unicode_ = checked;
    FillColumnLists(checked);
    UpdateButtons();
  });
  pages_->addWidget(page);
}

void TVlnFulltextWizard::BuildColumnsPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("Step3Sheet"));
  AddLabel(page, "TableSelectLabel",
           "Suchen Sie nun die Spalten aus, deren Inhalt bei der Erstellung des Volltex-Index berücksichtigt "
           "werden sollen.",
           8, 44);
  columnsListBox_ = new QListWidget(page);
  columnsListBox_->setObjectName(QStringLiteral("ColumnsListBox"));
  columnsListBox_->setGeometry(8, 58, 140, 200);
  ftFieldsListBox_ = new QListWidget(page);
  ftFieldsListBox_->setObjectName(QStringLiteral("FTFieldsListBox"));
  ftFieldsListBox_->setGeometry(kPageWidth - 148, 58, 140, 200);
  // The table holds the addresses of the button members, so the loop can create each button and
  // assign it in one place. insert gives the direction, all whether one entry or the whole list
  // moves.
  const struct {
    QPushButton** button;
    const char* name;
    const char* text;
    bool insert, all;
  } buttons[] = {{&insertBtn_, "InsertBtn", ">", true, false},
                 {&insertAllBtn_, "InsertAllBtn", ">>", true, true},
                 {&deleteBtn_, "DeleteBtn", "<", false, false},
                 {&deleteAllBtn_, "DeleteAllBtn", "<<", false, true}};
  // The four buttons stand 32 pixels apart, at 90, 122, 154 and 186.
  int top = 90;
  for (const auto& b : buttons) {
    *b.button = new QPushButton(QString::fromLatin1(b.text), page);
    (*b.button)->setObjectName(QString::fromLatin1(b.name));
    (*b.button)->setGeometry(kPageWidth / 2 - 20, top, 40, 25);
    top += 32;
    // The handler captures these copies by value, as the table above no longer exists when a
    // button is clicked.
    const bool insert = b.insert;
    const bool all = b.all;
    connect(*b.button, &QPushButton::clicked, this, [this, insert, all] { Move(insert, all); });
  }
  pages_->addWidget(page);
}

void TVlnFulltextWizard::BuildLimitsPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("Step4Sheet"));
  AddLabel(page, "Label3",
           "Um die Effizienz des Volltext-Index zu erhöhen sollten Wörter, die sehr oft vorkommen, weggelassen "
           "werden.",
           8, 44);
  // The label is narrowed to end at 208, which leaves room for the edit at 216.
  AddLabel(page, "Label4", "Obergrenze für die Häufigkeit", 60, 20)->setFixedWidth(200);
  upperLimitEdit_ = new QLineEdit(QStringLiteral("1000"), page);
  upperLimitEdit_->setObjectName(QStringLiteral("UpperLimitEdit"));
  upperLimitEdit_->setMaxLength(4);
  // Four digits and the validator keep the limit between 0 and 9999.
  upperLimitEdit_->setValidator(new QIntValidator(0, 9999, upperLimitEdit_));
  upperLimitEdit_->setGeometry(216, 58, 60, 21);
  AddLabel(page, "Label5",
           "Bedeutungslose sollten Wörter unberücksichtigt bleiben. Geben Sie hier eine Datei an, in der die "
           "Wörter enthalten sind, die nicht in den Volltext-Index aufgenommen werden sollen. (Format: Ein Wort "
           "pro Zeile)",
           92, 80);
  conterWordsFile_ = new QLineEdit(page);
  conterWordsFile_->setObjectName(QStringLiteral("ConterWordsFile"));
  conterWordsFile_->setGeometry(8, 180, kPageWidth - 52, 21);
  auto* search = new QPushButton(QStringLiteral("..."), page);
  search->setObjectName(QStringLiteral("SearchBtn"));
  search->setGeometry(kPageWidth - 38, 179, 30, 23);
  connect(search, &QPushButton::clicked, this, [this] { SearchStopWordFile(); });
  pages_->addWidget(page);
}

void TVlnFulltextWizard::BuildRunPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("Step5Sheet"));
  AddLabel(page, "Label7", "Schritt 1: Struktur der beteiligten Tabellen bearbeiten", 8, 20);
  updateProgressBar_ = new QProgressBar(page);
  updateProgressBar_->setObjectName(QStringLiteral("UpdateProgressBar"));
  updateProgressBar_->setGeometry(8, 32, kPageWidth - 16, 18);
  updateProgressBar_->setValue(0);
  AddLabel(page, "Label8", "Schritt 2: Volltextindizierung durchführen", 64, 20);
  createIndexProgressBar_ = new QProgressBar(page);
  createIndexProgressBar_->setObjectName(QStringLiteral("CreateIndexProgressBar"));
  createIndexProgressBar_->setGeometry(8, 88, kPageWidth - 16, 18);
  createIndexProgressBar_->setValue(0);
  resultLabel_ = AddLabel(page, "ResultLabel", "Volltextindizierung erfolgreich abgeschlossen", 124, 20);
  QFont bold = resultLabel_->font();
  bold.setBold(true);
  resultLabel_->setFont(bold);
  // Shown only once Run has completed.
  resultLabel_->setVisible(false);
  pages_->addWidget(page);
}

TWizardPage TVlnFulltextWizard::ActivePage() const { return static_cast<TWizardPage>(pages_->currentIndex()); }

// Prepares all pages for the table and returns false, after a message, when it has no auto-number
// column or no column to index. The table is opened if needed. It must outlive the wizard, since
// even the destructor may still set its keyword table.
bool TVlnFulltextWizard::SetTable(TVlnTable* table) {
  table_ = table;
  ready_ = false;
  // Remembered before anything else, because reject() and the destructor put it back.
  previousKeywordTable_ = table->FullTextTable();
  if (!table->Active()) table->Open();
  columns_ = ColumnsOf(*table);
  if (!HasType(columns_, dtAutoInc)) {
    Message(kNoAutoIncText);
    return false;
  }
  newIndex_ = true;
  relTablesComboBox_->clear();
  for (const TWizardColumn& column : columns_) {
    if (column.Type != dtRelation) continue;
    // The specification of a relation column names the table it leads to. That table is opened for
    // a look at its columns, from which KeywordEntries makes the entries to offer, if any.
    const std::string target = table->FieldDefsVln().GetByName(column.Name).Specification;
    try {
      TVlnTable probe;
      probe.SetDatabaseName(table->DatabaseName());
      probe.SetTableName(target);
      probe.Open();
      for (const std::string& entry : KeywordEntries(column.Name, target, ColumnsOf(probe)))
        relTablesComboBox_->addItem(Q(entry));
    } catch (const std::exception&) {
      // A keyword table that cannot be opened is not offered.
    }
  }
  // The first page is only of use when there is an existing index to renew. Otherwise the wizard
  // starts with the names and newIndex_ stays true.
  chooseVisible_ = relTablesComboBox_->count() > 0;
  if (chooseVisible_) {
    relTablesComboBox_->setCurrentIndex(0);
    refreshIndexRBtn_->setChecked(true);
    newIndex_ = false;
    pages_->setCurrentIndex(wpChoose);
  } else {
    pages_->setCurrentIndex(wpNames);
  }
  fieldSelectEdit_->setText(Q(DefaultRelationName(columns_)));
  maxLengthSpinEdit_->setValue(20);
  tableSelectEdit_->clear();
  // The Unicode option starts switched on if the table has a Unicode column and is hidden if it
  // has none.
  unicode_ = HasUnicodeColumn(columns_);
  useUnicodeCheckBox_->setChecked(unicode_);
  useUnicodeCheckBox_->setVisible(unicode_);
  unicodeInfoLabel_->setVisible(unicode_);
  FillColumnLists(unicode_);
  if (available_.empty()) {
    Message(kNoTextColumnText);
    return false;
  }
  ready_ = true;
  // Setting the names above has already updated the buttons through textChanged, but before the
  // column lists were filled, so they are worked out once more.
  UpdateButtons();
  return true;
}

// Returns 1 when the index was built and 2 when the wizard was left otherwise. An error from the
// indexing is thrown here, after the dialog has closed; the exchange clears failure_ so that a
// later call does not throw it again.
int TVlnFulltextWizard::Execute() {
  const int result = QelExecDialog(*this) == QDialog::Accepted ? 1 : 2;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return result;
}

// Starts the choice of columns over: everything suitable is available and nothing is chosen. The
// first entry is selected, or none (-1) if the list is empty.
void TVlnFulltextWizard::FillColumnLists(bool unicode) {
  available_ = TextColumns(columns_, unicode);
  chosen_.clear();
  ShowLists(available_.empty() ? -1 : 0, -1);
}

// Rebuilds both list boxes from available_ and chosen_, which hold the actual state. The rows are
// set last because clear() drops the selection.
void TVlnFulltextWizard::ShowLists(int sourceSelection, int targetSelection) {
  columnsListBox_->clear();
  for (const std::string& name : available_) columnsListBox_->addItem(Q(name));
  ftFieldsListBox_->clear();
  for (const std::string& name : chosen_) ftFieldsListBox_->addItem(Q(name));
  columnsListBox_->setCurrentRow(sourceSelection);
  ftFieldsListBox_->setCurrentRow(targetSelection);
}

void TVlnFulltextWizard::Move(bool insert, bool all) {
  std::vector<std::string>& from = insert ? available_ : chosen_;
  std::vector<std::string>& to = insert ? chosen_ : available_;
  const QListWidget* source = insert ? columnsListBox_ : ftFieldsListBox_;
  // Without a selected row currentRow() is -1, and MoveEntry gets that value as it is.
  const TListSelection s = all ? MoveAll(from, to) : MoveEntry(from, to, source->currentRow());
  // Source and Target refer to the direction of the move, while ShowLists expects the left list
  // first. When a column is taken back the source is the right list, so the two change places.
  if (insert) ShowLists(s.Source, s.Target);
  else ShowLists(s.Target, s.Source);
  UpdateButtons();
}

// Collects what the pages hold into a TWizardState and applies the answer of Buttons to the
// controls. Anything that changes the page, the names, the choice or the chosen columns has to
// call it afterwards.
void TVlnFulltextWizard::UpdateButtons() {
  TWizardState state;
  state.Page = ActivePage();
  state.ChooseVisible = chooseVisible_;
  state.NewIndex = newIndex_;
  state.RelationColumn = S(fieldSelectEdit_->text());
  state.KeywordTable = S(tableSelectEdit_->text());
  state.ChosenColumns = static_cast<int>(chosen_.size());
  const TWizardButtons b = Buttons(state, columns_);
  nextBtn_->setText(QString::fromUtf8(b.RunCaption ? kRunCaption : kNextCaption));
  // After a completed run both buttons stay off, whatever the rules say for the page.
  prevBtn_->setVisible(b.PrevVisible && !finished_);
  nextBtn_->setEnabled(b.NextEnabled && !finished_);
  for (QWidget* input : {static_cast<QWidget*>(tableSelectEdit_), static_cast<QWidget*>(fieldSelectEdit_),
                         static_cast<QWidget*>(maxLengthSpinEdit_), static_cast<QWidget*>(useUnicodeCheckBox_)})
    input->setEnabled(b.InputsEnabled);
}

bool TVlnFulltextWizard::LeaveChoosePage() {
  // For a new index the table gives up its keyword table for now; CreateKeywordTable sets the new
  // one.
  if (newIndex_) {
    table_->SetFullTextTable(nullptr);
    return true;
  }
  // The choice takes effect here: the keyword component is reopened under
  // the chosen table's name, whatever was chosen before.
  const TEntryNames names = SplitEntry(S(relTablesComboBox_->currentText()));
  relationColumn_ = names.RelationColumn;
  keywordTableName_ = names.KeywordTable;
  fieldSelectEdit_->setText(Q(names.RelationColumn));
  tableSelectEdit_->setText(Q(names.KeywordTable));
  unicode_ = names.Unicode;
  if (names.Unicode) FillColumnLists(true);
  try {
    // The component is reused when the user comes back and chooses again. It may still be open on
    // the earlier choice, so it is closed before it gets another name.
    if (!keywordTable_) keywordTable_ = std::make_unique<TVlnTable>();
    keywordTable_->Close();
    keywordTable_->SetDatabaseName(table_->DatabaseName());
    keywordTable_->SetTableName(names.KeywordTable);
    keywordTable_->Open();
  } catch (const std::exception& e) {
    // The user stays on the page and can choose another entry.
    Message(e.what());
    return false;
  }
  // The table only gets a pointer; keywordTable_ remains the owner, so it has to live as long as
  // the table uses it.
  table_->SetFullTextTable(keywordTable_.get());
  return true;
}

// Every page hands over its input when it is left forwards. A return instead of a break keeps the
// page open, as after a refused choice or name.
void TVlnFulltextWizard::GoNext() {
  const TWizardPage page = ActivePage();
  switch (page) {
    case wpChoose:
      if (!LeaveChoosePage()) return;
      break;
    case wpNames: {
      const std::string message = LeaveNamesMessage(S(tableSelectEdit_->text()), S(fieldSelectEdit_->text()));
      if (!message.empty()) {
        Message(message);
        return;
      }
      keywordTableName_ = S(tableSelectEdit_->text());
      relationColumn_ = S(fieldSelectEdit_->text());
      maxLength_ = maxLengthSpinEdit_->value();
      break;
    }
    case wpColumns:
      fields_.clear();
      // The chosen columns are joined with commas in the order of the list: "Name" and "Ort" give
      // "Name,Ort".
      for (const std::string& name : chosen_) fields_ += (fields_.empty() ? "" : ",") + name;
      break;
    case wpLimits:
      stopWordFile_ = S(conterWordsFile_->text());
      // An empty edit gives 0, since toInt() returns 0 for text that is no number.
      frequencyLimit_ = upperLimitEdit_->text().toInt();
      break;
    // There is no page after this one, and Run closes the dialog itself.
    case wpRun:
      Run();
      return;
  }
  pages_->setCurrentIndex(NextPage(page, chooseVisible_, newIndex_));
  UpdateButtons();
}

// Nothing is read or checked on the way back. The controls keep their input, and GoNext reads it
// again.
void TVlnFulltextWizard::GoPrev() {
  pages_->setCurrentIndex(PrevPage(ActivePage(), chooseVisible_, newIndex_));
  UpdateButtons();
}

// Only warns; GoNext makes its own check through LeaveNamesMessage before the page can be left.
void TVlnFulltextWizard::FieldSelectLeft() {
  const std::string name = S(fieldSelectEdit_->text());
  if (!name.empty() && HasColumn(columns_, name)) Message(FieldExistsText(name));
}

void TVlnFulltextWizard::SearchStopWordFile() {
  QFileDialog dialog(this, QStringLiteral("Select Textfile with conterwords"));
  dialog.setObjectName(QStringLiteral("SelectConterFileDlg"));
  dialog.setNameFilter(QStringLiteral("Textfile (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.selectFile(QStringLiteral("*.txt"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // After a cancel the file entered before stays in place.
  if (QelExecDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    conterWordsFile_->setText(dialog.selectedFiles().first());
}

void TVlnFulltextWizard::Message(const std::string& text) { QelMessageBox(this, Q(text), windowTitle()); }

void TVlnFulltextWizard::RestoreKeywordTable() { table_->SetFullTextTable(previousKeywordTable_); }

// Reached by the cancel button and also by Run when it gives up. The destructor may restore the
// keyword table a second time, which merely sets the same pointer again.
void TVlnFulltextWizard::reject() {
  if (table_ != nullptr && !finished_) RestoreKeywordTable();
  QDialog::reject();
}

// Creates the keyword table, then adds the relation column to the main table. Returns true once
// the main table has been altered, false if that was not reached. Errors are shown here and do not
// leave the method.
bool TVlnFulltextWizard::CreateKeywordTable() {
  auto keywords = std::make_unique<TVlnTable>();
  // Both tables use this level, read before anything is changed.
  const int32_t level = StoredLevel(*table_);
  try {
    keywords->SetDatabaseName(table_->DatabaseName());
    keywords->SetTableName(keywordTableName_);
    keywords->SetTableLevel(level);
    for (const TKeywordColumn& column : KeywordTableLayout(maxLength_, unicode_))
      keywords->FieldDefsVln().Add(column.Name, column.Type, false, column.Size).Specification =
          column.Type == dtAutoInc ? VlnTableDesign::NormalizeIndications(column.Specification) : column.Specification;
    keywords->CreateTable();
  } catch (const std::exception& e) {
    Message(e.what());
    // The main table has not been touched yet, so there is nothing to undo.
    return false;
  }
  // The main table gets its relation column at the level it is stored at.
  TVlnTable backup;
  // backup is never opened; it only carries the field definitions in case the change has to be
  // taken back.
  backup.FieldDefsVln().Assign(table_->FieldDefsVln());
  const int32_t oldLevel = table_->TableLevel();
  auto oldProgress = table_->OnProgress;
  bool linked = false;
  try {
    phase_ = 0;
    // The restructure blocks this thread, so the handler processes events to let the bar repaint.
    table_->OnProgress = [this](TObject*, int32_t percent, bool&) {
      updateProgressBar_->setValue(percent);
      QCoreApplication::processEvents();
    };
    table_->SetTableLevel(level);
    table_->FieldDefsVln().Add(relationColumn_, dtRelation, false, 0).Specification = TableBaseName(keywordTableName_);
    table_->AlterTable();
    // Set right after AlterTable: from here on the main table has its column, and a failure to
    // open the keyword table must no longer delete that table.
    linked = true;
    keywords->Open();
    // keywords is empty after this move. The branch for !linked may still use it, because that
    // branch is only taken when an exception came before this line.
    keywordTable_ = std::move(keywords);
    table_->SetFullTextTable(keywordTable_.get());
  } catch (const std::exception& e) {
    Message(e.what());
  }
  // Done on both paths, since the handler captures the wizard and must not stay on the table.
  table_->OnProgress = oldProgress;
  if (!linked) {
    // Without its relation column the new keyword table would be an
    // orphan that the next run offers nowhere: it goes again.
    table_->SetTableLevel(oldLevel);
    table_->FieldDefsVln().Assign(backup.FieldDefsVln());
    try {
      // The new table is closed before it is deleted. A failure is only reported, as the main
      // table already has its old definitions back.
      keywords->Close();
      keywords->DeleteTable();
    } catch (const std::exception& e) {
      Message(e.what());
    }
  }
  // Reopened after success and after the rollback alike, so the table is open with the structure
  // it really has.
  try {
    table_->Close();
    table_->Open();
  } catch (const std::exception& e) {
    Message(e.what());
  }
  return linked;
}

// Carries out the work and closes the dialog in every case: with accept() after success, otherwise
// with reject(). The buttons are switched off first because the progress handlers process events,
// and a click could start a second run in the middle of the first.
void TVlnFulltextWizard::Run() {
  prevBtn_->setVisible(false);
  nextBtn_->setEnabled(false);
  cancelBtn_->setEnabled(false);
  if (newIndex_) {
    if (!CreateKeywordTable()) table_->SetFullTextTable(nullptr);
  }
  // Without a keyword table there is nothing to index into. This ends the wizard after a failed
  // creation, whose message has already been shown.
  if (table_->FullTextTable() == nullptr) {
    cancelBtn_->setEnabled(true);
    reject();
    return;
  }
  phase_ = 1;
  auto oldProgress = table_->OnProgress;
  table_->OnProgress = [this](TObject*, int32_t percent, bool&) {
    createIndexProgressBar_->setValue(percent);
    QCoreApplication::processEvents();
  };
  try {
    table_->CreateFulltextLinkIndex(fields_, relationColumn_, frequencyLimit_, stopWordFile_);
  } catch (...) {
    // Raised to the caller once the wizard is closed.
    table_->OnProgress = oldProgress;
    // The error is kept, not thrown, because an exception must not pass through Qt's event loop.
    // Execute throws it once the loop has ended; reject() restores the keyword table, as finished_
    // is still false.
    failure_ = std::current_exception();
    cancelBtn_->setEnabled(true);
    reject();
    return;
  }
  table_->OnProgress = oldProgress;
  // Completes the bar even if the last report was below 100.
  createIndexProgressBar_->setValue(100);
  resultLabel_->setVisible(true);
  // From here on neither reject() nor the destructor puts the earlier keyword table back.
  finished_ = true;
  QElapsedTimer paused;
  paused.start();
  // Leaves the success message visible for a moment before the dialog closes. Painting goes on but
  // user input is held back, and the short sleep keeps the loop from using the processor all the
  // time.
  while (paused.elapsed() < FinishPauseMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    QThread::msleep(20);
  }
  accept();
}
