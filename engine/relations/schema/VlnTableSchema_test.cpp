// Creating, renaming, deleting and dropping tables through the session, in
// a directory and in a single-file database: every column type at every
// level, the refusals that come before any file is made, the link tables
// of relation columns, temporary tables that leave nothing on disk, every
// side file and system-table row carried along by a rename or a delete,
// and the check-result table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "engine/relations/testsupport/SchemaTestSupport.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// The tests mostly work by snapshot: they take the file list before an operation, run it through
// the session, and compare the list afterwards, so a leftover or lost file shows as a difference.
// The helpers add what the file list can't tell, the rows of the system tables, and build the
// table with side files that the rename and delete tests need.
class SchemaTest : public SchemaSessionTest {
 protected:
  // Names of sys_UserTables' rows, and of the tables of sys_UserColumns'.
  std::vector<std::string> Registered(int systemSlot) {
    // Slot 1 gives one name per table and slot 2 one name per column, since column 1 of either
    // system table holds the table's name. Duplicates are kept on purpose: the rename test counts
    // them. The walk ends when the next record number is no longer positive, so an empty table
    // gives an empty list.
    std::vector<std::string> names;
    TVlnRelation* r = session->GetRelation(systemSlot);
    std::vector<uint8_t> record(static_cast<size_t>(r->GetRecordSize()));
    for (int32_t n = r->FirstRecordNo(); n > 0; n = r->NextRecordNo(n)) {
      r->ReadRecord(n, record.data());
      std::u16string text;
      r->GetWideStringOf(record.data(), 1, text);
      names.push_back(hvWideToAnsi(text));
    }
    return names;
  }
  static std::vector<std::string> Renamed(std::vector<std::string> files, const std::string& from,
                                          const std::string& to) {
    // Only a leading match is replaced. With "Kunden" to "Klienten", "Kunden.dat" becomes
    // "Klienten.dat", while "TagsKunden.rel" stays as it is: a rename is expected to leave the
    // link table's name alone.
    for (std::string& f : files)
      if (f.compare(0, from.size(), from) == 0) f = to + f.substr(from.size());
    // A new prefix can move a name to another place in the order, and the result is compared
    // element by element with Files().
    std::sort(files.begin(), files.end());
    return files;
  }
  // A table with a memo, a blob, a user index and a relation column.
  void MakeRich(const std::string& name) {
    // The relation column carries the table's name because its link table is named after the
    // column: "Kunden" gets "TagsKunden.rel" and "Andere" gets "TagsAndere.rel". With one fixed
    // column name the second table made in a database would meet the first one's link table and
    // fail with -72.
    const TVlnFieldSpecList columns = {
        VlnMakeFieldSpec("Id", kTypeRecordId, 1), VlnMakeFieldSpec("Name", kTypeString, 20),
        VlnMakeFieldSpec("Notiz", kTypeMemo),     VlnMakeFieldSpec("Bild", kTypeBlob),
        VlnMakeFieldSpec("Tags" + name, kTypeRelation, 0, 0, "Schlagwort")};
    ASSERT_EQ(Create(name, columns), 0) << Services()->GetErrorText();
    const int slot = Open(name);
    ASSERT_GE(Table(slot)->CreateIndex("ByName", u"Name", nullptr, 0, false), 0);
    ASSERT_GT(AppendTextRow(*Table(slot), {u"1", u"Anna"}), 0);
    // The table is left closed, so a test that needs it open, shared or held by another process
    // starts from a known state.
    ASSERT_EQ(session->CloseTable(slot, true, true), 0);
  }
};

// A table level together with the column types that a table of that level is expected to keep, in
// column order.
struct LevelCase {
  int16_t level;
  std::vector<int> types;
};

TEST_P(SchemaTest, EveryColumnTypeIsCreatedAtEveryLevelWithItsSideFiles) {
  // Levels 1 and 2 are tried with the types 0 to 13; from level 3 on the types 16 to 21 join them.
  const std::vector<int> older = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  std::vector<int> newer = older;
  for (int type : {16, 17, 18, 19, 20, 21}) newer.push_back(type);
  const LevelCase cases[] = {{1, older}, {2, older}, {3, newer}, {4, newer}, {5, newer}};
  for (const LevelCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    const std::string name = "Alle" + std::to_string(c.level);
    TVlnFieldSpecList columns;
    for (int type : c.types) {
      const std::string column = "F" + std::to_string(type);
      // The size means something else for each type: 12 characters for the two string types, 2
      // decimals for a float, and further down 1 as the first auto-number of a record id. The
      // other types take 0.
      const int32_t size = type == kTypeString || type == kTypeWideString ? 12 : type == kTypeFloat ? 2 : 0;
      // An enumeration needs its values and a link or relation column its target table. The
      // targets "Orte" and "Tags" are never created here, so a create does not depend on the
      // linked table being there.
      std::string typeText = type == kTypeEnum ? "Rot,Gruen,Blau" : type == kTypeLink ? "Orte" : "";
      if (type == kTypeRelation) typeText = "Tags";
      columns.push_back(VlnMakeFieldSpec(column, type, type == kTypeRecordId ? 1 : size, 0, typeText));
    }
    // 14, 15 and codes above 21 are no columns and are passed over.
    columns.push_back(VlnMakeFieldSpec("Keine", 14));
    columns.push_back(VlnMakeFieldSpec("Auch", 30));
    ASSERT_EQ(Create(name, columns, c.level), 0) << Services()->GetErrorText();
    const int slot = Open(name);
    TVlnTable& table = *Table(slot);
    EXPECT_EQ(table.GetLevel(), c.level);
    // The two specifications added last must not count: at level 1, 16 are passed in and 14
    // columns come out, at level 3 it is 22 and 20.
    ASSERT_EQ(table.ColumnCount(), static_cast<int>(c.types.size()));
    for (size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(table.ColumnType(static_cast<int>(i + 1)), c.types[i] == 0 ? 0 : c.types[i]) << i;
      EXPECT_EQ(table.ColumnName(static_cast<int>(i + 1)), "F" + std::to_string(c.types[i]));
    }
    ASSERT_EQ(session->CloseTable(slot, true, true), 0);
    const auto files = Files();
    for (const char* extension : {".dat", ".mmo", ".blb"})
      EXPECT_TRUE(std::count(files.begin(), files.end(), name + extension)) << extension;
    // The link table of the relation column, with its two link columns.
    EXPECT_TRUE(std::count(files.begin(), files.end(), "F12.rel"));
    // The link table takes its name from the relation column, here "F12", and not from the table
    // that owns it. It opens like any other table.
    const int link = Open("F12.rel");
    ASSERT_GT(link, 0);
    EXPECT_EQ(session->GetRelation(link)->ColumnName(1), "O-" + name);
    EXPECT_EQ(session->GetRelation(link)->ColumnName(2), "R-Tags");
    // Each link column names the table it links to: the owner, then the
    // linked table, where the relation column looks for its target.
    const auto linkedName = [&](int column) {
      auto* def = dynamic_cast<TVlnAdlColumnDef*>(session->GetRelation(link)->ColumnDef(column));
      return def ? def->LinkedTableName : std::string("?");
    };
    EXPECT_EQ(linkedName(1), name);
    EXPECT_EQ(linkedName(2), "Tags");
    EXPECT_EQ(session->GetRelation(link)->ColumnType(1), kTypeLink);
    ASSERT_EQ(session->CloseTable(link, true, true), 0);
    // Each level's table has a relation column "F12" and so wants the same link table. Left in
    // place, it would make the create of the next level fail with -72.
    ASSERT_EQ(session->DeleteTable("F12.rel", u"", 0, {}), 0);
  }
  // The system tables list the tables, not their link tables.
  const auto listed = Registered(1);
  for (int level = 1; level <= 5; ++level)
    EXPECT_TRUE(std::count(listed.begin(), listed.end(), "Alle" + std::to_string(level))) << level;
  EXPECT_FALSE(std::count(listed.begin(), listed.end(), "F12"));
}

TEST_P(SchemaTest, RefusalsOfTheSpecificationsComeBeforeAnyFileIsMade) {
  ASSERT_EQ(Create("Offen", {VlnMakeFieldSpec("A", kTypeLongInt)}), 0);
  // The open table is what the -35 case runs into. It is made before the snapshot, so its files
  // belong to the expected list.
  const int open = Open("Offen");
  ASSERT_GT(open, 0);
  const auto before = Files();
  // The record id comes first so that the refusal is about the eleven relation columns (-73) and
  // not about a missing record id (-64).
  TVlnFieldSpecList eleven = {VlnMakeFieldSpec("Id", kTypeRecordId, 1)};
  for (int i = 1; i <= 11; ++i) eleven.push_back(VlnMakeFieldSpec("R" + std::to_string(i), kTypeRelation, 0, 0, "X"));
  // Each case breaks one rule: no columns (-117), a name with a leading digit at level 3 or with
  // the restructure prefix "~$" (-173), a table that exists (-35), too many relation columns
  // (-73), a relation column without a record id (-64), and two column names that differ only in
  // case (-71).
  struct Case {
    std::string name;
    TVlnFieldSpecList columns;
    int16_t level;
    int16_t expected;
  } cases[] = {
      {"Leer", {}, 5, -117},
      {"1abc", {VlnMakeFieldSpec("A", kTypeLongInt)}, 3, -173},
      {"Offen", {VlnMakeFieldSpec("A", kTypeLongInt)}, 5, -35},
      {"Viele", eleven, 5, -73},
      {"OhneId", {VlnMakeFieldSpec("R", kTypeRelation, 0, 0, "X")}, 5, -64},
      {"~$Alter", {VlnMakeFieldSpec("A", kTypeLongInt)}, 5, -173},
      {"Doppelt", {VlnMakeFieldSpec("A", kTypeLongInt), VlnMakeFieldSpec("a", kTypeString, 3)}, 5, -71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Create(c.name, c.columns, c.level), c.expected);
    // The code must arrive both as the return value and as the error recorded in the services, and
    // the file list must be unchanged after each case, not just at the end.
    EXPECT_EQ(Services()->ErrorNumber(), c.expected);
    EXPECT_EQ(Files(), before);
  }
  // A level-5 name may begin with a digit, a level-3 one with "~".
  EXPECT_EQ(Create("1abc", {VlnMakeFieldSpec("A", kTypeLongInt)}, 5), 0);
  EXPECT_EQ(Create("~abc", {VlnMakeFieldSpec("A", kTypeLongInt)}, 3), 0);
}

TEST_P(SchemaTest, AnExistingLinkTableFailsTheCreateWith72AfterTheTableWasWritten) {
  MakeRich("Kunden");
  // Mode 0 matters here: mode 1 would take the link table along and leave nothing for the next
  // create to collide with.
  ASSERT_EQ(session->DeleteTable("Kunden", u"", 0, {}), 0);
  // TagsKunden.rel is still there: a table with a column of that name
  // meets it after its own files were written.
  const TVlnFieldSpecList columns = {VlnMakeFieldSpec("Id", kTypeRecordId, 1),
                                     VlnMakeFieldSpec("TagsKunden", kTypeRelation, 0, 0, "Schlagwort")};
  EXPECT_EQ(Create("Dritte", columns), -72);
  EXPECT_EQ(Services()->ErrorNumber(), -72);
  // The refusal does not take back what was written before it: the data file of "Dritte" is
  // expected to remain.
  const auto after = Files();
  EXPECT_TRUE(std::count(after.begin(), after.end(), "Dritte.dat"));
}

TEST_P(SchemaTest, TemporaryTablesLiveInTheTemporaryFolderAndLeaveNothingWhenDroppedOrAtTheEnd) {
  const auto before = Files();
  const TVlnFieldSpecList columns = {VlnMakeFieldSpec("Wert", kTypeLongInt), VlnMakeFieldSpec("Text", kTypeMemo)};
  // The same name is asked for twice on purpose; both calls must succeed and give tables with
  // different file names.
  const int16_t first = session->CreateTemporaryTable("Zwischen", columns);
  const int16_t second = session->CreateTemporaryTable("Zwischen", columns);
  ASSERT_GT(first, 0) << Services()->GetErrorText();
  ASSERT_GT(second, 0);
  TVlnTable* table = Table(first);
  EXPECT_TRUE(table->TemporaryMark);
  EXPECT_EQ(table->FilePath.rfind(temp.File("tmp"), 0), 0u) << table->FilePath;
  const std::string name = VlnTableBaseName(table->FilePath);
  // The file name is the given name, an underscore and eight more characters: 8 + 1 + 8 = 17 for
  // "Zwischen".
  EXPECT_EQ(name.size(), std::string("Zwischen_abcdefgh").size());
  EXPECT_NE(name, VlnTableBaseName(Table(second)->FilePath));
  EXPECT_EQ(Files(), before);
  // Files ending in .net or .mov may lie in the folder beside the tables and are left out, so the
  // counts below cover table files only.
  auto tempFiles = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.File("tmp")))
      if (entry.path().extension() != ".net" && entry.path().extension() != ".mov")
        names.push_back(entry.path().filename().string());
    return names;
  };
  EXPECT_EQ(tempFiles().size(), 4u);  // two data files and two memo files
  ASSERT_EQ(session->CloseTable(first, true, true), 0);
  EXPECT_EQ(tempFiles().size(), 2u);
  // The second table is still open here; closing the database has to remove its two files as well.
  session->CloseDatabase();
  EXPECT_TRUE(tempFiles().empty());
}

// A forked child must not draw the names its parent draws next: in other
// temporary folders both would be made, and their side files beside a
// single-file database would clash.
TEST_P(SchemaTest, AForkedChildsTemporaryTablesAreNotNamedLikeItsParents) {
  const TVlnFieldSpecList columns = {VlnMakeFieldSpec("Wert", kTypeLongInt)};
  // The draw must come before the fork: the child starts with a copy of the parent's memory, and
  // so with whatever state the parent's first draw left behind.
  ASSERT_GT(session->CreateTemporaryTable("Zwischen", columns), 0) << Services()->GetErrorText();
  // With a folder of its own the child can't see the parent's files, so a different name can't
  // come merely from avoiding a file that exists.
  const std::string childTemp = temp.File("childtmp");
  const std::string childName = temp.File("childname");
  std::filesystem::create_directories(childTemp);
  // The parent has drawn a name; it forks holding no open file or lock, and
  // the child opens the database itself.
  session->CloseDatabase();
  // The child reports failure through its exit code, 2 when the database does not open and 1 when
  // no temporary table is made. The name itself needs a file, since an exit code can't carry it.
  ASSERT_EQ(hvRunInChild([&] {
              session->SetDatabasePath(location);
              if (session->OpenDatabase() != 0) return 2;
              Services()->SetTempDirectory(childTemp);
              const int16_t slot = session->CreateTemporaryTable("Zwischen", columns);
              if (slot <= 0) return 1;
              std::ofstream(childName) << VlnTableBaseName(Table(slot)->FilePath);
              return 0;
            }),
            0);
  std::string inChild;
  std::ifstream(childName) >> inChild;
  // An empty name would differ from any other and let the last comparison pass without testing
  // anything.
  ASSERT_FALSE(inChild.empty());
  OpenDatabase();
  const int16_t next = session->CreateTemporaryTable("Zwischen", columns);
  ASSERT_GT(next, 0) << Services()->GetErrorText();
  EXPECT_NE(VlnTableBaseName(Table(next)->FilePath), inChild);
}

// A temporary folder that cannot be written fails the same way on every
// name: the call must report it rather than try new names for ever.
TEST_P(SchemaTest, ATemporaryFolderThatCannotBeWrittenFailsAtOnce) {
  const TVlnFieldSpecList columns = {VlnMakeFieldSpec("Wert", kTypeLongInt)};
  // A plain file in place of the folder: no path below it can be created, whatever the user's
  // rights.
  const std::string plainFile = temp.File("keinOrdner");
  { std::ofstream(plainFile) << "x"; }
  Services()->SetTempDirectory(plainFile);
  EXPECT_LT(session->CreateTemporaryTable("Zwischen", columns), 0);

  const std::string readOnly = temp.File("nurLesen");
  std::filesystem::create_directories(readOnly);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0500), 0);
  // The mode does not stop a privileged user such as root from writing, so this half runs only
  // where the folder really refuses.
  if (::access(readOnly.c_str(), W_OK) != 0) {
    Services()->SetTempDirectory(readOnly);
    EXPECT_LT(session->CreateTemporaryTable("Zwischen", columns), 0);
    EXPECT_TRUE(std::filesystem::is_empty(readOnly));
  }
  ::chmod(readOnly.c_str(), 0700);
  // A writable folder works again afterwards.
  Services()->SetTempDirectory(temp.File("tmp"));
  EXPECT_GT(session->CreateTemporaryTable("Zwischen", columns), 0) << Services()->GetErrorText();
}

TEST_P(SchemaTest, ARenameCarriesEveryFileAndTheSystemTableRows) {
  MakeRich("Kunden");
  const auto before = Files();
  ASSERT_EQ(session->RenameTable("Kunden", "Klienten", u""), 0) << Services()->GetErrorText();
  // The expected list is the old one with the prefix exchanged, so a side file left under the old
  // name fails the test just as a lost one does.
  EXPECT_EQ(Files(), Renamed(before, "Kunden", "Klienten"));
  const auto listed = Registered(1);
  EXPECT_TRUE(std::count(listed.begin(), listed.end(), "Klienten"));
  EXPECT_FALSE(std::count(listed.begin(), listed.end(), "Kunden"));
  const auto columns = Registered(2);
  // One row for each column that MakeRich defines: Id, Name, Notiz, Bild and TagsKunden.
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "Klienten"), 5);
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "Kunden"), 0);
  const int slot = Open("Klienten");
  EXPECT_EQ(Table(slot)->GetRecordCount(), 1);
  EXPECT_GE(Table(slot)->FindIndexByName("ByName"), 0);
  // A table open shared is closed, renamed and opened again.
  ASSERT_EQ(session->RenameTable("Klienten", "Kunden", u""), 0);
  EXPECT_GT(session->FindTable("Kunden"), 0);
  EXPECT_EQ(Files(), before);
  // The files of another table are never taken over.
  MakeRich("Andere");
  const auto all = Files();
  // The target's files exist, so the rename is refused with -72. Both tables keep their files, and
  // "Kunden" is still open in the session afterwards.
  EXPECT_EQ(session->RenameTable("Kunden", "Andere", u""), -72);
  EXPECT_EQ(Files(), all);
  EXPECT_GT(session->FindTable("Kunden"), 0);
}

// A file that cannot be renamed undoes the rename: every file keeps its
// name, the system tables keep the old one, and the table opens whole under
// it.  Each rename of the table's files fails in turn, at a level whose
// index names carry the table name and at one whose do not.
TEST_P(SchemaTest, ARenameThatFailsAtAnyFileTakesBackTheFilesRenamedBeforeIt) {
  // Renames inside the single file are no file changes of the system.
  if (SingleFile()) GTEST_SKIP() << "the compound file renames without a file change to fail";
  for (const int16_t level : {3, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string name = "Kunden" + std::to_string(level);
    TVlnFieldSpecList columns = {VlnMakeFieldSpec("Id", kTypeRecordId, 1), VlnMakeFieldSpec("Name", kTypeString, 20),
                                 VlnMakeFieldSpec("Notiz", kTypeMemo)};
    if (level >= 4) columns.push_back(VlnMakeFieldSpec("Bild", kTypeBlob));
    ASSERT_EQ(Create(name, columns, level), 0) << Services()->GetErrorText();
    int slot = Open(name);
    ASSERT_GE(Table(slot)->CreateIndex("ByName", u"Name", nullptr, 0, false), 0);
    ASSERT_GT(AppendTextRow(*Table(slot), {u"1", u"Anna"}), 0);
    const std::vector<SchemaRow> rows = RowsByName(*Table(slot));
    ASSERT_EQ(session->CloseTable(slot, true, true), 0);
    const auto before = Files();
    int64_t renames = 0;
    {
      // With 0 as its number the injector lets each rename through and only counts. The count is
      // read before the table is renamed back, so it covers one direction.
      FileFaultInjector counter({ThvFileChange::Rename}, "", 0);
      ASSERT_EQ(session->RenameTable(name, "Neu", u""), 0) << Services()->GetErrorText();
      renames = counter.Seen();
      ASSERT_EQ(session->RenameTable("Neu", name, u""), 0);
    }
    ASSERT_EQ(Files(), before);
    ASSERT_GE(renames, 4);  // data, memo, indexes
    // When rename n fails, the n - 1 renames before it have to be undone: at n = 3 two files
    // already carry the new name. Running n up to the counted total puts the failure at each
    // position once.
    for (int64_t n = 1; n <= renames; ++n) {
      SCOPED_TRACE("failing rename " + std::to_string(n));
      {
        FileFaultInjector fault({ThvFileChange::Rename}, "", n);
        EXPECT_EQ(session->RenameTable(name, "Neu", u""), -vleWriteError);
      }
      EXPECT_EQ(Files(), before);
      const auto listed = Registered(1);
      EXPECT_TRUE(std::count(listed.begin(), listed.end(), name));
      EXPECT_FALSE(std::count(listed.begin(), listed.end(), "Neu"));
      slot = Open(name);
      ASSERT_GT(slot, 0);
      EXPECT_EQ(RowsByName(*Table(slot)), rows);
      EXPECT_GE(Table(slot)->FindIndexByName("ByName"), 0);
      EXPECT_EQ(IntegrityProblems(*Table(slot), false), std::vector<std::string>());
      // The next round must begin with a closed table, and closing must not change the file list
      // either.
      ASSERT_EQ(session->CloseTable(slot, true, true), 0);
      EXPECT_EQ(Files(), before);
    }
  }
}

TEST_P(SchemaTest, ADeleteRemovesEveryFileAndTheSystemTableRows) {
  const auto empty = Files();
  MakeRich("Kunden");
  // Mode 1 deletes the link table too, which is why the file list can return to the one taken
  // before MakeRich.
  ASSERT_EQ(session->DeleteTable("Kunden", u"", 1, {}), 0) << Services()->GetErrorText();
  EXPECT_EQ(Files(), empty);
  const auto listed = Registered(1);
  EXPECT_FALSE(std::count(listed.begin(), listed.end(), "Kunden"));
  const auto columns = Registered(2);
  EXPECT_FALSE(std::count(columns.begin(), columns.end(), "Kunden"));
  // Mode 0 keeps the link table.
  MakeRich("Kunden");
  const int slot = Open("Kunden");
  ASSERT_GT(slot, 0);
  ASSERT_EQ(session->DeleteTable("Kunden", u"", 0, {}), 0);
  std::vector<std::string> linkFiles;
  for (const std::string& file : Files())
    if (file.rfind("TagsKunden", 0) == 0) linkFiles.push_back(file);
  // The files beyond the first snapshot must be exactly those starting with "TagsKunden"; a file
  // of the table itself left behind would make the two numbers differ.
  EXPECT_EQ(linkFiles.size(), Files().size() - empty.size());
  EXPECT_TRUE(std::count(linkFiles.begin(), linkFiles.end(), "TagsKunden.rel"));
  EXPECT_LE(session->FindTable("Kunden"), 0);
}

TEST_P(SchemaTest, DeletingOrRenamingATableAnotherProcessHasOpenIsRefused) {
  MakeRich("Kunden");
  const auto before = Files();
  // Our session lets go of the table before the child starts, so that the child's hold on it is
  // the one that causes the refusals.
  session->CloseDatabase();
  const std::string where = location;
  const int kind = GetParam();
  // The child sends 'o' once it has the table open, then waits in Receive until the 'x' below.
  // Delete and rename therefore both run while the table is held. The captures are copies, so the
  // child uses nothing of the fixture.
  ThvChildProcess child([where, kind](ThvChildProcess& self) {
    ChildSession theirs(where, kind);
    if (!theirs.Opened() || OpenWithFlags(theirs.Session(), "Kunden") <= 0) return 1;
    self.Send('o');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'o');
  OpenDatabase();
  EXPECT_LT(session->DeleteTable("Kunden", u"", 1, {}), 0);
  EXPECT_LT(session->RenameTable("Kunden", "Klienten", u""), 0);
  EXPECT_EQ(Files(), before);
  child.Send('x');
  EXPECT_EQ(child.Join(), 0);
}

TEST_P(SchemaTest, DroppingNeedsAnExclusiveEngineTable) {
  MakeRich("Kunden");
  const int shared = Open("Kunden");
  EXPECT_EQ(session->DropTable(shared, 0, true, {}), -103);
  auto fake = OpenedFake(Services(), "Fake.dat");
  const int16_t virtualSlot = session->OpenVirtualRelation("Fake", fake.get());
  ASSERT_GT(virtualSlot, 0);
  EXPECT_EQ(session->DropTable(virtualSlot, 0, true, {}), -155);
  // The test owns the fake and destroys it at its end, while the fixture's session lives on, so
  // the slot is closed first.
  session->CloseTable(virtualSlot, false, true);
}

TEST_P(SchemaTest, TheCheckResultTableHasItsColumnsAndAHealthyTableReportsNothing) {
  MakeRich("Kunden");
  const int slot = Open("Kunden");
  const int16_t results = session->CreateCheckResults(slot);
  ASSERT_GT(results, 0) << Services()->GetErrorText();
  TVlnRelation* table = session->GetRelation(results);
  const std::vector<std::pair<std::string, int>> expected = {
      {"TableName", kTypeString}, {"ObjectType", kTypeEnum}, {"ObjectName", kTypeString},
      {"Severity", kTypeByte},    {"Description", kTypeString}};
  ASSERT_EQ(table->ColumnCount(), 5);
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(table->ColumnName(c), expected[static_cast<size_t>(c - 1)].first);
    EXPECT_EQ(table->ColumnType(c), expected[static_cast<size_t>(c - 1)].second);
  }
  EXPECT_EQ(table->GetRecordCount(), 0);
  // A slot without a table gives 0 rather than a negative code, so callers must test for a
  // positive result.
  EXPECT_EQ(session->CreateCheckResults(200), 0);
}

TEST_P(SchemaTest, ACheckThatFailsLeavesNoResultTableBehind) {
  auto fake = OpenedFake(Services(), "Fake.dat");
  fake->checkResult = -5;
  const int16_t virtualSlot = session->OpenVirtualRelation("Fake", fake.get());
  ASSERT_GT(virtualSlot, 0);
  const int before = session->CountRelations();
  // Slot 0 stands for no single table; the check still reaches the virtual one, and its -5 comes
  // back as the result. The unchanged count of relations then shows that the result table was
  // closed again.
  EXPECT_EQ(session->CreateCheckResults(0), -5);
  EXPECT_EQ(session->CountRelations(), before);
  session->CloseTable(virtualSlot, false, true);
}

TEST_P(SchemaTest, AUniqueTableNameAvoidsEveryOpenTable) {
  MakeRich("Kunden");
  // "Kunden" exists but is closed, and "Neu" is not in use, so the name comes back unchanged.
  EXPECT_EQ(VlnMakeUniqueTableName(*session, "Neu"), "Neu");
  Open("Kunden");
  const std::string unique = VlnMakeUniqueTableName(*session, "Kunden");
  EXPECT_EQ(unique.rfind("Kunden", 0), 0u);
  EXPECT_GT(unique.size(), 6u);
  EXPECT_LE(session->FindTable(unique), 0);
}

TEST_P(SchemaTest, KeysForeignKeysAndEncryptionAreCreatedAndAMissingParentWritesNoFile) {
  const TVlnFieldSpecList parent = {VlnMakeFieldSpec("Nr", kTypeLongInt), VlnMakeFieldSpec("Name", kTypeString, 20)};
  TVlnNamedDefs parentKeys;
  parentKeys.Add(new TVlnCandidateKeyDef("", "Nr", 1));
  ASSERT_EQ(session->CreateTable("Kunden", "", nullptr, true, &parentKeys, nullptr, nullptr, parent, 0, 5, u"Geheim",
                                 temRijndael),
            0)
      << Services()->GetErrorText();
  const TVlnFieldSpecList child = {VlnMakeFieldSpec("Nr", kTypeLongInt), VlnMakeFieldSpec("Kunde", kTypeLongInt)};
  TVlnNamedDefs foreign;
  foreign.Add(TVlnForeignKeyDef::CreateFromLists("KundeFK", "Kunde", "Kunden", "Nr", 0, 0));
  const auto before = Files();
  // The parent must be open.
  EXPECT_EQ(session->CreateTable("Auftraege", "", nullptr, true, nullptr, nullptr, &foreign, child, 0, 5, u"", temNone),
            -88);
  EXPECT_EQ(Files(), before);
  // Encrypted: no open without the password.
  EXPECT_LT(session->OpenTable("Kunden", u"Falsch", 15, true, 0, false, false), 0);
  const int16_t parentSlot = session->OpenTable("Kunden", u"Geheim", 15, true, 0, false, false);
  ASSERT_GT(parentSlot, 0) << Services()->GetErrorText();
  EXPECT_TRUE(Table(parentSlot)->HasPrimaryKey());
  ASSERT_EQ(session->CreateTable("Auftraege", "", nullptr, true, nullptr, nullptr, &foreign, child, 0, 5, u"", temNone),
            0)
      << Services()->GetErrorText();
  const int orders = Open("Auftraege");
  ASSERT_GT(orders, 0);
  ASSERT_EQ(Table(orders)->GetForeignKeyCount(), 1);
  EXPECT_EQ(Table(orders)->GetForeignKey(0)->ParentTable(), "Kunden");
  // A child row needs its parent row.
  std::vector<uint8_t> record = NewRecord(*Table(orders));
  // "Kunden" has no records at all, so the value 7 can't find a parent row and the append must be
  // refused.
  PutNumber(*Table(orders), record, "Nr", 1);
  PutNumber(*Table(orders), record, "Kunde", 7);
  EXPECT_LT(Table(orders)->AppendRecord(record.data(), nullptr), 0);
}

// Each test runs once per database kind. GetParam hands the kind on to the child process as well,
// so that both sides open the same sort of database.
INSTANTIATE_TEST_SUITE_P(Kinds, SchemaTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
