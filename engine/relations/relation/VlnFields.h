// Readers and writers of single fields of a record buffer, and the
// conversions between a field and the engine's value record.
//
// The byte forms are those of the record layout (VlnColumns.h).  Readers
// take (buffer, offset, size, hasNullByte, level, out value) and answer
// whether the field holds a value: with a null-flag byte (the byte at
// offset + size - 1) that byte being non-zero, without one true, unless a
// reader says otherwise.  Writers take (buffer, offset, size, hasNullByte,
// level, value, isNull), store the value first and then, only for a field
// with a null-flag byte, set that byte to 1 - isNull; callers pass a zero
// value for NULL.  size always counts the null-flag byte; hasNullByte is the
// column's flag 8.
//
// At table level 1 the 8-bit characters of "Char" and "String" fields are
// code page 850 in the record and Windows-1252 outside; above level 1 no
// conversion happens.  Floats are 6-byte reals at level 1, doubles above.
//
// Sizes and offsets come from the column definitions and are trusted; the
// contents are not: a length prefix that claims more characters than the
// field holds is read as the field's capacity, so a damaged record never
// makes a reader leave its field.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/VlnDate.h"
#include "foundation/hvMemory.h"

struct TVlnVariant;
class TVlnColumnDef;

// --- readers ----------------------------------------------------------------------

bool VlnGetCharField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     char& value);
// The form follows the size without null-flag byte: 1 one character (byte 0
// the empty text), 257 and more a 16-bit length and the characters,
// otherwise a length byte and the characters.
bool VlnGetStringField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                       std::string& value);
// The text is read even when NULL.
bool VlnGetWideStringField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                           std::u16string& value);
// 0 when NULL.
bool VlnGetSmallIntField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                         int16_t& value);
// LongInt, Date, RecordId; 0 when NULL.
bool VlnGetIntegerField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                        int32_t& value);
bool VlnGetInt64Field(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                      int64_t& value);
// Byte, Boolean; 0 when NULL.
bool VlnGetByteField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     uint8_t& value);
// False also for ordinal 0.
bool VlnGetEnumField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     uint8_t& value);
// 0.0 when NULL.
bool VlnGetFloatField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                      double& value);
// The all-zero GUID when NULL.
bool VlnGetGuidField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     TGuidBytes& value);
// Always read; false only when hasNullByte is set and the value is 0.
bool VlnGetLinkField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     int32_t& value);
// Ticks of 100 ns.  By size: 2-3 bytes 16-bit minutes, 4-5 bytes 32-bit
// milliseconds, 8-9 bytes 64-bit ticks; other sizes leave the value as it
// is.  Read even when NULL.
bool VlnGetTimeField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     int64_t& ticks);
// Without a null-flag byte: true when date or time is non-zero.
bool VlnGetTimeStampField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                          TVlnTimeStamp& value);

// --- writers ----------------------------------------------------------------------

void VlnPutCharField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level, char value,
                     bool isNull);
// The form follows the size as for the reader; a longer text is cut to the
// field's capacity.
void VlnPutStringField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                       const std::string& value, bool isNull);
// At most (size - 2 - null-flag byte) / 2 characters.
void VlnPutWideStringField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                           const std::u16string& value, bool isNull);
void VlnPutSmallIntField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                         int16_t value, bool isNull);
void VlnPutIntegerField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                        int32_t value, bool isNull);
void VlnPutInt64Field(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level, int64_t value,
                      bool isNull);
// Byte, Boolean, Enum.
void VlnPutByteField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level, uint8_t value,
                     bool isNull);
void VlnPutFloatField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level, double value,
                      bool isNull);
void VlnPutGuidField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     const TGuidBytes& value, bool isNull);
// 0 when isNull; never writes a null-flag byte.
void VlnPutLinkField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level, int32_t value,
                     bool isNull);
// From ticks, by size as the reader; other sizes write nothing.
void VlnPutTimeField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level, int64_t ticks,
                     bool isNull);
void VlnPutTimeStampField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                          const TVlnTimeStamp& value, bool isNull);

// --- GUID texts ---------------------------------------------------------------------

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal; the first
// three groups are the little-endian 32-bit and 16-bit numbers.
std::string VlnGuidToText(const TGuidBytes& guid);
// The same 38-character form (either case); anything else raises
// EConvertError.
TGuidBytes VlnTextToGuid(const std::u16string& text);

// --- value records --------------------------------------------------------------

// Reads a field into a value record by column type (see the .cpp for the
// value each type gives).  Memo, Blob, WideMemo and codes without a field
// leave the value as it is.
void VlnFieldToVariant(const uint8_t* buffer, int type, int32_t offset, int32_t size, bool hasNullByte,
                       int16_t level, TVlnVariant& value);
// Writes a value record into a field; isNull is whether the record holds
// NULL.  0, or -81 with the field unchanged for an integer outside the
// type's range.  A GUID text that does not parse raises EConvertError.
int16_t VlnVariantToField(uint8_t* buffer, int type, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                          const TVlnVariant& value);
// Whether the value may be stored in the column without conversion; any
// failure while testing answers false.
bool VlnColumnAcceptsValue(const TVlnColumnDef& def, const TVlnVariant& value);
// Whether columns of the two types can be linked (both column type codes).
bool VlnTypesAssignable(int columnType, int valueType);
