// Room from hvMapLargeBytes and containers on ThvLargePageAllocator: room
// of odd sizes around the block starts at a block, reads as zero and holds
// every byte asked for; a vector that grows across the block size and back
// keeps what a std::vector of the same appends and erasures holds.
#include "platform/hvLargeBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

TEST(LargeBytes, RoomOfOddSizesStartsAtABlockAndHoldsEveryByte) {
  for (size_t bytes : {size_t{1}, kHvLargeBlockBytes - 1, kHvLargeBlockBytes, kHvLargeBlockBytes + 1,
                       3 * kHvLargeBlockBytes + kHvLargeBlockBytes / 2 + 7}) {
    SCOPED_TRACE(bytes);
    uint8_t* room = hvMapLargeBytes(bytes);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(room) % kHvLargeBlockBytes, 0u);
    bool zero = true;
    for (size_t i = 0; i < bytes; ++i) zero = zero && room[i] == 0;
    EXPECT_TRUE(zero);
    for (size_t i = 0; i < bytes; ++i) room[i] = static_cast<uint8_t>(i * 13);
    bool kept = true;
    for (size_t i = 0; i < bytes; ++i) kept = kept && room[i] == static_cast<uint8_t>(i * 13);
    EXPECT_TRUE(kept);
    hvUnmapLargeBytes(room, bytes);
  }
}

TEST(LargeBytes, AVectorOnLargePagesKeepsWhatAStdVectorKeeps) {
  std::vector<uint32_t, ThvLargePageAllocator<uint32_t>> large;
  std::vector<uint32_t> expected;
  // Appends through the heap's sizes into blocks, a reserve past them, an
  // erasure back below a block and a copy.
  for (uint32_t i = 0; i < kHvLargeBlockBytes / 2; ++i) {
    large.push_back(i * 2654435761u);
    expected.push_back(i * 2654435761u);
  }
  large.reserve(large.size() * 3);
  for (uint32_t i = 0; i < 1000; ++i) {
    large.push_back(i);
    expected.push_back(i);
  }
  ASSERT_TRUE(std::equal(large.begin(), large.end(), expected.begin(), expected.end()));
  large.erase(large.begin() + 1000, large.end());
  expected.erase(expected.begin() + 1000, expected.end());
  large.shrink_to_fit();
  const auto copy = large;
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), expected.begin(), expected.end()));
}

}  // namespace
