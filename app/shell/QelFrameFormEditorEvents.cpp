// The frame's answers to the form designer: a save refreshes an open data
// window of the form, F9 runs the form; see QelFrame.h.
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QPointer>

#include "app/forms/model/QelUIConfiguration.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/shell/QelFrame.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelTextFolding.h"

namespace {

// The form's open data windows (kind 4, not designed), in the client
// area's order.
std::vector<QPointer<TQelStandardForm>> FormDataWindows(const TQelFrame& frame, const std::string& name) {
  std::vector<QPointer<TQelStandardForm>> windows;
  for (int i = 0; i < frame.GetWindowCount(); ++i) {
    TQelStandardForm* window = frame.GetWindow(i);
    if (window != nullptr && window->WindowKind == 4 && window->EditorFlag == 0 &&
        QelSameText(window->ElementName, name))
      windows.emplace_back(window);
  }
  return windows;
}

}  // namespace

void TQelFrame::FormEditorSaveForm(TQelStandardForm* editor, bool gridFormatsChanged) {
  if (editor == nullptr) return;
  const std::string name = editor->ElementName;
  auto* entry =
      gridFormatsChanged ? dynamic_cast<TQelDataWindowConfiguration*>(WindowConfiguration().Find(name, 4, 0)) : nullptr;
  TQelStandardForm* open = FindWindow(name, 4, 0);
  if (open != nullptr && ClosingAll == 0) {
    const QPoint place = open->PlacementWidget()->pos();
    // Closed at once rather than when the event loop comes round: the
    // frame activates another window when one closes, and the designer's
    // tab is to stay selected after the reopen.  Its close stores its
    // entry, so the grid layouts are dropped after it.  A window that
    // refuses to close is not doubled.
    if (CloseWindow(open)) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (entry != nullptr) entry->ClearGridFormats();
      if (TQelStandardForm* reopened = CreateElementWindow(name, 4, 0)) reopened->PlacementWidget()->move(place);
      ShowWindowTab(editor);
      // The new window's activation comes round later and the designer
      // still has the bars, which ShowWindowTab takes for active.
      if (editor->SubWindow() != nullptr) Workspace()->setActiveSubWindow(editor->SubWindow());
    }
  } else if (entry != nullptr) {
    entry->ClearGridFormats();
  }
  if (project_) {
    auto* form = dynamic_cast<TQelProjectForm*>(project_->FindElementByQualifiedName(name));
    if (form != nullptr && (form->GetUsage() & fuFormContext) != 0 && form->HasModule()) IsProgramUpToDate(true);
  }
}

void TQelFrame::TestForm(TQelStandardForm* editor) {
  if (editor == nullptr) return;
  QPointer<TQelStandardForm> alive(editor);
  if (editor->IsModified()) {
    if (QelMessageBox(this, QStringLiteral("Formular muss vor dem Testen gespeichert werden. Speichern?"),
                      QStringLiteral("Bestätigen"), mbOKCancel, miQuestion) != idOK)
      return;
    editor->Save();
    // A save that failed leaves the form changed: the old file is not run.
    if (!alive || editor->IsModified()) return;
  }
  const std::string name = editor->ElementName;
  for (const QPointer<TQelStandardForm>& open : FormDataWindows(*this, name))
    if (open) CloseWindow(open);
  if (TQelStandardForm* window = CreateElementWindow(name, 4, 0)) ShowWindowTab(window);
}
