// Field values of the engine data set: one value at a time decoded from and
// encoded into the engine record of a buffer with the engine's own field
// readers and writers; link columns as the key text of the record they
// refer to, relation columns as the "/"-joined texts of their n:m pairs
// (see VlnDataSet.h).
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstring>

#include "components/dataset/VlnDataSet.h"
#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnFields.h"
#include "foundation/VlnDate.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvTokens.h"

namespace {

// Raised for a state that does not allow writing and also where a write finds no active record
// buffer.
const char* const kNotEditing = "Dataset not in edit or insert mode";

// A missing pointer, a null variant and an empty variant all count as null. An empty string does
// not; the cases for which it means "no value" test that themselves.
bool IsNullValue(const TVlnVariant* value) {
  return value == nullptr || VlnVarIsNull(*value) || VlnVarIsEmpty(*value);
}

std::u16string VariantText(const TVlnVariant& value) {
  if (value.VType == ValueType::String) return value.Str;
  return hvUtf8ToWide(VlnVarToStr(value));
}

int64_t VariantInteger(const TVlnVariant& value) {
  switch (value.VType) {
    case ValueType::Integer:
      return value.Num;
    case ValueType::Float: {
      const double d = VlnVarAsFloat(value);
      // The bound lies a little below the int64 limit of about 9.223e18, so llround cannot
      // overflow. Infinity and NaN are refused here too.
      if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) throw EConvertError("Ungültiger Ganzzahlwert");
      return std::llround(d);
    }
    case ValueType::String: {
      const std::string text = hvWideToUtf8(value.Str);
      try {
        size_t used = 0;
        const long long n = std::stoll(text, &used);
        // The whole text must be used up: "12a" stops after two of three characters and falls
        // through to the error below. The catch block leads there too, so text without digits and
        // numbers out of range give the same message.
        if (used == text.size()) return n;
      } catch (...) {
      }
      throw EConvertError("'" + text + "' ist kein gültiger Integerwert");
    }
    default:
      throw EConvertError("Ungültiger Ganzzahlwert");
  }
}

// Both limits are allowed. Callers check before narrowing the number, so 40000 for a 16-bit field
// raises instead of wrapping to -25536.
int64_t InRange(int64_t n, int64_t low, int64_t high, const TField& field) {
  if (n < low || n > high)
    throw EConvertError(std::to_string(n) + " ist kein gültiger Wert für das Feld \"" + field.FieldName() + "\"");
  return n;
}

// Like VariantInteger, a text counts only when it is used up to its end. std::stod follows the C
// locale in force, so under the plain "C" locale "1,5" stops at the comma and raises.
double VariantFloat(const TVlnVariant& value) {
  if (value.VType == ValueType::Integer) return static_cast<double>(value.Num);
  if (value.VType == ValueType::Float) return VlnVarAsFloat(value);
  if (value.VType == ValueType::String) {
    const std::string text = hvWideToUtf8(value.Str);
    try {
      size_t used = 0;
      const double d = std::stod(text, &used);
      if (used == text.size()) return d;
    } catch (...) {
    }
    throw EConvertError("'" + text + "' ist kein gültiger Gleitkommawert");
  }
  throw EConvertError("Ungültiger Gleitkommawert");
}

// The n-th (from 1) name of an enumeration's value list.
std::string EnumName(const std::string& specification, int ordinal) {
  // The position counts from 1 and is carried from token to token. In "Rot,Blau" ordinal 2 gives
  // "Blau"; ordinal 0 or one past the end gives an empty text.
  int position = 1;
  std::string token;
  for (int i = 1; hvNextToken(specification, ',', '"', position, token); ++i)
    if (i == ordinal) return token;
  return std::string();
}

// Platform milliseconds (day 1 = 1 January of year 1) of an engine
// timestamp.
double TimeStampMs(const TVlnTimeStamp& t) {
  // Day 1 at midnight already gives 86400000, so a real date has a positive result. ReadFieldValue
  // relies on this when it treats zero and less as no value.
  const TSysTimeStamp sys = VlnTimeStampToSys(t);
  return static_cast<double>(sys.Date) * VlnMsPerDay + sys.Time;
}

// Whole milliseconds, halves to the even neighbour.
int64_t RoundHalfEven(double ms) {
  // std::nearbyint follows the rounding mode in force, so the mode is set for this one call and
  // then put back. 2.5 gives 2 and 3.5 gives 4, where std::llround would give 3 and 4.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(ms);
  std::fesetround(saved);
  return static_cast<int64_t>(rounded);
}

// Closes the link table cursor on every way out of a scope, also when an engine call in between
// raises. A handle of zero or less comes from a failed open and is left alone. Do not copy an
// instance, as both copies would close the same handle.
struct LinkCursor {
  int32_t handle;
  ~LinkCursor() {
    if (handle > 0) VlnCloseCursor(handle);
  }
};

// Reads up to the zero unit, so the buffer must hold one. The callers clear 256 units and give the
// engine a limit of 255, which leaves room for it.
std::u16string WideOf(const uint16_t* buffer) {
  std::u16string text;
  for (const uint16_t* p = buffer; *p != 0; ++p) text.push_back(static_cast<char16_t>(*p));
  return text;
}

std::vector<uint16_t> WideZ(const std::u16string& text) {
  std::vector<uint16_t> z(text.begin(), text.end());
  z.push_back(0);
  return z;
}

}  // namespace

// Field numbers count from 1 and definitions from 0. Calculated fields have numbers of zero or
// less and no definition, so they must be sorted out before this call.
TVlnFieldDef& TVlnDataSet::FieldDefOf(TField& field) { return fieldDefsVln_.Items(field.FieldNo() - 1); }

// Calculated fields are left out because they have no column in the engine record that could hold
// a blob reference.
bool TVlnDataSet::IsBlobField(const TField& field) const {
  const TFieldType type = field.DataType();
  return field.FieldNo() > 0 && (type == ftBlob || type == ftMemo || type == ftWideMemo || type == ftGraphic);
}

// While calculated fields, filters or new values are being filled in, the change stays silent.
// Otherwise the data event goes out before the field's own handler runs.
void TVlnDataSet::NotifyFieldChange(TField& field) {
  const TDataSetState state = State();
  if (state == dsCalcFields || state == dsFilter || state == dsNewValue) return;
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&field));
  if (field.OnChange) field.OnChange(field);
}

// ---- reading ----------------------------------------------------------------------------

bool TVlnDataSet::GetFieldData(TField& field, TVlnVariant& value) {
  // A calculated field has a value only in the states listed here; in others the call reports none
  // and leaves the variant untouched. Fields with a column are read in any state that has a record
  // buffer.
  if (field.FieldNo() <= 0) {
    const TDataSetState state = State();
    if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsBlockRead)
      return false;
  }
  return ReadFieldValue(field, &value, GetActiveRecordBuffer());
}

std::u16string TVlnDataSet::LinkText(int32_t column, int32_t id) {
  uint16_t text[256] = {};
  const int32_t status = VlnGetLinkText(cursor_, static_cast<int16_t>(column), id, text, 255);
  // Tested before the general error check, so that this one status shows the id itself, "(57)" for
  // id 57, instead of raising.
  if (status == kVlnStatusUnknownColumn) return u"(" + hvUtf8ToWide(std::to_string(id)) + u")";
  if (status < 0) VlnDatabaseError(Session(), "Reading Data", status);
  // The engine gives an empty text for an id whose record is gone: shown
  // like a target that cannot be reached, never as an empty link.
  if (text[0] == 0) return u"(" + hvUtf8ToWide(std::to_string(id)) + u")";
  return WideOf(text);
}

// Returns whether the field has a value and, if the caller passes a variant, fills it. A null
// pointer asks only for the answer. Without a buffer the result is false and the variant stays as
// it was.
bool TVlnDataSet::ReadFieldValue(TField& field, TVlnVariant* value, TRecordBuffer buffer) {
  if (buffer == nullptr) return false;
  if (field.FieldNo() <= 0) {
    // Calculated values lie behind the engine record in the same buffer: one has-value byte at the
    // field's offset, then the data that ReadCalcField decodes.
    const uint8_t* at = buffer + layout_.RecordSize + field.Offset();
    const bool has = at[0] != 0;
    if (has && value != nullptr) ReadCalcField(field, value, at + 1);
    return has;
  }
  TVlnFieldDef& def = FieldDefOf(field);
  const int32_t offset = def.RecordOffset;
  const int32_t size = def.RecordLength;
  const bool nullByte = def.HasNullByte();
  const int16_t level = static_cast<int16_t>(tableLevel_);
  TVlnVariant scratch;
  // Callers that only ask whether there is a value get a local variant to decode into, so the
  // cases below need no null test of their own.
  TVlnVariant& v = value != nullptr ? *value : scratch;
  switch (def.DataTypeVln()) {
    case dtString: {
      std::string text;
      const bool has = VlnGetStringField(buffer, offset, size, nullByte, level, text);
      VlnVarSetAnsiString(v, text, !has);
      return has;
    }
    case dtInteger:
    case dtAutoInc: {
      int32_t n = 0;
      const bool has = VlnGetIntegerField(buffer, offset, size, nullByte, level, n);
      VlnVarSetInt64(v, !has, n);
      return has;
    }
    case dtSmallInt: {
      int16_t n = 0;
      const bool has = VlnGetSmallIntField(buffer, offset, size, nullByte, level, n);
      VlnVarSetInt64(v, !has, n);
      return has;
    }
    case dtByte:
    case dtBoolean: {
      // Unsigned, so a stored 200 reads as 200 and not as -56. A boolean comes out as the number
      // in its byte.
      uint8_t n = 0;
      const bool has = VlnGetByteField(buffer, offset, size, nullByte, level, n);
      VlnVarSetInt64(v, !has, n);
      return has;
    }
    case dtFloat: {
      double d = 0;
      const bool has = VlnGetFloatField(buffer, offset, size, nullByte, level, d);
      VlnVarSetFloat(v, !has, ValueType::Float, d);
      return has;
    }
    case dtDate: {
      int32_t packed = 0;
      // The reader must run first because it fills the packed date. A date of zero or less counts
      // as no value even if the null byte says otherwise.
      const bool has = VlnGetIntegerField(buffer, offset, size, nullByte, level, packed) && packed > 0;
      if (has)
        VlnVarSetDate(v, VlnDateToDays(packed));
      else
        VlnVarSetNull(v);
      return has;
    }
    case dtEnum: {
      uint8_t ordinal = 0;
      // Ordinals count from 1, and 0 means that nothing was chosen. An ordinal past the end of the
      // list gives an empty text that is not null.
      const bool has = VlnGetEnumField(buffer, offset, size, nullByte, level, ordinal) && ordinal > 0;
      std::string name = has ? EnumName(def.Specification, ordinal) : std::string();
      if (def.Size() > 0 && static_cast<int32_t>(name.size()) > def.Size()) name.resize(static_cast<size_t>(def.Size()));
      VlnVarSetString(v, hvUtf8ToWide(name), !has);
      return has;
    }
    case dtLink: {
      int32_t id = 0;
      VlnGetLinkField(buffer, offset, size, nullByte, level, id);
      // The id starts at 0 and alone decides here, so the result of the reader is not needed. Only
      // an id above zero is worth asking the engine for its text.
      if (id <= 0) {
        VlnVarSetNull(v);
        return false;
      }
      std::u16string text = LinkText(def.ColumnNumber, id);
      if (text.size() > 255) text.resize(255);
      VlnVarSetString(v, text, text.empty());
      return !text.empty();
    }
    case dtRelation: {
      // The first read of a relation field in a buffer loads its pairs; later reads use the cached
      // list, including changes that are not written yet. The cut to 8192 characters affects only
      // the returned text, not the list.
      TRelations* list = GetRelations(field, buffer);
      std::u16string text = list != nullptr ? list->Text() : std::u16string();
      if (text.size() > 8192) text.resize(8192);
      VlnVarSetString(v, text, text.empty());
      return !text.empty();
    }
    case dtTime: {
      int64_t ticks = 0;
      const bool has = VlnGetTimeField(buffer, offset, size, nullByte, level, ticks);
      // Cuts the ticks down to whole milliseconds; the division drops the rest.
      if (has)
        VlnVarSetTime(v, (ticks / VlnTicksPerMs) * VlnTicksPerMs);
      else
        VlnVarSetNull(v);
      return has;
    }
    case dtDateTime: {
      TVlnTimeStamp t;
      // All three tests must hold: the reader reports a value, the date part is set, and the
      // moment lies after the platform's zero point. A time without a date is therefore null.
      const bool has = VlnGetTimeStampField(buffer, offset, size, nullByte, level, t) && t.Date > 0 && TimeStampMs(t) > 0;
      if (has)
        VlnVarSetTimeStamp(v, t);
      else
        VlnVarSetNull(v);
      return has;
    }
    case dtWideString: {
      std::u16string text;
      const bool has = VlnGetWideStringField(buffer, offset, size, nullByte, level, text);
      if (def.Size() > 0 && static_cast<int32_t>(text.size()) > def.Size()) text.resize(static_cast<size_t>(def.Size()));
      VlnVarSetString(v, text, !has);
      return has;
    }
    case dtLargeInt: {
      int64_t n = 0;
      const bool has = VlnGetInt64Field(buffer, offset, size, nullByte, level, n);
      VlnVarSetInt64(v, !has, n);
      return has;
    }
    case dtGuid: {
      TGuidBytes guid{};
      const bool has = VlnGetGuidField(buffer, offset, size, nullByte, level, guid);
      VlnVarSetString(v, hvAsciiToWide(VlnGuidToText(guid)), !has);
      return has;
    }
    case dtMemo:
    case dtWideMemo:
    case dtBlob: {
      bool has;
      // A blob changed in this buffer is judged by its cached bytes, since the reference in the
      // record still describes the stored one. An unchanged blob needs only its reference:
      // anything but 0 means there is content.
      if (IsBlobModified(field, buffer)) {
        has = !GetBlobBytes(field, buffer).empty();
      } else {
        int32_t reference = 0;
        has = VlnGetIntegerField(buffer, offset, size, nullByte, level, reference) && reference != 0;
      }
      // Returns before the bytes are fetched, so asking only whether a blob has content does not
      // load an unchanged one.
      if (!has || value == nullptr) {
        VlnVarSetNull(v);
        return has;
      }
      const std::vector<uint8_t>& bytes = GetBlobBytes(field, buffer);
      const TVlnDataType type = def.DataTypeVln();
      if (type == dtMemo) {
        VlnVarSetAnsiString(v, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
      } else if (type == dtWideMemo) {
        // Two bytes make one character, low byte first. An odd last byte is dropped: 5 bytes give
        // 2 characters.
        std::u16string text(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(ThvMemory::ReadWord(bytes.data(), 2 * i));
        VlnVarSetString(v, text, false);
      } else {
        VlnVarSetBytes(v, bytes.data(), static_cast<int32_t>(bytes.size()), false);
      }
      return has;
    }
    default:
      VlnVarSetNull(v);
      return false;
  }
}

// Calculated fields hold their value behind the has-value byte in the
// field's own form: text zero-terminated, numbers little-endian.
void TVlnDataSet::ReadCalcField(TField& field, TVlnVariant* value, const uint8_t* at) {
  switch (field.DataType()) {
    case ftString:
    case ftGuid:
      // Relies on the closing zero that WriteCalcField leaves by clearing the area and copying at
      // most one byte less than its size.
      VlnVarSetAnsiString(*value, reinterpret_cast<const char*>(at), false);
      break;
    case ftWideString: {
      std::u16string text;
      for (size_t i = 0; ThvMemory::ReadWord(at, 2 * i) != 0 && static_cast<int32_t>(i) < field.Size(); ++i)
        text.push_back(static_cast<char16_t>(ThvMemory::ReadWord(at, 2 * i)));
      VlnVarSetString(*value, text, false);
      break;
    }
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      VlnVarSetInt64(*value, false, static_cast<int16_t>(ThvMemory::ReadWord(at, 0)));
      break;
    case ftInteger:
    case ftAutoInc:
      VlnVarSetInt64(*value, false, ThvMemory::ReadInteger(at, 0));
      break;
    case ftDate:
      VlnVarSetDate(*value, ThvMemory::ReadInteger(at, 0));
      break;
    case ftTime:
      // The record keeps milliseconds, which fit 32 bits as a day has 86400000 of them; the
      // variant wants ticks.
      VlnVarSetTime(*value, static_cast<int64_t>(ThvMemory::ReadInteger(at, 0)) * VlnTicksPerMs);
      break;
    case ftLargeint:
      VlnVarSetInt64(*value, false, ThvMemory::ReadInt64(at, 0));
      break;
    case ftDateTime: {
      // Days and time of day share one number. 176400000 divided by 86400000 gives day 2, with
      // 3600000 left, which is one o'clock.
      const int64_t ms = ThvMemory::ReadInt64(at, 0);
      TVlnTimeStamp t;
      VlnSetTimeStamp(VlnDaysToDate(static_cast<int32_t>(ms / VlnMsPerDay)), static_cast<int32_t>(ms % VlnMsPerDay), t);
      VlnVarSetTimeStamp(*value, t);
      break;
    }
    default:
      VlnVarSetFloat(*value, false, ValueType::Float, ThvMemory::ReadDouble(at, 0));
      break;
  }
}

void TVlnDataSet::WriteCalcField(TField& field, const TVlnVariant* value, uint8_t* at) {
  const int32_t size = field.DataSize();
  // Clearing the whole area first ends shorter texts with zeros and leaves no rest of a longer
  // earlier value. A null value needs nothing more, as the caller has already set the has-value
  // byte to 0.
  std::fill(at, at + size, 0);
  if (IsNullValue(value)) return;
  switch (field.DataType()) {
    case ftString:
    case ftGuid: {
      const std::string text = hvWideToAnsi(VariantText(*value));
      // One byte less than the area, so the last byte stays zero and ReadCalcField finds the end
      // of a text that was cut.
      std::memcpy(at, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(size - 1)));
      break;
    }
    case ftWideString: {
      const std::u16string text = VariantText(*value);
      for (size_t i = 0; i < text.size() && static_cast<int32_t>(i) < field.Size(); ++i)
        ThvMemory::WriteWord(at, 2 * i, text[i]);
      break;
    }
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      ThvMemory::WriteWord(at, 0, static_cast<uint16_t>(VariantInteger(*value)));
      break;
    case ftInteger:
    case ftAutoInc:
      ThvMemory::WriteInteger(at, 0, static_cast<int32_t>(VariantInteger(*value)));
      break;
    case ftDate:
      // A date variant carries its day number directly. Other types go through VariantInteger and
      // must already be a count of days, just as plain numbers for a time field below count
      // milliseconds.
      ThvMemory::WriteInteger(at, 0, value->VType == ValueType::Date ? static_cast<int32_t>(value->Num)
                                                                     : static_cast<int32_t>(VariantInteger(*value)));
      break;
    case ftTime:
      ThvMemory::WriteInteger(at, 0, value->VType == ValueType::Time ? static_cast<int32_t>(value->Num / VlnTicksPerMs)
                                                                     : static_cast<int32_t>(VariantInteger(*value)));
      break;
    case ftLargeint:
      ThvMemory::WriteInt64(at, 0, VariantInteger(*value));
      break;
    case ftDateTime: {
      const TVlnTimeStamp t = VlnVarToTimeStamp(*value);
      // The reverse of the split in ReadCalcField: day number times the milliseconds of a day,
      // plus the time of day.
      ThvMemory::WriteInt64(at, 0, static_cast<int64_t>(VlnDateToDays(t.Date)) * VlnMsPerDay + t.Time);
      break;
    }
    default:
      ThvMemory::WriteDouble(at, 0, VariantFloat(*value));
      break;
  }
}

// ---- writing ----------------------------------------------------------------------------

void TVlnDataSet::SetFieldData(TField& field, const TVlnVariant& value) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields && state != dsFilter &&
      state != dsNewValue && state != dsInternalCalc)
    DatabaseError(kNotEditing);
  const TVlnVariant* source = IsNullValue(&value) ? nullptr : &value;
  // Calculated fields take a shorter way: they are written behind the engine record and return
  // before the check for required fields and the error handler below.
  if (field.FieldNo() <= 0) {
    TRecordBuffer buffer = GetActiveRecordBuffer();
    if (buffer == nullptr) DatabaseError(kNotEditing);
    uint8_t* at = buffer + layout_.RecordSize + field.Offset();
    at[0] = source != nullptr ? 1 : 0;
    WriteCalcField(field, source, at + 1);
    return;
  }
  // While calculated fields are being worked out, only those may be written. A field with a column
  // would change the record itself.
  if (state == dsCalcFields) DatabaseError(kNotEditing);
  // Stands outside the try block, so OnWriteFieldError does not get to see an empty required
  // field.
  if (field.Required && source == nullptr) DatabaseErrorFmt("Feld '%s' darf nicht leer sein", field.FieldName().c_str());
  try {
    WriteFieldValue(field, source);
  } catch (const EAbort&) {
    // An abort is already a silent way out and must not be offered to the handler as a write
    // error.
    throw;
  } catch (const std::exception& error) {
    if (!OnWriteFieldError) throw;
    // Starts as daFail, so a handler that decides nothing lets the error through. daAbort replaces
    // it with a silent abort; after other actions the call ends normally, without trying the write
    // again.
    TDataAction action = daFail;
    OnWriteFieldError(*this, field, action, error);
    if (action == daFail) throw;
    if (action == daAbort) Abort();
  }
}

// Encodes one value into the active record buffer, with a null pointer standing for null.
// Conversions run before the engine's writer is called, so a value that raises leaves the bytes of
// the column as they were. Relation and memo fields do not touch the record here; their values go
// into caches beside it.
void TVlnDataSet::WriteFieldValue(TField& field, const TVlnVariant* value) {
  TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) DatabaseError(kNotEditing);
  TVlnFieldDef& def = FieldDefOf(field);
  const int32_t offset = def.RecordOffset;
  const int32_t size = def.RecordLength;
  const bool nullByte = def.HasNullByte();
  const int16_t level = static_cast<int16_t>(tableLevel_);
  const bool isNull = value == nullptr;
  switch (def.DataTypeVln()) {
    case dtString:
      VlnPutStringField(buffer, offset, size, nullByte, level, isNull ? std::string() : hvWideToAnsi(VariantText(*value)),
                        isNull);
      break;
    case dtInteger:
    case dtAutoInc:
      VlnPutIntegerField(buffer, offset, size, nullByte, level,
                         isNull ? 0 : static_cast<int32_t>(InRange(VariantInteger(*value), INT32_MIN, INT32_MAX, field)),
                         isNull);
      break;
    case dtSmallInt:
      VlnPutSmallIntField(buffer, offset, size, nullByte, level,
                          isNull ? 0 : static_cast<int16_t>(InRange(VariantInteger(*value), INT16_MIN, INT16_MAX, field)),
                          isNull);
      break;
    case dtByte:
    case dtBoolean:
      // The low byte of the value, as the platform's 16-bit field stores it.
      VlnPutByteField(buffer, offset, size, nullByte, level,
                      isNull ? 0 : static_cast<uint8_t>(VariantInteger(*value) & 0xFF), isNull);
      break;
    case dtFloat:
      VlnPutFloatField(buffer, offset, size, nullByte, level, isNull ? 0.0 : VariantFloat(*value), isNull);
      break;
    case dtLargeInt:
      VlnPutInt64Field(buffer, offset, size, nullByte, level, isNull ? 0 : VariantInteger(*value), isNull);
      break;
    case dtWideString:
      VlnPutWideStringField(buffer, offset, size, nullByte, level, isNull ? std::u16string() : VariantText(*value),
                            isNull);
      break;
    case dtDate: {
      int32_t packed = 0;
      if (!isNull) {
        if (value->VType == ValueType::Date)
          packed = VlnDaysToDate(static_cast<int32_t>(value->Num));
        else
          packed = VlnVarToTimeStamp(*value).Date;
      }
      // A packed date of 0 is stored as null, matching ReadFieldValue, which reads zero as no
      // value.
      VlnPutIntegerField(buffer, offset, size, nullByte, level, packed, isNull || packed == 0);
      break;
    }
    case dtTime: {
      int64_t ticks = 0;
      if (!isNull) {
        // A time is already in ticks, a timestamp gives only its time of day, and other types are
        // taken as a number of milliseconds.
        if (value->VType == ValueType::Time)
          ticks = value->Num;
        else if (value->VType == ValueType::TimeStamp)
          ticks = static_cast<int64_t>(VlnVarToTimeStamp(*value).Time) * VlnTicksPerMs;
        else
          ticks = VariantInteger(*value) * VlnTicksPerMs;
        int64_t unit;
        // The precision of the column sets the unit to round to: 2 for minutes, 3 for seconds, 4
        // for milliseconds.
        switch (def.Precision()) {
          case 2: unit = VlnTicksPerMinute; break;
          case 3: unit = VlnTicksPerSecond; break;
          case 4: unit = VlnTicksPerMs; break;
          default: DatabaseError("This precision is not allowed for a VorlaneDB time field");
        }
        // Folds the value into one day. The second modulo handles negative values, as % keeps the
        // sign: minus one hour becomes 23:00.
        ticks = ((ticks % VlnTicksPerDay) + VlnTicksPerDay) % VlnTicksPerDay;
        // Rounds to the nearest unit, halves upwards, so 10:15:30.500 becomes 10:15:31 in seconds.
        // The last modulo catches a carry past midnight: 23:59:30 in minutes becomes 00:00.
        ticks = (ticks + unit / 2) / unit * unit % VlnTicksPerDay;
      }
      VlnPutTimeField(buffer, offset, size, nullByte, level, ticks, isNull);
      break;
    }
    case dtDateTime: {
      TVlnTimeStamp t;
      if (!isNull) {
        if (value->VType == ValueType::Float) {
          // Platform milliseconds: whole milliseconds, halves to even.
          const int64_t ms = RoundHalfEven(VlnVarAsFloat(*value));
          // The count must be positive, since the reader treats a timestamp of zero or less as no
          // value.
          if (ms <= 0) throw EConvertError("Ungültiger Zeitstempel");
          TSysTimeStamp sys;
          sys.Date = static_cast<int32_t>(ms / VlnMsPerDay);
          sys.Time = static_cast<int32_t>(ms % VlnMsPerDay);
          t = VlnTimeStampFromSys(sys, false);
        } else if (value->VType == ValueType::Date) {
          t.Date = VlnDaysToDate(static_cast<int32_t>(value->Num));
        } else {
          t = VlnVarToTimeStamp(*value);
        }
      }
      VlnPutTimeStampField(buffer, offset, size, nullByte, level, t, isNull);
      break;
    }
    case dtGuid: {
      TGuidBytes guid{};
      const std::u16string text = isNull ? std::u16string() : VariantText(*value);
      if (!text.empty()) guid = VlnTextToGuid(text);
      VlnPutGuidField(buffer, offset, size, nullByte, level, guid, text.empty());
      break;
    }
    case dtEnum: {
      const std::u16string text = isNull ? std::u16string() : VariantText(*value);
      // Empty text clears the field. It is stored as ordinal 0 with the null flag, which
      // ReadFieldValue reads as nothing chosen.
      if (text.empty()) {
        VlnPutByteField(buffer, offset, size, nullByte, level, 0, true);
        break;
      }
      const std::string name = hvWideToAnsi(text);
      const int32_t ordinal = VlnGetEnumOrdinal(cursor_, def.ColumnNumber, name.c_str());
      // The record has one byte for the ordinal, and 0 is taken for null, so only 1 to 255 can be
      // stored.
      if (ordinal <= 0 || ordinal > 255)
        DatabaseErrorFmt("'%s' ist kein gültiger Aufzählungswert für dieses Feld", hvWideToUtf8(text).c_str());
      VlnPutByteField(buffer, offset, size, nullByte, level, static_cast<uint8_t>(ordinal), false);
      break;
    }
    case dtLink:
      WriteLink(field, def, value, buffer);
      break;
    case dtRelation:
      // Changes only the cached list of this buffer. The pairs reach the engine later, through
      // WriteRelations.
      WriteRelationText(field, value, buffer);
      break;
    case dtMemo:
    case dtWideMemo: {
      // A text given to a memo field goes into the blob cache like a stream
      // would write it.
      const std::u16string text = isNull ? std::u16string() : VariantText(*value);
      std::vector<uint8_t> bytes;
      if (def.DataTypeVln() == dtMemo) {
        const std::string ansi = hvWideToAnsi(text);
        bytes.assign(ansi.begin(), ansi.end());
      } else {
        bytes.resize(text.size() * 2);
        for (size_t i = 0; i < text.size(); ++i) ThvMemory::WriteWord(bytes.data(), 2 * i, text[i]);
      }
      StoreBlob(field, buffer, bytes);
      SetBlobChanged(field, buffer);
      break;
    }
    default:
      // Blobs go through streams; a column the engine type of which is
      // unknown is never written.
      break;
  }
}

// ---- links ------------------------------------------------------------------------------

int32_t TVlnDataSet::ResolveLinkText(TField& field, const std::u16string& text) {
  TVlnFieldDef& def = FieldDefOf(field);
  int16_t match = 0;
  const std::vector<uint16_t> key = WideZ(text);
  const int32_t found = VlnFindLinkTarget(cursor_, def.ColumnNumber, key.data(), &match);
  // Finding no target is not an error yet: the id becomes 0 and the decision is left to the
  // handler below. Other negative statuses raise.
  if (found < 0 && found != kVlnStatusNoRecord) VlnDatabaseError(Session(), "Suche verknüpften Datensatz", found);
  int32_t id = found < 0 ? 0 : found;
  if (match < 2 || ResolveAllLinks) {
    // Starts as true, so a text that reaches this point is refused unless a handler clears it.
    // That happens for a match below 2, and for every text when ResolveAllLinks is set.
    bool cancel = true;
    if (OnResolveLink) OnResolveLink(*this, field.FieldNo(), text, id, cancel);
    if (cancel)
      throw EConvertError("\"" + hvWideToUtf8(text) + "\" ist kein gültiger Wert für das Feld \"" + field.FieldName() +
                          "\"");
  }
  return id;
}

void TVlnDataSet::WriteLink(TField& field, TVlnFieldDef& def, const TVlnVariant* value, TRecordBuffer buffer) {
  const std::u16string text = value == nullptr ? std::u16string() : VariantText(*value);
  // Empty text skips the search and clears the link. An id of 0, whether from here or from a
  // resolved text, is stored as null.
  const int32_t id = text.empty() ? 0 : ResolveLinkText(field, text);
  VlnPutLinkField(buffer, def.RecordOffset, def.RecordLength, def.HasNullByte(), static_cast<int16_t>(tableLevel_), id,
                  id == 0);
}

int32_t TVlnDataSet::GetLinkId(TField& field) {
  // The field number is tested first because FieldDefOf has no definition for calculated fields.
  // Other column types raise, while a missing buffer gives 0, the same as an empty link.
  if (field.FieldNo() <= 0 || FieldDefOf(field).DataTypeVln() != dtLink)
    DatabaseErrorFmt("Feld %s ist kein Link-Feld", field.FieldName().c_str());
  TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return 0;
  TVlnFieldDef& def = FieldDefOf(field);
  int32_t id = 0;
  VlnGetLinkField(buffer, def.RecordOffset, def.RecordLength, def.HasNullByte(), static_cast<int16_t>(tableLevel_), id);
  return id;
}

void TVlnDataSet::SetLinkId(TField& field, int32_t id) {
  if (field.FieldNo() <= 0 || FieldDefOf(field).DataTypeVln() != dtLink)
    DatabaseErrorFmt("Feld %s ist kein Link-Feld", field.FieldName().c_str());
  const TDataSetState state = State();
  // Fewer states than SetFieldData allows: links are not set by id during calculation, filtering
  // or new values. The id is stored as given, without a search for its target, and the method
  // itself marks the record modified and announces the change.
  if (state != dsEdit && state != dsInsert && state != dsSetKey) DatabaseError(kNotEditing);
  TRecordBuffer buffer = GetActiveRecordBuffer();
  TVlnFieldDef& def = FieldDefOf(field);
  VlnPutLinkField(buffer, def.RecordOffset, def.RecordLength, def.HasNullByte(), static_cast<int16_t>(tableLevel_), id,
                  false);
  SetModified(true);
  NotifyFieldChange(field);
}

// The record's own number is its auto-increment column. The search runs from the end, so the last
// such column counts if there are several. The result is 0 without a buffer or without such a
// column.
int32_t TVlnDataSet::GetRecordId(TRecordBuffer buffer) {
  if (buffer == nullptr) return 0;
  for (int i = fieldDefsVln_.Count() - 1; i >= 0; --i) {
    TVlnFieldDef& def = fieldDefsVln_.Items(i);
    if (def.Def().DataType != ftAutoInc) continue;
    int32_t id = 0;
    VlnGetIntegerField(buffer, def.RecordOffset, def.RecordLength, def.HasNullByte(),
                       static_cast<int16_t>(tableLevel_), id);
    return id;
  }
  return 0;
}

// ---- relations --------------------------------------------------------------------------

TRelations* TVlnDataSet::GetRelations(TField& field, TRecordBuffer buffer) {
  if (buffer == nullptr || field.FieldNo() <= 0) return nullptr;
  // The buffer holds only the number of a slot in relationCaches_, negative while it has none. The
  // lists themselves live in the data set and are made when a relation is first asked for.
  int32_t slot = layout_.RelationSlot(buffer);
  if (slot < 0) {
    auto free = std::find_if(relationCaches_.begin(), relationCaches_.end(), [](const auto& s) { return s.empty(); });
    if (free == relationCaches_.end()) {
      // Grows by 100 slots and takes the first new one: from 100 slots to 200, the slot is number
      // 100.
      relationCaches_.resize(relationCaches_.size() + 100);
      free = relationCaches_.end() - 100;
    }
    slot = static_cast<int32_t>(free - relationCaches_.begin());
    layout_.SetRelationSlot(buffer, slot);
  }
  // Taken only after the growth above, because resizing may move the slots and would leave an
  // earlier reference dangling.
  auto& lists = relationCaches_[static_cast<size_t>(slot)];
  // Lengthened at once, so a slot in use is never taken for empty.
  if (lists.size() < static_cast<size_t>(field.FieldNo()) + 10) lists.resize(static_cast<size_t>(field.FieldNo()) + 10);
  // The field number is the index itself, so entry 0 stays unused. If loading gives no list the
  // entry stays null, and the next call tries again.
  auto& list = lists[static_cast<size_t>(field.FieldNo())];
  if (list == nullptr) list = LoadRelations(field, buffer);
  return list.get();
}

std::unique_ptr<TRelations> TVlnDataSet::LoadRelations(TField& field, TRecordBuffer buffer) {
  const std::string name = ToEngineText(field.FieldName());
  LinkCursor link{VlnOpenLinkTableCursor(cursor_, buffer, name.c_str())};
  // A cursor that cannot be opened gives no list instead of an error: reading then shows null, and
  // WriteRelationText raises.
  if (link.handle <= 0) return nullptr;
  auto list = std::make_unique<TRelations>();
  if (VlnFirstRecord(link.handle) > 0) {
    do {
      Check(VlnGetRecord(link.handle, scratch_.data(), 8), "Reading Data");
      // The link record is two 32-bit ids, 8 bytes in all. The one at offset 4 is the right side,
      // the record this one is joined to.
      const int32_t right = ThvMemory::ReadInteger(scratch_.data(), 4);
      uint16_t text[256] = {};
      const int32_t status = VlnGetLinkText(link.handle, 2, right, text, 255);
      TRelationEntry entry;
      entry.StoredId = right;
      // Equal ids mark a pair as unchanged; WriteRelations sends only entries whose two ids
      // differ.
      entry.NewId = right;
      // The same fallback as in LinkText: a target without a reachable text shows as its id in
      // parentheses.
      if (status == kVlnStatusUnknownColumn || (status >= 0 && text[0] == 0))
        entry.Text = u"(" + hvUtf8ToWide(std::to_string(right)) + u")";
      else if (status < 0)
        VlnDatabaseError(Session(), "Reading Data", status);
      else
        entry.Text = WideOf(text);
      list->Entries.push_back(std::move(entry));
    } while (VlnMoveBy(link.handle, 1) >= 0);
  }
  return list;
}

void TVlnDataSet::WriteRelationText(TField& field, const TVlnVariant* value, TRecordBuffer buffer) {
  // Null leaves the pairs as they are. To remove them all, an empty text has to be written: it
  // yields no items, so each entry ends with NewId 0.
  if (value == nullptr) return;
  TRelations* list = GetRelations(field, buffer);
  if (list == nullptr) DatabaseErrorFmt("Feld '%s' kann nicht geändert werden", field.FieldName().c_str());
  std::vector<std::u16string> items;
  hvSplitToList(VariantText(*value), u'/', u'"', items);
  // Every item is resolved before the list changes: an item that stays
  // unresolved raises and leaves the list as it was.
  std::vector<std::pair<int32_t, std::u16string>> resolved;
  for (const std::u16string& item : items) {
    // Empty items are skipped, so "A//B" names two targets, not three.
    if (item.empty()) continue;
    const int32_t id = ResolveLinkText(field, item);
    // The text is read back from the engine by id, so the list shows the key of the target found
    // and not what was typed.
    resolved.emplace_back(id, id > 0 ? LinkText(FieldDefOf(field).ColumnNumber, id) : std::u16string());
  }
  // Each old pair is first marked as removed, then the new targets reuse the entries in order.
  // With stored ids 5, 7, 9 and new ids 7, 8 the entries become 5 to 7, 7 to 8 and 9 to 0. Targets
  // beyond the old entries are added with StoredId -1, meaning not stored yet.
  for (TRelationEntry& entry : list->Entries) entry.NewId = 0;
  for (size_t i = 0; i < resolved.size(); ++i) {
    if (i < list->Entries.size()) {
      list->Entries[i].NewId = resolved[i].first;
      list->Entries[i].Text = resolved[i].second;
    } else {
      list->Entries.push_back({-1, resolved[i].first, resolved[i].second});
    }
  }
}

void TVlnDataSet::WriteRelations() {
  TRecordBuffer buffer = ActiveBuffer();
  const int32_t slot = layout_.RelationSlot(buffer);
  // No slot means that no relation of this record was read or changed, so there is nothing to
  // write.
  if (slot < 0 || static_cast<size_t>(slot) >= relationCaches_.size()) return;
  auto& lists = relationCaches_[static_cast<size_t>(slot)];
  // The left side of each pair is the record's own number, read from the buffer, so a new record
  // must have received its number before this runs.
  const int32_t left = GetRecordId(buffer);
  for (int i = 0; i < FieldCount(); ++i) {
    TField& field = *Fields()[i];
    // The lists reach only some way past the highest field number asked for, so a later field may
    // lie beyond their end. Such a field was not loaded and has no changes.
    if (field.FieldNo() <= 0 || static_cast<size_t>(field.FieldNo()) >= lists.size()) continue;
    if (FieldDefOf(field).DataTypeVln() != dtRelation) continue;
    TRelations* list = lists[static_cast<size_t>(field.FieldNo())].get();
    if (list == nullptr) continue;
    const std::string name = ToEngineText(field.FieldName());
    LinkCursor link{VlnOpenLinkTableCursor(cursor_, buffer, name.c_str())};
    // Unlike in LoadRelations, the handle goes through the error check, since changes are waiting
    // that would otherwise be lost silently.
    Check(link.handle, "Writing relations");
    for (const TRelationEntry& entry : list->Entries) {
      // Unchanged pairs cost no engine call. The others go out as old and new id, with 0 as the
      // new id for a removed pair and -1 as the old id for an added one.
      if (entry.StoredId == entry.NewId) continue;
      Check(VlnSetLinkPair(link.handle, left, entry.StoredId, entry.NewId), "Writing relations");
    }
  }
}
