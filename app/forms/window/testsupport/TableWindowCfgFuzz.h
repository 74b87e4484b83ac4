// Table-window entries of a window configuration file (.cfg) from arbitrary
// bytes, applied to real table windows: each entry the reader takes is
// restored (the window builds, its saved column order shows, and it saves
// an entry that the file's writer and reader take again) or reported with
// an engine error; never a crash, a leak or an exception of another kind.
// Shared by the fuzz target and the tests that replay its corpus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/model/testsupport/ModelFilesFuzzing.h"
#include "app/forms/window/QelGridFormats.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/shell/model/QelTextFolding.h"

namespace table_window_cfg_fuzz {

// Opens a table window on the fuzzed table with the entry applied (none:
// the standard format), as the frame opens one.
using TOpenWindow = std::function<std::unique_ptr<TQelTableWindow>(const TQelFormConfiguration* entry)>;

struct TCounts {
  int restored = 0;
  int reported = 0;
};

// The saved column names the grid has, first mention each, must lead its
// columns in the saved order.
inline bool SavedOrderShows(TQelTableWindow& window, const TQelTableWindowConfiguration& entry) {
  TQelDataGrid* grid = window.QelDataGrid();
  if (grid == nullptr) return true;
  std::string gridName;
  grid->GetQelName(gridName);
  const TQelGridFormat* format = nullptr;
  for (const auto& f : entry.GridFormats.Formats)
    if (format == nullptr && QelSameText(f->GridName, gridName)) format = f.get();
  if (format == nullptr) return true;
  std::vector<std::string> expected;
  for (const TQelGridColumn& column : format->Columns) {
    if (QelFindGridColumnIndex(column.Name, *grid) < 0) continue;
    bool seen = false;
    for (const std::string& e : expected) seen = seen || QelSameText(e, column.Name);
    if (!seen) expected.push_back(column.Name);
  }
  TQelDataGridColumns& columns = grid->DataGridColumns();
  if (static_cast<int>(expected.size()) > columns.Count()) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string name;
    if (TQelLabel* label = columns.GetColumn(static_cast<int>(i))->FormatControl()) label->GetQelName(name);
    if (!QelSameText(name, expected[i])) return false;
  }
  return true;
}

// False when the bytes broke something.
inline bool Run(std::string_view bytes, const TOpenWindow& open, TCounts* counts = nullptr) {
  if (model_files_fuzzing::WindowConfigurationFile(bytes) == model_files_fuzzing::Outcome::Broken) return false;
  TQelUIConfiguration read;
  try {
    if (TQelConfigurationFile::FromBytes(std::string(bytes), read) != TQelConfigurationLoad::Loaded) return true;
  } catch (const Exception&) {
    return true;  // refused by the reader, which the call above judged
  }
  for (const auto& e : read.Entries) {
    const auto* entry = dynamic_cast<const TQelTableWindowConfiguration*>(e.get());
    if (entry == nullptr) continue;
    try {
      std::unique_ptr<TQelTableWindow> window = open(entry);
      if (!SavedOrderShows(*window, *entry)) return false;
      std::unique_ptr<TQelFormConfiguration> again = TQelUIConfiguration::CreateEntry(e->Kind, e->EditorFlag);
      again->Name = e->Name;
      window->SaveConfiguration(*again, 0);
      window.reset();
      TQelUIConfiguration written;
      written.Entries.push_back(std::move(again));
      if (model_files_fuzzing::WindowConfigurationFile(TQelConfigurationFile::ToBytes(written)) !=
          model_files_fuzzing::Outcome::Loaded)
        return false;
      if (counts != nullptr) ++counts->restored;
    } catch (const Exception&) {
      if (counts != nullptr) ++counts->reported;
    } catch (...) {
      return false;
    }
  }
  return true;
}

}  // namespace table_window_cfg_fuzz
