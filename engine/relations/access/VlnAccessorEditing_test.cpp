// The accessor's editing side: the state table of insert, edit, post,
// cancel and delete, the error of every refused operation, the record lock
// of an edit on every path, field values of every type, memo and blob data
// whole, piecewise and pending, and copying between accessors.  What holds
// for any relation runs on a relation in memory and on an engine table
// (StoredEditingTest); the failure paths that need a relation told to fail
// run on the relation in memory (EditingTest).
#include <gtest/gtest.h>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/testsupport/AccessorTestSupport.h"
#include "engine/relations/testsupport/ColumnsOfEveryType.h"
#include "foundation/VlnDate.h"
#include "foundation/hvCodePage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture behind both groups of editing tests: a relation with six records, the accessor a under
// test, and helpers that look at the lock, the count and the recorded error from outside. Tests
// that need a second user of the relation create further accessors with NewAccessor and leave a as
// the one being judged.
class EditingBase : public AccessorTest {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    // A failed ASSERT in the base's SetUp only leaves that function. Without this check the
    // records would be added to a relation that may not be there.
    if (HasFatalFailure()) return;
    // Six records make 7 the next auto-number, which many tests rely on. They also rely on the
    // contents: record 1 is Meier, 2 is Abel with the number 10, 3 is Zorn with 60, 4 is Huber and
    // 5 is Meier again.
    AddSix();
    a = NewAccessor();
  }
  void TearDown() override {
    // The accessor works on the base's session and relation, so it has to go before the base takes
    // those down.
    a.reset();
    AccessorTest::TearDown();
  }
  std::string LastErrorText() { return Services()->GetErrorText(); }
  // Whether the record is locked for editing: another accessor cannot edit
  // it then.
  bool Locked(int32_t n) {
    // The test is made by really trying to edit. If the probe gets the record, Cancel gives its
    // lock back at once, so asking leaves no lock behind. The recorded error is cleared too, so a
    // test must check the error it expects before it calls this.
    auto probe = NewAccessor("Probe");
    EXPECT_EQ(probe->GoToRecord(n), 0);
    const int16_t result = probe->Edit();
    probe->Cancel();
    Services()->ClearError();
    // Only -105, edited elsewhere, counts as locked. Any other refusal, such as a missing modify
    // right, reads as not locked, so the rights have to be in place before this is asked.
    return result == -105;
  }
  int32_t Count() { return relation->GetRecordCount(); }

  std::unique_ptr<TVlnAccessor> a;
};

// Runs each of its tests twice, in memory and on an engine table, so its tests may use only what
// both offer; the memory pointer with its failure switches is for EditingTest.
class StoredEditingTest : public OnBothStores<EditingBase> {};
class EditingTest : public EditingBase {};

TEST_P(StoredEditingTest, InsertEditPostCancelAndDeleteMoveThroughTheStates) {
  ASSERT_EQ(a->GoToRecord(2), 0);
  // Insert, then cancel: back on the record that was current.
  ASSERT_EQ(a->Append(), 0);
  EXPECT_EQ(a->State(), kAccessorInserting);
  // During an insert both numbers are 0, because the record has no place in the relation yet. That
  // differs from -1, which EditedRecord gives when nothing is edited and CurrentRecord gives when
  // there is no record.
  EXPECT_EQ(a->CurrentRecord(), 0);
  EXPECT_EQ(a->EditedRecord(), 0);
  int32_t id = 0;
  a->GetRecordId(id);
  EXPECT_EQ(id, 7) << "the new record has its auto-number";
  a->Cancel();
  EXPECT_EQ(a->State(), kAccessorBrowse);
  EXPECT_EQ(a->CurrentRecord(), 2);
  EXPECT_EQ(NameOf(*a), "Abel");
  // The cancelled insert added nothing, so the count is still 6 and the next insert becomes record
  // 7.
  EXPECT_EQ(Count(), 6);

  // Insert and post: the accessor stands on the new record.
  ASSERT_EQ(a->Append(), 0);
  ASSERT_EQ(a->SetFieldAsString(kName, "Neu", false), 0);
  ASSERT_EQ(a->Post(), 0) << LastErrorText();
  EXPECT_EQ(a->State(), kAccessorBrowse);
  EXPECT_EQ(a->EditedRecord(), -1);
  EXPECT_EQ(a->CurrentRecord(), 7);
  EXPECT_EQ(StoredName(7), "Neu");

  // Edit and cancel: nothing stored, the buffer holds the stored record.
  ASSERT_EQ(a->Edit(), 0);
  EXPECT_EQ(a->State(), kAccessorEditing);
  EXPECT_TRUE(Locked(7));
  // The lock covers the one record, not the whole relation.
  EXPECT_FALSE(Locked(6));
  a->SetFieldAsString(kName, "Anders", false);
  EXPECT_EQ(NameOf(*a), "Anders");
  a->Cancel();
  EXPECT_FALSE(Locked(7));
  EXPECT_EQ(NameOf(*a), "Neu");
  EXPECT_EQ(StoredName(7), "Neu");

  // Edit and post.
  ASSERT_EQ(a->Edit(), 0);
  a->SetFieldAsString(kName, "Anders", false);
  ASSERT_EQ(a->Post(), 0);
  EXPECT_FALSE(Locked(7));
  EXPECT_EQ(StoredName(7), "Anders");
  // Cleared first so that the level checked below can only come from this Post. Posting while
  // browsing returns -19 but records no error.
  Services()->ClearError();
  EXPECT_EQ(a->Post(), -19) << "browsing: nothing to post";
  EXPECT_EQ(Services()->ErrorLevel(), kVlnNoError);

  // Delete the last record: on the previous one.  The only record: none.
  ASSERT_EQ(a->Delete(), 0);
  EXPECT_EQ(a->CurrentRecord(), 6);
  EXPECT_EQ(Count(), 6);
  // Deletes from the end, so the numbers 1 to Count() stay valid without depending on how a store
  // renumbers. With six records the loop runs five times and leaves record 1. Another accessor
  // does it, so a still stands on a deleted record until it is moved below.
  while (Count() > 1) {
    auto other = NewAccessor("Other");
    ASSERT_EQ(other->GoToRecord(Count()), 0);
    ASSERT_EQ(other->Delete(), 0);
  }
  ASSERT_EQ(a->GoToRecord(1), 0);
  ASSERT_EQ(a->Delete(), 0);
  EXPECT_EQ(a->CurrentRecord(), -1);
  EXPECT_EQ(Count(), 0);
}

// Append calculates the new record at once, before anything is stored, and Post calculates again.
// The masks therefore show two new-record calculations, one of them for the cancelled insert, and
// a single one before storing.
TEST_F(EditingTest, CancelledInsertsGiveBackTheirAutoNumberAndInsertsAreCalculated) {
  ASSERT_EQ(a->Append(), 0);
  a->Cancel();
  EXPECT_EQ(memory->returnedAutoNumbers, (std::vector<int32_t>{7}));
  ASSERT_EQ(a->Append(), 0);
  ASSERT_EQ(a->Post(), 0);
  EXPECT_EQ(memory->calculationMasks, (std::vector<uint8_t>{kRecalcNewRecord, kRecalcNewRecord, kRecalcBeforeStore}));
}

TEST_P(StoredEditingTest, RefusedOperationsGiveTheirErrors) {
  ASSERT_EQ(a->GoToRecord(3), 0);
  // The flags are saved because the test narrows them twice, first to modify without insert, then
  // to insert without modify. The later parts need the full rights back.
  const uint16_t rights = relation->GetOpenFlags();
  relation->SetFlags(kOpenModify);
  EXPECT_EQ(a->Append(), -34);
  EXPECT_EQ(LastErrorText(), "Berechtigung f\xFCr diese Operation nicht vorhanden");
  EXPECT_EQ(a->State(), kAccessorBrowse);
  EXPECT_EQ(a->CurrentRecord(), 3) << "position and state stay";
  // The copying insert and the direct one check the same right as Append, so no way of adding a
  // record gets round it.
  EXPECT_EQ(a->AppendCopy(), -34);
  EXPECT_EQ(a->InsertRecord(), -34);
  EXPECT_EQ(Count(), 6);

  relation->SetFlags(kOpenInsert);
  Services()->ClearError();
  EXPECT_EQ(a->Edit(), -160);
  EXPECT_EQ(LastErrorText(), "Schreibrecht f\xFCr Tabelle Kunden fehlt");
  relation->SetFlags(rights);
  // Can only be asked after the rights are restored. Under kOpenInsert the probe's own Edit would
  // fail with -160, and Locked would answer false whatever the refused Edit had left behind.
  EXPECT_FALSE(Locked(3));

  // The record is edited by another accessor of the process.
  auto other = NewAccessor("Other");
  // Both accessors stand on record 3, and the first to call Edit gets it. The second is refused
  // with -105 and stays in browse state.
  ASSERT_EQ(other->GoToRecord(3), 0);
  ASSERT_EQ(other->Edit(), 0);
  Services()->ClearError();
  EXPECT_EQ(a->Edit(), -105);
  EXPECT_EQ(LastErrorText(), "Datensatz wird bereits editiert");
  EXPECT_EQ(Services()->ErrorArgument(), u"Kunden");
  EXPECT_EQ(a->State(), kAccessorBrowse);
  EXPECT_EQ(other->Delete(), 0) << "deleting its own edit ends it first";
  // Locked expects GoToRecord(3) to succeed, so the number 3 must still be reachable after the
  // delete, with five records left.
  EXPECT_FALSE(Locked(3));

  // Blob access on a column that holds no blob.
  uint16_t tag = 0;
  Services()->ClearError();
  EXPECT_EQ(a->OpenBlob(kZahl, 0, tag), -168);
  EXPECT_EQ(LastErrorText(), "Blob-Feld erwartet");
  EXPECT_EQ(a->SetBlobLength(kZahl, 4), -168);
  EXPECT_EQ(a->WriteWideMemo(kName, u"x"), -168);
  EXPECT_TRUE(a->PendingData().empty()) << "no entry for a column that holds no blob";
  // A pending memo in another column gives the accessor an entry to look through. The size of
  // kZahl must not be taken from it: GetBlobSize answers -144, where opening or writing the column
  // gives -168.
  ASSERT_EQ(a->Edit(), 0);
  ASSERT_EQ(a->WriteMemo(kNotiz, "x"), 0);
  Services()->ClearError();
  EXPECT_EQ(a->GetBlobSize(kZahl), -144);
  EXPECT_EQ(Services()->ErrorLevel(), kVlnNoError) << "not recorded";
  a->Cancel();

  // A value that does not fit the column.
  auto source = NewAccessor("Source");
  ASSERT_EQ(source->GoToRecord(1), 0);
  TVlnVariant date;
  // The date is only set in the source's edit and never posted, so the copy below has to read the
  // source's edit buffer. The two accessors edit different records, 1 and 3, and so do not lock
  // each other out.
  VlnVarSetDate(date, 45000);
  ASSERT_EQ(source->Edit(), 0);
  ASSERT_EQ(source->SetFieldValue(kDatum, date), 0);
  ASSERT_EQ(a->Edit(), 0);
  EXPECT_EQ(a->CopyColumnValue(kZahl, *source, kDatum), -44);
  // The literal is split because a hex escape takes every hex digit that follows. Written in one
  // piece, the b and e of the next word would become part of the escape.
  EXPECT_EQ(LastErrorText(), "Typen stimmen nicht \xFC" "berein: Date->LongInt");
  source->Cancel();
  a->Cancel();
}

// Every way Edit can fail leaves no record lock behind; a failing Post
// keeps the edit (and its lock) until Cancel.
TEST_F(EditingTest, TheRecordLockOfAnEditIsGivenBackOnEveryPath) {
  // One way to fail: the text shown when a check fails, the step that prepares the failure, and
  // the result the call must return. The lambdas refer to locals of the test, so a case must not
  // outlive it.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int16_t result;
  };
  auto other = NewAccessor("Other");
  // Listed from the earliest refusal to the latest. In the first three the lock is never obtained.
  // In the last two it has been taken when the record turns out to be gone or unreadable, so Edit
  // must undo its own lock before it returns.
  const std::vector<Case> editFailures = {
      {"no modify right", [&] { memory->SetRights(kOpenInsert); }, -160},
      {"lock refused", [&] { memory->failLock = -104; }, -104},
      {"record edited elsewhere",
       [&] {
         ASSERT_EQ(other->GoToRecord(3), 0);
         ASSERT_EQ(other->Edit(), 0);
       },
       -105},
      {"record deleted while the lock was taken",
       [&] {
         memory->whileLocking = [&] {
           memory->whileLocking = nullptr;
           memory->DeleteRecord(nullptr, 3);
         };
       },
       -19},
      {"record unreadable after locking", [&] { memory->failRead = -2; }, -2},
  };
  for (const Case& c : editFailures) {
    SCOPED_TRACE(c.what);
    // The accessor is positioned before the failure is arranged, so that the failure meets Edit
    // and not the move to the record.
    ASSERT_EQ(a->GoToRecord(3), 0);
    c.arrange();
    EXPECT_EQ(a->Edit(), c.result);
    EXPECT_EQ(a->State(), kAccessorBrowse);
    EXPECT_EQ(a->EditedRecord(), -1);
    EXPECT_FALSE(a->HoldsRecordLock(3));
    // In the case of the record edited elsewhere, the other accessor still holds its lock here. It
    // has to give it back before the set is checked, or its entry would look like a leak of a's.
    // In the other cases this Cancel has nothing to end.
    other->Cancel();
    EXPECT_TRUE(memory->lockedRecords.empty());
    // The rights and failure switches are put back before the next round, which starts by moving
    // to record 3 again.
    memory->SetRights(kOpenInsert | kOpenModify);
    memory->failLock = memory->failRead = 0;
  }

  // Each failure is arranged after a successful Edit, so it strikes Post alone. The accessor then
  // stays in editing state with its lock, and the user can try again or cancel.
  const std::vector<Case> postFailures = {
      {"write lock refused", [&] { memory->failWriteLock = -104; }, -104},
      {"modify refused", [&] { memory->failModify = -30; }, -30},
      {"record gone", [&] { memory->DeleteAllRecords(); }, -19},
  };
  for (const Case& c : postFailures) {
    SCOPED_TRACE(c.what);
    // The case that deletes all records leaves none for a following one. Refilling here keeps the
    // cases independent of their order in the list.
    if (memory->Count() == 0) AddSix();
    ASSERT_EQ(a->GoToRecord(2), 0);
    ASSERT_EQ(a->Edit(), 0);
    c.arrange();
    Services()->ClearError();
    EXPECT_EQ(a->Post(), c.result);
    if (c.result == -19) {
      EXPECT_EQ(LastErrorText(), "Datensatz nicht gefunden");
      EXPECT_EQ(Services()->ErrorArgument(), u"Kunden") << "recorded with the table name";
    }
    EXPECT_EQ(a->State(), kAccessorEditing) << "the edit stays";
    // The lock on record 2 is kept even where the record itself no longer exists. Only the Cancel
    // below removes it.
    EXPECT_EQ(memory->lockedRecords, (std::set<int32_t>{2}));
    a->Cancel();
    EXPECT_TRUE(memory->lockedRecords.empty());
    memory->failWriteLock = memory->failModify = 0;
  }

  // Starting something else ends an edit and its lock.
  if (memory->Count() == 0) AddSix();
  const std::vector<std::function<int16_t()>> others = {
      [&] { return a->Append(); }, [&] { return a->Edit(); }, [&] { return a->Delete(); }};
  for (const auto& next : others) {
    ASSERT_EQ(a->GoToRecord(2), 0);
    ASSERT_EQ(a->Edit(), 0);
    EXPECT_EQ(next(), 0);
    // Append and Delete leave no lock, as an insert has no stored record to lock and a delete ends
    // in browse state. A second Edit ends the first and locks again, so one lock remains, not two.
    EXPECT_EQ(memory->lockedRecords.size(), a->State() == kAccessorEditing ? 1u : 0u);
    a->Cancel();
    EXPECT_TRUE(memory->lockedRecords.empty());
  }
}

// The language's accessor takes over a window's cursor state, edit and all,
// to evaluate over the record being edited.  The edit stays the cursor's:
// only the accessor that started it holds and gives back its lock (or an
// insert's auto number), and it keeps them when it takes its state back.
TEST_F(EditingTest, AnEditTakenOverFromAnotherAccessorStaysThatAccessors) {
  auto b = NewAccessor("Language");
  // The behaviour must be the same for both modes of Assign used here. Each round ends without
  // locks, so the second one starts clean.
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(a->GoToRecord(3), 0);
    ASSERT_EQ(a->Edit(), 0);
    b->Assign(*a, mode);
    EXPECT_EQ(b->State(), kAccessorEditing);
    EXPECT_EQ(b->EditedRecord(), 3);
    // The borrower shows the same state and edited record as the owner, yet does not hold the
    // lock. State alone does not tell whether an accessor has to give something back, which is why
    // HoldsRecordLock is asked separately.
    EXPECT_FALSE(b->HoldsRecordLock(3));
    EXPECT_TRUE(a->HoldsRecordLock(3));
    b->Cancel();
    EXPECT_EQ(b->State(), kAccessorBrowse);
    EXPECT_EQ(memory->lockedRecords, (std::set<int32_t>{3})) << "the cursor's edit goes on";
    a->Cancel();
    EXPECT_TRUE(memory->lockedRecords.empty());
    EXPECT_EQ(a->Edit(), 0) << "nobody else claims the record";
    a->Cancel();
  }

  // The owner takes its state back from the one that borrowed it.
  ASSERT_EQ(a->Edit(), 0);
  b->Assign(*a, 2);
  // Moves only the borrower. After a takes the state back, its current record is 4 while the lock
  // it holds is still on 3, so giving back must go by the record that was locked and not by the
  // current one.
  ASSERT_EQ(b->GoToRecord(4), 0);
  a->Assign(*b, 2);
  EXPECT_EQ(a->CurrentRecord(), 4);
  EXPECT_TRUE(a->HoldsRecordLock(3));
  EXPECT_TRUE(Locked(3));
  a->Cancel();
  EXPECT_TRUE(memory->lockedRecords.empty());

  // A borrowed edit that was posted ends the owner's edit when the owner
  // takes the state back: the lock goes with it instead of staying forever.
  ASSERT_EQ(a->GoToRecord(3), 0);
  ASSERT_EQ(a->Edit(), 0);
  b->Assign(*a, 0);
  EXPECT_EQ(b->Post(), 0);
  // Post by the borrower succeeds and ends its own edit, but the lock remains since it belongs to
  // a. The Assign that follows brings browse state to a, and that is the moment a must release it.
  EXPECT_EQ(memory->lockedRecords, (std::set<int32_t>{3}));
  a->Assign(*b, 0);
  EXPECT_EQ(a->State(), kAccessorBrowse);
  EXPECT_TRUE(memory->lockedRecords.empty());
  EXPECT_FALSE(Locked(3));

  // Starting an edit of its own makes the borrower an owner.
  ASSERT_EQ(a->Edit(), 0);
  b->Assign(*a, 0);
  // Once b edits record 5 itself, it holds a lock next to a's on record 3. Its Cancel may remove
  // only its own, and the set goes from 3 and 5 back to 3.
  ASSERT_EQ(b->GoToRecord(5), 0);
  ASSERT_EQ(b->Edit(), 0);
  EXPECT_TRUE(b->HoldsRecordLock(5));
  EXPECT_EQ(memory->lockedRecords, (std::set<int32_t>{3, 5}));
  b->Cancel();
  EXPECT_EQ(memory->lockedRecords, (std::set<int32_t>{3}));
  a->Cancel();
  EXPECT_TRUE(memory->lockedRecords.empty());

  // An insert: only its owner gives its auto number back.
  ASSERT_EQ(a->Append(), 0);
  b->Assign(*a, 0);
  EXPECT_EQ(b->State(), kAccessorInserting);
  b->Cancel();
  EXPECT_TRUE(memory->returnedAutoNumbers.empty());
  // The state goes to the borrower and back before the owner cancels. The number 7 must then be
  // given back exactly once: ownership survives the round trip, and the borrower's earlier Cancel
  // returned nothing.
  b->Assign(*a, 0);
  a->Assign(*b, 0);
  a->Cancel();
  EXPECT_EQ(memory->returnedAutoNumbers, (std::vector<int32_t>{7}));
}

TEST_F(EditingTest, FailuresOfInsertAndDeleteKeepWhatWas) {
  ASSERT_EQ(a->GoToRecord(4), 0);
  // Append calculates the new record, so a failing calculation refuses the whole insert. The
  // accessor must be back on record 4 in browse state, not left in a half-started insert.
  memory->failCalculate = -57;
  EXPECT_EQ(a->Append(), -57);
  EXPECT_EQ(a->State(), kAccessorBrowse);
  EXPECT_EQ(a->CurrentRecord(), 4);
  memory->failCalculate = 0;

  ASSERT_EQ(a->Append(), 0);
  // The refused store keeps the insert open, so the second Post needs no new Append. It stores the
  // one record, and the count goes from 6 to 7.
  memory->failAppend = -30;
  EXPECT_EQ(a->Post(), -30);
  EXPECT_EQ(a->State(), kAccessorInserting) << "the insert stays";
  memory->failAppend = 0;
  EXPECT_EQ(a->Post(), 0);
  EXPECT_EQ(memory->Count(), 7);

  ASSERT_EQ(a->GoToRecord(4), 0);
  memory->failDelete = -5;
  EXPECT_EQ(a->Delete(), -5);
  EXPECT_EQ(a->CurrentRecord(), 4) << "back on the record";
  EXPECT_EQ(memory->Count(), 7);
}

TEST_P(StoredEditingTest, AppendCopyCopiesMemoAndBlobContentsButNotTheRecordId) {
  ASSERT_EQ(a->GoToRecord(5), 0);
  ASSERT_EQ(a->Edit(), 0);
  ASSERT_EQ(a->WriteMemo(kNotiz, "Notiz 5"), 0);
  // The first two bytes of the blob are its format tag. The copy has to carry them over along with
  // the data, which the comparison of all three bytes below shows.
  ASSERT_EQ(a->WriteBlob(kBild, Bytes{0x01, 0x02, 'x'}), 0);
  ASSERT_EQ(a->WriteWideMemo(kText, u"T\x20AC"), 0);
  ASSERT_EQ(a->Post(), 0);
  ASSERT_EQ(a->AppendCopy(), 0);
  int32_t id = 0;
  a->GetRecordId(id);
  EXPECT_EQ(id, 7);
  // The copied contents wait as pending data of the new record and reach storage with Post, like
  // values written by hand.
  EXPECT_TRUE(a->HasPendingBlob(kNotiz));
  ASSERT_EQ(a->Post(), 0);
  EXPECT_EQ(a->CurrentRecord(), 7);
  std::string memo;
  std::vector<uint8_t> blob;
  std::u16string wide;
  EXPECT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  EXPECT_EQ(a->ReadBlob(kBild, blob, -1), 0);
  EXPECT_EQ(a->ReadWideMemo(kText, wide, -1), 0);
  EXPECT_EQ(memo, "Notiz 5");
  EXPECT_EQ(blob, (Bytes{0x01, 0x02, 'x'}));
  EXPECT_EQ(wide, u"T\x20AC");
  EXPECT_EQ(NameOf(*a), "Meier");
  // A copy of the contents, not of the reference: changing the copy leaves
  // the original.
  ASSERT_EQ(a->Edit(), 0);
  ASSERT_EQ(a->WriteMemo(kNotiz, "anders"), 0);
  ASSERT_EQ(a->Post(), 0);
  ASSERT_EQ(a->GoToRecord(5), 0);
  EXPECT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  EXPECT_EQ(memo, "Notiz 5");
}

TEST_P(StoredEditingTest, MemoAndBlobDataWholePiecewiseAndPending) {
  ASSERT_EQ(a->GoToRecord(1), 0);
  ASSERT_EQ(a->Edit(), 0);
  // A blob written as bytes reads back the same, tag included.
  const Bytes blob = {0x34, 0x12, 'a', 'b', 'c'};
  ASSERT_EQ(a->WriteBlob(kBild, blob), 0);
  uint16_t tag = 0;
  EXPECT_EQ(a->OpenBlob(kBild, 0, tag), 3);
  EXPECT_EQ(tag, 0x1234);
  uint8_t part[4];
  // Offsets start after the tag, so offset 1 is the b. Four bytes are asked for and only two are
  // left; the rest of the buffer is filled with zeros instead of keeping what was there.
  a->ReadBlobPart(1, 4, part);
  EXPECT_EQ(Bytes(part, part + 4), (Bytes{'b', 'c', 0, 0})) << "beyond the data: zeros";
  a->EndBlobAccess();
  EXPECT_TRUE(a->HasPendingBlob(kBild)) << "a written value stays pending";
  EXPECT_EQ(a->GetBlobSize(kBild), 5);
  EXPECT_EQ(a->GetBlobFormatTag(kBild), 0x1234);

  // A memo written in pieces.
  ASSERT_EQ(a->SetBlobLength(kNotiz, 10), 0);
  EXPECT_EQ(a->PiecewiseColumn(), kNotiz);
  a->WriteBlobPart(0, 4, reinterpret_cast<const uint8_t*>("abcd"));
  a->WriteBlobPart(4, 8, reinterpret_cast<const uint8_t*>("efghijkl"));
  a->EndPiecewiseWrite();
  EXPECT_EQ(a->PiecewiseColumn(), 0);
  std::string memo;
  EXPECT_EQ(a->ReadMemo(kNotiz, memo, 3), 0);
  EXPECT_EQ(memo, "abc") << "exactly the maximum";
  EXPECT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  EXPECT_EQ(memo, "abcdefghijkl") << "a piece beyond the length extends the value";

  // A wide memo, its size in bytes.
  ASSERT_EQ(a->WriteWideMemo(kText, u"Gr\xFC\xDF" u"e"), 0);
  // Five characters of two bytes each give 10, with no tag taken off. The limit of ReadWideMemo
  // below counts characters, not bytes: 3 gives the first three letters.
  EXPECT_EQ(a->OpenBlob(kText, 0, tag), 10);
  a->EndBlobAccess();
  std::u16string wide;
  EXPECT_EQ(a->ReadWideMemo(kText, wide, 3), 0);
  EXPECT_EQ(wide, u"Gr\xFC");

  // Nothing is stored before Post.
  auto reader = NewAccessor("Reader");
  ASSERT_EQ(reader->GoToRecord(1), 0);
  EXPECT_EQ(reader->GetBlobSize(kBild), 0);
  ASSERT_EQ(a->Post(), 0);
  EXPECT_EQ(reader->GetBlobSize(kBild), 5) << "the other accessor reads the stored value";
  EXPECT_FALSE(a->HasPendingBlob(kBild));
  EXPECT_TRUE(a->PendingData().empty());

  // Read back from storage, whole and in pieces.
  Bytes back;
  EXPECT_EQ(a->ReadBlob(kBild, back, -1), 0);
  EXPECT_EQ(back, blob);
  // The limit of ReadBlob counts the tag as well: 3 bytes are the two of the tag and the first of
  // the data.
  EXPECT_EQ(a->ReadBlob(kBild, back, 3), 0);
  EXPECT_EQ(back, (Bytes{0x34, 0x12, 'a'}));
  EXPECT_EQ(a->GetBlobSize(kBild), 5);
  EXPECT_EQ(a->GetBlobFormatTag(kBild), 0x1234);
  // After Post nothing is pending, so opening has to fetch the stored memo first. Its length is
  // 12, all of it text, and bytes 2 to 4 are c, d and e.
  EXPECT_EQ(a->OpenBlob(kNotiz, 0, tag), 12);
  a->ReadBlobPart(2, 3, part);
  EXPECT_EQ(std::string(part, part + 3), "cde");
  EXPECT_FALSE(a->PendingData().empty()) << "the stored value is read into a borrowed entry";
  a->EndBlobAccess();
  EXPECT_FALSE(a->HasPendingBlob(kNotiz)) << "and given back";
  EXPECT_EQ(a->GetBlobSize(kNotiz), 12);
  EXPECT_EQ(a->ReadWideMemo(kText, wide, -1), 0);
  EXPECT_EQ(wide, u"Gr\xFC\xDF" u"e");

  // Empty values.
  ASSERT_EQ(a->GoToRecord(2), 0);
  EXPECT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  EXPECT_EQ(memo, "");
  // The record has no blob, so there is nothing to borrow an entry for. A slot may remain in the
  // list, but then it must be marked unused by a kind of 0 or less.
  EXPECT_EQ(a->OpenBlob(kBild, 0, tag), 0);
  EXPECT_TRUE(a->PendingData().empty() || a->PendingData()[0].kind <= 0) << "no entry is kept for nothing";
}

TEST_P(StoredEditingTest, ValueRecordsAndTextsReachMemoAndBlobColumns) {
  ASSERT_EQ(a->GoToRecord(1), 0);
  ASSERT_EQ(a->Edit(), 0);
  TVlnVariant text, bytes, value;
  VlnVarSetString(text, u"Hallo \x20AC", false);
  // The zero in the middle shows that the length is respected; a copy that stopped at a zero byte
  // would return one byte. The expected string below needs its explicit length of 3 for the same
  // reason.
  const uint8_t raw[] = {7, 0, 'z'};
  VlnVarSetBytes(bytes, raw, 3, false);
  ASSERT_EQ(a->SetFieldValue(kNotiz, text), 0);
  ASSERT_EQ(a->SetFieldValue(kBild, bytes), 0);
  ASSERT_EQ(a->SetFieldValue(kText, text), 0);
  ASSERT_EQ(a->Post(), 0);
  ASSERT_EQ(a->GetFieldData(kNotiz, value), 0);
  EXPECT_EQ(value.Str, u"Hallo \x20AC") << "memo text through the code page";
  ASSERT_EQ(a->GetFieldData(kBild, value), 0);
  EXPECT_EQ(value.VType, ValueType::Bytes);
  EXPECT_EQ(value.Num, 3);
  ASSERT_EQ(a->GetFieldData(kText, value), 0);
  EXPECT_EQ(value.Str, u"Hallo \x20AC");
  std::string memo;
  // The result says whether there is a value: 1 here, 0 for the empty memo of record 2 below. In
  // the narrow form the euro sign is the single byte 0x80 of the code page, in the value record it
  // is a wide character.
  EXPECT_EQ(a->GetFieldAsString(kNotiz, memo), 1);
  EXPECT_EQ(memo, "Hallo \x80");
  EXPECT_EQ(a->GetFieldAsString(kBild, memo), 1);
  EXPECT_EQ(memo, std::string("\x07\x00z", 3));
  std::u16string wide;
  EXPECT_EQ(a->GetFieldText(kText, wide), 1);
  EXPECT_EQ(a->GetKeyOrFieldValue(1, kNotiz, value), 1);
  EXPECT_EQ(value.Str, u"Hallo \x20AC");

  ASSERT_EQ(a->GoToRecord(2), 0);
  EXPECT_EQ(a->GetFieldAsString(kNotiz, memo), 0) << "empty memo";
  ASSERT_EQ(a->GetFieldData(kBild, value), 0);
  EXPECT_TRUE(VlnVarIsNull(value)) << "an empty blob is a null binary value";
}

TEST_F(EditingTest, KeyValuesComeFromTheIndexKeyWithoutReadingTheRecord) {
  a->SetOrder(kOrderIndex, byName);
  ASSERT_EQ(a->First(), 0);
  // Set after First, so the accessor already stands on an index entry. From here any attempt to
  // read the record would fail, and a correct value can only come from the key.
  memory->failRead = -2;
  TVlnVariant value;
  EXPECT_EQ(a->GetKeyOrFieldValue(2, kName, value), 0) << "from the key";
  EXPECT_EQ(value.Str, u"Abel");
  memory->failRead = 0;
  EXPECT_EQ(a->GetKeyOrFieldValue(3, kName, value), 0) << "mode 3 reads the record";
  EXPECT_EQ(value.Str, u"Abel");
  // The index is on the name, so this column is not part of its key. The result 1 tells the caller
  // so, and the value is still delivered from the record.
  EXPECT_EQ(a->GetKeyOrFieldValue(2, kZahl, value), 1) << "not a key column";
  EXPECT_EQ(value.Num, 10);
}

TEST_P(StoredEditingTest, LentBuffersStandInForTheCurrentRecordAndGoBack) {
  ASSERT_EQ(a->GoToRecord(1), 0);
  std::vector<uint8_t> lent(relation->RecordBuffer().size(), 0);
  auto huber = NewAccessor("Huber");
  ASSERT_EQ(huber->GoToRecord(4), 0);
  huber->CopyRecordTo(lent.data());
  // The accessor works directly on the lent memory until its own buffer is put back. That has to
  // happen before the test ends, because the vector is destroyed then while a lives on until
  // TearDown.
  uint8_t* own = a->SwapEditBuffer(lent.data());
  EXPECT_EQ(NameOf(*a), "Huber");
  a->SetRecordBuffer(own);
  // Putting the buffer back marks the record as not loaded. The next access reads it again, so the
  // lent contents cannot be taken for those of record 1.
  EXPECT_FALSE(a->IsLoaded());
  EXPECT_EQ(NameOf(*a), "Meier");

  // While the session's own accessor edits, a calculation for another
  // accessor's new record leaves that edit alone.
  TVlnAccessor* sessionOwn = session->GetAccessor(slot);
  ASSERT_EQ(sessionOwn->GoToRecord(2), 0);
  ASSERT_EQ(sessionOwn->Edit(), 0);
  sessionOwn->SetFieldAsString(kName, "Bearbeitet", false);
  // Append calculates the new record. The session's own accessor must keep its unsaved name and
  // its position through this, and the Post below shows that its edit can still be stored.
  ASSERT_EQ(a->Append(), 0);
  EXPECT_EQ(NameOf(*sessionOwn), "Bearbeitet");
  EXPECT_EQ(sessionOwn->CurrentRecord(), 2);
  a->Cancel();
  ASSERT_EQ(sessionOwn->Post(), 0);
  EXPECT_EQ(StoredName(2), "Bearbeitet");
}

TEST_P(StoredEditingTest, CopyingColumnsAndValuesBetweenAccessors) {
  auto source = NewAccessor("Source");
  ASSERT_EQ(source->GoToRecord(3), 0);
  ASSERT_EQ(source->Edit(), 0);
  ASSERT_EQ(source->WriteMemo(kNotiz, "Quelle"), 0);
  ASSERT_EQ(source->Post(), 0);

  // Element 0 holds the number of pairs. One side of the pairs starts at element 1, the other at
  // 1001, so pair 1 is elements 1 and 1001. Both sides name the same columns here.
  TVlnColumnPairList pairs{};
  pairs[0] = 4;
  const int16_t columns[] = {kId, kName, kZahl, kNotiz};
  for (int i = 0; i < 4; ++i) pairs[static_cast<size_t>(1 + i)] = pairs[static_cast<size_t>(1001 + i)] = columns[i];

  ASSERT_EQ(a->Append(), 0);
  ASSERT_EQ(a->CopyColumnsFrom(*source, pairs, false), 0);
  int32_t id = 0;
  a->GetRecordId(id);
  EXPECT_EQ(id, 7) << "the record id stays the new record's";
  EXPECT_EQ(NameOf(*a), "Zorn");
  std::string memo;
  EXPECT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  EXPECT_EQ(memo, "Quelle");
  // The last argument decides about the record id. With false the new record keeps 7; with true it
  // takes the 3 of the source, which is undone by the Cancel.
  ASSERT_EQ(a->CopyColumnsFrom(*source, pairs, true), 0);
  a->GetRecordId(id);
  EXPECT_EQ(id, 3);
  a->Cancel();

  // By passes: pass 1 takes every pair, pass 2 only calculated targets.
  if (!memory) return;  // a table would calculate the column itself
  // Makes the number column a calculated one, so that the pairs hold one calculated target among
  // plain ones. Pass 2 then copies the 60 of record 3 and leaves the name empty.
  relation->ColumnDef(kZahl)->Flags |= kFlagCalculated;
  ASSERT_EQ(a->Append(), 0);
  ASSERT_EQ(a->CopyValuesByPairs(*source, pairs, 2), 0);
  TVlnVariant zahl;
  a->GetFieldData(kZahl, zahl);
  EXPECT_EQ(zahl.Num, 60);
  EXPECT_EQ(NameOf(*a), "") << "not calculated: not in pass 2";
  // Append has already left its own entry in the list. After clearing, the single mask shows that
  // CopyValuesFrom calculates once, after copying the values.
  memory->calculationMasks.clear();
  ASSERT_EQ(a->CopyValuesFrom(*source, pairs), 0);
  EXPECT_EQ(NameOf(*a), "Zorn");
  EXPECT_EQ(memory->calculationMasks, (std::vector<uint8_t>{kRecalcBeforeStore}));
  a->Cancel();
}

// Field values of every stored type through an insert, the store and a
// second accessor that reads them back.  The engine table has a plain
// column where the relation in memory has its relation column (12), which
// holds no value.
class EveryTypeTest : public LocalSessionTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    if (GetParam() == StoreKind::Memory) {
      // The relation stays in the unique_ptr until Open has succeeded, so a failed ASSERT frees
      // it. AddRelation then takes it over by release, and the member relation only points to it.
      auto owned = std::make_unique<AccessorTestRelation>(Services(), pages, dir.Path().string());
      owned->columnMakers = ColumnsOfEveryType();
      ASSERT_EQ(owned->Open(0), 0);
      owned->SetRights(15);
      relation = owned.get();
      slot = session->AddRelation(owned.release());
    } else {
      session->SetDatabasePath(dir.Path().string());
      ASSERT_EQ(session->OpenDatabase(), 0);
      const uint32_t nullable = kFlagNullDeclared;
      // The order matters: the test addresses columns by number, counted from 1, and must find the
      // same types in both stores. X only fills place 12, so that T stays column 13 and those
      // after it keep their numbers.
      const std::vector<TestColumn> columns = {
          {"C", kTypeChar, 0, nullable},       {"S", kTypeString, 10, nullable},
          {"I16", kTypeSmallInt, 0, nullable}, {"F", kTypeFloat, 2, nullable},
          {"B", kTypeByte, 0, nullable},       {"Bool", kTypeBoolean, 0, nullable},
          {"D", kTypeDate, 0, nullable},       {"M", kTypeMemo},
          {"E", kTypeEnum, 0, nullable, u"Rot,Gr\xFCn,Blau"},
          {"L", kTypeLink, 0, kFlagUnindexedLink, u"Orte"},
          {"Blob", kTypeBlob},                 {"X", kTypeLongInt},
          {"T", kTypeTime, 3, nullable},       {"Li", kTypeLongInt, 0, nullable},
          {"DT", kTypeDateTime, 0, nullable},  {"W", kTypeWideString, 10, nullable},
          {"I64", kTypeLargeInt, 0, nullable}, {"G", kTypeGuid, 0, nullable},
      };
      ASSERT_EQ(CreateSessionTable(*session, "Alles", columns), 0) << Services()->GetErrorText();
      slot = session->OpenTable("Alles", u"", 15, false, 0, false, false);
      ASSERT_GT(slot, 0) << Services()->GetErrorText();
      relation = session->GetRelation(slot);
    }
  }
  std::unique_ptr<TVlnAccessor> NewAccessor() {
    return std::make_unique<TVlnAccessor>(static_cast<uint16_t>(number), "T", static_cast<uint16_t>(slot));
  }
  TempDir dir;
  TVlnPageManager pages;
  TVlnRelation* relation = nullptr;
  int slot = 0;
};

TEST_P(EveryTypeTest, EveryTypeKeepsItsValue) {
  auto text = [](const char16_t* s) {
    TVlnVariant v;
    VlnVarSetString(v, s, false);
    return v;
  };
  auto integer = [](int64_t n) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, n);
    return v;
  };
  TVlnVariant real, date, time, stamp, bytes;
  VlnVarSetFloat(real, false, ValueType::Float, 2.5);
  VlnVarSetDate(date, 45123);
  // The cast makes the multiplication 64-bit. The product, 37230000000, does not fit in 32 bits.
  VlnVarSetTime(time, int64_t{3723} * 10000000);
  VlnVarSetTimeStamp(stamp, TVlnTimeStamp{VlnDaysToDate(45123), 61000});
  const uint8_t raw[] = {1, 2, 3, 4, 5};
  VlnVarSetBytes(bytes, raw, 5, false);
  // Pairs of column number and value, with 12 left out. Several values lie where a wrong width or
  // sign would show: 200 in the byte column would come back as -56 if read as signed, and 1
  // shifted by 40 would be lost in 32 bits.
  const std::vector<std::pair<int, TVlnVariant>> values = {
      {1, text(u"x")},
      {2, text(u"Hallo")},
      {3, integer(-5)},
      {4, real},
      {5, integer(200)},
      {6, integer(1)},
      {7, date},
      {8, text(u"Memo \x20AC")},
      {9, integer(3)},
      {10, integer(7)},
      {11, bytes},
      {13, time},
      {14, integer(123456)},
      {15, stamp},
      {16, text(u"Wide \x20AC")},
      {17, integer(int64_t{1} << 40)},
      {18, text(u"{01020304-0506-0708-090A-0B0C0D0E0F10}")},
  };
  auto writer = NewAccessor();
  ASSERT_EQ(writer->Append(), 0);
  for (const auto& [column, value] : values)
    EXPECT_EQ(writer->SetFieldValue(column, value), 0) << relation->ColumnName(column);
  ASSERT_EQ(writer->Post(), 0);

  auto reader = NewAccessor();
  ASSERT_EQ(reader->First(), 0);
  for (const auto& [column, value] : values) {
    TVlnVariant back;
    ASSERT_EQ(reader->GetFieldData(column, back), 0);
    // Different types keep their value in different members of the variant. Comparing all four
    // also catches a reader that delivers the right value under the wrong type.
    EXPECT_EQ(back.VType, value.VType) << relation->ColumnName(column);
    EXPECT_EQ(back.Num, value.Num) << relation->ColumnName(column);
    EXPECT_EQ(back.Str, value.Str) << relation->ColumnName(column);
    EXPECT_EQ(back.Ref, value.Ref) << relation->ColumnName(column);
  }

  // The same through PutFieldVariant (the type's own writer) and the text
  // forms; and NULL where the column allows it.
  ASSERT_EQ(reader->Edit(), 0);
  EXPECT_EQ(reader->PutFieldVariant(14, integer(-9)), 0);
  EXPECT_EQ(reader->SetFieldAsString(2, "", true), 0);
  EXPECT_EQ(reader->SetFieldAsWideString(16, u"\x20AC", false), 0);
  // The column is a 16-bit integer and ends at 32767. The value is refused instead of being cut to
  // fit, and the edit stays usable: the Post below stores the other changes.
  EXPECT_EQ(reader->PutFieldVariant(3, integer(70000)), -81) << "out of the field's range";
  ASSERT_EQ(reader->Post(), 0);
  TVlnVariant back;
  reader->GetFieldData(14, back);
  EXPECT_EQ(back.Num, -9);
  reader->GetFieldData(2, back);
  EXPECT_TRUE(VlnVarIsNull(back));
  std::u16string wide;
  reader->GetFieldText(16, wide);
  EXPECT_EQ(wide, u"\x20AC");
  std::vector<uint8_t> field;
  bool notNull = true;
  EXPECT_EQ(reader->GetFieldBytes(14, field, notNull), 0);
  EXPECT_TRUE(notNull);
  // The raw bytes of -9 as a 32-bit integer, low byte first: 0xFFFFFFF7 is stored as F7 FF FF FF.
  EXPECT_EQ(field, (Bytes{0xF7, 0xFF, 0xFF, 0xFF}));
  uint8_t buffer[16] = {};
  EXPECT_EQ(reader->GetFieldString(14, 1, buffer, sizeof buffer, notNull), 0);
  EXPECT_EQ(ThvMemory::ReadInteger(buffer, 0), -9);
  ASSERT_EQ(reader->Edit(), 0);
  // Here the text is converted to the column's integer type, so the value read back after Post is
  // the number 42.
  EXPECT_EQ(reader->SetFieldString(14, "42", 3), 0);
  ASSERT_EQ(reader->Post(), 0);
  reader->GetFieldData(14, back);
  EXPECT_EQ(back.Num, 42);
}

// Without an instantiation the parameterized tests would not run at all. StoreKindName puts the
// store into the test name, so a failure shows at once which of the two it concerns.
INSTANTIATE_TEST_SUITE_P(Stores, EveryTypeTest, ::testing::Values(StoreKind::Memory, StoreKind::Table),
                         StoreKindName);
INSTANTIATE_TEST_SUITE_P(Stores, StoredEditingTest, ::testing::Values(StoreKind::Memory, StoreKind::Table),
                         StoreKindName);

}  // namespace
