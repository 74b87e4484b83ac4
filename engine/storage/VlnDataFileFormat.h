// The table data file format: the one description of a data file's bytes,
// the in-memory column definition its header is read into, and the small
// codecs every reader and writer of the header goes through.
//
// A data file is a header followed by the fixed-length records.  Record n
// (from 1) lies at header size + (n - 1) * record length.  Records of an
// encrypting table (methods 3 to 6) are encrypted one by one.  All integers
// are little-endian.  A "short string of n" is 1 + n bytes: a length byte and
// n character bytes, of which only the first length bytes count.  A "text8"
// is a u16 byte count and that many 8-bit characters; a "text16" is a u16
// unit count and that many UTF-16 units.
//
// Level: when bytes 0..3 are 64 AA 57 FF the level is the u16 at 4 (2 to 5);
// otherwise the file is level 1 and bytes 0..3 are its record count.
//
// Fixed part of levels 1 to 4 (offsets):
//
//   field                          level 1  level 2  levels 3, 4   size
//   magic 64 AA 57 FF                 -        0        0           4
//   level                             -        4        4           2
//   language driver, short str 3      -        -        6           4
//   record count (i32)                0        6       10           4
//   record length (u16)               4       10       14           2
//   column count (u16, top bit off)   6       12       16           2
//   capacity (i32, level 4 only)      -        -       18           4
//   index-name area                   8       14       18 / 22      67 / 677 / 677 / 2252
//
// Index-name areas: u16 count, then entries.  Level 1: five short strings
// of 12 in code page 850 (names 6 to 15 live in the ".cin" side file: ten
// short strings of 12 in its first 130 bytes).  Levels 2 to 4: entries of 45
// bytes, a short string of 44; 15 entries at levels 2 and 3, 50 at level 4.
// Level 5 (4502 bytes at 23): 50 entries of 90 bytes, a u16 unit count and
// up to 44 UTF-16 units.
//
// After the index-name area, levels 1 to 4 continue with:
//  1. column descriptors, one per column:
//     levels 1, 2 (46 bytes): 0 kind, 1 number, 2..42 name (short string of
//       40; a link or relation column keeps at most 35 characters so that
//       38, 39, 40 (bytes) and 41..42 (i16) hold its link parameters),
//       43 size, 44 width, 45 flag nibble << 4 | type;
//     level 3 (54 bytes): 0 kind, 1 number, 2..42 name, 43..44 size (u16),
//       45..46 width (i16), 47 type, 48 flag nibble, 49..53 zero;
//     level 4: name (text8), size (i16), type (byte), flags (u32 with 0x80),
//       linked table (text8) for link and relation columns, width (u16) for
//       float, enumeration and time columns.
//     Below level 4 a link or relation column stores "name(linked table)"
//     in its name field.  Stored width: float 0xF0 | decimals; time 5;
//     otherwise the definition's width.  The stored size of a relation
//     column is 0 below level 4.
//  2. password marker: short string of 10, scrambled (VlnScrambleMarker);
//  3. level 4: check text, u16 40 and 80 bytes (40 units) encrypted by the
//     table's encryption; plain, unit 8 (1-based) is the record length, unit
//     32 the column count, the others random lower-case letters;
//  4. per enumeration column: its value names, short strings of 20 (as many
//     as the low 4 bits of its width);
//  5. expressions: levels 1 to 3, per column with flag 1 a short string of
//     255; level 4, u16 count, then per column its number (u16) and text16;
//  6. per column with flag 2: lower and upper bound, two doubles (levels 2
//     to 4) or two 6-byte reals (level 1);
//  7. level 4: candidate keys: u16 count; kind byte, name (text8), field
//     list (text8, "${a},${b}");
//  8. level 4: check constraints: u16 count; name (text8), expression
//     (text16);
//  9. level 4: foreign keys: u16 count; name (text8), parent table (text8),
//     parent fields (text16), own fields (text16), update action, update
//     action again, delete action;
// 10. when a column has type 9 (record id): the table key (50 bytes) and the
//     auto-increment counter (i32), the header's last four bytes.
// Level 1 text (names, enumeration values, expressions, index names) is in
// code page 850.
//
// Level 5:
//   0 magic, 4 level (5), 6 method (1..6), 7 record count (i32), 11 zero
//   (4), 15 auto-increment counter (i32), 19 zero (4), 23 index-name area
//   (4502), 4525 block length L (i32), 4529 the header block (L bytes,
//   encrypted as one buffer).  Header size = ((4529 + S + 16384) div 8192)
//   * 8192 with S the block content's size; the content is padded with
//   zeros to L.  Block content: check text (u16 40, 40 units: random
//   lower-case letters with v, l, n at units 8, 25, 38), password field
//   (u16 count, 40 units: the protection method's password scrambled, else
//   empty), language driver (text16), capacity (i32), zero (i32), record
//   length (u16), zero (u16), table key as the column names joined by ","
//   (text16) and one zero byte when it is not empty, column count (u16),
//   per column: type (byte), name (text16), flags (u32), occupied bytes
//   (u16), expression (text16), then by type: string and wide string: text
//   attribute (text16) and character capacity (u16); float and time: width
//   (byte); memo and wide memo: text attribute (text16); enumeration: value
//   names joined by line feeds (text16); link and relation: linked table
//   (text16).  Then candidate keys (u16 count; kind, name, field names
//   joined by ","), check constraints (u16 count; name, expression, second
//   text) and foreign keys (u16 count; name, own fields, parent table,
//   parent fields, update action, delete action), texts as text16.
//
// Table key (50 bytes): up to ten entries of 5 bytes: column number (u16, 0
// ends the list), bytes the column occupies (u16), type (byte).
//
// Invariants of the codecs here: a reader never reads past the end it was
// given and never allocates more than the bytes that are there; a writer
// never writes a text its field cannot hold (it raises instead).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// --- constants ------------------------------------------------------------

constexpr uint32_t kDataFileMagic = 0xFF57AA64;
constexpr int kDataFileMaxLevel = 5;
constexpr int32_t kDefaultCapacity = 10000000;
constexpr int kMaxColumns = 1000;
constexpr int kMaxRecordLength = 32767;
constexpr int kTableKeySize = 50;
constexpr int kTableKeyEntries = 10;
constexpr int kInfoBlockSize = 1280;
constexpr int kMarkerLength = 10;
constexpr int kCheckTextUnits = 40;
constexpr int kEnumNameLength = 20;
constexpr int kMaxEnumValues = 15;
constexpr int kOldExpressionLength = 255;
constexpr int kColumnNameLength = 40;
constexpr int kLevel5CounterOffset = 15;
constexpr int kLevel5IndexAreaOffset = 23;
constexpr int kLevel5BlockLengthOffset = 4525;
constexpr int kLevel5BlockOffset = 4529;
constexpr int kLevel5PasswordUnits = 40;
constexpr int kHeaderAlignment = 8192;

// Column types the data file treats specially.
enum : uint8_t {
  kTypeChar = 0,
  kTypeString = 1,
  kTypeSmallInt = 2,
  kTypeFloat = 3,
  kTypeByte = 4,
  kTypeBoolean = 5,
  kTypeDate = 6,
  kTypeMemo = 7,
  kTypeEnum = 8,
  kTypeRecordId = 9,
  kTypeLink = 10,
  kTypeBlob = 11,
  kTypeRelation = 12,
  kTypeTime = 13,
  kTypeLongInt = 16,
  kTypeDateTime = 17,
  kTypeWideString = 18,
  kTypeWideMemo = 19,
  kTypeLargeInt = 20,
  kTypeGuid = 21,
};

// The text types whose values lie in the record itself (memos do not).
constexpr bool VlnIsTextType(int type) { return type == kTypeChar || type == kTypeString || type == kTypeWideString; }

// Column flags as the data file uses them.
enum : uint32_t {
  kFlagCalculated = 0x01,
  kFlagRange = 0x02,
  kFlagNullByte = 0x08,
  kFlagNullDeclared = 0x20,
  kFlagUnindexedLink = 0x40,
  kFlagLevel4Stored = 0x80,
};

// Offsets of the fixed part of levels 1 to 4.
struct TDataFileFixedLayout {
  int recordCount;
  int recordLength;
  int columnCount;
  int capacity;  // -1 when the level has none
  int languageDriver;  // -1 when the level has none
  int indexArea;
  int indexEntries;    // names the area holds
  int indexEntrySize;  // bytes per entry, length byte included
  int indexAreaSize;
};
// Levels 1 to 5 (level 5: record count, index area; the rest is -1).
TDataFileFixedLayout VlnDataFileLayout(int level);

// --- column definition ------------------------------------------------------

// One column as a data file header describes it.
struct TColumnDefinition {
  uint8_t kind = 1;            // 1 for a defined column
  uint8_t number = 0;          // 1-based column number
  std::string name;            // at most 40 characters
  std::string linkedTable;     // link and relation columns, at most 40
  int16_t size = 0;            // occupied bytes less one; -1 for a relation
  int16_t width = 0;           // string width, decimals, value count, precision...
  uint8_t type = 0;
  uint32_t flags = 0;
  std::u16string expression;   // calculation or default text
  std::string textAttribute;   // string and memo columns, level 5 only
  int16_t link1 = 0;           // link parameters, levels 1 and 2 only
  int16_t link2 = 0;
  uint8_t link3 = 0;
  int16_t link4 = 0;
  std::u16string enumValues;   // value names separated by line feeds

  // The bytes the column occupies in a record.
  int32_t OccupiedBytes() const { return size + 1; }
  // Occupied bytes without the null-flag byte.
  int32_t DataBytes() const { return OccupiedBytes() - ((flags & kFlagNullByte) ? 1 : 0); }
};

using TTableDefinition = std::vector<TColumnDefinition>;

// Whether a type can hold NULL at a level, and whether it then needs a
// null-flag byte at the end of its field.
bool VlnTypeAllowsNull(int type, int level);
bool VlnNeedsNullFlagByte(int type, int level);

// The stored value width of the fixed-size types (float at level 1: 6); 0
// for the types whose width depends on the column (strings, time, relation)
// and for codes that are no column types.
int VlnFixedTypeWidth(int type, int level);

// Flags of levels 1 to 3 (and old level 4 descriptors) to and from the
// stored nibble.
uint8_t VlnFlagsToNibble(uint32_t flags);
uint32_t VlnNibbleToFlags(uint8_t nibble, int type, int level);

// The width byte or word that levels 1 to 4 store for a column.
int16_t VlnStoredWidth(const TColumnDefinition& c);

// The name field of levels 1 to 3: the name, and for link and relation
// columns "(", the linked table and ")", cut to maxLength.
std::string VlnStoredNameField(const TColumnDefinition& c, int maxLength);
// Splits a name field of levels 1 to 3: the name is cut at the first
// character that is neither a name character nor ".", trailing "_" dropped;
// the linked table is the text between "(" and ")" of link and relation
// columns.
void VlnSplitNameField(const std::string& field, bool isLink, std::string& name, std::string& linkedTable);

// --- header writer ----------------------------------------------------------

// Appends header fields to a byte buffer.  A text longer than its length
// field can count raises engine error 3.
class THeaderWriter {
 public:
  std::vector<uint8_t>& Bytes() { return bytes_; }
  size_t Size() const { return bytes_.size(); }

  void Byte(uint8_t v);
  void Word(uint16_t v);
  void Int(int32_t v);
  void Double(double v);
  void Real48(double v);
  void Zeros(size_t n);
  void Raw(const uint8_t* p, size_t n);
  // Length byte, at most n characters, zero padding to 1 + n bytes.
  void ShortStr(const std::string& s, int n);
  void Text8(const std::string& s);
  void Text16(const std::u16string& s);
  // u16 count and exactly n units, unused ones zero.
  void FixedText16(const std::u16string& s, int n);
  // Overwrites bytes already written.
  void PatchWord(size_t offset, uint16_t v);
  void PatchInt(size_t offset, int32_t v);

 private:
  std::vector<uint8_t> bytes_;
};

// --- header reader ----------------------------------------------------------

// Reads header fields in order from a source of bytes that ends at `end`.
// Asking for bytes past the end raises EVlnEngine with the past-end error and
// argument given; so does a failing source (which signals by returning
// false).  Texts are allocated only after their bytes are known to be there.
class THeaderReader {
 public:
  using Source = std::function<bool(uint64_t position, uint8_t* dest, size_t count)>;

  THeaderReader(Source source, uint64_t position, uint64_t end, int pastEndError, std::string argument);

  uint64_t Position() const { return position_; }
  uint64_t End() const { return end_; }
  void Seek(uint64_t position);
  void Skip(uint64_t n);

  uint8_t Byte();
  uint16_t Word();
  int16_t SmallInt() { return static_cast<int16_t>(Word()); }
  int32_t Int();
  double Double();
  double Real48();
  void Raw(uint8_t* dest, size_t n);
  // A short string of n: the length is taken at most n.
  std::string ShortStr(int n);
  std::string Text8();
  std::u16string Text16();
  // u16 count and n units; the count must not exceed n.
  std::u16string FixedText16(int n, int tooLongError);

 private:
  void Need(uint64_t n);

  Source source_;
  uint64_t position_;
  uint64_t end_;
  int pastEndError_;
  std::string argument_;
};

// A source over a buffer in memory.
THeaderReader::Source VlnBufferSource(const std::vector<uint8_t>& buffer);
