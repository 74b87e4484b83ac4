// The records of the flat engine interface (see VlnApiRecords.h).
#include "engine/api/VlnApiRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/hvMemory.h"

namespace VlnApi {

// Turns fixed-layout byte records into C++ values and back. Two helpers read text fields and two
// write them, and the functions for sessions, tables, keys, checks and foreign keys call these
// with the offsets of their record. Each function that writes a whole record clears it first, so
// bytes between the fields are zero. No function is told the size of the buffer: the caller must
// supply a record of full length.
std::string FieldText(const uint8_t* record, size_t offset, size_t size) {
  const auto* begin = reinterpret_cast<const char*>(record + offset);
  const auto* end = static_cast<const char*>(std::memchr(begin, 0, size));
  return std::string(begin, end == nullptr ? begin + size : end);
}

// Stops at the first zero unit or at the end of the field, so 512 bytes give at most 256 units. An
// odd last byte is ignored.
std::u16string FieldWide(const uint8_t* record, size_t offset, size_t bytes) {
  std::u16string text;
  for (size_t at = offset; at + 2 <= offset + bytes; at += 2) {
    const char16_t ch = static_cast<char16_t>(ThvMemory::ReadWord(record, at));
    if (ch == 0) break;
    text.push_back(ch);
  }
  return text;
}

// size must be at least 1, since size - 1 would wrap at 0. The clearing supplies the terminating
// zero: "abcdef" in a field of 4 becomes "abc" and a zero.
void PutText(uint8_t* record, size_t offset, size_t size, const std::string& text) {
  std::memset(record + offset, 0, size);
  std::memcpy(record + offset, text.data(), std::min(text.size(), size - 1));
}

// bytes must be at least 2, or the subtraction wraps. A field of 512 bytes takes 255 characters
// and keeps its last unit zero.
void PutWide(uint8_t* record, size_t offset, size_t bytes, const std::u16string& text) {
  std::memset(record + offset, 0, bytes);
  const size_t chars = std::min(text.size(), bytes / 2 - 1);
  for (size_t i = 0; i < chars; ++i) ThvMemory::WriteWord(record, offset + 2 * i, static_cast<uint16_t>(text[i]));
}

SessionParams SessionParams::Read(const uint8_t* record) {
  SessionParams p;
  p.text = FieldText(record, 0, 257);
  p.privateDirectory = FieldText(record, 257, 128);
  // The directory ends at 385, so three bytes are skipped before the number.
  p.sessionId = ThvMemory::ReadCardinal(record, 388);
  p.connectionName = FieldText(record, 392, 41);
  p.secondText = FieldText(record, 433, 257);
  return p;
}

void SessionParams::Write(uint8_t* record) const {
  // Bytes 385 to 387 and the last two belong to no field and would otherwise keep old contents.
  std::memset(record, 0, 692);
  PutText(record, 0, 257, text);
  PutText(record, 257, 128, privateDirectory);
  ThvMemory::WriteCardinal(record, 388, sessionId);
  PutText(record, 392, 41, connectionName);
  PutText(record, 433, 257, secondText);
}

TableHeader TableHeader::Read(const uint8_t* record) {
  TableHeader h;
  h.name = FieldText(record, 0, 256);
  // The cast restores the sign: 0xFFFF is read as -1.
  h.level = static_cast<int16_t>(ThvMemory::ReadWord(record, 256));
  h.languageDriver = FieldText(record, 258, 4);
  h.encryption = ThvMemory::ReadByte(record, 262);
  h.capacity = ThvMemory::ReadInteger(record, 264);
  return h;
}

void TableHeader::Write(uint8_t* record) const {
  std::memset(record, 0, 268);
  PutText(record, 0, 256, name);
  ThvMemory::WriteWord(record, 256, static_cast<uint16_t>(level));
  // Four bytes hold three characters; a longer name is cut.
  PutText(record, 258, 4, languageDriver);
  ThvMemory::WriteByte(record, 262, encryption);
  ThvMemory::WriteInteger(record, 264, capacity);
}

TVlnCandidateKeyDef* ReadKey(const uint8_t* record) {
  // The new object belongs to the caller; nothing here keeps a pointer to it. The byte at 0 comes
  // last in the constructor although it comes first in the record.
  return new TVlnCandidateKeyDef(FieldText(record, 1, 41), FieldText(record, 42, 256), ThvMemory::ReadByte(record, 0));
}

TVlnCheckSpec ReadCheck(const uint8_t* record) { return {FieldText(record, 2, 41), FieldWide(record, 44, 512)}; }

void WriteCheck(uint8_t* record, const std::string& name, const std::u16string& condition) {
  std::memset(record, 0, 556);
  PutText(record, 2, 41, name);
  PutWide(record, 44, 512, condition);
}

TVlnForeignKeyDef* ReadForeignKey(const uint8_t* record) {
  // The key's own fields, at 342, are passed before the parent table and its fields, at 41 and 86.
  // The actions are read as single bytes, the low halves of the words WriteForeignKey stores at
  // 600 and 602.
  return TVlnForeignKeyDef::CreateFromLists(FieldText(record, 0, 41), FieldText(record, 342, 256),
                                            FieldText(record, 41, 45), FieldText(record, 86, 256),
                                            ThvMemory::ReadByte(record, 600), ThvMemory::ReadByte(record, 602));
}

namespace {

// Field names as the caller wrote them: comma-separated, without the "$"
// the engine keeps in front of each.
std::string FieldNames(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) {
    if (!text.empty()) text += ',';
    // Removes one leading "$" only: "$Id" and "$Name" become "Id,Name".
    text += !field.empty() && field[0] == '$' ? field.substr(1) : field;
  }
  return text;
}

}  // namespace

void WriteForeignKey(uint8_t* record, const TVlnForeignKeyDef& key) {
  std::memset(record, 0, 604);
  PutText(record, 0, 41, key.Name());
  PutText(record, 41, 45, key.ParentTable());
  PutText(record, 86, 256, FieldNames(key.ParentFields()));
  PutText(record, 342, 256, FieldNames(key.Fields()));
  // The update action is stored twice, here and at 600; ReadForeignKey uses the one at 600.
  ThvMemory::WriteWord(record, 598, key.UpdateAction());
  ThvMemory::WriteWord(record, 600, key.UpdateAction());
  ThvMemory::WriteWord(record, 602, key.DeleteAction());
}

void TableInfo::Write(uint8_t* record) const {
  std::memset(record, 0, 18);
  ThvMemory::WriteInteger(record, 0, recordCount);
  ThvMemory::WriteWord(record, 4, static_cast<uint16_t>(columnCount));
  ThvMemory::WriteWord(record, 6, static_cast<uint16_t>(recordSize));
  ThvMemory::WriteInteger(record, 8, dataFileKB);
  ThvMemory::WriteInteger(record, 12, tableKB);
  record[16] = status[0];
  record[17] = status[1];
}

std::u16string ConvertBrackets(const std::u16string& condition, int fromLevel, int toLevel) {
  std::u16string text = condition;
  // At most one of the two flags can be set. From 3 to 5 braces become brackets, from 5 to 4 the
  // reverse, and from 5 to 7 the text stays as it is.
  const bool up = fromLevel < 5 && toLevel > 4;
  const bool down = fromLevel > 4 && toLevel < 5;
  // Every matching character is replaced wherever it stands, also inside quoted text, and the
  // length never changes.
  for (char16_t& ch : text) {
    if (up && ch == u'{') ch = u'[';
    else if (up && ch == u'}') ch = u']';
    else if (down && ch == u'[') ch = u'{';
    else if (down && ch == u']') ch = u'}';
  }
  return text;
}

}  // namespace VlnApi
