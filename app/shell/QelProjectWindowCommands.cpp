// The project window's element commands: adding table and element files,
// new tables and elements from their templates, removing items (and their
// files), the project's passwords and the database explorer.
//
// Invariants: the table nodes stand in the project's table order, each
// element node under its table in the table's element order; every
// command that changes the project sets modified and raises the changing
// event before and the changed event after the change.
#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/forms/model/QelGeneratedForms.h"
#include "app/forms/model/QelMask.h"
#include "app/shell/QelDatabaseExplorer.h"
#include "app/shell/QelInputDialog.h"
#include "app/shell/QelListBoxDialog.h"
#include "app/shell/QelProjectImages.h"
#include "app/shell/QelProjectPasswordsDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelElementTemplates.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelProjectProperties.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelFileFilter.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "components/database/VlnDatabase.h"
#include "foundation/hvCodePage.h"

namespace {

// Builds the window's actions, tool bar and context menu and carries out what they trigger, down
// to the project, the tree and the disk. The add and new commands get a path from a dialog or
// list, and AddTable or AddElementFile turns it into a project object with its tree node; removals
// go through RemoveElement. The frame takes part through callbacks, which are tested before use
// because they may be unset. Nodes hold plain pointers to project objects, so tree and project
// have to change together. Paths are kept as ANSI strings and converted to UTF-8 for file access.
struct ActionInfo {
  // Becomes the action's object name, the key by which Action() finds it.
  const char* name;
  const char* caption;
  // Serves as both status tip and tool tip.
  const char* hint;
  int image;  // in the window's picture list; -1 none
};

// The names are repeated as literals in BuildActions and UpdateActions, so a spelling changed
// here, "ActNewFormEmtpy" included, has to change there too. A new row gets its QAction from the
// loop in BuildActions but still needs a handler and a place in a menu.
const ActionInfo kActions[] = {
    {"ActOpen", "&Ausführen", "Öffnen", 16},
    {"ActDesign", "&Entwerfen", "Entwerfen", 12},
    {"ActTreeFullExpand", "Alles aufklappen", "alle Projektelemente aufklappen", 13},
    {"ActTreeFullCollapse", "Alles zuklappen", "alle Projektelemente zuklappen", 14},
    {"ActNewTable", "&Tabelle...", "neue Tabelle hinzufügen", 1},
    {"ActNewForm", "Mit allen &Feldern", "neues Formular hinzufügen", -1},
    {"ActNewFormEmtpy", "&Leeres Formular", "neues leeres Formular hinzufügen", -1},
    {"ActNewModule", "&Modul...", "neues Modul hinzufügen", 6},
    {"ActNewJob", "&Datenbankjob...", "neuen Datenbank-Job hinzufügen", 9},
    {"ActNewReport", "&Bericht...", "neuen Bericht hinzufügen", 3},
    {"ActAddTable", "&Tabelle...", "existierende Tabelle hinzufügen", 1},
    {"ActAddForm", "&Formular...", "existierendes Formular hinzufügen", 2},
    {"ActAddModule", "&Modul...", "existierendes Modul hinzufügen", 6},
    {"ActAddJob", "&Datenbankjob...", "existierenden Datenbank-Job hinzufügen", 9},
    {"ActAddReport", "&Bericht...", "existierenden Bericht hinzufügen", 3},
    {"ActAddRelationTable", "Re&lationstabelle...", "existierende Relationstabelle hinzufügen", 1},
    {"ActDelete", "Ent&fernen", "Entfernen", 15},
    {"ActFileDelete", "Datei l&öschen", "Projektelement endgültig löschen", 20},
    {"ActProjectPasswords", "&Projekt-Passwörter...", "Master- und Administrator-Passwörter festlegen", -1},
    {"ActViewDBExplorer", "&Datenbank-Explorer anzeigen...", "", 19},
    {"ActCut", "&Ausschneiden", "", -1},
    {"ActCopy", "&Kopieren", "", -1},
    {"ActPaste", "&Einfügen", "", -1},
};

void Inform(QWidget* parent, const QString& text) {
  QelMessageBox(parent, text, QStringLiteral("Information"), mbOK, miInformation);
}

// The error_code overload makes an unreadable or malformed path count as "no file" instead of
// throwing. A folder of that name is not a regular file and gives false as well.
bool FileExists(const std::string& ansiPath) {
  std::error_code error;
  return !ansiPath.empty() && std::filesystem::is_regular_file(hvAnsiToUtf8(ansiPath), error);
}

// Raises the file system's error when the file cannot be written.
void WriteFileBytes(const std::string& ansiPath, const std::string& bytes) {
  // Binary mode keeps the template's line ends as they are, and trunc replaces the content of a
  // file that already exists.
  std::ofstream out(hvAnsiToUtf8(ansiPath), std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One test covers both a failed open, where the write was skipped, and a failed write.
  if (!out) throw std::runtime_error("Die Datei " + hvAnsiToUtf8(ansiPath) + " kann nicht geschrieben werden.");
}

// The name under which tables are compared and stored: "C:\Daten\Kunden.dat" gives "Kunden".
std::string BaseName(const std::string& path) { return QelChangeFileExt(QelExtractFileName(path), ""); }

// Compares as Unicode text, so that letters outside ASCII, such as "Ä" and "ä", also match
// regardless of case.
bool SameText(const std::string& a, const std::string& b) {
  return QelAnsiToQString(a).compare(QelAnsiToQString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Creates the actions first, because the shortcuts, handlers, tool bar and menu below all fetch
// them through Action(). The closing UpdateActions sets the first enabled states, so the project
// and tree members must already hold valid values or null.
void TQelProjectWindow::BuildActions() {
  for (const ActionInfo& info : kActions) {
    auto* action = new QAction(QString::fromUtf8(info.caption), this);
    action->setObjectName(QString::fromUtf8(info.name));
    action->setStatusTip(QString::fromUtf8(info.hint));
    action->setToolTip(QString::fromUtf8(info.hint));
    if (info.image >= 0) action->setIcon(QelProjectImage(info.image));
    // Puts the action in the widget's own action list, which is the list Action() searches.
    addAction(action);
  }
  Action("ActOpen")->setShortcut(QKeySequence(Qt::Key_Return));
  Action("ActDesign")->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F9));
  // Only while the tree has the focus (the tree takes them when it is
  // made): Return in the inspector's editor still commits its value.
  for (QAction* action : actions()) action->setShortcutContext(Qt::WidgetShortcut);
  // Connects a named action to a handler. Passing this as context ends the connection with the
  // window, so the lambdas may capture it.
  auto on = [this](const char* name, auto handler) { connect(Action(name), &QAction::triggered, this, handler); };
  on("ActOpen", [this] {
    if (OnOpen) OnOpen();
  });
  on("ActDesign", [this] {
    if (OnDesign) OnDesign();
  });
  on("ActTreeFullExpand", [this] {
    if (tree_ != nullptr) tree_->expandAll();
  });
  on("ActTreeFullCollapse", [this] {
    if (tree_ == nullptr) return;
    tree_->collapseAll();
    // collapseAll also closes the root; opening it again keeps the nodes directly below it in
    // view.
    if (QTreeWidgetItem* root = tree_->topLevelItem(0)) root->setExpanded(true);
  });
  on("ActNewTable", [this] { NewTable(); });
  on("ActNewForm", [this] { NewForm(false); });
  on("ActNewFormEmtpy", [this] { NewForm(true); });
  on("ActNewModule", [this] { NewModule(); });
  on("ActNewJob", [this] { NewJob(); });
  on("ActNewReport", [this] { NewReport(); });
  on("ActAddTable", [this] { AddElementCommand(2); });
  on("ActAddForm", [this] { AddElementCommand(4); });
  on("ActAddModule", [this] { AddElementCommand(5); });
  on("ActAddJob", [this] { AddElementCommand(6); });
  on("ActAddReport", [this] { AddElementCommand(7); });
  on("ActAddRelationTable", [this] { AddElementCommand(8); });
  on("ActDelete", [this] { DeleteSelected(false); });
  on("ActFileDelete", [this] { DeleteSelected(true); });
  on("ActProjectPasswords", [this] { EditPasswords(); });
  on("ActViewDBExplorer", [this] { ShowDatabaseExplorer(); });

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->setIconSize(QSize(20, 20));
  // The panel keeps its width: what does not fit goes behind the
  // tool bar's extension button.
  toolBar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  toolBar_->addAction(Action("ActOpen"));
  toolBar_->addAction(Action("ActDesign"));
  toolBar_->addSeparator();
  toolBar_->addAction(Action("ActTreeFullExpand"));
  toolBar_->addAction(Action("ActTreeFullCollapse"));
  // widgetForAction finds a button only for actions already on the tool bar, so this has to follow
  // the addAction calls above.
  for (const char* name : {"ActOpen", "ActDesign", "ActTreeFullExpand", "ActTreeFullCollapse"})
    toolBar_->widgetForAction(Action(name))->setFixedSize(27, 27);

  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("ContextMenu"));
  contextMenu_->addAction(Action("ActOpen"));
  contextMenu_->addAction(Action("ActDesign"));
  contextMenu_->addSeparator();
  QMenu* fresh = contextMenu_->addMenu(QelProjectImage(18), QStringLiteral("&Neu"));
  fresh->addAction(Action("ActNewTable"));
  QMenu* form = fresh->addMenu(QelProjectImage(2), QStringLiteral("&Formular"));
  form->addAction(Action("ActNewForm"));
  form->addAction(Action("ActNewFormEmtpy"));
  fresh->addAction(Action("ActNewModule"));
  fresh->addAction(Action("ActNewJob"));
  fresh->addAction(Action("ActNewReport"));
  QMenu* add = contextMenu_->addMenu(QelProjectImage(17), QStringLiteral("&Hinzufügen"));
  for (const char* name : {"ActAddTable", "ActAddForm", "ActAddModule", "ActAddJob", "ActAddReport",
                           "ActAddRelationTable"})
    add->addAction(Action(name));
  contextMenu_->addAction(Action("ActDelete"));
  contextMenu_->addAction(Action("ActFileDelete"));
  contextMenu_->addSeparator();
  contextMenu_->addAction(Action("ActProjectPasswords"));
  contextMenu_->addSeparator();
  contextMenu_->addAction(Action("ActViewDBExplorer"));
  contextMenu_->addSeparator();
  contextMenu_->addAction(Action("ActTreeFullExpand"));
  contextMenu_->addAction(Action("ActTreeFullCollapse"));
  // The states are computed anew each time the menu opens, so a change of selection, project or
  // lock since the last call is taken into account.
  connect(contextMenu_, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  UpdateActions();
}

// Searches the actions by object name and returns null for an unknown one. The callers here use
// the result unchecked, which holds as long as their names stand in kActions and BuildActions has
// run.
QAction* TQelProjectWindow::Action(const char* name) const {
  for (QAction* action : actions())
    if (action->objectName() == QLatin1String(name)) return action;
  return nullptr;
}

// Type 3 stands for the table commands here and needs only an unlocked project. Types 4 to 7 also
// need a selected table to belong to: with the project node selected, type 5 gives false.
bool TQelProjectWindow::CanAddElement(int type) const {
  if (project_ == nullptr) return false;
  if (type == 3) return !locked_;
  if (type >= 4 && type <= 7) return !locked_ && GetSelectedTableIndex() >= 0;
  return true;
}

void TQelProjectWindow::UpdateActions() {
  QTreeWidgetItem* node = GetSelectedNode();
  const bool shown = project_ != nullptr;
  // -1 means no selection and matches no node type.
  const int type = node != nullptr ? GetNodeType(node) : -1;
  const bool editable = shown && !locked_;
  // The project and the data model cannot be removed. A selected data node (type 3) can, and takes
  // its whole table with it.
  Action("ActDelete")->setEnabled(editable && node != nullptr && type != 0 && type != 1);
  // Reads the state set on the line before, so the order matters. Tables (2 and 3) are left out
  // because their files are not deleted from here.
  Action("ActFileDelete")->setEnabled(Action("ActDelete")->isEnabled() && type != 2 && type != 3);
  // Above 2 lie the data node, the elements and the form-bound module; project, data model and
  // table node have nothing to design.
  Action("ActDesign")->setEnabled(editable && node != nullptr && type > 2);
  Action("ActOpen")->setEnabled(shown && node != nullptr && type != 1 && type != 2);
  Action("ActProjectPasswords")->setEnabled(editable);
  for (const char* name : {"ActTreeFullExpand", "ActTreeFullCollapse", "ActViewDBExplorer"})
    Action(name)->setEnabled(shown);
  for (const char* name : {"ActAddTable", "ActAddRelationTable", "ActNewTable"}) Action(name)->setEnabled(CanAddElement(3));
  Action("ActNewForm")->setEnabled(CanAddElement(4));
  Action("ActNewFormEmtpy")->setEnabled(CanAddElement(4));
  Action("ActAddForm")->setEnabled(CanAddElement(4));
  Action("ActNewModule")->setEnabled(CanAddElement(5));
  Action("ActAddModule")->setEnabled(CanAddElement(5));
  Action("ActNewJob")->setEnabled(CanAddElement(6));
  Action("ActAddJob")->setEnabled(CanAddElement(6));
  Action("ActNewReport")->setEnabled(CanAddElement(7));
  Action("ActAddReport")->setEnabled(CanAddElement(7));
  for (const char* name : {"ActCut", "ActCopy", "ActPaste"}) Action(name)->setEnabled(false);
}

void TQelProjectWindow::TellSelectTableFirst() {
  Inform(this, QStringLiteral("Selektieren Sie erst die Tabelle, der das neue Element zugeordnet werden soll."));
}

// Returns the chosen path as ANSI text. The folder is remembered only after a choice, so a
// cancelled dialog leaves the next starting folder unchanged.
std::string TQelProjectWindow::ChooseOpenFile(const QString& title, const QString& filter) {
  QFileDialog dialog(this, title, openFolder_);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QelQtFileFilter(filter));
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  const QString file = dialog.selectedFiles().front();
  openFolder_ = QFileInfo(file).absolutePath();
  return QelQStringToAnsi(file);
}

std::string TQelProjectWindow::ChooseSaveFile(const QString& filter, const QString& suffix, const QString& suggested) {
  QFileDialog dialog(this, QString(), saveFolder_);
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QelQtFileFilter(filter));
  // Completes a name typed without an extension; later steps tell the kind of an element file by
  // its path.
  dialog.setDefaultSuffix(suffix);
  dialog.selectFile(suggested);
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  const QString file = dialog.selectedFiles().front();
  saveFolder_ = QFileInfo(file).absolutePath();
  return QelQStringToAnsi(file);
}

void TQelProjectWindow::AddExistingElement() {
  const std::string file = ChooseOpenFile(
      QStringLiteral("Zum Projekt hinzufügen"),
      QStringLiteral("Tabelle (*.dat)|*.dat|Formular (*.frm)|*.frm|Modul (*.mod)|*.mod|Datenbankjob (*.job)|*.job|"
                     "Bericht (*.ber)|*.ber"));
  if (file.empty()) return;
  // The extension alone decides, whatever its case: "KUNDEN.DAT" is added as a table, and other
  // files go on as elements of the selected table.
  if (SameText(QelExtractFileExt(file), ".dat")) AddTable(file, false);
  else AddElementFile(file);
}

// Element kinds go straight to a file dialog. Tables (2) and relation tables (8) may first be
// offered from the database's own list, and then share the check for duplicate names.
void TQelProjectWindow::AddElementCommand(int kind) {
  if (project_ == nullptr) return;
  if (kind >= 4 && kind <= 7) {
    // Asked before the file dialog opens, so that nobody picks a file that cannot be assigned.
    // AddElementFile tests it again for its other callers.
    if (GetSelectedTable() == nullptr) {
      TellSelectTableFirst();
      return;
    }
    const std::string file = ChooseOpenFile(QString(), QelAnsiToQString(QelElementFilter(kind)));
    if (!file.empty()) AddElementFile(file);
    return;
  }
  const bool relation = kind == 8;
  if (relation &&
      QelMessageBox(this,
                    QStringLiteral("Relationstabellen im Projekt sind nur für fortgeschrittene Anwender gedacht, da "
                                   "die Daten durch unsachgemäße Bearbeitung Schaden nehmen können."),
                    QStringLiteral("Information"), mbOKCancel, miInformation) != idOK)
    return;
  std::string path;
  // Stays true unless a table is picked from the list, so other database types and the
  // "<Durchsuchen>" row both lead to the file dialog.
  bool browse = true;
  if (database_ != nullptr && database_->DatabaseType() == dbtSingleFile) {
    TQelListBoxDialog& dialog = ListDialog();
    // ListDialog returns the same dialog every time, so the entries of the previous call have to
    // go first.
    dialog.ListBox()->clear();
    dialog.ListBox()->addItem(QStringLiteral("<Durchsuchen>"));
    std::vector<std::string> names;
    database_->GetTableNames(names);
    // Keeps the names whose being a ".rel" file agrees with the command: for relation tables only
    // those, for ordinary tables only the others.
    for (const std::string& name : names)
      if (SameText(QelExtractFileExt(name), ".rel") == relation) dialog.ListBox()->addItem(QelAnsiToQString(name));
    dialog.ListBox()->setCurrentRow(0);
    dialog.setWindowTitle(QStringLiteral("Tabelle hinzufügen"));
    if (QelExecDialog(dialog) != QDialog::Accepted) return;
    const int row = dialog.ListBox()->currentRow();
    if (row > 0) {
      // A table inside a single-file database is written as a backslash and its name, for example
      // "\Kunden.dat"; NewTable builds its paths the same way. Row 0 is the browse entry, so real
      // tables start at row 1.
      path = "\\" + QelQStringToAnsi(dialog.ListBox()->item(row)->text());
      browse = false;
    }
  }
  if (browse)
    path = ChooseOpenFile(QString(), relation ? QStringLiteral("VorlaneDB Relationen-Tabelle (*.rel) |*.rel")
                                              : QStringLiteral("VorlaneDB Tabelle (*.dat)|*.dat"));
  if (path.empty()) return;
  // Compares base names, not paths: with "Kunden" in the project, a "Kunden.dat" from another
  // folder is turned down too.
  if (project_->FindFamilyByName(BaseName(path)) != nullptr) {
    Inform(this, QStringLiteral("Eine Tabelle mit diesem Namen ist bereits im Projekt enthalten: '%1'")
                     .arg(QelAnsiToQString(path)));
    return;
  }
  AddTable(path, false);
}

// Adds an existing file to the selected table: it turns down a file the project already has,
// creates the object for the file's kind, names it, and then adds object and node between the two
// events. NewElement ends here as well, after writing its file.
void TQelProjectWindow::AddElementFile(const std::string& path) {
  if (project_ == nullptr) return;
  TQelProjectFamily* family = GetSelectedTable();
  QTreeWidgetItem* tableNode = GetTableNode(GetSelectedNode());
  if (family == nullptr || tableNode == nullptr) {
    TellSelectTableFirst();
    return;
  }
  if (TQelProjectElement* present = project_->FindElementByFileName(path)) {
    Inform(this, QStringLiteral("Die Datei\n\r\n\r%1\n\r\n\rist bereits als %2 im Projekt enthalten und kann nicht ein "
                                "zweitesmal hinzugefügt werden.")
                     .arg(QelAnsiToQString(path), QelAnsiToQString(present->GetCompleteName())));
    return;
  }
  std::unique_ptr<TQelProjectElement> element;
  const int kind = QelElementKindOfFile(path);
  switch (kind) {
    case 4: element = std::make_unique<TQelProjectForm>(family); break;
    case 5: element = std::make_unique<TQelProjectModule>(family); break;
    case 6: element = std::make_unique<TQelProjectJob>(family); break;
    case 7: element = std::make_unique<TQelProjectReport>(family); break;
    // Thrown before anything was changed or announced; it is not caught here and reaches the
    // caller.
    default: throw std::runtime_error("Unknown file type for QEL project element");
  }
  // The name has to be set before the form's module name and the complete name below are derived
  // from it.
  element->Name = QelFreeElementName(*project_, family->Name, path);
  element->FileName = path;
  if (auto* form = dynamic_cast<TQelProjectForm*>(element.get())) {
    TQelProjectModule& module = form->GetModule();
    // A form named "Adressen" gets the module name "Modul_Adressen"; a name already set is kept.
    if (module.Name.empty()) module.Name = "Modul_" + form->Name;
    if (!QelIsModuleFile(module.FileName)) module.FileName = QelDefaultFormModuleFile(path);
    // The default file set one line above survives only if it exists. A form without a module file
    // therefore enters the project with an empty file name, and CreateFormModule can supply one
    // later.
    if (!FileExists(module.FileName)) module.FileName.clear();
  }
  // Taken once, so that both events carry the same name.
  const std::string name = element->GetCompleteName();
  if (OnProjectChanging) OnProjectChanging(name, kind);
  // The unique_ptr is empty after the move below, so the node gets the object through this
  // reference.
  TQelProjectElement& added = *element;
  family->AddElement(std::move(element));
  QTreeWidgetItem* node = AddElementNode(tableNode, added);
  // Makes the new element the selection, which NewElement relies on when it asks the frame to
  // design the selected item.
  tree_->setCurrentItem(node);
  modified_ = true;
  if (OnProjectChanged) OnProjectChanged(name, kind);
}

// Offers a new table to the frame and, if it is taken, adds it to the project with two nodes: the
// table and its data node below. Without a project or an OnAddTable handler nothing happens.
void TQelProjectWindow::AddTable(const std::string& path, bool design) {
  if (project_ == nullptr || !OnAddTable) return;
  try {
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = BaseName(path);
    family->FileName = path;
    family->SetRights(trAppend | trEdit | trDelete | trIndex);
    bool added = false;
    // The frame sees the table before the project owns it. If it leaves added false, the object is
    // dropped on return, with no event raised and modified untouched.
    OnAddTable(*family, added, design);
    if (!added) return;
    if (OnProjectChanging) OnProjectChanging(family->FileName, 2);
    // Taken before the move, because family is empty afterwards while the nodes and the last event
    // still need the table.
    TQelProjectFamily& table = *family;
    project_->AddFamily(std::move(family));
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    const QString text = QelAnsiToQString(BaseName(table.FileName));
    auto* node = new QTreeWidgetItem(root, QStringList(text));
    node->setData(0, Qt::UserRole, 2);
    // The node keeps the table's address as a number and does not own it. The data node below
    // stores the same address, so a search by item can meet two nodes for one table.
    node->setData(0, Qt::UserRole + 1, QVariant::fromValue(reinterpret_cast<quintptr>(&table)));
    node->setIcon(0, NodeImage(2));
    auto* data = new QTreeWidgetItem(node, QStringList(text));
    data->setData(0, Qt::UserRole, 3);
    data->setIcon(0, NodeImage(3));
    data->setData(0, Qt::UserRole + 1, QVariant::fromValue(reinterpret_cast<quintptr>(&table)));
    tree_->setCurrentItem(node);
    modified_ = true;
    if (OnProjectChanged) OnProjectChanged(table.FileName, 2);
  } catch (const std::exception& e) {
    QelMessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Fehler"), mbOK, miWarning);
  }
}

void TQelProjectWindow::NewForm(bool empty) { NewElement(4, empty); }

// Writes a new file from the template of its kind, adds it through AddElementFile and then asks
// the frame to design it. For forms, empty chooses between a blank form and one with the table's
// fields; the other kinds ignore it.
void TQelProjectWindow::NewElement(int kind, bool empty) {
  if (project_ == nullptr) return;
  TQelProjectFamily* family = GetSelectedTable();
  if (family == nullptr) {
    TellSelectTableFirst();
    return;
  }
  const QString word = QelAnsiToQString(QelElementWord(kind));
  const QString extension = QelAnsiToQString(QelElementExtension(kind));
  const QString suggested = QelAnsiToQString(family->Name) + QLatin1Char('-') + word + QLatin1Char('.') + extension;
  std::string file;
  // Asks again until the name is free in the project or the dialog is cancelled. Nothing is
  // written before that.
  for (;;) {
    file = ChooseSaveFile(QelAnsiToQString(QelElementFilter(kind)), extension, suggested);
    if (file.empty()) return;
    if (project_->FindElementByName(BaseName(file)) == nullptr) break;
    Inform(this, QStringLiteral("Es existiert bereits ein Projektelement mit diesem Namen. Geben Sie bitte einen "
                                "eindeutigen Bezeichner an."));
  }
  switch (kind) {
    case 5:
      WriteFileBytes(file, QelModuleTemplate(family->Name));
      break;
    case 6:
      WriteFileBytes(file, QelJobTemplate(family->Name, QelQStringToAnsi(QCoreApplication::applicationDirPath())));
      break;
    case 7:
      WriteFileBytes(file, QelNewReportBytes());
      break;
    default: {
      TQelMask mask;
      if (empty) {
        // Without field definitions the form is created blank.
        CreateDefaultForm(mask, nullptr);
      } else {
        // OnGetTable expects the file name without its folder.
        const std::string tableFile = QelExtractFileName(family->FileName);
        std::unique_ptr<TQelTableComponent> table = OnGetTable ? OnGetTable(tableFile) : nullptr;
        // Covers both a missing handler and a table the frame could not supply; no form file has
        // been written at this point.
        if (!table) {
          Inform(this, QStringLiteral("Die Tabelle %1 kann nicht geöffnet werden.").arg(QelAnsiToQString(tableFile)));
          return;
        }
        // Has to come before CreateDefaultForm, which builds the form from these definitions.
        table->UpdateFieldDefs();
        CreateDefaultForm(mask, &table->FieldDefsVln());
      }
      TQelFormFile::Save(hvAnsiToUtf8(file), mask);
      break;
    }
  }
  // Nothing is added to the project unless the file is really on disk.
  if (!FileExists(file)) return;
  AddElementFile(file);
  if (OnDesign) OnDesign();
}

// Asks for a name or file, offers to overwrite a table that already exists and hands the path to
// AddTable for designing. The loop starts over whenever the answer cannot be used; cancelling ends
// it.
void TQelProjectWindow::NewTable() {
  if (project_ == nullptr) return;
  const bool singleFile = database_ != nullptr && database_->DatabaseType() == dbtSingleFile;
  for (;;) {
    std::string path;
    if (singleFile) {
      TQelInputDialog input(this);
      QString text;
      if (!input.Execute(QStringLiteral("Neue Tabelle anlegen"), QStringLiteral("Namen für Tabelle festlegen"), text,
                         false))
        return;
      // An empty input leaves just the backslash, which the tests below treat as no name, ending
      // the command without touching the database.
      path = "\\" + QelQStringToAnsi(text);
    } else {
      path = ChooseSaveFile(QStringLiteral("VorlaneDB Tabelle (*.dat)|*.dat"), QStringLiteral("dat"),
                            QStringLiteral("*.dat"));
      if (path.empty()) return;
    }
    if (database_ != nullptr && path != "\\") {
      VlnDataSet::TVlnTable table;
      table.SetDatabaseName(database_->DatabaseName());
      // The table component takes UTF-8 here, whereas the project keeps the ANSI path.
      table.SetTableName(hvAnsiToUtf8(path));
      bool exists = false;
      try {
        exists = table.Exists();
      } catch (const std::exception&) {
        // A table whose existence cannot be determined counts as missing, so the command goes on
        // without the overwrite question.
        exists = false;
      }
      if (exists) {
        if (QelMessageBox(this,
                          QStringLiteral("Eine Tabelle mit Namen '%1' existiert bereits. Überschreiben?")
                              .arg(QelAnsiToQString(QelExtractFileName(path))),
                          QStringLiteral("Warnung"), mbYesNo, miWarning) != idYes)
          continue;
        try {
          table.DeleteTable();
        } catch (const std::exception& e) {
          QelMessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Fehler"), mbOK, miError);
          // The old table could not be deleted, so another name is asked for after the message.
          continue;
        }
      }
    }
    if (path.empty() || path == "\\") return;
    if (project_->FindFamilyByName(BaseName(path)) != nullptr) {
      Inform(this, QStringLiteral("Eine Tabelle mit diesem Namen ist bereits im Projekt enthalten: '%1'")
                       .arg(QelAnsiToQString(path)));
      continue;
    }
    // True for design: the frame is to design the table before it takes it.
    AddTable(path, true);
    return;
  }
}

void TQelProjectWindow::CreateFormModule(TQelProjectForm& form) {
  TQelProjectModule& module = form.GetModule();
  if (!QelIsModuleFile(module.FileName)) module.FileName = QelDefaultFormModuleFile(form.FileName);
  // An existing module file is left as it is, so code already written there is not replaced by the
  // template.
  if (FileExists(module.FileName)) return;
  WriteFileBytes(module.FileName, QelFormModuleTemplate(form.Name));
  modified_ = true;
}

// Works in a fixed order: find the item, ask the frame, announce the removal, then take away
// object and node. Up to the refusal message nothing has changed, so false means the project is as
// before.
bool TQelProjectWindow::RemoveElement(const std::string& name, int type) {
  if (project_ == nullptr) return false;
  const bool isTable = type == 2 || type == 3;
  // For types 2 and 3 alike the name is a table's, since the data node stands for its table; other
  // types are looked up as elements.
  TQelProjectFamily* family = isTable ? project_->FindFamilyByName(name) : nullptr;
  TQelProjectElement* element = isTable ? nullptr : project_->FindElementByName(name);
  if (family == nullptr && element == nullptr) return false;
  bool allowed = true;
  std::string refused = name;
  // A table's elements go by their complete names, as the frame finds
  // their windows by them.
  if (OnCanRemoveElement) {
    OnCanRemoveElement(name, allowed, type);
    if (allowed && family != nullptr) {
      // One refusal among the elements keeps the whole table. The loop stops at it, and the
      // message names that element instead of the table.
      for (int e = 0; e < family->GetElementCount() && allowed; ++e) {
        TQelProjectElement& child = family->GetElement(e);
        OnCanRemoveElement(child.GetCompleteName(), allowed, GetElementNodeType(child));
        if (!allowed) refused = child.GetCompleteName();
      }
    }
  }
  if (!allowed) {
    Inform(this, QStringLiteral("Projektelement '%1' kann nicht aus dem Projekt entfernt werden.")
                     .arg(QelAnsiToQString(refused)));
    return false;
  }
  if (OnRemoveElement) {
    if (family != nullptr) {
      // The elements are announced while the family still exists, since their names and types are
      // read from it.
      for (int e = 0; e < family->GetElementCount(); ++e)
        OnRemoveElement(family->GetElement(e).GetCompleteName(), GetElementNodeType(family->GetElement(e)));
      // The table itself is announced as type 3, even when the call came with type 2.
      OnRemoveElement(name, 3);
    } else {
      OnRemoveElement(name, type);
    }
  }
  if (OnProjectChanging) OnProjectChanging(name, type);
  const void* item = family != nullptr ? static_cast<const void*>(family) : element;
  // Looked up before the removal, while the item's address is still valid as a search key.
  QTreeWidgetItem* node = FindNodeByItem(item);
  // The inspector shows nothing of what goes.
  inspector_->SetObjects({});
  inspected_.reset();
  if (family != nullptr) {
    // The table's node, not its data node, carries the whole subtree.
    while (node != nullptr && GetNodeType(node) != 2) node = node->parent();
    // From here until the node is deleted, the nodes still hold the address of a removed object,
    // so nothing in between may read their item.
    project_->RemoveFamily(family);
  } else {
    element->Family->RemoveElement(element);
  }
  // Deleting a tree item also takes it out of the tree and deletes its children; for a null node
  // this does nothing.
  delete node;
  modified_ = true;
  if (OnProjectChanged) OnProjectChanged(name, type);
  return true;
}

// Checks the selection, asks for confirmation and leaves the removal to RemoveElement. The file is
// deleted only after that succeeded, so a refusal by the frame keeps it.
void TQelProjectWindow::DeleteSelected(bool deleteFile) {
  QTreeWidgetItem* node = GetSelectedNode();
  if (node == nullptr || locked_) return;
  const int type = GetNodeType(node);
  if (type == 0 || type == 1 || type == 9) {
    Inform(this, type == 0   ? QStringLiteral("Das Datenmodell kann nicht entfernt werden")
                 : type == 1 ? QStringLiteral("Das Projekt kann nicht entfernt werden")
                             : QStringLiteral("Formulargebundene Module können nicht entfernt werden"));
    return;
  }
  // Only files of elements are deleted; for a table or its data node the command ends without a
  // question.
  if (deleteFile && (type == 2 || type == 3)) return;
  const QString question = deleteFile
                               ? QStringLiteral("Projektelement '%1' aus dem Projekt entfernen und endgültig löschen?")
                               : QStringLiteral("Projektelement '%1' aus dem Projekt entfernen?");
  if (QelMessageBox(this, question.arg(GetNodeQualifiedName(node)), QStringLiteral("Bestätigen"), mbYesNo,
                    miQuestion) != idYes)
    return;
  // The events carry the plain name.
  if (QTreeWidgetItem* table = GetTableNode(node)) SetAvailable(table, true);
  SetAvailable(node, true);
  // Read after the " (nicht verfügbar)" suffix is gone from both nodes. RemoveElement searches the
  // project by this name, and the suffix belongs to the node's text only.
  const QString name = GetNodeQualifiedName(node);
  std::string file;
  // Copied now because RemoveElement takes the element out of the project. The cast holds because
  // types 0 to 3 and 9 have already returned when deleteFile is set.
  if (deleteFile) file = static_cast<TQelProjectElement*>(GetNodeItem(node))->FileName;
  if (RemoveElement(QelQStringToAnsi(name), type) && deleteFile && !file.empty()) {
    std::error_code error;
    // remove also returns false for a file that was not there, so that case shows the message too.
    if (!std::filesystem::remove(hvAnsiToUtf8(file), error))
      QelMessageBox(this, QStringLiteral("Die Datei '%1' kann nicht gelöscht werden.").arg(QelAnsiToQString(file)),
                    QStringLiteral("Fehler"), mbOK, miError);
  }
}

void TQelProjectWindow::EditPasswords() {
  if (project_ == nullptr) return;
  TQelProjectPasswordsDialog dialog(this);
  dialog.MasterOnly = false;
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  const std::string admin = dialog.GetAdminPassword();
  // The administrator password is set and reported only when it differs, independently of the
  // master password below.
  if (admin != project_->GetAdminPassword()) {
    project_->SetAdminPassword(admin);
    Inform(this, admin.empty() ? QStringLiteral("Das Administrator-Passwort wurde aufgehoben.")
                               : QStringLiteral("Das Projekt ist nun durch das Administrator-Passwort gesperrt."));
  }
  const std::string master = dialog.GetMasterPassword();
  const auto key = static_cast<uint32_t>(dialog.GetMasterKey());
  // Password and key count together: the same password with another key is a change.
  if (master == project_->GetMasterPassword() && key == project_->MasterKey) {
    modified_ = true;
    return;
  }
  project_->SetMasterPassword(master, key);
  // The master password counts as lifted only when both parts are empty: an empty password with
  // key 5 reports a change, with key 0 a removal.
  Inform(this, !master.empty() || key != 0 ? QStringLiteral("Das Master-Passwort wurde geändert.")
                                           : QStringLiteral("Das Master-Passwort wurde aufgehoben."));
  modified_ = true;
}

// Made on first use and owned by the window as its parent. Callers share the one dialog and have
// to fill its list anew.
TQelListBoxDialog& TQelProjectWindow::ListDialog() {
  if (listDialog_ == nullptr) listDialog_ = new TQelListBoxDialog(this);
  return *listDialog_;
}

void TQelProjectWindow::ShowDatabaseExplorer() {
  if (project_ == nullptr) return;
  if (explorer_ == nullptr) {
    explorer_ = new TQelDatabaseExplorer(this);
    // Although a child of this window, the explorer becomes a separate tool window instead of
    // being drawn inside the panel.
    explorer_->setWindowFlag(Qt::Tool);
  }
  // Collected anew on each call, so the explorer gets the tables open at that moment; without a
  // handler the list is empty.
  std::vector<VlnDataSet::TVlnTable*> tables;
  if (OnGetOpenTables)
    for (TQelTableComponent* table : OnGetOpenTables()) tables.push_back(table);
  explorer_->SetTables(tables);
  const QString table = GetNodeTableName(GetSelectedNode());
  // Comes after SetTables, so that the choice is made among the new tables. With no table name for
  // the selected node, no table is chosen here.
  if (!table.isEmpty()) explorer_->SelectTable(QelQStringToAnsi(table));
  explorer_->show();
  explorer_->raise();
}
