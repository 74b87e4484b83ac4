#include "components/table/VlnTableRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "components/table/VlnTable.h"

namespace {

using VlnDataSet::TVlnTable;

// A record of zeros with the texts and numbers written at the offsets the
// engine reads them from, little-endian.
struct Fixture {
  explicit Fixture(size_t size) : bytes(size, 0) {}
  Fixture& Text(size_t at, const char* text) {
    std::memcpy(bytes.data() + at, text, std::strlen(text));
    return *this;
  }
  Fixture& Byte(size_t at, uint8_t value) {
    bytes[at] = value;
    return *this;
  }
  std::vector<uint8_t> bytes;
};

std::string MessageOf(void (*action)(TVlnTable&), TVlnTable& table) {
  try {
    action(table);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(VlnTableRecords, HeaderCarriesNameLevelDriverEncryptionAndCapacity) {
  TVlnTableHeaderSpec spec;
  spec.TableName = "Kunden";
  spec.TableLevel = 3;
  spec.LangDriver = "ANSI";  // cut to three characters
  spec.EncryptionMethod = 2;
  spec.Capacity = 0x01020304;
  Fixture expected(268);
  expected.Text(0, "Kunden").Byte(256, 3).Text(258, "ANS").Byte(262, 2);
  expected.Byte(264, 0x04).Byte(265, 0x03).Byte(266, 0x02).Byte(267, 0x01);
  EXPECT_EQ(VlnTableHeaderRecord(spec), expected.bytes);

  spec.TableName = std::string(300, 'x');
  const std::vector<uint8_t> longName = VlnTableHeaderRecord(spec);
  EXPECT_EQ(longName[254], 'x');
  EXPECT_EQ(longName[255], 0) << "the name stays zero-terminated";
}

TEST(VlnTableRecords, ColumnRecordsPerEngineType) {
  TVlnTable table;
  TVlnFieldDefs& defs = table.FieldDefsVln();
  defs.Add("Name", dtString, true, 30);
  defs.Add("Preis", dtFloat, false, 0).SetPrecision(2);
  TVlnFieldDef& id = defs.Add("Id", dtAutoInc, false, 0);
  id.Specification = "Name;Ort:10";
  id.ColumnFlags = kVlnColumnSpecial;
  TVlnFieldDef& link = defs.Add("Kunde", dtLink, true, 0);
  link.Specification = "Kunden";
  link.ColumnNumber = 7;
  TVlnFieldDef& calc = defs.Add("Brutto", dtFloat, false, 0);
  calc.CalcExpression = "Preis*1.19";
  defs.Add("Titel", dtWideString, false, 12);

  Fixture expected(6 * 568);
  // Name: required string of 30
  expected.Text(2, "Name").Byte(556, 1).Byte(560, 30);
  // Preis: nullable float, precision 2
  expected.Text(568 + 2, "Preis").Byte(568 + 43, 0x20).Byte(568 + 556, 3).Byte(568 + 560, 2);
  // Id: special nullable auto-increment over a converted field list, size 1
  expected.Text(1136 + 2, "Id").Byte(1136 + 43, 0x60).Text(1136 + 300, "${Name},${Ort}:10");
  expected.Byte(1136 + 556, 9).Byte(1136 + 560, 1);
  // Kunde: required link taken from column 7
  expected.Byte(1704, 7).Text(1704 + 2, "Kunde").Byte(1704 + 43, 0x08).Text(1704 + 300, "Kunden");
  expected.Byte(1704 + 556, 10);
  // Brutto: calculated float
  expected.Text(2272 + 2, "Brutto").Byte(2272 + 43, 0x21).Text(2272 + 44, "Preis*1.19").Byte(2272 + 556, 3);
  // Titel: wide string of 12
  expected.Text(2840 + 2, "Titel").Byte(2840 + 43, 0x20).Byte(2840 + 556, 18).Byte(2840 + 560, 12);
  EXPECT_EQ(VlnTableColumnRecords(defs), expected.bytes);
}

TEST(VlnTableRecords, ColumnsTheEngineCannotTakeAreRefused) {
  struct Case {
    TVlnDataType type;
    const char* expected;
  } cases[] = {
      {dtEnum, "Enumeration field must specify enumeration values in Specification property."},
      {dtLink, "Link and relation fields must specify linked table in Specification property."},
      {dtRelation, "Link and relation fields must specify linked table in Specification property."},
      {dtUnknown, "Data type of field F is not available with VorlaneDB tables."},
  };
  for (const Case& c : cases) {
    TVlnTable table;
    table.FieldDefsVln().Add("F", c.type, false, 0).Specification.clear();
    EXPECT_EQ(MessageOf([](TVlnTable& t) { VlnTableColumnRecords(t.FieldDefsVln()); }, table), c.expected)
        << static_cast<int>(c.type);
  }
}

TEST(VlnTableRecords, KeyRecordsOnlyForPrimaryIndexes) {
  TIndexDefs defs;
  defs.Add("Nebenbei", "Ort", ixUnique);
  defs.Add("Haupt", "Name;Ort", ixPrimary | ixUnique);
  int16_t count = -1;
  Fixture expected(298);
  expected.Byte(0, 1).Text(1, "Haupt").Text(42, "${Name},${Ort}");
  EXPECT_EQ(VlnTableKeyRecords(defs, "Daten", count), expected.bytes);
  EXPECT_EQ(count, 1);
}

TEST(VlnTableRecords, IndexFileNamesPerLevel) {
  struct Case {
    const char* name;
    int32_t level;
    const char* expected;
  } cases[] = {
      {"Kunden.IND", 4, "Kunden"}, {"Kunden.ind", 5, "Kunden"}, {"Kunden", 4, "Kunden"},
      {"Kunden.inr", 4, "Kunden.inr"}, {"Kunden", 3, "Kunden.ind"}, {"Kunden", 1, "Kunden.ind"},
      {"Kunden.IND", 3, "Kunden.IND"}, {"Kunden.in2", 2, "Kunden.in2"}, {"", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnIndexFileName(c.name, c.level), c.expected) << c.name << " " << c.level;
}

TEST(VlnTableRecords, IndexesTheEngineKeepsItself) {
  for (const char* name : {"sys_Inr", "SYS_x", "X.in3", "X.IN9", "X.inr", "X.id"})
    EXPECT_TRUE(VlnIsEngineIndexName(name)) << name;
  for (const char* name : {"Kunden", "X.in0", "X.ind", "system", "X.in"}) EXPECT_FALSE(VlnIsEngineIndexName(name)) << name;
}

TEST(VlnTableRecords, TableBaseName) {
  EXPECT_EQ(VlnUpperTableBaseName("daten/kunden.dat"), "KUNDEN");
  EXPECT_EQ(VlnUpperTableBaseName("C:\\x\\Kunden.DAT"), "KUNDEN");
  EXPECT_EQ(VlnUpperTableBaseName("kunden.txt"), "KUNDEN.TXT");
}

}  // namespace
