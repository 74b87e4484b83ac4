// Field access of the abstract relation by column number: typed readers and
// writers over any record buffer of the relation's layout, the text form of
// every field as users see it, and assignment from text.  Column numbers
// outside 1..count read nothing (false, empty) and write nothing.  Text
// assignments never throw: every conversion failure becomes engine error 55
// with the text and the target type's name.
#include <cmath>
#include <stdexcept>

#include "engine/relations/VlnFields.h"
#include "engine/relations/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnNumberText.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvUtils.h"

namespace {

// Reported as a positive number but returned negated, so callers of the text setters see -55.
constexpr int kErrConversion = 55;
// 12 * 3600 * 1000 milliseconds, the point past which a date assignment moves on to the next day.
constexpr int32_t kHalfDayMs = 43200000;

// Derives from std::runtime_error so that the single handler in SetFieldFromText catches it. Its
// message goes no further, as that handler builds the error argument from the original text.
struct ConversionFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the text as a floating-point number and then converts, so fractions are accepted: "12.6"
// becomes 13. Doubles hold each 32-bit integer exactly, so whole numbers lose nothing on the way.
int32_t IntegerOfText(const std::string& text) {
  double value = 0;
  try {
    value = hvStrToFloatStrict(text);
  } catch (const std::exception&) {
    throw ConversionFailure(text);
  }
  // NaN has no integer counterpart, so it must be refused before the conversion.
  if (std::isnan(value)) throw ConversionFailure(text);
  return VlnFloatToIntClamped(value);
}

}  // namespace

// Ends in a bare return that the place of use completes: VLN_FIELD(column) false; returns false
// for an unknown column, and VLN_FIELD(column); suits the void writers. It expands to several
// statements and declares def, so use it once per scope and never as the body of an unbraced if.
#define VLN_FIELD(column) \
  TVlnColumnDef* def = ColumnDef(column); \
  if (!def) return
// Supplies four arguments in the order the field functions expect. It needs def from VLN_FIELD in
// scope and a member function around it for GetLevel.
#define VLN_ARGS def->Offset, def->Size, def->IsNullable(), GetLevel()

// The output is cleared before the column is looked up, so an unknown column leaves an empty value
// as well as returning false. The other typed getters keep the same order. None of them checks
// that the column has the matching type; that is up to the caller.
bool TVlnRelation::GetStringOf(const uint8_t* record, int column, std::string& value) {
  value.clear();
  VLN_FIELD(column) false;
  if (def->ColumnType == kTypeChar) {
    char c = 0;
    bool has = VlnGetCharField(record, VLN_ARGS, c);
    // A zero character stays an empty string instead of becoming a one-character text, while the
    // result still reports what the field function said.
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
  // Presence is worked out here from the field's last byte, not taken from the call above. For a
  // nullable field at offset 10 with size 9, byte 18 decides; a field that isn't nullable always
  // counts as present.
  return !def->IsNullable() || record[def->Offset + def->Size - 1] != 0;
}

// An unknown column returns silently and leaves the record as it was, as in the other writers, so
// a caller can't tell from here that nothing was stored.
void TVlnRelation::PutStringOf(uint8_t* record, int column, const std::string& value, bool isNull) {
  VLN_FIELD(column);
  // Only the first character fits a char column, so "xyz" stores x. Empty text passes a blank, not
  // a zero character.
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
// Writes the raw 32-bit reference at the field's start, without a null flag. The size test keeps
// it from running into the next field when the column is shorter than four bytes.
void TVlnRelation::PutBlockRef(uint8_t* record, int column, int32_t reference) {
  VLN_FIELD(column);
  if (def->Size >= 4) ThvMemory::WriteInteger(record, static_cast<size_t>(def->Offset), reference);
}
// The result is 4 even for an unknown column, so it says nothing about success; look at reference,
// where 0 means no block.
int TVlnRelation::GetBlockRef(const uint8_t* record, int column, int32_t& reference) {
  reference = 0;
  VLN_FIELD(column) 4;
  if (def->Size >= 4) reference = ThvMemory::ReadInteger(record, static_cast<size_t>(def->Offset));
  return 4;
}

// Returns 1 when there is text to show or when a string column really holds an empty string, so
// callers can tell an empty string from null: both give empty text, but null gives 0.
int TVlnRelation::GetFieldAsString(const uint8_t* record, int column, std::string& text) {
  text.clear();
  VLN_FIELD(column) 0;
  const bool nullable = def->IsNullable();
  // A nullable field ends in a marker byte, and zero there means null. A zero-filled record
  // therefore reads as null in its nullable columns.
  const bool isNull = nullable && record[def->Offset + def->Size - 1] == 0;
  bool textValue = false;
  switch (def->ColumnType) {
    case kTypeChar:
    case kTypeString:
      // The result is kept because the text alone can't show whether an empty string is a stored
      // value.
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
      // Decided by the null marker and not by the reader's result, so a stored zero still appears
      // as "0".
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
        // Only a TVlnNumberColumnDef carries a count of decimals; with 2, 3.14159 reads as 3.14.
        // Other definitions pass -1.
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
      // Shows a fixed word instead of the contents, and only if a block is referenced: 17 in a
      // memo column gives "Memo", 0 gives empty text.
      if (ref > 0) text = def->ColumnType == kTypeBlob ? "Blob" : "Memo";
      break;
    }
    case kTypeEnum: {
      uint8_t v;
      auto* e = dynamic_cast<TVlnEnumColumnDef*>(def);
      // Ordinals count from 1, so 3 picks Values[2]. Zero, or a number beyond the list, leaves the
      // text empty instead of reading outside it.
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
  if (isNull) text.clear();
  return !text.empty() || textValue ? 1 : 0;
}

int TVlnRelation::GetFieldAsWideString(const uint8_t* record, int column, std::u16string& text) {
  text.clear();
  const int type = ColumnType(column);
  // 14 and 15 are type codes, not column numbers. SetFieldFromWideString refuses the same two, so
  // keep both tests in step.
  if (ColumnDef(column) == nullptr || type == 14 || type == 15) return 0;
  // Wide columns are read directly, since the detour through ANSI text would lose characters the
  // code page lacks.
  if (type == kTypeWideString) return GetWideStringOf(record, column, text) ? 1 : 0;
  std::string ansi;
  int result = GetFieldAsString(record, column, ansi);
  text = hvAnsiToWide(ansi);
  return result;
}

// Each case converts before it writes, so a failed conversion leaves the field's old bytes in
// place. In most cases empty text counts as null. An unknown column, or a type without a case,
// returns 0 and writes nothing.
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
        // Null skips the parsing, so unreadable text passed together with isNull is no error.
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
        // Only these two exact spellings are true. Other text, "ja" included, is stored as false
        // and raises no error.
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
          // Rounds to the nearer day: 29.02.2024 18:00 is 64800000 ms, past the half day, and
          // becomes 1 March. Exactly noon stays on its day. The step goes through a day count so
          // that ends of months and years carry over.
          if (t.Time > kHalfDayMs) t.Date = VlnDaysToDate(VlnDateToDays(t.Date) + 1);
          PutIntegerOf(record, column, t.Date, none);
        } else if (def->ColumnType == kTypeTime) {
          // Milliseconds become ticks of 100 ns: 13:45:10.250 is 49510250 ms, or 495102500000
          // ticks. The widening must come before the multiplication, as that product no longer
          // fits 32 bits.
          PutTimeOf(record, column, static_cast<int64_t>(t.Time) * 10000, none);
        } else {
          PutTimeStampOf(record, column, none ? TVlnTimeStamp{} : t, none);
        }
        break;
      }
      case kTypeEnum: {
        auto* e = dynamic_cast<TVlnEnumColumnDef*>(def);
        int ordinal = 0;
        // A single byte below 16, or 255, is taken as the ordinal itself, so "\x03" selects the
        // third value. The digit "3" is byte 51 and is looked up as a name.
        if (text.size() == 1 && (static_cast<uint8_t>(text[0]) < 16 || static_cast<uint8_t>(text[0]) == 255))
          ordinal = static_cast<uint8_t>(text[0]);
        else if (!text.empty())
          ordinal = e ? e->OrdinalOf(text) : 0;
        // Ordinal 0 from non-empty text means an unknown name and fails, unless null is being
        // assigned. Empty text passes and stores 0, which reads back as empty text.
        if (!text.empty() && ordinal == 0 && !isNull)
          throw ConversionFailure(text + " is not a valid enumeration value");
        PutByteOf(record, column, static_cast<uint8_t>(ordinal), isNull);
        break;
      }
      case kTypeLargeInt: {
        const bool none = isNull || text.empty();
        int64_t v = 0;
        // Parsed as an integer because a double can't hold every 64-bit value, such as
        // 9223372036854775807. Fractions fail here, so "1.5" is an error although a 16-bit column
        // takes "12.6".
        if (!none && VlnStrToInt64W(hvAnsiToWide(text), v) != 0) throw ConversionFailure(text);
        PutInt64Of(record, column, v, none);
        break;
      }
      case kTypeGuid: {
        const bool none = isNull || text.empty();
        // There is no status to test: malformed text such as "{nope}" arrives at the handler below
        // as an exception.
        PutGuidOf(record, column, none ? TGuidBytes{} : VlnTextToGuid(hvAnsiToWide(text)), none);
        break;
      }
      case kTypeWideString:
        // The narrow and wide setters call each other, but never in a circle: this one hands over
        // only wide string columns, and the wide one hands back only other types.
        return SetFieldFromWideString(record, column, hvAnsiToWide(text), isNull);
      default:
        break;
    }
  } catch (const std::exception&) {
    // Uses the text as the caller gave it, for example "1e -> LongInt", whatever wording the
    // exception carried.
    ReportError(kErrConversion, text + " -> " + VlnColumnTypeName(def->ColumnType));
    return -kErrConversion;
  }
  return 0;
}

int16_t TVlnRelation::SetFieldFromWideString(uint8_t* record, int column, const std::u16string& text, bool isNull) {
  const int type = ColumnType(column);
  if (ColumnDef(column) == nullptr || type == 14 || type == 15) return 0;
  if (type == kTypeWideString) {
    PutWideStringOf(record, column, text, isNull);
    return 0;
  }
  return SetFieldFromText(record, column, hvWideToAnsi(text), isNull);
}
