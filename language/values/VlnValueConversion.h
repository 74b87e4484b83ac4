// Conversion of a value to another type, and the assignability rule that
// decides where a value of one type may be stored in place of another.
//
// Conversion (VlnConvertValue) reaches every target from every value that
// has one; where a time of day meets a number the number counts minutes, and
// the calendar is day 0 to day 3,652,425.  Object values convert to an
// object type when their class is the target class or derives from it
// (target 7 takes every class, the empty reference every object type).  On
// every failure the destination becomes null: -44 with the text "source
// type->target type", -43 with the text cleared, or -137, -140, -158 with the
// failing text (texts are cut to 255 characters before they are parsed as a
// date, time or timestamp).  An empty text converts to null.
#pragma once

#include <cstdint>

#include "foundation/VlnVariant.h"
#include "language/values/VlnValueScope.h"

// destination := source as the target type; destination and source may be
// the same value.  A null source gives null with keepNull set and the zero
// value of the target type otherwise.  A source without a conversion (none,
// placeholder, lists, bytes) leaves the destination as it is with status 0.
int VlnConvertValue(TVlnValueScope& scope, TVlnVariant& destination, const TVlnVariant& source, bool keepNull,
                    uint16_t targetType);

// Whether a value of the source type may be stored where the target type is
// expected.  With strict set, numbers, times and dates no longer stand in
// for each other.
bool VlnCanConvert(int targetType, int sourceType, bool strict);
// VlnCanConvert in either direction, strict.
bool VlnAreCompatible(int typeA, int typeB);
// An object of the source class (or type 7) may stand where the target
// object type is expected.
bool VlnObjectTypeAccepts(int targetType, int sourceType);
