// Memory in blocks of 2 MiB, each aligned to its size so that the kernel
// may back it with one large page.  Fresh memory faults in a 4 KiB page at
// a time on its first touch, and under a hypervisor each fault costs more
// than filling the page does; a large page faults once for the block.  A
// large page is resident whole from its first touch, so a block is for
// memory that will be filled, not for a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kHvLargeBlockBytes = size_t{2} << 20;

// A block of kHvLargeBlockBytes (zeroed), asking for a large page where
// largePages says so (a hint: without one the block faults in page by
// page); nullptr when the system has none.
uint8_t* hvMapLargeBlock(bool largePages);
// Gives back a block hvMapLargeBlock made.
void hvUnmapLargeBlock(uint8_t* block);
