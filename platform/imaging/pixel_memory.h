#pragma once

#include <cstdint>

// Memory for whole images. A large block is aligned to, and rounded up to, whole huge pages
// and the kernel is asked to back it with them: a first touch then faults once per 2 MiB
// instead of once per 4 KiB, which on a virtual machine costs more than filling the pages.

inline constexpr uint64_t kHugePageBytes = uint64_t{2} << 20;

// An uninitialised block of at least `bytes`, released with std::free; null when `bytes` is 0
// or memory runs out. Blocks of a huge page or more start on a huge-page boundary.
void* allocate_pixel_memory(uint64_t bytes);

// Asks for huge pages over the whole huge pages inside [block, block + bytes) that nothing has
// touched yet (a fresh calloc'd block); other memory is left as it is.
void advise_huge_pages(void* block, uint64_t bytes);
