// The frame's linked-records and choosing runs and the form dialogs; see
// QelDataWindowFrame.h.
#include "app/forms/window/QelDataWindowFrame.h"

#include <QApplication>

#include <filesystem>
#include <memory>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/QelDataWindowModal.h"
#include "app/forms/window/QelDataWindowPages.h"
#include "app/forms/window/QelDataWindowSearch.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUpdateLock.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

using VlnDataSet::TVlnTable;

// Only the first occurrence is replaced, which DefaultComment relies on to fill two equal
// placeholders one after the other; a text without a match comes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The comment a linked-records run shows when the caller gave none.
std::string DefaultComment(int32_t mode, const std::string& masterBase, const std::string& detailFields) {
  // A mode outside 0 to 9 leaves this null and gives an empty comment.
  const char* text = nullptr;
  if (mode == 0 || mode == 1)
    text = "Mit %s über %s verknüpfte Datensätze betrachten.";
  else if (mode >= 2 && mode <= 5)
    text = "Mit %s über %s verknüpfte Datensätze auswählen.";
  else if (mode == 6 || mode == 7)
    text = "Mit %s über %s verknüpfte Datensätze bearbeiten.";
  else if (mode == 8 || mode == 9)
    text = "Mit %s über %s verknüpfte Datensätze neu eingeben.";
  if (text == nullptr) return std::string();
  // The inner call fills the first "%s" with the table, so the outer one finds the second:
  // "Kunden" and "KdNr" give "Mit Kunden über KdNr verknüpfte ...". The template is converted to
  // ANSI before the names go in, so these are inserted byte for byte as passed.
  return Replaced(Replaced(hvUtf8ToAnsi(text), "%s", masterBase), "%s", detailFields);
}

// Drops the directory and the last extension only: "data/Kunden.dat" gives "Kunden", "a.b.dat"
// gives "a.b".
std::string BaseNameOf(const std::string& fileName) { return std::filesystem::path(fileName).stem().string(); }

// Cursor and painting lock of a run's set-up; released by the end of the
// scope, whatever way it is left.
class TSetUpLock {
 public:
  // The member initializers run first, so painting is already locked when the wait cursor is
  // pushed.
  TSetUpLock() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TSetUpLock() { Release(); }
  void Release() {
    // Qt keeps override cursors on a stack. The flag lets the callers release early, before a
    // message box or the modal run, without the destructor popping a cursor that belongs to
    // someone else.
    if (!held_) return;
    held_ = false;
    lock_.reset();
    QApplication::restoreOverrideCursor();
  }

 private:
  bool held_ = true;
  std::unique_ptr<TQelUpdateLock> lock_ = std::make_unique<TQelUpdateLock>();
};

}  // namespace

TQelDataWindow* TQelDataWindowFrame::CloseLinkedWindow(TQelDataWindow* window) {
  if (window == nullptr) return nullptr;
  // CreateDataWindow sets this permission from the form's usage flags, which may deny closing; the
  // run has to get rid of its window regardless.
  window->SetAllowClose(true);
  CloseWindow(window);
  // Always null, so that a caller can close the window and clear its pointer in one assignment.
  return nullptr;
}

TQelDataWindow* TQelDataWindowFrame::CreateLinkedWindow(TQelProjectForm* form, const std::string& tableName) {
  TQelProject* project = Project();
  // The table's own form is looked up only when no form was passed. A passed form that yields no
  // window does not fall back to the table window.
  if (form == nullptr && project != nullptr)
    if (TQelProjectFamily* family = project->FindFamilyByName(tableName)) form = family->FindLinkedRecordsForm();
  if (form != nullptr) return CreateDataWindow(*form);
  if (UserMode != 0 || project == nullptr || project->FindFamilyByName(tableName) == nullptr) return nullptr;
  return CreateTableWindow(nullptr, tableName);
}

void TQelDataWindowFrame::ShowLinkedRecords(TQelDataWindow& sender, TQelLinkedRecordsRequest& request) {
  // Cleared ahead of the checks, so that every early return leaves the caller with an empty
  // selection.
  request.Selection.clear();
  if (ModalFlag != 0) {
    QelMessageBox(this,
                  QStringLiteral("Das Datenfenster kann nicht angezeigt werden. \r\nDas Verschachteln modaler Fenster "
                                 "ist nicht möglich."),
                  QStringLiteral("Information"), mbOK, miInformation);
    return;
  }
  TQelProject* project = Project();
  TQelProjectForm* form = nullptr;
  // A name that is not found leaves the form null, and CreateLinkedWindow then goes by the linked
  // table.
  if (project != nullptr && !request.FormName.empty())
    form = dynamic_cast<TQelProjectForm*>(project->FindElementByName(request.FormName));
  QPointer<TQelStandardForm> active = GetActiveWindow();
  // Name and kind are copied because the window object may be gone after the run; the end of the
  // method activates by these values, not by pointer.
  const std::string activeName = active ? active->ElementName : std::string();
  const int32_t activeKind = active ? active->WindowKind : 0;
  TQelDataWindow* made = nullptr;
  TSetUpLock setUp;
  try {
    // CreateDataWindow reports its own standard exceptions and returns null; the handler below
    // matters for the table window, whose creation raises.
    made = CreateLinkedWindow(form, request.LinkedTable);
  } catch (const std::exception& e) {
    setUp.Release();
    QelShowError(this, QString::fromUtf8(e.what()));
    return;
  }
  if (made == nullptr) {
    setUp.Release();
    QelMessageBox(this, QStringLiteral("Es gibt kein geeignetes Formular zur Anzeige der angekoppelten Datensätze."),
                  QStringLiteral("Information"), mbOK, miInformation);
    return;
  }
  // Turns null by itself if the window is destroyed during the run, so the steps after it need no
  // separate check.
  QPointer<TQelDataWindow> window(made);
  std::string comment = request.Comment;
  try {
    TVlnTable* table = window->MainTable();
    if (table != nullptr) {
      // The link to the sender's records is set before the window is shown and started.
      table->SetMasterFields(request.MasterFields);
      table->SetDetailFields(request.DetailFields);
      table->SetMasterSource(request.MasterSource);
    }
    ShowChildWindow(window);
    QelSetView(*window, request.FormView ? 1 : 2);
    window->Open();
    // Comes after CreateDataWindow has applied the saved sort order, so an order given in the
    // request wins.
    if (table != nullptr && !request.SortOrder.empty()) table->SetIndexName(request.SortOrder);
    if (comment.empty()) {
      const TVlnTable* master = sender.MainTable();
      comment = DefaultComment(request.Mode, master != nullptr ? master->GetTableBaseName() : std::string(),
                               request.DetailFields);
    }
    if (table != nullptr && request.RecordNo > 0) {
      // With KeyFlag the number is a key value to look up in the system index, not a record
      // position. For 42 the key is the UTF-16 text "42" with an explicit closing zero.
      if (request.KeyFlag) {
        const std::u16string key = hvUtf8ToWide(std::to_string(request.RecordNo)) + u'\0';
        uint8_t exact = 0;
        const std::string index = QelSystemIndexName(*table, true);
        const int32_t found =
            VlnFindKey(table->CursorHandle(), index.c_str(), reinterpret_cast<const uint16_t*>(key.c_str()), &exact);
        // The search result serves as the record number; without a hit the table stays where it
        // is.
        if (found > 0) table->GotoRecordNo(found);
      } else {
        table->GotoRecordNo(request.RecordNo);
      }
    }
    ShowWindowTab(window);
    window->UpdateStatusBar();
  } catch (const std::exception& e) {
    setUp.Release();
    QelShowError(this, QString::fromUtf8(e.what()));
    // With the pointer null the modal part below is skipped, but the previously active window is
    // still brought back.
    window = CloseLinkedWindow(window);
  }
  setUp.Release();
  auto* flow = window ? dynamic_cast<TQelDataWindowEditing*>(window->Flow) : nullptr;
  if (flow != nullptr) {
    // The run is modal: no second one nests in it.
    ApplicationModalBegin();
    // Set only around the modal call, inside the application's modal bracket; both are undone in
    // reverse order.
    ActiveWindowRunsModally = true;
    flow->Modal().ExecModal(comment, request.Mode, request.Selection, request.LinkValues, false);
    ActiveWindowRunsModally = false;
    ApplicationModalEnd();
  }
  // May be null here, after an error or when the window went away during the run; the call accepts
  // that.
  CloseLinkedWindow(window);
  if (!activeName.empty()) OpenElementWindow(activeName, activeKind, 0);
  update();
}

// Shows the request's table in a second window that takes over the index, filter, position and
// marks of the source, then runs it modally. Every path that does not reach the modal run returns
// 0.
int32_t TQelDataWindowFrame::OpenTableDataWindow(TQelDataWindow& sender, TQelSelectRecordsRequest& request) {
  (void)sender;
  if (ModalFlag != 0) {
    QelMessageBox(this,
                  QStringLiteral("Das Datenfenster kann nicht angezeigt werden. \r\nDas Verschachteln modaler Fenster "
                                 "ist nicht möglich."),
                  QStringLiteral("Information"), mbOK, miInformation);
    return 0;
  }
  TQelProject* project = Project();
  if (project == nullptr || request.Table == nullptr) return 0;
  TVlnTable& source = *request.Table;
  // The project finds a table by its bare name, so path and extension are removed from the file
  // name.
  const std::string tableName = BaseNameOf(source.TableName());
  TQelProjectForm* form = nullptr;
  if (!request.FormFile.empty())
    form = dynamic_cast<TQelProjectForm*>(project->FindElementByFileNameOnly(request.FormFile));
  QPointer<TQelStandardForm> active = GetActiveWindow();
  const std::string activeName = active ? active->ElementName : std::string();
  const int32_t activeKind = active ? active->WindowKind : 0;
  TQelDataWindow* made = nullptr;
  TSetUpLock setUp;
  try {
    // Unlike in ShowLinkedRecords, a form that was asked for but not found is an error; only an
    // empty FormFile lets the table choose its form.
    made = request.FormFile.empty() ? CreateLinkedWindow(nullptr, tableName)
                                    : (form != nullptr ? CreateDataWindow(*form) : nullptr);
  } catch (const std::exception& e) {
    setUp.Release();
    QelShowError(this, QString::fromUtf8(e.what()));
    return 0;
  }
  if (made == nullptr) {
    setUp.Release();
    QelShowError(this, QStringLiteral("Kein geeignetes Formular für Tabelle '%1' gefunden. \r\n(Das "
                                      "Standard-Tabellenfenster ist im User-Modus nicht verfügbar)")
                           .arg(QelAnsiToQString(tableName)));
    return 0;
  }
  QPointer<TQelDataWindow> window(made);
  // Both values lie in the selecting range 2 to 5 of DefaultComment: 3 with marking, 2 without.
  int32_t mode = request.Marking ? 3 : 2;
  try {
    ShowChildWindow(window);
    QelSetView(*window, 2);
    window->Open();
    TVlnTable* table = window->MainTable();
    if (table != nullptr) {
      if (!source.IndexName().empty()) table->SetIndexName(source.IndexName());
      if (source.Filtered()) {
        table->SetFilterText(source.Filter());
        table->SetFiltered(true);
      }
      // A closed or empty source has no current record to take over.
      if (source.Active() && !source.IsEmpty()) {
        // Caught here because a failed jump should only cost the position; in the outer handler it
        // would close the window.
        try {
          table->GotoRecordNo(source.GetCurrentRecordNo());
        } catch (const std::exception&) {
          table->First();
        }
      }
      // Here the selection is input: the records marked beforehand. The search for a mark starts
      // at the first record, which gives up the position taken from the source above.
      if (request.Marking && !request.Selection.empty()) {
        VlnMarkRecords(table->CursorHandle(), request.Selection.data(), static_cast<int32_t>(request.Selection.size()));
        for (TQelDataGrid* grid : window->DataGrids()) grid->update();
        table->First();
        window->DataController().GotoMarker(qmNext);
      }
    }
    ShowWindowTab(window);
  } catch (const std::exception& e) {
    setUp.Release();
    QelShowError(this, QString::fromUtf8(e.what()));
    window = CloseLinkedWindow(window);
  }
  setUp.Release();
  // Cleared only now, after the marks have been set from it; from here on it takes the result of
  // the run.
  request.Selection.clear();
  int32_t result = 0;
  auto* flow = window ? dynamic_cast<TQelDataWindowEditing*>(window->Flow) : nullptr;
  if (flow != nullptr) {
    ApplicationModalBegin();
    ActiveWindowRunsModally = true;
    result = flow->Modal().ExecModal(request.Comment, mode, request.Selection, request.LinkValues, false);
    ActiveWindowRunsModally = false;
    ApplicationModalEnd();
  }
  CloseLinkedWindow(window);
  if (!activeName.empty()) OpenElementWindow(activeName, activeKind, 0);
  update();
  return result;
}

// The window is owned here and runs as a dialog of its own, without ShowChildWindow or the modal
// bracket of the two runs above. Each failure is thrown, so that the one handler below reports it.
int32_t TQelDataWindowFrame::ExecFormDialog(const std::string& completeName, int64_t recordNo) {
  TQelProject* project = Project();
  auto* form =
      project != nullptr ? dynamic_cast<TQelProjectForm*>(project->FindElementByQualifiedName(completeName)) : nullptr;
  int32_t result = 2;
  std::unique_ptr<TQelDataWindow> window;
  try {
    if (form == nullptr) throw std::runtime_error("Formular nicht gefunden");
    window.reset(CreateDataWindow(*form));
    if (!window) throw std::runtime_error("Formular kann nicht geöffnet werden");
    if (recordNo > 0 && window->MainTable() != nullptr)
      window->MainTable()->GotoRecordNo(static_cast<int32_t>(recordNo));
    auto* flow = dynamic_cast<TQelDataWindowEditing*>(window->Flow);
    if (flow == nullptr) throw std::runtime_error("Formular kann nicht geöffnet werden");
    const int32_t answer = flow->Modal().ExecDialog();
    // Other answers are folded into 0: 1 stays 1, 2 stays 2, 7 becomes 0.
    result = answer == 1 || answer == 2 ? answer : 0;
  } catch (const std::exception& e) {
    QelShowError(this, QStringLiteral("Cannot execute the dialog %1: %2.")
                           .arg(QelAnsiToQString(completeName), QString::fromUtf8(e.what())));
    result = 2;
  }
  // Null when the form was not found or not opened. Otherwise the window is hidden with closing
  // permitted before it is destroyed.
  if (window) {
    window->SetAllowClose(true);
    window->hide();
  }
  window.reset();
  update();
  return result;
}
