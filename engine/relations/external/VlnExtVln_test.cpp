// Native engine tables as import source and export target, moved through
// the same row loop as every file format: native to native, native to
// delimited text and back, native to dBase and back, native to an XML data
// packet; and the refusals of the native table.
#include "engine/relations/external/VlnExtVln.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/relations/testsupport/DBaseTestSupport.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/hvCodePage.h"

namespace {

// The import and export loop: every row of one table appended to the other.
int CopyRows(TExternalTable& from, TExternalTable& to) {
  int rows = 0;
  for (from.First(); !from.Eof(); from.Next()) {
    to.Append();
    for (int i = 0; i < from.ColumnCount(); ++i) to.SetValue(i, from.GetValue(i));
    to.Post();
    ++rows;
  }
  return rows;
}

class ExtVlnTest : public DBaseSessionTest {
 protected:
  void SetUp() override {
    DBaseSessionTest::SetUp();
    source = MakeTable("Quelle", {{"Name", kTypeString, 20}, {"Zahl", kTypeLongInt}, {"Datum", kTypeDate},
                                  {"Notiz", kTypeMemo}, {"Betrag", kTypeFloat, 2}, {"Ok", kTypeBoolean}});
    AddRow(source, {u"M\u00FCller; \"A\"", u"-5", u"24.12.2023", u"zwei\r\nZeilen", u"3.25", u"True"});
    AddRow(source, {u"Meier", u"7", u"01.01.2000", u"", u"-1.5", u"False"});
    AddRow(source, {u"", u"0", u"", u"x", u"0", u"False"});
    expected = Rows(source);
  }
  // A writing native table with the columns of the source.
  std::unique_ptr<TExtVlnTable> Target(const std::string& name) {
    auto table = std::make_unique<TExtVlnTable>(static_cast<uint16_t>(number));
    table->WritingMode = true;
    TVlnRelation* relation = session->GetRelation(source);
    for (int c = 1; c <= relation->ColumnCount(); ++c) {
      TVlnFieldSpec column;
      relation->GetColumnInfo(c, column);
      table->AddColumnSpec(column);
    }
    table->SetFileName(name);
    return table;
  }
  std::unique_ptr<TExtVlnTable> Reader(const std::string& name) {
    auto table = std::make_unique<TExtVlnTable>(static_cast<uint16_t>(number));
    table->SetFileName(name);
    return table;
  }
  // Every row of the source into the table: prepare sees the opened source
  // before the target opens.
  void ExportTo(TExternalTable& to, const std::function<void(TExtVlnTable&)>& prepare) {
    auto from = Reader("Quelle");
    from->Open();
    prepare(*from);
    to.Open();
    EXPECT_EQ(CopyRows(*from, to), 3);
    to.Close();
    from->Close();
  }
  static void AddColumnsOf(TExternalTable& from, TExternalTable& to) {
    for (int i = 0; i < from.ColumnCount(); ++i) to.AddColumn(from.ColumnName(i), from.ColumnType(i), from.ColumnSize(i));
  }
  // Every row of an opened table into a new native table with the source's
  // columns, which must then hold the source's rows.
  void ImportBack(TExternalTable& from, const std::string& name) {
    auto to = Target(name);
    to->Open();
    EXPECT_EQ(CopyRows(from, *to), 3);
    to->Close();
    from.Close();
    EXPECT_EQ(RowsOf(name), expected);
  }
  std::vector<std::string> RowsOf(const std::string& table) {
    const int slot = session->OpenTable(table, u"", 15, false, 0, false, false);
    EXPECT_GT(slot, 0);
    std::vector<std::string> rows = Rows(slot);
    session->CloseTable(slot, false, true);
    return rows;
  }

  int source = 0;
  std::vector<std::string> expected;
  ThvOSFileSystem fs;
};

TEST_F(ExtVlnTest, NativeToNative) {
  auto from = Reader("Quelle");
  auto to = Target("Ziel");
  from->Open();
  to->Open();
  EXPECT_EQ(from->ColumnCount(), 6);
  EXPECT_EQ(from->ColumnName(3), "Notiz");
  EXPECT_EQ(from->ColumnType(1), kTypeLongInt);
  EXPECT_EQ(from->Size(), 3);
  EXPECT_EQ(CopyRows(*from, *to), 3);
  to->FinishImport();
  from->Close();
  to->Close();
  EXPECT_EQ(RowsOf("Ziel"), expected);
}

TEST_F(ExtVlnTest, NativeThroughDelimitedTextAndBack) {
  TPlainTextTable text(&fs);
  text.WritingMode = true;
  text.SetFileName(File("quelle.csv"));
  ExportTo(text, [&](TExtVlnTable& from) { AddColumnsOf(from, text); });

  TPlainTextTable back(&fs);
  back.SetFileName(File("quelle.csv"));
  back.Open();
  EXPECT_EQ(back.ColumnName(0), "Name");
  ImportBack(back, "Zurueck");
}

TEST_F(ExtVlnTest, NativeThroughDBaseAndBack) {
  TDBaseTable dbf(&fs);
  dbf.WritingMode = true;
  dbf.SetFileName(File("quelle"));
  EXPECT_EQ(dbf.FileName, File("quelle.dbf"));
  ExportTo(dbf, [&](TExtVlnTable& from) { dbf.CopyStructure(*session->GetRelation(from.Slot()), 0); });

  TDBaseTable back(&fs);
  back.SetFileName(File("quelle.dbf"));
  back.Open();
  EXPECT_EQ(back.ColumnCount(), 6);
  EXPECT_EQ(back.ColumnName(0), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_THROW(back.ColumnType(0), ETable);
  // dBase holds floats with the field's decimals and no NULL dates: what
  // comes back is the same.
  ImportBack(back, "Zurueck");
}

TEST_F(ExtVlnTest, NativeToXmlPacket) {
  TXmlTable xml(&fs);
  xml.WritingMode = true;
  xml.SetFileName(File("quelle"));
  ExportTo(xml, [&](TExtVlnTable& from) { AddColumnsOf(from, xml); });
  const std::string text = ReadTestFile(File("quelle.xml"));
  EXPECT_NE(text.find("<ROW RowState=\"4\" Name=\"M\xC3\xBCller; &quot;A&quot;\" Zahl=\"-5\" Datum=\"20231224\" "
                      "Notiz=\"zwei&#13;&#10;Zeilen\" Betrag=\"3.25\" Ok=\"TRUE\" />"),
            std::string::npos)
      << text;
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + File("quelle.xml") + "'").c_str()), 0);
  }
}

TEST_F(ExtVlnTest, RefusalsNameTheTable) {
  auto exists = Target("Quelle");
  try {
    exists->Open();
    FAIL() << "created over an existing table";
  } catch (const ETable& e) {
    EXPECT_EQ(e.Message(), u"Could not create VorlaneDB table \"Quelle.dat\".");
    EXPECT_LT(e.Code, 0);
  }
  auto missing = Reader("Fehlt");
  EXPECT_THROW(missing->Open(), ETable);
  // A text the column cannot take fails the row.
  auto to = Target("Streng");
  to->Open();
  to->Append();
  EXPECT_THROW(to->SetValue(1, u"keine Zahl"), Exception);
  to->Close();
}

}  // namespace
