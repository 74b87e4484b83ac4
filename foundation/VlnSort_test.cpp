/*
 * Checks the sorter from the outside with small fixed-layout records: order, stability, string
 * records, nested use through the stack, refused restores and the number of compares. Helpers
 * encode an integer key into a record, compare two such records and read the keys back from the
 * cursor to the end. The nesting tests share one stack between the sorter and the test itself,
 * which shows that saving and restoring leave other blocks in place.
 */
#include "foundation/VlnSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "foundation/hvMemory.h"

namespace {

struct Counter {
  // Raised by KeyLess when a Counter is passed as the sort context; tests that don't count pass
  // null.
  int64_t compares = 0;
};

// Records of a 32-bit key (and, where used, a 32-bit sequence number).
bool KeyLess(void* context, const uint8_t* first, const uint8_t* second, void*, uint8_t*) {
  if (context) ++static_cast<Counter*>(context)->compares;
  return ThvMemory::ReadInteger(first, 0) < ThvMemory::ReadInteger(second, 0);
}

// The key lies at offset 0 and the sequence number at offset 4, so a record is 8 bytes.
void AddKey(TVlnSorter& s, int32_t key, int32_t seq = 0) {
  uint8_t rec[8];
  ThvMemory::WriteInteger(rec, 0, key);
  ThvMemory::WriteInteger(rec, 4, seq);
  s.AddRecord(rec, 8);
}

// Starts at the current cursor and does not rewind, which lets the nesting test see only the
// remaining records. Eof is asked before each read, so the end flag stays clear. The buffer limits
// this to records of at most 8 bytes.
std::vector<int32_t> ReadKeys(TVlnSorter& s) {
  std::vector<int32_t> keys;
  uint8_t rec[8];
  while (!s.Eof()) {
    s.ReadNext(rec);
    keys.push_back(ThvMemory::ReadInteger(rec, 0));
  }
  return keys;
}

// Decodes the count and units of an AddString record and compares by code unit, so a text starting
// with U+00DC sorts behind the ASCII ones.
bool WideLess(void*, const uint8_t* first, const uint8_t* second, void*, uint8_t*) {
  auto text = [](const uint8_t* r) {
    std::u16string s(ThvMemory::ReadWord(r, 0), u' ');
    for (size_t i = 0; i < s.size(); ++i) s[i] = ThvMemory::ReadWord(r, 2 + 2 * i);
    return s;
  };
  return text(first) < text(second);
}

}  // namespace

TEST(VlnSorter, SortsAndReadsBack) {
  TVlnStack stack;
  TVlnSorter s(&stack);
  EXPECT_EQ(s.Threshold(), 20000);
  for (int32_t k : {3, 1, 2, 5, 4}) AddKey(s, k);
  s.Sort(KeyLess, nullptr);
  EXPECT_EQ(ReadKeys(s), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(s.EndFlag());
  // Past the last record: the end flag is set and the target stays.
  uint8_t target[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  s.ReadNext(target);
  EXPECT_TRUE(s.EndFlag());
  EXPECT_EQ(target[0], 0xAA);
  EXPECT_EQ(target[7], 0xAA);
  s.First();
  EXPECT_FALSE(s.EndFlag());
  EXPECT_EQ(s.CurrentSize(), 8);
  EXPECT_EQ(ReadKeys(s).size(), 5u);
  EXPECT_EQ(s.CurrentSize(), -1);
  s.Clear();
  EXPECT_TRUE(s.Eof());
  EXPECT_THROW(s.AddRecord(target, -1), EhvPreconditionFailed);
}

TEST(VlnSorter, ZeroAndOneRecord) {
  TVlnStack stack;
  TVlnSorter s(&stack);
  s.Sort(KeyLess, nullptr);
  EXPECT_TRUE(s.Eof());
  AddKey(s, 42);
  s.Sort(KeyLess, nullptr);
  ASSERT_FALSE(s.Eof());
  EXPECT_EQ(ReadKeys(s), (std::vector<int32_t>{42}));
}

TEST(VlnSorter, EqualKeysKeepTheirInsertionOrder) {
  TVlnStack stack;
  TVlnSorter s(&stack);
  // The fixed seed repeats the same input on every run. Ten possible keys for 5000 records force
  // long runs of equal keys, which is what stability needs to be tested on.
  std::mt19937 rng(7);
  for (int32_t seq = 0; seq < 5000; ++seq) AddKey(s, static_cast<int32_t>(rng() % 10), seq);
  s.Sort(KeyLess, nullptr);
  uint8_t rec[8];
  int32_t lastKey = -1, lastSeq = -1;
  while (!s.Eof()) {
    s.ReadNext(rec);
    int32_t key = ThvMemory::ReadInteger(rec, 0), seq = ThvMemory::ReadInteger(rec, 4);
    ASSERT_GE(key, lastKey);
    // Sequence numbers rise in insertion order, so within one key they must rise in the output
    // too; across keys they say nothing.
    if (key == lastKey) {
      ASSERT_GT(seq, lastSeq);
    }
    lastKey = key;
    lastSeq = seq;
  }
}

TEST(VlnSorter, RecordsAddedAfterASortAreSortedWithTheOthers) {
  TVlnStack stack;
  TVlnSorter s(&stack);
  for (int32_t k : {5, 3}) AddKey(s, k);
  s.Sort(KeyLess, nullptr);
  // These join behind the sorted 3, 5, giving 3, 5, 4, 1 before the second sort.
  for (int32_t k : {4, 1}) AddKey(s, k);
  s.Sort(KeyLess, nullptr);
  EXPECT_EQ(ReadKeys(s), (std::vector<int32_t>{1, 3, 4, 5}));
}

TEST(VlnSorter, Strings) {
  TVlnStack stack;
  TVlnSorter s(&stack);
  for (const char16_t* t : {u"delta", u"", u"alpha", u"\u00DCber", u"charlie"}) s.AddString(t);
  s.Sort(WideLess, nullptr);
  std::vector<std::u16string> out;
  while (!s.Eof()) out.push_back(s.ReadString());
  EXPECT_EQ(out, (std::vector<std::u16string>{u"", u"alpha", u"charlie", u"delta", u"\u00DCber"}));
  // One read past the end yields an empty text, the same as the first record did; only the end
  // flag tells them apart.
  EXPECT_EQ(s.ReadString(), u"");
  EXPECT_TRUE(s.EndFlag());
  // A text too long for a record's 16-bit size is cut to fit.
  s.Clear();
  s.AddString(std::u16string(20000, u'x'));
  // Adding does not place the cursor, and Clear left it null, so without a sort First has to set
  // it.
  s.First();
  EXPECT_EQ(s.CurrentSize(), 2 + 2 * 16382);
  EXPECT_EQ(s.ReadString().size(), 16382u);
}

TEST(VlnSorter, NestedSortsContinueWhereTheOuterOneWas) {
  TVlnStack stack;
  TVlnSorter s(&stack);
  int outerData = 0;
  s.SetCompareData(&outerData);
  for (int32_t k : {30, 10, 20}) AddKey(s, k);
  s.Sort(KeyLess, nullptr);
  uint8_t rec[8];
  // Leaves the cursor in mid-chain, on 20, which is where reading must resume after the restore.
  s.ReadNext(rec);
  ASSERT_EQ(ThvMemory::ReadInteger(rec, 0), 10);

  // A marker byte below the saved state: it comes back intact only if the restore pops exactly
  // what the save pushed.
  uint8_t before = 77;
  stack.Push(&before, 1);
  TVlnStackMark mark = stack.Mark();
  s.SaveState();
  EXPECT_TRUE(s.Eof());
  EXPECT_NE(s.CompareData(), nullptr);
  EXPECT_NE(s.CompareData(), &outerData);
  for (int32_t k : {3, 2, 1}) AddKey(s, k);
  s.Sort(KeyLess, nullptr);
  EXPECT_EQ(ReadKeys(s), (std::vector<int32_t>{1, 2, 3}));
  s.RestoreState();
  EXPECT_EQ(stack.Mark(), mark);
  EXPECT_EQ(s.CompareData(), &outerData);
  EXPECT_EQ(ReadKeys(s), (std::vector<int32_t>{20, 30}));
  uint8_t after = 0;
  stack.Pop(&after, 1);
  EXPECT_EQ(after, 77);
}

TEST(VlnSorter, RestoreWithoutItsStateOnTheStackIsRefusedAndLeaksNothing) {
  TVlnStack stack;
  TVlnSorter s(&stack);
  EXPECT_THROW(s.RestoreState(), EhvPreconditionFailed);
  AddKey(s, 1);
  TVlnStackMark mark = stack.Mark();
  s.SaveState();
  AddKey(s, 2);
  // The language runtime unwinds its stack past the saved state.
  stack.UnwindTo(mark);
  // The sorter still holds the saved records, but their blocks are gone, so the first pop meets an
  // empty stack and throws.
  EXPECT_THROW(s.RestoreState(), EhvPreconditionFailed);
  // The saved records are freed with the sorter (checked by the leak checker).
}

// A million records in random, ascending and descending order: sorted output
// and at most n * ceil(log2 n) compares in every case.  The sanitizer build
// sorts a fifth of them to keep its run short.
TEST(VlnSorter, AMillionRecordsInEveryInputOrder) {
#if defined(__SANITIZE_ADDRESS__)
  const int32_t n = 200000;
#else
  const int32_t n = 1000000;
#endif
  // Keys 0 to n - 1, each once, so the key expected at any output position is the position itself.
  std::vector<int32_t> keys(n);
  std::iota(keys.begin(), keys.end(), 0);
  std::vector<int32_t> shuffled = keys;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
  std::vector<int32_t> reversed(keys.rbegin(), keys.rend());
  for (const std::vector<int32_t>* input : {&shuffled, &keys, &reversed}) {
    TVlnStack stack;
    TVlnSorter s(&stack);
    for (int32_t k : *input) {
      uint8_t rec[4];
      ThvMemory::WriteInteger(rec, 0, k);
      s.AddRecord(rec, 4);
    }
    Counter counter;
    s.Sort(KeyLess, &counter);
    // 2^19 = 524,288 is below a million and 2^20 = 1,048,576 above it, so ceil(log2 n) is 20; for
    // 200,000 it would be 18, and the bound is merely looser.
    EXPECT_LE(counter.compares, int64_t{n} * 20);
    int32_t expected = 0;
    uint8_t rec[4];
    while (!s.Eof()) {
      s.ReadNext(rec);
      ASSERT_EQ(ThvMemory::ReadInteger(rec, 0), expected);
      ++expected;
    }
    // Catches records lost at the end, which the loop alone would not notice.
    EXPECT_EQ(expected, n);
  }
}
