// The frame as host of the language's debugger: the scripting session's
// events, the debugging state with its bottom pages, the debug actions'
// states and the trace-into command.
//
// Invariants: the "&Debug" menu and the debug tool bar are shown exactly
// while the session's debug state is not edsNone; "Lokale Variablen" is a
// visible page exactly while the frame's debugging flag is set.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <string>

#include "app/shell/QelFrame.h"
#include "app/shell/QelFrameHost.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelAnsiText.h"
#include "language/scripting/VlnEasyScripting.h"

void TQelFrame::ConnectScriptingEvents() {
  scripting_->OnBeforeCompileModule = [this](TVlnEasyScripting&, const std::string& name) {
    ScriptingBeforeCompileModule(name);
  };
  scripting_->OnDebugMessageLoop = [this] { ScriptingDebugMessageLoop(); };
  scripting_->OnDebugPaused = [this] { ScriptingDebugPaused(); };
  scripting_->OnProgramNeeded = [this](TVlnEasyScripting&, bool& needed) { ScriptingProgramNeeded(needed); };
}

void TQelFrame::ScriptingBeforeCompileModule(const std::string& moduleName) {
  AddHint("Modul " + moduleName + " kompilieren...");
}

void TQelFrame::ScriptingDebugMessageLoop() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TQelFrame::ScriptingDebugPaused() {
  ShowDebugLine(scripting_->CurrentModuleName(), scripting_->CurrentLineNo());
  UpdateDebugActions();
  localVariables_->clear();
  const int32_t count = scripting_->GetVariableCount();
  for (int32_t n = 0; n < count; ++n) {
    std::string name, value;
    scripting_->GetVariable(n, name, value);
    auto* item = new QTreeWidgetItem(localVariables_);
    item->setText(0, QelAnsiToQString(name));
    item->setText(1, QelAnsiToQString(value));
  }
  activateWindow();
}

void TQelFrame::ScriptingProgramNeeded(bool& needed) { needed = true; }

void TQelFrame::SetDebugging(bool value) {
  Debugging = value ? 1 : 0;
  debuggerPages_->setTabVisible(debuggerPages_->indexOf(localVariables_), value);
  debuggerPages_->setCurrentWidget(value ? static_cast<QWidget*>(localVariables_) : hintsEdit_);
}

void TQelFrame::EndDebugRun() {
  ClearDebugLines();
  UpdateDebugActions();
  SetDebugging(false);
  if (CloseAfterDebugging != 0) {
    CloseAfterDebugging = 0;
    close();
  }
}

bool TQelFrame::DeferCloseWhileDebugging() {
  if (scripting_->DebugState() != TEasyDebugState::edsPaused) return false;
  scripting_->DebugStop();
  CloseAfterDebugging = 1;
  return true;
}

void TQelFrame::TraceIntoToolButtonClick() {
  if (scripting_->DebugState() != TEasyDebugState::edsNone) {
    scripting_->DebugStepInto();
    return;
  }
  auto* active = qobject_cast<TQelStandardForm*>(ActiveChild());
  if (active == nullptr) return;
  // Module windows (5, 9) and job windows (6, editing) save before a run.
  const bool sourceWindow = active->EditorFlag != 0 && (active->WindowKind == 5 || active->WindowKind == 6 ||
                                                        active->WindowKind == 9);
  if (sourceWindow) active->Save();
  ModuleFormRun(active);
}

void TQelFrame::ModuleFormRun(TQelStandardForm* window) {
  if (scripting_->DebugState() != TEasyDebugState::edsNone) {
    scripting_->DebugRun();
    return;
  }
  // Only module windows run their module; job windows do nothing here.
  if (window == nullptr || !project_ || window->EditorFlag == 0 ||
      (window->WindowKind != 5 && window->WindowKind != 9))
    return;
  auto* module = dynamic_cast<TQelProjectModule*>(project_->FindElementByName(window->ElementName));
  if (module != nullptr) RunModule(*module);
}
