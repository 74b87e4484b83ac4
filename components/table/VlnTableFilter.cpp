/*
 * Restricts a table's cursor to the records that satisfy a filter text, a word search or both, and
 * steps through those records. The engine holds the outcome as marks on the cursor, and switching
 * the mark order on or off decides whether browsing goes by them. On an active table a changed
 * property runs ApplyFilter at once if Filtered is on; if it is off, filterApplied_ is cleared and
 * EnsureFilterApplied catches up later. The setters store the new value after ApplyFilter returns,
 * so an error raised there leaves the old property in place.
 */
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace VlnDataSet {

// Takes the texts and options as arguments because the members still hold the previous values
// while it runs; the error path below depends on that.
void TVlnTable::ApplyFilter(const std::string& text, const std::string& words, TFilterOptions options) {
  int16_t mode = 1;
  if ((options & foCaseInsensitive) != 0) mode |= 0x10;
  // The partial compare bit is set when the option is absent: foCaseInsensitive alone gives 0x31,
  // foNoPartialCompare alone gives 1.
  if ((options & foNoPartialCompare) == 0) mode |= 0x20;
  // Checked before the cursor is touched, so a missing keyword table leaves marks and order as
  // they were.
  if (!words.empty() && TableLevel() < 4 && (fullTextTable_ == nullptr || !fullTextTable_->Active()))
    DatabaseError("Schlüsselwort-Tabelle muss für den Schlüsselwort-Filter definiert und offen sein");
  // Browsing by marks is switched off while they are rebuilt; both the error path and the normal
  // end switch it on again.
  if (Filtered() && HasFilter()) VlnSetMarkOrder(CursorHandle(), 0);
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
    }
    if (Filtered() && HasFilter()) VlnSetMarkOrder(CursorHandle(), 1);
    // Reports the status of the new condition; the result of bringing back the previous filter is
    // not looked at.
    VlnDatabaseError(session, "Setze Filter", status);
  }
  if (!words.empty() && TableLevel() < 4) {
    SearchKeywordTable(words, !text.empty());
  } else if (!words.empty()) {
    // Without a filter text the records found become the marks; with one,
    // the filter's records that do not hold the words leave them.
    const std::u16string query = hvUtf8ToWide(words);
    status = VlnMarkFulltextMatches(CursorHandle(), ToEngineName(FulltextIndexName).c_str(),
                                    reinterpret_cast<const uint16_t*>(query.c_str()), text.empty() ? 1 : 6);
    if (status < 0) VlnDatabaseError(SessionHandle(), "Setting word filter", status);
  }
  if (Filtered() && (!text.empty() || !words.empty())) VlnSetMarkOrder(CursorHandle(), 1);
  // Reached only if no step raised; otherwise the flag keeps its earlier value.
  filterApplied_ = true;
}

// Serves tables below level 4: it finds the column that links to the keyword table, runs the
// search through that column's relation table and, with a filter text, intersects the result with
// the filter's marks.
void TVlnTable::SearchKeywordTable(const std::string& words, bool withFilterText) {
  const int32_t relation = VlnGetCursorRelation(CursorHandle());
  const int32_t keywords = VlnGetCursorRelation(fullTextTable_->CursorHandle());
  char columns[256] = {};
  if (VlnGetLinkColumnNames(relation, static_cast<int16_t>(keywords), columns, 255) < 0 || columns[0] == 0)
    DatabaseError(
        "Die Volltext-Tabelle ist nicht über ein Relations-Feld verknüpft oder die erste Spalte ist nicht "
        "alphanummerisch");
  std::string column = FromEngineText(columns);
  // Only the first of the linked columns counts: "a,b" becomes "a", and a list without a comma
  // stays whole because npos keeps the rest of the string.
  column = column.substr(0, column.find(','));
  const std::string side = OpenRelationTable(column);
  const std::vector<uint8_t> request = VlnFulltextSearchRequest(column, FromEngineText(side.substr(0, 44)), words);
  // The search makes the records found the marks; with a filter text only
  // those the filter had marked stay.
  std::vector<int32_t> filtered;
  if (withFilterText) {
    // A negative count is an error status; clamping it to 0 keeps it from turning into a huge
    // size_t.
    filtered.resize(static_cast<size_t>(std::max(VlnGetMarkCount(CursorHandle()), 0)));
    if (!filtered.empty())
      VlnGetMarkedRecords(CursorHandle(), filtered.data(), static_cast<int32_t>(filtered.size()));
  }
  VlnSetCurrentDataSet(this);
  const int32_t status = VlnFulltextSearch(CursorHandle(), request.data(), withFilterText ? 1 : 0, &VlnProgressCallback);
  // Reset before the status is checked, so an error does not leave this table registered as the
  // current one.
  VlnSetCurrentDataSet(nullptr);
  if (status < 0) VlnDatabaseError(SessionHandle(), "Setze Filter", status);
  if (!withFilterText) return;
  std::vector<int32_t> found(static_cast<size_t>(std::max(VlnGetMarkCount(CursorHandle()), 0)));
  if (!found.empty()) VlnGetMarkedRecords(CursorHandle(), found.data(), static_cast<int32_t>(found.size()));
  const std::unordered_set<int32_t> inFilter(filtered.begin(), filtered.end());
  // Keeps the order of the search result: filtered {2, 5, 9} and found {9, 3, 2} give {9, 2}.
  std::vector<int32_t> both;
  for (int32_t n : found)
    if (inFilter.count(n) != 0) both.push_back(n);
  // Cleared even when nothing is common to both, so an empty intersection ends with no marks
  // instead of the search's own.
  VlnClearMarks(CursorHandle());
  if (!both.empty()) VlnMarkRecords(CursorHandle(), both.data(), static_cast<int32_t>(both.size()));
}

// Returns the side file name in the engine's encoding, opening that table first unless the session
// already knows it. An empty name is returned without opening anything.
std::string TVlnTable::OpenRelationTable(const std::string& column) {
  char side[256] = {};
  VlnGetSideFileName(VlnGetCursorRelation(CursorHandle()), ToEngineName(column).c_str(), side, 255);
  // The table opens without its n:m relation tables; the keyword search
  // and its index go through the one of this column.
  const std::u16string name = hvAnsiToWide(side);
  if (side[0] != 0 && VlnFindRelation(SessionHandle(), reinterpret_cast<const uint16_t*>(name.c_str())) <= 0) {
    TVlnDatabase* database = GetDatabase();
    const int16_t handle = database->OpenTableWithLinks(name, u"", database->OpenMode(exclusive_, 15, FlushMode), 0);
    // A handle of 0 carries no error code, so -1 is reported in its place.
    if (handle <= 0)
      VlnDatabaseErrorFmt(SessionHandle(), handle == 0 ? -1 : handle, "Opening table \"%s\"",
                          FromEngineText(side).c_str());
  }
  return side;
}

void TVlnTable::SetWordFilter(const std::string& words) {
  if (Active()) {
    CheckBrowseMode();
    if (words != wordFilter_) {
      if (Filtered()) {
        ApplyFilter(Filter(), words, FilterOptions());
      } else {
        filterApplied_ = false;
      }
    }
  }
  wordFilter_ = words;
  // The current record may not be in the new selection, so browsing restarts at its first record.
  if (Active() && Filtered()) First();
}

void TVlnTable::AddFulltextIndexDef(const std::string& name, const std::string& fields,
                                    const std::string& dictionary) {
  const int16_t relation =
      Active() ? static_cast<int16_t>(VlnGetCursorRelation(CursorHandle())) : OpenRelation();
  std::string columns = fields;
  // The engine takes commas where the property style uses semicolons: "a;b" becomes "a,b".
  for (char& c : columns)
    if (c == ';') c = ',';
  const int32_t status = VlnAddFulltextIndex(relation, ToEngineName(name).c_str(), ToEngineText(columns).c_str(),
                                             ToEngineName(dictionary).c_str(), &VlnProgressCallback);
  if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Creating full-text index %s", name.c_str());
}

void TVlnTable::EnsureFilterApplied() {
  if (!filterApplied_) ApplyFilter(Filter(), wordFilter_, FilterOptions());
}

void TVlnTable::SetFilterText(const std::string& text) {
  if (Active()) {
    CheckBrowseMode();
    if (text != Filter()) {
      if (Filtered()) {
        ApplyFilter(text, wordFilter_, FilterOptions());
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
        ApplyFilter(Filter(), wordFilter_, options);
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
      // Filtered() is still false here, so ApplyFilter leaves the mark order alone and the next
      // line switches it on.
      EnsureFilterApplied();
      if (HasFilter()) VlnSetMarkOrder(CursorHandle(), 1);
    } else if (HasFilter()) {
      // The marks and filterApplied_ are kept, so switching the filter on again needs no new run
      // unless a property changed meanwhile.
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
  const bool marked = HasFilter();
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
  // Finding no further record is a normal outcome and returns false; any other negative status
  // raises.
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
