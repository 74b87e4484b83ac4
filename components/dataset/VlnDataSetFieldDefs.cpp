// Field definitions, type tables and definition texts (see
// VlnDataSetFieldDefs.h).
#include "components/dataset/VlnDataSetFieldDefs.h"

#include <algorithm>
#include <cctype>

#include "components/dataset/VlnKeyLengthText.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvTokens.h"

namespace {

// Rows are found in two ways: by position, where the data type itself is the index, and by
// scanning for an engine code. A new data type therefore needs its row at the position of its enum
// value, or each type from there on gets its neighbour's codes. An engine code of -1 means the
// engine has no such type.
struct TypeRow {
  TVlnDataType type;
  int engine;
  TFieldType field;
};

// The data types with their engine code and field type, in data-type order.
constexpr TypeRow kTypes[] = {
    {dtUnknown, -1, ftUnknown},    {dtString, 1, ftString},       {dtInteger, 16, ftInteger},
    {dtSmallInt, 2, ftSmallint},   {dtFloat, 3, ftFloat},         {dtByte, 4, ftSmallint},
    {dtBoolean, 5, ftBoolean},     {dtDate, 6, ftDate},           {dtMemo, 7, ftMemo},
    {dtEnum, 8, ftString},         {dtAutoInc, 9, ftAutoInc},     {dtLink, 10, ftString},
    {dtBlob, 11, ftBlob},          {dtTime, 13, ftTime},          {dtRelation, 12, ftString},
    {dtDateTime, 17, ftDateTime},  {dtWideString, 18, ftWideString}, {dtWideMemo, 19, ftBlob},
    {dtLargeInt, 20, ftLargeint},  {dtGuid, 21, ftGuid},
};

// Cuts at the first zero byte, or takes the whole length when the field is filled to its last
// byte, so a text without a terminator does not run into the next field.
std::string FixedText(const uint8_t* record, size_t offset, size_t length) {
  const char* start = reinterpret_cast<const char*>(record + offset);
  return std::string(start, std::find(start, start + length, '\0'));
}

}  // namespace

TVlnDataType VlnEngineTypeToDataType(int engineType) {
  // A one-character column reads as a string of one character; the
  // engine's column record reports it as a string already.
  if (engineType == 0) return dtString;
  // A scan, because engine codes do not follow the data-type order: code 13 (dtTime) stands before
  // code 12 (dtRelation). A code without a row, such as 14, falls through to dtUnknown.
  for (const TypeRow& row : kTypes)
    if (row.engine == engineType) return row.type;
  return dtUnknown;
}

int VlnDataTypeToEngineType(TVlnDataType type) { return type <= dtGuid ? kTypes[type].engine : -1; }

// Several data types share a field type: dtEnum, dtLink and dtRelation all give ftString, dtByte
// and dtSmallInt both ftSmallint. The way back through VlnFieldTypeToDataType therefore loses the
// difference, which is why the wrapper stores its own data type.
TFieldType VlnDataTypeToFieldType(TVlnDataType type) { return type <= dtGuid ? kTypes[type].field : ftUnknown; }

// Not the exact inverse of the table: ftString gives dtString even if the column was a dtEnum, and
// ftBlob gives dtBlob although dtWideMemo is also shown as ftBlob.
TVlnDataType VlnFieldTypeToDataType(TFieldType type) {
  switch (type) {
    case ftString: return dtString;
    case ftInteger: case ftWord: return dtInteger;
    case ftSmallint: return dtSmallInt;
    case ftFloat: case ftCurrency: return dtFloat;
    case ftBoolean: return dtBoolean;
    case ftDate: return dtDate;
    case ftMemo: return dtMemo;
    case ftAutoInc: return dtAutoInc;
    case ftBlob: case ftGraphic: return dtBlob;
    case ftTime: return dtTime;
    case ftDateTime: return dtDateTime;
    case ftWideString: return dtWideString;
    case ftWideMemo: return dtWideMemo;
    case ftLargeint: return dtLargeInt;
    case ftGuid: return dtGuid;
    default: return dtUnknown;
  }
}

// ---- TVlnFieldDef ------------------------------------------------------------------

TFieldDef& TVlnFieldDef::Def() const {
  if (def_ == nullptr) DatabaseError("FieldDef does not exist.");
  return *def_;
}

TVlnDataType TVlnFieldDef::DataTypeVln() {
  const TFieldType actual = Def().DataType;
  // Compares field types, not data types, so a dtEnum over an ftString definition stays dtEnum.
  // Only when the plain definition was changed, say to ftInteger, is the stored type replaced,
  // here by dtInteger.
  if (VlnDataTypeToFieldType(dataType_) != actual) dataType_ = VlnFieldTypeToDataType(actual);
  return dataType_;
}

void TVlnFieldDef::SetDataTypeVln(TVlnDataType type) {
  dataType_ = type;
  // Both sides are set together; otherwise the next DataTypeVln would see a mismatch and derive
  // the type from the old field type.
  Def().DataType = VlnDataTypeToFieldType(type);
}

TVlnFieldDefView TVlnFieldDef::View() {
  TVlnFieldDefView view;
  view.Name = hvUtf8ToWide(Name());
  view.DataTypeVln = DataTypeVln();
  view.Size = Size();
  view.Required = Required();
  view.Specification = hvUtf8ToWide(Specification);
  view.CalcExpression = hvUtf8ToWide(CalcExpression);
  return view;
}

void TVlnFieldDef::Assign(const TVlnFieldDef& source) {
  TFieldDef& target = Def();
  const TFieldDef& from = source.Def();
  target.Name = from.Name;
  target.DataType = from.DataType;
  target.Size = from.Size;
  target.Precision = from.Precision;
  target.Required = from.Required;
  // Copied as stored, not through SetDataTypeVln, which would overwrite the field type just taken
  // over. If the two disagree in the source they disagree here too, until the next DataTypeVln
  // settles it.
  dataType_ = source.dataType_;
  ColumnNumber = source.ColumnNumber;
  CalcExpression = source.CalcExpression;
  Specification = source.Specification;
  ColumnFlags = source.ColumnFlags;
  ReadOnly = source.ReadOnly;
}

// ---- TVlnFieldDefs -----------------------------------------------------------------

TVlnFieldDef& TVlnFieldDefs::Items(int index) {
  TFieldDef& def = wrapped_[index];
  // Definitions added to the plain list by others get their wrapper here.
  while (static_cast<int>(items_.size()) <= index) {
    // Fills every gap up to the index in order: with two wrappers and index 4, positions 2, 3 and
    // 4 get theirs. Only the field type is known for these, so the data type is the one it maps
    // back to.
    TFieldDef& plain = wrapped_[static_cast<int>(items_.size())];
    auto item = std::make_unique<TVlnFieldDef>(*this, plain);
    item->dataType_ = VlnFieldTypeToDataType(plain.DataType);
    items_.push_back(std::move(item));
  }
  TVlnFieldDef& item = *items_[static_cast<size_t>(index)];
  // Bound again on each access, so the wrapper refers to the plain definition that stands at this
  // position now.
  item.def_ = &def;
  // Called for its effect: it brings the stored type in line with the definition just bound.
  item.DataTypeVln();
  return item;
}

TVlnFieldDef& TVlnFieldDefs::Add(const std::string& name, TVlnDataType type, bool required, int32_t size) {
  // Wrappers for every plain definition first, so positions stay paired.
  if (Count() > 0) Items(Count() - 1);
  TFieldDef& plain = wrapped_.Add(name, VlnDataTypeToFieldType(type), size > 0 ? size : 0, required);
  auto item = std::make_unique<TVlnFieldDef>(*this, plain);
  item->dataType_ = type;
  // Starting texts for a new definition. VlnReadFieldDefs clears them and Assign overwrites them,
  // so they last only where the caller sets nothing else.
  if (type == dtAutoInc) item->Specification = "$1";
  if (type == dtEnum) item->Specification = "one,two,three";
  items_.push_back(std::move(item));
  // The reference outlives later additions, because the vector holds pointers and the wrappers
  // themselves do not move. Delete of this item or Clear ends it.
  return *items_.back();
}

TVlnFieldDef* TVlnFieldDefs::Find(const std::string& name) {
  const int index = wrapped_.IndexOf(name);
  return index < 0 ? nullptr : &Items(index);
}

TVlnFieldDef& TVlnFieldDefs::GetByName(const std::string& name) {
  TVlnFieldDef* def = Find(name);
  if (def == nullptr) DatabaseErrorFmt("Feld %s nicht gefunden", name.c_str());
  return *def;
}

void TVlnFieldDefs::Delete(int index) {
  // Makes sure the wrapper exists before it is erased; a plain definition added by others may not
  // have one yet, and the erase would then reach past the end.
  Items(index);
  items_[static_cast<size_t>(index)]->def_ = nullptr;
  items_.erase(items_.begin() + index);
  wrapped_.Delete(index);
}

void TVlnFieldDefs::Clear() {
  items_.clear();
  wrapped_.Clear();
}

void TVlnFieldDefs::Assign(TVlnFieldDefs& source) {
  // Without this, Clear would empty the source before it is read.
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) {
    TVlnFieldDef& from = source.Items(i);
    // The empty name and zero size are placeholders; Assign then fills in the name, size and the
    // rest, including the specification that Add preset.
    Add(std::string(), from.DataTypeVln(), false, 0).Assign(from);
  }
}

// ---- from the engine ----------------------------------------------------------------

void VlnReadFieldDefs(int32_t cursor, TVlnFieldDefs& defs) {
  defs.Clear();
  const int32_t count = VlnGetColumnCount(cursor);
  for (int32_t column = 1; column <= count; ++column) {
    uint8_t record[kVlnColumnRecordSize] = {};
    // A column whose record cannot be read is left out, so list positions can fall behind the
    // engine's numbers. If column 2 of 3 fails, the definition at index 1 carries FieldNo 3; use
    // FieldNo or ColumnNumber to address the engine.
    if (VlnGetColumnInfo(cursor, column, record) < 0) continue;
    const std::string name = hvAnsiToUtf8(FixedText(record, 2, 41));
    const uint8_t flags = record[43];
    const std::string calculation = hvAnsiToUtf8(FixedText(record, 44, 256));
    const std::string specification = hvAnsiToUtf8(FixedText(record, 300, 256));
    const int16_t type = static_cast<int16_t>(ThvMemory::ReadWord(record, 556));
    const int32_t size = ThvMemory::ReadInteger(record, 560);
    const TVlnDataType dataType = VlnEngineTypeToDataType(type);
    TVlnFieldDef& def = defs.Add(name, dataType, false, 0);
    def.Def().FieldNo = column;
    def.ReadOnly = (flags & kVlnColumnCalculated) != 0;
    def.ColumnNumber = static_cast<int16_t>(column);
    def.SetRequired((flags & kVlnColumnNullable) == 0);
    def.RecordOffset = static_cast<int16_t>(ThvMemory::ReadWord(record, 564));
    def.RecordLength = static_cast<int16_t>(ThvMemory::ReadWord(record, 566));
    def.ColumnFlags = flags;
    // Drops the text Add preset for dtAutoInc and dtEnum, so that only what the column record
    // holds can remain.
    def.Specification.clear();
    switch (dataType) {
      case dtString:
      case dtWideString:
        def.SetSize(size);
        break;
      case dtFloat:
      case dtTime:
        // For these types the record's size number is the precision, and Size stays 0.
        def.SetPrecision(size);
        break;
      case dtEnum:
        def.Specification = specification;
        def.SetSize(20);
        break;
      case dtAutoInc: {
        std::vector<std::string> tokens;
        int position = 1;
        std::string token;
        while (hvNextToken(specification, ',', '"', position, token)) tokens.push_back(token);
        std::string joined;
        // The engine separates the parts with commas, the component with semicolons: parts 1 and 5
        // become "1;5".
        for (size_t i = 0; i < tokens.size(); ++i) joined += (i ? ";" : "") + tokens[i];
        def.Specification = joined;
        // Holds even when the calculated flag, which set ReadOnly above, is missing.
        def.ReadOnly = true;
        break;
      }
      case dtLink:
        def.SetSize(255);
        def.Specification = specification;
        break;
      case dtRelation:
        def.SetSize(8192);
        def.Specification = specification;
        break;
      case dtGuid:
        def.SetSize(38);
        break;
      default:
        break;
    }
    def.CalcExpression = calculation;
  }
  VlnShowKeyLengthsAsCharacters(defs);
}

// ---- texts -------------------------------------------------------------------------

std::string VlnTableFileName(const std::string& directory, const std::string& name) {
  // A leading slash of either kind or a letter followed by a colon counts as absolute, so
  // "C:Bilder" is not joined to the directory either.
  const bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/' ||
                                          (name.size() > 1 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))));
  std::string path;
  if (absolute || directory.empty()) {
    path = name;
  } else {
    path = directory;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += name;
  }
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot counts as an extension only after the last delimiter. In "daten.alt/Bilder" the dot is
  // at 5 and the slash at 9, so ".dat" is added; "Bilder.db" stays as it is.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += ".dat";
  return path;
}

std::string VlnFieldListToDefinition(const std::string& text) {
  return VlnFieldListToEngineDefinition(text, nullptr, nullptr);
}

std::string VlnIndexFieldsToDefinition(const std::string& fields, TIndexOptions options,
                                       const std::string& descendingFields, const std::string& dataSetName,
                                       TVlnFieldDefs* fieldDefs) {
  // The expression is passed on unparsed, and descendingFields is neither applied nor checked.
  if ((options & ixExpression) != 0) return "(" + fields + ")";
  std::vector<std::string> names;
  hvSplitToList(fields, ';', '"', names);
  // A key length ("Name:10", as the index dialog writes it) follows the
  // braces, where the engine reads it; inside them it would be part of the
  // field's name, which no field has.
  auto takeKeyLength = [](std::string& name) {
    // Cuts the length off the name in place and returns it with its colon: "Name:10" leaves "Name"
    // and gives ":10". Unless digits alone, and at least one, follow the last colon, the name
    // stays whole and the result is empty.
    const size_t colon = name.find_last_of(':');
    if (colon == std::string::npos || colon + 1 == name.size() ||
        name.find_first_not_of("0123456789", colon + 1) != std::string::npos)
      return std::string();
    std::string keyLength = name.substr(colon);
    name.resize(colon);
    return keyLength;
  };
  std::vector<std::string> keyLengths(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    keyLengths[i] = VlnEngineKeyLength(fieldDefs, nullptr, names[i], takeKeyLength(names[i]));
  std::vector<std::string> descending = SplitFieldNames(descendingFields);
  // The lengths are discarded here; "Ort:10" must shrink to "Ort" to match the names, which have
  // lost theirs too.
  for (std::string& d : descending) takeKeyLength(d);
  auto isDescending = [&](const std::string& name) {
    return std::any_of(descending.begin(), descending.end(),
                       [&](const std::string& d) { return VlnCompareShortStr(name, d) == 0; });
  };
  for (const std::string& d : descending) {
    // The same comparison as in isDescending, so a descending field that passes here is also
    // certain to get its minus sign below.
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return VlnCompareShortStr(n, d) == 0; });
    if (!known)
      DatabaseErrorFmt("Absteigende Feldliste beinhaltet ein ungültiges Feld für Index \"%s\"", dataSetName.c_str());
  }
  std::string result;
  // Fields "Name;Ort" with "Ort" descending give "${Name},-${Ort}". keyLengths runs parallel to
  // names, so each length lands behind its own field's braces.
  for (size_t i = 0; i < names.size(); ++i)
    result += (i ? "," : "") + std::string(isDescending(names[i]) ? "-$" : "$") + "{" + names[i] + "}" + keyLengths[i];
  return result;
}
