// The type tables, the field definitions read from the engine's column
// records, and the definition texts of the table component.
#include "components/dataset/VlnDataSetFieldDefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/testsupport/EngineDataSet.h"

namespace {

// Every row runs through both tables, engine code to data type and data type to field type. Codes
// without a data type must give dtUnknown, also those that only look valid in their low byte:
// 0x106 & 0xFF is 6, the code of dtDate, so the lookup must take the whole number.
TEST(FieldTypeTables, EngineCodesMapToDataTypes) {
  const struct {
    int code;
    TVlnDataType type;
    TFieldType field;
  } table[] = {
      {0, dtString, ftString},        {1, dtString, ftString},       {2, dtSmallInt, ftSmallint},
      {3, dtFloat, ftFloat},          {4, dtByte, ftSmallint},       {5, dtBoolean, ftBoolean},
      {6, dtDate, ftDate},            {7, dtMemo, ftMemo},           {8, dtEnum, ftString},
      {9, dtAutoInc, ftAutoInc},      {10, dtLink, ftString},        {11, dtBlob, ftBlob},
      {12, dtRelation, ftString},     {13, dtTime, ftTime},          {14, dtUnknown, ftUnknown},
      {15, dtUnknown, ftUnknown},     {16, dtInteger, ftInteger},    {17, dtDateTime, ftDateTime},
      {18, dtWideString, ftWideString}, {19, dtWideMemo, ftBlob},    {20, dtLargeInt, ftLargeint},
      {21, dtGuid, ftGuid},           {22, dtUnknown, ftUnknown},    {-1, dtUnknown, ftUnknown},
      {255, dtUnknown, ftUnknown},    {0x8006, dtUnknown, ftUnknown}, {0x106, dtUnknown, ftUnknown},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(VlnEngineTypeToDataType(row.code), row.type);
    EXPECT_EQ(VlnDataTypeToFieldType(VlnEngineTypeToDataType(row.code)), row.field);
  }
  // From data type to engine code the table is used as it stands.
  for (int code = 1; code <= 21; ++code) {
    // 14 and 15 have no data type and would come back as -1. The loop starts at 1 because 0 and 1
    // both give dtString, and only one of them can come back.
    if (code == 14 || code == 15) continue;
    EXPECT_EQ(VlnDataTypeToEngineType(VlnEngineTypeToDataType(code)), code);
  }
  EXPECT_EQ(VlnDataTypeToEngineType(dtUnknown), -1);
  // Field types map back; those of no data type give dtUnknown.
  EXPECT_EQ(VlnFieldTypeToDataType(ftWord), dtInteger);
  // Several field types share one data type, so this direction is no inverse: ftCurrency gives
  // dtFloat, which leads back to ftFloat, and ftWideMemo gives dtWideMemo, which leads to ftBlob.
  EXPECT_EQ(VlnFieldTypeToDataType(ftCurrency), dtFloat);
  EXPECT_EQ(VlnFieldTypeToDataType(ftGraphic), dtBlob);
  EXPECT_EQ(VlnFieldTypeToDataType(ftWideMemo), dtWideMemo);
  EXPECT_EQ(VlnFieldTypeToDataType(ftUnknown), dtUnknown);
}

TEST(FieldDefinitionTexts, TheTableComponentsHelpers) {
  // Each name gets its own ${} while a length suffix stays outside the braces. A name that already
  // starts with "$" and a text in parentheses pass unchanged.
  EXPECT_EQ(VlnFieldListToDefinition("Name;Ort:10"), "${Name},${Ort}:10");
  EXPECT_EQ(VlnFieldListToDefinition("$Name;Ort"), "$Name,${Ort}");
  EXPECT_EQ(VlnFieldListToDefinition("(Name+Ort)"), "(Name+Ort)");
  EXPECT_EQ(VlnFieldListToDefinition(""), "");
  // The extension is added only where the name has none, and a separator only where the directory
  // lacks one. A name with a leading backslash or a drive letter ignores the directory.
  EXPECT_EQ(VlnTableFileName("daten", "Kunden"), "daten/Kunden.dat");
  EXPECT_EQ(VlnTableFileName("daten/", "Kunden.tab"), "daten/Kunden.tab");
  EXPECT_EQ(VlnTableFileName("daten", "\\abs\\Kunden"), "\\abs\\Kunden.dat");
  EXPECT_EQ(VlnTableFileName("daten", "C:\\Kunden"), "C:\\Kunden.dat");
  EXPECT_EQ(VlnTableFileName("", "Kunden"), "Kunden.dat");
  // The third argument lists the descending fields, which get a leading minus. A descending field
  // that is not among the index fields raises, with the index name in the message.
  EXPECT_EQ(TVlnDataSet::IndexFieldsToDefinition("A;B", 0, "B", "Daten"), "${A},-${B}");
  EXPECT_EQ(TVlnDataSet::IndexFieldsToDefinition("A+B", ixExpression, "", "Daten"), "(A+B)");
  EXPECT_EQ(MessageOf([] { TVlnDataSet::IndexFieldsToDefinition("A;B", 0, "C", "Daten"); }),
            "Absteigende Feldliste beinhaltet ein ungültiges Feld für Index \"Daten\"");
}

TEST(FieldDefinitions, TheWrappedDefinitionGoesAlong) {
  TFieldDefs plain;
  TVlnFieldDefs defs(plain);
  TVlnFieldDef& autoInc = defs.Add("Nr", dtAutoInc, true, 0);
  TVlnFieldDef& colours = defs.Add("Farbe", dtEnum, false, 0);
  // No specification was passed to Add, so these two texts are the defaults for the data type.
  EXPECT_EQ(autoInc.Specification, "$1");
  EXPECT_EQ(colours.Specification, "one,two,three");
  ASSERT_EQ(plain.Count(), 2);
  EXPECT_EQ(plain[1].DataType, ftString);
  EXPECT_TRUE(autoInc.Required());
  // A changed field type is followed by the data type.
  plain[0].DataType = ftInteger;
  EXPECT_EQ(defs.Items(0).DataTypeVln(), dtInteger);
  // Definitions added to the plain list get their wrapper on first use.
  plain.Add("Datum", ftDate);
  EXPECT_EQ(defs.Count(), 3);
  EXPECT_EQ(defs.Items(2).DataTypeVln(), dtDate);
  // The lookup ignores case and returns the same object as Add did, so references survive the
  // growth of the list.
  EXPECT_EQ(&defs.GetByName("farbe"), &colours);
  EXPECT_EQ(MessageOf([&] { defs.GetByName("Ort"); }), "Feld Ort nicht gefunden");
  // Removing a definition removes the one it wraps.
  defs.Delete(0);
  ASSERT_EQ(plain.Count(), 2);
  EXPECT_EQ(plain[0].Name, "Farbe");
  // The reference taken before the deletion still names the same wrapper, now at index 0.
  EXPECT_EQ(&defs.Items(0), &colours);
  defs.Add("Nr", dtAutoInc, true, 0);
  TFieldDefs otherPlain;
  TVlnFieldDefs other(otherPlain);
  other.Assign(defs);
  ASSERT_EQ(other.Count(), 3);
  // After the deletion and the new Add the order is Farbe, Datum, Nr. Assign has to keep that
  // order and carry the specifications along.
  EXPECT_EQ(other.Items(0).Name(), "Farbe");
  EXPECT_EQ(other.Items(0).Specification, "one,two,three");
}

class FieldDefsFromEngineTest : public EngineDataSetTest {};

// Takes the whole path: raw column records create a table, the data set opens it, and its
// definitions are compared with the expected values and with what the engine reports through a
// second cursor.
TEST_F(FieldDefsFromEngineTest, TheColumnRecordsBecomeDefinitions) {
  std::vector<uint8_t> columns = ColumnRecords({{"S", 1, 20}, {"F", 3, 3}, {"T", 13, 3}, {"E", 8}, {"Nr", 9, 1},
                                                {"W", 18, 12}, {"G", 21}, {"M", 7}, {"WM", 19}, {"Bild", 11}});
  // Record 3, counted from 0, is the enumeration column "E"; its value list starts at byte 300 of
  // the record.
  PutTextAt(columns.data() + 3 * kVlnColumnRecordSize, 300, "Rot,Blau");
  // Byte 43 holds the column flags. With 0x20 set, "S" becomes the one column in the table below
  // that is not required.
  columns[0 * kVlnColumnRecordSize + 43] = 0x20;
  const std::vector<uint8_t> header = HeaderRecord("Alles");
  ASSERT_EQ(VlnCreateTable(Session(), header.data(), nullptr, 10, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0)
      << LastError(Session());
  auto data = DataSet("Alles");
  data->Open();
  TVlnFieldDefs& defs = data->FieldDefsVln();
  ASSERT_EQ(defs.Count(), 10);
  const struct {
    const char* name;
    TVlnDataType type;
    TFieldType field;
    int32_t size;
    int32_t precision;
    bool required;
  } want[] = {
      {"S", dtString, ftString, 20, 0, false},    {"F", dtFloat, ftFloat, 0, 3, true},
      {"T", dtTime, ftTime, 0, 3, true},          {"E", dtEnum, ftString, 20, 0, true},
      {"Nr", dtAutoInc, ftAutoInc, 0, 0, true},   {"W", dtWideString, ftWideString, 12, 0, true},
      {"G", dtGuid, ftGuid, 38, 0, true},         {"M", dtMemo, ftMemo, 0, 0, true},
      {"WM", dtWideMemo, ftBlob, 0, 0, true},     {"Bild", dtBlob, ftBlob, 0, 0, true},
  };
  // A cursor of the test's own, used only to ask for column records and closed at the end.
  const int32_t raw = RawCursor("Alles");
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(want[i].name);
    TVlnFieldDef& def = defs.Items(i);
    EXPECT_EQ(def.Name(), want[i].name);
    EXPECT_EQ(def.DataTypeVln(), want[i].type);
    EXPECT_EQ(def.Def().DataType, want[i].field);
    EXPECT_EQ(def.Size(), want[i].size);
    EXPECT_EQ(def.Precision(), want[i].precision);
    EXPECT_EQ(def.Required(), want[i].required);
    // Column and field numbers count from 1, while the list index counts from 0.
    EXPECT_EQ(def.ColumnNumber, i + 1);
    EXPECT_EQ(def.Def().FieldNo, i + 1);
    uint8_t record[kVlnColumnRecordSize] = {};
    ASSERT_EQ(VlnGetColumnInfo(raw, i + 1, record), 0);
    EXPECT_EQ(def.RecordOffset, ThvMemory::ReadWord(record, 564));
    EXPECT_EQ(def.RecordLength, ThvMemory::ReadWord(record, 566));
    EXPECT_EQ(def.ColumnFlags, record[43]);
  }
  EXPECT_EQ(defs.Items(3).Specification, "Rot,Blau");
  EXPECT_TRUE(data->FieldByName("Nr")->ReadOnly) << "the engine numbers the records";
  EXPECT_EQ(data->FieldByName("E")->Size(), 20);
  VlnCloseCursor(raw);
}

}  // namespace
