// The language's value types as the engine sees them: the value type that
// holds a column's values, and the names by which messages call the types.
//
// Value types: 0 none, 1 Integer, 2 Real, 3 String, 4 Time, 5 Date,
// 6 DateTime, 7 Object, 8 OleObject, 10 Bit, 254 any type, 255 Nothing (null),
// 1000 and above the id of a class of the language.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t kVlnTypeNone = 0;
constexpr uint16_t kVlnTypeInteger = 1;
constexpr uint16_t kVlnTypeReal = 2;
constexpr uint16_t kVlnTypeString = 3;
constexpr uint16_t kVlnTypeTime = 4;
constexpr uint16_t kVlnTypeDate = 5;
constexpr uint16_t kVlnTypeDateTime = 6;
constexpr uint16_t kVlnTypeObject = 7;
constexpr uint16_t kVlnTypeOleObject = 8;
constexpr uint16_t kVlnTypeBit = 10;
constexpr uint16_t kVlnTypeAny = 254;
constexpr uint16_t kVlnTypeNothing = 255;
constexpr int kVlnFirstClassId = 1000;

// The value type of an engine column type: the text columns ("Char",
// "String", "WideString") and "Guid" String; the integer columns ("Int16",
// "Byte", "Boolean", "Enum", "RecordId", "Link", "LongInt", "Int64", the
// key part type 25) and the block references of "Memo", "Blob" and
// "WideMemo" and "Relation" Integer; "Float" Real; "Date", "Time" and
// "DateTime" their own types; -1 (no column) Nothing; any other code none.
uint16_t VlnValueTypeOfCode(int columnType);

// "Integer", "Real", "String", "Time", "Date", "DateTime", "Object",
// "OleObject" for 1 to 8, "Nothing" for 255, the class's name for a class id,
// "<Unknown type>" otherwise.
std::string VlnTypeName(int typeCode);

// The class registry belongs to the language, above this layer: it installs
// the lookup of a class name by id at start-up (nullptr removes it).  The
// lookup answers an empty text for an unknown id.
using TVlnClassNameFunc = std::string (*)(int classId);
void VlnSetClassNameFunc(TVlnClassNameFunc func);
