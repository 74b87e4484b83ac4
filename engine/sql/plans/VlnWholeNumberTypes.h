// The column types that store a whole number as it is (their key images
// are equal exactly where the numbers are).
#pragma once

#include "engine/storage/VlnDataFileFormat.h"

inline bool VlnIsWholeNumberType(int type) {
  return type == kTypeByte || type == kTypeSmallInt || type == kTypeLongInt || type == kTypeLargeInt;
}
