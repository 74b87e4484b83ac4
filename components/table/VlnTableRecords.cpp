#include "components/table/VlnTableRecords.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/api/VlnEngineApi.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

void PutText(uint8_t* at, const std::string& text, size_t maxChars) {
  std::memcpy(at, text.data(), std::min(text.size(), maxChars));
}
void PutInt16(uint8_t* at, int32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
}
void PutInt32(uint8_t* at, int32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && Lower(text.substr(text.size() - suffix.size())) == suffix;
}

// The extension of the last path component, with its dot; empty without.
std::string Extension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

constexpr int kEngineEnum = 8;
constexpr int kEngineAutoInc = 9;
constexpr int kEngineLink = 10;
constexpr int kEngineRelation = 12;

}  // namespace

std::vector<uint8_t> VlnTableHeaderRecord(const TVlnTableHeaderSpec& spec) {
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  PutText(header.data(), spec.TableName, 255);
  PutInt16(header.data() + 256, spec.TableLevel);
  PutText(header.data() + 258, spec.LangDriver, 3);
  header[262] = spec.EncryptionMethod;
  PutInt32(header.data() + 264, spec.Capacity);
  return header;
}

std::vector<uint8_t> VlnTableColumnRecords(TVlnFieldDefs& defs) {
  std::vector<uint8_t> records(static_cast<size_t>(defs.Count()) * kVlnColumnRecordSize, 0);
  for (int i = 0; i < defs.Count(); ++i) {
    TVlnFieldDef& def = defs[i];
    uint8_t* r = records.data() + static_cast<size_t>(i) * kVlnColumnRecordSize;
    const int type = VlnDataTypeToEngineType(def.DataTypeVln());
    if (type <= 0 || type == 14 || type == 15 || type > 21)
      DatabaseErrorFmt("Data type of field %s is not available with VorlaneDB tables.", def.Name().c_str());
    const bool linkLike = type == kEngineLink || type == kEngineRelation;
    uint8_t flags = 0;
    if (!def.CalcExpression.empty()) flags |= 0x01;
    if (linkLike && def.Required()) flags |= 0x08;
    if (!def.Required()) flags |= 0x20;
    if ((type == kEngineAutoInc || linkLike) && def.IsSpecial()) flags |= 0x40;
    PutInt16(r, def.ColumnNumber);
    PutText(r + 2, def.Name(), 40);
    r[43] = flags;
    if (!def.CalcExpression.empty()) PutText(r + 44, def.CalcExpression, 255);
    if (type == kEngineEnum) {
      if (def.Specification.empty())
        DatabaseError("Enumeration field must specify enumeration values in Specification property.");
      PutText(r + 300, def.Specification, 255);
    } else if (type == kEngineAutoInc) {
      PutText(r + 300, VlnFieldListToDefinition(def.Specification), 255);
    } else if (linkLike) {
      if (def.Specification.empty())
        DatabaseError("Link and relation fields must specify linked table in Specification property.");
      PutText(r + 300, def.Specification, 255);
    }
    PutInt16(r + 556, type);
    if (type == 1 || type == 18) PutInt32(r + 560, def.Size());
    else if (type == 3 || type == 13) PutInt32(r + 560, def.Precision());
    else if (type == kEngineAutoInc) PutInt32(r + 560, 1);
  }
  return records;
}

std::vector<uint8_t> VlnTableKeyRecords(TIndexDefs& defs, const std::string& dataSetName, int16_t& count) {
  std::vector<uint8_t> records;
  count = 0;
  for (int i = 0; i < defs.Count(); ++i) {
    TIndexDef& def = defs[i];
    if ((def.Options & ixPrimary) == 0) continue;
    const size_t at = records.size();
    records.resize(at + kVlnKeyRecordSize, 0);
    uint8_t* r = records.data() + at;
    r[0] = 1;
    PutText(r + 1, def.Name, 40);
    const std::string fields = (def.Options & ixExpression) != 0 && !def.Expression.empty() ? def.Expression : def.Fields;
    PutText(r + 42, VlnIndexFieldsToDefinition(fields, def.Options, "", dataSetName), 255);
    ++count;
  }
  return records;
}

std::string VlnIndexFileName(const std::string& indexName, int32_t tableLevel) {
  if (tableLevel >= 4) {
    if (EndsWithNoCase(indexName, ".ind")) return indexName.substr(0, indexName.size() - 4);
    return indexName;
  }
  if (!indexName.empty() && Extension(indexName).empty()) return indexName + ".ind";
  return indexName;
}

bool VlnIsEngineIndexName(const std::string& indexName) {
  const std::string name = Lower(indexName);
  if (name.rfind("sys_", 0) == 0) return true;
  if (EndsWithNoCase(name, ".id") || EndsWithNoCase(name, ".inr")) return true;
  return name.size() >= 4 && name.compare(name.size() - 4, 3, ".in") == 0 && name.back() >= '1' && name.back() <= '9';
}

std::string VlnUpperTableBaseName(const std::string& tableName) {
  const size_t slash = tableName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? tableName : tableName.substr(slash + 1);
  if (EndsWithNoCase(name, ".dat")) name.resize(name.size() - 4);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}
