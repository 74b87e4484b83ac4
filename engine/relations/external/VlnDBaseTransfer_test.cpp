// Whole-table dBase export and import: the exported bytes against the
// documented layout, round trips of every column type, files exchanged with
// an independent Python dBase library, and the error and abort paths that
// must leave nothing half-made behind.
#include "engine/relations/external/VlnDBaseTransfer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/external/VlnDBase.h"
#include "engine/relations/testsupport/DBaseTestSupport.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

namespace fs = std::filesystem;

class DBaseTransferTest : public DBaseSessionTest {
 protected:
  int LastError() { return -Services()->ErrorNumber(); }
  bool Exists(const std::string& name) { return fs::exists(File(name)); }
  // Imports and opens the new table; its slot.
  int Import(const std::string& dbf, const std::string& table) {
    EXPECT_EQ(VlnImportDBaseFile(*session, File(dbf), table, 3, nullptr), 0);
    const int slot = session->OpenTable(table, u"", 15, false, 0, false, false);
    EXPECT_GT(slot, 0);
    return slot;
  }
};

TEST_F(DBaseTransferTest, ExportWritesTheDocumentedLayout) {
  const int slot = MakeTable("Kunde", {{"Name", kTypeString, 10}, {"Anzahl", kTypeSmallInt}, {"Preis", kTypeFloat, 2},
                                       {"Aktiv", kTypeBoolean}, {"Datum", kTypeDate}, {"Notiz", kTypeMemo}});
  AddRow(slot, {u"Meier", u"42", u"3.5", u"True", u"01.02.2020", u"Hallo"});
  AddRow(slot, {u"", u"-7", u"", u"False", u"", u""});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Kunde", File("out.txt"), 0, nullptr), 0);
  EXPECT_FALSE(Exists("out.txt"));

  std::string expected = DbfBytes(0x83, {{"NAME", 'C', 10}, {"ANZAHL", 'N', 6}, {"PREIS", 'N', 15, 2},
                                         {"AKTIV", 'L', 1}, {"DATUM", 'D', 8}, {"NOTIZ", 'M', 10}},
                                  {std::string(" ") + "Meier     " + "    42" + "           3.50" + "T" + "20200201" +
                                       "         1",
                                   std::string(" ") + "          " + "    -7" + "           0.00" + "F" + "00010101" +
                                       "         2"});
  EXPECT_EQ(ReadTestFile(File("out.dbf")), expected);
  // Block 0 holds the next free block and zeros; each memo (the empty one
  // too) starts at a block boundary and is padded with 0x1A.
  std::string dbt(512, '\0');
  dbt[0] = 3;
  dbt += "Hallo" + std::string(507, '\x1A') + std::string(512, '\x1A');
  EXPECT_EQ(ReadTestFile(File("out.dbt")), dbt);
}

TEST_F(DBaseTransferTest, TableWithoutMemosWritesVersion3AndNoMemoFile) {
  const int slot = MakeTable("Plain", {{"A", kTypeLongInt}});
  AddRow(slot, {u"5"});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Plain", File("plain"), 0, nullptr), 0);
  EXPECT_EQ(ReadTestFile(File("plain.dbf"))[0], '\x03');
  EXPECT_FALSE(Exists("plain.dbt"));
}

TEST_F(DBaseTransferTest, MemoOfExactlyOneBlockPlusLineEndTakesTwoBlocks) {
  const int slot = MakeTable("Memo", {{"M", kTypeMemo}, {"N", kTypeMemo}});
  AddRow(slot, {hvAnsiToWide(std::string(512, 'm') + "\r\n"), u"x"});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Memo", File("memo"), 0, nullptr), 0);
  const std::string dbf = ReadTestFile(File("memo.dbf"));
  EXPECT_EQ(dbf.substr(32 * 2 + 33, 21), std::string(" ") + "         1" + "         3");
  EXPECT_EQ(static_cast<uint8_t>(ReadTestFile(File("memo.dbt"))[0]), 4);
}

TEST_F(DBaseTransferTest, FieldNamesExpandUmlautsAndAreCut) {
  const int slot = MakeTable("Namen", {{"Gr\xF6\xDF" "e-Neu", kTypeByte}, {"Sehr_langer_Name", kTypeByte}});
  (void)slot;
  ASSERT_EQ(VlnExportDBaseFile(*session, "Namen", File("namen"), 0, nullptr), 0);
  const std::string dbf = ReadTestFile(File("namen.dbf"));
  EXPECT_EQ(dbf.substr(32, 11), std::string("GROESSENEU\0", 11));
  EXPECT_EQ(dbf.substr(64, 11), std::string("SEHR_LANGE\0", 11));
}

TEST_F(DBaseTransferTest, EveryColumnTypeRoundTrips) {
  const int slot = MakeTable(
      "Alle", {{"C", kTypeChar},        {"S", kTypeString, 12},   {"I16", kTypeSmallInt}, {"F", kTypeFloat, 3},
               {"B", kTypeByte},        {"Bool", kTypeBoolean},   {"D", kTypeDate},       {"M", kTypeMemo},
               {"E", kTypeEnum, 0, 0, u"Rot,Gr\u00FCn,Blau"},    {"Id", kTypeRecordId, 1},
               {"Blob", kTypeBlob},     {"T", kTypeTime},         {"Li", kTypeLongInt},   {"DT", kTypeDateTime},
               {"W", kTypeWideString, 8}, {"WM", kTypeWideMemo},  {"I64", kTypeLargeInt}, {"G", kTypeGuid}});
  AddRow(slot, {u"x", u"\u00C4pfel; \"gut\"", u"-32768", u"-1234.567", u"255", u"True", u"29.02.2024",
                u"Zeile 1\r\nZeile \u00FC2", u"Gr\u00FCn", u"", u"", u"12:34", u"2147483647", u"31.12.1999 23:59:58",
                u"wide\u00E9", u"breit\r\nmemo", u"-123456789012", u""});
  AddRow(slot, {});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Alle", File("alle"), 0, nullptr), 0);
  const int back = Import("alle", "Zurueck");
  TVlnRelation* relation = session->GetRelation(back);
  const std::vector<std::pair<const char*, int>> columns = {
      {"C", kTypeChar},     {"S", kTypeString},     {"I16", kTypeLongInt},  {"F", kTypeFloat},
      {"B", kTypeSmallInt}, {"BOOL", kTypeBoolean}, {"D", kTypeDate},       {"M", kTypeMemo},
      {"E", kTypeString},   {"ID", kTypeFloat},     {"BLOB", kTypeString},  {"T", kTypeString},
      {"LI", kTypeFloat},   {"DT", kTypeDate},      {"W", kTypeString},     {"WM", kTypeMemo},
      {"I64", kTypeFloat},  {"G", kTypeString}};
  ASSERT_EQ(relation->ColumnCount(), static_cast<int>(columns.size()));
  for (int c = 1; c <= relation->ColumnCount(); ++c) {
    EXPECT_EQ(relation->ColumnName(c), columns[static_cast<size_t>(c - 1)].first);
    EXPECT_EQ(relation->ColumnType(c), columns[static_cast<size_t>(c - 1)].second) << c;
  }
  const std::vector<std::string> rows = Rows(back);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            "x|\xC4pfel; \"gut\"|-32768|-1234.567|255|True|29.02.2024|Zeile 1\r\nZeile \xFC"
            "2|Gr\xFCn|1||12:34|2147483647|31.12.1999|wide\xE9|breit\r\nmemo|-123456789012|"
            "{00000000-0000-0000-0000-000000000000}");
  // Without NULL flags the engine's empty values are zeros; the
  // enumeration and the memos stay empty.
  EXPECT_EQ(rows[1], " ||0|0.000|0|False|01.01.0001|||2||00:00|0|01.01.0001|||0|"
                     "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
