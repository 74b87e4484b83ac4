/*
 * Runs the table component against a directory database that the inherited fixture creates and
 * connects under the name "Db". A test configures a closed component, lets it create its table
 * from field and index definitions, then opens it and works on the records. Results are read back
 * through the component, or through a separate engine cursor where the engine's own view of the
 * indexes matters. Operations on the table's structure want the component closed, apart from
 * adding an index, emptying and altering, which are also run on an open one. Tests that loop over
 * levels or fault points delete their table at the end of each pass, because the next pass creates
 * the same name again.
 */
#include "components/table/VlnTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/testsupport/EngineDataSet.h"

namespace {

using VlnDataSet::TVlnTable;

// The tables find the fixture's database by its name. Each test holds its components in locals, so
// they are destroyed before TearDown resets the database they use.
class TableTest : public EngineDataSetTest {
 protected:
  // Configures a component without creating or opening anything, so the name may also belong to a
  // table that does not exist. The component itself is called "Kunden" whatever table it points
  // to, and error messages quote that name.
  std::unique_ptr<TVlnTable> Table(const std::string& name, int32_t level = 4) {
    auto table = std::make_unique<TVlnTable>();
    table->SetName("Kunden");
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    table->SetTableLevel(level);
    return table;
  }

  // Kunden(Name string 20, Ort string 20, Nr integer) with the rows given.
  std::unique_ptr<TVlnTable> MakeCustomers(int32_t level, const std::vector<std::vector<std::string>>& rows) {
    // Each row must hold three strings, since row[0] to row[2] are read unchecked; the number is
    // passed as text and converted by its field. The table comes back open, in the order of
    // appending, standing on the last row added.
    auto table = Table("Kunden", level);
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->FieldDefsVln().Add("Ort", dtString, false, 20);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    for (const auto& row : rows) {
      table->Append();
      table->FieldByName("Name")->SetAsString(row[0]);
      table->FieldByName("Ort")->SetAsString(row[1]);
      table->FieldByName("Nr")->SetAsString(row[2]);
      table->Post();
    }
    return table;
  }

  // Asks the engine through a cursor of its own instead of the component, so a test sees the
  // indexes that exist and not the definitions the component holds. Callers look for a name as a
  // substring of the result.
  std::string IndexNames(const std::string& table) {
    const int32_t cursor = RawCursor(table);
    char names[1024] = {};
    VlnGetIndexNames(VlnGetCursorRelation(cursor), names, sizeof names);
    VlnCloseCursor(cursor);
    return names;
  }

  // Walks the whole table in the order of the current index, so comparing the result checks
  // contents and order together. The table is left at its end, and a test that needs a certain
  // record must position again.
  static std::vector<std::string> Column(TVlnTable& table, const std::string& field) {
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field)->AsString());
    return values;
  }
};

TEST_F(TableTest, OpensANamedTableScrollsAndEdits) {
  auto table = MakeCustomers(4, {{"Anna", "Köln", "3"}, {"Bert", "Bonn", "1"}, {"Cora", "Aachen", "2"}});
  // Closing and reopening makes the checks rest on the stored table, not on what the component
  // still held from appending.
  table->Close();
  table->Open();
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"Anna", "Bert", "Cora"}));
  EXPECT_EQ(table->RecordCount(), 3);
  table->First();
  // The second record is Bert's, so Bonn is the value that becomes Berlin below.
  table->Next();
  table->Edit();
  table->FieldByName("Ort")->SetAsString("Berlin");
  table->Post();
  table->Close();
  table->Open();
  EXPECT_EQ(Column(*table, "Ort"), (std::vector<std::string>{"Köln", "Berlin", "Aachen"}));
}

TEST_F(TableTest, ReadOnlyTableRefusesEditing) {
  // The temporary component lives to the end of this statement; the table it created stays in the
  // database for the read-only one.
  MakeCustomers(4, {{"Anna", "Köln", "3"}})->Close();
  auto table = Table("Kunden");
  table->SetReadOnly(true);
  table->Open();
  EXPECT_FALSE(table->CanModify());
  EXPECT_THROW(table->Edit(), std::exception);
  EXPECT_THROW(table->SetReadOnly(false), std::exception) << "settable only while closed";
}

TEST_F(TableTest, TableLevelOneToFiveOnly) {
  TVlnTable table;
  for (int32_t level : {1, 2, 3, 4, 5}) {
    table.SetTableLevel(level);
    EXPECT_EQ(table.TableLevel(), level);
  }
  // MessageOf returns "(no exception)" when nothing is thrown, so a level that was accepted would
  // fail the comparison too.
  for (int32_t level : {0, 6}) EXPECT_EQ(MessageOf([&] { table.SetTableLevel(level); }), "Gültige Tabellen-Level sind 1 bis 5");
}

TEST_F(TableTest, MissingTableNameIsNamedInTheError) {
  auto table = Table("");
  // The quoted name is that of the component, which Table sets, as there is no table name to show.
  EXPECT_EQ(MessageOf([&] { table->Open(); }), "No table name defined for \"Kunden\".");
}

// Each level is given the index name in the other level's form. Level 4 drops the extension, so
// "ByOrt.IND" reads back as "ByOrt"; level 3 adds it, so "ByOrt" reads back as "ByOrt.ind".
TEST_F(TableTest, IndexNamesAreConvertedPerLevelAndOrderTheCursor) {
  for (int32_t level : {3, 4}) {
    SCOPED_TRACE(level);
    auto table = MakeCustomers(level, {{"Anna", "Köln", "3"}, {"Bert", "Bonn", "1"}, {"Cora", "Aachen", "2"}});
    table->AddIndex(level >= 4 ? "ByOrt.IND" : "ByOrt", "Ort", 0);
    table->SetIndexName(level >= 4 ? "ByOrt.IND" : "ByOrt");
    EXPECT_EQ(table->IndexName(), level >= 4 ? "ByOrt" : "ByOrt.ind");
    // Ordered by Ort the rows run Aachen, Bonn, Köln, which is the reverse of the order they were
    // appended in.
    EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"Cora", "Bert", "Anna"}));
    table->SetIndexName("");
    EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"Anna", "Bert", "Cora"}));
    EXPECT_EQ(MessageOf([&] { table->SetIndexName("Fehlt"); }),
              std::string("Index ") + (level >= 4 ? "Fehlt" : "Fehlt.ind") + " existiert nicht");
    table->Close();
    table->DeleteTable();
  }
}

// The three definitions after the primary key all use the column Ort, so nothing but their names
// can decide which of them CreateTable makes.
TEST_F(TableTest, CreateTableMakesSecondaryIndexesButLeavesEngineNamesAndPrimaryKeys) {
  auto table = Table("Kunden", 5);
  table->FieldDefsVln().Add("Name", dtString, true, 20);
  table->FieldDefsVln().Add("Ort", dtString, false, 20);
  table->IndexDefs().Add("Haupt", "Name", ixPrimary | ixUnique);
  table->IndexDefs().Add("ByOrt", "Ort", 0);
  table->IndexDefs().Add("sys_Inr", "Ort", 0);
  table->IndexDefs().Add("X.in3", "Ort", 0);
  table->CreateTable();
  const std::string names = IndexNames("Kunden");
  EXPECT_NE(names.find("ByOrt"), std::string::npos) << names;
  EXPECT_EQ(names.find("X.in3"), std::string::npos) << names;
  EXPECT_EQ(names.find("sys_Inr"), std::string::npos) << names;
}

TEST_F(TableTest, AFailedIndexTakesTheHalfMadeTableAlong) {
  auto table = Table("Kunden", 5);
  table->FieldDefsVln().Add("Name", dtString, false, 20);
  // The indexed column is not among the field definitions. The error therefore comes when the
  // table has already been made, and CreateTable has to remove it again before passing the error
  // on.
  table->IndexDefs().Add("Kaputt", "Fehlt", 0);
  EXPECT_NE(MessageOf([&] { table->CreateTable(); }).find("Index \"Kaputt\" erzeugen"), std::string::npos);
  EXPECT_FALSE(table->Exists());
}

TEST_F(TableTest, DropIndexRemovesIt) {
  auto table = MakeCustomers(4, {});
  table->AddIndex("ByOrt", "Ort", 0);
  table->Close();
  EXPECT_NE(IndexNames("Kunden").find("ByOrt"), std::string::npos);
  // The extension is accepted here although a level 4 table keeps its index as "ByOrt". The second
  // drop further down finds nothing left and has to name the index in its error.
  table->DropIndex("ByOrt.ind");
  EXPECT_EQ(IndexNames("Kunden").find("ByOrt"), std::string::npos);
  EXPECT_NE(MessageOf([&] { table->DropIndex("ByOrt"); }).find("Löschen von Index \"ByOrt\""), std::string::npos);
}

TEST_F(TableTest, EmptyRenameExistsAndDelete) {
  auto table = MakeCustomers(4, {{"Anna", "Köln", "3"}, {"Bert", "Bonn", "1"}});
  EXPECT_TRUE(table->Exists());
  table->EmptyTable();
  EXPECT_EQ(table->RecordCount(), 0);
  table->Close();

  // The refused rename changes nothing, so the next one still starts from "Kunden".
  EXPECT_EQ(MessageOf([&] { table->RenameTable("sub/Neu"); }),
            "Umbennen einer Tabelle kann nicht verschieben. Es kann kein Verzeichnis angegeben werden");
  table->RenameTable("Neu");
  EXPECT_EQ(table->TableName(), "Neu");
  EXPECT_TRUE(table->Exists());
  // The renaming component follows to the new name, so a second component is needed to ask for the
  // old one.
  auto old = Table("Kunden");
  EXPECT_FALSE(old->Exists());

  table->DeleteTable();
  EXPECT_FALSE(table->Exists());
  EXPECT_FALSE(Table("")->Exists());
}

TEST_F(TableTest, TableOperationsNeedTheTableClosed) {
  auto table = MakeCustomers(4, {});
  EXPECT_THROW(table->CreateTable(), std::exception);
  EXPECT_THROW(table->DeleteTable(), std::exception);
  EXPECT_THROW(table->RenameTable("Neu"), std::exception);
  EXPECT_THROW(table->SetTableName("Neu"), std::exception);
  // The refused SetTableName must not have changed the name before it raised its error.
  EXPECT_EQ(table->TableName(), "Kunden");
}

TEST_F(TableTest, TheScriptingViewFollowsTheCurrentRecord) {
  auto table = MakeCustomers(4, {{"Anna", "Köln", "3"}, {"Bert", "Bonn", "1"}});
  // The view is a plain pointer obtained from the table and is used only while the table lives. It
  // is fetched once, before the moves and the edit, to show that it follows them without being
  // asked for again.
  TVlnScriptingTable* view = table->ScriptingTable();
  table->Last();
  EXPECT_EQ(view->CursorHandle(), table->CursorHandle());
  EXPECT_EQ(view->CurrentRecordNo(), 2);
  EXPECT_FALSE(view->Editing());
  EXPECT_EQ(view->RecordSize(), table->Layout().RecordSize);
  table->Edit();
  table->FieldByName("Name")->SetAsString("Berta");
  EXPECT_TRUE(view->Editing());
  EXPECT_EQ(view->ActiveBuffer(), table->GetActiveRecordBuffer());
  // Leaves the edit state and drops the change to "Berta".
  table->Cancel();
}

TEST_F(TableTest, KeySearchOnTheCurrentIndex) {
  for (int32_t level : {3, 5}) {
    SCOPED_TRACE(level);
    auto table = MakeCustomers(level, {{"Dora", "Köln", "30"}, {"Bert", "Bonn", "10"}, {"Cora", "Aachen", "20"}});
    table->AddIndex("ByName", "Name", 0);
    table->AddIndex("ByNr", "Nr", 0);
    table->First();
    EXPECT_EQ(MessageOf([&] {
                table->SetKey();
                table->GotoKey();
              }),
              "GotoKey benötigt einen aktiven Index");
    // Ends the key entry begun by SetKey in the failed search, so that the table can go on with an
    // index.
    table->Cancel();

    table->SetIndexName("ByName");
    // The order of the cases matters. In the index the names run Bert, Cora, Dora. The exact
    // search for "Carl" fails and must stay on Bert, where the case before it ended. The nearest
    // search takes the first name not below the key, so "Carl" gives Cora and "A" gives Bert;
    // "Zeno" lies past the end and gives the last one, Dora.
    struct Case {
      const char* key;
      bool exact;
      bool found;
      const char* expected;
    } cases[] = {
        {"Cora", true, true, "Cora"},   {"Bert", true, true, "Bert"},     {"Carl", true, false, "Bert"},
        {"Carl", false, true, "Cora"},  {"Zeno", false, true, "Dora"},    {"A", false, true, "Bert"},
    };
    for (const Case& c : cases) {
      table->SetKey();
      table->FieldByName("Name")->SetAsString(c.key);
      // GotoNearest gives no result to compare, so for those cases the record reached is the whole
      // check.
      if (c.exact) {
        EXPECT_EQ(table->GotoKey(), c.found) << c.key;
      } else {
        table->GotoNearest();
      }
      EXPECT_EQ(table->State(), dsBrowse);
      EXPECT_EQ(table->FieldByName("Name")->AsString(), c.expected) << c.key;
    }
    // The last case ended on Bert, and Cora follows him in the index though she was appended after
    // him and Dora.
    table->Next();
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "Cora") << "the index order goes on after the key";

    table->SetIndexName("ByNr");
    table->SetKey();
    table->FieldByName("Nr")->SetAsInteger(20);
    EXPECT_TRUE(table->GotoKey());
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "Cora");
    table->Close();
    table->DeleteTable();
  }
}

}  // namespace

#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/testsupport/EnvironmentCount.h"

namespace {

TEST_F(TableTest, AlterTableAddsAColumnAndKeepsTheRows) {
  auto table = MakeCustomers(3, {{"Anna", "Köln", "3"}, {"Bert", "Bonn", "1"}});
  // The new column joins the three definitions the component already has, and AlterTable brings
  // the stored table to that list while it is open.
  table->FieldDefsVln().Add("Telefon", dtString, false, 15);
  table->AlterTable();
  ASSERT_TRUE(table->Active());
  EXPECT_EQ(table->TableLevel(), 3);
  ASSERT_NE(table->FindField("Telefon"), nullptr);
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"Anna", "Bert"}));
  EXPECT_EQ(Column(*table, "Ort"), (std::vector<std::string>{"Köln", "Bonn"}));
}

TEST_F(TableTest, AFailedAlterTableLeavesTheTableAndReopens) {
  // How many writes a restructuring makes, then a failing disk at points
  // spread over them.
  int64_t writes = 0;
  {
    auto table = MakeCustomers(4, {{"Anna", "Köln", "3"}, {"Bert", "Bonn", "1"}});
    table->FieldDefsVln().Add("Telefon", dtString, false, 15);
    FileFaultInjector counter({ThvFileChange::Write}, "", 0);
    table->AlterTable();
    // Read before Close and DeleteTable, so that their writes do not count towards the
    // restructuring.
    writes = counter.Seen();
    table->Close();
    table->DeleteTable();
  }
  ASSERT_GT(writes, 0);
  const int64_t points = EnvironmentCount("VLN_CRASH_ITERATIONS", 6);
  // Spreads the points evenly: 50 writes and 6 points give a step of 8 and the writes 1, 9, 17 up
  // to 49. With fewer writes than points the division gives 0, which would keep the loop from
  // advancing, so the step is at least 1.
  const int64_t step = std::max<int64_t>(1, writes / points);
  int failures = 0;
  for (int64_t n = 1; n <= writes; n += step) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
    auto table = MakeCustomers(4, {{"Anna", "Köln", "3"}, {"Bert", "Bonn", "1"}});
    table->FieldDefsVln().Add("Telefon", dtString, false, 15);
    std::string message;
    {
      // The injector's scope ends with the alteration, so the checks that follow run on a working
      // disk.
      FileFaultInjector faults({ThvFileChange::Write}, "", n, 5, FileFaultInjector::kOnce);
      message = MessageOf([&] { table->AlterTable(); });
    }
    // Open again at once, in the same session, whatever the failure.
    ASSERT_TRUE(table->Active()) << message << " / reopening: " << MessageOf([&] { table->Open(); });
    // Two outcomes are accepted: an error with the old columns, or the new column in place, even
    // if an error was reported after the change took effect. The rows must be complete in both.
    if (message != "(no exception)" && table->FindField("Telefon") == nullptr) {
      ++failures;
      EXPECT_NE(message.find("Tabelle Kunden ändern"), std::string::npos) << message;
    } else {
      EXPECT_NE(table->FindField("Telefon"), nullptr);
    }
    EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"Anna", "Bert"}));
    table->Close();
    table->Open();
    EXPECT_EQ(Column(*table, "Ort"), (std::vector<std::string>{"Köln", "Bonn"}));
    table->Close();
    table->DeleteTable();
  }
  // At least one fault must have stopped an alteration, or the loop would have shown nothing about
  // recovery.
  EXPECT_GT(failures, 0);
}

}  // namespace

namespace {

TEST_F(TableTest, IndexDefinitionsAreReadFromTheEngine) {
  auto table = Table("Kunden", 5);
  table->FieldDefsVln().Add("Name", dtString, true, 20);
  table->FieldDefsVln().Add("Ort", dtString, false, 20);
  table->IndexDefs().Add("Haupt", "Name", ixPrimary | ixUnique);
  table->IndexDefs().Add("ByOrt", "Ort;Name", 0);
  table->IndexDefs().Add("Einmal", "Ort", ixUnique);
  table->CreateTable();
  // A fresh component that holds no definitions and is never opened, so what it lists can only
  // have been read from the engine.
  auto reader = Table("Kunden");
  reader->UpdateIndexDefs();
  TIndexDefs& defs = reader->IndexDefs();
  std::vector<std::string> seen;
  for (int i = 0; i < defs.Count(); ++i)
    seen.push_back(defs[i].Name + ":" + defs[i].Fields + ":" + std::to_string(defs[i].Options));
  // Sorted so that the test does not depend on the order in which the engine lists its indexes.
  // The last part of each entry is the option bits: 2 for unique, and 1 | 2 = 3 for the unique
  // primary key.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"ByOrt:Ort;Name:0", "Einmal:Ort:2", "Haupt:Name:3"}));
}

}  // namespace

// Names are UTF-8 in the components and Windows-1252 in the engine's
// records: a table, its columns and an index named with umlauts are found
// again under the same names.
TEST_F(TableTest, NamesWithUmlautsSurviveCreationAndOpening) {
  // The two encodings differ in length as well as in bytes: "Straße" takes 7 bytes in UTF-8 and 6
  // in Windows-1252.
  auto table = Table("Maße");
  table->FieldDefsVln().Add("Straße", dtString, false, 20);
  table->FieldDefsVln().Add("Größe", dtInteger, false, 0);
  table->CreateTable();
  table->AddIndex("NachStraße", "Straße", 0);
  table->Open();
  table->Append();
  table->FieldByName("Straße")->SetAsString("Hauptstraße");
  table->FieldByName("Größe")->SetAsInteger(3);
  table->Post();
  table->Close();
  // A second component knows none of the names yet, so the columns and the index must be found
  // from what the engine stored.
  auto again = Table("Maße");
  again->Open();
  EXPECT_EQ(Column(*again, "Straße"), std::vector<std::string>{"Hauptstraße"});
  EXPECT_EQ(Column(*again, "Größe"), std::vector<std::string>{"3"});
  again->SetIndexName("NachStraße");
  EXPECT_EQ(Column(*again, "Straße"), std::vector<std::string>{"Hauptstraße"});
}
