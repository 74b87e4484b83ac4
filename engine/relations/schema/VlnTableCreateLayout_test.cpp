// The data file a session create writes, byte for byte, in a directory and
// inside a single-file database: header and column descriptors at every
// level for a table with one column of every type the level allows. The expected bytes are put together here from the
// documented file layout, field by field, never by our writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/relations/testsupport/SchemaTestSupport.h"
#include "foundation/testsupport/HexBytes.h"

namespace {

// Little-endian bytes in the order they are appended.
class Layout {
 public:
  Layout& U8(int v) { bytes_.push_back(static_cast<char>(v & 0xFF)); return *this; }
  Layout& U16(int v) { return U8(v).U8(v >> 8); }
  Layout& U32(int64_t v) { return U16(static_cast<int>(v & 0xFFFF)).U16(static_cast<int>((v >> 16) & 0xFFFF)); }
  Layout& Zeros(size_t n) { bytes_.append(n, '\0'); return *this; }
  Layout& Raw(const std::string& s) { bytes_ += s; return *this; }
  // A length byte, the characters, zeros up to n characters.
  Layout& ShortString(const std::string& s, size_t n) { U8(static_cast<int>(s.size())).Raw(s); return Zeros(n - s.size()); }
  // A 16-bit character count and the UTF-16 code units of an ASCII text.
  Layout& Text16(const std::string& s) {
    U16(static_cast<int>(s.size()));
    for (char c : s) U16(static_cast<unsigned char>(c));
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// The columns of every type a level allows, named "F" and the type code; the
// relation column is named after the level so its link table is new each time.
TVlnFieldSpecList EveryType(int level) {
  std::vector<int> types = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  if (level >= 3) types.insert(types.end(), {16, 17, 18, 19, 20, 21});
  TVlnFieldSpecList columns;
  for (int type : types) {
    const int32_t size = type == kTypeString || type == kTypeWideString ? 12 : type == kTypeFloat ? 2 : type == kTypeRecordId ? 1 : 0;
    const std::string typeText = type == kTypeEnum ? "Rot,Gruen,Blau" : type == kTypeLink ? "Orte" : type == kTypeRelation ? "Tags" : "";
    const std::string name = type == kTypeRelation ? "R" + std::to_string(level) : "F" + std::to_string(type);
    columns.push_back(VlnMakeFieldSpec(name, type, size, 0, typeText));
  }
  return columns;
}

// A descriptor of levels 1 to 3: the name field as stored (a link or
// relation column's linked table in parentheses), the stored size (the bytes
// the field occupies less one, 0 for a relation), the width and the type.
struct OldDescriptor {
  std::string name;
  int size;
  int width;
  int type;
};

// The 46-byte descriptors of levels 1 and 2.
void AppendShortDescriptors(Layout& l, const std::vector<OldDescriptor>& columns) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const OldDescriptor& c = columns[i];
    l.U8(1).U8(static_cast<int>(i + 1)).ShortString(c.name, 40).U8(c.size).U8(c.width).U8(c.type);
  }
}

// Record-id column 10 with its 4 bytes is no table key of its own: the key
// stays empty, its 50 bytes zero, and the counter starts at the asked 1.
void AppendOldTail(Layout& l) {
  l.Zeros(11);  // no password: the empty marker
  for (const char* value : {"Rot", "Gruen", "Blau"}) l.ShortString(value, 20);
  l.Zeros(50).U32(1);
}

class CreateLayoutTest : public SchemaSessionTest {
 protected:
  // The data file's bytes: from the directory, or from inside the single
  // file through the database's file system.
  std::string DataFile(const std::string& name) {
    if (!SingleFile()) {
      std::ifstream in(location + "/" + name + ".dat", std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ThvFileSystem* fs = Services()->DatabaseFileSystem();
    const int32_t handle = fs->OpenFile("\\" + name + ".dat", fmOpenRead | fmShareDenyNone);
    if (handle <= 0) return std::string();
    std::string bytes(static_cast<size_t>(fs->GetFileSize(handle)), '\0');
    const int32_t read = fs->ReadAt(handle, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    fs->CloseFile(handle);
    bytes.resize(read < 0 ? 0 : static_cast<size_t>(read));
    return bytes;
  }
  // Creates the table and compares its data file's header with the expected
  // bytes; the records follow the header, and there are none.  The check
  // text of levels 4 and 5, at checkText (its count), is random lower-case
  // letters but for the code units in fixed, which the expected bytes give;
  // '?' stands for the random ones there.
  void ExpectHeader(int level, const Layout& expected, size_t fileSize, size_t checkText = 0,
                    std::initializer_list<int> fixed = {}) {
    const std::string name = "Alle" + std::to_string(level);
    ASSERT_EQ(Create(name, EveryType(level), static_cast<int16_t>(level)), 0) << Services()->GetErrorText();
    std::string actual = DataFile(name);
    ASSERT_EQ(actual.size(), fileSize);
    if (checkText) {
      for (int unit = 1; unit <= 40; ++unit) {
        if (std::count(fixed.begin(), fixed.end(), unit)) continue;
        const size_t at = checkText + 2 * static_cast<size_t>(unit);
        const char c = actual[at];
        EXPECT_TRUE(c >= 'a' && c <= 'z') << unit;
        EXPECT_EQ(actual[at + 1], '\0') << unit;
        actual[at] = '?';
      }
    }
    EXPECT_EQ(HexOfBytes(actual.substr(0, expected.Size())), HexOfBytes(expected.Bytes()));
  }
};

TEST_P(CreateLayoutTest, Level1) {
  const std::vector<OldDescriptor> columns = {
      {"F0", 0, 2, 0},       {"F1", 12, 12, 1},  {"F2", 1, 2, 2},         {"F3", 5, 0xF2, 3}, {"F4", 0, 2, 4},
      {"F5", 0, 2, 5},       {"F6", 3, 2, 6},    {"F7", 3, 2, 7},         {"F8", 0, 3, 8},    {"F9", 3, 10, 9},
      {"F10(Orte)", 3, 1, 10}, {"F11", 3, 2, 11}, {"R1(Tags)", 0, 0, 12}, {"F13", 1, 5, 13},
  };
  Layout l;
  // Record count, record length (1+13+2+6+1+1+4+4+1+4+4+4+0+2), columns,
  // an empty index-name area of 67 bytes.
  l.U32(0).U16(47).U16(14).U16(0).Zeros(65);
  AppendShortDescriptors(l, columns);
  ASSERT_EQ(l.Size(), 8u + 67 + 46 * 14);
  AppendOldTail(l);
  ExpectHeader(1, l, 8192);
}

TEST_P(CreateLayoutTest, Level2) {
  // Level 1's columns with an 8-byte float, the names in the ANSI code page.
  const std::vector<OldDescriptor> columns = {
      {"F0", 0, 2, 0},       {"F1", 12, 12, 1},  {"F2", 1, 2, 2},         {"F3", 7, 0xF2, 3}, {"F4", 0, 2, 4},
      {"F5", 0, 2, 5},       {"F6", 3, 2, 6},    {"F7", 3, 2, 7},         {"F8", 0, 3, 8},    {"F9", 3, 10, 9},
      {"F10(Orte)", 3, 1, 10}, {"F11", 3, 2, 11}, {"R2(Tags)", 0, 0, 12}, {"F13", 1, 5, 13},
  };
  Layout l;
  // Magic, level, record count, record length (level 1's 47 with two more
  // float bytes), columns, an empty index-name area of 677 bytes.
  l.U32(0xFF57AA64).U16(2).U32(0).U16(49).U16(14).U16(0).Zeros(675);
  AppendShortDescriptors(l, columns);
  ASSERT_EQ(l.Size(), 14u + 677 + 46 * 14);
  AppendOldTail(l);
  ExpectHeader(2, l, 8192);
}

TEST_P(CreateLayoutTest, Level3) {
  const std::vector<OldDescriptor> columns = {
      {"F0", 0, 2, 0},         {"F1", 12, 12, 1},  {"F2", 1, 2, 2},         {"F3", 7, 0xF2, 3}, {"F4", 0, 2, 4},
      {"F5", 0, 2, 5},         {"F6", 3, 2, 6},    {"F7", 3, 2, 7},         {"F8", 0, 3, 8},    {"F9", 3, 10, 9},
      {"F10(Orte)", 3, 1, 10}, {"F11", 3, 2, 11}, {"R3(Tags)", 0, 0, 12}, {"F13", 1, 5, 13}, {"F16", 3, 2, 16},
      {"F17", 7, 2, 17},       {"F18", 25, 12, 18}, {"F19", 3, 2, 19},      {"F20", 7, 2, 20},  {"F21", 15, 2, 21},
  };
  Layout l;
  // Magic, level, the default language driver "*", record count, record
  // length (the level 1 fields with an 8-byte float, then 4+8+26+4+8+16),
  // columns, an empty index-name area of 677 bytes.
  l.U32(0xFF57AA64).U16(3).ShortString("*", 3).U32(0).U16(115).U16(20).U16(0).Zeros(675);
  for (size_t i = 0; i < columns.size(); ++i) {
    const OldDescriptor& c = columns[i];
    l.U8(1).U8(static_cast<int>(i + 1)).ShortString(c.name, 40).U16(c.size).U16(c.width).U8(c.type).U8(0).Zeros(5);
  }
  ASSERT_EQ(l.Size(), 18u + 677 + 54 * 20);
  AppendOldTail(l);
  ExpectHeader(3, l, 8192);
}

TEST_P(CreateLayoutTest, Level4) {
  Layout l;
  // Magic, level, the default language driver "*", record count, record
  // length (level 3's with a 4-byte time of precision 3), columns, capacity
  // 10,000,000, an empty index-name area of 2252 bytes.
  l.U32(0xFF57AA64).U16(4).ShortString("*", 3).U32(0).U16(117).U16(20).U32(10000000).U16(0).Zeros(2250);
  ASSERT_EQ(l.Size(), 22u + 2252);
  // Per column: name (text8), stored size, type, flags with 0x80, then the
  // linked table (text8) or the width (16-bit) where the type has one.
  auto text8 = [&l](const std::string& s) -> Layout& { return l.U16(static_cast<int>(s.size())).Raw(s); };
  auto column = [&](int type, const std::string& name, int size) -> Layout& {
    text8(name);
    return l.U16(size).U8(type).U32(0x80);
  };
  column(0, "F0", 0);
  column(1, "F1", 12);
  column(2, "F2", 1);
  column(3, "F3", 7).U16(0xF2);
  column(4, "F4", 0);
  column(5, "F5", 0);
  column(6, "F6", 3);
  column(7, "F7", 3);
  column(8, "F8", 0).U16(3);
  column(9, "F9", 3);
  column(10, "F10", 3);
  text8("Orte");
  column(11, "F11", 3);
  // The in-memory size as it is: -1 for a relation (levels 1 to 3 write 0).
  column(12, "R4", -1);
  text8("Tags");
  column(13, "F13", 3).U16(5);
  column(16, "F16", 3);
  column(17, "F17", 7);
  column(18, "F18", 25);
  column(19, "F19", 3);
  column(20, "F20", 7);
  column(21, "F21", 15);
  // No password: the empty marker.  The check text: the record length at
  // code unit 8, the column count at 32, random letters elsewhere.
  l.Zeros(11);
  const size_t checkText = l.Size();
  l.U16(40);
  for (int unit = 1; unit <= 40; ++unit) l.U16(unit == 8 ? 117 : unit == 32 ? 20 : '?');
  // The enumeration's values; no expressions, candidate keys, checks or
  // foreign keys; the empty table key and the counter starting at 1.
  for (const char* value : {"Rot", "Gruen", "Blau"}) l.ShortString(value, 20);
  l.U16(0).U16(0).U16(0).U16(0).Zeros(50).U32(1);
  ExpectHeader(4, l, 8192, checkText, {8, 32});
}

TEST_P(CreateLayoutTest, Level5) {
  Layout l;
  // Magic, level, method 1 (none), record count, reserved, counter starting
  // at 1, reserved, an empty index-name area of 4502 bytes, the block length.
  l.U32(0xFF57AA64).U16(5).U8(1).U32(0).U32(0).U32(1).U32(0).U16(0).Zeros(4500);
  ASSERT_EQ(l.Size(), 4525u);
  l.U32(16384 - 4529);
  // The check text ('?' stands for the random letters), no password.
  l.U16(40);
  for (int unit = 1; unit <= 40; ++unit) l.U16(unit == 8 ? 'v' : unit == 25 ? 'l' : unit == 38 ? 'n' : '?');
  l.U16(0).Zeros(80);
  // Language driver, capacity 10,000,000, reserved, record length (the
  // level 3 fields with a 4-byte time of precision 3), reserved, an empty
  // table key text and so no reserved byte, the column count.
  l.Text16("*").U32(10000000).U32(0).U16(117).U16(0).Text16("").U16(20);
  // Per column: type, name, flags, occupied bytes, expression, by type more.
  auto column = [&l](int type, const std::string& name, int bytes) -> Layout& {
    return l.U8(type).Text16(name).U32(0).U16(bytes).Text16("");
  };
  column(0, "F0", 1);
  column(1, "F1", 13).Text16("").U16(12);
  column(2, "F2", 2);
  column(3, "F3", 8).U8(2);
  column(4, "F4", 1);
  column(5, "F5", 1);
  column(6, "F6", 4);
  column(7, "F7", 4).Text16("");
  column(8, "F8", 1).Text16("Rot\nGruen\nBlau");
  column(9, "F9", 4);
  column(10, "F10", 4).Text16("Orte");
  column(11, "F11", 4);
  column(12, "R5", 0).Text16("Tags");
  column(13, "F13", 4).U8(3);
  column(16, "F16", 4);
  column(17, "F17", 8);
  column(18, "F18", 26).Text16("").U16(12);
  column(19, "F19", 4).Text16("");
  column(20, "F20", 8);
  column(21, "F21", 16);
  // No candidate keys, checks or foreign keys; zeros up to the block's end.
  l.U16(0).U16(0).U16(0);
  l.Zeros(16384 - l.Size());
  ExpectHeader(5, l, 16384, 4529, {8, 25, 38});
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreateLayoutTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
