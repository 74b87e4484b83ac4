/*
 * Makes the module windows and job editors the frame asks for, and carries debug lines, error
 * positions, fonts and new macros to the editor they belong to. Callers pass base-class windows or
 * bare text widgets; the concrete type is found with dynamic_cast, and one that does not fit gives
 * null or false, or is left alone. A module window gets its data first, then its source, then
 * callbacks that lead back into the frame. These callbacks hold raw pointers, so the frame and the
 * module element have to outlive the window.
 */
#include "app/designers/module/QelModuleEditors.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/designers/module/QelEvaluatorForm.h"
#include "app/designers/module/QelModuleForm.h"
#include "app/designers/module/QelVorlanePLErrorDialog.h"
#include "app/designers/model/editor/QelSourceEdits.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/job/QelJobForm.h"
#include "foundation/hvCodePage.h"
#include "app/shell/QelProjectSearchDialog.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTableRecords.h"
#include "language/scripting/VlnEasyScripting.h"

TQelStandardForm* TQelModuleEditors::CreateModuleWindow(TQelFrame& frame, TQelProjectElement& element,
                                                       int32_t kind) {
  // Elements that are not modules are turned away before a window is made.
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
    // The family names a file, an open table its base name, so the file name is reduced before
    // comparing. A family without a table file matches nothing. The loop does not stop at a match:
    // of two tables with the same base name the later one is set last.
    const std::string table = module->Family->GetTableFileName();
    for (TQelTableComponent* open : tables)
      if (open != nullptr && !table.empty() && QelSameText(open->GetTableBaseName(), VlnUpperTableBaseName(table)))
        window->Editor().SetPrimaryTable(open);
  }
  // Reads the file that SetFileName stored above, so it cannot move ahead of it.
  window->LoadSource();
  window->Editor().SetEditorFont(frame.EditorFontName, frame.EditorFontSize, frame.EditorTabWidth);
  window->setWindowTitle(TQelFrame::GetWindowCaption(element.GetCompleteName(), kind, 1));
  TQelFrame* host = &frame;
  window->Editor().OnOptionsChanged = [host](TSourceEditorFrm& sender) {
    host->EditorOptionsChanged(sender.EditorFontName(), sender.EditorFontSize(), sender.TabWidth());
  };
  // Compiling a module compiles the application: the window is saved
  // first, and the answer is whether the program is up to date after it.
  window->SetCompileEvent([host](TQelModuleForm& sender, bool& success) {
    // CloseQuery has already saved when it compiles; for the menu's compile this is the save that
    // puts the current text on disk.
    sender.Save();
    success = host->IsProgramUpToDate(true);
  });
  // While a program is debugged the run command continues it.
  window->SetRunProcedureEvent([host, module](TQelModuleForm& sender) {
    // F9 arrives here. Only with no debug session does it start this module; in any other debug
    // state the frame decides how to go on.
    if (host->Scripting()->DebugState() != TEasyDebugState::edsNone)
      host->ModuleFormRun(&sender);
    else
      host->RunModule(*module);
  });
  window->OnShowSourceLine = [host](TQelStandardForm* sender, const std::string& file, int line, int column) {
    // The column goes before the line here, the reverse of the callback's own parameters.
    host->ShowModuleLine(sender, file, column, line);
  };
  window->OnSearchInProject = [host] {
    if (TQelProjectSearchDialog* search = host->ProjectSearchDialog()) search->show();
  };
  // Ownership passes to the caller. Up to here the unique_ptr would free the window if a step
  // threw.
  return window.release();
}

QPlainTextEdit* TQelModuleEditors::EditorText(TQelStandardForm& window) {
  if (auto* module = dynamic_cast<TQelModuleForm*>(&window)) return module->Editor().MemoEditor();
  // A job window made before the editors were installed keeps its plain
  // editor, which is none of ours.
  if (auto* job = dynamic_cast<TQelJobForm*>(&window)) {
    if (auto* editor = dynamic_cast<TSourceEditorFrm*>(&job->Editor())) return editor->MemoEditor();
  }
  return nullptr;
}

TSourceEditorFrm* QelSourceEditorOf(QWidget* text) {
  if (dynamic_cast<TQelSourceMemo*>(text) == nullptr) return nullptr;
  // Starts at the text itself and takes the nearest editor above it; a memo outside any editor
  // ends the climb at a null parent.
  for (QWidget* w = text; w != nullptr; w = w->parentWidget())
    if (auto* editor = dynamic_cast<TSourceEditorFrm*>(w)) return editor;
  return nullptr;
}

bool TQelModuleEditors::SetDebugLine(QPlainTextEdit& text, int line) {
  TSourceEditorFrm* editor = QelSourceEditorOf(&text);
  // False tells the caller that the text belongs to no such editor and that nothing was marked.
  if (editor == nullptr) return false;
  editor->SetDebugLine(line);
  return true;
}

bool TQelModuleEditors::SelectErrorPosition(QPlainTextEdit& text, int line, int column) {
  TSourceEditorFrm* editor = QelSourceEditorOf(&text);
  if (editor == nullptr) return false;
  editor->SelectErrorPosition(line, column);
  return true;
}

std::unique_ptr<TQelSourceEditor> TQelModuleEditors::CreateJobEditor() {
  // Made without a Qt parent, so the unique_ptr is the sole owner; a parent would delete the
  // editor a second time.
  return std::make_unique<TSourceEditorFrm>(nullptr, TQelSourceStyler::Job);
}

void TQelModuleEditors::ConnectJobEditor(TQelFrame& frame, TQelStandardForm& window) {
  auto* job = dynamic_cast<TQelJobForm*>(&window);
  auto* editor = job != nullptr ? dynamic_cast<TSourceEditorFrm*>(&job->Editor()) : nullptr;
  // Covers both a window that is no job window and a job window with the plain editor.
  if (editor == nullptr) return;
  TQelFrame* host = &frame;
  editor->OnOptionsChanged = [host](TSourceEditorFrm& sender) {
    host->EditorOptionsChanged(sender.EditorFontName(), sender.EditorFontSize(), sender.TabWidth());
  };
}

bool TQelModuleEditors::SetEditorFont(TQelStandardForm& window, const std::string& name, int size, int tabWidth) {
  auto* module = dynamic_cast<TQelModuleForm*>(&window);
  // Job windows answer false too, with their font untouched.
  if (module == nullptr) return false;
  module->Editor().SetEditorFont(name, size, tabWidth);
  return true;
}

TQelVorlanePLErrorDialog* QelLanguageErrorDialog(TQelFrame& frame) {
  return frame.findChild<TQelVorlanePLErrorDialog*>(QString(), Qt::FindDirectChildrenOnly);
}

bool TQelModuleEditors::ShowLanguageError(TQelFrame& frame, const TQelLanguageError& error) {
  TQelVorlanePLErrorDialog* dialog = QelLanguageErrorDialog(frame);
  if (dialog == nullptr) {
    // Being the frame's direct child is what lets the next call find it; otherwise each error
    // would build another dialog.
    dialog = new TQelVorlanePLErrorDialog(&frame);
    dialog->setWindowFlag(Qt::Dialog);
    TQelFrame* host = &frame;
    dialog->HelpRouter = [host](const std::string& topic) { host->ShowHelpTopic(topic); };
  }
  // The dialog is reused, so each field is set on every call; one left out would still show the
  // previous error's value.
  dialog->SetTitle(error.Title);
  dialog->SetReason(error.Reason);
  dialog->SetErrorLineText(error.LineText);
  dialog->SetModuleName(error.ModuleName);
  dialog->SetErrorColumn(error.Column);
  dialog->SetErrorLine(error.Line);
  dialog->SetErrorCode(error.ErrorCode);
  QelExecDialog(*dialog);
  return true;
}

bool TQelModuleEditors::ShowEvaluator(TQelFrame& frame, const std::string& expression) {
  // Lives on the stack: its destructor runs at the end of this call and takes it off the frame's
  // child list, so the frame never deletes it.
  TEvaluatorForm evaluator(&frame);
  evaluator.SetScripting(frame.Scripting());
  TQelFrame* host = &frame;
  evaluator.ActiveModule = [host]() -> TVlnEasyModule* {
    // With no active window both casts give null, and the evaluator gets no module, as with a
    // window of another kind.
    TQelStandardForm* active = host->GetActiveWindow();
    if (auto* module = dynamic_cast<TQelModuleForm*>(active)) return &module->Module();
    if (auto* job = dynamic_cast<TQelJobForm*>(active)) return &job->Module();
    return nullptr;
  };
  evaluator.ExpressionEdit()->setText(QString::fromStdString(expression));
  QelExecDialog(evaluator);
  return true;
}

TQelModuleEditors& QelModuleEditors() {
  // Made at the first call and kept until the program ends, so a pointer to it can stay installed.
  static TQelModuleEditors editors;
  return editors;
}

bool QelFormEditorNewMacro(TQelFrame& frame, const std::string& formFileName, std::string& name) {
  TQelProject* project = frame.Project();
  if (project == nullptr) return false;
  auto* form = dynamic_cast<TQelProjectForm*>(project->FindElementByFileName(formFileName));
  // An unknown file and an element that is no form both end here.
  if (form == nullptr) return false;
  if (!form->HasModule() && frame.ProjectWindow() != nullptr) {
    frame.ProjectWindow()->CreateFormModule(*form);
    // The tree shows the new module, so that its window can be found.
    frame.ProjectWindow()->SetProject(project);
  }
  QPlainTextEdit* text = frame.OpenModuleEditor(form->GetModule().FileName);
  if (text == nullptr) return false;
  TSourceEditorFrm* editor = QelSourceEditorOf(text);
  auto* memo = dynamic_cast<TQelSourceMemo*>(text);
  if (editor == nullptr || memo == nullptr) return false;
  std::vector<std::u16string> lines = memo->Lines();
  const size_t before = lines.size();
  // Works on the copied lines; the document itself changes only with insertText below.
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
  // CaretLine counts from 0 and may name a block that exists only after the insertion.
  memo->setTextCursor(QTextCursor(memo->document()->findBlockByNumber(macro.CaretLine)));
  editor->SetModified(true);
  // Written only on success, so each earlier return leaves the caller's name as it was.
  name = hvWideToAnsi(macro.Name);
  return true;
}
