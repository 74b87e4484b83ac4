/*
 * Decides what a full-text wizard shows and builds, from plain values alone: no state is kept
 * between calls, and the list moves change just the vectors handed to them. Buttons and the page
 * functions follow the same choice between a new index and a refill, so a page left out there is
 * also skipped by the paging. KeywordEntries writes the lines offered for a refill and SplitEntry
 * takes such a line apart again, so both must agree on the comma format. Name checks and list
 * order share one case-folded form.
 */
#include "app/designers/model/table/VlnFulltextWizardRules.h"

#include <algorithm>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace VlnFulltextWizard {

// These const pointers are visible to other sources only because the header, included above,
// declares them extern first; a const at namespace scope is otherwise local to its own source.
const char* const kCaption = "Volltext-Index erstellen";
const char* const kNoAutoIncText = "Die Tabelle muss ein Feld vom Typ AutoInc enthalten.";
const char* const kNoTextColumnText = "Die Tabelle muss mindestens ein alphanummerisches Feld enthalten.";
const char* const kSameNamesText = "Der Name Stichworttabelle und der Feldname dürfen nicht gleich sein.";
const char* const kDefaultRelationName = "Stichwörter";
const char* const kNextCaption = "&Weiter >";
const char* const kRunCaption = "Ausführen";
const char* const kKeywordColumn = "Stichwort";

std::string FieldExistsText(const std::string& name) { return "Feld (" + name + ") existiert bereits"; }

namespace {

// Names are compared as the engine finds columns: by its own case table,
// whatever the process's locale.
std::u16string Folded(const std::string& s) { return VlnLowerCaseW(hvUtf8ToWide(s)); }

// Strips blanks but not tabs. Once a first non-blank is found, the search from the end must find
// one too, so its result needs no check.
std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool IsTextType(TVlnDataType type, bool unicode) {
  return type == dtString || type == dtMemo || (unicode && (type == dtWideString || type == dtWideMemo));
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }

bool HasColumn(const TWizardColumns& columns, const std::string& name) {
  return std::any_of(columns.begin(), columns.end(), [&](const TWizardColumn& c) { return SameName(c.Name, name); });
}

bool HasType(const TWizardColumns& columns, TVlnDataType type) {
  return std::any_of(columns.begin(), columns.end(), [&](const TWizardColumn& c) { return c.Type == type; });
}

bool HasUnicodeColumn(const TWizardColumns& columns) {
  return HasType(columns, dtWideString) || HasType(columns, dtWideMemo);
}

std::vector<std::string> TextColumns(const TWizardColumns& columns, bool unicode) {
  std::vector<std::string> names;
  for (const TWizardColumn& c : columns)
    if (IsTextType(c.Type, unicode)) names.push_back(c.Name);
  return names;
}

std::string DefaultRelationName(const TWizardColumns& columns) {
  return HasColumn(columns, kDefaultRelationName) ? std::string() : std::string(kDefaultRelationName);
}

std::vector<std::string> KeywordEntries(const std::string& relationColumn, const std::string& keywordTable,
                                        const TWizardColumns& keywordColumns) {
  std::vector<std::string> entries;
  // The number and frequency columns are recognised by type alone, whatever their names, so a
  // table laid out by KeywordTableLayout qualifies here.
  if (!HasType(keywordColumns, dtAutoInc) || !HasType(keywordColumns, dtSmallInt)) return entries;
  const std::string entry = relationColumn + ", " + keywordTable;
  if (HasType(keywordColumns, dtString)) entries.push_back(entry);
  if (HasType(keywordColumns, dtWideString)) entries.push_back(entry + ", Unicode");
  return entries;
}

TEntryNames SplitEntry(const std::string& entry) {
  TEntryNames names;
  const size_t first = entry.find(',');
  // Without a comma, first is npos and substr returns the whole entry: "Rel" gives the column
  // "Rel", an empty table and no Unicode.
  names.RelationColumn = entry.substr(0, first);
  if (first == std::string::npos) return names;
  const size_t second = entry.find(',', first + 1);
  names.KeywordTable = Trimmed(entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
  // The second comma alone sets the flag; the word after it is not read. A third part added to
  // KeywordEntries for another purpose would therefore read as Unicode.
  names.Unicode = second != std::string::npos;
  return names;
}

// Equal names do not disable Next on the names page; LeaveNamesMessage reports them when the page
// is left.
TWizardButtons Buttons(const TWizardState& state, const TWizardColumns& mainColumns) {
  TWizardButtons b;
  b.InputsEnabled = state.NewIndex;
  switch (state.Page) {
    case wpChoose:
      b.PrevVisible = false;
      b.NextEnabled = true;
      break;
    case wpNames:
      b.PrevVisible = state.ChooseVisible;
      // Both names must be given, and the column must be a new one.
      b.NextEnabled = !state.RelationColumn.empty() && !state.KeywordTable.empty() &&
                      !HasColumn(mainColumns, state.RelationColumn);
      break;
    case wpColumns:
      b.PrevVisible = true;
      b.NextEnabled = state.ChosenColumns > 0;
      break;
    case wpLimits:
      b.PrevVisible = true;
      b.NextEnabled = true;
      break;
    case wpRun:
      b.PrevVisible = true;
      b.NextEnabled = true;
      b.RunCaption = true;
      break;
  }
  return b;
}

bool PageVisible(TWizardPage page, bool chooseVisible, bool newIndex) {
  if (page == wpChoose) return chooseVisible;
  if (page == wpNames) return newIndex;
  return true;
}

// Relies on the enumerators being consecutive, in display order, with wpRun last. For a refill,
// wpChoose tries 1 (names, hidden) and returns 2, wpColumns.
TWizardPage NextPage(TWizardPage page, bool chooseVisible, bool newIndex) {
  for (int p = page + 1; p <= wpRun; ++p)
    if (PageVisible(static_cast<TWizardPage>(p), chooseVisible, newIndex)) return static_cast<TWizardPage>(p);
  return page;
}

TWizardPage PrevPage(TWizardPage page, bool chooseVisible, bool newIndex) {
  // The counter is a signed int, so going back from wpChoose starts at -1 and ends the loop at
  // once.
  for (int p = page - 1; p >= wpChoose; --p)
    if (PageVisible(static_cast<TWizardPage>(p), chooseVisible, newIndex)) return static_cast<TWizardPage>(p);
  return page;
}

std::string LeaveNamesMessage(const std::string& keywordTable, const std::string& relationColumn) {
  return SameName(keywordTable, relationColumn) ? std::string(kSameNamesText) : std::string();
}

namespace {

// The list must already be sorted by the folded names, or the binary search finds a wrong place.
// An entry equal to one in the list goes behind it.
int SortedInsert(std::vector<std::string>& list, const std::string& entry) {
  const auto at = std::upper_bound(list.begin(), list.end(), entry,
                                   [](const std::string& a, const std::string& b) { return Folded(a) < Folded(b); });
  // Taken before the insert, which may reallocate the list and invalidate the iterator.
  const auto position = at - list.begin();
  list.insert(at, entry);
  return static_cast<int>(position);
}

}  // namespace

TListSelection MoveEntry(std::vector<std::string>& source, std::vector<std::string>& target, int index) {
  TListSelection s;
  // An index outside the list, such as -1 for no selection, moves nothing: Target stays -1 and the
  // source falls back to its first entry.
  if (index < 0 || index >= static_cast<int>(source.size())) {
    s.Source = source.empty() ? -1 : 0;
    return s;
  }
  // Copied, as the erase below would leave a reference into the source pointing at another entry
  // or past the end.
  const std::string entry = source[static_cast<size_t>(index)];
  source.erase(source.begin() + index);
  s.Target = SortedInsert(target, entry);
  s.Source = source.empty() ? -1 : std::max(index - 1, 0);
  return s;
}

TListSelection MoveAll(std::vector<std::string>& source, std::vector<std::string>& target) {
  // The two lists must be different vectors, since an insert into the one being walked would
  // invalidate the loop.
  for (const std::string& entry : source) SortedInsert(target, entry);
  source.clear();
  TListSelection s;
  s.Target = target.empty() ? -1 : 0;
  return s;
}

// The last column's specification has to equal the first column's name, so both use
// kKeywordColumn.
std::vector<TKeywordColumn> KeywordTableLayout(int32_t keywordLength, bool unicode) {
  return {{kKeywordColumn, unicode ? dtWideString : dtString, keywordLength, ""},
          {"Häufigkeit", dtSmallInt, 0, ""},
          {"Laufende_Nummer", dtAutoInc, 0, kKeywordColumn}};
}

std::string TableBaseName(const std::string& tableName) {
  const size_t slash = tableName.find_last_of("/\\");
  std::string base = slash == std::string::npos ? tableName : tableName.substr(slash + 1);
  // Searched after the directory is cut off, so a dot in a directory name does not count:
  // "/db.1/Worte" gives "Worte". Only the last extension goes, and a leading dot is kept as part
  // of the name.
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

}  // namespace VlnFulltextWizard
