#include "app/designers/module/QelModuleEditors.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/designers/module/QelModuleForm.h"
#include "app/designers/model/editor/QelSourceEdits.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "foundation/hvCodePage.h"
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

bool QelFormEditorNewMacro(TQelFrame& frame, const std::string& formFileName, std::string& name) {
  TQelProject* project = frame.Project();
  if (project == nullptr) return false;
  auto* form = dynamic_cast<TQelProjectForm*>(project->FindElementByFileName(formFileName));
  if (form == nullptr) return false;
  if (!form->HasModule() && frame.ProjectWindow() != nullptr) {
    frame.ProjectWindow()->CreateFormModule(*form);
    // The tree shows the new module, so that its window can be found.
    frame.ProjectWindow()->SetProject(project);
  }
  QPlainTextEdit* text = frame.OpenModuleEditor(form->GetModule().FileName);
  if (text == nullptr) return false;
  TSourceEditorFrm* editor = nullptr;
  for (QWidget* w = text; w != nullptr && editor == nullptr; w = w->parentWidget())
    editor = dynamic_cast<TSourceEditorFrm*>(w);
  auto* memo = dynamic_cast<TQelSourceMemo*>(text);
  if (editor == nullptr || memo == nullptr) return false;
  std::vector<std::u16string> lines = memo->Lines();
  const size_t before = lines.size();
  TQelNewMacro macro = QelAppendNewMacro(lines, hvAnsiToWide(name));
  // Appended as one edit at the end, so undo takes the macro back whole
  // and the breakpoint marks above stay where they are.
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  QString appended;
  const bool fillsLastLine = before > 0 && memo->document()->lastBlock().text().isEmpty();
  for (size_t n = fillsLastLine ? before - 1 : before; n < lines.size(); ++n) {
    if (n > 0 && !(fillsLastLine && n == before - 1)) appended += QChar(u'\n');
    appended += QString::fromStdU16String(lines[n]);
  }
  cursor.insertText(appended);
  memo->setTextCursor(QTextCursor(memo->document()->findBlockByNumber(macro.CaretLine)));
  editor->SetModified(true);
  name = hvWideToAnsi(macro.Name);
  return true;
}
