// Field access of the abstract relation by column number: typed readers and
// writers over any record buffer of the relation's layout, the text form of
// every field as users see it, and assignment from text.  Column numbers
// outside 1..count read nothing (false, empty) and write nothing.  Text
// assignments never throw: every conversion failure becomes engine error 55
// with the text and the target type's name.
#include <cmath>
#include <stdexcept>

#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnNumberText.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvUtils.h"

namespace {

// Reported by SetFieldFromText when text cannot be converted; its callers receive the negated
// value, -55.
constexpr int kErrConversion = 55;
// Twelve hours in milliseconds: 12 * 3600 * 1000. SetFieldFromText compares the time part of a
// timestamp with it when the target column holds a date without a time.
constexpr int32_t kHalfDayMs = 43200000;

// Raised inside SetFieldFromText and its helper, and caught again at the end of that method. The
// message it carries is not reported, because the handler builds its own from the input text and
// the column type.
struct ConversionFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Shared parser for the 32-bit and narrower integer columns. The text goes through a double, so
// input accepted by the strict float parser is accepted here too, and VlnFloatToIntClamped brings
// it to 32 bits. 64-bit columns do not use this path, since a double holds whole numbers exactly
// only up to 2^53.
int32_t IntegerOfText(const std::string& text) {
  double value = 0;
  try {
    value = hvStrToFloatStrict(text);
  } catch (const std::exception&) {
    throw ConversionFailure(text);
  }
  // A NaN has no integer counterpart, so it counts as a failed conversion instead of reaching the
  // integer conversion.
  if (std::isnan(value)) throw ConversionFailure(text);
  return VlnFloatToIntClamped(value);
}

}  // namespace

// Declares def in the calling scope and ends in an open return, so the caller supplies the result
// for an unknown column: "VLN_FIELD(column) false;" expands to "if (!def) return false;", while
// void methods write just a semicolon. It expands to two statements, so it cannot be the unbraced
// body of an if, and a scope can use it once.
#define VLN_FIELD(column) \
  TVlnColumnDef* def = ColumnDef(column); \
  if (!def) return
// The layout arguments shared by the VlnGet and VlnPut field functions. It relies on a local named
// def that is not null, so VLN_FIELD or an equivalent check must come first.
#define VLN_ARGS def->Offset, def->Size, def->IsNullable(), GetLevel()

// Serves both char and string columns. A char column holding the zero character gives an empty
// string, while the result still reports what the char reader said, so callers must tell empty
// from null by the return value and not by the text.
bool TVlnRelation::GetStringOf(const uint8_t* record, int column, std::string& value) {
  value.clear();
  VLN_FIELD(column) false;
  if (def->ColumnType == kTypeChar) {
    char c = 0;
    bool has = VlnGetCharField(record, VLN_ARGS, c);
    if (c != 0) value.assign(1, c);
    return has;
  }
  return VlnGetStringField(record, VLN_ARGS, value);
}
bool TVlnRelation::GetWideStringOf(const uint8_t* record, int column, std::u16string& value) {
  value.clear();
  VLN_FIELD(column) false;
  return VlnGetWideStringField(record, VLN_ARGS, value);
}
// The typed readers from here on zero their output before looking up the column, so a caller may
// pass an uninitialized variable and still finds a defined value after a false result. They do not
// compare the column's type with the method used: the caller must pick the one that fits,
// otherwise the bytes are read under the wrong layout.
bool TVlnRelation::GetSmallIntOf(const uint8_t* record, int column, int16_t& value) {
  value = 0;
  VLN_FIELD(column) false;
  return VlnGetSmallIntField(record, VLN_ARGS, value);
}
bool TVlnRelation::GetIntegerOf(const uint8_t* record, int column, int32_t& value) {
  value = 0;
  VLN_FIELD(column) false;
  return VlnGetIntegerField(record, VLN_ARGS, value);
}
bool TVlnRelation::GetInt64Of(const uint8_t* record, int column, int64_t& value) {
  value = 0;
  VLN_FIELD(column) false;
  return VlnGetInt64Field(record, VLN_ARGS, value);
}
bool TVlnRelation::GetByteOf(const uint8_t* record, int column, uint8_t& value) {
  value = 0;
  VLN_FIELD(column) false;
  return VlnGetByteField(record, VLN_ARGS, value);
}
bool TVlnRelation::GetFloatOf(const uint8_t* record, int column, double& value) {
  value = 0;
  VLN_FIELD(column) false;
  return VlnGetFloatField(record, VLN_ARGS, value);
}
bool TVlnRelation::GetGuidOf(const uint8_t* record, int column, TGuidBytes& value) {
  value = TGuidBytes{};
  VLN_FIELD(column) false;
  return VlnGetGuidField(record, VLN_ARGS, value);
}
bool TVlnRelation::GetLinkOf(const uint8_t* record, int column, int32_t& value) {
  value = 0;
  VLN_FIELD(column) false;
  return VlnGetLinkField(record, VLN_ARGS, value);
}
bool TVlnRelation::GetTimeOf(const uint8_t* record, int column, int64_t& ticks) {
  ticks = 0;
  VLN_FIELD(column) false;
  return VlnGetTimeField(record, VLN_ARGS, ticks);
}
bool TVlnRelation::GetTimeStampOf(const uint8_t* record, int column, TVlnTimeStamp& value) {
  value = TVlnTimeStamp{};
  VLN_FIELD(column) false;
  VlnGetTimeStampField(record, VLN_ARGS, value);
  // Presence is taken from the record itself: the last byte of a nullable field is its null flag,
  // zero meaning null. A nullable field at offset 20 with size 9 has its flag at byte 28. Columns
  // that are not nullable count as present.
  return !def->IsNullable() || record[def->Offset + def->Size - 1] != 0;
}

void TVlnRelation::PutStringOf(uint8_t* record, int column, const std::string& value, bool isNull) {
  VLN_FIELD(column);
  // A char column cannot store an empty string, so empty text becomes a blank, and of longer text
  // just the first character is kept. PutFieldValue passes an explicit zero character when it
  // wants to avoid the blank.
  if (def->ColumnType == kTypeChar) VlnPutCharField(record, VLN_ARGS, value.empty() ? ' ' : value[0], isNull);
  else VlnPutStringField(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutWideStringOf(uint8_t* record, int column, const std::u16string& value, bool isNull) {
  VLN_FIELD(column);
  VlnPutWideStringField(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutSmallIntOf(uint8_t* record, int column, int16_t value, bool isNull) {
  VLN_FIELD(column);
  VlnPutSmallIntField(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutIntegerOf(uint8_t* record, int column, int32_t value, bool isNull) {
  VLN_FIELD(column);
  VlnPutIntegerField(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutInt64Of(uint8_t* record, int column, int64_t value, bool isNull) {
  VLN_FIELD(column);
  VlnPutInt64Field(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutByteOf(uint8_t* record, int column, uint8_t value, bool isNull) {
  VLN_FIELD(column);
  VlnPutByteField(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutFloatOf(uint8_t* record, int column, double value, bool isNull) {
  VLN_FIELD(column);
  VlnPutFloatField(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutGuidOf(uint8_t* record, int column, const TGuidBytes& value, bool isNull) {
  VLN_FIELD(column);
  VlnPutGuidField(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutLinkOf(uint8_t* record, int column, int32_t value, bool isNull) {
  VLN_FIELD(column);
  VlnPutLinkField(record, VLN_ARGS, value, isNull);
}
void TVlnRelation::PutTimeOf(uint8_t* record, int column, int64_t ticks, bool isNull) {
  VLN_FIELD(column);
  VlnPutTimeField(record, VLN_ARGS, ticks, isNull);
}
void TVlnRelation::PutTimeStampOf(uint8_t* record, int column, const TVlnTimeStamp& value, bool isNull) {
  VLN_FIELD(column);
  VlnPutTimeStampField(record, VLN_ARGS, value, isNull);
}
// Stores the 32-bit block reference of a memo or blob column and leaves the null flag alone;
// PutFieldValue sets that flag at its end. Fields under four bytes are skipped so that
// neighbouring columns are not overwritten.
void TVlnRelation::PutBlockRef(uint8_t* record, int column, int32_t reference) {
  VLN_FIELD(column);
  if (def->Size >= 4) ThvMemory::WriteInteger(record, static_cast<size_t>(def->Offset), reference);
}
// The result is the constant 4, even for an unknown column, so it says nothing about success.
// Callers have to look at the reference, which is 0 when there was nothing to read.
int TVlnRelation::GetBlockRef(const uint8_t* record, int column, int32_t& reference) {
  reference = 0;
  VLN_FIELD(column) 4;
  if (def->Size >= 4) reference = ThvMemory::ReadInteger(record, static_cast<size_t>(def->Offset));
  return 4;
}

// Returns 1 when there is text to show and 0 otherwise. The typed readers fetch the value and the
// case formats it; null fields, unknown columns and column types without a case here give empty
// text. SetFieldFromText is the counterpart for writing.
int TVlnRelation::GetFieldAsString(const uint8_t* record, int column, std::string& text) {
  text.clear();
  VLN_FIELD(column) 0;
  const bool nullable = def->IsNullable();
  // The null flag is checked here directly because several cases below format the value without
  // using the reader's own result.
  const bool isNull = nullable && record[def->Offset + def->Size - 1] == 0;
  // Remembers that a character column had a value even though its text is empty, so that an empty
  // string returns 1 and a null number returns 0.
  bool textValue = false;
  switch (def->ColumnType) {
    case kTypeChar:
    case kTypeString:
      textValue = GetStringOf(record, column, text);
      break;
    case kTypeWideString: {
      std::u16string w;
      textValue = GetWideStringOf(record, column, w);
      if (!isNull) text = hvWideToAnsi(w);
      break;
    }
    case kTypeSmallInt: {
      int16_t v;
      if (GetSmallIntOf(record, column, v)) text = std::to_string(v);
      break;
    }
    case kTypeByte: {
      uint8_t v;
      if (GetByteOf(record, column, v)) text = std::to_string(v);
      break;
    }
    case kTypeBoolean: {
      uint8_t v;
      if (GetByteOf(record, column, v)) text = v ? "True" : "False";
      break;
    }
    case kTypeRecordId:
    case kTypeLongInt:
    case kTypeLink: {
      int32_t v;
      if (!isNull) {
        GetIntegerOf(record, column, v);
        text = std::to_string(v);
      }
      break;
    }
    case kTypeLargeInt: {
      int64_t v;
      if (GetInt64Of(record, column, v)) text = std::to_string(v);
      break;
    }
    case kTypeFloat: {
      double v;
      if (GetFloatOf(record, column, v)) {
        // The number of decimals is known just for columns whose definition is a
        // TVlnNumberColumnDef; -1 is passed for other definitions.
        auto* number = dynamic_cast<TVlnNumberColumnDef*>(def);
        text = VlnFloatToStrDec(number ? number->Decimals : -1, v);
      }
      break;
    }
    case kTypeDate: {
      int32_t v;
      if (GetIntegerOf(record, column, v)) text = VlnDateToStr(v);
      break;
    }
    case kTypeMemo:
    case kTypeWideMemo:
    case kTypeBlob: {
      int32_t ref;
      GetBlockRef(record, column, ref);
      // Memo and blob contents are not loaded. A positive block reference yields a fixed marker
      // word, and a zero or negative one yields empty text.
      if (ref > 0) text = def->ColumnType == kTypeBlob ? "Blob" : "Memo";
      break;
    }
    case kTypeEnum: {
      uint8_t v;
      auto* e = dynamic_cast<TVlnEnumColumnDef*>(def);
      // Ordinals are 1-based while Values is 0-based: ordinal 1 shows Values[0]. Ordinal 0 and
      // ordinals beyond the list show as empty text, so a stored value without a matching entry
      // cannot index outside the list.
      if (VlnGetEnumField(record, VLN_ARGS, v) && e && v >= 1 && v <= e->Values.size()) text = e->Values[v - 1u];
      break;
    }
    case kTypeTime: {
      int64_t ticks;
      if (!isNull) {
        GetTimeOf(record, column, ticks);
        text = VlnTicksToTimeStr(4, ticks);
      }
      break;
    }
    case kTypeDateTime: {
      TVlnTimeStamp t;
      if (GetTimeStampOf(record, column, t)) text = VlnTimeStampToStr(t, 4);
      break;
    }
    case kTypeGuid: {
      TGuidBytes g;
      if (GetGuidOf(record, column, g)) text = VlnGuidToText(g);
      break;
    }
    default:
      break;
  }
  // Clears whatever a reader may have left in the text, so a null field comes out empty for all
  // column types.
  if (isNull) text.clear();
  return !text.empty() || textValue ? 1 : 0;
}

// Wide string columns are read directly, which spares their characters the detour through the ANSI
// code page. Other types are formatted by GetFieldAsString and then widened. Column types 14 and
// 15 give empty text and 0.
int TVlnRelation::GetFieldAsWideString(const uint8_t* record, int column, std::u16string& text) {
  text.clear();
  const int type = ColumnType(column);
  if (ColumnDef(column) == nullptr || type == 14 || type == 15) return 0;
  if (type == kTypeWideString) return GetWideStringOf(record, column, text) ? 1 : 0;
  std::string ansi;
  int result = GetFieldAsString(record, column, ansi);
  text = hvAnsiToWide(ansi);
  return result;
}

// Converts text to the column's type and stores it, returning 0 or -55. Each conversion finishes
// before the matching Put call, so text that fails to convert leaves the record as it was. For
// most types empty text is stored as null; strings and enumerations are the exceptions. Column
// types without a case return 0 and write nothing.
int16_t TVlnRelation::SetFieldFromText(uint8_t* record, int column, const std::string& text, bool isNull) {
  TVlnColumnDef* def = ColumnDef(column);
  if (!def) return 0;
  try {
    switch (def->ColumnType) {
      case kTypeChar:
      case kTypeString:
        PutStringOf(record, column, text, isNull);
        break;
      case kTypeSmallInt:
      case kTypeByte:
      case kTypeRecordId:
      case kTypeLongInt:
      case kTypeLink: {
        const bool none = isNull || text.empty();
        const int32_t v = none ? 0 : IntegerOfText(text);
        if (def->ColumnType == kTypeSmallInt) PutSmallIntOf(record, column, static_cast<int16_t>(v), none);
        else if (def->ColumnType == kTypeByte) PutByteOf(record, column, static_cast<uint8_t>(v), none);
        else if (def->ColumnType == kTypeLink) PutLinkOf(record, column, v, none);
        else PutIntegerOf(record, column, v, none);
        break;
      }
      case kTypeFloat: {
        const bool none = isNull || text.empty();
        double v = 0;
        if (!none) {
          try {
            v = hvStrToFloatStrict(text);
          } catch (const std::exception&) {
            throw ConversionFailure(text);
          }
        }
        PutFloatOf(record, column, v, none);
        break;
      }
      case kTypeBoolean: {
        const bool none = isNull || text.empty();
        // The comparison is exact and case-sensitive: "Ja" and "True" store 1, and other non-empty
        // text, "true" included, stores 0 without an error. PutFieldValue compares differently,
        // accepting "True" in any ASCII case but not "Ja".
        PutByteOf(record, column, (text == "Ja" || text == "True") ? 1 : 0, none);
        break;
      }
      case kTypeDate:
      case kTypeTime:
      case kTypeDateTime: {
        const bool none = isNull || text.empty();
        TVlnTimeStamp t;
        if (!none && VlnStrToTimeStamp(text, t) != 0) throw ConversionFailure(text + " is not a valid date time");
        if (def->ColumnType == kTypeDate) {
          // A date column rounds to the nearest day. A time of 18:00 is 64800000 ms, above the
          // limit, so the next day is stored; exactly 12:00 is not above it and keeps its day. The
          // step goes through a day count so that month and year ends carry over correctly.
          if (t.Time > kHalfDayMs) t.Date = VlnDaysToDate(VlnDateToDays(t.Date) + 1);
          PutIntegerOf(record, column, t.Date, none);
        } else if (def->ColumnType == kTypeTime) {
          // Timestamps count milliseconds and time columns count ticks of 100 ns, hence 10000
          // ticks per millisecond: one second is 1000 ms and becomes 10000000 ticks.
          PutTimeOf(record, column, static_cast<int64_t>(t.Time) * 10000, none);
        } else {
          PutTimeStampOf(record, column, none ? TVlnTimeStamp{} : t, none);
        }
        break;
      }
      case kTypeEnum: {
        auto* e = dynamic_cast<TVlnEnumColumnDef*>(def);
        int ordinal = 0;
        // A single character with code 0 to 15 or 255 is taken as the ordinal itself, not as a
        // value's name, so the character with code 3 selects the third value. Other text is looked
        // up by name; a printable character such as "3" is code 51 and goes to the lookup.
        if (text.size() == 1 && (static_cast<uint8_t>(text[0]) < 16 || static_cast<uint8_t>(text[0]) == 255))
          ordinal = static_cast<uint8_t>(text[0]);
        else if (!text.empty())
          ordinal = e ? e->OrdinalOf(text) : 0;
        // Ordinal 0 stands for no match, so it is an error for non-empty text unless null is being
        // stored. Empty text passes and stores ordinal 0, which GetFieldAsString shows as empty.
        if (!text.empty() && ordinal == 0 && !isNull)
          throw ConversionFailure(text + " is not a valid enumeration value");
        PutByteOf(record, column, static_cast<uint8_t>(ordinal), isNull);
        break;
      }
      case kTypeLargeInt: {
        const bool none = isNull || text.empty();
        int64_t v = 0;
        if (!none && VlnStrToInt64W(hvAnsiToWide(text), v) != 0) throw ConversionFailure(text);
        PutInt64Of(record, column, v, none);
        break;
      }
      case kTypeGuid: {
        const bool none = isNull || text.empty();
        PutGuidOf(record, column, none ? TGuidBytes{} : VlnTextToGuid(hvAnsiToWide(text)), none);
        break;
      }
      case kTypeWideString:
        // This does not loop back: for a wide string column SetFieldFromWideString stores the text
        // itself and calls this method just for other types.
        return SetFieldFromWideString(record, column, hvAnsiToWide(text), isNull);
      default:
        break;
    }
  } catch (const std::exception&) {
    // Handles ConversionFailure as well as exceptions from the called conversion functions, such
    // as the GUID parser, so callers see one error code and one message form, for example "abc ->
    // " followed by the type name.
    ReportError(kErrConversion, text + " -> " + VlnColumnTypeName(def->ColumnType));
    return -kErrConversion;
  }
  return 0;
}

// Wide string columns receive the text unchanged. Other types go through the ANSI form and
// SetFieldFromText, whose result and error reporting apply. Types 14 and 15 are accepted and
// ignored.
int16_t TVlnRelation::SetFieldFromWideString(uint8_t* record, int column, const std::u16string& text, bool isNull) {
  const int type = ColumnType(column);
  if (ColumnDef(column) == nullptr || type == 14 || type == 15) return 0;
  if (type == kTypeWideString) {
    PutWideStringOf(record, column, text, isNull);
    return 0;
  }
  return SetFieldFromText(record, column, hvWideToAnsi(text), isNull);
}

// --- converted transfer -------------------------------------------------------------

namespace {

// Result of GetFieldConverted and PutFieldValue when a column type does not support the requested
// format, and also for an unknown column or a missing buffer. PutFieldValue returns it for much of
// the text it cannot parse, too.
constexpr int16_t kNotOffered = -14;

// Bounded writer over the caller's buffer, where maximum is its size in bytes. The number in a
// method's name is the format code it serves. Text is cut to fit, whereas numbers are written
// whole or not at all, so a buffer that is too small stays unchanged. The buffer is borrowed, and
// maximum must not be negative, which GetFieldConverted checks before building one.
struct Out {
  uint8_t* buffer;
  int32_t maximum;
  // Zero-terminated, at most maximum - 1 characters.
  void Text3(const std::string& s) const {
    if (maximum < 1) return;
    // One byte is kept for the terminator: with maximum 10, at most 9 characters are copied and
    // the zero lands at index 9 or earlier.
    size_t n = std::min(s.size(), static_cast<size_t>(maximum - 1));
    ThvMemory::CopyFromString(s, 0, buffer, 0, n);
    buffer[n] = 0;
  }
  // Length byte, at most 255 and at most maximum - 1 characters.
  void Text4(const std::string& s) const {
    if (maximum < 1) return;
    // The length must fit into one byte, and that byte takes up space itself: maximum 300 allows
    // 255 characters, maximum 10 allows 9.
    size_t n = std::min({s.size(), static_cast<size_t>(255), static_cast<size_t>(maximum - 1)});
    buffer[0] = static_cast<uint8_t>(n);
    ThvMemory::CopyFromString(s, 0, buffer, 1, n);
  }
  void Wide5(const std::u16string& s, size_t limit) const {
    if (maximum < 2) return;
    // Here maximum counts bytes and the characters take two each, with one more word for the
    // terminator: maximum 10 gives 10 / 2 - 1 = 4 characters, using all 10 bytes. The first check
    // keeps this subtraction from going below zero.
    size_t n = std::min({s.size(), limit, static_cast<size_t>(maximum / 2 - 1)});
    for (size_t i = 0; i < n; ++i) ThvMemory::WriteWord(buffer, 2 * i, s[i]);
    ThvMemory::WriteWord(buffer, 2 * n, 0);
  }
  void Int(int32_t v) const {
    if (maximum >= 4) ThvMemory::WriteInteger(buffer, 0, v);
  }
  void Int64(int64_t v) const {
    if (maximum >= 8) ThvMemory::WriteInt64(buffer, 0, v);
  }
  void Double(double v) const {
    if (maximum >= 8) ThvMemory::WriteDouble(buffer, 0, v);
  }
  // Copies the stored bytes without conversion and cuts them at the buffer size.
  void Raw(const uint8_t* from, int32_t n) const { ThvMemory::Copy(from, 0, buffer, 0, static_cast<size_t>(std::min(n, maximum))); }
};

// These three decode text from a caller's buffer and have no size to check against. Zstr and Wstr
// need a terminating zero, as a byte and as a 16-bit word respectively; Short takes its length
// from the first byte, so it can also carry embedded zeros.
std::string Zstr(const uint8_t* b) { return std::string(reinterpret_cast<const char*>(b)); }
std::string Short(const uint8_t* b) { return std::string(reinterpret_cast<const char*>(b + 1), b[0]); }
std::u16string Wstr(const uint8_t* b) {
  std::u16string s;
  for (size_t i = 0;; i += 2) {
    char16_t c = ThvMemory::ReadWord(b, i);
    if (c == 0) break;
    s += c;
  }
  return s;
}

}  // namespace

// Hands a field out in one of several formats: 0 the stored form, 1 a 32-bit integer, 2 a double,
// 3 zero-terminated text, 4 text with a length byte, 5 zero-terminated wide text, 6 a 64-bit
// integer. Each column type offers a subset and returns -14 for the rest. A result of 0 does not
// mean the value was null-free or fitted; notNull reports the former. PutFieldValue takes the same
// codes.
int16_t TVlnRelation::GetFieldConverted(const uint8_t* record, int column, int format, uint8_t* buffer,
                                        int32_t maximum, bool& notNull) {
  notNull = false;
  TVlnColumnDef* def = ColumnDef(column);
  if (!def || !buffer || maximum < 0) return kNotOffered;
  const Out out{buffer, maximum};
  const int16_t level = GetLevel();
  const uint8_t* field = record + def->Offset;
  notNull = !def->IsNullable() || field[def->Size - 1] != 0;
  const int32_t dataSize = def->DataSize();
  std::string text;
  // Prepared up front because the integer and memo cases below use it as their text form; it is
  // empty for a null field.
  GetFieldAsString(record, column, text);
  switch (def->ColumnType) {
    case kTypeChar: {
      char c = static_cast<char>(field[0]);
      // Records of level 1 hold OEM characters, so the character is converted for the text formats
      // 3 and 4, while format 0 hands out the stored byte.
      if (level == 1) c = static_cast<char>(VlnOemToAnsiChar(static_cast<uint8_t>(c)));
      switch (format) {
        case 0: out.Raw(field, 1); return 0;
        case 1: out.Int(static_cast<uint8_t>(field[0])); return 0;
        case 2: out.Double(static_cast<uint8_t>(field[0])); return 0;
        case 3: if (maximum < 2) return kNotOffered; out.Text3(std::string(1, c)); return 0;
        case 4: if (maximum < 2) return kNotOffered; out.Text4(std::string(1, c)); return 0;
        case 5: if (maximum >= 4) out.Wide5(std::u16string(1, static_cast<char16_t>(static_cast<uint8_t>(field[0]))), 1); return 0;
        default: if (field[0] == 0) notNull = false; return kNotOffered;
      }
    }
    case kTypeString: {
      std::string s;
      GetStringOf(record, column, s);
      switch (format) {
        case 0: {
          std::string stored = dataSize >= 257 ? std::string() : std::string(reinterpret_cast<const char*>(field + 1), std::min<int32_t>(field[0], dataSize - 1));
          if (dataSize >= 257) stored = s;
          out.Text4(stored);
          return 0;
        }
        case 3: out.Text3(s); return 0;
        case 4: out.Text4(s); return 0;
        default: return kNotOffered;
      }
    }
    case kTypeSmallInt:
    case kTypeByte:
    case kTypeBoolean:
    case kTypeEnum:
    case kTypeRecordId:
    case kTypeLink:
    case kTypeLongInt: {
      const int type = def->ColumnType;
      int32_t v = 0;
      if (type == kTypeSmallInt) v = static_cast<int16_t>(ThvMemory::ReadWord(field, 0));
      else if (type == kTypeByte || type == kTypeBoolean || type == kTypeEnum) v = field[0];
      else v = ThvMemory::ReadInteger(field, 0);
      const bool offers2 = type == kTypeSmallInt || type == kTypeByte || type == kTypeBoolean || type == kTypeRecordId;
      const bool offers3 = type != kTypeRecordId;
      switch (format) {
        // Size includes the null flag of a nullable column, so the raw form carries the flag along
        // if the buffer has room for it.
        case 0: out.Raw(field, def->Size); return 0;
        case 1: out.Int(v); return 0;
        case 2: if (!offers2) return kNotOffered; out.Double(v); return 0;
        case 3: if (!offers3) return kNotOffered; out.Text3(type == kTypeRecordId ? std::to_string(v) : text); return 0;
        case 4: out.Text4(type == kTypeRecordId ? std::to_string(v) : text); return 0;
        default: return kNotOffered;
      }
    }
    case kTypeFloat: {
      double v;
      GetFloatOf(record, column, v);
      switch (format) {
        case 0: out.Raw(field, dataSize); return 0;
        case 2: out.Double(v); return 0;
        // Format 3 passes a fixed 15 decimals, while format 4 follows the column definition, so
        // the two texts of one value can differ.
        case 3: out.Text3(VlnFloatToStrDec(15, v)); return 0;
        case 4: {
          auto* number = dynamic_cast<TVlnNumberColumnDef*>(def);
          out.Text4(VlnFloatToStrDec(number ? number->Decimals : -1, v));
          return 0;
        }
        default: return kNotOffered;
      }
    }
    case kTypeDate: {
      const int32_t packed = ThvMemory::ReadInteger(field, 0);
      switch (format) {
        case 0: out.Raw(field, def->Size); return 0;
        case 1: out.Int(packed); return 0;
        case 2:
          // A zero date has no calendar day to convert; it is delivered as 0.0 and reported as
          // null, even when the null flag says otherwise.
          if (packed == 0) {
            notNull = false;
            out.Double(0);
            return 0;
          }
          // Converting to a day count and back must give the same packed value. A packed number
          // that is not a real calendar date comes back different and is refused instead of being
          // handed out as another day.
          if (VlnDaysToDate(VlnDateToDays(packed)) != packed) return kNotOffered;
          out.Double(VlnTimeStampToDateTime(TVlnTimeStamp{packed, 0}));
          return 0;
        case 3: out.Text3(VlnDateToStr(packed)); return 0;
        case 4: out.Text4(VlnDateToStr(packed)); return 0;
        default: return kNotOffered;
      }
    }
    case kTypeMemo:
    case kTypeWideMemo:
    case kTypeBlob: {
      int32_t ref;
      GetBlockRef(record, column, ref);
      if (ref == 0) notNull = false;
      const bool blob = def->ColumnType == kTypeBlob;
      switch (format) {
        case 0: out.Raw(field, def->Size); return 0;
        case 1: out.Int(ref); return 0;
        // For blobs the letter case tells the states apart: "(Blob)" means no block is referenced,
        // "(BLOB)" means there is one. Memos use the marker from GetFieldAsString.
        case 3: out.Text3(blob ? (ref == 0 ? "(Blob)" : "(BLOB)") : text); return 0;
        case 4: out.Text4(blob ? (ref == 0 ? "(Blob)" : "(BLOB)") : text); return 0;
        default: return kNotOffered;
      }
    }
    case kTypeRelation:
      switch (format) {
        case 0: return 0;
        case 3: out.Text3(""); return 0;
        case 4: out.Text4(""); return 0;
        case 5: out.Wide5(u"", 0); return 0;
        default: return kNotOffered;
      }
    case kTypeTime: {
      int64_t ticks;
      GetTimeOf(record, column, ticks);
      switch (format) {
        case 0: out.Raw(field, def->Size); return 0;
        case 1: out.Int(static_cast<int32_t>(ticks / 10000)); return 0;
        // A day has 86400 * 10000000 = 864000000000 ticks, so the result is a fraction of a day:
        // 06:00 is 216000000000 ticks and gives 0.25. Format 1 above delivers the same time as
        // 21600000 ms.
        case 2: out.Double(static_cast<double>(ticks) / 864000000000.0); return 0;
        case 3: out.Text3(VlnTicksToTimeStr(4, ticks)); return 0;
        case 4: out.Text4(VlnTicksToTimeStr(4, ticks)); return 0;
        default: return kNotOffered;
      }
    }
    case kTypeDateTime: {
      TVlnTimeStamp t;
      GetTimeStampOf(record, column, t);
      switch (format) {
        case 0: out.Raw(field, def->Size); return 0;
        case 2:
          if (t.Date == 0) {
            notNull = false;
            out.Double(0);
            return 0;
          }
          try {
            out.Double(VlnTimeStampToDateTime(t));
          } catch (const std::exception&) {
            notNull = false;
          }
          return 0;
        case 3: out.Text3(VlnTimeStampToStr(t, 2)); return 0;
        case 4: out.Text4(VlnTimeStampToStr(t, 2)); return 0;
        default: return kNotOffered;
      }
    }
    case kTypeWideString: {
      std::u16string w;
      GetWideStringOf(record, column, w);
      // Two words of the buffer are set aside, one for the length word of format 0 or the
      // terminator of format 5 and one that stays unused. With maximum 20 the limit is 8
      // characters, which take 18 bytes including that extra word.
      const size_t limit = maximum >= 4 ? static_cast<size_t>(maximum / 2 - 2) : 0;
      switch (format) {
        case 0: {
          if (maximum < 2) return 0;
          size_t n = std::min(w.size(), limit);
          ThvMemory::WriteWord(buffer, 0, static_cast<uint16_t>(n));
          for (size_t i = 0; i < n; ++i) ThvMemory::WriteWord(buffer, 2 + 2 * i, w[i]);
          return 0;
        }
        case 3: out.Text3(hvWideToAnsi(w)); return 0;
        case 4: out.Text4(hvWideToAnsi(w)); return 0;
        case 5: out.Wide5(w, limit); return 0;
        default: return kNotOffered;
      }
    }
    case kTypeLargeInt: {
      int64_t v;
      GetInt64Of(record, column, v);
      switch (format) {
        case 0: out.Raw(field, def->Size); return 0;
        case 1: out.Int(static_cast<int32_t>(v)); return 0;
        case 3: out.Text3(std::to_string(v)); return 0;
        case 4: out.Text4(std::to_string(v)); return 0;
        case 6: out.Int64(v); return 0;
        default: return kNotOffered;
      }
    }
    case kTypeGuid: {
      TGuidBytes g;
      const bool has = GetGuidOf(record, column, g);
      const std::string s = has ? VlnGuidToText(g) : std::string();
      switch (format) {
        case 0: out.Raw(field, 16); return 0;
        case 3: out.Text3(s); return 0;
        case 4: out.Text4(s); return 0;
        case 5: out.Wide5(hvAnsiToWide(s), 38); return 0;
        default: return kNotOffered;
      }
    }
    default:
      return kNotOffered;
  }
}

namespace {

// Parses the full 64-bit range and reports success; narrowing to the column's width is left to the
// caller.
bool TextAsInteger(const std::string& text, int64_t& value) { return VlnStrToInt64W(hvAnsiToWide(text), value) == 0; }

// Folds just the letters a to z, independent of locale, so "TRUE" and "true" both match "True".
// Lengths are compared first, which keeps the index inside both strings.
bool EqualsAsciiNoCase(const std::string& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Stores a caller's value, given in one of the formats described at GetFieldConverted, and returns
// 0 or a negative code. The buffer comes without a size, so the caller must guarantee that it
// holds the whole value in that format. Unlike SetFieldFromText, this reports conversion failures
// through the result and not through ReportError.
int16_t TVlnRelation::PutFieldValue(uint8_t* record, int column, int format, const uint8_t* buffer, bool isNull) {
  TVlnColumnDef* def = ColumnDef(column);
  if (!def || !buffer) return kNotOffered;
  const int type = def->ColumnType;
  const int32_t dataSize = def->DataSize();
  uint8_t* field = record + def->Offset;
  int16_t result = 0;
  // The text of formats 3, 4 and 5.
  auto textOf = [&](int f) -> std::string {
    // Anything other than 3 or 4 is decoded as wide text, so callers must have checked the format
    // before calling this.
    if (f == 3) return Zstr(buffer);
    if (f == 4) return Short(buffer);
    return hvWideToAnsi(Wstr(buffer));
  };
  auto integerText = [&](int f, int64_t& v) { return TextAsInteger(textOf(f), v); };
  switch (type) {
    case kTypeChar:
      if (format == 0) field[0] = buffer[0];
      else if (format == 3 || format == 4) {
        std::string t = textOf(format);
        // PutStringOf would turn empty text into a blank; passing one zero character stores a zero
        // instead, which GetStringOf reads back as empty.
        PutStringOf(record, column, t.empty() ? std::string(1, '\0') : t, isNull);
      } else result = kNotOffered;
      break;
    case kTypeString:
      if (format == 0) {
        // The stored form has a one-byte length up to a data size of 256, that byte plus 255
        // characters, and a two-byte length from 257 on. The length is limited to what the column
        // can hold: a length of 40 for a column of data size 21 takes 20 characters.
        std::string t = dataSize >= 257
                            ? std::string(reinterpret_cast<const char*>(buffer + 2), std::min<int32_t>(ThvMemory::ReadWord(buffer, 0), dataSize - 2))
                            : std::string(reinterpret_cast<const char*>(buffer + 1), std::min<int32_t>(buffer[0], std::max(0, dataSize - 1)));
        PutStringOf(record, column, t, isNull);
      } else if (format >= 3 && format <= 5) {
        PutStringOf(record, column, textOf(format), isNull);
      } else result = kNotOffered;
      break;
    case kTypeSmallInt: {
      int64_t v = 0;
      if (format == 0) v = static_cast<int16_t>(ThvMemory::ReadWord(buffer, 0));
      else if (format == 1) v = static_cast<int16_t>(ThvMemory::ReadInteger(buffer, 0) & 0xFFFF);
      else if (format >= 3 && format <= 5) {
        if (!integerText(format, v)) result = kNotOffered;
      } else result = kNotOffered;
      // Only the low 16 bits are kept, so the text "70000" is stored as 70000 - 65536 = 4464.
      if (result == 0) PutSmallIntOf(record, column, static_cast<int16_t>(v & 0xFFFF), isNull);
      break;
    }
    case kTypeFloat: {
      double v = 0;
      if (format == 0 || format == 2) v = ThvMemory::ReadDouble(buffer, 0);
      else if (format == 1) v = ThvMemory::ReadInteger(buffer, 0);
      else if (format == 3 || format == 4) {
        if (!hvTryStrToFloat(textOf(format), v)) result = kNotOffered;
      } else if (format == 5) {
        break;  // accepted, the field stays as it is
      } else result = kNotOffered;
      if (result == 0) PutFloatOf(record, column, v, isNull);
      break;
    }
    case kTypeByte: {
      int64_t v = 0;
      if (format == 0) v = buffer[0];
      else if (format == 1) v = ThvMemory::ReadInteger(buffer, 0);
      else if (format == 2) v = VlnFloatToIntClamped(ThvMemory::ReadDouble(buffer, 0));
      else if (format == 3 || format == 4) {
        if (!integerText(format, v)) result = kNotOffered;
      } else result = kNotOffered;
      if (result == 0) PutByteOf(record, column, static_cast<uint8_t>(v & 0xFF), isNull);
      break;
    }
    case kTypeBoolean:
      if (format == 0) PutByteOf(record, column, buffer[0], isNull);
      else if (format == 1) PutByteOf(record, column, ThvMemory::ReadInteger(buffer, 0) != 0, isNull);
      else if (format == 3 || format == 4) PutByteOf(record, column, EqualsAsciiNoCase(textOf(format), "True"), isNull);
      else result = kNotOffered;
      break;
    case kTypeDate: {
      int32_t packed = 0;
      if (format == 0) packed = ThvMemory::ReadInteger(buffer, 0);
      else if (format == 2) packed = isNull ? 0 : VlnDateTimeToTimeStamp(ThvMemory::ReadDouble(buffer, 0)).Date;
      else if (format == 3 || format == 4) {
        // Text that is not a date is accepted and stored as the zero date, where most other types
        // answer -14.
        if (VlnStrToDate(textOf(format), packed) != 0) packed = 0;
      } else result = kNotOffered;
      if (result == 0) PutIntegerOf(record, column, packed, isNull);
      break;
    }
    case kTypeMemo:
    case kTypeBlob:
    case kTypeWideMemo:
      if (format == 0) PutBlockRef(record, column, ThvMemory::ReadInteger(buffer, 0));
      else result = kNotOffered;
      break;
    case kTypeEnum: {
      int ordinal = 0;
      if (format == 0) ordinal = buffer[0];
      else if (format == 1) ordinal = ThvMemory::ReadInteger(buffer, 0) & 0xFF;
      else if (format == 3 || format == 4) {
        auto* e = dynamic_cast<TVlnEnumColumnDef*>(def);
        ordinal = e ? e->OrdinalOf(textOf(format)) : 0;
      } else result = kNotOffered;
      if (result == 0) PutByteOf(record, column, static_cast<uint8_t>(ordinal), isNull);
      break;
    }
    case kTypeRecordId:
    case kTypeLongInt: {
      int64_t v = 0;
      if (format == 0 || format == 1) v = ThvMemory::ReadInteger(buffer, 0);
      else if (format == 2) v = VlnFloatToIntClamped(ThvMemory::ReadDouble(buffer, 0));
      else if (type == kTypeRecordId && (format == 4 || format == 5)) {
        // A record id takes unreadable text as 0, whereas a long integer column refuses it below.
        if (!integerText(format, v)) v = 0;
      } else if (type == kTypeLongInt && (format == 3 || format == 4)) {
        if (!integerText(format, v)) result = kNotOffered;
      } else result = kNotOffered;
      if (result == 0) PutIntegerOf(record, column, static_cast<int32_t>(v), isNull);
      break;
    }
    case kTypeLink:
      if (format == 0 || format == 1) {
        PutLinkOf(record, column, ThvMemory::ReadInteger(buffer, 0), isNull);
      } else if (format >= 3 && format <= 5) {
        const std::u16string text = format == 5 ? Wstr(buffer) : hvAnsiToWide(textOf(format));
        // Link text is resolved to a record number by LinkIdFromText. A negative answer is an
        // error code and is passed on to the caller, with no link written.
        const int32_t autoNumber = LinkIdFromText(column, text);
        if (autoNumber < 0) result = static_cast<int16_t>(autoNumber);
        else PutLinkOf(record, column, autoNumber, isNull);
      } else result = kNotOffered;
      break;
    case kTypeRelation:
      // A relation column writes no value into the record here; its text is handled entirely by
      // SetRelationColumnText, whose status becomes the result.
      if (format == 3 || format == 4) result = SetRelationColumnText(column, hvAnsiToWide(textOf(format)));
      else result = kNotOffered;
      break;
    case kTypeTime: {
      if (format == 0) {
        ThvMemory::Copy(buffer, 0, record, static_cast<size_t>(def->Offset), static_cast<size_t>(def->Size));
      } else if (format == 1) {
        PutTimeOf(record, column, int64_t{ThvMemory::ReadInteger(buffer, 0)} * 10000, isNull);
      } else if (format == 2) {
        // Rounds to the nearest tick, because a day fraction is seldom exact in binary and
        // truncation could lose a tick: 0.25 becomes 216000000000, but a third of a day may land
        // just below its whole number.
        PutTimeOf(record, column, std::llround(ThvMemory::ReadDouble(buffer, 0) * 864000000000.0), isNull);
      } else if (format == 3 || format == 4) {
        int64_t ticks = 0;
        int status = VlnStrToTimeTicks(textOf(format), ticks);
        if (status < 0) result = static_cast<int16_t>(status);
        else PutTimeOf(record, column, ticks, isNull);
      } else result = kNotOffered;
      break;
    }
    case kTypeDateTime: {
      TVlnTimeStamp t;
      if (format == 0) {
        // The stored form is two 32-bit integers, the date first and the time in milliseconds
        // after it.
        t.Date = ThvMemory::ReadInteger(buffer, 0);
        t.Time = ThvMemory::ReadInteger(buffer, 4);
      } else if (format == 2) {
        if (!isNull) t = VlnDateTimeToTimeStamp(ThvMemory::ReadDouble(buffer, 0));
      } else if (format >= 3 && format <= 5) {
        if (VlnStrToTimeStamp(textOf(format), t) != 0) result = kNotOffered;
      } else result = kNotOffered;
      if (result == 0) PutTimeStampOf(record, column, t, isNull);
      break;
    }
    case kTypeWideString:
      if (format == 0) {
        std::u16string w;
        // The length word counts characters, not bytes, and the text follows without a terminator,
        // so "AB" arrives as the words 2, 'A', 'B'.
        const uint16_t n = ThvMemory::ReadWord(buffer, 0);
        for (size_t i = 0; i < n; ++i) w += static_cast<char16_t>(ThvMemory::ReadWord(buffer, 2 + 2 * i));
        PutWideStringOf(record, column, w, isNull);
      } else if (format == 3 || format == 4) {
        PutWideStringOf(record, column, hvAnsiToWide(textOf(format)), isNull);
      } else if (format == 5) {
        PutWideStringOf(record, column, Wstr(buffer), isNull);
      } else result = kNotOffered;
      break;
    case kTypeLargeInt: {
      int64_t v = 0;
      if (format == 0 || format == 6) v = ThvMemory::ReadInt64(buffer, 0);
      else if (format == 1) v = ThvMemory::ReadInteger(buffer, 0);
      else if (format == 2) v = VlnFloatToIntClamped(ThvMemory::ReadDouble(buffer, 0));
      else if (format == 3 || format == 4) {
        if (!integerText(format, v)) result = kNotOffered;
      } else result = kNotOffered;
      if (result == 0) PutInt64Of(record, column, v, isNull);
      break;
    }
    case kTypeGuid: {
      TGuidBytes g{};
      if (format == 0) g = ThvMemory::Read16Bytes(buffer, 0);
      else if (format == 3 || format == 4) {
        // The GUID parser reports bad text by throwing; this turns that into -14 so the exception
        // does not reach the caller.
        try {
          g = VlnTextToGuid(hvAnsiToWide(textOf(format)));
        } catch (const std::exception&) {
          result = kNotOffered;
        }
      } else result = kNotOffered;
      if (result == 0) PutGuidOf(record, column, isNull ? TGuidBytes{} : g, isNull);
      break;
    }
    default:
      result = kNotOffered;
      break;
  }
  // Some branches above write field bytes without handling isNull: the stored forms of char and
  // time, and the block references. Setting the flag here makes it follow isNull for them as well,
  // and overrides the flag byte that the time copy brought along from the buffer.
  if (def->IsNullable()) record[def->Offset + def->Size - 1] = isNull ? 0 : 1;
  return result;
}
