// Opening, running and closing the frame's project: the project file, its
// passwords, the project database and the table components, the object
// model and the compiled program; the user-mode layout with the table and
// help menus, the title and the project information box.
//
// Invariants: ProjectOpen is set exactly while the object model is
// registered; every way out of OpenProject that fails leaves no project
// loaded (single tables that fail stay in the open tables list, inactive).
#include <QAction>
#include <QApplication>
#include <QSplitter>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/forms/model/QelFormClass.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/model/QelFormConfiguration.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelSourceEditors.h"
#include "app/shell/QelFrameHost.h"
#include "app/shell/QelHistory.h"
#include "app/shell/QelPasswordDialogs.h"
#include "app/shell/QelProjectSearchDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/QelTableFiles.h"
#include "app/shell/QelYesNoAllDialog.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectRuns.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMenuCaption.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUpdateLock.h"
#include "components/database/VlnDatabase.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/VlnDateText.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// Table items in the same menu carry their one-based family position as data, so this tag must
// stay outside the range of family counts. BuildUserModeTableMenu recognises by it the entry that
// is hidden rather than removed.
constexpr int kTablesPlaceholderTag = 10504;
const char* const kProductTitle = "VorlaneDB Studio 4";

// Formats in two passes: the first call measures, the second writes into a string of that size.
// The formats may hold %s and nothing else; with a single %s the second argument is passed but not
// used. A failed measurement gives an empty text.
std::string Printf(const char* format, const std::string& a, const std::string& b = std::string()) {
  const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size plus one lets snprintf put its terminator on the string's own closing null; with the
  // bare size the last character would be cut off.
  if (n > 0) std::snprintf(text.data(), text.size() + 1, format, a.c_str(), b.c_str());
  return text;
}

// Messages are UTF-8 (file names and engine texts within them as well).
void ShowError(QWidget* parent, const std::string& text) {
  QelMessageBox(parent, QString::fromUtf8(text.c_str()), QStringLiteral("Fehler"), mbOK, miError);
}

// Hints take 8-bit text.
std::string Hint(const char* utf8) { return hvUtf8ToAnsi(utf8); }

// Makes one of the frame's two menu bars its menu and keeps the other:
// QMainWindow schedules the bar it replaces for deletion.
void UseMenuBar(QMainWindow& frame, QMenuBar* use, QMenuBar* keep) {
  if (frame.menuBar() == use) return;
  frame.setMenuBar(use);
  // The bar taken out is needed again at the next mode change, so its pending delete event is
  // withdrawn before the event loop can deliver it. The setParent call after it gives the bar an
  // owner again.
  QCoreApplication::removePostedEvents(keep, QEvent::DeferredDelete);
  keep->setParent(&frame);
  keep->hide();
  use->show();
}

// No write permission for the owner; false for a missing file too.
bool IsWriteProtected(const std::string& file) {
  struct stat info {};
  // Looks at the owner's write bit alone, not at whether this process may write: mode 0444 gives
  // true, 0644 gives false.
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

// Accepts both kinds of separator, so "data\old/Kunden.tab" gives "Kunden.tab". A path ending in a
// separator gives an empty text.
std::string FileNameOnly(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TQelOpenTable* TQelFrameHost::FindTableByName(const std::string& name) { return frame_.FindOpenTable(name); }
void TQelFrameHost::AddHint(const std::string& line) { frame_.AddHint(line); }
void TQelFrameHost::Beep() { QApplication::beep(); }
void TQelFrameHost::RequestClose() { frame_.PostClose(); }
// In user mode a plain message is all that appears. In design mode the source position is shown
// first, then a hint is written, and the source editors get the full error; the message box is the
// fallback when there are no editors or they decline.
void TQelFrameHost::ShowRuntimeError(const EEasyRuntime& error) {
  if (frame_.UserMode != 0) {
    ShowError(&frame_, std::string(error.what()) + ".");
    return;
  }
  TQelLanguageError shown;
  shown.Title = "Laufzeitfehler";
  // The reason may end with its own full stop already.
  shown.Reason = error.Reason;
  if (shown.Reason.empty() || shown.Reason.back() != '.') shown.Reason += '.';
  shown.LineText = error.Statement;
  shown.ModuleName = error.ModuleFileName;
  shown.Column = error.Position;
  shown.Line = error.Line;
  // The session's own error number tells the errors apart; the flat
  // status is the same for all of them.
  shown.ErrorCode = error.LastErrorNumber != 0 ? error.LastErrorNumber : error.ErrorNumber;
  if (!error.ModuleFileName.empty() && error.Line > 0) frame_.ShowSourcePosition(error.ModuleFileName, error.Line, 0);
  frame_.AddHint(hvUtf8ToAnsi(std::string("Laufzeitfehler: ") + error.what()));
  IQelSourceEditors* editors = QelSourceEditors();
  if (editors == nullptr || !editors->ShowLanguageError(frame_, shown))
    ShowError(&frame_, std::string(error.what()) + ".");
}
bool TQelFrameHost::UserMode() const { return frame_.UserMode != 0; }
bool TQelFrameHost::ChooseProcedure(TVlnEasyModule& module, std::string& procedure, bool& debug) {
  return frame_.ChooseProcedure(module, procedure, debug);
}
void TQelFrameHost::SetDebugging(bool on) {
  if (on)
    frame_.SetDebugging(true);
  else
    frame_.EndDebugRun();
}

// Splits the name at its first dot, so "Kunden.Eingabe" looks for element "Eingabe" in family
// "Kunden". Returns 0 once the form was found and handed to OpenFormWindow, and -1 without a
// project, without a dot, or for an unknown table or form.
int32_t TQelFrameHost::OpenForm(const std::string& completeName, bool activateOpen) {
  TQelProject* project = frame_.Project();
  const size_t dot = completeName.find('.');
  if (project == nullptr || dot == std::string::npos) return -1;
  const std::string table = QelFoldText(completeName.substr(0, dot));
  for (int i = 0; i < project->GetFamilyCount(); ++i) {
    TQelProjectFamily& family = project->GetFamily(i);
    if (QelFoldText(family.Name) != table) continue;
    // The first family of that name decides: if it has no such element, or the element is not a
    // form, the search ends here and does not go on to later families.
    if (dynamic_cast<TQelProjectForm*>(family.FindElementByName(completeName.substr(dot + 1))) == nullptr) return -1;
    frame_.OpenFormWindow(family.Name, completeName.substr(dot + 1), activateOpen);
    return 0;
  }
  return -1;
}

int32_t TQelFrameHost::ExecDialog(const std::string& completeName, int64_t recordNo) {
  return frame_.ExecFormDialog(completeName, recordNo);
}

// Looks in the order in which windows take the user's input: the active modal dialog, then visible
// top-level windows, then the frame's active child. A window whose CommandTarget is null does not
// end the search. The active child is not tested for visibility.
TQelCommandTarget* TQelFrameHost::CurrentDataWindow() {
  auto target = [](QWidget* widget, bool shown) -> TQelCommandTarget* {
    auto* window = qobject_cast<TQelStandardForm*>(widget);
    return window != nullptr && (!shown || window->isVisible()) ? window->CommandTarget() : nullptr;
  };
  if (TQelCommandTarget* modal = target(QApplication::activeModalWidget(), true)) return modal;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (TQelCommandTarget* own = target(widget, true)) return own;
  return target(frame_.ActiveChild(), false);
}

// Returns the object of the first matching window of kind 4, or 0 when there is none. Windows with
// EditorFlag set are passed over, so a form open in its designer does not answer for the running
// one.
int32_t TQelFrameHost::FindDataWindowObject(const std::string& completeName, const std::string& element) {
  const std::string folded = QelFoldText(completeName);
  for (QWidget* child : frame_.Children()) {
    auto* window = dynamic_cast<TQelStandardForm*>(child);
    if (window != nullptr && window->WindowKind == 4 && window->EditorFlag == 0 &&
        QelFoldText(window->ElementName) == folded)
      return window->FindScriptObject(element);
  }
  return 0;
}

int TQelFrameMessenger::Ask(const std::string& text, const std::string& caption, int buttons, int icon) {
  // The object model, the host library and the report adapter speak UTF-8.
  return QelMessageBox(parent_, QString::fromUtf8(text), QString::fromUtf8(caption),
                       static_cast<TQelMessageButtons>(buttons), static_cast<TQelMessageIcon>(icon));
}

// Prepares the component without opening it; TryOpenProjectTable does that later. FileName keeps
// the 8-bit text of the family while the table name is given as UTF-8, so the two must not be
// swapped.
std::unique_ptr<TQelTableComponent> TQelFrame::CreateTableComponent(TQelProjectFamily& family) {
  auto table = std::make_unique<TQelTableComponent>(*projectDb_);
  table->SetName("Table_" + family.Name);
  table->SetTableLevel(3);
  table->SetDatabaseName(projectDb_->DatabaseName());
  table->FileName = family.GetTableFileName();
  table->SetTableName(hvAnsiToUtf8(table->FileName));
  // A table the project grants nothing on is only read.
  table->SetReadOnly((family.GetRights() & (trAppend | trEdit | trDelete | trIndex)) == 0);
  return table;
}

// Works by position: entry i of openTables_ belongs to family i. The second bound matters while
// OpenProject is still filling the list. The result may be a table that failed to open, so
// Active() has to be asked, and the pointer ends with CloseProjectData.
TQelTableComponent* TQelFrame::FindOpenTable(const std::string& name) const {
  if (!project_) return nullptr;
  const std::string folded = QelFoldText(name);
  for (int i = 0; i < project_->GetFamilyCount() && i < static_cast<int>(openTables_.size()); ++i)
    if (QelFoldText(project_->GetFamily(i).Name) == folded) return openTables_[static_cast<size_t>(i)].get();
  return nullptr;
}

// Swaps the extension and keeps the folder: "/daten/Lager.abc" becomes "/daten/Lager.prg". Needs
// ProjectFileName, which OpenProject sets before it calls this.
std::string TQelFrame::GetProgramFileName() const {
  std::filesystem::path path(ProjectFileName);
  return path.replace_extension(".prg").string();
}

// Asks with a fresh dialog until the password fits or the user cancels. MasterKey is set on a
// match and is what later unwraps the stored keys of the tables, so this has to happen before any
// table is opened.
bool TQelFrame::AskMasterPassword() {
  const std::string master = project_->GetMasterPassword();
  for (;;) {
    TQelPasswordInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Projekt-Passwort"));
    if (QelExecDialog(dialog) != QDialog::Accepted) return false;
    if (QelQStringToAnsi(dialog.PasswordEdit()->text()) == master) {
      project_->MasterKey = dialog.Key();
      return true;
    }
  }
}

// Gives one attempt. Cancelling and a wrong password both return false, which OpenProject answers
// by going on in user mode instead of giving up.
bool TQelFrame::CheckAdministratorPassword() {
  TQelAdministratorPasswordDialog dialog(this);
  if (QelExecDialog(dialog) != QDialog::Accepted) return false;
  return QelQStringToAnsi(dialog.PasswordEdit()->text()) == project_->GetAdminPassword();
}

// Adds the error message to TryOpenProjectTable. OpenProject does not use the result: a failure
// leaves the table inactive in the list and the remaining tables are still opened.
bool TQelFrame::OpenProjectTable(TQelTableComponent& table, TQelProjectFamily& family, bool keepReadOnly) {
  if (TryOpenProjectTable(table, family, keepReadOnly) == 0) return true;
  ShowError(this, Printf("Beim Öffnen der Tabelle %s ist ein Fehler aufgetreten.", FileNameOnly(table.FileName)) +
                      "\n" + table.LastError + ".");
  return false;
}

// Tries no password first, then the stored one, then asks. Each further step is taken on
// kVlnStatusWrongPassword alone; any other status, success or failure, is returned at once. After
// a cancelled question that same status goes back, so the caller reports the table as not opened.
int32_t TQelFrame::TryOpenProjectTable(TQelTableComponent& table, TQelProjectFamily& family, bool keepReadOnly) {
  const uint8_t rights = keepReadOnly ? 0 : static_cast<uint8_t>(family.GetRights());
  const bool exclusive = family.GetExclusive();
  int32_t status = table.OpenWithPassword(std::string(), rights, exclusive);
  if (status == kVlnStatusWrongPassword) {
    // The engine gets password and key as one text joined by a semicolon: password "abc" with key
    // 17 becomes "abc;17". ClearReadOnlyAttribute builds the same form.
    const std::string stored =
        family.GetPassword() + ";" + std::to_string(family.UnwrapKey(project_->MasterKey));
    status = table.OpenWithPassword(stored, rights, exclusive);
  }
  // The stored password does not fit: the user is asked until the table
  // opens or the question is cancelled; what opened it is kept.
  while (status == kVlnStatusWrongPassword) {
    TQelPasswordInputDialog dialog(this);
    dialog.CommentLabel()->setText(QelAnsiToQString("Tabelle " + FileNameOnly(table.FileName)));
    if (QelExecDialog(dialog) != QDialog::Accepted) break;
    const std::string password = QelQStringToAnsi(dialog.PasswordEdit()->text());
    const uint32_t key = dialog.Key();
    status = table.OpenWithPassword(password + ";" + std::to_string(key), rights, exclusive);
    if (status == 0) {
      // The new password and key go into the project object in memory; nothing here writes the
      // project file. The key is handed over together with MasterKey, the counterpart of the
      // UnwrapKey call above.
      family.SetPassword(password);
      family.SetKey(project_->MasterKey, key);
    }
  }
  return status;
}

// Loads the project in steps that build on each other: file, passwords, database, tables, object
// model, tree, layout, program and windows. The password and key passed in spare the user the
// question when they fit the master password.
bool TQelFrame::OpenProject(const std::string& fileName, const std::string& password, uint32_t key) {
  // Checked before anything is closed, so a wrong file name leaves the project that is open now
  // untouched.
  if (!std::filesystem::is_regular_file(fileName)) {
    ShowError(this, Printf("Projekt kann nicht geöffnet werden:  %s - %s", fileName, "Projektdatei existiert nicht"));
    return false;
  }
  // No painting until the opening is done; its hints start afresh.
  const TQelUpdateLock paintingHeld;
  hintsEdit_->clear();
  try {
    // The old object model was built on the old project object, so it has to be unregistered
    // before project_ is replaced.
    CloseProjectData();
    project_ = std::make_unique<TQelProject>();
    project_->FileName = fileName;
    project_->LoadFromFile();

    // Passwords compare with case: "geheim" does not open "Geheim".
    const std::string master = project_->GetMasterPassword();
    // An empty master password means the project is not protected and MasterKey stays as the
    // project object has it. Otherwise the key passed in is taken over together with a matching
    // password.
    if (!master.empty()) {
      if (master == password) {
        project_->MasterKey = key;
      } else if (!AskMasterPassword()) {
        // The project object is already loaded here, so a plain return would leave a half-opened
        // project behind.
        CloseProjectData();
        return false;
      }
    }
    // Failing this check does not stop the opening. It switches to user mode 2 before the later
    // steps read UserMode, which leaves out the write-protection question, the form modules and
    // the history. NoDesign also makes CloseProject release the data although a user mode is
    // running.
    if (!project_->GetAdminPassword().empty() && !CheckAdministratorPassword()) {
      UserMode = 2;
      NoDesign = 1;
    }

    // The element check: missing element files are listed in the hints.
    for (int i = 0; i < project_->GetFamilyCount(); ++i) {
      TQelProjectFamily& family = project_->GetFamily(i);
      for (int e = 0; e < family.GetElementCount(); ++e) {
        const TQelProjectElement& element = family.GetElement(e);
        if (!element.FileName.empty() && !std::filesystem::exists(element.FileName))
          AddHint("Datei nicht gefunden: " + element.FileName);
      }
    }

    AddHint(Hint("Projektdatei geöffnet:  ") + fileName);
    ProjectFileName = fileName;
    ProjectFolder = project_->ProjectFolder();
    // The working directory belongs to the whole process, and CloseProjectData does not set it
    // back. If the folder cannot be entered, a hint is written and the opening goes on.
    if (chdir(ProjectFolder.c_str()) != 0) AddHint("Projektordner nicht erreichbar: " + ProjectFolder);
    VlnSetDateTimeFormats(-1, -1);

    // projectDb_ is one object reused for every project, and closing resets no more than its
    // location. All settings are therefore given anew before Open.
    projectDb_->SetExactColumnNames(true);
    projectDb_->SetCaretSwap(true);
    const std::string location = project_->GetDatabaseLocation();
    projectDb_->SetLocation(location);
    projectDb_->ConnectionName = ConnectionName;
    projectDb_->SetPrivateDir(PrivateFolder);
    projectDb_->LockTimeout = LockingTimeout;
    // Has its own handler so that the message names the database rather than the project file. The
    // Connected() test below then ends the opening, also when Open returned without an exception
    // but without a connection.
    try {
      projectDb_->Open();
      AddHint(Hint("Datenbank geöffnet:  ") + location);
    } catch (const std::exception& e) {
      ShowError(this, Printf("Beim Öffnen der Datenbank %s ist ein Fehler aufgetreten.", location) + "\n" + e.what());
    }
    if (!projectDb_->Connected()) {
      CloseProjectData();
      return false;
    }
    if (VlnSetLogLevel(projectDb_->SessionHandle(), LogLevel) != 0)
      ShowError(this, "Die Einstellungen für das Logging konnten nicht durchgeführt werden.");

    // From here on the list gets one entry per family in family order, even for a table that does
    // not open. FindOpenTable and the marking of the tree below rely on equal positions.
    openTables_.clear();
    // One answer for all holds for the rest of this opening.
    bool removeReadOnly = false;
    bool askReadOnly = true;
    for (int i = 0; i < project_->GetFamilyCount(); ++i) {
      TQelProjectFamily& family = project_->GetFamily(i);
      openTables_.push_back(CreateTableComponent(family));
      TQelTableComponent& table = *openTables_.back();
      family.FileName = table.FileName;
      // The conditions are tested from left to right, so in user mode or with a single-file
      // database the files are not examined and nobody is asked. keepReadOnly is true when the
      // file is write-protected and the user wants it to stay so.
      const bool keepReadOnly = UserMode == 0 && projectDb_->DatabaseType() != dbtSingleFile &&
                                ClearReadOnlyAttribute(table.FileName, removeReadOnly, askReadOnly);
      OpenProjectTable(table, family, keepReadOnly);
    }

    if (!project_->LinkConditions.empty()) {
      // The converted text needs a name because the engine gets a pointer into it, which has to
      // stay valid for the whole call.
      const std::u16string links = hvAnsiToWide(project_->LinkConditions);
      if (VlnSetTableLinks(projectDb_->SessionHandle(), reinterpret_cast<const uint16_t*>(links.c_str())) != 0) {
        char text[256] = {0};
        VlnGetErrorMessage(static_cast<int16_t>(kVlnStatusSqlFailed), text, 255);
        ShowError(this, std::string(text) + ".");
      }
    }

    AddHint("Registriere Objektmodell...");
    scripting_->SearchPaths = ProjectFolder;
    scripting_->Open();
    // Host, messenger and form class registrar are made at the first opening and kept for later
    // projects, as they depend on the frame and not on the project. The object model is made anew
    // each time because it is tied to *project_.
    if (!host_) host_ = std::make_unique<TQelFrameHost>(*this);
    if (!messenger_) messenger_ = std::make_unique<TQelFrameMessenger>(this);
    if (!formClasses_) formClasses_ = std::make_unique<TQelFormClassRegistrar>(*messenger_);
    objectModel_ = std::make_unique<TQelObjectModel>(*project_, *scripting_, *host_, *messenger_, formClasses_.get());
    objectModel_->RegisterObjectModel();
    // Set after RegisterObjectModel has returned, so an exception in it leaves the flag at 0.
    // LoadConfiguration and the project events come later and can count on a registered model.
    ProjectOpen = 1;
    AddHint("Objektmodell registriert");

    // The tree, with the tables that could not be opened marked.
    if (UserMode == 0) TQelProjectWindow::PrepareFormModules(project_.get());
    projectWindow_->SetProject(project_.get());
    projectWindow_->SetDatabase(projectDb_.get());
    if (searchDialog_ != nullptr) searchDialog_->SetProject(project_.get());
    if (QTreeWidgetItem* root = projectWindow_->Tree() ? projectWindow_->Tree()->topLevelItem(0) : nullptr) {
      size_t table = 0;
      for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* node = root->child(i);
        // The n-th node of type 2 is matched with the n-th entry of openTables_. Other nodes are
        // skipped without advancing the counter: with the types 1, 2, 2 the last node is checked
        // against entry 1.
        if (TQelProjectWindow::GetNodeType(node) != 2) continue;
        if (table < openTables_.size() && !openTables_[table]->Active()) TQelProjectWindow::SetAvailable(node, false);
        ++table;
      }
    }

    ApplyUserModeLayout(UserMode);

    const std::string program = GetProgramFileName();
    // In design mode a missing or unloadable program is passed over without a message and the
    // project stays open. In user mode there is nothing to run without it, so both cases close the
    // project and the frame.
    if (std::filesystem::is_regular_file(program)) {
      try {
        scripting_->LoadProgram(program);
        AddHint("Programm geladen:  " + program);
      } catch (const std::exception&) {
        if (UserMode != 0) {
          ShowError(this,
                    "Die vorliegende Programmversion ist veraltet und kann daher nicht gestartet werden. Bitte "
                    "wenden Sie sich an den Hersteller der Software.");
          // The data goes before close() is called: closeEvent then reaches CloseProject with
          // project_ empty, which returns true at once, without the close event of the project or
          // a save of the windows.
          CloseProjectData();
          ProgramCloseRequest = 1;
          close();
        }
      }
    } else if (UserMode != 0) {
      ShowError(this,
                "Die vorliegende Programmversion ist unvollständig und kann daher nicht gestartet werden. Bitte "
                "wenden Sie sich an den Hersteller der Software.");
      CloseProjectData();
      ProgramCloseRequest = 1;
      close();
    }
    // The user-mode failures above have already released the project, and the steps below would
    // use it.
    if (project_) {
      LoadConfiguration();
      UpdateAssistantTables();
      if (UserMode == 0) {
        History()->Add(fileName);
        FillHistoryMenu();
      }
    }
    return true;
  } catch (const std::exception& e) {
    ShowError(this, Printf("Projekt kann nicht geöffnet werden:  %s - %s", fileName, e.what()));
    CloseProjectData();
    RefreshTitle();
    return false;
  }
}

// Returns true when the table is to be opened read-only because its protection stays, and false
// when it was not protected or the protection was taken off. The caller keeps remove and ask from
// one table to the next, so they carry an answer given for all.
bool TQelFrame::ClearReadOnlyAttribute(const std::string& tableFile, bool& remove, bool& ask) {
  // A bare file name lies in the database's folder.
  std::filesystem::path path = hvAnsiToUtf8(tableFile);
  if (path.is_relative()) path = std::filesystem::path(projectDb_->Location()) / path;
  if (!IsWriteProtected(path.string())) return false;
  if (ask) {
    TQelYesNoAllDialog dialog(this);
    const TQelYesNoAllAnswer answer = dialog.Ask(QString::fromUtf8(
        Printf("Tabelle '%s' ist schreibgeschützt - Schreibschutz jetzt entfernen?", path.filename().string())
            .c_str()));
    remove = answer == yaYes || answer == yaYesToAll;
    // "Yes" gives remove and ask both true, so the next protected table is asked about again. "Yes
    // to all" gives remove true and ask false, and later tables are cleared without a question. An
    // answer other than yes or no to this one table ends the asking.
    ask = answer == yaYes || answer == yaNo;
  }
  if (!remove) return true;
  // The table's own files first: the relation columns are read from the
  // table itself.
  auto clear = [](const std::string& file) {
    // Adds the owner's write bit and leaves the other bits alone: 0444 becomes 0644. A file that
    // does not exist is skipped, so the names built below need not all be there.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0)
      ::chmod(file.c_str(), info.st_mode | S_IWUSR);
  };
  const std::filesystem::path base = path.parent_path() / path.stem();
  // For "/db/Kunden.tab" these are Kunden.tab, Kunden.mmo and Kunden.blb in the same folder.
  for (const std::string& file : {path.string(), base.string() + ".mmo", base.string() + ".blb"}) clear(file);
  std::string password;
  // The family is found by the file name without its extension, turned back into 8-bit text as the
  // names of families are. Without a family or a stored password the text stays empty.
  if (const TQelProjectFamily* family =
          project_ ? project_->FindFamilyByName(hvUtf8ToAnsi(path.stem().string())) : nullptr;
      family != nullptr && !family->GetPassword().empty())
    password = family->GetPassword() + ";" + std::to_string(family->UnwrapKey(project_->MasterKey));
  for (const std::string& file : QelTableOwnFiles(projectDb_->SessionHandle(), path.string(), password)) clear(file);
  return false;
}

// Reads the saved window entries and reopens the forms that were open. The tree must already show
// the project, because it is asked whether a form still exists; OpenProject sets it beforehand.
void TQelFrame::LoadConfiguration() {
  AddHint("Laden der Konfigurationsdatei...");
  TQelUIConfiguration& config = WindowConfiguration();
  const std::string file = GetUserDataFileName(ProjectFileName, ".cfg");
  TQelConfigurationLoad loaded = TQelConfigurationLoad::Missing;
  try {
    loaded = TQelConfigurationFile::Load(file, config);
  } catch (const std::exception& e) {
    // The two failures differ in their message text alone. A wrong file is passed on to the
    // caller, and OpenProject then closes the whole project; other errors are shown and the
    // entries read so far are used.
    if (std::string(e.what()) == kQelWrongCfgFile) throw;
    // A damaged body: what was read before the damage is restored.
    ShowError(this, e.what());
    loaded = TQelConfigurationLoad::Loaded;
  }
  if (loaded == TQelConfigurationLoad::Loaded) {
    for (const auto& entry : config.Entries) {
      if (entry->OpenFlag == 0) continue;
      // Together with the next line, forms (kind 4) come back and other kinds do not. A form with
      // EditorFlag set comes back in design mode but not in a user mode.
      const bool reopen = UserMode != 0 ? entry->Kind == 4 && entry->EditorFlag == 0 : true;
      if (!reopen || entry->Kind != 4) continue;
      // The entry may name a form that has since been deleted or renamed in the project; it is
      // skipped without a message.
      if (projectWindow_->FindNodeByName(QelAnsiToQString(entry->Name), entry->Kind) == nullptr) continue;
      // A form left open in its designer comes back in the designer.
      if (entry->EditorFlag != 0) {
        OpenElementWindow(entry->Name, entry->Kind, entry->EditorFlag);
        continue;
      }
      const size_t dot = entry->Name.find('.');
      // "Kunden.Eingabe" is passed on as "Kunden" and "Eingabe". Without a dot, substr takes the
      // whole name as the table and the form name is empty.
      OpenFormWindow(entry->Name.substr(0, dot), dot == std::string::npos ? std::string() : entry->Name.substr(dot + 1));
    }
  } else {
    // Without a loaded file the configuration starts empty, so entries from an earlier use of the
    // same object do not stay.
    config.Entries.clear();
    config.WindowState = 0;
  }
  AddHint("Konfigurationsdatei geladen.");
}

void TQelFrame::RunProjectEvent(const std::string& procedureName) {
  if (!ProjectOpen || !objectModel_) return;
  TQelProjectRuns(*objectModel_).RunProjectEvent(procedureName);
}

// Returns false when the debugger, the save question or a window refuses, and the project then
// stays loaded. Without a project it returns true at once.
bool TQelFrame::CloseProject() {
  if (!project_) return true;
  if (Debugging != 0 || scripting_->DebugState() != TEasyDebugState::edsNone) {
    QelMessageBox(this,
                  QStringLiteral("Der Debugger ist aktiv. Beenden Sie das Debuggen bevor sie das Projekt schließen."),
                  QStringLiteral("Bestätigen"), mbOK, miInformation);
    return false;
  }
  if (UserMode == 0) {
    if (!QuerySaveProject()) return false;
  } else {
    // The event needs the registered object model, so it runs before anything is closed.
    RunProjectEvent("OnCloseProject");
  }
  // The entries are made from the windows that are open, so this must come before CloseAllWindows.
  // It also needs ProjectFileName, which CloseProjectData clears.
  SaveWindowConfiguration();
  AllowDataWindowsToClose();
  if (!CloseAllWindows()) return false;
  // Testing from design mode keeps the project for the way back.
  if (UserMode == 0 || NoDesign != 0) {
    // Skipped in a user mode reached from design mode: true is then returned with project_ still
    // set, so a caller must not take true to mean that no project is loaded.
    CloseProjectData();
    RefreshTitle();
  }
  hintsEdit_->clear();
  return true;
}

// Releases everything without asking or saving. Calling it again does nothing, so error paths can
// use it freely. UserMode and NoDesign keep their values.
void TQelFrame::CloseProjectData() {
  if (!project_) return;
  // The model is unregistered while project, scripting and tables still exist, since it was built
  // on them.
  if (objectModel_) objectModel_->UnregisterObjectModel();
  objectModel_.reset();
  scripting_->Close();
  scripting_->SearchPaths.clear();
  // The table components were created on *projectDb_, so they go before the database is closed.
  openTables_.clear();
  projectDb_->Close();
  projectDb_->SetLocation(std::string());
  // The project window and the search dialog were given a bare pointer to the project, which must
  // be taken back before project_.reset() destroys it.
  projectWindow_->SetProject(nullptr);
  if (searchDialog_ != nullptr) searchDialog_->SetProject(nullptr);
  project_.reset();
  ProjectOpen = 0;
  ProjectFileName.clear();
  ProjectFolder.clear();
  UpdateAssistantTables();
  UpdateActions();
}

void TQelFrame::closeEvent(QCloseEvent* event) {
  try {
    if (!FrameCloseQuery()) {
      event->ignore();
      return;
    }
    // Marks the closing of the project as part of closing the frame. It is lowered again after a
    // refusal too, because the frame then lives on.
    CloseRequest = 1;
    const bool closed = CloseProject();
    CloseRequest = 0;
    if (closed) {
      event->accept();
    } else {
      event->ignore();
    }
  } catch (const std::exception& e) {
    // A frame that cannot close cleanly ends the process, saying why.
    std::fprintf(stderr, "Fehler beim Schließen: %s\n", e.what());
    // Exceptions must not travel out of a Qt event handler. _Exit ends the process at once,
    // without destructors or exit handlers that would work on a half-closed project.
    std::_Exit(1);
  }
}

void TQelFrame::BuildUserModeMenus() {
  // The menus are built once; tableMenu_ being set is the sign for it. The table items are not
  // made here but renewed by BuildUserModeTableMenu.
  if (tableMenu_) return;
  tableMenu_ = userModeMenu_->addMenu(QStringLiteral("&Tabelle"));
  tableMenu_->setObjectName(QStringLiteral("UserTableMenu"));
  QAction* placeholder = tableMenu_->addAction(QStringLiteral("<Tables>"));
  placeholder->setData(kTablesPlaceholderTag);
  tableMenu_->addSeparator();
  QAction* exit = tableMenu_->addAction(QStringLiteral("Be&enden"));
  exit->setObjectName(QStringLiteral("ActFileExit"));
  connect(exit, &QAction::triggered, this, [this] { close(); });
  helpMenu_ = userModeMenu_->addMenu(QStringLiteral("&Hilfe"));
  helpMenu_->setObjectName(QStringLiteral("UserHelpMenu"));
  QAction* contents = helpMenu_->addAction(QStringLiteral("&Inhalt"));
  connect(contents, &QAction::triggered, this, [this] { ShowHelpTopic(std::string()); });
  helpMenu_->addAction(QStringLiteral("Halvane &Hompage"))->setVisible(false);
  helpMenu_->addSeparator();
  QAction* info = helpMenu_->addAction(QStringLiteral("&Über VorlaneDB Studio..."));
  info->setObjectName(QStringLiteral("ActHelpInfo"));
  connect(info, &QAction::triggered, this, [this] { ShowProjectInfo(); });
  for (const char* caption : {"&Überlappend", "&Horizontal anordnen", "&Vertikal anordnen", "&Alle verkleinern",
                              "&Schließen", "&Symbole anordnen"}) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    arrangeActions_.push_back(action);
  }
}

void TQelFrame::BuildUserModeTableMenu(uint8_t value) {
  BuildUserModeMenus();
  // actions() returns a copy of the list, so items can be removed inside the loop. Separator and
  // exit entry carry no data, which reads as 0, and so they stay.
  for (QAction* action : tableMenu_->actions()) {
    if (action->data().toInt() == kTablesPlaceholderTag) action->setVisible(false);
    if (action->data().toInt() > 0 && action->data().toInt() != kTablesPlaceholderTag) {
      tableMenu_->removeAction(action);
      // Deleted later and not at once, so that an item whose trigger is still being handled
      // survives until then.
      action->deleteLater();
    }
  }
  // After the removal the first entry is the hidden placeholder. Inserting each new item before it
  // keeps them in family order at the top of the menu.
  QAction* before = tableMenu_->actions().isEmpty() ? nullptr : tableMenu_->actions().front();
  if (project_) {
    for (int i = 0; i < project_->GetFamilyCount(); ++i) {
      TQelProjectForm* form = project_->GetFamily(i).FindUserModeForm();
      if (form == nullptr) continue;
      auto* item = new QAction(QelMenuCaptionOf(QelAnsiToQString(form->Name)), tableMenu_);
      // Starts at 1 because an action without data reads as 0. Families without a user-mode form
      // still count: if the first and third have one, the tags are 1 and 3.
      item->setData(i + 1);
      connect(item, &QAction::triggered, this, [this, item] { ElementMenuItemClick(item); });
      tableMenu_->insertAction(before, item);
    }
  }
  for (QAction* action : arrangeActions_) {
    action->setVisible(value != 1);
    action->setEnabled(value != 1);
  }
}

// The layout follows the parameter, but RefreshTitle reads UserMode, so callers have to set
// UserMode to the same value first.
void TQelFrame::ApplyUserModeLayout(uint8_t value) {
  statusBar_->hide();
  // The splitter holds the workspace too: hiding the bottom panel hides
  // its handle, hiding the splitter would hide every window.
  bottomPanel_->hide();
  if (value != 0) {
    ShowProjectPanel(false);
    frameToolBar_->hide();
    debugToolBar_->hide();
    debuggerPages_->hide();
    statusBar_->show();
    frameTabs_->hide();
    // Must run before the lines below, because it creates tableMenu_ and helpMenu_ on the first
    // call.
    BuildUserModeTableMenu(value);
    tableMenu_->menuAction()->setVisible(true);
    helpMenu_->menuAction()->setVisible(true);
    // The frame's own menus only while no window brings its own.
    const std::vector<QWidget*> children = Children();
    // A single child of WindowKind 10 counts as if no window were open. Any other single child, or
    // two or more children, hides both menus.
    const auto* only = children.size() == 1 ? qobject_cast<TQelStandardForm*>(children.front()) : nullptr;
    ShowTableMenu(children.empty() || (only != nullptr && only->WindowKind == 10));
    UseMenuBar(*this, userModeMenu_, noUserModeMenu_);
  } else {
    ShowProjectPanel(true);
    frameToolBar_->show();
    statusBar_->show();
    bottomPanel_->show();
    debuggerPages_->show();
    bottomSplitter_->show();
    frameTabs_->show();
    UseMenuBar(*this, noUserModeMenu_, userModeMenu_);
    SetWindowListMenu(windowMenu_);
  }
  RefreshTitle();
  UpdateActions();
}

// For a project "Lager", design mode shows the product title followed by the name, NoDesign shows
// "Lager" alone, and a user mode entered from design mode shows the name, the product title and
// "(User-Modus)". An empty name gives the product title alone.
void TQelFrame::UpdateTitle(const std::string& name) {
  QString title;
  if (name.empty()) {
    title = QString::fromUtf8(kProductTitle);
  } else if (UserMode == 0) {
    title = QString::fromUtf8(kProductTitle) + QStringLiteral(" - ") + QelAnsiToQString(name);
  } else if (NoDesign != 0) {
    title = QelAnsiToQString(name);
  } else {
    title = QelAnsiToQString(name) + QStringLiteral(" - ") + QString::fromUtf8(kProductTitle) +
            QStringLiteral(" (User-Modus)");
  }
  setWindowTitle(title);
  // Whatever Qt derives from the application name, such as the application folders of
  // QStandardPaths, changes along with the title.
  QCoreApplication::setApplicationName(title);
}

void TQelFrame::RefreshTitle() { UpdateTitle(project_ ? project_->Name : std::string()); }

void TQelFrame::ShowProjectInfo() {
  if (!project_) return;
  char version[64];
  // The version is one number with two digits for the minor part: 412 is shown as 4.12, and 405 as
  // 4.5 because no zero is filled in.
  std::snprintf(version, sizeof version, " %d.%d Revision %d", project_->Version / 100, project_->Version % 100,
                project_->Revision);
  std::string text = project_->Name + version;
  for (const std::string* line : {&project_->Edition, &project_->Copyright, &project_->Description})
    if (!line->empty()) text += "\n" + *line;
  // The authors line is added even when it is empty, unlike the three lines before it.
  text += "\nAutor(en): " + project_->Authors;
  QelMessageBox(this, QelAnsiToQString(text), QStringLiteral("Über ") + QelAnsiToQString(project_->Name), mbOK,
                miInformation);
}

void TQelFrame::ElementMenuItemClick(QAction* item) {
  const int tag = item->data().toInt();
  // Turns the one-based tag back into a family position; the range test also covers an item that
  // has no data.
  if (!project_ || tag < 1 || tag > project_->GetFamilyCount()) return;
  TQelProjectFamily& family = project_->GetFamily(tag - 1);
  // The form name is taken back from the caption, so QelNameOfMenuCaption must undo exactly what
  // QelMenuCaptionOf did when the item was made; otherwise the lookup below fails.
  const std::string name = QelQStringToAnsi(QelNameOfMenuCaption(item->text()));
  if (family.FindElementByName(name) == nullptr) {
    QelMessageBox(this, QString::fromUtf8(Printf("Formular \"%s\" nicht gefunden", hvWideToUtf8(hvAnsiToWide(name))).c_str()),
                  QStringLiteral("Information"), mbOK, miInformation);
    return;
  }
  OpenFormWindow(family.Name, name);
}

void TQelFrame::OpenFormWindow(const std::string& tableName, const std::string& formName, bool /*activateOpen*/) {
  QelMessageBox(this,
                QelAnsiToQString(tableName + "." + formName).prepend(QStringLiteral("Das Formular \"")) +
                    QStringLiteral("\" kann noch nicht geöffnet werden."),
                QStringLiteral("Information"), mbOK, miInformation);
}
