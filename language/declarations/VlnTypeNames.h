// The small tables that tie the language's type names and type codes to the
// engine's column types, and the object type codes of member lookup.  The
// names of value types for messages (VlnTypeName) and the value type of a
// column (VlnValueTypeOfCode) are the engine's: engine/session/VlnValueTypes.h.
#pragma once

#include <cstdint>
#include <string>

// The object type code of every class: all classes derive from Object.
constexpr int kVlnObjectClassCode = 32;

// The name by which the language's type-mismatch messages of field
// assignments and the SQL engine's error 44 call an engine column type: -1
// (or 255) "NULL", 0 "Char" .. 21 "Guid"; empty for any other code.  (The
// column model's own names, VlnColumnTypeName, differ in several codes.)
std::string VlnMessageColumnTypeName(int columnType);

// "Integer" 1, "Real" and "Number" 2, "String" 3, "Time" 4, "Date" 5,
// "DateTime" 6, "Object" 7, "OleObject" 8, "Bit" 10 by the engine's
// collation compare (case ignored); any other name the id of the registered
// class of that name; 0 when unknown.
int VlnTypeCodeOfName(const std::string& name);

// The engine column type that holds a value of the type: Integer 20, Real
// 3, String 18, Time 13, Date 6, DateTime 17; 0 for none (0 and 7 to 10);
// -1 above 10.
int VlnEasyTypeToCode(int typeCode);

// 0 for 0, Object (7) for 32, the id for 1000 and above; any other value is
// a precondition failure.
int VlnClassIdToEasyType(int classId);

// 32 for Object (7), the id for a class id, else 0.
int VlnObjectTypeCode(int typeCode);
