// Blocks of 2 MiB aligned to their size; see hvLargeBlock.h.
#include "platform/hvLargeBlock.h"

#include <sys/mman.h>

uint8_t* hvMapLargeBlock(bool largePages) {
  // Twice the size, then the parts outside the aligned block go back.
  void* mapped = ::mmap(nullptr, 2 * kHvLargeBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t base = (start + kHvLargeBlockBytes - 1) & ~(kHvLargeBlockBytes - 1);
  if (base > start) ::munmap(mapped, base - start);
  const uintptr_t end = start + 2 * kHvLargeBlockBytes;
  if (end > base + kHvLargeBlockBytes)
    ::munmap(reinterpret_cast<void*>(base + kHvLargeBlockBytes), end - base - kHvLargeBlockBytes);
  if (largePages) ::madvise(reinterpret_cast<void*>(base), kHvLargeBlockBytes, MADV_HUGEPAGE);
  return reinterpret_cast<uint8_t*>(base);
}

void hvUnmapLargeBlock(uint8_t* block) {
  if (block) ::munmap(block, kHvLargeBlockBytes);
}
