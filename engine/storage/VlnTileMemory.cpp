// Tile memory from blocks of one tile size; see VlnTileMemory.h.
#include "engine/storage/VlnTileMemory.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/hvLargeBlock.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSeparateOnly = true;
#else
constexpr bool kSeparateOnly = false;
#endif

constexpr size_t kBlockBytes = kHvLargeBlockBytes;

struct TSizeClass {
  // Free tiles whose pages are resident, and those whose pages went back to
  // the system (or were never touched); the newest at the back.
  std::vector<uint8_t*> free;
  std::vector<uint8_t*> released;
  int blocks = 0;
};

struct TTileBlocks {
  std::mutex lock;
  // The limits of every cache in the process, together.
  int64_t cacheBytes = 0;
  // Bytes of the tiles taken from blocks, and of the free ones resident.
  int64_t takenBytes = 0;
  int64_t residentFreeBytes = 0;
  std::map<int32_t, TSizeClass> sizes;
  // Block base address: tiles taken from it.
  std::unordered_map<uintptr_t, size_t> taken;
};

// Never destroyed: pages may give their memory back while the process's
// statics go.
TTileBlocks& Blocks() {
  static TTileBlocks* blocks = [] {
    auto* made = new TTileBlocks;
    ::pthread_atfork([] { Blocks().lock.lock(); }, [] { Blocks().lock.unlock(); }, [] { Blocks().lock.unlock(); });
    return made;
  }();
  return *blocks;
}

}  // namespace

void VlnGuardTileMemoryForks() { Blocks(); }

namespace {

bool FromBlocks(int32_t size) { return !kSeparateOnly && size > 0 && static_cast<size_t>(size) <= kBlockBytes / 4; }

uintptr_t BaseOf(const uint8_t* memory) { return reinterpret_cast<uintptr_t>(memory) & ~(kBlockBytes - 1); }

// Only whole pages can go back: tiles of a multiple of the page size, which
// lie at multiples of their size in an aligned block.
bool CanRelease(int32_t size) {
  static const auto page = static_cast<int32_t>(::sysconf(_SC_PAGESIZE));
  return page > 0 && size % page == 0;
}

// A block aligned to its size; nullptr when the system has none.  A large
// page is resident whole from its first touch, so only a size whose first
// block is full asks for them, and only for blocks the caches' limits can
// fill: a session whose cache holds a few tiles of a size, or holds more
// than its limit while changes wait, keeps only the pages it touched.
uint8_t* MapBlock(bool largePages) { return hvMapLargeBlock(largePages); }

}  // namespace

uint8_t* VlnTakeTileMemory(int32_t size) {
  if (!FromBlocks(size)) return new uint8_t[static_cast<size_t>(std::max(size, 1))];
  TTileBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  TSizeClass& sizeClass = blocks.sizes[size];
  if (sizeClass.free.empty() && sizeClass.released.empty()) {
    // A block beyond what the caches may hold holds tiles over the limit for
    // a while (changes not yet written): touched pages only.
    const bool filled =
        static_cast<int64_t>(sizeClass.blocks + 1) * static_cast<int64_t>(kBlockBytes) <= blocks.cacheBytes;
    uint8_t* block = MapBlock(sizeClass.blocks > 0 && filled);
    if (!block) return new uint8_t[static_cast<size_t>(size)];
    ++sizeClass.blocks;
    const size_t tiles = kBlockBytes / static_cast<size_t>(size);
    // Handed out from the lowest address up.
    for (size_t i = tiles; i > 0; --i) sizeClass.released.push_back(block + (i - 1) * static_cast<size_t>(size));
    blocks.taken[reinterpret_cast<uintptr_t>(block)] = 0;
  }
  // Resident tiles first: their pages cost no faults.
  std::vector<uint8_t*>& from = sizeClass.free.empty() ? sizeClass.released : sizeClass.free;
  if (&from == &sizeClass.free) blocks.residentFreeBytes -= size;
  uint8_t* memory = from.back();
  from.pop_back();
  ++blocks.taken[BaseOf(memory)];
  blocks.takenBytes += size;
  return memory;
}

void VlnGiveTileMemory(uint8_t* memory, int32_t size) {
  if (!memory) return;
  if (FromBlocks(size)) {
    TTileBlocks& blocks = Blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    const uintptr_t base = BaseOf(memory);
    auto block = blocks.taken.find(base);
    // Memory allocated alone when no block could be mapped is not in one.
    if (block != blocks.taken.end()) {
      TSizeClass& sizeClass = blocks.sizes[size];
      blocks.takenBytes -= size;
      if (--block->second > 0) {
        // Free tiles stay resident while they and the taken ones fit the
        // caches' limits; past them (tiles held over a limit while changes
        // waited) their pages go back, or the process would keep its
        // highest number of tiles for good.
        if (blocks.takenBytes + blocks.residentFreeBytes + size <= blocks.cacheBytes || !CanRelease(size) ||
            ::madvise(memory, static_cast<size_t>(size), MADV_DONTNEED) != 0) {
          sizeClass.free.push_back(memory);
          blocks.residentFreeBytes += size;
        } else {
          sizeClass.released.push_back(memory);
        }
        return;
      }
      const size_t resident = std::erase_if(sizeClass.free, [base](uint8_t* tile) { return BaseOf(tile) == base; });
      blocks.residentFreeBytes -= static_cast<int64_t>(resident) * size;
      std::erase_if(sizeClass.released, [base](uint8_t* tile) { return BaseOf(tile) == base; });
      blocks.taken.erase(block);
      --sizeClass.blocks;
      hvUnmapLargeBlock(reinterpret_cast<uint8_t*>(base));
      return;
    }
  }
  delete[] memory;
}

void VlnAddTileMemoryCacheBytes(int64_t bytes) {
  TTileBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  blocks.cacheBytes = std::max<int64_t>(0, blocks.cacheBytes + bytes);
}

int VlnTileMemoryBlockCount() {
  TTileBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  return static_cast<int>(blocks.taken.size());
}

int64_t VlnTileMemoryCacheBytes() {
  TTileBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  return blocks.cacheBytes;
}
