// The data grid's pop-up menu, its keys and its script members: record
// commands go to the data controller, which works on the grid's data set.
#include <QAction>
#include <functional>
#include <vector>
#include <QKeyEvent>

#include "app/forms/controls/QelDataGrid.h"
#include "components/base/DataSet.h"

namespace {

// The pop-up's items; a null command is a separator.
struct TPopupItem {
  const char* Caption;
  std::function<void(TQelDataGrid&)> Command;
};

void Navigate(TQelDataGrid& grid, int32_t place) {
  if (IQelDataGridController* controller = grid.Controller()) controller->Navigate(place);
}

const std::vector<TPopupItem>& PopupItems() {
  static const std::vector<TPopupItem> items = {
      {"Rückgängig: Datensatz",
       [](TQelDataGrid& grid) {
         TDataSource* source = grid.GetDataSource();
         if (source != nullptr && source->DataSet() != nullptr && source->DataSet()->Active())
           source->DataSet()->Cancel();
       }},
      {"Datensatz löschen",
       [](TQelDataGrid& grid) {
         if (IQelDataGridController* controller = grid.Controller()) controller->DeleteCurrentRecord(true);
       }},
      {"-", nullptr},
      {"Anfang der Tabelle", [](TQelDataGrid& grid) { Navigate(grid, qnFirst); }},
      {"Vorheriger Datensatz", [](TQelDataGrid& grid) { Navigate(grid, qnPrior); }},
      {"Nächster Datensatz", [](TQelDataGrid& grid) { Navigate(grid, qnNext); }},
      {"Ende der Tabelle", [](TQelDataGrid& grid) { Navigate(grid, qnLast); }},
      {"Vorherige Markierung", [](TQelDataGrid& grid) { Navigate(grid, qnPriorMarked); }},
      {"Nächste Markierung", [](TQelDataGrid& grid) { Navigate(grid, qnNextMarked); }},
      {"-", nullptr},
      {"Markierung umschalten",
       [](TQelDataGrid& grid) {
         if (IQelDataGridController* controller = grid.Controller()) controller->ToggleMarker();
       }},
      {"Alle Markierungen entfernen",
       [](TQelDataGrid& grid) {
         if (IQelDataGridController* controller = grid.Controller()) controller->RemoveAllMarkers(true);
       }},
  };
  return items;
}

}  // namespace

void TQelDataGrid::BuildPopupMenu() {
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("GridPopupMenu"));
  for (const TPopupItem& item : PopupItems()) {
    if (item.Command == nullptr) {
      popup_->addSeparator();
      continue;
    }
    QAction* action = popup_->addAction(QString::fromUtf8(item.Caption));
    connect(action, &QAction::triggered, this, [this, command = item.Command] { command(*this); });
  }
  connect(popup_, &QMenu::aboutToShow, this, [this] { UpdatePopupMenu(); });
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(view_->viewport()->mapToGlobal(at)); });
}

void TQelDataGrid::UpdatePopupMenu() {
  // Deleting needs the grid's option and the form's delete right, which the
  // window's delete action carries.
  const bool deleting = allowDelete_ && controller_ != nullptr && controller_->DeleteActionEnabled();
  for (QAction* action : popup_->actions())
    if (action->text() == QString::fromUtf8("Datensatz löschen")) action->setEnabled(deleting);
}

void TQelDataGrid::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                  uint8_t flag) {
  if (member >= 0 && member <= 7) {
    TQelControlBase<QFrame>::ScriptDispatch(op, member, status, call, flag);
    return;
  }
  if (member >= kQelFirstGridCommand && member <= kQelLastGridCommand && controller_ != nullptr) {
    // Without the call flag the language only asks: nothing runs.
    if (flag == 0) {
      status = 0;
      return;
    }
    controller_->ExecuteCommand(op, member, status, call);
  }
}

bool TQelDataGrid::GridKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    const int column = view_->currentIndex().column();
    if (OnFocusNext) {
      if (!back && column == model_->ColumnCount() - 1) OnFocusNext(this, true);
      else if (back && column == 0) OnFocusNext(this, false);
    }
    // The key itself is the view's: it moves to the neighbouring cell.
    const QModelIndex current = view_->currentIndex();
    const int next = current.column() + (back ? -1 : 1);
    if (current.isValid() && next >= 0 && next < model_->ColumnCount())
      view_->setCurrentIndex(model_->index(current.row(), next));
    return true;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Enter goes on to the next cell, to the next record after the last.
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid()) return true;
    if (current.column() + 1 < model_->ColumnCount()) {
      view_->setCurrentIndex(model_->index(current.row(), current.column() + 1));
    } else {
      view_->setCurrentIndex(model_->index(current.row(), 0));
      view_->MoveDataSet(1);
    }
    return true;
  }
  if (event->key() == Qt::Key_Down && appending_ && model_->Active() && model_->DataSet()->State() == dsBrowse) {
    TDataSet* dataSet = model_->DataSet();
    view_->MoveDataSet(1);
    // Down past the last record appends one where appending is on.
    if (dataSet->Eof()) {
      try {
        dataSet->Append();
      } catch (const std::exception& error) {
        if (OnError) OnError(error);
      }
    }
    return true;
  }
  return false;
}
