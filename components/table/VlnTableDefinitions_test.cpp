// The definitions a table component hands to the engine and reads back
// (checks, foreign keys, full-text indexes), its file, usage and key
// fields, copying its settings, and the components it points to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"

namespace {

using VlnDataSet::TVlnTable;

class TableDefinitionsTest : public EngineDataSetTest {
 protected:
  std::unique_ptr<TVlnTable> Table(const std::string& name, int32_t level = 5) {
    auto table = std::make_unique<TVlnTable>();
    table->SetName(name);
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    table->SetTableLevel(level);
    return table;
  }

  // Kunden(Nr primary) and Bestellungen(KundeNr, Menge) with a check on
  // Menge and a foreign key to Kunden.
  std::unique_ptr<TVlnTable> MakeOrders(std::unique_ptr<TVlnTable>& customers) {
    customers = Table("Kunden");
    customers->FieldDefsVln().Add("Nr", dtInteger, true, 0);
    customers->IndexDefs().Add("PK", "Nr", ixPrimary | ixUnique);
    customers->CreateTable();
    customers->Open();  // a foreign key's parent is found among the open tables
    customers->Append();
    customers->FieldByName("Nr")->SetAsInteger(1);
    customers->Post();
    auto orders = Table("Bestellungen");
    orders->FieldDefsVln().Add("KundeNr", dtInteger, false, 0);
    orders->FieldDefsVln().Add("Menge", dtInteger, false, 0);
    TCheckConstraint& check = orders->Constraints().Add();
    check.DisplayName = "Positiv";
    check.ImportedConstraint = "[Menge] >= 0";
    VlnDataSet::TVlnForeignKeyDef& key = orders->ForeignKeyDefs().Add();
    key.Name = "ZumKunden";
    key.ParentTableName = "Kunden";
    key.ParentFields = "Nr";
    key.ChildFields = "KundeNr";
    key.UpdateAction = VlnDataSet::tiaCascade;
    key.DeleteAction = VlnDataSet::tiaReject;
    orders->CreateTable();
    return orders;
  }

  static std::string Described(TVlnTable& table) {
    std::string text;
    for (int i = 0; i < table.Constraints().Count(); ++i)
      text += "check " + table.Constraints()[i].DisplayName + ": " + table.Constraints()[i].ImportedConstraint + "\n";
    for (int i = 0; i < table.ForeignKeyDefs().Count(); ++i) {
      const auto& key = table.ForeignKeyDefs()[i];
      text += "key " + key.Name + ": " + key.ChildFields + " -> " + key.ParentTableName + "(" + key.ParentFields +
              ") " + std::to_string(key.UpdateAction) + std::to_string(key.DeleteAction) + "\n";
    }
    for (int i = 0; i < table.FulltextIndexDefs().Count(); ++i) {
      const auto& def = table.FulltextIndexDefs()[i];
      text += "fulltext " + def.Name + ": " + def.Fields + " / " + def.Dictionary + "\n";
    }
    return text;
  }
};

TEST_F(TableDefinitionsTest, ChecksAndForeignKeysAreCreatedReadBackAndKeptByAlterTable) {
  std::unique_ptr<TVlnTable> customers;
  auto orders = MakeOrders(customers);
  const std::string expected = "check Positiv: [Menge] >= 0\nkey ZumKunden: KundeNr -> Kunden(Nr) 30\n";

  // Read back from the engine when the table opens.
  auto reader = Table("Bestellungen");
  reader->Open();
  EXPECT_EQ(Described(*reader), expected);
  reader->Close();

  orders->Open();
  EXPECT_EQ(Described(*orders), expected);
  // The engine holds the check.
  orders->Append();
  orders->FieldByName("KundeNr")->SetAsInteger(1);
  orders->FieldByName("Menge")->SetAsInteger(-5);
  EXPECT_NE(MessageOf([&] { orders->Post(); }), "(no exception)");
  orders->Cancel();

  // Restructuring hands both on: they survive a new column.
  orders->FieldDefsVln().Add("Preis", dtInteger, false, 0);
  orders->AlterTable();
  ASSERT_NE(orders->FindField("Preis"), nullptr);
  EXPECT_EQ(Described(*orders), expected);
  orders->Append();
  orders->FieldByName("KundeNr")->SetAsInteger(1);
  orders->FieldByName("Menge")->SetAsInteger(-1);
  EXPECT_NE(MessageOf([&] { orders->Post(); }), "(no exception)") << "the check is still there";
  orders->Cancel();
  orders->Close();
}

// An AutoNummer column's display (the table key) is read back from the
// engine when the table opens again, and survives a restructure, one that
// renames a key column too.  A key length counts characters, as the user
// gives it, while the engine keeps bytes (a text's length byte, two bytes
// to a wide character): it reads back as given.  Level 5 keeps the key's
// columns by name only, so a length comes back as the whole column there.
TEST_F(TableDefinitionsTest, TheAutoNumberDisplayIsReadBackAfterAReopen) {
  const struct {
    int32_t level;
    TVlnDataType ortType;
    const char* display;
    const char* readBack;
    const char* renamed;
  } cases[] = {
      {3, dtString, "Name;Ort", "Name;Ort", "Name;Stadt"},
      {3, dtString, "Name;Ort:10", "Name;Ort:10", "Name;Stadt:10"},
      {3, dtString, "${Name};${Ort}:1", "Name;Ort:1", "Name;Stadt:1"},
      {4, dtWideString, "Name:5;Ort:7", "Name:5;Ort:7", "Name:5;Stadt:7"},
      {5, dtString, "Name;Ort:10", "Name;Ort", "Name;Stadt"},
      {5, dtWideString, "Name:5;Ort", "Name;Ort", "Name;Stadt"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + c.display);
    const std::string name = "Kunden" + std::to_string(++n);
    {
      auto maker = Table(name, c.level);
      maker->FieldDefsVln().Add("Nr", dtAutoInc, false, 0).Specification = c.display;
      maker->FieldDefsVln().Add("Name", dtString, false, 20);
      maker->FieldDefsVln().Add("Ort", c.ortType, false, 20);
      maker->CreateTable();
    }
    auto reader = Table(name, c.level);
    reader->Open();
    EXPECT_EQ(reader->FieldDefsVln().GetByName("Nr").Specification, c.readBack);
    reader->FieldDefsVln().Add("Plz", dtString, false, 5);
    reader->AlterTable();
    reader->Close();
    reader->Open();
    EXPECT_EQ(reader->FieldDefsVln().GetByName("Nr").Specification, c.readBack);
    reader->FieldDefsVln().GetByName("Ort").Def().Name = "Stadt";
    reader->AlterTable();
    reader->Close();
    reader->Open();
    EXPECT_EQ(reader->FieldDefsVln().GetByName("Nr").Specification, c.renamed);
    reader->Close();
  }
}

TEST_F(TableDefinitionsTest, FulltextIndexDefinitionsAreCreatedWithTheTableAndReadBack) {
  auto words = Table("Worte");
  words->FieldDefsVln().Add("Wort", dtWideString, false, 30);
  words->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  words->IndexDefs().Add("ByWort", "Wort", 0);
  words->CreateTable();
  words->Open();
  auto notes = Table("Notizen");
  notes->FieldDefsVln().Add("Titel", dtString, false, 40);
  notes->FieldDefsVln().Add("Text", dtString, false, 60);
  VlnDataSet::TVlnFulltextIndexDef& def = notes->FulltextIndexDefs().Add();
  def.Name = "Volltext";
  def.Fields = "Titel;Text";
  def.Dictionary = "Worte";
  notes->CreateTable();
  notes->FulltextIndexDefs().Clear();
  notes->Open();
  EXPECT_EQ(Described(*notes), "fulltext Volltext: Titel;Text / Worte\n");
  notes->Close();
}

TEST_F(TableDefinitionsTest, TableFileNameUsageAndKeyFields) {
  auto table = Table("Kunden");
  EXPECT_EQ(table->GetTableFileName(), database->Location() + (database->Location().back() == '/' ? "" : "/") +
                                           "Kunden.dat");
  table->SetTableName("/elsewhere/Kunden.tab");
  EXPECT_EQ(table->GetTableFileName(), "/elsewhere/Kunden.tab") << "absolute and with an extension: as it is";
  table->SetTableName("Kunden");
  table->FieldDefsVln().Add("Name", dtString, false, 20);
  table->FieldDefsVln().Add("Nr", dtInteger, true, 0);
  table->IndexDefs().Add("ByName", "Name", 0);
  table->IndexDefs().Add("ByNr", "Nr", ixUnique);
  EXPECT_EQ(table->PSGetKeyFields(), "") << "no such table yet";
  table->CreateTable();
  table->Open();
  const std::string file = table->GetTableFileName();
  EXPECT_EQ(file.substr(file.find_last_of("/\\") + 1), "Kunden.dat") << file;
  EXPECT_EQ(table->PSGetKeyFields(), "Nr");
  const std::vector<uint8_t> usage = table->GetTableUsage();
  EXPECT_GE(usage.size(), 28u + 276u);
  table->Close();
  EXPECT_EQ(MessageOf([&] { table->GetTableUsage(); }).empty(), false);
}

// The index dialog writes a key length after the field ("Name:10"), in
// characters; the engine reads it after the braces of the field's name, in
// bytes, and refused it inside.
TEST_F(TableDefinitionsTest, AKeyLengthReachesTheEngineAddedOrCreatedAndDescending) {
  EXPECT_EQ(TVlnTable::IndexFieldsToDefinition("Ort;Name:10", 0, "", "Daten"), "${Ort},${Name}:10");
  EXPECT_EQ(TVlnTable::IndexFieldsToDefinition("Ort;Name:10", 0, "Name", "Daten"), "${Ort},-${Name}:10");
  EXPECT_EQ(TVlnTable::IndexFieldsToDefinition("Name:10", 0, "Name:10", "Daten"), "-${Name}:10");
  EXPECT_EQ(TVlnTable::IndexFieldsToDefinition("Zeit:x;A:", 0, "", "Daten"), "${Zeit:x},${A:}") << "no length: as it is";
  auto table = Table("Orte");
  table->FieldDefsVln().Add("Name", dtString, false, 20);
  table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
  table->IndexDefs().Add("Created", "Name:8", 0);
  table->CreateTable();
  table->Open();
  for (const char* name : {"Bremen", "Berlin", "Aachen", "Bern"}) {
    table->Append();
    table->FieldByName("Name")->SetAsString(name);
    table->Post();
  }
  table->AddIndex("Added", "Name:8", 0, "Name");
  table->UpdateIndexDefs();
  // The length counts characters both ways, so the index dialog shows
  // what it wrote, and writing it again keeps the key.
  std::vector<std::string> listed;
  for (int i = 0; i < table->IndexDefs().Count(); ++i)
    listed.push_back(table->IndexDefs()[i].Name + "=" + table->IndexDefs()[i].Fields);
  EXPECT_EQ(listed, (std::vector<std::string>{"Created=Name:8", "Added=Name:8"}));
  const std::vector<std::string> up = {"Aachen", "Berlin", "Bern", "Bremen"};
  for (const char* index : {"Created", "Added"}) {
    SCOPED_TRACE(index);
    table->SetIndexName(index);
    std::vector<std::string> names;
    for (table->First(); !table->Eof(); table->Next()) names.push_back(table->FieldByName("Name")->AsString());
    EXPECT_EQ(names, std::string(index) == "Added" ? std::vector<std::string>(up.rbegin(), up.rend()) : up);
  }
  table->Close();
}

TEST_F(TableDefinitionsTest, AssignCopiesTheTableSettings) {
  auto source = Table("Kunden", 3);
  source->Password = u"geheim;7";
  source->EncryptionMethod = 5;
  source->SetReadOnly(true);
  source->SetExclusive(true);
  source->SetIndexName("ByName");
  source->IndexDefs().Add("ByName", "Name", ixUnique);
  source->FulltextIndexName = "Volltext";
  source->FulltextIndexDefs().Add().Name = "Volltext";
  source->LangDriver = "DEU";
  source->Capacity = 500;
  source->FlushMode = tfmSecure;
  auto keywords = Table("Worte");
  source->SetFullTextTable(keywords.get());
  TDataSource masterSource;
  source->SetMasterSource(&masterSource);
  source->SetMasterFields("Nr");
  source->SetDetailFields("KundeNr");
  TVlnTable copy;
  copy.Assign(*source);
  EXPECT_EQ(copy.TableName(), "Kunden");
  EXPECT_EQ(copy.Password, u"geheim;7");
  EXPECT_EQ(copy.EncryptionMethod, 5);
  EXPECT_TRUE(copy.ReadOnly());
  EXPECT_TRUE(copy.Exclusive());
  EXPECT_EQ(copy.IndexName(), "ByName");
  ASSERT_EQ(copy.IndexDefs().Count(), 1);
  EXPECT_EQ(copy.IndexDefs()[0].Options, ixUnique);
  EXPECT_EQ(copy.FulltextIndexName, "Volltext");
  EXPECT_EQ(copy.FulltextIndexDefs().Count(), 1);
  EXPECT_EQ(copy.FullTextTable(), keywords.get());
  EXPECT_EQ(copy.MasterSource(), &masterSource);
  EXPECT_EQ(copy.MasterFields(), "Nr");
  EXPECT_EQ(copy.DetailFields(), "KundeNr");
  EXPECT_EQ(copy.LangDriver, "DEU");
  EXPECT_EQ(copy.Capacity, 500);
  EXPECT_EQ(copy.FlushMode, tfmSecure);
  copy.SetMasterSource(nullptr);
  source->SetMasterSource(nullptr);
}

TEST_F(TableDefinitionsTest, AFreedMasterSourceOrKeywordTableIsForgotten) {
  auto detail = Table("Bestellungen");
  auto master = std::make_unique<TDataSource>();
  auto keywords = Table("Worte");
  detail->SetMasterSource(master.get());
  detail->SetFullTextTable(keywords.get());
  master.reset();
  EXPECT_EQ(detail->MasterSource(), nullptr);
  keywords.reset();
  EXPECT_EQ(detail->FullTextTable(), nullptr);
  // Freed the other way round, nothing is told to a freed detail.
  auto second = std::make_unique<TDataSource>();
  detail->SetMasterSource(second.get());
  detail.reset();
  second.reset();
}

}  // namespace
