// The texts of a column definition as the application and the data-set
// layer show them: the German names of the component data types, the
// one-line description of a field definition, the identifier rules for
// table and column names, and the change code an edited field definition
// means for a restructure.  No state.
//
// The component data type (TVlnDataType) is not the engine's column type
// code (VlnColumns.h): its own names, VlnColumnTypeName, are those of the
// conversion messages.  A field definition is taken as a plain view of the
// data-set layer's definition (TVlnFieldDefView), so these rules do not
// depend on that layer.  Texts are UTF-16.
#pragma once

#include <cstdint>
#include <string>

// The component data type of a column, one byte.
enum TVlnDataType : uint8_t {
  dtUnknown = 0,
  dtString = 1,
  dtInteger = 2,
  dtSmallInt = 3,
  dtFloat = 4,
  dtByte = 5,
  dtBoolean = 6,
  dtDate = 7,
  dtMemo = 8,
  dtEnum = 9,
  dtAutoInc = 10,
  dtLink = 11,
  dtBlob = 12,
  dtTime = 13,
  dtRelation = 14,
  dtDateTime = 15,
  dtWideString = 16,
  dtWideMemo = 17,
  dtLargeInt = 18,
  dtGuid = 19,
};

// What the rules read of a field definition.  Specification: the value list
// of an enumeration, the target table of a link or relation ("@..." for the
// table itself).
struct TVlnFieldDefView {
  std::u16string Name;
  uint8_t DataTypeVln = dtUnknown;
  int32_t Size = 0;
  bool Required = false;
  std::u16string Specification;
  std::u16string CalcExpression;
};

// Change codes of VlnCompareFieldDefs.
constexpr int kVlnFieldUnchanged = 0;
constexpr int kVlnFieldLarger = 1;
constexpr int kVlnFieldOtherSpecification = 156;
constexpr int kVlnFieldCalculation = 247;
constexpr int kVlnFieldAutoIncRequired = 248;
constexpr int kVlnFieldAutoIncSpecification = 249;
constexpr int kVlnFieldRenamed = 250;
constexpr int kVlnFieldEnumValues = 251;
constexpr int kVlnFieldLinkTarget = 252;
constexpr int kVlnFieldRequired = 253;
constexpr int kVlnFieldRetyped = 254;
constexpr int kVlnFieldSmaller = 255;

// "Zeichenkette" .. "GUID" by the type code with bit 7 ignored; "Unbekannt"
// for any other code.
std::u16string VlnFieldTypeName(int typeCode);
// The type name with its size, value list or target table, and " U" when
// the field is not required.
std::u16string VlnFieldTypeDescription(const TVlnFieldDefView& field);

// True for every character but A-Z, a-z, Ä, Ö, Ü, ä, ö, ü.
bool VlnIsNonLetter(char16_t c);
// True for every character but letters, digits 0-9, "-", "_" and ß.
bool VlnIsBadIdentChar(char16_t c);
// 0 for a valid identifier; 1 when empty or 40 characters or longer; 2 when
// it does not start with a letter or holds a character that is not allowed.
int VlnCheckIdentifier(const std::u16string& text);
// An identifier made from the text: a first character that is no letter
// becomes "A", blanks become "_", other characters not allowed are dropped.
std::u16string VlnMakeIdentifier(const std::u16string& text);
// What changed from first to second, the first rule that applies: 250 name
// (case-sensitive), 254 type, 255 smaller, 1 larger, specification (case
// ignored: 251 enumeration, 249 auto-number, 252 link or relation, 156
// other), required (248 auto-number, 253 other), 247 calculation (case
// ignored); 0 for no change.
int VlnCompareFieldDefs(const TVlnFieldDefView& first, const TVlnFieldDefView& second);
