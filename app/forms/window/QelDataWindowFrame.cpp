// The frame's data windows; see QelDataWindowFrame.h.
#include "app/forms/window/QelDataWindowFrame.h"

#include "app/shell/QelFormEditors.h"
#include "app/shell/QelSourceEditors.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <memory>

#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/QelDataWindowModal.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/forms/windows/QelFullscreenImageForm.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectRuns.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelApplication.h"
#include "app/ui/QelMessageBox.h"
#include "foundation/hvCodePage.h"

namespace {

void ShowFailure(QWidget* parent, const std::string& formName, const std::string& error) {
  QelMessageBox(parent,
                QString::fromUtf8(("Beim Öffnen des Formulares " + hvAnsiToUtf8(formName) +
                                   " ist ein Fehler aufgetreten: " + error)
                                      .c_str()),
                QStringLiteral("Fehler"), mbOK, miError);
}

// Starts a shown window; an error leaves it open and is shown.
void Start(QWidget* frame, TQelDataWindow& window) {
  try {
    window.Open();
  } catch (const std::exception& e) {
    QelShowError(frame, QString::fromUtf8(e.what()));
  }
}

}  // namespace

QWidget* TQelDataWindowFrame::FindFormWindow(const std::string& completeName) const {
  const std::string folded = QelFoldText(completeName);
  for (QWidget* child : Children()) {
    auto* window = dynamic_cast<TQelDataWindow*>(child);
    if (window != nullptr && window->WindowKind == 4 && window->EditorFlag == 0 &&
        QelFoldText(window->ElementName) == folded)
      return window;
  }
  return nullptr;
}

void TQelDataWindowFrame::OpenFormWindow(const std::string& tableName, const std::string& formName,
                                         bool activateOpen) {
  TQelProject* project = Project();
  if (project == nullptr) return;
  TQelProjectFamily* family = nullptr;
  for (int i = 0; i < project->GetFamilyCount(); ++i)
    if (QelFoldText(project->GetFamily(i).Name) == QelFoldText(tableName)) family = &project->GetFamily(i);
  auto* form = family != nullptr ? dynamic_cast<TQelProjectForm*>(family->FindElementByName(formName)) : nullptr;
  if (form == nullptr) return;
  if (QWidget* open = activateOpen ? FindFormWindow(form->GetCompleteName()) : nullptr) {
    if (QMdiSubWindow* sub = static_cast<TQelStandardForm*>(open)->SubWindow()) Workspace()->setActiveSubWindow(sub);
    static_cast<TQelStandardForm*>(open)->FocusWindow();
    return;
  }
  TQelDataWindow* window = CreateDataWindow(*form);
  if (window == nullptr) return;
  // Through the frame's child windows: shown in its sub-window, placed as
  // saved, its bars and menus brought in when it becomes active.
  ShowChildWindow(window);
  Start(this, *window);
}

TQelStandardForm* TQelDataWindowFrame::MakeElementWindow(const std::string& name, int32_t kind,
                                                        uint8_t designFlag) {
  // Data and table windows here; the frame makes the other kinds it knows.
  if (kind == 3 && designFlag == 0) {
    if (UserMode != 0) return nullptr;
    TQelTableWindow* window = CreateTableWindow(nullptr, name);
    if (window != nullptr) {
      // Its saved entry is the element window's, of kind 3.
      window->WindowKind = 3;
      ApplySavedSortOrder(*window);
    }
    return window;
  }
  if (kind != 4) return TQelFrame::MakeElementWindow(name, kind, designFlag);
  IQelFormEditors* editors = QelFormEditors();
  if (designFlag != 0 && editors == nullptr) return nullptr;
  TQelProject* project = Project();
  auto* form = project != nullptr ? dynamic_cast<TQelProjectForm*>(project->FindElementByQualifiedName(name)) : nullptr;
  if (form == nullptr) return nullptr;
  TQelDataWindow* window = CreateDataWindow(*form, designFlag);
  if (designFlag == 0 || window == nullptr) return window;
  // The design view: the designer takes the window over.
  return editors->CreateFormEditor(*this, window, form->FileName);
}

bool TQelDataWindowFrame::ElementKindBuilt(int32_t kind, uint8_t designFlag) const {
  // The form editor, the design view of a form, comes with its own class;
  // module windows when the program installed the source editors.
  if ((kind == 5 || kind == 9) && QelSourceEditors() != nullptr) return true;
  if (kind == 4 && designFlag != 0) return QelFormEditors() != nullptr;
  return ((kind == 4 || kind == 3) && designFlag == 0) || TQelFrame::ElementKindBuilt(kind, designFlag);
}

void TQelDataWindowFrame::StartElementWindow(TQelStandardForm& window) {
  if (auto* data = dynamic_cast<TQelDataWindow*>(&window)) Start(this, *data);
}

bool TQelDataWindowFrame::RunMacroInDataWindow(TQelStandardForm& window, const std::string& procedure, bool debug) {
  auto* data = dynamic_cast<TQelDataWindow*>(&window);
  if (data == nullptr) return false;
  data->RunMacro(procedure, debug, false);
  return true;
}

void TQelDataWindowFrame::CreateLongLivedDialogs() {
  TQelFrame::CreateLongLivedDialogs();
  QelInstallFullscreenImageForm();
}

void TQelDataWindowFrame::AllowDataWindowsToClose() {
  for (QWidget* child : Children())
    if (auto* window = dynamic_cast<TQelDataWindow*>(child)) window->SetAllowClose(true);
}

void TQelDataWindowFrame::GetWindowModuleUses(TQelDataWindow& window, TVlnEasyModule& module) {
  if (ObjectModel() != nullptr) ObjectModel()->GetModuleUses(window.ElementName, module, UserMode != 0);
}

TQelDataWindow* TQelDataWindowFrame::CreateDataWindow(TQelProjectForm& form, uint8_t designFlag) {
  if (form.FileName.empty() || !std::filesystem::is_regular_file(form.FileName)) return nullptr;
  TQelProjectFamily& family = *form.Family;
  auto window = std::make_unique<TQelDataWindow>();
  // A window to be designed builds its controls for design.
  window->EditorFlag = designFlag;
  TQelTableComponent* opened = nullptr;
  try {
    window->ElementName = form.GetCompleteName();
    window->WindowKind = 4;
    window->UserModeFlag = UserMode;
    window->FormClassName = TQelObjectModel::GetFormClassName(form);
    window->Caption = form.Name;
    window->setWindowTitle(UserMode != 0 ? QelAnsiToQString(form.Name)
                                         : GetWindowCaption(form.GetCompleteName(), 4, 0));
    std::unique_ptr<TQelTableComponent> table = CreateTableComponent(family);
    opened = table.get();
    window->SetTable(std::move(table));
    window->SetTableRights(static_cast<uint8_t>(family.GetRights() & form.GetRights() & 7));
    window->SetScripting(Scripting());
    if (TQelProjectModule* module = family.FindModule()) window->ModuleFileName = module->FileName;
    projectTables_.clear();
    for (const auto& t : OpenTables()) projectTables_.push_back(t.get());
    window->ProjectTables = &projectTables_;
    const TQelProjectFamily* windowFamily = &family;
    window->OnMenusBuilt = [this, windowFamily](TQelDataWindow& built) { FillDataWindowMenus(built, windowFamily); };
    const TFormUsage usage = form.GetUsage();
    window->ShowPanel = (usage & fuShowPanel) != 0;
    window->SetAllowClose((usage & fuAllowClose) != 0);
    window->FormContext = (usage & fuFormContext) != 0;
    InstallWindowEvents(*window);
    window->LoadForm(form.FileName);
  } catch (const std::exception& e) {
    ShowFailure(this, form.Name, e.what());
    return nullptr;
  }
  // Data sets that do not open are the form's failure; the window stays.
  try {
    // The table opens with the project's rights and its password.
    if (TryOpenProjectTable(*opened, family, false) != 0) throw EDatabaseError(opened->LastError);
    window->OpenDataSets();
    ApplySavedSortOrder(*window);
  } catch (const std::exception& e) {
    ShowFailure(this, form.Name, e.what());
  }
  return window.release();
}

void TQelDataWindowFrame::InstallWindowEvents(TQelDataWindow& window) {
  window.OnRunMacro = [this](TQelDataWindow& w, TVlnEasyModule& module, bool choose, bool debug, int32_t context,
                             const std::string& text) { RunWindowMacro(w, module, choose, debug, context, text); };
  window.OnGetModuleUses = [this](TQelDataWindow& w, TVlnEasyModule& module) { GetWindowModuleUses(w, module); };
  window.OnGetTable = [this](TQelDataWindow&, const std::string& name) -> VlnDataSet::TVlnTable* {
    return GetTableObject(name).release();
  };
  window.OnShowLinkedRecords = [this](TQelDataWindow& sender, TQelLinkedRecordsRequest& request) {
    ShowLinkedRecords(sender, request);
  };
  window.OnSelectLinkedRecords = [this](TQelDataWindow& sender, TQelSelectRecordsRequest& request) {
    return OpenTableDataWindow(sender, request);
  };
  // Formula properties go to the frame's one assistant, on the window's main table.
  window.OnFormulaAssistant = [this](TQelDataWindow& w, const std::string&, std::string& text) {
    bool taken = false;
    QelFormulaAssistantCallback(*ExpressionDialog(), w.MainTable())(QelAnsiToQString(text), [&](const QString& f) {
      text = QelQStringToAnsi(f);
      taken = true;
    });
    return taken;
  };
  // While a window runs modally the others wait for it.
  if (auto* flow = dynamic_cast<TQelDataWindowEditing*>(window.Flow)) {
    flow->Modal().OnModalBegin = [this](TQelDataWindow& w) { DisableOtherWindows(&w); };
    flow->Modal().OnModalEnd = [this](TQelDataWindow& w) { EnableOtherWindows(&w); };
  }
}

void TQelDataWindowFrame::RunWindowMacro(TQelDataWindow& window, TVlnEasyModule& module, bool choose, bool debug,
                                         int32_t context, const std::string& text) {
  if (ObjectModel() == nullptr) return;
  try {
    TQelProjectRuns(*ObjectModel()).ExecuteMacro(window.ElementName, module, choose, debug, context, text);
  } catch (const std::exception& e) {
    // What the runs pass on goes to the application's handler here: the
    // window's events run inside Qt's handlers (its close among them),
    // which must finish.
    if (TQelApplication* app = TQelApplication::Instance())
      app->HandleCurrentException();
    else
      QelShowError(this, QString::fromUtf8(e.what()));
  }
}

void TQelDataWindowFrame::ApplySavedSortOrder(TQelDataWindow& window) {
  // The placement is not restored in the user mode of a single window:
  // nor is the order.
  if (UserMode == 1 || window.MainTable() == nullptr) return;
  const auto* saved = dynamic_cast<const TQelDataWindowConfiguration*>(
      WindowConfiguration().Find(window.ElementName, window.WindowKind, window.EditorFlag));
  if (saved == nullptr || saved->SortOrder.empty() || !window.MainTable()->Active()) return;
  // An index dropped since leaves the natural order.
  try {
    window.MainTable()->UpdateIndexDefs();
    if (window.MainTable()->IndexDefs().Find(saved->SortOrder) != nullptr)
      window.MainTable()->SetIndexName(saved->SortOrder);
  } catch (const EDatabaseError&) {
  }
  // The sort-order box and the status bar show the order taken over.
  window.ConnectDataSet();
}

void TQelDataWindowFrame::FillDataWindowMenus(TQelDataWindow& window, const TQelProjectFamily* family) {
  TQelDataWindowMenuLists lists;
  TQelProject* project = Project();
  if (project == nullptr) return;
  const TQelProjectFamily* own = nullptr;
  for (int i = 0; i < project->GetFamilyCount(); ++i) {
    const TQelProjectFamily& each = project->GetFamily(i);
    if (&each == family) own = &each;
    if (const TQelProjectForm* form = each.FindUserModeForm()) lists.TableForms.emplace_back(form->Name, i + 1);
  }
  lists.OnTableItemClick = [this](QAction& item) { ElementMenuItemClick(&item); };
  // A table taken out of the project while its window is open has no jobs.
  if (own != nullptr)
    for (int i = 0; i < own->GetElementCount(); ++i) {
      const TQelProjectElement& element = own->GetElement(i);
      if (dynamic_cast<const TQelProjectJob*>(&element) != nullptr ||
          dynamic_cast<const TQelProjectReport*>(&element) != nullptr)
        lists.Jobs.push_back(element.Name);
    }
  QelBuildDataWindowMenus(window, lists);
}
