// XML data packets: the written text against a checked-in golden file, the
// value forms per column type, escaping of hostile texts and names, and
// every written file checked by xmllint as an independent parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/relations/external/VlnExtTable.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// The arguments of one AddColumn call, as an aggregate so that the tests can write their column
// lists as brace literals.
struct Column {
  std::string name;
  int type;
  int size;
};

class XmlTableTest : public ::testing::Test {
 protected:
  // Runs a whole writing cycle and returns the file's text. Mode, comment, columns and name are
  // set before Open, because Open writes the XML header, the comment and the FIELD lines from
  // them. Values go to columns by position, so each row follows the order of the column list.
  std::string WritePacket(const std::vector<Column>& columns, const std::vector<std::vector<std::u16string>>& rows,
                          const std::string& comment = {}) {
    const std::string path = temp.File("packet.xml");
    TXmlTable table(&fs);
    table.WritingMode = true;
    table.Comment = comment;
    for (const Column& c : columns) table.AddColumn(c.name, c.type, c.size);
    // Given without an extension: Open adds ".xml", which makes the file the packet.xml that path
    // names.
    table.SetFileName(temp.File("packet"));
    table.Open();
    for (const auto& row : rows) {
      table.Append();
      for (size_t i = 0; i < row.size(); ++i) table.SetValue(static_cast<int>(i), row[i]);
      table.Post();
    }
    // The end tags of ROWDATA and DATAPACKET are written only here, so the file cannot be parsed
    // before this call.
    table.Close();
    ExpectWellFormed(path);
    return ReadTestFile(path);
  }
  // xmllint is the independent judge; without it the check is skipped
  // with a note (scripts/setup installs it).
  void ExpectWellFormed(const std::string& path) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
      std::cerr << "xmllint is missing (scripts/setup installs libxml2-utils): well-formedness not checked\n";
      return;
    }
    // The single quotes keep a path with spaces as one shell argument. A failure prints the
    // packet, since the temporary file may be gone afterwards.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << ReadTestFile(path);
  }

  TempDir temp;
  ThvOSFileSystem fs;
};

std::string Golden(const std::string& name) {
  return ReadTestFile(SourcePath(std::filesystem::path("engine") / "relations" / "testdata" / name).string());
}

// The order is tied to the rows of the golden test, which give one value per column by position; a
// new type needs a value in both rows and a new golden file.
const std::vector<Column> kEveryType = {
    {"Name", kTypeString, 20}, {"Klein", kTypeSmallInt, 2}, {"Betrag", kTypeFloat, 8}, {"Ok", kTypeBoolean, 1},
    {"Tag", kTypeDate, 4},     {"Notiz", kTypeMemo, 4},     {"Farbe", kTypeEnum, 1},    {"Id", kTypeRecordId, 4},
    {"Ort", kTypeLink, 4},     {"Bild", kTypeBlob, 4},      {"Zeit", kTypeTime, 4},     {"Zahl", kTypeLongInt, 4},
    {"Stempel", kTypeDateTime, 8}, {"Breit", kTypeWideString, 10}, {"WMemo", kTypeWideMemo, 4},
    {"Gross", kTypeLargeInt, 8},   {"G", kTypeGuid, 16},        {"B", kTypeByte, 1},       {"Zeichen", kTypeChar, 1}};

TEST_F(XmlTableTest, EveryColumnTypeMatchesTheGoldenFile) {
  // The first row takes each type through its conversion: the time stamp becomes
  // 19991231T23:59:58123, the time 12:34:00000, and the link and blob values are written empty.
  // The second row fixes the forms of empty text, such as FALSE for a boolean. The "--" in the
  // comment must come out split, or the packet would not parse.
  const std::string text = WritePacket(
      kEveryType,
      {{u"M\u00FCller", u"-3", u"1,5", u"True", u"29.02.2024", u"zwei\r\nZeilen", u"Gr\u00FCn", u"7", u"12", u"xx",
        u"12:34", u"2147483647", u"31.12.1999_23:59:58.123", u"\u20AC uro", u"wm", u"-9000000000",
        u"{01234567-89AB-CDEF-0123-456789ABCDEF}", u"255", u"c"},
       {u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""}},
      "Export aus Tabelle \"Kunden\" -- Stand 2024");
  EXPECT_EQ(text, Golden("packet_every_type.xml"));
}

TEST_F(XmlTableTest, ValueForms) {
  // Only the first letter decides a boolean, so "t" gives TRUE. Text that is no date leaves its
  // attribute empty instead of dropping it.
  const std::string text = WritePacket({{"B", kTypeBoolean, 1}, {"F", kTypeFloat, 8}, {"D", kTypeDate, 4}},
                                       {{u"False", u"1,5", u"1.2.2021"}, {u"t", u"2", u"kein Datum"}});
  EXPECT_NE(text.find("<ROW RowState=\"4\" B=\"FALSE\" F=\"1.5\" D=\"20210201\" />\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("<ROW RowState=\"4\" B=\"TRUE\" F=\"2\" D=\"\" />\r\n"), std::string::npos) << text;
}

// Names are cleaned first and made distinct afterwards: "Mein Feld" becomes Mein_Feld, so the
// later real Mein_Feld gets _2, and RowState gets _2 because every ROW already carries that
// attribute. The digit of "1a" is replaced, not prefixed, giving _a. The characters 0x01 and 0x1F
// vanish from the value.
TEST_F(XmlTableTest, HostileTextsAndNamesStayInsideTheirAttributes) {
  const std::string text = WritePacket(
      {{"Text", kTypeString, 80}, {"RowState", kTypeString, 5}, {"Mein Feld", kTypeString, 5}, {"1a", kTypeString, 5},
       {"Mein_Feld", kTypeString, 5}, {"a\"b<c", kTypeString, 5}},
      {{u"\" injected=\"1\" /><EVIL/><ROW x=\"", u"<&>'", u"tab\there\x01\x1F", u"\r\n", u"ok", u"x"}});
  EXPECT_EQ(text.find("<EVIL"), std::string::npos);
  EXPECT_NE(text.find("Text=\"&quot; injected=&quot;1&quot; /&gt;&lt;EVIL/&gt;&lt;ROW x=&quot;\""), std::string::npos)
      << text;
  EXPECT_NE(text.find("RowState_2=\"&lt;&amp;&gt;&apos;\""), std::string::npos) << text;
  EXPECT_NE(text.find("Mein_Feld=\"tab&#9;here\""), std::string::npos) << text;
  EXPECT_NE(text.find("_a=\"&#13;&#10;\""), std::string::npos) << text;
  EXPECT_NE(text.find("Mein_Feld_2=\"ok\""), std::string::npos) << text;
  EXPECT_NE(text.find("a_b_c=\"x\""), std::string::npos) << text;
  EXPECT_NE(text.find("<FIELD attrname=\"Mein_Feld\" fieldtype=\"string\" WIDTH=\"5\" />"), std::string::npos);
}

TEST_F(XmlTableTest, GuidColumnsAreLeftOut) {
  const std::string text = WritePacket({{"G", kTypeGuid, 16}, {"N", kTypeLongInt, 4}}, {{u"{x}", u"1"}});
  EXPECT_EQ(text.find("attrname=\"G\""), std::string::npos);
  // N directly after RowState shows that skipping the GUID column does not shift the later values.
  EXPECT_NE(text.find("<ROW RowState=\"4\" N=\"1\" />"), std::string::npos) << text;
}

TEST_F(XmlTableTest, ReadingModeOnlyMeasuresAndRefusesRows) {
  WritePacket({{"N", kTypeLongInt, 4}}, {{u"1"}});
  TXmlTable table(&fs);
  table.SetFileName(temp.File("packet.xml"));
  table.Open();
  EXPECT_GT(table.Size(), 0);
  // Without a writer, Position and Size both return the size measured by Open, so the table is at
  // its end at once.
  EXPECT_TRUE(table.Eof());
  EXPECT_THROW(table.Append(), ETable);
  EXPECT_THROW(table.Post(), ETable);
  table.Close();
}

}  // namespace
