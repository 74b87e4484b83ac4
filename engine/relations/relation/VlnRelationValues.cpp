// Field access of the abstract relation through value records, field copies
// between layouts, the auto-number column, enumeration names and the block
// references of memo and blob fields.  Column numbers outside 1..count read
// nothing and write nothing.
#include <cmath>
#include <cstring>
#include <exception>

#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnNumberText.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace {

// The codes are positive here and in ReportError, but the methods return them negated, so a
// refused NULL is reported as 47 and returned as -47.
constexpr int kErrNotOffered = 14;
constexpr int kErrNullNotAllowed = 47;
constexpr int kErrUnknownEnumName = 50;
constexpr int kErrConversion = 55;

// The flag is the last byte of a nullable field, and 0 there means NULL. A four-byte integer with
// a flag has Size 5, so its flag is at Offset + 4. A field without the flag byte cannot be NULL.
bool FieldIsNull(const uint8_t* record, const TVlnColumnDef& def) {
  return def.IsNullable() && record[def.Offset + def.Size - 1] == 0;
}

}  // namespace

void TVlnRelation::GetFieldVariant(const uint8_t* record, int column, TVlnVariant& value) {
  TVlnColumnDef* def = ColumnDef(column);
  if (!def) return;
  VlnFieldToVariant(record, def->ColumnType, def->Offset, def->Size, def->IsNullable(), GetLevel(), value);
}

// The bytes are copied even when the field is NULL, so false does not imply an empty vector. Only
// an unknown column, or one without data bytes, leaves it empty.
bool TVlnRelation::GetFieldBytes(const uint8_t* record, int column, std::vector<uint8_t>& bytes) {
  bytes.clear();
  TVlnColumnDef* def = ColumnDef(column);
  if (!def) return false;
  const int32_t size = def->DataSize();
  if (size > 0) bytes.assign(record + def->Offset, record + def->Offset + size);
  return !FieldIsNull(record, *def);
}

int16_t TVlnRelation::SetFieldVariant(uint8_t* record, int column, const TVlnVariant& value) {
  TVlnColumnDef* def = ColumnDef(column);
  if (!def) return 0;
  const int type = def->ColumnType;
  const bool isNull = VlnVarIsNull(value);
  // NULL is checked before the type, so a memo or blob column, which otherwise ignores the value,
  // also refuses an undeclared NULL.
  if (isNull && !def->IsNullDeclared()) {
    ReportError(kErrNullNotAllowed, def->Name);
    return -kErrNullNotAllowed;
  }
  auto write = [&](const TVlnVariant& v) -> int16_t {
    // A GUID text that does not parse is a failed conversion like any other
    // text the column cannot take, never an escaping exception.
    try {
      return VlnVariantToField(record, type, def->Offset, def->Size, def->IsNullable(), GetLevel(), v);
    } catch (const std::exception&) {
      ReportError(kErrConversion, VlnVarToStr(v) + " -> " + VlnColumnTypeName(type));
      return -kErrConversion;
    }
  };
  switch (type) {
    case kTypeMemo:
    case kTypeBlob:
    case kTypeWideMemo:
      return 0;
    // The record is not passed on, because the text of a relation column becomes entries in
    // another table. NULL is treated as an empty text.
    case kTypeRelation:
      if (isNull) return SetRelationColumnText(column, std::u16string());
      return SetRelationColumnText(column, value.VType == ValueType::String ? value.Str : hvAnsiToWide(VlnVarToStr(value)));
    case kTypeLink:
      if (isNull || value.VType == ValueType::Integer) return write(value);
      // A real is first turned into a whole number within integer limits, so 41.6 is stored as
      // link 42.
      if (value.VType == ValueType::Float) {
        TVlnVariant whole;
        VlnVarSetInt64(whole, false, VlnFloatToIntClamped(VlnVarAsFloat(value)));
        return write(whole);
      }
      if (value.VType == ValueType::String) {
        // A negative result is an error status and leaves the field unchanged. Zero is a valid
        // result, the empty link, and is stored. The lookup may append a record to the linked
        // table.
        const int32_t autoNumber = LinkIdFromText(column, value.Str);
        if (autoNumber < 0) return static_cast<int16_t>(autoNumber);
        PutLinkOf(record, column, autoNumber, false);
        return 0;
      }
      return -kErrNotOffered;
    default:
      break;
  }
  // A value that already has the column's value type is written directly; only the others need a
  // conversion, and enumeration names are resolved here without the solver.
  const uint16_t valueType = VlnValueTypeOfCode(type);
  if (isNull || value.VType == valueType) return write(value);
  if (type == kTypeEnum && value.VType == ValueType::String) {
    const int ordinal = EnumOrdinal(column, hvWideToAnsi(value.Str));
    // Ordinals start at 1, so 0 can stand for an unknown name. The status is returned without
    // recording an error.
    if (ordinal == 0) return -kErrUnknownEnumName;
    TVlnVariant number;
    VlnVarSetInt64(number, false, ordinal);
    return write(number);
  }
  TVlnSolver* solver = Services() ? Services()->Solver() : nullptr;
  if (!solver) return -kErrNotOffered;
  TVlnVariant converted;
  const int status = solver->ConvertValue(converted, value, valueType, def->IsNullDeclared());
  // The solver's own status is passed on and the field keeps its content.
  if (status < 0) return static_cast<int16_t>(status);
  return write(converted);
}

// Returns 0 on every path, also for an unknown column or a text that cannot be converted, so a
// caller cannot tell from the result whether anything was written.
int16_t TVlnRelation::AssignField(const uint8_t* source, const TVlnColumnDef& sourceDef, int16_t sourceLevel,
                                  uint8_t* target, int column) {
  TVlnColumnDef* def = ColumnDef(column);
  if (!def) return 0;
  // DataSize is compared rather than Size, so two columns that differ only in the flag byte still
  // take the direct copy. The flag is then handled separately.
  if (def->ColumnType == sourceDef.ColumnType && def->DataSize() == sourceDef.DataSize()) {
    const int32_t size = def->DataSize();
    // memmove allows source and target to overlap, as they may when both fields lie in one record.
    if (size > 0) std::memmove(target + def->Offset, source + sourceDef.Offset, static_cast<size_t>(size));
    if (def->IsNullable()) {
      // A source without a flag byte always holds a value, so the target's flag becomes 1.
      target[def->Offset + def->Size - 1] =
          sourceDef.IsNullable() ? source[sourceDef.Offset + sourceDef.Size - 1] : uint8_t{1};
    }
    return 0;
  }
  TVlnVariant value;
  // The source is read with its own level and the target written with this relation's, since the
  // two layouts may differ in level.
  VlnFieldToVariant(source, sourceDef.ColumnType, sourceDef.Offset, sourceDef.Size, sourceDef.IsNullable(),
                    sourceLevel, value);
  try {
    VlnVariantToField(target, def->ColumnType, def->Offset, def->Size, def->IsNullable(), GetLevel(), value);
  } catch (const std::exception&) {
    // A text that is no GUID leaves the target as it was.
  }
  return 0;
}

// Without an auto-number column the result is -1 and the value INT32_MIN. Otherwise it is 4 even
// for a NULL number, because the outcome of GetIntegerOf is not passed on.
int TVlnRelation::GetIdValue(const uint8_t* record, int32_t& value) {
  if (!HasIdColumn() || !ColumnDef(IdColumn)) {
    value = INT32_MIN;
    return -1;
  }
  GetIntegerOf(record, IdColumn, value);
  return 4;
}

int TVlnRelation::PutIdValue(uint8_t* record, int32_t value) {
  if (!HasIdColumn() || !ColumnDef(IdColumn)) return -1;
  // Numbers start at 1, so 0 and negative values are stored as NULL.
  PutIntegerOf(record, IdColumn, value, value < 1);
  return 0;
}

void TVlnRelation::EnumValueName(int column, int ordinal, std::string& text) {
  text.clear();
  TVlnColumnDef* def = ColumnDef(column);
  if (!def || def->ColumnType != kTypeEnum) return;
  const auto& names = static_cast<TVlnEnumColumnDef*>(def)->Values;
  // Ordinal 1 is names[0], so with three names ordinal 3 reads names[2], while 0 and 4 leave the
  // text empty.
  if (ordinal >= 1 && ordinal <= static_cast<int>(names.size())) text = names[static_cast<size_t>(ordinal - 1)];
}

int TVlnRelation::EnumOrdinal(int column, const std::string& text) {
  TVlnColumnDef* def = ColumnDef(column);
  if (!def || def->ColumnType != kTypeEnum) return 0;
  return static_cast<TVlnEnumColumnDef*>(def)->OrdinalOf(text);
}

bool TVlnRelation::GetColumnInfo(int column, TVlnFieldSpec& spec) {
  TVlnColumnDef* def = ColumnDef(column);
  if (!def) return false;
  VlnFillColumnInfo(static_cast<int16_t>(column), *def, GetLevel(), spec);
  return true;
}

// The reference starts at 0 so that a column without one counts as having no block. Sizes and tags
// are asked for any reference other than 0, whereas the readers below need one above 0: a
// reference of -2 has a size but no readable content.
int32_t TVlnRelation::GetBlobInfo(const uint8_t* record, int column) {
  int32_t reference = 0;
  GetBlockRef(record, column, reference);
  return reference != 0 ? GetBlobSize(column, reference) : 0;
}

uint16_t TVlnRelation::GetBlobFormatTagOf(const uint8_t* record, int column) {
  int32_t reference = 0;
  GetBlockRef(record, column, reference);
  return reference != 0 ? GetBlobFormatTag(column, reference) : uint16_t{0};
}

int32_t TVlnRelation::FieldMemoSize(const uint8_t* record, int column) {
  int32_t reference = 0;
  GetBlockRef(record, column, reference);
  // Unlike the blob size, this also passes on a reference of 0, so GetMemoSize has to answer for
  // it.
  return GetMemoSize(column, reference);
}

int16_t TVlnRelation::ReadBlobOf(const uint8_t* record, int column, std::vector<uint8_t>& data) {
  data.clear();
  int32_t reference = 0;
  GetBlockRef(record, column, reference);
  // Status 0 with empty data means that there was nothing to read; it is not told apart from a
  // reader that itself returns 0.
  return reference > 0 ? ReadBlobData(column, reference, data) : int16_t{0};
}

int16_t TVlnRelation::ReadWideMemo(const uint8_t* record, int column, std::u16string& text) {
  text.clear();
  int32_t reference = 0;
  GetBlockRef(record, column, reference);
  return reference > 0 ? ReadWideMemoText(column, reference, text) : int16_t{0};
}

int16_t TVlnRelation::ReadMemo(const uint8_t* record, int column, std::string& text, int32_t maxLength,
                               bool lineEndsAsBlanks) {
  text.clear();
  int32_t reference = 0;
  GetBlockRef(record, column, reference);
  // The length limit and the line-end option reach only ReadMemoText, so they have no effect when
  // there is no block.
  return reference > 0 ? ReadMemoText(column, reference, maxLength, lineEndsAsBlanks, text) : int16_t{0};
}
