// Field readers and writers; see VlnFields.h.
#include "engine/relations/relation/VlnFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/relations/relation/VlnColumns.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace {

// Moves column values between their bytes in a record buffer and C++ values, and decides which
// values and types a column takes. Readers and writers share one layout: the data starts at the
// offset, and a nullable field usually ends in a flag byte that is counted in its size. The caller
// must pass a buffer that covers the whole field. Two dispatchers choose the reader or writer by
// column type and convert to or from the general value record. Levels below 2 store text in the
// OEM character set and floats as 48-bit reals, so the same level must be used for writing and
// reading.
constexpr int16_t kVlnOutOfRange = -81;

size_t At(int32_t offset) { return static_cast<size_t>(offset); }

// The size passed around includes the flag byte: a nullable field of 31 bytes has 30 for its data.
int32_t DataSize(int32_t size, bool hasNullByte) { return size - (hasNullByte ? 1 : 0); }

// A flag of 0 means NULL and any other value means present. Without a flag byte the field counts
// as holding a value, so some readers below add a rule of their own for zero.
bool HoldsValue(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte) {
  return !hasNullByte || buffer[At(offset + size - 1)] != 0;
}

// Without a flag byte the NULL state is not recorded here; only the data the writer stored remains
// to tell it.
void PutNullByte(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, bool isNull) {
  if (hasNullByte) buffer[At(offset + size - 1)] = isNull ? 0 : 1;
}

bool IsOldLevel(int16_t level) { return level < 2; }

bool InRange(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

// The record's integer; a float is taken by its whole part.  False when
// that does not fit into 64 bits.
bool IntegerOf(const TVlnVariant& v, int64_t& out) {
  if (v.VType == ValueType::Float) {
    double d = std::trunc(VlnVarAsFloat(v));
    // The upper bound is exclusive because 2^63 does not fit into int64_t while -2^63 does.
    // Writing the test as a negation also rejects NaN, for which both comparisons are false;
    // casting such values would be undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    out = static_cast<int64_t>(d);
    return true;
  }
  // Other value types are not checked here: their Num is taken as it stands, which is how a date
  // hands over its day number.
  out = v.Num;
  return true;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

bool IsNullGuid(const TGuidBytes& g) {
  return std::all_of(g.begin(), g.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

// --- readers ----------------------------------------------------------------------

bool VlnGetCharField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     char& value) {
  uint8_t c = buffer[At(offset)];
  if (IsOldLevel(level)) c = VlnOemToAnsiChar(c);
  // The character is delivered even when the flag says NULL, so callers must look at the result
  // before using it.
  value = static_cast<char>(c);
  return HoldsValue(buffer, offset, size, hasNullByte);
}

namespace {

// The stored bytes of a string field as they lie in the record (before any
// code-page conversion).
std::string_view StoredString(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte) {
  // Returns a view into the record, not a copy, so it holds only while the buffer exists and is
  // unchanged. The form depends on the data size alone: one bare character, a one-byte count with
  // text, or a two-byte count with text.
  int32_t data = DataSize(size, hasNullByte);
  const char* p = reinterpret_cast<const char*>(buffer + At(offset));
  if (data == 1) return std::string_view(p, p[0] ? 1 : 0);
  // A one-byte count reaches 255 characters, which with itself makes 256 data bytes; from 257 on
  // the count takes two bytes. In both forms the count is capped by the room in the field, so a
  // damaged count cannot lead the view out of it.
  if (data >= 257)
    return std::string_view(p + 2, std::min<size_t>(ThvMemory::ReadWord(buffer, At(offset)), static_cast<size_t>(data - 2)));
  if (data > 1) return std::string_view(p + 1, std::min<size_t>(static_cast<uint8_t>(p[0]), static_cast<size_t>(data - 1)));
  return std::string_view();
}

}  // namespace

bool VlnGetStringField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                       std::string& value) {
  // The text is filled in for a NULL field as well, from whatever bytes are stored; only the
  // result tells the two apart.
  value.assign(StoredString(buffer, offset, size, hasNullByte));
  if (IsOldLevel(level)) VlnOemToAnsiStr(value);
  return HoldsValue(buffer, offset, size, hasNullByte);
}

bool VlnGetWideStringField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                           std::u16string& value) {
  int32_t data = DataSize(size, hasNullByte);
  value.clear();
  if (data >= 2) {
    const uint8_t* p = buffer + At(offset);
    // Count and capacity are in UTF-16 units, not bytes: 42 data bytes less the two of the count
    // leave room for 20 units.
    size_t n = std::min<size_t>(ThvMemory::ReadWord(p, 0), static_cast<size_t>((data - 2) / 2));
    value.resize(n);
    for (size_t i = 0; i < n; ++i) value[i] = ThvMemory::ReadWord(p, 2 + 2 * i);
  }
  return HoldsValue(buffer, offset, size, hasNullByte);
}

bool VlnGetSmallIntField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                         int16_t& value) {
  bool holds = HoldsValue(buffer, offset, size, hasNullByte);
  // A NULL gives 0 whatever bytes lie in the field; the integer, byte, float and GUID readers
  // follow the same rule.
  value = holds ? static_cast<int16_t>(ThvMemory::ReadWord(buffer, At(offset))) : 0;
  return holds;
}

bool VlnGetIntegerField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                        int32_t& value) {
  bool holds = HoldsValue(buffer, offset, size, hasNullByte);
  value = holds ? ThvMemory::ReadInteger(buffer, At(offset)) : 0;
  return holds;
}

bool VlnGetInt64Field(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                      int64_t& value) {
  bool holds = HoldsValue(buffer, offset, size, hasNullByte);
  value = holds ? ThvMemory::ReadInt64(buffer, At(offset)) : 0;
  return holds;
}

bool VlnGetByteField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                     uint8_t& value) {
  bool holds = HoldsValue(buffer, offset, size, hasNullByte);
  value = holds ? buffer[At(offset)] : 0;
  return holds;
}

bool VlnGetEnumField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                     uint8_t& value) {
  bool holds = VlnGetByteField(buffer, offset, size, hasNullByte, level, value);
  // Number 0 stands for no choice, so an enumeration reads as NULL even when its flag byte says
  // that a value is present.
  return holds && value != 0;
}

bool VlnGetFloatField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                      double& value) {
  bool holds = HoldsValue(buffer, offset, size, hasNullByte);
  if (!holds) {
    value = 0.0;
  } else if (IsOldLevel(level)) {
    // The level decides how many bytes are read: six for the old 48-bit real, eight for a double.
    value = ThvMemory::ReadReal48(buffer, At(offset));
  } else {
    value = ThvMemory::ReadDouble(buffer, At(offset));
  }
  return holds;
}

bool VlnGetGuidField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                     TGuidBytes& value) {
  bool holds = HoldsValue(buffer, offset, size, hasNullByte);
  if (holds) {
    value = ThvMemory::Read16Bytes(buffer, At(offset));
  } else {
    value.fill(0);
  }
  return holds;
}

bool VlnGetLinkField(const uint8_t* buffer, int32_t offset, int32_t, bool hasNullByte, int16_t, int32_t& value) {
  value = ThvMemory::ReadInteger(buffer, At(offset));
  // The flag byte's content is not consulted: in a nullable field a stored 0 is the NULL. In a
  // field without a flag byte, 0 comes back as an ordinary value.
  return !(hasNullByte && value == 0);
}

bool VlnGetTimeField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                     int64_t& ticks) {
  // The size selects the unit: minutes in two bytes, milliseconds in four, ticks in eight, with
  // the odd sizes 3, 5 and 9 being the same forms plus the flag byte. Another size leaves ticks
  // untouched, so the caller must initialise it.
  switch (size) {
    case 2:
    case 3:
      ticks = VlnMinutesToTicks(static_cast<int16_t>(ThvMemory::ReadWord(buffer, At(offset))));
      break;
    case 4:
    case 5:
      ticks = VlnMsToTicks(ThvMemory::ReadInteger(buffer, At(offset)));
      break;
    case 8:
    case 9:
      ticks = ThvMemory::ReadInt64(buffer, At(offset));
      break;
    default:
      break;
  }
  return HoldsValue(buffer, offset, size, hasNullByte);
}

bool VlnGetTimeStampField(const uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                          TVlnTimeStamp& value) {
  value.Date = ThvMemory::ReadInteger(buffer, At(offset));
  value.Time = ThvMemory::ReadInteger(buffer, At(offset) + 4);
  // With a flag byte, that byte alone decides, even if both parts are 0. Without one, a stamp
  // whose date and time are both 0 counts as NULL.
  if (hasNullByte) return HoldsValue(buffer, offset, size, hasNullByte);
  return value.Date != 0 || value.Time != 0;
}

// --- writers ----------------------------------------------------------------------

void VlnPutCharField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level, char value,
                     bool isNull) {
  auto c = static_cast<uint8_t>(value);
  if (IsOldLevel(level)) c = VlnAnsiToOemChar(c);
  buffer[At(offset)] = c;
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

// The one-character form is chosen by the size without the null-flag byte,
// as the reader chooses it, so that a nullable one-character field keeps
// its character.
void VlnPutStringField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                       const std::string& value, bool isNull) {
  // Copied only for the old levels' character set.
  std::string oem;
  if (IsOldLevel(level)) {
    oem = value;
    VlnAnsiToOemStr(oem);
  }
  const std::string& text = IsOldLevel(level) ? oem : value;
  int32_t data = DataSize(size, hasNullByte);
  uint8_t* p = buffer + At(offset);
  if (data == 1) {
    // An empty text is stored as a zero byte, which the reader turns back into an empty text; of a
    // longer text just the first character is kept.
    p[0] = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
  } else if (data >= 257) {
    // Text that is too long is cut without notice. With 300 data bytes, 298 remain for the text,
    // so a text of 310 characters loses its last 12.
    size_t n = std::min(text.size(), static_cast<size_t>(data - 2));
    ThvMemory::WriteWord(p, 0, static_cast<uint16_t>(n));
    if (n) std::memcpy(p + 2, text.data(), n);
  } else if (data > 1) {
    size_t n = std::min(text.size(), static_cast<size_t>(data - 1));
    // At most 256 data bytes reach this branch, so the count is 255 at most and fits its byte.
    // Bytes behind the text keep their earlier contents; readers stop at the count.
    p[0] = static_cast<uint8_t>(n);
    if (n) std::memcpy(p + 1, text.data(), n);
  }
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutWideStringField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                           const std::u16string& value, bool isNull) {
  int32_t data = DataSize(size, hasNullByte);
  if (data >= 2) {
    uint8_t* p = buffer + At(offset);
    // The same capacity formula as in the reader; it also makes an odd data size leave its last
    // byte unused.
    size_t n = std::min(value.size(), static_cast<size_t>((data - 2) / 2));
    ThvMemory::WriteWord(p, 0, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) ThvMemory::WriteWord(p, 2 + 2 * i, value[i]);
  }
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutSmallIntField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t, int16_t value,
                         bool isNull) {
  // The value is stored even for a NULL. VlnVariantToField therefore passes 0 in that case, so
  // that a field without a flag byte does not keep an old number.
  ThvMemory::WriteWord(buffer, At(offset), static_cast<uint16_t>(value));
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutIntegerField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t, int32_t value,
                        bool isNull) {
  ThvMemory::WriteInteger(buffer, At(offset), value);
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutInt64Field(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t, int64_t value,
                      bool isNull) {
  ThvMemory::WriteInt64(buffer, At(offset), value);
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutByteField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t, uint8_t value,
                     bool isNull) {
  buffer[At(offset)] = value;
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutFloatField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t level, double value,
                      bool isNull) {
  if (IsOldLevel(level)) {
    ThvMemory::WriteReal48(buffer, At(offset), hvDoubleToReal48(value));
  } else {
    ThvMemory::WriteDouble(buffer, At(offset), value);
  }
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutGuidField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                     const TGuidBytes& value, bool isNull) {
  ThvMemory::Write16Bytes(buffer, At(offset), value);
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutLinkField(uint8_t* buffer, int32_t offset, int32_t, bool, int16_t, int32_t value, bool isNull) {
  // NULL is written as 0 and the flag byte is left alone, which matches VlnGetLinkField, where the
  // number itself decides.
  ThvMemory::WriteInteger(buffer, At(offset), isNull ? 0 : value);
}

void VlnPutTimeField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t, int64_t ticks,
                     bool isNull) {
  // Must use the same sizes as VlnGetTimeField. The coarser forms convert the ticks first, so a
  // time stored in minutes does not come back with its seconds.
  switch (size) {
    case 2:
    case 3:
      ThvMemory::WriteWord(buffer, At(offset), static_cast<uint16_t>(VlnTicksToMinutes(ticks)));
      break;
    case 4:
    case 5:
      ThvMemory::WriteInteger(buffer, At(offset), static_cast<int32_t>(VlnTicksToMs(ticks)));
      break;
    case 8:
    case 9:
      ThvMemory::WriteInt64(buffer, At(offset), ticks);
      break;
    default:
      // Leaves before the flag byte is written, so for an unsupported size the record stays
      // entirely unchanged.
      return;
  }
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

void VlnPutTimeStampField(uint8_t* buffer, int32_t offset, int32_t size, bool hasNullByte, int16_t,
                          const TVlnTimeStamp& value, bool isNull) {
  // The date goes into the first four bytes and the milliseconds into the next four, as the reader
  // expects. Without a flag byte, a NULL is recognised later only if both parts passed in are 0.
  ThvMemory::WriteInteger(buffer, At(offset), value.Date);
  ThvMemory::WriteInteger(buffer, At(offset) + 4, value.Time);
  PutNullByte(buffer, offset, size, hasNullByte, isNull);
}

// --- GUID texts ---------------------------------------------------------------------

std::string VlnGuidToText(const TGuidBytes& g) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "{";
  auto hex = [&](uint8_t b) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  // The first three groups print their bytes from the highest index down, 3 to 0, then 5, 4 and 7,
  // 6, because they are stored low byte first; the last eight bytes print in storage order.
  // VlnTextToGuid must mirror this order.
  for (int i = 3; i >= 0; --i) hex(g[static_cast<size_t>(i)]);
  out += '-';
  hex(g[5]);
  hex(g[4]);
  out += '-';
  hex(g[7]);
  hex(g[6]);
  out += '-';
  hex(g[8]);
  hex(g[9]);
  out += '-';
  for (size_t i = 10; i < 16; ++i) hex(g[i]);
  out += '}';
  return out;
}

TGuidBytes VlnTextToGuid(const std::u16string& text) {
  // Byte positions of the hexadecimal pairs in text order.
  static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  auto fail = [&]() -> TGuidBytes {
    throw EConvertError("'" + hvWideToUtf8(text) + "' is not a valid GUID value");
  };
  // 38 characters are 32 digits, four hyphens and two braces. Testing the length first keeps the
  // fixed positions behind it within the text.
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
      text[19] != u'-' || text[24] != u'-') {
    return fail();
  }
  TGuidBytes g{};
  size_t pos = 1;
  for (int i = 0; i < 16; ++i) {
    // A group's hyphen falls exactly where a pair would start: after pairs at 1, 3, 5 and 7 the
    // position is 9. A stray hyphen elsewhere leaves fewer than 32 digits, so some pair meets a
    // character that is no digit and the text is refused.
    if (text[pos] == u'-') ++pos;
    int hi = HexValue(text[pos]);
    int lo = HexValue(text[pos + 1]);
    // Both letter cases are accepted, while VlnGuidToText writes capitals, so a text in small
    // letters does not come back unchanged.
    if (hi < 0 || lo < 0) return fail();
    g[static_cast<size_t>(kOrder[i])] = static_cast<uint8_t>(hi * 16 + lo);
    pos += 2;
  }
  return g;
}

// --- value records --------------------------------------------------------------

// Char and String give a string, the integer types (and key type 25) an
// integer, Float a float, Date the day number (a stored 0 is NULL), Time the
// ticks, DateTime the raw packed date and milliseconds (NULL also when the
// date is 0), WideString a string, Guid its 38-character text, Relation the
// integer 0.
void VlnFieldToVariant(const uint8_t* buffer, int type, int32_t offset, int32_t size, bool hasNullByte,
                       int16_t level, TVlnVariant& value) {
  switch (type) {
    case kTypeChar: {
      char c = 0;
      bool holds = VlnGetCharField(buffer, offset, size, hasNullByte, level, c);
      // A zero byte becomes an empty string, not a string holding a zero character.
      VlnVarSetAnsiString(value, std::string_view(&c, c ? 1 : 0), !holds);
      break;
    }
    case kTypeString: {
      // The record's bytes go straight into the value's own text, which
      // keeps its buffer from one read to the next; only the old levels'
      // code page needs a converted copy first (one per thread).
      if (!IsOldLevel(level)) {
        VlnVarSetAnsiString(value, StoredString(buffer, offset, size, hasNullByte),
                            !HoldsValue(buffer, offset, size, hasNullByte));
        break;
      }
      static thread_local std::string text;
      bool holds = VlnGetStringField(buffer, offset, size, hasNullByte, level, text);
      VlnVarSetAnsiString(value, text, !holds);
      break;
    }
    case kTypeSmallInt: {
      int16_t v = 0;
      bool holds = VlnGetSmallIntField(buffer, offset, size, hasNullByte, level, v);
      VlnVarSetInt64(value, !holds, v);
      break;
    }
    case kTypeByte:
    case kTypeBoolean: {
      uint8_t v = 0;
      bool holds = VlnGetByteField(buffer, offset, size, hasNullByte, level, v);
      VlnVarSetInt64(value, !holds, v);
      break;
    }
    case kTypeEnum: {
      uint8_t v = 0;
      bool holds = VlnGetEnumField(buffer, offset, size, hasNullByte, level, v);
      // Number 0 arrives here as NULL because VlnGetEnumField reports it so; the byte and boolean
      // case above keeps 0 as a value.
      VlnVarSetInt64(value, !holds, v);
      break;
    }
    case kTypeRecordId:
    case kTypeLongInt:
    case kKeyTypeLinkedRecord: {
      int32_t v = 0;
      bool holds = VlnGetIntegerField(buffer, offset, size, hasNullByte, level, v);
      VlnVarSetInt64(value, !holds, v);
      break;
    }
    case kTypeLink: {
      int32_t v = 0;
      bool holds = VlnGetLinkField(buffer, offset, size, hasNullByte, level, v);
      // A 0 in a link column without a flag byte comes out as the integer 0, not as NULL.
      VlnVarSetInt64(value, !holds, v);
      break;
    }
    case kTypeLargeInt: {
      int64_t v = 0;
      bool holds = VlnGetInt64Field(buffer, offset, size, hasNullByte, level, v);
      VlnVarSetInt64(value, !holds, v);
      break;
    }
    case kTypeFloat: {
      double v = 0;
      bool holds = VlnGetFloatField(buffer, offset, size, hasNullByte, level, v);
      VlnVarSetFloat(value, !holds, ValueType::Float, v);
      break;
    }
    case kTypeDate: {
      int32_t packed = 0;
      bool holds = VlnGetIntegerField(buffer, offset, size, hasNullByte, level, packed);
      if (!holds || packed == 0) {
        VlnVarSetNull(value);
      } else {
        VlnVarSetDate(value, VlnDateToDays(packed));
      }
      break;
    }
    case kTypeTime: {
      // Starts at 0 because VlnGetTimeField does not set ticks for a size it does not know.
      int64_t ticks = 0;
      if (VlnGetTimeField(buffer, offset, size, hasNullByte, level, ticks)) {
        VlnVarSetTime(value, ticks);
      } else {
        VlnVarSetNull(value);
      }
      break;
    }
    case kTypeDateTime: {
      TVlnTimeStamp t;
      bool holds = VlnGetTimeStampField(buffer, offset, size, hasNullByte, level, t);
      if (!holds || t.Date == 0) {
        VlnVarSetNull(value);
      } else {
        VlnVarSetTimeStamp(value, t);
      }
      break;
    }
    case kTypeWideString: {
      std::u16string text;
      bool holds = VlnGetWideStringField(buffer, offset, size, hasNullByte, level, text);
      VlnVarSetString(value, text, !holds);
      break;
    }
    case kTypeGuid: {
      TGuidBytes g{};
      bool holds = VlnGetGuidField(buffer, offset, size, hasNullByte, level, g);
      VlnVarSetString(value, hvAnsiToWide(VlnGuidToText(g)), !holds);
      break;
    }
    case kTypeRelation:
      VlnVarSetInt64(value, false, 0);
      break;
    // Types without a case, memo and blob among them, leave the value record as the caller passed
    // it, so it can still hold the previous content.
    default:
      break;
  }
}

int16_t VlnVariantToField(uint8_t* buffer, int type, int32_t offset, int32_t size, bool hasNullByte, int16_t level,
                          const TVlnVariant& value) {
  bool isNull = VlnVarIsNull(value);
  // Stays 0 for a NULL, since the conversions below are skipped then; the integer cases thus write
  // zero data along with the flag. Range checks come before the writers, so a refused value
  // returns kVlnOutOfRange with the record unchanged.
  int64_t n = 0;
  switch (type) {
    case kTypeChar: {
      std::string text = hvWideToAnsi(value.Str);
      // An empty text is stored as NULL in a character column, whereas a string column keeps empty
      // and NULL apart by its flag byte, if it has one.
      if (isNull || text.empty()) {
        VlnPutCharField(buffer, offset, size, hasNullByte, level, 0, true);
      } else {
        VlnPutCharField(buffer, offset, size, hasNullByte, level, text[0], false);
      }
      return 0;
    }
    case kTypeString:
      VlnPutStringField(buffer, offset, size, hasNullByte, level, isNull ? std::string() : hvWideToAnsi(value.Str),
                        isNull);
      return 0;
    case kTypeSmallInt:
      // IntegerOf must run first because it fills n for the range test: 3.9 is stored as 3, and
      // 40000 is refused.
      if (!isNull && (!IntegerOf(value, n) || !InRange(n, -32768, 32767))) return kVlnOutOfRange;
      VlnPutSmallIntField(buffer, offset, size, hasNullByte, level, static_cast<int16_t>(n), isNull);
      return 0;
    case kTypeFloat:
      VlnPutFloatField(buffer, offset, size, hasNullByte, level, isNull ? 0.0 : VlnVarAsFloat(value), isNull);
      return 0;
    case kTypeByte:
    case kTypeBoolean:
    case kTypeEnum:
      // The three types share one unsigned byte, so -1 and 256 are refused. A boolean passes with
      // 2 here; the stricter limit to 0 and 1 is in VlnColumnAcceptsValue.
      if (!isNull && (!IntegerOf(value, n) || !InRange(n, 0, 255))) return kVlnOutOfRange;
      VlnPutByteField(buffer, offset, size, hasNullByte, level, static_cast<uint8_t>(n), isNull);
      return 0;
    case kTypeDate: {
      if (!isNull && (!IntegerOf(value, n) || !InRange(n, 0, std::numeric_limits<int32_t>::max()))) {
        return kVlnOutOfRange;
      }
      // The value holds a day number while the record holds a packed date, so the conversion is
      // needed here and is reversed by VlnDateToDays when reading.
      int32_t packed = isNull ? 0 : VlnDaysToDate(static_cast<int32_t>(n));
      VlnPutIntegerField(buffer, offset, size, hasNullByte, level, packed, isNull);
      return 0;
    }
    case kTypeMemo:
    case kTypeBlob:
    case kTypeRecordId:
    case kTypeLink:
    case kTypeLongInt:
    case kKeyTypeLinkedRecord:
      // Memo and blob columns store just a 32-bit number in the record, so they share the integer
      // path with ids and links.
      if (!isNull && (!IntegerOf(value, n) || !InRange(n, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()))) {
        return kVlnOutOfRange;
      }
      VlnPutIntegerField(buffer, offset, size, hasNullByte, level, static_cast<int32_t>(n), isNull);
      return 0;
    case kTypeTime:
      VlnPutTimeField(buffer, offset, size, hasNullByte, level, isNull ? 0 : value.Num, isNull);
      return 0;
    case kTypeDateTime:
      // A NULL passes a default stamp, not the value's own parts, because a field without a flag
      // byte has nothing but its data to show NULL.
      VlnPutTimeStampField(buffer, offset, size, hasNullByte, level,
                           isNull ? TVlnTimeStamp{} : VlnVarToTimeStamp(value), isNull);
      return 0;
    case kTypeWideString:
      VlnPutWideStringField(buffer, offset, size, hasNullByte, level, isNull ? std::u16string() : value.Str,
                            isNull);
      return 0;
    case kTypeLargeInt:
      // Just a float can fail here, when it is NaN or its whole part does not fit into 64 bits;
      // other values fill the column's range exactly.
      if (!isNull && !IntegerOf(value, n)) return kVlnOutOfRange;
      VlnPutInt64Field(buffer, offset, size, hasNullByte, level, n, isNull);
      return 0;
    case kTypeGuid: {
      TGuidBytes g{};
      // The text is converted before anything is written. A malformed one throws EConvertError out
      // of this function instead of giving a return code, and the record keeps its old bytes.
      if (!isNull) g = VlnTextToGuid(value.Str);
      VlnPutGuidField(buffer, offset, size, hasNullByte, level, g, isNull);
      return 0;
    }
    default:
      // Types without a case report 0 although nothing is written, so 0 does not prove that the
      // record changed.
      return 0;
  }
}

bool VlnColumnAcceptsValue(const TVlnColumnDef& def, const TVlnVariant& value) {
  // Exceptions count as a refusal, so callers get a plain answer; a malformed GUID text, for which
  // VlnTextToGuid throws, ends as false.
  try {
    // NULL is settled before the types, so the cases below deal with real values and test the null
    // declaration again only where 0 or an empty text stands for no value.
    if (VlnVarIsNull(value)) return def.IsNullDeclared();
    // The value's type must match exactly: a float 3.0 is refused for an integer column although
    // VlnVariantToField would store it as 3.
    bool isInteger = value.VType == ValueType::Integer;
    bool isString = value.VType == ValueType::String;
    int64_t n = value.Num;
    switch (def.ColumnType) {
      case kTypeChar:
        return isString && value.Str.size() <= 1;
      case kTypeString: {
        if (!isString) return false;
        int32_t capacity = VlnStringCapacity(def.ColumnType, def.Size, def.Flags);
        // The text is converted to the ANSI code page and back; if it differs afterwards, some
        // character has no place there and would be lost in the record, so the value is refused.
        // Text that is too long is refused as well, whereas the writer would cut it.
        return static_cast<int64_t>(value.Str.size()) <= capacity && hvAnsiToWide(hvWideToAnsi(value.Str)) == value.Str;
      }
      case kTypeWideString:
        return isString &&
               static_cast<int64_t>(value.Str.size()) <= VlnStringCapacity(def.ColumnType, def.Size, def.Flags);
      case kTypeSmallInt:
        return isInteger && InRange(n, -32768, 32767);
      case kTypeByte:
        return isInteger && InRange(n, 0, 255);
      case kTypeBoolean:
        return isInteger && (n == 0 || n == 1);
      case kTypeEnum: {
        if (!isInteger) return false;
        const auto* e = dynamic_cast<const TVlnEnumColumnDef*>(&def);
        // Values are numbered from 1, so three entries accept 1 to 3. If the definition is no
        // enumeration definition the count is 0, the range 1 to 0 is empty, and just the 0 of a
        // nullable column can pass.
        int64_t count = e ? static_cast<int64_t>(e->Values.size()) : 0;
        return InRange(n, 1, count) || (n == 0 && def.IsNullDeclared());
      }
      case kTypeRecordId:
        // Record ids start at 1, so 0 and negative numbers are refused even though the writer
        // stores them.
        return isInteger && InRange(n, 1, std::numeric_limits<int32_t>::max());
      case kTypeLink:
        // A 0 means no link and passes just for a nullable column, in line with VlnGetLinkField,
        // which reads it as NULL there.
        return isInteger &&
               (InRange(n, 1, std::numeric_limits<int32_t>::max()) || (n == 0 && def.IsNullDeclared()));
      case kTypeLongInt:
        return isInteger && InRange(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      case kTypeLargeInt:
        return isInteger;
      case kTypeFloat:
        return value.VType == ValueType::Float;
      case kTypeDate:
        return value.VType == ValueType::Date;
      case kTypeTime:
        return value.VType == ValueType::Time;
      case kTypeDateTime:
        return value.VType == ValueType::TimeStamp;
      case kTypeMemo:
      case kTypeBlob:
        return isInteger;
      case kTypeGuid:
        if (!isString) return false;
        // An empty text is treated as NULL and must be caught here, because VlnTextToGuid would
        // throw on it. A GUID of sixteen zero bytes is refused even in a nullable column.
        if (value.Str.empty()) return def.IsNullDeclared();
        return !IsNullGuid(VlnTextToGuid(value.Str));
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

// Compares types by group without looking at sizes or values, so a 64-bit integer may be assigned
// to a small one here; whether a given value fits is left to the checks above.
bool VlnTypesAssignable(int columnType, int valueType) {
  auto isText = [](int t) {
    return t == kTypeChar || t == kTypeString || t == kTypeMemo || t == kTypeWideString || t == kTypeWideMemo;
  };
  // Boolean is left out on purpose of the rule: it takes and gives booleans only, even though it
  // is stored as a byte.
  auto isInteger = [](int t) {
    return t == kTypeSmallInt || t == kTypeByte || t == kTypeEnum || t == kTypeRecordId || t == kTypeLink ||
           t == kTypeLongInt || t == kTypeLargeInt;
  };
  if (isText(columnType)) return isText(valueType);
  if (isInteger(columnType)) return isInteger(valueType);
  switch (columnType) {
    case kTypeFloat:
      // Integers may widen to a float, but a float does not go into an integer column.
      // Enumerations are excluded here although they mix freely with the integer types.
      return valueType == kTypeFloat || (isInteger(valueType) && valueType != kTypeEnum);
    case kTypeBoolean:
    case kTypeDate:
    case kTypeBlob:
    case kTypeTime:
    case kTypeDateTime:
    case kTypeGuid:
      return valueType == columnType;
    default:
      // Types outside the groups and cases, relation columns among them, take nothing, not even
      // their own type.
      return false;
  }
}
