// Type name tables; see VlnTypeNames.h.
#include "language/declarations/VlnTypeNames.h"

#include <array>

#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvObject.h"
#include "language/declarations/VlnClassLookup.h"

namespace {

// Codes -1 to 21 in order.
constexpr std::array<const char*, 23> kColumnTypeNames{
    "NULL",     "Char",   "string",    "SmallInt",   "Float",    "Byte",     "Boolean", "Date",
    "Memo",     "Enum",   "RecordId",  "Link",       "Blob",     "Relation", "Time",    "<Direct>",
    "<HLine>",  "LongInt", "TimeStamp", "WideString", "WideMemo", "HugeInt",  "Guid"};

struct TypeName {
  const char* name;
  int code;
};

// Searched from the top, and before the registered classes. Real and Number share one code, so a
// code alone does not tell which name was written.
constexpr TypeName kTypeNames[] = {
    {"Integer", kVlnTypeInteger}, {"Real", kVlnTypeReal},           {"Number", kVlnTypeReal},
    {"Time", kVlnTypeTime},       {"Date", kVlnTypeDate},           {"DateTime", kVlnTypeDateTime},
    {"String", kVlnTypeString},   {"Object", kVlnTypeObject},       {"OleObject", kVlnTypeOleObject},
    {"Bit", kVlnTypeBit},
};

}  // namespace

std::string VlnMessageColumnTypeName(int columnType) {
  // 255 is -1 held in an unsigned byte. The table starts at code -1, hence the shift by one: -1
  // reads index 0 and 21 reads index 22, the last entry.
  if (columnType == 255) columnType = -1;
  if (columnType < -1 || columnType > 21) return std::string();
  return kColumnTypeNames[static_cast<size_t>(columnType + 1)];
}

int VlnTypeCodeOfName(const std::string& name) {
  for (const TypeName& t : kTypeNames)
    if (VlnCompareShortStr(name, t.name) == 0) return t.code;
  // Reached only when no built-in name matches, so a class named like a built-in type is not found
  // here.
  return VlnFindClass(name);
}

int VlnEasyTypeToCode(int typeCode) {
  switch (typeCode) {
    case kVlnTypeInteger: return 20;
    case kVlnTypeReal: return 3;
    case kVlnTypeString: return 18;
    case kVlnTypeTime: return 13;
    case kVlnTypeDate: return 6;
    case kVlnTypeDateTime: return 17;
    default: return typeCode > 10 ? -1 : 0;
  }
}

int VlnClassIdToEasyType(int classId) {
  if (classId == 0) return 0;
  if (classId == kVlnObjectClassCode) return kVlnTypeObject;
  // Without this check a small value would pass for a value type: 3 would come back as String.
  hvCheckPrecondition(classId >= kVlnFirstClassId, "Invalid class id in ClassIdToEasyType");
  return classId;
}

int VlnObjectTypeCode(int typeCode) {
  if (typeCode == kVlnTypeObject) return kVlnObjectClassCode;
  // Value types such as Integer give 0, and so does 32 itself: only 7 is translated.
  return typeCode >= kVlnFirstClassId ? typeCode : 0;
}
