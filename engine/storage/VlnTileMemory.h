// The memory of the page manager's tiles.  A tile of its own allocation
// meets fresh memory whose pages fault in one by one on the first touch,
// which costs a fresh session more than the reads that fill them.  Tiles
// up to a quarter of a block are therefore cut from blocks of 2 MiB, each
// holding tiles of one size, aligned, and from a size's second block on
// marked so that the kernel may back a block with one large page, as long
// as the caches' limits reach that block (a large page is resident whole,
// and a cache of a few tiles of a size, or a few over its limit, would
// hold 2 MiB for them).  Larger tiles, and every tile under the
// address sanitizer (which checks only separate allocations), are
// allocated alone.
//
// Invariants:
// - A block goes back to the system once none of its tiles is taken.
// - Free tiles keep their pages only while they and the taken tiles
//   together fit the caches' limits; the pages of the others go back, so
//   that tiles held over a limit for a while do not stay resident.
// - Taking and giving are safe from any thread and across fork: the
//   allocator's lock is held by no thread in a forked child.
#pragma once

#include <cstdint>
#include <memory>

// Memory for a tile of size bytes (its contents undefined); never nullptr.
uint8_t* VlnTakeTileMemory(int32_t size);
// Gives back memory taken for a tile of that size.
void VlnGiveTileMemory(uint8_t* memory, int32_t size);

// Registers the allocator's fork handlers now, if not yet done.  Prepare
// handlers run in the reverse order of their registration, so a lock whose
// holders may take tile memory registers its own handlers after calling
// this: a fork then takes that lock before the allocator's, in the order
// such a holder does, and never waits on it while holding the allocator.
void VlnGuardTileMemoryForks();

// A cache's limit grew by bytes (shrank when negative): the caches of the
// process together tell how many blocks of a size they may fill.
void VlnAddTileMemoryCacheBytes(int64_t bytes);

// Blocks the allocator holds now, and the caches' limits it was told (for
// tests).
int VlnTileMemoryBlockCount();
int64_t VlnTileMemoryCacheBytes();

struct TVlnTileMemoryRelease {
  int32_t size = 0;
  void operator()(uint8_t* memory) const { VlnGiveTileMemory(memory, size); }
};
using TVlnTileBuffer = std::unique_ptr<uint8_t[], TVlnTileMemoryRelease>;
