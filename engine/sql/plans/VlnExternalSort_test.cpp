// The budgeted external sort against std::stable_sort over the same keys:
// small and large inputs, budgets that keep it in memory, spill a few runs
// or force several merge passes; the memory it held stays within the
// budget, equal keys keep their order, the temporary file goes with the
// sorter, and a temporary directory that cannot be written ends the sort
// as a failure instead of a short result.  Each also with coarse images of
// the keys, which leave ties between neighbouring values to the compare.
#include "engine/sql/plans/VlnExternalSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/hvMemory.h"

namespace {

// Keys of 12 bytes: the insertion number, then a sort value with few
// distinct values (so that many keys tie), then filler.
constexpr int32_t kKeyLength = 12;

std::vector<uint8_t> MakeKey(uint32_t number, uint32_t value) {
  std::vector<uint8_t> key(kKeyLength, 0);
  ThvMemory::WriteInteger(key.data(), 0, static_cast<int32_t>(number));
  ThvMemory::WriteInteger(key.data(), 4, static_cast<int32_t>(value));
  ThvMemory::WriteInteger(key.data(), 8, static_cast<int32_t>(number * 7u));
  return key;
}

// By value only: ties are left to the sorter's stability.
bool ByValue(const uint8_t* a, const uint8_t* b) {
  return static_cast<uint32_t>(ThvMemory::ReadInteger(a, 4)) < static_cast<uint32_t>(ThvMemory::ReadInteger(b, 4));
}

// The sorter's keys, read to the end, are those of a stable sort of
// `added` by value, and as many; `added` is left in that order.
void ExpectStableOrder(TVlnExternalSort& sorter, std::vector<std::vector<uint8_t>>& added) {
  std::stable_sort(added.begin(), added.end(),
                   [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return ByValue(a.data(), b.data()); });
  std::vector<uint8_t> key(kKeyLength);
  size_t read = 0;
  while (sorter.ReadNext(key.data())) {
    ASSERT_LT(read, added.size());
    ASSERT_EQ(key, added[read]) << "key " << read;
    ++read;
  }
  EXPECT_EQ(read, added.size());
}

struct SortCase {
  const char* name;
  uint32_t keys;
  size_t budget;
  uint32_t distinctValues;
  bool spills;
  bool severalPasses;
  // Values are spread over the 32 bits by this factor: images that differ
  // in every byte.
  uint32_t spread = 1;
};

class ExternalSortTest : public ::testing::TestWithParam<SortCase> {
 protected:
  void SortKeys(bool imaged);
};

// A coarse image of ByValue's order: neighbouring values share one, so
// that both the images and the key compare decide.
uint32_t CoarseImage(const uint8_t* key) { return static_cast<uint32_t>(ThvMemory::ReadInteger(key, 4)) >> 2; }

TEST_P(ExternalSortTest, GivesTheKeysOfAStableSortWithinTheBudget) {
  for (bool imaged : {false, true}) {
    SCOPED_TRACE(imaged ? "with images" : "by the key compare alone");
    SortKeys(imaged);
  }
}

void ExternalSortTest::SortKeys(bool imaged) {
  const SortCase& c = GetParam();
  std::vector<std::vector<uint8_t>> expected;
  uint32_t seed = 12345;
  std::string path;
  {
    TVlnExternalSort sorter(kKeyLength, c.budget, ByValue, imaged ? CoarseImage : TVlnExternalSort::TKeyImage());
    for (uint32_t i = 0; i < c.keys; ++i) {
      seed = seed * 1103515245u + 12345u;
      expected.push_back(MakeKey(i, (seed >> 8) % c.distinctValues * c.spread));
      ASSERT_TRUE(sorter.Add(expected.back().data()));
    }
    ASSERT_TRUE(sorter.Sort());
    ASSERT_NO_FATAL_FAILURE(ExpectStableOrder(sorter, expected));
    EXPECT_FALSE(sorter.Failed());
    std::vector<uint8_t> key(kKeyLength);
    EXPECT_FALSE(sorter.ReadNext(key.data())) << "the end stays the end";
    EXPECT_LE(sorter.PeakBytes(), sorter.Budget());
    if (c.budget >= 4096) {
      EXPECT_EQ(sorter.Budget(), c.budget);
    }
    EXPECT_EQ(sorter.RunCount() > 0, c.spills) << sorter.RunCount() << " runs";
    if (c.severalPasses) {
      EXPECT_GT(sorter.RunCount(), 64) << "more runs than one merge takes";
    }
    path = sorter.FilePath();
    if (c.spills) {
      EXPECT_TRUE(std::filesystem::exists(path));
    }
  }
  if (!path.empty()) {
    EXPECT_FALSE(std::filesystem::exists(path)) << "the temporary file outlived the sorter";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExternalSortTest,
                         ::testing::Values(SortCase{"Empty", 0, 4096, 10, false, false},
                                           SortCase{"OneKey", 1, 4096, 10, false, false},
                                           SortCase{"InMemory", 5000, 1 << 20, 50, false, false},
                                           SortCase{"AFewRuns", 20000, 64 * 1024, 1000, true, false},
                                           SortCase{"ManyTies", 20000, 64 * 1024, 3, true, false},
                                           SortCase{"WideValues", 50000, 4 << 20, 16000000, false, false, 257},
                                           SortCase{"WideValuesSpilled", 50000, 128 * 1024, 16000000, true, false, 257},
                                           // A batch of one chunk and a part: whole chunks must
                                           // still stay within the budget.
                                           SortCase{"BatchOfMoreThanOneChunk", 20000, 160 * 1024, 1000, true, false},
                                           // Batches of several cache-sized pieces, merged as they
                                           // are read and as they spill: ties across pieces keep
                                           // the order they came in.
                                           SortCase{"InMemoryOfSeveralPieces", 200000, 16 << 20, 1000, false, false},
                                           SortCase{"SpilledBatchesOfSeveralPieces", 300000, 4 << 20, 500, true, false},
                                           // Batches that reach past their first chunks into
                                           // several large blocks: in memory, and spilled
                                           // batch after batch through the same blocks.
                                           SortCase{"InMemoryInLargeBlocks", 500000, 16 << 20, 5000, false, false},
                                           SortCase{"SpilledFromLargeBlocks", 1000000, 16 << 20, 5000, true, false},
                                           SortCase{"SeveralMergePasses", 30000, 4096, 100000, true, true},
                                           // A budget below two keys' worth is raised to that.
                                           SortCase{"TinyBudget", 300, 1, 7, true, true}),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(ExternalSortFailure, AnUnwritableTemporaryDirectoryFailsTheSort) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent-vln-directory/", 1);
  TVlnExternalSort sorter(kKeyLength, 4096, ByValue);
  bool added = true;
  for (uint32_t i = 0; i < 2000 && added; ++i) added = sorter.Add(MakeKey(i, i % 5).data());
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_FALSE(added);
  EXPECT_TRUE(sorter.Failed());
  EXPECT_FALSE(sorter.Sort());
  std::vector<uint8_t> key(kKeyLength);
  EXPECT_FALSE(sorter.ReadNext(key.data()));
}

// Keys that arrive in order, with ties, and the same with one key out of
// place at the end or at the start: the order a stable sort gives, in
// memory and spilled, with and without images.
TEST(ExternalSortOrderedInput, KeysInOrderAndOneOutOfPlaceComeBackStablySorted) {
  for (size_t budget : {size_t{1} << 20, size_t{4096}}) {
    for (const auto& [misplaced, imaged] :
         {std::pair{-1, false}, std::pair{0, false}, std::pair{1, false}, std::pair{0, true}, std::pair{1, true}}) {
      SCOPED_TRACE("budget " + std::to_string(budget) + ", misplaced " + std::to_string(misplaced) +
                   (imaged ? ", with images" : ""));
      std::vector<std::vector<uint8_t>> keys;
      for (uint32_t i = 0; i < 3000; ++i) keys.push_back(MakeKey(i, 100 + i / 4));
      if (misplaced == 0) keys.front() = MakeKey(0, 5000);
      if (misplaced == 1) keys.back() = MakeKey(2999, 7);
      TVlnExternalSort sorter(kKeyLength, budget, ByValue, imaged ? CoarseImage : TVlnExternalSort::TKeyImage());
      for (const auto& key : keys) ASSERT_TRUE(sorter.Add(key.data()));
      ASSERT_TRUE(sorter.Sort());
      ASSERT_NO_FATAL_FAILURE(ExpectStableOrder(sorter, keys));
    }
  }
}

// Keys of an odd length, whose chunks of keys and images do not end at a
// whole image: each chunk in a large block still starts at one, and each
// key keeps its image.  In memory and spilled, with and without images.
TEST(ExternalSortOddKeys, KeysOfAnOddLengthComeBackStablySortedFromLargeBlocks) {
  constexpr int32_t kOddLength = kKeyLength + 1;
  for (const auto& [keys, spills] : {std::pair{uint32_t{300000}, false}, std::pair{uint32_t{900000}, true}}) {
    for (bool imaged : {false, true}) {
      SCOPED_TRACE(std::to_string(keys) + " keys" + (imaged ? ", with images" : ""));
      std::vector<uint8_t> expected;
      std::vector<uint32_t> order;
      uint32_t seed = 777;
      TVlnExternalSort sorter(kOddLength, 12 << 20, ByValue, imaged ? CoarseImage : TVlnExternalSort::TKeyImage());
      for (uint32_t i = 0; i < keys; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::vector<uint8_t> key = MakeKey(i, (seed >> 8) % 3000);
        key.push_back(static_cast<uint8_t>(i * 31));
        expected.insert(expected.end(), key.begin(), key.end());
        order.push_back(i);
        ASSERT_TRUE(sorter.Add(key.data()));
      }
      ASSERT_TRUE(sorter.Sort());
      auto at = [&](uint32_t i) { return expected.data() + static_cast<size_t>(i) * kOddLength; };
      std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ByValue(at(a), at(b)); });
      std::vector<uint8_t> key(kOddLength);
      size_t read = 0;
      while (sorter.ReadNext(key.data())) {
        ASSERT_LT(read, order.size());
        ASSERT_EQ(0, std::memcmp(key.data(), at(order[read]), kOddLength)) << "key " << read;
        ++read;
      }
      EXPECT_EQ(read, order.size());
      EXPECT_EQ(sorter.RunCount() > 0, spills);
      EXPECT_LE(sorter.PeakBytes(), sorter.Budget());
    }
  }
}

// Keys whose exact image is the highest there is, most of them, in pieces
// of the batch that run out at different times: a piece that has run out
// gives way to every key still to come, also to keys of that last image.
// In memory and spilled, against std::stable_sort.
TEST(ExternalSortHighestImage, KeysOfTheLastImageOutlastThePiecesThatRanOut) {
  const auto exactImage = [](const uint8_t* key) { return static_cast<uint32_t>(ThvMemory::ReadInteger(key, 4)); };
  for (const auto& [budget, spills] : {std::pair{size_t{16} << 20, false}, std::pair{size_t{2} << 20, true}}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    std::vector<std::vector<uint8_t>> keys;
    uint32_t seed = 4242;
    TVlnExternalSort sorter(kKeyLength, budget, ByValue, exactImage);
    for (uint32_t i = 0; i < 400000; ++i) {
      seed = seed * 1103515245u + 12345u;
      keys.push_back(MakeKey(i, (seed >> 8) % 8 == 0 ? (seed >> 12) % 5000 : UINT32_MAX - (seed >> 12) % 2));
      ASSERT_TRUE(sorter.Add(keys.back().data()));
    }
    ASSERT_TRUE(sorter.Sort());
    ASSERT_NO_FATAL_FAILURE(ExpectStableOrder(sorter, keys));
    EXPECT_EQ(sorter.RunCount() > 0, spills);
    EXPECT_LE(sorter.PeakBytes(), sorter.Budget());
  }
}

}  // namespace
