// Macros and project events; see QelProjectRuns.h.
#include "app/shell/model/QelProjectRuns.h"

#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelTextFolding.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// A table's file name without folder and extension, as tables are told
// apart by their files.
std::string TableBaseName(const TQelProjectFamily& family) {
  // A table without a file name is represented by its own name. The extension is cut off by its
  // length: "/home/anna/Projekt/Daten/Kunden.dat" leaves "Kunden".
  const std::string file = QelExtractFileName(family.FileName.empty() ? family.Name : family.FileName);
  return file.substr(0, file.size() - QelExtractFileExt(file).size());
}

}  // namespace

// Settles what to run and how, then passes it on to the normal or the debugging run. The module's
// uses are fetched first, before the procedure dialog or the run needs the module.
void TQelProjectRuns::ExecuteMacro(const std::string& elementName, TVlnEasyModule& module, bool choose, bool debug,
                                   int32_t context, const std::string& procedure) {
  TQelHostFrame& frame = model_.Frame();
  model_.GetModuleUses(elementName, module, frame.UserMode());
  std::string text = procedure;
  bool debugging = debug;
  if (choose) {
    std::string chosen;
    bool chosenDebug = false;
    // The dialog's answer replaces both the procedure and the debug choice of the caller.
    if (frame.ChooseProcedure(module, chosen, chosenDebug)) {
      text = chosen;
      debugging = chosenDebug;
    } else {
      // A cancelled dialog still goes through the normal run, but with an empty statement, which
      // calls no procedure.
      text.clear();
      debugging = false;
    }
  }
  if (debugging)
    DebugMacro(module, context, text);
  else
    ExecuteMacroStatement(module, context, text);
}

// EndProgram is cleared before the run, so that a flag left by an earlier one cannot close the
// frame, and is read after the handlers, so it also counts when the run ended in a reported error.
void TQelProjectRuns::ExecuteMacroStatement(TVlnEasyModule& module, int32_t context, const std::string& procedure) {
  TQelHostLibrary& host = model_.Host();
  host.EndProgram = false;
  try {
    module.ExecuteStatement(context, procedure);
  } catch (const EEasyRuntime& e) {
    model_.Frame().ShowRuntimeError(e);
  } catch (const EDatabaseError& e) {
    model_.Messages().ShowError(std::string("Beim Ausführen eines Makros ist ein Fehler aufgetreten:\r\n") + e.what() +
                                ".");
  }
  if (host.EndProgram) model_.Frame().RequestClose();
}

// Reports every std::exception, not only database errors as the normal run does, so that after
// such an error the frame still leaves its debugging state.
void TQelProjectRuns::DebugMacro(TVlnEasyModule& module, int32_t context, const std::string& procedure) {
  TQelHostFrame& frame = model_.Frame();
  TQelHostLibrary& host = model_.Host();
  frame.SetDebugging(true);
  host.EndProgram = false;
  try {
    model_.Scripting().Execute(context, procedure, &module);
  } catch (const EEasyRuntime& e) {
    frame.ShowRuntimeError(e);
  } catch (const std::exception& e) {
    model_.Messages().ShowError(std::string("Beim Ausführen des Makros ist ein Fehler aufgetreten:\r\n") + e.what() +
                                ".");
  }
  frame.SetDebugging(false);
  if (host.EndProgram) frame.RequestClose();
}

void TQelProjectRuns::RunProjectEvent(const std::string& procedureName) {
  TQelProject& project = model_.Project();
  TQelHostFrame& frame = model_.Frame();
  // Cleared here as well, because the check at the end of the loop is also reached for tables
  // without the procedure, where no macro run resets the flag.
  model_.Host().EndProgram = false;
  for (int i = 0; i < project.GetFamilyCount(); ++i) {
    TQelProjectFamily& family = project.GetFamily(i);
    const TQelProjectModule* source = family.FindModule();
    if (source == nullptr) continue;
    // Each table gets a temporary module, set up before NeedProgram and released at the end of its
    // pass.
    TVlnEasyModule module;
    module.Scripting = &model_.Scripting();
    module.FileName = source->FileName;
    TQelOpenTable* primary = frame.FindTableByName(family.Name);
    module.PrimaryTable = primary != nullptr ? primary->ScriptingTable() : nullptr;
    module.NeedProgram();
    // The table's own cursor goes in first, followed by those of the other active tables in
    // project order.
    if (module.PrimaryTable != nullptr) module.AddTableHandle(module.PrimaryTable->CursorHandle());
    const std::string base = TableBaseName(family);
    for (int k = 0; k < project.GetFamilyCount(); ++k) {
      TQelProjectFamily& other = project.GetFamily(k);
      // Leaves out the table itself and any other whose file has the same base name, ignoring
      // case.
      if (QelSameText(TableBaseName(other), base)) continue;
      TQelOpenTable* table = frame.FindTableByName(other.Name);
      TVlnScriptingTable* component = table != nullptr && table->Active() ? table->ScriptingTable() : nullptr;
      if (component != nullptr) module.AddTableHandle(component->CursorHandle());
    }
    const int32_t count = module.GetProcedureCount();
    for (int32_t n = 0; n < count; ++n) {
      // Compared byte for byte, so "onopenproject" does not answer to "OnOpenProject".
      if (module.GetProcedureName(n) != procedureName) continue;
      ExecuteMacro("", module, false, false, 0, procedureName);
      break;
    }
    // An ended program keeps the remaining tables from getting the event; the request to close was
    // already made by the macro run.
    if (model_.Host().EndProgram) break;
  }
}
