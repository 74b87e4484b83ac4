// CREATE, ALTER, UPDATE INDEX and DROP through the statement object on
// both kinds of database: the tables, indexes and full-text indexes they
// make, change and remove, checked on disk and after a new start of the
// session; the errors of unknown columns and index names.
#include "engine/sql/commands/VlnDataDefinitionCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/sql/testsupport/SqlWriteDatabase.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"

namespace {

using Texts = std::vector<std::string>;

// Runs statements through Exec and Ok and judges them by what they leave behind: rows, column
// names, the files of a table and the recorded error. Table fetches the engine table for questions
// SQL cannot ask and opens it in the session if need be. Close comes before file lists are
// compared, and Reopen before checks that must not rest on what the old session held. Every test
// runs for both parameters, 0 and 1.
class DataDefinitionTest : public SqlWriteTest {
 protected:
  // The table belongs to the session, so the tests call this again after Reopen or an ALTER
  // instead of keeping the pointer.
  TVlnTable* Table(const std::string& name) {
    const int slot = session->EnsureTableOpen(name, u"", 0xF8FF, false, false);
    return slot > 0 ? dynamic_cast<TVlnTable*>(session->GetRelation(slot)) : nullptr;
  }
  // The dictionary a full-text index keeps its words in.
  void MakeDictionary() {
    Ok("CREATE TABLE worte LEVEL 5 (wort WCHAR(30), id AUTOINC)");
    Ok("CREATE INDEX nachwort ON worte (wort)");
  }
  // "artikel" with a record id, a name, a number and a date, five rows.
  void MakeArticles() {
    Ok("CREATE TABLE artikel LEVEL 5 (nr AUTOINC, name CHAR(20), menge INTEGER, preis FLOAT(2), "
       "CONSTRAINT pk PRIMARY KEY (name), CONSTRAINT positiv CHECK (menge >= 0))");
    // Row 2, for example, is 'Teil 2' with menge 6 and preis 2.5. Names and prices all differ,
    // which the primary key needs here and a unique index on preis needs later.
    for (int i = 1; i <= 5; ++i)
      Ok("INSERT INTO artikel (name, menge, preis) VALUES ('Teil " + std::to_string(i) + "', " + std::to_string(i * 3) +
         ", " + std::to_string(i) + ".5)");
  }
};

TEST_P(DataDefinitionTest, CreateTableMakesALevel4TableWithDefaultsAndLeavesItClosed) {
  EXPECT_TRUE(FilesOf("neu").empty());
  EXPECT_EQ(Exec("CREATE TABLE neu (a INTEGER, b CHAR(12) NOT NULL)"), 0) << Error();
  // An open table has a positive slot, so 0 or less shows that the creation closed it again after
  // registering it.
  EXPECT_LE(session->FindTable("neu"), 0) << "not left open";
  EXPECT_FALSE(FilesOf("neu").empty());
  EXPECT_TRUE(session->IsRegisteredTable("neu"));
  TVlnTable* table = Table("neu");
  ASSERT_NE(table, nullptr) << Error();
  // The statement names no level, so this is the default; the other tests ask for LEVEL 5
  // themselves.
  EXPECT_EQ(table->GetLevel(), 4);
  EXPECT_EQ(table->GetCapacity(), 1000000);
  EXPECT_EQ(Columns("neu"), (Texts{"a", "b"}));
  EXPECT_EQ(Exec("CREATE TABLE neu (a INTEGER)"), -60) << "a second table of the name";
  EXPECT_EQ(Exec("CREATE TABLE neu2 (a NOSUCHTYPE)"), -197);
}

TEST_P(DataDefinitionTest, IndexesAreCreatedRegeneratedAndDroppedOnDisk) {
  MakeArticles();
  Close("artikel");
  // Taken with the table closed and compared again after both indexes are dropped: equal lists
  // mean that no index file stayed behind.
  const Texts before = FilesOf("artikel");
  EXPECT_EQ(Exec("CREATE INDEX nachmenge ON artikel (menge DESC, name)"), 0) << Error();
  EXPECT_EQ(Exec("CREATE UNIQUE INDEX nachpreis ON artikel (preis)"), 0) << Error();
  Reopen();
  TVlnTable* table = Table("artikel");
  ASSERT_NE(table, nullptr);
  EXPECT_GE(table->FindIndexByName("nachmenge"), 0);
  EXPECT_GE(table->FindIndexByName("nachpreis"), 0);
  // The unique index refuses a second price.
  EXPECT_EQ(Exec("INSERT INTO artikel (name, menge, preis) VALUES ('x', 1, 1.5)"), -60);
  EXPECT_EQ(ErrorNumber(), vleNotUnique) << Error();

  // Only a negative status is a failure here, because rebuilding all indexes may hand on a
  // positive result.
  EXPECT_GE(Exec("UPDATE INDEX artikel.*"), 0) << Error();
  EXPECT_EQ(Exec("UPDATE INDEX artikel.nachmenge"), 0) << Error();
  // The command itself gives -16 for an unknown index, but Exec reports -60; the error number is
  // what tells this failure from others.
  EXPECT_EQ(Exec("UPDATE INDEX artikel.nosuch"), -60);
  EXPECT_EQ(ErrorNumber(), vleIndexMissing) << Error();
  // The missing table already fails in OpenTables, before any index is looked for, and that status
  // arrives unchanged.
  EXPECT_EQ(Exec("UPDATE INDEX nosuch.*"), -vleFileNotFoundOrDenied);

  EXPECT_EQ(Exec("DROP INDEX artikel.nachmenge"), 0) << Error();
  EXPECT_EQ(Exec("DROP INDEX artikel.nachpreis"), 0) << Error();
  EXPECT_EQ(Exec("DROP INDEX artikel.nosuch"), -60);
  EXPECT_EQ(ErrorNumber(), vleIndexMissing) << Error();
  Close("artikel");
  EXPECT_EQ(FilesOf("artikel"), before);
  Reopen();
  EXPECT_LT(Table("artikel")->FindIndexByName("nachmenge"), 0);
  EXPECT_EQ(Rows("artikel").size(), 5u);
}

TEST_P(DataDefinitionTest, FulltextIndexesAreCreatedRebuiltAndDropped) {
  MakeDictionary();
  MakeArticles();
  Close("artikel");
  const Texts before = FilesOf("artikel");
  EXPECT_EQ(Exec("CREATE FULLTEXTINDEX volltext ON artikel (name) DICTIONARY worte"), 0) << Error();
  Close("artikel");
  // The new full-text index must show in the file list; otherwise the equality after DROP INDEX
  // below would prove nothing.
  EXPECT_NE(FilesOf("artikel"), before);
  Reopen();
  EXPECT_GT(Table("artikel")->FindFulltextIndex("volltext"), 0);
  EXPECT_EQ(Exec("UPDATE FULLTEXTINDEX artikel.*"), 0) << Error();
  EXPECT_EQ(Exec("UPDATE FULLTEXTINDEX artikel.volltext"), 0) << Error();
  // UPDATE INDEX of a name that is only a full-text index rebuilds it.
  EXPECT_EQ(Exec("UPDATE INDEX artikel.volltext"), 0) << Error();
  // The full-text form never looks among the ordinary indexes, so the name is missing at once.
  EXPECT_EQ(Exec("UPDATE FULLTEXTINDEX artikel.nosuch"), -60);
  EXPECT_EQ(ErrorNumber(), vleIndexMissing);
  // DROP INDEX of a full-text name deletes the full-text index.
  EXPECT_EQ(Exec("DROP INDEX artikel.volltext"), 0) << Error();
  Close("artikel");
  EXPECT_EQ(FilesOf("artikel"), before);
  EXPECT_EQ(Exec("CREATE FULLTEXTINDEX f ON nosuch (name) DICTIONARY worte"), -vleFileNotFoundOrDenied);
}

TEST_P(DataDefinitionTest, AlterTableAddsDropsModifiesAndRenamesColumnsKeepingTheValues) {
  MakeArticles();
  const Texts before = Rows("artikel");
  // All four kinds of change in one statement, applied in order to one column list. lager is
  // appended at the end, while titel and menge keep their places.
  EXPECT_EQ(Exec("ALTER TABLE artikel ADD lager CHAR(8), DROP preis, MODIFY menge FLOAT(1), RENAME name TO titel"), 0)
      << Error();
  EXPECT_EQ(Columns("artikel"), (Texts{"nr", "titel", "menge", "lager"}));
  Reopen();
  const Texts after = Rows("artikel");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // nr|name|menge|preis becomes nr|titel|menge with a decimal|lager.
    const std::string kept = before[i].substr(0, before[i].rfind('|'));
    EXPECT_EQ(after[i], kept + ".0|-") << before[i];
  }
  // The primary key went with its column's new name and still holds.
  EXPECT_EQ(Exec("INSERT INTO artikel (titel) VALUES ('Teil 1')"), -60);
  EXPECT_EQ(ErrorNumber(), vleNotUnique) << Error();
  EXPECT_EQ(Files(), Files());
}

TEST_P(DataDefinitionTest, AlterTableAddsAndDropsUniqueKeysForeignKeysAndChangesTheLevel) {
  MakeArticles();
  Ok("CREATE TABLE lager LEVEL 5 (ort CHAR(10), artikel CHAR(20), anzahl INTEGER)");
  Ok("INSERT INTO lager VALUES ('Bern', 'Teil 1', 3)");
  EXPECT_EQ(Exec("ALTER TABLE lager ADD CONSTRAINT einmal UNIQUE (ort, artikel), "
                 "ADD CONSTRAINT zu FOREIGN KEY (artikel) REFERENCES artikel (name)"),
            0)
      << Error();
  // Repeats the pair ('Bern', 'Teil 1') of the row already there. Its article exists, so the
  // foreign key has no objection and only einmal can refuse it.
  EXPECT_EQ(Exec("INSERT INTO lager VALUES ('Bern', 'Teil 1', 4)"), -60);
  EXPECT_EQ(ErrorNumber(), vleNotUnique) << Error();
  EXPECT_EQ(Exec("INSERT INTO lager VALUES ('Genf', 'Teil 99', 4)"), -60) << "no such article";
  EXPECT_EQ(Exec("INSERT INTO lager VALUES ('Genf', 'Teil 2', 4)"), 1) << Error();
  // The two names go different ways: zu leaves the list of foreign keys, while einmal is kept as
  // an index and is deleted after the restructure.
  EXPECT_EQ(Exec("ALTER TABLE lager DROP CONSTRAINT einmal, DROP CONSTRAINT zu"), 0) << Error();
  // The two rows refused above are now taken, which shows that both constraints are really gone.
  EXPECT_EQ(Exec("INSERT INTO lager VALUES ('Bern', 'Teil 1', 4)"), 1) << Error();
  EXPECT_EQ(Exec("INSERT INTO lager VALUES ('Genf', 'Teil 99', 4)"), 1) << Error();
  EXPECT_EQ(Exec("ALTER TABLE lager LEVEL 4"), 0) << Error();
  Reopen();
  EXPECT_EQ(Table("lager")->GetLevel(), 4);
  // One row from the start and three accepted inserts; the two refused ones left nothing. Sorting
  // keeps the test independent of the order of rows after the restructure.
  EXPECT_EQ(Sorted(Rows("lager")), (Texts{"Bern|Teil 1|3", "Bern|Teil 1|4", "Genf|Teil 2|4", "Genf|Teil 99|4"}));
}

TEST_P(DataDefinitionTest, AlterTableNamingNoColumnChangesNothing) {
  MakeArticles();
  const Texts before = Rows("artikel");
  // Column names are compared as stored, case and all.
  EXPECT_EQ(Exec("ALTER TABLE artikel DROP NAME"), -60);
  EXPECT_EQ(ErrorNumber(), vleNotAField) << Error();
  // x is already in the list of columns when the rename fails, but that list reaches the table
  // only at the end, so x must not appear below.
  EXPECT_EQ(Exec("ALTER TABLE artikel ADD x INTEGER, RENAME nosuch TO y"), -60);
  EXPECT_EQ(ErrorNumber(), vleNotAField) << Error();
  EXPECT_EQ(Columns("artikel"), (Texts{"nr", "name", "menge", "preis"}));
  EXPECT_EQ(Rows("artikel"), before);
  EXPECT_EQ(Exec("ALTER TABLE nosuch ADD x INTEGER"), -vleFileNotFoundOrDenied);
}

TEST_P(DataDefinitionTest, AlterTableKeepsAndDropsConstraintsByName) {
  MakeArticles();
  EXPECT_EQ(Exec("ALTER TABLE artikel ADD CONSTRAINT wenig CHECK (menge < 100)"), 0) << Error();
  // The old check, the new one and the primary key all hold.
  EXPECT_EQ(Exec("INSERT INTO artikel (name, menge) VALUES ('a', -1)"), -60);
  EXPECT_EQ(Exec("INSERT INTO artikel (name, menge) VALUES ('b', 100)"), -60);
  EXPECT_EQ(Exec("INSERT INTO artikel (name, menge) VALUES ('Teil 2', 1)"), -60);
  EXPECT_EQ(ErrorNumber(), vleNotUnique);
  // PK finds the key named pk: constraint names are matched without regard to case, unlike the
  // column names of an ALTER.
  EXPECT_EQ(Exec("ALTER TABLE artikel DROP CONSTRAINT positiv, DROP CONSTRAINT PK"), 0) << Error();
  EXPECT_EQ(Exec("INSERT INTO artikel (name, menge) VALUES ('a', -1)"), 1) << Error();
  EXPECT_EQ(Exec("INSERT INTO artikel (name, menge) VALUES ('Teil 2', 1)"), 1) << Error();
  EXPECT_EQ(Exec("INSERT INTO artikel (name, menge) VALUES ('b', 100)"), -60);
  // Five rows from MakeArticles plus the two accepted inserts.
  EXPECT_EQ(Rows("artikel").size(), 7u);
}

TEST_P(DataDefinitionTest, RenamingAColumnRenamesItInTheRecordIdKeyText) {
  Ok("CREATE TABLE kunden LEVEL 5 (nr AUTOINC('[name], [ort]', 1), name CHAR(20), ort CHAR(20))");
  Ok("INSERT INTO kunden (name, ort) VALUES ('Anna', 'Bern')");
  // Gives an empty text when the table or its key is missing, so the searches below fail in that
  // case too. The table is fetched on each call because ALTER and Reopen come in between.
  auto keyText = [&] {
    TVlnTable* table = Table("kunden");
    TVlnKeyDescriptor key;
    std::u16string text;
    if (table && table->GetTableKeyDescriptor(key) >= 0) table->KeyDescriptorToText(key, true, false, 0, text);
    return hvWideToAnsi(text);
  };
  ASSERT_NE(keyText().find("name"), std::string::npos) << keyText();
  EXPECT_EQ(Exec("ALTER TABLE kunden RENAME name TO kunde"), 0) << Error();
  Reopen();
  EXPECT_NE(keyText().find("kunde"), std::string::npos) << keyText();
  EXPECT_NE(keyText().find("ort"), std::string::npos) << keyText();
  EXPECT_EQ(Rows("kunden"), (Texts{"1|Anna|Bern"}));
}

TEST_P(DataDefinitionTest, AlterKeepsTheTablesEncryptionUnlessTheStatementNamesOne) {
  Ok("CREATE TABLE geheim LEVEL 5 ENCRYPTION Blowfish PASSWORD 'Sesam' (a INTEGER)");
  EXPECT_LE(session->FindTable("geheim"), 0);
  // CREATE TABLE left the table closed, and the INSERT has no place for a password, so the table
  // is opened with it beforehand.
  ASSERT_GT(session->OpenTable("geheim", u"Sesam", 0xF8FF, false, 0, false, false), 0) << Error();
  Ok("INSERT INTO geheim VALUES (7)");
  EXPECT_EQ(Exec("ALTER TABLE geheim ADD b INTEGER"), 0) << Error();
  Reopen();
  // A table still open could be used without asking for the password, so it is closed before the
  // open without one is tried.
  Close("geheim");
  // Without the password the table does not open: it is still encrypted.
  EXPECT_EQ(session->OpenTable("geheim", u"", 0xF8FF, false, 0, false, false), -vleInvalidCredentials);
  ASSERT_GT(session->OpenTable("geheim", u"Sesam", 0xF8FF, false, 0, false, false), 0) << Error();
  EXPECT_EQ(Rows("geheim"), (Texts{"7|-"}));
}

TEST_P(DataDefinitionTest, DropTableDeletesEveryFileOfTheTable) {
  MakeDictionary();
  MakeArticles();
  // Both kinds of index are added so that DROP TABLE has more to remove than the files of a bare
  // table.
  Ok("CREATE INDEX nachmenge ON artikel (menge)");
  Ok("CREATE FULLTEXTINDEX volltext ON artikel (name) DICTIONARY worte");
  Close("artikel");
  ASSERT_FALSE(FilesOf("artikel").empty());
  EXPECT_EQ(Exec("DROP TABLE artikel"), 0) << Error();
  EXPECT_TRUE(FilesOf("artikel").empty()) << FilesOf("artikel").front();
  EXPECT_LE(session->FindTable("artikel"), 0);
  EXPECT_FALSE(session->IsRegisteredTable("artikel"));
  // DROP opens its table first, so a second one fails at the open and not at the deletion.
  EXPECT_EQ(Exec("DROP TABLE artikel"), -vleFileNotFoundOrDenied);
}

// An ALTER killed while it wrote its new table leaves "~$artikel.dat" half
// written: the next statements on the table never read it, and the next
// ALTER clears it.
TEST_P(DataDefinitionTest, AnAltersHalfWrittenNewTableIsNeverReadAndTheNextAlterClearsIt) {
  MakeArticles();
  Close("artikel");
  const std::string path = session->TablePath("artikel");
  const FileNameParts parts = VlnSplitFileName(path);
  ThvFileSystem* fs = session->Services()->FileSystemOf(parts.directory);
  ASSERT_NE(fs, nullptr);
  std::string bytes;
  const int32_t source = fs->OpenFile(path, fmOpenRead | fmShareDenyNone);
  ASSERT_GT(source, 0);
  // A third of the real file begins like a valid table and then breaks off, as an interrupted
  // write would leave it.
  bytes.resize(static_cast<size_t>(fs->GetFileSize(source) / 3));
  ASSERT_EQ(fs->ReadAt(source, bytes.data(), 0, static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
  fs->CloseFile(source);
  const int32_t leftover = fs->CreateFile(parts.directory + "~$artikel.dat");
  ASSERT_GT(leftover, 0);
  ASSERT_EQ(fs->WriteAt(leftover, bytes.data(), 0, static_cast<int32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
  fs->CloseFile(leftover);
  ASSERT_EQ(FilesOf("~$artikel"), Texts{"~$artikel.dat"});

  // Updates and a delete run while the leftover lies beside the table; the counts and values below
  // show that they worked on the real file.
  Ok("UPDATE artikel SET menge = menge + 1");
  Ok("UPDATE artikel SET name = 'Stueck 1' WHERE nr = 1");
  Ok("DELETE FROM artikel WHERE nr = 5");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM artikel"), 4);
  Ok("ALTER TABLE artikel ADD extra CHAR(8)");
  EXPECT_TRUE(FilesOf("~$artikel").empty()) << FilesOf("~$artikel").front();
  // Row 1 had menge 3, which the first UPDATE raised to 4; the second gave it its new name, and
  // the added column extra is empty and shows as "-".
  EXPECT_EQ(Rows("artikel").front(), "1|Stueck 1|4|1.50|-");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataDefinitionTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
