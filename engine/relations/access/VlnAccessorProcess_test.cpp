// Accessors of a session on an engine table while another process changes
// the table: the child (forked, opening the database and table on its own)
// deletes, appends and modifies records around the accessors' current
// records; the parent's next lock of the table catches up with the change
// log, and every accessor moves as its order kind asks.  Record locks of an
// edit hold across processes too.
#include <gtest/gtest.h>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/testsupport/AccessorTestSupport.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using Records = std::vector<int32_t>;

class ProcessTest : public AccessorTest {
 protected:
  StoreKind Kind() const override { return StoreKind::Table; }
  void SetUp() override {
    AccessorTest::SetUp();
    if (HasFatalFailure()) return;
    AddSix();
  }
  // Runs body on the table as another process opens it; its exit code.
  // The table's idle lock-file lock is given back first, as the unlock
  // thread would, so the child never waits for it.
  int InChild(const std::function<int(TVlnTable&)>& body) {
    const std::string location = dir.Path().string();
    if (auto* table = dynamic_cast<TVlnTable*>(relation)) table->SyncFileLock();
    return hvRunInChild([&] {
      TableTestDatabase other(location, 2);
      auto theirs = other.OpenTable("Kunden");
      return theirs ? body(*theirs) : 99;
    });
  }
  // The next lock of the table reads what others changed.
  void CatchUp() {
    ASSERT_EQ(relation->ReadLock(), 0);
    relation->ReleaseReadLock();
  }
  static Records ListOf(TVlnAccessor& a) {
    Records list;
    for (int32_t i = 0; i < a.GetBookmarkList().Used(); ++i)
      if (a.GetBookmarkList().GetItem(i) > 0) list.push_back(a.GetBookmarkList().GetItem(i));
    return list;
  }
};

// Child steps on the table; 0 when each worked.
int DeleteRecord(TVlnTable& t, int32_t n) {
  std::vector<uint8_t> image(static_cast<size_t>(t.GetRecordSize()), 0);
  if (t.ReadRecord(n, image.data()) < 0) return 1;
  return t.DeleteRecord(image.data(), n) < 0 ? 2 : 0;
}

int AppendRecord(TVlnTable& t, const char* name, int32_t zahl) {
  std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize()), 0);
  if (t.InitRecord(record.data()) < 0) return 3;
  t.PutStringOf(record.data(), 2, name, false);
  t.PutIntegerOf(record.data(), 3, zahl, false);
  return t.AppendRecord(record.data(), nullptr) <= 0 ? 4 : 0;
}

int RenameRecord(TVlnTable& t, int32_t n, const char* name) {
  std::vector<uint8_t> old(static_cast<size_t>(t.GetRecordSize()), 0);
  if (t.ReadRecord(n, old.data()) < 0) return 5;
  std::vector<uint8_t> changed = old;
  t.PutStringOf(changed.data(), 2, name, false);
  return t.ModifyRecord(changed.data(), old.data(), nullptr, n) < 0 ? 6 : 0;
}

// Replaces the memo in column of record n with text.
int ReplaceMemo(TVlnTable& t, int32_t n, int column, const std::string& text) {
  std::vector<uint8_t> old(static_cast<size_t>(t.GetRecordSize()), 0);
  if (t.ReadRecord(n, old.data()) < 0) return 7;
  std::vector<uint8_t> changed = old;
  TVlnBlobDataList pending{TVlnBlobData{column, text, std::u16string()}};
  return t.ModifyRecord(changed.data(), old.data(), &pending, n) < 0 ? 8 : 0;
}

TEST_F(ProcessTest, AMemoReadSeesAnotherProcessesChangeAndNoneWhileTheReadLockIsHeld) {
  // The texts differ in length, so each change frees the old chain and
  // writes a new one elsewhere.
  const std::string first = "erste Fassung";
  const std::string second = "zweite Fassung " + std::string(600, 'z');
  const std::string third = "dritte";
  auto a = NewAccessor();
  ASSERT_EQ(a->GoToRecord(2), 0);
  ASSERT_EQ(a->Edit(), 0);
  ASSERT_EQ(a->WriteMemo(kNotiz, first), 0);
  ASSERT_EQ(a->Post(), 0);
  std::string memo;
  ASSERT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  ASSERT_EQ(memo, first);
  ASSERT_TRUE(a->IsLoaded());

  // The record stays loaded in this process while the other one replaces
  // the memo: the read's own lock notices the change.
  ASSERT_EQ(InChild([&](TVlnTable& t) { return ReplaceMemo(t, 2, kNotiz, second); }), 0);
  ASSERT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  EXPECT_EQ(memo, second);
  EXPECT_EQ(NameOf(*a), "Abel");

  // Under a read lock held across the reads the other process cannot
  // write, and the memo stays what it was.
  ASSERT_EQ(relation->ReadLock(), 0);
  ThvChildProcess child([&](ThvChildProcess& self) {
    TableTestDatabase other(dir.Path().string(), 2);
    auto theirs = other.OpenTable("Kunden");
    if (!theirs) return 99;
    const bool refused = theirs->TryWriteLock() < 0;
    self.Send(refused ? 'r' : 'w');
    if (!refused) theirs->ReleaseWriteLock();
    return 0;
  });
  EXPECT_EQ(child.Receive(), 'r');
  EXPECT_EQ(child.Join(), 0);
  ASSERT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  EXPECT_EQ(memo, second);
  relation->ReleaseReadLock();

  ASSERT_EQ(InChild([&](TVlnTable& t) { return ReplaceMemo(t, 2, kNotiz, third); }), 0);
  ASSERT_EQ(a->ReadMemo(kNotiz, memo, 3), 0);
  EXPECT_EQ(memo, "dri") << "a maximum cuts the fresh text";
  ASSERT_EQ(a->ReadMemo(kNotiz, memo, -1), 0);
  EXPECT_EQ(memo, third);
}

TEST_F(ProcessTest, AccessorsFollowDeletionsAppendsAndChangesOfAnotherProcess) {
  // Record order on the record to be deleted, on the last record (moved
  // into the gap) and on the record to be renamed; name order on the
  // record to be deleted and on the moved one; a bookmark list holding
  // both.  Names by record: 1 Meier, 2 Abel, 3 Zorn, 4 Huber, 5 Meier,
  // 6 Klein.
  auto onDeleted = NewAccessor("OnDeleted");
  auto onMoved = NewAccessor("OnMoved");
  auto onRenamed = NewAccessor("OnRenamed");
  auto byNameDeleted = NewAccessor("ByNameDeleted");
  auto byNameMoved = NewAccessor("ByNameMoved");
  auto marked = NewAccessor("Marked");
  ASSERT_EQ(onDeleted->GoToRecord(3), 0);
  ASSERT_EQ(onMoved->GoToRecord(6), 0);
  ASSERT_EQ(onRenamed->GoToRecord(1), 0);
  EXPECT_EQ(NameOf(*onRenamed), "Meier");
  for (auto* a : {byNameDeleted.get(), byNameMoved.get()}) a->SetOrder(kOrderIndex, byName);
  ASSERT_EQ(byNameDeleted->GoToRecord(3), 0);
  ASSERT_EQ(byNameMoved->GoToRecord(6), 0);
  for (int32_t n : {5, 6, 3}) marked->GetBookmarkList().Add(n);
  marked->SetOrder(kOrderBookmarks, kNoIndex);
  ASSERT_EQ(marked->CurrentRecord(), 5);
  ASSERT_EQ(marked->Next(), 0);
  ASSERT_EQ(marked->CurrentRecord(), 6);

  // Another process deletes Zorn (3; Klein moves from 6 to 3), appends Lang
  // (6) and renames record 1 to Adam.
  ASSERT_EQ(InChild([](TVlnTable& t) {
              if (int rc = DeleteRecord(t, 3)) return rc;
              if (int rc = AppendRecord(t, "Lang", 45)) return rc;
              return RenameRecord(t, 1, "Adam");
            }),
            0);
  CatchUp();
  EXPECT_EQ(relation->GetRecordCount(), 6);

  // Record order: the deleted record's number now holds the moved record.
  EXPECT_EQ(onDeleted->CurrentRecord(), 3);
  EXPECT_TRUE(onDeleted->IsCurrentDeleted());
  EXPECT_EQ(NameOf(*onDeleted), "Klein");
  EXPECT_EQ(onDeleted->Delete(), -19) << "its record is gone";
  EXPECT_EQ(onMoved->CurrentRecord(), 3) << "the moved record keeps the accessor";
  EXPECT_FALSE(onMoved->IsCurrentDeleted());
  EXPECT_EQ(NameOf(*onMoved), "Klein");
  EXPECT_EQ(NameOf(*onRenamed), "Adam") << "the changed record is read again";
  EXPECT_EQ(Walk(*onRenamed, true), (Records{1, 2, 3, 4, 5, 6}));

  // Name order: Abel 2, Adam 1, Huber 4, Klein 3, Lang 6, Meier 5.
  EXPECT_EQ(byNameDeleted->CurrentRecord(), 5) << "after Zorn, the last: the one before";
  EXPECT_TRUE(byNameDeleted->IsCurrentDeleted());
  EXPECT_EQ(byNameMoved->CurrentRecord(), 3);
  EXPECT_EQ(byNameMoved->Next(), 0);
  EXPECT_EQ(NameOf(*byNameMoved), "Lang") << "the appended record is in the order";
  EXPECT_EQ(Walk(*byNameMoved, true), (Records{2, 1, 4, 3, 6, 5}));

  // Bookmarks: the deleted record left the list, the moved one kept its
  // place under its new number.
  EXPECT_EQ(ListOf(*marked), (Records{5, 3}));
  EXPECT_EQ(marked->CurrentRecord(), 3);
  EXPECT_EQ(marked->Prior(), 0);
  EXPECT_EQ(marked->CurrentRecord(), 5);
}

TEST_F(ProcessTest, AScanSeesWhatAnotherProcessChangedBetweenItsSteps) {
  // A step reads the record it lands on under its own lock: a change made
  // after the step shows at the next lock, a change ahead of the scan when
  // the scan gets there.  Names by record: 1 Meier, 2 Abel, 3 Zorn,
  // 4 Huber, 5 Meier, 6 Klein.
  auto a = NewAccessor("Scan");
  std::vector<std::string> seen;
  ASSERT_EQ(a->First(), 0);
  EXPECT_TRUE(a->IsLoaded()) << "the step read its record";
  seen.push_back(NameOf(*a));

  // Record 1 (under the scan) and record 2 (ahead) renamed, Lang appended.
  ASSERT_EQ(InChild([](TVlnTable& t) {
              if (int rc = RenameRecord(t, 1, "Adam")) return rc;
              if (int rc = RenameRecord(t, 2, "Berta")) return rc;
              return AppendRecord(t, "Lang", 45);
            }),
            0);
  EXPECT_EQ(NameOf(*a), "Meier") << "no lock since the step: the record it read";
  ASSERT_EQ(a->Next(), 0);
  seen.push_back(NameOf(*a));

  // Zorn (3, ahead) deleted: the last record, Lang, moves into its place.
  ASSERT_EQ(InChild([](TVlnTable& t) { return DeleteRecord(t, 3); }), 0);
  int16_t status = a->Next();
  while (status == 0) {
    seen.push_back(NameOf(*a));
    status = a->Next();
  }
  EXPECT_EQ(status, -19);
  EXPECT_EQ(seen, (std::vector<std::string>{"Meier", "Berta", "Lang", "Huber", "Meier", "Klein"}));
  EXPECT_EQ(StoredName(1), "Adam");

  // Steps that only move read nothing; the record is read when asked for,
  // as it is then.
  ASSERT_EQ(a->First(), 0);
  ASSERT_EQ(a->MoveBy(3), 0);
  EXPECT_EQ(a->CurrentRecord(), 4);
  EXPECT_FALSE(a->IsLoaded());
  ASSERT_EQ(InChild([](TVlnTable& t) { return RenameRecord(t, 4, "Hahn"); }), 0);
  EXPECT_EQ(NameOf(*a), "Hahn");
}

TEST_F(ProcessTest, AnIndexScanSeesWhatAnotherProcessChangedBetweenItsSteps) {
  // In name order the step goes on from the key it stands on, whatever the
  // other process did meanwhile: keys added or moved ahead of it are met,
  // keys moved behind it are not.  Names by record: 1 Meier, 2 Abel,
  // 3 Zorn, 4 Huber, 5 Meier, 6 Klein.
  auto a = NewAccessor("ByName");
  a->SetOrder(kOrderIndex, byName);
  std::vector<std::string> seen;
  ASSERT_EQ(a->First(), 0);
  seen.push_back(NameOf(*a));

  ASSERT_EQ(InChild([](TVlnTable& t) {
              if (int rc = AppendRecord(t, "Bauer", 50)) return rc;
              if (int rc = RenameRecord(t, 6, "Aaron")) return rc;
              return RenameRecord(t, 4, "Xaver");
            }),
            0);
  ASSERT_EQ(a->Next(), 0);
  seen.push_back(NameOf(*a));
  ASSERT_EQ(a->Next(), 0);
  seen.push_back(NameOf(*a));
  ASSERT_EQ(a->CurrentRecord(), 1);

  // The second Meier (5) is ahead of the first: renamed, it is met under
  // its new name.
  ASSERT_EQ(InChild([](TVlnTable& t) {
              if (int rc = AppendRecord(t, "Nagel", 55)) return rc;
              return RenameRecord(t, 5, "Ohm");
            }),
            0);
  int16_t status = a->Next();
  while (status == 0) {
    seen.push_back(NameOf(*a));
    status = a->Next();
  }
  EXPECT_EQ(status, -19);
  EXPECT_EQ(seen, (std::vector<std::string>{"Abel", "Bauer", "Meier", "Nagel", "Ohm", "Xaver", "Zorn"}));

  // Backwards from the end: the keys behind, the moved one included.
  seen.clear();
  for (status = a->Last(); status == 0; status = a->Prior()) seen.push_back(NameOf(*a));
  EXPECT_EQ(seen, (std::vector<std::string>{"Zorn", "Xaver", "Ohm", "Nagel", "Meier", "Bauer", "Abel", "Aaron"}));
}

TEST_F(ProcessTest, DeletingTheLastRecordsElsewhereMovesRecordOrderToTheNewLast) {
  auto a = NewAccessor();
  ASSERT_EQ(a->GoToRecord(6), 0);
  ASSERT_EQ(InChild([](TVlnTable& t) {
              if (int rc = DeleteRecord(t, 6)) return rc;
              return DeleteRecord(t, 5);
            }),
            0);
  CatchUp();
  EXPECT_EQ(a->CurrentRecord(), 4);
  EXPECT_EQ(NameOf(*a), "Huber");
  EXPECT_EQ(a->Next(), -19);
}

TEST_F(ProcessTest, AnEditStartedOnARecordAnotherProcessDeletedFailsAndKeepsNoLock) {
  auto a = NewAccessor();
  ASSERT_EQ(a->GoToRecord(2), 0);
  ASSERT_EQ(InChild([](TVlnTable& t) { return DeleteRecord(t, 2); }), 0);
  EXPECT_EQ(a->Edit(), -19) << "the lock caught up with the deletion";
  EXPECT_EQ(Services()->ErrorArgument(), u"Kunden");
  EXPECT_EQ(a->State(), kAccessorBrowse);
  auto probe = NewAccessor("Probe");
  ASSERT_EQ(probe->GoToRecord(2), 0);
  EXPECT_EQ(probe->Edit(), 0) << "no lock was left on the number";
  probe->Cancel();
}

TEST_F(ProcessTest, RecordLocksOfAnEditHoldAcrossProcesses) {
  // Another process holds record 4: this session's Edit is refused.
  {
    ThvChildProcess child([&](ThvChildProcess& self) {
      TableTestDatabase other(dir.Path().string(), 2);
      auto theirs = other.OpenTable("Kunden");
      if (!theirs || theirs->LockRecord(4, nullptr) < 0) return 1;
      self.Send('l');
      self.Receive();
      theirs->UnlockRecord(4);
      return 0;
    });
    ASSERT_EQ(child.Receive(), 'l');
    auto a = NewAccessor();
    ASSERT_EQ(a->GoToRecord(4), 0);
    EXPECT_EQ(a->Edit(), -105);
    EXPECT_EQ(Services()->GetErrorText(), "Datensatz wird bereits editiert");
    EXPECT_EQ(a->State(), kAccessorBrowse);
    child.Send('x');
    EXPECT_EQ(child.Join(), 0);
    EXPECT_EQ(a->Edit(), 0) << "free again";
    a->Cancel();
  }
  // This session edits record 4: the other process cannot delete it, and
  // can once the edit is cancelled.
  auto a = NewAccessor();
  ASSERT_EQ(a->GoToRecord(4), 0);
  ASSERT_EQ(a->Edit(), 0);
  EXPECT_EQ(InChild([](TVlnTable& t) { return DeleteRecord(t, 4); }), 2);
  a->Cancel();
  EXPECT_EQ(InChild([](TVlnTable& t) { return DeleteRecord(t, 4); }), 0);
}

// Another process holds record 4 while this session's Edit is refused,
// then changes the record and lets it go: the next Edit starts from the
// other process's change, and its Post writes over nothing it did not see.
TEST_F(ProcessTest, AnEditAfterARefusedLockStartsFromTheOtherProcessesChange) {
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "name order" : "record order");
    ThvChildProcess child([&](ThvChildProcess& self) {
      TableTestDatabase other(dir.Path().string(), 2);
      auto theirs = other.OpenTable("Kunden");
      if (!theirs || theirs->LockRecord(4, nullptr) < 0) return 1;
      self.Send('l');
      self.Receive();
      const int renamed = RenameRecord(*theirs, 4, indexed ? "Zander" : "Andere");
      theirs->UnlockRecord(4);
      self.Send('m');
      return renamed;
    });
    ASSERT_EQ(child.Receive(), 'l');
    auto a = NewAccessor();
    if (indexed) a->SetOrder(kOrderIndex, byName);
    ASSERT_EQ(a->GoToRecord(4), 0);
    const std::string before = NameOf(*a);
    EXPECT_EQ(a->Edit(), -105);
    EXPECT_EQ(a->State(), kAccessorBrowse);
    child.Send('x');
    ASSERT_EQ(child.Receive(), 'm');
    ASSERT_EQ(child.Join(), 0);
    ASSERT_EQ(a->Edit(), 0) << Services()->GetErrorText();
    EXPECT_EQ(a->CurrentRecord(), 4);
    EXPECT_EQ(NameOf(*a), indexed ? "Zander" : "Andere") << "was " << before;
    TVlnVariant value;
    VlnVarSetInt64(value, false, 77);
    ASSERT_EQ(a->SetFieldValue(kZahl, value), 0);
    EXPECT_EQ(a->Post(), 0) << Services()->GetErrorText();
    EXPECT_EQ(StoredName(4), indexed ? "Zander" : "Andere");
  }
}

}  // namespace
