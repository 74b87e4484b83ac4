/*
 * Checks the three containers through their public methods, mostly by building a small one,
 * changing it and comparing its whole content with a literal list. Helpers turn each container
 * into a vector or string so that one comparison covers order and content together. Larger runs
 * compare sorting with results from the standard library, using fixed random seeds so that a
 * failure can be repeated. Several tests carry state from one step to the next, so their
 * statements cannot be reordered freely.
 */
#include "foundation/VlnBookmarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Reads every used slot, so gaps show up as 0 in the result.
std::vector<int32_t> Slots(const TVlnBookmarkList& l) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < l.Used(); ++i) v.push_back(l.GetItem(i));
  return v;
}

// Appends to what the list already holds; it does not clear it first.
TVlnBookmarkList& Fill(TVlnBookmarkList& l, std::initializer_list<int32_t> numbers) {
  for (int32_t n : numbers) l.Add(n);
  return l;
}

}  // namespace

TEST(VlnBookmarkList, RemovalLeavesZeroInPlaceAndTrimsTheEnd) {
  TVlnBookmarkList a;
  Fill(a, {5, 7, 9});
  a.Remove(9);
  EXPECT_EQ(a.Used(), 2);
  EXPECT_EQ(a.Count(), 2);

  TVlnBookmarkList b;
  Fill(b, {5, 7, 9});
  // The first slot is not at the end, so nothing is trimmed: Used stays 3 while Count falls to 2.
  b.Remove(5);
  EXPECT_EQ(b.Used(), 3);
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(Slots(b), (std::vector<int32_t>{0, 7, 9}));
  b.Pack();
  EXPECT_EQ(Slots(b), (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(b.Count(), 2);

  // Removing the last one trims every zero before it as well.
  TVlnBookmarkList c;
  Fill(c, {5, 7, 9});
  c.Remove(7);
  // Removing 7 left {5, 0, 9}; removing 9 now trims two slots and takes Used from 3 to 1.
  c.Remove(9);
  EXPECT_EQ(Slots(c), (std::vector<int32_t>{5}));
  EXPECT_EQ(c.Count(), 1);
  c.Remove(5);
  EXPECT_EQ(c.Used(), 0);
  EXPECT_EQ(c.Count(), 0);
  c.Remove(5);  // absent: nothing
  // The list is empty, so index 3 is out of range, which ClearAt ignores where GetItem would
  // raise.
  c.ClearAt(3);
  EXPECT_EQ(c.Count(), 0);
}

TEST(VlnBookmarkList, WalkingAndOrdinals) {
  TVlnBookmarkList l;
  Fill(l, {5, 99, 7, 9});
  // The number 99 is there only to leave a gap at slot 1 for the walks below.
  l.Remove(99);
  ASSERT_EQ(Slots(l), (std::vector<int32_t>{5, 0, 7, 9}));
  EXPECT_EQ(l.OrdinalOf(9), 2);
  EXPECT_EQ(l.OrdinalOf(5), 0);
  EXPECT_EQ(l.OrdinalOf(99), -1);
  EXPECT_EQ(l.OrdinalOf(0), -1);
  EXPECT_EQ(l.IndexOf(7), 2);
  // A gap can be found by slot, yet OrdinalOf refuses 0 above.
  EXPECT_EQ(l.IndexOf(0), 1);
  EXPECT_EQ(l.NextUsed(0), 2);
  EXPECT_EQ(l.NextUsed(1), 2);
  EXPECT_EQ(l.NextUsed(3), -1);
  // Index 4 equals Used and is the first one outside the list.
  EXPECT_EQ(l.NextUsed(4), -1);
  EXPECT_EQ(l.NextUsed(-1), -1);
  EXPECT_EQ(l.PriorUsed(2), 0);
  EXPECT_EQ(l.PriorUsed(0), -1);
  EXPECT_EQ(l.FirstUsed(), 0);
  EXPECT_EQ(l.LastUsed(), 3);
  // The -1 values show how far CopyTo writes: three entries, with the fourth element untouched.
  int32_t out[4] = {-1, -1, -1, -1};
  l.CopyTo(out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{5, 7, 9, -1}));

  TVlnBookmarkList small;
  Fill(small, {5, 99, 7});
  small.Remove(99);
  EXPECT_EQ(small.NextUsed(0), 2);
  EXPECT_EQ(small.NextUsed(2), -1);
  TVlnBookmarkList empty;
  EXPECT_EQ(empty.FirstUsed(), -1);
  EXPECT_EQ(empty.LastUsed(), -1);
}

TEST(VlnBookmarkList, CapacityStartsAt1024AndDoubles) {
  // The requested capacity has no effect, even when it is above 1024.
  for (int32_t asked : {0, 10, 5000}) {
    TVlnBookmarkList l(asked);
    EXPECT_EQ(l.Capacity(), 1024);
  }
  TVlnBookmarkList l;
  // Fills the first block exactly, so growth must wait for the next entry.
  for (int32_t i = 1; i <= 1024; ++i) l.Add(i);
  EXPECT_EQ(l.Capacity(), 1024);
  l.Add(1025);
  EXPECT_EQ(l.Capacity(), 2048);
  EXPECT_EQ(l.Count(), 1025);
  l.Clear();
  EXPECT_EQ(l.Used(), 0);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 2048);
}

TEST(VlnBookmarkList, EditingOperations) {
  TVlnBookmarkList l;
  Fill(l, {3, 4});
  l.InsertAt(0, 1);
  // Index 3 equals Used at this point, so this insert appends.
  l.InsertAt(3, 8);
  l.InsertAt(1, 2);
  EXPECT_EQ(Slots(l), (std::vector<int32_t>{1, 2, 3, 4, 8}));
  EXPECT_EQ(l.Count(), 5);
  // Five slots are in use, so 5 is the highest index InsertAt accepts.
  EXPECT_THROW(l.InsertAt(7, 1), EListError);
  EXPECT_THROW(l.InsertAt(-1, 1), EListError);
  EXPECT_THROW(l.GetItem(5), EListError);
  EXPECT_THROW(l.SetItem(-1, 1), EListError);
  // One record number replaces another, so Count rightly stays 5.
  l.SetItem(4, 5);
  EXPECT_EQ(l.GetItem(4), 5);
  EXPECT_EQ(l.Count(), 5);
  l.Toggle(3);
  EXPECT_EQ(Slots(l), (std::vector<int32_t>{1, 2, 0, 4, 5}));
  // The gap at slot 2 is not refilled; 3 returns at the end, which gives six slots but five
  // entries.
  l.Toggle(3);
  EXPECT_EQ(Slots(l), (std::vector<int32_t>{1, 2, 0, 4, 5, 3}));
  EXPECT_EQ(l.Count(), 5);

  TVlnBookmarkList copy;
  // The 42 must vanish, which shows that Assign replaces the old content instead of adding to it.
  Fill(copy, {42});
  copy.Assign(l);
  EXPECT_EQ(Slots(copy), (std::vector<int32_t>{1, 2, 4, 5, 3}));
  copy.Sort();
  EXPECT_EQ(Slots(copy), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  l.Sort();  // zeros sort first; the last slot still holds a number
  EXPECT_EQ(Slots(l), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

  TVlnBitArray bits(20, false);
  // Indexes 7 and 8 lie on either side of a byte border and 19 is the last of the 20 bits.
  for (int32_t i : {0, 7, 8, 19}) bits.SetBit(i);
  l.FromBitArray(bits);
  EXPECT_EQ(Slots(l), (std::vector<int32_t>{1, 8, 9, 20}));
  EXPECT_EQ(l.Count(), 4);
  // Bits past the view's count in its last byte are not records.
  uint8_t raw[2] = {0x01, 0xFF};
  auto view = TVlnBitArray::CreateFrom(9, raw);
  l.FromBitArray(*view);
  EXPECT_EQ(Slots(l), (std::vector<int32_t>{1, 9, 10}));
}

TEST(VlnBookmarkList, SortsAMillionEntriesInEveryInputOrder) {
  const int32_t n = 1000000;
  std::vector<int32_t> ascending(n);
  std::iota(ascending.begin(), ascending.end(), 1);
  std::vector<int32_t> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(99));
  std::vector<int32_t> descending(ascending.rbegin(), ascending.rend());
  for (const std::vector<int32_t>* input : {&shuffled, &ascending, &descending}) {
    TVlnBookmarkList l;
    for (int32_t v : *input) l.Add(v);
    // Leaves one gap in the first slot. As it is not at the end, Used stays at n and Sort has a
    // zero to move or keep in front.
    l.Remove((*input)[0]);
    l.Sort();
    ASSERT_EQ(l.Used(), n);
    EXPECT_EQ(l.GetItem(0), 0);
    std::vector<int32_t> out(static_cast<size_t>(l.Count()));
    l.CopyTo(out.data());
    std::vector<int32_t> expected = ascending;
    // The number removed differs with the input: 1 for the ascending order and 1000000 for the
    // descending one.
    expected.erase(std::find(expected.begin(), expected.end(), (*input)[0]));
    EXPECT_EQ(out, expected);
  }
}

namespace {

// Copies the values out because elements are plain bytes without a promised alignment. Comparing
// instead of subtracting avoids overflow with values far apart.
int CompareInt(const void* element, const void* key) {
  int32_t a, b;
  std::memcpy(&a, element, 4);
  std::memcpy(&b, key, 4);
  return a < b ? -1 : a > b ? 1 : 0;
}

std::vector<int32_t> Elements(const TDynArray& d) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < d.Count(); ++i) {
    int32_t x;
    d.GetElement(i, &x);
    v.push_back(x);
  }
  return v;
}

}  // namespace

TEST(TDynArray, GrowsByDoublingAndShiftsOnInsertAndDelete) {
  TDynArray d(2, 4);
  EXPECT_EQ(d.Capacity(), 2);
  for (int32_t v : {10, 20, 30}) {
    int32_t i = d.AddSlot();
    // ItemPtr is called after AddSlot, since the third slot doubles the capacity from 2 to 4 and
    // may move the block.
    std::memcpy(d.ItemPtr(i), &v, 4);
  }
  EXPECT_EQ(d.Capacity(), 4);
  int32_t v = 15;
  d.InsertAt(1, &v);
  v = 40;
  // Index 4 equals Count, so this appends; the fifth element takes the capacity from 4 to 8.
  d.InsertAt(4, &v);
  EXPECT_EQ(d.Capacity(), 8);
  EXPECT_EQ(Elements(d), (std::vector<int32_t>{10, 15, 20, 30, 40}));
  d.Delete(0);
  // After the first delete four elements are left, so index 3 is the last one, 40.
  d.Delete(3);
  EXPECT_EQ(Elements(d), (std::vector<int32_t>{15, 20, 30}));
  v = 25;
  d.SetElement(1, &v);
  EXPECT_EQ(Elements(d), (std::vector<int32_t>{15, 25, 30}));
  EXPECT_THROW(d.GetElement(3, &v), EListError);
  EXPECT_THROW(d.InsertAt(4, &v), EListError);
  EXPECT_THROW(d.Delete(-1), EListError);
  EXPECT_THROW(d.ItemPtr(3), EListError);
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.Capacity(), 8);

  // A capacity of 0 still grows; shrinking below the count drops elements.
  TDynArray z(0, 4);
  EXPECT_EQ(z.Capacity(), 1);
  // From 0 the two adds below take the capacity to 1 and then to 2.
  z.SetCapacity(0);
  z.Add(&v);
  z.Add(&v);
  EXPECT_EQ(z.Count(), 2);
  z.SetCapacity(1);
  EXPECT_EQ(z.Count(), 1);
}

TEST(TDynArray, FindAndIndexOf) {
  TDynArray d(4, 4);
  d.SetCompare(CompareInt);
  int32_t key = 5, index = -1;
  // The array is empty and unsorted, so the index reported for an absent key is the count, 0.
  EXPECT_FALSE(d.Find(&key, index));
  EXPECT_EQ(index, 0);
  for (int32_t v : {30, 10, 20}) d.Add(&v);
  key = 20;
  EXPECT_EQ(d.IndexOf(&key), 2);
  key = 99;
  EXPECT_EQ(d.IndexOf(&key), -1);
  EXPECT_FALSE(d.Find(&key, index));
  EXPECT_EQ(index, 3);  // unsorted: the count when absent

  TDynArray s(4, 4);
  s.SetCompare(CompareInt);
  s.SetSorted(true);
  // The values are added in ascending order because Add appends and does not sort.
  for (int32_t v : {10, 20, 30, 40, 50}) s.Add(&v);
  // For an absent key the index is the last middle looked at. Key 99 looks at 2 and 4 and ends
  // with 4; key 5 looks at 2, 1 and 0 and ends with 0.
  struct Case {
    int32_t key;
    bool found;
    int32_t index;
  } cases[] = {{10, true, 0}, {50, true, 4}, {30, true, 2}, {35, false, 3}, {5, false, 0}, {99, false, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.Find(&c.key, index), c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
}

TEST(TDynArray, DuplicateInASortedArrayIsRefused) {
  TDynArray s(2, 4);
  s.SetCompare(CompareInt);
  s.SetSorted(true);
  for (int32_t v : {1, 2, 3}) s.Add(&v);
  int32_t dup = 2;
  try {
    s.Add(&dup);
    FAIL() << "no exception";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed.");
  }
  // The exception comes before a slot is taken, so the content is unchanged.
  EXPECT_EQ(Elements(s), (std::vector<int32_t>{1, 2, 3}));
  s.SetDuplicates(true);
  // With duplicates allowed the search is skipped and the 2 lands after the 3.
  s.Add(&dup);
  EXPECT_EQ(Elements(s), (std::vector<int32_t>{1, 2, 3, 2}));
  // An element taken from the array itself while it grows.
  TDynArray self(1, 4);
  int32_t seven = 7;
  self.Add(&seven);
  // The array is full at one element, so this Add must grow while its argument points into the old
  // block.
  self.Add(self.ItemPtr(0));
  EXPECT_EQ(Elements(self), (std::vector<int32_t>{7, 7}));
  TDynArray noCompare(1, 4);
  EXPECT_THROW(noCompare.IndexOf(&seven), EhvPreconditionFailed);
}

namespace {

struct Item {
  int32_t key;
  char tag;
};

// The comparison is strict: equal keys answer false both ways, which lets a stable sort keep their
// order.
bool KeyAfter(void*, const void* left, const void* right) {
  return static_cast<const Item*>(left)->key > static_cast<const Item*>(right)->key;
}

// Moves the cursor through the whole list and leaves no current node, so an insert after it
// appends.
std::string Tags(TDoubleLinkedList& l) {
  std::string s;
  for (l.First(); l.CurrentData(); l.Next()) s += static_cast<Item*>(l.CurrentData())->tag;
  return s;
}

// Needs at least one tag per key. With a current node the items go before it, still in the order
// given.
void InsertItems(TDoubleLinkedList& l, const char* tags, std::initializer_list<int32_t> keys) {
  const char* t = tags;
  for (int32_t k : keys) {
    Item item{k, *t++};
    l.Insert(&item);
  }
}

}  // namespace

TEST(TDoubleLinkedList, StableSort) {
  TDoubleLinkedList l(sizeof(Item));
  // The tags a and b share key 2, so the expected "oab" shows both the order by key and the kept
  // order of equals.
  InsertItems(l, "aob", {2, 1, 2});
  l.Sort(KeyAfter, nullptr);
  EXPECT_EQ(Tags(l), "oab");
  // Tags has left no current node, so the next checks show that Sort itself returns to the first.
  l.Sort(KeyAfter, nullptr);
  EXPECT_EQ(l.Position(), 0);
  EXPECT_EQ(static_cast<Item*>(l.CurrentData())->tag, 'o');

  TDoubleLinkedList big(sizeof(Item));
  std::mt19937 rng(3);
  std::vector<Item> items;
  // Only 50 keys for 20000 items give many ties, and the tags tell neighbouring equals apart.
  for (int i = 0; i < 20000; ++i) items.push_back(Item{static_cast<int32_t>(rng() % 50), static_cast<char>(i % 128)});
  for (const Item& it : items) big.Insert(&it);
  big.Sort(KeyAfter, nullptr);
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  size_t i = 0;
  for (big.First(); big.CurrentData(); big.Next(), ++i) {
    const Item* it = static_cast<Item*>(big.CurrentData());
    ASSERT_EQ(it->key, items[i].key);
    ASSERT_EQ(it->tag, items[i].tag);
  }
  EXPECT_EQ(i, items.size());
  // Backwards through the relinked prior pointers.
  big.Last();
  // Counts down once per node, so reaching 0 proves that the backward chain visits as many nodes
  // as the forward one.
  for (i = items.size(); big.CurrentData(); big.Prior()) --i;
  EXPECT_EQ(i, 0u);
  TDoubleLinkedList empty(4);
  empty.Sort(KeyAfter, nullptr);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(TDoubleLinkedList, Navigation) {
  TDoubleLinkedList l(sizeof(Item));
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.CurrentData(), nullptr);
  InsertItems(l, "abc", {1, 2, 3});
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Position(), 3);  // appended without a current node
  l.MoveTo(2);
  EXPECT_EQ(static_cast<Item*>(l.CurrentData())->tag, 'c');
  l.Next();
  EXPECT_EQ(l.Position(), 3);
  EXPECT_EQ(l.CurrentData(), nullptr);
  // From past the end Next wraps to the first node.
  l.Next();
  EXPECT_EQ(l.Position(), 0);
  EXPECT_EQ(static_cast<Item*>(l.CurrentData())->tag, 'a');
  // Stepping back from the first node leaves no current one, and the position becomes the count,
  // not -1.
  l.Prior();
  EXPECT_EQ(l.Position(), 3);
  EXPECT_EQ(l.CurrentData(), nullptr);
  l.Prior();
  EXPECT_EQ(l.Position(), 2);
  EXPECT_EQ(static_cast<Item*>(l.CurrentData())->tag, 'c');

  TDoubleLinkedList m(sizeof(Item));
  InsertItems(m, "abcdef", {0, 1, 2, 3, 4, 5});
  // The targets cover walking forwards and backwards, both ends, leaving the list at 6 and coming
  // back from there.
  struct Step {
    int32_t to;
    char tag;  // 0: no current node
  } steps[] = {{1, 'b'}, {4, 'e'}, {2, 'c'}, {6, 0}, {3, 'd'}, {0, 'a'}, {5, 'f'}, {6, 0}, {5, 'f'}};
  for (const Step& s : steps) {
    m.MoveTo(s.to);
    EXPECT_EQ(m.Position(), s.to);
    if (s.tag)
      EXPECT_EQ(static_cast<Item*>(m.CurrentData())->tag, s.tag) << s.to;
    else
      EXPECT_EQ(m.CurrentData(), nullptr) << s.to;
  }
  EXPECT_THROW(m.MoveTo(7), EListError);
  EXPECT_THROW(m.MoveTo(-1), EListError);
}

TEST(TDoubleLinkedList, InsertBeforeCurrentAndDelete) {
  TDoubleLinkedList l(sizeof(Item));
  InsertItems(l, "ac", {1, 3});
  l.MoveTo(1);
  // The new node goes before c, which stays current and moves from position 1 to 2.
  InsertItems(l, "b", {2});
  EXPECT_EQ(l.Position(), 2);
  EXPECT_EQ(static_cast<Item*>(l.CurrentData())->tag, 'c');
  l.First();
  InsertItems(l, "0", {0});
  EXPECT_EQ(l.Position(), 1);
  EXPECT_EQ(Tags(l), "0abc");

  l.MoveTo(1);
  // The node after a becomes current in the same place, so the position stays 1.
  l.DeleteCurrent();
  EXPECT_EQ(l.Position(), 1);
  EXPECT_EQ(static_cast<Item*>(l.CurrentData())->tag, 'b');
  l.Last();
  // No node follows the last one, so there is no current node and the position equals the new
  // count, 2.
  l.DeleteCurrent();
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Position(), 2);
  EXPECT_EQ(l.CurrentData(), nullptr);
  l.DeleteCurrent();  // no current node: nothing
  EXPECT_EQ(Tags(l), "0b");
  l.First();
  l.DeleteCurrent();
  // The first delete made the remaining node current, so this one empties the list.
  l.DeleteCurrent();
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.Position(), 0);
  // On an empty list Last gives position 0 and not -1.
  l.Last();
  EXPECT_EQ(l.Position(), 0);
  // Shows that the list can be filled again after its last node was deleted.
  InsertItems(l, "xy", {1, 2});
  EXPECT_EQ(Tags(l), "xy");
  l.Clear();
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.Count(), 0);
}
