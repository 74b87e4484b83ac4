#include "engine/relations/relation/VlnRelationList.h"

#include <gtest/gtest.h>

#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/session/VlnServices.h"

namespace {

TEST(RelationHandles, MakeAndSplit) {
  struct Case {
    int32_t session, slot, handle;
  };
  const Case cases[] = {{1, 1, 1}, {2, 1, 257}, {3, 0, 0}, {3, -5, -5}, {1, 254, 254}, {100, 64, 25408},
                        {100, 254, 25598}};
  for (const Case& c : cases) {
    EXPECT_EQ(TRelationList::MakeHandle(c.session, c.slot), c.handle) << c.session << "/" << c.slot;
  }
  EXPECT_EQ(TRelationList::SessionNo(257), 2);
  EXPECT_EQ(TRelationList::LocalNo(257), 1);
  EXPECT_EQ(TRelationList::SessionNo(25408), 100);
  EXPECT_EQ(TRelationList::LocalNo(25408), 64);

  TVlnTableSet set;
  VlnSetInclude(set, 9);
  VlnSlotSetOfHandle(257 + 6, set);
  TVlnTableSet expected;
  VlnSetInclude(expected, 7);
  EXPECT_EQ(set, expected);
}

TEST(RelationList, EntriesAndOpenRelations) {
  TVlnServices services(2);
  FakeRelation r(&services);
  TRelationList list;

  EXPECT_EQ(list.Items(257), nullptr);
  EXPECT_TRUE(list.Put(257, &r));
  EXPECT_EQ(list.Items(257), &r);
  EXPECT_EQ(list.Find(2, 1), &r);
  EXPECT_FALSE(list.IsOpen(257)) << "registered but not open";
  r.open = true;
  EXPECT_TRUE(list.IsOpen(257));
  EXPECT_TRUE(list.IsOpenAt(2, 1));
  EXPECT_FALSE(list.IsOpenAt(2, 2));

  // Slots 1 to 254 of sessions 1 to 100 only: 25408 (session 100, slot 64)
  // is the highest handle ever reported open.
  EXPECT_TRUE(list.Put(25408, &r));
  EXPECT_TRUE(list.IsOpen(25408));
  EXPECT_TRUE(list.Put(25409, &r));
  EXPECT_FALSE(list.IsOpen(25409));
  EXPECT_FALSE(list.IsOpen(0));
  EXPECT_FALSE(list.IsOpen(-1));
  EXPECT_FALSE(list.IsOpen(70000));

  // Handles that name no slot are refused.
  for (int32_t h : {0, 256, 511, 255, -3, 25601, 30000}) {
    EXPECT_FALSE(list.Put(h, &r)) << h;
    EXPECT_EQ(list.Items(h), nullptr) << h;
  }

  list.Remove(257);
  EXPECT_EQ(list.Find(2, 1), nullptr);
  EXPECT_FALSE(list.IsOpenAt(2, 1));
  list.Remove(-1);
  list.Remove(99999);
}

TEST(RelationList, OneListPerProcessByExplicitCalls) {
  // The list lives as long as the process: a test run before this one in
  // the same process (a whole program, shuffled) may have made it already.
  // ctest runs every test in a process of its own, where none exists yet.
  if (VlnRelationList() != nullptr) GTEST_SKIP() << "the process's list exists already";
  VlnCreateRelationList();
  TRelationList* list = VlnRelationList();
  ASSERT_NE(list, nullptr);
  VlnCreateRelationList();
  EXPECT_EQ(VlnRelationList(), list);
  VlnFreeRelationList();
  EXPECT_EQ(VlnRelationList(), nullptr);
}

}  // namespace
