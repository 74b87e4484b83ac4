// Record operations of the engine table: appends, modifies and deletes with
// their memo and blob chains, index keys, listeners and change log, the
// tests that refuse a record before anything is written, auto-numbers,
// emptying, calculated columns and check rules, and a differential run of
// random operations against an in-memory model.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/FakeCalculations.h"
#include "engine/relations/testsupport/FakeFulltextIndex.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/session/testsupport/StubSolver.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvMemory.h"

namespace {

// --- the table most tests use -------------------------------------------------------------

enum Column : int { cId = 1, cName, cAmount, cNotes, cPicture, cWide };

// An auto-number as primary key (sys_Primary, also sys_Inr), a unique name
// (and table key: sys_Id), an amount indexed with duplicates, and one column
// of each chain kind.
TestTableSpec OrdersSpec() {
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1},   {"Name", kTypeString, 20}, {"Amount", kTypeLongInt},
                  {"Notes", kTypeMemo},       {"Picture", kTypeBlob},    {"Wide", kTypeWideMemo}};
  spec.keys = {{"", "Id", true}, {"", "Name", false}};
  spec.tableKey = {"Name"};
  spec.indexes = {{"ByAmount", u"Amount"}};
  return spec;
}

struct Row {
  int32_t id = 0;
  std::string name;
  int32_t amount = 0;
  std::string notes;  // line ends as CR LF, as memos read back
  std::string picture;
  std::u16string wide;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{" << r.id << " " << r.name << " " << r.amount << " notes " << r.notes.size() << " picture "
             << r.picture.size() << " wide " << r.wide.size() << "}";
}

class RecordingListener : public IRelationListener {
 public:
  std::string GetName() override { return "recorder"; }
  void RecordRenumbered(int32_t a, int32_t b) override {
    events.push_back("renumbered " + std::to_string(a) + " " + std::to_string(b));
  }
  void RecordModified(int32_t n) override {
    events.push_back("modified " + std::to_string(n));
    if (onChange) onChange();
  }
  void RecordsChanged() override {
    events.push_back("changed");
    if (onChange) onChange();
  }
  void AllRecordsDeleted() override { events.push_back("all deleted"); }
  void AllowIndexDrop(int, bool&) override {}
  void IndexChanged(int) override {}
  bool HoldsRecordLock(int32_t n) override { return n == heldRecord; }

  std::vector<std::string> events;
  int32_t heldRecord = 0;
  std::function<void()> onChange;
};

// Every block of a block file is on the free list or in exactly one of the
// chains: nothing leaked, nothing shared, nothing freed twice.
void ExpectBlocksAccountedFor(TVlnBlockedBinaryFile& file, const std::vector<int32_t>& chains) {
  const int32_t count = file.BlockCount();
  std::vector<int> owner(static_cast<size_t>(count) + 1, 0);
  std::vector<uint8_t> block(static_cast<size_t>(file.BlockSize()));
  auto take = [&](int32_t b, int who) {
    if (b < 1 || b > count) {
      ADD_FAILURE() << "block " << b << " outside 1.." << count;
      return false;
    }
    if (owner[static_cast<size_t>(b)] != 0) {
      ADD_FAILURE() << "block " << b << " belongs to " << owner[static_cast<size_t>(b)] << " and " << who;
      return false;
    }
    owner[static_cast<size_t>(b)] = who;
    return file.ReadBlock(b, block.data()) == 0;
  };
  for (int32_t b = file.FreeListHead(); b >= 1 && b <= count;) {
    if (!take(b, -1)) return;
    b = ThvMemory::ReadInteger(block.data(), 0) & TVlnBlockedBinaryFile::kLinkMask;
  }
  int who = 0;
  for (int32_t first : chains) {
    ++who;
    for (int32_t b = first;;) {
      if (!take(b, who)) return;
      const int32_t link = ThvMemory::ReadInteger(block.data(), 0);
      if (link == -1) break;
      b = link & TVlnBlockedBinaryFile::kLinkMask;
    }
  }
  EXPECT_EQ(std::count(owner.begin() + 1, owner.end(), 0), 0) << "blocks neither free nor in a chain";
}

class TableRecords : public ::testing::Test {
 protected:
  explicit TableRecords(bool singleFile = false)
      : owned_(TableTestDatabase::New(singleFile)), db(*owned_) {}

  void SetUp() override { Open(OrdersSpec()); }
  void TearDown() override {
    if (t) t->RemoveListener(&listener);
  }

  void Open(const TestTableSpec& spec, const std::string& name = "Orders") {
    t = db.CreateAndOpen(name, spec);
    ASSERT_TRUE(t);
    t->AddListener(&listener);
  }

  std::vector<uint8_t> Read(int32_t n) {
    std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
    EXPECT_EQ(t->ReadRecord(n, record.data()), 0) << n;
    return record;
  }

  void Fill(uint8_t* record, const Row& r) {
    t->PutStringOf(record, cName, r.name, false);
    t->PutIntegerOf(record, cAmount, r.amount, false);
  }

  static TVlnBlobDataList Pending(const Row& r, bool notes = true, bool picture = true, bool wide = true) {
    TVlnBlobDataList pending;
    if (notes) pending.push_back({cNotes, r.notes, {}});
    if (picture) pending.push_back({cPicture, r.picture, {}});
    if (wide) pending.push_back({cWide, {}, r.wide});
    return pending;
  }

  // Draws the auto-number into r.id.
  int32_t Append(Row& r) {
    std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
    EXPECT_EQ(t->InitRecord(record.data()), 0);
    Fill(record.data(), r);
    TVlnBlobDataList pending = Pending(r);
    const int32_t n = t->AppendRecord(record.data(), &pending);
    if (n > 0) t->GetIdValue(record.data(), r.id);
    return n;
  }

  int16_t Modify(int32_t n, const Row& r, bool notes = true, bool picture = true, bool wide = true) {
    std::vector<uint8_t> old = Read(n);
    std::vector<uint8_t> changed = old;
    Fill(changed.data(), r);
    TVlnBlobDataList pending = Pending(r, notes, picture, wide);
    return t->ModifyRecord(changed.data(), old.data(), &pending, n);
  }

  int16_t Delete(int32_t n) {
    std::vector<uint8_t> record = Read(n);
    return t->DeleteRecord(record.data(), n);
  }

  Row RowOf(int32_t n) {
    std::vector<uint8_t> record = Read(n);
    Row r;
    t->GetIdValue(record.data(), r.id);
    t->GetStringOf(record.data(), cName, r.name);
    t->GetIntegerOf(record.data(), cAmount, r.amount);
    EXPECT_EQ(t->ReadMemo(record.data(), cNotes, r.notes, -1, false), 0);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(t->ReadBlobOf(record.data(), cPicture, bytes), 0);
    r.picture.assign(bytes.begin(), bytes.end());
    EXPECT_EQ(t->ReadWideMemo(record.data(), cWide, r.wide), 0);
    return r;
  }

  // Every index holds exactly one entry per record, and that entry is the
  // key the record has.
  void ExpectIndexesAgree() {
    const int32_t count = t->GetRecordCount();
    for (int slot = t->GetFirstIndexNo(); slot <= t->GetLastIndexNo(); ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      TVlnIndexFile* index = t->GetIndex(slot);
      ASSERT_TRUE(index);
      ASSERT_TRUE(t->EnsureIndexOpen(slot, false));
      std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()));
      std::vector<uint8_t> expected(key.size());
      std::vector<int32_t> seen;
      for (int st = VlnIndexFirst(*index, key.data()); st == 0; st = VlnIndexSeekNext(*index, key.data())) {
        const int32_t n = ThvMemory::ReadInteger(key.data(), 0);
        seen.push_back(n);
        if (n < 1 || n > count) continue;
        t->BuildKey(Read(n).data(), index->Descriptor(), n, expected.data());
        EXPECT_EQ(key, expected) << "record " << n;
      }
      std::sort(seen.begin(), seen.end());
      std::vector<int32_t> all(static_cast<size_t>(count));
      for (int32_t n = 1; n <= count; ++n) all[static_cast<size_t>(n - 1)] = n;
      EXPECT_EQ(seen, all);
      EXPECT_EQ(VlnIndexEntryCount(*index), count);
    }
  }

  void ExpectChainsAccountedFor() {
    std::vector<int32_t> memos, blobs;
    for (int32_t n = 1; n <= t->GetRecordCount(); ++n) {
      std::vector<uint8_t> record = Read(n);
      int32_t ref = 0;
      t->GetBlockRef(record.data(), cNotes, ref);
      if (ref) memos.push_back(ref);
      for (int column : {cPicture, cWide}) {
        t->GetBlockRef(record.data(), column, ref);
        if (ref) blobs.push_back(ref);
      }
    }
    {
      SCOPED_TRACE("memo file");
      ExpectBlocksAccountedFor(*t->MemoFile(), memos);
    }
    SCOPED_TRACE("blob file");
    ExpectBlocksAccountedFor(*t->BlobFile(), blobs);
  }

  void ExpectTable(const std::vector<Row>& model) {
    ASSERT_EQ(t->GetRecordCount(), static_cast<int32_t>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(RowOf(static_cast<int32_t>(i + 1)), model[i]) << i + 1;
    ExpectIndexesAgree();
    ExpectChainsAccountedFor();
  }

  // The bytes of every table file but the lock file and change log, after a
  // flush.
  std::map<std::string, std::string> FileBytes() {
    EXPECT_EQ(t->Flush(), 0);
    std::map<std::string, std::string> bytes;
    for (const std::string& name : db.DirectoryFiles()) {
      const std::string ext = name.substr(name.rfind('.'));
      if (ext == ".net" || ext == ".mov") continue;
      bytes[name] = ReadTestFile(db.Directory() + name);
    }
    return bytes;
  }

  std::vector<Row> Sample(int count) {
    std::vector<Row> rows;
    for (int i = 1; i <= count; ++i) {
      Row r;
      r.name = "Name" + std::to_string(i);
      r.amount = i % 3;
      r.notes = "Notiz " + std::to_string(i) + "\r\nzweite Zeile " + std::string(static_cast<size_t>(i * 100), 'm');
      r.picture = std::string("\x42\x4D") + std::string(static_cast<size_t>(i * 700), static_cast<char>(i));
      r.wide = u"Breit \u20AC " + std::u16string(static_cast<size_t>(i * 50), u'w');
      EXPECT_EQ(Append(r), i);
      rows.push_back(r);
    }
    return rows;
  }

  void RunRandomOperations(int operations);

  std::unique_ptr<TableTestDatabase> owned_;
  TableTestDatabase& db;
  std::unique_ptr<TVlnTable> t;
  RecordingListener listener;
};

// The same in a single-file database.
class TableRecordsSingleFile : public TableRecords {
 protected:
  TableRecordsSingleFile() : TableRecords(true) {}
};

// --- append, modify, delete -------------------------------------------------------------

TEST_F(TableRecords, AppendsTakeTheNextNumbersAndKeepTheirContents) {
  std::vector<Row> rows = Sample(3);
  EXPECT_EQ((std::vector<int32_t>{rows[0].id, rows[1].id, rows[2].id}), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(listener.events, (std::vector<std::string>{"changed", "changed", "changed"}));
  ExpectTable(rows);
  // And after the files were closed.
  ASSERT_EQ(db.Reopen(*t, 15), 0);
  ExpectTable(rows);
}

TEST_F(TableRecords, ModifyReplacesOnlyThePendingContents) {
  std::vector<Row> rows = Sample(2);
  Row changed = rows[1];
  changed.amount = 7;
  changed.notes = "neu";
  changed.picture = "\x01\x02\x03";
  changed.wide = u"anders";
  listener.events.clear();
  // Only the memo is handed in: the picture and the wide memo stay.
  ASSERT_EQ(Modify(2, changed, true, false, false), 0);
  rows[1].amount = 7;
  rows[1].notes = "neu";
  EXPECT_EQ(listener.events, (std::vector<std::string>{"modified 2"}));
  ExpectTable(rows);
  ASSERT_EQ(Modify(2, changed), 0);
  rows[1] = changed;
  ExpectTable(rows);
}

TEST_F(TableRecords, ReplacedChainsAreReusedInsteadOfGrowingTheFiles) {
  Row r;
  r.name = "Lang";
  r.notes = std::string(2000, 'x');
  r.picture = std::string(5000, 'p');
  ASSERT_EQ(Append(r), 1);
  // A replacement needs the new chain beside the old one once; after that the
  // files stay as they are.
  ASSERT_EQ(Modify(1, r), 0);
  const int32_t memoBlocks = t->MemoFile()->BlockCount(), blobBlocks = t->BlobFile()->BlockCount();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Modify(1, r), 0);
  EXPECT_EQ(t->MemoFile()->BlockCount(), memoBlocks);
  EXPECT_EQ(t->BlobFile()->BlockCount(), blobBlocks);
  // A deleted record's chains serve the next one.
  ASSERT_EQ(Delete(1), 0);
  Row next = r;
  next.name = "Neu";
  ASSERT_EQ(Append(next), 1);
  EXPECT_EQ(t->MemoFile()->BlockCount(), memoBlocks);
  EXPECT_EQ(t->BlobFile()->BlockCount(), blobBlocks);
  ExpectTable({next});
}

TEST_F(TableRecords, DeleteFillsTheGapWithTheLastRecord) {
  struct Case {
    int32_t deleted;
    std::vector<int> order;  // sample rows (1-based) in record order afterwards
  };
  const std::vector<Case> cases = {{1, {5, 2, 3, 4}}, {3, {1, 2, 5, 4}}, {5, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("delete " + std::to_string(c.deleted));
    t->RemoveListener(&listener);
    Open(OrdersSpec(), "Del" + std::to_string(c.deleted));
    std::vector<Row> rows = Sample(5);
    listener.events.clear();
    ASSERT_EQ(Delete(c.deleted), 0);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"renumbered " + std::to_string(c.deleted) + " 5"}));
    std::vector<Row> expected;
    for (int i : c.order) expected.push_back(rows[static_cast<size_t>(i - 1)]);
    ExpectTable(expected);
  }
}

// A delete removes the keys the records were given under the caret option
// that stands now, for the record that goes and for the last one that
// fills its gap: the option changes between fills of the emptied table, so
// that a way of making keys kept from before the change misses the entries.
TEST_F(TableRecords, DeletesFindTheKeysMadeUnderTheCaretOptionThatStandsNow) {
  TVlnServices* services = t->Services();
  ASSERT_TRUE(services);
  const int32_t timeout = services->LockTimeout();
  const uint8_t lockOption = services->LockOption();
  for (const uint8_t caret : {0, 1, 0}) {
    SCOPED_TRACE("caret option " + std::to_string(caret));
    services->SetLockTimeout(timeout, lockOption, caret);
    ASSERT_EQ(t->DeleteAllRecords(), 0);
    std::vector<Row> model;
    for (int i = 1; i <= 12; ++i) {
      // The parts around the caret sort the other way round once swapped.
      Row r;
      r.name = std::string(1, static_cast<char>('a' + i)) + "^" + std::string(1, static_cast<char>('z' - i));
      r.amount = i % 4;
      ASSERT_EQ(Append(r), i);
      model.push_back(r);
    }
    // The last record itself, then gaps the last record fills.
    for (const int32_t n : {12, 3, 1, 5}) {
      ASSERT_EQ(Delete(n), 0) << n;
      model[static_cast<size_t>(n - 1)] = model.back();
      model.pop_back();
    }
    ExpectTable(model);
  }
  services->SetLockTimeout(timeout, lockOption, 0);
}

TEST_F(TableRecords, DeletesAreRefusedForNumbersOutsideTheRecordsAndForHeldRecords) {
  std::vector<Row> rows = Sample(3);
  std::vector<uint8_t> record = Read(1);
  db.Services().ClearError();
  EXPECT_EQ(t->DeleteRecord(record.data(), 4), -vleRecordNotFound);
  EXPECT_EQ(t->DeleteRecord(record.data(), 0), -vleRecordNotFound);
  // Another accessor of this process edits record 2.
  listener.heldRecord = 2;
  record = Read(2);
  EXPECT_EQ(t->DeleteRecord(record.data(), 2), -vleRecordInEdit);
  EXPECT_EQ(db.Services().ErrorNumber(), -vleRecordInEdit);
  EXPECT_EQ(t->GetWriteLockDepth(), 0);
  listener.heldRecord = 0;
  ExpectTable(rows);
}

TEST_F(TableRecords, OtherSessionsReadTheRenumberingFromTheChangeLog) {
  std::vector<Row> rows = Sample(5);
  // Locks are given back lazily; here the sessions let go of theirs as the
  // unlock thread would.
  t->SyncFileLock();
  TableTestDatabase second(db, 2);
  auto theirs = second.OpenTable("Orders");
  ASSERT_TRUE(theirs);
  RecordingListener their;
  theirs->AddListener(&their);
  theirs->SyncFileLock();
  ASSERT_EQ(Delete(2), 0);
  ASSERT_EQ(Delete(4), 0);
  t->SyncFileLock();
  EXPECT_EQ(theirs->CheckForeignChanges(), 1);
  const std::vector<std::string> renumbered = {"renumbered 2 5", "renumbered 4 4"};
  std::vector<std::string> seen;
  for (const std::string& e : their.events) {
    if (e.rfind("renumbered", 0) == 0) seen.push_back(e);
  }
  EXPECT_EQ(seen, renumbered);
  EXPECT_EQ(theirs->GetRecordCount(), 3);
  theirs->RemoveListener(&their);
  theirs->SyncFileLock();
}

TEST_F(TableRecords, ModifyNeedsTheRightAndAnExistingRecord) {
  std::vector<Row> rows = Sample(2);
  ASSERT_EQ(db.Reopen(*t, kOpenInsert | kOpenDelete), 0);
  std::vector<uint8_t> record = Read(1);
  const uint8_t level = t->LockFileLevel();
  EXPECT_EQ(t->ModifyRecord(record.data(), record.data(), nullptr, 1), -160);
  EXPECT_EQ(db.Services().ErrorNumber(), -160);
  // Refused before any lock was asked for.
  EXPECT_EQ(t->LockFileLevel(), level);
  ASSERT_EQ(db.Reopen(*t, 15), 0);
  EXPECT_EQ(t->ModifyRecord(record.data(), record.data(), nullptr, 3), -vleRecordNotFound);
  ExpectTable(rows);
}

// --- tests before anything is written ------------------------------------------------------

// The unique check finds an equal key wherever the index holds it: at
// either edge of a leaf, in an inner node, in a tree that split just
// before.  Ascending names make every check look past the last key while
// the leaves split one after another; names put into the gaps afterwards,
// highest first, split leaves in the middle.  An empty name is a value
// like any other: a second one is refused, as is a NULL after a NULL.
TEST_F(TableRecords, UniqueKeysAreFoundAtLeafEdgesAndAfterSplits) {
  auto name = [](int i) {
    std::string digits = std::to_string(i);
    return "K" + std::string(6 - digits.size(), '0') + digits;
  };
  auto add = [&](const std::string& text) {
    Row r;
    r.name = text;
    return Append(r);
  };
  const int kRows = 1200;
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(add(name(2 * i)), i + 1) << i;
  TVlnIndexFile* byName = t->GetIndex(t->FindIndexByDefinition(u"Name"));
  ASSERT_TRUE(byName);
  EXPECT_GE(byName->Tree().Height(), 2) << "leaves split";
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(add(name(2 * i)), -vleNotUnique) << name(2 * i);
  for (int i = kRows - 1; i >= 0; --i) ASSERT_GT(add(name(2 * i + 1)), 0) << name(2 * i + 1);
  for (int i = 0; i < 2 * kRows; ++i) ASSERT_EQ(add(name(i)), -vleNotUnique) << name(i);
  EXPECT_EQ(add("A"), 2 * kRows + 1) << "below every name";
  EXPECT_EQ(add("Z"), 2 * kRows + 2) << "above every name";
  EXPECT_EQ(add("A"), -vleNotUnique);
  EXPECT_EQ(add("Z"), -vleNotUnique);

  EXPECT_EQ(add(""), 2 * kRows + 3);
  EXPECT_EQ(add(""), -vleNotUnique);
  std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
  ASSERT_EQ(t->InitRecord(record.data()), 0);
  t->PutStringOf(record.data(), cName, "", true);
  EXPECT_EQ(t->AppendRecord(record.data(), nullptr), -vleNotUnique) << "NULL after the empty name";
  EXPECT_EQ(t->GetRecordCount(), 2 * kRows + 3);
  ExpectIndexesAgree();
}

// Appends in random order, a fair share of them repeating a name already
// taken (as typed, or in the other case, which the collation holds equal):
// each repeat is refused with the unique error and leaves nothing behind,
// every other append lands, and in the end every index holds each record's
// key once, the names index in the order of the names.
TEST_F(TableRecords, RandomAppendsWithRepeatedNamesKeepEveryIndexSound) {
  std::mt19937 random(0x5EC0A11u);
  std::map<std::string, int32_t> taken;  // upper-cased name, its record
  auto draw = [&] {
    std::string text = "N";
    for (int i = 0; i < 5; ++i) text += static_cast<char>('A' + random() % 6);
    if (random() % 3 == 0) std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c | 32; });
    return text;
  };
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    Row r;
    r.name = draw();
    r.amount = static_cast<int32_t>(random() % 1000);
    std::string upper = r.name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c & ~32; });
    const int32_t before = t->GetRecordCount();
    const int32_t n = Append(r);
    if (taken.count(upper)) {
      ASSERT_EQ(n, -vleNotUnique) << r.name;
      ASSERT_EQ(t->GetRecordCount(), before);
      ++refused;
    } else {
      ASSERT_EQ(n, before + 1) << r.name;
      taken[upper] = n;
    }
  }
  EXPECT_GT(refused, 300);
  ExpectIndexesAgree();
  // The names index walks the names in order (upper-case letters: the
  // order of their bytes), each with its own record.
  TVlnIndexFile* byName = t->GetIndex(t->FindIndexByDefinition(u"Name"));
  ASSERT_TRUE(byName);
  std::vector<uint8_t> key(static_cast<size_t>(byName->KeyLength()));
  auto expected = taken.begin();
  for (int st = VlnIndexFirst(*byName, key.data()); st == 0; st = VlnIndexSeekNext(*byName, key.data())) {
    ASSERT_NE(expected, taken.end());
    EXPECT_EQ(ThvMemory::ReadInteger(key.data(), 0), expected->second) << expected->first;
    ++expected;
  }
  EXPECT_EQ(expected, taken.end());
}

TEST_F(TableRecords, AUniqueKeyIsRefusedBeforeAnythingIsWritten) {
  std::vector<Row> rows = Sample(3);
  struct Case {
    const char* what;
    bool drawsNumber;
    std::function<int32_t()> run;
  };
  const std::vector<Case> cases = {
      {"append", true, [&] {
         Row r = rows[0];
         r.notes = std::string(3000, 'n');
         r.picture = std::string(3000, 'p');
         return Append(r);
       }},
      {"modify", false, [&] {
         Row r = rows[0];
         r.notes = std::string(3000, 'n');
         return Modify(2, r);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, std::string> before = FileBytes();
    const int32_t counter = t->GetNextAutoIncValue();
    db.Services().ClearError();
    EXPECT_EQ(c.run(), -vleNotUnique);
    EXPECT_EQ(db.Services().ErrorNumber(), -vleNotUnique);
    EXPECT_NE(db.Services().GetErrorText().find("Name"), std::string::npos) << db.Services().GetErrorText();
    // The append drew its auto-number before: the accessor gives it back.
    if (c.drawsNumber) {
      EXPECT_EQ(t->ReturnAutoIncValue(t->GetNextAutoIncValue() - 1), 0);
    }
    EXPECT_EQ(t->GetNextAutoIncValue(), counter);
    EXPECT_EQ(FileBytes(), before);
  }
  ExpectTable(rows);
  // The record's own key does not count against it.
  Row same = rows[1];
  same.amount = 99;
  EXPECT_EQ(Modify(2, same), 0);
}

// An index opens at its first use: a change that finds its indexes closed
// opens them for its unique check and for its keys rather than stepping
// over them.
TEST_F(TableRecords, AChangeOpensClosedIndexesForItsUniqueCheckAndItsKeys) {
  std::vector<Row> rows = Sample(3);
  auto closeIndexes = [&] {
    ASSERT_EQ(t->Flush(), 0);
    t->EnterSection();
    for (int slot = t->GetFirstIndexNo(); slot <= t->GetLastIndexNo(); ++slot) {
      TVlnIndexFile* index = t->GetIndex(slot);
      if (index && index->IsOpen()) {
        EXPECT_EQ(VlnIndexClose(*index), 0) << slot;
      }
    }
    t->LeaveSection();
  };
  closeIndexes();
  Row clash = rows[1];
  clash.name = rows[0].name;
  EXPECT_EQ(Modify(2, clash), -vleNotUnique);
  ExpectTable(rows);
  closeIndexes();
  rows[1].name = "Renamed";
  rows[1].amount = 7;
  EXPECT_EQ(Modify(2, rows[1]), 0);
  ExpectTable(rows);
}

// A change inside a write lock the table holds already (a statement's
// lock around its rows) takes no lock of its own: it must still move every
// key it changes, refuse a clash, tell the listeners, grow the change stamp
// that result rows are checked by, and leave the lock as it found it.
TEST_F(TableRecords, ChangesInsideAHeldWriteLockDoAllThatAChangeAloneDoes) {
  std::vector<Row> rows = Sample(3);
  for (int held : {0, 1, 2}) {
    SCOPED_TRACE("write locks held around the changes: " + std::to_string(held));
    for (int i = 0; i < held; ++i) ASSERT_EQ(t->WriteLock(), 0);
    listener.events.clear();
    uint64_t stamp = t->ChangeStamp();
    rows[1].amount += 5;  // the index with duplicates
    EXPECT_EQ(Modify(2, rows[1]), 0) << db.Services().GetErrorText();
    EXPECT_GT(t->ChangeStamp(), stamp);
    stamp = t->ChangeStamp();
    rows[2].name = "Umbenannt " + std::to_string(held);  // the unique one
    EXPECT_EQ(Modify(3, rows[2]), 0) << db.Services().GetErrorText();
    EXPECT_GT(t->ChangeStamp(), stamp);
    Row clash = rows[0];
    clash.name = rows[2].name;
    clash.amount = 77;
    EXPECT_EQ(Modify(1, clash), -vleNotUnique);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"modified 2", "modified 3"}));
    EXPECT_EQ(t->GetWriteLockDepth(), held);
    for (int i = 0; i < held; ++i) t->ReleaseWriteLock();
    ExpectTable(rows);
  }
  ASSERT_EQ(db.Reopen(*t, 15), 0);
  ExpectTable(rows);
}

// The cache asks for a spill while changes fill it with dirty pages; outside
// a transaction the end of the operation makes it, inside a held lock as
// beside the operation's own one, instead of leaving the request to the
// statement's end.
TEST_F(TableRecords, AChangeInsideAHeldWriteLockSpillsWhenTheCacheAsks) {
  std::vector<Row> rows = Sample(2);
  // A limit of 32 KiB for the test's time (a process without a session's
  // share has none, and a cache without a limit never asks).
  struct SmallCache {
    int64_t added = 32 - VlnPageManager().CacheLimit() / 1024;
    SmallCache() { VlnPageManager().AddCacheLimit(added); }
    ~SmallCache() { VlnPageManager().SubtractCacheLimit(added); }
  } small;
  ASSERT_EQ(VlnPageManager().CacheLimit(), 32 * 1024);
  bool asked = false;
  listener.onChange = [&] { asked = asked || VlnPageManager().SpillWanted(); };
  ASSERT_EQ(t->WriteLock(), 0);
  for (int i = 0; i < 40 && !HasFailure(); ++i) {
    Row& r = rows[static_cast<size_t>(i % 2)];
    r.notes = std::string(static_cast<size_t>(48 * 1024), static_cast<char>('a' + i % 26));
    ASSERT_EQ(Modify(i % 2 + 1, r, true, false, false), 0) << db.Services().GetErrorText();
    EXPECT_FALSE(VlnPageManager().SpillWanted()) << "change " << i;
  }
  t->ReleaseWriteLock();
  listener.onChange = nullptr;
  EXPECT_TRUE(asked) << "the cache never asked: the case shows nothing";
  ExpectTable(rows);
}

TEST_F(TableRecords, IntegrityRulesRefuseBeforeAnythingIsWritten) {
  std::vector<Row> rows = Sample(2);
  const std::map<std::string, std::string> before = FileBytes();
  std::vector<std::string> calls;
  t->UpdateIntegrityHook = [&](TVlnRelation*, const uint8_t*, bool phase, const uint8_t*) -> int16_t {
    calls.push_back(phase ? "update before" : "update after");
    return phase ? -180 : 0;
  };
  t->DeleteIntegrityHook = [&](TVlnRelation*, int32_t, bool phase, const uint8_t*) -> int16_t {
    calls.push_back(phase ? "delete before" : "delete after");
    return phase ? -180 : 0;
  };
  Row r = rows[0];
  r.notes = "nie geschrieben";
  EXPECT_EQ(Modify(1, r), -180);
  EXPECT_EQ(Delete(2), -180);
  EXPECT_EQ(calls, (std::vector<std::string>{"update before", "delete before"}));
  EXPECT_EQ(FileBytes(), before);
  // Both phases run around a change that is let through.
  calls.clear();
  t->UpdateIntegrityHook = [&](TVlnRelation*, const uint8_t*, bool phase, const uint8_t*) -> int16_t {
    calls.push_back(phase ? "update before" : "update after");
    return 0;
  };
  t->DeleteIntegrityHook = [&](TVlnRelation*, int32_t, bool phase, const uint8_t*) -> int16_t {
    calls.push_back(phase ? "delete before" : "delete after");
    return phase ? 0 : -180;  // a failure after the delete that did not undo it
  };
  EXPECT_EQ(Modify(1, r), 0);
  EXPECT_EQ(Delete(2), -180) << "the failure is reported; the delete stands";
  EXPECT_EQ(calls, (std::vector<std::string>{"update before", "update after", "delete before", "delete after"}));
  rows[0] = r;
  rows.pop_back();
  t->UpdateIntegrityHook = nullptr;
  t->DeleteIntegrityHook = nullptr;
  ExpectTable(rows);
}

TEST_F(TableRecords, APartWrittenChangeLeavesNoChainBehind) {
  std::vector<Row> rows = Sample(2);
  ASSERT_EQ(t->Flush(), 0);
  t->RemoveListener(&listener);
  t->CloseAndRelease();
  // Without its blob file the table opens only tolerantly: the memo of a
  // change can be written, its blob cannot.
  ASSERT_TRUE(std::filesystem::remove(db.Directory() + "Orders.blb"));
  t = db.OpenTable("Orders", 15, 1);
  ASSERT_TRUE(t);
  Row r = rows[0];
  r.notes = std::string(1000, 'z');
  EXPECT_EQ(Modify(1, r), -vleBlobOpen);
  Row fresh;
  fresh.name = "Neu";
  fresh.notes = std::string(1000, 'y');
  EXPECT_EQ(Append(fresh), -vleBlobOpen);
  EXPECT_EQ(t->GetRecordCount(), 2);
  // The memo chains written first were taken back: every block is free or
  // a stored record's.
  std::vector<int32_t> memos;
  for (int32_t n = 1; n <= 2; ++n) {
    std::vector<uint8_t> record = Read(n);
    int32_t ref = 0;
    t->GetBlockRef(record.data(), cNotes, ref);
    memos.push_back(ref);
    std::string notes;
    EXPECT_EQ(t->ReadMemo(record.data(), cNotes, notes, -1, false), 0);
    EXPECT_EQ(notes, rows[static_cast<size_t>(n - 1)].notes);
  }
  ExpectBlocksAccountedFor(*t->MemoFile(), memos);
  ExpectIndexesAgree();
}

// --- transactions ---------------------------------------------------------------------------

TEST_F(TableRecords, TheJournalHoldsEachEntryBeforeItsChangeIsSeen) {
  std::vector<Row> rows = Sample(3);
  db.Services().SetSessionFlags(kVlnTransactionFlag);
  std::vector<int64_t> sizes;
  listener.onChange = [&] {
    TVlnRedoLog* journal = t->Journal();
    // Its end, entries held back for the next flush included: they reach
    // the file before any page they protect.
    sizes.push_back(journal ? journal->Position() : -1);
  };
  Row r;
  r.name = "Neu";
  r.notes = "im Journal";
  ASSERT_EQ(Append(r), 4);
  ASSERT_EQ(Modify(1, r, true, false, false), -vleNotUnique);
  Row changed = rows[0];
  changed.notes = "geändert";
  ASSERT_EQ(Modify(1, changed), 0);
  ASSERT_EQ(Delete(2), 0);
  listener.onChange = nullptr;
  ASSERT_EQ(sizes.size(), 2u);
  // Start mark 8 bytes; an append entry 9 bytes.
  EXPECT_GT(sizes[0], 8);
  EXPECT_GT(sizes[1], sizes[0]);
  EXPECT_EQ(t->RollbackJournal(), 0);
  db.Services().SetSessionFlags(0);
  while (t->GetWriteLockDepth() > 0) t->ReleaseWriteLock();
  ExpectTable(rows);
}

TEST_F(TableRecords, EmptyingIsRefusedInsideATransaction) {
  std::vector<Row> rows = Sample(2);
  db.Services().SetSessionFlags(kVlnTransactionFlag);
  EXPECT_EQ(t->DeleteAllRecords(), -vleTransactionRunning);
  db.Services().SetSessionFlags(0);
  ExpectTable(rows);
}

// --- emptying -----------------------------------------------------------------------------------

TEST_F(TableRecords, DeleteAllEmptiesRecordsChainsIndexesAndCounter) {
  for (uint16_t flags : {uint16_t{15}, uint16_t{kOpenInsert | kOpenModify | kOpenDelete}}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(db.Reopen(*t, flags), 0);
    Sample(3);
    listener.events.clear();
    EXPECT_EQ(t->DeleteAllRecords(), 0);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"all deleted"}));
    EXPECT_EQ(t->GetRecordCount(), 0);
    EXPECT_EQ(t->GetNextAutoIncValue(), 1);
    EXPECT_EQ(t->MemoFile()->BlockCount(), 0);
    EXPECT_EQ(t->BlobFile()->BlockCount(), 0);
    ExpectIndexesAgree();
    // The table takes the same records again.
    ASSERT_EQ(db.Reopen(*t, 15), 0);
    std::vector<Row> rows = Sample(3);
    ExpectTable(rows);
    ASSERT_EQ(t->DeleteAllRecords(), 0);
  }
}

// --- auto-numbers ---------------------------------------------------------------------------------

TEST_F(TableRecords, AutoNumbersAreDrawnNotedReturnedAndReset) {
  std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
  auto draw = [&] {
    std::fill(record.begin(), record.end(), 0);
    EXPECT_EQ(t->InitRecord(record.data()), 0);
    int32_t id = 0;
    t->GetIdValue(record.data(), id);
    return id;
  };
  const int32_t first = t->GetNextAutoIncValue();
  EXPECT_EQ(draw(), first);
  EXPECT_EQ(draw(), first + 1);
  // Only the last number drawn can be given back.
  EXPECT_EQ(t->ReturnAutoIncValue(first), 0);
  EXPECT_EQ(t->GetNextAutoIncValue(), first + 2);
  EXPECT_EQ(t->ReturnAutoIncValue(first + 1), 0);
  EXPECT_EQ(draw(), first + 1);
  // A record that brings its own higher id raises the counter past it.
  t->PutIdValue(record.data(), 100);
  EXPECT_EQ(t->NoteAutoIncValue(record.data()), 0);
  EXPECT_EQ(t->GetNextAutoIncValue(), 101);
  t->PutIdValue(record.data(), 50);
  EXPECT_EQ(t->NoteAutoIncValue(record.data()), 0);
  EXPECT_EQ(t->GetNextAutoIncValue(), 101);
  EXPECT_EQ(draw(), 101);
  // An id above the counter is kept and the counter follows it.
  t->PutIdValue(record.data(), 500);
  EXPECT_EQ(t->AssignAutoIncValue(record.data()), 0);
  EXPECT_EQ(t->GetNextAutoIncValue(), 501);

  EXPECT_EQ(t->SetAutoIncCounter(7), 0);
  EXPECT_EQ(t->GetNextAutoIncValue(), 7);
  Row a, b;
  a.name = "A";
  b.name = "B";
  ASSERT_EQ(Append(a), 1);
  ASSERT_EQ(Append(b), 2);
  EXPECT_EQ(b.id, 8);
  EXPECT_EQ(t->SetAutoIncCounter(1), 0);
  t->ResetAutoIncCounter();
  EXPECT_EQ(t->GetNextAutoIncValue(), 9);
  // The counter is stored in the file.
  ASSERT_EQ(db.Reopen(*t, 15), 0);
  EXPECT_EQ(t->GetNextAutoIncValue(), 9);
}

TEST_F(TableRecords, AutoNumbersNeedAnAutoNumberColumnAndTheInsertRight) {
  std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
  ASSERT_EQ(db.Reopen(*t, kOpenModify), 0);
  db.Services().ClearError();
  EXPECT_EQ(t->AssignAutoIncValue(record.data()), -160);
  EXPECT_EQ(db.Services().ErrorNumber(), -160);

  TestTableSpec plain;
  plain.columns = {{"Name", kTypeString, 10}};
  auto other = db.CreateAndOpen("Plain", plain);
  ASSERT_TRUE(other);
  db.Services().ClearError();
  std::vector<uint8_t> row(static_cast<size_t>(other->GetRecordSize()), 0);
  EXPECT_EQ(other->AssignAutoIncValue(row.data()), -vleNoRecordIdColumn);
  EXPECT_EQ(db.Services().ErrorNumber(), 0);
  EXPECT_EQ(other->InitRecord(row.data()), 0);
}

TEST_F(TableRecords, NewRecordsStartOnTheFirstDayUnlessTheyMayBeNull) {
  TestTableSpec spec;
  spec.columns = {{"Tag", kTypeDate}, {"Vielleicht", kTypeDate, 0, kFlagNullDeclared}, {"Stempel", kTypeDateTime}};
  auto dates = db.CreateAndOpen("Termine", spec);
  ASSERT_TRUE(dates);
  std::vector<uint8_t> record(static_cast<size_t>(dates->GetRecordSize()), 0);
  EXPECT_EQ(dates->InitRecord(record.data()), 0);
  int32_t day = 0;
  EXPECT_TRUE(dates->GetIntegerOf(record.data(), 1, day));
  EXPECT_EQ(day, 545);
  int32_t maybe = -1;
  dates->GetIntegerOf(record.data(), 2, maybe);
  EXPECT_EQ(maybe, 0);
  TVlnTimeStamp stamp;
  EXPECT_TRUE(dates->GetTimeStampOf(record.data(), 3, stamp));
  EXPECT_EQ(stamp, (TVlnTimeStamp{545, 0}));
}

// --- memo and blob contents -------------------------------------------------------------------

TEST_F(TableRecords, MemoAndBlobContentsAreReadWithTheirSizesAndTags) {
  Row r;
  r.name = "Inhalt";
  r.notes = "eins\r\nzwei";
  r.picture = std::string("\x34\x12payload", 9);
  r.wide = u"\u00E4\u20AC";
  ASSERT_EQ(Append(r), 1);
  std::vector<uint8_t> record = Read(1);
  int32_t notes = 0, picture = 0, wide = 0;
  t->GetBlockRef(record.data(), cNotes, notes);
  t->GetBlockRef(record.data(), cPicture, picture);
  t->GetBlockRef(record.data(), cWide, wide);
  EXPECT_EQ(t->GetMemoSize(cNotes, notes), 10);
  EXPECT_EQ(t->GetBlobSize(cPicture, picture), 9);
  EXPECT_EQ(t->GetBlobFormatTag(cPicture, picture), 0x1234);
  EXPECT_EQ(t->GetBlobSize(cWide, wide), 4);
  EXPECT_EQ(t->GetMemoSize(cNotes, 0), 0);
  std::string text;
  EXPECT_EQ(t->ReadMemoText(cNotes, notes, 6, true, text), 0);
  EXPECT_EQ(text, "eins z");
  std::u16string wideText;
  EXPECT_EQ(t->ReadWideMemoText(cWide, wide, wideText), 0);
  EXPECT_EQ(wideText, r.wide);
  // Pending contents written straight into a record replace its chains; the
  // record is then written as it is.
  std::vector<uint8_t> copy = record;
  TVlnBlobDataList pending = {{cNotes, "neu", {}}, {cWide, {}, u"w"}, {cName, "kein Memo", {}}};
  EXPECT_EQ(t->WritePendingBlobs(copy.data(), &pending), 0);
  EXPECT_EQ(t->ModifyRecord(copy.data(), record.data(), nullptr, 1), 0);
  r.notes = "neu";
  r.wide = u"w";
  EXPECT_EQ(RowOf(1), r);
  ExpectChainsAccountedFor();
  record = Read(1);
  // A chain can only be written into a column of its kind.
  db.Services().ClearError();
  EXPECT_EQ(t->WriteMemoText(record.data(), cName, "x"), -169);
  EXPECT_EQ(t->WriteBlobData(record.data(), cNotes, {1}), -168);
  EXPECT_EQ(t->WriteWideMemoText(record.data(), cPicture, u"x"), -168);
  EXPECT_EQ(record, Read(1));
}

TEST_F(TableRecords, TextByIdIsTheTableKeyOfTheRecordWithThatAutoNumber) {
  std::vector<Row> rows = Sample(3);
  std::u16string text;
  EXPECT_EQ(t->GetTextById(rows[1].id, text), 0);
  EXPECT_EQ(text, u"Name2");
  db.Services().ClearError();
  EXPECT_EQ(t->GetTextById(77, text), -98);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(db.Services().ErrorNumber(), 0);
}

// --- full-text upkeep -----------------------------------------------------------------------------

TEST_F(TableRecords, FulltextWordsFollowAppendsModifiesAndDeletes) {
  RegisterFakeFulltextIndexes();
  VlnCreateRelationList();
  ASSERT_EQ(db.CreateTable("Worte", {{"Wort", kTypeString, 40}}), 0);
  std::unique_ptr<TVlnTable> dictionary;
  db.Services().SetTableLookup([&](const std::string& name) { return dictionary && name == "Worte" ? 1 : 0; },
                               [](int slot) { return TRelationList::MakeHandle(1, slot); });
  t->OpenTableHook = [&](const std::string& name, int32_t, uint16_t, bool, bool) {
    dictionary = db.OpenTable(name, 15);
    VlnRelationList()->Put(TRelationList::MakeHandle(1, 1), dictionary.get());
    return 1;
  };
  std::vector<Row> rows = Sample(2);
  ASSERT_EQ(t->AddFulltextIndex("Volltext", "Name,Notes", nullptr, "Worte"), 1);
  auto& index = dynamic_cast<FakeFulltextIndex&>(*t->GetFulltextIndex(1));
  // What the records hold now, counted afresh.
  auto rebuilt = [&] {
    std::map<int32_t, int> kept;
    for (const auto& [n, count] : index.words)
      if (count != 0) kept[n] = count;
    EXPECT_EQ(t->BuildFulltextIndex(1, nullptr), 0);
    std::map<int32_t, int> fresh;
    for (const auto& [n, count] : index.words)
      if (count != 0) fresh[n] = count;
    EXPECT_EQ(kept, fresh);
    return fresh.size();
  };
  ASSERT_EQ(rebuilt(), 2u);
  Row r;
  r.name = "Drei";
  r.notes = "drei Worte hier";
  ASSERT_EQ(Append(r), 3);
  EXPECT_EQ(index.highest, 3);
  EXPECT_EQ(rebuilt(), 3u);
  Row changed = rows[0];
  changed.name = "Eins";
  changed.notes = "";
  ASSERT_EQ(Modify(1, changed, true, false, false), 0);
  EXPECT_EQ(rebuilt(), 3u);
  ASSERT_EQ(Modify(2, changed, false, true, false), -vleNotUnique);
  // Record 3 moves into 1's place and takes its words along.
  const int flushes = index.flushes;
  ASSERT_EQ(Delete(1), 0);
  EXPECT_GT(index.flushes, flushes);
  EXPECT_EQ(rebuilt(), 2u);
  t->RemoveListener(&listener);
  t.reset();
  VlnRelationList()->Remove(TRelationList::MakeHandle(1, 1));
  dictionary.reset();
  UnregisterFulltextIndexes();
}

// --- calculated columns and check rules ----------------------------------------------------------

// Calculations and conditions that understand a few texts of the form
// "<what> <column>": "plus1 <n>" gives column n + 1, "null" nothing, "text"
// a string; "positive <n>" holds when column n is above 0, "throw" raises
// engine error 178.
TVlnTable* gEvaluated = nullptr;

int32_t IntegerColumn(uint8_t* record, int column) {
  int32_t value = 0;
  gEvaluated->GetIntegerOf(record, column, value);
  return value;
}

class TextCalculation : public TVlnCalculation {
 public:
  using TVlnCalculation::TVlnCalculation;
  int Kind() const override { return 0; }
  void Prepare(int16_t slot) override { TableSlot = slot; }
  void Reset() override { TableSlot = 0; }
  void Calculate(int16_t, uint8_t* record, TVlnVariant& value) override {
    ++calls;
    if (Text.rfind(u"plus1 ", 0) == 0) {
      VlnVarSetInt64(value, false, IntegerColumn(record, Text[6] - u'0') + 1);
    } else if (Text == u"null") {
      VlnVarSetNull(value);
    } else {
      VlnVarSetString(value, u"text", false);
    }
  }
  static int calls;
};
int TextCalculation::calls = 0;

class TextCondition : public TVlnCondition {
 public:
  using TVlnCondition::TVlnCondition;
  int Kind() const override { return 0; }
  std::unique_ptr<TVlnCondition> Clone() const override { return std::make_unique<TextCondition>(Services, Text); }
  void Prepare(int16_t slot) override { TableSlot = slot; }
  void Reset() override { TableSlot = 0; }
  bool Test() override { return true; }
  bool TestRecord(int16_t, uint8_t* record) override {
    if (Text == u"throw") VlnRaiseEngineError(178);
    return IntegerColumn(record, Text[9] - u'0') > 0;
  }
};

// Converts what the tests hand it.
class ConvertingSolver : public StubSolver {
 public:
  bool CanConvert(int target, int source, bool) override {
    return source == kVlnTypeInteger && target == kVlnTypeInteger;
  }
};

class TableRules : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnRegisterCalculationFactory(kVlnLanguageKind, [](TVlnServices* s, const std::u16string& text) {
      return std::make_unique<TextCalculation>(s, text);
    });
    VlnRegisterConditionFactory(kVlnLanguageKind, [](TVlnServices* s, const std::u16string& text) {
      return std::make_unique<TextCondition>(s, text);
    });
    db.Services().SetSolver(new ConvertingSolver);
    TextCalculation::calls = 0;
  }
  void TearDown() override {
    t.reset();
    gEvaluated = nullptr;
    UnregisterFactories();
  }

  // Columns 1 to 3 plain integers, then the calculated ones (kind 4), then
  // the check rules.
  void Create(const std::vector<std::u16string>& calculations, const std::vector<std::u16string>& rules,
              const std::string& name = "Regeln") {
    auto table = db.NewTable(name);
    table->SetFileLevel(5);
    TVlnDataFile1* data = table->DataFile();
    for (const char* name : {"A", "B", "C"}) ASSERT_EQ(data->AddField(name, kTypeLongInt, u"", u"", 0, 0), 0);
    int n = 0;
    for (const std::u16string& text : calculations) {
      const std::string name = "K" + std::to_string(++n);
      ASSERT_EQ(data->AddField(name, kTypeLongInt, u"@" + text, u"", kFlagCalculated, 0), 0);
    }
    n = 0;
    for (const std::u16string& text : rules) ASSERT_EQ(data->AddConstraint("R" + std::to_string(++n), u"@" + text), 0);
    TVlnNamedDefs keys;
    ASSERT_EQ(table->CreateFiles(&keys, nullptr), 0);
    t = db.OpenTable(name);
    ASSERT_TRUE(t);
    gEvaluated = t.get();
  }

  std::vector<uint8_t> Record(int32_t a, int32_t b, int32_t c) {
    std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
    t->PutIntegerOf(record.data(), 1, a, false);
    t->PutIntegerOf(record.data(), 2, b, false);
    t->PutIntegerOf(record.data(), 3, c, false);
    return record;
  }
  int32_t Field(const std::vector<uint8_t>& record, int column) {
    int32_t value = 0;
    t->GetIntegerOf(record.data(), column, value);
    return value;
  }

  TableTestDatabase db;
  std::unique_ptr<TVlnTable> t;
};

TEST_F(TableRules, CalculatedColumnsSettleWithinAPassPerColumn) {
  // K1 reads K2 (column 5), which reads K3 (column 6), which reads A: each
  // pass settles one more of them.
  Create({u"plus1 5", u"plus1 6", u"plus1 1"}, {});
  std::vector<uint8_t> record = Record(10, 0, 0);
  ASSERT_EQ(t->CalculateRecord(record.data(), kCalcKind4), 0) << db.Services().GetErrorText();
  EXPECT_EQ(Field(record, 6), 11);
  EXPECT_EQ(Field(record, 5), 12);
  EXPECT_EQ(Field(record, 4), 13);
  // Three passes that changed something and one that did not, at most one per
  // column.
  EXPECT_EQ(TextCalculation::calls, 4 * 3);
  EXPECT_EQ(t->GetReadLockDepth(), 0);
  // Other kinds leave the record alone.
  std::vector<uint8_t> other = Record(1, 2, 3);
  const std::vector<uint8_t> copy = other;
  EXPECT_EQ(t->CalculateRecord(other.data(), kCalcKindDefault), 0);
  EXPECT_EQ(other, copy);
}

TEST_F(TableRules, ModifyCalculatesAndAppendAndModifyTestTheRules) {
  Create({u"plus1 1"}, {u"positive 2"});
  std::vector<uint8_t> record = Record(1, 1, 0);
  ASSERT_EQ(t->AppendRecord(record.data(), nullptr), 1) << db.Services().GetErrorText();
  std::vector<uint8_t> bad = Record(1, 0, 0);
  db.Services().ClearError();
  EXPECT_EQ(t->AppendRecord(bad.data(), nullptr), -167);
  EXPECT_EQ(db.Services().ErrorNumber(), -167);
  EXPECT_NE(db.Services().GetErrorText().find("positive 2"), std::string::npos);
  EXPECT_EQ(t->GetRecordCount(), 1);
  std::vector<uint8_t> old(record.size());
  ASSERT_EQ(t->ReadRecord(1, old.data()), 0);
  std::vector<uint8_t> changed = Record(41, 5, 0);
  ASSERT_EQ(t->ModifyRecord(changed.data(), old.data(), nullptr, 1), 0);
  std::vector<uint8_t> stored(record.size());
  ASSERT_EQ(t->ReadRecord(1, stored.data()), 0);
  EXPECT_EQ(Field(stored, 4), 42);
  EXPECT_EQ(t->ModifyRecord(bad.data(), stored.data(), nullptr, 1), -167);
}

TEST_F(TableRules, FailingCalculationsAndRulesAreRecorded) {
  struct Case {
    std::u16string calculation;
    std::u16string rule;
    int32_t appended;
    int16_t modified;
  };
  const std::vector<Case> cases = {
      {u"null", u"positive 1", 1, -47},      // a value the column cannot be without
      {u"text", u"positive 1", 1, -44},      // a value of another type
      {u"plus1 1", u"throw", -178, -178},    // an engine error inside the rule
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    t.reset();
    db.Services().ClearError();
    Create({c.calculation}, {c.rule}, "Regeln" + std::to_string(++n));
    std::vector<uint8_t> record = Record(1, 1, 1);
    EXPECT_EQ(t->AppendRecord(record.data(), nullptr), c.appended);
    if (c.appended > 0) {
      std::vector<uint8_t> old = record;
      EXPECT_EQ(t->ModifyRecord(record.data(), old.data(), nullptr, 1), c.modified);
    }
    EXPECT_EQ(db.Services().ErrorNumber(), c.modified);
    EXPECT_EQ(t->GetReadLockDepth(), 0);
    EXPECT_EQ(t->GetWriteLockDepth(), 0);
  }
}

TEST_F(TableRules, ARecordIsNeverWrittenPastARuleThatCannotBeEvaluated) {
  Create({u"plus1 1"}, {u"positive 2"});
  std::vector<uint8_t> record = Record(1, 1, 0);
  ASSERT_EQ(t->AppendRecord(record.data(), nullptr), 1);
  std::vector<uint8_t> old = record;
  // Without the objects that evaluate them (no language to make them) the
  // rules cannot be skipped: the change is refused.
  t->GetCheck(0)->Condition.reset();
  db.Services().ClearError();
  EXPECT_EQ(t->AppendRecord(record.data(), nullptr), -vleNotSupported);
  EXPECT_EQ(t->ModifyRecord(record.data(), old.data(), nullptr, 1), -vleNotSupported);
  EXPECT_EQ(db.Services().ErrorNumber(), -vleNotSupported);
  t.reset();
  Create({u"plus1 1"}, {}, "Rechnung");
  ASSERT_EQ(t->AppendRecord(record.data(), nullptr), 1);
  t->ColumnDef(4)->Calculation.reset();
  EXPECT_EQ(t->AppendRecord(record.data(), nullptr), -vleNotSupported);
  EXPECT_EQ(t->ModifyRecord(record.data(), old.data(), nullptr, 1), -vleNotSupported);
  EXPECT_EQ(t->GetRecordCount(), 1);
}

// --- random operations against a model -------------------------------------------------------

void TableRecords::RunRandomOperations(int operations) {
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  auto text = [&](int maxLength) {
    std::string s(static_cast<size_t>(pick(maxLength + 1)), ' ');
    for (char& ch : s) ch = static_cast<char>('a' + pick(26));
    // Line ends as memos give them back.
    for (size_t i = 10; i + 1 < s.size(); i += 10 + static_cast<size_t>(pick(60))) {
      s[i] = '\r';
      s[i + 1] = '\n';
    }
    return s;
  };
  auto bytes = [&](int maxLength) {
    std::string s(static_cast<size_t>(pick(maxLength + 1)), '\0');
    for (char& ch : s) ch = static_cast<char>(pick(256));
    return s;
  };
  auto wide = [&](int maxLength) {
    std::u16string s(static_cast<size_t>(pick(maxLength + 1)), u' ');
    for (char16_t& ch : s) ch = static_cast<char16_t>(0x20 + pick(0x3000));
    return s;
  };
  std::vector<Row> model;
  int nameCounter = 0;
  for (int op = 1; op <= operations; ++op) {
    const int what = model.empty() ? 0 : pick(10);
    if (what < 5) {
      Row r;
      r.name = "N" + std::to_string(++nameCounter);
      r.amount = pick(40);
      r.notes = text(700);
      r.picture = bytes(2500);
      r.wide = wide(300);
      ASSERT_EQ(Append(r), static_cast<int32_t>(model.size()) + 1);
      model.push_back(r);
    } else if (what < 8) {
      const int32_t n = 1 + pick(static_cast<int>(model.size()));
      Row r = model[static_cast<size_t>(n - 1)];
      if (model.size() > 1 && pick(8) == 0) {
        // Another record's name: refused, nothing changes.
        Row clash = r;
        clash.name = model[static_cast<size_t>(n % static_cast<int32_t>(model.size()))].name;
        clash.notes = text(300);
        ASSERT_EQ(Modify(n, clash), -vleNotUnique);
        continue;
      }
      if (pick(2)) r.name = "N" + std::to_string(++nameCounter);
      r.amount = pick(40);
      const bool notes = pick(2), picture = pick(2), wideToo = pick(2);
      if (notes) r.notes = text(700);
      if (picture) r.picture = bytes(2500);
      if (wideToo) r.wide = wide(300);
      ASSERT_EQ(Modify(n, r, notes, picture, wideToo), 0);
      model[static_cast<size_t>(n - 1)] = r;
    } else {
      const int32_t n = 1 + pick(static_cast<int>(model.size()));
      ASSERT_EQ(Delete(n), 0);
      model[static_cast<size_t>(n - 1)] = model.back();
      model.pop_back();
    }
    if (op % 1000 == 0) {
      SCOPED_TRACE("after operation " + std::to_string(op));
      ExpectTable(model);
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
  }
  ASSERT_EQ(db.Reopen(*t, 15), 0);
  ExpectTable(model);
}

TEST_F(TableRecords, RandomOperationsKeepRecordsIndexesAndChainsInStep) { RunRandomOperations(4000); }

TEST_F(TableRecordsSingleFile, RandomOperationsKeepRecordsIndexesAndChainsInStep) { RunRandomOperations(1500); }

}  // namespace
