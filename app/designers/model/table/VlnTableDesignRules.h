// The table designer's rules, free of the window: which panels a column
// type shows, the generated column names, the display information of
// AutoNummer columns, the enumeration values as memo lines, and the list of
// changes a restructure will make.  Texts are UTF-16 as the window shows
// them; specifications are the component's UTF-8 texts.
//
// A designed column carries the position of the stored column it came from
// (StoredFieldNo, 1-based, 0 for a new one): that and not the name ties it
// to its data, so renamed, moved and retyped columns keep their values and
// two columns of one name still stand for two columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnFieldDefTexts.h"

namespace VlnTableDesign {

// The groups of the column page.
enum TColumnPanel : unsigned {
  cpSize = 1,
  cpNullable = 2,
  cpPrecision = 4,
  cpEnumValues = 8,
  cpLinkedTable = 16,
  cpAutoNumber = 32,
  cpCalculation = 64,
};

// The panels a column of that type shows; the calculation panel for every
// type but AutoNummer.
unsigned ColumnPanels(TVlnDataType type);
// Size a new column of that type starts with: 20 for string, wide string,
// enumeration, link and relation columns, else 0 (a wide string of size 0
// is refused by the engine).
int32_t DefaultSize(TVlnDataType type);

// "Spalte" and the counter (1 when 0), counted on while a column of that
// name exists (case ignored); the counter is left at the number used.
std::u16string NewColumnName(int& counter, const std::vector<std::u16string>& names);
// "Laufende_Nummer", else with 1, 2, ... appended: the first no column
// bears (case ignored).
std::u16string AutoNumberColumnName(const std::vector<std::u16string>& names);

// The position of the first name that an earlier one already bears (case
// ignored), -1 when all differ.  The designer refuses such a list itself:
// the engine notices it only after it has begun to rebuild the files.
int DuplicateColumnName(const std::vector<std::u16string>& names);

struct TColumnOutline {
  std::u16string Name;
  TVlnDataType Type = dtUnknown;
};
// The first column, in list order, that is neither relation, memo nor
// blob; empty when there is none.
std::u16string DefaultIndication(const std::vector<TColumnOutline>& columns);
// Entries split at ";" (blanks, tabs and line breaks before an entry
// skipped), a plain column name made the engine's column reference
// "${Name}" (an entry beginning with "$" or "(" as it is), joined by ";".
// A bare "$Name" is no index definition the engine takes.
std::string NormalizeIndications(const std::string& specification);
// The display information as the page shows it ("," between entries) and
// back as it is stored (";").
std::u16string IndicationToDisplay(const std::u16string& specification);
std::u16string IndicationFromDisplay(const std::u16string& display);

// An enumeration's value list (comma text) as memo lines and back.
std::vector<std::u16string> EnumValuesToLines(const std::string& specification);
std::string EnumValuesFromLines(const std::vector<std::u16string>& lines);

// The change-list text of one VlnCompareFieldDefs code for the stored
// column's name; empty for a code that has no row.
std::u16string ChangeText(int code, const std::u16string& storedName);

struct TDesignedColumn {
  TVlnFieldDefView Definition;
  int StoredFieldNo = 0;
};

struct TChangeRow {
  std::u16string Caption;
  std::u16string Text;
};

// What the table as stored has and what the designer will write.
struct TTableState {
  int32_t TableLevel = 3;
  uint8_t Method = 1;  // TVlnEncryptionMethod
  std::u16string Key;
};

// The rows of the confirmation: per stored column its change (deleted,
// or the first difference), then the new columns, then the level and the
// password; "Keine Änderungen" with its note when there is nothing.  The
// key is compared exactly: a password changed only in case is a change.
std::vector<TChangeRow> ChangeList(const std::vector<TVlnFieldDefView>& stored,
                                   const std::vector<TDesignedColumn>& edited, const TTableState& before,
                                   const TTableState& after);

}  // namespace VlnTableDesign
