// Blocks of 2 MiB aligned to their size; see hvLargeBlock.h.
#include "platform/hvLargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

size_t WholePages(size_t bytes) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// `bytes` from a block boundary; the first `hinted` of them ask for large
// pages.
uint8_t* MapAligned(size_t bytes, size_t hinted) {
  // A block more than asked, then the parts outside the aligned room go
  // back.
  const size_t length = WholePages(bytes);
  void* mapped = ::mmap(nullptr, length + kHvLargeBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t base = (start + kHvLargeBlockBytes - 1) & ~(kHvLargeBlockBytes - 1);
  if (base > start) ::munmap(mapped, base - start);
  const uintptr_t end = start + length + kHvLargeBlockBytes;
  if (end > base + length) ::munmap(reinterpret_cast<void*>(base + length), end - base - length);
  if (hinted > 0) ::madvise(reinterpret_cast<void*>(base), hinted, MADV_HUGEPAGE);
  return reinterpret_cast<uint8_t*>(base);
}

}  // namespace

uint8_t* hvMapLargeBlock(bool largePages) {
  return MapAligned(kHvLargeBlockBytes, largePages ? kHvLargeBlockBytes : 0);
}

void hvUnmapLargeBlock(uint8_t* block) {
  if (block) ::munmap(block, kHvLargeBlockBytes);
}

uint8_t* hvMapLargeBytes(size_t bytes) {
  return MapAligned(bytes, bytes / kHvLargeBlockBytes * kHvLargeBlockBytes);
}

void hvUnmapLargeBytes(uint8_t* start, size_t bytes) {
  if (start) ::munmap(start, WholePages(bytes));
}
