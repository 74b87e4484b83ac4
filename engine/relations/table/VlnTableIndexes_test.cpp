// The engine table's index slots, index-name list and full-text list: which
// index gets which slot and name, what the list holds, creating, dropping,
// renaming and regenerating indexes through the table, another session's new
// index, and the table's side of full-text indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/FakeFulltextIndex.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "platform/hvOSFile.h"

namespace {

using Names = std::vector<std::string>;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// An unused slot below the last one shows up as "<empty>", so a hole left by a deletion fails the
// comparison instead of silently shifting the names behind it.
Names SlotNames(TVlnTable& table) {
  Names names;
  for (int slot = 0; slot <= table.GetLastIndexNo(); ++slot) {
    TVlnIndexFile* index = table.GetIndex(slot);
    names.push_back(index ? index->IndexName : "<empty>");
  }
  return names;
}

// One part of an index key. The defaulted comparison lets a whole vector of parts be compared in
// one EXPECT_EQ, where column, length and type must all match.
struct Entry {
  uint16_t column;
  uint16_t length;
  uint8_t type;
  bool operator==(const Entry&) const = default;
};

// The parts end at the first entry with column 0, or at kVlnKeyDescriptorEntries when the
// descriptor is full. The bound is tested before Column(e), so a full descriptor is not read past
// its end.
std::vector<Entry> Parts(TVlnIndexFile& index) {
  std::vector<Entry> parts;
  const TVlnKeyDescriptor& d = index.Descriptor();
  for (int e = 0; e < kVlnKeyDescriptorEntries && d.Column(e) != 0; ++e) {
    parts.push_back({d.Column(e), d.Length(e), d.Type(e)});
  }
  return parts;
}

// The record numbers of an index in key order.
std::vector<int32_t> IndexOrder(TVlnTable& table, int slot) {
  std::vector<int32_t> order;
  TVlnIndexFile* index = table.GetIndex(slot);
  // {-1} is no possible record order, so a missing slot or an index that does not open cannot be
  // mistaken for an empty index.
  if (!index || !table.EnsureIndexOpen(slot, false)) return {-1};
  std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()));
  // Any status other than 0 ends the walk, the end of the index and a failed step alike. A walk
  // that breaks off therefore shows up as a list that is too short.
  for (int st = table.IndexFirst(slot, key.data()); st == 0; st = table.IndexNext(slot, key.data())) {
    // The walk hands back the record number as the first four bytes of the key buffer.
    order.push_back(ThvMemory::ReadInteger(key.data(), 0));
  }
  return order;
}

// Collects the slots reported through IndexChanged, in the order of the calls. The other callbacks
// are neutral: AllowIndexDrop leaves its flag as it came and HoldsRecordLock denies holding a
// lock, so listening does not influence what the table does.
class IndexListener : public IRelationListener {
 public:
  std::string GetName() override { return "test"; }
  void RecordRenumbered(int32_t, int32_t) override {}
  void RecordModified(int32_t) override {}
  void RecordsChanged() override {}
  void AllRecordsDeleted() override {}
  void AllowIndexDrop(int, bool&) override {}
  void IndexChanged(int slot) override { changed.push_back(slot); }
  bool HoldsRecordLock(int32_t) override { return false; }
  std::vector<int> changed;
};

// Columns are counted from 1, so Id is 1, Name 2 and Notiz 3. At level 5 the auto-number and the
// table key take slots 0 (sys_Inr) and 1 (sys_Id), which is why the first user index in these
// tests is expected at slot 2.
TestTableSpec NamesSpec() {
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}, {"Notiz", kTypeMemo}};
  spec.tableKey = {"Name"};
  return spec;
}

// Orders with a user index on the name, holding Bert (1) and Anna (2).
std::unique_ptr<TVlnTable> OrdersByName(TableTestDatabase& db) {
  TestTableSpec spec = NamesSpec();
  spec.indexes = {{"ByName", u"Name"}};
  auto table = db.CreateAndOpen("Orders", spec);
  // Bert goes in before Anna so that record order (1, 2) and name order (2, 1) differ; a test can
  // then tell from the walk which index it went through. The null return makes the caller's
  // ASSERT_TRUE stop there.
  if (table && (AppendNamed(*table, "Bert") != 1 || AppendNamed(*table, "Anna") != 2)) {
    ADD_FAILURE() << db.Services().GetErrorText();
    return nullptr;
  }
  return table;
}

// --- slot assignment --------------------------------------------------------------------

TEST(VlnTableIndexSlots, KeysSystemIndexesLinksAndForeignKeysInThatOrder) {
  TableTestDatabase db;
  TVlnNamedDefs foreignKeys;
  foreignKeys.Add(TVlnForeignKeyDef::CreateFromLists("Herkunft", "Ort", "Orte", "Nr", 0, 0));
  TestTableSpec spec;
  // Lager carries kFlagUnindexedLink and gets no index. The link indexes thus number on without a
  // gap: sys_In1 is for column 3 (Kunde) and sys_In2 for column 5 (Ort).
  spec.columns = {{"ID", kTypeRecordId, 1},
                  {"Name", kTypeString, 20},
                  {"Kunde", kTypeLink, 0, 0, u"Kunden"},
                  {"Lager", kTypeLink, 0, kFlagUnindexedLink, u"Lager"},
                  {"Ort", kTypeLink, 0, 0, u"Orte"}};
  spec.keys = {{"", "ID", true}, {"", "Name", false}};
  spec.tableKey = {"Name"};
  // The spec holds just a pointer, so the definitions have to live until CreateTable has run.
  spec.foreignKeys = &foreignKeys;
  spec.uniqueTableKey = true;
  ASSERT_EQ(db.CreateTable("Orders", spec), 0) << db.Services().GetErrorText();
  // The directory listing is in name order, not in slot order; the slots are checked separately
  // after the open.
  EXPECT_EQ(db.DirectoryFiles(), (Names{"Orders!sys_FKHerkunft.ind", "Orders!sys_Id.ind", "Orders!sys_In1.ind",
                                        "Orders!sys_In2.ind", "Orders!sys_Primary.ind", "Orders!sys_Unique1.ind",
                                        "Orders.dat"}));
  auto table = db.NewTable("Orders");
  table->CreationState = 1;
  table->SetFlags(15);
  ASSERT_EQ(table->Open(1), 0) << db.Services().GetErrorText();
  EXPECT_EQ(SlotNames(*table),
            (Names{"sys_Primary", "sys_Unique1", "sys_Id", "sys_In1", "sys_In2", "sys_FKHerkunft"}));
  EXPECT_EQ(table->PrimarySlot, 0);
  EXPECT_EQ(table->InrSlot, 0);  // the primary index starts with the auto-number
  EXPECT_EQ(table->IdSlot, 2);
  EXPECT_EQ(Parts(*table->GetIndex(0)), (std::vector<Entry>{{1, 4, kTypeRecordId}}));
  // The string part is 21 long for a column declared with 20, one more than the declared size.
  EXPECT_EQ(Parts(*table->GetIndex(1)), (std::vector<Entry>{{2, 21, kTypeString}}));
  EXPECT_EQ(Parts(*table->GetIndex(2)), (std::vector<Entry>{{2, 21, kTypeString}}));
  EXPECT_EQ(Parts(*table->GetIndex(3)), (std::vector<Entry>{{3, 4, kTypeLink}}));
  EXPECT_EQ(Parts(*table->GetIndex(4)), (std::vector<Entry>{{5, 4, kTypeLink}}));
  // Column 5 is indexed twice, as a link (sys_In2) and as the foreign key Herkunft. Neither index
  // stands in for the other.
  EXPECT_EQ(Parts(*table->GetIndex(5)), (std::vector<Entry>{{5, 4, kTypeLink}}));
  // sys_Id is among the unique ones because the spec sets uniqueTableKey. It has the same single
  // part as sys_Unique1, yet both indexes exist.
  for (int slot : {0, 1, 2}) {
    ASSERT_TRUE(table->EnsureIndexOpen(slot, false));
    EXPECT_TRUE(VlnIndexIsUnique(*table->GetIndex(slot))) << slot;
  }
  for (int slot : {3, 4, 5}) {
    ASSERT_TRUE(table->EnsureIndexOpen(slot, false));
    EXPECT_FALSE(VlnIndexIsUnique(*table->GetIndex(slot))) << slot;
  }
  // Only sys_Id of the system indexes is listed in the data file.
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"sys_Id"}));
  EXPECT_TRUE(table->HasPrimaryKey());
  auto primary = table->GetPrimaryKeyDef();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->Name(), "sys_Primary");
  EXPECT_EQ(primary->Kind(), 1);
  EXPECT_EQ(primary->GetFieldText(), "${ID}");
}

// One kind of table and the system slots it should get. A slot of 255 in the last three fields
// means the table has none of that kind. For level 5 with an auto-number, slots leaves out the
// link index, which the loop adds; the lower levels spell it out.
struct SlotCase {
  const char* what;
  int16_t level;
  std::vector<TestKey> keys;
  std::vector<std::string> tableKey;
  bool autoNumber;
  Names slots;
  uint8_t inr, id, primary;
};

TEST(VlnTableIndexSlots, SystemSlotsForEachKindOfTable) {
  // The slot numbers may coincide. A primary key on the auto-number serves as inr slot too, so no
  // sys_Inr is made, and without a table key the id slot falls back to the inr slot: "primary key
  // on the auto-number" gives 0, 0, 0. With Name as primary key instead, sys_Inr and sys_Id are
  // separate and the result is 1, 2, 0. Without an auto-number both are 255, even though a table
  // key is set.
  const std::vector<SlotCase> cases = {
      {"auto-number only", 5, {}, {}, true, {"sys_Inr"}, 0, 0, 255},
      {"auto-number and table key", 5, {}, {"Name"}, true, {"sys_Inr", "sys_Id"}, 0, 1, 255},
      {"primary key on another column", 5, {{"", "Name", true}}, {"Name"}, true,
       {"sys_Primary", "sys_Inr", "sys_Id"}, 1, 2, 0},
      {"primary key on the auto-number", 5, {{"", "Id", true}}, {}, true, {"sys_Primary"}, 0, 0, 0},
      {"named keys", 5, {{"PK", "Id", true}, {"UK", "Name,Ort", false}}, {}, true, {"PK", "UK"}, 0, 0, 0},
      {"no auto-number", 5, {{"", "Name", true}}, {"Name"}, false, {"sys_Primary"}, 255, 255, 0},
      {"level 4", 4, {{"", "Name", true}}, {"Ort"}, true, {"sys_Primary", "sys_Inr", "sys_Id", "sys_In1"}, 1, 2, 0},
      {"level 3", 3, {}, {"Name"}, true, {"Orders.inr", "Orders.id", "Orders.in1"}, 0, 1, 255},
      {"level 2", 2, {}, {"Name"}, true, {"Orders.inr", "Orders.id", "Orders.in1"}, 0, 1, 255},
      {"level 1", 1, {}, {}, true, {"Orders.inr", "Orders.in1"}, 0, 0, 255},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.what);
    TableTestDatabase db;
    TestTableSpec spec;
    spec.level = c.level;
    if (c.autoNumber) spec.columns.push_back({"Id", kTypeRecordId, 1});
    spec.columns.push_back({"Name", kTypeString, 20});
    spec.columns.push_back({"Ort", kTypeString, 20});
    // Of these cases, just "no auto-number" goes without the link column, so its expected list is
    // sys_Primary alone.
    if (c.level < 5 || c.autoNumber) spec.columns.push_back({"Kunde", kTypeLink, 0, 0, u"Kunden"});
    spec.keys = c.keys;
    spec.tableKey = c.tableKey;
    auto table = db.CreateAndOpen("Orders", spec);
    ASSERT_TRUE(table);
    Names expected = c.slots;
    if (c.level == 5 && c.autoNumber) expected.push_back("sys_In1");
    EXPECT_EQ(SlotNames(*table), expected);
    EXPECT_EQ(table->InrSlot, c.inr);
    EXPECT_EQ(table->IdSlot, c.id);
    EXPECT_EQ(table->PrimarySlot, c.primary);
    // HasPrimaryKey has to agree with the slot: 255 and no primary key are the same statement.
    EXPECT_EQ(table->HasPrimaryKey(), c.primary != 255);
  }
}

// --- the index-name list --------------------------------------------------------------------

TEST(VlnTableIndexList, UserAndTemporaryIndexesAreListedAndReopened) {
  TableTestDatabase db;
  auto table = OrdersByName(db);
  ASSERT_TRUE(table);
  // A temporary index for an order nobody made an index for.
  TVlnKeyDescriptor byId;
  // Descending on column 1 is an order that sys_Inr, which runs 1, 2, does not offer.
  // FindOrCreateIndex therefore finds nothing suitable and has to build slot 3.
  byId.SetEntry(0, 1 | kVlnKeyDescending, 4, kTypeRecordId);
  const int temp = table->FindOrCreateIndex(byId, true, true);
  ASSERT_EQ(temp, 3) << db.Services().GetErrorText();
  EXPECT_EQ(SlotNames(*table), (Names{"sys_Inr", "sys_Id", "ByName", "tmp001"}));
  // The temporary index is the session's own: not in the shared list.
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"sys_Id", "ByName"}));
  // Index names are looked up without regard to case. The two names after it stand for built-in
  // orders that have no slot, and an unknown name gives -6.
  EXPECT_EQ(table->OrderNoByName("byname"), 2);
  EXPECT_EQ(table->OrderNoByName("Nummer"), kVlnOrderRecordNo);
  EXPECT_EQ(table->OrderNoByName("Markierung"), kVlnOrderMark);
  EXPECT_EQ(table->OrderNoByName("Keiner"), -6);
  EXPECT_FALSE(table->HasPrimaryKey());
  EXPECT_EQ(table->GetPrimaryKeyDef(), nullptr);

  // The close drops the temporary index; the next open finds the others.
  ASSERT_EQ(db.Reopen(*table, 0), 0);
  EXPECT_FALSE(Exists(db.Directory() + "Orders!tmp001.ind"));
  EXPECT_EQ(SlotNames(*table), (Names{"sys_Inr", "sys_Id", "ByName"}));
  // The walks tell the slots apart: ByName and the table key yield Anna (2) before Bert (1), while
  // sys_Inr yields the record numbers in ascending order.
  EXPECT_EQ(IndexOrder(*table, 2), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(IndexOrder(*table, table->IdSlot), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(IndexOrder(*table, table->InrSlot), (std::vector<int32_t>{1, 2}));
}

TEST(VlnTableIndexList, AnIndexAnotherSessionCreatedIsPublishedAndPickedUp) {
  TableTestDatabase db;
  // A second session on the same directory, with its own services and its own table objects, so
  // whatever it changes reaches the first one through the files alone.
  TableTestDatabase other(db, 2);
  auto mine = db.CreateAndOpen("Orders", NamesSpec());
  ASSERT_TRUE(mine);
  ASSERT_EQ(AppendNamed(*mine, "Bert"), 1);
  ASSERT_EQ(AppendNamed(*mine, "Anna"), 2);
  // Lock-file locks are given back lazily (by the session's unlock thread).
  mine->SyncFileLock();
  auto theirs = other.OpenTable("Orders");
  ASSERT_TRUE(theirs);
  ASSERT_EQ(theirs->CreateIndex("ByName", u"Name", nullptr, 0, false), 2) << other.Services().GetErrorText();
  theirs->SyncFileLock();

  // The index count is read between EnterHeader and LeaveHeader, and the two calls have to be
  // paired. The count is already 2 here while this session's last slot is still 1: publishing a
  // new index does not by itself open it elsewhere.
  mine->LockFile()->EnterHeader();
  EXPECT_EQ(mine->LockFile()->IndexCount(), 2);  // sys_Id and ByName
  mine->LockFile()->LeaveHeader();
  EXPECT_EQ(mine->GetLastIndexNo(), 1);
  // LoadIndexList comes first because it refreshes the names from the file; ReloadIndexList then
  // opens slots for names that have none yet. Without the first call, the second would work from
  // the old list.
  ASSERT_EQ(mine->DataFile()->LoadIndexList(), 0);
  mine->ReloadIndexList();
  EXPECT_EQ(SlotNames(*mine), (Names{"sys_Inr", "sys_Id", "ByName"}));
  EXPECT_EQ(IndexOrder(*mine, 2), (std::vector<int32_t>{2, 1}));
  // Reloading again opens nothing twice.
  mine->ReloadIndexList();
  EXPECT_EQ(mine->GetLastIndexNo(), 2);
}

TEST(VlnTableIndexList, AReadOnlyTableDoesNotPublish) {
  TableTestDatabase db;
  auto table = db.CreateAndOpen("Orders", NamesSpec());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->CreateIndex("ByName", u"Name", nullptr, 0, false), 2);
  ASSERT_EQ(db.Reopen(*table, 0), 0);
  // Emptying the list in memory makes a wrong publish visible: it would write the empty list to
  // the file, and the load below would bring back no names. Getting both names back shows that
  // PublishIndexList left the file alone.
  table->DataFile()->IndexNames().clear();
  table->PublishIndexList();
  ASSERT_EQ(table->DataFile()->LoadIndexList(), 0);
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"sys_Id", "ByName"}));
}

// --- creating, dropping, renaming, regenerating ---------------------------------------------------

TEST(VlnTableIndexes, IndexNamesByLevelAndTheNamesNobodyMayUse) {
  struct Case {
    int16_t level;
    const char* name;
    int16_t status;  // 0: a slot
    const char* created;
  };
  // At level 5 the file name is the table name, "!" and the index name, and names beginning with
  // sys_ or tmp are refused. At level 3 the file carries the index name alone, and the names with
  // an extension tried here are refused. At level 1 the file name is cut to eight characters, so
  // LangerName becomes LangerNa.ind.
  const std::vector<Case> cases = {
      {5, "ByName", 0, "Orders!ByName.ind"},
      {5, "sys_Mine", -176, nullptr},
      {5, "sys_In3", -176, nullptr},
      {5, "tmp001", -176, nullptr},
      {3, "ByName", 0, "ByName.ind"},
      {3, "ByName.idx", -176, nullptr},
      {3, "Orders.inr", -176, nullptr},
      {1, "LangerName", 0, "LangerNa.ind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + c.name);
    TableTestDatabase db;
    TestTableSpec spec = NamesSpec();
    spec.level = c.level;
    auto table = db.CreateAndOpen("Orders", spec);
    ASSERT_TRUE(table);
    const int16_t result = table->CreateIndex(c.name, u"Name", nullptr, 0, false);
    if (c.status == 0) {
      // CreateIndex returns the new slot, which is the last one because a new index is put at the
      // end.
      EXPECT_EQ(result, table->GetLastIndexNo()) << db.Services().GetErrorText();
      EXPECT_TRUE(Exists(db.Directory() + c.created));
    } else {
      // A refusal is reported twice, as the return value and in the services, and the table keeps
      // its two system slots, the last being 1.
      EXPECT_EQ(result, c.status);
      EXPECT_EQ(db.Services().ErrorNumber(), c.status);
      EXPECT_EQ(table->GetLastIndexNo(), 1);
    }
  }
}

TEST(VlnTableIndexes, CreatingAnIndexNeedsTheRightToChangeIndexes) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Orders", NamesSpec()), 0);
  // Every right but the one to change indexes is asked for here, so the -149 is about that missing
  // right. The file check makes sure the refusal comes before anything is created.
  auto table = db.OpenTable("Orders", kOpenInsert | kOpenModify | kOpenDelete);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->CreateIndex("ByName", u"Name", nullptr, 0, false), -149);
  EXPECT_FALSE(Exists(db.Directory() + "Orders!ByName.ind"));
}

TEST(VlnTableIndexes, DeletingASlotMovesTheSlotsAboveDown) {
  TableTestDatabase db;
  TestTableSpec spec;
  spec.columns = {{"Name", kTypeString, 20}, {"Ort", kTypeString, 20}};
  // All five indexes have the same key, so name and position are what tells them apart.
  for (const char* name : {"I0", "I1", "I2", "I3", "I4"}) spec.indexes.push_back({name, u"Name"});
  auto table = db.CreateAndOpen("Orders", spec);
  ASSERT_TRUE(table);
  IndexListener listener;
  table->AddListener(&listener);
  // The pointer is kept to show that the deletion moves the open index object itself from slot 3
  // to slot 2, rather than opening the file anew.
  TVlnIndexFile* third = table->GetIndex(3);
  EXPECT_EQ(table->DeleteIndex(2), 0) << db.Services().GetErrorText();
  EXPECT_EQ(SlotNames(*table), (Names{"I0", "I1", "I3", "I4"}));
  EXPECT_EQ(table->GetIndex(2), third);
  EXPECT_EQ(table->GetIndex(4), nullptr);
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"I0", "I1", "I3", "I4"}));
  EXPECT_FALSE(Exists(db.Directory() + "Orders!I2.ind"));
  // The listener hears of the deleted slot once. It gets no separate calls for I3 and I4, although
  // they moved from 3 and 4 to 2 and 3, so a listener that remembers slot numbers has to adjust
  // the higher ones itself.
  EXPECT_EQ(listener.changed, (std::vector<int>{2}));
  // The listener lives on this stack frame, and the table keeps a pointer to it, so it is taken
  // out before the table goes on being used.
  table->RemoveListener(&listener);
  ASSERT_EQ(db.Reopen(*table, 15), 0);
  EXPECT_EQ(SlotNames(*table), (Names{"I0", "I1", "I3", "I4"}));
}

// Dropping an index writes (its file goes, the data file's index list is
// rewritten) and follows the write lock's rules: while a flush is still
// failing nothing goes on top of the pages that could not be written, so
// the drop is refused with the index whole; inside a transaction the lock
// is kept to the transaction's end, as after any other change.
TEST(VlnTableIndexes, DeletingAnIndexTakesTheWriteLockAndItsRules) {
  TableTestDatabase db;
  auto table = OrdersByName(db);
  ASSERT_TRUE(table);
  const std::string file = db.Directory() + "Orders!ByName.ind";
  ASSERT_TRUE(Exists(file));
  {
    // Holding the write lock by hand keeps the appended pages waiting until the Flush below. The
    // memo of 3,000 characters makes sure that there is something to write to the .mmo file.
    ASSERT_EQ(table->WriteLock(), 0);
    ASSERT_GT(AppendNamed(*table, "Carl", std::string(3000, 'm')), 0);
    // From the first write to the .mmo file on, each one fails with EIO until the block ends. The
    // fault has to last beyond the Flush, because DeleteIndex tries to write the same waiting
    // pages again and must meet the error too.
    FileFaultInjector fault({ThvFileChange::Write}, ".mmo", 1, EIO, FileFaultInjector::kFromThenOn);
    ASSERT_EQ(table->Flush(), -vleWriteError);
    ASSERT_TRUE(fault.Fired());
    table->ReleaseWriteLock();
    table->SyncFileLock();
    EXPECT_EQ(table->DeleteIndex(2), -vleWriteError) << "an index was dropped over pages that could not be written";
    EXPECT_EQ(SlotNames(*table), (Names{"sys_Inr", "sys_Id", "ByName"}));
    EXPECT_TRUE(Exists(file));
  }
  // With the injector gone, the same pages can be written. The failed flush did not drop them, and
  // the table has to be clean again before the drop is tried for real.
  ASSERT_EQ(table->Flush(), 0);

  db.Services().SetSessionFlags(kVlnTransactionFlag);
  ASSERT_EQ(table->DeleteIndex(2), 0) << db.Services().GetErrorText();
  EXPECT_GT(table->GetWriteLockDepth(), 0) << "the transaction gave its lock up before its end";
  EXPECT_FALSE(Exists(file));
  // The journal is ended before the session flag is cleared, and the lock that the transaction
  // kept is then released down to depth 0, since nothing else here gives it back.
  ASSERT_EQ(table->EndJournal(), 0);
  db.Services().SetSessionFlags(0);
  while (table->GetWriteLockDepth() > 0) table->ReleaseWriteLock();
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"sys_Id"}));
  ASSERT_EQ(db.Reopen(*table, 15), 0);
  EXPECT_EQ(SlotNames(*table), (Names{"sys_Inr", "sys_Id"}));
  EXPECT_TRUE(IntegrityProblems(*table).empty());
}

TEST(VlnTableIndexes, SystemIndexesCannotBeDeleted) {
  TableTestDatabase db;
  auto table = db.CreateAndOpen("Orders", NamesSpec());
  ASSERT_TRUE(table);
  // The table is open with the right to change indexes, so the refusal comes from the index being
  // a system one. The message names the index, not the table.
  EXPECT_EQ(table->DeleteIndex(table->InrSlot), -vleNoPermission);
  EXPECT_EQ(db.Services().GetErrorText(), VlnErrorText(vleNoPermission, "sys_Inr"));
  EXPECT_EQ(SlotNames(*table), (Names{"sys_Inr", "sys_Id"}));
}

TEST(VlnTableIndexes, RenamingAnIndexRenamesItsFileAndTheList) {
  TableTestDatabase db;
  auto table = OrdersByName(db);
  ASSERT_TRUE(table);
  // Unlike CreateIndex, a rename returns 0 rather than the slot. The index stays in slot 2 and is
  // still usable there without a reopen.
  EXPECT_EQ(table->RenameIndex(2, "NachName"), 0);
  EXPECT_EQ(table->GetIndex(2)->IndexName, "NachName");
  EXPECT_FALSE(Exists(db.Directory() + "Orders!ByName.ind"));
  EXPECT_TRUE(Exists(db.Directory() + "Orders!NachName.ind"));
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"sys_Id", "NachName"}));
  EXPECT_EQ(IndexOrder(*table, 2), (std::vector<int32_t>{2, 1}));
  // A name whose file cannot be made.
  EXPECT_EQ(table->RenameIndex(2, "kein/Verzeichnis/Name"), -3);
  ASSERT_EQ(db.Reopen(*table, 0), 0);
  EXPECT_EQ(SlotNames(*table), (Names{"sys_Inr", "sys_Id", "NachName"}));
  EXPECT_EQ(IndexOrder(*table, 2), (std::vector<int32_t>{2, 1}));
}

// Notes, for the files of one folder, whether an index file was written
// while the journal held entries not yet put on disk.
class JournalBeforeIndexOrder : public ThvFileChangeHook {
 public:
  // There is one global hook. The destructor sets it to null and does not restore an earlier one,
  // so two of these must not overlap; copying is deleted because a copy's destructor would unhook
  // the original.
  JournalBeforeIndexOrder() { hvSetFileChangeHook(this); }
  ~JournalBeforeIndexOrder() override { hvSetFileChangeHook(nullptr); }
  JournalBeforeIndexOrder(const JournalBeforeIndexOrder&) = delete;
  JournalBeforeIndexOrder& operator=(const JournalBeforeIndexOrder&) = delete;

  // Called ahead of each file change; files are told apart by their ending alone. A journal write
  // sets the flag and a journal sync clears it, so the sequence write .tra, write .ind counts as
  // ahead of the journal, while write .tra, sync .tra, write .ind does not. The 0 returned lets
  // the change go on.
  int Before(const ThvFileChangeEvent& event) override {
    const bool journal = event.path.ends_with(".tra");
    const bool index = event.path.ends_with(".ind");
    if (event.kind == ThvFileChange::Write && journal) journalUnsynced = true;
    if (event.kind == ThvFileChange::Sync && journal) journalUnsynced = false;
    if (event.kind == ThvFileChange::Write && index) {
      ++indexWrites;
      if (journalUnsynced) ++indexWritesAheadOfJournal;
    }
    return 0;
  }

  bool journalUnsynced = false;
  int indexWrites = 0;
  int indexWritesAheadOfJournal = 0;
};

// Renaming an index inside a transaction writes its waiting pages first:
// only after the journal entries that undo them are on disk, as every other
// flush of the transaction, so that a power loss right after never leaves
// keys of records the journal no longer knows of.
TEST(VlnTableIndexes, RenamingAnIndexInsideATransactionWritesItsPagesOnlyBehindTheJournal) {
  TableTestDatabase db;
  auto table = OrdersByName(db);
  ASSERT_TRUE(table);
  db.Services().SetSessionFlags(kVlnTransactionFlag);
  for (const char* name : {"Carl", "Dora", "Emil"}) ASSERT_GT(AppendNamed(*table, name), 0);
  {
    // The hook is set after the appends and removed before the rollback, so the counts cover the
    // rename alone.
    JournalBeforeIndexOrder order;
    ASSERT_EQ(table->RenameIndex(2, "NachName"), 0);
    // Without this check the next one would also pass if the rename wrote no index page at all.
    EXPECT_GT(order.indexWrites, 0);
    EXPECT_EQ(order.indexWritesAheadOfJournal, 0);
  }
  // The rollback takes back the three appended records and their keys but not the rename: the
  // index keeps the name NachName and holds records 2 and 1 again.
  ASSERT_EQ(table->RollbackJournal(), 0);
  db.Services().SetSessionFlags(0);
  while (table->GetWriteLockDepth() > 0) table->ReleaseWriteLock();
  EXPECT_EQ(table->GetIndex(2)->IndexName, "NachName");
  EXPECT_EQ(IndexOrder(*table, 2), (std::vector<int32_t>{2, 1}));
  EXPECT_TRUE(IntegrityProblems(*table).empty());
}

// A build reads the records in runs of many at a time: every record of
// every run must reach the index with its own number, the ones that cross
// a page and a run's end too, each decrypted on its own, and a key that is
// no plain copy (level 3) still built from the record.  The order is
// checked against the values sorted by a std::stable_sort.
TEST(VlnTableIndexes, ABuildPutsEveryRecordOfItsRunsInKeyOrder) {
  struct BuildCase {
    const char* what;
    int16_t level;
    TVlnEncryptionMethod method;
  };
  const BuildCase cases[] = {
      {"level 5, clear", 5, temNone},
      {"level 5, Blowfish", 5, temBlowfish},
      {"level 5, Rijndael", 5, temRijndael},
      {"level 4, scrambler", 4, temFastEncrypt},
      {"level 3, keys built, not copied", 3, temNone},
  };
  // Records of 251 bytes and more: a page's end falls inside records, and
  // 1,000 of them take several runs.
  const int records = 1000;
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    TableTestDatabase db;
    TestTableSpec spec;
    spec.columns = {{"Name", kTypeString, 250}};
    spec.level = c.level;
    spec.method = c.method;
    if (c.method != temNone) spec.password = u"Geheim";
    auto table = db.CreateAndOpen("Orders", spec);
    ASSERT_TRUE(table) << db.Services().GetErrorText();
    std::vector<std::pair<std::string, int32_t>> expected;
    for (int32_t n = 1; n <= records; ++n) {
      char name[16];
      // 7919 and 600 share no factor, so the first 600 records get 600 different names in
      // scattered order and the remaining 400 repeat the first 400. Record 1 gives 7919 % 600 =
      // 119, "K00119", and record 601 gives the same name. The zero padding makes text order equal
      // to number order.
      std::snprintf(name, sizeof name, "K%05d", static_cast<int>((n * 7919) % 600));
      ASSERT_EQ(AppendNamed(*table, name), n) << db.Services().GetErrorText();
      expected.emplace_back(name, n);
    }
    // Stability matters for the repeated names: records with equal keys are expected in ascending
    // record number, so 1 comes before 601.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int32_t> order;
    for (const auto& e : expected) order.push_back(e.second);
    // This table has neither auto-number nor keys, hence no system indexes, and the new index gets
    // slot 0.
    ASSERT_EQ(table->CreateIndex("ByName", u"Name", nullptr, 0, false), 0) << db.Services().GetErrorText();
    const int slot = table->FindIndexByName("ByName");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(IndexOrder(*table, slot), order);
    EXPECT_TRUE(IntegrityProblems(*table).empty());
  }
}

TEST(VlnTableIndexes, RebuildingRegeneratesEverySlotFromTheRecords) {
  TableTestDatabase db;
  TestTableSpec spec = NamesSpec();
  // The minus sign asks for descending order. With Carla, Anna and Bert as records 1 to 3, this
  // index must yield 1, 3, 2, and sys_Id on the same column 2, 3, 1.
  spec.indexes = {{"ByName", u"-Name"}};
  auto table = db.CreateAndOpen("Orders", spec);
  ASSERT_TRUE(table);
  for (const char* name : {"Carla", "Anna", "Bert"}) ASSERT_GT(AppendNamed(*table, name), 0);
  std::vector<std::pair<int32_t, int32_t>> progress;
  EXPECT_EQ(table->RebuildIndexes([&](int32_t done, int32_t total) { progress.emplace_back(done, total); }), 0);
  EXPECT_EQ(IndexOrder(*table, table->InrSlot), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(IndexOrder(*table, table->IdSlot), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(IndexOrder(*table, 2), (std::vector<int32_t>{1, 3, 2}));
  ASSERT_FALSE(progress.empty());
  // The last report has to have done equal to total, so that a progress display ends at its full
  // length.
  EXPECT_EQ(progress.back(), std::make_pair(6, 6));
  for (int slot = 0; slot <= 2; ++slot) EXPECT_EQ(VlnIndexEntryCount(*table->GetIndex(slot)), 3) << slot;

  // Without the right to change indexes nothing is regenerated.
  ASSERT_EQ(db.Reopen(*table, kOpenInsert), 0);
  progress.clear();
  // The missing right is no error here: the status is 0 as after a real rebuild, and the absence
  // of any progress call is what shows that nothing was done.
  EXPECT_EQ(table->RebuildIndexes([&](int32_t done, int32_t total) { progress.emplace_back(done, total); }), 0);
  EXPECT_TRUE(progress.empty());
}

TEST(VlnTableIndexes, OnlySysInrAndSysIdCanBeResetWithARecordNumberPart) {
  TableTestDatabase db;
  auto table = OrdersByName(db);
  ASSERT_TRUE(table);
  // Slot 2 is a user index and slot 7 does not exist; both are turned down with the same positive
  // 13, so a caller that tests for negative values alone would miss it.
  EXPECT_EQ(table->ResetSystemIndex(2, false), 13);
  EXPECT_EQ(table->ResetSystemIndex(7, false), 13);
  EXPECT_EQ(table->ResetSystemIndex(table->InrSlot, false), 0) << db.Services().GetErrorText();
  EXPECT_EQ(Parts(*table->GetIndex(table->InrSlot)),
            (std::vector<Entry>{{1, 4, kTypeRecordId}, {2, 4, kKeyTypeLinkedRecord}}));
}

// --- full-text indexes ------------------------------------------------------------------------

class VlnTableFulltext : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFakeFulltextIndexes();
    VlnCreateRelationList();
    // The lookup reads dictionary at the time of the call, so Worte counts as not open (0) until
    // the hook below has opened it, and as slot 1 from then on. The handle built from that slot is
    // the one the hook registers it under.
    db.Services().SetTableLookup([this](const std::string& name) { return dictionary && name == "Worte" ? 1 : 0; },
                                 [](int slot) { return TRelationList::MakeHandle(1, slot); });
    ASSERT_EQ(db.CreateTable("Worte", {{"Wort", kTypeString, 40}}), 0);
    TestTableSpec spec = NamesSpec();
    spec.indexes = {{"ByName", u"Name"}};
    table = db.CreateAndOpen("Orders", spec);
    ASSERT_TRUE(table);
    for (const char* name : {"Anna", "Bert", "Carla"}) ASSERT_GT(AppendNamed(*table, name, "Memo"), 0);
    // Plays the program's part of opening a table by name and logs each request. Names other than
    // Worte give 0, which the test of failed adds relies on. Worte is put into the relation list
    // before 1 is returned, because the caller then looks for it there.
    table->OpenTableHook = [this](const std::string& name, int32_t, uint16_t flags, bool, bool) {
      opened.push_back(std::make_pair(name, flags));
      if (name != "Worte") return 0;
      dictionary = db.OpenTable(name, 15);
      VlnRelationList()->Put(TRelationList::MakeHandle(1, 1), dictionary.get());
      return 1;
    };
  }
  void TearDown() override {
    // The order matters: the relation list holds a plain pointer to the dictionary, so the entry
    // goes first. The table goes before the dictionary that its full-text indexes use, and the
    // implementation is unregistered once no index is left.
    VlnRelationList()->Remove(TRelationList::MakeHandle(1, 1));
    table.reset();
    dictionary.reset();
    UnregisterFulltextIndexes();
  }
  // n counts from 1 and must name an existing index, as the result is dereferenced unchecked. The
  // cast to a reference throws if the index is not the fake.
  FakeFulltextIndex& Fake(int n) { return dynamic_cast<FakeFulltextIndex&>(*table->GetFulltextIndex(n)); }

  // Declared first and so destroyed last, after both tables that work with its services.
  TableTestDatabase db;
  std::unique_ptr<TVlnTable> table;
  std::unique_ptr<TVlnTable> dictionary;
  std::vector<std::pair<std::string, uint16_t>> opened;
};

TEST_F(VlnTableFulltext, AddingAnIndexBuildsItAndListsItForEveryone) {
  std::vector<std::pair<int32_t, int32_t>> progress;
  const int16_t entry =
      table->AddFulltextIndex("Volltext", "Name, Notiz", [&](int32_t d, int32_t t) { progress.emplace_back(d, t); },
                              "Worte");
  ASSERT_EQ(entry, 1) << db.Services().GetErrorText();
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, uint16_t>>{{"Worte", 0xF8FF}}));
  EXPECT_TRUE(Exists(db.Directory() + "Orders!Volltext.ift"));
  EXPECT_EQ(table->GetFulltextIndexCount(), 1);
  FakeFulltextIndex& index = Fake(1);
  EXPECT_EQ(index.FileName(), db.Directory() + "Orders!Volltext.ift");
  // The blank after the comma in "Name, Notiz" is skipped, and the names become the column numbers
  // 2 and 3.
  EXPECT_EQ(index.Columns(), (std::vector<int16_t>{2, 3}));
  EXPECT_EQ(index.DictionaryName(), "Worte");
  EXPECT_EQ(index.blockSize, 4096);
  EXPECT_EQ(index.level, 5);
  // All three records have been fed in: the highest number and the mark both stand at 3, and every
  // record has delivered words. Progress runs from 0 of 3 to 3 of 3, so it is also reported before
  // the first record.
  EXPECT_EQ(index.highest, 3);
  EXPECT_EQ(index.markedAt, 3);
  for (int32_t r = 1; r <= 3; ++r) EXPECT_GT(index.words[r], 0) << r;
  EXPECT_EQ(progress.front(), std::make_pair(0, 3));
  EXPECT_EQ(progress.back(), std::make_pair(3, 3));
  // Full-text indexes share the list with the ordinary ones; the .ift ending is what sets them
  // apart there.
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"sys_Id", "ByName", "Volltext.ift"}));
  // Entries count from 1, so 0 means not found. ByName exists, but as an ordinary index, and is
  // therefore not found here.
  EXPECT_EQ(table->FindFulltextIndex("VOLLTEXT"), 1);
  EXPECT_EQ(table->FindFulltextIndex("ByName"), 0);

  TVlnFulltextResult result("r", u"anna", 3);
  EXPECT_EQ(table->FulltextSearch("Volltext", u"anna", result, 1, 0), 0);
  EXPECT_TRUE(result.Contains(1) && result.Contains(3));
  // An empty name is accepted and uses the table's full-text index.
  EXPECT_EQ(table->FulltextSearch("", u"anna", result, 1, 0), 0);

  // The next open finds the index in the list and reads its columns back.
  ASSERT_EQ(db.Reopen(*table, 0), 0);
  ASSERT_EQ(table->GetFulltextIndexCount(), 1);
  // Opening the table just enters the index; its file is opened on demand by
  // EnsureFulltextIndexOpen. As the table was reopened with flags 0, the index is opened
  // read-only.
  EXPECT_FALSE(table->GetFulltextIndex(1)->IsOpen());
  EXPECT_TRUE(table->EnsureFulltextIndexOpen(1));
  EXPECT_EQ(table->GetFulltextIndex(1)->ColumnListText(), "Name,Notiz");
  EXPECT_TRUE(Fake(1).readOnly);
}

TEST_F(VlnTableFulltext, AFailedAddLeavesNoEntryAndNoFile) {
  ASSERT_EQ(table->CreateFulltextIndex("Volltext", "Name", nullptr, "Worte"), 0);
  // The argument is the part of the error message that names the culprit: the full path for an
  // existing file, otherwise the index, table or column name. A taken name is refused even when
  // the other index is an ordinary one, as ByName shows.
  const struct {
    const char* name;
    const char* columns;
    const char* dictionary;
    int16_t status;
    std::string argument;
  } cases[] = {
      {"Volltext", "Name", "Worte", -vleIndexFileExists, db.Directory() + "Orders!Volltext.ift"},
      {"ByName", "Name", "Worte", -23, "ByName"},
      {"Neu", "Name", "Fehlt", -vleTableNotFound, "Fehlt"},
      {"Neu", "Name,Nix", "Worte", -vleNotAField, "Nix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.columns);
    EXPECT_EQ(table->AddFulltextIndex(c.name, c.columns, nullptr, c.dictionary), c.status);
    // Statuses are negative while VlnErrorText takes the positive number, hence the sign change.
    EXPECT_EQ(db.Services().GetErrorText(), VlnErrorText(-c.status, c.argument));
    EXPECT_EQ(table->GetFulltextIndexCount(), 1);
    EXPECT_FALSE(Exists(db.Directory() + "Orders!Neu.ift"));
    // Each way of failing has to give back the write lock it may have taken; a depth above 0 would
    // keep other sessions out.
    EXPECT_EQ(table->GetWriteLockDepth(), 0);
  }
  EXPECT_EQ(table->CreateFulltextIndex("Neu", "Nix", nullptr, "Worte"), -18);
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"sys_Id", "ByName", "Volltext.ift"}));
}

TEST_F(VlnTableFulltext, DeletingAnIndexTakesItsFileAndEntry) {
  ASSERT_EQ(table->AddFulltextIndex("Eins", "Name", nullptr, "Worte"), 1);
  ASSERT_EQ(table->AddFulltextIndex("Zwei", "Notiz", nullptr, "Worte"), 2);
  EXPECT_EQ(table->DeleteFulltextIndex(1), 0);
  EXPECT_FALSE(Exists(db.Directory() + "Orders!Eins.ift"));
  ASSERT_EQ(table->GetFulltextIndexCount(), 1);
  // Entries close up after a deletion: Zwei moves from 2 to 1, so a number kept from before the
  // deletion is no longer valid.
  EXPECT_EQ(table->GetFulltextIndex(1)->Name(), "Zwei");
  EXPECT_EQ(table->DataFile()->IndexNames(), (Names{"sys_Id", "ByName", "Zwei.ift"}));
  EXPECT_EQ(table->DeleteFulltextIndex(5), -vleIndexMissing);
}

TEST_F(VlnTableFulltext, SearchingWithoutAnIndex) {
  TVlnFulltextResult result("r", u"x", 3);
  EXPECT_EQ(table->FulltextSearch("", u"x", result, 1, 0), -vleIndexMissing);
  // With no name given there is nothing to quote, so the message carries a placeholder. Once a
  // name is given, that name is quoted, and the search does not fall back on Eins although it is
  // the one index there is.
  EXPECT_EQ(db.Services().GetErrorText(), VlnErrorText(vleIndexMissing, "<full-text index>"));
  ASSERT_EQ(table->AddFulltextIndex("Eins", "Name", nullptr, "Worte"), 1);
  EXPECT_EQ(table->FulltextSearch("Zwei", u"x", result, 1, 0), -vleIndexMissing);
  EXPECT_EQ(db.Services().GetErrorText(), VlnErrorText(vleIndexMissing, "Zwei"));
}

TEST_F(VlnTableFulltext, WithoutAnImplementationATableWithFulltextOpensOnlyForReading) {
  ASSERT_EQ(table->AddFulltextIndex("Eins", "Name", nullptr, "Worte"), 1);
  // The table lets go of its full-text index before the implementation is unregistered. TearDown
  // unregisters a second time, so that call has to bear being repeated.
  table->CloseAndRelease();
  UnregisterFulltextIndexes();
  EXPECT_EQ(db.Reopen(*table, 15), -vleNotSupported);
  // The refused open must also leave no Orders.net behind.
  EXPECT_FALSE(Exists(db.Directory() + "Orders.net"));
  ASSERT_EQ(db.Reopen(*table, 0), 0) << db.Services().GetErrorText();
  // Without an implementation the listed index gets no entry, so the count is 0 although its name
  // was added to the list before. The records themselves remain readable.
  EXPECT_EQ(table->GetFulltextIndexCount(), 0);
  EXPECT_EQ(table->GetRecordCount(), 3);
}

}  // namespace
