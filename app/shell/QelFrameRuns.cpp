// Running project elements from the frame: a module's procedure chosen in
// "Makros", a form's bound module, and database jobs onto a printer, a
// file or a preview window.
//
// Invariants: a job runs over a clone of its table's component, never over
// the component the windows show; the calling module's cursor has its order
// back when the run starts, whatever the run does; the clone and the run's
// module object are freed on every way out.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/dialogs/QelProcedureDialog.h"
#include "app/print/QelCurrentPrinter.h"
#include "app/print/QelJobOutput.h"
#include "app/print/QelJobPreviewForm.h"
#include "app/print/hvFileRenderer.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelFrameHost.h"
#include "app/shell/QelReportRuns.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelProjectRuns.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// Expects UTF-8, so a name kept in ANSI must go through hvAnsiToUtf8 first, as RunFormModule does
// with the form's name.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// The buffer starts zeroed, so the name is empty if the engine writes nothing.
std::string OrderName(int32_t cursor) {
  char buffer[256] = {};
  VlnGetOrderName(cursor, buffer, static_cast<int32_t>(sizeof buffer));
  return buffer;
}

std::vector<int32_t> MarkedRecords(int32_t cursor) {
  // A negative count is taken as no marks; without this it would turn into a huge vector size.
  std::vector<int32_t> marks(static_cast<size_t>(std::max(VlnGetMarkCount(cursor), 0)));
  if (!marks.empty()) VlnGetMarkedRecords(cursor, marks.data(), static_cast<int32_t>(marks.size()));
  return marks;
}

// A table's file base name, as open tables are told apart by their files.
std::string BaseName(const std::string& path) {
  // The extension is cut off by its length, so a name without one stays whole.
  const std::string file = QelExtractFileName(path);
  return file.substr(0, file.size() - QelExtractFileExt(file).size());
}

}  // namespace

// Queued, so the close runs from the event loop after the present call has returned, and not
// underneath code that still uses the frame.
void TQelFrame::PostClose() { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); }

// The dialog tells its two ways to start apart by result: idYes runs, idNo debugs, and anything
// else cancels. Debug is written only when the method returns true, and an empty selection counts
// as cancelled.
bool TQelFrame::ChooseProcedure(TVlnEasyModule& module, std::string& procedure, bool& debug) {
  TQelProcedureDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Makros"));
  dialog.SetModule(&module);
  // The dialog is made without its debug button; the design environment,
  // which hosts the debugger, offers it.
  if (UserMode == 0) {
    dialog.DebugBtn()->setVisible(true);
    dialog.DebugBtn()->setEnabled(true);
  }
  const int result = QelExecDialog(dialog);
  // Paints at once what the dialog covered, since the run that follows can keep the event loop
  // from doing it.
  repaint();
  if (result != idYes && result != idNo) return false;
  procedure = QelQStringToAnsi(dialog.SelectedProcedure());
  if (procedure.empty()) return false;
  debug = result == idNo;
  return true;
}

// The last file name and format are offered again and replaced only when the dialog is confirmed.
// The frame keeps the name in ANSI while the dialog works in UTF-8, hence the conversion both
// ways. A cancelled dialog sets the target to 0.
bool TQelFrame::AskOutputTarget(const std::string& elementName, int32_t& target) {
  TQelOutputChoice choice;
  choice.FileName = hvAnsiToUtf8(OutputFileName);
  choice.FileFormat = OutputFileFormat;
  if (!QelAskOutputTarget(hvAnsiToUtf8(elementName), choice)) {
    target = 0;
    return false;
  }
  OutputFileName = hvUtf8ToAnsi(choice.FileName);
  OutputFileFormat = choice.FileFormat;
  target = choice.Target;
  return true;
}

// Opens a second, read-only component on the same file with the source's index and password, so a
// job can move and mark records without shifting the source's windows. The caller owns the result.
std::unique_ptr<TQelTableComponent> TQelFrame::CloneTableComponent(TQelTableComponent& source) {
  auto clone = std::make_unique<TQelTableComponent>(*projectDb_);
  clone->SetName(source.Name() + "_Clone");
  clone->SetTableLevel(source.TableLevel());
  clone->SetDatabaseName(source.DatabaseName());
  clone->FileName = source.FileName;
  clone->SetTableName(source.TableName());
  clone->SetReadOnly(true);
  clone->SetIndexName(source.IndexName());
  // Anything but 0 means the table did not open. The exception frees the half-made clone, and
  // RunJob reports it like any other failed run.
  if (clone->OpenWithPassword(hvWideToAnsi(source.Password), 0, false) != 0)
    throw std::runtime_error(clone->LastError.empty() ? "Tabelle kann nicht geöffnet werden" : clone->LastError);
  return clone;
}

// True means the job ran, or stopped with a run-time error the host has shown. False means it
// could not be compiled or failed otherwise; then a hint is written and its page brought forward.
bool TQelFrame::RunJob(TQelProjectJob& job, ThvRenderer& renderer, bool debug, TVlnEasyModule* caller) {
  // Declared outside the try block so that it outlives the module, which points to the clone's
  // table and is destroyed first.
  std::unique_ptr<TQelTableComponent> clone;
  try {
    TVlnEasyModule module;
    // A job without a family, or whose table is not open and active, gets no clone and runs
    // without a primary table.
    TQelTableComponent* source = job.Family != nullptr ? FindOpenTable(job.Family->Name) : nullptr;
    if (source != nullptr && source->Active()) clone = CloneTableComponent(*source);
    module.PrimaryTable = clone ? clone->ScriptingTable() : nullptr;
    bool marked = false;
    TVlnScriptingTable* callerTable = caller != nullptr ? caller->PrimaryTable : nullptr;
    if (caller != nullptr) {
      // Set for every call from a module, even if that module has no marked records.
      marked = true;
      if (callerTable != nullptr && clone) {
        const int32_t cursor = callerTable->CursorHandle();
        const int32_t current = callerTable->CurrentRecordNo();
        // Only a positive number is a record to go to; otherwise the clone stays where opening put
        // it.
        if (current > 0) clone->GotoRecordNo(current);
        const std::string order = OrderName(cursor);
        // Under these two orders the clone keeps the index copied from its source; any other is
        // taken over. A caller sorted by "Name" thus gives a clone sorted by "Name".
        if (order != "Nummer" && order != "Markierung") clone->SetIndexName(order);
        // A cursor ordered by its marks either keeps them as marks (mark
        // order) or holds them as its order list, which reads as marks
        // again only under "Nummer".
        const bool byMarks = order == "Markierung" && VlnGetMarkCount(cursor) == 0;
        // With order "Markierung" and a mark count of 0, the cursor moves to "Nummer", its records
        // are read as marks, and it moves back below. With a count of 3 in the same order the
        // marks are read directly and the cursor is left alone.
        if (byMarks) VlnSetIndex(cursor, "Nummer", 1);
        const std::vector<int32_t> marks = MarkedRecords(cursor);
        // With no marks the clone is not put into mark order and keeps the order chosen above.
        if (!marks.empty()) {
          VlnMarkRecords(clone->CursorHandle(), marks.data(), static_cast<int32_t>(marks.size()));
          VlnSetMarkOrder(clone->CursorHandle(), 1);
        }
        // Put back before anything is compiled or run, so an error in the job cannot leave the
        // caller in the wrong order.
        if (byMarks) VlnSetIndex(cursor, "Markierung", 1);
      }
      // The caller's scripting object is shared rather than the frame's, so the run and its
      // debugger stop act on the same one.
      module.Scripting = caller->Scripting;
    } else {
      module.Scripting = scripting_.get();
    }
    // Comes before Compile, which needs the table known to resolve the job's text against it.
    if (module.PrimaryTable != nullptr) module.AddTableHandle(module.PrimaryTable->CursorHandle());
    module.FileName = job.FileName;
    module.Renderer = &renderer;
    // The job's text is compiled when it runs, in its table's context.
    module.Compile();
    if (debug) {
      try {
        module.Run(marked);
      } catch (...) {
        // The debugger's state and line marks must be cleared after a failed run as well as a
        // finished one. The error then goes on to the handlers below, which report it.
        module.Scripting->DebugStop();
        UpdateDebugActions();
        ClearDebugLines();
        throw;
      }
      module.Scripting->DebugStop();
      UpdateDebugActions();
      ClearDebugLines();
    } else {
      // The cast is null for printer and preview renderers. A file of format 3 is written in the
      // engine's HTML mode under the output file's name; everything else runs in hook mode,
      // without a file name.
      auto* file = dynamic_cast<ThvFileRenderer*>(&renderer);
      if (file != nullptr && file->FileFormat == 3)
        module.RunToOutput(kVlnOutputModeHtml, hvAnsiToUtf8(OutputFileName), marked);
      else
        module.RunToOutput(kVlnOutputModeHooks, "", marked);
    }
    return true;
  } catch (const EEasyCompiler& e) {
    // The box appears only if the source position could not be shown; the hint below is written in
    // both cases.
    if (!ShowSourcePosition(e.ModuleFileName, e.Line, e.Column))
      QelMessageBox(this, Utf8(std::string(e.what()) + "."), QStringLiteral("Fehler"), mbOK, miNone);
    char line[32];
    std::snprintf(line, sizeof line, "%d", e.Line);
    // The text is put together in UTF-8 and converted as a whole, so the ANSI file name is
    // converted first to avoid mixing encodings.
    AddHint(hvUtf8ToAnsi("Fehler beim Compilieren von " + hvAnsiToUtf8(QelExtractFileName(job.FileName)) +
                         " in Zeile " + line + ": " + e.what() + "."));
  } catch (const EEasyRuntime& e) {
    host_->ShowRuntimeError(e);
    // Returns here so the hints page is not brought forward for an error the host has already
    // shown.
    return true;
  } catch (const std::exception& e) {
    QelMessageBox(this, Utf8(std::string("Fehler beim Ausführen des Jobs: ") + e.what() + "."),
                  QStringLiteral("Fehler"), mbOK, miError);
    AddHint(hvUtf8ToAnsi(std::string("Fehler beim Ausführen des Jobs: ") + e.what()));
  }
  ShowHintsPage();
  return false;
}

// Brings the page to the front, so that a hint just added is seen and not hidden behind a debugger
// page.
void TQelFrame::ShowHintsPage() { debuggerPages_->setCurrentWidget(hintsEdit_); }

// Target 1 is the printer and 3 a file; any other value does nothing, since RunElement sends 2 to
// the preview. Both runs are made without the debugger. The renderer is local and lives exactly as
// long as the run.
void TQelFrame::PrintJob(TQelProjectJob& job, int32_t target, bool /*debug*/, TVlnEasyModule* module) {
  if (target == 1) {
    ThvPrinterRenderer renderer(QelCurrentPrinter());
    renderer.RecordMode = 0;
    renderer.Title = job.Name;
    RunJob(job, renderer, false, module);
  } else if (target == 3) {
    ThvFileRenderer renderer;
    renderer.FileName = hvAnsiToUtf8(OutputFileName);
    renderer.FileFormat = OutputFileFormat;
    RunJob(job, renderer, false, module);
  }
}

// A job has one preview: a window already open for it takes the new run. The window is shown even
// after a failed run, with whatever the renderer received.
void TQelFrame::PreviewJob(TQelProjectJob& job, TVlnEasyModule* module, bool debug) {
  auto* window = dynamic_cast<TQelJobPreviewForm*>(FindElementWindow(6, job.GetCompleteName(), false));
  const bool created = window == nullptr;
  if (created) {
    window = new TQelJobPreviewForm();
    window->WindowKind = 6;
    window->ElementName = job.GetCompleteName();
    window->setWindowTitle(QelAnsiToQString(job.GetCompleteName()));
  }
  RunJob(job, *window->GetRenderer(), debug, module);
  // A reused window may stand on a later page of the earlier run, so it goes back to the first.
  window->Preview()->SetPageNo(1);
  window->UpdateState();
  if (created) {
    // The new window joins the frame only after the run, so it appears with its pages already
    // filled.
    AddChild(window);
    window->show();
  }
  if (QMdiSubWindow* sub = window->SubWindow()) Workspace()->setActiveSubWindow(sub);
}

// Names that are unknown, or belong to neither a job nor a report, are passed over silently.
// Target 0 asks the user and ends on cancel; after that 2 leads to a preview and the other values
// to printing.
void TQelFrame::RunElement(const std::string& name, TVlnEasyModule* module, bool debug, int32_t target) {
  if (!project_) return;
  TQelProjectElement* element = project_->FindElementByName(name);
  if (element == nullptr) return;
  auto* job = dynamic_cast<TQelProjectJob*>(element);
  auto* report = dynamic_cast<TQelProjectReport*>(element);
  if (job == nullptr && report == nullptr) return;
  if (target == 0 && !AskOutputTarget(name, target)) return;
  if (job != nullptr && target == 2)
    PreviewJob(*job, module, debug);
  else if (job != nullptr)
    PrintJob(*job, target, debug, module);
  else if (target == 2)
    PreviewReport(*report, module, debug);
  else
    PrintReport(*report, module, debug, target);
}

void TQelFrame::PreviewReport(TQelProjectReport& report, TVlnEasyModule* module, bool /*debug*/, bool remembered) {
  if (reportRuns_ == nullptr) return;
  const std::string name = report.GetCompleteName();
  // The pointer clears itself if the window is destroyed, which can happen while the report runs;
  // hence the checks after the run.
  QPointer<TQelStandardForm> window = FindElementWindow(7, name, false);
  const bool created = window.isNull();
  if (created) {
    window = reportRuns_->CreateReportPreview(*this, report);
    if (window.isNull()) return;
    window->WindowKind = 7;
    window->ElementName = name;
    window->setWindowTitle(GetWindowCaption(name, 7, 0));
  }
  if (!reportRuns_->RunReportPreview(*this, *window, report, module, remembered)) {
    // A window never shown is not the frame's yet.
    if (created)
      delete window.data();
    else if (!window.isNull())
      CloseWindow(window);
    return;
  }
  // The run succeeded but the window has gone in the meantime, so there is nothing to show.
  if (window.isNull()) return;
  if (created) {
    AddChild(window);
    window->show();
  }
  if (QMdiSubWindow* sub = window->SubWindow()) Workspace()->setActiveSubWindow(sub);
}

void TQelFrame::ReportFormRun(TQelStandardForm& window, bool preview, bool debug) {
  // Preview goes straight to target 2; otherwise 0 lets RunElement ask where the output should go.
  RunElement(window.ElementName, nullptr, debug, preview ? 2 : 0);
}

bool TQelFrame::PrintReport(TQelProjectReport& report, TVlnEasyModule* module, bool /*debug*/, int32_t target,
                            bool remembered) {
  // Anything but printer or file is refused, as is a report when no report runner is set.
  if ((target != 1 && target != 3) || reportRuns_ == nullptr) return false;
  return reportRuns_->PrintReport(*this, report, module, target, remembered);
}

void TQelFrame::PrintDocument(const std::string& reportName, int32_t mode) {
  // The cast gives null both for an unknown name and for an element that is no report, so one
  // check covers both.
  auto* report = project_ ? dynamic_cast<TQelProjectReport*>(project_->FindElementByName(reportName)) : nullptr;
  if (report == nullptr) return;
  int32_t target = mode;
  if (target == 0 && !AskOutputTarget(reportName, target)) return;
  // Both branches pass true for remembered, which RunElement leaves at its default; this is the
  // only difference between the two ways to a report.
  if (target == 2)
    PreviewReport(*report, nullptr, false, true);
  else
    PrintReport(*report, nullptr, false, target, true);
}

void TQelFrame::RunFormModule(TQelProjectForm& form) {
  // Tested before GetModule, so a form without a module gets a message instead of an empty
  // procedure list.
  if (form.HasModule()) {
    RunModule(form.GetModule());
    return;
  }
  QelMessageBox(this,
                Utf8("Im Modul zu Formular \"" + hvAnsiToUtf8(form.Name) +
                     "\" sind noch keine Prozeduren enthalten."),
                QStringLiteral("Information"), mbOK, miInformation);
}

void TQelFrame::RunModule(TQelProjectModule& element) {
  if (!project_ || !objectModel_) return;
  TVlnEasyModule module;
  module.Scripting = scripting_.get();
  module.FileName = element.FileName;
  TQelTableComponent* primary = element.Family != nullptr ? FindOpenTable(element.Family->Name) : nullptr;
  module.PrimaryTable = primary != nullptr ? primary->ScriptingTable() : nullptr;
  module.NeedProgram();
  // The primary table's handle goes in first, ahead of the other open tables.
  if (module.PrimaryTable != nullptr) module.AddTableHandle(module.PrimaryTable->CursorHandle());
  const std::string base = primary != nullptr ? BaseName(primary->FileName) : std::string();
  for (const auto& table : openTables_) {
    // Tables are compared by file base name, so with "Daten/Kunden.dat" as primary a component on
    // "Alt/Kunden.dat" is left out too. Without a primary table the base is empty and named files
    // all pass.
    if (table.get() == primary || QelSameText(BaseName(table->FileName), base)) continue;
    if (TVlnScriptingTable* other = table->ScriptingTable()) module.AddTableHandle(other->CursorHandle());
  }
  std::string procedure;
  bool debug = false;
  if (!ChooseProcedure(module, procedure, debug)) return;
  TQelProjectForm* form = element.Form;
  // The usage value is a set of bits; this one ties the module's macros to an open form.
  if (form != nullptr && (form->GetUsage() & fuFormContext) != 0) {
    const std::string formName = form->GetCompleteName();
    if (FindElementWindow(4, formName, false) == nullptr) {
      const std::string question =
          "Makros aus Formularmodulen mit der Option FormularbezogeneMakros können nur bei geöffnetem Formular "
          "ausgeführt werden.\r\nSoll das Formular '" +
          hvAnsiToUtf8(form->Name) + "' jetzt geöffnet werden?";
      // Anything but yes ends the call without a further message, as the user has just declined.
      if (QelMessageBox(this, Utf8(question), QStringLiteral("Bestätigen"), mbYesNo, miQuestion) != idYes) return;
      OpenFormWindow(form->Family != nullptr ? form->Family->Name : std::string(), form->Name);
    }
    // The data window may have failed to open: say so instead of running
    // the macro without its form.
    TQelStandardForm* window = FindElementWindow(4, formName, false);
    // One message covers both cases: no window was found, or the window did not run the macro.
    if (window == nullptr || !RunMacroInDataWindow(*window, procedure, debug))
      QelMessageBox(this, QStringLiteral("Für diese Aktion steht das benötigte Datenfenster nicht zur Verfügung"),
                    QStringLiteral("Information"), mbOK, miInformation);
    return;
  }
  // Reached only by macros that need no open form; they run with the module prepared above,
  // including its table handles.
  TQelProjectRuns runs(*objectModel_);
  runs.ExecuteMacro("", module, false, debug, 0, procedure);
}

bool TQelFrame::RunMacroInDataWindow(TQelStandardForm& /*window*/, const std::string& /*procedure*/,
                                     bool /*debug*/) {
  return false;
}

// Turns the editor choice into the 1 or 0 windows are registered under. The result is null when no
// such window is open, which callers use to decide whether to make one.
TQelStandardForm* TQelFrame::FindElementWindow(int32_t kind, const std::string& name, bool editor) {
  return FindWindow(name, kind, editor ? 1 : 0);
}

bool TQelFrame::CloseElementWindow(TQelStandardForm* window) { return CloseWindow(window); }

void TQelFrameHost::PrintDocument(const std::string& reportName, int32_t mode) { frame_.PrintDocument(reportName, mode); }
