// Tile memory: tiles of one size share blocks, each tile its own bytes; a
// block goes back once its last tile does; large tiles stand alone; tiles
// taken and given from several threads at once stay apart; a size's first
// block is resident only where its tiles were touched; free tiles past the
// caches' limits hold no pages.
#include "engine/storage/VlnTileMemory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBlocks = false;
#else
constexpr bool kBlocks = true;
#endif

TEST(TileMemory, TilesOfASizeShareBlocksAndTheBlocksGoBackWithTheirLastTile) {
  const int before = VlnTileMemoryBlockCount();
  // A size no page manager of this process uses: 85 to a block, so 200
  // need three.
  constexpr int32_t kSize = 3 * 8192;
  std::vector<uint8_t*> tiles;
  for (int i = 0; i < 200; ++i) {
    tiles.push_back(VlnTakeTileMemory(kSize));
    std::memset(tiles.back(), i & 0xFF, kSize);
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(tiles[static_cast<size_t>(i)][0], static_cast<uint8_t>(i & 0xFF)) << i;
    ASSERT_EQ(tiles[static_cast<size_t>(i)][kSize - 1], static_cast<uint8_t>(i & 0xFF)) << i;
  }
  std::vector<uint8_t*> sorted = tiles;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i] - sorted[i - 1], kSize) << "tiles overlap";
  if (kBlocks) {
    EXPECT_EQ(VlnTileMemoryBlockCount(), before + 3);
  }
  // Every other tile back: the blocks stay; a tile taken now reuses one.
  for (size_t i = 0; i < tiles.size(); i += 2) VlnGiveTileMemory(tiles[i], kSize);
  uint8_t* again = VlnTakeTileMemory(kSize);
  if (kBlocks) {
    EXPECT_EQ(VlnTileMemoryBlockCount(), before + 3);
    EXPECT_TRUE(std::find(tiles.begin(), tiles.end(), again) != tiles.end());
  }
  VlnGiveTileMemory(again, kSize);
  for (size_t i = 1; i < tiles.size(); i += 2) VlnGiveTileMemory(tiles[i], kSize);
  EXPECT_EQ(VlnTileMemoryBlockCount(), before);
}

// The 4 KiB pages of the 2 MiB block around tile that are resident.
int ResidentPagesOfBlock(const uint8_t* tile) {
  constexpr size_t kBlock = size_t{2} << 20;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* base = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(tile) & ~(kBlock - 1));
  std::vector<unsigned char> resident(kBlock / page);
  if (mincore(base, kBlock, resident.data()) != 0) return -1;
  return static_cast<int>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

TEST(TileMemory, AFirstBlockHoldsOnlyThePagesOfItsTouchedTiles) {
  if (!kBlocks) GTEST_SKIP() << "tiles stand alone under the address sanitizer";
  // A size no page manager of this process uses; one tile written whole.
  constexpr int32_t kSize = 5 * 4096;
  uint8_t* tile = VlnTakeTileMemory(kSize);
  std::memset(tile, 1, kSize);
  const int resident = ResidentPagesOfBlock(tile);
  // A block backed by one large page would be resident whole (512 pages).
  EXPECT_GE(resident, 5);
  EXPECT_LE(resident, 16) << "the block is resident beyond its tile";
  VlnGiveTileMemory(tile, kSize);
}

TEST(TileMemory, ABlockBeyondTheCacheLimitsHoldsOnlyThePagesOfItsTouchedTiles) {
  if (!kBlocks) GTEST_SKIP() << "tiles stand alone under the address sanitizer";
  // No cache may fill a second block: its tiles are over a limit for a while.
  const int64_t limits = VlnTileMemoryCacheBytes();
  VlnAddTileMemoryCacheBytes(-limits);
  // A size no page manager of this process uses; the first block full
  // (2 MiB / 6 KiB = 341 tiles), one tile of the second written whole.
  constexpr int32_t kSize = 6 * 1024;
  std::vector<uint8_t*> tiles;
  for (int i = 0; i < 342; ++i) tiles.push_back(VlnTakeTileMemory(kSize));
  std::memset(tiles.back(), 1, kSize);
  const int resident = ResidentPagesOfBlock(tiles.back());
  for (uint8_t* tile : tiles) VlnGiveTileMemory(tile, kSize);
  VlnAddTileMemoryCacheBytes(limits);
  EXPECT_GE(resident, 2);
  EXPECT_LE(resident, 16) << "the block is resident beyond its tile";
}

// Tiles given back while the taken ones already exceed the caches' limits
// give their pages back too; within the limits they stay resident for the
// next tile.
TEST(TileMemory, FreeTilesKeepTheirPagesOnlyWithinTheCacheLimits) {
  if (!kBlocks) GTEST_SKIP() << "tiles stand alone under the address sanitizer";
  // A size no page manager of this process uses: 74 to a block.
  constexpr int32_t kSize = 7 * 4096;
  const int64_t limits = VlnTileMemoryCacheBytes();
  struct Case {
    const char* what;
    int64_t limits;
    int leastResident;
    int mostResident;
  };
  for (const Case& c : {Case{"no limit", 0, 7, 16}, Case{"a limit above the tiles", int64_t{64} << 20, 60 * 7, 512}}) {
    VlnAddTileMemoryCacheBytes(c.limits - VlnTileMemoryCacheBytes());
    std::vector<uint8_t*> tiles;
    for (int i = 0; i < 60; ++i) {
      tiles.push_back(VlnTakeTileMemory(kSize));
      std::memset(tiles.back(), 1, kSize);
    }
    // One tile keeps the block.
    for (size_t i = 1; i < tiles.size(); ++i) VlnGiveTileMemory(tiles[i], kSize);
    const int resident = ResidentPagesOfBlock(tiles[0]);
    VlnGiveTileMemory(tiles[0], kSize);
    EXPECT_GE(resident, c.leastResident) << c.what;
    EXPECT_LE(resident, c.mostResident) << c.what;
  }
  VlnAddTileMemoryCacheBytes(limits - VlnTileMemoryCacheBytes());
}

TEST(TileMemory, LargeTilesStandAlone) {
  const int before = VlnTileMemoryBlockCount();
  uint8_t* large = VlnTakeTileMemory(1 << 20);
  std::memset(large, 7, size_t{1} << 20);
  EXPECT_EQ(VlnTileMemoryBlockCount(), before);
  VlnGiveTileMemory(large, 1 << 20);
  TVlnTileBuffer buffer(VlnTakeTileMemory(16384), TVlnTileMemoryRelease{16384});
  buffer[16383] = 1;
  buffer.reset();
  EXPECT_EQ(VlnTileMemoryBlockCount(), before);
}

TEST(TileMemory, ThreadsTakeAndGiveApart) {
  const int before = VlnTileMemoryBlockCount();
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      std::vector<uint8_t*> mine;
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 50; ++i) {
          mine.push_back(VlnTakeTileMemory(5 * 4096));
          std::memset(mine.back(), t + 1, 5 * 4096);
        }
        for (uint8_t* tile : mine)
          if (tile[0] != t + 1 || tile[5 * 4096 - 1] != t + 1) ++wrong[static_cast<size_t>(t)];
        for (size_t i = 0; i < mine.size(); i += 2) VlnGiveTileMemory(mine[i], 5 * 4096);
        std::vector<uint8_t*> kept;
        for (size_t i = 1; i < mine.size(); i += 2) kept.push_back(mine[i]);
        mine.swap(kept);
      }
      for (uint8_t* tile : mine) VlnGiveTileMemory(tile, 5 * 4096);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_EQ(VlnTileMemoryBlockCount(), before);
}

}  // namespace
