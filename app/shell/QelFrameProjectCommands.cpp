// The frame's side of the project window's commands (its events installed,
// table components for new forms, renaming a table of the data model) and
// the module editor's look-up behind source positions, debugger lines and
// the project search.
//
// Invariants: a table component whose rename failed is open again under
// its old name before the failure is shown, so that the project and the
// component agree; the object model is registered again however a rename
// ends.
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTreeWidget>

#include <exception>
#include <filesystem>
#include <string>

#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelSourceEditors.h"
#include "app/shell/QelInputDialog.h"
#include "app/shell/QelProjectSearchDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/job/QelJobForm.h"
#include "app/shell/job/QelSourceEditor.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "foundation/hvCodePage.h"

namespace {

// Line and column count from 1; the cursor stays inside the text.
void PlaceCursor(QPlainTextEdit& editor, int line, int column, bool selectLine) {
  QTextBlock block = editor.document()->findBlockByNumber(std::max(line, 1) - 1);
  if (!block.isValid()) block = editor.document()->lastBlock();
  QTextCursor cursor(block);
  // A fresh cursor stands at the start of its block, so keeping the anchor while moving to the end
  // selects the whole line. The column plays no part in this branch.
  if (selectLine) {
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  } else {
    // The block length counts the closing separator, hence the minus 1. For a line "abc" the
    // length is 4: column 2 gives offset 1, column 10 gives min(9, 3) = 3, just behind the "c",
    // and column 0 gives 0. Without the limit the cursor would run into the next line.
    const int offset = std::min(std::max(column, 1) - 1, std::max(block.length() - 1, 0));
    cursor.setPosition(block.position() + offset);
  }
  editor.setTextCursor(cursor);
  editor.ensureCursorVisible();
}

}  // namespace

// The handlers capture the frame itself, so the window must not fire them once the frame is gone.
// Those that answer a question do so through a bool reference, which the window reads after the
// call.
void TQelFrame::ConnectProjectWindow() {
  TQelProjectWindow& window = *projectWindow_;
  window.OnProjectChanging = [this](const std::string&, int) { ProjectWindowProjectChanging(); };
  window.OnProjectChanged = [this](const std::string&, int) { ProjectWindowProjectChanged(); };
  window.OnRenameElement = [this](const std::string& oldName, const std::string& newName, int type) {
    ProjectWindowRenameElement(oldName, newName, type);
  };
  window.OnChangeFile = [this](const std::string& name, bool& allowed, const std::string& file, int type) {
    // The component is open on its old file again: the project keeps it.
    try {
      ProjectWindowChangeFile(name, allowed, file, type);
    } catch (const std::exception& e) {
      // ProjectWindowChangeFile sets its flag to true before it tries the new file, so a throw
      // arrives here with true still in it. It has to be reset, or the project would take over a
      // file that the component could not open.
      allowed = false;
      ApplicationException(QString::fromUtf8(e.what()));
    }
  };
  window.OnCanRemoveElement = [this](const std::string& name, bool& allowed, int type) {
    ProjectWindowCanRemoveElement(name, allowed, type);
  };
  window.OnRemoveElement = [this](const std::string& name, int type) { ProjectWindowRemoveElement(name, type); };
  window.OnAddTable = [this](TQelProjectFamily& table, bool& added, bool design) {
    ProjectWindowAddTable(table, added, design);
  };
  window.OnGetTable = [this](const std::string& tableFile) { return GetTableObject(tableFile); };
  window.OnOpen = [this] { OpenSelectedElement(); };
  window.OnDesign = [this] { DesignSelectedElement(); };
  // The window gets a fresh list of plain pointers while openTables_ keeps the ownership. A
  // pointer is good until ProjectWindowRemoveElement erases its table, so the list should not be
  // kept across a removal.
  window.OnGetOpenTables = [this] {
    std::vector<TQelTableComponent*> tables;
    for (const auto& table : openTables_) tables.push_back(table.get());
    return tables;
  };
}

// Builds a second, independent component that belongs to the caller and is not entered in
// openTables_. Null means that no project is open, the name is unknown, or the component could not
// be created or opened; a component that fails to open is destroyed on return.
std::unique_ptr<TQelTableComponent> TQelFrame::GetTableObject(const std::string& tableName) {
  if (!project_) return nullptr;
  TQelProjectFamily* family = project_->FindFamilyByName(tableName);
  if (family == nullptr) return nullptr;
  std::unique_ptr<TQelTableComponent> table = CreateTableComponent(*family);
  if (!table || !OpenProjectTable(*table, *family, true)) return nullptr;
  return table;
}

// Renames the files of an open table and then brings component, project and project window into
// line with them. The table must be open in the frame, and its windows must agree to close before
// the user is asked for the new name.
void TQelFrame::DataModelRenameTable(const std::string& tableName) {
  if (!project_) return;
  std::string extension = QelExtractFileExt(tableName);
  // The extension is raised to upper case by hand, for ASCII letters, so that ".rel" and ".Rel"
  // are recognised as relation tables too.
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (extension == ".REL") {
    QelMessageBox(this,
                  QStringLiteral("Eine Relationstabelle darf nicht umbenannt werden. Stattdessen ist der Name des "
                                 "Relationsfeldes zu ändern."),
                  QStringLiteral("Information"), mbOK, miInformation);
    return;
  }
  const std::string base = QelChangeFileExt(QelExtractFileName(tableName), "");
  if (!CloseTableWindows(base)) return;
  TQelInputDialog input(this);
  QString text = QelAnsiToQString(base);
  if (!input.Execute(QStringLiteral("Tabelle umbenennen"), QStringLiteral("Neuer Name"), text, false)) return;
  TQelProjectFamily* family = project_->FindFamilyByName(base);
  TQelTableComponent* table = FindOpenTable(base);
  if (family == nullptr || table == nullptr) return;

  const std::string newName = QelQStringToAnsi(text);
  // Everything needed to open the table again is copied before Close, because both the failure
  // branch and the normal path reopen it. The old file name also supplies folder and extension for
  // the new one.
  const std::string oldFile = table->FileName;
  const std::string oldTableName = table->TableName();
  const std::string password = hvWideToAnsi(table->Password);
  const auto rights = static_cast<uint8_t>(family->GetRights());
  const bool exclusive = family->GetExclusive();
  // From here on both ways out must register the object model again: the failure branch does it
  // before its message, the normal path after the reopening.
  if (objectModel_) objectModel_->UnregisterObjectModel();
  try {
    // The table is closed before its files are renamed. The new name passes to the component in
    // UTF-8, whereas FileName and the project hold ANSI text.
    table->Close();
    table->RenameTable(hvAnsiToUtf8(newName));
  } catch (const std::exception& e) {
    // Nothing was renamed: the component stays what the project says it is.
    table->FileName = oldFile;
    table->SetTableName(oldTableName);
    table->OpenWithPassword(password, rights, exclusive);
    if (objectModel_) objectModel_->RegisterObjectModel();
    QelMessageBox(this,
                  QStringLiteral("Tabelle '%1' kann nicht umbenannt werden.\r\n").arg(QelAnsiToQString(base)) +
                      QString::fromUtf8(e.what()),
                  QStringLiteral("Fehler"), mbOK, miError);
    return;
  }
  // The files have their new name now, whether the table opens again or
  // not: the project and the component follow them.  The engine keeps the
  // table's extension and takes only the base of the new name.
  const std::string newFile =
      QelExtractFilePath(oldFile) + QelChangeFileExt(QelExtractFileName(newName), "") + QelExtractFileExt(oldFile);
  // With the old file "/data/Old.dat" and the input "New.txt", newFile is "/data/New.dat": the
  // typed extension is dropped and the old one kept. The family takes the bare "New" as its name.
  table->FileName = newFile;
  table->SetTableName(hvAnsiToUtf8(newFile));
  family->Name = QelChangeFileExt(QelExtractFileName(newFile), "");
  family->FileName = newFile;
  // The window receives the project after the family has its new name and file, and is then marked
  // as modified, since the rename changed what the project has to store.
  projectWindow_->SetProject(project_.get());
  projectWindow_->SetModified(true);
  // A result of 0 means opened. The result is kept so that the object model is registered before
  // the message box holds up the method.
  const bool opened = table->OpenWithPassword(password, rights, exclusive) == 0;
  if (objectModel_) objectModel_->RegisterObjectModel();
  if (!opened)
    QelMessageBox(this,
                  QStringLiteral("Beim Öffnen der Tabelle %1 ist ein Fehler aufgetreten.\n%2.")
                      .arg(QelAnsiToQString(QelExtractFileName(newFile)), QString::fromUtf8(table->LastError.c_str())),
                  QStringLiteral("Fehler"), mbOK, miError);
}

// Accepts a module with or without path and extension. "Report" becomes "Report.mod" and is looked
// up by file name alone; "/src/Report" becomes "/src/Report.mod" and is looked up with its path.
TQelProjectElement* TQelFrame::FindModuleElement(const std::string& fileName) const {
  if (!project_ || fileName.empty()) return nullptr;
  std::string file = fileName;
  if (QelExtractFileExt(file).empty()) file += ".mod";
  if (!QelExtractFilePath(file).empty()) return project_->FindElementByFileName(file);
  return project_->FindElementByFileNameOnly(file);
}

QPlainTextEdit* TQelFrame::OpenModuleEditor(const std::string& fileName) {
  TQelProjectElement* element = FindModuleElement(fileName);
  if (element == nullptr) return nullptr;
  // The kind picks the window: 6 for a job, 9 for a module that belongs to a form, 5 for one
  // standing alone. An element of another type has no source text to show and gives null.
  if (dynamic_cast<TQelProjectJob*>(element) != nullptr) return OpenEditorWindow(*element, 6);
  if (auto* module = dynamic_cast<TQelProjectModule*>(element))
    return OpenEditorWindow(*element, module->Form != nullptr ? 9 : 5);
  return nullptr;
}

QPlainTextEdit* TQelFrame::OpenEditorWindow(TQelProjectElement& element, int32_t kind) {
  // A kind without its editor window would only say so.
  if (!ElementKindBuilt(kind, 1)) return nullptr;
  TQelStandardForm* window = OpenElementWindow(element.GetCompleteName(), kind, 1);
  // The installed source editors are asked first; if they have no text for this window, it may
  // still be a job form with an editor of its own. A null window passes through the cast as null.
  if (window != nullptr && QelSourceEditors() != nullptr) {
    if (QPlainTextEdit* text = QelSourceEditors()->EditorText(*window)) return text;
  }
  auto* job = dynamic_cast<TQelJobForm*>(window);
  return job != nullptr ? qobject_cast<QPlainTextEdit*>(job->Editor().Widget()) : nullptr;
}

bool TQelFrame::ShowSourcePosition(const std::string& fileName, int line, int column) {
  QPlainTextEdit* editor = OpenModuleEditor(fileName);
  if (editor == nullptr) return false;
  IQelSourceEditors* editors = QelSourceEditors();
  // The source editors may decline the position, or not be installed at all; then the plain cursor
  // placement steps in, so true means that the module is open in an editor.
  if (editors == nullptr || !editors->SelectErrorPosition(*editor, line, column))
    PlaceCursor(*editor, line, column, false);
  return true;
}

bool TQelFrame::ShowDebugLine(const std::string& fileName, int line) {
  // Tested before the module is opened, so a call without a real line neither opens a window nor
  // clears the current mark. A module that cannot be opened leaves the old mark as well.
  if (line <= 0) return false;
  QPlainTextEdit* editor = OpenModuleEditor(fileName);
  if (editor == nullptr) return false;
  // Stepping into another module leaves no second current line behind.
  ClearDebugLines();
  IQelSourceEditors* editors = QelSourceEditors();
  if (editors == nullptr || !editors->SetDebugLine(*editor, line)) PlaceCursor(*editor, line, 1, true);
  return true;
}

void TQelFrame::ClearDebugLines() {
  IQelSourceEditors* editors = QelSourceEditors();
  if (editors == nullptr) return;
  for (QWidget* child : Children()) {
    auto* window = qobject_cast<TQelStandardForm*>(child);
    if (window == nullptr) continue;
    if (QPlainTextEdit* text = editors->EditorText(*window)) editors->SetDebugLine(*text, 0);
  }
}

// Column comes before line here, the reverse of ShowSourcePosition. With a line of 0 or less the
// module is still opened, but its cursor stays where it is.
void TQelFrame::ShowModuleLine(QObject* /*sender*/, const std::string& fileName, int column, int line) {
  if (UserMode != 0) return;
  QPlainTextEdit* editor = OpenModuleEditor(fileName);
  if (editor == nullptr || line <= 0) return;
  IQelSourceEditors* editors = QelSourceEditors();
  if (editors == nullptr || !editors->SelectErrorPosition(*editor, line, column))
    PlaceCursor(*editor, line, column, false);
}

QPlainTextEdit* TQelFrame::ProjectSearchDialogOpenEditor(const std::string& fileName) {
  return OpenModuleEditor(fileName);
}

TQelProjectSearchDialog* TQelFrame::ProjectSearchDialog() {
  if (searchDialog_ == nullptr) {
    searchDialog_ = new TQelProjectSearchDialog(this);
    searchDialog_->OnOpenEditor = [this](const std::string& file) { return ProjectSearchDialogOpenEditor(file); };
  }
  // The dialog is made once and kept, while the project can change between calls, so it is handed
  // over each time; without an open project this is null.
  searchDialog_->SetProject(project_.get());
  return searchDialog_;
}

TQelExpressionDialog* TQelFrame::ExpressionDialog() {
  if (expressionDialog_ == nullptr) {
    expressionDialog_ = new TQelExpressionDialog(this);
    // UpdateAssistantTables can set the dialog's table list once the dialog exists, so the first
    // creation has to call it again.
    UpdateAssistantTables();
  }
  return expressionDialog_;
}

// The dialog points at the member list itself, which holds plain pointers into openTables_. It
// must therefore be rebuilt after each change to openTables_, or the dialog would see components
// that are already destroyed.
void TQelFrame::UpdateAssistantTables() {
  assistantTables_.clear();
  if (ProjectOpen != 0)
    for (const auto& table : openTables_) assistantTables_.push_back(table.get());
  if (expressionDialog_ != nullptr) expressionDialog_->Tables = ProjectOpen != 0 ? &assistantTables_ : nullptr;
}
