/*
 * Checks the session list with fake sessions that note in a Journal when they are stopped and when
 * they are freed. Since the list owns its sessions and its destructor stops them, each journal is
 * declared before the list and outlives it. The tests follow a session from Add through look-ups
 * to Remove, including a full list, a Stop that throws and look-ups made while a session is
 * stopping. The last one uses the process-wide list and needs to find none created before it.
 */
#include "engine/session/VlnSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

namespace {

// Records its life in a log the test keeps.
struct Journal {
  std::vector<int> stopped;
  std::vector<int> freed;
};

class FakeSession : public TVlnSession {
 public:
  FakeSession(Journal& journal, int tag, bool active = false, bool throwOnStop = false)
      : journal_(journal), tag_(tag), active_(active), throwOnStop_(throwOnStop) {}
  // The tag is noted on destruction, so the journal shows that the list really deleted the session
  // and not just emptied its slot.
  ~FakeSession() override { journal_.freed.push_back(tag_); }
  bool IsActive() override { return active_; }
  int16_t Start(uint16_t) override { return 0; }
  void Stop() override {
    // Noted before the throw, so a stop that fails is recorded as well.
    journal_.stopped.push_back(tag_);
    if (throwOnStop_) throw std::runtime_error("stop failed");
  }

 private:
  Journal& journal_;
  int tag_;
  bool active_;
  bool throwOnStop_;
};

TEST(TSessionList, NumbersAreSlotsPlusOneAndAreReused) {
  Journal j;
  {
    TSessionList list;
    EXPECT_EQ(list.Add(new FakeSession(j, 1)), 1);
    EXPECT_EQ(list.Add(new FakeSession(j, 2)), 2);
    EXPECT_EQ(list.Add(new FakeSession(j, 3)), 3);
    list.Remove(2);
    EXPECT_EQ(j.stopped, std::vector<int>{2});
    EXPECT_EQ(j.freed, std::vector<int>{2});
    EXPECT_FALSE(list.Exists(2));
    EXPECT_EQ(list.GetSession(2), nullptr);
    // Slot 2 is the first empty one and is used again; only then does the list grow to number 4.
    // At the end the slots are stopped in order, tags 1, 4, 3, 5, after tag 2 from the earlier
    // Remove.
    EXPECT_EQ(list.Add(new FakeSession(j, 4)), 2);
    EXPECT_EQ(list.Add(new FakeSession(j, 5)), 4);
  }
  // The list stops and frees what it still holds.
  EXPECT_EQ(j.stopped, (std::vector<int>{2, 1, 4, 3, 5}));
  EXPECT_EQ(j.freed.size(), 5u);
}

TEST(TSessionList, AHundredAndFirstSessionIsRefused) {
  Journal j;
  TSessionList list;
  for (int i = 1; i <= kVlnMaxSessions; ++i) ASSERT_EQ(list.Add(new FakeSession(j, i)), i);
  // Lives on the stack, which works only because a refused session isn't taken over: the list
  // would otherwise delete it.
  FakeSession extra(j, 101);
  EXPECT_EQ(list.Add(&extra), -1);  // stays the caller's
  EXPECT_TRUE(list.Exists(100));
  list.Remove(57);
  // Empty slots are searched before the limit is tested, so a list that has grown to 100 slots
  // still accepts a session in the gap.
  EXPECT_EQ(list.Add(new FakeSession(j, 102)), 57);
}

TEST(TSessionList, LookupsOfUnknownNumbers) {
  Journal j;
  TSessionList list;
  EXPECT_EQ(list.Add(nullptr), -1);
  FakeSession* s = new FakeSession(j, 1, /*active=*/true);
  list.Add(s);
  list.Add(new FakeSession(j, 2, /*active=*/false));
  // Two sessions are present: 0 and -1 lie below the first number, 3 just past the last, and 101
  // above the maximum.
  for (int n : {0, -1, 3, 101}) {
    EXPECT_FALSE(list.Exists(n)) << n;
    EXPECT_EQ(list.GetSession(n), nullptr) << n;
    EXPECT_FALSE(list.IsActive(n)) << n;
  }
  EXPECT_EQ(list.GetSession(1), s);
  EXPECT_TRUE(list.IsActive(1));
  EXPECT_FALSE(list.IsActive(2));
  list.Remove(7);  // ignored
  list.Remove(0);
  EXPECT_TRUE(j.stopped.empty());
}

TEST(TSessionList, AFailingStopStillFreesTheSlot) {
  Journal j;
  TSessionList list;
  list.Add(new FakeSession(j, 1, false, /*throwOnStop=*/true));
  // Remove passes the exception on to its caller, but the slot is emptied and the session freed
  // while the exception leaves.
  EXPECT_THROW(list.Remove(1), std::runtime_error);
  EXPECT_FALSE(list.Exists(1));
  EXPECT_EQ(j.freed, std::vector<int>{1});
}

// A stopping session closes its tables; what listens to them looks the
// session up by number, from any thread.
TEST(TSessionList, AStoppingSessionIsStillFoundAndTheListStaysUsable) {
  struct Seen {
    bool foundItself = false;
    bool otherThreadServed = false;
    // Kept out here: with the list locked during a stop, the asking thread
    // could finish only after Remove.
    std::future<bool> other;
  } seen;
  struct LookingSession : TVlnSession {
    LookingSession(TSessionList& list, Seen& seen) : list(list), seen(seen) {}
    bool IsActive() override { return false; }
    int16_t Start(uint16_t) override { return 0; }
    void Stop() override {
      seen.foundItself = list.GetSession(1) == this;
      // The question has to come from another thread: the list's lock lets its holder in again, so
      // the look-up above would succeed even if Remove still held it.
      seen.other = std::async(std::launch::async, [this] { return list.Exists(1); });
      // The time limit turns a list that stays locked into a failed expectation instead of a test
      // that hangs.
      seen.otherThreadServed =
          seen.other.wait_for(std::chrono::seconds(10)) == std::future_status::ready && seen.other.get();
    }
    TSessionList& list;
    Seen& seen;
  };
  TSessionList list;
  ASSERT_EQ(list.Add(new LookingSession(list, seen)), 1);
  list.Remove(1);
  EXPECT_TRUE(seen.foundItself);
  EXPECT_TRUE(seen.otherThreadServed);
  EXPECT_FALSE(list.Exists(1));
}

TEST(TSessionList, LockIsReentrantForItsHolder) {
  Journal j;
  TSessionList list;
  list.Lock();
  // Add takes the lock again on the thread that already holds it; IsActive does so too and nests
  // further, through Exists and GetSession. A lock that isn't reentrant would block here.
  EXPECT_EQ(list.Add(new FakeSession(j, 1, true)), 1);
  EXPECT_TRUE(list.IsActive(1));
  list.Unlock();
}

TEST(TSessionList, ProcessWideHelpersUseTheOneList) {
  EXPECT_EQ(VlnSessionList(), nullptr);
  EXPECT_FALSE(VlnSessionExists(1));
  EXPECT_EQ(VlnSessionByNumber(1), nullptr);
  EXPECT_FALSE(VlnSessionIsActive(1));

  Journal j;
  VlnCreateSessionList();
  TSessionList* list = VlnSessionList();
  ASSERT_NE(list, nullptr);
  // A second call keeps the existing list, so sessions already in it aren't lost.
  VlnCreateSessionList();
  EXPECT_EQ(VlnSessionList(), list);
  FakeSession* s = new FakeSession(j, 1, true);
  EXPECT_EQ(list->Add(s), 1);
  EXPECT_TRUE(VlnSessionExists(1));
  EXPECT_EQ(VlnSessionByNumber(1), s);
  EXPECT_TRUE(VlnSessionIsActive(1));
  // Freeing the list frees its sessions and resets the pointer to null, after which the helpers
  // answer as they did before creation.
  VlnFreeSessionList();
  EXPECT_EQ(VlnSessionList(), nullptr);
  EXPECT_EQ(j.freed, std::vector<int>{1});
  EXPECT_FALSE(VlnSessionExists(1));
}

}  // namespace
