// Engine tables in the local session's slots: open flags from the session's
// settings, names that clash across directories, passwords and the password
// callback, the link tables behind relation columns, and the system tables
// sys_UserTables and sys_UserColumns of both kinds of databases.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"
#include "engine/storage/testsupport/DatabaseKindName.h"

namespace {

namespace fs = std::filesystem;

// Drives one session through its slot interface, where an open gives back a positive slot number
// or a negative error code. The plain tests start with empty slots, so the first table they open
// lands in slot 1. The tests of system tables run once for a directory (0) and once for a
// single-file database (1); there the system tables take slots 1 and 2 and user tables start at 3.
// Slot numbers are written into the expectations, so the order in which a test opens its tables
// matters.
const std::vector<TestColumn>& kCustomer = kCustomerColumns;

using TableTest = ShopSessionTest;

TEST_F(TableTest, OpenFlagsFollowTheSessionsSettings) {
  OpenShop();
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", kCustomer), 0);
  // ReadOnly clears the four low bits, Exclusive adds 0x0100, and NoLockFileForReadOnly adds
  // 0x0400 once no rights are left. So 15 with readOnly and noLockFile becomes 0x0400, while the
  // same switches with keepFlags leave 0x040F untouched, even with exclusive set.
  struct Case {
    bool readOnly, exclusive, noLockFile, writeThrough, keepFlags, ensure;
    uint16_t given, expected;
  } cases[] = {
      {false, false, false, false, false, false, 15, 15},
      {false, false, false, false, false, false, 0x040F, 15},  // 0x400 only for tables without rights
      {true, false, false, false, false, false, 15, 0},
      {true, false, true, false, false, false, 15, 0x0400},
      {false, false, true, false, false, false, 0, 0x0400},
      {false, true, false, false, false, false, 15, 0x010F},
      {true, true, true, false, true, false, 0x040F, 0x040F},  // kept as given
      {false, false, false, true, false, true, 15, 0x020F},
      {false, false, false, true, false, false, 15, 15},  // write-through only through EnsureTableOpen
  };
  // All four switches are set anew for each case, so no case depends on the one before it.
  for (const Case& c : cases) {
    session->ReadOnly = c.readOnly;
    session->Exclusive = c.exclusive;
    session->NoLockFileForReadOnly = c.noLockFile;
    session->WriteThrough = c.writeThrough;
    // keepFlags reaches OpenTable alone; EnsureTableOpen has no such argument.
    int16_t slot = c.ensure ? session->EnsureTableOpen("Kunden", u"", c.given, true, false)
                            : session->OpenTable("Kunden", u"", c.given, true, 0, false, c.keepFlags);
    ASSERT_EQ(slot, 1) << c.given << " " << Services()->GetErrorText();
    EXPECT_EQ(session->GetRelation(1)->GetOpenFlags(), c.expected) << c.given;
    // The table has to be closed before the next case: EnsureTableOpen would find it open and hand
    // back the slot with the old flags.
    EXPECT_EQ(session->CloseTable(1, true, true), 0);
  }
}

TEST_F(TableTest, AnOpenTableHasItsPathNameAndDefaultAccessorOnTheFirstRecord) {
  OpenShop();
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", kCustomer), 0);
  ASSERT_EQ(session->OpenTable("kunden", u"", 15, true, 0, false, false), 1);
  TVlnTable* table = Table(1);
  // The path takes the spelling of the open call, "kunden", not the "Kunden" the table was created
  // with.
  EXPECT_EQ(table->FilePath, shop + "/kunden.dat");
  EXPECT_EQ(table->RelationTableMark, 0);
  EXPECT_EQ(table->GetSlot(), 1);
  EXPECT_TRUE(session->IsSlotOpen(1));
  ASSERT_NE(session->GetAccessor(1), nullptr);
  // The test has added no listener of its own, so this one comes from the open itself.
  EXPECT_EQ(table->ListenerCount(), 1);
  EXPECT_EQ(session->EnsureTableOpen("KUNDEN", u"", 15, true, false), 1) << "an open table is found";
  EXPECT_EQ(session->CloseTable(1, true, true), 0);
  EXPECT_FALSE(session->IsTableOpen(1));
  EXPECT_EQ(session->DbContext()->Count(), 0);
}

TEST_F(TableTest, TableNamesAreUniquePerSessionWhateverTheirDirectory) {
  OpenShop();
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", kCustomer), 0);
  fs::create_directories(temp.File("Other"));
  ASSERT_EQ(CreateSessionTable(*session, temp.File("Other/Kunden"), kCustomer), 0);
  ASSERT_EQ(session->OpenTable("Kunden", u"", 15, true, 0, false, false), 1);
  // The clash is decided by the bare name without regard to case, although the second file exists
  // in its own directory.
  EXPECT_EQ(session->OpenTable(temp.File("Other/KUNDEN"), u"", 15, true, 0, false, false), -35);
  EXPECT_EQ(Services()->ErrorNumber(), -35);
  // The error argument is the name without its directory, in the caller's spelling.
  EXPECT_EQ(Services()->ErrorArgument(), u"KUNDEN");
  EXPECT_EQ(session->FreeSlot(), 2) << "nothing was placed";
  // Found with its own directory or none; another directory finds nothing.
  EXPECT_EQ(session->FindTable(shop + "/KUNDEN"), 1);
  EXPECT_EQ(session->FindTable("Kunden"), 1);
  EXPECT_EQ(session->FindTable(temp.File("Other/Kunden")), 0);
}

// Both ways of opening must report the same code, and a failed open must leave neither an accessor
// nor a mark in the set of open slots.
TEST_F(TableTest, AMissingTableFailsWith37AndLeavesTheSlotFree) {
  OpenShop();
  EXPECT_EQ(session->OpenTable("Fehlt", u"", 15, true, 0, false, false), -37);
  EXPECT_EQ(session->EnsureTableOpen("Fehlt", u"", 15, true, false), -37);
  EXPECT_EQ(session->FreeSlot(), 1);
  EXPECT_EQ(session->GetAccessor(1), nullptr);
  TVlnTableSet open;
  session->GetOpenSlotSet(open);
  EXPECT_TRUE(VlnSetIsEmpty(open));
}

// The password callback of the services is a plain function: the test's
// answers go through this.
struct PasswordPrompt {
  std::vector<std::u16string> answers;  // an empty entry cancels
  // Counts every call, cancelled ones too, and is also the index of the next answer.
  size_t asked = 0;
  std::string table;
  uint16_t session = 0;
  bool bufferWasFilled = false;
};
// The callback has no argument for a context of its own, so it finds the prompt here. This must be
// set before the callback is installed and stay valid until it is removed.
PasswordPrompt* thePrompt = nullptr;

// Returns 0 with a password in the buffer or 1 to cancel. The buffer must hold 256 characters, and
// an answer may have at most 255 to leave room for the closing zero.
int AnswerPassword(uint16_t session, const char* table, char16_t* buffer) {
  PasswordPrompt& p = *thePrompt;
  p.session = session;
  p.table = table;
  // Looked at before an answer overwrites it: the caller is expected to hand over 255 characters
  // that are not zero, then a zero at index 255.
  bool filled = buffer[255] == 0;
  for (int i = 0; i < 255; ++i) filled = filled && buffer[i] != 0;
  p.bufferWasFilled = filled;
  // Running out of answers cancels as well, so a loop that asks once too often ends with a wrong
  // count in asked instead of going on forever.
  if (p.asked >= p.answers.size() || p.answers[p.asked].empty()) {
    ++p.asked;
    return 1;
  }
  const std::u16string& answer = p.answers[p.asked++];
  std::copy(answer.begin(), answer.end(), buffer);
  // The buffer arrives full, so without this zero the answer would run on into the filling.
  buffer[answer.size()] = 0;
  return 0;
}

TEST_F(TableTest, WrongPasswordsLoopThroughTheCallbackUntilRightOrCancelled) {
  OpenShop();
  ASSERT_EQ(CreateSessionTable(*session, "Geheim", kCustomer, u"richtig", temFastEncrypt), 0);
  EXPECT_EQ(session->OpenTable("Geheim", u"falsch", 15, true, 0, false, false), -38);
  EXPECT_EQ(session->EnsureTableOpen("Geheim", u"", 15, true, false), -38) << "no callback: no retry";

  PasswordPrompt prompt;
  thePrompt = &prompt;
  Services()->SetPasswordCallback(AnswerPassword);
  // Cancelling at the first question leaves the error of the failed open, -38, as the result.
  prompt.answers = {u""};
  EXPECT_EQ(session->EnsureTableOpen("Geheim", u"", 15, true, false), -38);
  EXPECT_EQ(prompt.asked, 1u);
  EXPECT_EQ(prompt.table, "Geheim");
  EXPECT_EQ(prompt.session, number);
  EXPECT_TRUE(prompt.bufferWasFilled);

  // Assigns to the same object, so thePrompt stays valid while the counter and the answers start
  // afresh.
  prompt = PasswordPrompt{};
  prompt.answers = {u"auch falsch", u"richtig"};
  EXPECT_EQ(session->EnsureTableOpen("Geheim", u"", 15, true, false), 1);
  EXPECT_EQ(prompt.asked, 2u);
  // The first answer is refused and the second accepted; the table keeps the one that worked.
  EXPECT_EQ(Table(1)->Password, u"richtig");
  // The callback goes before the prompt does: prompt is a local, and a later call would read it
  // after its end.
  Services()->SetPasswordCallback(nullptr);
  thePrompt = nullptr;
}

TEST_F(TableTest, RelationColumnsOpenTheirLinkTablesOrUndoTheOpen) {
  OpenShop();
  ASSERT_EQ(CreateSessionTable(*session, "Orte", kCustomer), 0);
  ASSERT_EQ(
      CreateSessionTable(*session, "Kunden",
                         {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}, {"Orte", kTypeRelation, 0, 0, u"Orte"}}),
      0);
  // Without its link table the owner does not stay open, nor anything it
  // opened.
  ASSERT_EQ(session->OpenTable("Orte", u"", 15, true, 0, false, false), 1);
  // The missing table here is Orte.rel, not Orte, which is already open in slot 1.
  EXPECT_EQ(session->OpenTable("Kunden", u"", 15, true, 0, false, false), -37);
  // The owner had been given a slot before its link table failed; the highest slot is back at 1,
  // so that one was released.
  EXPECT_EQ(session->HighestSlot(), 1);
  int16_t repaired = session->OpenTable("Kunden", u"", 15, true, 0, true, false);
  EXPECT_EQ(repaired, 2) << "a repair opens it all the same";
  // The repaired open has no link table. It is closed so that the next open looks for Orte.rel
  // again, which by then exists.
  ASSERT_EQ(session->CloseTable(2, true, true), 0);

  // One link column points to the owner, the other to the target table.
  ASSERT_EQ(CreateSessionTable(*session, "Orte.rel",
                               {{"O-Kunden", kTypeLink, 0, 0, u"Kunden"}, {"R-Orte", kTypeLink, 0, 0, u"Orte"}}),
            0);
  ASSERT_EQ(session->OpenTable("Kunden", u"", 15, true, 0, false, false), 2);
  int link = session->FindTable("Orte.rel");
  // The test never opens Orte.rel itself: opening the owner in slot 2 placed it in the next one.
  ASSERT_EQ(link, 3);
  EXPECT_EQ(session->FindTable("orte.REL"), 3);
  EXPECT_EQ(Table(3)->RelationTableMark, 1);
  EXPECT_EQ(Table(3)->Name(), "Orte.rel");
  // Columns count from 1, so 3 is the relation column Orte.
  auto* column = dynamic_cast<TVlnAdlColumnDef*>(Table(2)->ColumnDef(3));
  EXPECT_EQ(column->LinkSlot, 3);
  // The target was open already, and its slot is used instead of a second open.
  EXPECT_EQ(column->TargetSlot, 1);
  // The link table cannot be closed on its own while its owner needs it.
  EXPECT_EQ(session->CanClose(3), -175);
  // Closing the owner takes along the link table it opened, but not Orte, which the test opened
  // itself.
  EXPECT_EQ(session->CloseTable(2, true, true), 0);
  EXPECT_FALSE(session->IsTableOpen(3));
  EXPECT_TRUE(session->IsTableOpen(1));
}

TEST_F(TableTest, ClosingTheDatabaseClosesTablesStillInUse) {
  OpenShop();
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", kCustomer), 0);
  ASSERT_EQ(session->OpenTable("Kunden", u"", 15, true, 0, false, false), 1);
  // Stands for a cursor still on the table, so that the close of the database meets a table in
  // use.
  HoldingListener cursor;
  session->GetRelation(1)->AddListener(&cursor);
  EXPECT_EQ(session->CloseDatabase(), 0);
  EXPECT_FALSE(session->IsTableOpen(1)) << "no table outlives its file systems";
  EXPECT_FALSE(session->IsActive());
}

// --- system tables ------------------------------------------------------------------------

class SystemTableTest : public TableTest, public ::testing::WithParamInterface<int> {
 protected:
  // The database of the parameter's kind, created with system tables.
  std::string Create(const std::u16string& password = u"", uint8_t method = 1) {
    // A single file gets a name of its own; a directory database is placed below the shop
    // directory.
    std::string location = GetParam() == 1 ? temp.File("Shop.vlnd") : shop + "/db";
    EXPECT_EQ(session->CreateDatabase(GetParam(), hvAnsiToWide(location), password, method, true), 0);
    // Creating a database does not open it, so a test must call Open before it can use any slot.
    EXPECT_FALSE(session->IsActive());
    return location;
  }
  void Open(const std::string& location) {
    session->SetDatabasePath(location);
    // A fatal failure here leaves this helper alone; the calling test runs on.
    ASSERT_EQ(session->OpenDatabase(), 0) << Services()->GetErrorText();
  }
  // Gives the rows in record order, since some expectations depend on where a deletion moved a
  // row.
  std::vector<std::vector<std::u16string>> Rows(int slot) {
    std::vector<std::vector<std::u16string>> rows;
    TVlnRelation* r = session->GetRelation(slot);
    std::vector<uint8_t> record(static_cast<size_t>(r->GetRecordSize()));
    // Record numbers start at 1; zero or a negative number ends the walk, so an empty table gives
    // no rows.
    for (int32_t n = r->FirstRecordNo(); n > 0; n = r->NextRecordNo(n)) {
      r->ReadRecord(n, record.data());
      std::vector<std::u16string> row;
      // Three columns cover all of sys_UserTables and the table, name and data type of
      // sys_UserColumns, which gives rows such as Kunden, Id, 9.
      for (int c = 1; c <= std::min(3, r->ColumnCount()); ++c) {
        std::u16string text;
        r->GetFieldAsWideString(record.data(), c, text);
        row.push_back(text);
      }
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_P(SystemTableTest, BothSystemTablesAreCreatedWithTheirColumnsAndOpenInSlotsOneAndTwo) {
  std::string location = Create();
  Open(location);
  EXPECT_TRUE(session->HasSystemTables());
  EXPECT_EQ(session->IsSingleFileDatabase(), GetParam() == 1);
  TVlnRelation* tables = session->GetRelation(1);
  TVlnRelation* columns = session->GetRelation(2);
  ASSERT_TRUE(tables && columns);
  EXPECT_EQ(tables->Name(), "sys_UserTables");
  EXPECT_EQ(columns->Name(), "sys_UserColumns");
  EXPECT_EQ(tables->GetCapacity(), 1000);
  EXPECT_EQ(columns->GetCapacity(), 10000);
  struct Column {
    int slot, column;
    const char* name;
    int type;
    int chars;
  } expected[] = {
      {1, 1, "Name", 18, 44},     {1, 2, "FileName", 18, 255},     {1, 3, "Key", 18, 40},
      {2, 1, "Table", 18, 44},    {2, 2, "Name", 18, 40},          {2, 3, "DataType", 2, 0},
      {2, 4, "Param", 16, 0},     {2, 5, "SelectOrLink", 18, 128}, {2, 6, "RangeOrFormula", 18, 128},
      {2, 7, "Default", 18, 128},
  };
  EXPECT_EQ(tables->ColumnCount(), 3);
  EXPECT_EQ(columns->ColumnCount(), 7);
  for (const Column& c : expected) {
    TVlnColumnDef* def = session->GetRelation(c.slot)->ColumnDef(c.column);
    ASSERT_NE(def, nullptr) << c.name;
    EXPECT_EQ(def->Name, c.name);
    EXPECT_EQ(def->ColumnType, c.type) << c.name;
    // Zero marks the columns that are not text, DataType and Param, for which no capacity is
    // checked.
    if (c.chars) {
      EXPECT_EQ(VlnStringCapacity(def->ColumnType, def->DataSize(), def->Flags), c.chars) << c.name;
    }
  }
  EXPECT_EQ(tables->GetOpenFlags(), 15);
  std::vector<std::string> names;
  session->GetTableNames(names);
  EXPECT_TRUE(names.empty()) << "names come from sys_UserTables";
  EXPECT_EQ(session->GetEncryptionMethod(), temNone);
}

TEST_P(SystemTableTest, RegisteredTablesAreListedReopenedRenamedAndUnregistered) {
  std::string location = Create();
  Open(location);
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", kCustomer), 0);
  int16_t slot = session->OpenAndRegisterTable("Kunden", false, 15, u"");
  ASSERT_EQ(slot, 3);
  // The path is taken from the open table because it differs between the two kinds of database.
  std::u16string path = hvAnsiToWide(Table(3)->FilePath);
  EXPECT_EQ(Rows(1), (std::vector<std::vector<std::u16string>>{{u"Kunden", path, u""}}));
  EXPECT_EQ(Rows(2), (std::vector<std::vector<std::u16string>>{{u"Kunden", u"Id", u"9"}, {u"Kunden", u"Name", u"1"}}));
  EXPECT_TRUE(session->IsRegisteredTable("KUNDEN"));
  EXPECT_FALSE(session->IsRegisteredTable("Orte"));
  // Registering again adds nothing; the system tables never register.
  session->RegisterTable(session->GetRelation(3));
  session->RegisterTable(session->GetRelation(1));
  EXPECT_EQ(Rows(1).size(), 1u);
  std::vector<std::string> names;
  session->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Kunden"});

  // Listed tables open with the database.
  session->CloseDatabase();
  Open(location);
  EXPECT_EQ(session->FindTable("Kunden"), 3);

  // The old name is matched without regard to case, and the new one must appear in both system
  // tables.
  session->RenameRegisteredTable("KUNDEN", "Klienten");
  EXPECT_EQ(Rows(1)[0][0], u"Klienten");
  EXPECT_EQ(Rows(2),
            (std::vector<std::vector<std::u16string>>{{u"Klienten", u"Id", u"9"}, {u"Klienten", u"Name", u"1"}}));
  // The old name is put back because the steps below append and expect rows for Kunden.
  session->RenameRegisteredTable("Klienten", "Kunden");

  // Deleted rows leave their place to the last row, which is looked at too.
  ASSERT_EQ(CreateSessionTable(*session, "Orte", kCustomer), 0);
  ASSERT_GT(session->OpenAndRegisterTable("Orte", false, 15, u""), 0);
  // Puts a Kunden row last, behind those of Orte, so that the first deletion moves a row into the
  // gap that must be deleted too.
  ASSERT_GT(AppendTextRow(*session->GetRelation(2), {u"Kunden", u"Extra"}), 0);
  session->UnregisterRelation(session->GetRelation(3));
  EXPECT_EQ(Rows(1), (std::vector<std::vector<std::u16string>>{{u"Orte", hvAnsiToWide(Table(4)->FilePath), u""}}));
  // From Kunden Id, Kunden Name, Orte Id, Orte Name, Kunden Extra: deleting row 1 brings Extra
  // there, deleting that brings Orte Name, and deleting row 2 brings Orte Id. Moving on after the
  // first deletion would have left Extra behind.
  EXPECT_EQ(Rows(2), (std::vector<std::vector<std::u16string>>{{u"Orte", u"Name", u"1"}, {u"Orte", u"Id", u"9"}}));
}

TEST_P(SystemTableTest, PathsFromAnotherSystemAreFoundInsideTheDatabase) {
  std::string location = Create();
  Open(location);
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", kCustomer), 0);
  // The row is written by hand with a drive letter and backslashes, a path that does not lead to
  // the file just created.
  ASSERT_GT(AppendTextRow(*session->GetRelation(1), {u"Kunden", u"C:\\Daten\\Shop\\Kunden.dat"}), 0);
  // The list is read when the database opens, so it must be closed and opened again for the row to
  // count.
  session->CloseDatabase();
  Open(location);
  EXPECT_EQ(session->FindTable("Kunden"), 3);
}

TEST_P(SystemTableTest, EncryptedSystemTablesNeedTheDatabasePassword) {
  std::string location = Create(u"geheim", temRijndael);
  session->PasswordText = u"falsch";
  session->SetDatabasePath(location);
  EXPECT_EQ(session->OpenDatabase(), -38);
  // A refused password must leave the session closed, with no system table left in slot 1, so the
  // same session can try again.
  EXPECT_FALSE(session->IsActive());
  EXPECT_FALSE(session->IsTableOpen(1));
  session->PasswordText = u"geheim";
  Open(location);
  EXPECT_EQ(session->GetEncryptionMethod(), temRijndael);
  EXPECT_EQ(session->GetDefaultPassword(), Table(1)->Password);
  // A table without a password of its own takes the database's.
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", kCustomer, u"geheim", temRijndael), 0);
  EXPECT_EQ(session->OpenTable("Kunden", u"", 15, true, 0, false, false), 3);
}

TEST_P(SystemTableTest, WithoutSystemTablesNothingIsCreatedButTheDatabase) {
  std::string location = GetParam() == 1 ? temp.File("Leer.vlnd") : shop + "/leer";
  // The last argument leaves out the system tables; Create passes true there.
  ASSERT_EQ(session->CreateDatabase(GetParam(), hvAnsiToWide(location), u"", 1, false), 0);
  Open(location);
  EXPECT_FALSE(session->HasSystemTables());
  EXPECT_FALSE(VlnTableFileExists(session, "sys_UserTables"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SystemTableTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace

namespace {

// As root every file is writable; the child gives up root first.  The
// open with rights fails for want of write permission (-115) and is tried
// once more without them.
TEST_F(TableTest, AReadOnlyFileOpensReadOnlyInsteadOfFailing) {
  {
    // The creator lives in a block of its own, so it is gone before the permissions change and the
    // session opens the files.
    TableTestDatabase creator(shop, 3);
    ASSERT_EQ(creator.CreateTable("Kunden", kCustomer), 0);
  }
  // The child runs under another user and must still be able to enter the directory; the files in
  // it become read-only for everyone.
  fs::permissions(shop, fs::perms::all);
  for (const auto& entry : fs::directory_iterator(shop))
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A failed expectation in the child would not reach this process, so each step has an exit code
  // of its own, from 20 to 24.
  int rc = hvRunInChild([&] {
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 20;
    session->SetDatabasePath(shop);
    if (session->OpenDatabase() != 0) return 21;
    int16_t slot = session->OpenTable("Kunden", u"", 15, true, 0, false, false);
    if (slot < 1) return 22;
    // Opening is not enough: the rights asked for with 15 must be gone from the flags, and the
    // relation must report itself read-only.
    if ((session->GetRelation(slot)->GetOpenFlags() & kVlnOpenRights) != 0) return 23;
    if (!session->GetRelation(slot)->IsReadOnly()) return 24;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
