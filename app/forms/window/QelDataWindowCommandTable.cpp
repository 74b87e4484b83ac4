// See QelDataWindowCommandTable.h.
#include "app/forms/window/QelDataWindowCommandTable.h"

#include <QApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstdint>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowLinks.h"
#include "app/forms/window/QelDataWindowPages.h"
#include "app/forms/window/QelDataWindowReplace.h"
#include "app/forms/window/QelDataWindowSearch.h"
#include "app/shell/QelTableTools.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"
#include "language/flat/VlnFlatCompiler.h"

namespace {

// Modal modes of the commands.
enum : int32_t {
  // These numbers reach the flow unchanged through RunModal, so renumbering one asks the flow for
  // a different run; the test's logs spell them out, as in "run 6 c;" for kEditRecord.
  kViewRecord = 0,
  kViewRecords = 1,
  kChooseRecord = 4,
  kMarkRecords = 5,
  kEditRecord = 6,
  kEditRecords = 7,
  kAppendRecord = 8,
  kAppendRecords = 9,
  kExecModal = 10,
  kExecModalNegative = 11,
};

// Arguments count from 1. The wide text is narrowed to ANSI for the callers that take std::string;
// the search key of 1033 bypasses this and stays wide.
std::string Text(TUserStackBuilder* frame, int n) { return hvWideToAnsi(QelArgText(frame, n)); }

// An integer argument for a 32-bit field: beyond it is an error, never a
// cut-off value.
int32_t Int32(TUserStackBuilder* frame, int n) {
  // Read in 64 bits first, so the range is tested before the cast: 4294967298 is 2^32 + 2 and a
  // bare cast would make it 2.
  const int64_t value = QelArgInteger(frame, n);
  if (value < INT32_MIN || value > INT32_MAX)
    throw EConvertError("Der Wert " + std::to_string(value) + " liegt außerhalb des zulässigen Bereichs.");
  return static_cast<int32_t>(value);
}

IQelDataWindowFlow* Flow(TQelDataWindow& window) { return window.Flow; }

// Command 1001 passes true and drops the pending record; 1024 passes false and leaves it as it is.
// A closed table, or one merely browsing, has nothing to cancel.
void CloseWindow(TQelDataWindow& window, bool cancelPending) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (cancelPending && table != nullptr && table->Active() && (table->State() == dsEdit || table->State() == dsInsert))
    table->Cancel();
  // Hidden at once; the close itself runs after the program has returned
  // from the command, never inside the window's own dispatcher.
  window.hide();
  // The queued call waits for the event loop, so the window and its script object still exist when
  // the command returns.
  QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);
}

// The modal commands: nothing nested; the flow runs the mode.
bool RunModal(TQelDataWindow& window, int32_t mode, TUserStackBuilder* frame, bool& confirmed) {
  IQelDataWindowFlow* flow = Flow(window);
  // False means that no run was started. confirmed is then left alone and the callers write no
  // result, so a nested call leaves the frame's result slot as it was.
  if (flow->ModalRunning()) return false;
  confirmed = flow->RunModal(mode, Text(frame, 1));
  return true;
}

// Repeats the run until the record is posted or the user cancels. With two failing posts the user
// sees three runs and two error boxes, then the record's number is returned; a cancelled run
// returns 0 and posts nothing.
int64_t EditRecord(TQelDataWindow& window, TUserStackBuilder* frame) {
  IQelDataWindowFlow* flow = Flow(window);
  if (flow->ModalRunning()) return 0;
  const std::string comment = Text(frame, 1);
  for (;;) {
    if (!flow->RunModal(kEditRecord, comment)) return 0;
    try {
      flow->PostPending();
      return QelCurrentRecordNumber(window);
    } catch (const EAbort&) {
      // This handler has to stand before the general one, which would show a box for a silent
      // abort and start the run again.
      throw;
    } catch (const std::exception& e) {
      // The message gets its full stop here. After the box the loop goes round with the same
      // comment text.
      QelMessageBox(&window, QString::fromUtf8((std::string(e.what()) + ".").c_str()), QStringLiteral("Fehler"), mbOK,
                    miError);
    }
  }
}

void SetColor(TQelDataWindow& window, int32_t color) {
  TQelPageControl* pages = window.PageControl();
  TQelTabSheet* first = pages != nullptr ? pages->Page(0) : nullptr;
  // One check covers a form without a page control and one without a first page; the exception
  // reaches the calling program as an error.
  if (first == nullptr) throw Exception("Das Formular hat keine Seiten, deren Farbe gesetzt werden kann.");
  first->SetColor(static_cast<TColor>(color));
  first->update();
}

// Lists the commands whose cases use the flow without testing it for null. A new case that does so
// must be added here; 1001 and 1024 are absent because they make the test themselves.
bool NeedsFlow(int32_t command) {
  switch (command) {
    case 1005: case 1006: case 1007: case 1008: case 1009: case 1010: case 1013:
    case 1014: case 1019: case 1020: case 1021:
      return true;
    default:
      return false;
  }
}

// A record being edited stays in edit with what was typed: the controls
// hand their text to the fields as a post would, the cursor's copy of the
// record takes the buffer before the language takes the cursor's position,
// and the resync reads that copy back.
void RefreshTable(VlnDataSet::TVlnTable& table) {
  // A closed table has no cursor position to pass on and no records to read again.
  if (!table.Active()) return;
  if (table.State() == dsEdit || table.State() == dsInsert) {
    table.DataEvent(deUpdateRecord, 0);
    table.MarkModified();
  }
  table.SyncCursor();
  const int16_t handle = static_cast<int16_t>(table.CursorHandle());
  VlnSyncTableHandles(&handle, 1);
  table.Resync(0);
  table.SyncCursor();
}

}  // namespace

int64_t QelCurrentRecordNumber(TQelDataWindow& window) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  if (table == nullptr || !table->Active()) return 0;
  // Negative answers are folded into 0, so callers have a single value for "no current record", an
  // inserted one included.
  return std::max<int64_t>(table->GetCurrentRecordNo(), 0);
}

void QelRefreshDataWindow(TQelDataWindow& window) {
  VlnDataSet::TVlnTable* main = window.MainTable();
  if (main != nullptr) RefreshTable(*main);
  // The linked sets: the tables of grids on other tables.
  for (TQelDataGrid* grid : window.DataGrids()) {
    TDataSource* source = grid->GetDataSource();
    auto* table = source != nullptr ? dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet()) : nullptr;
    // Grids on the main table are skipped, as it has been refreshed above; so are grids without a
    // source or with a data set of another class.
    if (table != nullptr && table != main) RefreshTable(*table);
  }
  // Comes last, so that the formulas work on the records just read again.
  window.RefreshFormulas();
}

void QelRunBatchMoveWizard(TQelDataWindow& window, bool import) {
  IQelTableTools* tools = QelTableTools();
  VlnDataSet::TVlnTable* table = window.MainTable();
  // Without installed tools or a main table this returns silently; the commands 1011 and 1012 test
  // for the tools beforehand in order to report it.
  if (tools == nullptr || table == nullptr) return;
  tools->RunBatchMoveWizard(&window, *table, import);
  if (import) QelRefreshDataWindow(window);
}

bool QelExecuteDataWindowCommand(TQelDataWindow& window, int32_t command, TUserStackBuilder* frame) {
  // Tested before any argument is read, so a missing flow gives false and not a conversion error.
  if (NeedsFlow(command) && Flow(window) == nullptr) return false;
  bool confirmed = false;
  switch (command) {
    case 1001:  // Cancel
      // Inside a modal run Cancel ends just the run and the window stays open; otherwise it closes
      // the window and drops the pending change.
      if (Flow(window) != nullptr && Flow(window)->ModalRunning())
        Flow(window)->EndModal(false);
      else
        CloseWindow(window, true);
      return true;
    case 1002:
      QelShowPage(window, kQelLastPage);
      return true;
    case 1003:
      QelShowPage(window, kQelFirstPage);
      return true;
    case 1004:
      QelRefreshDataWindow(window);
      return true;
    case 1005:
      if (RunModal(window, kChooseRecord, frame, confirmed))
        QelSetResultInteger(frame, confirmed ? QelCurrentRecordNumber(window) : 0);
      return true;
    case 1006:
      RunModal(window, kViewRecord, frame, confirmed);
      return true;
    case 1007:
      // An abort here counts as a normal end of the command, whereas one raised in the run of 1005
      // leaves this function as an exception.
      try {
        Flow(window)->SetEditMode(!window.EditMode);
      } catch (const EAbort&) {
      }
      return true;
    case 1008:
      RunModal(window, kViewRecords, frame, confirmed);
      return true;
    case 1009:
      // EditRecord returns 0 also while another mode runs, so this slot is written in that case
      // too, unlike the neighbouring commands.
      QelSetResultInteger(frame, EditRecord(window, frame));
      return true;
    case 1010:
      if (RunModal(window, kEditRecords, frame, confirmed))
        QelSetResultInteger(frame, confirmed ? QelCurrentRecordNumber(window) : 0);
      return true;
    case 1013:
      if (RunModal(window, kMarkRecords, frame, confirmed)) QelSetResultInteger(frame, confirmed ? 1 : 0);
      return true;
    case 1014: {
      // Converted before the run starts, so a value out of range raises an error with no dialog
      // shown. Only the sign counts: -5 selects mode 11, while 0 and 3 both select mode 10.
      const int32_t mode = Int32(frame, 2);
      if (RunModal(window, mode < 0 ? kExecModalNegative : kExecModal, frame, confirmed))
        QelSetResultInteger(frame, confirmed ? QelCurrentRecordNumber(window) : 0);
      return true;
    }
    case 1015:
      try {
        // A failure becomes the result -1, which differs from a count of 0 replaced records, and
        // the program carries on.
        QelSetResultInteger(frame, QelReplaceFields(window, Text(frame, 1), Text(frame, 2)));
      } catch (const std::exception& e) {
        // The program asks the window's last error for the reason.
        window.SetLastErrorText(e.what());
        QelSetResultInteger(frame, -1);
      }
      return true;
    case 1016: {
      VlnDataSet::TVlnTable* table = window.MainTable();
      const bool inserting = table != nullptr && table->Active() && table->State() == dsInsert;
      // Inserting outranks the edit flag: 2 for a record being inserted, even with append mode
      // off, then 1 for edit mode, else 0.
      QelSetResultInteger(frame, inserting ? 2 : window.EditMode ? 1 : 0);
      return true;
    }
    case 1017:
      QelSetResultInteger(frame, QelGetView(window));
      return true;
    case 1019:
      // Unlike 1021 this does not look at confirmed: a cancelled run also reports the record that
      // is current afterwards.
      if (RunModal(window, kAppendRecords, frame, confirmed)) QelSetResultInteger(frame, QelCurrentRecordNumber(window));
      return true;
    case 1020:
      Flow(window)->SetAppendMode(!window.AppendMode);
      return true;
    case 1021:
      if (RunModal(window, kAppendRecord, frame, confirmed))
        QelSetResultInteger(frame, confirmed ? QelCurrentRecordNumber(window) : 0);
      return true;
    case 1024:  // CloseWnd
      // The dialog test comes first because both kinds of run can be reported at once, and a
      // dialog must end through EndDialog.
      if (Flow(window) != nullptr && Flow(window)->DialogRun()) {
        try {
          Flow(window)->EndDialog();
        } catch (const EAbort&) {
        }
      } else if (Flow(window) != nullptr && Flow(window)->ModalRunning()) {
        // Post before ending: if it raises, EndModal is not reached and the run goes on with the
        // record still pending.
        Flow(window)->PostPending();
        Flow(window)->EndModal(true);
      } else {
        CloseWindow(window, false);
      }
      return true;
    case 1025:
      QelSetView(window, QelArgInteger(frame, 1));
      return true;
    case 1026:
      window.TabTarget.Forward = Int32(frame, 1);
      window.TabTarget.Backward = Int32(frame, 2);
      window.TabTarget.PageForward = Int32(frame, 3);
      window.TabTarget.PageBackward = Int32(frame, 4);
      return true;
    case 1027:
      QelSetResultInteger(frame, QelShowPage(window, Int32(frame, 1)));
      return true;
    case 1029:
      QelShowPage(window, kQelNextPage);
      return true;
    case 1030:
      QelShowPage(window, kQelPriorPage);
      return true;
    case 1031:
      SetColor(window, Int32(frame, 1));
      return true;
    case 1032: {
      QWidget* control = window.FindControlByName(Text(frame, 1));
      IQelMaskControl* mask = control != nullptr ? QelMaskControlOf(control) : nullptr;
      // An unknown name and a widget that is no mask control both give 0.
      QelSetResultInteger(frame, mask != nullptr ? mask->GetScriptObject() : 0);
      return true;
    }
    case 1033:
      QelSetResultInteger(frame, QelSearchInIndex(window, Text(frame, 1), QelArgText(frame, 2)));
      return true;
    case 1034:
      return true;
    case 1035:
      QelMessageBox(&window, QStringLiteral("easy function not yet implemented"), QApplication::applicationName());
      return true;
    case 1036:
      window.setWindowState((window.windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) |
                            Qt::WindowMaximized);
      return true;
    case 1037:
      window.setWindowState(window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
      return true;
    case 1038:
      window.setWindowState((window.windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
      return true;
    case 1011:
    case 1012:
      // Both wizards share this case, 1011 importing and 1012 exporting. Returning false reports
      // the missing tools as a command that is not available.
      if (QelTableTools() == nullptr) return false;
      QelRunBatchMoveWizard(window, command == 1011);
      return true;
    default:
      // Of the range 1001 to 1038, the numbers 1018, 1022, 1023 and 1028 have no case above and
      // end up here.
      return QelLinkedRecordsCommand(window, command, frame);
  }
}
