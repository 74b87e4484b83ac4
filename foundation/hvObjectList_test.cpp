/*
 * Checks which list operations free an item and which hand it back, by counting destructor runs
 * per id in a map. An id missing from the map was not destroyed, so comparing the whole map proves
 * the survivors as well as the frees. Other tests cover bad indexes, item order, casts and adds
 * from several threads.
 */
#include "foundation/hvObjectList.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace {

// Counts how often each tracked object is destroyed, so a double free or a
// leak shows up as a count other than 1 or 0 (and ASan sees the rest).
struct Tracked : TObject {
  explicit Tracked(int id, std::map<int, int>& freed) : id(id), freed(freed) {}
  // A new id starts at 0 in the map, so its first destruction makes the count 1.
  ~Tracked() override { ++freed[id]; }
  int id;
  std::map<int, int>& freed;
};

class OwningList : public ::testing::Test {
 protected:
  // Belongs to the fixture because the tracked objects keep a reference to it: it has to outlive
  // the lists local to a test, whose destructors still write to it.
  std::map<int, int> freed;
  Tracked* Make(int id) { return new Tracked(id, freed); }
};

TEST_F(OwningList, EveryRemovalPathFreesExactlyOnce) {
  {
    ThvObjectList list(true);
    for (int i = 0; i < 6; ++i) list.Add(Make(i));
    list.Delete(0);                      // item 0
    // With item 0 gone the list is 1, 2, 3, 4, 5, so index 1 holds item 2.
    Tracked* two = static_cast<Tracked*>(list.GetItem(1));
    EXPECT_EQ(list.Remove(two), 1);      // item 2
    list.SetItem(0, Make(10));           // replaces item 1
    list.SetCount(2);                    // drops items 4 and 5
    // The list is now 10, 3. Neither id may appear here yet.
    EXPECT_EQ(freed, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {4, 1}, {5, 1}}));
    list.Clear();                        // items 10 and 3
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(freed[10], 1);
    EXPECT_EQ(freed[3], 1);
    list.Add(Make(20));
  }                                      // destructor frees item 20
  for (auto [id, n] : freed) EXPECT_EQ(n, 1) << "item " << id;
  // Ids 0 to 5, 10 and 20 make 8.
  EXPECT_EQ(freed.size(), 8u);
}

TEST_F(OwningList, ExtractHandsItemOutUnfreed) {
  ThvObjectList list(true);
  Tracked* a = Make(1);
  Tracked* b = Make(2);
  list.Add(a);
  list.Add(b);
  EXPECT_EQ(list.Extract(a), a);
  EXPECT_EQ(list.ExtractAt(0), b);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(freed.empty());
  // On the stack, so the list must not take it over or delete it.
  Tracked stranger(3, freed);
  list.Add(Make(4));
  EXPECT_EQ(list.Extract(&stranger), &stranger);  // not in the list: nothing changes
  EXPECT_EQ(list.GetCount(), 1);
  // Extracting ended the list's ownership, which leaves these two to the test.
  delete a;
  delete b;
}

TEST_F(OwningList, SetCountPadsWithEmptyItemsAndShrinksThroughDelete) {
  ThvObjectList list(true);
  for (int i = 0; i < 3; ++i) list.Add(Make(i));
  list.SetCount(5);
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.GetItem(3), nullptr);
  EXPECT_EQ(list.GetItem(4), nullptr);
  // Shrinks from the end: first the two empty slots, where deleting null does nothing, then items
  // 2 and 1.
  list.SetCount(1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(freed, (std::map<int, int>{{1, 1}, {2, 1}}));
}

TEST_F(OwningList, ReplacingAnItemByItselfKeepsIt) {
  ThvObjectList list(true);
  Tracked* a = Make(1);
  list.Add(a);
  // Deleting the old item without comparing first would leave the slot pointing at freed memory.
  list.SetItem(0, a);
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(list.GetItem(0), a);
}

TEST_F(OwningList, NonOwningListFreesNothing) {
  std::vector<Tracked*> items;
  {
    ThvObjectList list(false);
    for (int i = 0; i < 3; ++i) items.push_back(Make(i)), list.Add(items.back());
    // Items 1 and 2 remain; the next two calls overwrite one and drop the other, and neither may
    // be freed.
    list.Delete(0);
    list.SetItem(0, nullptr);
    list.Clear();
  }
  EXPECT_TRUE(freed.empty());
  for (Tracked* t : items) delete t;
}

TEST_F(OwningList, IndexErrorsChangeNothing) {
  ThvObjectList list(true);
  list.Add(Make(1));
  EXPECT_THROW(list.GetItem(1), EListError);
  EXPECT_THROW(list.Delete(-1), EListError);
  EXPECT_THROW(list.SetItem(3, nullptr), EListError);
  // Insert accepts an index up to the count, here 1, so 2 is the first one refused.
  EXPECT_THROW(list.Insert(2, nullptr), EListError);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_TRUE(freed.empty());
}

TEST_F(OwningList, InsertExchangeIndexOf) {
  ThvObjectList list(true);
  Tracked* a = Make(1);
  Tracked* b = Make(2);
  Tracked* c = Make(3);
  list.Add(a);
  list.Add(c);
  // The order becomes 1, 2, 3, and exchanging the ends makes it 3, 2, 1.
  list.Insert(1, b);
  EXPECT_EQ(list.IndexOf(b), 1);
  list.Exchange(0, 2);
  EXPECT_EQ(list.GetItem(0), c);
  EXPECT_EQ(list.GetItem(2), a);
  // There is no empty slot, so null is not found.
  EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST_F(OwningList, ItemAsRefusesForeignClass) {
  struct Other : TObject {};
  ThvObjectList list(true);
  list.Add(new Other);
  list.Add(Make(1));
  // Both items are stored as TObject pointers; only the dynamic_cast in ItemAs tells their classes
  // apart.
  EXPECT_THROW(list.ItemAs<Tracked>(0), EInvalidCast);
  EXPECT_EQ(list.ItemAs<Tracked>(1)->id, 1);
}

TEST_F(OwningList, SynchronizedListSurvivesConcurrentAdds) {
  {
    ThvSynchronizedObjectList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        // Four threads with 250 adds each make the 1000 expected below; a lost add would lower the
        // count.
        for (int i = 0; i < 250; ++i) list.Add(new TObject);
        (void)t;
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(list.GetCount(), 1000);
    list.Add(Make(7));
    // The threads are joined, so item 7 follows the 1000 plain objects, at index 1000.
    Tracked* seven = static_cast<Tracked*>(list.GetItem(1000));
    EXPECT_EQ(list.Extract(seven), seven);
    delete seven;
    list.Add(Make(8));
  }
  // Item 7 was freed by the test after Extract, item 8 by the list's destructor; plain objects are
  // not counted.
  EXPECT_EQ(freed, (std::map<int, int>{{7, 1}, {8, 1}}));
}

}  // namespace
