/*
 * Checks how a relation's fields turn text and native values into record bytes and back, one
 * column per tested type. The fixture opens a fake relation and supplies a zeroed record; the
 * tests write into it through SetFieldFromText, PutFieldValue or PutBlockRef and read it back
 * through the getters. Text that does not convert gives -55 and leaves details in the shared
 * services object, while the format-driven calls answer -14 for a format or value they refuse.
 * Cases within a test reuse one record, so each writes its column before reading it.
 */
#include <gtest/gtest.h>

#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/testsupport/ColumnsOfEveryType.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnDateText.h"
#include "foundation/hvCodePage.h"

namespace {

// Members are built in declaration order, so services exists before relation takes its address,
// and it is destroyed after relation.
class FieldTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relation.columnMakers = ColumnsOfEveryType();
    // Opening comes before the buffer is measured, because record takes its size from
    // RecordBuffer(). ASSERT stops the setup here if opening fails, so no test runs on an unsized
    // record.
    ASSERT_EQ(relation.Open(0), 0);
    record.assign(relation.RecordBuffer().size(), 0);
  }
  TVlnServices services{1};
  FakeRelation relation{&services};
  std::vector<uint8_t> record;
};

TEST_F(FieldTextTest, TextInTextOutPerType) {
  struct Case {
    int column;
    const char* in;
    const char* out;
  };
  // Several outputs differ from their inputs on purpose: column 1 keeps one character, column 2
  // keeps ten, 12.6 rounds to 13 in column 3, and column 6 takes "Ja" as true but "ja" as false.
  // Column 9 accepts either a name or a single byte holding a value, so byte 3 reads back as
  // "Blau". The literal with \xDF is split before the e, since e is a hex digit and would
  // otherwise join the escape.
  const Case cases[] = {
      {1, "xyz", "x"},
      {2, "Hallo Welt!!", "Hallo Welt"},
      {3, "-1234", "-1234"},
      {3, "12.6", "13"},
      {4, "3.14159", "3.14"},
      {5, "200", "200"},
      {6, "Ja", "True"},
      {6, "ja", "False"},
      {6, "True", "True"},
      {9, "Gr\xFCn", "Gr\xFCn"},
      {9, "\x03", "Blau"},
      {10, "42", "42"},
      {14, "2147483647", "2147483647"},
      {16, "Stra\xDF" "e", "Stra\xDF" "e"},
      {17, "-9223372036854775808", "-9223372036854775808"},
      {18, "{00112233-4455-6677-8899-AABBCCDDEEFF}", "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
      {3, "", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(relation.SetFieldFromText(record.data(), c.column, c.in, false), 0) << c.column << " " << c.in;
    std::string text;
    relation.GetFieldAsString(record.data(), c.column, text);
    EXPECT_EQ(text, c.out) << c.column << " " << c.in;
    std::u16string wide;
    relation.GetFieldAsWideString(record.data(), c.column, wide);
    // The wide getter must agree with the narrow one after code page conversion, which matters for
    // the entries with bytes above 0x7F.
    EXPECT_EQ(wide, hvAnsiToWide(c.out)) << c.column;
  }
}

// A time of day in the text moves the date: 18:00 on 29 February 2024 is past noon and gives 1
// March, while 11:59 stays on the 29th.
TEST_F(FieldTextTest, DatesRoundToTheNearerDay) {
  ASSERT_EQ(relation.SetFieldFromText(record.data(), 7, "29.02.2024 18:00", false), 0);
  int32_t packed;
  ASSERT_TRUE(relation.GetIntegerOf(record.data(), 7, packed));
  EXPECT_EQ(packed, VlnPackDate(2024, 3, 1));
  ASSERT_EQ(relation.SetFieldFromText(record.data(), 7, "29.02.2024 11:59", false), 0);
  relation.GetIntegerOf(record.data(), 7, packed);
  EXPECT_EQ(packed, VlnPackDate(2024, 2, 29));
  ASSERT_EQ(relation.SetFieldFromText(record.data(), 13, "13:45:10.250", false), 0);
  int64_t ticks;
  relation.GetTimeOf(record.data(), 13, ticks);
  // A tick is a ten-thousandth of a millisecond. 13:45:10.250 is 49,510,250 ms, which still fits
  // an int; the int64_t factor widens the last multiplication, whose result of 495,102,500,000
  // does not.
  EXPECT_EQ(ticks, ((13 * 3600 + 45 * 60 + 10) * 1000 + 250) * int64_t{10000});
}

TEST_F(FieldTextTest, FailedConversionsRecordError55WithTextAndType) {
  struct Case {
    int column;
    const char* in;
    const char* argument;
  };
  const Case cases[] = {
      {3, "zwölf", "zwölf -> Int16"},
      {14, "1e", "1e -> LongInt"},
      {4, "x", "x -> Float"},
      {7, "32.13.2024", "32.13.2024 -> Date"},
      {9, "Lila", "Lila -> Enum"},
      {17, "1.5", "1.5 -> Int64"},
      {18, "{nope}", "{nope} -> Guid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relation.SetFieldFromText(record.data(), c.column, c.in, false), -55) << c.in;
    // The error number and argument are checked inside the loop because the next failing case
    // replaces them. The argument joins the rejected text and the type name with an arrow.
    EXPECT_EQ(services.ErrorNumber(), -55);
    EXPECT_EQ(hvWideToAnsi(services.ErrorArgument()), c.argument);
  }
}

TEST_F(FieldTextTest, NullAndReferenceFields) {
  relation.SetFieldFromText(record.data(), 3, "5", true);
  // Starts non-empty so that the check below proves a null field clears the caller's string
  // instead of leaving it alone.
  std::string text = "x";
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 3, text), 0);
  EXPECT_EQ(text, "");
  // A block reference of 0 means no content and makes the getter return 0; any other reference, 17
  // here, returns 1 with a placeholder text instead of the content.
  relation.PutBlockRef(record.data(), 8, 17);
  relation.PutBlockRef(record.data(), 11, 0);
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 8, text), 1);
  EXPECT_EQ(text, "Memo");
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 11, text), 0);
  EXPECT_EQ(relation.SetFieldFromText(record.data(), 12, "a/b", false), 0) << "relation columns take no text here";
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 12, text), 0);
  // A column number beyond the table is tolerated: reading returns 0 and writing reports success,
  // with no error code.
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 99, text), 0);
  EXPECT_EQ(relation.SetFieldFromText(record.data(), 99, "1", false), 0);
}


// Each type written in one format and read back in another.
TEST_F(FieldTextTest, ConvertedTransferByTypeAndFormat) {
  // The format picks the layout of the caller's buffer, as this test and the next use it: 1 is a
  // 32-bit integer, 2 a double, 3 zero-terminated text, 4 text behind a length byte, 5 UTF-16 text
  // and 6 a 64-bit integer.
  struct Case {
    int column;
    const char* in;  // set by text first
    int format;
    const char* text;  // expected format-3 text, or the format-4 text when format is 4
    int16_t status;
  };
  // A float shows its format difference here: 2.5 comes out with fifteen decimals in format 3 but
  // as "2.50" in format 4.
  const Case cases[] = {
      {1, "A", 3, "A", 0},        {1, "A", 6, "", -14},       {2, "Wort", 3, "Wort", 0},
      {2, "Wort", 4, "Wort", 0},  {2, "Wort", 1, "", -14},    {3, "-7", 3, "-7", 0},
      {3, "-7", 4, "-7", 0},      {3, "-7", 5, "", -14},      {4, "2.5", 3, "2.500000000000000", 0},
      {4, "2.5", 4, "2.50", 0},   {4, "2.5", 1, "", -14},     {5, "9", 3, "9", 0},
      {6, "True", 3, "True", 0},  {7, "01.02.2003", 3, "01.02.2003", 0},
      {9, "Blau", 3, "Blau", 0},  {10, "5", 3, "5", 0},       {12, "", 3, "", 0},
      {12, "", 1, "", -14},       {14, "77", 4, "77", 0},     {14, "77", 2, "", -14},
      {16, "Hi", 3, "Hi", 0},     {16, "Hi", 1, "", -14},     {17, "123", 3, "123", 0},
      {17, "123", 2, "", -14},    {18, "{00112233-4455-6677-8899-AABBCCDDEEFF}", 3, "{00112233-4455-6677-8899-AABBCCDDEEFF}", 0},
      {18, "", 3, "", 0},         {18, "", 2, "", -14},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(relation.SetFieldFromText(record.data(), c.column, c.in, false), 0) << c.column << c.in;
    uint8_t out[64] = {};
    bool notNull = false;
    EXPECT_EQ(relation.GetFieldConverted(record.data(), c.column, c.format, out, sizeof out, notNull), c.status)
        << c.column << " format " << c.format;
    // After a refusal there is no text to compare, so the empty text in those rows is only a
    // filler.
    if (c.status != 0) continue;
    std::string got = c.format == 4 ? std::string(reinterpret_cast<char*>(out + 1), out[0])
                                    : std::string(reinterpret_cast<char*>(out));
    EXPECT_EQ(got, c.text) << c.column << " format " << c.format;
  }
}

TEST_F(FieldTextTest, NumbersAndNativeFormsRoundTrip) {
  uint8_t in[16] = {}, out[16] = {};
  bool notNull;
  ThvMemory::WriteInteger(in, 0, 70000);
  ASSERT_EQ(relation.PutFieldValue(record.data(), 3, 1, in, false), 0);
  ASSERT_EQ(relation.GetFieldConverted(record.data(), 3, 1, out, 4, notNull), 0);
  // 70000 does not fit 16 bits, and the write still succeeds, storing 4464. Column 14 below
  // behaves differently: a double that is too large is clamped to the largest 32-bit value.
  EXPECT_EQ(ThvMemory::ReadInteger(out, 0), 70000 - 65536) << "the low 16 bits";
  ThvMemory::WriteDouble(in, 0, 1e12);
  ASSERT_EQ(relation.PutFieldValue(record.data(), 14, 2, in, false), 0);
  relation.GetFieldConverted(record.data(), 14, 1, out, 4, notNull);
  EXPECT_EQ(ThvMemory::ReadInteger(out, 0), INT32_MAX) << "rounded and clamped";
  ThvMemory::WriteInt64(in, 0, INT64_MIN);
  ASSERT_EQ(relation.PutFieldValue(record.data(), 17, 6, in, false), 0);
  relation.GetFieldConverted(record.data(), 17, 6, out, 8, notNull);
  EXPECT_EQ(ThvMemory::ReadInt64(out, 0), INT64_MIN);
  ThvMemory::WriteDouble(in, 0, 0.5);
  ASSERT_EQ(relation.PutFieldValue(record.data(), 13, 2, in, false), 0);
  relation.GetFieldConverted(record.data(), 13, 1, out, 4, notNull);
  // A double written to the time column is a fraction of a day: 0.5 * 86,400,000 ms = 43,200,000.
  EXPECT_EQ(ThvMemory::ReadInteger(out, 0), 43200000) << "half a day in milliseconds";
  const char trueText[] = "tRUE";
  ASSERT_EQ(relation.PutFieldValue(record.data(), 6, 3, reinterpret_cast<const uint8_t*>(trueText), false), 0);
  std::string t;
  relation.GetFieldAsString(record.data(), 6, t);
  EXPECT_EQ(t, "True");
  const char bad[] = "12a";
  // Bad digits passed through PutFieldValue give -14, not the -55 that SetFieldFromText returns
  // for unconvertible text.
  EXPECT_EQ(relation.PutFieldValue(record.data(), 3, 3, reinterpret_cast<const uint8_t*>(bad), false), -14);
  EXPECT_EQ(relation.PutFieldValue(record.data(), 14, 3, reinterpret_cast<const uint8_t*>(bad), false), -14);
  const char16_t wide[] = u"Gr\u00fc\u00df";
  ASSERT_EQ(relation.PutFieldValue(record.data(), 16, 5, reinterpret_cast<const uint8_t*>(wide), false), 0);
  uint8_t w[32] = {};
  relation.GetFieldConverted(record.data(), 16, 5, w, sizeof w, notNull);
  // Offsets count bytes, two per character: offset 4 is the third character and offset 8 the
  // terminator after the fourth.
  EXPECT_EQ(ThvMemory::ReadWord(w, 4), 0xFC);
  EXPECT_EQ(ThvMemory::ReadWord(w, 8), 0);
}

TEST_F(FieldTextTest, ReferencesNullsAndRefusedFormats) {
  uint8_t out[16] = {};
  bool notNull = true;
  relation.PutBlockRef(record.data(), 11, 0);
  ASSERT_EQ(relation.GetFieldConverted(record.data(), 11, 3, out, sizeof out, notNull), 0);
  // Only the letter case tells an empty blob from a filled one, and EXPECT_STREQ compares
  // case-sensitively.
  EXPECT_STREQ(reinterpret_cast<char*>(out), "(Blob)");
  EXPECT_FALSE(notNull);
  relation.PutBlockRef(record.data(), 11, 9);
  relation.GetFieldConverted(record.data(), 11, 3, out, sizeof out, notNull);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "(BLOB)");
  EXPECT_TRUE(notNull);

  // A refused format still sets the null-flag byte.
  const int32_t flag = relation.ColumnOffset(18) + relation.ColumnSize(18) - 1;
  uint8_t in[16] = {};
  // Set to 1 first, so that the 0 found after the refused null write can only come from that call.
  record[static_cast<size_t>(flag)] = 1;
  EXPECT_EQ(relation.PutFieldValue(record.data(), 18, 1, in, true), -14);
  EXPECT_EQ(record[static_cast<size_t>(flag)], 0);
  // A maximum too small for any character refuses text from a Char field and
  // never writes past it.
  relation.SetFieldFromText(record.data(), 1, "Q", false);
  uint8_t one[2] = {0xAA, 0xBB};
  EXPECT_EQ(relation.GetFieldConverted(record.data(), 1, 3, one, 1, notNull), -14);
  EXPECT_EQ(one[1], 0xBB);
  uint8_t small[3] = {0xAA, 0xAA, 0xAA};
  relation.SetFieldFromText(record.data(), 2, "abcdef", false);
  // The maximum includes the terminator: with 2 bytes, "abcdef" is cut to "a" plus a zero and
  // still counts as success. The third byte keeps its filler.
  ASSERT_EQ(relation.GetFieldConverted(record.data(), 2, 3, small, 2, notNull), 0);
  EXPECT_EQ(small[0], 'a');
  EXPECT_EQ(small[1], 0);
  EXPECT_EQ(small[2], 0xAA);
}

}  // namespace
