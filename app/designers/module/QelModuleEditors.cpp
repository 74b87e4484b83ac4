#include "app/designers/module/QelModuleEditors.h"

#include <QPlainTextEdit>

#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/designers/module/QelModuleForm.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelProjectSearchDialog.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelTextFolding.h"
#include "components/table/VlnTableRecords.h"

TQelStandardForm* TQelModuleEditors::CreateModuleWindow(TQelFrame& frame, TQelProjectElement& element,
                                                       int32_t kind) {
  auto* module = dynamic_cast<TQelProjectModule*>(&element);
  if (module == nullptr) return nullptr;
  auto window = std::make_unique<TQelModuleForm>();
  window->WindowKind = kind;
  window->SetProject(frame.Project());
  window->SetScripting(frame.Scripting());
  window->SetFileName(module->FileName);
  window->SetDisplayName(element.GetCompleteName());
  std::vector<TQelTableComponent*> tables;
  for (const auto& table : frame.OpenTables()) tables.push_back(table.get());
  window->SetTables(tables);
  // The module's table among the frame's open tables: the formula
  // assistant starts with it.  The frame keeps it open; the window only
  // points at it.
  if (module->Family != nullptr) {
    const std::string table = module->Family->GetTableFileName();
    for (TQelTableComponent* open : tables)
      if (open != nullptr && !table.empty() && QelSameText(open->GetTableBaseName(), VlnUpperTableBaseName(table)))
        window->Editor().SetPrimaryTable(open);
  }
  window->LoadSource();
  window->setWindowTitle(TQelFrame::GetWindowCaption(element.GetCompleteName(), kind, 1));
  TQelFrame* host = &frame;
  // Compiling a module compiles the application: the window is saved
  // first, and the answer is whether the program is up to date after it.
  window->SetCompileEvent([host](TQelModuleForm& sender, bool& success) {
    sender.Save();
    success = host->IsProgramUpToDate(true);
  });
  window->SetRunProcedureEvent([host, module](TQelModuleForm&) { host->RunModule(*module); });
  window->OnSearchInProject = [host] {
    if (TQelProjectSearchDialog* search = host->ProjectSearchDialog()) search->show();
  };
  return window.release();
}

QPlainTextEdit* TQelModuleEditors::EditorText(TQelStandardForm& window) {
  auto* module = dynamic_cast<TQelModuleForm*>(&window);
  return module != nullptr ? module->Editor().MemoEditor() : nullptr;
}

std::unique_ptr<TQelSourceEditor> TQelModuleEditors::CreateJobEditor() {
  return std::make_unique<TSourceEditorFrm>(nullptr, TQelSourceStyler::Job);
}

TQelModuleEditors& QelModuleEditors() {
  static TQelModuleEditors editors;
  return editors;
}
