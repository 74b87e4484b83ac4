// A data window's saved configuration; see QelGridFormats.h.
#include "app/forms/window/QelGridFormats.h"

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/model/QelTextFolding.h"
#include "components/table/VlnTable.h"

namespace {

// A column without a header control yields an empty name rather than a failure.
std::string HeaderName(const TQelDataGridColumn& column) {
  std::string name;
  if (TQelLabel* label = column.FormatControl()) label->GetQelName(name);
  return name;
}

std::string GridName(TQelDataGrid& grid) {
  std::string name;
  grid.GetQelName(name);
  return name;
}

}  // namespace

// Scans the columns in their current order and returns the first match, so an index found before a
// MoveColumn may be stale after it.
int QelFindGridColumnIndex(const std::string& name, TQelDataGrid& grid) {
  TQelDataGridColumns& columns = grid.DataGridColumns();
  for (int i = 0; i < columns.Count(); ++i)
    if (QelSameText(HeaderName(*columns.GetColumn(i)), name)) return i;
  return -1;
}

// A control that has been destroyed leaves a null QPointer, which the cast turns into null, so it
// is skipped.
std::vector<TQelDataGrid*> TQelDataWindow::DataGrids() {
  std::vector<TQelDataGrid*> grids;
  for (QPointer<QWidget>& control : controls_)
    if (auto* grid = dynamic_cast<TQelDataGrid*>(control.data())) grids.push_back(grid);
  return grids;
}

// The base part is saved for every configuration; grids, sort order and page follow only if the
// object is a data window's record.
void TQelDataWindow::SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) {
  TQelStandardForm::SaveConfiguration(configuration, openFlag);
  auto* data = dynamic_cast<TQelDataWindowConfiguration*>(&configuration);
  if (data == nullptr) return;
  data->GridFormats = std::move(*BuildGridFormats());
  data->SortOrder = mainTable_ ? mainTable_->IndexName() : std::string();
  // -1 stands for a window without pages; ApplyConfiguration then shows no page.
  data->PageIndex = pageControl_ ? pageControl_->currentIndex() : -1;
}

std::unique_ptr<TQelGridFormatList> TQelDataWindow::BuildGridFormats() {
  auto list = std::make_unique<TQelGridFormatList>();
  list->FormName = ElementName;
  for (TQelDataGrid* grid : DataGrids()) {
    auto format = std::make_unique<TQelGridFormat>();
    format->GridName = GridName(*grid);
    TQelDataGridColumns& columns = grid->DataGridColumns();
    // Entries are added in the grid's current column order, so the order of the list is itself the
    // saved order.
    for (int i = 0; i < columns.Count(); ++i) {
      TQelLabel* label = columns.GetColumn(i)->FormatControl();
      format->AddColumn(HeaderName(*columns.GetColumn(i)),
                        label != nullptr ? QelQStringToAnsi(label->CaptionQ()) : std::string(),
                        grid->GetColumnWidth(i), std::string());
    }
    list->Formats.push_back(std::move(format));
  }
  return list;
}

void TQelDataWindow::ApplyConfiguration(const TQelFormConfiguration* configuration) {
  TQelStandardForm::ApplyConfiguration(configuration);
  const auto* data = dynamic_cast<const TQelDataWindowConfiguration*>(configuration);
  if (data == nullptr) return;
  if (!data->GridFormats.Formats.empty()) {
    // A lost column leaves the saved format: applying edits the list, the
    // saved record stays as it was until the window saves its own.
    TQelGridFormatList copy;
    copy.FormName = data->GridFormats.FormName;
    for (const auto& format : data->GridFormats.Formats)
      copy.Formats.push_back(std::make_unique<TQelGridFormat>(*format));
    ApplyGridFormats(copy);
  }
  // The form may have fewer pages now than when it was saved, so an index past the end leaves the
  // current page showing.
  if (data->PageIndex >= 0 && pageControl_ && data->PageIndex < pageControl_->PageCount())
    pageControl_->ShowPage(data->PageIndex);
}

// Works in three steps per grid: drop lost columns from `list`, move the rest into place, then set
// widths. A grid without a saved format is left alone.
void TQelDataWindow::ApplyGridFormats(TQelGridFormatList& list) {
  for (TQelDataGrid* grid : DataGrids()) {
    TQelGridFormat* format = list.FindFormat(GridName(*grid));
    if (format == nullptr) continue;
    // Runs backwards because erasing shifts the later entries. Lost names must go first, since an
    // entry's position is used below as its target column.
    for (int p = static_cast<int>(format->Columns.size()) - 1; p >= 0; --p)
      if (QelFindGridColumnIndex(format->Columns[static_cast<size_t>(p)].Name, *grid) < 0)
        format->Columns.erase(format->Columns.begin() + p);
    for (int p = 0; p < static_cast<int>(format->Columns.size()); ++p) {
      // Looked up afresh each time, as earlier moves shift columns. With Nr, Name, Ort and saved
      // Ort, Nr: Ort moves from 2 to 0, then Nr is already at 1, and the unsaved Name ends up
      // last.
      const int j = QelFindGridColumnIndex(format->Columns[static_cast<size_t>(p)].Name, *grid);
      if (j >= 0 && j != p) grid->MoveColumn(j, p);
    }
    TQelDataGridColumns& columns = grid->DataGridColumns();
    for (int i = 0; i < columns.Count(); ++i) {
      // Widths are matched by name after the moves, so a column missing from the saved format
      // keeps its width.
      const int saved = format->IndexOfColumn(HeaderName(*columns.GetColumn(i)));
      if (saved >= 0) grid->SetColumnWidth(i, format->GetColumnWidth(saved));
    }
  }
}
