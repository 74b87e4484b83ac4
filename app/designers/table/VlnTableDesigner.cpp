/*
 * Lets the user edit one table's columns, level, key and driver in a window and turns the result
 * into a CreateTable or AlterTable call on the table component. SetTable copies the stored state
 * into columns_ and properties_ and makes the two property pages, which edit these copies. An
 * existing table's component keeps its definition until ApplyChanges has passed its checks and the
 * change list was accepted. SetTable comes first, then SetNewTable or SetReadOnly, since both act
 * on what it made. After a change to columns_, FillList rebuilds the list and SelectRow brings the
 * column page back in step with it.
 */
#include "app/designers/table/VlnTableDesigner.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "app/designers/table/VlnColumnPropsEditor.h"
#include "app/designers/table/VlnDiffDlg.h"
#include "app/designers/table/VlnTablePropsEditor.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/scripting/VlnScriptingErrors.h"

using VlnDataSet::TVlnTable;
using namespace VlnTableDesign;

namespace {

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str(), static_cast<int>(utf8.size())); }
// For literals: reads up to the terminating zero, while Q above goes by the string's own length.
QString Q16(const char* utf8) { return QString::fromUtf8(utf8); }

// The header of the open table: level, method and driver as stored.
struct StoredHeader {
  // Stays 0 when the header cannot be read; SetTable then goes on with level 3.
  int32_t level = 0;
  uint8_t method = temNone;
  std::string driver;
};

// Picks level, driver and method out of the raw header of an open table by byte offset. The engine
// call needs a relation handle, so the table must be open; on failure the defaults come back
// instead of an error.
StoredHeader ReadHeader(TVlnTable& table) {
  StoredHeader h;
  uint8_t header[kVlnTableHeaderSize] = {};
  if (VlnGetTableHeader(table.RelationHandle(), header) < 0) return h;
  // The word is taken as signed: 0xFFFF becomes -1, which SetTable treats like 0.
  h.level = static_cast<int16_t>(ThvMemory::ReadWord(header, 256));
  // The driver name has at most four bytes, 258 to 261, and ends early at a zero byte. The byte
  // after it, 262, is the method.
  for (int i = 258; i < 262 && header[i] != 0; ++i) h.driver += static_cast<char>(header[i]);
  h.method = header[262];
  return h;
}

}  // namespace

// Builds the parts that need no table. The two tabs stay empty and the page pointers null until
// SetTable, which is why ShowSelected and StorePages test them.
TVlnTableDesigner::TVlnTableDesigner(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("VlnTableDesigner"));
  setWindowTitle(QStringLiteral("VorlaneDB Tabellen Designer"));
  setSizeGripEnabled(true);
  setMinimumSize(618, 459);
  resize(618, 459);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  addAction_ = toolBar_->addAction(QStringLiteral("&Neu"));
  addAction_->setObjectName(QStringLiteral("AddColumnAction"));
  deleteAction_ = toolBar_->addAction(QStringLiteral("&Löschen"));
  deleteAction_->setObjectName(QStringLiteral("DeleteColumnAction"));
  upAction_ = toolBar_->addAction(QStringLiteral("&Auf"));
  upAction_->setObjectName(QStringLiteral("ColumnUpAction"));
  downAction_ = toolBar_->addAction(QStringLiteral("A&b"));
  downAction_->setObjectName(QStringLiteral("ColumnDownAction"));
  connect(addAction_, &QAction::triggered, this, &TVlnTableDesigner::AddColumnActionExecute);
  connect(deleteAction_, &QAction::triggered, this, &TVlnTableDesigner::DeleteColumnActionExecute);
  connect(upAction_, &QAction::triggered, this, &TVlnTableDesigner::ColumnUpActionExecute);
  connect(downAction_, &QAction::triggered, this, &TVlnTableDesigner::ColumnDownActionExecute);
  layout->addWidget(toolBar_);

  auto* splitter = new QSplitter(this);
  splitter->setObjectName(QStringLiteral("Splitter"));
  columnList_ = new QTreeWidget(splitter);
  columnList_->setObjectName(QStringLiteral("ColumnListView"));
  columnList_->setColumnCount(3);
  columnList_->setHeaderLabels({QString(), QStringLiteral("Spalte"), QStringLiteral("Datentyp")});
  columnList_->setRootIsDecorated(false);
  columnList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  columnList_->setSelectionMode(QAbstractItemView::SingleSelection);
  columnList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  columnList_->header()->resizeSection(0, 30);
  columnList_->header()->resizeSection(1, 130);
  pageControl_ = new QTabWidget(splitter);
  pageControl_->setObjectName(QStringLiteral("PageControl"));
  columnsTabSheet_ = new QWidget;
  columnsTabSheet_->setObjectName(QStringLiteral("ColumnsTabSheet"));
  tableTabSheet_ = new QWidget;
  tableTabSheet_->setObjectName(QStringLiteral("TableTabSheet"));
  pageControl_->addTab(columnsTabSheet_, QStringLiteral("Spalte"));
  pageControl_->addTab(tableTabSheet_, QStringLiteral("Tabelle"));
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);
  // Covers row changes made by the user. FillList and SelectRow block this signal and leave it to
  // their own code to tell the page.
  connect(columnList_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelected(); });

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 6, 8, 6);
  okBtn_ = new QPushButton(QStringLiteral("OK"), this);
  okBtn_->setObjectName(QStringLiteral("OkBtn"));
  okBtn_->setDefault(true);
  cancelBtn_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  connect(okBtn_, &QPushButton::clicked, this, &TVlnTableDesigner::OkBtnClick);
  connect(cancelBtn_, &QPushButton::clicked, this, &TVlnTableDesigner::CancelBtnClick);
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  layout->addLayout(buttons);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("DesignerStatusBar"));
  statusBar_->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(QStringLiteral("Fortschritt"), statusBar_);
  statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
  statusPanel_->setFixedWidth(150);
  progressBar_ = new QProgressBar(statusBar_);
  progressBar_->setObjectName(QStringLiteral("RestructureProgressBar"));
  // Matches the percent value that the progress handler in ApplyChanges passes on unchanged.
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  statusBar_->addWidget(statusPanel_);
  statusBar_->addWidget(progressBar_, 1);
  layout->addWidget(statusBar_);
}

TVlnTableDesigner::~TVlnTableDesigner() = default;

// Reads first and commits late: table_ is set after the level was accepted. When the open, the
// header or the level raises, table_ is still null and the property pages do not exist yet.
void TVlnTableDesigner::SetTable(TVlnTable* table) {
  if (table_ != nullptr || table == nullptr) return;
  // The name, location, level, method and driver as the table has them.
  properties_.FileName = std::filesystem::path(table->TableName()).filename().string();
  // The location shown is the database object's if there is one, otherwise the database name,
  // otherwise the folder part of the table name.
  if (TVlnDatabase* database = table->GetDatabase(); database != nullptr) {
    properties_.Location = database->Location();
  } else if (!table->DatabaseName().empty()) {
    properties_.Location = table->DatabaseName();
  } else {
    properties_.Location = std::filesystem::path(table->TableName()).parent_path().string();
  }
  // These values of the component count for a table that does not exist yet; for an existing one
  // the header replaces them.
  int32_t level = table->TableLevel();
  uint8_t method = table->EncryptionMethod;
  std::string driver = table->LangDriver;
  std::vector<TVlnDesignColumn> columns;
  const bool exists = table->Exists();
  if (exists) {
    // Remembered so that a table the caller had open stays open; both the normal way and the catch
    // below close it only if it was opened here.
    const bool wasOpen = table->Active();
    if (!wasOpen) table->Open();
    try {
      const StoredHeader header = ReadHeader(*table);
      level = header.level;
      method = header.method;
      driver = header.driver;
      columns = VlnReadDesignColumns(table->FieldDefsVln());
    } catch (...) {
      if (!wasOpen) table->Close();
      throw;
    }
    if (!wasOpen) table->Close();
  }
  properties_.AssignFromTable(method, table->Password);
  // Raises for levels 4 and 5: the designer writes levels 1 to 3 only.
  properties_.SetTableLevel(level <= 0 ? 3 : level);
  properties_.LangDriver = driver;
  // Uses the same fallback as the call above. Without it a table of level 0 would stand at 3 in
  // properties_ and at 0 here, and CancelBtnClick would see a change nobody made.
  stored_.TableLevel = level <= 0 ? 3 : level;
  // Method and key are read back from properties_, not taken from the table, so that later
  // comparisons set values of the same form against each other.
  stored_.Method = properties_.SecurityLevel();
  stored_.Key = properties_.Key();
  storedDriver_ = driver;
  storedKeyOnPage_ = properties_.Key();
  table_ = table;

  columnPage_ = new TColumnPropertyEditor(columnsTabSheet_);
  auto* columnLayout = new QVBoxLayout(columnsTabSheet_);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->addWidget(columnPage_);
  // The page is given the vector's address, not a column's. The vector stays where it is while
  // inserts, erases and the move assignment below exchange its elements, so columns are passed on
  // by index through SetFieldDef.
  columnPage_->SetColumns(&columns_);
  columnPage_->SetDatabase(table->GetDatabase());
  columnPage_->OnChange = [this](TColumnPropertyEditor&) { ColumnChanged(); };
  columnPage_->OnDefaultIndication = [this] { return DefaultIndication(); };
  tablePage_ = new TTablePropertyEditor(tableTabSheet_);
  auto* tableLayout = new QVBoxLayout(tableTabSheet_);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  tableLayout->addWidget(tablePage_);
  tablePage_->SetProperties(&properties_);

  columns_ = std::move(columns);
  // Numbering of generated names goes on from the number of columns present, see InsertColumn.
  counter_ = static_cast<int>(columns_.size());
  FillList();
  okBtn_->setEnabled(!columns_.empty() && !readOnly_);
  // Selecting the last row means the next added column goes to the end.
  if (!columns_.empty()) SelectRow(static_cast<int>(columns_.size()) - 1);
  pageControl_->setCurrentIndex(0);
  // Comes last so that a change reported by the column page while it is being filled does not
  // count as an edit.
  modified_ = false;
}

// Starts a new table by emptying the component's field definitions, the column list and the name
// counter; false just sets the flag. It belongs after SetTable, which would fill columns_ again
// from an existing file. Since FillList blocks the list's signal, the page is told by hand that it
// has no column.
void TVlnTableDesigner::SetNewTable(bool newTable) {
  if (newTable) {
    if (table_ != nullptr) table_->FieldDefsVln().Clear();
    columns_.clear();
    FillList();
    counter_ = 0;
    if (columnPage_ != nullptr) columnPage_->SetFieldDef(-1);
    okBtn_->setEnabled(false);
  }
  newTable_ = newTable;
}

// Reaches the pages only if SetTable has already made them. The toolbar stays usable, so columns_
// can still change on screen, but OkBtnClick returns at once and CancelBtnClick asks no question.
void TVlnTableDesigner::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  okBtn_->setEnabled(!readOnly && !columns_.empty());
  if (readOnly) cancelBtn_->setText(QStringLiteral("Schließen"));
  if (columnPage_ != nullptr) columnPage_->SetReadOnly(readOnly);
  if (tablePage_ != nullptr) tablePage_->SetReadOnly(readOnly);
}

// Compares with the key as it was after SetTable, so typing the old password again also gives an
// empty result. Key and code come as one text, such as "geheim;4711".
std::u16string TVlnTableDesigner::TypedKey() const {
  return properties_.Key() != storedKeyOnPage_ ? properties_.Key() : std::u16string();
}

// ---- the column list

void TVlnTableDesigner::FillList() {
  // Clearing would otherwise report a change of the current row while list and columns_ do not
  // match. The rebuild loses the selection, so callers go on with SelectRow or detach the page
  // with SetFieldDef(-1).
  const QSignalBlocker blocker(columnList_);
  columnList_->clear();
  for (size_t i = 0; i < columns_.size(); ++i)
    columnList_->addTopLevelItem(new QTreeWidgetItem(
        QStringList{QString::number(i + 1), Q(columns_[i].Name),
                    QString::fromStdU16String(VlnFieldTypeName(columns_[i].Type))}));
}

// Gives -1 without a current row. InsertColumn relies on that: -1 + 1 inserts at the front.
int TVlnTableDesigner::SelectedRow() const {
  QTreeWidgetItem* item = columnList_->currentItem();
  return item == nullptr ? -1 : columnList_->indexOfTopLevelItem(item);
}

// A negative or too large row clears the selection. The signal is blocked and ShowSelected called
// directly, so the page is updated once even if the row was current already, in which case no
// signal would come.
void TVlnTableDesigner::SelectRow(int row) {
  QTreeWidgetItem* item = row >= 0 ? columnList_->topLevelItem(row) : nullptr;
  {
    const QSignalBlocker blocker(columnList_);
    columnList_->setCurrentItem(item);
    if (item != nullptr) item->setSelected(true);
  }
  if (item != nullptr) columnList_->scrollToItem(item);
  ShowSelected();
}

void TVlnTableDesigner::ShowSelected() {
  // Rows stand for columns by position: two columns of one name stay two.
  if (columnPage_ != nullptr) columnPage_->SetFieldDef(SelectedRow());
}

// Rewrites the one row in place. A FillList here would drop the selection and take the column away
// from the page that has just reported the change.
void TVlnTableDesigner::ColumnChanged() {
  modified_ = true;
  const int row = SelectedRow();
  if (row < 0 || row >= static_cast<int>(columns_.size())) return;
  QTreeWidgetItem* item = columnList_->topLevelItem(row);
  item->setText(0, QString::number(row + 1));
  item->setText(1, Q(columns_[static_cast<size_t>(row)].Name));
  item->setText(2, QString::fromStdU16String(VlnFieldTypeName(columns_[static_cast<size_t>(row)].Type)));
}

std::string TVlnTableDesigner::DefaultIndication() const {
  std::vector<TColumnOutline> outline;
  for (const TVlnDesignColumn& c : columns_) outline.push_back({hvUtf8ToWide(c.Name), c.Type});
  // The namespace must be written out: the member of the same name hides the rule function.
  return hvWideToUtf8(VlnTableDesign::DefaultIndication(outline));
}

std::string TVlnTableDesigner::NewColumnName() {
  std::vector<std::u16string> names;
  for (const TVlnDesignColumn& c : columns_) names.push_back(hvUtf8ToWide(c.Name));
  return hvWideToUtf8(VlnTableDesign::NewColumnName(counter_, names));
}

// Both pages are asked even if the first refuses. The call stands left of the && for that reason;
// the other way round a false from the column page would skip the table page and leave its typed
// text unstored.
bool TVlnTableDesigner::StorePages() {
  bool stored = columnPage_ == nullptr || columnPage_->StorePending();
  if (tablePage_ != nullptr) stored = tablePage_->StorePending() && stored;
  return stored;
}

// Inserts behind the selected row: with row 1 selected the new column becomes row 2. The name is
// made before counter_ goes up, so an empty table gets "Spalte1" with counter 0 and "Spalte2" with
// counter 1.
void TVlnTableDesigner::InsertColumn() {
  const int at = SelectedRow() + 1;
  columns_.insert(columns_.begin() + at, VlnNewDesignColumn(NewColumnName(), dtString));
  ++counter_;
  FillList();
  SelectRow(at);
  okBtn_->setEnabled(!readOnly_);
}

void TVlnTableDesigner::AddColumnActionExecute() {
  // Has to precede the insert, since the page is pointed at the new column afterwards. The result
  // is ignored: refused input does not stop the new column.
  StorePages();
  InsertColumn();
  modified_ = true;
}

void TVlnTableDesigner::DeleteColumnActionExecute() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The page lets go of the column before it is erased, so it has no index to a column that is
  // gone or has become another one. Text still pending for the column is not stored.
  columnPage_->SetFieldDef(-1);
  columns_.erase(columns_.begin() + row);
  FillList();
  modified_ = true;
  okBtn_->setEnabled(!columns_.empty() && !readOnly_);
  // With the last column gone the names start again at "Spalte1".
  if (columns_.empty()) {
    columnPage_->SetFieldDef(-1);
    counter_ = 0;
    return;
  }
  // The row number stays, so the column that moved up is selected. At the end it steps back:
  // deleting row 5 of six columns gives min(5, 4) = 4.
  SelectRow(std::min(row, static_cast<int>(columns_.size()) - 1));
}

// Swaps the selected column with its neighbour and keeps it selected. Pending input is stored
// first, while the page still stands on the old row.
void TVlnTableDesigner::MoveColumn(int delta) {
  StorePages();
  const int row = SelectedRow();
  const int to = row + delta;
  // The test of row is needed besides that of to: without a selection, moving down gives -1 + 1 =
  // 0, which looks like a valid target.
  if (row < 0 || to < 0 || to >= static_cast<int>(columns_.size())) return;
  std::swap(columns_[static_cast<size_t>(row)], columns_[static_cast<size_t>(to)]);
  FillList();
  SelectRow(to);
  modified_ = true;
}

// Appends an AutoNummer column under a name derived from the existing ones. Its display
// information is worked out before the column joins columns_, so it is based on the other columns
// alone.
void TVlnTableDesigner::AddAutoNumberColumn() {
  std::vector<std::u16string> names;
  for (const TVlnDesignColumn& c : columns_) names.push_back(hvUtf8ToWide(c.Name));
  TVlnDesignColumn column = VlnNewDesignColumn(hvWideToUtf8(AutoNumberColumnName(names)), dtAutoInc);
  column.Specification = DefaultIndication();
  columns_.push_back(column);
  FillList();
  SelectRow(static_cast<int>(columns_.size()) - 1);
  modified_ = true;
}

// ---- applying

bool TVlnTableDesigner::ConfirmChanges() {
  if (table_ == nullptr) return true;
  std::vector<TVlnFieldDefView> stored;
  // For a new table the stored side stays empty, which lists each designed column as new.
  if (!newTable_)
    for (const TVlnDesignColumn& c : VlnReadDesignColumns(table_->FieldDefsVln())) stored.push_back(c.View());
  std::vector<TDesignedColumn> edited;
  // The stored field number ties a column to its origin through renames and moves, so the list can
  // say "umbenannt" instead of deleted and new. 0 stands for a column without origin.
  for (const TVlnDesignColumn& c : columns_) edited.push_back({c.View(), newTable_ ? 0 : c.StoredFieldNo});
  TTableState after;
  after.TableLevel = properties_.TableLevel();
  after.Method = properties_.SecurityLevel();
  after.Key = properties_.Key();
  TTableState before = stored_;
  // A new table has no earlier level or key; equal states keep such rows out of its change list.
  if (newTable_) before = after;
  TTableStructureDifferenceDlg dialog(this);
  dialog.SetRows(ChangeList(stored, edited, before, after));
  return QelExecDialog(dialog) == QDialog::Accepted;
}

// Locks the window while the engine works, because the progress handler lets events through and a
// click could start a second run. Unlocking enables OK without regard to readOnly_, so
// ApplyChanges sets that button again after each unlock.
void TVlnTableDesigner::SetBusy(bool busy) {
  setEnabled(!busy);
  okBtn_->setEnabled(!busy);
  cancelBtn_->setEnabled(!busy);
}

// Checks the design, asks for consent and then writes. False leaves the window open for
// corrections; the checks stand before ConfirmChanges, so a design refused here shows no change
// list.
bool TVlnTableDesigner::ApplyChanges() {
  if (columns_.empty()) return true;
  if (!properties_.KeepsEncryption() && properties_.Code() != 0 && properties_.Password().empty()) {
    QelMessageBox(this,
                  Q16("Es ist nicht möglich eine Tabelle nur mit einem Schlüssel zu schützen. Ein Passwort muss "
                      "zusätzlich angegeben werden."),
                  windowTitle(), mbOK, miWarning);
    return false;
  }
  for (const TVlnDesignColumn& c : columns_)
    if ((c.Type == dtLink || c.Type == dtRelation) && c.Specification.empty()) {
      QelMessageBox(this, Q16("Der Name der verknüpften Tabelle muss angegeben werden."), windowTitle(), mbOK,
                    miWarning);
      return false;
    }
  {
    std::vector<std::u16string> names;
    for (const TVlnDesignColumn& c : columns_) names.push_back(hvUtf8ToWide(c.Name));
    // Gives the index of the repeated name, negative if there is none. With Nr, Name, Name the
    // answer is 2, the later column, and that row is selected for the user.
    const int duplicate = DuplicateColumnName(names);
    if (duplicate >= 0) {
      QelMessageBox(this, QString::fromStdU16String(VlnErrorTextW(71, names[static_cast<size_t>(duplicate)])),
                    windowTitle(), mbOK, miError);
      SelectRow(duplicate);
      return false;
    }
  }
  if (newTable_) {
    bool hasAutoNumber = false;
    for (const TVlnDesignColumn& c : columns_) hasAutoNumber = hasAutoNumber || c.Type == dtAutoInc;
    if (!hasAutoNumber &&
        QelMessageBox(this,
                      Q16("Eine Tabelle ohne Feld vom Typ AutoNummer kann nicht mit Link- oder Relationsfeldern mit "
                          "anderen Tabellen verknüpft werden. Soll eine Spalte vom Typ AutoNummer hinzugefügt "
                          "werden?"),
                      windowTitle(), mbYesNo, miQuestion) == idYes) {
      // After "Yes" the run stops here with the new column selected. The next OK finds an
      // AutoNummer column and passes without the question; "No" carries on at once.
      AddAutoNumberColumn();
      return false;
    }
  }
  if (!ConfirmChanges()) return false;

  // Everything the apply sets on the component, to put back on failure.
  TVlnTable backup;
  // This component serves as a container for the old field definitions, which
  // VlnWriteDesignColumns overwrites below.
  backup.FieldDefsVln().Assign(table_->FieldDefsVln());
  const int32_t oldLevel = table_->TableLevel();
  const uint8_t oldMethod = table_->EncryptionMethod;
  const std::u16string oldPassword = table_->Password;
  const std::string oldDriver = table_->LangDriver;
  // True by default so that the closing steps leave a new table alone; for an existing one the
  // real state replaces it.
  bool wasOpen = true;
  auto oldProgress = table_->OnProgress;
  SetBusy(true);
  bool done = false;
  try {
    if (newTable_) {
      table_->FieldDefsVln().Clear();
    } else {
      wasOpen = table_->Active();
      // Opened before the new values go in, while the component still has the password the stored
      // file needs.
      if (!wasOpen) table_->Open();
    }
    table_->SetTableLevel(properties_.TableLevel());
    table_->EncryptionMethod = properties_.SecurityLevel();
    table_->Password = properties_.Key();
    table_->LangDriver = properties_.LangDriver;
    VlnWriteDesignColumns(columns_, table_->FieldDefsVln());
    if (newTable_) {
      table_->CreateTable();
    } else {
      table_->OnProgress = [this](TObject*, int32_t percent, bool&) {
        // Keeps the window painted during a long restructure. SetBusy has disabled it beforehand,
        // so the buttons cannot be used from here.
        QCoreApplication::processEvents();
        progressBar_->setValue(percent);
      };
      statusPanel_->setText(QStringLiteral("Restrukturieren"));
      table_->AlterTable();
    }
    done = true;
  } catch (const EVorlaneDBError& e) {
    // Puts the component back first, the window next, and shows the message last, so that the box
    // appears over a designer that is ready for another try. A new table goes back to no field
    // definitions.
    table_->SetTableLevel(oldLevel);
    table_->EncryptionMethod = oldMethod;
    table_->Password = oldPassword;
    table_->LangDriver = oldDriver;
    if (newTable_) table_->FieldDefsVln().Clear();
    else table_->FieldDefsVln().Assign(backup.FieldDefsVln());
    table_->OnProgress = oldProgress;
    if (!wasOpen && table_->Active()) table_->Close();
    SetBusy(false);
    okBtn_->setEnabled(!readOnly_);
    // These two codes get a message about the display information instead of the engine's own
    // text, and the AutoNummer row is brought up on the column page, where the value can be
    // corrected.
    if (e.ErrorCode == -18 || e.Reason == 98) {
      QelMessageBox(this,
                    Q16("Die Eigenschaft \"Anzeigeinformation\" der Spalte vom Typ AutoNummer beinhaltet einen "
                        "ungültigen Wert.Bitte selektieren Sie die Spalte und ersetzen Sie den Wert mit einer "
                        "gültigen Indexdefinition oder wählen Sie in der Liste eine Tabellen-Spalte, die dem "
                        "wichtigstem Sortierkriterium entspricht."),
                    windowTitle(), mbOK, miError);
      for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].Type == dtAutoInc) SelectRow(static_cast<int>(i));
      pageControl_->setCurrentIndex(0);
    } else {
      QelMessageBox(this, QString::fromStdU16String(e.Message()), windowTitle(), mbOK, miError);
    }
    return false;
  } catch (...) {
    // Other exceptions go on to the caller. The handler captures this and must not stay on a
    // component that can outlive the window.
    table_->OnProgress = oldProgress;
    SetBusy(false);
    okBtn_->setEnabled(!readOnly_);
    throw;
  }
  table_->OnProgress = oldProgress;
  if (!wasOpen && table_->Active()) table_->Close();
  SetBusy(false);
  okBtn_->setEnabled(!readOnly_);
  statusPanel_->setText(QStringLiteral("Fortschritt"));
  modified_ = false;
  return done;
}

void TVlnTableDesigner::OkBtnClick() {
  if (readOnly_) return;
  // Takes the focus from the edit being typed in, so that it finishes its input; StorePages then
  // collects what is still pending, and a refusal keeps the window open.
  okBtn_->setFocus();
  if (!StorePages()) return;
  if (ApplyChanges()) {
    closing_ = true;
    accept();
  }
}

void TVlnTableDesigner::CancelBtnClick() {
  // Stores half-typed input first so that it counts as a change below; whether it was accepted
  // does not matter here.
  StorePages();
  // Edits to the columns set modified_, but those on the table page do not, so level, method, key
  // and driver are compared with the values SetTable kept.
  const bool changed = modified_ || properties_.TableLevel() != stored_.TableLevel ||
                       properties_.SecurityLevel() != stored_.Method || properties_.Key() != stored_.Key ||
                       properties_.LangDriver != storedDriver_;
  modified_ = changed;
  if (changed && !readOnly_ &&
      QelMessageBox(this, Q16("Wollen Sie alle eingetragenen Änderungen verwerfen?"), windowTitle(), mbYesNo,
                    miWarning) != idYes)
    return;
  closing_ = true;
  QDialog::reject();
}

void TVlnTableDesigner::reject() {
  // Escape is the cancel button.
  if (!closing_) CancelBtnClick();
}

void TVlnTableDesigner::closeEvent(QCloseEvent* event) {
  // The close box ends with Cancel without a question.
  closing_ = true;
  setResult(QDialog::Rejected);
  QDialog::closeEvent(event);
}
