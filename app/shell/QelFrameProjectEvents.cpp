// The frame's answers to the project window's structural events: an
// element renamed, removed or given another file, a table added.
//
// Invariants: the windows and the saved placements of the per-user
// configuration follow an element's name; a table component whose file
// could not be changed is open on its old file again before the failure
// passes on, so that the project and the component agree.
#include <QDialog>
#include <QMdiSubWindow>
#include <QTreeWidget>

#include <sys/stat.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <string>

#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelDataModelWindows.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/QelTableDesigns.h"
#include "app/shell/model/QelFormConfiguration.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "components/database/VlnDatabase.h"
#include "foundation/hvCodePage.h"

namespace {

bool IsTableKind(int32_t kind) { return kind == 2 || kind == 3; }

// A table's windows and those of its elements carry the table's name or a
// name beginning with it and ".".
bool BelongsToTable(const std::string& elementName, const std::string& table) {
  // The "." keeps similar names apart: for table "Kunden" the element "Kunden.Liste" belongs to
  // it, "Kunden2" does not. Both names are folded first, so the comparison does not depend on how
  // they were typed.
  const std::string folded = QelFoldText(elementName), name = QelFoldText(table);
  return folded == name || folded.rfind(name + ".", 0) == 0;
}

}  // namespace

// Moves the saved entries of an element to its new name; an empty new name deletes them instead,
// which is how ProjectWindowRemoveElement uses it. If the configuration cannot be loaded, nothing
// is written.
void TQelFrame::RenameConfigurationEntries(const std::string& oldName, const std::string& newName, int32_t kind) {
  const std::string file = GetUserDataFileName(ProjectFileName, ".cfg");
  TQelUIConfiguration config;
  if (TQelConfigurationFile::Load(file, config) != TQelConfigurationLoad::Loaded) return;
  bool changed = false;
  // An element can have an entry under either value of the editor flag, so both are gone through.
  // The file is saved once at the end, and then just if one of them was found.
  for (uint8_t editor = 0; editor <= 1; ++editor) {
    if (newName.empty()) {
      if (config.Find(oldName, kind, editor) == nullptr) continue;
      config.Remove(oldName, kind, editor);
      changed = true;
    } else if (TQelFormConfiguration* entry = config.Find(oldName, kind, editor)) {
      entry->Name = newName;
      changed = true;
    }
  }
  if (changed) TQelConfigurationFile::Save(file, config);
}

void TQelFrame::ProjectWindowRenameElement(const std::string& oldName, const std::string& newName, int32_t kind) {
  // Kind 1 touches nothing but the frame's title.
  if (kind == 1) {
    UpdateTitle(newName);
    return;
  }
  // Kinds 4 to 7 and 9 go on; tables and kind 8 keep their windows and entries as they are.
  if (kind < 4 || kind > 9 || kind == 8) return;
  for (QWidget* child : Children()) {
    auto* window = qobject_cast<TQelStandardForm*>(child);
    // No break after a hit: the same element can be open for editing and running at once, and both
    // windows must take the new name, since later look-ups go by ElementName.
    if (window == nullptr || window->ElementName != oldName) continue;
    window->ElementName = newName;
    window->setWindowTitle(QelAnsiToQString(newName));
  }
  RenameConfigurationEntries(oldName, newName, kind);
}

// Tables and other elements differ here: a table's windows are really closed in this step, while
// for the others the windows are merely asked and ProjectWindowRemoveElement closes them.
void TQelFrame::ProjectWindowCanRemoveElement(const std::string& name, bool& mayRemove, int32_t kind) {
  if (IsTableKind(kind)) {
    // The table's window and its elements' windows close; forms stay.
    mayRemove = true;
    for (QWidget* child : Children()) {
      auto* window = qobject_cast<TQelStandardForm*>(child);
      if (window == nullptr || window->WindowKind == 4 || !BelongsToTable(window->ElementName, name)) continue;
      // The first window that refuses ends the loop and forbids the removal. Windows closed before
      // it stay closed.
      if (!CloseElementWindow(window)) {
        mayRemove = false;
        return;
      }
    }
    return;
  }
  TQelStandardForm* editor = FindElementWindow(kind, name, true);
  TQelStandardForm* run = FindElementWindow(kind, name, false);
  // A window that is not open has no objection. If the editor refuses, the running window is no
  // longer asked.
  mayRemove = (editor == nullptr || editor->CloseQuery()) && (run == nullptr || run->CloseQuery());
}

void TQelFrame::ProjectWindowRemoveElement(const std::string& name, int32_t kind) {
  CloseElementWindow(FindElementWindow(kind, name, true));
  CloseElementWindow(FindElementWindow(kind, name, false));
  RenameConfigurationEntries(name, std::string(), kind);
  if (!IsTableKind(kind)) return;
  // A table without an open component is finished at this point; the rest deals with the component
  // and the lists that refer to it.
  TQelTableComponent* table = FindOpenTable(name);
  if (table == nullptr) return;
  if (table->Active()) table->Close();
  for (auto it = openTables_.begin(); it != openTables_.end(); ++it) {
    if (it->get() != table) continue;
    // Erasing destroys the component, so the table pointer is dead from here on. It also
    // invalidates the iterator, which is why the loop is left at once.
    openTables_.erase(it);
    break;
  }
  // The assistant's list still holds the plain pointer to the erased component until it is
  // rebuilt.
  UpdateAssistantTables();
}

// Creates the component for a new family, has it designed if wanted, enters it among the open
// tables and opens it. Until it is entered, the local pointer owns it, so an early return or an
// exception discards it.
void TQelFrame::ProjectWindowAddTable(TQelProjectFamily& family, bool& added, bool design) {
  added = false;
  try {
    std::unique_ptr<TQelTableComponent> component = CreateTableComponent(family);
    if (!component) return;
    // A cancelled designer takes the new table back.
    if (design && !DesignTable(*component, true, &family)) return;
    // Set before the opening: a table that fails to open afterwards stays in the project and in
    // openTables_, and an exception is shown here instead of reaching the window.
    added = true;
    // The reference is taken before the move. Moving the unique_ptr hands over ownership but
    // leaves the component at its address, so the reference remains valid below.
    TQelTableComponent& table = *component;
    openTables_.push_back(std::move(component));
    UpdateAssistantTables();
    bool keepReadOnly = false;
    if (projectDb_->DatabaseType() != dbtSingleFile) {
      // A write-protected table file: the user decides whether it stays so.
      // A bare file name lies in the database's folder.
      std::filesystem::path path = hvAnsiToUtf8(table.FileName);
      // With the database in "/data", the file name "Kunden.dat" becomes "/data/Kunden.dat"; an
      // absolute path is used as it stands.
      if (path.is_relative()) path = std::filesystem::path(projectDb_->Location()) / path;
      struct stat info {};
      // The question concerns the owner's write bit. If stat fails, for instance because the file
      // does not exist, nothing is asked and keepReadOnly stays false.
      if (::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
        const std::string text = "Tabelle '" + hvAnsiToUtf8(QelExtractFileName(table.FileName)) +
                                 "' ist schreibgeschützt - Schreibschutz jetzt entfernen?";
        // Yes adds the owner's write bit and leaves the other permissions alone: 0444 becomes
        // 0644. Any other answer has the table opened with keepReadOnly set.
        if (QelMessageBox(this, QString::fromUtf8(text.c_str()), QStringLiteral("Bestätigen"), mbYesNo,
                          miQuestion) == idYes)
          ::chmod(path.c_str(), info.st_mode | S_IWUSR);
        else
          keepReadOnly = true;
      }
    }
    OpenProjectTable(table, family, keepReadOnly);
  } catch (const std::exception& e) {
    QelMessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Fehler"), mbOK, miError);
  }
}

// Other elements just close their windows. A table's component is switched to the new file, and if
// that does not open, it goes back to the old one and the reason is thrown; done is then still
// true, so the caller has to reset it.
void TQelFrame::ProjectWindowChangeFile(const std::string& name, bool& done, const std::string& newFile,
                                        int32_t kind) {
  if (!IsTableKind(kind)) {
    CloseElementWindow(FindElementWindow(kind, name, true));
    CloseElementWindow(FindElementWindow(kind, name, false));
    done = true;
    return;
  }
  TQelTableComponent* table = FindOpenTable(name);
  // Without an open component done keeps the value the caller passed in.
  if (table == nullptr) return;
  done = true;
  for (QWidget* child : Children()) {
    auto* window = qobject_cast<TQelStandardForm*>(child);
    if (window == nullptr || !BelongsToTable(window->ElementName, name)) continue;
    if (!CloseElementWindow(window)) {
      done = false;
      return;
    }
  }
  TQelProjectFamily* family = project_->FindFamilyByName(name);
  // Without a family the table is opened with rights 0 and not exclusively.
  const uint8_t rights = family != nullptr ? static_cast<uint8_t>(family->GetRights()) : 0;
  const bool exclusive = family != nullptr && family->GetExclusive();
  const std::string password = hvWideToAnsi(table->Password);
  // Old file and table name are saved before Close, because the way back needs both after they
  // have been overwritten.
  const std::string oldFile = table->FileName;
  const std::string oldTableName = table->TableName();
  table->Close();
  table->FileName = newFile;
  table->SetTableName(hvAnsiToUtf8(newFile));
  if (table->OpenWithPassword(password, rights, exclusive) == 0) return;
  // The project keeps the old file: so does the component.
  const std::string reason = table->LastError;
  table->FileName = oldFile;
  table->SetTableName(oldTableName);
  table->OpenWithPassword(password, rights, exclusive);
  throw std::runtime_error(reason);
}

void TQelFrame::ProjectWindowProjectChanged() {
  if (objectModel_) objectModel_->RegisterObjectModel();
}

// Counterpart of ProjectWindowProjectChanged: the object model is taken out before the project
// changes and registered again afterwards. Both do nothing without an object model.
void TQelFrame::ProjectWindowProjectChanging() {
  if (objectModel_) objectModel_->UnregisterObjectModel();
}

void TQelFrame::OpenElementWindowOf(const std::string& name, int32_t kind, bool editing) {
  OpenElementWindow(name, kind, editing ? 1 : 0);
}

// Acts on the current node of the project tree, which is why OpenElementByName selects its node
// before calling. Forms and tables get a window; modules, jobs and the elements of kind 7 are run.
void TQelFrame::OpenSelectedElement() {
  QTreeWidgetItem* node = projectWindow_->Tree()->currentItem();
  if (node == nullptr || !project_) return;
  const int kind = TQelProjectWindow::GetNodeType(node);
  const std::string name = QelQStringToAnsi(TQelProjectWindow::GetNodeQualifiedName(node));
  switch (kind) {
    case 1:
    case 2:
      return;
    case 4:
      // The form editor may ask to save first; it stays open.
      if (TQelStandardForm* editor = FindElementWindow(4, name, true))
        if (!editor->CloseQuery()) return;
      OpenElementWindowOf(name, 4, false);
      return;
    case 5:
      // The cast gives null for an unknown name as well as for an element of another type, and
      // then nothing runs.
      if (auto* module = dynamic_cast<TQelProjectModule*>(project_->FindElementByName(name))) RunModule(*module);
      return;
    case 6:
    case 7:
      RunElement(name, nullptr, false, 0);
      return;
    case 9: {
      // A form's module is found through its form, so the name is taken from the parent node and
      // not from the node itself.
      QTreeWidgetItem* parent = node->parent();
      const std::string formName =
          parent != nullptr ? QelQStringToAnsi(TQelProjectWindow::GetNodeQualifiedName(parent)) : "";
      if (auto* form = dynamic_cast<TQelProjectForm*>(project_->FindElementByName(formName))) RunFormModule(*form);
      return;
    }
    default:
      OpenElementWindowOf(name, kind, false);
  }
}

void TQelFrame::DesignSelectedElement() {
  QTreeWidgetItem* node = projectWindow_->Tree()->currentItem();
  if (node == nullptr) return;
  const int kind = TQelProjectWindow::GetNodeType(node);
  if (kind <= 2) return;
  const std::string name = QelQStringToAnsi(TQelProjectWindow::GetNodeQualifiedName(node));
  // Tables have a designer of their own and must be open for it; the kinds above 3 open their
  // window for editing.
  if (kind == 3) {
    if (TQelTableComponent* table = FindOpenTable(name); table != nullptr) DesignTable(*table, false);
    return;
  }
  OpenElementWindowOf(name, kind, true);
}

// Returns true if the designer was completed. Cancelling, an exception and a missing designer all
// give false, which makes ProjectWindowAddTable drop its new component.
bool TQelFrame::DesignTable(TQelTableComponent& table, bool newTable, TQelProjectFamily* family) {
  IQelTableDesigns* designs = QelTableDesigns();
  if (designs == nullptr || project_ == nullptr) return false;
  if (family == nullptr) family = project_->FindFamilyByName(table.GetTableBaseName());
  const std::string name = family != nullptr ? family->Name : std::string();
  // An existing table's windows must close before its structure is changed. A new table skips this
  // step.
  if (!newTable && !CloseTableWindows(name)) return false;
  std::u16string typedKey;
  bool ok = false;
  try {
    ok = designs->DesignTable(this, table, newTable, typedKey);
  } catch (const std::exception& e) {
    QelMessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Fehler"), mbOK, miError);
    return false;
  }
  // An empty typedKey leaves the family's stored password and key untouched.
  if (ok && family != nullptr && !typedKey.empty()) {
    // Only what was typed in this run: the password, and the numeric key
    // after the last ";" when there is one.
    const size_t cut = typedKey.rfind(u';');
    family->SetPassword(hvWideToAnsi(cut == std::u16string::npos ? typedKey : typedKey.substr(0, cut)));
    if (cut != std::u16string::npos) {
      const std::string code = hvWideToAnsi(typedKey.substr(cut + 1));
      char* end = nullptr;
      const unsigned long value = std::strtoul(code.c_str(), &end, 10);
      // The key is taken if the whole rest is a number that fits into 32 bits. With "abc;12x"
      // parsing stops at the "x", so the password becomes "abc" and the key stays as it was.
      if (!code.empty() && end != nullptr && *end == '\0' && value <= 0xFFFFFFFFul)
        family->SetKey(project_->MasterKey, static_cast<uint32_t>(value));
    }
  }
  // The data model window shows the table's columns as they are now.
  if (ok && QelDataModelWindows() != nullptr)
    if (TQelStandardForm* dataModel = FindWindow("Datenmodell", 0, 0))
      QelDataModelWindows()->RefreshTableColumns(*dataModel, table.GetTableBaseName());
  return ok;
}

void TQelFrame::DataModelDesignTable(const std::string& tableName) {
  if (TQelTableComponent* table = FindOpenTable(tableName); table != nullptr) DesignTable(*table, false);
}

void TQelFrame::DataModelShowTableStructure(const std::string& tableName) {
  IQelTableDesigns* designs = QelTableDesigns();
  TQelTableComponent* table = FindOpenTable(tableName);
  if (designs == nullptr || table == nullptr) return;
  try {
    designs->ShowTableStructure(this, *table);
  } catch (const std::exception& e) {
    QelMessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Fehler"), mbOK, miError);
  }
}

// Closes the table's windows, runs the wizard and adds the keyword table it reports to the
// project. An empty name in made means there is nothing to add, even if the wizard succeeded.
bool TQelFrame::FulltextIndexWizard(TQelTableComponent& table) {
  IQelTableDesigns* designs = QelTableDesigns();
  if (designs == nullptr || project_ == nullptr) return false;
  TQelProjectFamily* family = project_->FindFamilyByName(table.GetTableBaseName());
  if (!CloseTableWindows(family != nullptr ? family->Name : std::string())) return false;
  std::string made;
  bool ok = false;
  try {
    ok = designs->FulltextIndexWizard(this, table, made);
  } catch (const std::exception& e) {
    QelMessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Fehler"), mbOK, miError);
    return false;
  }
  if (ok && !made.empty()) {
    // The keyword table lies beside the main table: its file is named the
    // same way, in the same place.
    std::string path = made;
    if (family != nullptr && !family->FileName.empty()) {
      const std::string file = family->FileName;
      const std::string ext = QelExtractFileExt(file);
      // Folder and extension come from the main table: "/data/Kunden.dat" and the name "Woerter"
      // give "/data/Woerter.dat". The folder is what remains after cutting the 10 characters of
      // "Kunden.dat" from the 16 of the path.
      path = file.substr(0, file.size() - QelExtractFileName(file).size()) + made + ext;
    }
    projectWindow_->AddTable(path, false);
  }
  return ok;
}

void TQelFrame::DataModelFulltextIndex(const std::string& tableName) {
  if (TQelTableComponent* table = FindOpenTable(tableName); table != nullptr) FulltextIndexWizard(*table);
}

void TQelFrame::DataModelAddTable(const std::string& tableFile) { projectWindow_->AddTable(tableFile, false); }

// Opens an element as if the user had picked it in the tree, so the same rules per kind apply. A
// name not found under that kind throws, and the caller must be ready for it.
void TQelFrame::OpenElementByName(const std::string& name, int32_t kind) {
  QTreeWidgetItem* node = projectWindow_->FindNodeByName(QelAnsiToQString(name), kind);
  if (node == nullptr)
    throw std::runtime_error("Element \"" + hvAnsiToUtf8(name) + "\" of required type not found.");
  // OpenSelectedElement reads the tree's current item, so the selection has to come first; it
  // stays on this node afterwards.
  projectWindow_->Tree()->setCurrentItem(node);
  OpenSelectedElement();
}
