// Restructuring tables of the old levels 1 to 3 (columns added, dropped,
// renamed and retyped, every record's values kept), and the conversion of a
// column's values between pairs of types as a table of cases: the pairs the
// type groups allow go through the value's text, a text that does not parse
// leaves the new field empty without failing the restructure, and a pair
// the groups do not allow is not copied at all.
#include <gtest/gtest.h>

#include "engine/relations/testsupport/SchemaTestSupport.h"

namespace {

class RestructureTypesTest : public SchemaSessionTest {};

// --- Old levels -----------------------------------------------------------

constexpr int kOldRows = 40;

TEST_P(RestructureTypesTest, OldLevelTablesKeepEveryValueWhenColumnsAreAddedDroppedRenamedAndRetyped) {
  for (int16_t level : {1, 2, 3}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string name = "Alt" + std::to_string(level);
    // Old-level index files are named after the index, so one per table.
    const auto byNameOf = [](int16_t l) { return "ByName" + std::to_string(l); };
    const TVlnFieldSpecList original = {
        VlnMakeFieldSpec("Id", kTypeRecordId, 1),   VlnMakeFieldSpec("Name", kTypeString, 20),
        VlnMakeFieldSpec("Zahl", kTypeSmallInt),    VlnMakeFieldSpec("Preis", kTypeFloat, 2),
        VlnMakeFieldSpec("Datum", kTypeDate),       VlnMakeFieldSpec("Notiz", kTypeMemo),
        VlnMakeFieldSpec("Weg", kTypeString, 5),
    };
    SchemaTableBuild build{name, original, level};
    build.indexes = {{byNameOf(level), u"Name"}};
    build.records = kOldRows;
    build.fill = [](TVlnTable& table, int32_t i, std::vector<uint8_t>& record, TVlnBlobDataList& pending) {
      PutText(table, record, "Name", "Posten " + std::to_string(i));
      PutNumber(table, record, "Zahl", i * 37 - 500);
      table.PutFloatOf(record.data(), table.FindColumnByName("Preis"), i * 1.5 + 0.25, false);
      ASSERT_EQ(table.SetFieldFromText(record.data(), table.FindColumnByName("Datum"),
                                       std::to_string(i % 28 + 1) + ".02.1999", false),
                0);
      PutText(table, record, "Weg", "x" + std::to_string(i));
      AddPending(table, pending, "Notiz", "Notiz " + std::string(static_cast<size_t>(i) * 17, 'a'));
    };
    const int slot = Build(build);
    ASSERT_GT(slot, 0);
    const std::vector<SchemaRow> before = RowsByName(*Table(slot));

    // Name renamed to Titel, Zahl to text, Preis to an integer, Weg
    // dropped, Neu added; Notiz moved to the front.
    const TVlnFieldSpecList next = {
        VlnMakeFieldSpec("Notiz", kTypeMemo, 0, 0, "", "", 6),
        VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1),
        VlnMakeFieldSpec("Titel", kTypeString, 20, 0, "", "", 2),
        VlnMakeFieldSpec("Zahl", kTypeString, 8, 0, "", "", 3),
        VlnMakeFieldSpec("Preis", kTypeSmallInt, 0, 0, "", "", 4),
        VlnMakeFieldSpec("Datum", kTypeDate, 0, 0, "", "", 5),
        VlnMakeFieldSpec("Neu", kTypeSmallInt),
    };
    ASSERT_EQ(Alter(slot, next, level), 0) << Services()->GetErrorText();
    TVlnTable& after = *Table(slot);
    EXPECT_EQ(after.GetLevel(), level);
    ASSERT_EQ(after.ColumnCount(), 7);
    EXPECT_LE(after.FindColumnByName("Weg"), 0);
    const std::vector<SchemaRow> rows = RowsByName(after);
    ASSERT_EQ(rows.size(), before.size());
    ASSERT_NO_FATAL_FAILURE(ExpectRowsCarriedOver(
        rows, before, {{"Id", "Id"}, {"Titel", "Name"}, {"Zahl", "Zahl"}, {"Datum", "Datum"}, {"Notiz", "Notiz"}},
        [](size_t i, const SchemaRow& a, const SchemaRow& b) {
          // (i + 1) × 1.5 + 0.25 rounded to the nearest integer.
          const double price = static_cast<double>(i + 1) * 1.5 + 0.25;
          EXPECT_EQ(a.at("Preis"), std::to_string(static_cast<int>(price + 0.5))) << b.at("Preis");
          EXPECT_TRUE(a.at("Neu") == "" || a.at("Neu") == "0") << a.at("Neu");
        }));
    ASSERT_NO_FATAL_FAILURE(ExpectIndexOver(after, byNameOf(level), "Titel"));
    const auto problems = IntegrityProblems(after);
    EXPECT_TRUE(problems.empty()) << problems.front();
    for (const std::string& file : Files()) EXPECT_EQ(file.find('~'), std::string::npos) << file;

    // The same after closing and opening it again.
    ASSERT_EQ(session->CloseTable(slot, true, true), 0);
    const int again = Open(name);
    ASSERT_GT(again, 0);
    EXPECT_EQ(Table(again)->GetLevel(), level);
    EXPECT_EQ(RowsByName(*Table(again)), rows);
    ASSERT_EQ(session->CloseTable(again, true, true), 0);
  }
}

// --- Conversions ------------------------------------------------------------

struct Conversion {
  int from;
  int32_t fromSize;
  std::string value;  // as text; memos by their contents
  int to;
  int32_t toSize;
  std::string expected;
};

std::string TypeName(int type) { return std::to_string(type); }

TEST_P(RestructureTypesTest, ValuesAreConvertedBetweenTypesAsTheirGroupsAllow) {
  const std::string guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  const std::vector<Conversion> cases = {
      // integer-like <-> float <-> text
      {kTypeLongInt, 0, "1234", kTypeString, 10, "1234"},
      {kTypeLongInt, 0, "-77", kTypeFloat, 2, "-77.00"},
      {kTypeLongInt, 0, "300", kTypeSmallInt, 0, "300"},
      {kTypeLongInt, 0, "200", kTypeByte, 0, "200"},
      {kTypeLongInt, 0, "9000", kTypeLargeInt, 0, "9000"},
      {kTypeLargeInt, 0, "9000000000", kTypeString, 12, "9000000000"},
      {kTypeString, 12, "-9000000000", kTypeLargeInt, 0, "-9000000000"},
      {kTypeFloat, 2, "12.75", kTypeLongInt, 0, "13"},
      {kTypeFloat, 2, "-3.25", kTypeSmallInt, 0, "-3"},
      {kTypeFloat, 2, "3.5", kTypeString, 10, "3.50"},
      {kTypeFloat, 2, "3.14159", kTypeFloat, 4, "3.1416"},
      {kTypeString, 10, "42", kTypeLongInt, 0, "42"},
      {kTypeString, 10, "4.6", kTypeLongInt, 0, "5"},
      {kTypeString, 10, "2.5e3", kTypeFloat, 1, "2500.0"},
      {kTypeString, 10, "abc", kTypeLongInt, 0, "0"},
      {kTypeString, 10, "12x", kTypeFloat, 2, "0.00"},
      // booleans and enumerations are integer-like; their texts go through
      // the number parser
      {kTypeBoolean, 0, "True", kTypeString, 6, "True"},
      {kTypeString, 6, "Ja", kTypeBoolean, 0, "True"},
      {kTypeString, 6, "nein", kTypeBoolean, 0, "False"},
      {kTypeEnum, 0, "Gruen", kTypeString, 8, "Gruen"},
      {kTypeString, 8, "Blau", kTypeEnum, 0, "Blau"},
      // dates, times and timestamps; the timestamp text joins date and
      // time with "_"
      {kTypeDate, 0, "12.03.2024", kTypeString, 10, "12.03.2024"},
      {kTypeString, 12, "24.12.1999", kTypeDate, 0, "24.12.1999"},
      {kTypeString, 12, "kein Datum", kTypeDate, 0, ""},
      {kTypeDate, 0, "12.03.2024", kTypeDateTime, 0, "12.03.2024_00:00:00.000"},
      {kTypeDateTime, 0, "12.03.2024 09:45:10", kTypeDate, 0, "12.03.2024"},
      // A time after noon moves the date to the next day.
      {kTypeDateTime, 0, "12.03.2024 13:45:10", kTypeDate, 0, "13.03.2024"},
      {kTypeDateTime, 0, "12.03.2024 13:45:10", kTypeTime, 4, "13:45:10.000"},
      {kTypeDateTime, 0, "12.03.2024 13:45:10", kTypeString, 30, "12.03.2024_13:45:10.000"},
      {kTypeTime, 4, "08:30:15", kTypeString, 14, "08:30:15.000"},
      {kTypeString, 14, "17:05:00", kTypeTime, 4, "17:05:00.000"},
      // texts, memos, wide texts and GUIDs are all text
      {kTypeMemo, 0, "Ein langer Text", kTypeString, 20, "Ein langer Text"},
      {kTypeString, 20, "Kurz", kTypeMemo, 0, "Kurz"},
      {kTypeString, 10, "Zehn Zeich", kTypeString, 4, "Zehn"},
      {kTypeWideString, 10, "Gr\xFC\xDF" "e", kTypeString, 10, "Gr\xFC\xDF" "e"},
      {kTypeString, 10, "Stra\xDF" "e", kTypeWideString, 10, "Stra\xDF" "e"},
      {kTypeGuid, 0, guid, kTypeString, 40, guid},
      {kTypeString, 40, guid, kTypeGuid, 0, guid},
      // pairs the groups do not allow are not copied
      {kTypeDate, 0, "12.03.2024", kTypeLongInt, 0, "0"},
      {kTypeFloat, 2, "1.5", kTypeDate, 0, ""},
      {kTypeTime, 4, "08:30:15", kTypeDate, 0, ""},
      // (a time has no NULL without its null-flag byte: midnight)
      {kTypeDate, 0, "12.03.2024", kTypeTime, 4, "00:00:00.000"},
      {kTypeBlob, 0, "Bytes", kTypeString, 10, ""},
      {kTypeString, 10, "Bytes", kTypeBlob, 0, ""},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Conversion& c = cases[k];
    SCOPED_TRACE("case " + std::to_string(k) + ": " + TypeName(c.from) + " '" + c.value + "' -> " + TypeName(c.to));
    const std::string name = "K" + std::to_string(k);
    const std::string enumValues = "Rot,Gruen,Blau";
    const TVlnFieldSpecList original = {
        VlnMakeFieldSpec("Id", kTypeRecordId, 1),
        VlnMakeFieldSpec("V", c.from, c.fromSize, 0, c.from == kTypeEnum ? enumValues : ""),
        VlnMakeFieldSpec("Rest", kTypeString, 10),
    };
    ASSERT_EQ(Create(name, original), 0) << Services()->GetErrorText();
    const int slot = Open(name);
    TVlnTable& table = *Table(slot);
    std::vector<uint8_t> record = NewRecord(table);
    TVlnBlobDataList pending;
    if (c.from == kTypeMemo || c.from == kTypeBlob)
      AddPending(table, pending, "V", c.value);
    else
      ASSERT_EQ(table.SetFieldFromText(record.data(), 2, c.value, false), 0) << Services()->GetErrorText();
    PutText(table, record, "Rest", "bleibt");
    ASSERT_GT(table.AppendRecord(record.data(), &pending), 0) << Services()->GetErrorText();

    const TVlnFieldSpecList next = {
        VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1),
        VlnMakeFieldSpec("V", c.to, c.toSize, 0, c.to == kTypeEnum ? enumValues : "", "", 2),
        VlnMakeFieldSpec("Rest", kTypeString, 10, 0, "", "", 3),
    };
    ASSERT_EQ(Alter(slot, next, 5), 0) << Services()->GetErrorText();
    const std::vector<SchemaRow> rows = RowsByName(*Table(slot));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Table(slot)->ColumnType(2), c.to);
    EXPECT_EQ(rows[0].at("V"), c.expected);
    EXPECT_EQ(rows[0].at("Rest"), "bleibt");
    EXPECT_EQ(rows[0].at("Id"), "1");
    ASSERT_EQ(session->CloseTable(slot, true, true), 0);
  }
}

// The copy reports the result of a record's last pair: a text that does not
// parse there fails the restructure with 55, the old table kept as it was;
// an empty text is no failure (the integer stays 0).
TEST_P(RestructureTypesTest, ATextThatDoesNotParseInTheLastPairFailsTheRestructureAndKeepsTheOldTable) {
  const std::vector<std::pair<std::string, int16_t>> cases = {{"abc", -55}, {"", 0}, {"12", 0}};
  for (size_t k = 0; k < cases.size(); ++k) {
    const auto& [value, expected] = cases[k];
    SCOPED_TRACE("'" + value + "'");
    const std::string name = "Letzt" + std::to_string(k);
    ASSERT_EQ(Create(name, {VlnMakeFieldSpec("Id", kTypeRecordId, 1), VlnMakeFieldSpec("V", kTypeString, 10)}), 0);
    const int slot = Open(name);
    TVlnTable& table = *Table(slot);
    std::vector<uint8_t> record = NewRecord(table);
    ASSERT_EQ(table.SetFieldFromText(record.data(), 2, value, false), 0);
    ASSERT_GT(table.AppendRecord(record.data(), nullptr), 0);
    const auto filesBefore = Files();
    const TVlnFieldSpecList next = {VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1),
                                    VlnMakeFieldSpec("V", kTypeLongInt, 0, 0, "", "", 2)};
    EXPECT_EQ(Alter(slot, next, 5), expected);
    ASSERT_TRUE(Table(slot) && Table(slot)->IsOpen());
    const std::vector<SchemaRow> rows = RowsByName(*Table(slot));
    ASSERT_EQ(rows.size(), 1u);
    if (expected < 0) {
      EXPECT_EQ(Services()->ErrorNumber(), -55);
      // The text that did not convert and the type it was meant for.
      EXPECT_EQ(hvWideToAnsi(Services()->ErrorArgument()), value + " -> LongInt");
      EXPECT_EQ(Table(slot)->ColumnType(2), kTypeString);
      EXPECT_EQ(rows[0].at("V"), value);
      EXPECT_EQ(Table(slot)->GetOpenFlags(), 15);
    } else {
      EXPECT_EQ(Table(slot)->ColumnType(2), kTypeLongInt);
      EXPECT_EQ(rows[0].at("V"), value.empty() ? "0" : value);
    }
    EXPECT_EQ(Files(), filesBefore);
    ASSERT_EQ(session->CloseTable(slot, true, true), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RestructureTypesTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
