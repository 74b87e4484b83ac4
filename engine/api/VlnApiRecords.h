// The fixed records that cross the flat engine interface, read and written
// field by field at their documented offsets (numbers little-endian, texts
// zero-terminated and zero-filled, a text field of n bytes holding at most
// n - 1 characters, wide texts UTF-16).
//
// Readers never look past a field: a text without its zero ends at the
// field's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/relations/session/VlnLocalSession.h"
#include "foundation/VlnCommon.h"

class TVlnRelation;
class TVlnCheckDef;

namespace VlnApi {

std::string FieldText(const uint8_t* record, size_t offset, size_t size);
std::u16string FieldWide(const uint8_t* record, size_t offset, size_t bytes);
void PutText(uint8_t* record, size_t offset, size_t size, const std::string& text);
void PutWide(uint8_t* record, size_t offset, size_t bytes, const std::u16string& text);

// The session parameter record (692 bytes).
struct SessionParams {
  std::string text;              // 0, 257 bytes
  std::string privateDirectory;  // 257, 128 bytes
  uint32_t sessionId = 0;        // 388
  std::string connectionName;    // 392, 41 bytes
  std::string secondText;        // 433, 257 bytes

  static SessionParams Read(const uint8_t* record);
  void Write(uint8_t* record) const;
};

// The table header (268 bytes).
struct TableHeader {
  std::string name;            // 0, 256 bytes
  int16_t level = 0;           // 256
  std::string languageDriver;  // 258, 4 bytes
  uint8_t encryption = 0;      // 262
  int32_t capacity = 0;        // 264

  static TableHeader Read(const uint8_t* record);
  void Write(uint8_t* record) const;
};

// A key record (298 bytes) as a candidate key definition.
TVlnCandidateKeyDef* ReadKey(const uint8_t* record);
// A check record (556 bytes).
TVlnCheckSpec ReadCheck(const uint8_t* record);
void WriteCheck(uint8_t* record, const std::string& name, const std::u16string& condition);
// A foreign-key record (604 bytes) as a definition.
TVlnForeignKeyDef* ReadForeignKey(const uint8_t* record);
void WriteForeignKey(uint8_t* record, const TVlnForeignKeyDef& key);

// The table information (18 bytes).
struct TableInfo {
  int32_t recordCount = 0;
  int16_t columnCount = 0;
  int16_t recordSize = 0;
  int32_t dataFileKB = 0;
  int32_t tableKB = 0;
  uint8_t status[2] = {0, 0};

  void Write(uint8_t* record) const;
};

// Swaps the brackets of a check condition that crosses between levels 4
// and 5: "{" "}" become "[" "]" going up, and back going down.
std::u16string ConvertBrackets(const std::u16string& condition, int fromLevel, int toLevel);

}  // namespace VlnApi
