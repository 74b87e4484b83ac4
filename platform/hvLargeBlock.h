// Memory in blocks of 2 MiB, each aligned to its size so that the kernel
// may back it with one large page.  Fresh memory faults in a 4 KiB page at
// a time on its first touch, and under a hypervisor each fault costs more
// than filling the page does; a large page faults once for the block.  A
// large page is resident whole from its first touch, so a block is for
// memory that will be filled, not for a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

constexpr size_t kHvLargeBlockBytes = size_t{2} << 20;

// A block of kHvLargeBlockBytes (zeroed), asking for a large page where
// largePages says so (a hint: without one the block faults in page by
// page); nullptr when the system has none.
uint8_t* hvMapLargeBlock(bool largePages);
// Gives back a block hvMapLargeBlock made.
void hvUnmapLargeBlock(uint8_t* block);

// Room for `bytes` (zeroed) from a block's start: its whole blocks ask for
// large pages, the rest after them faults in page by page, so that no more
// of it is resident than is touched.  nullptr when the system has none.
uint8_t* hvMapLargeBytes(size_t bytes);
// Gives back what hvMapLargeBytes made for the same bytes.
void hvUnmapLargeBytes(uint8_t* start, size_t bytes);

// For a container that grows to megabytes at once and is then filled front
// to back (a sorted result's records): room of a block and more comes from
// hvMapLargeBytes, less from the heap.  The address sanitizer checks heap
// memory only: under it everything comes from the heap.
template <class T>
class ThvLargePageAllocator {
 public:
  using value_type = T;
  ThvLargePageAllocator() = default;
  template <class U>
  ThvLargePageAllocator(const ThvLargePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (!Large(n)) return std::allocator<T>().allocate(n);
    if (uint8_t* start = hvMapLargeBytes(n * sizeof(T))) return reinterpret_cast<T*>(start);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t n) noexcept {
    if (Large(n))
      hvUnmapLargeBytes(reinterpret_cast<uint8_t*>(p), n * sizeof(T));
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const ThvLargePageAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static bool Large(size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    static_cast<void>(n);
    return false;
#else
    return n >= kHvLargeBlockBytes / sizeof(T);
#endif
  }
};
