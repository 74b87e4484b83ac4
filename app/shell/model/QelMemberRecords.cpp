// The checked member-record writer; see QelMemberRecords.h.
#include "app/shell/model/QelMemberRecords.h"

#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// The length is counted in bytes, which equals characters because the texts are Windows-1252 by
// now. A text of exactly max passes: a 40-character name is accepted, one of 41 raises.
void CheckField(const char* field, const std::string& text, size_t max) {
  if (text.size() <= max) return;
  throw EQelMemberRecord(std::string("Der Text für das Feld ") + field + " ist länger als " + std::to_string(max) +
                         " Zeichen: " + hvAnsiToUtf8(text));
}

// A null column of a table row becomes an empty text instead of being converted.
std::string Ansi(const char* utf8) { return utf8 != nullptr ? hvUtf8ToAnsi(utf8) : std::string(); }

}  // namespace

TVlnMemberDescriptorBytes QelMemberRecord(const TVlnMemberDescriptor& d) {
  CheckField("Name", d.EnglishName, kQelMemberNameMax);
  CheckField("deutscher Name", d.GermanName, kQelMemberNameMax);
  CheckField("Parameter", d.Parameters, kQelMemberParametersMax);
  CheckField("Ergebnistyp", d.ResultType, kQelMemberNameMax);
  CheckField("Beschreibung", d.Description, kQelMemberDescriptionMax);
  // Zeroed first, so a byte the writer does not touch is 0 and never leftover memory.
  TVlnMemberDescriptorBytes bytes{};
  VlnWriteMemberDescriptor(d, bytes);
  return bytes;
}

// Converts before the lengths are checked, since "ü" takes two bytes in UTF-8 but one in the
// record.
TVlnMemberDescriptorBytes QelMemberRecord(const TQelMemberRow& row) {
  TVlnMemberDescriptor d;
  d.Number = static_cast<uint16_t>(row.Number);
  d.EnglishName = Ansi(row.EnglishName);
  d.GermanName = Ansi(row.GermanName);
  d.Parameters = Ansi(row.Parameters);
  d.RequiredCount = static_cast<uint16_t>(row.Required);
  d.Flags = row.Flags;
  d.ResultType = Ansi(row.ResultType);
  d.Description = Ansi(row.Description);
  return QelMemberRecord(d);
}

// The German name and the parameters stay empty, and Flags is 1 where a table row defaults to 0.
TVlnMemberDescriptorBytes QelPropertyRecord(int16_t number, const std::string& name, const std::string& type) {
  TVlnMemberDescriptor d;
  d.Number = static_cast<uint16_t>(number);
  d.EnglishName = name;
  d.Flags = 1;
  d.ResultType = type;
  return QelMemberRecord(d);
}

std::vector<uint8_t> QelMemberBlock(const TQelMemberTable& table) {
  std::vector<uint8_t> bytes;
  bytes.reserve(table.size() * kVlnMemberDescriptorSize);
  for (const auto& record : table) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

int32_t QelRegisterMemberClass(TVlnEasyScripting& scripting, const std::string& className,
                               const std::string& ancestorName, const TQelMemberTable& table) {
  const std::vector<uint8_t> block = QelMemberBlock(table);
  // The session gets the member count less one: three members pass 2, and an empty table, as
  // "Report" has, passes -1 with a null block.
  return scripting.RegisterClass(className, ancestorName, static_cast<int32_t>(table.size()) - 1,
                                 block.empty() ? nullptr : block.data());
}
