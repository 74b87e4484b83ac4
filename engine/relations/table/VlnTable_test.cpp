// The engine table's files and life cycle: which files a table has and how
// they are named (directory and single-file databases, relation tables),
// what the create writes, open/close/reopen cycles, opens that fail
// part-way, the column definitions built from the data file, renaming, and
// the simple relation answers.
#include "engine/relations/table/VlnTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <typeinfo>

#include "engine/relations/testsupport/FakeCalculations.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/HexBytes.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using Files = std::vector<std::string>;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The whole file is read and then cut. A file that ends early gives fewer than `count` bytes, so
// the comparison fails with the short text, while an `offset` past the end makes `substr` throw
// `std::out_of_range`.
std::string Bytes(const std::string& path, size_t offset, size_t count) {
  return ReadTestFile(path).substr(offset, count);
}

// A table with every kind of side file: auto-number with table key (sys_Inr
// and sys_Id), a memo and a blob column.
TestTableSpec OrdersSpec() {
  TestTableSpec spec;
  // Column numbers count from 1 in this order: Id 1, Name 2, Notiz 3, Bild 4. Tests below use them
  // as plain numbers, such as memo column 3 in the rename test, and the level 3 test drops Bild
  // with `pop_back`, so the blob column has to stay last.
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}, {"Notiz", kTypeMemo}, {"Bild", kTypeBlob}};
  // The key sorts sys_Id by Name. The index rebuild test depends on this when it expects "Anna"
  // ahead of an earlier record "Bert".
  spec.tableKey = {"Name"};
  return spec;
}

// Storages the page manager has open: a failed open must give back all it
// took.
int OpenStorages() {
  TVlnPageManager& pm = VlnPageManager();
  // The page manager's lock is held over the whole count, so the number describes one moment even
  // if storages are opened or closed on another thread.
  ThvLock guard(pm.Lock());
  int n = 0;
  // The upper bound is inclusive: the slot numbered `StorageSlotCount()` is looked at too. Empty
  // slots come back as null and add nothing.
  for (int32_t i = 0; i <= pm.StorageSlotCount(); ++i) n += pm.Storage(i) ? 1 : 0;
  return n;
}

// An operating-system file system on which no file can be made.
class NoCreateFileSystem : public ThvOSFileSystem {
 public:
  // Creation is the one operation refused. Reading and opening are inherited, so a table's
  // existing files still open and the failure comes at the first file that has to be made, which
  // is the lock file in the test that uses this class.
  int32_t CreateFile(const std::string&) override {
    SetLastError(5);
    return -1;
  }
};

TEST(VlnTable, ANewTableHoldsNoFilesAndIsFreedThroughTheRelation) {
  // Declared before the table, which keeps a pointer to it, so the services are destroyed last.
  TVlnServices services{1};
  auto table = std::make_unique<TVlnTable>(&services);
  EXPECT_FALSE(table->IsOpen());
  EXPECT_EQ(table->DataFile(), nullptr);
  EXPECT_EQ(table->LockFile(), nullptr);
  EXPECT_EQ(table->Journal(), nullptr);
  EXPECT_EQ(table->LockFileLevel(), 0);
  // 255 is the slot number that means "no such index". Once a table is open, `InrSlot` and
  // `IdSlot` are passed to `GetIndex`, so code has to tell 255 from a real slot first.
  EXPECT_EQ(table->InrSlot, 255);
  EXPECT_EQ(table->IdSlot, 255);
  EXPECT_EQ(table->PrimarySlot, 255);
  EXPECT_EQ(table->GetLevel(), 5);
  // Ownership moves to a pointer to the base class, and `reset` then deletes the table through it.
  // That needs a virtual destructor in `TVlnRelation`; without one the delete would be undefined
  // behaviour.
  std::unique_ptr<TVlnRelation> relation = std::move(table);
  relation.reset();
}

// --- file names -------------------------------------------------------------------

TEST(VlnTableFiles, ADirectoryTableKeepsEveryFileBesideItsDataFile) {
  TableTestDatabase db;
  TestTableSpec spec = OrdersSpec();
  spec.indexes = {{"ByName", u"Name"}};
  auto table = db.CreateAndOpen("Orders", spec);
  ASSERT_TRUE(table);
  // The expected list is in byte order, where "!" comes before ".", so the index files stand ahead
  // of the others. The index files carry the table name, "!" and the index name, which keeps
  // indexes of different tables apart in one directory.
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Orders!ByName.ind", "Orders!sys_Id.ind", "Orders!sys_Inr.ind", "Orders.blb",
                                        "Orders.dat", "Orders.mmo", "Orders.mov", "Orders.net"}));
  EXPECT_EQ(table->StorageDirectory(), db.Directory());
  EXPECT_EQ(table->SideFileBasePath(), db.Directory() + "Orders");
  // In a directory database the path and the name of the side-file base are the same text. They
  // part in a single-file database, where one leads to the lock files on disk and the other to
  // names inside the compound file.
  EXPECT_EQ(table->SideFileBaseName(), db.Directory() + "Orders");
  EXPECT_EQ(table->LockFile()->FileName(), db.Directory() + "Orders.net");
  EXPECT_EQ(table->LockFile()->ChangeLogName(), db.Directory() + "Orders.mov");
  std::string text;
  EXPECT_EQ(table->GetStorageDirectory(text), 0);
  EXPECT_EQ(text, db.Directory());
  table->GetDirectory(0, text);
  EXPECT_EQ(text, db.Directory());
  table->GetFileName(text);
  EXPECT_EQ(text, "Orders.dat");
  table->GetTableName(text);
  EXPECT_EQ(text, "Orders");
  EXPECT_EQ(table->Name(), "Orders");

  // The last session to close takes the lock file and change log away.
  table->CloseAndRelease();
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Orders!ByName.ind", "Orders!sys_Id.ind", "Orders!sys_Inr.ind", "Orders.blb",
                                        "Orders.dat", "Orders.mmo"}));
}

TEST(VlnTableFiles, ARelationTableUsesTheAlternativeNames) {
  TableTestDatabase db;
  TestTableSpec spec;
  // Two plain number columns and no key: no memo, blob or index file is made, so the directory
  // list below shows just the data file, the change log and the lock file with their other
  // extensions.
  spec.columns = {{"Owner", kTypeLongInt}, {"Linked", kTypeLongInt}};
  ASSERT_EQ(db.CreateTable("Links", spec, ".rel"), 0) << db.Services().GetErrorText();
  auto table = db.OpenTable("Links", 15, 0, u"", ".rel");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->RelationTableMark, 1);
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Links.rel", "Links.rmv", "Links.rnt"}));
  std::string name;
  table->GetFileName(name);
  EXPECT_EQ(name, "Links.rel");
  // `Name()` keeps the extension for a relation table, while "Orders.dat" in the test above
  // answers with "Orders". A relation table and an ordinary table of the same base name therefore
  // stay distinct.
  EXPECT_EQ(table->Name(), "Links.rel");
}

TEST(VlnTableFiles, ASingleFileDatabaseKeepsLockFilesBesideTheCompoundFile) {
  auto db = TableTestDatabase::SingleFile("Shop");
  TestTableSpec spec = OrdersSpec();
  spec.indexes = {{"ByName", u"Name"}};
  auto table = db->CreateAndOpen("Orders", spec);
  ASSERT_TRUE(table);
  // Lock file and change log are real files on disk, prefixed with the database name, because
  // "Orders" alone would not say which compound file they belong to. Data, memo, blob and index
  // files are found through `InnerFiles` instead.
  EXPECT_EQ(db->DirectoryFiles(), (Files{"Shop!Orders.mov", "Shop!Orders.net", "Shop.vlnd"}));
  EXPECT_EQ(db->InnerFiles(), (Files{"Orders!ByName.ind", "Orders!sys_Id.ind", "Orders!sys_Inr.ind", "Orders.blb",
                                     "Orders.dat", "Orders.mmo"}));
  EXPECT_EQ(table->StorageDirectory(), db->Directory());
  EXPECT_EQ(table->SideFileBasePath(), db->Directory() + "Shop!Orders");
  // The journal lives inside the compound file.
  EXPECT_EQ(table->SideFileBaseName(), "Shop!Orders");

  ASSERT_EQ(AppendNamed(*table, "Anna"), 1);
  // The rename happens while the table is open and has a record. It has to move names in two
  // places, the inner files of the compound file and the two lock files outside, and then leave
  // the table open so that the record can be read at once.
  EXPECT_EQ(table->RenameFiles("Sales"), 0);
  ASSERT_TRUE(table->IsOpen());
  // The "Shop!" prefix stays and the table part alone changes, since the database itself keeps its
  // name.
  EXPECT_EQ(db->DirectoryFiles(), (Files{"Shop!Sales.mov", "Shop!Sales.net", "Shop.vlnd"}));
  EXPECT_EQ(db->InnerFiles(), (Files{"Sales!ByName.ind", "Sales!sys_Id.ind", "Sales!sys_Inr.ind", "Sales.blb",
                                     "Sales.dat", "Sales.mmo"}));
  EXPECT_EQ(StringOf(*table, 1), "Anna");
  table->CloseAndRelease();
  EXPECT_EQ(db->DirectoryFiles(), (Files{"Shop.vlnd"}));
}

TEST(VlnTableFiles, TheJournalOfATransactionIsNamedAfterItsSideFileBase) {
  struct Case {
    const char* what;
    bool singleFile;
    const char* extension;
    std::string journal;  // below the directory, or inside the compound file
  };
  for (const Case& c : {Case{"directory table", false, ".dat", "Orders.tra"},
                        Case{"relation table", false, ".rel", "Orders.rtr"},
                        Case{"single-file database", true, ".dat", "Shop!Orders.tra"}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TableTestDatabase> db = TableTestDatabase::New(c.singleFile);
    ASSERT_EQ(db->CreateTable("Orders", OrdersSpec(), c.extension), 0) << db->Services().GetErrorText();
    auto table = db->OpenTable("Orders", 15, 0, u"", c.extension);
    ASSERT_TRUE(table);
    // The flag has to be set before the write lock is taken: the journal is expected as soon as
    // `WriteLock` has returned, and it is checked before anything is written to the table.
    db->Services().SetSessionFlags(kVlnTransactionFlag);
    ASSERT_EQ(table->WriteLock(), 0) << db->Services().GetErrorText();
    ASSERT_NE(table->Journal(), nullptr);
    // The two kinds of database need different checks. Inside a compound file the journal name has
    // no directory and the file shows up among the inner files; otherwise the name is a full path
    // and the file is on disk.
    if (c.singleFile) {
      EXPECT_EQ(table->Journal()->FileName(), c.journal);
      const Files inner = db->InnerFiles();
      EXPECT_NE(std::find(inner.begin(), inner.end(), c.journal), inner.end());
    } else {
      EXPECT_EQ(table->Journal()->FileName(), db->Directory() + c.journal);
      EXPECT_TRUE(Exists(db->Directory() + c.journal));
    }
    // The single `WriteLock` is followed by two releases. The first comes while the transaction
    // flag is still set, then the journal is ended and the flag cleared, and the second release
    // comes outside the transaction. The checks after it expect the journal file to be gone.
    table->ReleaseWriteLock();
    EXPECT_EQ(table->EndJournal(), 0);
    db->Services().SetSessionFlags(0);
    table->ReleaseWriteLock();
    EXPECT_FALSE(Exists(db->Directory() + c.journal));
    // Both places are searched in each case, the directory above and the compound file here, so a
    // journal left behind in either one is noticed whatever the kind of database.
    const Files inner = db->InnerFiles();
    EXPECT_EQ(std::find(inner.begin(), inner.end(), c.journal), inner.end());
  }
}

TEST(VlnTableFiles, AnExclusiveOpenOrOneWithoutLockFileMakesNoLockFile) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Orders", OrdersSpec()), 0);
  // The last value has none of the bits of 15, so leaving out the lock file is tested for an open
  // without write rights as well. The table is closed at the end of each pass, so the next open
  // meets no other user.
  for (uint16_t flags : {uint16_t{15 | kOpenExclusive}, uint16_t{15 | kOpenNoLockFile}, uint16_t{kOpenNoLockFile}}) {
    SCOPED_TRACE(flags);
    auto table = db.OpenTable("Orders", flags);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->LockFile(), nullptr);
    EXPECT_FALSE(Exists(db.Directory() + "Orders.net"));
    EXPECT_FALSE(Exists(db.Directory() + "Orders.mov"));
    // The two answers differ on purpose. `GetUserCount` counts users in the lock file and gives 0
    // when there is none, whereas the usage info still counts this session as one user but has no
    // slots to report.
    EXPECT_EQ(table->GetUserCount(), 0);
    TVlnTableUsage usage;
    table->GetUsageInfo(usage);
    EXPECT_EQ(usage.userCount, 1);
    EXPECT_EQ(usage.slotCount, 0);
  }
}

TEST(VlnTableFiles, ASessionWithoutConnectionNameGetsOneForItsLockFileSlots) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Orders", OrdersSpec()), 0);
  // An empty name makes the open choose one, because a session needs a name for its slot in the
  // lock file. The test then reads the chosen name back from the services and from the slot.
  db.Services().SetConnectionName("");
  auto table = db.OpenTable("Orders");
  ASSERT_TRUE(table);
  const std::string name = db.Services().ConnectionName();
  // "Conn" and one digit make five characters, as in "Conn7". Stopping here on a shorter name
  // keeps `substr(4)` and `stoi` below from throwing on a text without a number.
  ASSERT_GE(name.size(), 5u);
  EXPECT_EQ(name.substr(0, 4), "Conn");
  const int number = std::stoi(name.substr(4));
  EXPECT_TRUE(number >= 1 && number <= 999) << name;
  TVlnTableUsage usage;
  table->GetUsageInfo(usage);
  // An assertion rather than an expectation, since `entries[0]` is read next and must exist.
  ASSERT_EQ(usage.entries.size(), 1u);
  EXPECT_EQ(usage.entries[0].connectionName, name);
  EXPECT_EQ(usage.entries[0].sessionId, db.Services().SessionId());
}

// A forked child must not draw the connection numbers its parent draws
// next: two processes would then name their lock-file slots alike.
TEST(VlnTableFiles, AForkedChildDrawsOtherConnectionNumbersThanItsParent) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Orders", OrdersSpec()), 0);
  const std::string location = db.Location();
  // One draw from 1 to 999 could match by chance, about once in a thousand runs. Five draws in a
  // row match by chance about once in 10 to the 15th, if the numbers are evenly spread, so an
  // equal list means an equal generator.
  constexpr size_t kDraws = 5;
  const auto draw = [&location] {
    std::vector<std::string> names;
    TableTestDatabase session(location, 2);
    for (size_t i = 0; i < kDraws; ++i) {
      // The name is cleared before each open, or the session would keep the one drawn in the first
      // pass. The opened table is a temporary that is closed again at the end of the condition, so
      // one pass does not affect the next.
      session.Services().SetConnectionName("");
      // Leaving the loop early gives a list shorter than `kDraws`, which the size and line counts
      // further down turn into a failure.
      if (!session.OpenTable("Orders")) break;
      names.push_back(session.Services().ConnectionName());
    }
    return names;
  };
  // The parent's generator is under way before the fork; it holds nothing
  // open then, and the child opens the database itself.
  ASSERT_EQ(draw().size(), kDraws);
  const std::string childNames = db.Directory() + "child-names.txt";
  // The child has its own copy of memory after the fork, so names it collects there are lost to
  // the parent. It writes them to a file, one to a line, and the parent reads them once the child
  // has ended.
  ASSERT_EQ(hvRunInChild([&] {
              std::string text;
              for (const std::string& name : draw()) text += name + "\n";
              hvTestWriteFile(childNames, text);
              return 0;
            }),
            0);
  std::string inParent;
  // What the child drew does not move the parent's generator, which stands where it stood at the
  // fork. If the child had simply inherited that state, both lists would be the same five names.
  for (const std::string& name : draw()) inParent += name + "\n";
  const std::string inChild = hvTestReadFile(childNames);
  // An empty or short child list would also differ from the parent's and let the last check pass
  // for the wrong reason, so the number of lines is checked first.
  ASSERT_EQ(std::count(inChild.begin(), inChild.end(), '\n'), static_cast<std::ptrdiff_t>(kDraws));
  EXPECT_NE(inParent, inChild);
}

TEST(VlnTableFiles, UsersOfOneTableAreCountedInItsLockFile) {
  TableTestDatabase db;
  TableTestDatabase second(db, 2);
  ASSERT_EQ(db.CreateTable("Orders", OrdersSpec()), 0);
  auto first = db.OpenTable("Orders");
  // The second session opens with flags 0, for reading. A reader takes part in the count just as a
  // writer does, which gives 2 below.
  auto other = second.OpenTable("Orders", 0);
  ASSERT_TRUE(first && other);
  EXPECT_EQ(first->GetUserCount(), 2);
  TVlnTableUsage usage;
  first->GetUsageInfo(usage);
  EXPECT_EQ(usage.userCount, 2);
  // Any earlier error number is cleared first, so that the check after the close sees what the
  // close itself reported.
  db.Services().ClearError();
  first->CloseAndRelease();
  // Closing while another session uses the table is no failure.
  EXPECT_EQ(db.Services().ErrorNumber(), 0);
  EXPECT_EQ(other->GetUserCount(), 1);
  EXPECT_TRUE(Exists(db.Directory() + "Orders.net"));
}

// --- what the create writes ---------------------------------------------------------

TEST(VlnTableCreate, TheDataFileHeaderListsTheIndexesAtLevel5) {
  TableTestDatabase db;
  TestTableSpec spec = OrdersSpec();
  ASSERT_EQ(db.CreateTable("Orders", spec), 0);
  const std::string path = db.Directory() + "Orders.dat";
  // Magic, level 5, no encryption (method 1), no records.
  EXPECT_EQ(HexOfBytes(Bytes(path, 0, 11)), "64 aa 57 ff 05 00 01 00 00 00 00");
  // The index-name area at 23: count 1, "sys_Id" as UTF-16 with its count.
  EXPECT_EQ(HexOfBytes(Bytes(path, 23, 16)), "01 00 06 00 73 00 79 00 73 00 5f 00 49 00 64 00");

  auto table = db.OpenTable("Orders");
  ASSERT_TRUE(table);
  // Slots count from 0 and the two system indexes hold 0 and 1, so the first user index gets 2.
  // The table is closed before the file is read again, so the bytes compared are those left on
  // disk.
  ASSERT_EQ(table->CreateIndex("ByName", u"Name", nullptr, 0, false), 2);
  table->CloseAndRelease();
  // The user index follows sys_Id, in slot order, each entry 90 bytes.
  EXPECT_EQ(HexOfBytes(Bytes(path, 23, 2)), "02 00");
  // The entries begin at 25, behind the 2-byte count at 23, so the second one is at 25 + 90 = 115.
  // Fourteen bytes cover its character count and the six UTF-16 characters of "ByName".
  EXPECT_EQ(HexOfBytes(Bytes(path, 25 + 90, 14)), "06 00 42 00 79 00 4e 00 61 00 6d 00 65 00");
}

TEST(VlnTableCreate, OldLevelsListIndexFileNamesWithExtensions) {
  TableTestDatabase db;
  TestTableSpec spec = OrdersSpec();
  spec.columns.pop_back();  // no blobs at level 3
  spec.level = 3;
  ASSERT_EQ(db.CreateTable("Orders", spec), 0) << db.Services().GetErrorText();
  auto table = db.OpenTable("Orders");
  ASSERT_TRUE(table);
  ASSERT_GE(table->CreateIndex("ByName", u"Name", nullptr, 0, false), 0) << db.Services().GetErrorText();
  table->CloseAndRelease();
  // At this level a user index file has no table name in front, so "ByName.ind" stands alone, and
  // the system indexes are told apart by their extensions, ".id" and ".inr".
  EXPECT_EQ(db.DirectoryFiles(), (Files{"ByName.ind", "Orders.dat", "Orders.id", "Orders.inr", "Orders.mmo"}));
  // Level 3 index-name area at 18: count, then short strings of 44.
  const std::string path = db.Directory() + "Orders.dat";
  EXPECT_EQ(HexOfBytes(Bytes(path, 18, 2)), "02 00");
  // A short string starts with its length byte: 09 and then the nine characters of "Orders.id",
  // ten bytes together. The entry takes 45 bytes, the length byte and 44 for text, so the next one
  // is at 20 + 45 = 65.
  EXPECT_EQ(Bytes(path, 20, 10), std::string("\x09Orders.id", 10));
  // The literal is split after "\x0a" for a reason: a hex escape takes in every hex digit that
  // follows, and the "B" of "ByName" would be read as part of it.
  EXPECT_EQ(Bytes(path, 20 + 45, 11), std::string("\x0a" "ByName.ind", 11));
}

TEST(VlnTableCreate, MemoAndBlobFilesGetTheirBlockSizes) {
  TableTestDatabase db;
  // Has to come before the create, which writes the size into the file. 1024 is hex 400, stored as
  // 00 04 00 00 in the blob header below; the memo header has 00 01 00 00, which is 256, so the
  // setting does not reach the memo file.
  db.Services().SetBlockSize(1024);
  ASSERT_EQ(db.CreateTable("Orders", OrdersSpec()), 0);
  // Header block: free-list head 1, no data blocks, the block size.
  EXPECT_EQ(HexOfBytes(Bytes(db.Directory() + "Orders.mmo", 0, 12)), "01 00 00 00 00 00 00 00 00 01 00 00");
  EXPECT_EQ(HexOfBytes(Bytes(db.Directory() + "Orders.blb", 0, 12)), "01 00 00 00 00 00 00 00 00 04 00 00");
}

TEST(VlnTableCreate, ATableWithoutMemoOrBlobColumnsHasNoBlockFiles) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Plain", {{"Name", kTypeString, 10}}), 0);
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Plain.dat"}));
}

TEST(VlnTableCreate, AFailedCreateLeavesNoFileAndAnExistingTableIsKept) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Orders", OrdersSpec()), 0);
  // The bytes are kept as well as the status, because a create that refuses an existing table but
  // has already emptied or rewritten its data file would return the same error.
  const std::string before = ReadTestFile(db.Directory() + "Orders.dat");
  EXPECT_EQ(db.CreateTable("Orders", OrdersSpec()), -vleTableFileExists);
  EXPECT_EQ(ReadTestFile(db.Directory() + "Orders.dat"), before);

  // A candidate key on a column that does not exist fails after the data,
  // memo and blob files were made: all of them go again.
  TestTableSpec spec = OrdersSpec();
  spec.keys = {{"", "Missing", true}};
  EXPECT_LT(db.CreateTable("Broken", spec), 0);
  // The files listed belong to the first table, and no name starts with "Broken". Lock files are
  // missing from the list because neither table was opened.
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Orders!sys_Id.ind", "Orders!sys_Inr.ind", "Orders.blb", "Orders.dat",
                                        "Orders.mmo"}));
}

// --- open, close, reopen --------------------------------------------------------------

TEST(VlnTableOpen, RecordsSurviveCloseAndReopenInEveryMode) {
  TableTestDatabase db;
  auto table = db.CreateAndOpen("Orders", OrdersSpec());
  ASSERT_TRUE(table);
  ASSERT_EQ(AppendNamed(*table, "Anna"), 1);
  ASSERT_EQ(AppendNamed(*table, "Bert"), 2);
  // The four values are reading, full writing, exclusive writing and inserting alone. The order
  // matters: the last pass leaves the table open with `kOpenInsert`, and the append after the loop
  // shows that this right is enough to add a record.
  for (uint16_t flags : {uint16_t{0}, uint16_t{15}, uint16_t{15 | kOpenExclusive}, uint16_t{kOpenInsert}}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(db.Reopen(*table, flags), 0) << db.Services().GetErrorText();
    // Flags 0 is the one value here that means read-only; the insert right by itself already makes
    // the table writable.
    EXPECT_EQ(table->IsReadOnly(), flags == 0);
    EXPECT_EQ(table->IsExclusive(), (flags & kOpenExclusive) != 0);
    EXPECT_EQ(table->GetRecordCount(), 2);
    EXPECT_EQ(StringOf(*table, 1), "Anna");
    EXPECT_EQ(StringOf(*table, 2), "Bert");
    EXPECT_EQ(table->ColumnCount(), 4);
    // The number of the last slot, not a count: sys_Inr and sys_Id take slots 0 and 1.
    EXPECT_EQ(table->GetLastIndexNo(), 1);
    EXPECT_EQ(table->ReadLock(), 0);
    table->ReleaseReadLock();
    // The open leaves no lock held in this session.
    EXPECT_EQ(table->GetReadLockDepth(), 0);
    EXPECT_EQ(table->GetWriteLockDepth(), 0);
  }
  EXPECT_EQ(AppendNamed(*table, "Carla"), 3);
  ASSERT_EQ(db.Reopen(*table, 0), 0);
  EXPECT_EQ(table->GetRecordCount(), 3);
  EXPECT_EQ(StringOf(*table, 3), "Carla");
}

TEST(VlnTableOpen, ARelationAnswersFromItsDataFile) {
  TableTestDatabase db;
  TestTableSpec spec = OrdersSpec();
  spec.capacity = 5000;
  auto table = db.CreateAndOpen("Orders", spec);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetLevel(), 5);
  EXPECT_EQ(table->GetCapacity(), 5000);
  // The parts are the record id with 4 bytes, Name with 20 characters and its length byte, and 4
  // bytes each for memo and blob. The long texts are in their own files, so the record size is 33
  // whatever they hold.
  EXPECT_EQ(table->GetRecordSize(), 4 + 21 + 4 + 4);
  // A leading "$" is taken off before the search, so both spellings find column 2. With nothing
  // behind the "$" there is no name left, and 0 means no such column, as real columns start at 1.
  EXPECT_EQ(table->FindColumnByName("$Name"), 2);
  EXPECT_EQ(table->FindColumnByName("Name"), 2);
  EXPECT_EQ(table->FindColumnByName("$"), 0);
  std::string tableName, columnName;
  EXPECT_EQ(table->GetColumnSource(3, tableName, columnName), 0);
  EXPECT_EQ(tableName, "Orders");
  EXPECT_EQ(columnName, "Notiz");
  TVlnKeyDescriptor key;
  EXPECT_EQ(table->GetTableKeyDescriptor(key), 0);
  EXPECT_EQ(key.Column(0), 2);
  // Key lengths are in bytes and include the length byte of a string, hence 21 for 20 characters.
  // The entry after the last one has column 0, which marks the end of the key.
  EXPECT_EQ(key.Length(0), 21);
  EXPECT_EQ(key.Type(0), kTypeString);
  EXPECT_EQ(key.Column(1), 0);
  EXPECT_EQ(table->GetFileSystem(0), &db.DatabaseFileSystem());
  // An empty table answers with a negative error code and not with 0, so callers have to test the
  // sign before using the result as a record number.
  EXPECT_EQ(table->FirstRecordNo(), -vleRecordNotFound);
  ASSERT_EQ(AppendNamed(*table, "Anna"), 1);
  ASSERT_EQ(AppendNamed(*table, "Bert"), 2);
  EXPECT_EQ(table->FirstRecordNo(), 1);
  EXPECT_EQ(table->NextRecordNo(1), 2);
  EXPECT_EQ(table->LastRecordNo(), 2);
  EXPECT_EQ(table->PriorRecordNo(2), 1);
  EXPECT_EQ(table->GetCheckCount(), 0);
  EXPECT_EQ(table->GetCheck(0), nullptr);
  EXPECT_EQ(table->GetForeignKeyCount(), 0);
  EXPECT_EQ(table->AfterCreate(), 0);
}

// --- an open that fails part-way -----------------------------------------------------------

struct FailedOpen {
  // More than a label for the trace: the test compares this text with "wrong password" to choose
  // the password, so changing that entry's wording would make its open succeed.
  const char* what;
  // Runs after the table was created and before it is opened. It may change the files on disk or
  // the services of the session.
  std::function<void(TableTestDatabase&)> damage;
  // Expected twice, as the result of `Open` and as the error number left in the services; both
  // carry the negative sign.
  int16_t status;
  // Null where a file was deleted or overwritten, or where nothing was damaged. Where it is set,
  // it undoes a change to the session, and the same table object must then open normally.
  std::function<void(TableTestDatabase&)> repair;
};

TEST(VlnTableOpen, AnOpenThatFailsPartWayLeavesNothingBehind) {
  const std::vector<FailedOpen> cases = {
      {"missing data file", [](TableTestDatabase& db) { std::filesystem::remove(db.Directory() + "Orders.dat"); },
       -vleFileNotFoundOrDenied, nullptr},
      {"damaged data file",
       [](TableTestDatabase& db) {
         // Byte 4 is the low byte of the level, behind the four magic bytes, so the file is still
         // recognised as a table and the open stops at the version check.
         std::string bytes = ReadTestFile(db.Directory() + "Orders.dat");
         bytes[4] = 9;  // level 9
         WriteTestFile(db.Directory() + "Orders.dat", bytes);
       },
       -vleUnknownTableVersion, nullptr},
      {"missing memo file", [](TableTestDatabase& db) { std::filesystem::remove(db.Directory() + "Orders.mmo"); },
       -vleMemoOpen, nullptr},
      {"missing blob file", [](TableTestDatabase& db) { std::filesystem::remove(db.Directory() + "Orders.blb"); },
       -vleBlobOpen, nullptr},
      {"wrong password", [](TableTestDatabase&) {}, -vleInvalidCredentials, nullptr},
      {"lock file cannot be made",
       [](TableTestDatabase& db) {
         // The old file system is fetched first and deleted last, after the services point to the
         // new one, so they do not hold a freed pointer in between. The repair below swaps back in
         // the same order.
         ThvFileSystem* old = db.Services().OSFileSystem();
         db.Services().SetOSFileSystem(new NoCreateFileSystem);
         delete old;
       },
       -vleNoWriteRight,
       [](TableTestDatabase& db) {
         ThvFileSystem* old = db.Services().OSFileSystem();
         db.Services().SetOSFileSystem(new ThvOSFileSystem);
         delete old;
       }},
      {"no session id", [](TableTestDatabase& db) { db.Services().SetSessionId(0); }, -107,
       [](TableTestDatabase& db) { db.Services().SetSessionId(VlnDrawSessionId()); }},
  };
  for (const FailedOpen& c : cases) {
    SCOPED_TRACE(c.what);
    TableTestDatabase db;
    TestTableSpec spec = OrdersSpec();
    // Encryption is what gives the wrong password something to fail on. The other cases use the
    // right password, so their own damage is what stops the open.
    spec.method = temBlowfish;
    spec.password = u"Geheim";
    ASSERT_EQ(db.CreateTable("Orders", spec), 0) << db.Services().GetErrorText();
    // Two lists are taken: this one before the damage and `damaged` after it. A failed open has to
    // leave the directory as `damaged`, and a repaired open followed by a close has to bring it
    // back to `created`, with no lock file left over.
    const Files created = db.DirectoryFiles();
    c.damage(db);
    const Files damaged = db.DirectoryFiles();
    auto table = db.NewTable("Orders");
    table->SetFlags(15);
    table->Password = std::string(c.what) == "wrong password" ? u"Falsch" : u"Geheim";
    // Taken just before the open, so the difference counts what this open took and did not give
    // back. The absolute number does not matter, since storages may be open for other reasons.
    const int storages = OpenStorages();
    EXPECT_EQ(table->Open(0), c.status);
    EXPECT_EQ(OpenStorages(), storages);
    EXPECT_EQ(db.Services().ErrorNumber(), c.status);
    EXPECT_FALSE(table->IsOpen());
    EXPECT_EQ(table->LockFile(), nullptr);
    EXPECT_EQ(table->DataFile(), nullptr);
    // Columns, index slots and lock-file level go back to the values of a closed table. Half-built
    // state would be met by the next open of the same object, which the repaired cases go on to
    // do.
    EXPECT_EQ(table->ColumnCount(), 0);
    EXPECT_EQ(table->GetLastIndexNo(), -1);
    EXPECT_EQ(table->LockFileLevel(), 0);
    EXPECT_EQ(db.DirectoryFiles(), damaged);
    if (c.repair) {
      c.repair(db);
      table->Password = u"Geheim";
      EXPECT_EQ(table->Open(0), 0) << db.Services().GetErrorText();
      EXPECT_TRUE(table->IsOpen());
      table->CloseAndRelease();
      EXPECT_EQ(db.DirectoryFiles(), created);
    }
  }
}

TEST(VlnTableOpen, ATolerantOpenGoesOnWithoutMemoAndBlobFiles) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Orders", OrdersSpec()), 0);
  std::filesystem::remove(db.Directory() + "Orders.mmo");
  std::filesystem::remove(db.Directory() + "Orders.blb");
  // The third argument, 1, is the mode that tolerates missing side files; the same value is passed
  // to `Open` directly in the foreign key test. With mode 0 each of these two missing files makes
  // the open fail, as the cases above show.
  auto table = db.OpenTable("Orders", 0, 1);
  ASSERT_TRUE(table);
  // The memo and blob objects exist although their files do not, so code that works on a table
  // opened this way has to ask `IsOpen` and cannot go by a null pointer.
  EXPECT_FALSE(table->MemoFile()->IsOpen());
  EXPECT_FALSE(table->BlobFile()->IsOpen());
  EXPECT_EQ(table->ColumnCount(), 4);
}

TEST(VlnTableOpen, AMissingSystemIndexIsRebuiltAndAMissingUserIndexIsNoFailure) {
  TableTestDatabase db;
  TestTableSpec spec = OrdersSpec();
  spec.indexes = {{"ByName", u"Name"}};
  auto table = db.CreateAndOpen("Orders", spec);
  ASSERT_TRUE(table);
  // Appended against the alphabet, so that key order (Anna, Bert) differs from record order (Bert
  // 1, Anna 2). With the same order an index that was rebuilt unsorted would go unnoticed.
  ASSERT_EQ(AppendNamed(*table, "Bert"), 1);
  ASSERT_EQ(AppendNamed(*table, "Anna"), 2);
  table->CloseAndRelease();
  std::filesystem::remove(db.Directory() + "Orders!sys_Id.ind");
  std::filesystem::remove(db.Directory() + "Orders!ByName.ind");
  ASSERT_EQ(db.Reopen(*table, 15), 0) << db.Services().GetErrorText();
  EXPECT_TRUE(Exists(db.Directory() + "Orders!sys_Id.ind"));
  // `IndexFirst` writes the entry into the caller's buffer, which therefore needs the full key
  // length of that index.
  std::vector<uint8_t> key(static_cast<size_t>(table->GetIndex(table->IdSlot)->KeyLength()));
  ASSERT_EQ(table->IndexFirst(table->IdSlot, key.data()), 0);
  EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), 2);  // "Anna" first
  // The missing user index keeps slot 2 and its name and is merely not open. Slot numbers of later
  // indexes thus do not shift when one file is gone.
  EXPECT_EQ(table->GetIndex(2)->IndexName, "ByName");
  EXPECT_FALSE(table->GetIndex(2)->IsOpen());
}

TEST(VlnTableOpen, ForeignKeysFindTheirIndexParentTableAndParentIndex) {
  // The list has to exist before the hooks below put the parent table into it.
  VlnCreateRelationList();
  TableTestDatabase db;
  TestTableSpec parent;
  parent.columns = {{"Nr", kTypeLongInt}, {"Name", kTypeString, 20}};
  // The key on Nr gives the parent an index on the referenced column. Foreign keys need one, as
  // the "Lager" table at the end of this test shows by having none.
  parent.keys = {{"", "Nr", true}};
  ASSERT_EQ(db.CreateTable("Kunden", parent), 0) << db.Services().GetErrorText();
  TVlnNamedDefs foreignKeys;
  foreignKeys.Add(TVlnForeignKeyDef::CreateFromLists("KundeFK", "KundeNr", "Kunden", "Nr", 0, 0));
  TestTableSpec child;
  child.columns = {{"Nr", kTypeLongInt}, {"KundeNr", kTypeLongInt}};
  child.foreignKeys = &foreignKeys;
  ASSERT_EQ(db.CreateTable("Orders", child), 0) << db.Services().GetErrorText();
  EXPECT_TRUE(Exists(db.Directory() + "Orders!sys_FKKundeFK.ind"));

  // Nobody can open the parent table.
  auto orders = db.NewTable("Orders");
  orders->SetFlags(15);
  // There is no table lookup and no open hook yet, so the parent "Kunden" cannot be reached
  // although its files are on disk. The error text names the parent, not the table being opened.
  EXPECT_EQ(orders->Open(0), -184);
  EXPECT_EQ(db.Services().GetErrorText(), VlnErrorText(184, "Kunden"));
  EXPECT_FALSE(Exists(db.Directory() + "Orders.net"));
  // A tolerant open does not look for it.
  ASSERT_EQ(orders->Open(1), 0);
  EXPECT_EQ(orders->GetForeignKeyCount(), 1);
  EXPECT_EQ(orders->GetForeignKey(0)->ParentTable(), "Kunden");
  // Without a record id column the child has no system indexes, so the index of the foreign key is
  // the first and gets slot 0. Its name is "sys_FK" with the name of the key behind it.
  EXPECT_EQ(orders->GetIndex(0)->IndexName, "sys_FKKundeFK");
  orders->CloseAndRelease();

  // The session opens the parent table when asked.
  std::unique_ptr<TVlnTable> kunden;
  // The first function answers with the slot of an open parent or 0 for none, the second turns a
  // slot into a relation handle. `kunden` is captured by reference, so the answer changes from 0
  // to 1 once the hook has opened the table.
  db.Services().SetTableLookup([&](const std::string& name) { return kunden && name == "Kunden" ? 1 : 0; },
                               [](int slot) { return TRelationList::MakeHandle(1, slot); });
  std::string asked;
  // The hook opens the parent with the flags and mode it is given and returns the slot, or 0 for
  // failure. Three places must agree on slot 1: the table itself, the entry in the relation list
  // and the lookup above; otherwise the handle would lead to no table.
  orders->OpenTableHook = [&](const std::string& name, int32_t mode, uint16_t flags, bool, bool) {
    asked = name;
    kunden = db.OpenTable(name, flags, mode);
    if (!kunden) return 0;
    kunden->SetSlot(1);
    VlnRelationList()->Put(TRelationList::MakeHandle(1, 1), kunden.get());
    return 1;
  };
  ASSERT_EQ(orders->Open(0), 0) << db.Services().GetErrorText();
  EXPECT_EQ(asked, "Kunden");
  ASSERT_TRUE(kunden && kunden->IsOpen());
  // The child is closed while `kunden` stays open. The next open of the child finds the parent
  // through the lookup, so the hook is not called.
  orders->CloseAndRelease();

  // A foreign key whose index cannot be had gets one of its own.
  std::filesystem::remove(db.Directory() + "Orders!sys_FKKundeFK.ind");
  // `asked` still holds "Kunden" from the open before. It has to be emptied, or the check that the
  // hook was not called could not hold.
  asked.clear();
  ASSERT_EQ(orders->Open(0), 0) << db.Services().GetErrorText();
  EXPECT_EQ(asked, "");  // the open parent is used
  // The deleted file is not made again under its old name. The open creates another index called
  // "IR_" and the key's name, and the foreign key works through that one.
  EXPECT_GE(orders->FindIndexByName("IR_KundeFK"), 0);
  EXPECT_TRUE(Exists(db.Directory() + "Orders!IR_KundeFK.ind"));
  orders->CloseAndRelease();

  // A parent without an index on the parent fields.
  ASSERT_EQ(db.CreateTable("Lager", {{"Nr", kTypeLongInt}}), 0);
  TVlnNamedDefs toStock;
  toStock.Add(TVlnForeignKeyDef::CreateFromLists("LagerFK", "KundeNr", "Lager", "Nr", 0, 0));
  // The spec holds a pointer to the definitions, not the definitions themselves, so `toStock` must
  // live until the create has run. The columns of the earlier child are used again.
  child.foreignKeys = &toStock;
  ASSERT_EQ(db.CreateTable("Returns", child), 0) << db.Services().GetErrorText();
  auto returns = db.NewTable("Returns");
  returns->SetFlags(15);
  // The lookup knows the name "Kunden" alone and returns 0 for "Lager", so this hook is called. It
  // puts Lager into the same variable and the same list entry, replacing the pointer to the table
  // that the assignment has just destroyed.
  returns->OpenTableHook = [&](const std::string& name, int32_t mode, uint16_t flags, bool, bool) {
    kunden->CloseAndRelease();
    kunden = db.OpenTable(name, flags, mode);
    VlnRelationList()->Put(TRelationList::MakeHandle(1, 1), kunden.get());
    return 1;
  };
  // The parent opens, but no index covers its Nr column, and the open of the child fails. The text
  // names table and column as "Lager.$Nr", and no lock file of the child remains.
  EXPECT_EQ(returns->Open(0), -vleIndexMissing);
  EXPECT_EQ(db.Services().GetErrorText(), VlnErrorText(vleIndexMissing, "Lager.$Nr"));
  EXPECT_FALSE(Exists(db.Directory() + "Returns.net"));
  // The relation list is reached through a global function and lives on after this test, while
  // `kunden` is destroyed at its end. The entry is removed first so that no pointer to a dead
  // table stays in the list.
  VlnRelationList()->Remove(TRelationList::MakeHandle(1, 1));
}

// --- rules the table cannot apply yet ---------------------------------------------------

TEST(VlnTableOpen, ATableWithRulesOpensForWritingOnlyWhenItCanApplyThem) {
  // The factories are shared by the tests of this process. Clearing them first makes the result
  // independent of an earlier test that registered some.
  UnregisterFactories();
  TableTestDatabase db;
  TestTableSpec spec;
  spec.columns = {{"Netto", kTypeFloat, 2}, {"Brutto", kTypeFloat, 2, kFlagCalculated, u"", u"@Netto * 1.19"}};
  ASSERT_EQ(db.CreateTable("Prices", spec), 0) << db.Services().GetErrorText();

  // Reading needs no calculation, so the open succeeds without factories and the definition has a
  // null `Calculation`. Code that handles read-only tables has to expect that null.
  auto reader = db.OpenTable("Prices", 0);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->ColumnCount(), 2);
  EXPECT_EQ(reader->ColumnDef(2)->Calculation, nullptr);
  reader->CloseAndRelease();

  auto writer = db.NewTable("Prices");
  writer->SetFlags(kOpenInsert);
  // A writer without the rule would store Brutto values that do not follow from Netto, so the open
  // is refused and not carried out with the rule left out.
  EXPECT_EQ(writer->Open(0), -vleNotSupported);
  EXPECT_EQ(db.Services().ErrorNumber(), -vleNotSupported);
  EXPECT_FALSE(writer->IsOpen());
  // The refused open has left no lock file or change log, though it was an open for writing that
  // would normally make both.
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Prices.dat"}));

  RegisterFakeFactories();
  // The same object is opened a second time. It succeeds now because the factories are looked up
  // at each open and the failed attempt left no state behind.
  EXPECT_EQ(writer->Open(0), 0) << db.Services().GetErrorText();
  ASSERT_NE(writer->ColumnDef(2)->Calculation, nullptr);
  // The text was stored as "@Netto * 1.19"; the leading "@" is gone when the factory receives the
  // expression.
  EXPECT_EQ(writer->ColumnDef(2)->Calculation->Text, u"Netto * 1.19");
  EXPECT_EQ(writer->GetCalcKinds(), 4);
  writer->CloseAndRelease();
  UnregisterFactories();
}

TEST(VlnTableOpen, CheckRulesAreKeptAndNeedTheirConditionsForWriting) {
  UnregisterFactories();
  TableTestDatabase db;
  TestTableSpec spec;
  spec.columns = {{"Menge", kTypeLongInt}};
  spec.checks = {{"Positiv", u"@Menge > 0"}};
  ASSERT_EQ(db.CreateTable("Lager", spec), 0) << db.Services().GetErrorText();
  auto table = db.NewTable("Lager");
  table->SetFlags(15);
  EXPECT_EQ(table->Open(0), -vleNotSupported);
  EXPECT_EQ(db.Reopen(*table, 0), 0);
  EXPECT_EQ(table->GetCheckCount(), 0);
  // The rule is still known to the data file, which lists one constraint, while the table itself
  // has no check to run. An empty check list on a reader therefore does not mean that the table
  // has no rules.
  EXPECT_EQ(table->DataFile()->Constraints().size(), 1u);

  RegisterFakeFactories();
  EXPECT_EQ(db.Reopen(*table, 15), 0) << db.Services().GetErrorText();
  ASSERT_EQ(table->GetCheckCount(), 1);
  EXPECT_EQ(table->GetCheck(0)->Name(), "Positiv");
  // As with calculated columns, the "@" in front of the stored text is taken off before the
  // condition is made.
  EXPECT_EQ(table->GetCheck(0)->Condition->Text, u"Menge > 0");
  // Each open builds the list afresh.
  EXPECT_EQ(db.Reopen(*table, 15), 0);
  EXPECT_EQ(table->GetCheckCount(), 1);
  table->CloseAndRelease();
  UnregisterFactories();
}

// --- column definitions -------------------------------------------------------------------

TEST(VlnTableColumns, EveryDescriptorBecomesTheColumnDefinitionOfItsType) {
  TableTestDatabase db;
  TestTableSpec spec;
  // The position in this list is the column number used by the checks below, so a new type belongs
  // at the end; inserting one in the middle would shift the numbers in the casts and in the
  // `plain` list.
  spec.columns = {{"Zeichen", kTypeChar},
                  {"Text", kTypeString, 30},
                  {"Klein", kTypeSmallInt},
                  {"Betrag", kTypeFloat, 3},
                  {"Byte", kTypeByte},
                  {"Ja", kTypeBoolean},
                  {"Tag", kTypeDate},
                  {"Notiz", kTypeMemo},
                  {"Farbe", kTypeEnum, 0, 0, u"hell rot,dunkel^blau,gelb_"},
                  {"Id", kTypeRecordId, 1},
                  {"Kunde", kTypeLink, 0, 0, u"Kunden"},
                  {"Bild", kTypeBlob},
                  {"Orte", kTypeRelation, 0, 0, u"Orte"},
                  {"Zeit", kTypeTime, 4},
                  {"Zahl", kTypeLongInt},
                  {"Stempel", kTypeDateTime},
                  {"Breit", kTypeWideString, 12},
                  {"Lang", kTypeWideMemo},
                  {"Gross", kTypeLargeInt},
                  {"Guid", kTypeGuid}};
  auto table = db.CreateAndOpen("Alles", spec);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->ColumnCount(), 20);
  // Sums the sizes of the columns passed so far. Each column must start exactly at this sum, which
  // rules out gaps and overlaps, and the final sum must be the record size.
  int32_t offset = 0;
  TColumnDefinition stored;
  for (int column = 1; column <= 20; ++column) {
    SCOPED_TRACE(column);
    TVlnColumnDef* def = table->ColumnDef(column);
    ASSERT_TRUE(table->DataFile()->GetColumnDef(column, stored));
    EXPECT_EQ(def->Name, stored.name);
    EXPECT_EQ(def->ColumnType, stored.type);
    EXPECT_EQ(def->Flags, stored.flags);
    EXPECT_EQ(def->Size, stored.OccupiedBytes());
    EXPECT_EQ(def->Offset, offset);
    // The data file's offsets are in a vector that starts at 0, while columns count from 1, hence
    // the minus one.
    EXPECT_EQ(def->Offset, table->DataFile()->ColumnOffsets()[static_cast<size_t>(column - 1)]);
    offset += def->Size;
  }
  EXPECT_EQ(offset, table->GetRecordSize());

  // The casts are to references, so a definition of the wrong class throws `std::bad_cast` and
  // fails the test. A single character is held as a string column of length 1.
  EXPECT_EQ(dynamic_cast<TVlnStringColumnDef&>(*table->ColumnDef(1)).MaxChars(), 1);
  EXPECT_EQ(dynamic_cast<TVlnStringColumnDef&>(*table->ColumnDef(2)).MaxChars(), 30);
  EXPECT_EQ(dynamic_cast<TVlnNumberColumnDef&>(*table->ColumnDef(4)).Decimals, 3);
  auto& colours = dynamic_cast<TVlnEnumColumnDef&>(*table->ColumnDef(9));
  // The value list is split at the commas and each part is cleaned like a name: "hell rot" gets an
  // underscore, "dunkel^blau" loses the "^", and "gelb_" loses its last underscore.
  EXPECT_EQ(colours.Values, (std::vector<std::string>{"hell_rot", "dunkelblau", "gelb"}));
  EXPECT_EQ(dynamic_cast<TVlnRecordIdColumnDef&>(*table->ColumnDef(10)).TableKeyText, "");
  EXPECT_EQ(dynamic_cast<TVlnAdlColumnDef&>(*table->ColumnDef(11)).LinkedTableName, "Kunden");
  EXPECT_EQ(dynamic_cast<TVlnAdlColumnDef&>(*table->ColumnDef(13)).LinkedTableName, "Orte");
  EXPECT_EQ(dynamic_cast<TVlnTimeColumnDef&>(*table->ColumnDef(14)).Precision, 4);
  EXPECT_EQ(dynamic_cast<TVlnStringColumnDef&>(*table->ColumnDef(17)).MaxChars(), 12);
  // The eleven columns not cast above. `typeid` asks for exactly the base class, so a column that
  // was given a more special definition by mistake would be found, which a `dynamic_cast` to the
  // base would not do.
  for (int plain : {3, 5, 6, 7, 8, 12, 15, 16, 18, 19, 20}) {
    const TVlnColumnDef& def = *table->ColumnDef(plain);
    EXPECT_EQ(typeid(def), typeid(TVlnColumnDef)) << plain;
  }
  EXPECT_EQ(table->GetIdColumn(), 10);
}

TEST(VlnTableColumns, ALevel1FloatIsSixBytesAndSevenWithItsNullFlag) {
  TableTestDatabase db;
  TestTableSpec spec;
  spec.level = 1;
  spec.columns = {{"Preis", kTypeFloat, 2}, {"Rabatt", kTypeFloat, 1, kFlagNullDeclared}, {"Name", kTypeString, 8}};
  auto table = db.CreateAndOpen("Alt", spec);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->ColumnSize(1), 6);
  EXPECT_EQ(table->ColumnSize(2), 7);
  // The first two columns take 6 + 7 = 13 bytes, so the null flag moves everything behind it by
  // one. Name adds 8 characters and a length byte, 9 in all, which gives a record of 22.
  EXPECT_EQ(table->ColumnOffset(3), 13);
  EXPECT_EQ(table->GetRecordSize(), 13 + 9);
}

TEST(VlnTableColumns, SanitizedNames) {
  // The rules shown are: a space becomes "_", "^" is dropped, and underscores at the end are cut
  // off, including those that were spaces. So "x _ " turns into "x___" and then "x". Leading ones
  // stay, as in " lead", and a name made of "^" alone ends up empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},           {"Name", "Name"},     {"hell rot", "hell_rot"}, {"a^b", "ab"},
      {"end  ", "end"},    {"x _ ", "x"},        {"^^", ""},               {"a b^c_", "a_bc"},
      {"__a__", "__a"},   {" lead", "_lead"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(VlnSanitizeName(in), out) << '"' << in << '"';
}

TEST(VlnTableColumns, RelationColumnsPointingAtATableFile) {
  TableTestDatabase db;
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1},
                  {"Kunde", kTypeLink, 0, 0, u"Kunden"},
                  {"Orte", kTypeRelation, 0, 0, u"Orte"},
                  {"Tags", kTypeRelation, 0, 0, u"Schlagwort"}};
  auto table = db.CreateAndOpen("Reisen", spec);
  ASSERT_TRUE(table);
  // A match needs a column of the relation type whose name with ".rel" equals the file name,
  // whatever the case. Kunde fails as it is a link column, and "Orte.dat" fails on the extension.
  EXPECT_TRUE(VlnHasRelationColumnTo(*table, "Orte.rel"));
  EXPECT_TRUE(VlnHasRelationColumnTo(*table, "ORTE.REL"));
  EXPECT_FALSE(VlnHasRelationColumnTo(*table, "Kunden.rel"));
  EXPECT_FALSE(VlnHasRelationColumnTo(*table, "Orte.dat"));
  // Named after the column, not after the linked table.
  EXPECT_TRUE(VlnHasRelationColumnTo(*table, "Tags.rel"));
  EXPECT_FALSE(VlnHasRelationColumnTo(*table, "Schlagwort.rel"));
}

// The table key that an auto-number column shows (its display) is kept by
// the table, not with the column: the header holds it as ten 5-byte entries
// (column, bytes, type) before the counter at levels 1 to 4, and as the
// names joined by "," at level 5.  After a close and a reopen the column
// describes it again, as a key definition by name with a length where the
// key takes less of a column than the column holds, in bytes as a
// definition reads them (ten characters and the length byte); level 5
// keeps no lengths, so there the key comes back over whole columns.
TEST(VlnTableColumns, TheAutoNumberColumnShowsTheTableKeyAgainAfterAReopen) {
  const struct {
    int16_t level;
    const char* text;
  } cases[] = {{1, "Name, Ort:11"}, {3, "Name, Ort:11"}, {4, "Name, Ort:11"}, {5, "Name, Ort"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    TableTestDatabase db;
    {
      // The table is built by hand so that the key can be given lengths in bytes. The inner block
      // ends its life before the reopen below, so what is read there comes from the file.
      auto table = db.NewTable("Kunden");
      table->SetFileLevel(c.level);
      TVlnDataFile1* data = table->DataFile();
      ASSERT_EQ(data->AddField("Id", kTypeRecordId, u"", u"", 0, 1), 0);
      ASSERT_EQ(data->AddField("Name", kTypeString, u"", u"", 0, 20), 0);
      ASSERT_EQ(data->AddField("Ort", kTypeString, u"", u"", 0, 20), 0);
      TVlnShortKeyDescriptor key;
      key.SetEntry(0, 2, 21, kTypeString);
      // Ort holds 20 characters in 21 bytes and the key takes 11 of them, so it comes back as
      // "Ort:11". Name is taken in full with 21 and comes back without a length.
      key.SetEntry(1, 3, 11, kTypeString);
      table->SetTableKeyDescriptor(key);
      TVlnNamedDefs none;
      ASSERT_EQ(table->CreateFiles(&none, nullptr), 0);
    }
    auto table = db.OpenTable("Kunden");
    ASSERT_TRUE(table);
    if (c.level < 5) {
      const size_t header = static_cast<size_t>(table->DataFile()->HeaderSize());
      // The subtraction below is on an unsigned type and would wrap round to a huge offset if the
      // header were shorter than 54 bytes.
      ASSERT_GE(header, 54u);
      // The last 54 bytes of the header are ten entries of 5 bytes and a 4-byte counter. The first
      // entry reads column 2, 0x15 = 21 bytes, type 1, the second column 3, 0x0b = 11 bytes. The
      // eight unused entries are 40 zero bytes, and the counter stands at 1.
      EXPECT_EQ(Bytes(db.TablePath("Kunden"), header - 54, 54),
                BytesFromHex("0200 1500 01  0300 0b00 01") + std::string(40, '\0') + BytesFromHex("01000000"));
    }
    EXPECT_EQ(dynamic_cast<TVlnRecordIdColumnDef&>(*table->ColumnDef(1)).TableKeyText, c.text);
    TVlnFieldSpec described;
    VlnFillColumnInfo(1, *table->ColumnDef(1), c.level, described);
    EXPECT_EQ(described.TypeText(), c.text);
  }
}

// --- renaming -------------------------------------------------------------------------------

TEST(VlnTableRename, EveryFileGoesToTheNewNameAndTheTableStaysOpen) {
  TableTestDatabase db;
  TestTableSpec spec = OrdersSpec();
  spec.indexes = {{"ByName", u"Name"}};
  auto table = db.CreateAndOpen("Orders", spec);
  ASSERT_TRUE(table);
  ASSERT_EQ(AppendNamed(*table, "Anna", "ein Memo"), 1);

  EXPECT_EQ(table->RenameFiles("Sales"), 0);
  EXPECT_TRUE(table->IsOpen());
  EXPECT_EQ(table->Name(), "Sales");
  EXPECT_EQ(table->FilePath, db.Directory() + "Sales.dat");
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Sales!ByName.ind", "Sales!sys_Id.ind", "Sales!sys_Inr.ind", "Sales.blb",
                                        "Sales.dat", "Sales.mmo", "Sales.mov", "Sales.net"}));
  EXPECT_EQ(StringOf(*table, 1), "Anna");
  // The record holds a reference to the memo text, not the text itself, so it is read first and
  // passed to `ReadMemo`. Getting the text back shows that the renamed memo file is connected to
  // the table again.
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
  ASSERT_EQ(table->ReadRecord(1, record.data()), 0);
  std::string memo;
  EXPECT_EQ(table->ReadMemo(record.data(), 3, memo, -1, false), 0);
  EXPECT_EQ(memo, "ein Memo");
  EXPECT_EQ(table->GetIndex(2)->IndexName, "ByName");
  // The user index must also open under its new file name, which shows that the table uses the new
  // name and has not merely moved the file.
  EXPECT_TRUE(table->EnsureIndexOpen(2, false));
}

TEST(VlnTableRename, OldLevelIndexesNamedAfterTheTableAndTheSideFileFollow) {
  TableTestDatabase db;
  TestTableSpec spec;
  spec.level = 1;
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 8}, {"Ort", kTypeString, 8}};
  spec.tableKey = {"Name"};
  auto table = db.CreateAndOpen("Kunden", spec);
  ASSERT_TRUE(table);
  // Six user indexes: the sixth name goes to the ".cin" side file.
  for (int i = 1; i <= 6; ++i) {
    ASSERT_GE(table->CreateIndex("Ix" + std::to_string(i), u"Ort", nullptr, 0, false), 0)
        << db.Services().GetErrorText();
  }
  EXPECT_TRUE(Exists(db.Directory() + "Kunden.cin"));
  EXPECT_EQ(table->GetIndex(table->InrSlot)->IndexName, "Kunden.inr");
  EXPECT_EQ(table->RenameFiles("Leute"), 0);
  ASSERT_TRUE(table->IsOpen());
  // "Ix1.ind" to "Ix6.ind" keep their names, as these do not contain the table name. The data
  // file, the side file, the two system indexes and the lock files follow the rename.
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Ix1.ind", "Ix2.ind", "Ix3.ind", "Ix4.ind", "Ix5.ind", "Ix6.ind", "Leute.cin",
                                        "Leute.dat", "Leute.id", "Leute.inr", "Leute.mov", "Leute.net"}));
  EXPECT_EQ(table->GetIndex(table->InrSlot)->IndexName, "Leute.inr");
  EXPECT_EQ(table->GetIndex(table->IdSlot)->IndexName, "Leute.id");
  // Level 1 lists five names at 8 (count, short strings of 12) and the rest
  // in the side file (short strings of 12 from 0).
  const std::string data = db.Directory() + "Leute.dat";
  // Seven names are listed, the id index and the six user indexes; the ".inr" index is again left
  // out.
  EXPECT_EQ(HexOfBytes(Bytes(data, 8, 2)), "07 00");
  EXPECT_EQ(Bytes(data, 10, 9), std::string("\x08Leute.id", 9));
  EXPECT_EQ(Bytes(data, 10 + 13, 8), std::string("\x07Ix1.ind", 8));
  // The id index takes the first of the five places in the data file and Ix1 to Ix4 the others, so
  // the side file starts with Ix5. Entries are 13 bytes, a length byte and 12 for text, which puts
  // Ix6 at 13.
  EXPECT_EQ(Bytes(db.Directory() + "Leute.cin", 0, 8), std::string("\x07Ix5.ind", 8));
  EXPECT_EQ(Bytes(db.Directory() + "Leute.cin", 13, 8), std::string("\x07Ix6.ind", 8));
  // The two system indexes and six user indexes fill slots 0 to 7. Slot 7 is Ix6, so the names
  // from the side file are joined to those from the data file in their old order.
  EXPECT_EQ(table->GetLastIndexNo(), 7);
  EXPECT_EQ(table->GetIndex(7)->IndexName, "Ix6.ind");
}

}  // namespace
