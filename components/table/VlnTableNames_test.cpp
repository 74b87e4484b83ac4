// Names with umlauts and the euro sign through every operation of the table
// component: the component speaks UTF-8, the engine Windows-1252, and the
// same name must be found again on either side.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/batchmove/VlnBatchMove.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

using VlnDataSet::TVlnTable;

// Every name here carries at least one character beyond ASCII, so each step of a test has to
// convert. An umlaut takes two bytes in UTF-8, the euro sign three, and each is one byte in
// Windows-1252; a length or position taken on the wrong side shows up as a wrong name.
struct NameCase {
  std::string table;
  std::string text;   // a string field
  std::string count;  // an integer field
  std::string index;
  std::string folder;  // for the batch move's file
};

// The first case stays within Latin-1, the second adds the euro sign, which Windows-1252 holds at
// 0x80, outside the printable range of Latin-1. A conversion that confused the two code pages
// would pass the first case and fail the second.
const std::vector<NameCase> kCases = {
    {"Maße", "Straße", "Größe", "NachStraße", "Ausgänge"},
    {"Kosten€", "Währung€", "Beträge", "Über€", "Belege€ä"},
};

// A directory database named "Db" at a location with umlauts.
class TableNamesTest : public ApiTest {
 protected:
  // Name and location must be set before CreateDatabase, which needs to know where to create, and
  // the connection comes last. From here on the tables find the database by the name "Db", not by
  // a pointer.
  void SetUp() override {
    ApiTest::SetUp();
    location = temp.File("Datenbestände€");
    database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("Db");
    database->SetLocation(location);
    database->CreateDatabase();
    database->SetConnected(true);
  }
  // The component goes first, while the base fixture is still set up. The tables are locals of the
  // tests and are already gone by now.
  void TearDown() override {
    database.reset();
    ApiTest::TearDown();
  }

  // Only sets properties: the table is closed, and it need not exist yet, which the tests of
  // refused names rely on. From level 4 on, VlnIndexFileName leaves a plain index name without an
  // extension.
  std::unique_ptr<TVlnTable> Table(const std::string& name) {
    auto table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    table->SetTableLevel(5);
    return table;
  }

  // The table of the case with the rows given (text, count).
  std::unique_ptr<TVlnTable> Make(const NameCase& c, const std::string& name,
                                  const std::vector<std::pair<std::string, int>>& rows) {
    auto table = Table(name);
    table->FieldDefsVln().Add(c.text, dtString, false, 30);
    table->FieldDefsVln().Add(c.count, dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    // The rows are posted one by one in the order given. Without an index they are read back in
    // that order, and the tests compare against it.
    for (const auto& [text, count] : rows) {
      table->Append();
      table->FieldByName(c.text)->SetAsString(text);
      table->FieldByName(c.count)->SetAsInteger(count);
      table->Post();
    }
    // Handed back open, so a caller that needs a closed table, for a rename or to reopen it, has
    // to close it first.
    return table;
  }

  // Reads through whatever index, filter or master link is in force, which is how the tests see
  // the effect of each. The cursor is left behind the last row, and integers come back as text, 3
  // as "3".
  static std::vector<std::string> Column(TVlnTable& table, const std::string& field) {
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field)->AsString());
    return values;
  }

  // Without an exception the text returned contains no part of a refusal, so a call that wrongly
  // succeeds fails the caller's search in the message instead of passing unnoticed.
  static std::string MessageOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no exception)";
  }

  std::string location;
  std::unique_ptr<TVlnDatabase> database;
};

// The counts run 3, 1, 2 in the order of entry but 1, 2, 3 in the order of the texts, so an index
// that is not in use cannot go unnoticed. Two texts begin with "rote", and the same two rows have
// a count above 1.
const std::vector<std::pair<std::string, int>> kRows = {
    {"rote Rüben", 3}, {"grüne Äpfel", 1}, {"rote Öfen €", 2}};

TEST_F(TableNamesTest, CreateOpenReopenFieldNamesAndValues) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.table);
    // The creating component is destroyed at the end of this statement. What the second one
    // reports must therefore come from the stored table and not from definitions still in memory.
    Make(c, c.table, kRows)->Close();
    auto again = Table(c.table);
    EXPECT_TRUE(again->Exists());
    again->Open();
    ASSERT_EQ(again->FieldDefsVln().Count(), 2);
    EXPECT_EQ(again->FieldDefsVln()[0].Name(), c.text);
    EXPECT_EQ(again->FieldDefsVln()[1].Name(), c.count);
    EXPECT_EQ(Column(*again, c.text), (std::vector<std::string>{"rote Rüben", "grüne Äpfel", "rote Öfen €"}));
    EXPECT_EQ(Column(*again, c.count), (std::vector<std::string>{"3", "1", "2"}));
    // Position 0 means the file name starts with the table name unchanged; an extension after it
    // does not matter.
    EXPECT_EQ(again->GetTableFileName().find(c.table), 0u) << again->GetTableFileName();
    again->Close();
  }
}

TEST_F(TableNamesTest, IndexesAreAddedSelectedSearchedRegeneratedAndDropped) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.table);
    auto table = Make(c, c.table, kRows);
    table->AddIndex(c.index, c.text, 0);
    // AddIndex only marks the definitions as outdated. Reading them again brings name and fields
    // back from the engine, converted once in each direction.
    table->UpdateIndexDefs();
    bool listed = false;
    for (int i = 0; i < table->IndexDefs().Count(); ++i)
      if (table->IndexDefs()[i].Name == c.index) listed = table->IndexDefs()[i].Fields == c.text;
    EXPECT_TRUE(listed);
    table->SetIndexName(c.index);
    // "rote Öfen €" sorts before "rote Rüben" only if Ö is ranked with O. By byte value, 0xD6
    // against 0x52 for R, it would come after.
    EXPECT_EQ(Column(*table, c.text), (std::vector<std::string>{"grüne Äpfel", "rote Öfen €", "rote Rüben"}));
    // The key search runs over the index selected above, so it has to come before that index is
    // deselected.
    table->SetKey();
    table->FieldByName(c.text)->SetAsString("rote Öfen €");
    EXPECT_TRUE(table->GotoKey());
    EXPECT_EQ(table->FieldByName(c.count)->AsInteger(), 2);
    table->RegenerateIndexes(c.index);
    // The index is deselected before it is dropped, so that the open table does not stand on an
    // order that is being deleted.
    table->SetIndexName("");
    table->DropIndex(c.index);
    table->UpdateIndexDefs();
    for (int i = 0; i < table->IndexDefs().Count(); ++i) EXPECT_NE(table->IndexDefs()[i].Name, c.index);
    table->Close();
  }
}

TEST_F(TableNamesTest, FiltersByConditionAndByWords) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.table);
    auto table = Make(c, c.table, kRows);
    // The column name stands in double quotes and the value in single ones. The pattern keeps
    // "rote Rüben" and "rote Öfen €", hence the counts 3 and 2.
    table->SetFilterText("\"" + c.text + "\" LIKE 'rote%'");
    table->SetFiltered(true);
    EXPECT_EQ(Column(*table, c.count), (std::vector<std::string>{"3", "2"}));
    table->SetFiltered(false);
    table->SetFilterText("");

    // The dictionary table is created and opened before the full-text index that names it is
    // defined. Its own index "NachWort" is not a primary one, so CreateTable builds it through
    // CreateIndexes.
    auto words = Table("Wörter " + c.table);
    words->FieldDefsVln().Add("Wort", dtWideString, false, 30);
    words->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    words->IndexDefs().Add("NachWort", "Wort", 0);
    words->CreateTable();
    words->Open();
    table->AddFulltextIndexDef("Volltext" + c.index, c.text, "Wörter " + c.table);
    table->UpdateFulltextIndexDefs();
    table->FulltextIndexName = "Volltext" + c.index;
    // The word filter has to find the same two rows as the LIKE condition, this time by way of the
    // dictionary.
    table->SetWordFilter("rote");
    table->SetFiltered(true);
    EXPECT_EQ(Column(*table, c.count), (std::vector<std::string>{"3", "2"}));
    table->SetFiltered(false);
    table->Close();
    words->Close();
  }
}

TEST_F(TableNamesTest, ADetailFollowsItsMasterOverFieldsWithUmlauts) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.table);
    auto master = Make(c, c.table, {{"Hauptstraße", 1}, {"Lindenstraße", 2}});
    // The two rows for "Hauptstraße" are not adjacent, so the detail must really select by the
    // field and not just read on from the first match.
    auto detail = Make(c, "Posten " + c.table, {{"Hauptstraße", 10}, {"Lindenstraße", 20}, {"Hauptstraße", 11}});
    detail->Close();
    // The detail is closed here; AddIndex opens it for the work and closes it again.
    detail->AddIndex(c.index, c.text, 0);
    detail->SetIndexName(c.index);
    TDataSource source;
    source.SetDataSet(master.get());
    detail->SetMasterSource(&source);
    detail->SetMasterFields(c.text);
    detail->SetDetailFields(c.text);
    master->First();
    detail->Open();
    EXPECT_EQ(Column(*detail, c.count), (std::vector<std::string>{"10", "11"}));
    // The detail stays open and must follow the master's move by itself, from 10 and 11 to 20.
    master->Next();
    EXPECT_EQ(Column(*detail, c.count), (std::vector<std::string>{"20"}));
    detail->Close();
    // The source is declared after both tables and so is destroyed before them. The detail is
    // detached first, so that it is not left with a pointer to a dead object.
    detail->SetMasterSource(nullptr);
    master->Close();
  }
}

TEST_F(TableNamesTest, BatchMoveToAndFromAFileInAFolderWithUmlauts) {
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.table);
    const std::string folder = temp.File(c.folder);
    // u8path reads the text as UTF-8. A path made directly from the narrow string would be taken
    // in the system's code page on Windows and name another folder.
    std::filesystem::create_directory(std::filesystem::u8path(folder));
    const std::string file = folder + "/Märkte€.txt";
    auto source = Make(c, c.table, kRows);
    TVlnBatchMove out;
    out.SetVlnDataSet(source.get());
    out.Direction = bmdExport;
    out.FileType = tffSDF;
    out.Separator = ';';
    out.Quote = '"';
    out.FileName = file;
    // Of the counts 3, 1 and 2 the condition drops the 1, so two rows are written and "grüne
    // Äpfel" must be missing after the import.
    out.SetFilter(hvUtf8ToWide(c.count + " > 1"));
    out.Execute();
    EXPECT_EQ(out.MovedCount, 2);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(file)));
    source->Close();

    auto target = Make(c, "Ziel " + c.table, {});
    TVlnBatchMove in;
    in.SetVlnDataSet(target.get());
    in.Direction = bmdImport;
    in.FileType = tffSDF;
    in.Separator = ';';
    in.Quote = '"';
    in.FileName = file;
    in.Mode = tbmAppend;
    in.Execute();
    EXPECT_EQ(in.MovedCount, 2);
    target->Refresh();
    EXPECT_EQ(Column(*target, c.text), (std::vector<std::string>{"rote Rüben", "rote Öfen €"}));
    target->Close();
  }
}

// A name Windows-1252 cannot hold would reach the engine with a stand-in
// character and name another table or file: it is refused instead.
TEST_F(TableNamesTest, NamesTheEngineCannotHoldAreRefused) {
  const std::string refused = "ist kein gültiger Bezeichner";
  {
    auto table = Table("Maß Ω");
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    // The message has to show the name in UTF-8 as the caller gave it, not as converted for the
    // engine.
    EXPECT_NE(MessageOf([&] { table->CreateTable(); }).find("\"Maß Ω\" " + refused), std::string::npos);
    EXPECT_FALSE(table->Exists());
    // Had the name been converted with a replacement character, the table would now exist under
    // this one.
    EXPECT_FALSE(Table("Maß ?")->Exists());
  }
  {
    auto table = Table("Winkel");
    table->FieldDefsVln().Add("Winkel α", dtInteger, false, 0);
    // The table name itself is fine. The column name is refused while the records are built,
    // before the engine is asked to create anything.
    EXPECT_NE(MessageOf([&] { table->CreateTable(); }).find(refused), std::string::npos);
    EXPECT_FALSE(table->Exists());
  }
  auto table = Make(kCases[0], kCases[0].table, kRows);
  EXPECT_NE(MessageOf([&] { table->AddIndex("Nach α", kCases[0].text, 0); }).find(refused), std::string::npos);
  table->Close();
  EXPECT_NE(MessageOf([&] { table->RenameTable("Maß Ω"); }).find(refused), std::string::npos);
  // The refusal comes before the engine call and before the component takes the new name, so the
  // table still answers to the old one.
  EXPECT_TRUE(table->Exists());

  // Nor is the table of the stand-in's name opened or deleted in its place.
  Make(kCases[0], "Maß ?", kRows)->Close();
  auto other = Table("Maß Ω");
  EXPECT_NE(MessageOf([&] { other->Open(); }).find(refused), std::string::npos);
  EXPECT_NE(MessageOf([&] { other->DeleteTable(); }).find(refused), std::string::npos);
  // The existing table must have survived both refused calls.
  EXPECT_TRUE(Table("Maß ?")->Exists());
}

}  // namespace
