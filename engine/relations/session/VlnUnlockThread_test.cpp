// The unlock thread of an open session: it gives back the lock-file lock of
// a table that stays idle, never one that is in use or whose section the
// owner holds, lets another process at the table once it is idle, and ends
// with the database.
#include "engine/relations/session/VlnUnlockThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

class UnlockThreadTest : public ShopSessionTest {
 protected:
  void OpenShopWithTable() {
    OpenShop();
    ASSERT_EQ(CreateSessionTable(*session, "Kunden", kCustomerColumns), 0);
    ASSERT_EQ(session->OpenTable("Kunden", u"", 15, true, 0, false, false), 1);
    table = dynamic_cast<TVlnTable*>(session->GetRelation(1));
    ASSERT_NE(table, nullptr);
  }
  // Waits until the thread has made n more passes (bounded, so a stuck
  // thread fails the test instead of hanging it).
  void WaitForPasses(uint64_t n) {
    TVlnUnlockThread* thread = session->GetUnlockThread();
    ASSERT_NE(thread, nullptr);
    uint64_t target = thread->PassCount() + n;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (thread->PassCount() < target && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(thread->PassCount(), target);
  }
  bool WaitForLevel(uint8_t level) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (table->LockFileLevel() != level && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return table->LockFileLevel() == level;
  }
  // Takes and releases the lock until the release leaves the lock-file lock
  // in place (a release now and then gives it back at once by design).
  template <typename Take, typename Release>
  void UseOnce(Take take, Release release, uint8_t heldLevel) {
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(take(), 0);
      ASSERT_EQ(table->LockFileLevel(), heldLevel);
      release();
      if (table->LockFileLevel() == heldLevel) return;
    }
    FAIL() << "the lock-file lock never stayed after a release";
  }

  TVlnTable* table = nullptr;
};

TEST_F(UnlockThreadTest, ALockInUseIsKeptAndAnIdleOneIsGivenBack) {
  OpenShopWithTable();
  ASSERT_EQ(table->ReadLock(), 0);
  EXPECT_EQ(table->LockFileLevel(), 1);
  // Well past the idle time, but the lock is still taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  WaitForPasses(3);
  EXPECT_EQ(table->LockFileLevel(), 1);
  EXPECT_EQ(table->GetReadLockDepth(), 1);
  table->ReleaseReadLock();

  UseOnce([&] { return table->ReadLock(); }, [&] { table->ReleaseReadLock(); }, 1);
  auto released = Clock::now();
  EXPECT_TRUE(WaitForLevel(0));
  // Shown, not asserted: how long the idle lock outlived its last use.
  RecordProperty(
      "ReadLockHeldForMs",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - released).count()));

  UseOnce([&] { return table->WriteLock(); }, [&] { table->ReleaseWriteLock(); }, 2);
  EXPECT_TRUE(WaitForLevel(0));
  EXPECT_EQ(table->PendingFlushError(), 0);
}

TEST_F(UnlockThreadTest, ATableWhoseSectionTheOwnerHoldsKeepsItsLockUntilTheNextPass) {
  OpenShopWithTable();
  table->EnterSection();
  UseOnce([&] { return table->ReadLock(); }, [&] { table->ReleaseReadLock(); }, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  WaitForPasses(2);
  EXPECT_EQ(table->LockFileLevel(), 1);
  table->LeaveSection();
  EXPECT_TRUE(WaitForLevel(0));
}

// A restructure writes its new table's index list outside any lock
// bracket, while the table still keeps its write lock in the lock file: the
// idle flush must not read the pages beside that write (shown by the thread
// sanitizer).
TEST_F(UnlockThreadTest, AnIndexListWrittenOutsideALockBracketIsFlushedAfterTheWrite) {
  OpenShopWithTable();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    UseOnce([&] { return table->WriteLock(); }, [&] { table->ReleaseWriteLock(); }, 2);
    EXPECT_EQ(table->RewriteIndexList(), 0);
    EXPECT_TRUE(WaitForLevel(0));
  }
  EXPECT_EQ(table->PendingFlushError(), 0);
}

// Dropping an index, by name or as a temporary one a query left, closes and
// frees its index object while the table keeps its write lock in the lock
// file and the idle flush may come any moment: that flush must not reach
// the index beside the drop (shown by the thread sanitizer).
TEST_F(UnlockThreadTest, IndexesDroppedWhileTheTableIsIdleAreNeverFlushedBesideTheDrop) {
  OpenShopWithTable();
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const int16_t named = table->ParseIndexDefinition("ByName", u"Name", false, 0, nullptr);
    ASSERT_GE(named, 0) << session->Services()->GetErrorText();
    ASSERT_GE(table->ParseIndexDefinition("tmp001", u"Name", false, 0, nullptr), 0)
        << session->Services()->GetErrorText();
    // Each round drops a little later into the table's idle spell.
    UseOnce([&] { return table->WriteLock(); }, [&] { table->ReleaseWriteLock(); }, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 4));
    if (round % 2 == 0) {
      EXPECT_EQ(table->DeleteIndex(named), 0) << session->Services()->GetErrorText();
      EXPECT_TRUE(table->DropTemporaryIndexes());
    } else {
      EXPECT_TRUE(table->DropTemporaryIndexes());
      EXPECT_EQ(table->DeleteIndex(named), 0) << session->Services()->GetErrorText();
    }
    EXPECT_LT(table->FindIndexByName("ByName"), 0);
    EXPECT_LT(table->FindIndexByName("tmp001"), 0);
    EXPECT_TRUE(WaitForLevel(0));
  }
  EXPECT_EQ(table->PendingFlushError(), 0);
}

// A rebuild asked for outside any lock bracket (the language's index
// functions) closes the index, builds it and opens it again while the idle
// flush may come any moment: the flush must never meet the index half
// opened (shown by the thread sanitizer).
TEST_F(UnlockThreadTest, AnIndexRebuiltWhileTheTableIsIdleIsOpenedInsideItsLock) {
  OpenShopWithTable();
  const int16_t named = table->ParseIndexDefinition("ByName", u"Name", false, 0, nullptr);
  ASSERT_GE(named, 0) << session->Services()->GetErrorText();
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Each round rebuilds a little later into the table's idle spell.
    UseOnce([&] { return table->WriteLock(); }, [&] { table->ReleaseWriteLock(); }, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 4));
    EXPECT_EQ(table->RebuildIndex(named, {}), 0) << session->Services()->GetErrorText();
    EXPECT_FALSE(table->IsIndexBroken(named));
    ASSERT_NE(table->GetIndex(named), nullptr);
    EXPECT_TRUE(table->GetIndex(named)->IsOpen());
    EXPECT_TRUE(WaitForLevel(0));
  }
  EXPECT_EQ(table->PendingFlushError(), 0);
}

TEST_F(UnlockThreadTest, AnotherProcessGetsTheTableOnceItIsIdle) {
  // The child is forked before this process starts any thread.
  ThvChildProcess child([&](ThvChildProcess& self) {
    if (self.Receive() != 'r') return 10;
    TableTestDatabase db(shop, 2);
    auto other = db.OpenTable("Kunden");
    if (!other) return 11;
    // Refused while the table is in use over there.
    int refused = other->TryWriteLock() < 0 ? 1 : 0;
    self.Send(refused ? 'n' : 'y');
    if (self.Receive() != 'g') return 12;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      if (other->TryWriteLock() == 0) {
        other->ReleaseWriteLock();
        return refused ? 0 : 13;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 14;
  });
  OpenShopWithTable();
  ASSERT_EQ(table->ReadLock(), 0);
  child.Send('r');
  EXPECT_EQ(child.Receive(), 'n');
  table->ReleaseReadLock();
  child.Send('g');
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(table->LockFileLevel(), 0);
}

TEST_F(UnlockThreadTest, ASessionWithoutEngineTablesRunsAndTheCloseEndsTheThread) {
  session->SetDatabasePath(shop);
  ASSERT_EQ(session->OpenDatabase(), 0);
  auto fake = OpenedFake(Services(), "Ergebnis.dat");
  ASSERT_EQ(session->AddRelation(fake.release()), 1);
  ASSERT_EQ(session->OpenVirtualRelation("Auswahl", session->GetRelation(1)), 2);
  WaitForPasses(3);
  EXPECT_EQ(session->CloseDatabase(), 0);
  EXPECT_EQ(session->GetUnlockThread(), nullptr);
  EXPECT_FALSE(session->IsTableOpen(1));
}

TEST(UnlockThread, AThreadThatNeverStartedEndsAtOnce) {
  TVlnLocalSession session;
  TVlnUnlockThread thread(&session);
  thread.Terminate();
  EXPECT_EQ(thread.PassCount(), 0u);
}

}  // namespace
