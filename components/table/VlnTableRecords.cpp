/*
 * Translates table definitions into the byte records of the engine and reads some of them back.
 * Each builder starts from a block of zeros and writes at fixed offsets through the small Put
 * functions, so the gaps and the zero after each text are already there. Names go through
 * ToEngineName, which refuses what Windows-1252 cannot hold, other 8-bit texts through
 * ToEngineText. The readers for checks, foreign keys and full-text indexes use the same layout in
 * the other direction, and the functions at the end settle the rules for index and table names.
 */
#include "components/table/VlnTableRecords.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "components/dataset/VlnEngineText.h"
#include "components/dataset/VlnKeyLengthText.h"
#include "components/table/VlnRestructureColumns.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// The records' 8-bit texts are the engine's, one byte per character: a
// text is cut after its conversion, never inside a character.
void PutBytes(uint8_t* at, const std::string& ansi, size_t maxChars) {
  // Writes no closing zero: the record must be zeroed beforehand, and the field must be at least
  // one byte longer than maxChars.
  std::memcpy(at, ansi.data(), std::min(ansi.size(), maxChars));
}
// For free text such as expressions and field lists. What exceeds maxChars is cut without an
// error.
void PutText(uint8_t* at, const std::string& text, size_t maxChars) {
  PutBytes(at, ToEngineText(text), maxChars);
}
// For names, where a replaced character would mean another object: the conversion throws instead.
void PutName(uint8_t* at, const std::string& name, size_t maxChars) {
  PutBytes(at, ToEngineName(name), maxChars);
}
// Low byte first on every machine, so 0x0102 is stored as 02 01. Bits above the lower sixteen are
// dropped.
void PutInt16(uint8_t* at, int32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
}
void PutInt32(uint8_t* at, int32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// UTF-16 characters, little-endian, at most maxChars of them.
void PutWide(uint8_t* at, const std::u16string& text, size_t maxChars) {
  // As with the 8-bit texts, the closing zero must already be in the record.
  const size_t n = std::min(text.size(), maxChars);
  for (size_t i = 0; i < n; ++i) PutInt16(at + 2 * i, text[i]);
}

// The size includes the closing zero, 41 for a name of 40 characters. The search stops at the end
// of the field, so a text that fills it completely is not read beyond it.
std::string GetText(const uint8_t* at, size_t size) {
  const auto* begin = reinterpret_cast<const char*>(at);
  return FromEngineText(std::string(begin, std::find(begin, begin + size, '\0')));
}

std::u16string GetWide(const uint8_t* at, size_t chars) {
  std::u16string text;
  for (size_t i = 0; i < chars; ++i) {
    const char16_t c = static_cast<char16_t>(at[2 * i] | at[2 * i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::string Lower(std::string text) {
  // The cast is needed because tolower is undefined for negative values, which the bytes of an
  // umlaut have where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The suffix must be given in lower case, since only the text is converted. The length is compared
// first, or the subtraction would wrap around for a short text.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && Lower(text.substr(text.size() - suffix.size())) == suffix;
}

// The extension of the last path component, with its dot; empty without.
std::string Extension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

// The field types that need special treatment below, as numbered by VlnDataTypeToEngineType.
constexpr int kEngineEnum = 8;
constexpr int kEngineAutoInc = 9;
constexpr int kEngineLink = 10;
constexpr int kEngineRelation = 12;

}  // namespace

std::vector<uint8_t> VlnTableHeaderRecord(const TVlnTableHeaderSpec& spec) {
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  // The name may fill bytes 0 to 254; byte 255 stays zero and the level follows at 256. In the
  // same way the three characters at 258 leave 261 as their end.
  PutName(header.data(), spec.TableName, 255);
  PutInt16(header.data() + 256, spec.TableLevel);
  PutText(header.data() + 258, spec.LangDriver, 3);
  header[262] = spec.EncryptionMethod;
  PutInt32(header.data() + 264, spec.Capacity);
  return header;
}

// For a new table, which has no stored columns to consult.
std::vector<uint8_t> VlnTableColumnRecords(TVlnFieldDefs& defs) { return VlnTableColumnRecords(defs, nullptr); }

// Makes one record for each field, in the order of the definitions, which is why callers can pass
// defs.Count() as the number of records. A field that cannot be represented throws, and no partial
// result is returned.
std::vector<uint8_t> VlnTableColumnRecords(TVlnFieldDefs& defs, TVlnFieldDefs* stored) {
  std::vector<uint8_t> records(static_cast<size_t>(defs.Count()) * kVlnColumnRecordSize, 0);
  for (int i = 0; i < defs.Count(); ++i) {
    TVlnFieldDef& def = defs[i];
    uint8_t* r = records.data() + static_cast<size_t>(i) * kVlnColumnRecordSize;
    const int type = VlnDataTypeToEngineType(def.DataTypeVln());
    // Accepts the types 1 to 13 and 16 to 21; everything else ends here with the name of the
    // field.
    if (type <= 0 || type == 14 || type == 15 || type > 21)
      DatabaseErrorFmt("Data type of field %s is not available with VorlaneDB tables.", def.Name().c_str());
    const bool linkLike = type == kEngineLink || type == kEngineRelation;
    // The bits add up: an optional field with an expression gets 0x01 + 0x20 = 0x21, a required
    // link marked as special 0x08 + 0x40 = 0x48, and a plain required field 0.
    uint8_t flags = 0;
    if (!def.CalcExpression.empty()) flags |= 0x01;
    if (linkLike && def.Required()) flags |= 0x08;
    if (!def.Required()) flags |= 0x20;
    if ((type == kEngineAutoInc || linkLike) && def.IsSpecial()) flags |= 0x40;
    PutInt16(r, def.ColumnNumber);
    // Forty characters from offset 2 end before 42, which stays zero, and the flags follow at 43.
    PutName(r + 2, def.Name(), 40);
    r[43] = flags;
    if (!def.CalcExpression.empty()) PutText(r + 44, def.CalcExpression, 255);
    // The text at 300 depends on the type: the values of an enumeration, the converted field list
    // of an AutoInc column, or the linked table. Only the AutoInc column may leave it empty.
    if (type == kEngineEnum) {
      if (def.Specification.empty())
        DatabaseError("Enumeration field must specify enumeration values in Specification property.");
      PutText(r + 300, def.Specification, 255);
    } else if (type == kEngineAutoInc) {
      PutText(r + 300, VlnFieldListToEngineDefinition(def.Specification, &defs, stored), 255);
    } else if (linkLike) {
      if (def.Specification.empty())
        DatabaseError("Link and relation fields must specify linked table in Specification property.");
      PutText(r + 300, def.Specification, 255);
    }
    PutInt16(r + 556, type);
    // The number at 560 is the length for types 1 and 18, the precision for 3 and 13, and 1 for
    // AutoInc. For other types it stays zero.
    if (type == 1 || type == 18) PutInt32(r + 560, def.Size());
    else if (type == 3 || type == 13) PutInt32(r + 560, def.Precision());
    else if (type == kEngineAutoInc) PutInt32(r + 560, 1);
  }
  return records;
}

// Only primary definitions become records; CreateIndexes builds the others later. Without one the
// result is empty and count is 0, and the callers then pass a null pointer.
std::vector<uint8_t> VlnTableKeyRecords(TIndexDefs& defs, const std::string& dataSetName, int16_t& count,
                                         TVlnFieldDefs* fieldDefs) {
  std::vector<uint8_t> records;
  count = 0;
  for (int i = 0; i < defs.Count(); ++i) {
    TIndexDef& def = defs[i];
    if ((def.Options & ixPrimary) == 0) continue;
    // The position is kept as an offset, and the pointer is taken only after resize, which may
    // move the whole block.
    const size_t at = records.size();
    records.resize(at + kVlnKeyRecordSize, 0);
    uint8_t* r = records.data() + at;
    r[0] = 1;
    PutName(r + 1, def.Name, 40);
    const std::string fields = (def.Options & ixExpression) != 0 && !def.Expression.empty() ? def.Expression : def.Fields;
    PutText(r + 42, VlnIndexFieldsToDefinition(fields, def.Options, "", dataSetName, fieldDefs), 255);
    ++count;
  }
  return records;
}

std::vector<uint8_t> VlnTableCheckRecords(TCheckConstraints& constraints) {
  std::vector<uint8_t> records(static_cast<size_t>(constraints.Count()) * kVlnCheckRecordSize, 0);
  for (int i = 0; i < constraints.Count(); ++i) {
    uint8_t* r = records.data() + static_cast<size_t>(i) * kVlnCheckRecordSize;
    PutName(r + 2, constraints[i].DisplayName, 40);
    // The condition is stored in UTF-16 and so keeps characters that Windows-1252 lacks. 255 of
    // them take 510 bytes from 44 on, leaving the pair at 554 as the end.
    PutWide(r + 44, hvUtf8ToWide(constraints[i].ImportedConstraint), 255);
  }
  return records;
}

// Each text leaves one byte for its zero: 40 characters at 0 before the parent table at 41, and 44
// there before the parent fields at 86. The field lists change from ";" to "," on the way.
std::vector<uint8_t> VlnTableForeignKeyRecords(VlnDataSet::TVlnForeignKeyDefs& defs) {
  std::vector<uint8_t> records(static_cast<size_t>(defs.Count()) * kVlnForeignKeyRecordSize, 0);
  for (int i = 0; i < defs.Count(); ++i) {
    const VlnDataSet::TVlnForeignKeyDef& def = defs[i];
    uint8_t* r = records.data() + static_cast<size_t>(i) * kVlnForeignKeyRecordSize;
    PutName(r, def.Name, 40);
    PutName(r + 41, def.ParentTableName, 44);
    PutText(r + 86, Replaced(def.ParentFields, ';', ','), 255);
    PutText(r + 342, Replaced(def.ChildFields, ';', ','), 255);
    PutInt16(r + 600, def.UpdateAction);
    PutInt16(r + 602, def.DeleteAction);
  }
  return records;
}

// Reverses VlnTableCheckRecords. The sizes are one larger than the limits used there, to take in
// the closing zero.
TCheckConstraint VlnReadCheckRecord(const uint8_t* record) {
  TCheckConstraint check;
  check.DisplayName = GetText(record + 2, 41);
  check.ImportedConstraint = hvWideToUtf8(GetWide(record + 44, 256));
  return check;
}

// Reverses VlnTableForeignKeyRecords at the same offsets, so a change to the layout has to be made
// in both. The field lists get their ";" back.
VlnDataSet::TVlnForeignKeyDef VlnReadForeignKeyRecord(const uint8_t* record) {
  VlnDataSet::TVlnForeignKeyDef def;
  def.Name = GetText(record, 41);
  def.ParentTableName = GetText(record + 41, 45);
  def.ParentFields = Replaced(GetText(record + 86, 256), ',', ';');
  def.ChildFields = Replaced(GetText(record + 342, 256), ',', ';');
  // An action the component does not know is read as the strictest.
  const auto action = [](int value) {
    return value >= 0 && value <= VlnDataSet::tiaCascade ? static_cast<VlnDataSet::TVlnForeignKeyAction>(value)
                                                         : VlnDataSet::tiaReject;
  };
  def.UpdateAction = action(record[600] | record[601] << 8);
  def.DeleteAction = action(record[602] | record[603] << 8);
  return def;
}

// The three texts lie end to end, 41 + 1024 = 1065. The field list is turned back into the
// component's form with ";".
VlnDataSet::TVlnFulltextIndexDef VlnReadFulltextIndexInfo(const uint8_t* info) {
  VlnDataSet::TVlnFulltextIndexDef def;
  def.Name = GetText(info, 41);
  def.Fields = Replaced(GetText(info + 41, 1024), ',', ';');
  def.Dictionary = GetText(info + 1065, 41);
  return def;
}

namespace {
// Shared by the search and the link request, so that the two cannot come to differ.
const char16_t* const kExtraWordCharacters = u"_0123456789";
}

std::vector<uint8_t> VlnFulltextSearchRequest(const std::string& relationColumn, const std::string& relationTable,
                                              const std::string& words) {
  // The further table takes at most 254 characters, one fewer than the texts after it. That leaves
  // two zero characters before offset 602, one ending the name and one ending the list.
  std::vector<uint8_t> request(kVlnFulltextSearchRequestSize, 0);
  PutWide(request.data(), hvUtf8ToWide(relationColumn), 44);
  // The list of further tables: one name, ended by an empty one.
  PutWide(request.data() + 90, hvUtf8ToWide(relationTable), 254);
  PutWide(request.data() + 602, hvUtf8ToWide(words), 255);
  PutWide(request.data() + 1114, kExtraWordCharacters, 255);
  return request;
}

std::vector<uint8_t> VlnFulltextLinkRequest(const std::string& keywordTable, const std::string& relationField,
                                            const std::string& fields, int32_t frequencyLimit,
                                            const std::string& stopWordFile) {
  std::vector<uint8_t> request(kVlnFulltextLinkRequestSize, 0);
  PutWide(request.data(), hvUtf8ToWide(keywordTable), 44);
  PutWide(request.data() + 90, hvUtf8ToWide(relationField), 40);
  // Every column with "$", each ended by a zero, the list by an empty one.
  std::u16string columns;
  // Accepts "," as well as ";" between the fields: "A,B" and "A;B" both give "$A", zero, "$B",
  // zero. A "$" already there is not doubled.
  for (const std::string& field : SplitFieldNames(Replaced(fields, ',', ';'))) {
    // An empty name would put two zeros in a row and so end the list before the remaining columns.
    if (field.empty()) continue;
    columns += hvUtf8ToWide(field[0] == '$' ? field : "$" + field);
    columns += u'\0';
  }
  // The field has room for 256 characters up to offset 684. Cutting at 254 keeps two zeros at the
  // end even if the cut falls inside a name.
  if (columns.size() > 254) columns.resize(254);
  PutWide(request.data() + 172, columns, 255);
  PutWide(request.data() + 684, kExtraWordCharacters, 255);
  PutWide(request.data() + 1196, hvUtf8ToWide(stopWordFile), 255);
  request[1708] = 1;
  PutInt32(request.data() + 1792, frequencyLimit);
  PutInt32(request.data() + 1796, 1000);
  request[1801] = 1;
  return request;
}

// From level 4 on an index is known by its bare name, so "ByName.IND" becomes "ByName". Below that
// it is a file of its own and "ByName" becomes "ByName.ind".
std::string VlnIndexFileName(const std::string& indexName, int32_t tableLevel) {
  if (tableLevel >= 4) {
    if (EndsWithNoCase(indexName, ".ind")) return indexName.substr(0, indexName.size() - 4);
    return indexName;
  }
  // An empty name stays empty, and a name with an extension, such as "ByName.inr", is kept as it
  // is.
  if (!indexName.empty() && Extension(indexName).empty()) return indexName + ".ind";
  return indexName;
}

// Tells the engine's own indexes from those defined by the user; CreateIndexes passes over the
// former. Upper and lower case make no difference.
bool VlnIsEngineIndexName(const std::string& indexName) {
  const std::string name = Lower(indexName);
  if (name.rfind("sys_", 0) == 0) return true;
  if (EndsWithNoCase(name, ".id") || EndsWithNoCase(name, ".inr")) return true;
  // Accepts ".in1" to ".in9". Neither ".in0" nor ".ind" matches, so an ordinary index file is not
  // mistaken for one of the engine's.
  return name.size() >= 4 && name.compare(name.size() - 4, 3, ".in") == 0 && name.back() >= '1' && name.back() <= '9';
}

// Removes the folder and a ".dat" in any case, then converts: "daten/kunden.dat" gives "KUNDEN".
// Another extension remains part of the name, so "a.txt" gives "A.TXT".
std::string VlnUpperTableBaseName(const std::string& tableName) {
  const size_t slash = tableName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? tableName : tableName.substr(slash + 1);
  if (EndsWithNoCase(name, ".dat")) name.resize(name.size() - 4);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}
