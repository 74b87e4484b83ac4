// The project commands of the design environment: the save question, a new
// project file with its database, compiling the application when its
// program is out of date, testing it in user mode, and the frame's close
// query in each mode.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/QelDataBaseTypeDialog.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelSourceEditors.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelFileFilter.h"
#include "app/ui/QelMessageBox.h"
#include "components/database/VlnDatabase.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// Only the last extension is replaced, and a name without one gets it appended: "/p/Kunden.vln"
// with ".vlnd" gives "/p/Kunden.vlnd", and "/p/Kunden" with ".vln" gives "/p/Kunden.vln".
std::string WithExtension(const std::string& file, const char* extension) {
  std::filesystem::path path(file);
  path.replace_extension(extension);
  return path.string();
}

// Modification time in nanoseconds; -1 for a missing file.
int64_t FileTime(const std::string& file) {
  struct stat st {};
  // The -1 sorts below the time of an ordinary file, so with no compiled program each existing
  // module counts as newer.
  if (::stat(file.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The source line of an error as the file holds it (Windows-1252), without
// blanks around, as UTF-8; empty when the file or the line is missing.
std::string TrimmedSourceLine(const std::string& file, int line) {
  // Binary mode leaves the carriage return of a Windows line end in the text; the trimming below
  // removes it together with the blanks.
  std::ifstream in(file, std::ios::binary);
  std::string text;
  // Lines count from 1. A line number below 1 ends the loop before anything is read, and one past
  // the end of the file falls through to the empty result.
  for (int n = 1; line >= 1 && std::getline(in, text); ++n) {
    if (n < line) continue;
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return hvAnsiToUtf8(text.substr(first, last - first + 1));
  }
  return std::string();
}

}  // namespace

// True means the caller may go on. A failed save counts like Cancel, so unsaved changes are not
// lost by accident.
bool TQelFrame::QuerySaveProject() {
  if (!project_ || !projectWindow_->Modified()) return true;
  switch (QelMessageBox(this, QStringLiteral("Änderungen am Projekt speichern?"), QStringLiteral("Bestätigen"),
                        mbYesNoCancel, miQuestion)) {
    case idYes:
      return SaveProject();
    case idNo:
      // Only the flag is reset; the project in memory keeps its changes. A later query then no
      // longer asks about the changes the user gave up.
      projectWindow_->SetModified(false);
      return true;
    default:
      return false;
  }
}

bool TQelFrame::SaveProject() {
  if (!project_) return true;
  try {
    project_->SaveToFile();
    // The flag is cleared only after SaveToFile has returned. If it throws, the project stays
    // modified, which TestApplication relies on to notice a failed save.
    projectWindow_->SetModified(false);
    return true;
  } catch (const std::exception& e) {
    QelShowError(this, QString::fromUtf8(e.what()));
    return false;
  }
}

// Builds the project in a local object and writes it to disk without touching project_; NewProject
// opens the written file afterwards. With stayEmpty set, tables found at the location are not
// taken over. Errors of the database and of the save end in the same message and a false result.
bool TQelFrame::CreateNewProject(const std::string& fileName, const std::string& location, bool stayEmpty) {
  auto project = std::make_unique<TQelProject>();
  project->FileName = WithExtension(fileName, ".vln");
  project->Name = std::filesystem::path(fileName).stem().string();
  try {
    TVlnDatabase database;
    database.SetDatabaseName("NewProjectDb");
    database.SetLocation(location);
    std::string extension = std::filesystem::path(location).extension().string();
    // Lower case lets ".VLND" match below. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which umlauts in a plain char can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A single-file database is created only where no file exists yet; an existing one is left as
    // it is and its tables can be read below.
    if (extension == ".vlnd" && !std::filesystem::exists(location)) {
      database.SetDatabaseType(dbtSingleFile);
      database.CreateDatabase();
    }
    project->SetDatabaseLocation(database.Location());
    if (!stayEmpty && !location.empty()) {
      std::vector<std::string> names;
      database.GetTableNames(names);
      std::string folder = location;
      // The table names are appended directly, so the folder must end in a slash: "/data" becomes
      // "/data/".
      if (!folder.empty() && folder.back() != '/') folder += '/';
      for (const std::string& name : names) {
        // Link tables belong to the relations, not to the project.
        if (name.size() >= 4 && QelSameText(name.substr(name.size() - 4), ".rel")) continue;
        auto family = std::make_unique<TQelProjectFamily>();
        // A table inside a single-file database is named by a leading backslash instead of a
        // folder. "Kunden.dat" gives "\Kunden.dat" there and "/data/Kunden.dat" with separate
        // files; the family is called "Kunden" in both cases.
        family->FileName = database.DatabaseType() == dbtSingleFile ? "\\" + name : folder + name;
        family->Name = std::filesystem::path(name).stem().string();
        family->SetRights(trAppend | trEdit | trDelete | trIndex);
        project->AddFamily(std::move(family));
      }
    }
    project->SaveToFile();
    return true;
  } catch (const std::exception& e) {
    QelMessageBox(this, QStringLiteral("Die Projektdatei kann nicht gespeichert werden.\r\n") + QString::fromUtf8(e.what()),
                  QStringLiteral("Fehler"), mbOK, miError);
    return false;
  }
}

// Both dialogs come before CloseProject, so cancelling either one leaves the open project
// untouched.
void TQelFrame::NewProject() {
  TQelDataBaseTypeDialog choice(this);
  if (QelExecDialog(choice) != QDialog::Accepted) return;
  QFileDialog save(this, QStringLiteral("Neues Projekt anlegen"), QString(),
                   QelQtFileFilter(QStringLiteral("VorlaneDB Studio Project (*.vln)|*.vln")));
  save.setObjectName(QStringLiteral("NewProjectDialog"));
  save.setAcceptMode(QFileDialog::AcceptSave);
  save.setDefaultSuffix(QStringLiteral("vln"));
  save.setOption(QFileDialog::DontUseNativeDialog);
  if (QelExecDialog(save) != QDialog::Accepted || save.selectedFiles().isEmpty()) return;
  const std::string file = save.selectedFiles().front().toStdString();
  if (!CloseProject()) {
    QelMessageBox(this,
                  QStringLiteral("Projekt  '%1' kann nicht geschlossen werden.")
                      .arg(project_ ? QelAnsiToQString(project_->Name) : QString()),
                  QStringLiteral("Information"), mbOK, miInformation);
    return;
  }
  // For "/p/Kunden.vln" the location becomes "/p" with separate files and "/p/Kunden.vlnd" with
  // one file; an existing database keeps the place chosen in the dialog.
  std::string location;
  switch (choice.Choice()) {
    case TQelDataBaseTypeDialog::SeparateFiles:
      location = std::filesystem::path(file).parent_path().string();
      break;
    case TQelDataBaseTypeDialog::OneFile:
      location = WithExtension(file, ".vlnd");
      break;
    case TQelDataBaseTypeDialog::Existing:
      location = QelQStringToAnsi(choice.DatabaseLocation());
      break;
  }
  // Only an existing database brings its tables into the project. The path opened is built by the
  // same WithExtension call that CreateNewProject uses for the file it writes, so the two agree.
  if (CreateNewProject(file, location, choice.Choice() != TQelDataBaseTypeDialog::Existing))
    OpenProject(WithExtension(file, ".vln"), std::string(), 0);
  else
    QelMessageBox(this, QStringLiteral("Projekt '%1' kann nicht erzeugt werden.").arg(QString::fromStdString(file)),
                  QStringLiteral("Information"), mbOK, miInformation);
  UpdateActions();
}

// More than a check: it registers the project's modules with the scripting session and compiles
// when the program is out of date or force is set. True means that a current program is there.
bool TQelFrame::IsProgramUpToDate(bool force) {
  if (!project_) return false;
  const std::string program = GetProgramFileName();
  const int64_t programTime = FileTime(program);
  bool upToDate = programTime >= 0;
  // The module list is rebuilt on each call, even if no compile follows; without clearing it,
  // modules would be added again each time.
  scripting_->ClearProjectModules();
  // Elements without an existing file are skipped and do not make the program out of date. Equal
  // times count as current: with the program at 100, a module at 100 is fine and one at 101 forces
  // a compile.
  auto add = [&](const std::string& table, const std::string& className, const std::string& file) {
    if (file.empty() || !std::filesystem::is_regular_file(file)) return;
    scripting_->AddProjectModule(table, className, file);
    if (FileTime(file) > programTime) upToDate = false;
  };
  for (int i = 0; i < project_->GetFamilyCount(); ++i) {
    const TQelProjectFamily& family = project_->GetFamily(i);
    for (int e = 0; e < family.GetElementCount(); ++e) {
      const TQelProjectElement& element = family.GetElement(e);
      if (dynamic_cast<const TQelProjectModule*>(&element) != nullptr ||
          dynamic_cast<const TQelProjectJob*>(&element) != nullptr) {
        add(family.Name, std::string(), element.FileName);
      } else if (const auto* form = dynamic_cast<const TQelProjectForm*>(&element); form != nullptr && form->HasModule()) {
        // Only a form used with a form context passes its class name; other forms are registered
        // with an empty one, like modules and jobs.
        add(family.Name, (form->GetUsage() & fuFormContext) != 0 ? TQelObjectModel::GetFormClassName(*form) : std::string(),
            form->GetModule().FileName);
      }
    }
  }
  if (upToDate && !force) return true;
  // Nothing is compiled while a debug run exists. Either answer ends this call; after OK the
  // command has to be given again.
  if (scripting_->DebugState() != TEasyDebugState::edsNone) {
    if (QelMessageBox(this, QStringLiteral("Die Anwendung wird gerade debuggt. Wollen Sie das Debuggen stoppen?"),
                      QStringLiteral("Information"), mbOKCancel, miInformation) == idOK)
      scripting_->DebugStop();
    return upToDate;
  }
  // The hints then hold this compile alone. While CompileProject runs,
  // ScriptingBeforeCompileModule adds a line for each module.
  hintsEdit_->clear();
  AddHint("Compiliervorgang gestartet");
  // Qt keeps override cursors on a stack, so each way out must restore exactly once. The error
  // paths do so before they show anything, or the wait cursor would stay over the message.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    scripting_->CompileProject(program);
    QApplication::restoreOverrideCursor();
    AddHint("Compiliervorgang erfolgreich");
    return true;
  } catch (const EEasyCompiler& e) {
    QApplication::restoreOverrideCursor();
    TQelLanguageError shown;
    shown.Title = "Fehler beim Übersetzen";
    // The message may end with its own full stop already.
    shown.Reason = e.what();
    if (shown.Reason.empty() || shown.Reason.back() != '.') shown.Reason += '.';
    shown.LineText = TrimmedSourceLine(e.ModuleFileName, e.Line);
    shown.ModuleName = e.ModuleFileName;
    shown.Column = e.Column;
    shown.Line = e.Line;
    // The session's own error number tells the errors apart; the flat
    // status is the same for all of them.
    shown.ErrorCode = e.LastErrorNumber != 0 ? e.LastErrorNumber : e.ErrorNumber;
    ShowSourcePosition(e.ModuleFileName, e.Line, e.Column);
    const std::string file = std::filesystem::path(e.ModuleFileName).filename().string();
    char line[32];
    std::snprintf(line, sizeof line, "%d", e.Line);
    AddHint(hvUtf8ToAnsi("Fehler beim Compilieren von " + file + " in Zeile " + line + ": " + e.what() + "."));
    debuggerPages_->setCurrentWidget(hintsEdit_);
    // Without registered source editors the hint line and the hints page still report the error.
    if (IQelSourceEditors* editors = QelSourceEditors()) editors->ShowLanguageError(*this, shown);
    return false;
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    QelShowError(this, QString::fromUtf8(e.what()) + QLatin1Char('.'));
    return upToDate;
  }
}

void TQelFrame::TestApplication() {
  if (!project_) return;
  if (projectWindow_->Modified()) {
    if (QelMessageBox(this,
                      QStringLiteral("Um die Anwendung zu testen, muss das Projekt gespeichert werden. Jetzt speichern?"),
                      QStringLiteral("Information"), mbOKCancel, miInformation) == idOK)
      SaveProject();
    // The flag is tested instead of the result of SaveProject, which covers a refused and a failed
    // save alike.
    if (projectWindow_->Modified()) return;
  }
  if (IsProgramUpToDate(false)) {
    // The compiled program is what user mode runs.
    try {
      // Loading comes before the mode switch, so a program that cannot be loaded leaves the frame
      // in design mode.
      scripting_->LoadProgram(GetProgramFileName());
    } catch (const std::exception& e) {
      QelShowError(this, QString::fromUtf8(e.what()));
      return;
    }
    SetUserMode(project_->GetApplicationType() == atSDI ? 1 : 2);
  } else {
    QelMessageBox(this,
                  QStringLiteral("Die Anwendung kann nicht getestet werden!\r\nDie Module der Anwendung sind nicht "
                                 "vollständig übersetztbar."),
                  QStringLiteral("Fehler"), mbOK, miError);
  }
}

// True lets the frame close. For a paused program, DeferCloseWhileDebugging stops it and sets
// CloseAfterDebugging; EndDebugRun later calls close() again.
bool TQelFrame::FrameCloseQuery() {
  if (NoDesign != 0) return true;
  // Closing in user mode only leads back to design mode; the frame stays open until it is asked to
  // close again.
  if (UserMode != 0) {
    SetUserMode(0);
    return false;
  }
  // A paused debugged program ends first; its run closes the frame then.
  return !DeferCloseWhileDebugging();
}
