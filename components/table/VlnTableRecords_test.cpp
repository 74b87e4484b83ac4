/*
 * Checks the byte layout of the records the table component hands to the engine, and the name
 * rules for table and index files. Fixture builds each expected record by hand from zeros, and the
 * tests compare whole buffers, so a misplaced text, a wrong flag or a stray non-zero byte fails
 * just as a wrong value does. Check constraints and foreign keys are also read back from the
 * records just built, to show that both directions agree. The full-text info is read from a
 * hand-made buffer only.
 */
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
  // Bytes a test does not set are expected to be zero, which also supplies the terminators of the
  // texts written below.
  explicit Fixture(size_t size) : bytes(size, 0) {}
  // Copies the characters without their terminator and without a bounds check, so the text must
  // fit the size given to the constructor. Returning the fixture lets calls be chained.
  Fixture& Text(size_t at, const char* text) {
    std::memcpy(bytes.data() + at, text, std::strlen(text));
    return *this;
  }
  // Sets a single byte; a larger number needs one call per byte, lowest first. 500 is 0x01F4 and
  // goes in as 0xF4, then 0x01.
  Fixture& Byte(size_t at, uint8_t value) {
    bytes[at] = value;
    return *this;
  }
  // UTF-16 little-endian, one character per two bytes.
  Fixture& Wide(size_t at, const char16_t* text) {
    for (size_t i = 0; text[i] != 0; ++i) {
      // Low byte first: the ö of Köln, U+00F6, becomes F6 00.
      bytes[at + 2 * i] = static_cast<uint8_t>(text[i]);
      bytes[at + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Takes a plain function pointer, so the lambda passed in cannot capture and gets the table as its
// argument. When nothing is thrown, the fixed text at the end makes the comparison fail with a
// readable message.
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
  // Four different bytes make the order visible: 04 03 02 01 from offset 264.
  spec.Capacity = 0x01020304;
  Fixture expected(268);
  expected.Text(0, "Kunden").Byte(256, 3).Text(258, "ANS").Byte(262, 2);
  expected.Byte(264, 0x04).Byte(265, 0x03).Byte(266, 0x02).Byte(267, 0x01);
  EXPECT_EQ(VlnTableHeaderRecord(spec), expected.bytes);

  // 300 characters are cut to 255, at offsets 0 to 254, which leaves byte 255 for the terminator.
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
  // Each field name is wrapped on its own and the ":10" stays outside the braces. Ort is not among
  // the definitions, so the conversion is expected to work on the text alone.
  id.Specification = "Name;Ort:10";
  id.ColumnFlags = kVlnColumnSpecial;
  TVlnFieldDef& link = defs.Add("Kunde", dtLink, true, 0);
  link.Specification = "Kunden";
  link.ColumnNumber = 7;
  TVlnFieldDef& calc = defs.Add("Brutto", dtFloat, false, 0);
  calc.CalcExpression = "Preis*1.19";
  defs.Add("Titel", dtWideString, false, 12);

  // Six records of 568 bytes follow one another, so column n, counted from 0, starts at n * 568:
  // Id at 1136, Titel at 2840. Byte 43 of a record adds up flags: 0x20 for a nullable column, with
  // 0x40 more for the special Id (0x60) and 0x01 more for the calculated Brutto (0x21).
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
    // A fresh table per case keeps F the only definition, and the cleared Specification is what
    // the enumeration, link and relation cases are refused for.
    table.FieldDefsVln().Add("F", c.type, false, 0).Specification.clear();
    EXPECT_EQ(MessageOf([](TVlnTable& t) { VlnTableColumnRecords(t.FieldDefsVln()); }, table), c.expected)
        << static_cast<int>(c.type);
  }
}

TEST(VlnTableRecords, KeyRecordsOnlyForPrimaryIndexes) {
  TIndexDefs defs;
  defs.Add("Nebenbei", "Ort", ixUnique);
  defs.Add("Haupt", "Name;Ort", ixPrimary | ixUnique);
  // Starts at -1 so that the later check proves the call sets the count. Nebenbei is unique but
  // not primary, so one record of 298 bytes is expected, not two.
  int16_t count = -1;
  Fixture expected(298);
  expected.Byte(0, 1).Text(1, "Haupt").Text(42, "${Name},${Ort}");
  EXPECT_EQ(VlnTableKeyRecords(defs, "Daten", count), expected.bytes);
  EXPECT_EQ(count, 1);
}

TEST(VlnTableRecords, IndexFileNamesPerLevel) {
  // An extension other than ".IND" survives at level 4, any extension survives up to level 3, and
  // an empty name stays empty instead of turning into ".ind".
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
  // Near misses: 0 lies outside the digits 1 to 9, "X.in" has no digit, and "system" lacks the
  // underscore of "sys_".
  for (const char* name : {"Kunden", "X.in0", "X.ind", "system", "X.in"}) EXPECT_FALSE(VlnIsEngineIndexName(name)) << name;
}

// Both slash and backslash end a directory, and an extension other than ".DAT" is kept in upper
// case.
TEST(VlnTableRecords, TableBaseName) {
  EXPECT_EQ(VlnUpperTableBaseName("daten/kunden.dat"), "KUNDEN");
  EXPECT_EQ(VlnUpperTableBaseName("C:\\x\\Kunden.DAT"), "KUNDEN");
  EXPECT_EQ(VlnUpperTableBaseName("kunden.txt"), "KUNDEN.TXT");
}

TEST(VlnTableRecords, CheckRecordsCarryNameAndWideCondition) {
  TCheckConstraints constraints;
  TCheckConstraint& a = constraints.Add();
  a.DisplayName = "Positiv";
  a.ImportedConstraint = "[Menge] >= 0";
  TCheckConstraint& b = constraints.Add();
  // The 40 characters kept fill offsets 2 to 41, so zeros still separate the name from the
  // condition at 44.
  b.DisplayName = std::string(50, 'N');  // cut to 40 characters
  b.ImportedConstraint = "Ort <> 'Köln'";
  const std::vector<uint8_t> records = VlnTableCheckRecords(constraints);
  // Must stop the test on a wrong size, because the iterators below assume two full records.
  ASSERT_EQ(records.size(), 2u * 556);
  const std::vector<uint8_t> first(records.begin(), records.begin() + 556);
  const std::vector<uint8_t> second(records.begin() + 556, records.end());
  EXPECT_EQ(first, Fixture(556).Text(2, "Positiv").Wide(44, u"[Menge] >= 0").bytes);
  EXPECT_EQ(second, Fixture(556).Text(2, std::string(40, 'N').c_str()).Wide(44, u"Ort <> 'K\u00F6ln'").bytes);
  const TCheckConstraint back = VlnReadCheckRecord(second.data());
  EXPECT_EQ(back.DisplayName, std::string(40, 'N'));
  EXPECT_EQ(back.ImportedConstraint, "Ort <> 'Köln'");
}

TEST(VlnTableRecords, ForeignKeyRecordsWithCommaListsAndActions) {
  VlnDataSet::TVlnForeignKeyDefs defs;
  VlnDataSet::TVlnForeignKeyDef& def = defs.Add();
  def.Name = "ZumKunden";
  def.ParentTableName = "Kunden";
  def.ParentFields = "Nr;Filiale";
  def.ChildFields = "KundeNr;KundeFiliale";
  // The two actions differ so that swapping them would show: cascade is expected as 3 at offset
  // 600, set null as 1 at 602.
  def.UpdateAction = VlnDataSet::tiaCascade;
  def.DeleteAction = VlnDataSet::tiaSetNull;
  const std::vector<uint8_t> records = VlnTableForeignKeyRecords(defs);
  EXPECT_EQ(records, Fixture(604)
                         .Text(0, "ZumKunden")
                         .Text(41, "Kunden")
                         .Text(86, "Nr,Filiale")
                         .Text(342, "KundeNr,KundeFiliale")
                         .Byte(600, 3)
                         .Byte(602, 1)
                         .bytes);
  // Reading back turns the commas into semicolons again, so the definition returns as it was
  // entered.
  const VlnDataSet::TVlnForeignKeyDef back = VlnReadForeignKeyRecord(records.data());
  EXPECT_EQ(back.Name, "ZumKunden");
  EXPECT_EQ(back.ParentTableName, "Kunden");
  EXPECT_EQ(back.ParentFields, "Nr;Filiale");
  EXPECT_EQ(back.ChildFields, "KundeNr;KundeFiliale");
  EXPECT_EQ(back.UpdateAction, VlnDataSet::tiaCascade);
  EXPECT_EQ(back.DeleteAction, VlnDataSet::tiaSetNull);
}

TEST(VlnTableRecords, FulltextInfoIsReadWithSemicolonLists) {
  // The temporary fixture lives until the end of this statement, so its pointer is good for the
  // call but not beyond it.
  const VlnDataSet::TVlnFulltextIndexDef def =
      VlnReadFulltextIndexInfo(Fixture(1106).Text(0, "Volltext").Text(41, "Name,Ort").Text(1065, "Worte").bytes.data());
  EXPECT_EQ(def.Name, "Volltext");
  EXPECT_EQ(def.Fields, "Name;Ort");
  EXPECT_EQ(def.Dictionary, "Worte");
}

// In the link request the column entries are packed: "$Text" at 172 takes ten bytes plus two for
// its zero, so "$Titel" starts at 184. It ends at 196, and the zeros after it form both its
// terminator and the empty entry that closes the list.
TEST(VlnTableRecords, KeywordSearchAndLinkIndexRequests) {
  EXPECT_EQ(VlnFulltextSearchRequest("Stichworte", "ALT_STICHWORTE.rel", "rot blau"),
            Fixture(1636)
                .Wide(0, u"Stichworte")
                .Wide(90, u"ALT_STICHWORTE.rel")
                .Wide(602, u"rot blau")
                .Wide(1114, u"_0123456789")
                .bytes);
  // Columns get "$" unless they have it, each ended by a zero character,
  // the list by an empty entry.
  EXPECT_EQ(VlnFulltextLinkRequest("WORTE", "Stichworte", "Text;$Titel", 500, "stop.txt"),
            Fixture(1820)
                .Wide(0, u"WORTE")
                .Wide(90, u"Stichworte")
                .Wide(172, u"$Text")
                .Wide(184, u"$Titel")
                .Wide(684, u"_0123456789")
                .Wide(1196, u"stop.txt")
                .Byte(1708, 1)
                .Byte(1792, 500 & 0xFF)
                .Byte(1793, 500 >> 8)
                .Byte(1796, 1000 & 0xFF)
                .Byte(1797, 1000 >> 8)
                .Byte(1801, 1)
                .bytes);
}

}  // namespace
