// The full-text index wizard's rules, free of the window: which pages are
// shown, the buttons of each page, the keyword tables it offers for a
// refill, the columns it offers, the moves between its two column lists
// and the layout of a new keyword table.
//
// Names are UTF-8, as the table component holds them; column names are
// compared without regard to case, as the engine finds columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnFieldDefTexts.h"

namespace VlnFulltextWizard {

extern const char* const kCaption;              // "Volltext-Index erstellen"
extern const char* const kNoAutoIncText;        // the table needs an AutoInc column
extern const char* const kNoTextColumnText;     // ... and a text column
extern const char* const kSameNamesText;        // keyword table named like the column
extern const char* const kDefaultRelationName;  // "Stichwörter"
extern const char* const kNextCaption;          // "&Weiter >"
extern const char* const kRunCaption;           // "Ausführen"
// "Feld (%s) existiert bereits" with the name.
std::string FieldExistsText(const std::string& name);

enum TWizardPage { wpChoose = 0, wpNames, wpColumns, wpLimits, wpRun };

struct TWizardColumn {
  std::string Name;
  TVlnDataType Type = dtUnknown;
};
using TWizardColumns = std::vector<TWizardColumn>;

bool SameName(const std::string& a, const std::string& b);
bool HasColumn(const TWizardColumns& columns, const std::string& name);
bool HasType(const TWizardColumns& columns, TVlnDataType type);
// A wide string or wide memo column.
bool HasUnicodeColumn(const TWizardColumns& columns);
// In column order: strings and memos, with unicode also their wide kinds.
std::vector<std::string> TextColumns(const TWizardColumns& columns, bool unicode);
// "Stichwörter", or empty when the table has a column of that name.
std::string DefaultRelationName(const TWizardColumns& columns);

// The offers for one relation column of the main table whose target table
// has the columns given: none without an AutoInc and a SmallInt column;
// "Relation, Table" with a string column, the same with ", Unicode" with a
// wide string column, both when it has both.
std::vector<std::string> KeywordEntries(const std::string& relationColumn, const std::string& keywordTable,
                                        const TWizardColumns& keywordColumns);
struct TEntryNames {
  std::string RelationColumn;
  std::string KeywordTable;
  bool Unicode = false;
};
// An offer split at its commas: the column before the first, the table
// (trimmed) after it, ", Unicode" as the third part.
TEntryNames SplitEntry(const std::string& entry);

// What the buttons depend on.
struct TWizardState {
  TWizardPage Page = wpNames;
  bool ChooseVisible = false;  // there are keyword tables to refill
  bool NewIndex = true;        // "Neuen Volltext-Index erzeugen" chosen
  std::string RelationColumn;  // the names page's two edits
  std::string KeywordTable;
  int ChosenColumns = 0;
};
struct TWizardButtons {
  bool PrevVisible = false;
  bool NextEnabled = false;
  bool RunCaption = false;   // "Ausführen" in place of "&Weiter >"
  bool InputsEnabled = true; // the names, the length and the Unicode box
};
TWizardButtons Buttons(const TWizardState& state, const TWizardColumns& mainColumns);

// The names page is shown for a new index only, the choice page only
// when there is something to refill.
bool PageVisible(TWizardPage page, bool chooseVisible, bool newIndex);
// The neighbouring visible page; the page itself at either end.
TWizardPage NextPage(TWizardPage page, bool chooseVisible, bool newIndex);
TWizardPage PrevPage(TWizardPage page, bool chooseVisible, bool newIndex);
// Leaving the names page: the message that keeps it, empty when none.
std::string LeaveNamesMessage(const std::string& keywordTable, const std::string& relationColumn);

// The two sorted column lists.  Moves the source's entry at index into
// the target in sorted place; the source then selects the entry before
// the removed one (or the first, -1 when empty), the target the moved one.
struct TListSelection {
  int Source = -1;
  int Target = -1;
};
TListSelection MoveEntry(std::vector<std::string>& source, std::vector<std::string>& target, int index);
// Moves every entry; the target selects its first.
TListSelection MoveAll(std::vector<std::string>& source, std::vector<std::string>& target);

// A new keyword table's columns: "Stichwort" of the keyword length (wide
// with unicode), "Häufigkeit" and "Laufende_Nummer" displayed by
// "Stichwort".
struct TKeywordColumn {
  std::string Name;
  TVlnDataType Type = dtUnknown;
  int32_t Size = 0;
  std::string Specification;
};
std::vector<TKeywordColumn> KeywordTableLayout(int32_t keywordLength, bool unicode);
extern const char* const kKeywordColumn;  // "Stichwort"
// The table name without directory and extension, as a relation column's
// specification names its target.
std::string TableBaseName(const std::string& tableName);

}  // namespace VlnFulltextWizard
