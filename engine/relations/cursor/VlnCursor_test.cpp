// The cursor's handle table and record side on both kinds of database: the
// 255 handles and their reuse (also from several threads at once), the flat
// status of every operation in every editing state, raw records with the
// pending memo marker, piecewise blob transfer of small and large values,
// marks following the table's renumbering, and the orders by name.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/testsupport/AccessorTestSupport.h"
#include "foundation/VlnErrors.h"
#include "engine/relations/testsupport/CursorTestSupport.h"

namespace {

// Every test on this fixture starts from the six records that AddSix stores, and the expected
// numbers rest on them: a count of 6, 7 as the first new record, 2, 4, 6, 1, 5, 3 as the order by
// name. Tests open cursors through the process-wide handle table, drive them, and compare the flat
// status with what the table itself then holds. Changing the six records means recomputing those
// numbers throughout.
class CursorRecordTest : public CursorTest {
 protected:
  void SetUp() override {
    CursorTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // asked for here before records are added to a table that may not exist.
    if (HasFatalFailure()) return;
    AddSix();
  }
};

// Runs each TEST_P of this fixture twice, once per kind of database, so an expectation has to hold
// for both.
INSTANTIATE_TEST_SUITE_P(Kinds, CursorRecordTest, ::testing::Values(DatabaseKind::Directory, DatabaseKind::SingleFile),
                         DatabaseKindName);

// ==============================================================================
// The handle table
// ==============================================================================

TEST_P(CursorRecordTest, The256thOpenFailsAndTheLowestFreedHandleIsGivenOutNext) {
  // Handles come out as 1, 2, 3 up to 255 only if no cursor is open at the start; one left over
  // from an earlier test would shift them.
  for (int h = 1; h <= kVlnCursorTableSize; ++h) ASSERT_EQ(Open("C" + std::to_string(h)), h);
  EXPECT_EQ(Open("Overflow"), kCursorNoMemory);
  EXPECT_EQ(VlnCursorStatusText(kCursorNoMemory), "Zuwenig Speicher");
  // 200 is closed before 7, so handing out 7 first shows that the lowest number counts and not the
  // order of closing.
  EXPECT_EQ(VlnCursorTableClose(200), 0);
  EXPECT_EQ(VlnCursorTableClose(7), 0);
  EXPECT_FALSE(VlnIsLocalCursorHandle(7));
  EXPECT_TRUE(VlnIsInvalidCursorHandle(7));
  EXPECT_EQ(Open("Again"), 7) << "the lowest free entry first";
  EXPECT_EQ(Open("Again"), 200);
  // Both gaps are filled again, so the table is as full as before the two closes.
  EXPECT_EQ(Open("Again"), kCursorNoMemory);
  // The reused entry holds a new cursor: it carries the name of the second open, not the "C7" of
  // the first.
  EXPECT_EQ(Cursor(7).Handle(), 7);
  EXPECT_EQ(Cursor(7).Accessor().Name(), "Again");
}

TEST_P(CursorRecordTest, HandlesOutsideTheTableAndTablesNotOpenAreRefused) {
  // 0 is the entry that is not used, 1 and 255 are the ends of the range and merely empty here,
  // and -1, 256 and 1000 lie outside the array and have to be refused before it is indexed.
  for (int h : {-1, 0, 1, 255, 256, 1000}) {
    EXPECT_FALSE(VlnIsLocalCursorHandle(h)) << h;
    EXPECT_EQ(VlnGetCursor(h), nullptr) << h;
    EXPECT_EQ(VlnCursorTableClose(h), kCursorBadAccess) << h;
  }
  // One more than a relation handle is the next slot of the same session, where no table is open.
  EXPECT_EQ(VlnCursorTableOpen(session->GetRelationHandle(slot) + 1, "NoTable"), kCursorBadAccess);
  // A relation handle is (session number - 1) * 256 + slot, so this one names session number + 6.
  // With number 1 and slot 1 it is 1537, and 1537 / 256 + 1 gives session 7.
  EXPECT_EQ(VlnCursorTableOpen((number + 5) * 256 + slot, "NoSession"), kCursorBadAccess);
  const int16_t h = Open();
  ASSERT_EQ(h, 1);
  EXPECT_EQ(Cursor(h).RelationHandle(), session->GetRelationHandle(slot));
  EXPECT_EQ(Cursor(h).Slot(), slot);
  EXPECT_EQ(VlnCursorTableClose(h), 0);
  EXPECT_EQ(VlnCursorTableClose(h), kCursorBadAccess) << "closed twice";
}

// Threads with a session each open and close cursors at once; every handle
// they get is theirs alone while they hold it.
TEST(CursorTableThreads, SeveralThreadsOpenAndCloseCursorsAtOnce) {
  // This is a plain TEST without the fixture, so it creates the session and relation lists itself
  // and frees them at the end.
  VlnCreateSessionList();
  VlnCreateRelationList();
  TempDir temp;
  // Four threads holding 15 cursors each need at most 60 of the 255 entries, so a full table can't
  // be the reason for a failed open.
  constexpr int kThreads = 4;
  struct Own {
    TVlnLocalSession* session = nullptr;
    int number = 0;
    int32_t relation = 0;
  };
  std::vector<Own> own(kThreads);
  // Sessions, databases and tables are all set up on the main thread; the threads started later
  // share only the cursor table and the lists.
  for (int t = 0; t < kThreads; ++t) {
    own[static_cast<size_t>(t)].session = new TVlnLocalSession;
    TVlnLocalSession& s = *own[static_cast<size_t>(t)].session;
    // The number from the session list is what Start takes, and the relation handle is built from
    // it, so the session has to be in the list before a cursor can be opened on it.
    own[static_cast<size_t>(t)].number = VlnSessionList()->Add(&s);
    ASSERT_EQ(s.Start(static_cast<uint16_t>(own[static_cast<size_t>(t)].number)), 0);
    const std::string base = temp.File("Db" + std::to_string(t));
    ASSERT_EQ(s.CreateDatabase(0, hvAnsiToWide(base), u"", 1, false), 0);
    s.SetDatabasePath(base);
    ASSERT_EQ(s.OpenDatabase(), 0);
    {
      // The block destroys the creating table object before the session opens the same table
      // below.
      TVlnTable created(s.Services());
      created.FilePath = s.TablePath("T");
      created.SetFileLevel(5);
      ASSERT_GE(created.DataFile()->AddField("Name", kTypeString, u"", u"", 0, 10), 0);
      ASSERT_EQ(created.CreateFiles(nullptr, nullptr), 0);
    }
    const int slot = s.OpenTable("T", u"", 15, false, 0, false, false);
    ASSERT_GT(slot, 0);
    own[static_cast<size_t>(t)].relation = s.GetRelationHandle(slot);
  }
  // Shared by all threads, hence atomic. It is compared once, after the join.
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  // The thread number is captured by value, because the loop goes on changing t while the threads
  // already run. The rest is captured by reference and outlives them thanks to the join.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const Own& mine = own[static_cast<size_t>(t)];
      for (int round = 0; round < 20; ++round) {
        std::vector<int16_t> held;
        for (int i = 0; i < 15; ++i) {
          const int16_t h = VlnCursorTableOpen(mine.relation, "T" + std::to_string(t));
          // A failed open is counted and not kept, so the closing loop below sees only handles
          // that were really given out.
          if (h < 1) {
            ++faults;
            continue;
          }
          TVlnCursor* cursor = VlnGetCursor(h);
          // Had two threads been given the same entry, one of them would find the other's session
          // in it.
          if (!cursor || cursor->Session() != mine.session || cursor->Handle() != h) ++faults;
          held.push_back(h);
        }
        for (int16_t h : held) {
          // Looked up a second time after all 15 opens, while other threads open and close around
          // it: the entry must still be this thread's until its own close.
          TVlnCursor* cursor = VlnGetCursor(h);
          if (!cursor || cursor->Session() != mine.session) ++faults;
          if (VlnCursorTableClose(h) != 0) ++faults;
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0);
  // Every thread closed what it held, so not one entry may remain in use.
  for (int h = 1; h <= kVlnCursorTableSize; ++h) EXPECT_FALSE(VlnIsLocalCursorHandle(h)) << h;
  // The sessions leave the list before the list itself is freed.
  for (const Own& o : own) VlnSessionList()->Remove(o.number);
  VlnFreeSessionList();
  VlnFreeRelationList();
}

// ==============================================================================
// Flat statuses of every operation
// ==============================================================================

enum class Start { Browse, Inserting, Editing };

// One row of the status table: the state to bring a new cursor into, the call to make, and the
// answer and editing state expected afterwards.
struct StatusCase {
  // Serves as the trace text and as the name of the cursor.
  const char* what;
  Start start;
  // Returns int32_t, since some operations answer a 16-bit status and others a record number or a
  // count.
  std::function<int32_t(TVlnCursor&)> call;
  int32_t status;
  uint8_t stateAfter;
};

TEST_P(CursorRecordTest, EveryOperationAnswersItsFlatStatusAndKeepsOrChangesTheState) {
  // Success has no single value: MoveBy answers 0, First and Last answer 1, GoToRecord and
  // GoToPosition answer the number asked for. The rows run in order on one table and build on each
  // other. "post insert" raises the count from 6 to 7 and "delete" brings it back to 6, which
  // "record count" and "go to position 7" rely on; moving them between those two rows breaks them.
  // Posting and CancelInsert need their own state and otherwise answer -57 without changing it,
  // while CancelEdit also ends an insert and answers 0 in browse.
  const std::vector<StatusCase> cases = {
      // Insert and edit.
      {"append", Start::Browse, [](TVlnCursor& c) { return c.Append(); }, 0, kAccessorInserting},
      {"append copy", Start::Browse, [](TVlnCursor& c) { return c.AppendCopy(); }, 0, kAccessorInserting},
      {"append while editing", Start::Editing, [](TVlnCursor& c) { return c.Append(); }, 0, kAccessorInserting},
      {"edit", Start::Browse, [](TVlnCursor& c) { return c.Edit(); }, 0, kAccessorEditing},
      {"post insert", Start::Inserting, [](TVlnCursor& c) { return c.PostInsert(); }, 0, kAccessorBrowse},
      {"cancel insert", Start::Inserting, [](TVlnCursor& c) { return c.CancelInsert(); }, 0, kAccessorBrowse},
      {"post edit", Start::Editing, [](TVlnCursor& c) { return c.PostEdit(); }, 0, kAccessorBrowse},
      {"cancel edit", Start::Editing, [](TVlnCursor& c) { return c.CancelEdit(); }, 0, kAccessorBrowse},
      {"cancel edit while inserting", Start::Inserting, [](TVlnCursor& c) { return c.CancelEdit(); }, 0,
       kAccessorBrowse},
      {"cancel edit while browsing", Start::Browse, [](TVlnCursor& c) { return c.CancelEdit(); }, 0,
       kAccessorBrowse},
      {"post insert while browsing", Start::Browse, [](TVlnCursor& c) { return c.PostInsert(); }, -57,
       kAccessorBrowse},
      {"post edit while browsing", Start::Browse, [](TVlnCursor& c) { return c.PostEdit(); }, -57, kAccessorBrowse},
      {"cancel insert while browsing", Start::Browse, [](TVlnCursor& c) { return c.CancelInsert(); }, -57,
       kAccessorBrowse},
      {"post insert while editing", Start::Editing, [](TVlnCursor& c) { return c.PostInsert(); }, -57,
       kAccessorEditing},
      {"cancel insert while editing", Start::Editing, [](TVlnCursor& c) { return c.CancelInsert(); }, -57,
       kAccessorEditing},
      {"post edit while inserting", Start::Inserting, [](TVlnCursor& c) { return c.PostEdit(); }, -57,
       kAccessorInserting},
      {"delete", Start::Browse, [](TVlnCursor& c) { return c.Delete(); }, 0, kAccessorBrowse},
      {"reset while editing", Start::Editing, [](TVlnCursor& c) { c.Reset(); return 0; }, 0, kAccessorBrowse},
      // Navigation.
      {"first", Start::Browse, [](TVlnCursor& c) { return c.First(); }, 1, kAccessorBrowse},
      {"last", Start::Browse, [](TVlnCursor& c) { return c.Last(); }, 1, kAccessorBrowse},
      {"move by one", Start::Browse, [](TVlnCursor& c) { return c.MoveBy(1); }, 0, kAccessorBrowse},
      {"move past the end", Start::Browse, [](TVlnCursor& c) { return c.MoveBy(10); }, -11, kAccessorBrowse},
      {"move before the start", Start::Browse, [](TVlnCursor& c) { return c.MoveBy(-10); }, -11, kAccessorBrowse},
      {"go to record 3", Start::Browse, [](TVlnCursor& c) { return c.GoToRecord(3); }, 3, kAccessorBrowse},
      {"go to record -1", Start::Browse, [](TVlnCursor& c) { return c.GoToRecord(-1); }, -11, kAccessorBrowse},
      {"go to record 99", Start::Browse, [](TVlnCursor& c) { return c.GoToRecord(99); }, -11, kAccessorBrowse},
      {"go to position 4", Start::Browse, [](TVlnCursor& c) { return c.GoToPosition(4); }, 4, kAccessorBrowse},
      {"go to position 7", Start::Browse, [](TVlnCursor& c) { return c.GoToPosition(7); }, -11, kAccessorBrowse},
      {"is sequenced", Start::Browse, [](TVlnCursor& c) { return c.IsSequenced(); }, 1, kAccessorBrowse},
      {"record count", Start::Browse, [](TVlnCursor& c) { return c.GetRecordCount(); }, 6, kAccessorBrowse},
      {"record count check", Start::Browse, [](TVlnCursor& c) { return c.RecordCountCheck(); }, 6,
       kAccessorBrowse},
      {"record number while inserting", Start::Inserting, [](TVlnCursor& c) { return c.GetRecordNo(); }, 0,
       kAccessorInserting},
      // Columns.
      {"column info 0", Start::Browse, [](TVlnCursor& c) { TVlnFieldSpec s; return c.GetColumnInfo(0, s); }, -10,
       kAccessorBrowse},
      {"column info 8", Start::Browse, [](TVlnCursor& c) { TVlnFieldSpec s; return c.GetColumnInfo(8, s); }, -10,
       kAccessorBrowse},
      {"column info 2", Start::Browse, [](TVlnCursor& c) { TVlnFieldSpec s; return c.GetColumnInfo(2, s); }, 0,
       kAccessorBrowse},
      {"link target of a string column", Start::Browse,
       [](TVlnCursor& c) { int32_t id = 0; return c.FindLinkTarget(2, u"x", id); }, -10, kAccessorBrowse},
      // Blobs.
      {"blob write while browsing", Start::Browse, [](TVlnCursor& c) { return c.BeginBlobWrite(4, 4); }, -57,
       kAccessorBrowse},
      {"blob write on a string column", Start::Inserting, [](TVlnCursor& c) { return c.BeginBlobWrite(2, 4); }, -10,
       kAccessorInserting},
      {"blob write of an odd wide memo", Start::Inserting, [](TVlnCursor& c) { return c.BeginBlobWrite(6, 3); },
       -10, kAccessorInserting},
      {"blob write of an even wide memo", Start::Editing, [](TVlnCursor& c) { return c.BeginBlobWrite(6, 4); }, 0,
       kAccessorEditing},
      {"blob write on column 0", Start::Inserting, [](TVlnCursor& c) { return c.BeginBlobWrite(0, 4); }, -10,
       kAccessorInserting},
      {"blob open on column 8", Start::Browse, [](TVlnCursor& c) { uint16_t t; return c.OpenBlob(8, 0, t); }, -10,
       kAccessorBrowse},
      // Orders and marks.
      {"mark order off when never on", Start::Browse, [](TVlnCursor& c) { return c.SetMarkOrder(false); }, -15,
       kAccessorBrowse},
      {"marks as order without the flag", Start::Browse, [](TVlnCursor& c) { return c.SetIndex("Markierung", false); },
       -15, kAccessorBrowse},
      {"marks as order in lower case", Start::Browse, [](TVlnCursor& c) { return c.SetIndex("markierung", true); }, 0,
       kAccessorBrowse},
      {"order by an unknown name", Start::Browse, [](TVlnCursor& c) { return c.SetIndex("Nix", false); }, -15,
       kAccessorBrowse},
      {"number order", Start::Browse, [](TVlnCursor& c) { return c.SetIndex("NUMMER", false); }, 0, kAccessorBrowse},
      {"select an unknown index", Start::Browse, [](TVlnCursor& c) { return c.SelectIndex("Nix"); }, -16,
       kAccessorBrowse},
      {"select ByName", Start::Browse, [](TVlnCursor& c) { return c.SelectIndex("ByName"); }, 0, kAccessorBrowse},
      {"move to a mark without marks", Start::Browse, [](TVlnCursor& c) { return c.MoveToMarked(1, true); }, -11,
       kAccessorBrowse},
      {"clear marks", Start::Browse, [](TVlnCursor& c) { return c.ClearMarks(); }, 0, kAccessorBrowse},
  };
  for (const StatusCase& test : cases) {
    SCOPED_TRACE(test.what);
    // Each row has a cursor of its own, so an order or editing state from one row does not reach
    // the next.
    const int16_t h = Open(test.what);
    ASSERT_GT(h, 0);
    TVlnCursor& cursor = Cursor(h);
    // Record 2 of 6 leaves room for a move by one, while moves by 10 and by -10 both leave the
    // table.
    ASSERT_EQ(cursor.GoToRecord(2), 2);
    if (test.start == Start::Inserting) {
      ASSERT_EQ(cursor.Append(), 0);
    }
    if (test.start == Start::Editing) {
      ASSERT_EQ(cursor.Edit(), 0);
    }
    EXPECT_EQ(test.call(cursor), test.status);
    EXPECT_EQ(cursor.Accessor().State(), test.stateAfter);
    // Ends whatever insert or edit the row left open, so that no pending record or record lock is
    // carried into the next row. In browse state it does nothing harmful and answers 0, as its own
    // row shows.
    cursor.CancelEdit();
    EXPECT_EQ(VlnCursorTableClose(h), 0);
  }
}

TEST_P(CursorRecordTest, RefusedWritesDeletesAndLocksGiveTheirStatuses) {
  // The closing 0 sets this table apart from the others made here: its cursor reports that it is
  // not writable.
  const int readOnly = MakeTable("Nur", {{"Name", kTypeString, 10}}, {}, 0);
  const int16_t r = Open("ReadOnly", readOnly);
  ASSERT_GT(r, 0);
  EXPECT_FALSE(Cursor(r).IsWritable());
  EXPECT_EQ(Cursor(r).First(), -11) << "an empty table has no first record";
  // The refusal comes at Append already, not at the post, and the accessor stays in browse state.
  EXPECT_EQ(Cursor(r).Append(), kCursorCannotWrite);
  EXPECT_EQ(Cursor(r).Accessor().State(), kAccessorBrowse);

  // Two cursors on the same table and in the same session still shut each other out: a record in
  // one cursor's edit is locked for the other.
  const int16_t a = Open("A"), b = Open("B");
  EXPECT_TRUE(Cursor(a).IsWritable());
  ASSERT_EQ(Cursor(a).GoToRecord(4), 4);
  ASSERT_EQ(Cursor(b).GoToRecord(4), 4);
  ASSERT_EQ(Cursor(a).Edit(), 0);
  EXPECT_EQ(Cursor(b).Edit(), kCursorTableBusy) << "the record is locked by the other cursor's edit";
  // The cause is the same record lock as for the refused edit, but the status names the operation
  // that failed: -20 for a delete, -31 for an edit.
  EXPECT_EQ(Cursor(b).Delete(), kCursorCannotDelete);
  EXPECT_EQ(table->GetRecordCount(), 6);
  EXPECT_EQ(Cursor(a).CancelEdit(), 0);
  EXPECT_EQ(Cursor(b).Edit(), 0) << "the lock was given back";
  EXPECT_EQ(Cursor(b).CancelEdit(), 0);
}

TEST_P(CursorRecordTest, AFailingPostKeepsTheEditForCorrection) {
  // A unique index on Zahl refuses a second 30.
  ASSERT_GE(table->CreateIndex("UniqueZahl", u"Zahl", nullptr, 0, true), 0) << Services()->GetErrorText();
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  ASSERT_EQ(c.Append(), 0);
  TVlnVariant value;
  VlnVarSetInt64(value, false, 30);
  ASSERT_EQ(c.Accessor().SetFieldValue(kZahl, value), 0);
  // The duplicate is reported with the general -25, although the status table has -26 for a
  // uniqueness violation.
  EXPECT_EQ(c.PostInsert(), kCursorCannotWrite);
  EXPECT_EQ(c.Accessor().State(), kAccessorInserting) << "the values can be corrected";
  // 31 is not in the index yet, so changing this one field is enough. The second PostInsert
  // finishes the same insert without another Append.
  VlnVarSetInt64(value, false, 31);
  ASSERT_EQ(c.Accessor().SetFieldValue(kZahl, value), 0);
  EXPECT_EQ(c.PostInsert(), 0);
  EXPECT_EQ(table->GetRecordCount(), 7);
  EXPECT_EQ(c.GetRecordNo(), 7) << "positioned on the new record";
}

// ==============================================================================
// Raw records and blobs
// ==============================================================================

TEST_P(CursorRecordTest, GetRecordCopiesTheStoredBytesAndSetRecordWritesThemBack) {
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  // Buffers for GetRecord and SetRecord have to hold this many bytes, as neither call is given a
  // length.
  const size_t size = static_cast<size_t>(c.GetRecordSize());
  ASSERT_EQ(size, static_cast<size_t>(table->GetRecordSize()));
  // The 0xEE filling makes the comparison with the stored bytes fail if GetRecord leaves part of
  // the buffer unwritten.
  std::vector<uint8_t> stored(size), got(size, 0xEE);
  ASSERT_EQ(table->ReadRecord(3, stored.data()), 0);
  ASSERT_EQ(c.GoToRecord(3), 3);
  EXPECT_EQ(c.GetRecord(got.data()), 0);
  EXPECT_EQ(got, stored);

  // An edit through the raw buffer: the name changes, nothing else.
  ASSERT_EQ(c.Edit(), 0);
  // Taken again inside the edit, so that the buffer handed back differs from the record in the
  // name alone.
  ASSERT_EQ(c.GetRecord(got.data()), 0);
  // Changes only the local buffer. SetRecord passes it to the cursor, and the table has it after
  // PostEdit.
  table->PutStringOf(got.data(), kName, "Zander", false);
  EXPECT_EQ(c.SetRecord(got.data()), 0);
  EXPECT_EQ(c.PostEdit(), 0);
  std::vector<uint8_t> after(size);
  ASSERT_EQ(table->ReadRecord(3, after.data()), 0);
  std::string name;
  table->GetFieldAsString(after.data(), kName, name);
  EXPECT_EQ(name, "Zander");
  int32_t zahl = 0;
  ASSERT_TRUE(table->GetIntegerOf(after.data(), kZahl, zahl));
  // 60 is the value record 3 had before, so writing the name left its neighbour alone.
  EXPECT_EQ(zahl, 60);
  int32_t idBefore = 0, idAfter = 0;
  table->GetIdValue(stored.data(), idBefore);
  table->GetIdValue(after.data(), idAfter);
  // The record keeps its id: the post changes the existing record and does not replace it with a
  // new one.
  EXPECT_EQ(idAfter, idBefore);
}

TEST_P(CursorRecordTest, AMemoWrittenInThisEditShowsMinusOneUntilPostedAndSetRecordStoresZero) {
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  const size_t size = static_cast<size_t>(c.GetRecordSize());
  ASSERT_EQ(c.Append(), 0);
  const std::string memo = "Notiz zum neuen Kunden";
  // The memo is pending from here on: it belongs to the open insert and gets its block in the
  // table with the post.
  ASSERT_EQ(c.WriteBlob(kNotiz, reinterpret_cast<const uint8_t*>(memo.data()), static_cast<int32_t>(memo.size())), 0);
  std::vector<uint8_t> raw(size);
  ASSERT_EQ(c.GetRecord(raw.data()), 0);
  int32_t notiz = 0, bild = 0;
  table->GetBlockRef(raw.data(), kNotiz, notiz);
  table->GetBlockRef(raw.data(), kBild, bild);
  EXPECT_EQ(notiz, -1) << "pending, not yet stored";
  EXPECT_EQ(bild, 0) << "nothing pending";
  // Handing back the bytes just read is the usual round trip of a caller. It carries the -1 marker
  // along, which stands for pending data and is no block number.
  ASSERT_EQ(c.SetRecord(raw.data()), 0);
  // Starts at 99 so that the 0 expected below must come from the record and not from the initial
  // value.
  int32_t inAccessor = 99;
  table->GetBlockRef(c.Accessor().GetRecordBuffer(), kNotiz, inAccessor);
  EXPECT_EQ(inAccessor, 0) << "a negative reference never reaches the table";
  ASSERT_EQ(c.PostInsert(), 0);
  std::string text;
  EXPECT_GE(c.Accessor().ReadMemo(kNotiz, text, -1), 0);
  EXPECT_EQ(text, memo) << "the pending data was stored all the same";
  // After the post the cursor stands on the new record, so this reads it as stored, with a real
  // block reference in place of the marker.
  ASSERT_EQ(c.GetRecord(raw.data()), 0);
  table->GetBlockRef(raw.data(), kNotiz, notiz);
  EXPECT_GT(notiz, 0) << "a stored block after the post";
}

// bytes counts the data alone; the 2-byte tag a blob is written with comes on top.
struct BlobCase {
  int column;
  int32_t bytes;
};

TEST_P(CursorRecordTest, BlobsOfEverySizeGoInAndComeBackPiecewise) {
  // Covers the empty value, a single byte, and sizes below and above what 16 bits can count: 70000
  // is more than 65535.
  const int32_t sizes[] = {0, 1, 4096, 70000, 1000000};
  std::vector<BlobCase> cases;
  for (int32_t bytes : sizes) {
    cases.push_back({kNotiz, bytes});
    cases.push_back({kBild, bytes});
    // A wide memo consists of 2-byte characters and refuses an odd length, so size 1 is left out
    // for it. That makes 14 cases: five each for the other two columns and four here.
    if (bytes % 2 == 0) cases.push_back({kText, bytes});
  }
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  for (const BlobCase& test : cases) {
    SCOPED_TRACE("column " + std::to_string(test.column) + ", " + std::to_string(test.bytes) + " bytes");
    std::vector<uint8_t> data(static_cast<size_t>(test.bytes));
    // The memo gets repeating letters. The other columns get a pattern of 251 different bytes,
    // moved up by one for the wide memo, which therefore contains no zero byte. For 4096 bytes the
    // blob starts with 80, 211, since 4096 % 251 is 80 and 80 + 131 is 211; the wide memo starts
    // with 81, 212.
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = test.column == kNotiz ? static_cast<uint8_t>('a' + i % 26)
                                      : static_cast<uint8_t>((i * 131 + test.bytes) % 251 + (test.column == kText));
    // A blob is written with its 2-byte format tag in front and read
    // without it.
    std::vector<uint8_t> written = data;
    // The tag has its low byte first, so these two bytes come back from OpenBlob as 0x1234. They
    // make written two bytes longer than data.
    if (test.column == kBild) written.insert(written.begin(), {0x34, 0x12});
    ASSERT_EQ(c.Append(), 0);
    ASSERT_EQ(c.WriteBlob(test.column, written.data(), static_cast<int32_t>(written.size())), 0)
        << Services()->GetErrorText();
    ASSERT_EQ(c.PostInsert(), 0) << Services()->GetErrorText();
    const int32_t record = c.GetRecordNo();
    // Records 1 to 6 belong to the fixture, so each case has to land on a new one.
    ASSERT_GT(record, 6);

    // Read back through a cursor of its own, as another caller would.
    const int16_t reader = Open("Reader");
    ASSERT_EQ(Cursor(reader).GoToRecord(record), record);
    // Starts at a value other than the tag, so that the comparison for the blob column shows that
    // OpenBlob filled it in.
    uint16_t tag = 0xFFFF;
    // The answer is the length without the tag: a blob of 70000 bytes was written as 70002 and is
    // reported as 70000.
    EXPECT_EQ(Cursor(reader).OpenBlob(test.column, test.bytes, tag), test.bytes);
    if (test.column == kBild) {
      EXPECT_EQ(tag, 0x1234);
    }
    // The one extra byte is a guard that must survive the read. It also gives size 0 a real buffer
    // to pass.
    std::vector<uint8_t> back(static_cast<size_t>(test.bytes) + 1, 0xCD);
    EXPECT_GE(Cursor(reader).ReadBlobData(back.data(), test.bytes), 0);
    EXPECT_EQ(back[static_cast<size_t>(test.bytes)], 0xCD) << "nothing written beyond the count";
    back.resize(static_cast<size_t>(test.bytes));
    // Compared as a bool, because EXPECT_EQ would print both vectors, up to a million bytes each,
    // on a failure.
    EXPECT_TRUE(back == data) << "the bytes differ";
    EXPECT_EQ(Cursor(reader).Accessor().PiecewiseColumn(), 0) << "the piecewise read was ended";
    // Gives the handle back at once, so that each case reads through a newly opened cursor.
    VlnCursorTableClose(reader);
  }
}

// ==============================================================================
// Renumbering, orders by name, keys
// ==============================================================================

TEST_P(CursorRecordTest, MarksFollowARecordMovedIntoAGapAndTheCallbackHearsOfIt) {
  // Brings the table to 100 records, so that number 100 is the last one and the one that fills a
  // gap.
  for (int i = 7; i <= 100; ++i) Add("Kunde", 100 + i);
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  std::vector<std::vector<int32_t>> heard;
  // The arguments are the session number, the cursor's handle, the new number and the old number,
  // in that order.
  c.SetRenumberCallback([&](int32_t s, int32_t handle, int32_t newNo, int32_t oldNo) {
    heard.push_back({s, handle, newNo, oldNo});
  });
  for (int32_t n : {7, 100, 50}) c.MarkList().Add(n);
  c.SpareList().Add(100);
  // Another cursor deletes record 7: the table moves record 100 into it.
  const int16_t other = Open("Other");
  ASSERT_EQ(Cursor(other).GoToRecord(7), 7);
  ASSERT_EQ(Cursor(other).Delete(), 0);
  // Two things happen to the marks: 7 goes with its record, and 100 turns into 7 because its
  // record now has that number. 50 is not touched. Dropping 7 has to come before the renaming, or
  // the moved record would lose its mark.
  EXPECT_EQ(Entries(c.MarkList()), (std::vector<int32_t>{7, 50}));
  EXPECT_EQ(Entries(c.SpareList()), (std::vector<int32_t>{7}));
  // The cursor is told once per moved record, although both of its lists changed.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (std::vector<int32_t>{number, h, 7, 100}));
  std::vector<int32_t> marked;
  EXPECT_EQ(c.GetMarkedRecords(marked), 2);
  EXPECT_EQ(marked, (std::vector<int32_t>{7, 50}));
}

TEST_P(CursorRecordTest, OrdersByNameAndTheMarkOrder) {
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  EXPECT_EQ(Walk(c), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  // The index is called ByName; order names are matched without regard to case.
  ASSERT_EQ(c.SetIndex("byname", false), 0);
  // Abel is record 2, Huber 4, Meier 1 and 5, Zorn 3. The two Meiers come in record order.
  EXPECT_EQ(Walk(c), (std::vector<int32_t>{2, 4, 6, 1, 5, 3}));
  // Marks as order: the cursor walks the marks; off again, the saved order.
  for (int32_t n : {5, 3, 1}) c.MarkList().Add(n);
  // Sorts the marks, entered as 5, 3, 1, by the order in force, here the name, and makes the
  // result the cursor's order.
  ASSERT_EQ(c.SetMarkOrder(true), 0);
  EXPECT_TRUE(c.MarkOrder());
  EXPECT_EQ(Walk(c), (std::vector<int32_t>{1, 5, 3})) << "sorted by the index the cursor was in";
  // While the marks serve as the order, the mark list itself is empty; switching off puts them
  // back.
  EXPECT_EQ(c.MarkList().Count(), 0);
  // With true the search starts from an end of the order and not from the current record: -1 gives
  // the last mark, which is 3 in the order 1, 5, 3.
  EXPECT_EQ(c.MoveToMarked(-1, true), 1);
  EXPECT_EQ(c.GetRecordNo(), 3);
  ASSERT_EQ(c.SetMarkOrder(false), 0);
  // The marks come back as they were sorted, not as they were entered.
  EXPECT_EQ(Entries(c.MarkList()), (std::vector<int32_t>{1, 5, 3}));
  EXPECT_EQ(c.SetMarkOrder(false), kCursorBadAccess);
  // Moving to marks in record order.
  ASSERT_EQ(c.SetIndex("Nummer", false), 0);
  // In number order the marks are visited as 1, 3, 5, although the list holds them as 1, 5, 3. The
  // order in force decides, not the place in the list.
  EXPECT_EQ(c.MoveToMarked(1, true), 1);
  EXPECT_EQ(c.GetRecordNo(), 1);
  // With false the search goes on from the current record, so each call depends on where the last
  // one stopped.
  EXPECT_EQ(c.MoveToMarked(1, false), 1);
  EXPECT_EQ(c.GetRecordNo(), 3);
  EXPECT_EQ(c.MoveToMarked(1, false), 1);
  EXPECT_EQ(c.GetRecordNo(), 5);
  EXPECT_EQ(c.MoveToMarked(1, false), kCursorNoRecord);
  // A record outside a list order is refused and the cursor stays.
  ASSERT_EQ(c.SetIndex("Markierung", true), 0);
  // Record 3 is marked and so belongs to the order. Record 2 exists in the table but is not
  // marked, which is enough to refuse it.
  EXPECT_EQ(c.GoToRecord(3), 3);
  EXPECT_EQ(c.GoToRecord(2), kCursorNoRecord);
  EXPECT_EQ(c.GetRecordNo(), 3);
}

TEST_P(CursorRecordTest, SelectIndexSortsTheListsAndSwitchesTheOrder) {
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  for (int32_t n : {1, 2, 3, 4, 5, 6}) c.MarkList().Add(n);
  ASSERT_EQ(c.SelectIndex("ByZahl"), 0);
  // OrderText gives the index's expression, not its name ByZahl.
  EXPECT_EQ(c.OrderText(), u"Zahl");
  // Selecting the index sorts the marks too, so list and walk agree. Record 4 with 20 comes ahead
  // of 5 with 50 and 3 with 60.
  EXPECT_EQ(Entries(c.MarkList()), (std::vector<int32_t>{2, 4, 1, 6, 5, 3}));
  EXPECT_EQ(Walk(c), (std::vector<int32_t>{2, 4, 1, 6, 5, 3}));
  ASSERT_EQ(c.SelectIndex(""), 0);
  // List and walk are back in record-number order together.
  EXPECT_EQ(Entries(c.MarkList()), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Walk(c), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_P(CursorRecordTest, AppendWithKeyFillsTheTableKeyColumns) {
  const int articles = MakeTable("Artikel", {{"Id", kTypeRecordId, 1}, {"Nr", kTypeLongInt}, {"Bez", kTypeString, 10}},
                                 {2, 3});
  const int16_t h = Open("Articles", articles);
  TVlnCursor& c = Cursor(h);
  // The key text is split at the comma and its parts go to the key columns in turn: 10 to Nr, A to
  // Bez. The record is not stored until the post.
  ASSERT_EQ(c.AppendWithKey(u"10,A"), 0);
  ASSERT_EQ(c.PostInsert(), 0) << Services()->GetErrorText();
  TVlnRelation& relation = *session->GetRelation(articles);
  std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
  // The table was empty, so the new record has number 1. It is read through the relation to check
  // the stored bytes without the cursor.
  ASSERT_EQ(relation.ReadRecord(1, record.data()), 0);
  int32_t nr = 0;
  std::string bez;
  EXPECT_TRUE(relation.GetIntegerOf(record.data(), 2, nr));
  relation.GetFieldAsString(record.data(), 3, bez);
  EXPECT_EQ(nr, 10);
  EXPECT_EQ(bez, "A");
}

TEST_P(CursorRecordTest, ResetCancelsAndEmptiesBothListsButTheCursorStaysUsable) {
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  c.MarkList().Add(2);
  c.SpareList().Add(3);
  // Leaves an insert open on purpose, so that Reset has something to cancel.
  ASSERT_EQ(c.Append(), 0);
  c.Reset();
  EXPECT_EQ(c.Accessor().State(), kAccessorBrowse);
  EXPECT_EQ(c.MarkList().Count(), 0);
  EXPECT_EQ(c.SpareList().Count(), 0);
  EXPECT_EQ(table->GetRecordCount(), 6) << "nothing was posted";
  EXPECT_EQ(c.First(), 1);
}

TEST_P(CursorRecordTest, LinkTargetsAreFoundByTheTargetTablesKeyText) {
  // Column 1 links to the table Kunden and column 2 is a plain number, which gives the test a link
  // and a column that is none.
  const int orders = MakeTable("Bestellung", {{"Kunde", kTypeLink, 0, u"Kunden"}, {"Menge", kTypeLongInt}});
  const int16_t h = Open("Orders", orders);
  TVlnCursor& c = Cursor(h);
  int32_t id = 0;
  // A hit gives the target's id twice, as the return value and in id. Failures are negative, so
  // the sign has to be checked before the value is used.
  EXPECT_EQ(c.FindLinkTarget(1, u"4", id), 4) << Services()->GetErrorText();
  EXPECT_EQ(id, 4);
  std::u16string text;
  EXPECT_GE(c.GetLinkText(1, 4, text), 0);
  EXPECT_FALSE(text.empty());
  // A column that is no link: error 49 with the column's number.
  EXPECT_EQ(c.FindLinkTarget(2, u"4", id), kCursorUnknownColumn);
  // The cursor answers -10, while the engine's own error behind it stays in the session's services
  // with its own number and the column as argument.
  EXPECT_EQ(Services()->ErrorNumber(), -49);
  EXPECT_EQ(hvWideToAnsi(Services()->ErrorArgument()), "#2");
  // The table has two columns, so 9 is out of range. The answer is the same as for a column that
  // is no link.
  EXPECT_EQ(c.FindLinkTarget(9, u"4", id), kCursorUnknownColumn);
}

// ==============================================================================
// Bulk delete, copy and full-text marks
// ==============================================================================

TEST_P(CursorRecordTest, DeletingMarksFollowsTheRecordsMovedIntoTheGaps) {
  // Deleting 2 moves 6 into 2, deleting that moves 5 into 2, and so on: the
  // marks follow, so exactly the marked customers go.
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  // Deleting 2 moves record 6 there, and mark 6 becomes 2. Deleting 2 again moves 5 there, and the
  // third delete of 2 moves 4 there. Records 1, 3 and the former 4 are left. Working from a copy
  // of the numbers 2, 6, 5 would miss, since 6 and 5 no longer exist after the moves.
  for (int32_t n : {2, 6, 5}) c.MarkList().Add(n);
  std::vector<std::pair<int32_t, int32_t>> reports;
  EXPECT_EQ(c.DeleteMarkedRecords([&](int32_t at, int32_t total) -> int16_t {
    reports.push_back({at, total});
    return 0;
  }),
            0);
  EXPECT_EQ(table->GetRecordCount(), 3);
  std::vector<std::string> left;
  for (int32_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(c.GoToRecord(n), n);
    left.push_back(NameOf(c));
  }
  // The deletes have renumbered the records, so the names are compared as a set and not by number.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Huber", "Meier", "Zorn"}));
  // An opening report with 0 comes first, then one for each mark. The total stays 3 while the list
  // shrinks.
  EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(table->GetWriteLockDepth(), 0) << "the write lock was given back";
}

TEST_P(CursorRecordTest, AProgressAnswerOfOneStopsDeletingAtTheNextStep) {
  // The new records get the numbers 7 to 306, and exactly these 300 are marked below.
  for (int i = 0; i < 300; ++i) Add("Viele", 1000 + i);
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  for (int32_t n = 7; n <= 306; ++n) c.MarkList().Add(n);
  std::vector<int32_t> seen;
  EXPECT_EQ(c.DeleteMarkedRecords([&](int32_t at, int32_t total) -> int16_t {
    EXPECT_EQ(total, 300);
    seen.push_back(at);
    return 1;  // the answer to the opening report is not asked for
  }),
            0);
  // With 300 marks a report comes at every third one, which is 300 / 100. The 1 answered to the
  // report at 0 has no effect; the one at 3 stops the run.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 3})) << "reports every third mark";
  // The report comes ahead of the delete it announces, so a stop at 3 leaves two done: 306 - 2 =
  // 304. Stopping is no failure, and the call still answers 0.
  EXPECT_EQ(table->GetRecordCount(), 304) << "exactly two deleted";
  // The two deleted records took their marks with them; the other 298 stay marked, so the rest can
  // be deleted by a second call.
  EXPECT_EQ(c.MarkList().Count(), 298) << "the list itself is not emptied";
}

TEST_P(CursorRecordTest, DeletingAMarkInAnotherCursorsEditFailsAndGivesTheLockBack) {
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  c.MarkList().Add(1);
  const int16_t other = Open("Other");
  ASSERT_EQ(Cursor(other).GoToRecord(1), 1);
  ASSERT_EQ(Cursor(other).Edit(), 0);
  EXPECT_LT(c.DeleteMarkedRecords(nullptr), 0) << "the record is in another cursor's edit";
  EXPECT_EQ(table->GetRecordCount(), 6);
  // The table's write lock is taken for the whole run, so it has to be released on the failing
  // path as well.
  EXPECT_EQ(table->GetWriteLockDepth(), 0);
  Cursor(other).CancelEdit();
  // The failed call left the mark in place, so the same call works once the other edit has ended.
  EXPECT_EQ(c.DeleteMarkedRecords(nullptr), 0);
  EXPECT_EQ(table->GetRecordCount(), 5);
}

TEST_P(CursorRecordTest, CopyToAccessorAppendsTheCursorsRecordsThroughTheColumnMap) {
  // The columns stand in another order than in the source, so a copy that ignores the map would
  // not give the expected values.
  const int copies = MakeTable("Kopie", {{"Zahl", kTypeLongInt}, {"Name", kTypeString, 10}, {"Text", kTypeWideMemo}});
  TVlnAccessor target(static_cast<uint16_t>(number), "Target", static_cast<uint16_t>(copies));
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  ASSERT_EQ(c.GoToRecord(4), 4);
  ASSERT_EQ(c.Edit(), 0);
  // Holds characters outside ASCII, which a conversion to a narrower text on the way could lose.
  // Record 5 keeps an empty memo for comparison.
  ASSERT_EQ(c.Accessor().WriteWideMemo(kText, u"\u00c4rger \u20ac"), 0);
  ASSERT_EQ(c.PostEdit(), 0);
  for (int32_t n : {5, 4}) c.MarkList().Add(n);
  // Restricts the walk to the two marked records. The cursor is in no index here, so they stay in
  // the order they were marked, 5 before 4, and arrive in the target that way.
  ASSERT_EQ(c.SetMarkOrder(true), 0);
  std::vector<std::pair<int32_t, int32_t>> reports;
  // Position in the map is the target column, the value is the source column: target column 1
  // takes kZahl, 2 takes kName, 3 takes kText.
  const std::vector<int16_t> map = {kZahl, kName, kText};
  // Mode 1 appends to the target, and the result is the number of records copied.
  EXPECT_EQ(c.CopyToAccessor(target, [&](int32_t at, int32_t total) -> int16_t {
    reports.push_back({at, total});
    return 0;
  }, 1, map),
            2);
  // The opening report gives 6 as the total although two records are copied, and the closing one
  // is 100 of 100. The pairs therefore show progress and do not count copies.
  EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{0, 6}, {100, 100}}));
  TVlnRelation& copied = *session->GetRelation(copies);
  ASSERT_EQ(copied.GetRecordCount(), 2);
  const struct {
    int32_t zahl;
    const char* name;
    std::u16string text;
  } want[] = {{50, "Meier", u""}, {20, "Huber", u"\u00c4rger \u20ac"}};
  for (int32_t n = 1; n <= 2; ++n) {
    // The accessor's GoToRecord answers 0 on success, unlike the cursor's, which answers the
    // record number.
    ASSERT_EQ(target.GoToRecord(n), 0);
    std::string name;
    std::u16string text;
    target.GetFieldAsString(2, name);
    target.GetFieldText(3, text);
    TVlnVariant zahl;
    target.GetFieldData(1, zahl);
    EXPECT_EQ(VlnVarAsFloat(zahl), want[n - 1].zahl);
    EXPECT_EQ(name, want[n - 1].name);
    EXPECT_EQ(text, want[n - 1].text);
  }
  EXPECT_EQ(c.CopyToAccessor(target, nullptr, 0, map), 0) << "another mode walks without copying";
  EXPECT_EQ(copied.GetRecordCount(), 2);
}

TEST_P(CursorRecordTest, FullTextSearchesMergeIntoTheMarks) {
  // The word table is an ordinary table with a word and a record id. It has to exist before the
  // full-text index, which names it.
  const int words = MakeTable("Worte", {{"Wort", kTypeWideString, 30}, {"Id", kTypeRecordId, 1}});
  ASSERT_GE(dynamic_cast<TVlnTable*>(session->GetRelation(words))->CreateIndex("ByWort", u"Wort", nullptr, 0, false), 0);
  ASSERT_EQ(table->CreateFulltextIndex("Volltext", "Name", nullptr, "Worte"), 0) << Services()->GetErrorText();
  const int16_t h = Open();
  TVlnCursor& c = Cursor(h);
  // The steps build on each other, as each starts from the marks the last one left. Mode 1
  // replaces the marks, mode 2 adds the hits and mode 3 takes them away: 1, 5 plus Abel's 2 gives
  // 1, 2, 5, and without Meier's 1 and 5 only 2 is left.
  const struct {
    const char16_t* query;
    int mode;
    std::vector<int32_t> marks;
  } steps[] = {
      {u"Meier", 1, {1, 5}},
      {u"Abel", 2, {1, 2, 5}},
      {u"Meier", 3, {2}},
      {u"Zorn", 1, {3}},
      {u"Huber", 2, {3, 4}},
      {u"Zorn", 6, {3}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(hvWideToAnsi(step.query) + " mode " + std::to_string(step.mode));
    EXPECT_GE(c.FulltextSearch("Volltext", step.query, step.mode), 0) << Services()->GetErrorText();
    // Sorted before comparing, because the test is about which records are marked and not about
    // their order in the list.
    std::vector<int32_t> marks = Entries(c.MarkList());
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, step.marks);
  }
}

// ==============================================================================
// Failures of the table under the cursor
// ==============================================================================

// A relation held in memory that fails the operation a case names.
class CursorFaultTest : public AccessorTest {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    // As above, a fatal failure in the base SetUp does not end this function by itself.
    if (HasFatalFailure()) return;
    AddSix();
  }
  void TearDown() override {
    // A failed ASSERT can leave a cursor open in the process-wide table. It has to be closed while
    // the session and relation it works on still exist, so this comes before the base TearDown.
    VlnCursorUnitDone();
    AccessorTest::TearDown();
  }
};

// fault points to the member of the in-memory relation that makes one kind of operation fail.
// prepare runs before it is set, so only the call under test meets the failure.
struct FaultCase {
  const char* what;
  int16_t AccessorTestRelation::*fault;
  std::function<void(TVlnCursor&)> prepare;
  std::function<int32_t(TVlnCursor&)> call;
  int32_t status;
  uint8_t stateAfter;
};

TEST_F(CursorFaultTest, FailuresBelowGiveTheFlatStatusesAndKeepTheEditForCorrection) {
  // ASSERT_EQ returns from the function it stands in, which here is the lambda and not the test.
  // It also needs that function to return void.
  const auto onTwo = [](TVlnCursor& c) { ASSERT_EQ(c.GoToRecord(2), 2); };
  const FaultCase cases[] = {
      {"record bytes of a failing read", &AccessorTestRelation::failRead, onTwo,
       [](TVlnCursor& c) {
         // Filled with a known byte to show that a failed read leaves the caller's buffer as it
         // was.
         std::vector<uint8_t> raw(static_cast<size_t>(c.GetRecordSize()), 0xAB);
         const int16_t status = c.GetRecord(raw.data());
         EXPECT_EQ(raw, std::vector<uint8_t>(raw.size(), 0xAB)) << "nothing handed out";
         return status;
       },
       -201, kAccessorBrowse},
      {"edit of a record locked elsewhere", &AccessorTestRelation::failLock, onTwo,
       [](TVlnCursor& c) { return c.Edit(); }, -31, kAccessorBrowse},
      {"post of a refused append", &AccessorTestRelation::failAppend,
       [](TVlnCursor& c) { ASSERT_EQ(c.Append(), 0); }, [](TVlnCursor& c) { return c.PostInsert(); }, -25,
       kAccessorInserting},
      {"post of a refused change", &AccessorTestRelation::failModify,
       [](TVlnCursor& c) {
         // The edit has to be open before the fault is set, so that PostEdit is the step that
         // fails.
         ASSERT_EQ(c.GoToRecord(2), 2);
         ASSERT_EQ(c.Edit(), 0);
       },
       [](TVlnCursor& c) { return c.PostEdit(); }, -25, kAccessorEditing},
      {"refused delete", &AccessorTestRelation::failDelete, onTwo, [](TVlnCursor& c) { return c.Delete(); }, -20,
       kAccessorBrowse},
  };
  for (const FaultCase& test : cases) {
    SCOPED_TRACE(test.what);
    const int16_t h = VlnCursorTableOpen(session->GetRelationHandle(slot), test.what);
    ASSERT_GT(h, 0);
    TVlnCursor& c = *VlnGetCursor(h);
    test.prepare(c);
    // Every case injects the same engine error, yet the expected statuses differ: the flat status
    // depends on which operation failed, not on the error below it.
    memory->*test.fault = -vleReadError;
    EXPECT_EQ(test.call(c), test.status);
    // A refused post leaves the cursor inserting or editing, so its values are kept; the other
    // cases stay in browse state.
    EXPECT_EQ(c.Accessor().State(), test.stateAfter);
    // Cleared before the cancel and the close, so that the clean-up does not run into the injected
    // failure.
    memory->*test.fault = 0;
    c.CancelEdit();
    EXPECT_EQ(memory->Count(), 6) << "nothing changed";
    EXPECT_EQ(VlnCursorTableClose(h), 0);
  }
}

}  // namespace
