// The data grid's row selection, which shows the table's marked records,
// and the window's modes and the table's order that the grid follows.
//
// Selected rows are kept as physical record numbers, beyond the window, so
// a selection survives scrolling and reordering, and selecting the marked
// records never moves the data set: it stays on its record whatever the
// order or filter (the record-count check of the older walk moved it to
// the last marked record whenever the order had fewer rows than its number).
#include <QMouseEvent>

#include <algorithm>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "components/dataset/VlnDataSet.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

TVlnDataSet* TQelDataGrid::EngineDataSet() const {
  return model_->Active() ? dynamic_cast<TVlnDataSet*>(model_->DataSet()) : nullptr;
}

void TQelDataGrid::FireSelectionChanged() {
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TQelDataGrid::SelectFocusedRow() {
  const int32_t recordNo = model_->RecordNumberOfRow(model_->ActiveRow());
  if (recordNo <= 0 || model_->SelectedRecords().count(recordNo) != 0) return;
  model_->SetRecordSelected(recordNo, true);
  FireSelectionChanged();
}

void TQelDataGrid::UnselectFocusedRow() {
  const int32_t recordNo = model_->RecordNumberOfRow(model_->ActiveRow());
  if (recordNo <= 0 || model_->SelectedRecords().count(recordNo) == 0) return;
  model_->SetRecordSelected(recordNo, false);
  FireSelectionChanged();
}

bool TQelDataGrid::GetFocusedRowState() const { return model_->RowSelected(model_->ActiveRow()); }

void TQelDataGrid::ClearSelection() {
  if (model_->SelectedRecords().empty()) return;
  model_->ClearSelectedRecords();
  FireSelectionChanged();
}

void TQelDataGrid::SelectMarkedRecords() {
  TVlnDataSet* dataSet = EngineDataSet();
  if (dataSet == nullptr) return;
  const int32_t cursor = dataSet->CursorHandle();
  const int32_t count = VlnGetMarkCount(cursor);
  std::vector<int32_t> marked(static_cast<size_t>(std::max(count, 0)));
  if (count > 0) VlnGetMarkedRecords(cursor, marked.data(), count);
  model_->ClearSelectedRecords();
  for (int32_t recordNo : marked) model_->SetRecordSelected(recordNo, true);
  FireSelectionChanged();
}

void TQelDataGrid::UpdateAppending() {
  TDataSource* source = model_->DataSource();
  if (source == nullptr) return;
  const auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet());
  // A detail grid adds to the record the window edits; the window's own
  // grid only while the window appends.
  if (table != nullptr && table->MasterSource() != nullptr) appending_ = allowAppend_ && (AppendMode || EditMode);
  else appending_ = allowAppend_ && AppendMode;
}

void TQelDataGrid::ApplySorting() {
  TDataSource* source = model_->DataSource();
  auto* table = source != nullptr ? dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet()) : nullptr;
  if (table == nullptr || sorting_.empty()) return;
  table->SetIndexName("");
  const std::vector<std::string> names = QelGetSortOrderNames(*table);
  const QString wanted = QelAnsiToQString(sorting_);
  for (size_t p = 0; p < names.size(); ++p) {
    if (QelAnsiToQString(names[p]).compare(wanted, Qt::CaseInsensitive) != 0) continue;
    if (static_cast<int>(p) < table->IndexDefs().Count())
      table->SetIndexName(table->IndexDefs()[static_cast<int>(p)].Name);
    return;
  }
}
