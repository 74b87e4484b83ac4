// Value types of columns and their names; see VlnValueTypes.h.
#include "engine/session/VlnValueTypes.h"

#include <atomic>
#include <iterator>

namespace {

// By column type code 0 to 25, the codes the table data files store.
constexpr uint16_t kValueTypeOfColumn[26] = {
    kVlnTypeString,    // 0 Char
    kVlnTypeString,    // 1 String
    kVlnTypeInteger,   // 2 Int16
    kVlnTypeReal,      // 3 Float
    kVlnTypeInteger,   // 4 Byte
    kVlnTypeInteger,   // 5 Boolean
    kVlnTypeDate,      // 6 Date
    kVlnTypeInteger,   // 7 Memo (block reference)
    kVlnTypeInteger,   // 8 Enum
    kVlnTypeInteger,   // 9 RecordId
    kVlnTypeInteger,   // 10 Link
    kVlnTypeInteger,   // 11 Blob (block reference)
    kVlnTypeInteger,   // 12 Relation
    kVlnTypeTime,      // 13 Time
    kVlnTypeNone,      // 14
    kVlnTypeNone,      // 15
    kVlnTypeInteger,   // 16 LongInt
    kVlnTypeDateTime,  // 17 DateTime
    kVlnTypeString,    // 18 WideString
    kVlnTypeInteger,   // 19 WideMemo (block reference)
    kVlnTypeInteger,   // 20 Int64
    kVlnTypeString,    // 21 Guid
    kVlnTypeNone,      // 22
    kVlnTypeNone,      // 23
    kVlnTypeNone,      // 24
    kVlnTypeInteger,   // 25 record number of a linked record (key parts only)
};

std::atomic<TVlnClassNameFunc> classNameFunc{nullptr};

}  // namespace

uint16_t VlnValueTypeOfCode(int columnType) {
  if (columnType == -1) return kVlnTypeNothing;
  if (columnType < 0 || columnType >= static_cast<int>(std::size(kValueTypeOfColumn))) return kVlnTypeNone;
  return kValueTypeOfColumn[columnType];
}

std::string VlnTypeName(int typeCode) {
  static const char* const kNames[] = {"Integer", "Real", "String", "Time", "Date", "DateTime", "Object", "OleObject"};
  if (typeCode >= 1 && typeCode <= 8) return kNames[typeCode - 1];
  if (typeCode == kVlnTypeNothing) return "Nothing";
  if (typeCode >= kVlnFirstClassId) {
    if (TVlnClassNameFunc func = classNameFunc.load()) {
      std::string name = func(typeCode);
      if (!name.empty()) return name;
    }
  }
  return "<Unknown type>";
}

void VlnSetClassNameFunc(TVlnClassNameFunc func) { classNameFunc.store(func); }
