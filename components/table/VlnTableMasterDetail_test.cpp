/*
 * Checks which detail records a master lets through, running the table against a real engine
 * database, apart from the link text and cycle rules, which need no open table. An in-memory
 * master exercises the path that builds a condition, and a TVlnTable master the engine's cursor
 * link. The tests connect the two sides through a TDataSource, move, close or refresh one of them,
 * and compare the Text column in browsing order. One test takes its expected rows from SQLite, and
 * the last one lets a forked process write to the same database.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

using VlnDataSet::TVlnTable;

TVlnVariant Text(const std::string& text) {
  TVlnVariant v;
  VlnVarSetString(v, hvUtf8ToWide(text), false);
  return v;
}
TVlnVariant Int(int64_t n) {
  TVlnVariant v;
  v.VType = ValueType::Integer;
  v.Num = n;
  return v;
}
// Null differs from the integer 0: as a master value it has to end in the undefined test, not in a
// comparison.
TVlnVariant Null() {
  TVlnVariant v;
  VlnVarSetNull(v);
  return v;
}

// Tables made here belong to the database named "Db" and come back closed, so that a test can
// attach the master before the first open.
class MasterDetailTest : public EngineDataSetTest {
 protected:
  // Posten(KundeNr integer, Kunde string, Text string) with a null KundeNr
  // in the last row.
  std::unique_ptr<TVlnTable> MakeItems() {
    auto items = Table("Posten");
    items->FieldDefsVln().Add("KundeNr", dtInteger, false, 0);
    items->FieldDefsVln().Add("Kunde", dtString, false, 30);
    items->FieldDefsVln().Add("Text", dtString, false, 30);
    items->CreateTable();
    items->Open();
    // The letter in text shows the customer and the digit the order of entry: a1 and a2 belong to
    // customer 1, b1 and b2 to 2, c1 to 3. The customers are interleaved, so a correct selection
    // cannot come from a mere run of neighbouring records.
    struct Row {
      TVlnVariant nr;
      const char* kunde;
      const char* text;
    } rows[] = {{Int(1), "Anna", "a1"},     {Int(2), "O'Brien", "b1"}, {Int(1), "Anna", "a2"},
                {Int(3), "x' or '1'='1", "c1"}, {Int(2), "O'Brien", "b2"}, {Null(), "", "ohne"}};
    for (const Row& row : rows) {
      items->Append();
      items->FieldByName("KundeNr")->SetValue(row.nr);
      items->FieldByName("Kunde")->SetAsString(row.kunde);
      items->FieldByName("Text")->SetAsString(row.text);
      items->Post();
    }
    items->Close();
    return items;
  }

  // The name serves both as component name and as table name; a second component on the same table
  // therefore starts with the same name.
  std::unique_ptr<TVlnTable> Table(const std::string& name) {
    auto table = std::make_unique<TVlnTable>();
    table->SetName(name);
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    return table;
  }

  // Starts at the first record and leaves the table at its end, so the position from before the
  // call is lost.
  static std::vector<std::string> Texts(TVlnTable& table) {
    std::vector<std::string> texts;
    for (table.First(); !table.Eof(); table.Next()) texts.push_back(table.FieldByName("Text")->AsString());
    return texts;
  }
};

TEST_F(MasterDetailTest, ANonTableMasterSelectsByItsValues) {
  auto items = MakeItems();
  TMemoryDataSet master({{"Nr", ftInteger}, {"Name", ftString, 30}});
  master.AddRow({Int(1), Text("Anna")});
  master.AddRow({Int(2), Text("O'Brien")});
  // This row serves both halves: its null Nr selects "ohne", and its name with quotes selects
  // "c1".
  master.AddRow({Null(), Text("x' or '1'='1")});
  master.Open();
  TDataSource source;
  source.SetDataSet(&master);
  items->SetMasterSource(&source);
  items->SetMasterFields("Nr");
  items->SetDetailFields("KundeNr");
  items->Open();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"a1", "a2"}));
  // Moving the master is enough; the detail is neither reopened nor refreshed by the test.
  master.Next();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"b1", "b2"}));
  master.Next();  // a null master value selects the details without one
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"ohne"}));

  // Master values with quotes stay values.
  items->Close();
  // The names are changed while the detail is closed, so the next open builds its condition from
  // the text field.
  items->SetMasterFields("Name");
  items->SetDetailFields("Kunde");
  master.First();
  items->Open();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"a1", "a2"}));
  master.Next();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"b1", "b2"}));
  master.Next();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"c1"}));
  items->Close();
}

// Master values that look like conditions select only the details that
// hold exactly them: the same rows SQLite gives for the parameterised
// query.  The values are ASCII and compared with case, so none of the
// engine's known differences from SQLite comes into play.
TEST_F(MasterDetailTest, MasterValuesAreNeverReadAsConditions) {
  // The values contain quotes, a leading dollar sign, a field name and complete conditions.
  // "Kunde" is the telling one: taken as a field it would compare the column with itself and match
  // every row.
  const std::vector<std::string> names = {"Anna", "O'Brien", "x' or '1'='1", "$Name", "Bernd \" or \"",
                                          "Anna' or Kunde <> '", "Kunde", "1 or 1=1"};
  auto items = Table("Posten");
  items->FieldDefsVln().Add("Kunde", dtString, false, 30);
  items->FieldDefsVln().Add("Text", dtString, false, 30);
  items->CreateTable();
  items->Open();
  sqlite3* lite = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lite, "CREATE TABLE Posten(Kunde TEXT, Text TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
  // Two details for every name but the last two, which none holds.
  for (size_t i = 0; i + 2 < names.size(); ++i) {
    for (const char* suffix : {"-1", "-2"}) {
      // The text carries the index of the name, "0-1" and "0-2" for "Anna", so a wrong selection
      // shows whose rows came through. Six names with two rows each make 12 rows.
      const std::string text = std::to_string(i) + suffix;
      items->Append();
      items->FieldByName("Kunde")->SetAsString(names[i]);
      items->FieldByName("Text")->SetAsString(text);
      items->Post();
      sqlite3_stmt* insert = nullptr;
      // The values are bound as parameters, so SQLite cannot read them as SQL and its answer can
      // serve as the reference.
      sqlite3_prepare_v2(lite, "INSERT INTO Posten VALUES(?, ?)", -1, &insert, nullptr);
      sqlite3_bind_text(insert, 1, names[i].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_finalize(insert);
    }
  }
  items->Close();
  // Returns the rows in order of entry through rowid, which is the order expected of a detail
  // without an index.
  auto oracle = [&](const std::string& name) {
    std::vector<std::string> texts;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(lite, "SELECT Text FROM Posten WHERE Kunde = ? ORDER BY rowid", -1, &query, nullptr);
    sqlite3_bind_text(query, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW)
      texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    return texts;
  };

  TMemoryDataSet master({{"Name", ftString, 30}});
  for (const std::string& name : names) master.AddRow({Text(name)});
  master.Open();
  TDataSource source;
  source.SetDataSet(&master);
  items->SetMasterSource(&source);
  items->SetMasterFields("Name");
  items->SetDetailFields("Kunde");
  items->Open();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // For the last two names both sides have to be empty; any row shown there would mean that the
    // value had been evaluated.
    EXPECT_EQ(Texts(*items), oracle(name));
    master.Next();
  }
  items->Close();
  sqlite3_close(lite);
}

// The text "1 or 1=1" cannot become an integer literal, so opening the detail raises instead of
// running a condition that would match everything.
TEST_F(MasterDetailTest, MasterTextForAnIntegerDetailFieldIsRefused) {
  auto items = MakeItems();
  TMemoryDataSet master({{"Nr", ftString, 30}});
  master.AddRow({Text("1 or 1=1")});
  master.Open();
  TDataSource source;
  source.SetDataSet(&master);
  items->SetMasterSource(&source);
  items->SetMasterFields("Nr");
  items->SetDetailFields("KundeNr");
  EXPECT_THROW(items->Open(), EConvertError);
}

// Covers both ends of InternalInsert under a master that is not a table: the values are taken
// over, or the whole insert is given up.
TEST_F(MasterDetailTest, ADetailInsertTakesTheMasterValuesOrIsCancelled) {
  auto items = MakeItems();
  TMemoryDataSet master({{"Nr", ftString, 30}, {"Name", ftString, 30}});
  // Nr is text here and KundeNr an integer, so the copy has to convert "2" to 2.
  master.AddRow({Text("2"), Text("O'Brien")});
  master.Open();
  TDataSource source;
  source.SetDataSet(&master);
  items->SetMasterSource(&source);
  items->SetMasterFields("Nr;Name");
  items->SetDetailFields("KundeNr;Kunde");
  items->Open();
  items->Append();
  // Read before Post: the values are there as soon as the insert begins.
  EXPECT_EQ(items->FieldByName("KundeNr")->AsInteger(), 2);
  EXPECT_EQ(items->FieldByName("Kunde")->AsString(), "O'Brien");
  items->FieldByName("Text")->SetAsString("b3");
  items->Post();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"b1", "b2", "b3"}));

  // A pair that cannot be taken over leaves no detail without its master.
  const int32_t before = [&] {
    // Counted through a table without a master, so a stray record that the link would hide is
    // counted too. Six rows from MakeItems and the one just posted make 7.
    auto all = Table("Posten");
    all->Open();
    return all->RecordCount();
  }();
  // Kunde is the second pair, so KundeNr has already been copied when the error comes; the cancel
  // has to discard a partly filled record.
  items->FieldByName("Kunde")->ReadOnly = true;
  EXPECT_ANY_THROW(items->Append());
  // Back in browse mode with an unchanged count, the table shows that neither an open insert nor a
  // stored record is left behind.
  EXPECT_EQ(items->State(), dsBrowse);
  auto all = Table("Posten");
  all->Open();
  EXPECT_EQ(all->RecordCount(), before);
}

// The same selections as with the in-memory master, this time through the engine's cursor link.
TEST_F(MasterDetailTest, ATableMasterThroughTheLinkModel) {
  auto items = MakeItems();
  items->AddIndex("ByKunde", "KundeNr", 0);
  auto customers = Table("Kunden");
  customers->FieldDefsVln().Add("Nr", dtInteger, false, 0);
  customers->CreateTable();
  customers->Open();
  for (int nr : {1, 2, 3}) {
    customers->Append();
    customers->FieldByName("Nr")->SetAsInteger(nr);
    customers->Post();
  }
  // Puts the master on customer 1 before the detail opens, which fixes the first expected
  // selection.
  customers->First();
  TDataSource source;
  source.SetDataSet(customers.get());
  items->SetMasterSource(&source);
  items->SetMasterFields("Nr");
  items->SetDetailFields("KundeNr");
  // The text depends only on the names and field lists, so it can be checked before the detail is
  // opened.
  EXPECT_EQ(items->MasterLinkText(*customers), "Posten[KundeNr]=Kunden[Nr]");
  items->Open();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"a1", "a2"}));
  customers->Next();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"b1", "b2"}));
  customers->Next();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"c1"}));
  // A new detail takes the master's key through the engine's link.
  items->Append();
  items->FieldByName("Text")->SetAsString("c2");
  items->Post();
  // The test sets only Text; the 3 comes from the master's current record.
  EXPECT_EQ(items->FieldByName("KundeNr")->AsInteger(), 3);
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"c1", "c2"}));
  items->Close();
}

// A detail that follows its master over a link column: a new record links
// the master's current record, so that it stays among the master's.
TEST_F(MasterDetailTest, ANewDetailOverALinkColumnLinksTheMastersRecord) {
  auto customers = Table("Kunden");
  customers->FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Name";
  customers->FieldDefsVln().Add("Name", dtString, false, 20);
  customers->CreateTable();
  customers->Open();
  for (const char* name : {"Anna", "Bernd", "Clara"}) {
    customers->Append();
    customers->FieldByName("Name")->SetAsString(name);
    customers->Post();
  }
  auto orders = Table("Auftrag");
  // The specification names the table the column links to; MasterLinkText compares it with the
  // master's name and gives no link if they differ.
  orders->FieldDefsVln().Add("Kunde", dtLink, false, 0).Specification = "Kunden";
  orders->FieldDefsVln().Add("Text", dtString, false, 30);
  orders->CreateTable();
  customers->First();
  customers->Next();
  // The record id is read directly from the engine's cursor, which must first be brought to the
  // data set's current record.
  customers->UpdateCursorPos();
  const int32_t bernd = VlnGetRecordId(customers->CursorHandle());
  ASSERT_GT(bernd, 0);
  TDataSource source;
  source.SetDataSet(customers.get());
  orders->SetMasterSource(&source);
  // With no master fields the link text becomes "Auftrag[Kunde]=Kunden[Id]", and InternalInsert
  // leaves filling the column to the engine.
  orders->SetDetailFields("Kunde");
  orders->Open();
  // Nothing has been entered yet, so the detail opens empty and the first record is added to an
  // empty selection.
  EXPECT_EQ(Texts(*orders), (std::vector<std::string>{}));
  for (const char* text : {"b1", "b2"}) {
    orders->Append();
    orders->FieldByName("Text")->SetAsString(text);
    orders->Post();
  }
  EXPECT_EQ(Texts(*orders), (std::vector<std::string>{"b1", "b2"}));
  // The stored link has to be the id of the second customer, the one the master stood on during
  // both inserts.
  EXPECT_EQ(orders->GetLinkId(*orders->FieldByName("Kunde")), bernd);
  // The first customer has no orders; going there and back shows that the new records follow their
  // own master only.
  customers->First();
  EXPECT_EQ(Texts(*orders), (std::vector<std::string>{}));
  customers->Next();
  EXPECT_EQ(Texts(*orders), (std::vector<std::string>{"b1", "b2"}));
  orders->Close();
}

TEST_F(MasterDetailTest, ClosingATableMasterUnlinksTheDetailAndReopeningLinksItAgain) {
  auto items = MakeItems();
  items->AddIndex("ByKunde", "KundeNr", 0);
  auto customers = Table("Kunden");
  customers->FieldDefsVln().Add("Nr", dtInteger, false, 0);
  customers->CreateTable();
  customers->Open();
  for (int nr : {1, 2, 3}) {
    customers->Append();
    customers->FieldByName("Nr")->SetAsInteger(nr);
    customers->Post();
  }
  customers->First();
  // The master stands on 2 when the detail opens, so the later selection for customer 1 cannot be
  // a leftover of this one.
  customers->Next();
  TDataSource source;
  source.SetDataSet(customers.get());
  items->SetMasterSource(&source);
  items->SetMasterFields("Nr");
  items->SetDetailFields("KundeNr");
  items->Open();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"b1", "b2"}));
  customers->Close();
  // Without its master the detail shows the whole table in order of entry, including the row with
  // a null customer.
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"a1", "b1", "a2", "c1", "b2", "ohne"}));
  EXPECT_EQ(items->RecordCount(), 6);
  customers->Open();
  // The reopened master stands on its first record, customer 1, and the detail follows without
  // being touched.
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"a1", "a2"}));
  items->Close();
}

// The marks of a condition are those found when it ran, so records written elsewhere appear only
// after it runs again.
TEST_F(MasterDetailTest, ARefreshRunsANonTableMastersConditionAgain) {
  auto items = MakeItems();
  TMemoryDataSet master({{"Nr", ftInteger}});
  master.AddRow({Int(2)});
  master.Open();
  TDataSource source;
  source.SetDataSet(&master);
  items->SetMasterSource(&source);
  items->SetMasterFields("Nr");
  items->SetDetailFields("KundeNr");
  items->Open();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"b1", "b2"}));
  // Another data set of the session writes a detail of this master and
  // one of another.
  auto writer = Table("Posten");
  // Table() has given it the name "Posten", which items already carries, so it gets one of its
  // own.
  writer->SetName("Schreiber");
  writer->Open();
  // "b3" belongs to the master shown and must appear after the refresh; "a3" belongs to customer 1
  // and must stay out.
  for (auto [nr, text] : std::vector<std::pair<int, const char*>>{{2, "b3"}, {1, "a3"}}) {
    writer->Append();
    writer->FieldByName("KundeNr")->SetAsInteger(nr);
    writer->FieldByName("Text")->SetAsString(text);
    writer->Post();
  }
  writer->Close();
  items->Refresh();
  EXPECT_EQ(Texts(*items), (std::vector<std::string>{"b1", "b2", "b3"}));
  items->Close();
}

// Neither table is opened: the link text comes from the table names and field definitions alone.
TEST(MasterDetailLinkText, ByFieldsAndByLinkAndRelationColumns) {
  TVlnTable master, detail;
  // Folder and extension must not reach the link text, which expects plain "Kunden".
  master.SetTableName("daten/Kunden.dat");
  master.FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  master.FieldDefsVln().Add("Nr", dtInteger, false, 0);
  // Written in capitals on purpose, as is "kunden" in lower case below: the comparison with the
  // table name ignores case.
  master.FieldDefsVln().Add("Posten", dtLink, false, 0).Specification = "POSTEN";
  detail.SetTableName("Posten");
  detail.FieldDefsVln().Add("PId", dtAutoInc, false, 0);
  detail.FieldDefsVln().Add("KundeNr", dtInteger, false, 0);
  detail.FieldDefsVln().Add("Kunde", dtLink, false, 0).Specification = "kunden";
  detail.FieldDefsVln().Add("Kunden", dtRelation, false, 0).Specification = "Kunden";
  detail.FieldDefsVln().Add("Fremd", dtLink, false, 0).Specification = "Lieferanten";
  detail.FieldDefsVln().Add("Ort Name", dtString, false, 20);
  // An empty expected text stands for combinations from which no link can be derived.
  struct Case {
    const char* masterFields;
    const char* detailFields;
    const char* expected;
  } cases[] = {
      {"", "", ""},
      {"", "Kunde", "Posten[Kunde]=Kunden[Id]"},  // a link column: the master's record id
      {"", "Kunden", "Posten[Kunden]=Kunden[]"},  // a relation column: no master part
      {"", "Fremd", ""},                          // linked to another table
      {"", "KundeNr", ""},
      {"Nr", "KundeNr", "Posten[KundeNr]=Kunden[Nr]"},
      {"Nr", "", "Posten[Nr]=Kunden[Nr]"},
      {"Posten", "", "Posten[PId]=Kunden[Posten]"},  // the master links to the detail's record id
      {"Nr;Id", "KundeNr;Ort Name", "Posten[KundeNr,${Ort Name}]=Kunden[Nr,Id]"},
  };
  // The setters are reused on the same detail for each case; without an open cursor they only
  // store the names.
  for (const Case& c : cases) {
    detail.SetMasterFields(c.masterFields);
    detail.SetDetailFields(c.detailFields);
    EXPECT_EQ(detail.MasterLinkText(master), c.expected) << c.masterFields << " / " << c.detailFields;
  }
}

// Tries cycles of one, two and three tables, then the same assignment once the chain is broken.
TEST_F(MasterDetailTest, CircularLinksAreRefused) {
  TVlnTable a, b, c;
  TDataSource sourceA, sourceB, sourceC;
  sourceA.SetDataSet(&a);
  sourceB.SetDataSet(&b);
  sourceC.SetDataSet(&c);
  const std::string refused = "Zirkuläre Datenverknüpfung ist nicht erlaubt";
  EXPECT_EQ(MessageOf([&] { a.SetMasterSource(&sourceA); }), refused);
  b.SetMasterSource(&sourceA);
  // b already follows a, so a following b would close the circle.
  EXPECT_EQ(MessageOf([&] { a.SetMasterSource(&sourceB); }), refused) << "length 2";
  c.SetMasterSource(&sourceB);
  // The walk goes from c over b to a, which shows that more than the direct master is examined.
  EXPECT_EQ(MessageOf([&] { a.SetMasterSource(&sourceC); }), refused) << "length 3";
  // The three refused attempts must not have left a source behind.
  EXPECT_EQ(a.MasterSource(), nullptr);
  // With b detached the chain from c ends at b, so the assignment refused before is now accepted.
  b.SetMasterSource(nullptr);
  a.SetMasterSource(&sourceC);  // no cycle any more
  EXPECT_EQ(a.MasterSource(), &sourceC);
  // The remaining links are cleared while the sources still exist; as locals declared after the
  // tables they are destroyed before them.
  a.SetMasterSource(nullptr);
  c.SetMasterSource(nullptr);
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

#include "foundation/testsupport/TempDir.h"

namespace {

// Same setup as the fixture's Table(), as a free function because the process test runs without
// that fixture.
std::unique_ptr<TVlnTable> OpenTableOf(const std::string& name) {
  auto table = std::make_unique<TVlnTable>();
  table->SetName(name);
  table->SetDatabaseName("Db");
  table->SetTableName(name);
  return table;
}

std::unique_ptr<TVlnDatabase> Connect(const std::string& path) {
  auto database = std::make_unique<TVlnDatabase>();
  database->SetDatabaseName("Db");
  database->SetLocation(path);
  database->SetConnected(true);
  return database;
}

// Another process appends details for the master the detail table shows:
// they are there once the detail is refreshed.
TEST(MasterDetailProcesses, DetailsAppendedByAnotherProcessAppearAfterARefresh) {
  // Two pipes set the order: "go" tells the child that the tables are filled and the detail is
  // open, "done" tells the parent that the child has finished writing.
  int go[2];
  int done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  TempDir temp;
  const std::string path = temp.File("db");
  // Forked before either process starts the engine, so each starts its own and shares only the
  // database files.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    // Blocks until the parent has created the database; before that there is nothing to connect
    // to.
    if (read(go[0], &c, 1) != 1) _exit(2);
    int status = 0;
    VlnStartEngineInterface();
    try {
      auto database = Connect(path);
      // Database and table live inside the try block, so they are gone before the engine interface
      // is ended below.
      auto items = OpenTableOf("Posten");
      items->Open();
      for (const char* text : {"b3", "b4"}) {
        items->Append();
        items->FieldByName("KundeNr")->SetAsInteger(2);
        items->FieldByName("Text")->SetAsString(text);
        items->Post();
      }
      items->Close();
    } catch (...) {
      // Each exit code marks one step: 2 for waiting, 3 for an exception while writing, 5 for
      // reporting back.
      status = 3;
    }
    VlnEndEngineInterface();
    if (write(done[1], "x", 1) != 1) _exit(5);
    // _exit runs no destructors and no exit handlers, so the child's copies of temp and of the
    // test framework's state are not torn down a second time.
    _exit(status);
  }
  ASSERT_EQ(VlnStartEngineInterface(), 0);
  {
    // A session of its own creates the database and is freed before the data set components
    // connect.
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    // Declared before the tables in this block and therefore destroyed after them.
    auto database = Connect(path);
    auto customers = OpenTableOf("Kunden");
    customers->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    customers->CreateTable();
    customers->Open();
    for (int nr : {1, 2}) {
      customers->Append();
      customers->FieldByName("Nr")->SetAsInteger(nr);
      customers->Post();
    }
    auto items = OpenTableOf("Posten");
    items->FieldDefsVln().Add("KundeNr", dtInteger, false, 0);
    items->FieldDefsVln().Add("Text", dtString, false, 30);
    items->IndexDefs().Add("ByKunde", "KundeNr", 0);
    items->CreateTable();
    items->Open();
    for (auto [nr, text] : std::vector<std::pair<int, const char*>>{{1, "a1"}, {2, "b1"}, {2, "b2"}}) {
      items->Append();
      items->FieldByName("KundeNr")->SetAsInteger(nr);
      items->FieldByName("Text")->SetAsString(text);
      items->Post();
    }
    items->Close();
    TDataSource source;
    source.SetDataSet(customers.get());
    items->SetMasterSource(&source);
    items->SetMasterFields("Nr");
    items->SetDetailFields("KundeNr");
    // Puts the master on customer 2, the one for whom the child adds records.
    customers->Last();
    items->Open();
    // Reads the detail afresh from its first record on each call, so the same check serves before
    // and after the refresh.
    auto texts = [&] {
      std::vector<std::string> result;
      for (items->First(); !items->Eof(); items->Next()) result.push_back(items->FieldByName("Text")->AsString());
      return result;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"b1", "b2"}));

    // Sent only after the detail has shown its two rows, so the child's records are certain to be
    // written later.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    char c;
    ASSERT_EQ(read(done[0], &c, 1), 1);
    int status = 0;
    // Waiting for the exit as well ensures that the child has closed its table and ended its
    // engine before the refresh, and its exit code shows whether writing succeeded.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    items->Refresh();
    // The master is a table here, so the new rows have to arrive through the engine's link; no
    // condition is run again.
    EXPECT_EQ(texts(), (std::vector<std::string>{"b1", "b2", "b3", "b4"}));
    items->Close();
    customers->Close();
  }
  // Called after the block has ended, when tables, source and database are already destroyed.
  VlnEndEngineInterface();
}

}  // namespace
