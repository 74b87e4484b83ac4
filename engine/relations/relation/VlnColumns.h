// The column model every relation describes its records with: the column
// definitions (TVlnColumnDef and its subclasses) in an owning list, the
// check-constraint definition, and the 568-byte column description record
// (TVlnFieldSpec) handed to callers of the engine.
//
// Record buffer: the fields lie one after the other in column order, the
// first at offset 0, each exactly its column's Size long; no gaps, no
// header.  A column's Offset is the sum of the sizes before it (the
// implementing relation assigns them); the record size is the sum of all.
// All integers little-endian.
//
//   code type        stored value (width without null-flag byte)
//    0  Char         1 byte, 0 = empty
//    1  String       length byte + characters (data size up to 256), or a
//                    16-bit length + characters (data size 257 and more)
//    2  Int16        signed 16-bit
//    3  Float        IEEE double (8); at table level 1 the 6-byte real
//    4  Byte         unsigned byte
//    5  Boolean      1 byte, 0 false, 1 true
//    6  Date         signed 32-bit packed date, 0 = no date
//    7  Memo         32-bit block reference into the memo file, 0 = empty
//    8  Enum         1 byte, ordinal 1..n of the value name, 0 = none
//    9  RecordId     signed 32-bit auto-number
//   10  Link         signed 32-bit auto-number of the linked record, 0 = none
//   11  Blob         32-bit block reference into the blob file, 0 = empty
//   12  Relation     nothing (0 bytes)
//   13  Time         16-bit minutes (2), 32-bit milliseconds (4) or 64-bit
//                    ticks of 100 ns (8)
//   16  LongInt      signed 32-bit
//   17  DateTime     packed date (32-bit), then milliseconds (32-bit)
//   18  WideString   16-bit character count + UTF-16 units
//   19  WideMemo     32-bit block reference into the blob file, 0 = empty
//   20  Int64        signed 64-bit
//   21  Guid         16 bytes (32-bit, 16-bit, 16-bit, 8 bytes)
// Codes 14, 15 and above 21 are no column types; key descriptors use 25 for
// a key part holding the record number of a linked record.
//
// Null-flag byte: a column with flag 8 has one more byte at the end of its
// field (counted in Size): 1 when the field holds a value, 0 for NULL.  Which
// types get it at which level: VlnNeedsNullFlagByte (VlnDataFileFormat.h).
//
// TVlnFieldSpec, 568 bytes:
//     0  2  column number (1-based)
//     2 41  column name, at most 40 characters, zero-terminated
//    43  1  low byte of the column flags
//    44 256 calculation text, at most 255 characters, zero-terminated
//   300 256 type text, at most 255 characters, zero-terminated: Enum the
//           value names joined by ","; Link and Relation the linked table;
//           RecordId the table key text; empty otherwise
//   556  2  type code (Char reported as 1)
//   558  2  not written
//   560  4  character capacity of String and WideString, 1 for Char and
//           RecordId, decimals of Float, precision of Time; not written for
//           other types
//   564  2  offset of the field in the record buffer
//   566  2  size of the field, null-flag byte included
//
// Stream form of a column definition: 16-bit type code, name (32-bit
// character count, UTF-16), 32-bit flags, 16-bit size; then number: digits
// and decimals (16-bit each); time: precision (16-bit); link, relation and
// record id: linked table name or table key text (32-bit count, UTF-16);
// enumeration: 16-bit value count, each value name (32-bit count, UTF-16).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnCalculation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvObject.h"
#include "foundation/hvObjectList.h"

class ThvStream;

// Column flags: those of the data file (kFlagCalculated, kFlagRange,
// kFlagNullByte, kFlagNullDeclared, kFlagUnindexedLink, kFlagLevel4Stored in
// VlnDataFileFormat.h) and, with kFlagCalculated, the choice of calculation
// kind 2 over 4.
constexpr uint32_t kFlagCalculationKind2 = 0x04;

// Key descriptors: a part holding the record number of a linked record.
constexpr int kKeyTypeLinkedRecord = 25;

constexpr int kMaxColumnNameLength = 255;
constexpr int kMaxColumnTextLength = 255;

// The type name of a code, as conversion messages show it ("Char",
// "String", ... "Guid"); empty for codes that are no column type.
std::string VlnColumnTypeName(int type);

class TVlnColumnDef : public TObject {
 public:
  // Size is the type's default width (newest level) plus 1 with flag 8.
  TVlnColumnDef(const std::string& name, int16_t type, uint32_t flags);
  // Name, type, flags, size and offset; not the calculation, not the source.
  TVlnColumnDef(const TVlnColumnDef& other);
  TVlnColumnDef& operator=(const TVlnColumnDef&) = delete;

  virtual std::unique_ptr<TVlnColumnDef> Clone() const;
  virtual void SaveToStream(ThvStream& stream) const;
  // Reads what follows the type code.  A stream that ends early or a size
  // the type cannot live in raises EVlnEngine.
  virtual void LoadFromStream(ThvStream& stream);

  // 0 without calculation; 1 when flag 1 is clear; 2 with flags 1 and 4; 4
  // with flag 1 alone.
  uint8_t CalculationKind() const;
  bool IsNullable() const { return (Flags & kFlagNullByte) != 0; }
  bool IsNullDeclared() const { return (Flags & kFlagNullDeclared) != 0; }
  // Takes ownership; frees the current one.
  void SetCalculation(std::unique_ptr<TVlnCalculation> calculation) { Calculation = std::move(calculation); }
  // See the .cpp; the result is whether the type needs a null-flag byte.
  bool SetNullable(bool allow, int level);
  // Size without the null-flag byte.
  int32_t DataSize() const { return Size - (IsNullable() ? 1 : 0); }

  std::unique_ptr<TVlnCalculation> Calculation;
  std::string Name;
  int16_t ColumnType;
  int16_t Size;
  uint32_t Flags;
  int32_t Offset = 0;
  // Session slot and column of the table column a result-set column comes
  // from; 0 otherwise.
  uint16_t SourceTable = 0;
  uint16_t SourceColumn = 0;
};

// Type 3.
class TVlnNumberColumnDef : public TVlnColumnDef {
 public:
  TVlnNumberColumnDef(const std::string& name, int16_t type, uint32_t flags, int16_t decimals);
  TVlnNumberColumnDef(const TVlnNumberColumnDef& other) = default;
  std::unique_ptr<TVlnColumnDef> Clone() const override;
  void SaveToStream(ThvStream& stream) const override;
  void LoadFromStream(ThvStream& stream) override;

  int16_t Digits = 15;
  int16_t Decimals;
};

// Types 0, 1 and 18; the size follows the character length.
class TVlnStringColumnDef : public TVlnColumnDef {
 public:
  // Raises EVlnEngine 59 for a length the record cannot hold.
  TVlnStringColumnDef(const std::string& name, int16_t type, uint32_t flags, int32_t length);
  TVlnStringColumnDef(const TVlnStringColumnDef& other) = default;
  std::unique_ptr<TVlnColumnDef> Clone() const override;

  int32_t MaxChars() const;
};

// The characters a field of this type, size and flags holds: Char 1; String
// the data size less its length prefix (1 up to 256 data bytes, 2 from
// 257), the form the field readers and writers choose; WideString (data
// size) / 2 - 1; other types 0.
int32_t VlnStringCapacity(int type, int32_t size, uint32_t flags);

// Type 13.
class TVlnTimeColumnDef : public TVlnColumnDef {
 public:
  // A precision outside 1..4 becomes 2.
  TVlnTimeColumnDef(const std::string& name, int16_t type, uint32_t flags, int16_t precision);
  TVlnTimeColumnDef(const TVlnTimeColumnDef& other) = default;
  std::unique_ptr<TVlnColumnDef> Clone() const override;
  void SaveToStream(ThvStream& stream) const override;
  void LoadFromStream(ThvStream& stream) override;

  // 1 hours, 2 hours and minutes, 3 with seconds, 4 with milliseconds.
  int16_t Precision;
};

// Types 10 (Link) and 12 (Relation).  The link resolution is filled by the
// session when it opens a database; all 0 (the index slot 255) while
// unresolved.
class TVlnAdlColumnDef : public TVlnColumnDef {
 public:
  TVlnAdlColumnDef(const std::string& name, int16_t type, uint32_t flags, const std::string& linkedTableName);
  TVlnAdlColumnDef(const TVlnAdlColumnDef& other) = default;
  std::unique_ptr<TVlnColumnDef> Clone() const override;
  void SaveToStream(ThvStream& stream) const override;
  void LoadFromStream(ThvStream& stream) override;

  std::string LinkedTableName;  // at most 255 characters
  uint16_t LinkSlot = 0;
  int16_t TargetSlot = 0;
  uint8_t LinkIndexSlot = 255;
  int16_t LinkReserved = 0;
};

// Type 9.
class TVlnRecordIdColumnDef : public TVlnColumnDef {
 public:
  TVlnRecordIdColumnDef(const std::string& name, int16_t type, uint32_t flags, const std::string& tableKeyText);
  TVlnRecordIdColumnDef(const TVlnRecordIdColumnDef& other) = default;
  std::unique_ptr<TVlnColumnDef> Clone() const override;
  void SaveToStream(ThvStream& stream) const override;
  void LoadFromStream(ThvStream& stream) override;

  // The definition text of the table key (at most 255 characters).
  std::string TableKeyText;
};

// Type 8.  Ordinal n is Values[n - 1].
class TVlnEnumColumnDef : public TVlnColumnDef {
 public:
  // valueNames may be null; each name is cut to 255 characters.
  TVlnEnumColumnDef(const std::string& name, int16_t type, uint32_t flags, const std::vector<std::string>* valueNames);
  TVlnEnumColumnDef(const TVlnEnumColumnDef& other) = default;
  std::unique_ptr<TVlnColumnDef> Clone() const override;
  void SaveToStream(ThvStream& stream) const override;
  void LoadFromStream(ThvStream& stream) override;

  // A one-character text of code 1..15 is the ordinal itself; otherwise the
  // 1-based position of the first name equal to the text (case-sensitive);
  // 0 when none.
  int OrdinalOf(const std::string& text) const;
  std::string ValueList(char separator) const;

  std::vector<std::string> Values;
};

// The value names joined by ",".
std::string VlnEnumValueText(const TVlnEnumColumnDef& def);

// The column definitions of a relation, in column order; frees them.
class TVlnColumnDefs : public TObject {
 public:
  int Add(std::unique_ptr<TVlnColumnDef> def) { return list_.Add(def.release()); }
  void Clear() { list_.Clear(); }
  // 0-based.
  // Only Add fills the list, so every item is a column definition: no
  // checked cast on this path, which every key compare takes.
  TVlnColumnDef* Items(int i) const { return static_cast<TVlnColumnDef*>(list_.GetItem(i)); }
  int Count() const { return list_.GetCount(); }

 private:
  ThvObjectList list_{true};
};

// A named check constraint; frees its condition.
class TVlnCheckDef : public TVlnNamedDef {
 public:
  // The name is cut to 255 characters.
  TVlnCheckDef(const std::string& name, std::unique_ptr<TVlnCondition> condition);
  // The name and a clone of the condition.
  TVlnNamedDef* Clone() const override;

  std::unique_ptr<TVlnCondition> Condition;
};

// A new definition of the class the type calls for, or nullptr for codes
// that are no column type.  With flag 0x20 a type that needs a null-flag
// byte at the newest level gets flag 8 too.
std::unique_ptr<TVlnColumnDef> VlnCreateColumnDef(int type, const std::string& name, uint32_t flags);

// Reads a column definition in its stream form, the type code first.
// Unknown type codes, short streams and impossible sizes raise EVlnEngine.
std::unique_ptr<TVlnColumnDef> VlnReadColumnDef(ThvStream& stream);

constexpr int kFieldSpecSize = 568;

struct TVlnFieldSpec {
  std::array<uint8_t, kFieldSpecSize> bytes{};

  int16_t ColumnNo() const;
  std::string Name() const;
  uint8_t FlagsLow() const { return bytes[43]; }
  std::string CalculationText() const;
  std::string TypeText() const;
  int16_t ColumnType() const;
  int32_t Capacity() const;
  uint16_t Offset() const;
  uint16_t Size() const;
};

using TVlnFieldSpecList = std::vector<TVlnFieldSpec>;

// Describes the column in spec; then clears flag 2 of the definition.  A
// calculation of the engine-language kind is written with "@" before its
// text at level 5 and above, so that reading the description recreates the
// same kind.
void VlnFillColumnInfo(int16_t columnNo, TVlnColumnDef& def, int level, TVlnFieldSpec& spec);
