/*
 * Lists the indexes of one table in a dialog and runs the actions that create, change, rebuild and
 * drop them. SetTable stores the table and fills the list; the actions take their target from the
 * list, call the table component and fill the list again from its index definitions. New and
 * change both end in AddFromDialog, which turns an exception into a message and a false result.
 * Building and rebuilding borrow the table's OnProgress handler for the progress bar, and since
 * that handler pumps events, the window is disabled before such work starts.
 */
#include "app/designers/table/VlnIndexManagerFrm.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

#include "app/designers/model/table/VlnIndexDefinitionRules.h"
#include "app/designers/table/VlnNewIndexDlg.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/scripting/VlnScriptingErrors.h"

using VlnDataSet::TVlnTable;
using namespace VlnIndexDesign;

namespace {

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str(), static_cast<int>(utf8.size())); }

// Strips blanks only, not tabs; a string of nothing but blanks gives an empty one. For " Nr "
// first is 1 and the last non-blank is 2, so substr(1, 2) gives "Nr".
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// What the failure says, for the messages.
QString MessageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

// table_ is still null afterwards, so each action returns at once until SetTable has been called.
TIndexManagerFrm::TIndexManagerFrm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("IndexManagerFrm"));
  setWindowTitle(QStringLiteral("Indexe"));
  resize(600, 320);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto add = [this](const char* text, const char* name, void (TIndexManagerFrm::*slot)()) {
    QAction* action = toolBar_->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  newAct_ = add("&Neu...", "NewIndexAct", &TIndexManagerFrm::NewIndexActExecute);
  editAct_ = add("&Ändern...", "EditIndexAct", &TIndexManagerFrm::EditIndexActExecute);
  repairAct_ = add("&Reparieren", "RepairAct", &TIndexManagerFrm::RepairActExecute);
  repairAllAct_ = add("&Alle reparieren", "RepairAllAct", &TIndexManagerFrm::RepairAllActExecute);
  deleteAct_ = add("&Löschen", "DeleteAct", &TIndexManagerFrm::DeleteActExecute);
  layout->addWidget(toolBar_);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("IndexListView"));
  list_->setRootIsDecorated(false);
  list_->setColumnCount(6);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Definition"), QStringLiteral("Optionen"),
                          QStringLiteral("Schlüsselgr."), QStringLiteral("Seitengr."), QStringLiteral("Kapazität")});
  layout->addWidget(list_, 1);
  // The handler reads the members when it runs, so connecting it before the status widgets exist
  // works only because the list stays empty until they do.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
    statusPanel_->setText(Q(SelectedName()));
    progressBar_->setValue(0);
  });
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("IndexStatusBar"));
  statusBar_->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(statusBar_);
  statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
  statusPanel_->setFixedWidth(150);
  progressBar_ = new QProgressBar(statusBar_);
  progressBar_->setObjectName(QStringLiteral("IndexProgressBar"));
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  statusBar_->addWidget(statusPanel_);
  statusBar_->addWidget(progressBar_, 1);
  layout->addWidget(statusBar_);
}

// The table is borrowed and never deleted here, so it must live as long as the form works with it.
// Null empties the list.
void TIndexManagerFrm::SetTable(TVlnTable* table) {
  table_ = table;
  RefreshList();
}

// Takes the descending parts from the engine's definition text. An inactive table, a failed engine
// call and a definition starting with "(" give an empty result. "Nr, -KundenNr" gives "KundenNr".
std::string TIndexManagerFrm::DescendingFields(TVlnTable& table, const std::string& indexName) {
  const int32_t relation = table.Active() ? VlnGetCursorRelation(table.CursorHandle()) : -1;
  if (relation <= 0) return {};
  // Zeroed and one byte larger than the size passed on, so the text stays terminated.
  char buffer[1024] = {};
  // The engine works in the ANSI code page while the strings here are UTF-8, so the name is
  // converted on the way in and the definition on the way out.
  if (VlnGetIndexDefinition(relation, hvUtf8ToAnsi(indexName).c_str(), buffer, 1023, 0, 1) < 0) return {};
  const std::string definition = hvAnsiToUtf8(buffer);
  if (!definition.empty() && definition[0] == '(') return {};
  // Parts separated by ","; a "{...}" holds its commas; a "-" marks a
  // descending part, named as the component names the fields.
  std::string descending;
  std::string part;
  int depth = 0;
  // Closes the part gathered so far. For "Ort, -Name, - Nr" the three calls add nothing, then
  // "Name", then ";Nr"; the second Trim removes the blank after the "-".
  auto take = [&] {
    const std::string item = Trim(part);
    if (!item.empty() && item[0] == '-') descending += (descending.empty() ? "" : ";") + Trim(item.substr(1));
    part.clear();
  };
  for (char c : definition) {
    if (c == '{') ++depth;
    // A stray "}" must not take depth below zero, or the commas after it would no longer split.
    if (c == '}' && depth > 0) --depth;
    if (c == ',' && depth == 0) take();
    else part += c;
  }
  // No comma follows the last part, so it is closed here.
  take();
  return descending;
}

std::string TIndexManagerFrm::SelectedName() const {
  QTreeWidgetItem* item = list_->currentItem();
  return item == nullptr ? std::string() : item->text(0).toUtf8().toStdString();
}

// Builds all rows anew, so item pointers taken earlier are dead afterwards and the selection moves
// to the first row.
void TIndexManagerFrm::RefreshList() {
  list_->clear();
  if (table_ == nullptr) return;
  // Must come before IndexDefs is read, so that an index just built or dropped is reflected.
  table_->UpdateIndexDefs();
  const int32_t relation = table_->Active() ? VlnGetCursorRelation(table_->CursorHandle()) : -1;
  TIndexDefs& defs = table_->IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    TIndexDef& def = defs[i];
    QString definition;
    if ((def.Options & ixExpression) != 0) {
      definition = Q(def.Expression);
    } else {
      // Combines the column list with the descending ones among them: "Nr;KundenNr" with
      // "KundenNr" is shown as "Nr; -KundenNr".
      definition = QString::fromStdU16String(
          ManagerDefinition(hvUtf8ToWide(def.Fields), hvUtf8ToWide(DescendingFields(*table_, def.Name))));
    }
    auto* item = new QTreeWidgetItem(QStringList{Q(def.Name), definition,
                                                 (def.Options & ixUnique) != 0 ? QStringLiteral("unique") : QString()});
    // An index without readable statistics is still listed, with its last three columns blank.
    uint8_t statistics[kVlnIndexStatisticsSize] = {};
    if (relation > 0 && VlnGetIndexStatistics(relation, hvUtf8ToAnsi(def.Name).c_str(), statistics) >= 0) {
      // The record's order is not that of the columns: the 64-bit value at 150 to 157 lies before
      // the one at 158 but is shown after it.
      item->setText(3, QString::number(ThvMemory::ReadWord(statistics, 144)));
      item->setText(4, QString::number(ThvMemory::ReadInteger(statistics, 158)));
      item->setText(5, QString::number(ThvMemory::ReadInt64(statistics, 150)));
    }
    list_->addTopLevelItem(item);
  }
  // This also runs the selection handler, which overwrites the status text and sets the bar to 0.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
}

// Overwrites the handler in place, so a caller has to save the old one first and put it back. The
// lambda holds this and must not stay on a table that outlives the form.
void TIndexManagerFrm::InstallProgress() {
  table_->OnProgress = [this](TObject*, int32_t percent, bool&) {
    progressBar_->setValue(percent);
    // Lets the bar repaint while the build blocks the event loop.
    QCoreApplication::processEvents();
  };
}

void TIndexManagerFrm::RestoreProgress() { table_->OnProgress = nullptr; }

// The change action calls LoadIndex only after this, when the dialog already has its table.
void TIndexManagerFrm::PrepareDialog(TIndexDefinition& dialog) {
  dialog.setFont(font());
  dialog.SetTable(table_);
  dialog.SetEditableStringLength(true);
}

// Lets the exception through to the caller, which shows it; only the progress handler is cleaned
// up here.
void TIndexManagerFrm::AddIndex(const std::string& name, const std::string& fields, uint8_t options,
                                const std::string& descending) {
  auto saved = table_->OnProgress;
  InstallProgress();
  statusPanel_->setText(Q(name));
  try {
    table_->AddIndex(name, fields, options, descending);
  } catch (...) {
    // The failing path needs its own restore, and the bare throw keeps the exception's type for
    // the caller's handler.
    table_->OnProgress = saved;
    throw;
  }
  table_->OnProgress = saved;
}

// The descending columns by name: the component marks the fields of the
// list by name and takes no key length there.
static std::string DescendingNames(const std::string& list) {
  std::string names;
  size_t start = 0;
  // For "Ort;Name:10", 11 characters long, the first entry ends at 3 and the second starts at 4.
  // No further ";" is found, so min gives 11, start becomes 12 and the loop ends with "Ort;Name".
  while (start <= list.size()) {
    const size_t end = std::min(list.find(';', start), list.size());
    std::string entry = list.substr(start, end - start);
    // Without a ":" find gives npos and the entry stays whole.
    entry = entry.substr(0, entry.find(':'));
    if (!entry.empty()) names += (names.empty() ? "" : ";") + entry;
    start = end + 1;
  }
  return names;
}

// Makes the dictionary if a new one is wanted, opens it and builds the index while it is open.
// False means the message was shown and the caller may offer the dialog again.
bool TIndexManagerFrm::AddFulltextFromDialog(TIndexDefinition& dialog) {
  const std::string dictionary = dialog.Dictionary();
  VlnDataSet::TVlnTable words;
  words.SetDatabaseName(table_->DatabaseName());
  words.SetTableName(dictionary);
  bool made = false;
  try {
    if (dialog.NewDictionary()) {
      words.SetTableLevel(table_->TableLevel());
      words.FieldDefsVln().Add("Stichwort", dtString, false, dialog.NewDictionaryKeywordLength());
      // The engine numbers a dictionary's words: it takes none without an
      // AutoNummer column.
      words.FieldDefsVln().Add("Laufende_Nummer", dtAutoInc, false, 0).Specification = "${Stichwort}";
      words.IndexDefs().Add("Stichwort", "Stichwort", 0);
      words.CreateTable();
      // Set only once CreateTable has returned, so a table that already had this name, or an
      // existing dictionary that was chosen, is not deleted below.
      made = true;
    }
    // The engine finds the dictionary among the session's open tables.
    words.Open();
    // Field list 2 holds the columns checked for full-text, while 0 and 1 are the key columns and
    // the descending ones.
    table_->AddFulltextIndexDef(dialog.IndexName(), dialog.GetFieldList(2), dictionary);
  } catch (const std::exception& e) {
    QelMessageBox(this, MessageOf(e), windowTitle(), mbOK, miError);
    // A dictionary made for this index alone goes with it.
    if (made) {
      try {
        // Closed first, as the failure may have come after Open. A failure in this cleanup gets a
        // message of its own.
        words.Close();
        words.DeleteTable();
      } catch (const std::exception& dropped) {
        QelMessageBox(this, MessageOf(dropped), windowTitle(), mbOK, miError);
      }
    }
    return false;
  }
  return true;
}

bool TIndexManagerFrm::AddFromDialog(TIndexDefinition& dialog) {
  if (dialog.IsFulltext()) return AddFulltextFromDialog(dialog);
  const uint8_t unique = dialog.IsUnique() ? ixUnique : 0;
  try {
    // An expression travels in the place of the field list, marked by ixExpression and without
    // descending columns.
    if (dialog.IsCalculated())
      AddIndex(dialog.IndexName(), dialog.GetExpression(), static_cast<uint8_t>(unique | ixExpression), "");
    else
      AddIndex(dialog.IndexName(), dialog.GetFieldList(0), unique, DescendingNames(dialog.GetFieldList(1)));
  } catch (const std::exception& e) {
    QelMessageBox(this, MessageOf(e), windowTitle(), mbOK, miError);
    return false;
  }
  return true;
}

void TIndexManagerFrm::NewIndexActExecute() {
  if (table_ == nullptr) return;
  setEnabled(false);
  TIndexDefinition dialog(this);
  PrepareDialog(dialog);
  // A failed index shows the dialog again with its entries.
  while (QelExecDialog(dialog) == QDialog::Accepted) {
    // The capacity is a property of the table and no argument of AddIndex, so it has to be set
    // before each attempt.
    table_->Capacity = dialog.GetCapacity();
    if (AddFromDialog(dialog)) break;
  }
  RefreshList();
  setEnabled(true);
}

// A change is a drop followed by a new build. What is needed to restore the old index is therefore
// copied before the dialog opens.
void TIndexManagerFrm::EditIndexActExecute() {
  QTreeWidgetItem* item = list_->currentItem();
  if (table_ == nullptr || item == nullptr) return;
  // A defective index has no definition to load or to restore, so it is not offered for change.
  if (item->text(1).toStdU16String() == kDefectIndexDisplay) return;
  const std::string oldName = SelectedName();
  TIndexDef* stored = table_->IndexDefs().Find(oldName);
  if (stored == nullptr) return;
  // A copy, since the drop and the refresh can change the list that stored points into.
  const TIndexDef kept = *stored;
  const std::string keptDescending = DescendingFields(*table_, oldName);
  setEnabled(false);
  TIndexDefinition dialog(this);
  PrepareDialog(dialog);
  dialog.LoadIndex(oldName, keptDescending);
  // Accepting without a change drops nothing and spares the rebuild.
  if (QelExecDialog(dialog) == QDialog::Accepted && dialog.IsChanged()) {
    bool dropped = false;
    try {
      table_->DropIndex(oldName);
      dropped = true;
    } catch (const std::exception& e) {
      QelMessageBox(this, MessageOf(e), windowTitle(), mbOK, miError);
    }
    // If the drop failed, no build is tried.
    if (dropped && !AddFromDialog(dialog)) {
      // The old definition comes back: a refused change keeps the index.
      try {
        const bool expression = (kept.Options & ixExpression) != 0;
        std::string expressionText = kept.Expression;
        // A stored expression can come wrapped in parentheses: "(Upper(Name))" goes back as
        // "Upper(Name)". The size is tested first because front() needs a non-empty string.
        if (expression && expressionText.size() >= 2 && expressionText.front() == '(' && expressionText.back() == ')')
          expressionText = expressionText.substr(1, expressionText.size() - 2);
        AddIndex(kept.Name, expression ? expressionText : kept.Fields,
                 static_cast<uint8_t>(kept.Options & (ixUnique | ixExpression)), expression ? "" : keptDescending);
      } catch (const std::exception& e) {
        QelMessageBox(this, MessageOf(e), windowTitle(), mbOK, miError);
      }
    }
    RefreshList();
  }
  setEnabled(true);
}

// Shows its own failure and returns normally, so a run over several indexes can go on.
bool TIndexManagerFrm::Repair(const std::string& name) {
  auto saved = table_->OnProgress;
  InstallProgress();
  statusPanel_->setText(Q(name));
  // Draws at once, before the rebuild holds up the event loop.
  list_->repaint();
  bool ok = true;
  try {
    table_->RegenerateIndexes(name);
  } catch (const std::exception& e) {
    QelMessageBox(this, QStringLiteral("Index %1 kann nicht regeneriert werden\n").arg(Q(name)) + MessageOf(e),
                  windowTitle(), mbOK, miError);
    ok = false;
  }
  table_->OnProgress = saved;
  return ok;
}

void TIndexManagerFrm::RepairActExecute() {
  if (table_ == nullptr || list_->currentItem() == nullptr) return;
  setEnabled(false);
  Repair(SelectedName());
  RefreshList();
  setEnabled(true);
}

void TIndexManagerFrm::RepairAllActExecute() {
  if (table_ == nullptr) return;
  setEnabled(false);
  // Copied up front, so the work does not depend on the rows, which only show how far it has got.
  std::vector<std::string> names;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) names.push_back(list_->topLevelItem(i)->text(0).toUtf8().toStdString());
  for (size_t i = 0; i < names.size(); ++i) {
    if (static_cast<int>(i) < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(static_cast<int>(i)));
    // The result is ignored on purpose: one index that fails does not stop the rest.
    Repair(names[i]);
  }
  RefreshList();
  // Has to follow RefreshList, whose selection of the first row writes that index's name here.
  statusPanel_->setText(QStringLiteral("Fertig"));
  progressBar_->setValue(0);
  setEnabled(true);
}

void TIndexManagerFrm::DeleteActExecute() {
  if (table_ == nullptr || list_->currentItem() == nullptr) return;
  const std::string name = SelectedName();
  setEnabled(false);
  if (QelMessageBox(this, QStringLiteral("Der Index %1 wird gelöscht.\r\nSind Sie sicher?").arg(Q(name)), windowTitle(),
                    mbOKCancel, miInformation) == idOK) {
    try {
      table_->DropIndex(name);
    } catch (const EVorlaneDBError& e) {
      QelMessageBox(this, QStringLiteral("Index %1 kann nicht gelöscht werden:").arg(Q(name)) + MessageOf(e),
                    windowTitle(), mbOK, miError);
    }
    // Runs after a failed drop too, so the list shows what the table really has.
    RefreshList();
  }
  setEnabled(true);
}
