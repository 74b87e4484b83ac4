// See QelDataWindowControllers.h.
#include "app/forms/window/QelDataWindowControllers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>

#include <strings.h>

#include <memory>
#include <string>
#include <utility>

#include "app/forms/controller/QelDataController.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/QelDataWindowSortOrder.h"
#include "app/forms/window/QelDataWindowStatusBar.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUpdateLock.h"
#include "components/base/DataSetTypes.h"
#include "components/dataset/VlnDataSet.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

constexpr int32_t kFirstTranslatedMember = 1039;
constexpr int32_t kLastTranslatedMember = 1200;

// The programs' numbers after the window's 38 commands are the
// controller's: 1039 is 1201.
int16_t ControllerMember(int32_t member) {
  if (member >= kFirstTranslatedMember && member <= kLastTranslatedMember)
    return static_cast<int16_t>(kQelFirstGridCommand + (member - 1038) - 1);
  return static_cast<int16_t>(member);
}

TQelDataController* ControllerOf(QObject* object) {
  auto* grid = qobject_cast<TQelDataGrid*>(object);
  return grid != nullptr ? dynamic_cast<TQelDataController*>(grid->Controller()) : nullptr;
}

// The grid the focused control sits in, none.
TQelDataGrid* FocusedGrid(TQelDataWindow& window) {
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr && widget != &window;
       widget = widget->parentWidget())
    if (auto* grid = qobject_cast<TQelDataGrid*>(widget)) return grid;
  return nullptr;
}

class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The navigation codes of the four moves, by action.
int32_t MoveCode(const QString& name) {
  if (name == QLatin1String("ActSearchFirst")) return qnFirst;
  if (name == QLatin1String("ActSearchPrevious")) return qnPrior;
  if (name == QLatin1String("ActSearchNext")) return qnNext;
  if (name == QLatin1String("ActSearchLast")) return qnLast;
  return 0;
}

// Leaves a data set's handler out until restored or the scope ends.
class TDetachedHandler {
 public:
  explicit TDetachedHandler(TDataSetNotifyEvent& handler)
      : handler_(handler), saved_(std::exchange(handler, nullptr)) {}
  ~TDetachedHandler() { Restore(); }
  TDetachedHandler(const TDetachedHandler&) = delete;
  TDetachedHandler& operator=(const TDetachedHandler&) = delete;
  void Restore() {
    if (restored_) return;
    handler_ = std::move(saved_);
    restored_ = true;
  }

 private:
  TDataSetNotifyEvent& handler_;
  TDataSetNotifyEvent saved_;
  bool restored_ = false;
};

bool MayDelete(TQelDataWindow& window) { return (window.TableRights & trWndDelete) != 0; }

// Runs the action's work: a silent abort ends it quietly, any other
// failure is shown, never left to the event loop.
template <typename Work>
void Guarded(TQelDataWindow& window, Work work) {
  try {
    work();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    QelShowError(&window, QString::fromUtf8(e.what()) + QStringLiteral("."));
  }
}

}  // namespace

// ---- the window as the controllers' host

TQelDataController& TQelDataWindow::DataController() {
  if (!controller_) {
    controller_ = std::make_unique<TQelDataController>();
    controller_->SetControl(this);
  }
  // The main table may be replaced until the window opens.
  controller_->SetDataSet(mainTable_.get());
  return *controller_;
}

void TQelDataWindow::UpdateMarkerAction() {
  bool marked = false;
  if (mainTable_ && mainTable_->Active() && !mainTable_->IsEmpty()) {
    const int32_t record = mainTable_->GetCurrentRecordNo();
    marked = record > 0 && VlnIsMarked(mainTable_->CursorHandle(), record) > 0;
  }
  Actions().Action("ActSearchSwitchMark")->setChecked(marked);
}

void TQelDataWindow::UpdateStatusBar() {
  // The engine's cursor tells the marker: it follows the data set first.
  if (mainTable_ && mainTable_->Active() && mainTable_->State() == dsBrowse && !mainTable_->IsEmpty())
    mainTable_->SyncCursor();
  statusTexts_ = QelStatusBarTexts(mainTable_.get());
  if (statusBar_) statusBar_->SetTexts(statusTexts_);
}

void TQelDataWindow::ShowSortOrderItem(int item) {
  QComboBox* box = Menus().SortOrderComboBox;
  if (box == nullptr) return;
  const QSignalBlocker quiet(box);
  box->setCurrentIndex(item >= 0 && item < box->count() ? item : 0);
}

bool TQelDataWindow::DeleteActionEnabled() { return (TableRights & trWndDelete) != 0; }

void TQelDataWindow::SortOrderComboBoxChange(int entry) {
  Guarded(*this, [&] { QelApplySortEntry(*this, entry); });
  UpdateStatusBar();
}

void TQelDataWindow::ConnectDataSet() {
  QComboBox* box = Menus().SortOrderComboBox;
  if (box != nullptr && mainTable_ && mainTable_->Active()) {
    // The table learns its indexes from the engine only when asked.
    try {
      mainTable_->UpdateIndexDefs();
    } catch (const EDatabaseError&) {
    }
    QelFillSortOrderBox(*box, *mainTable_);
    // The order the table was opened with (or given before) shows.
    int item = 0;
    const std::string current = mainTable_->IndexName();
    TIndexDefs& defs = mainTable_->IndexDefs();
    for (int i = 0; i < defs.Count() && !current.empty(); ++i)
      if (strcasecmp(defs[i].Name.c_str(), current.c_str()) == 0) item = i + 1;
    ShowSortOrderItem(item);
  }
  UpdateStatusBar();
  UpdateMarkerAction();
}

// ---- grids

void TQelDataWindow::GridSelectionChanged(TQelDataGrid& grid) {
  if (!(QApplication::keyboardModifiers() & Qt::ControlModifier)) return;
  auto* controller = dynamic_cast<TQelDataController*>(grid.Controller());
  if (controller != nullptr) Guarded(*this, [&] { controller->ToggleMarker(); });
}

void QelResyncGrids(TQelDataWindow& window) {
  VlnDataSet::TVlnTable* table = window.MainTable();
  for (TQelDataGrid* grid : window.DataGrids()) {
    TQelQuietGridSelection quiet(*grid);
    // A record being entered stays: a move would store or drop it unseen.
    if (table == nullptr || !table->Active() || table->State() != dsBrowse) {
      grid->SelectMarkedRecords();
      continue;
    }
    const int32_t noted = table->GetCurrentRecordNo();
    // The way back to the record is no scroll for the editing flow.
    TDetachedHandler before(table->BeforeScroll), after(table->AfterScroll), calculated(table->OnCalcFields);
    grid->SelectMarkedRecords();
    calculated.Restore();
    try {
      table->First();
      if (noted > 0) table->GotoRecordNo(noted);
    } catch (const std::exception&) {
      // The record left the order: the table stays on the first.
    }
  }
}

void QelClearDetailMarks(TQelDataWindow& window) {
  VlnDataSet::TVlnTable* main = window.MainTable();
  if (main == nullptr) return;
  for (TQelDataGrid* grid : window.DataGrids()) {
    TDataSource* source = grid->GetDataSource();
    auto* table = source != nullptr ? dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet()) : nullptr;
    if (table == nullptr || table == main || !table->Active() || table->MasterSource() == nullptr ||
        table->MasterSource()->DataSet() != main)
      continue;
    if (VlnGetMarkCount(table->CursorHandle()) <= 0) continue;
    TQelQuietGridSelection quiet(*grid);
    VlnClearMarks(table->CursorHandle());
    grid->ClearSelection();
  }
}

void QelConnectGridController(TQelDataGrid& grid) {
  TDataSource* source = grid.GetDataSource();
  auto controller = std::make_unique<TQelDataController>();
  controller->SetDataSet(source != nullptr ? dynamic_cast<TVlnDataSet*>(source->DataSet()) : nullptr);
  controller->SetControl(&grid);
  grid.SetController(std::move(controller));
}

// ---- members

void QelExecuteControllerMember(TQelDataWindow& window, int32_t member, int16_t& status, TUserStackBuilder* frame,
                                std::string& windowError) {
  TQelDataController& controller = window.DataController();
  if (member == 0) {
    controller.ExecuteMember(0, status, frame, true);
    windowError.clear();
    return;
  }
  const int16_t wanted = ControllerMember(member);
  controller.ExecuteMember(wanted, status, frame, true);
  // The window's panels and marker action follow what the program did.
  if (wanted >= kQelFirstGridCommand && wanted <= kQelLastGridCommand) {
    window.UpdateStatusBar();
    window.UpdateMarkerAction();
  }
}

// ---- actions

bool QelControllerAction(TQelDataWindow& window, const QString& name, QObject* sender) {
  // A key pressed in a grid acts through the grid's controller.
  TQelDataController* grid = ControllerOf(sender);
  TQelDataController& controller = grid != nullptr ? *grid : window.DataController();
  if (const int32_t code = MoveCode(name)) {
    // A closed table has nowhere to go.
    if (controller.DataSet() == nullptr || !controller.DataSet()->Active()) return true;
    Guarded(window, [&] {
      controller.Navigate(code);
      // Appending goes on past the last record.
      TVlnDataSet* dataSet = controller.DataSet();
      if (code == qnNext && window.AppendMode && dataSet != nullptr && dataSet == window.MainTable() &&
          dataSet->Active() && dataSet->Eof() && dataSet->State() == dsBrowse)
        controller.Navigate(qnAppend);
    });
  } else if (name == QLatin1String("ActSearchPrevMarker") || name == QLatin1String("ActSearchNextMarker")) {
    Guarded(window, [&] { controller.GotoMarker(name == QLatin1String("ActSearchNextMarker") ? qmNext : qmPrior); });
  } else if (name == QLatin1String("ActSearchSwitchMark")) {
    // A grid on another table switches the marker there.
    TQelDataController* target = grid;
    if (target == nullptr) {
      TQelDataController* focused = ControllerOf(FocusedGrid(window));
      if (focused != nullptr && focused->DataSet() != window.MainTable()) target = focused;
    }
    Guarded(window, [&] { (target != nullptr ? *target : window.DataController()).ToggleMarker(); });
  } else if (name == QLatin1String("ActSearchMarkDuplicates")) {
    VlnDataSet::TVlnTable* table = window.MainTable();
    if (table == nullptr || !table->Active()) return true;
    Guarded(window, [&] {
      window.DataController().MarkDuplicates();
      table->Refresh();
      QelResyncGrids(window);
    });
  } else if (name == QLatin1String("ActSearchRemoveMarks")) {
    Guarded(window, [&] { controller.RemoveMarkers(true); });
  } else if (name == QLatin1String("ActViewMarkedOnly")) {
    Guarded(window, [&] { controller.ShowMarkedOnly(); });
  } else if (name == QLatin1String("ActViewAllRecords")) {
    Guarded(window, [&] {
      TWaitCursor wait;
      TQelUpdateLock lock;
      controller.ShowAllRecords();
    });
  } else if (name == QLatin1String("ActEditDeleteRecord")) {
    // The right is asked here too: the work may be run without the action.
    if (!MayDelete(window)) return true;
    Guarded(window, [&] {
      TQelUpdateLock lock;
      controller.DeleteCurrentRecord(true);
    });
  } else if (name == QLatin1String("ActEditDeleteMarkedRecords")) {
    if (!MayDelete(window)) return true;
    Guarded(window, [&] {
      TQelUpdateLock lock;
      const int16_t result = controller.DeleteMarkedRecords(true, false);
      // A refused delete keeps the records; the user learns why.
      if (result != 0 && controller.DataSet() != nullptr)
        VlnDatabaseErrorFmt(controller.DataSet()->SessionHandle(), result, "%s", "Markierte Datensätze löschen");
    });
  } else if (name == QLatin1String("ActViewSortorder")) {
    Guarded(window, [&] { QelChooseSortOrder(window, window.Menus().SortOrderComboBox); });
  } else {
    return false;
  }
  window.UpdateStatusBar();
  window.UpdateMarkerAction();
  return true;
}
