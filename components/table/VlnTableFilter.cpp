#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace VlnDataSet {

void TVlnTable::ApplyFilter(const std::string& text, TFilterOptions options) {
  int16_t mode = 1;
  if ((options & foCaseInsensitive) != 0) mode |= 0x10;
  if ((options & foNoPartialCompare) == 0) mode |= 0x20;
  if (Filtered() && !Filter().empty()) VlnSetMarkOrder(CursorHandle(), 0);
  int32_t status = 0;
  if (!text.empty()) {
    const std::u16string wide = hvUtf8ToWide(text);
    status = VlnSetSqlFilter(CursorHandle(), reinterpret_cast<const uint16_t*>(wide.c_str()), mode);
  }
  if (status < 0) {
    // The engine clears the marks before it reads the condition: the
    // previous filter's records come back so the data set shows them still.
    const int32_t session = SessionHandle();
    if (!Filter().empty() && Filter() != text) {
      const std::u16string previous = hvUtf8ToWide(Filter());
      VlnSetSqlFilter(CursorHandle(), reinterpret_cast<const uint16_t*>(previous.c_str()), mode);
      if (Filtered()) VlnSetMarkOrder(CursorHandle(), 1);
    }
    VlnDatabaseError(session, "Setze Filter", status);
  }
  if (Filtered() && !text.empty()) VlnSetMarkOrder(CursorHandle(), 1);
  filterApplied_ = true;
}

void TVlnTable::EnsureFilterApplied() {
  if (!filterApplied_) ApplyFilter(Filter(), FilterOptions());
}

void TVlnTable::SetFilterText(const std::string& text) {
  if (Active()) {
    CheckBrowseMode();
    if (text != Filter()) {
      if (Filtered()) {
        ApplyFilter(text, FilterOptions());
      } else {
        filterApplied_ = false;
      }
    }
  }
  TDataSet::SetFilterText(text);
}

void TVlnTable::SetFilterOptions(TFilterOptions options) {
  if (Active()) {
    CheckBrowseMode();
    if (options != FilterOptions()) {
      if (Filtered()) {
        ApplyFilter(Filter(), options);
      } else {
        filterApplied_ = false;
      }
    }
  }
  TDataSet::SetFilterOptions(options);
}

void TVlnTable::SetFiltered(bool value) {
  if (Active()) {
    CheckBrowseMode();
    if (value == Filtered()) return;
    if (value) {
      EnsureFilterApplied();
      if (!Filter().empty()) VlnSetMarkOrder(CursorHandle(), 1);
    } else if (!Filter().empty()) {
      VlnSetMarkOrder(CursorHandle(), 0);
    }
  }
  TDataSet::SetFiltered(value);
}

bool TVlnTable::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  UpdateCursorPos();
  CursorPosChanged();
  EnsureFilterApplied();
  const bool marked = !Filter().empty();
  int32_t status;
  if (Filtered() || !marked) {
    // In the marked order (or without a filter) the cursor's own order is
    // the one to search.
    if (restart)
      status = goForward ? VlnFirstRecord(CursorHandle()) : VlnLastRecord(CursorHandle());
    else
      status = VlnMoveBy(CursorHandle(), goForward ? 1 : -1);
  } else {
    // The filter's records are searched even while Filtered is off.
    status = VlnMoveToMarked(CursorHandle(), goForward ? 1 : -1, restart ? 1 : 0);
  }
  if (status < 0 && status != kVlnStatusNoRecord)
    VlnDatabaseError(SessionHandle(), "Suche in Datenquelle " + Name(), status);
  if (status < 0) {
    UpdateCursorPos();
    return false;
  }
  GotoRecordNo(VlnGetRecordNumber(CursorHandle()));
  return true;
}

}  // namespace VlnDataSet
