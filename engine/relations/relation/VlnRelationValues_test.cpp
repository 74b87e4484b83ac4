/*
 * Checks how a relation reads, writes, converts and copies single fields of a record. The fixture
 * opens a relation with columns of every type plus four special ones and gives each test a zeroed
 * record of matching size. Most tests set a field from text, call the method in question and read
 * the field back as text. Conversion and block storage are replaced by small substitutes whose
 * answers are computed from their arguments, so a result shows what was handed to them.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/testsupport/ColumnsOfEveryType.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/session/testsupport/StubSolver.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace {

TVlnVariant Int(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}
TVlnVariant Flt(double d) {
  TVlnVariant v;
  VlnVarSetFloat(v, false, ValueType::Float, d);
  return v;
}
// Takes ANSI text, because value records hold their strings as wide characters.
TVlnVariant Str(const std::string& s) {
  TVlnVariant v;
  VlnVarSetString(v, hvAnsiToWide(s), false);
  return v;
}
TVlnVariant Null() {
  TVlnVariant v;
  VlnVarSetNull(v);
  return v;
}

// Converts reals to integers by rounding and refuses everything else with -3.
class RoundingSolver : public StubSolver {
 public:
  int ConvertValue(TVlnVariant& result, const TVlnVariant& value, int targetType, bool) override {
    if (value.VType != ValueType::Float || targetType != kVlnTypeInteger) return -3;
    // Adding a half and cutting off the fraction rounds the positive reals used here: 12.6 becomes
    // 13.1 and then 13.
    VlnVarSetInt64(result, false, static_cast<int64_t>(VlnVarAsFloat(value) + 0.5));
    return 0;
  }
};

// Memo and blob blocks answer from the reference, so the tests see which
// reference reached the table.
class BlockRelation : public FakeRelation {
 public:
  using FakeRelation::FakeRelation;
  // The three answers use different arithmetic, so a call that reached the wrong method would
  // show. A tag for reference -2 is -1, which as 16 bits is 0xFFFF.
  int32_t GetBlobSize(int, int32_t ref) override { return ref * 10; }
  int32_t GetMemoSize(int, int32_t ref) override { return ref * 100; }
  uint16_t GetBlobFormatTag(int, int32_t ref) override { return static_cast<uint16_t>(ref + 1); }
  int16_t ReadBlobData(int, int32_t ref, std::vector<uint8_t>& data) override {
    // The reference serves as the length, which works only because ReadBlobOf calls this for
    // references above 0. The readers return 7, 8 and 9 so that their statuses can be told apart.
    data.assign(static_cast<size_t>(ref), 0xAB);
    return 7;
  }
  int16_t ReadWideMemoText(int, int32_t ref, std::u16string& text) override {
    text = hvAnsiToWide(std::to_string(ref));
    return 8;
  }
  int16_t ReadMemoText(int, int32_t ref, int32_t maxLength, bool blanks, std::string& text) override {
    text = std::to_string(ref) + "/" + std::to_string(maxLength) + (blanks ? "/b" : "/n");
    return 9;
  }
};

class FieldValueTest : public ::testing::Test {
 protected:
  // The added columns have consecutive numbers from 19 and cover the NULL variants: 19 has a flag
  // byte and declares NULL, 21 has only the flag byte, and 22 has neither. Column 20 is a short
  // string for the test of cut texts.
  void SetUp() override {
    relation.columnMakers = ColumnsOfEveryType();
    relation.columnMakers.insert(relation.columnMakers.end(), {
        [] { return std::make_unique<TVlnColumnDef>("N", kTypeLongInt, kFlagNullByte | kFlagNullDeclared); },  // 19
        [] { return std::make_unique<TVlnStringColumnDef>("S5", kTypeString, 0, 5); },              // 20
        [] { return std::make_unique<TVlnColumnDef>("Id", kTypeRecordId, kFlagNullByte); },         // 21
        [] { return std::make_unique<TVlnColumnDef>("Li0", kTypeLongInt, 0); },                     // 22
    });
    ASSERT_EQ(relation.Open(0), 0);
    // The size is known only after Open. Zero bytes mean that nullable fields start as NULL.
    record.assign(relation.RecordBuffer().size(), 0);
  }
  // The result of GetFieldAsString is dropped, so a NULL field and an empty text both come back as
  // "".
  std::string Text(int column) {
    std::string text;
    relation.GetFieldAsString(record.data(), column, text);
    return text;
  }
  TVlnServices services{1};
  BlockRelation relation{&services};
  std::vector<uint8_t> record;
};

TEST_F(FieldValueTest, EveryInlineTypeRoundTripsThroughAValueRecord) {
  struct Case {
    int column;
    const char* text;
  };
  // Columns 8, 11 and 12 are left out; 8 and 11 hold block references and have a test of their
  // own. The text for column 16 is split after \xDF because the following e is a hex digit and
  // would become part of the escape.
  const Case cases[] = {
      {1, "x"},           {2, "Hallo"},      {3, "-1234"},
      {4, "3.14"},        {5, "200"},        {6, "True"},
      {7, "29.02.2024"},  {9, "Blau"},       {10, "42"},
      {13, "12:34:56.789"}, {14, "-2147483648"}, {15, "29.02.2024 23:59:58.125"},
      {16, "Stra\xDF" "e"}, {17, "-9223372036854775808"},
      {18, "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(relation.SetFieldFromText(record.data(), c.column, c.text, false), 0) << c.text;
    // The expected text is read back from the field and not taken from the case, so the test
    // compares two readings of the same column and does not depend on how the text was written.
    const std::string expected = Text(c.column);
    TVlnVariant value;
    relation.GetFieldVariant(record.data(), c.column, value);
    // Clearing the record ensures that the second reading can only come from the value record.
    std::fill(record.begin(), record.end(), 0);
    EXPECT_EQ(relation.SetFieldVariant(record.data(), c.column, value), 0) << c.text;
    EXPECT_EQ(Text(c.column), expected) << c.column;
  }
}

TEST_F(FieldValueTest, ValuesOfOtherTypesAndTheirFailures) {
  services.SetSolver(new RoundingSolver);
  struct Case {
    int column;
    TVlnVariant value;
    int status;
    const char* text;  // the field's text afterwards
    int error;         // the recorded error number, 0 for none
  };
  // Only the refused NULL and the malformed GUID record an error; the solver's -3, the range
  // status -81 and the unknown name's -50 are just returned. 40000 fails because a signed 16-bit
  // field ends at 32767.
  const Case cases[] = {
      {3, Flt(12.6), 0, "13", 0},          // through the solver
      {3, Str("12"), -3, "7", 0},          // the solver's status, field unchanged
      {3, Int(40000), -81, "7", 0},        // out of range, field unchanged
      {9, Str("Gr\xFCn"), 0, "Gr\xFCn", 0},
      {9, Str("Lila"), -50, "Rot", 0},     // unknown name, no error recorded
      {10, Int(42), 0, "42", 0},
      {10, Flt(41.6), 0, "42", 0},
      {10, Str("Bonn"), 0, "0", 0},        // no linked table: no auto-number
      {3, Null(), -47, "7", 47},           // NULL not declared
      {19, Null(), 0, "", 0},
      {19, Int(5), 0, "5", 0},
      {18, Str("{nope}"), -55, "", 55},
      {8, Int(5), 0, "", 0},               // memo fields are left alone
  };
  for (const Case& c : cases) {
    services.ClearError();
    std::fill(record.begin(), record.end(), 0);
    // The starting values differ from what a successful write leaves, so an unchanged field can be
    // told from a written one. Column 10 starts at 7, which shows that the unresolved "Bonn"
    // really stores 0.
    relation.SetFieldFromText(record.data(), 3, "7", false);
    relation.SetFieldFromText(record.data(), 9, "Rot", false);
    relation.SetFieldFromText(record.data(), 10, "7", false);
    relation.SetFieldFromText(record.data(), 19, "3", false);
    EXPECT_EQ(relation.SetFieldVariant(record.data(), c.column, c.value), c.status) << c.column;
    EXPECT_EQ(Text(c.column), c.text) << c.column;
    // The services keep the error number negated, so a listed 47 is expected as -47.
    EXPECT_EQ(services.ErrorNumber(), -c.error) << c.column;
  }
  services.ClearError();
  relation.SetFieldVariant(record.data(), 3, Null());
  // The recorded argument is the name of the column that refused NULL.
  EXPECT_EQ(hvWideToAnsi(services.ErrorArgument()), "I16");
}

TEST_F(FieldValueTest, AssignFieldCopiesBytesOrConvertsThroughAValue) {
  struct Case {
    int sourceColumn;
    const char* sourceText;
    bool sourceNull;
    int targetColumn;
    const char* text;
    bool holdsValue;
  };
  // The cases cover both ways through AssignField. Columns 14 and 22 have the same type and data
  // size and are copied as bytes, although only 14 has a flag. Columns 2 and 20 are both strings
  // of different size, so "Abcdefgh" goes through a value and is cut to five characters.
  const Case cases[] = {
      {14, "123456", false, 14, "123456", true},   // same type and size: bytes and flag
      {14, "", true, 14, "", false},               // the flag follows the source
      {22, "99", false, 14, "99", true},           // no source flag counts as a value
      {3, "-12", false, 14, "-12", true},          // other type: through a value
      {2, "Abcdefgh", false, 20, "Abcde", true},   // other size: through a value, cut
      {20, "Xy", false, 2, "Xy", true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> source(record.size(), 0);
    relation.SetFieldFromText(source.data(), c.sourceColumn, c.sourceText, c.sourceNull);
    std::fill(record.begin(), record.end(), 0);
    // The target holds "1" beforehand, so the empty result of the NULL case must come from the
    // copied flag.
    relation.SetFieldFromText(record.data(), c.targetColumn, "1", false);
    const TVlnColumnDef& def = *relation.ColumnDef(c.sourceColumn);
    EXPECT_EQ(relation.AssignField(source.data(), def, relation.GetLevel(), record.data(), c.targetColumn), 0);
    std::string text;
    const int holds = relation.GetFieldAsString(record.data(), c.targetColumn, text);
    EXPECT_EQ(text, c.text) << c.sourceColumn << "->" << c.targetColumn;
    std::vector<uint8_t> bytes;
    // GetFieldBytes returns false for a NULL field and so checks the flag, which the text alone
    // cannot do.
    EXPECT_EQ(relation.GetFieldBytes(record.data(), c.targetColumn, bytes), c.holdsValue)
        << c.sourceColumn << "->" << c.targetColumn << " " << holds;
  }
}

// The flag byte is not counted, so four bytes come back both for a value and for NULL, where only
// the result changes. An unknown column also clears what the previous call left.
TEST_F(FieldValueTest, FieldBytesLeaveOutTheNullFlag) {
  relation.PutIntegerOf(record.data(), 14, 0x01020304, false);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(relation.GetFieldBytes(record.data(), 14, bytes));
  EXPECT_EQ(bytes.size(), 4u);
  relation.PutIntegerOf(record.data(), 14, 0, true);
  EXPECT_FALSE(relation.GetFieldBytes(record.data(), 14, bytes));
  EXPECT_EQ(bytes.size(), 4u);
  EXPECT_FALSE(relation.GetFieldBytes(record.data(), 99, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(FieldValueTest, AutoNumberColumn) {
  struct Case {
    int32_t put;
    int32_t read;
    const char* text;
  };
  // 0 and -3 are both stored as NULL and read back as 0 with an empty text, so a negative number
  // is not kept. INT32_MAX shows that the upper end is accepted.
  const Case cases[] = {{7, 7, "7"}, {0, 0, ""}, {-3, 0, ""}, {INT32_MAX, INT32_MAX, "2147483647"}};
  for (const Case& c : cases) {
    EXPECT_EQ(relation.PutIdValue(record.data(), c.put), 0);
    int32_t value = -1;
    EXPECT_EQ(relation.GetIdValue(record.data(), value), 4);
    EXPECT_EQ(value, c.read) << c.put;
    EXPECT_EQ(Text(21), c.text) << c.put;
  }
}

TEST(FieldValueWithoutIdTest, NoAutoNumberColumn) {
  TVlnServices services{1};
  FakeRelation relation{&services};
  relation.columnMakers = {[] { return std::make_unique<TVlnColumnDef>("Li", kTypeLongInt, 0); }};
  ASSERT_EQ(relation.Open(0), 0);
  // The fill pattern makes a stray write visible: after the refused PutIdValue each byte must
  // still be 0x11.
  std::vector<uint8_t> record(relation.RecordBuffer().size(), 0x11);
  int32_t value = 0;
  EXPECT_EQ(relation.GetIdValue(record.data(), value), -1);
  EXPECT_EQ(value, INT32_MIN);
  EXPECT_EQ(relation.PutIdValue(record.data(), 5), -1);
  EXPECT_EQ(record, std::vector<uint8_t>(record.size(), 0x11));
}

TEST_F(FieldValueTest, EnumerationNamesAndOrdinals) {
  struct Case {
    int column;
    int ordinal;
    const char* name;
  };
  // Column 9 has three names, so 0, 4 and -1 lie just outside its ordinals or below them. Column
  // 14 is no enumeration and column 99 does not exist.
  const Case cases[] = {{9, 0, ""}, {9, 1, "Rot"}, {9, 3, "Blau"}, {9, 4, ""}, {9, -1, ""}, {14, 1, ""}, {99, 1, ""}};
  for (const Case& c : cases) {
    std::string name = "x";
    relation.EnumValueName(c.column, c.ordinal, name);
    EXPECT_EQ(name, c.name) << c.column << " " << c.ordinal;
    if (c.column == 9 && *c.name) {
      EXPECT_EQ(relation.EnumOrdinal(c.column, c.name), c.ordinal);
    }
  }
  EXPECT_EQ(relation.EnumOrdinal(9, "Lila"), 0);
  // A text that is the single byte 2 is taken as ordinal 2, not as a name.
  EXPECT_EQ(relation.EnumOrdinal(9, "\x02"), 2);
  EXPECT_EQ(relation.EnumOrdinal(14, "Rot"), 0);
}

TEST_F(FieldValueTest, ColumnInfo) {
  TVlnFieldSpec spec;
  ASSERT_TRUE(relation.GetColumnInfo(14, spec));
  EXPECT_EQ(spec.ColumnNo(), 14);
  EXPECT_EQ(spec.Name(), "Li");
  EXPECT_EQ(spec.ColumnType(), kTypeLongInt);
  EXPECT_FALSE(relation.GetColumnInfo(0, spec));
}

TEST_F(FieldValueTest, BlockReadersByReference) {
  struct Case {
    int32_t ref;
    int32_t blobSize;
    uint16_t tag;
    int32_t memoSize;
    int16_t readStatus;  // of each reader
    size_t blobBytes;
    const char* wide;
    const char* memo;
  };
  // A reference of -2 is passed on for sizes and tag, giving -2 * 10 = -20 and -2 * 100 = -200,
  // but the readers treat it like 0. With 3 the memo text "3/40/b" shows that the reference, the
  // limit of 40 and the blank option all arrived.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, "", ""},
      {-2, -20, 0xFFFF, -200, 0, 0, "", ""},
      {3, 30, 4, 300, 7, 3, "3", "3/40/b"},
  };
  for (const Case& c : cases) {
    for (int column : {8, 11}) {
      relation.PutBlockRef(record.data(), column, c.ref);
      EXPECT_EQ(relation.GetBlobInfo(record.data(), column), c.blobSize) << c.ref;
      EXPECT_EQ(relation.GetBlobFormatTagOf(record.data(), column), c.tag) << c.ref;
      EXPECT_EQ(relation.FieldMemoSize(record.data(), column), c.memoSize) << c.ref;
      // The output starts filled here and below, so an empty result proves that the readers clear
      // it even when there is no block.
      std::vector<uint8_t> data{1};
      EXPECT_EQ(relation.ReadBlobOf(record.data(), column, data), c.readStatus) << c.ref;
      EXPECT_EQ(data.size(), c.blobBytes);
      std::u16string wide = u"x";
      // readStatus is the blob reader's own status; for the two text readers it only says whether
      // a block was read, and their statuses are 8 and 9.
      EXPECT_EQ(relation.ReadWideMemo(record.data(), column, wide), c.readStatus == 0 ? 0 : 8);
      EXPECT_EQ(hvWideToAnsi(wide), c.wide);
      std::string memo = "x";
      EXPECT_EQ(relation.ReadMemo(record.data(), column, memo, 40, true), c.readStatus == 0 ? 0 : 9);
      EXPECT_EQ(memo, c.memo);
    }
  }
}

}  // namespace

namespace {

TEST_F(FieldValueTest, ColumnsOutsideTheLayoutReadAndWriteNothing) {
  std::fill(record.begin(), record.end(), 0x5A);
  const std::vector<uint8_t> before = record;
  // The layout ends at column 22, so 23 is the first number past it.
  for (int column : {0, -1, 23, 1000}) {
    TVlnVariant value = Int(3);
    relation.GetFieldVariant(record.data(), column, value);
    // The value keeps its 3, since an unknown column leaves the output untouched; ReadBlobOf
    // below, in contrast, clears its output.
    EXPECT_EQ(value.Num, 3);
    EXPECT_EQ(relation.SetFieldVariant(record.data(), column, Int(9)), 0);
    EXPECT_EQ(relation.AssignField(before.data(), *relation.ColumnDef(14), relation.GetLevel(), record.data(), column),
              0);
    EXPECT_EQ(relation.GetBlobInfo(record.data(), column), 0);
    std::vector<uint8_t> data{1};
    EXPECT_EQ(relation.ReadBlobOf(record.data(), column, data), 0);
    EXPECT_TRUE(data.empty());
    // The whole record is compared, so a write at any place in it would be noticed and not only
    // one in a particular field.
    EXPECT_EQ(record, before) << column;
  }
}

}  // namespace
