// The index dialog's and manager's texts, free of the window: the column
// descriptions of a hierarchical index and their list lines, the field
// lists handed to AddIndex, the reading of a stored definition back into
// descriptions, change detection, the OK button's state, and the
// manager's definition column.
//
// A column is descending when it is one of the ";"-separated entries of
// the descending text, compared whole and without regard to case: "Nr" is
// not descending because "KundenNr" is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VlnIndexDesign {

struct TIndexDescription {
  std::u16string Name;
  int32_t Length = 0;  // 0: the whole column
  bool Ascending = true;
};

// "%d. %s, " or, with a length other than 0 and the column size,
// "%d. %s:%d, ", then "aufsteigend" or "absteigend"; position 1-based.
std::u16string DescriptionLine(int position, const TIndexDescription& d, int32_t columnSize);

enum TFieldListMode { flmAll = 0, flmDescending = 1 };
// The names (with ":" and the length when not 0) separated by ";"; the
// descending ones only for flmDescending.
std::u16string FieldList(const std::vector<TIndexDescription>& list, TFieldListMode mode);

// Whether name is an entry of the ";"-separated text (blanks around an
// entry and a leading "-" ignored, case ignored).
bool IsListedEntry(const std::u16string& name, const std::u16string& listText);

// A stored fields text ("Name;Ort:10") with its descending text as
// descriptions; a length that is no number reads as 0.
std::vector<TIndexDescription> ParseFieldsText(const std::u16string& fields, const std::u16string& descending);

// What the dialog keeps of an index and compares on OK.
struct TIndexShape {
  std::u16string Name;
  uint8_t Options = 0;  // 2 unique, 16 calculated
  std::u16string Expression;
  std::u16string Fields;
  std::u16string DescendingFields;
};
// Options, then expression (calculated) or both field lists, else the
// names with a file extension removed; exact comparisons.
bool IsChanged(const TIndexShape& kept, const TIndexShape& now);

enum TIndexKind { ikHierarchical, ikCalculated, ikFulltext };
struct TIndexDialogState {
  std::u16string Name;
  TIndexKind Kind = ikHierarchical;
  int DescriptionCount = 0;
  std::u16string Expression;
  int CheckedColumns = 0;
  int DictionaryItem = 0;  // 0 empty, 1 "(New Dictionary)", else a table
  std::u16string NewDictionaryName;
};
bool OkEnabled(const TIndexDialogState& s);

// The capacity text as a number; false when it is no integer.
bool ParseCapacity(const std::u16string& text, int32_t& capacity);

// The manager's "Definition" column of a hierarchical index: entries split
// at ";" (at "," without one), trimmed, a leading "-" dropped, "-" put in
// front of the descending ones, joined by "; "; the defect text of a
// damaged index as "DEFEKT; LÖSCHEN UND NEU ERSTELLEN".
std::u16string ManagerDefinition(const std::u16string& fields, const std::u16string& descending);
extern const char16_t* const kDefectIndexText;
extern const char16_t* const kDefectIndexDisplay;

// "Bitte geben Sie einen VorlaneDB Ausdruck ein (maximal %d Zeichen).
// Beispiel:" and the two examples, for the expression limit.
std::u16string ExpressionInfo(int limit);

}  // namespace VlnIndexDesign
