/*
 * Checks that text written into a record by column number reads back in the expected form, and
 * that bad text gives error -55 with its argument. A fixture opens a fake relation with one column
 * for each type under test and supplies a zeroed record buffer, which the tests pass to the
 * relation's setters and getters. Failures are read from the services object the relation was
 * built with. Tests name columns by number, so the order of the definitions matters.
 */
#include <gtest/gtest.h>

#include "engine/relations/VlnFields.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnDateText.h"
#include "foundation/hvCodePage.h"

namespace {

class FieldTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because the enum column receives a pointer to this list, which must outlive the call
    // to SetUp. The umlaut is written as a single ANSI byte, the form the narrow text functions
    // work with.
    static const std::vector<std::string> colours = {"Rot", "Gr\xFCn", "Blau"};
    // The position in this list is the column number the tests use, so new columns belong at the
    // end.
    relation.columnMakers = {
        [] { return std::make_unique<TVlnColumnDef>("C", kTypeChar, kFlagNullByte); },               // 1
        [] { return std::make_unique<TVlnStringColumnDef>("S", kTypeString, kFlagNullByte, 10); },   // 2
        [] { return std::make_unique<TVlnColumnDef>("I16", kTypeSmallInt, kFlagNullByte); },         // 3
        [] { return std::make_unique<TVlnNumberColumnDef>("F", kTypeFloat, kFlagNullByte, 2); },     // 4
        [] { return std::make_unique<TVlnColumnDef>("B", kTypeByte, kFlagNullByte); },               // 5
        [] { return std::make_unique<TVlnColumnDef>("Bool", kTypeBoolean, kFlagNullByte); },         // 6
        [] { return std::make_unique<TVlnColumnDef>("D", kTypeDate, kFlagNullByte); },               // 7
        [] { return std::make_unique<TVlnColumnDef>("M", kTypeMemo, 0); },                           // 8
        [] { return std::make_unique<TVlnEnumColumnDef>("E", kTypeEnum, kFlagNullByte, &colours); }, // 9
        [] { return std::make_unique<TVlnAdlColumnDef>("L", kTypeLink, 0, "Orte"); },                // 10
        [] { return std::make_unique<TVlnColumnDef>("Blob", kTypeBlob, 0); },                        // 11
        [] { return std::make_unique<TVlnAdlColumnDef>("R", kTypeRelation, 0, "Tags"); },            // 12
        [] { return std::make_unique<TVlnTimeColumnDef>("T", kTypeTime, kFlagNullByte, 3); },        // 13
        [] { return std::make_unique<TVlnColumnDef>("Li", kTypeLongInt, kFlagNullByte); },           // 14
        [] { return std::make_unique<TVlnColumnDef>("DT", kTypeDateTime, kFlagNullByte); },          // 15
        [] { return std::make_unique<TVlnStringColumnDef>("W", kTypeWideString, kFlagNullByte, 10); }, // 16
        [] { return std::make_unique<TVlnColumnDef>("I64", kTypeLargeInt, kFlagNullByte); },         // 17
        [] { return std::make_unique<TVlnColumnDef>("G", kTypeGuid, kFlagNullByte); },               // 18
    };
    ASSERT_EQ(relation.Open(0), 0);
    // The record size is known only once the relation is open. Zero bytes also make the nullable
    // columns start out as null.
    record.assign(relation.RecordBuffer().size(), 0);
  }
  // Must stay ahead of relation, which takes its address: members are constructed in this order
  // and destroyed in reverse.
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
  // Covers cutting to length, rounding, the exact spelling of true, enum values by name and by
  // ordinal byte, and the 64-bit minimum. The literal "\xDF" "e" is split because the hex escape
  // would otherwise swallow the e.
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
    // Asserts rather than expects, since reading back after a failed write would only show the
    // previous case's value.
    ASSERT_EQ(relation.SetFieldFromText(record.data(), c.column, c.in, false), 0) << c.column << " " << c.in;
    std::string text;
    relation.GetFieldAsString(record.data(), c.column, text);
    EXPECT_EQ(text, c.out) << c.column << " " << c.in;
    std::u16string wide;
    relation.GetFieldAsWideString(record.data(), c.column, wide);
    EXPECT_EQ(wide, hvAnsiToWide(c.out)) << c.column;
  }
}

TEST_F(FieldTextTest, DatesRoundToTheNearerDay) {
  ASSERT_EQ(relation.SetFieldFromText(record.data(), 7, "29.02.2024 18:00", false), 0);
  int32_t packed;
  ASSERT_TRUE(relation.GetIntegerOf(record.data(), 7, packed));
  EXPECT_EQ(packed, VlnPackDate(2024, 3, 1));
  // One minute before noon lies under the half day, so the date stays; together with 18:00 above
  // this checks both sides of the limit.
  ASSERT_EQ(relation.SetFieldFromText(record.data(), 7, "29.02.2024 11:59", false), 0);
  relation.GetIntegerOf(record.data(), 7, packed);
  EXPECT_EQ(packed, VlnPackDate(2024, 2, 29));
  ASSERT_EQ(relation.SetFieldFromText(record.data(), 13, "13:45:10.250", false), 0);
  int64_t ticks;
  relation.GetTimeOf(record.data(), 13, ticks);
  // The int64_t factor widens the product, which would overflow 32-bit arithmetic.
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
    // The services hold the number negated, matching the setter's result, although the relation
    // reports 55.
    EXPECT_EQ(services.ErrorNumber(), -55);
    EXPECT_EQ(hvWideToAnsi(services.ErrorArgument()), c.argument);
  }
}

TEST_F(FieldTextTest, NullAndReferenceFields) {
  // The text is a valid number, so the empty result below can only come from the null flag.
  relation.SetFieldFromText(record.data(), 3, "5", true);
  // Starts non-empty to show that the getter clears old contents even for a null field.
  std::string text = "x";
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 3, text), 0);
  EXPECT_EQ(text, "");
  // Any positive reference is enough, because the getter doesn't read the block and only shows the
  // word.
  relation.PutBlockRef(record.data(), 8, 17);
  relation.PutBlockRef(record.data(), 11, 0);
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 8, text), 1);
  EXPECT_EQ(text, "Memo");
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 11, text), 0);
  EXPECT_EQ(relation.SetFieldFromText(record.data(), 12, "a/b", false), 0) << "relation columns take no text here";
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 12, text), 0);
  // Column 99 doesn't exist: reading gives 0 and writing succeeds without effect, so neither
  // counts as an error.
  EXPECT_EQ(relation.GetFieldAsString(record.data(), 99, text), 0);
  EXPECT_EQ(relation.SetFieldFromText(record.data(), 99, "1", false), 0);
}

}  // namespace
